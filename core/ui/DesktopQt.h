#pragma once

#include "core/Desktop.h"

#include <QObject>
#include <memory>

class QSoundEffect;
class QWidget;

// The real desktop: the default browser and file manager, Qt's file dialogs, sound through
// Qt Multimedia, programs started detached.
class QtUrlOpener : public UrlOpener
{
public:
    // A local file counts as taken only when the desktop names a program for its type: the
    // desktop's opener starts in the background and answers yes before it has looked.
    bool openUrl(const QUrl &url) override;

    // The desktop's default program for a local file's type (its .desktop name); empty when
    // there is none.
    static QString defaultProgramFor(const QString &path);
};

class QtFileChooser : public FileChooser
{
public:
    QStringList openFiles(const FileRequest &request) override;
    QString openFile(const FileRequest &request) override;
    QString saveFile(const FileRequest &request) override;
    QString chooseFolder(const FileRequest &request) override;
};

class QtSoundPlayer : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void play(const QString &wavFile) override;

private:
    std::unique_ptr<QSoundEffect> m_effect; // kept so the sound plays to its end
};

class QtProgramLauncher : public ProgramLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments = {},
                       const QString &workingFolder = {}) override;
};

// All four, installed for the life of this object (the program's main).
class QtDesktop
{
public:
    QtDesktop();
    ~QtDesktop();

private:
    QtUrlOpener m_urls;
    QtFileChooser m_files;
    QtSoundPlayer m_sound;
    QtProgramLauncher m_programs;
};
