// Procedures, triggers and generators of the schema at version 24.
#include "DbTestUtil.h"
#include "TempDb.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// Each test gets a new TempDb at schema version 24, made in SetUp, so rows never carry over from
// one test to the next.
class Version24 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp = std::make_unique<TempDb>(24);
        db = temp->open(QStringLiteral("procedures-test"));
    }
    // Declared before db, so by C++ destruction order the connection handle is released before the
    // TempDb.
    std::unique_ptr<TempDb> temp;
    QSqlDatabase db;
};

// The seven contact counts of a tally call, in the order of the procedure's parameters SSBCONTACTS
// through P2PCONTACTS.
struct Counts
{
    int ssb, digi, cw, fm, other, total, p2p;
};

// Every call uses the same park pair, VKFF-0001 and VK-0001; only the name, the date and the
// counts vary between calls.
void callTallyProcedure(const QSqlDatabase &db, const QString &procedure, const QString &name, const QVariant &date,
                        const Counts &c)
{
    // Only the procedure name is spliced into the SQL text; every value goes in through a named
    // bind.
    DbQuery q(db, QStringLiteral("EXECUTE PROCEDURE %1(:WWFFID, :POTAID, :PNAME, :ACTDATE, :SSBCONTACTS, \n"
                                 "  :DIGICONTACTS, :CWCONTACTS, :FMCONTACTS, :OTHERCONTACTS, :TOTALCONTACTS, :P2PCONTACTS)")
                      .arg(procedure));
    q.bind(QStringLiteral("WWFFID"), QStringLiteral("VKFF-0001"), 10)
        .bind(QStringLiteral("POTAID"), QStringLiteral("VK-0001"), 10)
        .bind(QStringLiteral("PNAME"), name, 254)
        .bind(QStringLiteral("ACTDATE"), date)
        .bind(QStringLiteral("SSBCONTACTS"), c.ssb)
        .bind(QStringLiteral("DIGICONTACTS"), c.digi)
        .bind(QStringLiteral("CWCONTACTS"), c.cw)
        .bind(QStringLiteral("FMCONTACTS"), c.fm)
        .bind(QStringLiteral("OTHERCONTACTS"), c.other)
        .bind(QStringLiteral("TOTALCONTACTS"), c.total)
        .bind(QStringLiteral("P2PCONTACTS"), c.p2p);
    // The procedure returns nothing here; tests read its effect back from the table.
    q.exec();
}

} // namespace

// The tally and the activation history keep one row per park pair and date.
class TallyProcedure : public Version24, public ::testing::WithParamInterface<std::pair<const char *, const char *>>
{
};

// The procedure comes first in the parameter pair and the table it writes comes second, so one
// test body covers both procedures.
TEST_P(TallyProcedure, SameKeysTwiceKeepOneRowWithTheSecondCounts)
{
    const QString procedure = QString::fromLatin1(GetParam().first);
    const QString table = QString::fromLatin1(GetParam().second);

    // First save, for 5 March, with a plain date and the full park name.
    callTallyProcedure(db, procedure, QStringLiteral("Royal National Park"), QDate(2024, 3, 5), {10, 5, 3, 1, 2, 21, 4});
    // The second save passes a date-time of the same day, as the activation history does.
    callTallyProcedure(db, procedure, QStringLiteral("Royal NP"), QDateTime(QDate(2024, 3, 5), QTime(14, 30)),
                       {11, 6, 4, 2, 3, 26, 5});
    // A different day makes a second row rather than an update, so the table ends with 2 rows.
    callTallyProcedure(db, procedure, QStringLiteral("Royal NP"), QDate(2024, 3, 6), {1, 0, 0, 0, 0, 1, 0});

    // Three calls but only 2 rows: the 14:30 save on 5 March replaced the first row instead of
    // adding one.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 2);
    DbQuery q(db, QStringLiteral("SELECT PNAME, SSBCONTACTS, DIGICONTACTS, CWCONTACTS, FMCONTACTS, OTHERCONTACTS, "
                                 "TOTALCONTACTS, P2PCONTACTS, ID FROM %1 WHERE ACTDATE = :D")
                      .arg(table));
    // Looking the row up by a plain date still finds the one the date-time call saved.
    q.bind(QStringLiteral("D"), QDate(2024, 3, 5));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Royal NP"));
    // Columns 1 to 7 are the counts in the order of Counts, and column 8 is ID. The expected
    // values are the second call's, so both the counts and the name "Royal NP" were overwritten.
    const int expected[] = {11, 6, 4, 2, 3, 26, 5};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(q.value(i + 1).toInt(), expected[i]) << "column " << i + 1;
    EXPECT_GT(q.value(8).toLongLong(), 0) << "the key comes from the table's generator";
    EXPECT_FALSE(q.next());
}

// ACTTALLY_IU writes ACTTALLY and LSACTVNS_IU writes LSACTVNS.
INSTANTIATE_TEST_SUITE_P(Tables, TallyProcedure,
                         ::testing::Values(std::make_pair("ACTTALLY_IU", "ACTTALLY"),
                                           std::make_pair("LSACTVNS_IU", "LSACTVNS")));

// An activation row gets a display name and an audit user on its own, without the caller passing
// them.
TEST_F(Version24, ActivationRowsCarryTheirDisplayNameAndAuditColumns)
{
    // The name contains a non-ASCII character, so the check also shows that text survives the
    // round trip.
    callTallyProcedure(db, QStringLiteral("LSACTVNS_IU"), QStringLiteral("Whanganui Te Pā"), QDate(2024, 1, 2),
                       {1, 0, 0, 0, 0, 1, 0});
    // PNAMENO is the name followed by the WWFF identifier in parentheses: "Whanganui Te Pā" and
    // "VKFF-0001" give "Whanganui Te Pā (VKFF-0001)".
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT PNAMENO FROM LSACTVNS")).toString(),
              QStringLiteral("Whanganui Te Pā (VKFF-0001)"));
    // The same user-name rule the SPOTS trigger applies in the next test.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT USERCREATE FROM LSACTVNS")).toString(), QStringLiteral("NTAVOR"));
}

// Two inserts leave out ID, so the trigger draws both keys from GEN_SPOTS_ID and fills the audit
// columns.
TEST_F(Version24, SpotInsertWithoutIdTakesTheGeneratorAndStampsTheRow)
{
    // The window is widened by one second at each end because the stamp is cut to whole seconds
    // and could otherwise fall just outside it.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    auto insert = [&]() {
        DbQuery(db, QStringLiteral("INSERT INTO SPOTS (SDATE, WWFFID, POTAID, QRP, WWFF, POTA, QSOLOG) "
                                   "VALUES (:SDATE, 'VKFF-0001', 'VK-0001', 0, 1, 1, 0)"))
            .bind(QStringLiteral("SDATE"), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)))
            .exec();
    };
    insert();
    // GEN_ID with step 0 reads the generator's current value without moving it, so after the first
    // insert it equals that row's ID.
    const qlonglong generated = scalar(db, QStringLiteral("SELECT GEN_ID(GEN_SPOTS_ID, 0) FROM RDB$DATABASE")).toLongLong();
    insert();
    // Taken after both inserts, so the first row's stamp must lie between before and after.
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    DbQuery q(db, QStringLiteral("SELECT ID, DATECREATE, USERCREATE, USERMODIFY, DATEMODIFY FROM SPOTS ORDER BY ID"));
    q.exec();
    ASSERT_TRUE(q.next());
    // The first row has the value the generator held after the first insert, and the second row
    // has that value plus 1, because each insert without an ID moves GEN_SPOTS_ID on by one.
    EXPECT_EQ(q.value(0).toLongLong(), generated);
    const QDateTime created = q.value(1).toDateTime();
    EXPECT_EQ(created.time().msec(), 0) << "stamped to whole seconds";
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    // The user's name from its fourth character: QUENTAVOR -> NTAVOR.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("NTAVOR"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("NTAVOR"));
    // On insert USERMODIFY is filled but DATEMODIFY stays NULL; only a later update sets it.
    EXPECT_TRUE(q.value(4).isNull());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), generated + 1);
    q.finish();

    // The generated key is a qlonglong written into the WHERE clause as text.
    execSql(db, QStringLiteral("UPDATE SPOTS SET MODE = 'CW' WHERE ID = %1").arg(generated));
    const QDateTime modified = scalar(db, QStringLiteral("SELECT DATEMODIFY FROM SPOTS WHERE ID = %1").arg(generated))
                                   .toDateTime();
    // The update's stamp is also cut to whole seconds and is no earlier than the test's start.
    EXPECT_EQ(modified.time().msec(), 0);
    EXPECT_GE(modified, before);
}

// Rows written by the REPL user keep exactly what the insert gave them.
TEST_F(Version24, ReplicationUserRowsAreLeftAsTheyCome)
{
    // Same database file and settings as the fixture; only the user changes.
    DbParams repl = temp->params();
    repl.user = QStringLiteral("REPL");
    QSqlDatabase replDb = openDatabase(QStringLiteral("procedures-repl"), repl);
    // The row carries its own ID of 77 and leaves out the audit columns.
    DbQuery(replDb, QStringLiteral("INSERT INTO SPOTS (ID, SDATE, WWFFID, POTAID, QSOLOG) "
                                   "VALUES (77, CURRENT_TIMESTAMP, 'SOTA', 'SOTA', 1)"))
        .exec();
    // The handle is released before closeDatabase, so no copy of this connection is still held
    // when it is closed.
    replDb = QSqlDatabase();
    closeDatabase(QStringLiteral("procedures-repl"));

    DbQuery q(db, QStringLiteral("SELECT USERCREATE, DATECREATE FROM SPOTS WHERE ID = 77"));
    q.exec();
    ASSERT_TRUE(q.next());
    // Under REPL the trigger neither fills USERCREATE nor DATECREATE.
    EXPECT_TRUE(q.value(0).isNull());
    EXPECT_TRUE(q.value(1).isNull());
    // The generator still reads 0, so a supplied ID did not draw a key.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT GEN_ID(GEN_SPOTS_ID, 0) FROM RDB$DATABASE")).toLongLong(), 0);
}

// SPOTS_INS is called twice, with LOGSPOT 0 and then 1; each row's QSOLOG must equal the LOGSPOT
// it was given.
TEST_F(Version24, SpotsInsSetsQsoLogFromLogSpot)
{
    for (int logSpot : {0, 1}) {
        // Rows are read back in ID order, which matches the order of the calls, so the loop below
        // pairs each row with its LOGSPOT.
        DbQuery q(db, QStringLiteral("EXECUTE PROCEDURE SPOTS_INS(:SDATE,\n"
                                     "    :FREQ, :MODE, :DXCALL, :WWFFID, :POTAID, :SCOMMENT, :QRP, :WWFF, :POTA, :LOGSPOT)"));
        q.bind(QStringLiteral("SDATE"), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)))
            .bind(QStringLiteral("FREQ"), QStringLiteral("7.144"))
            .bind(QStringLiteral("MODE"), QStringLiteral("SSB"))
            .bind(QStringLiteral("DXCALL"), QStringLiteral("VK2ABC/P"))
            .bind(QStringLiteral("WWFFID"), QStringLiteral("VKFF-0001"))
            .bind(QStringLiteral("POTAID"), QStringLiteral("VK-0001"))
            .bind(QStringLiteral("SCOMMENT"), QStringLiteral("comment %1").arg(logSpot))
            .bind(QStringLiteral("QRP"), 1)
            .bind(QStringLiteral("WWFF"), 1)
            .bind(QStringLiteral("POTA"), 0)
            .bind(QStringLiteral("LOGSPOT"), logSpot);
        q.exec();
    }
    DbQuery q(db, QStringLiteral("SELECT QSOLOG, SCOMMENT, FREQ, DXCALL, QRP, POTA, SDATE, ID FROM SPOTS ORDER BY ID"));
    q.exec();
    for (int logSpot : {0, 1}) {
        ASSERT_TRUE(q.next());
        // QSOLOG takes LOGSPOT's value, 0 for the first row and 1 for the second.
        EXPECT_EQ(q.value(0).toInt(), logSpot);
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("comment %1").arg(logSpot));
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("7.144"));
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("VK2ABC/P"));
        EXPECT_EQ(q.value(4).toInt(), 1);
        EXPECT_EQ(q.value(5).toInt(), 0);
        // SDATE comes back exactly as bound, seconds included.
        EXPECT_EQ(q.value(6).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
        EXPECT_GT(q.value(7).toLongLong(), 0);
    }
}

// LUNAMES_IU inserts a callsign it does not have and updates one it has.
TEST_F(Version24, LuNamesIuInsertsThenUpdates)
{
    // The same callsign twice, first with "Ann" and then with a non-ASCII name.
    for (const char *name : {"Ann", "Tūī"}) {
        DbQuery(db, QStringLiteral("EXECUTE PROCEDURE LUNAMES_IU(\n   :CALLSIGN,\n   :FNAME)"))
            .bind(QStringLiteral("CALLSIGN"), QStringLiteral("ZL1ABC"))
            .bind(QStringLiteral("FNAME"), QString::fromUtf8(name))
            .exec();
    }
    // A single row remains, holding the last name given.
    EXPECT_EQ(column(db, QStringLiteral("SELECT FNAME FROM LUNAMES")), QStringList{QStringLiteral("Tūī")});
}

// The trigger gives a new park its ID and builds both display names.
TEST_F(Version24, ParkInsertWithoutIdTakesGenTolvarIdAndDisplayNames)
{
    // With the generator set to 41, the next key drawn is 42, which the row receives because the
    // insert gives no ID.
    execSql(db, QStringLiteral("SET GENERATOR GEN_TOLVAR_ID TO 41"));
    DbQuery(db, QStringLiteral("INSERT INTO TOLVARLINK (WWFFID, POTAID, PREFIX, PNAME, GRIDSQUARE, LONGITUDE, LATITUDE, "
                               "REGION, VKSTATE, RECON, PNOTES) VALUES (:WWFFID, :POTAID, :PREFIX, :PNAME, :GRIDSQUARE, "
                               ":LONGITUDE, :LATITUDE, :REGION, :VKSTATE, 'Y', 'Inserted from POTA on: '||"
                               "F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y'))"))
        .bind(QStringLiteral("WWFFID"), QStringLiteral("ZLFF-0000"))
        .bind(QStringLiteral("POTAID"), QStringLiteral("ZL-0123"))
        .bind(QStringLiteral("PREFIX"), QStringLiteral("ZL"))
        .bind(QStringLiteral("PNAME"), QStringLiteral("Whanganui Te Pā"))
        .bind(QStringLiteral("GRIDSQUARE"), QStringLiteral("RF80ab"))
        .bind(QStringLiteral("LONGITUDE"), QStringLiteral("175.123456"))
        .bind(QStringLiteral("LATITUDE"), QStringLiteral("-39.654321"))
        .bind(QStringLiteral("REGION"), QStringLiteral("NZ-MWT"))
        .bind(QStringLiteral("VKSTATE"), QVariant())
        .exec();
    // Firebird's CONTAINING ignores case, so 'te pā' finds 'Whanganui Te Pā'.
    DbQuery q(db, QStringLiteral("SELECT ID, PNAMENO, PNAMEPOTA, PNOTES, F_FIXEDPOINT(LATITUDE, 6) FROM TOLVARLINK "
                                 "WHERE PNAME CONTAINING 'te pā'"));
    q.exec();
    ASSERT_TRUE(q.next());
    // 42 shows the key came from GEN_TOLVAR_ID, one past the value set above.
    EXPECT_EQ(q.value(0).toLongLong(), 42);
    // PNAMENO pairs the name with the WWFF identifier; the next column, PNAMEPOTA, pairs it with
    // the POTA identifier.
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Whanganui Te Pā (ZLFF-0000)"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Whanganui Te Pā (ZL-0123)"));
    // The SQL layout %d.%m.%Y and Qt's dd.MM.yyyy give the same text, for example 05.03.2024.
    EXPECT_EQ(q.value(3).toString(),
              QStringLiteral("Inserted from POTA on: ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // LATITUDE was bound as the text "-39.654321"; read through F_FIXEDPOINT to six places, it
    // comes back unchanged.
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("-39.654321"));
}

// POTAPROG_IU adds or renames a program by PID, and PROGRAMSELECT marks one program as chosen.
TEST_F(Version24, ProgramUpsertAndSelection)
{
    // PID is bound as a string; the procedure still stores it as the row's numeric ID.
    auto upsert = [&](int pid, const QString &name, const QString &prefix) {
        DbQuery(db, QStringLiteral("EXECUTE PROCEDURE POTAPROG_IU (:PID, :PNAME, :PREFIX, :PACTIVE)"))
            .bind(QStringLiteral("PID"), QString::number(pid)) // the POTA reply's values arrive as text
            .bind(QStringLiteral("PNAME"), name)
            .bind(QStringLiteral("PREFIX"), prefix)
            .bind(QStringLiteral("PACTIVE"), QStringLiteral("Y"))
            .exec();
    };
    // Two new programs, both starting with PSELECTED 'N'.
    upsert(5, QStringLiteral("Australia"), QStringLiteral("VK"));
    upsert(9, QStringLiteral("New Zealand"), QStringLiteral("ZL"));
    // A second call for PID 5 renames the existing row rather than adding one, so two rows remain.
    upsert(5, QStringLiteral("Australia (new)"), QStringLiteral("VK"));
    EXPECT_EQ(column(db, QStringLiteral("SELECT ID || ':' || PNAME || ':' || PSELECTED FROM POTAPROG ORDER BY ID")),
              (QStringList{"5:Australia (new):N", "9:New Zealand:N"}));

    // Selecting 9 and then 5 each leaves exactly one row marked 'Y', so a new choice clears the
    // previous one.
    DbQuery(db, QStringLiteral("EXECUTE PROCEDURE PROGRAMSELECT(:ID)")).bind(QStringLiteral("ID"), qlonglong(9)).exec();
    EXPECT_EQ(column(db, QStringLiteral("SELECT ID FROM POTAPROG WHERE PSELECTED='Y'")), QStringList{"9"});
    DbQuery(db, QStringLiteral("EXECUTE PROCEDURE PROGRAMSELECT(:ID)")).bind(QStringLiteral("ID"), qlonglong(5)).exec();
    EXPECT_EQ(column(db, QStringLiteral("SELECT ID FROM POTAPROG WHERE PSELECTED='Y'")), QStringList{"5"});
    // An unknown program leaves the choice as it is.
    DbQuery(db, QStringLiteral("EXECUTE PROCEDURE PROGRAMSELECT(:ID)")).bind(QStringLiteral("ID"), qlonglong(77)).exec();
    EXPECT_EQ(column(db, QStringLiteral("SELECT ID FROM POTAPROG WHERE PSELECTED='Y'")), QStringList{"5"});
}

// TOLVARLINK_IMPORT is run three times for park 7, with the prefix's parks marked before each
// later run.
TEST_F(Version24, ParkImportFlagsOnlyNewAndChangedParks)
{
    // Only the name and the audit note change between calls; ENTITYID is always bound as 0.
    auto import = [&](qlonglong id, const QString &name, const QString &note) {
        DbQuery q(db, QStringLiteral("EXECUTE PROCEDURE TOLVARLINK_IMPORT(:ID, :WWFFID, :PREFIX, :POTAID, :PNAME, "
                                     ":GRIDSQUARE, :LONGITUDE, :LATITUDE, :REGION, :VKSTATE, :ENTITYID, :ENTITYNAME, "
                                     ":LOCATIONNAME, :AUDITNOTE)"));
        q.bind(QStringLiteral("ID"), id)
            .bind(QStringLiteral("WWFFID"), QStringLiteral("VKFF-0001"))
            .bind(QStringLiteral("PREFIX"), QStringLiteral("VK"))
            .bind(QStringLiteral("POTAID"), QStringLiteral("VK-0001"))
            .bind(QStringLiteral("PNAME"), name)
            .bind(QStringLiteral("GRIDSQUARE"), QStringLiteral("QF56"))
            .bind(QStringLiteral("LONGITUDE"), QStringLiteral("151.123456"))
            .bind(QStringLiteral("LATITUDE"), QStringLiteral("-33.123456"))
            .bind(QStringLiteral("REGION"), QStringLiteral("AU-NS"))
            .bind(QStringLiteral("VKSTATE"), QStringLiteral("VK2"))
            .bind(QStringLiteral("ENTITYID"), 0)
            .bind(QStringLiteral("ENTITYNAME"), QStringLiteral("Australia"))
            .bind(QStringLiteral("LOCATIONNAME"), QStringLiteral("New South Wales"))
            .bind(QStringLiteral("AUDITNOTE"), note);
        q.exec();
    };
    // One line per park 7 row, formed as RECON and PACTIVE, then ENTITYID, then PNOTES. A missing
    // flag shows as '-' and a missing ENTITYID as "null".
    auto state = [&]() {
        return column(db, QStringLiteral("SELECT COALESCE(RECON,'-') || COALESCE(PACTIVE,'-') || ':' || "
                                         "COALESCE(ENTITYID, 'null') || ':' || PNOTES FROM TOLVARLINK WHERE ID = 7"));
    };
    const QString crlf = QStringLiteral("\r\n");

    import(7, QStringLiteral("Royal NP"), QStringLiteral("note 1"));
    // A new park gets RECON 'Y' and PACTIVE 'N'. ENTITYID is stored as NULL even though 0 was
    // bound, and the note becomes PNOTES.
    EXPECT_EQ(state(), QStringList{QStringLiteral("YN:null:note 1")});

    // The import first marks every park of the prefix; an unchanged park only becomes active again.
    execSql(db, QStringLiteral("UPDATE TOLVARLINK SET RECON='N', PACTIVE='Y' WHERE PREFIX='VK'"));
    import(7, QStringLiteral("Royal NP"), QStringLiteral("note 2"));
    // Same name: RECON keeps the 'N' from the update, PACTIVE goes back to 'N', and "note 2" is
    // dropped.
    EXPECT_EQ(state(), QStringList{QStringLiteral("NN:null:note 1")});

    execSql(db, QStringLiteral("UPDATE TOLVARLINK SET RECON='N', PACTIVE='Y' WHERE PREFIX='VK'"));
    import(7, QStringLiteral("Royal National Park"), QStringLiteral("note 3"));
    // A new name flags the park 'Y' again and puts the new note before the old one, joined by CR
    // LF: "note 3\r\nnote 1".
    EXPECT_EQ(state(), QStringList{QStringLiteral("YN:null:note 3") + crlf + QStringLiteral("note 1")});
    // All three imports used ID 7, so the table still holds one row.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);
}
