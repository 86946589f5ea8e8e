/*
 * Runs the "Open ADIF" command. It clears the stop flag, takes files from the chooser and closes
 * the editors. It then builds a ConversionBatch over the main connection, with a Firebird park
 * source, a database tally sink and the host's view. Whatever happens, the batch's errors go back
 * to the host.
 */
#include "conversion/ShellBatch.h"

#include "conversion/FirebirdParkPairSource.h"
#include "conversion/TallyStore.h"
#include "core/ActivityLog.h"
#include "core/Desktop.h"
#include "conversion/ParkListCheck.h"
#include "core/ShellLoop.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "services/OnlineProbe.h"

#include <QScopeGuard>

void ProcessADIFs(ShellBatchHost &shell, const ShellBatchOptions &options)
{
    shell.clearStop();
    const QStringList files = fileChooser().openFiles(openAdifRequest(settings()));
    if (files.isEmpty()) {
        activityLog().append(adifSelectionCancelledLines());
        return;
    }
    shell.saveAndCloseEditors();

    BatchChecks checks = options.checks;
    if (!checks.checkForParkUpdate)
        checks.checkForParkUpdate = [](const QString &prefix) { return CheckForParkUpdate(prefix); };

    // No second batch, no exit while this one runs; a close request stops it after the current log.
    LongLoop busy;
    const QSqlDatabase db = mainConnection();
    FirebirdParkPairSource parks(db);
    DatabaseTallySink tally(db);
    const std::unique_ptr<BatchView> view = shell.makeBatchView(options.realPauses);
    ConversionBatch batch(parks, tally, *view, std::move(checks));
    // The guard runs when the function ends, so the host receives the errors even when run throws
    // a database error.
    const auto handOver = qScopeGuard([&] { shell.keepErrors(batch.takeErrors()); });
    batch.run(files);
}
