/*
 * Fakes that record each dialog, message and file request the logic makes, and answer from queues
 * a test fills beforehand. A dialog takes a queued answer first, then the answerer function, then
 * the first button's result; each file call pops one preset entry, and an empty queue answers
 * empty.
 */
#include "SeamFakes.h"

int ScriptedDialogs::showDialog(const DialogRequest &request)
{
    dialogs << request;
    if (!m_answers.empty()) {
        int r = m_answers.front();
        m_answers.pop_front();
        return r;
    }
    // Reached only once the queued answers are used up.
    if (m_answerer)
        return m_answerer(request);
    return request.buttons.isEmpty() ? ModalResult::mrCancel : request.buttons.first().modalResult;
}

QStringList ScriptedDialogs::captions() const
{
    QStringList c;
    for (const DialogRequest &r : dialogs)
        c << r.caption;
    return c;
}

void ScriptedDialogs::showMessage(const QString &text)
{
    messages << text;
}

QStringList PresetFileChooser::openFiles(const FileRequest &request)
{
    requests << request;
    if (m_open.empty())
        return {};
    QStringList names = m_open.front();
    m_open.pop_front();
    return names;
}

QString PresetFileChooser::openFile(const FileRequest &request)
{
    // Shares the open queue with openFiles, which also records the request, so one queued list is
    // consumed and only its first name is kept.
    const QStringList names = openFiles(request);
    return names.isEmpty() ? QString() : names.first();
}

QString PresetFileChooser::chooseFolder(const FileRequest &request)
{
    requests << request;
    if (m_folders.empty())
        return {};
    QString folder = m_folders.front();
    m_folders.pop_front();
    return folder;
}

QString PresetFileChooser::saveFile(const FileRequest &request)
{
    requests << request;
    if (m_save.empty())
        return {};
    QString name = m_save.front();
    m_save.pop_front();
    return name;
}
