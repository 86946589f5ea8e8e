#include "conversion/LogConverter.h"

#include "conversion/AdifScanner.h"
#include "conversion/ChunkWriter.h"
#include "conversion/LogEncoding.h"
#include "conversion/TallyStore.h"
#include "core/ActivityLog.h"
#include "core/ParkPrefixes.h"
#include "core/abcDialog.h"
#include "database/Db.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>

namespace {

const QString kTenBlanks(10, QLatin1Char(' '));

// Which of the fields the conversion reads or edits a name is.
enum class Known { Other, Sig, Call, Mode, MySig, Comment, QsoDate, TimeOn, SigInfo, MySigInfo, StationCallsign, Eor };

// Names are told apart by length and first letter before they are compared whole.
Q_ALWAYS_INLINE Known classify(QByteArrayView name)
{
    if (name.isEmpty())
        return Known::Other;
    const char first = char(name[0] & ~0x20); // the letter in upper case
    // Logs write names in upper case: a plain comparison settles most names, the case-blind one the rest.
    auto is = [&](char letter, QByteArrayView upper, Known k) {
        if (first != letter)
            return Known::Other;
        if (std::memcmp(name.data(), upper.data(), size_t(upper.size())) == 0 || adifNameIs(name, upper))
            return k;
        return Known::Other;
    };
    switch (name.size()) {
    case 3: return first == 'S' ? is('S', "SIG", Known::Sig) : is('E', "EOR", Known::Eor);
    case 4: return first == 'C' ? is('C', "CALL", Known::Call) : is('M', "MODE", Known::Mode);
    case 6: return is('M', "MY_SIG", Known::MySig);
    case 7: return first == 'C' ? is('C', "COMMENT", Known::Comment) : is('T', "TIME_ON", Known::TimeOn);
    case 8: return first == 'Q' ? is('Q', "QSO_DATE", Known::QsoDate) : is('S', "SIG_INFO", Known::SigInfo);
    case 11: return is('M', "MY_SIG_INFO", Known::MySigInfo);
    case 16: return is('S', "STATION_CALLSIGN", Known::StationCallsign);
    default: return Known::Other;
    }
}

// The fields that identify a contact: one of them twice in a record means that the
// record holds two contacts, its end-of-record marker missing between them.
unsigned contactFieldBit(Known k)
{
    switch (k) {
    case Known::Call: return 1;
    case Known::QsoDate: return 2;
    case Known::TimeOn: return 4;
    default: return 0;
    }
}

// The fields of one contact in a record, and where the ones the conversion reads stand.
struct ContactFields
{
    size_t begin = 0, end = 0;
    int qsoDate = -1, mode = -1, call = -1;
    bool hasComment = false, hasSigInfo = false;
    bool commentAdded = false;
};

// Rewrites the records of one log and counts its contacts.
class RecordRewriter
{
public:
    // The log's encoding is asked of `encoding` only when a text that is not ASCII is written or read.
    RecordRewriter(const LogName &name, const QString &paired, const QString &qslComment, bool enhanceComments,
                   std::function<LogEncoding()> encoding, ParkLookups &lookups, ErrorList &errors,
                   ConversionObserver &observer)
        : m_code(name.iConversion), m_park(name.park.toUtf8()), m_enhance(enhanceComments),
          m_encodingOfLog(std::move(encoding)), m_lookups(lookups), m_errors(errors), m_observer(observer)
    {
        m_paired = encode(paired);
        const bool toPota = name.isWwffForm();
        // A POTA log's own park may stand in MY_SIG_INFO in its other form.
        if (!toPota)
            m_parkOtherForm = otherPotaReferenceForm(name.park).toUtf8();
        m_from = toPota ? QByteArrayLiteral("WWFF") : QByteArrayLiteral("POTA");
        m_to = toPota ? QByteArrayLiteral("POTA") : QByteArrayLiteral("WWFF");
        // In the log's own encoding; the length counts its bytes, as ADIF readers (ours too) read the data.
        const QByteArray msg = encode(qslComment);
        m_comment = "<COMMENT:" + QByteArray::number(msg.size()) + ">" + msg + " ";
    }

    void record(const AdifSegment &seg, ChunkWriter &out);
    const ContactCounts &counts() const { return m_counts; }
    // The log is refused: the rest of it is counted, nothing more.
    void countOnly() { m_countOnly = true; }
    int p2pErrorCount() const { return m_p2pErrors; }
    const QStringList &recordErrors() const { return m_recordErrors; }

private:
    // The tag goes straight into the writer's block: it is short, the name at most a few hundred bytes.
    void writeField(const AdifSegment &seg, const AdifField &f, QByteArrayView data, ChunkWriter &out)
    {
        const QByteArrayView name = seg.name(f), type = seg.type(f);
        char *p = out.reserve(size_t(name.size() + type.size()) + 24);
        *p++ = '<';
        std::memcpy(p, name.data(), size_t(name.size()));
        p += name.size();
        *p++ = ':';
        p = std::to_chars(p, p + 20, data.size()).ptr;
        if (f.typeLength) {
            *p++ = ':';
            std::memcpy(p, type.data(), size_t(type.size()));
            p += type.size();
        }
        *p++ = '>';
        out.commit(p);
        out.append(data);
    }
    // ASCII reads and writes the same in either encoding.
    LogEncoding encoding()
    {
        if (!m_encoding)
            m_encoding = m_encodingOfLog();
        return *m_encoding;
    }
    QByteArray encode(const QString &text)
    {
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        return ascii ? text.toLatin1() : encodeForLog(text, encoding());
    }
    QString text(QByteArrayView bytes)
    {
        const QByteArrayView t = asciiTrimmed(bytes);
        const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? QString::fromLatin1(t) : decodeFromLog(t, encoding());
    }
    void contact(const AdifSegment &seg, const ContactFields &c);
    bool dated(const AdifSegment &seg, const ContactFields &c) const
    {
        return c.qsoDate >= 0 && !asciiTrimmed(seg.data(seg.fields[size_t(c.qsoDate)])).isEmpty();
    }
    void joinUndatedPieces(const AdifSegment &seg);
    void reportMergedRecord(const AdifSegment &seg);

    int m_code;
    QByteArray m_park, m_parkOtherForm, m_paired, m_from, m_to, m_comment;
    bool m_enhance;
    std::function<LogEncoding()> m_encodingOfLog;
    std::optional<LogEncoding> m_encoding;
    ParkLookups &m_lookups;
    ErrorList &m_errors;
    ConversionObserver &m_observer;
    ContactCounts m_counts;
    int m_p2pErrors = 0;
    bool m_countOnly = false;
    QStringList m_recordErrors;
    qint64 m_recordNumber = 0;
    // Per record: the kind of each field, its contacts (one unless an end marker is
    // missing) and the translated park of each SIG_INFO field.
    std::vector<Known> m_kinds;
    std::vector<ContactFields> m_contacts;
    std::vector<std::pair<size_t, QByteArray>> m_translated;
    // The fields whose kind the output may change or write before, in order: most fields are
    // copied as they are and need no second look.
    std::vector<size_t> m_editable;
};

// Counts one contact and translates its other stations' parks.
void RecordRewriter::contact(const AdifSegment &seg, const ContactFields &c)
{
    // A contact is a record with a date; its mode decides the group.
    if (c.qsoDate >= 0 && !asciiTrimmed(seg.data(seg.fields[size_t(c.qsoDate)])).isEmpty()) {
        ++m_counts.total;
        m_observer.setQsoCountCaption(m_counts.total);
        const QByteArrayView m = c.mode >= 0 ? asciiTrimmed(seg.data(seg.fields[size_t(c.mode)])) : QByteArrayView();
        if (asciiEqualsIgnoreCase(m, "SSB"))
            ++m_counts.ssb;
        else if (asciiEqualsIgnoreCase(m, "CW"))
            ++m_counts.cw;
        else if (asciiEqualsIgnoreCase(m, "FM"))
            ++m_counts.fm;
        else if (asciiEqualsIgnoreCase(m, "FT8") || asciiEqualsIgnoreCase(m, "MFSK"))
            ++m_counts.digi;
        m_counts.other = m_counts.total - m_counts.ssb - m_counts.cw - m_counts.fm - m_counts.digi;
    }
    if (!c.hasSigInfo)
        return;
    if (m_countOnly) {
        for (size_t i = c.begin; i < c.end; ++i)
            if (m_kinds[i] == Known::SigInfo && !asciiTrimmed(seg.data(seg.fields[i])).isEmpty()) {
                ++m_counts.p2p;
                m_observer.setP2PCountCaption(m_counts.p2p);
                break;
            }
        return;
    }

    // Park-to-park: translate every park the other station gave, or keep it and flag it.
    bool parkToPark = false;
    for (size_t i = c.begin; i < c.end; ++i) {
        if (m_kinds[i] != Known::SigInfo || asciiTrimmed(seg.data(seg.fields[i])).isEmpty())
            continue;
        if (!parkToPark) {
            parkToPark = true;
            ++m_counts.p2p;
            m_observer.setP2PCountCaption(m_counts.p2p);
        }
        const QString ref = text(seg.data(seg.fields[i]));
        ActivityLog &log = activityLog();
        const bool logging = !log.discardsLines();
        // The other station's call only goes into a line of the log.
        const QString otherCall = logging && c.call >= 0 ? text(seg.data(seg.fields[size_t(c.call)])) : QString();
        if (logging)
            log.append(QStringLiteral("Park2Park QSO: ") + ref + QStringLiteral(" - (") + QString::number(m_counts.p2p) +
                       QLatin1Char(')'));
        // The contact keeps its logged park when there is no real pair, so the
        // lookup reports the logged park, not a dummy, as the one used.
        const bool dummy = m_lookups.brInsertDummy;
        m_lookups.brInsertDummy = false;
        const PairAnswer answer = m_code % 2 ? m_lookups.lookupPota(ref, otherCall, m_code) : m_lookups.lookupWwff(ref, otherCall, m_code);
        m_lookups.brInsertDummy = dummy;
        if (answer.status == PairStatus::Found) {
            m_translated.emplace_back(i, encode(answer.result));
        } else {
            if (logging) {
                log.append(QStringLiteral("No corresponding reference ID for: ") + ref);
                log.append(QStringLiteral("Manual edit required......"));
            }
            ++m_p2pErrors;
        }
    }
    if (parkToPark)
        m_observer.afterParkToPark();
}

// A record is cut where a contact field comes a second time, but the pieces are its contacts
// only when each has a date: a piece without one belongs to the dated piece before it (or the
// first one after it). So a record with one date is one contact read as a whole (its first
// mode, call and date, a comment anywhere in it), for the counts and the rewriting alike.
void RecordRewriter::joinUndatedPieces(const AdifSegment &seg)
{
    size_t out = 0;
    for (size_t p = 1; p < m_contacts.size(); ++p) {
        ContactFields &c = m_contacts[out];
        const ContactFields &piece = m_contacts[p];
        const bool pieceDated = dated(seg, piece);
        if (pieceDated && dated(seg, c)) {
            m_contacts[++out] = piece;
            continue;
        }
        c.end = piece.end;
        if (pieceDated)
            c.qsoDate = piece.qsoDate;
        else if (c.qsoDate < 0)
            c.qsoDate = piece.qsoDate;
        if (c.mode < 0)
            c.mode = piece.mode;
        if (c.call < 0)
            c.call = piece.call;
        c.hasComment = c.hasComment || piece.hasComment;
        c.hasSigInfo = c.hasSigInfo || piece.hasSigInfo;
    }
    m_contacts.resize(out + 1);
}

// A record that holds more than one contact is converted field by field like any other,
// and named in the activity log and the error list for a manual check.
void RecordRewriter::reportMergedRecord(const AdifSegment &seg)
{
    QStringList contacts;
    for (const ContactFields &c : m_contacts) {
        QStringList parts;
        for (Known k : {Known::Call, Known::QsoDate, Known::TimeOn})
            for (size_t i = c.begin; i < c.end; ++i)
                if (m_kinds[i] == k) {
                    parts << text(seg.data(seg.fields[i]));
                    break;
                }
        contacts << parts.join(QLatin1Char(' '));
    }
    QString why = QStringLiteral("its end-of-record marker <EOR> is missing");
    for (size_t i = 0; i < seg.fields.size(); ++i)
        if (m_kinds[i] == Known::Eor) {
            const AdifField &f = seg.fields[i];
            why = QLatin1Char('"') + text(seg.bytes.sliced(f.tagOffset, f.dataOffset - f.tagOffset)) +
                  QStringLiteral("\" is not an end-of-record marker");
            break;
        }
    const QString line = QStringLiteral("Record %1 holds %2 contacts (%3): ")
                             .arg(m_recordNumber)
                             .arg(m_contacts.size())
                             .arg(contacts.join(QStringLiteral(", "))) +
                         why + QStringLiteral(" - check it by hand");
    ObservedErrors shown(m_errors, m_observer);
    reportError(shown, {line});
    m_recordErrors << line;
}

void RecordRewriter::record(const AdifSegment &seg, ChunkWriter &out)
{
    ++m_recordNumber;
    const size_t n = seg.fields.size();
    m_kinds.resize(n);
    m_contacts.clear();
    m_contacts.push_back({0, n});
    m_translated.clear();
    m_editable.clear();
    unsigned seen = 0;
    for (size_t i = 0; i < n; ++i) {
        const Known k = classify(seg.name(seg.fields[i]));
        m_kinds[i] = k;
        if (k == Known::Other)
            continue;
        if (const unsigned bit = contactFieldBit(k)) {
            if (seen & bit) {
                m_contacts.back().end = i;
                m_contacts.push_back({i, n});
                seen = 0;
            }
            seen |= bit;
        }
        ContactFields &c = m_contacts.back();
        switch (k) {
        case Known::QsoDate: if (c.qsoDate < 0) c.qsoDate = int(i); break;
        case Known::Mode: if (c.mode < 0) c.mode = int(i); break;
        case Known::Call: if (c.call < 0) c.call = int(i); break;
        case Known::Comment: c.hasComment = true; break;
        case Known::SigInfo:
            c.hasSigInfo = true;
            m_editable.push_back(i);
            break;
        case Known::MySigInfo:
        case Known::MySig:
        case Known::Sig:
        case Known::StationCallsign: m_editable.push_back(i); break;
        default: break;
        }
    }
    if (m_contacts.size() > 1)
        joinUndatedPieces(seg);
    for (const ContactFields &c : m_contacts)
        contact(seg, c);
    if (m_countOnly)
        return;
    if (m_contacts.size() > 1)
        reportMergedRecord(seg);

    qsizetype pos = 0;
    size_t translated = 0;
    size_t inContact = 0; // the contact of the field at hand
    for (const size_t i : m_editable) {
        const AdifField &f = seg.fields[i];
        const Known k = m_kinds[i];
        const QByteArrayView data = seg.data(f);
        QByteArrayView replacement;
        bool replace = false;
        bool insertComment = false;
        switch (k) {
        case Known::MySigInfo:
            if (asciiEqualsIgnoreCase(asciiTrimmed(data), m_park) ||
                (!m_parkOtherForm.isEmpty() && asciiEqualsIgnoreCase(asciiTrimmed(data), m_parkOtherForm))) {
                replacement = m_paired;
                replace = true;
            }
            break;
        case Known::MySig:
        case Known::Sig:
            if (asciiEqualsIgnoreCase(data, m_from)) {
                replacement = m_to;
                replace = true;
            }
            break;
        case Known::SigInfo:
            if (translated < m_translated.size() && m_translated[translated].first == i) {
                replacement = m_translated[translated++].second;
                replace = true;
            }
            break;
        case Known::StationCallsign:
            if (!m_enhance || f.tagOffset == 0 || seg.bytes[f.tagOffset - 1] != ' ')
                break;
            while (m_contacts[inContact].end <= i)
                ++inContact;
            // One comment for a contact without one, however many station callsigns it holds.
            if (!m_contacts[inContact].hasComment && !m_contacts[inContact].commentAdded) {
                insertComment = true;
                m_contacts[inContact].commentAdded = true;
            }
            break;
        default: break;
        }
        if (!replace && !insertComment)
            continue;
        if (insertComment) {
            out.append(seg.bytes.sliced(pos, f.tagOffset - pos));
            out.append(m_comment);
            pos = f.tagOffset;
        }
        if (replace) {
            out.append(seg.bytes.sliced(pos, f.tagOffset - pos));
            writeField(seg, f, replacement, out);
            pos = f.end();
        }
    }
    out.append(seg.bytes.sliced(pos));
}

// A name in the wrong form lacks the call sign or date: the log's first record may hold them
// (STATION_CALLSIGN, else OPERATOR, and QSO_DATE).
NameHint hintFromLog(const QString &path, NameHint hint)
{
    if (!hint.callSign.isEmpty() && !hint.date.isEmpty())
        return hint;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return hint;
    QString station, operatorCall, date;
    try {
        AdifScanner scanner(in);
        AdifSegment seg;
        while (scanner.next(seg)) {
            if (seg.kind != AdifSegmentKind::Record || seg.fields.empty())
                continue;
            for (const AdifField &f : seg.fields) {
                const QByteArrayView name = seg.name(f);
                const QString value = QString::fromLatin1(asciiTrimmed(seg.data(f))).toUpper();
                if (adifNameIs(name, "STATION_CALLSIGN"))
                    station = value;
                else if (adifNameIs(name, "OPERATOR"))
                    operatorCall = value;
                else if (adifNameIs(name, "QSO_DATE"))
                    date = value;
            }
            break;
        }
    } catch (const AppError &) {
        return hint; // an unreadable log: the name's own parts stay
    }
    static const QRegularExpression callRe(QStringLiteral("^[A-Z0-9/]+$"));
    for (const QString &call : {station, operatorCall})
        if (hint.callSign.isEmpty() && callRe.match(call).hasMatch())
            hint.callSign = call;
    if (hint.date.isEmpty() && date.size() == 8 && QDate::fromString(date, QStringLiteral("yyyyMMdd")).isValid())
        hint.date = date;
    return hint;
}

} // namespace

LogConverter::LogConverter(ParkPairSource &parks, TallySink &tally, ErrorList &errors, ConversionObserver &observer)
    : m_lookups(parks, errors, observer), m_tally(tally), m_errors(errors), m_observer(observer)
{
}

// One log's way through the conversion.
struct LogConverter::Job
{
    Job(const QString &path, const ConversionSettings &s) : inputPath(path), settings(s), name(parseLogName(path)) {}

    const QString &inputPath;
    const ConversionSettings &settings;
    const LogName name;
    ConversionResult result;
    std::optional<LogEncoding> encoding; // known once the whole log has been read for it
    KeepAlive keepAlive;
    PairAnswer pair;
    QString qslComment;
    QString outputName; // the converted log's file name
    TallyRow row;
    int p2pErrors = 0;

    bool toPota() const { return name.isWwffForm(); }
    ConversionQuestion question() const
    {
        return {name.sInFileName, name.CallSign, name.slDate, name.park, toPota(), pair.result};
    }
};

ConversionResult LogConverter::convert(const QString &inputPath, const ConversionSettings &settings)
{
    m_lookups.brInsertDummy = settings.brInsertDummy;
    m_lookups.bSource = false;
    m_lookups.aParkName.clear();
    m_lookups.beginLog();
    m_observer.resetCaptions();

    Job job(inputPath, settings);
    job.result.brPromptReview = settings.brPromptReview;
    job.result.iConversion = job.name.iConversion;
    job.keepAlive = [this] { m_observer.keepAlive(); };
    activityLog().append(QStringLiteral("Converting Log file: ") + job.name.sInFileName);

    if (nameAllowsConversion(job) && surveyInput(job)) {
        findPair(job);
        if (pairAllowsConversion(job) && writeOutput(job))
            finishConverted(job);
    }
    return job.result;
}

// Lines of an error that stops the log, in the activity log and the error list.
bool LogConverter::failed(Job &job, const QString &message)
{
    const QStringList lines{QStringLiteral("Error processing: ") + job.inputPath,
                            QStringLiteral("Error message: ") + message};
    ObservedErrors shown(m_errors, m_observer);
    reportError(shown, lines);
    job.result.outcome = ConversionOutcome::Failed;
    job.result.errorMessage = message;
    job.result.aParkName = m_lookups.aParkName;
    return false;
}

// A name without a marker, or with a marker but no valid park or date, is left alone; the
// refusal is one error of the batch.
bool LogConverter::nameAllowsConversion(Job &job)
{
    const LogName &name = job.name;
    if (name.iConversion == 0 && name.hint.park.isEmpty()) {
        const QString region = QStringLiteral("No conversion for this Region in this version");
        ObservedErrors shown(m_errors, m_observer);
        reportError(shown, {region, QStringLiteral("Conversion: Unknown"), separatorLine29()},
                    {region + QStringLiteral("; log: ") + name.sInFileName});
        job.result.outcome = ConversionOutcome::NoConversion;
        return false;
    }
    if (!name.problem.isEmpty()) {
        QString problem = name.problem;
        if (name.iConversion == 0)
            problem = wrongFormProblem(expectedLogName(hintFromLog(job.inputPath, name.hint)));
        ObservedErrors shown(m_errors, m_observer);
        reportError(shown, {problem, QStringLiteral("Log not converted: ") + name.sInFileName, separatorLine29()},
                    {problem + QStringLiteral("; log: ") + name.sInFileName});
        job.result.outcome = ConversionOutcome::InvalidName;
        job.result.errorMessage = problem;
        return false;
    }
    m_observer.setPathCaption(conversionDirection(name.iConversion)->pathCaption);
    return true;
}

// Reads the head of the log before anything is written: it finds the outside programs'
// markers in the header and refuses a file without any field. The rest of the log is read
// once, as it is converted.
bool LogConverter::surveyInput(Job &job)
{
    try {
        const LogSurvey survey = surveyLogHead(job.inputPath, readsN1mmLogs(job.name.iConversion));
        if (survey.size == 0)
            return failed(job, QStringLiteral("The file is empty."));
        if (survey.fields == 0)
            return failed(job, QStringLiteral("The file holds no ADIF field: it is not an ADIF log."));
        job.result.normalised =
            normaliseForeignLog(job.inputPath, job.name.iConversion, survey, m_wrapOutput, job.keepAlive);
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        return failed(job, e.message());
    }
    return true;
}

// The activation park's pair and QSL comment; the lookups know them as the log's own park.
void LogConverter::findPair(Job &job)
{
    const LogName &name = job.name;
    activityLog().append(conversionDirection(name.iConversion)->label + name.park);
    m_lookups.bSource = true;
    try {
        job.pair = job.toPota() ? m_lookups.lookupPota(name.park, name.CallSign, name.iConversion)
                                : m_lookups.lookupWwff(name.park, name.CallSign, name.iConversion);
        job.qslComment = job.toPota() ? m_lookups.GetPOTAQSLMSQK(job.pair.result, name.CallSign, name.iConversion)
                                      : m_lookups.GetWWFFQSLMSQK(job.pair.result, name.CallSign, name.iConversion);
    } catch (...) {
        m_lookups.bSource = false;
        throw;
    }
    m_lookups.bSource = false;
    job.result.aParkName = m_lookups.aParkName;
}

// No pair, a paired reference unfit for a file name, or the user's Cancel stop the log here.
bool LogConverter::pairAllowsConversion(Job &job)
{
    ActivityLog &log = activityLog();
    const LogName &name = job.name;
    if (job.pair.result.isEmpty()) {
        m_observer.noPairAvailable(job.question());
        log.append(QStringLiteral("(") + QString::number(name.iConversion) +
                   QStringLiteral(") No pair available...conversion halted for park: ") + name.park);
        log.append(separatorLine29());
        log.append(QString());
        job.result.outcome = ConversionOutcome::NoPair;
        return false;
    }
    // A reference from the park table names the output file only when it looks like one.
    if (job.pair.status != PairStatus::Missing && !looksLikeParkReference(job.pair.result)) {
        const QString line = QStringLiteral("Paired reference \"") + job.pair.result + QStringLiteral("\" of park ") +
                             name.park + QStringLiteral(" is not a valid reference: conversion halted");
        ObservedErrors shown(m_errors, m_observer);
        reportError(shown, {line, separatorLine29(), QString()}, {line});
        job.result.outcome = ConversionOutcome::NoPair;
        job.result.errorMessage = line;
        return false;
    }
    if (!m_observer.confirmConversion(job.question())) {
        log.append(QStringLiteral("Conversion halted by operator...."));
        log.append(separatorLine29());
        log.append(QString());
        job.result.outcome = ConversionOutcome::Cancelled;
        return false;
    }
    return true;
}

// Writes the converted log into the export folder through a temporary file that replaces the
// target only when complete, and only when the store would take its tally row.
bool LogConverter::writeOutput(Job &job)
{
    ActivityLog &log = activityLog();
    const LogName &name = job.name;
    const ConversionSettings &settings = job.settings;
    job.outputName = convertedFileName(name, job.pair.result);
    const QString outputPath = QDir(settings.srExportDir).filePath(job.outputName);
    // Whether the log is UTF-8 throughout matters only for text that is not ASCII; the whole
    // log is read for it then, and only then (a file that is not valid UTF-8 reads as Latin-1).
    auto encodingOfLog = [&job] {
        if (!job.encoding)
            job.encoding = surveyLog(job.inputPath, false).validUtf8 ? LogEncoding::Utf8 : LogEncoding::Latin1;
        return *job.encoding;
    };
    std::optional<RecordRewriter> rewriter;
    TallyRow &row = job.row;
    row.wwffId = job.toPota() ? name.park : job.pair.result;
    // The tally names the park as the park list holds it.
    row.potaId = job.toPota() ? job.pair.result : (job.pair.key.isEmpty() ? name.park : job.pair.key);
    row.pname = m_lookups.aParkName;
    row.actDate = name.date;
    try {
        rewriter.emplace(name, job.pair.result, job.qslComment, settings.brEnhanceComments, encodingOfLog, m_lookups,
                         m_errors, m_observer);
        QFile in(job.inputPath);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return failed(job, in.errorString());
        if (settings.srExportDir.isEmpty())
            return failed(job, QStringLiteral("No export folder is set."));
        SafeFile target(outputPath);
        target.create();
        std::unique_ptr<QIODevice> wrapped;
        if (m_wrapOutput)
            wrapped = m_wrapOutput(target);
        ChunkWriter out(wrapped ? *wrapped : static_cast<QIODevice &>(target));
        if (!wrapped)
            out.startDiskWritesOf(target.handle());

        AdifScanner scanner(in);
        AdifSegment seg;
        KeepAliveTicker ticker(job.keepAlive);
        bool writing = true;
        while (scanner.next(seg)) {
            ticker.after(seg);
            if (seg.kind == AdifSegmentKind::Record)
                rewriter->record(seg, out);
            else if (writing)
                out.append(seg.bytes);
            // Past what the tally holds the log is refused: nothing more is rewritten, looked up
            // or written; the rest is only counted for the lines and the message.
            if (writing && rewriter->counts().total > TallyStore::kMaxTallyCount) {
                writing = false;
                rewriter->countOnly();
            }
        }
        out.flush();
        m_observer.contactsCounted();

        const ContactCounts &c = rewriter->counts();
        log.append(separatorLine29());
        log.append(QStringLiteral("Total QSOs: %1; Total P2P Contacts in this Log: %2").arg(c.total).arg(c.p2p));
        log.append(QStringLiteral("SSB QSOs: %1; FM QSOs: %2; CW QSOs: %3; Digital QSOs: %4; Other QSOs: %5")
                       .arg(c.ssb)
                       .arg(c.fm)
                       .arg(c.cw)
                       .arg(c.digi)
                       .arg(c.other));
        log.append(separatorLine29());
        // A tally the store would refuse leaves no converted log behind.
        row.counts = c;
        const QString refusal = m_tally.refusal(row);
        if (!refusal.isEmpty())
            return failed(job, refusal);
        log.append(QStringLiteral("Saving converted log to: ") + outputPath);
        target.commit();
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        return failed(job, e.message());
    }

    job.result.outputPath = outputPath;
    job.result.counts = rewriter->counts();
    job.result.recordErrors = rewriter->recordErrors();
    job.p2pErrors = rewriter->p2pErrorCount();
    job.result.iErrorCount = job.p2pErrors + int(job.result.recordErrors.size());
    return true;
}

// The tally row, the closing lines, and the dialogs of a converted log.
void LogConverter::finishConverted(Job &job)
{
    ActivityLog &log = activityLog();
    ConversionResult &result = job.result;
    m_tally.SaveToTally(job.row);

    if (job.toPota())
        log.append(QStringLiteral("POTA adif log created"));
    log.append(QStringLiteral("You may be prompted to open the file in your default viewer."));
    log.append(QStringLiteral("ADIF Master is recommended: ") + QString::fromLatin1(kAdifMasterUrl));
    log.append(separatorLine29());
    log.append(QString());
    log.append(QString());

    result.brPromptReview = job.settings.brPromptReview || result.iErrorCount > 0;
    const QString logCreated = QStringLiteral("Log Created: \r\n") + job.outputName + kTenBlanks;
    if (result.iErrorCount > 0) {
        QStringList lines{logCreated, QString()};
        if (job.p2pErrors > 0)
            lines << QString::number(job.p2pErrors) + QStringLiteral(" P2P conversion error(s) encountered...");
        lines << result.recordErrors << QString() << QStringLiteral("Manual review required....");
        ShowOkDialog(QStringLiteral("Conversion Errors"), TMsgDlgType::mtError, false, lines);
    }
    if (result.brPromptReview &&
        ShowOkDialog(QStringLiteral("Open Log file for Review"), TMsgDlgType::mtConfirmation, true,
                     {logCreated, QString(), QStringLiteral("Open file for review?")}) == ModalResult::mrOk)
        m_observer.openForReview(result.outputPath);

    result.outcome = ConversionOutcome::Converted;
}
