/*
 * Keeps one replaceable implementation of each desktop effect behind a Seam. Each starts as a stub
 * that refuses every request, and each accessor returns whatever was last installed. openLocalFile
 * turns a refused open into a line in the activity log.
 */
#include "core/Desktop.h"

#include "core/ActivityLog.h"
#include "platform/Seam.h"

namespace {

// Each stub answers as a refusal. Opening or starting gives false, a chooser gives an empty list
// or name as a cancel does, and playing does nothing.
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

// These are defined before the Seams that are built from them, so they already exist when those
// are constructed.
NoUrlOpener g_noUrlOpener;
NoFileChooser g_noFileChooser;
NoSoundPlayer g_noSoundPlayer;
NoProgramLauncher g_noProgramLauncher;

Seam<UrlOpener> g_urlOpener{g_noUrlOpener};
Seam<FileChooser> g_fileChooser{g_noFileChooser};
Seam<SoundPlayer> g_soundPlayer{g_noSoundPlayer};
Seam<ProgramLauncher> g_programLauncher{g_noProgramLauncher};

} // namespace

UrlOpener &urlOpener()
{
    return g_urlOpener.get();
}

void setUrlOpener(UrlOpener *opener)
{
    g_urlOpener.set(opener);
}

FileChooser &fileChooser()
{
    return g_fileChooser.get();
}

void setFileChooser(FileChooser *chooser)
{
    g_fileChooser.set(chooser);
}

SoundPlayer &soundPlayer()
{
    return g_soundPlayer.get();
}

void setSoundPlayer(SoundPlayer *player)
{
    g_soundPlayer.set(player);
}

ProgramLauncher &programLauncher()
{
    return g_programLauncher.get();
}

void setProgramLauncher(ProgramLauncher *launcher)
{
    g_programLauncher.set(launcher);
}

bool openLocalFile(const QString &path, const QString &what)
{
    if (urlOpener().openUrl(QUrl::fromLocalFile(path)))
        return true;
    // For example, a refused open of "log.csv" with `what` "log" writes "No program of this
    // desktop opens the log log.csv".
    activityLog().append(QStringLiteral("No program of this desktop opens the ") + what + QLatin1Char(' ') + path);
    return false;
}
