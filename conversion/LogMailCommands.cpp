/*
 * Menu commands for sending logs. The WWFF command checks the user's, co-ordinator's and
 * mail-account settings in that order. It then lets the user pick ADIF files and asks for
 * confirmation. After that it hands the files to EmailLogs, which sends them on a worker thread
 * and reports back through the calling window. The POTA command sends nothing: it opens the logs
 * page of the POTA web site and a log folder for upload by hand.
 */
#include "conversion/LogMailCommands.h"

#include "conversion/LogMail.h"
#include "conversion/MailWorker.h"
#include "core/ActivityLog.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/ShellCommands.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

// Returns true as soon as the worker starts; the outcome of sending arrives only through the
// signals below.
bool EmailLogs(QObject *reportTo, const QString &Subject, const QString &ToEmail, const QString &Name, int eType,
               const QStringList &ccList, const QStringList &attachList, bool listPublished)
{
    LogMailRequest r;
    r.FName = Name;
    r.Subject = Subject;
    r.FEmail = ToEmail;
    r.FccList = ccList;
    r.FattachList = attachList;
    r.emType = eType;
    auto *worker = new TWorkerThread(settings(), r);
    // Handlers run in the context object's thread. Without a window they still run in the
    // application's thread, and the two window updates are then skipped.
    QObject *context = reportTo ? reportTo : QCoreApplication::instance();
    // The window's own signals carry the news on, queued, to its handlers.
    QObject::connect(worker, &TWorkerThread::sending, context, [reportTo] {
        if (reportTo)
            QMetaObject::invokeMethod(reportTo, "UmUpdateFromThread");
    });
    QObject::connect(worker, &TWorkerThread::sent, context, [reportTo, listPublished] {
        if (reportTo)
            QMetaObject::invokeMethod(reportTo, "UmDecThreadCount", Q_ARG(bool, listPublished));
    });
    // Failures are shown even when no window was given.
    QObject::connect(worker, &TWorkerThread::failed, context,
                     [](const QString &message) { dialogs().showMessage(message); });
    worker->start();
    return true;
}

void acnEmailWWFFLogsExecute(QObject *reportTo)
{
    const TSettings &s = settings();
    // Each of the three checks shows its own dialog and stops before any file is chosen.
    if (s.srEmail.isEmpty() || s.srName.isEmpty()) {
        ShowOkDialog(QStringLiteral("Missing Email"), TMsgDlgType::mtError, false,
                     {QStringLiteral("Your own name or email address is missing      "),
                      QStringLiteral("Please enter your name and email address in Preferences       "),
                      QStringLiteral("before continuing.")});
        return;
    }
    if (s.srCEmail.isEmpty() || s.srCName.isEmpty()) {
        ShowOkDialog(QStringLiteral("Missing Email"), TMsgDlgType::mtError, false,
                     {QStringLiteral("Your co-ordinator's email address or name is missing      "),
                      QStringLiteral("Please enter your co-ordinator's name and email address in Preferences       "),
                      QStringLiteral("before continuing.")});
        return;
    }
    if (programMailAddress(s).isEmpty() || s.srSMTPHost.trimmed().isEmpty()) {
        ShowOkDialog(QStringLiteral("No Mail Account"), TMsgDlgType::mtError, false,
                     {QStringLiteral("No mail account is set, so logs cannot be mailed.      "),
                      QStringLiteral("Your administrator sets it for every user in the [Platform] section"),
                      QStringLiteral("of the settings (BuiltInSMTPHost and BuiltInSMTPLogin).")});
        return;
    }
    FileRequest request;
    request.title = QStringLiteral("Open Log Files");
    request.filter = QStringLiteral("ADIF Log File (*.adi)");
    request.defaultSuffix = QStringLiteral("adi");
    // irLogSource 0 starts in the export folder, any other value in the import folder; the POTA
    // command opens the other one.
    request.folder = s.irLogSource == 0 ? s.srExportDir : s.srImportDir;
    const QStringList files = fileChooser().openFiles(request);
    if (files.isEmpty())
        return;

    // Only the first file's name becomes the subject, however many files are sent.
    const QString subject = QFileInfo(files.first()).fileName();
    QStringList lines{QStringLiteral("You are about to send ") + QString::number(files.size())
                      + QStringLiteral(" WWFF log(s) to      ")};
    if (s.brTestMode)
        lines << QString() << s.srEmail + QStringLiteral(" - Test Mode") << QString();
    else
        lines << s.srCEmail;
    for (const QString &f : files)
        lines << QFileInfo(f).fileName();
    lines << QString() << QStringLiteral("The email and logs will be sent from ") + programMailAddress(s)
          << QStringLiteral("but the reply email address will be yours as set in Preferences.       ")
          << QStringLiteral("You will receive a CC copy.") << QString() << QStringLiteral("OK to continue or Cancel.");
    if (ShowOkDialog(QStringLiteral("Confirm Log Submission"), TMsgDlgType::mtConfirmation, true, lines)
        != ModalResult::mrOk) {
        dialogs().showMessage(QStringLiteral("Email process halted.."));
        return;
    }
    activityLog().append(QStringLiteral("Compiling submission...."));
    if (s.brTestMode)
        activityLog().append(QStringLiteral("Test Mode enabled - all email to: ") + s.srEmail);
    else
        activityLog().append(QStringLiteral("Email being directed to: ") + s.srCEmail);
    // The co-ordinator's address is passed even in test mode; composeLogMail redirects the mail to
    // the user's address then.
    EmailLogs(reportTo, subject, s.srCEmail, s.srCName, mkWwffLog, {}, files);
}

void acnEmailPOTALogFilesExecute()
{
    const TSettings &s = settings();
    const QUrl page = webPageUrl(s.srPotaWebSite, QStringLiteral("/#/user/logs"));
    if (page.isValid())
        urlOpener().openUrl(page);
    else
        activityLog().append(QStringLiteral("No web address is set for the page /#/user/logs"));
    // This folder opens even when the web page could not, so the user can still reach the files.
    urlOpener().openUrl(QUrl::fromLocalFile(s.irLogSource == 0 ? s.srImportDir : s.srExportDir));
}
