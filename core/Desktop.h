#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>

// Effects on the desktop that logic asks for: opening pages and folders, choosing files,
// playing a sound, starting another program. The program installs the Qt implementations
// (DesktopQt.h); tests install the recording fakes below. Without an installed one, each
// request is refused quietly (opening or starting answers false, a chooser answers "cancelled").

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // A web page in the default browser, or a local folder or file (QUrl::fromLocalFile) in
    // the desktop's own program for it. False when nothing took it.
    virtual bool openUrl(const QUrl &url) = 0;
};

// What a file dialog shows. Each caller sets its own title, filter and folder.
struct FileRequest
{
    QString title;
    QString folder;
    QString filter;        // Qt form: "ADIF files (*.adi);;All files (*)"
    QString defaultSuffix; // added to a typed name without one
    QString fileName;      // proposed name (save dialogs)
};

class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // One or more existing files; empty when cancelled.
    virtual QStringList openFiles(const FileRequest &request) = 0;
    // One existing file; empty when cancelled.
    virtual QString openFile(const FileRequest &request) = 0;
    // A name to write; empty when cancelled.
    virtual QString saveFile(const FileRequest &request) = 0;
};

class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Starts playing a WAV file and returns at once.
    virtual void play(const QString &wavFile) = 0;
};

class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Starts a program that outlives this one, with the user's own rights (never elevated).
    // False when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments = {},
                               const QString &workingFolder = {}) = 0;
};

UrlOpener &urlOpener();
void setUrlOpener(UrlOpener *opener); // nullptr: requests are refused
FileChooser &fileChooser();
void setFileChooser(FileChooser *chooser);
SoundPlayer &soundPlayer();
void setSoundPlayer(SoundPlayer *player);
ProgramLauncher &programLauncher();
void setProgramLauncher(ProgramLauncher *launcher);

// Fakes for tests: each records what was asked.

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

    void setNextFileNames(const QStringList &names) { m_open.push_back(names); }
    void setNextFileName(const QString &name) { m_open.push_back({name}); }
    void setNextSaveName(const QString &name) { m_save.push_back(name); }

    QList<FileRequest> requests;

private:
    std::deque<QStringList> m_open;
    std::deque<QString> m_save;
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
