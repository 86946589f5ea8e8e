/*
 * Finds which outside logging program wrote an ADIF log and rewrites the log in place into the
 * shape the conversion reads. surveyLog or surveyLogHead scans the file segment by segment for
 * each program's marker. normaliseForeignLog then picks the rewrites that the survey and the
 * conversion code call for. Each rewrite is a full pass that copies every field, reshaping the
 * text between fields or the N1MM fields. Each pass reads the file the previous pass wrote and is
 * recorded in the activity log.
 */
#include "conversion/LogNormaliser.h"

#include "conversion/AdifScanner.h"
#include "conversion/ChunkWriter.h"
#include "conversion/ParkLookups.h"
#include "core/ActivityLog.h"
#include "core/ParkPrefixes.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <array>

namespace {
const QByteArray kN1mmMarker = QByteArrayLiteral("ADIF EXPORT FROM N1MMLOGGER.NET - VERSION");

// ASCII-only upper-casing. Bytes outside a to z, including those of multi-byte UTF-8 characters,
// pass unchanged.
inline unsigned char fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Horspool search for an upper-case ASCII needle, ignoring the case of a to z.
class FoldedFinder
{
public:
    explicit FoldedFinder(const QByteArray &upperNeedle) : m_needle(upperNeedle)
    {
        const qsizetype m = m_needle.size();
        m_skip.fill(m);
        for (qsizetype i = 0; i + 1 < m; ++i) {
            const auto c = static_cast<unsigned char>(m_needle[i]);
            m_skip[c] = m - 1 - i;
            if (c >= 'A' && c <= 'Z')
                m_skip[c - 'A' + 'a'] = m - 1 - i;
        }
    }
    bool foundIn(QByteArrayView hay) const
    {
        const qsizetype m = m_needle.size(), n = hay.size();
        const auto *h = reinterpret_cast<const unsigned char *>(hay.data());
        const auto *p = reinterpret_cast<const unsigned char *>(m_needle.constData());
        // The haystack byte at the window's end picks the shift, so a lowercase byte shifts as its
        // capital would. The match compares from the end backwards and folds only the haystack, so
        // the needle must already be upper-case.
        for (qsizetype i = 0; i + m <= n; i += m_skip[h[i + m - 1]]) {
            qsizetype j = m - 1;
            while (j >= 0 && fold(h[i + j]) == p[j])
                --j;
            if (j < 0)
                return true;
        }
        return false;
    }

private:
    QByteArray m_needle;
    std::array<qsizetype, 256> m_skip{};
};

void openForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw AppError(file.errorString());
}

// Past the end of the gap, the caller says whether a tag follows: true before a field, false after
// the last field of a segment.
bool followedByTag(QByteArrayView gap, qsizetype i, bool tagAfterGap)
{
    return i < gap.size() ? gap[i] == '<' : tagAfterGap;
}

// N3FJP: every CR LF followed by "<" becomes a blank.
void joinCrLfLines(QByteArrayView gap, bool tagAfterGap, ChunkWriter &out)
{
    for (qsizetype i = 0; i < gap.size(); ++i) {
        // Example: "...>" CR LF "<CALL" becomes "...> <CALL", and the extra increment skips the
        // LF. A CR LF followed by other text is kept.
        if (gap[i] == '\r' && i + 1 < gap.size() && gap[i + 1] == '\n' && followedByTag(gap, i + 2, tagAfterGap)) {
            out.append(' ');
            ++i;
        } else {
            out.append(gap[i]);
        }
    }
}

// HAMRS: a line break followed by "<" becomes a blank (with its CR, if any);
// then LF LF becomes CR LF; then a LF without CR becomes CR LF.
void hamrsLines(QByteArrayView gap, bool tagAfterGap, ChunkWriter &out)
{
    QByteArray a;
    a.reserve(gap.size());
    for (qsizetype i = 0; i < gap.size(); ++i) {
        // Pass one: a LF before a tag becomes a blank and drops a CR written just before it.
        if (gap[i] == '\n' && followedByTag(gap, i + 1, tagAfterGap)) {
            if (!a.isEmpty() && a.back() == '\r')
                a.chop(1);
            a.append(' ');
        } else {
            a.append(gap[i]);
        }
    }
    QByteArray b;
    b.reserve(a.size() + 8);
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Pass two: a pair of LFs becomes a single CR LF, so two line ends shrink to one.
        if (a[i] == '\n' && i + 1 < a.size() && a[i + 1] == '\n') {
            b.append("\r\n");
            ++i;
        } else {
            b.append(a[i]);
        }
    }
    QByteArray c;
    c.reserve(b.size() + 8);
    for (qsizetype i = 0; i < b.size(); ++i) {
        // Pass three: any LF still without a CR before it gets one, so "a", LF, "b" becomes "a",
        // CR LF, "b".
        if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r'))
            c.append('\r');
        c.append(b[i]);
    }
    out.append(c);
}

void rewriteInPlace(const QString &path, ForeignProgram program, int iConversion, const OutputWrapper &wrapOutput,
                    const KeepAlive &keepAlive)
{
    QFile in(path);
    openForReading(in);
    // The output goes to a SafeFile at the same path while the input is still open. Nothing
    // replaces the log until commit.
    SafeFile target(path);
    target.create();
    std::unique_ptr<QIODevice> wrapped;
    if (wrapOutput)
        wrapped = wrapOutput(target);
    ChunkWriter out(wrapped ? *wrapped : static_cast<QIODevice &>(target));

    // Odd codes read WWFF logs, so the inserted SIG value is "WWFF" for them and "POTA" for even
    // codes.
    const QByteArray sig = iConversion % 2 == 1 ? QByteArrayLiteral("WWFF") : QByteArrayLiteral("POTA");
    AdifScanner scanner(in);
    AdifSegment seg;
    bool first = true;
    KeepAliveTicker ticker(keepAlive);
    while (scanner.next(seg)) {
        ticker.after(seg);
        qsizetype pos = 0;
        // Only the first segment can start with the byte-order mark. Skipping its three bytes
        // drops the mark from the output.
        if (first && seg.bytes.startsWith(QByteArrayView("\xEF\xBB\xBF")))
            pos = 3; // the rewritten file is UTF-8 without a byte-order mark
        first = false;
        auto gap = [&](qsizetype from, qsizetype to, bool tagAfter) {
            const QByteArrayView g = seg.bytes.sliced(from, to - from);
            switch (program) {
            case ForeignProgram::N1MM: out.append(g); break;
            case ForeignProgram::N3FJP: joinCrLfLines(g, tagAfter, out); break;
            case ForeignProgram::HAMRS: hamrsLines(g, tagAfter, out); break;
            }
        };
        for (const AdifField &f : seg.fields) {
            // The text before each field goes through the program's line rule. The text after the
            // last field is passed false, since no tag is known to follow inside this segment.
            gap(pos, f.tagOffset, true);
            // From the ":" after the name to the end of the data.
            const QByteArrayView rest = seg.bytes.sliced(f.nameOffset + f.nameLength, f.end() - (f.nameOffset + f.nameLength));
            const QByteArrayView name = seg.name(f);
            if (program == ForeignProgram::N1MM && adifNameIs(name, "COMMENT")) {
                out.append(QByteArrayView("<SIG:4>"));
                out.append(sig);
                out.append(QByteArrayView(" <SIG_INFO"));
                out.append(rest);
            } else if (program == ForeignProgram::N1MM && adifNameIs(name, "CONTEST_ID")) {
                out.append(QByteArrayView("<MY_SIG_INFO"));
                out.append(rest);
            } else if (program == ForeignProgram::N1MM && adifNameIs(name, "APP_N1MM_ISORIGINAL") &&
                       asciiEqualsIgnoreCase(seg.data(f), "True")) {
                // The length is written as 4 to fit the new data. The original type, if any, is
                // kept, and the original "True" data is dropped.
                out.append(QByteArrayView("<MY_SIG:4"));
                if (f.typeLength) {
                    out.append(':');
                    out.append(seg.type(f));
                }
                out.append('>');
                out.append(sig);
            } else {
                // Every other field is copied byte for byte, from its tag to its end.
                out.append(seg.bytes.sliced(f.tagOffset, f.end() - f.tagOffset));
            }
            pos = f.end();
        }
        gap(pos, seg.bytes.size(), false);
    }
    // The buffered chunks reach the file before commit, and commit is reached only after every
    // segment has been written.
    out.flush();
    target.commit();
}

const char *activityText(ForeignProgram p)
{
    switch (p) {
    case ForeignProgram::N1MM: return "N1MMLogger+ log file re-written in compatible format";
    case ForeignProgram::N3FJP: return "N3FJP's ACLog log file re-written in compatible format (CRLFs)";
    case ForeignProgram::HAMRS: return "HAMRS log file re-written in compatible format (CRLFs)";
    }
    return "";
}
} // namespace

namespace {

// The markers of outside programs in one segment.
void findMarkers(const AdifSegment &seg, bool lookForN1mm, LogSurvey &survey)
{
    static const FoldedFinder n1mm(kN1mmMarker);
    // The N1MM marker is searched in the raw bytes only when asked, and only until it is found
    // once.
    if (lookForN1mm && !survey.n1mm && n1mm.foundIn(seg.bytes))
        survey.n1mm = true;
    for (const AdifField &f : seg.fields) {
        // The length check is a cheap filter before the name compare; "PROGRAMID" has nine
        // characters.
        if (f.nameLength != 9 || !adifNameIs(seg.name(f), "PROGRAMID"))
            continue;
        const QByteArrayView value = seg.data(f);
        if (asciiEqualsIgnoreCase(value, "N3FJP's Amateur Contact Log"))
            survey.n3fjp = true;
        else if (asciiEqualsIgnoreCase(value, "HAMRS"))
            survey.hamrs = true;
    }
}

} // namespace

LogSurvey surveyLog(const QString &path, bool lookForN1mm, const KeepAlive &keepAlive)
{
    QFile in(path);
    openForReading(in);
    LogSurvey survey;
    AdifScanner scanner(in);
    AdifSegment seg;
    KeepAliveTicker ticker(keepAlive);
    while (scanner.next(seg)) {
        ticker.after(seg);
        // Segments end after a tag's ">" or at the end of the file, so no character is split
        // between two of them.
        if (survey.validUtf8 && !seg.bytes.isValidUtf8())
            survey.validUtf8 = false;
        findMarkers(seg, lookForN1mm, survey);
    }
    // size counts the bytes the scanner read, which is the whole file because the loop ran to the
    // end.
    survey.size = scanner.bytesRead();
    survey.fields = scanner.fieldCount();
    return survey;
}

LogSurvey surveyLogHead(const QString &path, bool lookForN1mm)
{
    QFile in(path);
    openForReading(in);
    LogSurvey survey;
    // The size comes from the file itself, because the scan below stops early.
    survey.size = in.size();
    AdifScanner scanner(in);
    AdifSegment seg;
    while (scanner.next(seg)) {
        // The outside programs name themselves in the header.
        if (seg.kind == AdifSegmentKind::Header)
            findMarkers(seg, lookForN1mm, survey);
        // The scan stops at the first segment that holds a field, so it reads further only while
        // no field has been seen.
        if (!seg.fields.empty())
            break;
    }
    survey.fields = scanner.fieldCount();
    return survey;
}

bool readsN1mmLogs(int iConversion)
{
    const ParkPrefix *p = prefixOfConversion(iConversion);
    // True only for the codes of the prefix that the POTA lookup gives for "VK". A conversion code
    // with no prefix gives false.
    return p && p == prefixOfPota(QStringLiteral("VK"));
}

QList<ForeignProgram> normaliseForeignLog(const QString &path, int iConversion, const LogSurvey &survey,
                                          const OutputWrapper &wrapOutput, const KeepAlive &keepAlive)
{
    // The order is fixed: N1MM, then N3FJP, then HAMRS. Each rewrite reads the file the previous
    // one wrote. A throw stops the loop, so later rewrites and their activity blocks are skipped.
    QList<ForeignProgram> todo;
    if (survey.n1mm && readsN1mmLogs(iConversion))
        todo << ForeignProgram::N1MM;
    if (survey.n3fjp && isConversionCode(iConversion))
        todo << ForeignProgram::N3FJP;
    // HAMRS logs are rewritten only for even codes, the POTA-to-WWFF direction.
    if (survey.hamrs && isConversionCode(iConversion) && iConversion % 2 == 0)
        todo << ForeignProgram::HAMRS;
    for (ForeignProgram p : todo) {
        rewriteInPlace(path, p, iConversion, wrapOutput, keepAlive);
        activityLog().append(separatorLine29());
        activityLog().append(QString::fromLatin1(activityText(p)));
        activityLog().append(separatorLine29());
    }
    return todo;
}
