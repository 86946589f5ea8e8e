// Every statement the program sends runs on the version-24 schema: the stores' own calls, each
// with values like the program's, so that a statement that names a missing table, column,
// procedure or function, or binds a value its column cannot take, fails here.
#include "DbTestUtil.h"
#include "TempDb.h"
#include "app/PreferencesModel.h"
#include "conversion/StatsImport.h"
#include "conversion/TallyStore.h"
#include "core/vexaConst.h"
#include "reference/AdminStore.h"
#include "reference/ParkFilters.h"
#include "reference/ParkListHistory.h"
#include "reference/ParkListStore.h"
#include "spotting/SpotStore.h"
#include "stores/ContactStatsStore.h"
#include "stores/NamesStore.h"
#include "stores/ParkDirectoryStore.h"
#include "stores/ParkNotesStore.h"
#include "stores/ParkPairStore.h"
#include "stores/ParkStore.h"
#include "stores/ProgramStore.h"
#include "stores/SpotLogStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>

#include <functional>

namespace {

// One fixed moment for every call that takes a time, so the derived cut-offs are fixed too:
// kWhen.addDays(-30) is 2024-02-04 and kWhen.addDays(-300) is 2023-05-10.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(9, 7, 3));

// One labelled step of the sweep: the label becomes the SCOPED_TRACE of any failure raised inside
// run. Each run receives the suite's single shared connection, so a step sees whatever earlier
// steps wrote.
struct StoreCall
{
    const char *name;
    std::function<void(const QSqlDatabase &)> run;
};

// Feeds CSV text to loadStatsRows through an in-memory buffer, as if it were a downloaded file
// named stats.csv, and hands back loadStatsRows' result. The callers below ignore that result: a
// statement that fails shows up as a thrown exception, or in the rows read back at the end.
int loadStats(const QSqlDatabase &db, StatsKind kind, const QByteArray &csv)
{
    QBuffer buffer;
    buffer.setData(csv);
    // A QBuffer that was never opened cannot be read, so the open must come before loadStatsRows.
    buffer.open(QIODevice::ReadOnly);
    return loadStatsRows(db, kind, buffer, QStringLiteral("stats.csv"));
}

// The park list as the window asks for it: each ordering both ways, with and without the
// region, each flag filter, a search.
void parkListPages(const QSqlDatabase &db)
{
    TSettings s;
    ParkFilters filters(s);
    // Starts with one empty condition set for the unfiltered list, so the sets number FilterCount
    // + 1.
    QList<QStringList> conditionSets{{}};
    // Turns each filter on alone, records its conditions and turns it off again before the next.
    // Without the second toggle, filter f would still be on for f + 1 and the sets would pile up:
    // the third set would hold two filters' conditions.
    for (int f = 0; f < ParkFilters::FilterCount; ++f) {
        filters.toggle(ParkFilters::Filter(f));
        conditionSets << filters.conditions();
        filters.toggle(ParkFilters::Filter(f));
    }
    // With, say, 4 filters there must be 5 sets. A failing ASSERT returns from this function only,
    // so the sweep goes on to the next call.
    ASSERT_EQ(conditionSets.size(), ParkFilters::FilterCount + 1);
    // Orderings are numbered from 1 and the sign carries the direction, so ordering 2 runs as 2
    // and as -2.
    for (int ordering = 1; ordering <= ParkListStore::kOrderingCount; ++ordering) {
        for (int sign : {1, -1}) {
            for (const QStringList &conditions : conditionSets) {
                ParkListFilter f;
                f.prefix = QStringLiteral("VK");
                f.ordering = sign * ordering;
                f.conditions = conditions;
                // Only the unfiltered set also gets the region, so the region condition is tried
                // on its own rather than with each flag filter.
                if (conditions.isEmpty())
                    f.region = QStringLiteral("AU-NS");
                ParkListStore::count(db, f);
                // Gets the count and, when found, a key in one call. The keyed page and rowsBefore
                // need that key, so they run only when at.key holds one; at.count feeds
                // pageFromEnd either way.
                const ParkListStore::CountAndRow at = ParkListStore::countWithRow(db, f, 1);
                ParkListStore::PageEnds ends;
                ParkListStore::page(db, f, 0, 50, std::nullopt, &ends);
                if (at.key) {
                    ParkListStore::page(db, f, 0, 50, ParkListStore::PageStart{*at.key, true}, &ends);
                    ParkListStore::rowsBefore(db, f, *at.key, 50, &ends);
                }
                ParkListStore::pageFromEnd(db, f, 0, 50, at.count, &ends);
                // Search runs only for orderings the store reports as searchable, checked with the
                // unsigned number. Roy is the start of the seeded park name Royal NP.
                if (ParkListStore::searchable(ordering)) {
                    f.searchOn = true;
                    f.searchText = QStringLiteral("Roy");
                    ParkListStore::count(db, f);
                    ParkListStore::page(db, f, 0, 50, std::nullopt, &ends);
                }
            }
        }
    }
}

// The calls in the order they run on one database. Later entries read and delete what earlier ones
// wrote, and the checks at the end of the test rely on the whole sequence, so reordering entries
// changes what those checks see.
QList<StoreCall> storeCalls()
{
    using namespace ParkStore;
    const QString vk = QStringLiteral("VK");
    return {
        // Spots and logged contacts.
        {"insert spot",
         [](const QSqlDatabase &db) {
             // Uses the same call, mode and references as the seeded park, so the lookups below by
             // VK3ABC, SSB, VKFF-0001 and VK-0001 are made with values a row actually holds.
             SpotLogStore::insertSpot(db, {kWhen, "7.144", "SSB", "VK3ABC", "VKFF-0001", "VK-0001", "test [Tolvar]",
                                           false, true, true, true});
         }},
        {"logged park contacts", [](const QSqlDatabase &db) { SpotLogStore::loggedParkContacts(db); }},
        {"SOTA log",
         [](const QSqlDatabase &db) {
             // The id of the new entry carries it through the update, the reads and the delete, so
             // the SOTA entry is gone again when this step ends.
             const qint64 id = SpotLogStore::insertSotaLogEntry(db, kWhen);
             SpotLogStore::updateSotaLogEntry(db, id, kWhen, "VK3ABC", "CW", "14.062", "VK3/VC-001");
             SpotLogStore::sotaLog(db);
             SpotLogStore::loggedSotaContactsAfter(db, kWhen.addDays(-30));
             SpotLogStore::dayBeforeFirstSotaContact(db);
             SpotLogStore::deleteSpot(db, id);
         }},
        {"park spots",
         [](const QSqlDatabase &db) {
             // Runs with both values of the ordering flag, so each form of the query it selects is
             // exercised.
             for (bool newestFirst : {true, false})
                 SpotLogStore::parkSpots(db, "VK-0001", newestFirst);
         }},
        {"worked counts",
         [](const QSqlDatabase &db) {
             SpotLogStore::WorkedCounts counts(db);
             counts.atWwff("SSB", "VKFF-0001");
             counts.atPota("VK-0001");
         }},
        {"spot store",
         [](const QSqlDatabase &db) {
             SpotStore store(db);
             store.storedFirstName("VK3ABC");
             store.huntedBefore("VK3ABC/P");
             store.wwffWorked("SSB", "VKFF-0001");
             store.potaWorked("VK-0001");
             store.potaSpotWorked("VK-0001");
         }},
        {"old spot logs",
         [](const QSqlDatabase &db) { SpotLogStore::deleteLoggedParkContactsBefore(db, kWhen.addDays(-300)); }},
        // Names.
        {"names",
         [](const QSqlDatabase &db) {
             NamesStore names(db);
             // Runs in this order so LUNAMES ends with one row: VK3ABC's name stays, while the
             // portable VK4QQ/P row inserted here is removed by deleteVariants.
             names.deleteRowsWithoutCallsign();
             names.storeName("VK3ABC", "Ann");
             names.firstName("VK3ABC");
             names.contains("VK4QQ/P");
             // A name outside Latin-1, which the UTF8 database must accept as bound.
             names.insert("VK4QQ/P", QStringLiteral("Tūī"));
             names.rows();
             names.count();
             names.deleteVariants();
         }},
        // Statistics downloads.
        {"hunter statistics",
         [](const QSqlDatabase &db) {
             // One CRLF-terminated row of quoted fields per kind, shaped like the downloaded file
             // for that kind; a field its column cannot take fails the load.
             loadStats(db, StatsKind::Hunter,
                       "\"Australia\",\"New South Wales\",\"AU-NS\",\"VK-0001\",\"Royal National Park\",\"2021-06-01\",\"12\"\r\n");
         }},
        {"activator statistics",
         [](const QSqlDatabase &db) {
             loadStats(db, StatsKind::Activator,
                       "\"Australia\",\"New South Wales\",\"AU-NS\",\"VK-0001\",\"Royal National Park\",\"2021-06-01\",\"3\",\"2\",\"90\"\r\n");
         }},
        {"log search",
         [](const QSqlDatabase &db) {
             // This single log-search row is what the last checks read back: its date 2023-04-01
             // becomes the latest contact, and VKFF-0001 is its HUNTERREF and the park with one
             // contact.
             loadStats(db, StatsKind::LogSearch,
                       "\"12345678\",\"confirmed\",\"2023-04-01\",\"40m\",\"SSB\",\"VK2XYZ\",\"VK3ABC/P\",\"VK3ABC\","
                       "\"VKFF-0001\",\"VK\",\"OC\",\"VKFF-0001\",\"1\",\"2023-04-02\"\r\n");
         }},
        {"contact statistics",
         [](const QSqlDatabase &db) {
             ContactStats::latestContact(db);
             for (bool newestFirst : {true, false})
                 ContactStats::parkContacts(db, "VKFF-0001", newestFirst);
             ContactStats::WorkedLookups worked(db);
             worked.huntedBefore("VK3ABC/P");
             worked.contactsAt("SSB", "VKFF-0001");
             // Both values of firstRowOnly, so the full list and the single-row form both run.
             for (bool firstRowOnly : {false, true})
                 worked.potaHunted("VK-0001", firstRowOnly);
         }},
        {"contact history",
         [](const QSqlDatabase &db) {
             // Two sources by two orderings: four reads.
             for (int source : {ContactHistory::Contacts, ContactHistory::Spots})
                 for (bool newestFirst : {true, false})
                     ContactHistory::read(db, source, "VKFF-0001", "VK-0001", newestFirst);
         }},
        {"preferences data",
         [](const QSqlDatabase &db) {
             TSettings s;
             PreferencesModel(db, s).dataInfo();
         }},
        // Tallies and activations.
        {"tally",
         [](const QSqlDatabase &db) {
             // The mode counts 1+2+3+4+5 add up to the total of 15; p2p is not part of that sum.
             const ContactCounts counts{.ssb = 1, .digi = 2, .cw = 3, .fm = 4, .other = 5, .total = 15, .p2p = 1};
             // The date 20240305 is kWhen's day written without separators, the same day as the
             // timestamp given to SaveToLSActvns below.
             TallyStore::SaveToTally(db, "Royal NP", "VKFF-0001", "VK-0001", "20240305", counts);
             TallyStore::SaveToLSActvns(db, "VKFF-0001", "VK-0001", "Royal NP", kWhen, counts);
             const QList<TallyStore::TallyEntry> tally = TallyStore::readTally(db);
             const QList<TallyStore::TallyEntry> activations = TallyStore::readActivations(db);
             // Both lists must hold a row because first() below needs one. A failed ASSERT leaves
             // this lambda only.
             ASSERT_FALSE(tally.isEmpty());
             ASSERT_FALSE(activations.isEmpty());
             // The exported file sits in a directory that is removed when dir goes out of scope at
             // the end of this step.
             QTemporaryDir dir;
             TallyStore::exportTallyCsv(db, dir.filePath("tally.csv"));
             TallyStore::deleteTally(db, tally.first().id);
             TallyStore::deleteActivation(db, activations.first().id);
         }},
        // Parks.
        {"park pairs",
         [](const QSqlDatabase &db) {
             // At the end the test expects potaQslMessages for VK-0001 to name Royal National
             // Park, the name written by the park-edit and POTA-refresh steps below.
             PairQueries q(db);
             q.potaForWwff("VKFF-0001");
             q.wwffForPota("VK-0001");
             q.potaQslMessages("VK-0001");
             q.wwffQslMessages("VKFF-0001");
         }},
        {"park list import",
         [vk](const QSqlDatabase &db) {
             lastParkListImport(db, vk);
             recordParkListImport(db, vk, "VK2XYZ_Tolvar_VK_Australia.csv", kWhen);
             countParksMarkedForRemoval(db);
         }},
        {"park lookups",
         [vk](const QSqlDatabase &db) {
             // Each lookup runs once for the WWFF column and once for the POTA column, each time
             // with a reference of its own kind.
             for (ReferenceColumn c : {ReferenceColumn::Wwff, ReferenceColumn::Pota}) {
                 firstParkWithReference(db, vk, c, c == ReferenceColumn::Wwff ? "VKFF-0001" : "VK-0001");
                 duplicateReferences(db, vk, c);
                 knownReferences(db, c);
             }
             // Park 1 is the row seeded for the suite.
             parkPlace(db, 1);
             parkReferences(db, 1);
             parkHeader(db, 1);
             parkOrigin(db, 1);
             parkGrids(db, vk);
             awardFileParks(db, vk);
             for (VkAuditParks which : {VkAuditParks::Pairs, VkAuditParks::WwffStandalones, VkAuditParks::PotaStandalones})
                 vkAuditParks(db, which);
             shareableParks(db, vk);
             countReconciledParks(db, vk);
             potaParksWithoutEntity(db, vk);
             parkPotaId(db, 1);
             ExportParkLookup(db).find(1);
         }},
        {"park notes",
         [](const QSqlDatabase &db) {
             // Writes a note, reads it, writes an empty optional, then clears, so both a valued
             // note and an absent one are bound.
             writeParkNote(db, 1, QByteArray("{\\rtf1 note}"));
             parkNote(db, 1);
             writeParkNote(db, 1, std::nullopt);
             clearParkNote(db, 1);
         }},
        {"park flags",
         [](const QSqlDatabase &db) {
             // For each flag, reads the current value, writes a different one, then writes the old
             // one back, with N used when nothing was read. Active gets N here while the other
             // flags get Y.
             for (ParkFlagColumn f : {ParkFlagColumn::Favourite, ParkFlagColumn::Recon, ParkFlagColumn::Todo,
                                      ParkFlagColumn::Active}) {
                 const QString value = parkFlag(db, 1, f);
                 writeParkFlag(db, 1, f, f == ParkFlagColumn::Active ? "N" : "Y");
                 writeParkFlag(db, 1, f, value.isEmpty() ? QStringLiteral("N") : value);
             }
             // Leaves park 1 marked Y as a favourite for the favourite listings that follow.
             writeParkFlag(db, 1, ParkFlagColumn::Favourite, "Y");
         }},
        {"favourites",
         [](const QSqlDatabase &db) {
             // Five orders by two directions: ten queries.
             for (FavouriteOrder o : {FavouriteOrder::Name, FavouriteOrder::WWFFID, FavouriteOrder::POTAID,
                                      FavouriteOrder::State, FavouriteOrder::LastActivation})
                 for (Qt::SortOrder d : {Qt::AscendingOrder, Qt::DescendingOrder})
                     favouriteParks(db, o, d);
         }},
        {"builder parks",
         [](const QSqlDatabase &db) {
             for (bool orderPota : {false, true}) {
                 // Runs once with a region and once with an empty one.
                 regionParks(db, "AU-NS", orderPota);
                 regionParks(db, QString(), orderPota);
                 favouriteBuilderParks(db, orderPota);
             }
             builderParkByReference(db, "VKFF-0001");
         }},
        {"programs and regions",
         [vk](const QSqlDatabase &db) {
             for (AdminStore::ProgramFilter f :
                  {AdminStore::ProgramFilter::Selected, AdminStore::ProgramFilter::Current, AdminStore::ProgramFilter::All})
                 AdminStore::programs(db, f);
             AdminStore::hasPrograms(db);
             AdminStore::regions(db, vk);
             AdminStore::resetGenTolvarId(db);
             // Program 5 is the one seeded in POTAPROG.
             AdminStore::selectProgram(db, 5);
         }},
        {"park list", [](const QSqlDatabase &db) { parkListPages(db); }},
        {"park edits",
         [vk](const QSqlDatabase &db) {
             // The first argument names the row by id and both references. The cells set here
             // include the grid QF55 that the final check reads back from TOLVARLINK.
             updateParkCells(db, {1, "VKFF-0001", "VK-0001"},
                             {{EditableParkColumn::WwffId, "VKFF-0001"}, {EditableParkColumn::PotaId, "VK-0001"},
                              {EditableParkColumn::PName, "Royal National Park"}, {EditableParkColumn::GridSquare, "QF55"},
                              {EditableParkColumn::Latitude, -34.1}, {EditableParkColumn::Longitude, 151.05},
                              {EditableParkColumn::Region, "AU-NS"}});
             updateParkFromRecord(db, 1, {QVariant(), "QF55ox", QVariant(), QVariant(), QVariant(), "VK2"});
             // The park added here is deleted by the next line.
             const qint64 added = addListPark(db, vk, "AU-NS", "Temp park");
             ParkDeletion(db).remove(added);
             writeParkPotaId(db, 1, "VK-0001");
         }},
        {"POTA directory",
         [](const QSqlDatabase &db) {
             ProgramUpdate(db).run({"5", "Australia", "VK", "Y"});
             // Coordinates and entity number are passed as text, as a downloaded POTA row gives
             // them, so a column that cannot take such text fails here.
             PotaParkInsert(db).run({"VKFF-0000", "VK-0002", "VK", "Bouddi National Park", "QF56pm", "151.4", "-33.5",
                                     "AU-NS", "VK2", "150", "Australia", "New South Wales", "Inserted from POTA"});
             PotaDetailsUpdate(db).run({"VK-0002", "Bouddi NP", "QF56pm", "", "-33.51", "AU-NS"});
             PotaEntityUpdate(db).run({"VK-0002", "150", "Australia", "New South Wales", "Entity details updated."});
             // Rewrites park 1 from POTA values; its name, Royal National Park, is what the final
             // QSL message shows.
             refreshParkFromPota(db, 1,
                                 {"Royal National Park", "VK", "QF55", "151.05", "-34.1", "AU-NS", "VK2", "150",
                                  "Australia", "New South Wales"});
         }},
        {"WWFF directory",
         [](const QSqlDatabase &db) {
             // Here the coordinates are numbers and the name lies outside Latin-1.
             WwffParkInsert(db).run({"VKFF-0003", "VK-0000", "VK", QStringLiteral("Whanganui Te Pā"), "RF80", 175.1,
                                     -39.6, "Australia", "AU-VC", "VK3"});
             WwffDeletionMark(db).mark("VKFF-0003");
             // VKFF-9999 names no park, so the delete runs and removes nothing.
             deleteParksWithWwffId(db, "VKFF-9999");
         }},
        {"shared prefix import",
         [](const QSqlDatabase &db) {
             // A prefix of its own: the import marks and removes every park of its prefix.
             markPrefixForImport(db, "ZL");
             // Park 500 comes in under the ZL prefix just marked. The final check expects exactly
             // one ZL park afterwards, this one, once the marked parks are deleted.
             ParkImport(db).run({500, "VKFF-0500", "ZL", "VK-0500", "Park 500", "QF22", "145.000001", "-37.5", "AU-VC",
                                 QVariant(), 150, "Australia", "Victoria",
                                 "Updated/Imported from shared export file: VK2XYZ_Tolvar_ZL_New_Zealand.csv"});
             countPrefixParksMarkedForRemoval(db, "ZL");
             deletePrefixParksMarkedForRemoval(db, "ZL");
         }},
        {"remove favourite", [](const QSqlDatabase &db) { removeFavourite(db, 999); }},
        {"delete prefix", [](const QSqlDatabase &db) { AdminStore::deletePrefix(db, "ZZ"); }},
        {"clear spots",
         [](const QSqlDatabase &db) {
             // Empties the spot and contact tables last, after every reader of them has run.
             SpotLogStore::deleteAllLoggedContacts(db);
             SpotLogStore::deleteAllSpots(db);
         }},
    };
}

// One database for the whole suite, built once at version 24 and seeded; every call in the sweep
// shares it through the static db.
class ProgramSql : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        temp = new TempDb(24);
        db = temp->open(QStringLiteral("program-sql"));
        // Park 1, with both references, a region and the favourite flag Y, is the row every call
        // that is given id 1, VKFF-0001 or VK-0001 works on.
        execSql(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION, FAVOURITE, "
                                   "LATITUDE, LONGITUDE) VALUES (1, 'VK', 'VKFF-0001', 'VK-0001', 'Royal NP', 'AU-NS', "
                                   "'Y', -34.1, 151.05)"));
        // Program 5, active and selected, under prefix VK.
        execSql(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX, PACTIVE, PSELECTED) VALUES "
                                   "(5, 5, 'Australia', 'VK', 'Y', 'Y')"));
    }
    static void TearDownTestSuite()
    {
        // The handle is dropped before the TempDb it came from is deleted, so no connection
        // outlives its database.
        db = QSqlDatabase();
        delete temp;
        temp = nullptr;
    }
    static TempDb *temp;
    static QSqlDatabase db;
};

TempDb *ProgramSql::temp = nullptr;
QSqlDatabase ProgramSql::db;

} // namespace

TEST_F(ProgramSql, EveryStatementRunsOnTheSchema)
{
    // Every call runs, even after an earlier one has failed.
    for (const StoreCall &c : storeCalls()) {
        // Names the current call in every failure raised inside it.
        SCOPED_TRACE(c.name);
        // A throwing call becomes one failure under its name instead of ending the test, so the
        // calls after it still run.
        try {
            c.run(db);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
    // What the statements left behind reads as the program expects.
    EXPECT_EQ(ParkStore::PairQueries(db).potaQslMessages(QStringLiteral("VK-0001")),
              QStringList{QStringLiteral("POTA Royal National Park (VK-0001)")});
    // QF55 is the grid last written to park 1.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT GRIDSQUARE FROM TOLVARLINK WHERE ID = 1")).toString(), QStringLiteral("QF55"));
    // Park 500 is the one ZL row; any other ZL park would have been marked and deleted.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PREFIX = 'ZL'")).toInt(), 1)
        << "the imported park stays, the others of its prefix go";
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM LUNAMES")).toInt(), 1) << "the portable call was removed";
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT HUNTERREF FROM LSQSOS")).toString(), QStringLiteral("VKFF-0001"));
    // 2023-04-01 is the date in the log-search row.
    EXPECT_EQ(ContactStats::latestContact(db), std::optional<QDate>(QDate(2023, 4, 1)));
    EXPECT_EQ(ContactStats::parkContacts(db, QStringLiteral("VKFF-0001"), true).size(), 1);
}
