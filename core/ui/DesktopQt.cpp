/*
 * Backs the desktop services with Qt. File dialogs are built on the stack, prepared from a
 * FileRequest and run modally, and a cancel gives an empty result. URLs go to QDesktopServices,
 * after a local file's type is checked with xdg-mime for a default program. One QSoundEffect is
 * reused for every sound, and programs start detached. QtDesktop's constructor hands its four
 * members to the set functions, and its destructor passes nullptr to each of them again.
 */
#include "core/ui/DesktopQt.h"

#include "core/ui/FormPosition.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QSoundEffect>
#include <QUrl>

namespace {

QWidget *dialogParent()
{
    return dialogOwner();
}

// An empty field in the request leaves the dialog's own default in place. The filter string holds
// several name filters separated by ";;", so "Text (*.txt);;All (*)" gives two entries.
void prepare(QFileDialog &dialog, const FileRequest &request)
{
    dialog.setWindowTitle(request.title);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (!request.filter.isEmpty())
        dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
}

// The files the user chose; none when the dialog was cancelled.
QStringList chosenFiles(const FileRequest &request, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    // The dialog lives on this stack frame, and exec() runs a nested event loop until the user
    // answers. selectedFiles() is read only on Accepted, so a cancel yields an empty list.
    QFileDialog dialog(dialogParent());
    prepare(dialog, request);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

// Single-file callers take the first entry; an empty list (a cancel) becomes an empty string.
QString firstOf(const QStringList &files)
{
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString QtUrlOpener::defaultProgramFor(const QString &path)
{
    // Runs xdg-mime synchronously and answers its trimmed standard output. A timeout, a crash or a
    // nonzero exit gives an empty string, after the process is killed and waited on briefly so it
    // has ended before the QProcess goes out of scope.
    const auto ask = [](const QStringList &arguments) {
        QProcess mime;
        mime.start(QStringLiteral("xdg-mime"), arguments);
        // A bound on a hanging helper; it answers in a few milliseconds.
        if (!mime.waitForFinished(5000) || mime.exitStatus() != QProcess::NormalExit || mime.exitCode() != 0) {
            mime.kill();
            mime.waitForFinished(1000);
            return QString();
        }
        return QString::fromLocal8Bit(mime.readAllStandardOutput()).trimmed();
    };
    // Two queries: first the file's MIME type, then the default program for that type. An empty
    // type skips the second call and answers empty.
    const QString type = ask({QStringLiteral("query"), QStringLiteral("filetype"), path});
    return type.isEmpty() ? QString() : ask({QStringLiteral("query"), QStringLiteral("default"), type});
}

bool QtUrlOpener::openUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    // Only existing local files are checked; folders, missing files and remote URLs go straight to
    // QDesktopServices. A file without a default program is reported as not opened, rather than
    // relying on the desktop's early yes.
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile() && defaultProgramFor(url.toLocalFile()).isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

QStringList QtFileChooser::openFiles(const FileRequest &request)
{
    return chosenFiles(request, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

QString QtFileChooser::openFile(const FileRequest &request)
{
    return firstOf(chosenFiles(request, QFileDialog::ExistingFile, QFileDialog::AcceptOpen));
}

// AnyFile lets the user name a file that does not exist yet. The dialog appends the request's
// default suffix to a name that has none.
QString QtFileChooser::saveFile(const FileRequest &request)
{
    return firstOf(chosenFiles(request, QFileDialog::AnyFile, QFileDialog::AcceptSave));
}

QString QtFileChooser::chooseFolder(const FileRequest &request)
{
    QFileDialog dialog(dialogParent());
    dialog.setWindowTitle(request.title);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.prompt.isEmpty()) {
        // Qt's own dialog, so the guidance line can stand above the folder list.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The label is added in a row after the layout's current rows and spans all its columns. A
        // layout that is not a QGridLayout gets no prompt.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            auto *prompt = new QLabel(request.prompt, &dialog);
            prompt->setObjectName(QStringLiteral("FolderPrompt"));
            prompt->setWordWrap(true);
            grid->addWidget(prompt, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    return dialog.exec() == QDialog::Accepted ? firstOf(dialog.selectedFiles()) : QString();
}

QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::play(const QString &wavFile)
{
    // The effect is made on first use and then reused. Stopping it before the source changes cuts
    // off a sound still playing, so the new one starts at once.
    if (!m_effect)
        m_effect = std::make_unique<QSoundEffect>();
    m_effect->stop();
    m_effect->setSource(QUrl::fromLocalFile(wavFile));
    m_effect->play();
}

bool QtProgramLauncher::startDetached(const QString &program, const QStringList &arguments,
                                      const QString &workingFolder)
{
    // With no working folder given, the program's own folder is used: /opt/tool/bin/run starts in
    // /opt/tool/bin, and a bare name resolves against the current folder.
    const QString folder = workingFolder.isEmpty() ? QFileInfo(program).absolutePath() : workingFolder;
    return QProcess::startDetached(program, arguments, folder);
}

QtDesktop::QtDesktop()
{
    // Each member is handed over by address, so this object has to outlive every use made through
    // the set functions. The destructor passes nullptr to each before the members are destroyed.
    setUrlOpener(&m_urls);
    setFileChooser(&m_files);
    setSoundPlayer(&m_sound);
    setProgramLauncher(&m_programs);
}

QtDesktop::~QtDesktop()
{
    setUrlOpener(nullptr);
    setFileChooser(nullptr);
    setSoundPlayer(nullptr);
    setProgramLauncher(nullptr);
}
