#pragma once

#include "conversion/ConversionTypes.h"
#include "stores/ParkColumns.h"
#include "stores/ParkPairStore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The park table's answers. Keys are passed as given; rows come in table order.
class ParkPairSource
{
public:
    virtual ~ParkPairSource() = default;
    // Active parks (PACTIVE not "Y") with WWFFID = wwffId: their POTAID and PNAME.
    virtual QList<ParkPairRow> potaForWwff(const QString &wwffId) = 0;
    // Active parks with POTAID = potaId: their WWFFID and PNAME.
    virtual QList<ParkPairRow> wwffForPota(const QString &potaId) = 0;
    // "POTA " + PNAME + " (" + POTAID + ")" of each active park with POTAID = potaId.
    virtual QStringList potaQslMessages(const QString &potaId) = 0;
    // "WWFF " + PNAME + " (" + WWFFID + ")" of each active park with WWFFID = wwffId.
    virtual QStringList wwffQslMessages(const QString &wwffId) = 0;
};

// The longest reference the park table holds (WWFFID, POTAID).
constexpr int kParkReferenceColumnLength = ParkStore::kReferenceChars;

// A placeholder reference ("VK-0000", "VKFF-0000") stands for "no park in this program".
bool isPlaceholderReference(const QString &reference);
// Letters and digits, one hyphen, digits: safe to put into a file name.
bool looksLikeParkReference(const QString &reference);

// The dummy reference of a conversion code: the POTA one for odd codes (WWFF
// logs), the WWFF one for even codes (POTA logs); empty for any other code.
QString dummyReferenceFor(int iConversion);

enum class PairStatus {
    Found,       // a row with a real paired reference
    Placeholder, // a row whose pair is only a placeholder
    Missing      // no row
};

struct PairAnswer
{
    QString result; // what GetPOTAIDK / GetWWFFIDK return
    PairStatus status = PairStatus::Missing;
    QString key; // the looked-up reference in the form the park table holds (upper case); empty when missing
};

// The pair lookups and QSL messages of a conversion, reporting to the activity
// log and the batch's error list. Runs on the thread that owns the source.
class ParkLookups
{
public:
    ParkLookups(ParkPairSource &source, ErrorList &errors, ConversionObserver &observer);

    bool brInsertDummy = false;
    bool bSource = false; // set around the activation-park lookups
    QString aParkName;    // the activation park's name without commas

    QString GetPOTAIDK(const QString &WWFFID, const QString &CallSign, int iConversion);
    QString GetWWFFIDK(const QString &POTAID, const QString &CallSign, int iConversion);
    QString GetPOTAQSLMSQK(const QString &POTAID, const QString &CallSign, int iConversion);
    QString GetWWFFQSLMSQK(const QString &WWFFID, const QString &CallSign, int iConversion);

    // As GetPOTAIDK / GetWWFFIDK, telling also how the answer came about.
    PairAnswer lookupPota(const QString &WWFFID, const QString &CallSign, int iConversion);
    PairAnswer lookupWwff(const QString &POTAID, const QString &CallSign, int iConversion);

    // Forget the rows remembered for the current log (call at the start of each log).
    void beginLog();

private:
    enum class Direction { ToPota, ToWwff };
    PairAnswer lookup(Direction dir, const QString &key, const QString &callSign, int iConversion);
    QList<ParkPairRow> rowsFor(Direction dir, const QString &upperKey);
    QList<ParkPairRow> rowsForAnyForm(Direction dir, const QString &upperKey, QString &foundKey);

    ParkPairSource &m_source;
    ErrorList &m_errors;
    ConversionObserver &m_observer;
    // Park-to-park contacts repeat the same few parks; the table does not change under one log.
    QHash<QString, QList<ParkPairRow>> m_potaCache;
    QHash<QString, QList<ParkPairRow>> m_wwffCache;
};

// The separator line that frames the conversion's activity-log blocks.
inline const QString &separatorLine29()
{
    static const QString s(29, QLatin1Char('-'));
    return s;
}
