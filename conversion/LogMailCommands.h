#pragma once

#include <QString>
#include <QStringList>

class QObject;

// The main window's log mail commands and the one entry point that starts a mail.

// Starts the mail on its own worker thread and returns at once. The worker reports to
// `reportTo` (the main window) through its UmUpdateFromThread and UmDecThreadCount signals;
// a failure is shown on the main thread. The caller keeps its lists. Main thread only.
// `listPublished`: the mail tells of a shared list that went live.
bool EmailLogs(QObject *reportTo, const QString &Subject, const QString &ToEmail, const QString &Name, int eType,
               const QStringList &ccList, const QStringList &attachList, bool listPublished = false);

// "Email WWFF Logs": checks the details, lets the user pick logs, confirms and starts the mail.
void acnEmailWWFFLogsExecute(QObject *reportTo);
// "Upload POTA Logs": the POTA log upload page, then the folder holding the logs to upload.
void acnEmailPOTALogFilesExecute();
