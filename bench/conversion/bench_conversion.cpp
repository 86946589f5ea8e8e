// Prints, side by side and measured in the same run, how long the conversion of the largest
// log the program converts takes (32,767 contacts, the most a tally column holds), (a) without
// and (b) with 10% park-to-park contacts:
//   - sed making three fixed substitutions on the same log;
//   - the floor: a read-scan-write loop (blocks read, every "<" found, blocks written through a
//     temporary file committed to disk), the least any rewriting of the log costs;
//   - the engine alone (LogConverter on the park table, the activity-log lines kept in a list,
//     no tally stored, no window);
//   - the window's own path: "Open ADIF" on the real main window (offscreen), through the
//     batch, its captions, its activity log and the tally stored in the database.
// Left out: the one-second pauses after each log and each park-to-park contact (the window
// path runs without them) and the park-list check (offline). Goals: the window path within
// 1.2x of the engine; engine / floor and engine / sed printed beside it. Also the engine's
// peak memory for the log (child process).
//
// Usage: bench_conversion [work folder]   (default: a temporary folder)
//        bench_conversion --convert [--enhance] [--quiet] <export folder> <log>...
//          converts the logs against the benchmark's parks (placeholder pairs on) and writes
//          the activity log beside the converted logs: compare-output.sh compares two builds.
//        bench_conversion --generate <log> <contacts> <park-to-park percent>

#include "SeamFakes.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "conversion/FirebirdParkPairSource.h"
#include "conversion/LogConverter.h"
#include "conversion/ShellBatch.h"
#include "conversion/TallyStore.h"
#include "core/ActivityLog.h"
#include "core/DialogService.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "core/ui/ActivityLogView.h"
#include "core/vexaConst.h"
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <vector>
#include <sys/resource.h>

namespace {

constexpr int kParks = 2000;
constexpr int kRounds = 9;

class FileLog : public ActivityLog
{
public:
    explicit FileLog(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Append))
            qFatal("cannot write %s", qPrintable(path));
    }

protected:
    void write(const QString &line) override { m_file.write(line.toUtf8() + '\n'); }

private:
    QFile m_file;
};

class DiscardLog : public ActivityLog
{
public:
    bool discardsLines() const override { return true; }

protected:
    void write(const QString &) override {}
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
void generateLog(const QString &path, int contacts, int p2pPercent)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QRandomGenerator rng(42);
    static const char *const modes[] = {"SSB", "CW", "FM", "FT8", "MFSK", "RTTY"};
    QByteArray out = "Generated for the conversion benchmark\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:5>bench <EOH>\r\n";
    for (int i = 0; i < contacts; ++i) {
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
        if (out.size() > (1 << 20)) {
            f.write(out);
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

// The engine alone: its lines kept in a list, no tally stored, no window.
Run convertOnce(const QSqlDatabase &db, const QString &input, const QString &exportDir)
{
    MemoryActivityLog log;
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

// The least a rewriting of the log costs: read in blocks, every "<" found, written through a
// temporary file committed to disk, as the engine writes.
Run floorOnce(const QString &input, const QString &output)
{
    QElapsedTimer t;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    t.start();
    QFile in(input);
    QSaveFile out(output);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !out.open(QIODevice::WriteOnly))
        qFatal("floor loop failed");
    std::vector<char> buf(1 << 20);
    qint64 tags = 0;
    for (qint64 n; (n = in.read(buf.data(), qint64(buf.size()))) > 0;) {
        for (const char *p = buf.data(), *e = buf.data() + n; (p = static_cast<const char *>(std::memchr(p, '<', size_t(e - p))));
             ++p)
            ++tags;
        out.write(buf.data(), n);
    }
    if (tags == 0 || !out.commit())
        qFatal("floor loop failed");
    Run run;
    run.seconds = t.nsecsElapsed() / 1e9;
    run.cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    return run;
}

// "Open ADIF" on the main window as the user runs it, without the pauses: the chosen log
// through the batch, the window's captions and activity log (shown), the tally stored.
Run windowOnce(TfrmShell &shell, PresetFileChooser &chooser, const QString &input)
{
    if (auto *memo = shell.findChild<ActivityLogView *>(QStringLiteral("MemoActivityLog")))
        memo->clear(); // each run starts from an empty log, as the first of a session
    chooser.setNextFileNames({input});
    ShellBatchOptions options;
    options.realPauses = false;
    options.checks.checkOnline = [] { return false; };
    QElapsedTimer t;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    t.start();
    ProcessADIFs(shell, options);
    shell.flushActivityLog(); // every line in the window
    QCoreApplication::processEvents();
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
    useOwnEngineLockFolder(); // before the first database is opened
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 5 && args[1] == QLatin1String("--peak")) {
        QCoreApplication app(argc, argv);
        return peakChild(args[2], args[3], args[4]);
    }
    if (args.size() == 5 && args[1] == QLatin1String("--generate")) {
        generateLog(args[2], args[3].toInt(), args[4].toInt());
        return 0;
    }
    if (args.size() > 1 && args[1] == QLatin1String("--convert")) {
        QCoreApplication app(argc, argv);
        return convertMode(args.mid(2));
    }

    QTemporaryDir tmp;
    // The main window reads and writes its settings: keep them away from the user's.
    qputenv("HOME", tmp.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString work = args.size() > 1 ? args[1] : tmp.path();
    QDir(work).mkpath(QStringLiteral("export"));
    const QString exportDir = work + QStringLiteral("/export");
    const QString plain = work + QStringLiteral("/VK1AB@VKFF-0001_20230715.adi");
    const QString p2p = work + QStringLiteral("/VK1AB@VKFF-0001_20230716.adi");
    std::printf("Generating logs of %d contacts in %s ...\n", TallyStore::kMaxTallyCount, qPrintable(work));
    generateLog(plain, TallyStore::kMaxTallyCount, 0);
    generateLog(p2p, TallyStore::kMaxTallyCount, 10);

    DbParams params;
    params.path = work + QStringLiteral("/parks.fdb");
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    QFile::remove(params.path);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    {
        QSqlDatabase db = openDatabase(QStringLiteral("bench-fill"), params);
        fillParks(db);
    }
    closeDatabase(QStringLiteral("bench-fill"));

    // The program itself, started on the park table, its window offscreen.
    {
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->setValue(QStringLiteral("Desktop/ExportFolder"), exportDir);
        store->sync();
    }
    ScriptedDialogs dialogs; // OK to every question
    setDialogPresenter(&dialogs);
    PresetFileChooser chooser;
    setFileChooser(&chooser);
    const StartedProgram started = StartProgram({QStringLiteral("/d=") + params.path});
    if (!started.mainWindow)
        qFatal("the program did not start: %s", qPrintable(dialogs.messages.join(QLatin1Char('|'))));
    TfrmShell &shell = *started.mainWindow;
    settings().brPromptReview = false;
    settings().srExportDir = exportDir;
    QCoreApplication::processEvents();
    const QSqlDatabase db = mainConnection();

    struct Measured
    {
        const char *label;
        QString log;
        Run sed, floor, engine, window;
    };
    Measured logs[] = {{"(a) no park-to-park", plain, {}, {}, {}, {}}, {"(b) 10% park-to-park", p2p, {}, {}, {}, {}}};
    for (Measured &m : logs) {
        std::vector<Run> sed, floor, engine, window;
        for (int round = 0; round < kRounds; ++round) { // caches warm after the first
            sed.push_back(sedOnce(m.log, work + QStringLiteral("/sed.adi")));
            floor.push_back(floorOnce(m.log, work + QStringLiteral("/floor.adi")));
            engine.push_back(convertOnce(db, m.log, exportDir));
            setActivityLog(&shell); // the engine's run set its own
            setDialogPresenter(&dialogs);
            window.push_back(windowOnce(shell, chooser, m.log));
        }
        m.sed = median(sed);
        m.floor = median(floor);
        m.engine = median(engine);
        m.window = median(window);
    }

    std::printf("\n%-46s %8s %9s %8s %9s\n", "32,767 contacts (median of 9)", "MB", "seconds", "MB/s", "cpu s");
    auto row = [](const char *label, qint64 size, const Run &r) {
        std::printf("%-46s %8.1f %9.3f %8.1f %9.3f\n", label, size / 1e6, r.seconds, mbps(size, r.seconds), r.cpu);
    };
    for (const Measured &m : logs) {
        const qint64 size = QFileInfo(m.log).size();
        std::printf("%s: contacts %d, park-to-park %d\n", m.label, m.engine.counts.total, m.engine.counts.p2p);
        row("  sed, 3 substitutions", size, m.sed);
        row("  floor: read-scan-write loop", size, m.floor);
        row("  engine alone", size, m.engine);
        row("  window path (Open ADIF, no pauses)", size, m.window);
    }
    std::printf("\n%-22s %14s %14s %16s\n", "", "engine / floor", "engine / sed", "window / engine");
    for (const Measured &m : logs)
        std::printf("%-22s %14.2f %14.2f %11.2f (goal <= 1.20)\n", m.label, m.engine.seconds / m.floor.seconds,
                    m.engine.seconds / m.sed.seconds, m.window.seconds / m.engine.seconds);
    std::printf("by processor time:\n");
    for (const Measured &m : logs)
        std::printf("%-22s %14.2f %14.2f %16.2f\n", m.label, m.engine.cpu / m.floor.cpu, m.engine.cpu / m.sed.cpu,
                    m.window.cpu / m.engine.cpu);
    std::printf("left out: the 1 s pause after each log and after each park-to-park contact, the park-list check\n");

    delete started.mainWindow;
    delete started.dataModule;
    setFileChooser(nullptr);
    setDialogPresenter(nullptr);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), params.path, p2p, exportDir});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("peak child failed: %s", child.readAllStandardError().constData());
    const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
    std::printf("\nengine peak memory, (b) in a child process: %.1f MB before, %.1f MB peak\n",
                kb.value(0).toLongLong() / 1024.0, kb.value(1).toLongLong() / 1024.0);
    return 0;
}
