/*
 * Connects the conversion batch to the main window. ShellBatchView implements BatchView by writing
 * captions, counters, progress and the error list straight into TfrmShell's widgets and fields,
 * and reads the shell's bStop flag as the stop request. ProcessADIFs clears that flag, asks for
 * the log files, saves and closes two tool windows, fills in any missing checks, then runs a
 * ConversionBatch over the chosen files. The park source and tally sink share the main database
 * connection, and a LongLoop is held for the whole run.
 */
#include "ShellBatch.h"

#include "ActivityLog.h"
#include "Desktop.h"
#include "FirebirdParkPairSource.h"
#include "OnlineProbe.h"
#include "ParkListCheck.h"
#include "PnPQuery.h"
#include "ShellLoop.h"
#include "ShellWindows.h"
#include "dmLocal.h"
#include "vexaConst.h"

#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

QSqlDatabase mainConnection()
{
    // The data module's connection while the module exists; otherwise the named main connection is
    // looked up with open set to false, so it is not opened here.
    if (dmLocalStore)
        return dmLocalStore->IB_Connection1();
    return QSqlDatabase::database(QString::fromLatin1(TdmLocalStore::kMainConnection), false);
}

// The window's own "Save && Close", when it is open and offers one.
void saveAndClose(ToolWindow which)
{
    // The slot is called by name through the meta-object, so this file needs no window class;
    // windows without it are skipped, and DirectConnection runs it before this call returns.
    if (QWidget *w = toolWindow(which))
        if (w->metaObject()->indexOfMethod("BtnSaveClick()") >= 0)
            QMetaObject::invokeMethod(w, "BtnSaveClick", Qt::DirectConnection);
}

} // namespace

ShellBatchView::ShellBatchView(TfrmShell &shell, bool realPauses) : m_shell(shell), m_realPauses(realPauses) {}

void ShellBatchView::resetCaptions()
{
    m_shell.ResetCaptions();
}

void ShellBatchView::setPathCaption(const QString &caption)
{
    m_shell.stPath->setText(caption);
}

void ShellBatchView::setParkCaption(const QString &caption)
{
    m_shell.stPark->setText(caption);
}

void ShellBatchView::setActivationCaptions(const QString &caption)
{
    m_shell.stActivation->setText(caption);
    m_shell.stCount->setText(caption);
    m_shell.stActDate->setText(caption);
}

void ShellBatchView::setQsoCountCaption(int n)
{
    m_shell.stQCount->setText(QStringLiteral("QSO Count: ") + QString::number(n));
}

void ShellBatchView::setP2PCountCaption(int n)
{
    m_shell.stP2PCount->setText(QStringLiteral("P2P Count: ") + QString::number(n));
}

void ShellBatchView::showErrors(int nErrCount)
{
    m_shell.nErrCount = nErrCount;
    m_shell.ShowErrors();
}

void ShellBatchView::setLogCountVisible(bool visible)
{
    m_shell.stLogCount->setVisible(visible);
}

void ShellBatchView::setLogCount(int n)
{
    m_shell.stLogCount->setText(QStringLiteral("Logs: ") + QString::number(n));
}

void ShellBatchView::setProgressVisible(bool visible)
{
    m_shell.ProgressBar1->setVisible(visible);
}

void ShellBatchView::setProgress(int percent)
{
    m_shell.ProgressBar1->setValue(percent);
}

void ShellBatchView::errorsChanged(const ErrorList &errors)
{
    // Only the shell's fields change here; showErrors is the call that displays them.
    m_shell.errMessages = errors.errMessages;
    m_shell.nErrCount = errors.nErrCount;
}

void ShellBatchView::conversionEnded(const ConversionResult &result)
{
    m_shell.aParkName = result.aParkName;
}

void ShellBatchView::pumpEvents()
{
    // Pending events are processed between steps, so a click on the stop command can set bStop
    // while the batch runs.
    m_shell.pumpMessages();
}

void ShellBatchView::pause(int milliseconds)
{
    // Without real pauses, or for a zero or negative wait, it returns at once; for example,
    // pause(500) on a test view does nothing.
    if (!m_realPauses || milliseconds <= 0)
        return;
    // The window keeps painting while it waits, and the stop command ends the wait.
    waitUnlessStopped(milliseconds, [this] { return m_shell.bStop; });
}

void ShellBatchView::openFile(const QString &path)
{
    urlOpener().openUrl(QUrl::fromLocalFile(path));
}

bool ShellBatchView::stopRequested() const
{
    return m_shell.bStop;
}

void ProcessADIFs(TfrmShell &shell)
{
    ProcessADIFs(shell, ShellBatchOptions{});
}

void ProcessADIFs(TfrmShell &shell, const ShellBatchOptions &options)
{
    // Cleared before the file dialog, so a stop left over from an earlier batch does not end this
    // one at once.
    shell.bStop = false;
    const QStringList files = fileChooser().openFiles(openAdifRequest(settings()));
    // Cancelling the chooser only writes a note to the activity log; no window is closed and
    // nothing is converted.
    if (files.isEmpty()) {
        activityLog().append(adifSelectionCancelledLines());
        return;
    }
    // Each window is skipped when it is not open or has no such slot.
    saveAndClose(ToolWindow::AdminSheet);
    saveAndClose(ToolWindow::TallySheet);

    BatchChecks checks = options.checks;
    // Checks the caller left empty fall back to the program's own online probe and park-list
    // update check.
    if (!checks.checkOnline)
        checks.checkOnline = [] { return CheckOnline(); };
    if (!checks.checkForParkUpdate)
        checks.checkForParkUpdate = [](const QString &prefix) { return CheckForParkUpdate(prefix); };

    // No second batch, no exit while this one runs; a close request stops it after the current log.
    LongLoop busy;
    // The park source and the tally sink both work on this one connection.
    const QSqlDatabase db = mainConnection();
    FirebirdParkPairSource parks(db);
    DatabaseTallySink tally(db);
    // All of these objects live on the stack, so the view and the batch end when run returns.
    ShellBatchView view(shell, options.realPauses);
    ConversionBatch batch(parks, tally, view, std::move(checks));
    batch.run(files);
}
