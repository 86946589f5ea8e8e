/*
 * Tests of normaliseForeignLog, which recognises logs written by certain other logging programs
 * and rewrites them in place so the converter can read them. The Normaliser fixture surveys a log
 * first and passes that survey in, so each call sees the file as it stands on disk. It returns the
 * programs it recognised, or an empty list when it left the file alone. The tests check the
 * rewritten bytes, that a second pass changes nothing, the activity-log lines, that the file's
 * times and permissions are kept, and that a converted log keeps all of its records.
 */
#include "CaseTable.h"
#include "conversion/AdifScanner.h"
#include "ConversionTestSupport.h"
#include "conversion/LogConverter.h"
#include "conversion/LogNormaliser.h"

#include <QBuffer>
#include <QFileInfo>
#include <QThread>

namespace {
// 29 dashes, the separator line that wraps each activity-log message.
const QString sep(29, QLatin1Char('-'));

// Counts records with a closing end-of-record marker; a record cut off at the end of the data is
// not counted.
int recordsIn(const QByteArray &bytes)
{
    // QBuffer needs a non-const QByteArray pointer, so the const input is copied first.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    AdifScanner scanner(buf);
    AdifSegment seg;
    int n = 0;
    while (scanner.next(seg))
        if (seg.kind == AdifSegmentKind::Record && seg.terminated)
            ++n;
    return n;
}

// Turns every LF into CR LF, giving CR LF line ends for a fixture stored with LF ends.
QByteArray withCrLf(QByteArray lf)
{
    return lf.replace("\n", "\r\n");
}
} // namespace

class Normaliser : public ConversionFixture
{
protected:
    // The integer is passed through to normaliseForeignLog unchanged; the survey is taken just
    // before the call.
    QList<ForeignProgram> normalise(const QString &path, int code)
    {
        return normaliseForeignLog(path, code, surveyLog(path));
    }
};

// Worked count: the 438 records survive the rewrite and the conversion, and the mode counts add up
// to them (251 + 133 + 54 = 438).
TEST_F(Normaliser, N3fjpLinesAreJoinedOnceAndEveryRecordSurvives)
{
    const QByteArray crlf = withCrLf(readAll(adifData(QStringLiteral("farmergreg-adif/N3FJP-AClogAdif.adi"))));
    const QString path = putInput(QStringLiteral("W8ABC@K-0001-20220602.adi"), crlf);

    EXPECT_EQ(normalise(path, 4), QList<ForeignProgram>{ForeignProgram::N3FJP});
    QByteArray expected = crlf;
    // Each CR LF directly before a tag becomes one space, which joins every field onto its
    // record's line.
    expected.replace("\r\n<", " <");
    const QByteArray once = readAll(path);
    EXPECT_EQ(once, expected);
    EXPECT_EQ(recordsIn(once), 438);
    EXPECT_EQ(log.lines(), (QStringList{sep, QStringLiteral("N3FJP's ACLog log file re-written in compatible format (CRLFs)"), sep}));

    // A second pass must find nothing left to join and write the same bytes.
    normalise(path, 4);
    EXPECT_EQ(readAll(path), once); // nothing more to join

    // The conversion of the normalised log keeps all of its records.
    FakeParkSource parks({{"KFF-0001", "K-0001", "One"}});
    LogConverter converter(parks, tally, errors, observer);
    const ConversionResult r = converter.convert(path, settings);
    ASSERT_EQ(r.outcome, ConversionOutcome::Converted);
    EXPECT_EQ(recordsIn(readAll(r.outputPath)), 438);
    EXPECT_EQ(r.counts.total, 438);
    EXPECT_EQ(r.counts.cw, 251);
    EXPECT_EQ(r.counts.ssb, 133);
    EXPECT_EQ(r.counts.digi, 54);
}

// The notes field is 7 bytes long ("a", LF, "<b>", LF, "c"), so its LFs belong to the value and
// must stay; only breaks outside values are replaced.
TEST_F(Normaliser, LineBreaksInsideValuesStay)
{
    const QString path = putInput(QStringLiteral("K1AB@K-0001-20230101.adi"),
                                  "\xEF\xBB\xBFHAMRS export\n<programid:5:S>HAMRS\n<eoh>\n\n<call:4>K1AB\n<notes:7>a\n<b>\nc\n<eor>\n");
    EXPECT_EQ(normalise(path, 4), QList<ForeignProgram>{ForeignProgram::HAMRS});
    // No byte-order mark; lines joined and ended CR LF only between fields.
    EXPECT_EQ(readAll(path), QByteArray("HAMRS export <programid:5:S>HAMRS <eoh>\r\n <call:4>K1AB <notes:7>a\n<b>\nc <eor>\r\n"));
    const QByteArray once = readAll(path);
    normalise(path, 4);
    EXPECT_EQ(readAll(path), once); // line ends stay CR LF
}

// Both programs join the fields with spaces and leave the 0xE9 byte as it was, so the declared
// length of 4 still matches the value.
TEST_F(Normaliser, RewrittenLogsKeepTheirBytesAndHamrsDropsTheCrOfACrLfBeforeATag)
{
    // Latin-1 text stays Latin-1 (its lengths stay true); a CR LF before "<" leaves no stray CR.
    const QString hamrs = putInput(QStringLiteral("K1AB@K-0001-20230102.adi"),
                                   "HAMRS\r\n<programid:5>HAMRS\r\n<eoh>\r\n<call:4>K1AB\r\n<notes:4>Caf\xE9\r\n<eor>\r\n");
    EXPECT_EQ(normalise(hamrs, 4), QList<ForeignProgram>{ForeignProgram::HAMRS});
    EXPECT_EQ(readAll(hamrs), QByteArray("HAMRS <programid:5>HAMRS <eoh> <call:4>K1AB <notes:4>Caf\xE9 <eor>\r\n"));

    const QString n3fjp = putInput(QStringLiteral("K1AB@K-0001-20230103.adi"),
                                   "<PROGRAMID:27>N3FJP's Amateur Contact Log\r\n<EOH>\r\n<CALL:4>K1AB\r\n<NOTES:4>Caf\xE9\r\n<EOR>\r\n");
    EXPECT_EQ(normalise(n3fjp, 4), QList<ForeignProgram>{ForeignProgram::N3FJP});
    EXPECT_EQ(readAll(n3fjp), QByteArray("<PROGRAMID:27>N3FJP's Amateur Contact Log <EOH> <CALL:4>K1AB <NOTES:4>Caf\xE9 <EOR>\r\n"));
}

// The program marker is still recognised with a type letter and a zero-padded length, and the text
// before the first tag is kept.
TEST_F(Normaliser, MarkersWithTypeLetterOrLeadingZeros)
{
    const QString path = putInput(QStringLiteral("a.adi"), "x<PROGRAMID:027:S>N3FJP's Amateur Contact Log\r\n<EOH>\r\n<CALL:3>K1X\r\n<EOR>\r\n");
    EXPECT_EQ(normalise(path, 1), QList<ForeignProgram>{ForeignProgram::N3FJP});
    EXPECT_EQ(readAll(path), QByteArray("x<PROGRAMID:027:S>N3FJP's Amateur Contact Log <EOH> <CALL:3>K1X <EOR>\r\n"));
}

// file is a path under the ADIF test data; code is the integer passed to the normaliser.
struct UntouchedCase : NamedCase
{
    const char *file;
    int code;
};

class NormaliserUntouched : public Normaliser, public ::testing::WithParamInterface<UntouchedCase>
{
};

// The modification time is set three days back, so even a rewrite that wrote the same bytes would
// show up as a newer time.
TEST_P(NormaliserUntouched, LeavesTheFileAsItWas)
{
    const QByteArray bytes = readAll(adifData(QString::fromLatin1(GetParam().file)));
    const QString path = putInput(QStringLiteral("log.adi"), bytes);
    QFile f(path);
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    f.close();

    EXPECT_TRUE(normalise(path, GetParam().code).isEmpty());
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    EXPECT_TRUE(log.lines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliserUntouched,
    ::testing::Values(UntouchedCase{"N1mmOfAKPark", "mattmelling-pyadiflib-extracted/N1MM-1.0.10386_G4IYT_DX.adi", 3},
                      UntouchedCase{"N1mmOfAZlPark", "M0LTE-AdifLib-extracted/N1MM-1.0.9700_M0LTE_CQWWSSB.adi", 10},
                      UntouchedCase{"HamrsToPota", "urbancamo-adif-processor/20m,-POTA-@-K-1980-06.21.21.adi", 1},
                      UntouchedCase{"NoMarker", "wsjtx/wsjtx-2.6.1_KK7KNB_wsjtx_log.adi", 2}),
    CaseName());

// Both replacements keep each field's length (9 and 4 bytes), so the record stays valid; no
// SIG_INFO field is added.
TEST_F(Normaliser, N1mmWithoutCommentsGetsNoParkToPark)
{
    const QByteArray bytes = readAll(adifData(QStringLiteral("M0LTE-AdifLib-extracted/N1MM-1.0.9700_M0LTE_CQWWSSB.adi")));
    const QString path = putInput(QStringLiteral("M0LTE@VK-0001-20221029.adi"), bytes);
    EXPECT_EQ(normalise(path, 2), QList<ForeignProgram>{ForeignProgram::N1MM});
    QByteArray expected = bytes;
    expected.replace("<CONTEST_ID:9>CQ-WW-SSB", "<MY_SIG_INFO:9>CQ-WW-SSB");
    expected.replace("<APP_N1MM_ISORIGINAL:4>True", "<MY_SIG:4>POTA");
    EXPECT_EQ(readAll(path), expected);
    EXPECT_FALSE(readAll(path).contains("<SIG_INFO"));
}

// The device factory wraps the real output in a FailingDevice, so the rewrite throws partway
// through.
TEST_F(Normaliser, AFailedRewriteLeavesTheFileAndItsPermissions)
{
    const QByteArray crlf = withCrLf(readAll(adifData(QStringLiteral("farmergreg-adif/N3FJP-AClogAdif.adi"))));
    const QString path = putInput(QStringLiteral("W8ABC@K-0001-20220602.adi"), crlf);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const LogSurvey survey = surveyLog(path);
    EXPECT_THROW(normaliseForeignLog(path, 4, survey, [](QIODevice &t) { return std::make_unique<FailingDevice>(t, 5000); }),
                 AppError);
    EXPECT_EQ(readAll(path), crlf);
    // Hidden files are listed too, so a leftover temporary file next to the log would make the
    // list longer.
    EXPECT_EQ(QDir(inDir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("W8ABC@K-0001-20220602.adi")});

    normaliseForeignLog(path, 4, survey);
    // The user flags appear because Qt reports the current user's access, and the test process
    // owns the file.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser | QFileDevice::ReadGroup);
}
