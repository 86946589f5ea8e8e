// Prints, side by side, how fast the conversion engine rewrites a generated
// 100 MB WWFF log (a) without and (b) with 10% park-to-park contacts, against
// sed making three fixed substitutions on the same file, and the engine's peak
// memory for a 10 MB and a 100 MB log (measured in a child process), and the floor: the log
// read and written back unchanged the way the engine writes. Goals: the
// engine at least 3 times as fast as sed for (a) and twice for (b), peak memory flat.
//
// Usage: bench_conversion [work folder]   (default: a temporary folder)
//        bench_conversion --convert [--enhance] [--quiet] <export folder> <log>...
//          converts the logs against the benchmark's parks (placeholder pairs on) and writes
//          the activity log beside the converted logs: compare-output.sh compares two builds.
//        bench_conversion --generate <log> <bytes> <park-to-park percent>

#include "core/ActivityLog.h"
#include "database/DbCreate.h"
#include "core/DialogService.h"
#include "conversion/LogConverter.h"
#include "conversion/FirebirdParkPairSource.h"
#include "SeamFakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <sys/resource.h>

namespace {

constexpr int kParks = 2000;
constexpr int kRounds = 5;

class FileLog : public ActivityLog
{
public:
    explicit FileLog(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Append))
            qFatal("cannot write %s", qPrintable(path));
    }
    void append(const QString &line) override { m_file.write(line.toUtf8() + '\n'); }
    using ActivityLog::append;

private:
    QFile m_file;
};

class DiscardLog : public ActivityLog
{
public:
    void append(const QString &) override {}
    bool discardsLines() const override { return true; }
    using ActivityLog::append;
};

class NoTally : public TallySink
{
public:
    void SaveToTally(const TallyRow &) override {}
};

QString wwff(int n)
{
    return QStringLiteral("VKFF-%1").arg(n, 4, 10, QLatin1Char('0'));
}

// A WWFF activation of VKFF-0001 as port-a-log style loggers write it: one record per line.
void generateLog(const QString &path, qint64 bytes, int p2pPercent)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QRandomGenerator rng(42);
    static const char *const modes[] = {"SSB", "CW", "FM", "FT8", "MFSK", "RTTY"};
    QByteArray out = "Generated for the conversion benchmark\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:5>bench <EOH>\r\n";
    qint64 written = 0;
    int i = 0;
    while (written + out.size() < bytes) {
        const QByteArray call = "VK" + QByteArray::number(1 + i % 8) + "AB" + QByteArray(1, char('A' + i % 26));
        const char *mode = modes[rng.bounded(6)];
        QByteArray rec = " <STATION_CALLSIGN:5>VK1AB <CALL:" + QByteArray::number(call.size()) + ">" + call +
                         " <QSO_DATE:8>20230715 <TIME_ON:4>" + QByteArray::number(1000 + i % 1000) + " <BAND:3>40m <FREQ:5>7.144" +
                         " <MODE:" + QByteArray::number(qstrlen(mode)) + ">" + mode +
                         " <RST_SENT:2>59 <RST_RCVD:2>57 <MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001";
        if (int(rng.bounded(100)) < p2pPercent)
            rec += " <SIG:4>WWFF <SIG_INFO:9>" + wwff(2 + int(rng.bounded(kParks - 1))).toLatin1();
        rec += " <OPERATOR:5>VK1AB <EOR>\r\n";
        out += rec;
        ++i;
        if (out.size() > (1 << 20)) {
            f.write(out);
            written += out.size();
            out.clear();
        }
    }
    f.write(out);
}

void fillParks(const QSqlDatabase &db)
{
    QSqlDatabase conn = db;
    runInTransaction(conn, [&] {
        DbQuery q(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, PACTIVE) "
                                       "VALUES (:ID, 'VK', :WWFFID, :POTAID, :PNAME, 'N')"));
        for (int n = 1; n <= kParks; ++n) {
            q.bind(QStringLiteral("ID"), n)
                .bind(QStringLiteral("WWFFID"), wwff(n))
                .bind(QStringLiteral("POTAID"), QStringLiteral("VK-%1").arg(n, 4, 10, QLatin1Char('0')))
                .bind(QStringLiteral("PNAME"), QStringLiteral("Park number %1").arg(n));
            q.exec();
        }
    });
}

// Wall time and the processor time (user + system) it took.
struct Run
{
    double seconds = 0;
    double cpu = 0;
    ContactCounts counts;
};

double cpuSeconds(int who)
{
    rusage r{};
    getrusage(who, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

Run convertOnce(const QSqlDatabase &db, const QString &input, const QString &exportDir)
{
    DiscardLog log;
    setActivityLog(&log);
    ScriptedDialogs answers; // OK to every question
    setDialogPresenter(&answers);
    FirebirdParkPairSource parks(db);
    NoTally tally;
    ErrorList errors;
    ConversionObserver observer; // no pauses
    LogConverter converter(parks, tally, errors, observer);
    ConversionSettings settings;
    settings.brPromptReview = false;
    settings.srExportDir = exportDir;
    QElapsedTimer t;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    t.start();
    const ConversionResult r = converter.convert(input, settings);
    Run run;
    run.seconds = t.nsecsElapsed() / 1e9;
    run.cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    run.counts = r.counts;
    setActivityLog(nullptr);
    setDialogPresenter(nullptr);
    if (r.outcome != ConversionOutcome::Converted)
        qFatal("conversion failed: %s", qPrintable(r.errorMessage));
    return run;
}

Run sedOnce(const QString &input, const QString &output)
{
    QProcess sed;
    sed.setStandardOutputFile(output);
    QElapsedTimer t;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    t.start();
    sed.start(QStringLiteral("sed"), {QStringLiteral("-e"), QStringLiteral("s/<MY_SIG:4>WWFF/<MY_SIG:4>POTA/g"), QStringLiteral("-e"),
                                      QStringLiteral("s/<SIG:4>WWFF/<SIG:4>POTA/g"), QStringLiteral("-e"),
                                      QStringLiteral("s/<MY_SIG_INFO:9>VKFF-0001/<MY_SIG_INFO:7>VK-0001/g"), input});
    if (!sed.waitForFinished(-1) || sed.exitCode() != 0)
        qFatal("sed failed");
    Run run;
    run.seconds = t.nsecsElapsed() / 1e9;
    run.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return run;
}

// The bytes the engine cannot avoid moving: the log read and written again, through the same
// kind of temporary file committed to disk.
Run copyOnce(const QString &input, const QString &output)
{
    QElapsedTimer t;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    t.start();
    QFile in(input);
    QSaveFile out(output);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !out.open(QIODevice::WriteOnly))
        qFatal("copy failed");
    std::vector<char> buf(1 << 20);
    for (qint64 n; (n = in.read(buf.data(), qint64(buf.size()))) > 0;)
        out.write(buf.data(), n);
    if (!out.commit())
        qFatal("copy failed");
    Run run;
    run.seconds = t.nsecsElapsed() / 1e9;
    run.cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    return run;
}

// The run with the median wall time.
Run median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &x, const Run &y) { return x.seconds < y.seconds; });
    return runs[runs.size() / 2];
}

qint64 vmHwmKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Child mode: convert one log and report the peak resident memory before and after.
int peakChild(const QString &dbPath, const QString &input, const QString &exportDir)
{
    DbParams params;
    params.path = dbPath;
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    QSqlDatabase db = openDatabase(QStringLiteral("bench-child"), params);
    FirebirdParkPairSource warm(db);
    warm.potaForWwff(QStringLiteral("VKFF-0001"));
    const qint64 before = vmHwmKb();
    convertOnce(db, input, exportDir);
    std::printf("%lld %lld\n", static_cast<long long>(before), static_cast<long long>(vmHwmKb()));
    return 0;
}

// Converts each log and keeps its activity log lines; the outcome of each goes to the log too.
int convertMode(QStringList args)
{
    const bool enhance = args.removeAll(QStringLiteral("--enhance")) > 0;
    const bool quiet = args.removeAll(QStringLiteral("--quiet")) > 0; // lines dropped, as the benchmark does
    if (args.size() < 2)
        qFatal("usage: --convert [--enhance] <export folder> <log>...");
    const QString exportDir = args.takeFirst();
    QDir(exportDir).mkpath(QStringLiteral("."));
    QTemporaryDir tmp;
    DbParams params;
    params.path = tmp.filePath(QStringLiteral("parks.fdb"));
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    {
        QSqlDatabase db = openDatabase(QStringLiteral("convert"), params);
        fillParks(db);
        FileLog log(QDir(exportDir).filePath(QStringLiteral("activity.log")));
        DiscardLog dropped;
        setActivityLog(quiet ? static_cast<ActivityLog *>(&dropped) : &log);
        ScriptedDialogs answers;
        setDialogPresenter(&answers);
        FirebirdParkPairSource parks(db);
        NoTally tally;
        ErrorList errors;
        ConversionObserver observer;
        LogConverter converter(parks, tally, errors, observer);
        ConversionSettings settings;
        settings.brPromptReview = false;
        settings.brInsertDummy = true;
        settings.brEnhanceComments = enhance;
        settings.srExportDir = exportDir;
        for (const QString &input : args) {
            QElapsedTimer t;
            rusage r0{}, r1{};
            getrusage(RUSAGE_SELF, &r0);
            t.start();
            const ConversionResult r = converter.convert(input, settings);
            getrusage(RUSAGE_SELF, &r1);
            auto sec = [](timeval a, timeval b) { return (b.tv_sec - a.tv_sec) + (b.tv_usec - a.tv_usec) / 1e6; };
            std::fprintf(stderr, "%s %.3f s wall %.3f user %.3f sys\n", qPrintable(QFileInfo(input).fileName()), t.nsecsElapsed() / 1e9,
                         sec(r0.ru_utime, r1.ru_utime), sec(r0.ru_stime, r1.ru_stime));
            log.append(QStringLiteral("outcome %1 counts %2 %3 %4 %5 %6 %7 %8 errors %9")
                           .arg(int(r.outcome))
                           .arg(r.counts.total)
                           .arg(r.counts.ssb)
                           .arg(r.counts.cw)
                           .arg(r.counts.fm)
                           .arg(r.counts.digi)
                           .arg(r.counts.other)
                           .arg(r.counts.p2p)
                           .arg(r.iErrorCount));
        }
        log.append(errors.errMessages);
        setActivityLog(nullptr);
        setDialogPresenter(nullptr);
    }
    closeDatabase(QStringLiteral("convert"));
    return 0;
}

double mbps(qint64 bytes, double seconds)
{
    return bytes / 1e6 / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--peak"))
        return peakChild(args[2], args[3], args[4]);
    if (args.size() == 5 && args[1] == QLatin1String("--generate")) {
        generateLog(args[2], args[3].toLongLong(), args[4].toInt());
        return 0;
    }
    if (args.size() > 1 && args[1] == QLatin1String("--convert"))
        return convertMode(args.mid(2));

    QTemporaryDir tmp;
    const QString work = args.size() > 1 ? args[1] : tmp.path();
    QDir(work).mkpath(QStringLiteral("export"));
    const QString exportDir = work + QStringLiteral("/export");
    const QString plain = work + QStringLiteral("/VK1AB@VKFF-0001_20230715.adi");
    const QString p2p = work + QStringLiteral("/VK1AB@VKFF-0001_20230716.adi");
    const QString small = work + QStringLiteral("/VK1AB@VKFF-0001_20230717.adi");
    std::printf("Generating logs in %s ...\n", qPrintable(work));
    generateLog(plain, 100'000'000, 0);
    generateLog(p2p, 100'000'000, 10);
    generateLog(small, 10'000'000, 10);

    DbParams params;
    params.path = work + QStringLiteral("/parks.fdb");
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    QFile::remove(params.path);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    {
        QSqlDatabase db = openDatabase(QStringLiteral("bench"), params);
        fillParks(db);

        const qint64 plainSize = QFileInfo(plain).size(), p2pSize = QFileInfo(p2p).size();
        std::vector<Run> sedA, sedB, engA, engB, copies;
        for (int round = 0; round < kRounds; ++round) { // caches warm after the first
            sedA.push_back(sedOnce(plain, work + QStringLiteral("/sed-plain.adi")));
            sedB.push_back(sedOnce(p2p, work + QStringLiteral("/sed-p2p.adi")));
            engA.push_back(convertOnce(db, plain, exportDir));
            engB.push_back(convertOnce(db, p2p, exportDir));
            copies.push_back(copyOnce(plain, work + QStringLiteral("/copy.adi")));
        }
        const Run sa = median(sedA), sb = median(sedB), a = median(engA), b = median(engB), copy = median(copies);
        std::printf("\n%-44s %8s %9s %8s %9s\n", "log (median of 5)", "MB", "seconds", "MB/s", "cpu s");
        auto row = [](const char *label, qint64 size, const Run &r) {
            std::printf("%-44s %8.1f %9.3f %8.1f %9.3f\n", label, size / 1e6, r.seconds, mbps(size, r.seconds), r.cpu);
        };
        row("sed, 3 substitutions, no park-to-park", plainSize, sa);
        row("(a) engine, no park-to-park", plainSize, a);
        row("sed, 3 substitutions, 10% park-to-park", p2pSize, sb);
        row("(b) engine, 10% park-to-park", p2pSize, b);
        row("floor: read, write, commit (no parsing)", plainSize, copy);
        std::printf("\n(a) contacts %d; (b) contacts %d, park-to-park %d\n", a.counts.total, b.counts.total, b.counts.p2p);
        std::printf("engine speed / sed speed: (a) %.2f (goal >= 3.00, then 4.00);  (b) %.2f (goal >= 2.00)\n",
                    sa.seconds / a.seconds, sb.seconds / b.seconds);
        std::printf("by processor time:        (a) %.2f;  (b) %.2f;  floor / sed (a) %.2f\n", sa.cpu / a.cpu, sb.cpu / b.cpu,
                    sa.seconds / copy.seconds);
    }
    closeDatabase(QStringLiteral("bench")); // the child opens the embedded database itself

    std::printf("\n%-44s %14s %14s\n", "peak memory (child process)", "before (MB)", "peak (MB)");
    for (const auto &[label, file] : {std::pair{"10 MB log, 10% park-to-park", small}, std::pair{"100 MB log, 10% park-to-park", p2p}}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), params.path, file, exportDir});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            qFatal("peak child failed: %s", child.readAllStandardError().constData());
        const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
        std::printf("%-44s %14.1f %14.1f\n", label, kb.value(0).toLongLong() / 1024.0, kb.value(1).toLongLong() / 1024.0);
    }
    return 0;
}
