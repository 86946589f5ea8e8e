// Fuzz target: the whole conversion of one log against a real park table (embedded Firebird
// made once in a temporary folder). Input: one byte that picks the direction (low four bits,
// modulo 12), the settings (0x10 comments added, 0x20 dummy references) and where the tally
// row goes (0xC0 both set: the real tally store too; its commit per log is slow, so only a
// quarter of the inputs pay it), then the log.
//
// Checked on every input: nothing thrown out of the conversion; a readable ADIF log is
// converted and an unreadable one refused with nothing written; the output read back field
// by field against the input equals it except in the park fields and the added comments;
// each length written is the byte length of its value (else the fields would not line up);
// the contacts counted are the reader's; the tally row holds those counts; the reshaping of
// outside programs' logs keeps every value.
#include "core/ActivityLog.h"
#include "conversion/ConversionBatch.h"
#include "conversion/FirebirdParkPairSource.h"
#include "FuzzChecks.h"
#include "conversion/LogConverter.h"
#include "SeamFakes.h"
#include "conversion/TallyStore.h"
#include "TempDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Park
{
    const char *prefix, *wwff, *pota, *name, *active;
};

// The fixture's park table: pairs for every prefix, a comma and non-Latin-1 names, a WWFF-only
// and a POTA-only park, a removed park, one with PACTIVE empty, two rows for one WWFF park.
const Park kParks[] = {
    {"VK", "VKFF-0001", "VK-0001", "Abercrombie River National Park", "N"},
    {"VK", "VKFF-0002", "VK-0002", "Kosciuszko, National Park", "N"},
    {"VK", "VKFF-0003", "VK-0000", "WWFF Only Reserve", "N"},
    {"VK", "VKFF-0004", "VK-0004", "Removed Park", "Y"},
    {"VK", "VKFF-0005", "VK-0005", "Park Without Flag", nullptr},
    {"VK", "VKFF-0002", "VK-0022", "Second Row Of 0002", "N"},
    {"K", "KFF-0001", "K-0001", "Acadia National Park", "N"},
    {"K", "KFF-0002", "US-0002", "New Form Reference Park", "N"},
    {"K", "KFF-0000", "K-0003", "POTA Only Park", "N"},
    {"VE", "VEFF-0001", "VE-0001", "Parc national du Mont-M\xC3\xA9gantic", "N"},
    {"VE", "VEFF-0002", "VE-0002", "Gros Morne", "N"},
    {"JA", "JAFF-0001", "JA-0001", "Nikk\xC5\x8D National Park", "N"},
    {"JA", "JAFF-0002", "JA-0002", "\xE5\xAF\x8C\xE5\xA3\xAB\xE7\xAE\xB1\xE6\xA0\xB9", "N"},
    {"ZL", "ZLFF-0001", "ZL-0001", "Tongariro National Park", "N"},
    {"ZL", "ZLFF-0002", "ZL-0002", "Aoraki/Mount Cook", "N"},
    {"4W", "4WFF-0001", "4W-0001", "Nino Konis Santana", "N"},
    {"4W", "4WFF-0002", "4W-0002", "Atauro Island", "N"},
};

// One log name per direction; each activation park is paired in the table.
struct Direction
{
    const char *fileName, *callSign, *wwff, *pota, *date;
};
const Direction kDirections[12] = {
    {"VK1AB@VKFF-0001_20240101.adi", "VK1AB", "VKFF-0001", "VK-0001", "20240101"},
    {"VK1AB@VK-0001-20240101.adi", "VK1AB", "VKFF-0001", "VK-0001", "20240101"},
    {"K1ABC@KFF-0001_20240102.adi", "K1ABC", "KFF-0001", "K-0001", "20240102"},
    {"K1ABC@K-0001-20240102.adi", "K1ABC", "KFF-0001", "K-0001", "20240102"},
    {"VE2XYZ@VEFF-0001_20240103.adi", "VE2XYZ", "VEFF-0001", "VE-0001", "20240103"},
    {"VE2XYZ@VE-0001-20240103.adi", "VE2XYZ", "VEFF-0001", "VE-0001", "20240103"},
    {"JA1AAA@JAFF-0001_20240104.adi", "JA1AAA", "JAFF-0001", "JA-0001", "20240104"},
    {"JA1AAA@JA-0001-20240104.adi", "JA1AAA", "JAFF-0001", "JA-0001", "20240104"},
    {"ZL1AB@ZLFF-0001_20240105.adi", "ZL1AB", "ZLFF-0001", "ZL-0001", "20240105"},
    {"ZL1AB@ZL-0001-20240105.adi", "ZL1AB", "ZLFF-0001", "ZL-0001", "20240105"},
    {"4W6AB@4WFF-0001_20240106.adi", "4W6AB", "4WFF-0001", "4W-0001", "20240106"},
    {"4W6AB@4W-0001-20240106.adi", "4W6AB", "4WFF-0001", "4W-0001", "20240106"},
};

bool isActive(const Park &p)
{
    return p.active == nullptr || QByteArrayView(p.active) != "Y";
}

bool placeholder(QByteArrayView ref)
{
    return ref.endsWith("-0000");
}

// What the park table pairs a park-to-park reference with, as the lookups read it: the
// first active row of the (trimmed, upper-cased) key, unless that pair is a placeholder.
QByteArray tablePair(QByteArrayView value, bool toPota)
{
    const QByteArray key = QString::fromUtf8(asciiTrimmed(value)).toUpper().toUtf8();
    if (key.isEmpty() || placeholder(key))
        return QByteArray();
    for (const Park &p : kParks) {
        if (!isActive(p) || key != QByteArrayView(toPota ? p.wwff : p.pota))
            continue;
        const QByteArray pair = toPota ? p.pota : p.wwff;
        return placeholder(pair) ? QByteArray() : pair;
    }
    return QByteArray();
}

// The QSL message added as a comment: the paired park's name and reference.
QString qslMessage(const Direction &d, bool toPota)
{
    for (const Park &p : kParks)
        if (isActive(p) && QByteArrayView(toPota ? p.pota : p.wwff) == QByteArrayView(toPota ? d.pota : d.wwff))
            return (toPota ? QStringLiteral("POTA ") : QStringLiteral("WWFF ")) + QString::fromUtf8(p.name) + QStringLiteral(" (") +
                   QString::fromLatin1(toPota ? d.pota : d.wwff) + QLatin1Char(')');
    return QString();
}

// The added comment is the QSL message in UTF-8, in Latin-1, or in ASCII with the
// characters outside ASCII replaced one for one.
bool commentMatches(const QByteArray &value, const QString &msg)
{
    if (value == msg.toUtf8())
        return true;
    if (QString::fromLatin1(value) == msg)
        return true;
    if (value.size() != msg.size())
        return false;
    for (qsizetype i = 0; i < msg.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80 || (msg[i].unicode() < 0x80 && msg[i].unicode() != c))
            return false;
    }
    return true;
}

enum class Edited { No, Sig, SigInfo, MySigInfo };

Edited editedKind(QByteArrayView name)
{
    if (adifNameIs(name, "SIG") || adifNameIs(name, "MY_SIG"))
        return Edited::Sig;
    if (adifNameIs(name, "SIG_INFO"))
        return Edited::SigInfo;
    if (adifNameIs(name, "MY_SIG_INFO"))
        return Edited::MySigInfo;
    return Edited::No;
}

struct Fixture
{
    std::unique_ptr<TempDb> db;
    QSqlDatabase connection;
    std::unique_ptr<FirebirdParkPairSource> parks;
    QTemporaryDir work;
    QString inDir, exportDir;
};
Fixture *g_fixture = nullptr;

// Remembers the rows it is given and, when asked, stores them through the real tally store.
class WatchedTally : public TallySink
{
public:
    WatchedTally(QSqlDatabase db, bool store) : m_store(std::move(db)), m_storeRows(store) {}
    void SaveToTally(const TallyRow &row) override
    {
        rows.append(row);
        if (m_storeRows)
            m_store.SaveToTally(row);
    }
    QList<TallyRow> rows;

private:
    DatabaseTallySink m_store;
    bool m_storeRows;
};

void clearFolder(const QString &path)
{
    QDir dir(path);
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(f);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fuzzFail("cannot read back a file", path.toUtf8());
    return f.readAll();
}

QByteArray withoutBlanks(QByteArray text)
{
    text.replace('\r', QByteArray()).replace('\n', QByteArray()).replace(' ', QByteArray());
    return text;
}

// Fields and the texts between them over the whole file, segment borders ignored.
struct FlatFile
{
    std::vector<const ScannedField *> fields;
    std::vector<QByteArray> gaps; // fields.size() + 1
};

FlatFile flatten(const ScanResult &scan)
{
    FlatFile flat;
    QByteArray gap;
    for (const ScannedSegment &s : scan.segments) {
        for (size_t i = 0; i < s.fields.size(); ++i) {
            gap += s.gaps[i];
            flat.gaps.push_back(gap);
            gap.clear();
            flat.fields.push_back(&s.fields[i]);
        }
        gap += s.gaps.back();
    }
    flat.gaps.push_back(gap);
    return flat;
}

QByteArray fieldText(const ScannedField &f)
{
    return "'" + shown(f.tag + f.data) + "' at file byte " + QByteArray::number(f.fileOffset);
}

// The reshaping of outside programs' logs changes line breaks and blanks between fields and,
// for N1MM Logger+, renames three fields and adds SIG; every value stays.
void checkNormalised(const QByteArray &original, const QByteArray &normalised, const ConversionResult &r, bool toPota)
{
    if (r.normalised.isEmpty()) {
        FUZZ_CHECK(original == normalised, "the input log changed though no outside program's rules applied");
        return;
    }
    const ScanResult a = scanAdif(original), b = scanAdif(normalised);
    FUZZ_CHECK(!b.failed, "the reshaped input log cannot be read", b.error.toUtf8());
    const FlatFile fa = flatten(a), fb = flatten(b);
    const bool n1mm = r.normalised.contains(ForeignProgram::N1MM);
    const QByteArray sig = toPota ? "WWFF" : "POTA";
    size_t j = 0;
    QByteArray gapA = fa.gaps[0], gapB = fb.gaps[0];
    if (gapA.startsWith("\xEF\xBB\xBF"))
        gapA.remove(0, 3);
    for (size_t i = 0; i < fa.fields.size(); ++i) {
        const ScannedField &f = *fa.fields[i];
        FUZZ_CHECK(j < fb.fields.size(), "reshaping lost a field", fieldText(f));
        if (n1mm && adifNameIs(f.name, "COMMENT")) {
            const ScannedField &added = *fb.fields[j];
            FUZZ_CHECK(added.name == "SIG" && added.data == sig && added.type.isEmpty(), "reshaping N1MM: no SIG before a comment",
                      fieldText(f));
            gapB += fb.gaps[++j];
        }
        FUZZ_CHECK(withoutBlanks(gapA) == withoutBlanks(gapB), "reshaping changed text between fields",
                  "before " + fieldText(f) + ": '" + shown(gapA) + "' became '" + shown(gapB) + "'");
        const ScannedField &g = *fb.fields[j];
        QByteArray name = f.name, data = f.data;
        if (n1mm && adifNameIs(f.name, "COMMENT"))
            name = "SIG_INFO";
        else if (n1mm && adifNameIs(f.name, "CONTEST_ID"))
            name = "MY_SIG_INFO";
        else if (n1mm && adifNameIs(f.name, "APP_N1MM_ISORIGINAL") && asciiEqualsIgnoreCase(f.data, "True")) {
            name = "MY_SIG";
            data = sig;
        }
        FUZZ_CHECK(g.name == name && g.type == f.type && g.data == data, "reshaping changed a field",
                  fieldText(f) + " became " + fieldText(g));
        ++j;
        gapA = fa.gaps[i + 1];
        gapB = fb.gaps[j];
    }
    FUZZ_CHECK(j == fb.fields.size(), "reshaping added a field", j < fb.fields.size() ? fieldText(*fb.fields[j]) : QByteArray());
    FUZZ_CHECK(withoutBlanks(gapA) == withoutBlanks(gapB), "reshaping changed the text after the last field");
}

struct Expect
{
    const Direction *d;
    bool toPota;
    bool comments;
    QString message;
};

bool allowedEdit(Edited kind, const ScannedField &in, const ScannedField &out, const Expect &e)
{
    if (in.data == out.data)
        return true;
    const QByteArray from = e.toPota ? "WWFF" : "POTA", to = e.toPota ? "POTA" : "WWFF";
    const QByteArrayView park = e.toPota ? e.d->wwff : e.d->pota, paired = e.toPota ? e.d->pota : e.d->wwff;
    const QByteArray pair = tablePair(in.data, e.toPota);
    switch (kind) {
    case Edited::Sig: return asciiEqualsIgnoreCase(asciiTrimmed(in.data), from) && out.data == to;
    case Edited::MySigInfo:
        return (asciiEqualsIgnoreCase(asciiTrimmed(in.data), park) && out.data == paired) || (!pair.isEmpty() && out.data == pair);
    case Edited::SigInfo: return !pair.isEmpty() && out.data == pair;
    case Edited::No: break;
    }
    return false;
}

// The converted log against the log it was made from, record by record and field by field.
void checkOutput(const ScanResult &in, const ScanResult &out, const Expect &e)
{
    FUZZ_CHECK(!out.failed, "the converted log cannot be read", out.error.toUtf8());
    FUZZ_CHECK(in.segments.size() == out.segments.size(), "the converted log has another number of records",
              QByteArray::number(in.segments.size()) + " segments in, " + QByteArray::number(out.segments.size()) + " out");
    for (size_t s = 0; s < in.segments.size(); ++s) {
        const ScannedSegment &a = in.segments[s], &b = out.segments[s];
        const QByteArray at = "segment " + QByteArray::number(s) + " at file byte " + QByteArray::number(a.fileOffset);
        FUZZ_CHECK(a.kind == b.kind && a.terminated == b.terminated, "a record changed its kind or end", at);
        if (a.kind != AdifSegmentKind::Record) {
            FUZZ_CHECK(a.bytes == b.bytes, "a header or the tail changed", at);
            continue;
        }
        // Comments are added per contact, as the counts read the record.
        const std::vector<RecordContact> contacts = recordContacts(a);
        std::vector<bool> commentAdded(contacts.size(), false);
        auto contactOf = [&](size_t field) {
            size_t k = 0;
            while (k + 1 < contacts.size() && contacts[k].end <= field)
                ++k;
            return k;
        };
        size_t i = 0;
        bool afterComment = false; // the text after an added comment is a blank, not the input's
        auto checkGap = [&](const QByteArray &gapOut, const QByteArray &gapIn, const QByteArray &place) {
            if (afterComment)
                FUZZ_CHECK(!gapOut.isEmpty() && withoutBlanks(gapOut).isEmpty(), "an added comment is not followed by a blank", place);
            else
                FUZZ_CHECK(gapOut == gapIn, "text between fields changed",
                          place + ": '" + shown(gapIn) + "' became '" + shown(gapOut) + "'");
            afterComment = false;
        };
        for (size_t j = 0; j < b.fields.size(); ++j) {
            const ScannedField &g = b.fields[j];
            const bool sameAsNext = i < a.fields.size() && a.fields[i].tag == g.tag && a.fields[i].data == g.data;
            if (!sameAsNext && adifNameIs(g.name, "COMMENT") && (i >= a.fields.size() || !adifNameIs(a.fields[i].name, "COMMENT"))) {
                // An added comment: only when asked for, in a record without one, before the station's callsign.
                FUZZ_CHECK(e.comments, "a comment was added though comments are off", fieldText(g));
                const size_t k = contactOf(i);
                FUZZ_CHECK(!contacts[k].hasComment, "a comment was added to a contact that has one", fieldText(g));
                FUZZ_CHECK(!commentAdded[k], "a second comment was added to one contact", fieldText(g));
                commentAdded[k] = true;
                FUZZ_CHECK(j + 1 < b.fields.size() && adifNameIs(b.fields[j + 1].name, "STATION_CALLSIGN"),
                           "a comment was added elsewhere than before the station's callsign", fieldText(g));
                FUZZ_CHECK(g.type.isEmpty() && commentMatches(g.data, e.message), "the added comment is not the park's QSL message",
                          fieldText(g));
                checkGap(b.gaps[j], a.gaps[i], "before the added comment " + fieldText(g));
                afterComment = true;
                continue;
            }
            FUZZ_CHECK(i < a.fields.size(), "the converted record has a field more", at + ": " + fieldText(g));
            const ScannedField &f = a.fields[i];
            checkGap(b.gaps[j], a.gaps[i], "before " + fieldText(f));
            const Edited kind = editedKind(f.name);
            if (kind == Edited::No) {
                FUZZ_CHECK(f.tag == g.tag && f.data == g.data, "a field that is not a park field changed",
                          fieldText(f) + " became " + fieldText(g));
            } else {
                FUZZ_CHECK(f.name == g.name && f.type == g.type, "a park field changed its name or type",
                          fieldText(f) + " became " + fieldText(g));
                FUZZ_CHECK(allowedEdit(kind, f, g, e), "a park field got a value the conversion cannot give",
                          fieldText(f) + " became " + fieldText(g));
                // A rewritten tag says the value's byte length, in plain digits.
                const QByteArray plainTag =
                    "<" + g.name + ":" + QByteArray::number(g.data.size()) + (g.type.isEmpty() ? "" : ":" + g.type) + ">";
                FUZZ_CHECK(g.tag == f.tag || g.tag == plainTag, "a park field was written with a tag of its own",
                          fieldText(f) + " became " + fieldText(g));
            }
            ++i;
        }
        FUZZ_CHECK(i == a.fields.size(), "the converted record lost a field",
                  at + ": " + (i < a.fields.size() ? fieldText(a.fields[i]) : QByteArray()));
        checkGap(b.gaps.back(), a.gaps.back(), "after the last field of " + at);
    }
}

} // namespace

// In sanitizer builds: the database client keeps its character-set converters (iconv) for the
// life of the process; that is not a leak of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfbclient.so\nleak:__gconv_open\nleak:__gconv_lookup_cache\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    auto *fx = new Fixture;
    FUZZ_CHECK(fx->work.isValid(), "no temporary folder");
    fx->inDir = fx->work.filePath(QStringLiteral("Logs In"));
    fx->exportDir = fx->work.filePath(QStringLiteral("Export"));
    QDir().mkpath(fx->inDir);
    QDir().mkpath(fx->exportDir);
    try {
        fx->db = std::make_unique<TempDb>();
        fx->connection = fx->db->open(QStringLiteral("fuzz"));
        qint64 id = 0;
        for (const Park &p : kParks)
            insertTestPark(fx->connection, ++id, p.prefix, p.wwff, p.pota, p.name, p.active);
    } catch (const AppError &e) {
        fuzzFail("cannot make the fixture database", e.message().toUtf8());
    }
    fx->parks = std::make_unique<FirebirdParkPairSource>(fx->connection);
    g_fixture = fx;
    // libFuzzer ends by exit(): remove the folders then, without detaching (the engine may
    // have torn itself down already; a detach then aborts). The replay program ends in order.
    std::atexit([] {
        if (g_fixture) {
            QDir(g_fixture->db->dir()).removeRecursively();
            QDir(g_fixture->work.path()).removeRecursively();
        }
    });
    return 0;
}

// Called by the replay program after the last input: detach and remove everything.
extern "C" void tolvarFuzzTeardown()
{
    if (!g_fixture)
        return;
    g_fixture->parks.reset();
    g_fixture->connection = QSqlDatabase();
    g_fixture->db.reset();
    delete g_fixture;
    g_fixture = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Fixture &fx = *g_fixture;
    const uint8_t select = data[0];
    const int code = (select & 0x0F) % 12 + 1;
    const Direction &d = kDirections[code - 1];
    const bool toPota = code % 2 == 1;
    ConversionSettings settings;
    settings.srExportDir = fx.exportDir;
    settings.brPromptReview = false;
    settings.brEnhanceComments = (select & 0x10) != 0;
    settings.brInsertDummy = (select & 0x20) != 0;

    const QByteArray original(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    clearFolder(fx.inDir);
    clearFolder(fx.exportDir);
    const QString inputPath = fx.inDir + QLatin1Char('/') + QString::fromLatin1(d.fileName);
    {
        QFile f(inputPath);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(original) == original.size(), "cannot write the input log");
    }

    MemoryActivityLog log;
    ScriptedDialogs dialogs; // OK to every question
    setActivityLog(&log);
    setDialogPresenter(&dialogs);
    ErrorList errors;
    ConversionObserver observer;
    WatchedTally tally(fx.connection, (select & 0xC0) == 0xC0);
    LogConverter converter(*fx.parks, tally, errors, observer);
    ConversionResult r;
    try {
        r = converter.convert(inputPath, settings);
    } catch (const AppError &e) {
        fuzzFail("an error left the conversion (the program would close)", e.message().toUtf8());
    } catch (const std::exception &e) {
        fuzzFail("an exception left the conversion", e.what());
    }
    setActivityLog(nullptr);
    setDialogPresenter(nullptr);

    const ScanResult in = scanAdif(original);
    const bool readable = !in.failed && !original.isEmpty() && in.fieldCount > 0;
    const QStringList written = QDir(fx.exportDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (!readable) {
        FUZZ_CHECK(r.outcome == ConversionOutcome::Failed, "a log the reader refuses was not refused");
        FUZZ_CHECK(!r.errorMessage.isEmpty() && errors.nErrCount > 0, "a refused log left no error message");
        FUZZ_CHECK(written.isEmpty(), "a refused log left a file in the export folder", written.join(QLatin1Char(' ')).toUtf8());
        FUZZ_CHECK(tally.rows.isEmpty(), "a refused log stored a tally row");
        return 0;
    }
    FUZZ_CHECK(r.outcome == ConversionOutcome::Converted, "a readable log was not converted",
              ("outcome " + QString::number(int(r.outcome)) + ": " + r.errorMessage + " | " + log.lines().join(QLatin1Char('|'))).toUtf8());

    const QString outputName = QString::fromLatin1(d.callSign) + QLatin1Char('@') + QString::fromLatin1(toPota ? d.pota : d.wwff) +
                               (toPota ? QLatin1Char('-') : QLatin1Char('_')) + QString::fromLatin1(d.date) + QStringLiteral(".adi");
    FUZZ_CHECK(written == QStringList{outputName}, "the export folder does not hold just the converted log",
              written.join(QLatin1Char(' ')).toUtf8());

    // The input as the rewriting read it: reshaped in place for outside programs' logs.
    const QByteArray normalised = readFile(inputPath);
    checkNormalised(original, normalised, r, toPota);
    const ScanResult source = r.normalised.isEmpty() ? in : scanAdif(normalised);
    const ScanResult output = scanAdif(readFile(fx.exportDir + QLatin1Char('/') + outputName));
    const Expect expect{&d, toPota, settings.brEnhanceComments, qslMessage(d, toPota)};
    checkOutput(source, output, expect);

    const ContactCounts &c = r.counts;
    const ContactTally read = contactRecords(source);
    const QByteArray counted = "counted total/ssb/cw/fm/digi " + QByteArray::number(c.total) + "/" + QByteArray::number(c.ssb) + "/" +
                               QByteArray::number(c.cw) + "/" + QByteArray::number(c.fm) + "/" + QByteArray::number(c.digi) +
                               ", read " + QByteArray::number(read.total) + "/" + QByteArray::number(read.ssb) + "/" +
                               QByteArray::number(read.cw) + "/" + QByteArray::number(read.fm) + "/" + QByteArray::number(read.digi);
    FUZZ_CHECK(c.total == read.total && c.ssb == read.ssb && c.cw == read.cw && c.fm == read.fm && c.digi == read.digi,
               "the contacts counted are not the reader's records", counted);
    FUZZ_CHECK(c.other == c.total - c.ssb - c.cw - c.fm - c.digi && c.p2p >= 0, "the other contacts are not the rest");
    FUZZ_CHECK(tally.rows.size() == 1 && tally.rows.first().counts == c, "the tally row does not hold the counts of the log");
    return 0;
}
