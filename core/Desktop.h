#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Effects on the desktop that logic asks for: opening pages and folders, choosing files,
// playing a sound, starting another program. The program installs the Qt implementations
// (DesktopQt.h); tests install the recording fakes of tests/support/fakes. Without an
// installed one, each request is refused quietly (opening or starting answers false, a
// chooser answers "cancelled").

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
    QString prompt;        // a line of guidance above the list (folder dialogs)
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
    // One existing folder, starting at request.folder; empty when cancelled.
    virtual QString chooseFolder(const FileRequest &request)
    {
        Q_UNUSED(request);
        return {};
    }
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
// A local file in the desktop's own program for it. When nothing takes it, the activity log
// says "No program of this desktop opens the " + `what` + " " + the file, and the answer is false.
bool openLocalFile(const QString &path, const QString &what);
FileChooser &fileChooser();
void setFileChooser(FileChooser *chooser);
SoundPlayer &soundPlayer();
void setSoundPlayer(SoundPlayer *player);
ProgramLauncher &programLauncher();
void setProgramLauncher(ProgramLauncher *launcher);
