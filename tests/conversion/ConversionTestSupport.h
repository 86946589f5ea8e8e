/*
 * Shared scaffolding for the conversion tests: gtest printers for Qt strings, an ordered line
 * matcher, file helpers, in-memory fakes for the park source, tally and observer, a device that
 * fails part way through a write, and a fixture. ConversionFixture creates an input folder and an
 * export folder in a temporary directory, points the settings' export folder at the latter, and
 * installs its activity log and dialog recorder as the global ones in SetUp. TearDown sets both
 * back to null, so nothing may use them after the test ends. The fakes keep what they receive in
 * public fields that tests read directly.
 */
#pragma once

#include "core/ActivityLog.h"
#include "conversion/ConversionTypes.h"
#include "core/DialogService.h"
#include "conversion/ParkLookups.h"
#include "SeamFakes.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// gtest uses these overloads to print failing QString and QByteArray values as quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}

// The needles stand in the haystack in this order (other lines may come between); the first
// one missing is named.
inline bool containsInOrder(const QStringList &haystack, const QStringList &needles, QString *missing)
{
    qsizetype at = 0;
    for (const QString &n : needles) {
        const qsizetype found = haystack.indexOf(n, at);
        if (found < 0) {
            *missing = n;
            return false;
        }
        // Searching on from just after the last match keeps the order strict and makes repeated
        // needles need separate lines. For example, needles {A, B} in haystack {B, A}: A is found
        // at 1, the search for B starts at 2 and fails, so missing is B. An empty needle list
        // returns true, and missing is written only on failure.
        at = found + 1;
    }
    return true;
}

inline QString adifData(const QString &rel)
{
    return QStringLiteral(TOLVAR_TEST_DATA_DIR "/adif/") + rel;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so an absent output compares equal to an
    // expected empty array.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT in a void helper returns only from this helper; the calling test goes on running,
    // though it is marked failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One row of the park table as the tests set it up.
struct ParkRow
{
    QString wwffId;
    QString potaId;
    QString pname;
    // Removed rows are skipped by all four lookups, as if the query filtered them out.
    bool removed = false; // PACTIVE 'Y'
};

// The park table in memory, answering as the SQL of the Firebird source does.
class FakeParkSource : public ParkPairSource
{
public:
    explicit FakeParkSource(QList<ParkRow> rows = {}) : rows(std::move(rows)) {}

    QList<ParkPairRow> potaForWwff(const QString &wwffId) override
    {
        // Only the two pair lookups count queries; the QSL message lookups do not.
        ++queries;
        QList<ParkPairRow> out;
        // Every matching row is returned in table order, so a duplicated ID gives several pairs.
        for (const ParkRow &r : rows)
            if (!r.removed && r.wwffId == wwffId)
                out.append({r.potaId, r.pname});
        return out;
    }
    QList<ParkPairRow> wwffForPota(const QString &potaId) override
    {
        ++queries;
        QList<ParkPairRow> out;
        for (const ParkRow &r : rows)
            if (!r.removed && r.potaId == potaId)
                out.append({r.wwffId, r.pname});
        return out;
    }
    QStringList potaQslMessages(const QString &potaId) override
    {
        QStringList out;
        for (const ParkRow &r : rows)
            if (!r.removed && r.potaId == potaId)
                out << QStringLiteral("POTA ") + r.pname + QStringLiteral(" (") + r.potaId + QLatin1Char(')');
        return out;
    }
    QStringList wwffQslMessages(const QString &wwffId) override
    {
        QStringList out;
        for (const ParkRow &r : rows)
            if (!r.removed && r.wwffId == wwffId)
                out << QStringLiteral("WWFF ") + r.pname + QStringLiteral(" (") + r.wwffId + QLatin1Char(')');
        return out;
    }

    QList<ParkRow> rows;
    int queries = 0;
};

class MemoryTally : public TallySink
{
public:
    void SaveToTally(const TallyRow &row) override { rows.append(row); }
    QList<TallyRow> rows;
};

class RecordingObserver : public ConversionObserver
{
public:
    void resetCaptions() override { ++resets; }
    void setPathCaption(const QString &c) override { pathCaption = c; }
    void setParkCaption(const QString &c) override { parkCaption = c; }
    void setActivationCaptions(const QString &c) override { activationCaption = c; }
    void setQsoCountCaption(int n) override { qsoCount = n; }
    void setP2PCountCaption(int n) override { p2pCount = n; }
    // Only the error count is kept, not the messages.
    void errorsChanged(const ErrorList &e) override { shownErrors = e.nErrCount; }
    void afterParkToPark() override
    {
        ++p2pHooks;
        // The optional callback lets a test act in the middle of a conversion, right after each
        // park-to-park contact.
        if (onParkToPark)
            onParkToPark();
    }
    void openForReview(const QString &path) override { reviewed << path; }

    int resets = 0, qsoCount = 0, p2pCount = 0, shownErrors = 0, p2pHooks = 0;
    QString pathCaption, parkCaption, activationCaption;
    QStringList reviewed;
    std::function<void()> onParkToPark;
};

// A device in front of the real target that fails once a number of bytes went
// through, as a full disk does.
class FailingDevice : public QIODevice
{
public:
    FailingDevice(QIODevice &target, qint64 failAfter) : m_target(target), m_left(failAfter) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        // A write larger than the bytes left passes the prefix that fits and then fails, leaving a
        // cut write in the target. With failAfter 4096, writes of 3000 and then 2000 bytes: the
        // first passes, the second writes 1096 bytes and returns -1, and any later non-empty write
        // fails because m_left is 0.
        if (len > m_left) {
            if (m_left > 0)
                m_target.write(data, m_left);
            m_left = 0;
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_left -= len;
        // Within the budget the target's own result is returned, so a short write by the target
        // still shows.
        return m_target.write(data, len);
    }

private:
    QIODevice &m_target;
    qint64 m_left;
};

// Activity log and dialogs captured for one test; folders for input and output.
class ConversionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The space in the input folder's name means every input path in these tests contains a
        // space.
        QDir(tmp.path()).mkpath(QStringLiteral("In Folder"));
        QDir(tmp.path()).mkpath(QStringLiteral("Export"));
        inDir = tmp.path() + QStringLiteral("/In Folder");
        exportDir = tmp.path() + QStringLiteral("/Export");
        setActivityLog(&log);
        setDialogPresenter(&dialogs);
        settings.srExportDir = exportDir;
        settings.brPromptReview = false;
    }
    void TearDown() override
    {
        setActivityLog(nullptr);
        setDialogPresenter(nullptr);
    }

    QString putInput(const QString &name, const QByteArray &bytes)
    {
        const QString path = inDir + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }
    // Hidden and system files are listed too, so a leftover temporary file would appear in
    // comparisons.
    QStringList exportFiles() const { return QDir(exportDir).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    const DialogRequest *dialog(const QString &caption) const
    {
        // The first dialog with the caption is returned; later ones with the same caption cannot
        // be reached here.
        for (const DialogRequest &d : dialogs.dialogs)
            if (d.caption == caption)
                return &d;
        return nullptr;
    }
    QStringList dialogCaptions() const { return dialogs.captions(); }

    QTemporaryDir tmp;
    QString inDir, exportDir;
    MemoryActivityLog log;
    ScriptedDialogs dialogs;
    ErrorList errors;
    RecordingObserver observer;
    MemoryTally tally;
    ConversionSettings settings;
};
