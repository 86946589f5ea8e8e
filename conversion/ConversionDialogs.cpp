/*
 * Builds the two conversion dialogs as line lists for ShowOkDialog and provides
 * ConversionObserver's default answers, which simply show them.
 */
#include "conversion/ConversionDialogs.h"

#include "core/abcDialog.h"

namespace {

// Ten blanks appended to the log-file line widen that line of the dialog.
const QString kTenBlanks(10, QLatin1Char(' '));

QString fromParkLine(const ConversionQuestion &q)
{
    // When converting to POTA the source park is a WWFF park, and the other way round.
    return (q.toPota ? QStringLiteral("from WWFF Park: ") : QStringLiteral("from POTA Park: ")) + q.park;
}

} // namespace

void showNoPairAvailable(const ConversionQuestion &q)
{
    ShowOkDialog(QStringLiteral("No Pair Available"), TMsgDlgType::mtError, false,
                 {QStringLiteral("For Log: ") + q.logFile + kTenBlanks, QString(),
                  QStringLiteral("Callsign: ") + q.callSign, QString(), QStringLiteral("There is no pair           "),
                  fromParkLine(q), QString(), QStringLiteral("Conversion will be halted."),
                  QStringLiteral("You may need to update your parks list - refer to the Help File.")});
}

bool askConfirmLogConversion(const ConversionQuestion &q)
{
    // Only mrOk counts as confirmation; every other result is false.
    return ShowOkDialog(QStringLiteral("Confirm Log Conversion"), TMsgDlgType::mtInformation, true,
                        {QStringLiteral("Log: ") + q.logFile + kTenBlanks, QString(),
                         QStringLiteral("For callsign: ") + q.callSign, QString(),
                         QStringLiteral("Confirm to convert Log of: ") + q.logDate, fromParkLine(q), QString(),
                         (q.toPota ? QStringLiteral("To POTA Park ID: ") : QStringLiteral("To WWFF Park ID: ")) +
                             q.pairedPark}) == ModalResult::mrOk;
}

void ConversionObserver::noPairAvailable(const ConversionQuestion &question)
{
    showNoPairAvailable(question);
}

bool ConversionObserver::confirmConversion(const ConversionQuestion &question)
{
    return askConfirmLogConversion(question);
}
