/*
 * Runs every LUNAMES statement through DbQuery on the one connection the store holds. Most methods
 * build a one-off query per call. firstName alone keeps its prepared statement in m_firstName,
 * created on its first call. deleteRowsWithoutCallsign and storeName wrap their statement in
 * runInTransaction, while insert and deleteVariants run inside whatever transaction the caller has
 * open.
 */
#include "stores/NamesStore.h"

#include "database/Db.h"

NamesStore::NamesStore(QSqlDatabase db) : m_db(std::move(db)) {}

NamesStore::~NamesStore() = default;

int NamesStore::deleteRowsWithoutCallsign()
{
    int removed = 0;
    runInTransaction(m_db, [&] {
        // COALESCE makes NULL and empty callsigns both match ''.
        DbQuery q(m_db, QStringLiteral("DELETE FROM LUNAMES WHERE COALESCE(CALLSIGN,'')=''"));
        q.exec();
        removed = q.numRowsAffected();
    });
    return removed;
}

QList<NameRow> NamesStore::rows()
{
    DbQuery q(m_db, QStringLiteral("SELECT CALLSIGN Callsign, FNAME Name FROM LUNAMES ORDER BY CALLSIGN"));
    q.exec();
    QList<NameRow> rows;
    while (q.next()) {
        const QVariant name = q.value(1);
        // hasName keeps a NULL FNAME apart from an empty one, since toString turns both into an
        // empty string.
        rows << NameRow{q.value(0).toString(), name.toString(), !name.isNull()};
    }
    return rows;
}

bool NamesStore::contains(const QString &callsign)
{
    DbQuery q(m_db, QStringLiteral("SELECT COUNT(*) INAME FROM LUNAMES WHERE LUNAMES.CALLSIGN=:CALLSIGN"));
    q.bind(QStringLiteral("CALLSIGN"), callsign);
    q.exec();
    return q.next() && q.value(0).toInt() > 0;
}

void NamesStore::insert(const QString &callsign, const QString &name)
{
    DbQuery q(m_db, QStringLiteral("INSERT INTO LUNAMES(CALLSIGN, FNAME) VALUES (:CALLSIGN, :FNAME)"));
    q.bind(QStringLiteral("CALLSIGN"), callsign);
    // An empty name is stored as NULL rather than as an empty string.
    q.bind(QStringLiteral("FNAME"), name.isEmpty() ? QVariant() : QVariant(name));
    q.exec();
}

int NamesStore::deleteVariants()
{
    DbQuery q(m_db, QStringLiteral("DELETE FROM LUNAMES WHERE POSITION('/', callsign)>0"));
    q.exec();
    return q.numRowsAffected();
}

qint64 NamesStore::count()
{
    DbQuery q(m_db, QStringLiteral("SELECT COUNT(*) NCOUNT FROM LUNAMES"));
    q.exec();
    return q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<QString> NamesStore::firstName(const QString &callsign)
{
    if (!m_firstName)
        m_firstName = std::make_unique<DbQuery>(
            m_db, QStringLiteral("SELECT CALLSIGN, FNAME FROM LUNAMES WHERE CALLSIGN=:CALLSIGN"));
    DbQuery &q = *m_firstName;
    q.bind(QStringLiteral("CALLSIGN"), callsign);
    q.exec();
    std::optional<QString> name;
    if (q.next())
        name = q.value(1).toString();
    // finish releases the kept statement's result before the next lookup reuses it. A found row
    // with a NULL FNAME gives an empty string, not nullopt.
    q.finish();
    return name;
}

void NamesStore::storeName(const QString &callsign, const QString &name)
{
    runInTransaction(m_db, [&] {
        DbQuery q(m_db, QStringLiteral("EXECUTE PROCEDURE LUNAMES_IU(:CALLSIGN, :FNAME)"));
        // A null callsign is bound as an empty string instead of NULL. A null name is bound as a
        // typed null QString, so FNAME gets NULL.
        q.bind(QStringLiteral("CALLSIGN"), callsign.isNull() ? QStringLiteral("") : callsign);
        q.bind(QStringLiteral("FNAME"), name.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(name));
        q.exec();
    });
}
