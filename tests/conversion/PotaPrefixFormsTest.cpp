// POTA references in their old form (VK-, K-, VE-, ZL-) and in the current one (AU-, US-, CA-,
// NZ-), in log names and park fields, converted against a real park table that holds some
// parks in each form.
#include "ConversionTestSupport.h"
#include "TempDb.h"
#include "conversion/FirebirdParkPairSource.h"
#include "conversion/LogConverter.h"

#include <memory>

namespace {

// One contact of a made-up log: the activator's park and the other station's.
QByteArray oneContactLog(const QByteArray &program, const QByteArray &own, const QByteArray &other)
{
    auto field = [](const QByteArray &name, const QByteArray &value) {
        return "<" + name + ":" + QByteArray::number(value.size()) + ">" + value + " ";
    };
    return "Made for the test <EOH>\r\n" + field("STATION_CALLSIGN", "VK1AB") + field("CALL", "VK2CD") +
           field("QSO_DATE", "20240101") + field("MODE", "SSB") + field("MY_SIG", program) + field("MY_SIG_INFO", own) +
           field("SIG", program) + field("SIG_INFO", other) + "<EOR>\r\n";
}

struct FormCase
{
    const char *name;     // test name
    const char *fileName; // the log's name
    QByteArray input;
    const char *outputName;
    QByteArray output;
    const char *tallyPota; // the POTA reference of the tally row
    friend void PrintTo(const FormCase &c, std::ostream *os) { *os << c.name; }
};

QByteArray realLog(const char *rel)
{
    return readAll(adifData(QString::fromLatin1(rel)));
}

QByteArray edited(QByteArray bytes, const QList<std::pair<QByteArray, QByteArray>> &edits)
{
    for (const auto &[from, to] : edits)
        bytes.replace(from, to);
    return bytes;
}

std::vector<FormCase> formCases()
{
    const auto pota = [](const char *own, const char *other) { return oneContactLog("POTA", own, other); };
    const auto wwff = [](const char *own, const char *other) { return oneContactLog("WWFF", own, other); };
    const QByteArray ww4n = realLog("urbancamo-adif-processor/WW4N@POTA-K-5490-20210704.adi");
    const QByteArray kb2ysi = realLog("from-issue-threads/ADIFMaster-3.5_KB2YSI_POTA_US-2133.adi");
    return {
        // POTA logs to WWFF: the name's park and SIG_INFO in either form, the table in either form.
        {"OldNameOldTable", "VK1AB@VK-0001-20240101.adi", pota("VK-0001", "AU-0002"), "VK1AB@VKFF-0001_20240101.adi",
         wwff("VKFF-0001", "VKFF-0002"), "VK-0001"},
        {"CurrentNameOldTable", "VK1AB@AU-0001-20240101.adi", pota("AU-0001", "VK-0002"),
         "VK1AB@VKFF-0001_20240101.adi", wwff("VKFF-0001", "VKFF-0002"), "VK-0001"},
        {"OldNameCurrentTable", "VK1AB@VK-0002-20240101.adi", pota("VK-0002", "AU-0001"),
         "VK1AB@VKFF-0002_20240101.adi", wwff("VKFF-0002", "VKFF-0001"), "AU-0002"},
        {"OwnParkInTheOtherFormThanTheName", "VK1AB@AU-0002-20240101.adi", pota("VK-0002", "VK-0001"),
         "VK1AB@VKFF-0002_20240101.adi", wwff("VKFF-0002", "VKFF-0001"), "AU-0002"},
        {"UsOldTable", "K1AB@US-5490-20240101.adi", pota("US-5490", "K-2133"), "K1AB@KFF-5490_20240101.adi",
         wwff("KFF-5490", "KFF-2133"), "K-5490"},
        {"KOldNameCurrentTable", "K1AB@K-2133-20240101.adi", pota("K-2133", "US-5490"), "K1AB@KFF-2133_20240101.adi",
         wwff("KFF-2133", "KFF-5490"), "US-2133"},
        {"CaOldTable", "VE1AB@CA-0001-20240101.adi", pota("CA-0001", "VE-0002"), "VE1AB@VEFF-0001_20240101.adi",
         wwff("VEFF-0001", "VEFF-0002"), "VE-0001"},
        {"NzCurrentTable", "ZL1AB@ZL-0002-20240101.adi", pota("ZL-0002", "NZ-0001"), "ZL1AB@ZLFF-0002_20240101.adi",
         wwff("ZLFF-0002", "ZLFF-0001"), "NZ-0002"},
        // Real logs: ADIFMaster's export of a US- park, and WW4N's K- log named with US-; the
        // table holds K-2743 and K-6803 as US-2743 and US-6803.
        {"RealAdifMasterUsLog", "KB2YSI@US-2133-20240601.adi", kb2ysi, "KB2YSI@KFF-2133_20240601.adi",
         edited(kb2ysi, {{"<MY_SIG:4>POTA", "<MY_SIG:4>WWFF"}, {"<MY_SIG_INFO:7>US-2133", "<MY_SIG_INFO:8>KFF-2133"}}),
         "US-2133"},
        {"RealWw4nLogNamedUs", "WW4N@US-5490-20210704.adi", ww4n, "WW4N@KFF-5490_20210704.adi",
         edited(ww4n, {{"<my_sig_info:6>K-5490", "<my_sig_info:8>KFF-5490"},
                       {"<my_sig:4>POTA", "<my_sig:4>WWFF"},
                       {"<sig:4>POTA", "<sig:4>WWFF"},
                       {"<sig_info:6>K-1575", "<sig_info:8>KFF-1575"},
                       {"<sig_info:6>K-2743", "<sig_info:8>KFF-2743"},
                       {"<sig_info:6>K-6803", "<sig_info:8>KFF-6803"}}),
         "K-5490"},
        // WWFF logs to POTA: the log carries the reference as the park table holds it.
        {"WwffToCurrentForm", "VK1AB@VKFF-0002_20240101.adi", wwff("VKFF-0002", "VKFF-0001"),
         "VK1AB@AU-0002-20240101.adi", pota("AU-0002", "VK-0001"), "AU-0002"},
        {"WwffToOldForm", "K1AB@KFF-5490_20240101.adi", wwff("KFF-5490", "KFF-2133"), "K1AB@K-5490-20240101.adi",
         pota("K-5490", "US-2133"), "K-5490"},
    };
}

// The park table of the suite: some parks as POTA named them before, some as it names them now.
class PrefixFormsDb : public ConversionFixture
{
protected:
    static void SetUpTestSuite()
    {
        // A lock folder of the suite's own for the embedded engine.
        s_lock = std::make_unique<QTemporaryDir>();
        qputenv("FIREBIRD_LOCK", s_lock->path().toLocal8Bit());
        s_db = std::make_unique<TempDb>();
        QSqlDatabase db = s_db->open(QStringLiteral("prefix-forms"));
        const QList<std::tuple<int, const char *, const char *, const char *, const char *>> rows = {
            {1, "VK", "VKFF-0001", "VK-0001", "Old Form VK"}, {2, "VK", "VKFF-0002", "AU-0002", "Current Form VK"},
            {3, "K", "KFF-5490", "K-5490", "Old Form K"},     {4, "K", "KFF-2133", "US-2133", "Current Form K"},
            {5, "K", "KFF-1575", "K-1575", "P1575"},          {6, "K", "KFF-2743", "US-2743", "P2743"},
            {7, "VE", "VEFF-0001", "VE-0001", "Old Form VE"}, {8, "VE", "VEFF-0002", "CA-0002", "Current Form VE"},
            {9, "ZL", "ZLFF-0001", "ZL-0001", "Old Form ZL"}, {10, "ZL", "ZLFF-0002", "NZ-0002", "Current Form ZL"},
            {11, "K", "KFF-6803", "US-6803", "P6803"},
        };
        for (const auto &[id, prefix, wwffRef, potaRef, name] : rows)
            insertTestPark(db, id, prefix, wwffRef, potaRef, name);
    }
    static void TearDownTestSuite()
    {
        s_db.reset();
        s_lock.reset();
    }

    QSqlDatabase db() { return s_db->open(QStringLiteral("prefix-forms")); }

    static std::unique_ptr<QTemporaryDir> s_lock;
    static std::unique_ptr<TempDb> s_db;
};

std::unique_ptr<QTemporaryDir> PrefixFormsDb::s_lock;
std::unique_ptr<TempDb> PrefixFormsDb::s_db;

class PrefixForms : public PrefixFormsDb, public ::testing::WithParamInterface<FormCase>
{
};

} // namespace

TEST_P(PrefixForms, ConvertThroughTheRealParkTable)
{
    const FormCase &c = GetParam();
    const QString path = putInput(QString::fromLatin1(c.fileName), c.input);
    FirebirdParkPairSource source(db());
    LogConverter converter(source, tally, errors, observer);

    const ConversionResult r = converter.convert(path, settings);

    ASSERT_EQ(r.outcome, ConversionOutcome::Converted) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(exportFiles(), QStringList{QString::fromLatin1(c.outputName)});
    EXPECT_EQ(readAll(r.outputPath), c.output);
    EXPECT_TRUE(errors.errMessages.filter(QStringLiteral("No conversion for park")).isEmpty())
        << errors.errMessages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(tally.rows.size(), 1);
    EXPECT_EQ(tally.rows[0].potaId, QString::fromLatin1(c.tallyPota));
}

INSTANTIATE_TEST_SUITE_P(Table, PrefixForms, ::testing::ValuesIn(formCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Names that real loggers write, which the conversion does not read: the reason says so and
// shows the name it would read; an unsupported region keeps its message. Each is an error.
struct RefusedCase
{
    const char *fileName;
    const char *fixture;
    ConversionOutcome outcome;
    const char *reason;
    friend void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.fileName; }
};

class RefusedNames : public ConversionFixture, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedNames, SayWhyAndCountAsAnError)
{
    const RefusedCase &c = GetParam();
    const QString path = putInput(QString::fromLatin1(c.fileName), readAll(adifData(QString::fromLatin1(c.fixture))));
    FakeParkSource parks({{"KFF-5490", "K-5490", "Park"}, {"KFF-1980", "K-1980", "Park"}});
    LogConverter converter(parks, tally, errors, observer);

    const ConversionResult r = converter.convert(path, settings);

    EXPECT_EQ(r.outcome, c.outcome);
    const QString upper = QString::fromLatin1(c.fileName).toUpper();
    const QString reason = QString::fromLatin1(c.reason);
    EXPECT_EQ(errors.errMessages, QStringList{reason + QStringLiteral("; log: ") + upper});
    EXPECT_EQ(errors.nErrCount, 1);
    QString missing;
    EXPECT_TRUE(containsInOrder(log.lines(), {QStringLiteral("Converting Log file: ") + upper, reason}, &missing))
        << missing.toStdString();
    EXPECT_TRUE(exportFiles().isEmpty());
    EXPECT_TRUE(tally.rows.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedNames,
    ::testing::Values(
        RefusedCase{"WW4N@POTA-K-5490-20210704.adi", "urbancamo-adif-processor/WW4N@POTA-K-5490-20210704.adi",
                    ConversionOutcome::InvalidName,
                    "The log name is not in the form the conversion reads: expected WW4N@K-5490-20210704.adi"},
        // HAMRS names its logs by band and park: the call sign and date come from the log.
        RefusedCase{"20m,-POTA-@-K-1980-06.21.21.adi", "urbancamo-adif-processor/20m,-POTA-@-K-1980-06.21.21.adi",
                    ConversionOutcome::InvalidName,
                    "The log name is not in the form the conversion reads: expected KE8OKM@K-1980-20210621.adi"},
        RefusedCase{"KB2YSI@POTA-US-2133.adi", "from-issue-threads/ADIFMaster-3.5_KB2YSI_POTA_US-2133.adi",
                    ConversionOutcome::InvalidName,
                    "The log name is not in the form the conversion reads: expected KB2YSI@US-2133-20240816.adi"},
        RefusedCase{"ON4KJM@ONFF-025920200524.adi", "on4kjm-FLEcli/ON4KJM@ONFF-025920200524.adi",
                    ConversionOutcome::NoConversion, "No conversion for this Region in this version"}),
    [](const auto &info) { return std::to_string(info.index); });
