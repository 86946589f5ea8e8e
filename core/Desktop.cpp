#include "core/Desktop.h"

namespace {

class NoUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &) override { return false; }
};

class NoFileChooser : public FileChooser
{
public:
    QStringList openFiles(const FileRequest &) override { return {}; }
    QString openFile(const FileRequest &) override { return {}; }
    QString saveFile(const FileRequest &) override { return {}; }
};

class NoSoundPlayer : public SoundPlayer
{
public:
    void play(const QString &) override {}
};

class NoProgramLauncher : public ProgramLauncher
{
public:
    bool startDetached(const QString &, const QStringList &, const QString &) override { return false; }
};

NoUrlOpener g_noUrlOpener;
NoFileChooser g_noFileChooser;
NoSoundPlayer g_noSoundPlayer;
NoProgramLauncher g_noProgramLauncher;

UrlOpener *g_urlOpener = nullptr;
FileChooser *g_fileChooser = nullptr;
SoundPlayer *g_soundPlayer = nullptr;
ProgramLauncher *g_programLauncher = nullptr;

} // namespace

UrlOpener &urlOpener()
{
    return g_urlOpener ? *g_urlOpener : g_noUrlOpener;
}

void setUrlOpener(UrlOpener *opener)
{
    g_urlOpener = opener;
}

FileChooser &fileChooser()
{
    return g_fileChooser ? *g_fileChooser : g_noFileChooser;
}

void setFileChooser(FileChooser *chooser)
{
    g_fileChooser = chooser;
}

SoundPlayer &soundPlayer()
{
    return g_soundPlayer ? *g_soundPlayer : g_noSoundPlayer;
}

void setSoundPlayer(SoundPlayer *player)
{
    g_soundPlayer = player;
}

ProgramLauncher &programLauncher()
{
    return g_programLauncher ? *g_programLauncher : g_noProgramLauncher;
}

void setProgramLauncher(ProgramLauncher *launcher)
{
    g_programLauncher = launcher;
}
