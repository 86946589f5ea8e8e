// Prints, side by side, how fast the conversion engine rewrites a generated
// 100 MB WWFF log (a) without and (b) with 10% park-to-park contacts, against
// sed making three fixed substitutions on the same file, and the engine's peak
// memory for a 10 MB and a 100 MB log (measured in a child process). Goals: the
// engine at least 3 times as fast as sed for (a) and twice for (b), peak memory flat.
//
// Usage: bench_conversion [work folder]   (default: a temporary folder)
//        bench_conversion --convert [--enhance] <export folder> <log>...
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
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kParks = 2000;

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

struct Run
{
    double seconds = 0;
    ContactCounts counts;
};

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
    t.start();
    const ConversionResult r = converter.convert(input, settings);
    Run run;
    run.seconds = t.nsecsElapsed() / 1e9;
    run.counts = r.counts;
    setActivityLog(nullptr);
    setDialogPresenter(nullptr);
    if (r.outcome != ConversionOutcome::Converted)
        qFatal("conversion failed: %s", qPrintable(r.errorMessage));
    return run;
}

double sedOnce(const QString &input, const QString &output)
{
    QProcess sed;
    sed.setStandardOutputFile(output);
    QElapsedTimer t;
    t.start();
    sed.start(QStringLiteral("sed"), {QStringLiteral("-e"), QStringLiteral("s/<MY_SIG:4>WWFF/<MY_SIG:4>POTA/g"), QStringLiteral("-e"),
                                      QStringLiteral("s/<SIG:4>WWFF/<SIG:4>POTA/g"), QStringLiteral("-e"),
                                      QStringLiteral("s/<MY_SIG_INFO:9>VKFF-0001/<MY_SIG_INFO:7>VK-0001/g"), input});
    if (!sed.waitForFinished(-1) || sed.exitCode() != 0)
        qFatal("sed failed");
    return t.nsecsElapsed() / 1e9;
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
        setActivityLog(&log);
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
        double sedPlain = 1e9, sedP2p = 1e9;
        Run a{1e9, {}}, b{1e9, {}};
        for (int round = 0; round < 3; ++round) { // best of three, caches warm
            sedPlain = std::min(sedPlain, sedOnce(plain, work + QStringLiteral("/sed-plain.adi")));
            sedP2p = std::min(sedP2p, sedOnce(p2p, work + QStringLiteral("/sed-p2p.adi")));
            const Run ra = convertOnce(db, plain, exportDir);
            const Run rb = convertOnce(db, p2p, exportDir);
            if (ra.seconds < a.seconds)
                a = ra;
            if (rb.seconds < b.seconds)
                b = rb;
        }
        std::printf("\n%-44s %10s %10s %10s\n", "log (best of 3)", "MB", "seconds", "MB/s");
        std::printf("%-44s %10.1f %10.3f %10.1f\n", "sed, 3 substitutions, no park-to-park", plainSize / 1e6, sedPlain, mbps(plainSize, sedPlain));
        std::printf("%-44s %10.1f %10.3f %10.1f\n", "(a) engine, no park-to-park", plainSize / 1e6, a.seconds, mbps(plainSize, a.seconds));
        std::printf("%-44s %10.1f %10.3f %10.1f\n", "sed, 3 substitutions, 10% park-to-park", p2pSize / 1e6, sedP2p, mbps(p2pSize, sedP2p));
        std::printf("%-44s %10.1f %10.3f %10.1f\n", "(b) engine, 10% park-to-park", p2pSize / 1e6, b.seconds, mbps(p2pSize, b.seconds));
        std::printf("\n(a) contacts %d; (b) contacts %d, park-to-park %d\n", a.counts.total, b.counts.total, b.counts.p2p);
        std::printf("engine speed / sed speed: (a) %.2f (goal >= 3.00, then 4.00);  (b) %.2f (goal >= 2.00)\n",
                    sedPlain / a.seconds, sedP2p / b.seconds);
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
