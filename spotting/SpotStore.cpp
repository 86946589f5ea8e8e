#include "spotting/SpotStore.h"

namespace {

// Widths of the columns the parameters are compared with.
constexpr int DescWidth = 50;      // LSQSOS.DXCALL, MODE; SPOTS.MODE
constexpr int ReferenceWidth = 10; // LSQSOS.REFERENCE, PHPARKS.REFERENCE, SPOTS.WWFFID, SPOTS.POTAID

bool fits(const QString &value, int width)
{
    return firebirdCharCount(value) <= width;
}

enum Statement { Hunted, QsosWorked, PotaSum, PotaFirst };

} // namespace

SpotStore::SpotStore(QSqlDatabase db) : m_db(db), m_statements(db), m_names(db), m_spotLogs(db) {}

SpotStore::~SpotStore() = default;

std::optional<QString> SpotStore::storedFirstName(const QString &callsign) const
{
    if (!fits(callsign, NamesStore::kCallsignChars))
        return std::nullopt;
    return m_names.firstName(callsign);
}

bool SpotStore::huntedBefore(const QString &callsign) const
{
    if (!fits(callsign, DescWidth))
        return false;
    DbQuery &q = m_statements.get(Hunted, "SELECT FIRST 1 DXCALL FROM LSQSOS WHERE DXCALL=:CALLSIGN");
    q.bind(QStringLiteral("CALLSIGN"), callsign);
    q.exec();
    const bool hunted = q.next() && !q.value(0).toString().isEmpty();
    q.finish();
    return hunted;
}

int SpotStore::wwffWorked(const QString &mode, const QString &wwffId) const
{
    if (!fits(wwffId, ReferenceWidth) || !fits(mode, DescWidth))
        return 0;
    const QList<std::pair<QString, QString>> params{{QStringLiteral("MODE"), mode}, {QStringLiteral("REF"), wwffId}};
    int worked = countWith(m_statements.get(QsosWorked, "SELECT COUNT(*) WORKED FROM LSQSOS WHERE LSQSOS.MODE=:MODE AND "
                                               "LSQSOS.REFERENCE=:REF"),
                         params);
    if (!wwffId.isEmpty())
        worked += m_spotLogs.atWwff(mode, wwffId);
    return worked;
}

int SpotStore::potaWorked(const QString &potaId) const
{
    if (!fits(potaId, ReferenceWidth))
        return 0;
    int worked =
        countWith(m_statements.get(PotaSum, "SELECT COALESCE(SUM(QSOS),0) QSOS FROM PHPARKS WHERE PHPARKS.REFERENCE=:POTAID"),
                {{QStringLiteral("POTAID"), potaId}});
    if (!potaId.isEmpty())
        worked += m_spotLogs.atPota(potaId);
    return worked;
}

int SpotStore::potaSpotWorked(const QString &potaId) const
{
    if (!fits(potaId, ReferenceWidth))
        return 0;
    int worked = countWith(m_statements.get(PotaFirst, "SELECT QSOS FROM PHPARKS WHERE PHPARKS.REFERENCE=:POTAID"),
                         {{QStringLiteral("POTAID"), potaId}});
    if (!potaId.isEmpty())
        worked += m_spotLogs.atPota(potaId);
    return worked;
}

int SpotStore::gmaWorked(const QString &mode, const QString &reference) const
{
    // The same two counts as for a WWFF park, on the GMA reference.
    return wwffWorked(mode, reference);
}
