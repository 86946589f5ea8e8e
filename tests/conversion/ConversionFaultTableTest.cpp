// Logs that once closed the program or lost a contact silently, each converted in a batch
// with a good log after it, on a real embedded database with the real tally store: the
// output bytes (or no output), the error list, the activity-log lines, the dialogs and
// the tally rows.
#include "BatchTestSupport.h"
#include "CaseTable.h"
#include "conversion/TallyStore.h"

namespace {

const QString kFaults = QStringLiteral(TOLVAR_TEST_DATA_DIR "/adif/conversion-faults/");

struct FaultCase : NamedCase
{
    QString folder;          // under conversion-faults: the log, and expected/ with the output
    QString generatedName;   // or a log made here: its name and number of contacts
    int generatedContacts = 0;
    bool enhanceComments = false;
    ConversionOutcome outcome = ConversionOutcome::Converted;
    int total = 0, p2p = 0;  // the tally row of a converted log
    QStringList errorList;   // "%1" stands for the input path
    QStringList logLines;    // appear in this order
    QStringList dialogs;     // captions in order, the good log's included
    QStringList conversionErrors; // the lines of "Conversion Errors" when it shows
};

const QString kLogCreatedBlanks(10, QLatin1Char(' '));

// The good log that follows every fault log in its batch.
const QString kGoodName = QStringLiteral("VK1AB@VK-0001-20240102.adi");
const QString kGoodOutput = QStringLiteral("VK1AB@VKFF-0001_20240102.adi");

QByteArray contactsLog(int contacts)
{
    QByteArray out = "Generated\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:6>TESTER <EOH>\r\n";
    out.reserve(contacts * 100 + 100);
    for (int i = 0; i < contacts; ++i)
        out += "<CALL:5>VK2CD <QSO_DATE:8>20240201 <TIME_ON:4>" + QByteArray::number(1000 + i % 1000) +
               " <MODE:3>SSB <MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n";
    return out;
}

QStringList mergedRecordLines(const char *date, const QString &why)
{
    const QString d = QString::fromLatin1(date);
    return {QStringLiteral("Record 2 holds 2 contacts (VK3EF %1 0105, VK4GH %1 0110): ").arg(d) + why +
            QStringLiteral(" - check it by hand")};
}

const QStringList kConvertedWithErrors{QStringLiteral("Confirm Log Conversion"), QStringLiteral("Conversion Errors"),
                                       QStringLiteral("Open Log file for Review"), QStringLiteral("Confirm Log Conversion"),
                                       QStringLiteral("Open Log file for Review"), QStringLiteral("Errors in Log Conversion")};

std::vector<FaultCase> faultCases()
{
    const QString sep(29, QLatin1Char('-'));
    std::vector<FaultCase> v;
    {
        // The park does not fit the tally's column: refused like a bad date, before anything.
        FaultCase c;
        c.name = "OverLongReferenceInTheName";
        c.folder = QStringLiteral("over-long-reference");
        c.outcome = ConversionOutcome::InvalidName;
        const QString problem =
            QStringLiteral("The park reference in the log name is longer than the park table holds (10 characters): KFF-1234567");
        c.errorList = {problem + QStringLiteral("; log: W1AW@KFF-1234567_20240101.ADI")};
        c.logLines = {QStringLiteral("Converting Log file: W1AW@KFF-1234567_20240101.ADI"), problem,
                      QStringLiteral("Log not converted: W1AW@KFF-1234567_20240101.ADI"), sep,
                      QStringLiteral("Converting Log file: VK1AB@VK-0001-20240102.ADI")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Errors in Log Conversion")};
        v.push_back(c);
    }
    {
        // One contact more than a tally column holds: found before the output is committed.
        FaultCase c;
        c.name = "MoreContactsThanTheTallyHolds";
        c.generatedName = QStringLiteral("VK1AB@VKFF-0001_20240201.adi");
        c.generatedContacts = TallyStore::kMaxTallyCount + 1;
        c.outcome = ConversionOutcome::Failed;
        c.errorList = {QStringLiteral("Error processing: %1"),
                       QStringLiteral("Error message: The log has 32768 contacts: the tally holds at most 32767.")};
        c.logLines = {QStringLiteral("Total QSOs: 32768; Total P2P Contacts in this Log: 0"),
                      QStringLiteral("SSB QSOs: 32768; FM QSOs: 0; CW QSOs: 0; Digital QSOs: 0; Other QSOs: 0"), sep,
                      QStringLiteral("Error processing: %1"),
                      QStringLiteral("Error message: The log has 32768 contacts: the tally holds at most 32767."),
                      QStringLiteral("Converting Log file: VK1AB@VK-0001-20240102.ADI")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Confirm Log Conversion"),
                     QStringLiteral("Errors in Log Conversion")};
        v.push_back(c);
    }
    {
        // As many as a column holds: stored.
        FaultCase c;
        c.name = "AsManyContactsAsTheTallyHolds";
        c.generatedName = QStringLiteral("VK1AB@VKFF-0001_20240202.adi");
        c.generatedContacts = TallyStore::kMaxTallyCount;
        c.total = TallyStore::kMaxTallyCount;
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // Two contacts in one record: both counted, every park translated, the record named.
        FaultCase c;
        c.name = "MissingEndOfRecord";
        c.folder = QStringLiteral("missing-eor");
        c.total = 3;
        c.p2p = 3;
        c.errorList = mergedRecordLines("20240301", QStringLiteral("its end-of-record marker <EOR> is missing"));
        c.logLines = {QStringLiteral("Park2Park QSO: VKFF-0010 - (2)"), QStringLiteral("Retrieved POTA ID: VK-0010 for Park: Ten Park; for CALL: VK3EF"),
                      QStringLiteral("Park2Park QSO: VKFF-0020 - (3)"), QStringLiteral("Retrieved POTA ID: VK-0020 for Park: Twenty Park; for CALL: VK4GH"),
                      c.errorList.first(), QStringLiteral("Total QSOs: 3; Total P2P Contacts in this Log: 3")};
        c.dialogs = kConvertedWithErrors;
        c.conversionErrors = {QStringLiteral("Log Created: \r\nVK1AB@VK-0001-20240301.adi") + kLogCreatedBlanks, QString(),
                              c.errorList.first(), QString(), QStringLiteral("Manual review required....")};
        v.push_back(c);
    }
    {
        FaultCase c;
        c.name = "EndOfRecordWithALength";
        c.folder = QStringLiteral("eor-zero");
        c.total = 3;
        c.p2p = 3;
        c.errorList = mergedRecordLines("20240302", QStringLiteral("\"<EOR:0>\" is not an end-of-record marker"));
        c.logLines = {QStringLiteral("Park2Park QSO: VKFF-0020 - (3)"), c.errorList.first()};
        c.dialogs = kConvertedWithErrors;
        c.conversionErrors = {QStringLiteral("Log Created: \r\nVK1AB@VK-0001-20240302.adi") + kLogCreatedBlanks, QString(),
                              c.errorList.first(), QString(), QStringLiteral("Manual review required....")};
        v.push_back(c);
    }
    {
        // A second SIG_INFO and MY_SIG_INFO in one contact are translated too; one park-to-park contact.
        FaultCase c;
        c.name = "TwoSigInfoInOneRecord";
        c.folder = QStringLiteral("two-sig-info");
        c.total = 2;
        c.p2p = 1;
        c.logLines = {QStringLiteral("Park2Park QSO: VK-0010 - (1)"), QStringLiteral("Retrieved WWFF ID: VKFF-0010 for Park: Ten Park; for CALL: VK2CD"),
                      QStringLiteral("Park2Park QSO: VK-0020 - (1)"), QStringLiteral("Retrieved WWFF ID: VKFF-0020 for Park: Twenty Park; for CALL: VK2CD"),
                      QStringLiteral("Total QSOs: 2; Total P2P Contacts in this Log: 1")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // The park name's "ā" becomes "a", its "é" stays one Latin-1 byte; the length counts bytes.
        FaultCase c;
        c.name = "CommentsInALatin1Log";
        c.folder = QStringLiteral("latin1-comments");
        c.enhanceComments = true;
        c.total = 2;
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        FaultCase c;
        c.name = "CommentsInAUtf8Log";
        c.folder = QStringLiteral("utf8-comments");
        c.enhanceComments = true;
        c.total = 2;
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        FaultCase c;
        c.name = "UnderscoreBeforeTheDateOfAPotaName";
        c.folder = QStringLiteral("underscore-pota-name");
        c.total = 1;
        c.logLines = {QStringLiteral("Converting Log file: VK1AB@VK-0001_20240601.ADI"), QStringLiteral("2: From POTA Park: VK-0001")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    return v;
}

QStringList withPath(const QStringList &lines, const QString &path)
{
    QStringList out;
    for (const QString &l : lines)
        out << (l.contains(QLatin1String("%1")) ? l.arg(path) : l);
    return out;
}

} // namespace

class ConversionFaults : public BatchFixture, public ::testing::WithParamInterface<FaultCase>
{
protected:
    static void SetUpTestSuite()
    {
        BatchFixture::SetUpTestSuite();
        QSqlDatabase db = s_db->open(QStringLiteral("batch"));
        insertTestPark(db, 101, "VK", "VKFF-0010", "VK-0010", "Ten Park");
        insertTestPark(db, 102, "VK", "VKFF-0020", "VK-0020", "Twenty Park");
        insertTestPark(db, 103, "ZL", "ZLFF-0001", "ZL-0001", "Wāhi Café Reserve");
    }
};

TEST_P(ConversionFaults, EndAsExpectedAndTheBatchGoesOn)
{
    const FaultCase &c = GetParam();
    settings().brEnhanceComments = c.enhanceComments;
    QString input;
    QString expectedDir;
    if (c.folder.isEmpty()) {
        input = put(c.generatedName, contactsLog(c.generatedContacts));
    } else {
        const QDir dir(kFaults + c.folder);
        const QStringList logs = dir.entryList({QStringLiteral("*.adi")}, QDir::Files);
        ASSERT_EQ(logs.size(), 1) << c.folder.toStdString();
        input = putCopy(logs.first(), QStringLiteral("conversion-faults/") + c.folder + QLatin1Char('/') + logs.first());
        expectedDir = dir.filePath(QStringLiteral("expected"));
    }
    const QByteArray inputBytes = readAll(input);

    const BatchResult result = run({input, put(kGoodName, vkPotaLog())});

    EXPECT_EQ(result.end, BatchEnd::Completed);
    ASSERT_EQ(result.logs.size(), 2);
    EXPECT_EQ(result.logs[0].outcome, c.outcome);
    EXPECT_EQ(result.logs[1].outcome, ConversionOutcome::Converted);
    EXPECT_EQ(readAll(input), inputBytes);

    // Exactly the expected output (none when the log was refused), beside the good log's.
    QStringList expectedFiles{kGoodOutput};
    const QStringList expectedOutputs =
        expectedDir.isEmpty() ? QStringList() : QDir(expectedDir).entryList(QDir::Files, QDir::Name);
    for (const QString &name : expectedOutputs) {
        expectedFiles << name;
        EXPECT_EQ(readAll(exported(name)).toStdString(), readAll(expectedDir + QLatin1Char('/') + name).toStdString()) << name.toStdString();
    }
    if (c.outcome == ConversionOutcome::Converted && c.folder.isEmpty())
        expectedFiles << QFileInfo(result.logs[0].outputPath).fileName();
    expectedFiles.sort();
    EXPECT_EQ(exportFiles(), expectedFiles);

    // One tally row per converted log, through the real store.
    QList<QPair<int, int>> tallies;
    for (const StoredTally &t : tallyRows())
        tallies << qMakePair(t.total, t.p2p);
    QList<QPair<int, int>> expectedTallies;
    if (c.outcome == ConversionOutcome::Converted)
        expectedTallies << qMakePair(c.total, c.p2p);
    expectedTallies << qMakePair(1, 0);
    EXPECT_EQ(tallies, expectedTallies);
    if (c.outcome == ConversionOutcome::Converted) {
        EXPECT_EQ(result.logs[0].counts.total, c.total);
        EXPECT_EQ(result.logs[0].counts.p2p, c.p2p);
    }

    EXPECT_EQ(view.errMessages, withPath(c.errorList, input));
    EXPECT_EQ(dialogCaptions(), c.dialogs);
    if (!c.conversionErrors.isEmpty()) {
        const DialogRequest *d = dialog(QStringLiteral("Conversion Errors"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->lines, c.conversionErrors);
    }
    QString missing;
    EXPECT_TRUE(containsInOrder(log.lines(), withPath(c.logLines, input), &missing))
        << "missing or out of order: [" << missing.toStdString() << "]\n"
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Logs, ConversionFaults, ::testing::ValuesIn(faultCases()),
                         CaseName());

namespace {
// Passes what the converter writes on to its file and counts it.
class CountingDevice : public QIODevice
{
public:
    explicit CountingDevice(QIODevice &target) : m_target(target) { open(QIODevice::WriteOnly); }
    static inline qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        const qint64 n = m_target.write(data, len);
        if (n > 0)
            written += n;
        return n;
    }

private:
    QIODevice &m_target;
};
} // namespace

using TallyLimit = BatchFixture;

// A log with more contacts than the tally holds is refused with its full count, but nothing
// after the contact that passes the limit is rewritten or written, and the converted log
// already in the export folder stays as it was.
TEST_F(TallyLimit, ALogTooLargeStopsBeingWrittenAtTheLimit)
{
    const int contacts = TallyStore::kMaxTallyCount + 2000;
    const QString input = put(QStringLiteral("VK1AB@VKFF-0001_20240203.adi"), contactsLog(contacts));
    const QString oldOutput = exported(QStringLiteral("VK1AB@VK-0001-20240203.adi"));
    writeFile(oldOutput, "an earlier conversion\r\n");

    FirebirdParkPairSource parks(db);
    DatabaseTallySink tally(db);
    ConversionBatch batch(parks, tally, view, {});
    CountingDevice::written = 0;
    batch.setOutputWrapper([](QIODevice &target) { return std::make_unique<CountingDevice>(target); });
    const BatchResult result = batch.run({input});

    ASSERT_EQ(result.logs.size(), 1);
    EXPECT_EQ(result.logs[0].outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.logs[0].errorMessage.toStdString(), "The log has 34767 contacts: the tally holds at most 32767.");
    EXPECT_GT(CountingDevice::written, 0);
    EXPECT_LE(CountingDevice::written, contactsLog(TallyStore::kMaxTallyCount + 1).size());
    EXPECT_EQ(readAll(oldOutput), QByteArray("an earlier conversion\r\n"));
    EXPECT_EQ(view.qsoCaption, contacts);
    EXPECT_TRUE(tallyRows().isEmpty());
}
