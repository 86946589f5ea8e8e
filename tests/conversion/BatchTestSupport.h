/*
 * Test support for the conversion batch: RecordingBatchView stands in for the window and records
 * captions, events, errors and questions, and BatchFixture supplies the world a batch runs in. The
 * fixture builds one temporary database per suite, seeded with seven parks. Each test then gets
 * fresh log and export folders, settings, a captured activity log and scripted dialogs. run wires
 * a database park-pair source and tally sink to a ConversionBatch over the recording view,
 * tallyRows reads back what the sink stored, and vkWwffLog and vkPotaLog supply small ADIF logs to
 * feed it.
 */
#pragma once

#include "core/ActivityLog.h"
#include "conversion/ConversionBatch.h"
#include "ConversionTestSupport.h"
#include "database/Db.h"
#include "core/DialogService.h"
#include "conversion/FirebirdParkPairSource.h"
#include "SettingsSandbox.h"
#include "conversion/TallyStore.h"
#include "TempDb.h"
#include "core/vexaConst.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

// The window as a test sees it: every call recorded, in order.
class RecordingBatchView : public BatchView
{
public:
    // Captions keep only the last value set; resets counts calls so a test can check captions were
    // cleared.
    void resetCaptions() override { ++resets; }
    void setPathCaption(const QString &c) override { pathCaption = c; }
    void setParkCaption(const QString &c) override { parkCaption = c; }
    void setActivationCaptions(const QString &c) override { activationCaption = c; }
    void setQsoCountCaption(int n) override { qsoCaption = n; }
    void setP2PCountCaption(int n) override { p2pCaption = n; }

    // These calls go into events as text, so their order against pumps, pauses and ends can be
    // checked.
    void setLogCountVisible(bool v) override { events << QStringLiteral("logCountVisible %1").arg(v); }
    void setLogCount(int n) override { events << QStringLiteral("logCount %1").arg(n); }
    void setProgressVisible(bool v) override { events << QStringLiteral("progressVisible %1").arg(v); }
    void setProgress(int p) override { events << QStringLiteral("progress %1").arg(p); }
    void errorsChanged(const ErrorList &e) override
    {
        // Only the latest error list is kept, not a history.
        errMessages = e.errMessages;
        nErrCount = e.nErrCount;
    }
    void conversionEnded(const ConversionResult &r) override
    {
        // Only the file name is recorded, so expected events do not depend on where the temporary
        // folder lives.
        events << QStringLiteral("ended %1").arg(QFileInfo(r.outputPath).fileName());
        aParkName = r.aParkName;
        // The hook lets a test act at the end of each conversion, for example by setting stop
        // mid-batch.
        if (onEnded)
            onEnded(r);
    }
    void pumpEvents() override
    {
        events << QStringLiteral("pump");
        // The hook lets a test change state, such as stop, while the batch is yielding to the
        // event loop.
        if (onPump)
            onPump();
    }
    void pause(int ms) override
    {
        events << QStringLiteral("pause %1").arg(ms);
        // With realPauses the wait polls stop; a true result from waitUnlessStopped counts as ran
        // out, a false one as cut short. Otherwise the pause only records itself and returns at
        // once, keeping tests fast.
        if (realPauses)
            ++(waitUnlessStopped(ms, [this] { return stop; }) ? pausesRanOut : pausesCutShort);
    }
    void openFile(const QString &path) override { events << QStringLiteral("open ") + QFileInfo(path).fileName(); }
    bool stopRequested() const override { return stop; }
    // The engine's questions, then asked as the program's view asks them.
    void noPairAvailable(const ConversionQuestion &q) override
    {
        // The question is recorded, then handed to the base view so the answer comes the way the
        // program itself gets it.
        questions << QStringLiteral("no pair ") + q.park;
        BatchView::noPairAvailable(q);
    }
    bool confirmConversion(const ConversionQuestion &q) override
    {
        questions << QStringLiteral("confirm ") + q.park + QStringLiteral(" -> ") + q.pairedPark;
        return BatchView::confirmConversion(q);
    }

    // The events of one kind ("pause", "progress", ...).
    QStringList only(const QString &kind) const
    {
        // A match needs the exact kind or the kind followed by a space, so only("progress") picks
        // "progress 50" but not "progressVisible 1".
        QStringList out;
        for (const QString &e : events)
            if (e == kind || e.startsWith(kind + QLatin1Char(' ')))
                out << e;
        return out;
    }

    QStringList events;
    QStringList questions;
    QString pathCaption, parkCaption, activationCaption, aParkName;
    // A value of -1 means the caption was never set.
    int qsoCaption = -1, p2pCaption = -1, resets = 0;
    QStringList errMessages;
    int nErrCount = -1;
    bool stop = false;
    bool realPauses = false; // wait as the window does, ending at the stop command
    int pausesRanOut = 0, pausesCutShort = 0;
    std::function<void()> onPump;
    std::function<void(const ConversionResult &)> onEnded;
};

// One ACTTALLY row, with fields in the same order as the SELECT in tallyRows; the defaulted ==
// lets tests compare whole rows.
struct StoredTally
{
    QString wwff, pota, name;
    QDate date;
    int ssb, digi, cw, fm, other, total, p2p;
    friend bool operator==(const StoredTally &, const StoredTally &) = default;
};

// Lets gtest print a readable row when an expectation on StoredTally fails.
inline void PrintTo(const StoredTally &t, std::ostream *os)
{
    *os << t.wwff.toStdString() << '/' << t.pota.toStdString() << " '" << t.name.toStdString() << "' "
        << t.date.toString(Qt::ISODate).toStdString() << " ssb " << t.ssb << " digi " << t.digi << " cw " << t.cw << " fm "
        << t.fm << " other " << t.other << " total " << t.total << " p2p " << t.p2p;
}

// A real embedded database with a small park table, real logs in a folder whose name has a
// blank, an export folder, the activity log and the dialogs captured.
class BatchFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Created once and shared by every test in the suite, so per-test state is cleared in
        // SetUp instead.
        s_db = std::make_unique<TempDb>();
        QSqlDatabase db = s_db->open(QStringLiteral("batch"));
        // The last field is passed to insertTestPark as its active argument; the list includes one
        // null, one "Y", and a name containing a comma.
        const QList<std::tuple<const char *, const char *, const char *, const char *, const char *>> parks = {
            {"VK", "VKFF-0001", "VK-0001", "Abercrombie River National Park", "N"},
            {"VK", "VKFF-0002", "VK-0000", "WWFF Only Reserve", nullptr},
            {"VK", "VKFF-0003", "VK-0003", "Removed Park", "Y"},
            {"K", "KFF-5490", "K-5490", "Little Miami, State Park", "N"},
            {"K", "KFF-6803", "K-6803", "Park Sixty Eight", "N"},
            {"K", "KFF-0000", "K-1575", "POTA Only Park", "N"},
            {"K", "KFF-1176", "K-1176", "Mount Diablo State Park", "N"},
        };
        // Incremented before use, so the parks get ids 1 to 7 in list order.
        int id = 0;
        for (const auto &[prefix, wwff, pota, name, active] : parks)
            insertTestPark(db, ++id, prefix, wwff, pota, name, active);
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        QDir(m_tmp.path()).mkpath(QStringLiteral("My Logs"));
        QDir(m_tmp.path()).mkpath(QStringLiteral("Export"));
        inDir = m_tmp.path() + QStringLiteral("/My Logs");
        exportDir = m_tmp.path() + QStringLiteral("/Export");
        // Both are unregistered in TearDown, so later code does not reach objects that die with
        // the fixture.
        setActivityLog(&log);
        setDialogPresenter(&dialogs);
        TSettings &s = settings();
        s.srExportDir = exportDir;
        s.brPromptReview = false;
        s.brCheckParksOnStart = true;
        db = s_db->open(QStringLiteral("batch"));
        // The database outlives each test, so tallies and POTA progress from earlier tests are
        // wiped here.
        DbQuery(db, QStringLiteral("DELETE FROM ACTTALLY")).exec();
        DbQuery(db, QStringLiteral("DELETE FROM POTAPROG")).exec();
        // Every confirmation is answered OK unless a test says otherwise.
        dialogs.answerWith([this](const DialogRequest &d) {
            // Answers for a caption are used up in order; answers["X"] = {mrCancel} cancels the
            // first X dialog and the next one falls back to OK.
            if (answers.contains(d.caption) && !answers[d.caption].isEmpty())
                return answers[d.caption].takeFirst();
            return ModalResult::mrOk;
        });
    }
    void TearDown() override
    {
        setActivityLog(nullptr);
        setDialogPresenter(nullptr);
    }

    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString path = inDir + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }
    QString putCopy(const QString &name, const QString &fixture)
    {
        // Copies a named ADIF fixture's bytes into the input folder under a new name.
        return put(name, readAll(adifData(fixture)));
    }
    QString exported(const QString &name) const { return exportDir + QLatin1Char('/') + name; }
    QStringList exportFiles() const
    {
        // Hidden and system files are listed too, so no stray output escapes a check; sorted by
        // name.
        return QDir(exportDir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    BatchResult run(const QStringList &files, BatchChecks checks = {})
    {
        // Source, sink and batch are fresh on each call, but the view is the fixture's, so its
        // records add up across runs in one test.
        FirebirdParkPairSource parks(db);
        DatabaseTallySink tally(db);
        ConversionBatch batch(parks, tally, view, std::move(checks));
        return batch.run(files);
    }

    QList<StoredTally> tallyRows()
    {
        // ORDER BY ID returns rows in the order the sink inserted them.
        DbQuery q(db, QStringLiteral("SELECT WWFFID, POTAID, PNAME, ACTDATE, SSBCONTACTS, DIGICONTACTS, CWCONTACTS, "
                                     "FMCONTACTS, OTHERCONTACTS, TOTALCONTACTS, P2PCONTACTS FROM ACTTALLY ORDER BY ID"));
        q.exec();
        QList<StoredTally> rows;
        while (q.next())
            rows << StoredTally{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDate(),
                                q.value(4).toInt(),    q.value(5).toInt(),    q.value(6).toInt(),    q.value(7).toInt(),
                                q.value(8).toInt(),    q.value(9).toInt(),    q.value(10).toInt()};
        return rows;
    }

    QStringList dialogCaptions() const { return dialogs.captions(); }
    // Returns the first dialog with that caption; the pointer is only good while the dialog list
    // stays unchanged.
    const DialogRequest *dialog(const QString &caption) const
    {
        for (const DialogRequest &d : dialogs.dialogs)
            if (d.caption == caption)
                return &d;
        return nullptr;
    }
    // The lines from the first one equal to `first` on.
    QStringList linesFrom(const QString &first) const
    {
        const QStringList all = log.lines();
        const qsizetype i = all.indexOf(first);
        // An empty list when no line equals first.
        return i < 0 ? QStringList() : all.mid(i);
    }

    static std::unique_ptr<TempDb> s_db;
    SettingsSandbox sandbox;
    QTemporaryDir m_tmp;
    QString inDir, exportDir;
    QSqlDatabase db;
    MemoryActivityLog log;
    ScriptedDialogs dialogs;
    QHash<QString, QList<int>> answers; // by dialog caption
    RecordingBatchView view;
};

// Out-of-class definition of the suite-wide database holder, inline so the header can be included
// by several tests.
inline std::unique_ptr<TempDb> BatchFixture::s_db;

// A run of 29 hyphens.
inline const QString kSep29(29, QLatin1Char('-'));

// Small logs of our own, one contact per line as most loggers write them.
inline QByteArray vkWwffLog(const char *date = "20240101")
{
    // Free text before the header, then two contacts at VKFF-0001 on one date: one SSB, one CW.
    const QByteArray d(date);
    return "Tolvar batch test\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:6>TESTER <EOH>\r\n"
           "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>" + d + " <TIME_ON:4>0100 <MODE:3>SSB <MY_SIG:4>WWFF "
           "<MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n"
           "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK3EF <QSO_DATE:8>" + d + " <TIME_ON:4>0105 <MODE:2>CW <MY_SIG:4>WWFF "
           "<MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n";
}

inline QByteArray vkPotaLog(const char *date = "20240102")
{
    const QByteArray d(date);
    // A single FM contact without TIME_ON at VK-0001, which the park table pairs with VKFF-0001.
    return "<ADIF_VER:5>3.1.4 <EOH>\r\n"
           "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>" + d + " <MODE:2>FM <MY_SIG:4>POTA <MY_SIG_INFO:7>VK-0001 <EOR>\r\n";
}
