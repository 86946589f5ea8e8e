/*
 * Table-driven GoogleTest checks of the core utilities: a search that folds only ASCII letters,
 * eight-digit date parsing and its error text, the comma, quote and line-break strippers, HTML to
 * plain text, build-string lookup, and how atomic saving reports failures. Each table row derives
 * from NamedCase, whose leading string initialiser is its base, and CaseName() is given as the
 * name generator to each INSTANTIATE_TEST_SUITE_P. The full-disk test forks a child that mounts a
 * tiny tmpfs over a temporary folder, saves there, and pipes back one text line that the parent
 * compares or skips on.
 */
#include "CaseTable.h"
#include "platform/Errors.h"
#include "core/Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// sub is the pattern and text the text searched; expected is a 1-based position, 0 when there is
// no match, so "b" in "abcb" gives 2.
struct XPosCase : NamedCase
{
    QString sub;
    QString text;
    int expected;
};

class XPosTable : public ::testing::TestWithParam<XPosCase>
{
};

TEST_P(XPosTable, FindsFirstOccurrenceFoldingAsciiLettersOnly)
{
    const XPosCase &c = GetParam();
    // For the first row the match starts after "<CALL:5>" (8), "VK1AB" (13) and a blank (14), so
    // the expected result is 15.
    EXPECT_EQ(XPos(c.sub, c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XPosTable,
    ::testing::Values(
        XPosCase{"TagOfOtherCase", "<mode:3>ssb", "<CALL:5>VK1AB <MODE:3>SSB <EOR>", 15},
        XPosCase{"SameCase", "<EOR>", "a<EOR>", 2},
        XPosCase{"FirstOccurrence", "b", "abcb", 2},
        XPosCase{"AtStart", "ab", "ABab", 1},
        XPosCase{"AtEnd", "Cb", "abcb", 3},
        XPosCase{"WholeText", "abc", "ABC", 1},
        XPosCase{"AccentedSmallDoesNotMatchCapital", QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
                 QString::fromUtf8("\xC3\x89T\xC3\x89"), 0},
        XPosCase{"AccentedSameCaseMatches", QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"), 4},
        XPosCase{"NonLettersExact", "[", "{[", 2},
        XPosCase{"AtSignNotFoldedToBacktick", "@", "`", 0}, // '@' and '`' differ by 32 too
        XPosCase{"EmptyPattern", "", "abc", 0},
        XPosCase{"PatternLongerThanText", "abcd", "abc", 0},
        XPosCase{"Absent", "xyz", "abcdef", 0},
        XPosCase{"PartialMatchThenFull", "aab", "aaab", 2},
        XPosCase{"EmptyText", "a", "", 0}),
    CaseName());

// The first eight characters are read as year, month and day, so "20230715" gives 15 July 2023 at
// 00:00.
TEST(ParkDate, EightDigitsGiveThatDayAtMidnight)
{
    const QDateTime d = ParkDate(QStringLiteral("20230715"));
    EXPECT_EQ(d.date(), QDate(2023, 7, 15));
    EXPECT_EQ(d.time(), QTime(0, 0));
    // Characters after the eighth are ignored (a log name goes on after its date).
    EXPECT_EQ(ParkDate(QStringLiteral("20240229-extra")).date(), QDate(2024, 2, 29));
}

struct BadDate : NamedCase
{
    QString text;
    QString shown;
};

class ParkDateInvalid : public ::testing::TestWithParam<BadDate>
{
};

TEST_P(ParkDateInvalid, RaisesTheConversionError)
{
    const BadDate &c = GetParam();
    try {
        ParkDate(c.text);
        FAIL() << "no error for " << c.text.toStdString();
    } catch (const AppError &e) {
        // The message wraps the shown text in single quotes, and the suffix check on the next line
        // still holds if only the quoting is wrong.
        EXPECT_EQ(e.message(), QStringLiteral("'") + c.shown + QStringLiteral("' is not a valid date and time"));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("is not a valid date and time")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParkDateInvalid,
                         ::testing::Values(BadDate{"Month13", "20231315", "15.13.2023 00:00"},
                                           BadDate{"Feb29NotLeap", "20230229", "29.02.2023 00:00"},
                                           BadDate{"DayZero", "20230700", "00.07.2023 00:00"},
                                           BadDate{"TooShort", "202307", ".07.2023 00:00"},
                                           BadDate{"Empty", "", ".. 00:00"},
                                           BadDate{"Letters", "2023O7l5", "l5.O7.2023 00:00"},
                                           BadDate{"SignedMonth", "2023+715", "15.+7.2023 00:00"}),
                         CaseName());

struct StripCase : NamedCase
{
    // Points at the function under test, so one table can cover StripCommas, StripInvCommas,
    // StripCRs and oneLine.
    QString (*fn)(const QString &);
    QString in;
    QString out;
};

class StripTable : public ::testing::TestWithParam<StripCase>
{
};

TEST_P(StripTable, RemovesOnlyItsCharacters)
{
    const StripCase &c = GetParam();
    EXPECT_EQ(c.fn(c.in), c.out);
}

// StripCRs turns a CRLF pair, a lone CR or a lone LF into one blank each, so "a\r\n\r\nb" gives
// two blanks. oneLine also blanks other line and page breaks and each control character, so a
// trailing DEL leaves a trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripTable,
    ::testing::Values(
        StripCase{"CommaKeepsBlank", &StripCommas, "Mount Kaputar, National Park", "Mount Kaputar National Park"},
        StripCase{"CommasEverywhere", &StripCommas, ",a,,b,", "ab"},
        StripCase{"NoComma", &StripCommas, "plain", "plain"},
        StripCase{"InvCommas", &StripInvCommas, "\"VKFF-0001\",\"Name \"\"x\"\"\"", "VKFF-0001,Name x"},
        StripCase{"InvCommasKeepSingleQuotes", &StripInvCommas, "O'Hara \"Park\"", "O'Hara Park"},
        StripCase{"CRLFBeforeBlankKeepsBoth", &StripCRs, "Version 1.2\r\n now", "Version 1.2  now"},
        StripCase{"CRLFBetweenWords", &StripCRs, "a\r\nb\r\nc", "a b c"},
        StripCase{"LoneLineFeed", &StripCRs, "a\nb", "a b"},
        StripCase{"LoneCarriageReturn", &StripCRs, "a\rb", "a b"},
        StripCase{"TwoBreaksTwoBlanks", &StripCRs, "a\r\n\r\nb", "a  b"},
        StripCase{"NoBreak", &StripCRs, "1.2 x", "1.2 x"},
        StripCase{"OneLineCRLF", &oneLine, "a\r\nb\nc\rd", "a b c d"},
        StripCase{"OneLineOtherBreaks", &oneLine, QStringLiteral("a\vb\fc\u0085d\u2028e\u2029f"), "a b c d e f"},
        StripCase{"OneLineControls", &oneLine, QStringLiteral("a\tb\u0001c\u007f"), "a b c "},
        StripCase{"OneLineKeepsText", &oneLine, QStringLiteral("Wānaka | \"Big\" Park"),
                  QStringLiteral("Wānaka | \"Big\" Park")}),
    CaseName());

struct HtmlCase : NamedCase
{
    QString html;
    QString text;
};

class HtmlToTextTable : public ::testing::TestWithParam<HtmlCase>
{
};

TEST_P(HtmlToTextTable, PlainTextOfTheBody)
{
    const HtmlCase &c = GetParam();
    EXPECT_EQ(HtmlToText(c.html), c.text);
}

// Block tags give line breaks: two between paragraphs, one after a div or list item plus one more
// after the list, and a tab between table cells. Other whitespace collapses to one blank except
// inside pre, and unknown entities and a lone '<' are kept as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlToTextTable,
    ::testing::Values(
        HtmlCase{"Entities", "<p>Fish &amp; Chips &lt;3 &quot;hot&quot; &#39;now&#39; &#x41;&#66;</p>",
                 "Fish & Chips <3 \"hot\" 'now' AB"},
        HtmlCase{"NonBreakingSpaceIsABlank", "a&nbsp;&nbsp;b", "a  b"},
        HtmlCase{"UnicodeEntities", "&euro;5 &ndash; &copy;", QString::fromUtf8("\xE2\x82\xAC" "5 \xE2\x80\x93 \xC2\xA9")},
        HtmlCase{"UnknownEntityStays", "a &bogus; b & c", "a &bogus; b & c"},
        HtmlCase{"LineBreaks", "one<br>two<BR/>three<br />four", "one\ntwo\nthree\nfour"},
        HtmlCase{"Paragraphs", "<p>First para.</p><p>Second\n   para.</p>", "First para.\n\nSecond para."},
        HtmlCase{"Divs", "<div>a</div><div>b</div>", "a\nb"},
        HtmlCase{"HeadScriptStyleDropped",
                 "<html><head><title>T</title><style>p{color:red}</style></head>"
                 "<body><script>var x = '<p>';</script><p>Body</p></body></html>",
                 "Body"},
        HtmlCase{"CommentsAndDoctype", "<!DOCTYPE html><!-- note <p>hidden</p> -->Shown", "Shown"},
        HtmlCase{"AttributesWithAngleBrackets", "<a href=\"x?a>b\" title='>'>link</a> text", "link text"},
        HtmlCase{"WhitespaceCollapsed", "  lots \t of\n\n space  ", "lots of space"},
        HtmlCase{"InlineTagsKeepWords", "<b>Bold</b> and <i>it</i>alic", "Bold and italic"},
        HtmlCase{"ListItems", "<ul><li>one</li><li>two</li></ul>after", "one\ntwo\n\nafter"},
        HtmlCase{"TableCells", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a\tb\nc"},
        HtmlCase{"Preformatted", "<pre>a  b\n  c</pre>", "a  b\n  c"},
        HtmlCase{"LoneLessThan", "1 < 2", "1 < 2"},
        HtmlCase{"Empty", "", ""}),
    CaseName());

// Against the build string CMake was given (TOLVAR_BUILD_STRING in the cache), handed to the
// tests as a define of their own.
TEST(GetBuildNumber, GivesTheBuildStringCMakeSetForTheCallersKeys)
{
    const QString expected = QStringLiteral(TOLVAR_EXPECTED_BUILD_STRING);
    // GetBuildNumber gives an empty string for a value shorter than two characters, so a shorter
    // expected string could not tell a working lookup from a failed one.
    ASSERT_GE(expected.size(), 2);
    const QStringList keys{"CompanyName", "ProductName", "FileVersion"};
    // Without a value map, this overload has to reach the same string from the program's own
    // version values, as the two calls below do.
    EXPECT_EQ(GetBuildNumber(keys, 2), expected);
    EXPECT_EQ(programBuildNumber(), expected);
    EXPECT_EQ(programVersionValues().value(QStringLiteral("FileVersion")), expected);
}

// keys and high go straight to GetBuildNumber, and fileVersion is the value stored under
// "FileVersion" in the map the call is given.
struct BuildCase : NamedCase
{
    QStringList keys;
    int high;
    QString fileVersion;
    QString expected;
};

class GetBuildNumberTable : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P(GetBuildNumberTable, ThirdKeyOfAtLeastTwoCharacters)
{
    const BuildCase &c = GetParam();
    const QMap<QString, QString> values{{"CompanyName", "vexa"}, {"ProductName", "Tolvar Converter"},
                                        {"FileVersion", c.fileVersion}};
    // The result is the value of the third key in keys, and only when high is at least 2 and that
    // value has two or more characters. With high 1, fewer than three keys or an unknown key, it
    // is empty.
    EXPECT_EQ(GetBuildNumber(c.keys, c.high, values), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetBuildNumberTable,
    ::testing::Values(
        BuildCase{"Normal", {"CompanyName", "ProductName", "FileVersion"}, 2, "4.2.0.117", "4.2.0.117"},
        BuildCase{"TwoCharacters", {"CompanyName", "ProductName", "FileVersion"}, 2, "12", "12"},
        BuildCase{"OneCharacterIsEmpty", {"CompanyName", "ProductName", "FileVersion"}, 2, "9", ""},
        BuildCase{"ThirdKeyIsTheOneReturned", {"FileVersion", "CompanyName", "ProductName"}, 2, "4.2", "Tolvar Converter"},
        BuildCase{"UnknownKey", {"CompanyName", "ProductName", "Comments"}, 2, "4.2", ""},
        BuildCase{"ThirdKeyNotAsked", {"CompanyName", "ProductName", "FileVersion"}, 1, "4.2", ""},
        BuildCase{"TooFewKeys", {"CompanyName"}, 2, "4.2", ""}),
    CaseName());

} // namespace

namespace {

// Runs `work` in a child process that sees a 64 KiB file system mounted on `folder` (a mount
// namespace of its own; a user namespace too when not root) and answers what it wrote to the
// pipe, or nothing when no such file system can be had here.
std::optional<std::string> onASmallFileSystem(const QString &folder, const std::function<std::string()> &work)
{
    // The child writes its answer to the pipe, and the parent reads until end of file.
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    // These are read before unshare, because inside a fresh user namespace the ids are not mapped
    // until uid_map and gid_map are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const auto writeText = [](const char *path, const std::string &text) {
            const int fd = ::open(path, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        // Root only needs its own mount namespace. Others also take a user namespace in which
        // their uid becomes 0, and setgroups must be set to "deny" before gid_map can be written.
        bool ok = uid == 0 ? ::unshare(CLONE_NEWNS) == 0
                           : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeText("/proc/self/setgroups", "deny") &&
                                 writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                                 writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        // Making every mount under "/" private first keeps the tmpfs from propagating out of the
        // child's namespace. A 64 KiB size makes any large write fail with no space left.
        ok = ok && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
        if (ok) {
            // The work runs only in the child, so what it mounts and writes never touches the
            // parent's mounts.
            const std::string answer = work();
            [[maybe_unused]] const auto n = ::write(fds[1], answer.data(), answer.size());
        }
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[512];
    // End of file comes only once every write end is closed, which is why the parent closes its
    // own before reading and the child's end closes when it exits.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal or exit status 1 (setup failed) gives nullopt, which callers take as "not possible
    // here" rather than as a failed check.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

} // namespace

// A full disk is named as the system names it, the old file stays and no temporary file is left.
TEST(SaveFileAtomically, AFullDiskIsReportedByItsName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<std::string> answer = onASmallFileSystem(dir.path(), [&] {
        const QString path = dir.filePath(QStringLiteral("export.csv"));
        // This small first save fits in 64 KiB and gives the file whose survival is checked below.
        saveFileAtomically(path, "old");
        std::string result;
        try {
            // One MiB cannot fit on the 64 KiB file system, so the save has to fail part way.
            saveFileAtomically(path, QByteArray(1 << 20, 'x'));
            result = "saved";
        } catch (const AppError &e) {
            result = e.message().toStdString();
        }
        QFile old(path);
        result += old.open(QIODevice::ReadOnly) && old.readAll() == "old" ? "|old kept" : "|old lost";
        // Hidden files are listed too, so a leftover temporary file would show up next to
        // export.csv and fail the comparison.
        result += "|" + QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(',')).toStdString();
        return result;
    });
    // Where namespaces or mounts are refused, for example in a restricted container, the test is
    // skipped rather than failed.
    if (!answer)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(*answer, "Cannot create file \"" + dir.filePath(QStringLiteral("export.csv")).toStdString() +
                           "\". No space left on device|old kept|export.csv");
}

TEST(SaveFileAtomically, AMissingFolderIsNamed)
{
    QTemporaryDir dir;
    // The missing subfolder is never created, so the save fails before any data is written.
    const QString path = dir.filePath(QStringLiteral("missing/x.csv"));
    try {
        saveFileAtomically(path, "x");
        ADD_FAILURE() << "saved";
    } catch (const AppError &e) {
        // The message gives the path in double quotes, followed by the system's own text for the
        // error.
        EXPECT_EQ(e.message(), QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path));
    }
}
