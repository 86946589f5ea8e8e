/*
 * Runs ConversionBatch through BatchFixture on logs written to a temporary import folder, with a
 * recording view, scripted dialog answers and a test database of parks and tallies. Each test
 * checks together what the batch leaves behind: exported files and their bytes, tally rows, the
 * error list and count, activity log lines, dialog captions and texts in order, and the view's
 * trail of pauses, pumps, progress and log counts. The cases cover mixed and clean batches, names
 * the conversion refuses, a park with no pair, and the stop command during a log or a pause. They
 * also cover large and unreadable logs, a failing tally database and, parametrized, the park-list
 * check made before each log.
 */
#include "BatchTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace {

// Real logs under the ADIF test data folder. putCopy writes them into the import folder under a
// name the test picks; the first one's own file name is a name the conversion refuses.
const QString kWw4nFixture = QStringLiteral("urbancamo-adif-processor/WW4N@POTA-K-5490-20210704.adi");
const QString kKo6bgtFixture = QStringLiteral("sbostick-amrad-pota-adif/KO6BGT@K-1176-20231225.adi");
const QString kOn4kjmFixture = QStringLiteral("on4kjm-FLEcli/ON4KJM@ONFF-025920200524.adi");

// Applies each replacement in order, to every occurrence. The ADIF length must change with the
// value: "<my_sig_info:6>K-5490" becomes "<my_sig_info:8>KFF-5490" because KFF-5490 has 8
// characters.
QByteArray replaced(QByteArray bytes, const QList<std::pair<QByteArray, QByteArray>> &changes)
{
    for (const auto &[from, to] : changes)
        bytes.replace(from, to);
    return bytes;
}

// The WW4N activation (a real POTA log with three park-to-park contacts) converted to WWFF:
// K-6803 has a pair, K-2743 is not in the table, K-1575 pairs only with a placeholder.
QByteArray ww4nConverted()
{
    // The tags keep the lower case of the source log.
    return replaced(readAll(adifData(kWw4nFixture)), {{"<my_sig:4>POTA", "<my_sig:4>WWFF"},
                                                      {"<my_sig_info:6>K-5490", "<my_sig_info:8>KFF-5490"},
                                                      {"<sig:4>POTA", "<sig:4>WWFF"},
                                                      {"<sig_info:6>K-6803", "<sig_info:8>KFF-6803"}});
}

// Lines are compared exactly, trailing blanks included. This longer ending appears when a park ID
// was not found; summaries with only name or pair errors end with one shorter line.
const QStringList kErrorsDialogTail{QString(), QStringLiteral("Please review the Activity Log for where these errors "),
                                    QStringLiteral("occurred. They result from POTA IDs not being found/available, or    "),
                                    QStringLiteral("multiple solutions for the park ID conversion (Activation or P2P).      ")};
// Added to the summary when a log was refused for its name or its region, but not for a missing
// pair.
const QStringList kNameErrorTail{QStringLiteral("A log whose name does not follow the naming rules is not converted:"),
                                 QStringLiteral("see the help page \"Log File Names\".")};

} // namespace

TEST_F(BatchFixture, AMixedBatchConvertsEveryLogItCanAndEndsWithTheErrorSummary)
{
    // Four logs: a POTA log with unconvertible references, a clean WWFF log, a log from a region
    // with no conversion, and one whose contacts name no park.
    const QStringList files{putCopy(QStringLiteral("WW4N@K-5490-20210704.adi"), kWw4nFixture),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog()),
                            putCopy(QStringLiteral("ON4KJM@ONFF-025920200524.adi"), kOn4kjmFixture),
                            putCopy(QStringLiteral("KO6BGT@K-1176-20231225.adi"), kKo6bgtFixture)};
    // The first log's errors switch the review prompt on: declined once, then accepted.
    answers[QStringLiteral("Open Log file for Review")] = {ModalResult::mrCancel};

    const BatchResult result = run(files);

    EXPECT_EQ(result.end, BatchEnd::Completed);
    // 3 of 4: the region log is not converted and gets no Confirm dialog.
    EXPECT_EQ(result.converted(), 3);
    EXPECT_EQ(exportFiles(), (QStringList{QStringLiteral("KO6BGT@KFF-1176_20231225.adi"), QStringLiteral("VK1AB@VK-0001-20240101.adi"),
                                          QStringLiteral("WW4N@KFF-5490_20210704.adi")}));
    EXPECT_EQ(readAll(exported(QStringLiteral("WW4N@KFF-5490_20210704.adi"))), ww4nConverted());
    EXPECT_EQ(readAll(exported(QStringLiteral("VK1AB@VK-0001-20240101.adi"))),
              replaced(vkWwffLog(), {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<MY_SIG_INFO:9>VKFF-0001", "<MY_SIG_INFO:7>VK-0001"}}));
    // Nothing of this log names a park in a field: it is copied as it is.
    EXPECT_EQ(readAll(exported(QStringLiteral("KO6BGT@KFF-1176_20231225.adi"))), readAll(adifData(kKo6bgtFixture)));
    // The user's logs are read, never written.
    EXPECT_EQ(readAll(files[0]), readAll(adifData(kWw4nFixture)));
    EXPECT_EQ(readAll(files[1]), vkWwffLog());

    // The last two fields of each row are total and park-to-park contacts, e.g. 49 and 3 for the
    // first log.
    EXPECT_EQ(tallyRows(), (QList<StoredTally>{
                               {"KFF-5490", "K-5490", "Little Miami State Park", QDate(2021, 7, 4), 0, 0, 49, 0, 0, 49, 3},
                               {"VKFF-0001", "VK-0001", "Abercrombie River National Park", QDate(2024, 1, 1), 1, 0, 1, 0, 0, 2, 0},
                               {"KFF-1176", "K-1176", "Mount Diablo State Park", QDate(2023, 12, 25), 0, 0, 0, 12, 0, 12, 0}}));

    const QString missing = QStringLiteral("No conversion for park: K-2743; ID: K-2743 used");
    const QString region =
        QStringLiteral("No conversion for this Region in this version; log: ON4KJM@ONFF-025920200524.ADI");
    // Only two errors: the missing K-2743 and the region. K-1575, paired only with a placeholder,
    // is no error here.
    EXPECT_EQ(view.errMessages, (QStringList{missing, region}));
    EXPECT_EQ(view.nErrCount, 2);
    // Every log that was not converted is counted and named with its reason.
    const QStringList notConverted{QStringLiteral("1 of 4 log(s) not converted:"),
                                   QStringLiteral("  ON4KJM@ONFF-025920200524.adi: No conversion for this Region in this version")};
    EXPECT_EQ(linesFrom(QStringLiteral("2 error(s)/warning(s) found")),
              (QStringList{QStringLiteral("2 error(s)/warning(s) found"), missing, region} + notConverted +
               QStringList{kSep29, QString()}));
    const QStringList unknownRegion{QStringLiteral("Converting Log file: ON4KJM@ONFF-025920200524.ADI"),
                                    QStringLiteral("No conversion for this Region in this version"),
                                    QStringLiteral("Conversion: Unknown"), kSep29};
    EXPECT_EQ(linesFrom(unknownRegion.first()).mid(0, 4), unknownRegion);

    // Each converted log gets Confirm and then a review question, with the first log's error
    // dialog between them. The region log gets neither, and the summary comes last.
    EXPECT_EQ(dialogCaptions(), (QStringList{QStringLiteral("Confirm Log Conversion"), QStringLiteral("Conversion Errors"),
                                             QStringLiteral("Open Log file for Review"), QStringLiteral("Confirm Log Conversion"),
                                             QStringLiteral("Open Log file for Review"), QStringLiteral("Confirm Log Conversion"),
                                             QStringLiteral("Open Log file for Review"), QStringLiteral("Errors in Log Conversion")}));
    const DialogRequest *summary = dialog(QStringLiteral("Errors in Log Conversion"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->lines, (QStringList{QStringLiteral("There were 2 errors/warnings found during the session."),
                                           QString(), missing, region, QString()} +
                               notConverted + kErrorsDialogTail + kNameErrorTail));
    EXPECT_EQ(summary->type, TMsgDlgType::mtWarning);
    ASSERT_EQ(summary->buttons.size(), 1);
    EXPECT_EQ(summary->buttons[0].caption, QStringLiteral("OK"));
    // No closing message: with errors, the summary dialog ends the batch instead.
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // The first log's errors left the review prompt on.
    EXPECT_TRUE(settings().brPromptReview);

    // One second after each park-to-park contact and after each log; two before a review.
    EXPECT_EQ(view.only(QStringLiteral("pause")),
              (QStringList{QStringLiteral("pause 1000"), QStringLiteral("pause 1000"), QStringLiteral("pause 1000"),
                           QStringLiteral("pause 1000"), QStringLiteral("pause 2000"), QStringLiteral("pause 1000"),
                           QStringLiteral("pause 1000"), QStringLiteral("pause 2000"), QStringLiteral("pause 1000")}));
    // Nine pauses: three for park-to-park contacts, four for log ends, and two of two seconds, as
    // many as the reviews accepted. The declined first review opened nothing.
    EXPECT_EQ(view.only(QStringLiteral("open")),
              (QStringList{QStringLiteral("open VK1AB@VK-0001-20240101.adi"), QStringLiteral("open KO6BGT@KFF-1176_20231225.adi")}));
    // Progress is 100 * logs done / logs, so 25, 50, 75 and 100 for four logs.
    EXPECT_EQ(view.only(QStringLiteral("progress")), (QStringList{QStringLiteral("progress 25"), QStringLiteral("progress 50"),
                                                                   QStringLiteral("progress 75"), QStringLiteral("progress 100")}));
    EXPECT_EQ(view.only(QStringLiteral("logCount")), (QStringList{QStringLiteral("logCount 1"), QStringLiteral("logCount 2"),
                                                                   QStringLiteral("logCount 3"), QStringLiteral("logCount 4")}));
    // Shown once at the start and hidden once at the end. The log counter is shown and not hidden
    // again.
    EXPECT_EQ(view.only(QStringLiteral("progressVisible")),
              (QStringList{QStringLiteral("progressVisible 1"), QStringLiteral("progressVisible 0")}));
    EXPECT_EQ(view.only(QStringLiteral("logCountVisible")), QStringList{QStringLiteral("logCountVisible 1")});
    // The park of the last converted log.
    EXPECT_EQ(view.aParkName, QStringLiteral("Mount Diablo State Park"));
}

TEST_F(BatchFixture, CleanBatchesSayHowManyLogsWereCompletedOnlyWhenThereWasMoreThanOne)
{
    const QString wwff = put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog());
    const QString pota = put(QStringLiteral("vk1ab@vk-0001-20240102.adi"), vkPotaLog());

    const BatchResult two = run({wwff, pota});
    EXPECT_EQ(two.end, BatchEnd::Completed);
    // With more than one log and no errors, a closing message gives the count.
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Batch of 2 logs completed")});
    EXPECT_EQ(dialogCaptions(), (QStringList{QStringLiteral("Confirm Log Conversion"), QStringLiteral("Confirm Log Conversion")}));
    EXPECT_EQ(view.nErrCount, 0);
    const QString adifMaster = QStringLiteral("ADIF Master is recommended: https://www.dxshell.com/adif-master.html");
    // Each log shows its conversion lines, counts, where it was saved, and two blank lines. Only
    // the POTA output adds "POTA adif log created".
    EXPECT_EQ(log.lines(),
              (QStringList{QStringLiteral("Converting Log file: VK1AB@VKFF-0001_20240101.ADI"),
                           QStringLiteral("1: From VKFF Park: VKFF-0001"),
                           QStringLiteral("Retrieving POTA ID for WWFF park VKFF-0001"),
                           QStringLiteral("Retrieved POTA ID: VK-0001 for Park: Abercrombie River National Park; for CALL: VK1AB"),
                           kSep29,
                           QStringLiteral("Total QSOs: 2; Total P2P Contacts in this Log: 0"),
                           QStringLiteral("SSB QSOs: 1; FM QSOs: 0; CW QSOs: 1; Digital QSOs: 0; Other QSOs: 0"),
                           kSep29,
                           QStringLiteral("Saving converted log to: ") + exported(QStringLiteral("VK1AB@VK-0001-20240101.adi")),
                           QStringLiteral("POTA adif log created"),
                           QStringLiteral("You may be prompted to open the file in your default viewer."),
                           adifMaster,
                           kSep29,
                           QString(),
                           QString(),
                           QStringLiteral("Converting Log file: VK1AB@VK-0001-20240102.ADI"),
                           QStringLiteral("2: From POTA Park: VK-0001"),
                           QStringLiteral("Retrieving WWFF ID for POTA park VK-0001"),
                           QStringLiteral("Retrieved WWFF ID: VKFF-0001 for Park: Abercrombie River National Park; for CALL: VK1AB"),
                           kSep29,
                           QStringLiteral("Total QSOs: 1; Total P2P Contacts in this Log: 0"),
                           QStringLiteral("SSB QSOs: 0; FM QSOs: 1; CW QSOs: 0; Digital QSOs: 0; Other QSOs: 0"),
                           kSep29,
                           QStringLiteral("Saving converted log to: ") + exported(QStringLiteral("VK1AB@VKFF-0001_20240102.adi")),
                           QStringLiteral("You may be prompted to open the file in your default viewer."),
                           adifMaster,
                           kSep29,
                           QString(),
                           QString()}));
    EXPECT_EQ(view.only(QStringLiteral("progress")), (QStringList{QStringLiteral("progress 50"), QStringLiteral("progress 100")}));
    // Both captions come from the last log, a POTA log.
    EXPECT_EQ(view.parkCaption, QStringLiteral(" Activation Park: POTA Abercrombie River National Park (VKFF-0001)"));
    EXPECT_EQ(view.pathCaption, QStringLiteral("POTA -> VKFF"));
    // The path keeps its case; only the name is read in upper case.
    EXPECT_EQ(exportFiles(), (QStringList{QStringLiteral("VK1AB@VK-0001-20240101.adi"), QStringLiteral("VK1AB@VKFF-0001_20240102.adi")}));

    // One log: no closing message, no log counter.
    dialogs.messages.clear();
    view.events.clear();
    EXPECT_EQ(run({wwff}).end, BatchEnd::Completed);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(view.only(QStringLiteral("logCountVisible")), QStringList{QStringLiteral("logCountVisible 0")});
    EXPECT_EQ(view.only(QStringLiteral("progress")), QStringList{QStringLiteral("progress 100")});
    EXPECT_EQ(tallyRows().size(), 2); // the same activation again updates its row
}

TEST_F(BatchFixture, ABlankInAFileNameStopsTheBatchBeforeThatFileWithoutASummary)
{
    // The second name has a blank; the third log is never reached.
    const QStringList files{putCopy(QStringLiteral("WW4N@K-5490-20210704.adi"), kWw4nFixture),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240101 copy.adi"), vkWwffLog()),
                            put(QStringLiteral("VK1AB@VK-0001-20240102.adi"), vkPotaLog())};

    const BatchResult result = run(files);

    EXPECT_EQ(result.end, BatchEnd::FileNameError);
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("WW4N@KFF-5490_20210704.adi")});
    const DialogRequest *error = dialog(QStringLiteral("File Name Error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->lines, (QStringList{QStringLiteral("The file name:."), QStringLiteral("VK1AB@VKFF-0001_20240101 copy.adi"),
                                         QStringLiteral("contains spaces and cannot be processed. Please      "),
                                         QStringLiteral("remove the spaces and try again")}));
    EXPECT_EQ(error->type, TMsgDlgType::mtError);
    ASSERT_EQ(error->buttons.size(), 1);
    EXPECT_EQ(error->buttons[0].caption, QStringLiteral("OK"));
    // The first log had errors, yet no summary: the batch stopped at once.
    EXPECT_EQ(dialogCaptions().last(), QStringLiteral("File Name Error"));
    // The first log's missing park. The stop came before any summary could be shown.
    EXPECT_EQ(view.nErrCount, 1);
    EXPECT_FALSE(log.lines().contains(QStringLiteral("1 error(s)/warning(s) found")));
    // The bar was shown but never hidden again, and the log counter stopped at 1.
    EXPECT_EQ(view.only(QStringLiteral("progressVisible")), QStringList{QStringLiteral("progressVisible 1")});
    EXPECT_EQ(view.only(QStringLiteral("logCount")), QStringList{QStringLiteral("logCount 1")});
    // Only the first log was stored.
    EXPECT_EQ(tallyRows().size(), 1);
}

TEST_F(BatchFixture, NoPairStopsOnlyThatLog)
{
    // VKFF-0002 has no pair in the test database; the second log is the usual one.
    const QStringList files{put(QStringLiteral("VK1AB@VKFF-0002_20240101.adi"), vkWwffLog()),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog())};

    const BatchResult result = run(files);

    EXPECT_EQ(result.end, BatchEnd::Completed);
    ASSERT_EQ(result.logs.size(), 2);
    EXPECT_EQ(result.logs[0].outcome, ConversionOutcome::NoPair);
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("VK1AB@VK-0001-20240101.adi")});
    EXPECT_EQ(dialogCaptions(), (QStringList{QStringLiteral("No Pair Available"), QStringLiteral("Confirm Log Conversion"),
                                             QStringLiteral("Errors in Log Conversion")}));
    // The engine asked the view, which showed the dialogs.
    EXPECT_EQ(view.questions,
              (QStringList{QStringLiteral("no pair VKFF-0002"), QStringLiteral("confirm VKFF-0001 -> VK-0001")}));
    EXPECT_EQ(linesFrom(QStringLiteral("(1) No pair available...conversion halted for park: VKFF-0002")).mid(0, 3),
              (QStringList{QStringLiteral("(1) No pair available...conversion halted for park: VKFF-0002"), kSep29, QString()}));
    // A placeholder pair is no error of the list, but the refused log counts as an error.
    EXPECT_EQ(view.nErrCount, 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    const DialogRequest *summary = dialog(QStringLiteral("Errors in Log Conversion"));
    ASSERT_NE(summary, nullptr);
    // The summary counts the refused log even though nErrCount is 0.
    EXPECT_EQ(summary->lines,
              (QStringList{QStringLiteral("There were 1 errors/warnings found during the session."), QString(),
                           QStringLiteral("1 of 2 log(s) not converted:"),
                           QStringLiteral("  VK1AB@VKFF-0002_20240101.adi: No Pair Available"), QString(),
                           QStringLiteral("Please review the Activity Log for where these errors occurred.")}));
    EXPECT_EQ(tallyRows().size(), 1);
}

// Names the conversion refuses are counted with their reasons, and the summary explains them as
// name errors, not as park references that could not be found.
TEST_F(BatchFixture, EveryLogNotConvertedIsCountedWithTheReasonOfItsName)
{
    // The names: a hyphen where the underscore belongs, month 13, a region with no conversion, and
    // a valid name.
    const QStringList files{put(QStringLiteral("VK1AB@VKFF-0001-20240101.adi"), vkWwffLog()),
                            put(QStringLiteral("VK1AB@VKFF-0001_20241301.adi"), vkWwffLog()),
                            put(QStringLiteral("VK1AB@G-0001-20240101.adi"), vkWwffLog()),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog())};

    const BatchResult result = run(files);

    EXPECT_EQ(result.end, BatchEnd::Completed);
    EXPECT_EQ(result.converted(), 1);
    const DialogRequest *summary = dialog(QStringLiteral("Errors in Log Conversion"));
    ASSERT_NE(summary, nullptr);
    const QString noUnderscore = QStringLiteral("The log name has no \"_\" between the park and the date (YYYYMMDD)");
    const QString badDate = QStringLiteral("The date in the log name is not a valid YYYYMMDD date: 20241301");
    // The errors name each log in upper case; the not-converted list keeps the name as given.
    EXPECT_EQ(
        summary->lines,
        (QStringList{QStringLiteral("There were 3 errors/warnings found during the session."), QString(),
                     noUnderscore + QStringLiteral("; log: VK1AB@VKFF-0001-20240101.ADI"),
                     badDate + QStringLiteral("; log: VK1AB@VKFF-0001_20241301.ADI"),
                     QStringLiteral("No conversion for this Region in this version; log: VK1AB@G-0001-20240101.ADI"),
                     QString(), QStringLiteral("3 of 4 log(s) not converted:"),
                     QStringLiteral("  VK1AB@VKFF-0001-20240101.adi: ") + noUnderscore,
                     QStringLiteral("  VK1AB@VKFF-0001_20241301.adi: ") + badDate,
                     QStringLiteral("  VK1AB@G-0001-20240101.adi: No conversion for this Region in this version"),
                     QString(), QStringLiteral("Please review the Activity Log for where these errors occurred.")} +
         kNameErrorTail));
}

// A real logger's name alone in a batch: the refusal is the batch's one error, and the summary
// says which name the conversion reads.
TEST_F(BatchFixture, ALogRefusedForItsNameIsAnErrorOfTheSummary)
{
    // The fixture's own name, with POTA- before the park.
    const QStringList files{putCopy(QStringLiteral("WW4N@POTA-K-5490-20210704.adi"), kWw4nFixture)};

    const BatchResult result = run(files);

    ASSERT_EQ(result.logs.size(), 1);
    EXPECT_EQ(result.logs[0].outcome, ConversionOutcome::InvalidName);
    // The message gives the name without that part.
    const QString why =
        QStringLiteral("The log name is not in the form the conversion reads: expected WW4N@K-5490-20210704.adi");
    EXPECT_EQ(view.nErrCount, 1);
    const DialogRequest *summary = dialog(QStringLiteral("Errors in Log Conversion"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->lines,
              (QStringList{QStringLiteral("There were 1 errors/warnings found during the session."), QString(),
                           why + QStringLiteral("; log: WW4N@POTA-K-5490-20210704.ADI"), QString(),
                           QStringLiteral("1 of 1 log(s) not converted:"),
                           QStringLiteral("  WW4N@POTA-K-5490-20210704.adi: ") + why, QString(),
                           QStringLiteral("Please review the Activity Log for where these errors occurred.")} +
               kNameErrorTail));
    EXPECT_TRUE(exportFiles().isEmpty());
}

TEST_F(BatchFixture, TheStopCommandTakesEffectAfterTheCurrentLogAndItsPause)
{
    const QStringList files{putCopy(QStringLiteral("WW4N@K-5490-20210704.adi"), kWw4nFixture),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog())};
    // The user chooses "Stop Analysis/Update process" while the first park-to-park contact pumps events.
    view.onPump = [this] { view.stop = true; };

    // The stop flag is set at the first pump, during the first log's first park-to-park contact,
    // yet the whole log still converts.
    const BatchResult result = run(files);

    EXPECT_EQ(result.end, BatchEnd::Halted);
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("WW4N@KFF-5490_20210704.adi")});
    EXPECT_EQ(readAll(exported(QStringLiteral("WW4N@KFF-5490_20210704.adi"))), ww4nConverted());
    EXPECT_EQ(tallyRows().size(), 1);
    EXPECT_EQ(log.lines().mid(log.lines().size() - 3), (QStringList{QStringLiteral("Analysis halted..."), kSep29, QString()}));
    // The whole log, then its pause, then the flag.
    const QStringList tail = view.events.mid(view.events.lastIndexOf(QStringLiteral("logCount 1")));
    EXPECT_EQ(tail, (QStringList{QStringLiteral("logCount 1"), QStringLiteral("pump"), QStringLiteral("pause 1000")}));
    // A halted batch shows no summary and no progress update.
    EXPECT_FALSE(dialogCaptions().contains(QStringLiteral("Errors in Log Conversion")));
    EXPECT_TRUE(view.only(QStringLiteral("progress")).isEmpty());
}

// A VK activation whose every contact is park-to-park.
static QByteArray parkToParkLog(int contacts, const char *date)
{
    // Every contact has the same park as its own and its other reference, so all are park-to-park.
    // TIME_ON is 1000 + i, which keeps four digits for up to 9000 contacts.
    QByteArray out = "<ADIF_VER:5>3.1.4 <EOH>\r\n";
    for (int i = 0; i < contacts; ++i)
        out += "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>" + QByteArray(date) + " <TIME_ON:4>" +
               QByteArray::number(1000 + i) + " <MODE:3>SSB <MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <SIG:4>WWFF "
               "<SIG_INFO:9>VKFF-0001 <EOR>\r\n";
    return out;
}

TEST_F(BatchFixture, TheStopCommandDuringAPauseEndsItAndEveryPauseAfterIt)
{
    const QStringList files{put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), parkToParkLog(20, "20240101")),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240102.adi"), vkWwffLog("20240102"))};
    // Real pauses: each one waits its time unless the stop flag is set.
    view.realPauses = true;
    // The user chooses "Stop Analysis/Update process" once the first pause has begun.
    bool pressed = false;
    // The first pump queues a zero-time timer, so the flag is set only once the first pause
    // processes events.
    view.onPump = [this, &pressed] {
        if (!pressed)
            QTimer::singleShot(0, [this] { view.stop = true; });
        pressed = true;
    };
    QElapsedTimer guard;
    guard.start();

    const BatchResult result = run(files);

    // The whole log was converted, then the batch stopped.
    EXPECT_EQ(result.end, BatchEnd::Halted);
    EXPECT_EQ(view.p2pCaption, 20);
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("VK1AB@VK-0001-20240101.adi")});
    EXPECT_EQ(tallyRows().size(), 1);
    // Twenty pauses after the contacts and one after the log: the first ended by the
    // stop, the others at once; none ran its second.
    EXPECT_EQ(view.only(QStringLiteral("pause")).size(), 21);
    EXPECT_EQ(view.pausesCutShort, 21);
    EXPECT_EQ(view.pausesRanOut, 0);
    EXPECT_LT(guard.elapsed(), 15000); // a hang guard only
}

TEST_F(BatchFixture, APauseWithoutTheStopCommandRunsItsTime)
{
    bool stop = false;
    // True when the time ran out without a stop; an empty predicate never stops.
    EXPECT_TRUE(waitUnlessStopped(30, [&] { return stop; }));
    EXPECT_TRUE(waitUnlessStopped(30, {}));
    stop = true;
    // With the flag already set it returns false at once instead of waiting the minute.
    EXPECT_FALSE(waitUnlessStopped(60000, [&] { return stop; }));
}

TEST_F(BatchFixture, ALargeLogLetsTheWindowWorkWhileItIsReadAndWritten)
{
    // Starts from a normal log, then adds records with 400-character notes until the file passes
    // six and a half blocks of kKeepAliveBytes.
    QByteArray big = vkWwffLog("20240103");
    // Long notes keep the contacts within what the tally holds.
    const QByteArray record = "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20240103 <MODE:2>CW <MY_SIG:4>WWFF "
                              "<MY_SIG_INFO:9>VKFF-0001 <NOTES:400>" + QByteArray(400, 'n') + " <EOR>\r\n";
    while (big.size() < 6 * kKeepAliveBytes + kKeepAliveBytes / 2)
        big += record;
    const QString file = put(QStringLiteral("VK1AB@VKFF-0001_20240103.adi"), big);

    const BatchResult result = run({file});

    ASSERT_EQ(result.logs.size(), 1);
    EXPECT_EQ(result.logs[0].outcome, ConversionOutcome::Converted);
    // Before the log ends, events are processed about once per block read: the log is read
    // once, as it is rewritten, six and a half blocks.
    const qsizetype ended = view.events.indexOf(QStringLiteral("ended VK1AB@VK-0001-20240103.adi"));
    ASSERT_GE(ended, 0);
    const qsizetype pumps = view.events.mid(0, ended).count(QStringLiteral("pump"));
    // Integer division: a file just over 6.5 blocks gives 6, so 5 to 7 pumps pass.
    EXPECT_GE(pumps, big.size() / kKeepAliveBytes - 1);
    EXPECT_LE(pumps, big.size() / kKeepAliveBytes + 1);
}

TEST_F(BatchFixture, ALogThatVanishesOrCannotBeReadEndsOnlyItself)
{
    const QString first = put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog());
    const QString vanishing = put(QStringLiteral("VK1AB@VK-0001-20240102.adi"), vkPotaLog());
    // A folder where a log should be: it cannot be read as a file.
    const QString folder = inDir + QStringLiteral("/VK1AB@VKFF-0001_20240103.adi");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString last = putCopy(QStringLiteral("KO6BGT@K-1176-20231225.adi"), kKo6bgtFixture);
    // After the first log is written, the second file is deleted before its turn comes.
    view.onEnded = [&](const ConversionResult &r) {
        if (r.outputPath.endsWith(QStringLiteral("VK1AB@VK-0001-20240101.adi")))
            QFile::remove(vanishing);
    };

    const BatchResult result = run({first, vanishing, folder, last});

    EXPECT_EQ(result.end, BatchEnd::Completed);
    EXPECT_EQ(result.converted(), 2);
    EXPECT_EQ(exportFiles(), (QStringList{QStringLiteral("KO6BGT@KFF-1176_20231225.adi"), QStringLiteral("VK1AB@VK-0001-20240101.adi")}));
    // Each unreadable log adds two messages, the file and then the error, but counts once: four
    // messages, two errors.
    ASSERT_EQ(view.nErrCount, 2);
    ASSERT_EQ(view.errMessages.size(), 4);
    EXPECT_EQ(view.errMessages[0], QStringLiteral("Error processing: ") + vanishing);
    EXPECT_TRUE(view.errMessages[1].startsWith(QStringLiteral("Error message: ")));
    EXPECT_EQ(view.errMessages[2], QStringLiteral("Error processing: ") + folder);
    EXPECT_TRUE(view.errMessages[3].startsWith(QStringLiteral("Error message: ")));
    // The not-converted reasons are the logs' own error messages.
    const QStringList notConverted{QStringLiteral("2 of 4 log(s) not converted:"),
                                   QStringLiteral("  VK1AB@VK-0001-20240102.adi: ") + result.logs[1].errorMessage,
                                   QStringLiteral("  VK1AB@VKFF-0001_20240103.adi: ") + result.logs[2].errorMessage};
    EXPECT_EQ(linesFrom(QStringLiteral("2 error(s)/warning(s) found")),
              (QStringList{QStringLiteral("2 error(s)/warning(s) found")} + view.errMessages + notConverted +
               QStringList{kSep29, QString()}));
    const DialogRequest *summary = dialog(QStringLiteral("Errors in Log Conversion"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->lines.first(), QStringLiteral("There were 2 errors/warnings found during the session."));
    // The first and last logs stored tallies.
    EXPECT_EQ(tallyRows().size(), 2);
}

TEST_F(BatchFixture, ADatabaseErrorLeavesTheBatchAtOnceWithTheErrorListShown)
{
    const QStringList files{putCopy(QStringLiteral("WW4N@K-5490-20210704.adi"), kWw4nFixture),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog())};
    // A connection that is added but never opened is given to the tally sink, so storing the first
    // log's tally throws DbError out of run.
    QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("batch-closed"));
    {
        FirebirdParkPairSource parks(db);
        DatabaseTallySink tally(closed);
        ConversionBatch batch(parks, tally, view, {});
        EXPECT_THROW(batch.run(files), DbError);
    }
    // The block has already destroyed the batch and its sinks. closed is reset so that no
    // QSqlDatabase still holds the connection when removeDatabase runs.
    closed = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("batch-closed"));

    EXPECT_EQ(view.nErrCount, 1); // the missing park of the first log
    // The export was written before the tally store failed.
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("WW4N@KFF-5490_20210704.adi")});
    EXPECT_FALSE(dialogCaptions().contains(QStringLiteral("Errors in Log Conversion")));
    // No log count event: the failure came before the count was updated.
    EXPECT_TRUE(view.only(QStringLiteral("logCount")).isEmpty());
}

// ---- the park-list check before each log

struct ParkCheckCase
{
    const char *label;
    bool checkOnStart;   // brCheckParksOnStart
    bool checkedOK;      // bmCheckedOK at the start
    bool online;
    QList<int> states;   // the check's findings in turn: 1 out of date, 0 current, -1 failed (after the last: failed)
    QList<int> dialogAnswers;
    // Expected numbers of probe calls, park-list check calls, and converted logs.
    int probes;
    int checks;
    int converted;
    BatchEnd end;
    QStringList lines; // the batch's own lines about the check, in order
    friend void PrintTo(const ParkCheckCase &c, std::ostream *os) { *os << c.label; }
};

// The batch fixture plus a case parameter.
class BatchParkCheck : public BatchFixture, public ::testing::WithParamInterface<ParkCheckCase>
{
};

TEST_P(BatchParkCheck, TheListIsCheckedBeforeEachLogUntilOneCheckFindsItCurrent)
{
    const ParkCheckCase &c = GetParam();
    settings().brCheckParksOnStart = c.checkOnStart;
    settings().bmCheckedOK = c.checkedOK;
    settings().srProgramPrefix = QStringLiteral("VK");
    answers[QStringLiteral("Parks List out-of-date")] = c.dialogAnswers;
    int probes = 0;
    QStringList checkedPrefixes;
    QList<int> states = c.states;
    BatchChecks checks;
    // Counts the probe calls and answers with the case's online flag.
    checks.checkOnline = [&] {
        ++probes;
        return c.online;
    };
    checks.checkForParkUpdate = [&](const QString &prefix) {
        checkedPrefixes << prefix;
        // As the real check: only a list found current sets the flag.
        const int state = states.isEmpty() ? -1 : states.takeFirst();
        settings().bmCheckedOK = state == 0;
        // Only out of date (1) makes the check return true; current (0) and failed (-1) both
        // return false.
        return state == 1;
    };
    const QStringList files{put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog("20240101")),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240102.adi"), vkWwffLog("20240102")),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240103.adi"), vkWwffLog("20240103"))};

    const BatchResult result = run(files, checks);

    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.converted(), c.converted);
    EXPECT_EQ(probes, c.probes);
    // c.checks copies of "VK", one for each check.
    EXPECT_EQ(checkedPrefixes, QStringList(c.checks, QStringLiteral("VK")));
    QStringList checkLines;
    // "arks List" matches both "Checking for parks List update" and "Parks List is up-to-date".
    for (const QString &l : log.lines())
        if (l.contains(QStringLiteral("arks List")))
            checkLines << l;
    EXPECT_EQ(checkLines, c.lines);
    int outOfDateDialogs = 0;
    for (const DialogRequest &d : dialogs.dialogs) {
        if (d.caption != QStringLiteral("Parks List out-of-date"))
            continue;
        ++outOfDateDialogs;
        EXPECT_EQ(d.lines, (QStringList{QStringLiteral("The Parks List for: VK"), QStringLiteral("is out of date.      "),
                                        QStringLiteral("Cancel now to update before park conversion.....  ")}));
        EXPECT_EQ(d.type, TMsgDlgType::mtWarning);
        ASSERT_EQ(d.buttons.size(), 2);
        EXPECT_EQ(d.buttons[0].caption, QStringLiteral("OK"));
        EXPECT_EQ(d.buttons[1].caption, QStringLiteral("Cancel"));
        EXPECT_EQ(d.buttons[1].modalResult, ModalResult::mrCancel);
    }
    // One out-of-date question for each scripted answer.
    EXPECT_EQ(outOfDateDialogs, c.dialogAnswers.size());
    // A batch cut short shows no closing message.
    if (c.end != BatchEnd::Completed) {
        EXPECT_TRUE(dialogs.messages.isEmpty());
    }
}

namespace {
const QString kChecking = QStringLiteral("Checking for parks List update");
const QString kUpToDate = QStringLiteral("Parks List is up-to-date");
// Modal results as ints, for the QList<int> of answers.
constexpr int OK = ModalResult::mrOk;
constexpr int Cancel = ModalResult::mrCancel;
} // namespace

// Traced for three logs. With findings 1, 1, 0, two questions are answered OK and the third check
// finds the list current: three probes, three checks. Failed checks print the up-to-date line but
// leave the flag false, so each log checks again. Offline, a probe comes before each log and no
// check follows. With the start-up check on, or the flag already set, there is neither probe nor
// check.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchParkCheck,
    ::testing::Values(
        ParkCheckCase{"OutOfDateTwiceThenCurrent", false, false, true, {1, 1, 0}, {OK, OK}, 3, 3, 3,
                      BatchEnd::Completed, {kChecking, kChecking, kChecking, kUpToDate}},
        ParkCheckCase{"CurrentAtOnceIsNotAskedAgain", false, false, true, {0}, {}, 1, 1, 3, BatchEnd::Completed,
                      {kChecking, kUpToDate}},
        ParkCheckCase{"CancelStopsBeforeTheFirstLog", false, false, true, {1}, {Cancel}, 1, 1, 0,
                      BatchEnd::ParkListCancel, {kChecking}},
        ParkCheckCase{"CancelLaterKeepsTheLogsBefore", false, false, true, {1, 1}, {OK, Cancel}, 2, 2, 1,
                      BatchEnd::ParkListCancel, {kChecking, kChecking}},
        // A failed check answers "not out of date" without finding the list current: asked again.
        ParkCheckCase{"FailedChecksAreRepeated", false, false, true, {}, {}, 3, 3, 3, BatchEnd::Completed,
                      {kChecking, kUpToDate, kChecking, kUpToDate, kChecking, kUpToDate}},
        ParkCheckCase{"OfflineSkipsTheCheckSilently", false, false, false, {}, {}, 3, 0, 3, BatchEnd::Completed, {}},
        ParkCheckCase{"StartUpCheckOnMeansNoCheck", true, false, true, {1}, {}, 0, 0, 3, BatchEnd::Completed, {}},
        ParkCheckCase{"FoundCurrentEarlierInThisRun", false, true, true, {1}, {}, 0, 0, 3, BatchEnd::Completed, {}}),
    [](const ::testing::TestParamInfo<ParkCheckCase> &i) { return std::string(i.param.label); });
