/*
 * Tests for LogConverter: each test puts an ADIF log into the fixture's input folder, sets the
 * settings and queues dialog answers, then calls convert() once or more. It then checks the
 * outcome, the recorded dialog text, the export folder, the tally rows, the error sink and the log
 * lines. Parameterised suites cover two things: questions handed to an observer that answers them
 * itself, and bad input, which must end as Failed and leave earlier output and the input
 * untouched. The dialog stub returns queued answers in the order the dialogs appear, so the number
 * of answers queued matches the number of prompts the test expects.
 */
#include "CaseTable.h"
#include "ConversionTestSupport.h"
#include "conversion/LogConverter.h"

#include <QDateTime>
#include <functional>
#include <unistd.h>

namespace {
// 29 dashes: the separator line the log gets after a halted conversion, as checked at the end of
// the cancel test.
const QString sep(29, QLatin1Char('-'));
// One contact record with no header: station VK1AB activating WWFF park VKFF-0001 on 20230715 in
// SSB. Each length prefix matches its value, for example VKFF-0001 is 9 bytes. The record is 120
// bytes in all, which the large log below builds on.
const QByteArray kSmallLog = "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20230715 <MODE:3>SSB <MY_SIG:4>WWFF "
                             "<MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n";
} // namespace

class Converter : public ConversionFixture
{
protected:
    // Rows are WWFF ID, POTA ID and park name. VKFF-0002 maps to VK-0000, which these tests treat
    // as having no pair.
    FakeParkSource parks{{{"VKFF-0001", "VK-0001", "Alpha, North"}, {"VKFF-0002", "VK-0000", "WWFF Only"}}};
    // Members are initialised in declaration order, so parks must be declared above the converter
    // that is built from it; tally, errors and observer come from the base fixture and exist
    // first.
    LogConverter converter{parks, tally, errors, observer};
};

// The second record's SIG_INFO VKFF-0777 is not in the park table, which produces the one P2P
// error. The three answers go in order to the confirm prompt, the errors dialog and the review
// prompt.
TEST_F(Converter, DialogsCarryTheirExactLines)
{
    settings.brPromptReview = true;
    const QString input = putInput(QStringLiteral("vk1ab@vkff-0001_20230715.adi"),
                                   kSmallLog + "<CALL:5>VK3EF <QSO_DATE:8>20230715 <SIG_INFO:9>VKFF-0777 <EOR>\r\n");
    dialogs.answer(ModalResult::mrOk);
    dialogs.answer(ModalResult::mrOk);
    dialogs.answer(ModalResult::mrCancel);
    const ConversionResult r = converter.convert(input, settings);
    ASSERT_EQ(r.outcome, ConversionOutcome::Converted);
    ASSERT_EQ(dialogs.dialogs.size(), 3);

    const DialogRequest &confirm = dialogs.dialogs[0];
    EXPECT_EQ(confirm.caption, QStringLiteral("Confirm Log Conversion"));
    EXPECT_EQ(confirm.type, TMsgDlgType::mtInformation);
    // The log name is upper-cased and padded with trailing spaces. The blank QStrings are empty
    // lines in the dialog text.
    EXPECT_EQ(confirm.lines, (QStringList{QStringLiteral("Log: VK1AB@VKFF-0001_20230715.ADI          "), QString(),
                                          QStringLiteral("For callsign: VK1AB"), QString(),
                                          QStringLiteral("Confirm to convert Log of: 20230715"),
                                          QStringLiteral("from WWFF Park: VKFF-0001"), QString(),
                                          QStringLiteral("To POTA Park ID: VK-0001")}));
    ASSERT_EQ(confirm.buttons.size(), 2);
    EXPECT_EQ(confirm.buttons[0].caption, QStringLiteral("OK"));
    EXPECT_EQ(confirm.buttons[0].modalResult, ModalResult::mrOk);
    EXPECT_EQ(confirm.buttons[1].caption, QStringLiteral("Cancel"));

    const DialogRequest &errorsDlg = dialogs.dialogs[1];
    EXPECT_EQ(errorsDlg.caption, QStringLiteral("Conversion Errors"));
    EXPECT_EQ(errorsDlg.type, TMsgDlgType::mtError);
    // The output name comes from the input name: the WWFF reference becomes the POTA one, the
    // underscore before the date becomes a hyphen, and the extension stays lower case, so
    // vk1ab@vkff-0001_20230715.adi becomes VK1AB@VK-0001-20230715.adi.
    EXPECT_EQ(errorsDlg.lines, (QStringList{QStringLiteral("Log Created: \r\nVK1AB@VK-0001-20230715.adi          "), QString(),
                                            QStringLiteral("1 P2P conversion error(s) encountered..."), QString(),
                                            QStringLiteral("Manual review required....")}));
    EXPECT_EQ(errorsDlg.buttons.size(), 1);

    const DialogRequest &review = dialogs.dialogs[2];
    EXPECT_EQ(review.caption, QStringLiteral("Open Log file for Review"));
    EXPECT_EQ(review.type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(review.lines, (QStringList{QStringLiteral("Log Created: \r\nVK1AB@VK-0001-20230715.adi          "), QString(),
                                         QStringLiteral("Open file for review?")}));
    EXPECT_TRUE(observer.reviewed.isEmpty()); // Cancel: not opened
    EXPECT_EQ(observer.pathCaption, QStringLiteral("VKFF -> POTA"));
    // The caption keeps the park name's comma ("Alpha, North"), while the tally row stores it
    // without the comma.
    EXPECT_EQ(observer.parkCaption, QStringLiteral(" Activation Park: WWFF Alpha, North (VK-0001)"));
}

// VKFF-0002 pairs only with VK-0000, so conversion stops after one error dialog, with no answer
// queued and nothing exported.
TEST_F(Converter, NoPairDialogLines)
{
    const QString input = putInput(QStringLiteral("VK1AB@VKFF-0002_20230715.adi"), kSmallLog);
    const ConversionResult r = converter.convert(input, settings);
    EXPECT_EQ(r.outcome, ConversionOutcome::NoPair);
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs[0].caption, QStringLiteral("No Pair Available"));
    EXPECT_EQ(dialogs.dialogs[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(dialogs.dialogs[0].lines,
              (QStringList{QStringLiteral("For Log: VK1AB@VKFF-0002_20230715.ADI          "), QString(), QStringLiteral("Callsign: VK1AB"),
                           QString(), QStringLiteral("There is no pair           "), QStringLiteral("from WWFF Park: VKFF-0002"), QString(),
                           QStringLiteral("Conversion will be halted."),
                           QStringLiteral("You may need to update your parks list - refer to the Help File.")}));
    EXPECT_TRUE(exportFiles().isEmpty());
}

// An observer that answers the engine's questions itself: no dialog is shown.
class AnsweringObserver : public RecordingObserver
{
public:
    // Records the question in place of a dialog, which is why the dialog stub stays empty in these
    // cases.
    void noPairAvailable(const ConversionQuestion &q) override { asked << q; }
    // Returns the preset answer, so one test body can cover both the confirmed case and the
    // declined case.
    bool confirmConversion(const ConversionQuestion &q) override
    {
        asked << q;
        return confirm;
    }
    bool confirm = false;
    QList<ConversionQuestion> asked;
};

struct QuestionCase : NamedCase
{
    QString file;
    bool confirm;
    ConversionOutcome outcome;
    // The fields of the question the observer is expected to receive; pairedPark is empty when no
    // pair exists.
    ConversionQuestion question;
};

class ConverterQuestions : public ConversionFixture, public ::testing::WithParamInterface<QuestionCase>
{
protected:
    FakeParkSource parks{{{"VKFF-0001", "VK-0001", "Alpha, North"}, {"VKFF-0002", "VK-0000", "WWFF Only"}}};
    AnsweringObserver answering;
    // Built on the answering observer instead of the recording one, so no question reaches the
    // dialog stub.
    LogConverter converter{parks, tally, errors, answering};
};

TEST_P(ConverterQuestions, GoToTheObserverWithTheLogsFacts)
{
    const QuestionCase &c = GetParam();
    answering.confirm = c.confirm;
    const ConversionResult r = converter.convert(putInput(c.file, kSmallLog), settings);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_TRUE(dialogs.dialogs.isEmpty());
    ASSERT_EQ(answering.asked.size(), 1);
    const ConversionQuestion &q = answering.asked.first();
    EXPECT_EQ(q.logFile, c.question.logFile);
    EXPECT_EQ(q.callSign, c.question.callSign);
    EXPECT_EQ(q.logDate, c.question.logDate);
    EXPECT_EQ(q.park, c.question.park);
    EXPECT_EQ(q.toPota, c.question.toPota);
    EXPECT_EQ(q.pairedPark, c.question.pairedPark);
    // An export file exists only when the log was converted; declining or having no pair writes
    // none.
    EXPECT_EQ(exportFiles().size(), c.outcome == ConversionOutcome::Converted ? 1 : 0);
}

// NoPair is asked even though confirm is true, with an empty pairedPark. "Confirmed" shows that a
// lower-case file name reaches the observer upper-cased. PotaLogDeclined shows the reverse
// direction: a POTA-named log gives toPota false and pairs VK-0001 with VKFF-0001.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterQuestions,
    ::testing::Values(
        QuestionCase{"NoPair",
                     QStringLiteral("VK1AB@VKFF-0002_20230715.adi"),
                     true,
                     ConversionOutcome::NoPair,
                     {QStringLiteral("VK1AB@VKFF-0002_20230715.ADI"), QStringLiteral("VK1AB"),
                      QStringLiteral("20230715"), QStringLiteral("VKFF-0002"), true, QString()}},
        QuestionCase{"Confirmed",
                     QStringLiteral("vk1ab@vkff-0001_20230715.adi"),
                     true,
                     ConversionOutcome::Converted,
                     {QStringLiteral("VK1AB@VKFF-0001_20230715.ADI"), QStringLiteral("VK1AB"),
                      QStringLiteral("20230715"), QStringLiteral("VKFF-0001"), true, QStringLiteral("VK-0001")}},
        QuestionCase{"Declined",
                     QStringLiteral("VK1AB@VKFF-0001_20230715.adi"),
                     false,
                     ConversionOutcome::Cancelled,
                     {QStringLiteral("VK1AB@VKFF-0001_20230715.ADI"), QStringLiteral("VK1AB"),
                      QStringLiteral("20230715"), QStringLiteral("VKFF-0001"), true, QStringLiteral("VK-0001")}},
        QuestionCase{"PotaLogDeclined",
                     QStringLiteral("VK1AB@VK-0001-20230715.adi"),
                     false,
                     ConversionOutcome::Cancelled,
                     {QStringLiteral("VK1AB@VK-0001-20230715.ADI"), QStringLiteral("VK1AB"), QStringLiteral("20230715"),
                      QStringLiteral("VK-0001"), false, QStringLiteral("VKFF-0001")}}),
    CaseName());

// No answers are queued; the test expects both the confirm prompt and the review prompt to go
// ahead, and the review to open exactly the output path.
TEST_F(Converter, ReviewOkOpensTheFileAndTallyRowHoldsBothReferences)
{
    settings.brPromptReview = true;
    const QString input = putInput(QStringLiteral("VK1AB@VKFF-0001_20230715.adi"), kSmallLog);
    const ConversionResult r = converter.convert(input, settings);
    ASSERT_EQ(r.outcome, ConversionOutcome::Converted);
    EXPECT_EQ(observer.reviewed, QStringList{r.outputPath});
    EXPECT_TRUE(r.brPromptReview);
    ASSERT_EQ(tally.rows.size(), 1);
    EXPECT_EQ(tally.rows[0].wwffId, QStringLiteral("VKFF-0001"));
    EXPECT_EQ(tally.rows[0].potaId, QStringLiteral("VK-0001"));
    // The tally row stores the park name without its comma.
    EXPECT_EQ(tally.rows[0].pname, QStringLiteral("Alpha North"));
    EXPECT_EQ(tally.rows[0].actDate, QDate(2023, 7, 15));
    // The one contact's MODE SSB is counted under ssb.
    EXPECT_EQ(tally.rows[0].counts.ssb, 1);
}

// A real HAMRS-style log; its park is added to the table so the run gets as far as the confirm
// prompt, where it is cancelled.
TEST_F(Converter, CancelWritesNothingButKeepsTheNormalisation)
{
    const QByteArray hamrs = readAll(adifData(QStringLiteral("urbancamo-adif-processor/20m,-POTA-@-K-1980-06.21.21.adi")));
    parks.rows.append({"KFF-1980", "K-1980", "Park"});
    const QString input = putInput(QStringLiteral("KE8OKM@K-1980-20210621.adi"), hamrs);
    dialogs.answer(ModalResult::mrCancel);
    const ConversionResult r = converter.convert(input, settings);
    EXPECT_EQ(r.outcome, ConversionOutcome::Cancelled);
    EXPECT_TRUE(exportFiles().isEmpty());
    EXPECT_TRUE(tally.rows.isEmpty());
    // The input file has been rewritten on disk even though the run was cancelled: normalisation
    // happens before the confirm prompt. The rewritten file ends its records with lower-case <eor>
    // and CRLF.
    EXPECT_NE(readAll(input), hamrs);
    EXPECT_TRUE(readAll(input).contains("<eor>\r\n"));
    EXPECT_EQ(log.lines().mid(log.lines().size() - 3),
              (QStringList{QStringLiteral("Conversion halted by operator...."), sep, QString()}));
}

// The input sits in a mixed-case folder, and an older file with the same output name already
// exists in the export folder.
TEST_F(Converter, ExistingOutputIsReplacedAndThePathKeepsItsCase)
{
    QDir(tmp.path()).mkpath(QStringLiteral("MixedCase/Logs"));
    const QString input = tmp.path() + QStringLiteral("/MixedCase/Logs/vk1ab@vkff-0001_20230715.adi");
    writeFile(input, kSmallLog);
    writeFile(exportDir + QStringLiteral("/VK1AB@VK-0001-20230715.adi"), "old contents");
    const ConversionResult r = converter.convert(input, settings);
    ASSERT_EQ(r.outcome, ConversionOutcome::Converted);
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("VK1AB@VK-0001-20230715.adi")});
    // The activation reference is rewritten with its new 7-byte length prefix.
    EXPECT_TRUE(readAll(r.outputPath).contains("<MY_SIG_INFO:7>VK-0001"));
    // The saved path is the export folder joined with the generated name, exactly as the export
    // folder is spelled.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Saving converted log to: ") + exportDir + QStringLiteral("/VK1AB@VK-0001-20230715.adi")));
}

// Two logs go through one converter. The second log's park VKFF-0999 is not in the table; with
// brInsertDummy it still converts under VK-0000. Its park name must come out empty and must not
// carry over from the first log.
TEST_F(Converter, ParkNameIsClearedForEveryLog)
{
    settings.brInsertDummy = true;
    const QString a = putInput(QStringLiteral("VK1AB@VKFF-0001_20230715.adi"), kSmallLog);
    const QString b = putInput(QStringLiteral("VK1AB@VKFF-0999_20230716.adi"), kSmallLog);
    EXPECT_EQ(converter.convert(a, settings).aParkName, QStringLiteral("Alpha North"));
    const ConversionResult r = converter.convert(b, settings);
    ASSERT_EQ(r.outcome, ConversionOutcome::Converted);
    EXPECT_EQ(r.aParkName, QString());
    ASSERT_EQ(tally.rows.size(), 2);
    EXPECT_EQ(tally.rows[1].pname, QString());
    EXPECT_EQ(tally.rows[1].potaId, QStringLiteral("VK-0000"));
    // One observer reset for each convert() call.
    EXPECT_EQ(observer.resets, 2);
}

// A header with no records: the output is byte-for-byte the input, the counts are zero, and a
// tally row is still added. Without P2P errors there is no errors dialog between the two prompts.
TEST_F(Converter, LogWithoutContactsStillConverts)
{
    settings.brPromptReview = true;
    const QByteArray header = "Header only\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n";
    const QString input = putInput(QStringLiteral("VK1AB@VKFF-0001_20230715.adi"), header);
    const ConversionResult r = converter.convert(input, settings);
    ASSERT_EQ(r.outcome, ConversionOutcome::Converted);
    EXPECT_EQ(readAll(r.outputPath), header);
    EXPECT_EQ(r.counts, ContactCounts());
    ASSERT_EQ(tally.rows.size(), 1);
    EXPECT_EQ(tally.rows[0].counts, ContactCounts());
    EXPECT_EQ(dialogCaptions(), (QStringList{QStringLiteral("Confirm Log Conversion"), QStringLiteral("Open Log file for Review")}));
}

// Bad input: each ends that log with the "Error processing:" lines, leaves no
// output (not even a temporary file) and leaves the input as it was.
struct BadCase : NamedCase
{
    QByteArray input; // empty with exists=false: the file is not there
    bool exists = true;
    const char *exportFolder = nullptr; // relative to the temp dir; nullptr: the normal one
    qint64 failAfter = -1;              // a write error after this many bytes
    const char *message;                // the "Error message: " text, or its start
};

// Reuses the Converter fixture unchanged, adding only the case parameter.
class ConverterBadInput : public Converter, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(ConverterBadInput, EndsTheLogCleanly)
{
    const BadCase &c = GetParam();
    const QString name = QStringLiteral("VK1AB@VKFF-0001_20230715.adi");
    // The path is built even when the file is not created, so the Vanished case passes a path that
    // does not exist.
    QString input = inDir + QLatin1Char('/') + name;
    if (c.exists)
        input = putInput(name, c.input);
    if (c.exportFolder) {
        // A regular file in the temp dir, so that the "a-file" case points the export folder at a
        // file.
        writeFile(tmp.path() + QStringLiteral("/a-file"), "x");
        settings.srExportDir = tmp.path() + QLatin1Char('/') + QString::fromLatin1(c.exportFolder);
    }
    if (c.failAfter >= 0)
        converter.setOutputWrapper([&](QIODevice &t) { return std::make_unique<FailingDevice>(t, c.failAfter); });
    // An earlier good file of the same name survives a failed conversion.
    writeFile(exportDir + QStringLiteral("/VK1AB@VK-0001-20230715.adi"), "earlier good log");

    const ConversionResult r = converter.convert(input, settings);

    EXPECT_EQ(r.outcome, ConversionOutcome::Failed);
    // One failed log gives exactly two messages but counts as a single error.
    ASSERT_EQ(errors.errMessages.size(), 2);
    EXPECT_EQ(errors.errMessages[0], QStringLiteral("Error processing: ") + input);
    EXPECT_TRUE(errors.errMessages[1].startsWith(QStringLiteral("Error message: ") + QString::fromLatin1(c.message)))
        << errors.errMessages[1].toStdString();
    EXPECT_EQ(errors.nErrCount, 1);
    EXPECT_EQ(observer.shownErrors, 1);
    EXPECT_TRUE(log.lines().contains(errors.errMessages[0]));
    EXPECT_TRUE(log.lines().contains(errors.errMessages[1]));
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("VK1AB@VK-0001-20230715.adi")});
    EXPECT_EQ(readAll(exportDir + QStringLiteral("/VK1AB@VK-0001-20230715.adi")), QByteArray("earlier good log"));
    // Hidden files are listed too, so a leftover temporary file in the input folder would fail
    // this check.
    EXPECT_EQ(QDir(inDir).entryList(QDir::Files | QDir::Hidden).size(), c.exists ? 1 : 0);
    if (c.exists) {
        EXPECT_EQ(readAll(input), c.input);
    }
    EXPECT_TRUE(tally.rows.isEmpty());
}

namespace {
// 5000 copies of the 120-byte record plus a 10-byte header make 600010 bytes, well beyond the
// 150000 bytes the write-error case lets through, so the failure lands mid-file.
QByteArray bigLog()
{
    QByteArray b = "big<EOH>\r\n";
    for (int i = 0; i < 5000; ++i)
        b += kSmallLog;
    return b;
}
} // namespace

// The Binary case passes its length explicitly, because the literal holds zero bytes and a plain
// C-string constructor would stop at the first one. An empty message matches any text, since every
// string starts with "".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterBadInput,
    ::testing::Values(BadCase{"NotAdif", "Dear diary, today I worked ten stations.\n", true, nullptr, -1,
                              "The file holds no ADIF field: it is not an ADIF log."},
                      BadCase{"Truncated", "<CALL:4>VK1X <QSO_DATE:8>20230715 <NOTES:50>abc", true, nullptr, -1,
                              "Truncated field NOTES at byte 34: it declares 50 bytes of data but the file ends after 3."},
                      BadCase{"Empty", QByteArray(""), true, nullptr, -1, "The file is empty."},
                      BadCase{"Binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR<x:1>", 21), true, nullptr, -1,
                              "The file holds binary data (a zero byte at byte 8)"},
                      BadCase{"Vanished", QByteArray(), false, nullptr, -1, "No such file or directory"},
                      BadCase{"ExportFolderIsAFile", kSmallLog, true, "a-file", -1, ""},
                      BadCase{"ExportFolderMissing", kSmallLog, true, "no/such/folder", -1, ""},
                      BadCase{"WriteErrorMidFile", bigLog(), true, nullptr, 150000, "No space left on device"}),
    CaseName());

// The answer callback deletes the input while the confirm prompt is up, so the file is gone by the
// time conversion goes ahead after OK.
TEST_F(Converter, FileVanishingAfterConfirmationEndsTheLog)
{
    const QString input = putInput(QStringLiteral("VK1AB@VKFF-0001_20230715.adi"), kSmallLog);
    dialogs.answerWith([&](const DialogRequest &) {
        QFile::remove(input);
        return ModalResult::mrOk;
    });
    const ConversionResult r = converter.convert(input, settings);
    EXPECT_EQ(r.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(errors.errMessages.first(), QStringLiteral("Error processing: ") + input);
    EXPECT_TRUE(exportFiles().isEmpty());
}

// An export folder the log cannot be written into. A folder standing at the log's name stops
// everyone, root too (CI runs as root); a folder without write permission stops everyone else.
TEST_F(Converter, UnwritableExportFolder)
{
    const QString output = exportDir + QStringLiteral("/VK1AB@VK-0001-20230715.adi");
    const QFileDevice::Permissions writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Each case has a block step and an unblock step run around convert(). The unblock step runs
    // before the checks, so the next case and the temp-dir cleanup find the folder writable again.
    const struct
    {
        const char *name;
        std::function<void()> block, unblock;
    } cases[] = {
        {"a folder at the log's name", [&] { ASSERT_TRUE(QDir().mkdir(output)); }, [&] { QDir().rmdir(output); }},
        {"no write permission",
         [&] { QFile::setPermissions(exportDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
         [&] { QFile::setPermissions(exportDir, writable); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Owner permissions do not stop root, so under root only the folder-at-the-log's-name case
        // runs.
        if (geteuid() == 0 && std::string(c.name) == "no write permission")
            continue; // permissions do not bind root; the case above does
        // A fresh input file is put in for each case.
        const QString input = putInput(QStringLiteral("VK1AB@VKFF-0001_20230715.adi"), kSmallLog);
        c.block();
        const ConversionResult r = converter.convert(input, settings);
        c.unblock();
        EXPECT_EQ(r.outcome, ConversionOutcome::Failed);
        EXPECT_TRUE(exportFiles().isEmpty());
    }
}

// Three contacts with the same park; that park is added to the table so each contact pairs.
TEST_F(Converter, ParkToParkHookRunsOncePerContact)
{
    parks.rows.append({"VKFF-0500", "VK-0500", "Five Hundred"});
    QByteArray bytes = kSmallLog;
    for (int i = 0; i < 3; ++i)
        bytes += "<CALL:5>VK3EF <QSO_DATE:8>20230715 <SIG:4>WWFF <SIG_INFO:9>VKFF-0500 <EOR>\r\n";
    const QString input = putInput(QStringLiteral("VK1AB@VKFF-0001_20230715.adi"), bytes);
    QList<int> p2pAtHook;
    observer.onParkToPark = [&] { p2pAtHook << observer.p2pCount; };
    const ConversionResult r = converter.convert(input, settings);
    ASSERT_EQ(r.outcome, ConversionOutcome::Converted);
    // The hook runs once for each contact, after p2pCount has already been raised for that
    // contact.
    EXPECT_EQ(p2pAtHook, (QList<int>{1, 2, 3}));
    // The repeated contact park is looked up once, not three times.
    EXPECT_EQ(parks.queries, 2); // the activation park and one for the repeated contact park
    // Each of the three contacts gets its reference rewritten to the 7-byte POTA ID.
    EXPECT_EQ(readAll(r.outputPath).count("<SIG_INFO:7>VK-0500"), 3);
}
