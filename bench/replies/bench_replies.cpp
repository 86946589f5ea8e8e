// Prints the peak memory and the time one reply costs, for replies at the limits of each kind
// the program reads (spot lists of the three services, the WWFF directory) and for the
// hostile replies under the 64 MB transfer cap that used to take gigabytes. Each case runs in
// a child process of its own, which builds its reply and reads it once: the peak is that
// child's (wait4's ru_maxrss; its peak before the read is printed beside it), the time is the
// read alone.
//
// Usage: bench_replies [case name ...]   (default: every case)

#include "platform/JsonReply.h"
#include "reference/WwffDirectory.h"
#include "services/JsonSplit.h"
#include "spotting/SpotFetch.h"
#include "spotting/SpotStore.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Reply sizes are divided by this for the MB figures, while the rusage peaks are divided by 1024
// instead.
constexpr qsizetype kMB = 1024 * 1024;

// Reads the clock on each call and steps back one minute, so every spot built with it carries a
// recent time, not one in the future.
QByteArray spotTime(const char *format)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60).toString(QString::fromLatin1(format)).toLatin1();
}

// A ParksnPeaks spot of the real shape, numbered.
QByteArray pnpSpot(qsizetype i)
{
    // The same number serves as the spot's ID and its callsign suffix, so every spot differs: i =
    // 7 gives actID "7" and callsign VK2P7.
    const QByteArray n = QByteArray::number(i);
    return "{\"actTime\":\"" + spotTime("yyyy-MM-dd hh:mm:ss") + "\",\"actID\":\"" + n +
           "\",\"actSiteID\":\"VKFF-0490\",\"actCallsign\":\"VK2P" + n +
           "\",\"actMode\":\"SSB\",\"actFreq\":\"7.144\",\"actClass\":\"WWFF\",\"altClass\":\"\","
           "\"actLocation\":\"Tomaree National Park\",\"altLocation\":\"\",\"actComments\":\"CQ &amp; QRV\","
           "\"actSpoter\":\"VK2IO\",\"WWFFid\":\"VKFF-0490\"}";
}

// Unlike the ParksnPeaks spot, the ID here is a JSON number and the time uses the T-separated
// format.
QByteArray potaSpot(qsizetype i)
{
    const QByteArray n = QByteArray::number(i);
    return "{\"spotId\":" + n + ",\"activator\":\"VK3P" + n +
           "\",\"frequency\":\"14074.5\",\"mode\":\"FT8\",\"reference\":\"VK-0001\",\"name\":\"A Park\","
           "\"spotTime\":\"" +
           spotTime("yyyy-MM-ddThh:mm:ss") + "\",\"spotter\":\"VK3SPT\",\"comments\":\"QRV\"}";
}

// Date and time go in separate fields, and the calls are lower case.
QByteArray cqgmaSpot(qsizetype i)
{
    return "{\"REF\":\"VKFF-0490\",\"ACTIVATOR\":\"vk4p" + QByteArray::number(i) + "\",\"DATE\":\"" +
           spotTime("yyyyMMdd") + "\",\"TIME\":\"" + spotTime("hhmm") +
           "\",\"MODE\":\"cw\",\"QRG\":\"7032\",\"NAME\":\"A Park\",\"TEXT\":\"QRV\",\"SPOTTER\":\"vk4spt\"}";
}

// Puts `between` only between items, never before the first or after the last, so count 3 gives
// item(0), sep, item(1), sep, item(2), and count 0 gives an empty array.
QByteArray joined(qsizetype count, const std::function<QByteArray(qsizetype)> &item, const QByteArray &between)
{
    QByteArray out;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            out += between;
        out += item(i);
    }
    return out;
}

// Up to `size` bytes of `unit` repeated.
QByteArray filled(qsizetype size, const QByteArray &unit)
{
    // The integer division keeps whole units only, so the result is the largest multiple of the
    // unit not over `size`: size 10 with "{}\n" gives 3 copies, 9 bytes; a size below the unit
    // gives nothing.
    return unit.repeated(size / unit.size());
}

// `name` is matched against the command line, `what` is printed, `make` runs in the child before
// the clock starts, and only `read` is timed.
struct Case
{
    const char *name;
    const char *what;
    std::function<QByteArray()> make;
    // Reads the reply once; says what came of it.
    std::function<QString(const QByteArray &)> read;
};

// Builds a Worker-mode fetcher over a store with a default-constructed database and reports the
// row count, then the fetcher's problems joined by " / ".
QString spotsRead(const QByteArray &reply, const QString &service)
{
    // The worker's parsing of ParksnPeaks and POTA asks the database nothing.
    SpotStore store{QSqlDatabase()};
    SpotFetcher fetcher(SpotFetchSettings{}, store, nullptr, SpotFetchMode::Worker);
    SpotTable table;
    fetcher.addSpots(spotSource(service), reply, table);
    return QStringLiteral("%1 rows; %2").arg(table.count()).arg(fetcher.problems().join(QStringLiteral(" / ")));
}

// A refusal message replaces the counts entirely when the split was refused.
QString splitRead(const JsonObjects &split)
{
    return split.refused.isEmpty()
               ? QStringLiteral("%1 objects, %2 rejected").arg(split.objects.size()).arg(split.rejected)
               : split.refused;
}

// The reply goes to a file because the reader takes a path; the directory and file go when this
// returns. An exception's message becomes the result, so the case still prints its line.
QString wwffRead(const QByteArray &file)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("WWFF_Directory.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return QStringLiteral("cannot write the file");
    f.close();
    try {
        return QStringLiteral("%1 rows").arg(readWwffDirectory(path).size());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// Counts come from kSpotListLimits, while the numbers in the `what` texts are written out by hand,
// not derived from those limits.
std::vector<Case> cases()
{
    const qsizetype objects = kSpotListLimits.objects;
    const qsizetype items = kSpotListLimits.items;
    std::vector<Case> c;
    c.push_back({"pnp-spots", "ParksnPeaks: an array of 50000 real spots",
                 [=] { return "[" + joined(objects, pnpSpot, ",") + "]"; },
                 [](const QByteArray &r) { return spotsRead(r, QStringLiteral("ParksnPeaks")); }});
    c.push_back({"pota-spots", "POTA: an array of 50000 real spots",
                 [=] { return "[" + joined(objects, potaSpot, ", ") + "]"; },
                 [](const QByteArray &r) { return spotsRead(r, QStringLiteral("POTA")); }});
    c.push_back({"cqgma-spots", "CQGMA: 49999 real spots in their object (the splitting)",
                 [=] { return "{\"RCD\":[" + joined(objects - 1, cqgmaSpot, ",") + "]}"; },
                 [](const QByteArray &r) { return splitRead(cqgmaSpotObjects(r)); }});
    c.push_back({"pota-ascending", "POTA: 50000 spots, oldest first",
                 [=] {
                     return "[" +
                            joined(
                                objects,
                                [](qsizetype i) {
                                    QByteArray spot = potaSpot(i);
                                    // Each spot's time is now less 1700 s plus i/30 s, so 30 spots
                                    // share each second and times rise with i: i = 0 gives now -
                                    // 1700 s, i = 49999 gives now - 34 s.
                                    const QByteArray t = QDateTime::currentDateTimeUtc()
                                                             .addSecs(-1700 + i / 30)
                                                             .toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"))
                                                             .toLatin1();
                                    return spot.replace(spotTime("yyyy-MM-ddThh:mm:ss"), t);
                                },
                                ", ") +
                            "]";
                 },
                 [](const QByteArray &r) { return spotsRead(r, QStringLiteral("POTA")); }});
    // The unit is 3 bytes, so objects * 3 bytes hold exactly `objects` lines.
    c.push_back({"pnp-lines", "ParksnPeaks: 50000 lines of {} (read line by line)",
                 [=] { return filled(objects * 3, "{}\n"); },
                 [](const QByteArray &r) { return spotsRead(r, QStringLiteral("ParksnPeaks")); }});
    // Dropping the last 10 bytes removes the closing bracket too, so the array never ends.
    c.push_back({"pota-cut", "POTA: 50000 real spots cut short (read line by line)",
                 [=] { return ("[" + joined(objects, potaSpot, ", ") + "]").chopped(10); },
                 [](const QByteArray &r) { return spotsRead(r, QStringLiteral("POTA")); }});
    // There are (items - 4) copies of "0," plus a final "0", which makes items - 3 values in the
    // one member.
    c.push_back({"pnp-values", "ParksnPeaks: one member of 2000000 values",
                 [=] { return "[{\"actComments\":[" + filled((items - 4) * 2, "0,") + "0]}]"; },
                 [](const QByteArray &r) { return spotsRead(r, QStringLiteral("ParksnPeaks")); }});
    // The object gets items / 2 - 1 members, each named "m" plus its index and set to 0.
    c.push_back({"cqgma-members", "CQGMA: one object of 1000000 members",
                 [=] {
                     return "{" +
                            joined(
                                items / 2 - 1, [](qsizetype i) { return "\"m" + QByteArray::number(i) + "\":0"; },
                                ",") +
                            "}";
                 },
                 [](const QByteArray &r) { return splitRead(cqgmaSpotObjects(r)); }});
    // The count is 4 MB / 12, which is 349525 empty arrays, before the one real spot in "RCD".
    c.push_back({"cqgma-arrays", "CQGMA: 4 MB object of empty arrays, spots last",
                 [] {
                     return "{" +
                            joined(
                                4 * kMB / 12, [](qsizetype i) { return "\"a" + QByteArray::number(i) + "\":[]"; },
                                ",") +
                            ",\"RCD\":[" + cqgmaSpot(0) + "]}";
                 },
                 [](const QByteArray &r) { return splitRead(cqgmaSpotObjects(r)); }});
    // 60 MB keeps these hostile replies below the 64 MB transfer cap, so they reach the reader.
    c.push_back({"hostile-lines", "60 MB of {} lines to ParksnPeaks (refused)", [] { return filled(60 * kMB, "{}\n"); },
                 [](const QByteArray &r) { return spotsRead(r, QStringLiteral("ParksnPeaks")); }});
    c.push_back({"hostile-array", "60 MB array of empty objects to POTA (refused)",
                 [] { return "[" + filled(60 * kMB, "{},") + "{}]"; },
                 [](const QByteArray &r) { return spotsRead(r, QStringLiteral("POTA")); }});
    c.push_back({"hostile-cqgma", "60 MB object of empty arrays to CQGMA (refused)",
                 [] {
                     // Keys repeat because of i % 100000: 60 * kMB / 12 gives 5242880 entries, so
                     // each key appears about 52 times.
                     return "{" +
                            joined(
                                60 * kMB / 12,
                                [](qsizetype i) { return "\"a" + QByteArray::number(i % 100000) + "\":[]"; }, ",") +
                            "}";
                 },
                 [](const QByteArray &r) { return splitRead(cqgmaSpotObjects(r)); }});
    // The name and "IUCN II" are quoted, so the reader must handle a comma inside a field; the
    // last row also ends in a newline.
    c.push_back({"wwff-rows", "WWFF directory: 200000 rows of 26 fields",
                 [] {
                     return joined(
                                200000,
                                [](qsizetype i) {
                                    return "VKFF-" + QByteArray::number(i) + ",active,\"Park, " +
                                           QByteArray::number(i) +
                                           "\",VKFF,VK,AU-VIC,-,OC,-,QF22,-36.9,147.1,\"IUCN "
                                           "II\",0000-00-00,0000-00-00,-,-,-,0,,-,"
                                           "Australia,-,150,0,";
                                },
                                "\n") +
                            "\n";
                 },
                 wwffRead});
    // Each line is 9999 commas plus a newline, which is 10000 bytes and 10000 fields, so 60 MB
    // gives 6291 whole lines.
    c.push_back({"wwff-fields", "WWFF directory: 60 MB of lines of 10000 fields",
                 [] { return filled(60 * kMB, QByteArray(9999, ',') + "\n"); }, wwffRead});
    // A single line of 62914560 commas with no newline.
    c.push_back({"wwff-commas", "WWFF directory: 60 MB of commas (one bad line)", [] { return filled(60 * kMB, ","); },
                 wwffRead});
    // The quote opened after "a," is never closed, so everything after it, newlines included, lies
    // inside one field.
    c.push_back({"wwff-quote", "WWFF directory: 60 MB after a quote never closed",
                 [] { return "a,\"" + filled(60 * kMB, "x,y\n"); }, wwffRead});
    return c;
}

// Runs one case in a child; prints its line.
void run(const Case &c)
{
    // The child's result line comes back through this pipe and the child's peak through wait4.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        // The reply is made in the child, so its memory counts only toward that child's peak, not
        // toward the parent or later cases.
        const QByteArray reply = c.make();
        rusage made{};
        // This is the peak before the read, printed in brackets beside the whole-life peak.
        getrusage(RUSAGE_SELF, &made);
        QElapsedTimer timer;
        timer.start();
        const QString result = c.read(reply);
        const QByteArray line = QStringLiteral("(%1 MB before the read)  %2 MB reply, %3 ms: %4")
                                    .arg(made.ru_maxrss / 1024)
                                    .arg(double(reply.size()) / kMB, 0, 'f', 1)
                                    .arg(timer.elapsed())
                                    .arg(result.left(120))
                                    .toUtf8();
        // _exit skips atexit handlers and static destructors; the line has already been written
        // unbuffered to the pipe.
        [[maybe_unused]] const ssize_t n = write(pipeEnds[1], line.constData(), size_t(line.size()));
        _exit(0);
    }
    // The parent must close its write end, or read below would never see end-of-file after the
    // child exits.
    close(pipeEnds[1]);
    QByteArray line;
    char buffer[512];
    // Reads until end-of-file, which comes when the child's write end closes at its exit.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    // The rusage from wait4 is the child's whole life, the making of the reply included.
    wait4(pid, &status, 0, &usage);
    // A child that crashed or was killed leaves the line empty and gets the failure note.
    std::printf("%-14s %-52s peak %6ld MB  %s%s\n", c.name, c.what, usage.ru_maxrss / 1024, line.constData(),
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  (the child failed)");
    // Flushing makes each line appear as its case ends.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    std::printf("One read of each reply, each in a child process (peak = the child's maximum resident size,\n"
                "the reply itself and the making of it included; the peak before the read in brackets).\n");
    for (const Case &c : cases()) {
        // With no arguments every case runs; otherwise a case runs when any argument equals its
        // name. Cases run in the order cases() lists them, and unknown names print nothing.
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], c.name) == 0;
        if (wanted)
            run(c);
    }
    return 0;
}
