#pragma once

// The fakes of the process-wide seams. Every seam follows one pattern: an interface, an
// accessor that answers the installed one (or a quiet default), and a setter where nullptr
// restores the default. A test installs a fake in SetUp and passes nullptr in TearDown:
//
//     ScriptedDialogs dlg;
//     setDialogPresenter(&dlg);   ...   setDialogPresenter(nullptr);
//
// UI-free: logic tests and benchmarks link these without the windows.

#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/ErrorSink.h"
#include "core/ShellLoop.h"
#include "spotting/SpotFeed.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>

// Records every dialog and answers from a queue; with the queue empty it answers
// the first button's result (the plain message just records).
class ScriptedDialogs : public DialogPresenter
{
public:
    int showDialog(const DialogRequest &request) override;
    void showMessage(const QString &text) override;

    void answer(int modalResult) { m_answers.push_back(modalResult); }
    void answerWith(std::function<int(const DialogRequest &)> f) { m_answerer = std::move(f); }

    QList<DialogRequest> dialogs;
    QStringList messages;
    QStringList captions() const; // of every dialog shown, in order

private:
    std::deque<int> m_answers;
    std::function<int(const DialogRequest &)> m_answerer;
};

class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime local) : m_now(std::move(local)) {}
    QDateTime now() const override { return m_now; }
    QDateTime utcNow() const override { return m_now.toUTC(); }
    void set(QDateTime t) { m_now = std::move(t); }
    void advanceSeconds(qint64 s) { m_now = m_now.addSecs(s); }

private:
    QDateTime m_now;
};

class RecordingUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        urls << url;
        return accept;
    }
    QList<QUrl> urls;
    bool accept = true;
};

// Answers from queues of preset names; an empty queue answers "cancelled".
class PresetFileChooser : public FileChooser
{
public:
    QStringList openFiles(const FileRequest &request) override;
    QString openFile(const FileRequest &request) override;
    QString saveFile(const FileRequest &request) override;
    QString chooseFolder(const FileRequest &request) override;

    void setNextFolder(const QString &folder) { m_folders.push_back(folder); }
    void setNextFileNames(const QStringList &names) { m_open.push_back(names); }
    void setNextFileName(const QString &name) { m_open.push_back({name}); }
    void setNextSaveName(const QString &name) { m_save.push_back(name); }

    QList<FileRequest> requests;

private:
    std::deque<QStringList> m_open;
    std::deque<QString> m_save;
    std::deque<QString> m_folders;
};

// Keeps what the logic reports as errors: the lines, how many errors, how often a new run
// reset the status.
class RecordingErrorSink : public ErrorSink
{
public:
    void addError(const QStringList &l) override
    {
        lines << l;
        ++count;
    }
    void clearErrors() override { lines.clear(); }
    void resetStatus() override { ++statusResets; }

    QStringList lines;
    int count = 0;
    int statusResets = 0;
};

// A long loop's host that pumps nothing and answers a stop request from its flag: set from the
// start or by the test later; the loop's clearStop() takes it back.
class StoppingHost : public LongLoopHost
{
public:
    explicit StoppingHost(bool stopAtOnce = true) : stop(stopAtOnce) {}
    void longLoopStarted() override {}
    void longLoopEnded() override {}
    void pumpMessages() override {}
    bool stopRequested() const override { return stop; }
    void clearStop() override { stop = false; }
    bool stop;
};

class RecordingSoundPlayer : public SoundPlayer
{
public:
    void play(const QString &wavFile) override { played << wavFile; }
    QStringList played;
};

class RecordingProgramLauncher : public ProgramLauncher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };
    bool startDetached(const QString &program, const QStringList &arguments = {},
                       const QString &workingFolder = {}) override
    {
        starts << Start{program, arguments, workingFolder};
        return accept;
    }
    QList<Start> starts;
    bool accept = true;
};

// Spot services with a set answer to the online probe and a set row count; counts the refreshes.
class FakeSpotFeed : public SpotFeed
{
public:
    bool checkOnline() override { return online; }
    int refreshSpots(const SpotRefreshRequest &request) override
    {
        ++refreshes;
        lastRequest = request;
        return rows;
    }
    bool online = true;
    int rows = 0;
    int refreshes = 0;
    SpotRefreshRequest lastRequest;
};
