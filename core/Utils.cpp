/*
 * Provides the text, date, HTML and version helpers the header declares, plus two file routines.
 * HtmlToText is the one multi-step path: it walks the markup once and hands decoded text runs to a
 * PlainTextWriter. It turns tags into line, block or cell breaks and skips hidden elements,
 * comments and declarations. latin1Text and withoutReferences are a pair: text written with the
 * first reads back through the second. writeFully and openScratchFile both work on unbuffered
 * files.
 */
#include "core/Utils.h"

#include "platform/Errors.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QVersionNumber>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

inline QChar foldAscii(QChar c)
{
    const char16_t u = c.unicode();
    // Only a-z are folded, by subtracting 32 to reach A-Z; accented and all other letters compare
    // exactly.
    return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
}

bool allAsciiDigits(QStringView s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

int XPos(const QString &SubStr, const QString &S)
{
    const qsizetype m = SubStr.size();
    const qsizetype n = S.size();
    // An empty SubStr answers 0 rather than 1.
    if (m == 0 || m > n)
        return 0;
    const QChar first = foldAscii(SubStr.at(0));
    // Tries each start where SubStr still fits, checking the folded first character before the
    // inner compare; e.g. XPos("ab", "xAB") matches at i=1 and answers 2.
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (foldAscii(S.at(i)) != first)
            continue;
        qsizetype k = 1;
        while (k < m && foldAscii(S.at(i + k)) == foldAscii(SubStr.at(k)))
            ++k;
        if (k == m)
            return int(i + 1);
    }
    return 0;
}

QDateTime ParkDate(const QString &S)
{
    const QString year = S.mid(0, 4);
    const QString month = S.mid(4, 2);
    const QString day = S.mid(6, 2);
    // The message is built from the parts as read, before any check; e.g. "ABCD1234" throws
    // "'34.12.ABCD 00:00' is not a valid date and time".
    const QString shown = day + QLatin1Char('.') + month + QLatin1Char('.') + year + QStringLiteral(" 00:00");

    QDate date;
    // Only four, two and two ASCII digits reach QDate; anything else, or a day QDate rejects such
    // as month 13, leaves the date invalid and throws.
    if (year.size() == 4 && month.size() == 2 && day.size() == 2 && allAsciiDigits(year) && allAsciiDigits(month)
        && allAsciiDigits(day))
        date = QDate(year.toInt(), month.toInt(), day.toInt());
    if (!date.isValid())
        throw AppError(QLatin1Char('\'') + shown + QStringLiteral("' is not a valid date and time"));
    // A QDateTime built from a date and a time uses local time.
    return QDateTime(date, QTime(0, 0));
}

QString StripCommas(const QString &S)
{
    QString r = S;
    r.remove(QLatin1Char(','));
    return r;
}

QString StripInvCommas(const QString &S)
{
    QString r = S;
    r.remove(QLatin1Char('"'));
    return r;
}

QString StripCRs(const QString &S)
{
    QString r = S;
    // CR LF is replaced first so the pair gives one blank, not two.
    r.replace(QLatin1String("\r\n"), QLatin1String(" "));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return r;
}

QString oneLine(const QString &S)
{
    QString r;
    r.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S.at(i);
        if (c == QLatin1Char('\r') && i + 1 < S.size() && S.at(i + 1) == QLatin1Char('\n'))
            continue; // CR LF is one break
        const QChar::Category cat = c.category();
        // Tab, VT, FF, NEL and the other Cc characters fall under Other_Control, so each becomes a
        // blank; the LF of a skipped CR LF gives that pair's single blank.
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            r += QLatin1Char(' ');
        else
            r += c;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// HTML to plain text

namespace {

const QHash<QString, char32_t> &namedEntities()
{
    // Looked up by the exact, case-sensitive name, so "Prime" and "prime" are distinct entities.
    static const QHash<QString, char32_t> table = {
        {QStringLiteral("amp"), U'&'},       {QStringLiteral("lt"), U'<'},        {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'},      {QStringLiteral("apos"), U'\''},     {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("copy"), 0xA9},      {QStringLiteral("reg"), 0xAE},       {QStringLiteral("trade"), 0x2122},
        {QStringLiteral("deg"), 0xB0},       {QStringLiteral("plusmn"), 0xB1},    {QStringLiteral("middot"), 0xB7},
        {QStringLiteral("times"), 0xD7},     {QStringLiteral("divide"), 0xF7},    {QStringLiteral("para"), 0xB6},
        {QStringLiteral("sect"), 0xA7},      {QStringLiteral("laquo"), 0xAB},     {QStringLiteral("raquo"), 0xBB},
        {QStringLiteral("iexcl"), 0xA1},     {QStringLiteral("iquest"), 0xBF},    {QStringLiteral("cent"), 0xA2},
        {QStringLiteral("pound"), 0xA3},     {QStringLiteral("yen"), 0xA5},       {QStringLiteral("euro"), 0x20AC},
        {QStringLiteral("ndash"), 0x2013},   {QStringLiteral("mdash"), 0x2014},   {QStringLiteral("lsquo"), 0x2018},
        {QStringLiteral("rsquo"), 0x2019},   {QStringLiteral("sbquo"), 0x201A},   {QStringLiteral("ldquo"), 0x201C},
        {QStringLiteral("rdquo"), 0x201D},   {QStringLiteral("bdquo"), 0x201E},   {QStringLiteral("bull"), 0x2022},
        {QStringLiteral("hellip"), 0x2026},  {QStringLiteral("prime"), 0x2032},   {QStringLiteral("Prime"), 0x2033},
        {QStringLiteral("frac14"), 0xBC},    {QStringLiteral("frac12"), 0xBD},    {QStringLiteral("frac34"), 0xBE},
        {QStringLiteral("sup1"), 0xB9},      {QStringLiteral("sup2"), 0xB2},      {QStringLiteral("sup3"), 0xB3},
        {QStringLiteral("micro"), 0xB5},     {QStringLiteral("ordm"), 0xBA},      {QStringLiteral("ordf"), 0xAA},
        {QStringLiteral("shy"), 0xAD},       {QStringLiteral("ensp"), 0x2002},    {QStringLiteral("emsp"), 0x2003},
        {QStringLiteral("thinsp"), 0x2009},  {QStringLiteral("larr"), 0x2190},    {QStringLiteral("rarr"), 0x2192},
        {QStringLiteral("uarr"), 0x2191},    {QStringLiteral("darr"), 0x2193},    {QStringLiteral("Agrave"), 0xC0},
        {QStringLiteral("Aacute"), 0xC1},    {QStringLiteral("Acirc"), 0xC2},     {QStringLiteral("Auml"), 0xC4},
        {QStringLiteral("Aring"), 0xC5},     {QStringLiteral("Ccedil"), 0xC7},    {QStringLiteral("Egrave"), 0xC8},
        {QStringLiteral("Eacute"), 0xC9},    {QStringLiteral("Ecirc"), 0xCA},     {QStringLiteral("Ouml"), 0xD6},
        {QStringLiteral("Uuml"), 0xDC},      {QStringLiteral("szlig"), 0xDF},     {QStringLiteral("agrave"), 0xE0},
        {QStringLiteral("aacute"), 0xE1},    {QStringLiteral("acirc"), 0xE2},     {QStringLiteral("auml"), 0xE4},
        {QStringLiteral("aring"), 0xE5},     {QStringLiteral("ccedil"), 0xE7},    {QStringLiteral("egrave"), 0xE8},
        {QStringLiteral("eacute"), 0xE9},    {QStringLiteral("ecirc"), 0xEA},     {QStringLiteral("euml"), 0xEB},
        {QStringLiteral("iacute"), 0xED},    {QStringLiteral("ntilde"), 0xF1},    {QStringLiteral("oacute"), 0xF3},
        {QStringLiteral("ouml"), 0xF6},      {QStringLiteral("uacute"), 0xFA},    {QStringLiteral("uuml"), 0xFC},
    };
    return table;
}

void appendCodePoint(QString &out, char32_t cp)
{
    // Control characters other than tab/line break, surrogates and out-of-range values
    // are not characters a page can show.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    const char32_t one[1] = {cp};
    // fromUcs4 writes a surrogate pair for code points above U+FFFF.
    out += QString::fromUcs4(one, 1);
}

// Entities of one text run decoded; an unknown or malformed one stays as written.
QString decodeEntities(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
        // With no ';' after the '&', or a name longer than 32 characters, the '&' is kept as text
        // and the scan goes on at the next character, so the rest is copied as written.
        if (semi < 0 || semi - i > 33) {
            out += c;
            ++i;
            continue;
        }
        const QStringView name = text.mid(i + 1, semi - i - 1);
        bool decoded = false;
        // "&#x" or "&#X" reads hex, otherwise decimal; an empty or non-numeric part fails toUInt
        // and the reference stays. "&#;" has a one-character name, falls to the named lookup and
        // is not found.
        if (name.startsWith(QLatin1Char('#')) && name.size() > 1) {
            bool ok = false;
            uint cp = 0;
            if (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'))
                cp = name.mid(2).toUInt(&ok, 16);
            else
                cp = name.mid(1).toUInt(&ok, 10);
            if (ok) {
                appendCodePoint(out, cp);
                decoded = true;
            }
        } else {
            const auto it = namedEntities().constFind(name.toString());
            if (it != namedEntities().constEnd()) {
                appendCodePoint(out, it.value());
                decoded = true;
            }
        }
        // On success the whole reference through ';' is consumed; otherwise only the '&' is
        // copied.
        if (decoded) {
            i = semi + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
           || c == QLatin1Char('\f');
}

// Builds the text: collapsed blanks, line breaks between blocks.
class PlainTextWriter
{
public:
    void text(const QString &t, bool preformatted)
    {
        if (preformatted) {
            // Inside <pre> every character except CR is kept, and a blank pending from earlier
            // text is dropped.
            m_pendingSpace = false;
            for (const QChar c : t) {
                if (c == QLatin1Char('\r'))
                    continue;
                m_out += c;
            }
            return;
        }
        for (const QChar c : t) {
            if (isHtmlSpace(c)) {
                m_pendingSpace = true;
                continue;
            }
            // Blanks are only remembered; one is written before the next visible character, never
            // at the start, after a line break or after a cell tab. E.g. "a \n\t b" gives "a b".
            if (m_pendingSpace && !m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n'))
                && !m_out.endsWith(QLatin1Char('\t')))
                m_out += QLatin1Char(' ');
            m_pendingSpace = false;
            m_out += c;
        }
    }
    void lineBreak()
    {
        trimLineEnd();
        m_out += QLatin1Char('\n');
        m_pendingSpace = false;
    }
    // At least `count` line breaks end the text so far (none at the very start).
    void blockBreak(int count)
    {
        m_pendingSpace = false;
        if (m_out.isEmpty())
            return;
        trimLineEnd();
        int have = 0;
        // Counts the line breaks already at the end so nested blocks do not pile them up; text
        // ending in one "\n" with count 2 gets one more.
        for (qsizetype i = m_out.size() - 1; i >= 0 && m_out.at(i) == QLatin1Char('\n'); --i)
            ++have;
        while (have++ < count)
            m_out += QLatin1Char('\n');
    }
    void cellBreak()
    {
        m_pendingSpace = false;
        // A cell opening a line gets no tab, so each table row starts at column one.
        if (!m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')))
            m_out += QLatin1Char('\t');
    }
    QString result() const
    {
        // Cleanup done once at the end: trailing blanks per line and leading and trailing line
        // breaks go. Non-breaking spaces are not collapsed and only here become plain blanks. Soft
        // hyphens are dropped.
        QStringList lines = m_out.split(QLatin1Char('\n'));
        for (QString &l : lines) {
            while (!l.isEmpty() && (l.endsWith(QLatin1Char(' ')) || l.endsWith(QLatin1Char('\t'))))
                l.chop(1);
        }
        QString r = lines.join(QLatin1Char('\n'));
        while (r.startsWith(QLatin1Char('\n')))
            r.remove(0, 1);
        while (r.endsWith(QLatin1Char('\n')))
            r.chop(1);
        r.replace(QChar(0xA0), QLatin1Char(' '));
        r.remove(QChar(0xAD));
        return r;
    }

private:
    void trimLineEnd()
    {
        while (m_out.endsWith(QLatin1Char(' ')) || m_out.endsWith(QLatin1Char('\t')))
            m_out.chop(1);
    }
    QString m_out;
    bool m_pendingSpace = false;
};

struct Tag
{
    QString name; // lower case
    bool closing = false;
    bool selfClosing = false;
};

// Parses the tag starting at text[i] == '<'; returns the index after it, or -1 if it is no tag.
qsizetype parseTag(const QString &html, qsizetype i, Tag &tag)
{
    qsizetype p = i + 1;
    if (p < html.size() && html.at(p) == QLatin1Char('/')) {
        tag.closing = true;
        ++p;
    }
    const qsizetype nameStart = p;
    // Names allow letters, digits, '-' and ':' but must start with a letter; "<3" or "< b" answers
    // -1 and the '<' is then written as text.
    while (p < html.size() && (html.at(p).isLetterOrNumber() || html.at(p) == QLatin1Char('-')
                               || html.at(p) == QLatin1Char(':')))
        ++p;
    if (p == nameStart || !html.at(nameStart).isLetter())
        return -1;
    tag.name = html.mid(nameStart, p - nameStart).toLower();
    QChar quote;
    // A '>' inside a single- or double-quoted attribute value does not end the tag.
    while (p < html.size()) {
        const QChar c = html.at(p);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            tag.selfClosing = p > i && html.at(p - 1) == QLatin1Char('/');
            return p + 1;
        }
        ++p;
    }
    // A tag with no closing '>' consumes the rest of the input.
    return html.size();
}

// Opening or closing one of these leaves a blank line (two breaks) around the block.
const QSet<QString> &paragraphTags()
{
    static const QSet<QString> s = {QStringLiteral("p"),  QStringLiteral("h1"),         QStringLiteral("h2"),
                                    QStringLiteral("h3"), QStringLiteral("h4"),         QStringLiteral("h5"),
                                    QStringLiteral("h6"), QStringLiteral("blockquote"), QStringLiteral("pre"),
                                    QStringLiteral("table"), QStringLiteral("ul"),      QStringLiteral("ol"),
                                    QStringLiteral("dl")};
    return s;
}

// Opening or closing one of these ends the current line with one break.
const QSet<QString> &lineTags()
{
    static const QSet<QString> s = {
        QStringLiteral("div"),     QStringLiteral("li"),      QStringLiteral("tr"),      QStringLiteral("dt"),
        QStringLiteral("dd"),      QStringLiteral("address"), QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("header"),  QStringLiteral("footer"),  QStringLiteral("nav"),     QStringLiteral("aside"),
        QStringLiteral("form"),    QStringLiteral("fieldset"), QStringLiteral("center"), QStringLiteral("caption"),
        QStringLiteral("body"),    QStringLiteral("html"),    QStringLiteral("main"),    QStringLiteral("figure"),
        QStringLiteral("tbody"),   QStringLiteral("thead"),   QStringLiteral("tfoot"),   QStringLiteral("hr")};
    return s;
}

// Elements whose content a reader never sees.
const QSet<QString> &hiddenTags()
{
    static const QSet<QString> s = {QStringLiteral("head"), QStringLiteral("script"), QStringLiteral("style"),
                                    QStringLiteral("title"), QStringLiteral("template"), QStringLiteral("noscript")};
    return s;
}

} // namespace

bool isMarkupText(const QByteArray &start)
{
    QByteArrayView rest(start);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    for (const char c : rest) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        // Only the first non-blank byte decides; empty or all-blank input is not markup.
        return c == '<';
    }
    return false;
}

QString latin1Text(const QString &text, bool *referenced)
{
    // Works on code points, so a letter outside the BMP becomes one reference, not two for its
    // surrogate halves.
    const QList<uint> letters = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const uint c = letters[i];
        if (c > 0xFF) {
            out += QStringLiteral("&#%1;").arg(quint32(c));
            *referenced = true;
        } else if (c == uint('&') && i + 1 < letters.size() && letters[i + 1] == uint('#')) {
            out += QStringLiteral("&#38;");
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

// The text of a field as written: the references read back as their letters.
QString withoutReferences(const QString &text)
{
    // Without "&#" nothing can be a reference, so the text is returned unchanged.
    if (!text.contains(QStringLiteral("&#")))
        return text;
    // Only decimal references of 1 to 7 digits are decoded, the form latin1Text writes; in
    // "&#38;#332;" only "&#38;" matches, giving "&#332;" back as text.
    static const QRegularExpression reference(QStringLiteral("&#([0-9]{1,7});"));
    QString out;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const uint code = m.captured(1).toUInt();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        // Zero, surrogates and values past U+10FFFF name no letter and are copied unchanged.
        if (code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            const char32_t letter = code;
            out += QString::fromUcs4(&letter, 1);
        } else {
            out += m.captured(0);
        }
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString HtmlToText(const QString &Html)
{
    PlainTextWriter w;
    // Nesting depth of <pre>; text is preformatted while it is above 0.
    int preDepth = 0;
    qsizetype i = 0;
    const qsizetype n = Html.size();
    while (i < n) {
        const QChar c = Html.at(i);
        if (c != QLatin1Char('<')) {
            // Each text run is taken whole up to the next '<' and decoded before the writer sees
            // it, so a decoded "&lt;" never starts a tag.
            qsizetype next = Html.indexOf(QLatin1Char('<'), i);
            if (next < 0)
                next = n;
            w.text(decodeEntities(QStringView(Html).mid(i, next - i)), preDepth > 0);
            i = next;
            continue;
        }
        if (Html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = Html.indexOf(QLatin1String("-->"), i + 4);
            // An unclosed comment swallows the rest of the document.
            i = end < 0 ? n : end + 3;
            continue;
        }
        // Declarations such as <!DOCTYPE> and processing instructions are skipped to the next '>'.
        if (Html.mid(i, 2) == QLatin1String("<!") || Html.mid(i, 2) == QLatin1String("<?")) {
            const qsizetype end = Html.indexOf(QLatin1Char('>'), i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        Tag tag;
        const qsizetype after = parseTag(Html, i, tag);
        if (after < 0) {
            w.text(QStringLiteral("<"), preDepth > 0);
            ++i;
            continue;
        }
        i = after;
        // A self-closing hidden tag has no content to skip; a closing one falls through and is
        // ignored.
        if (!tag.closing && hiddenTags().contains(tag.name) && !tag.selfClosing) {
            // Skip to the matching end tag; its content is never shown.
            const QString endTag = QStringLiteral("</") + tag.name;
            // Searched case-insensitively, so <SCRIPT>...</script> is skipped; with no end tag the
            // rest of the input is dropped.
            const qsizetype end = Html.indexOf(endTag, i, Qt::CaseInsensitive);
            if (end < 0) {
                i = n;
            } else {
                const qsizetype close = Html.indexOf(QLatin1Char('>'), end);
                i = close < 0 ? n : close + 1;
            }
            continue;
        }
        if (tag.name == QLatin1String("br")) {
            w.lineBreak();
        } else if (tag.name == QLatin1String("td") || tag.name == QLatin1String("th")) {
            if (!tag.closing)
                w.cellBreak();
        } else if (paragraphTags().contains(tag.name)) {
            w.blockBreak(2);
            // A stray </pre> cannot drive the depth below 0.
            if (tag.name == QLatin1String("pre"))
                preDepth = tag.closing ? std::max(0, preDepth - 1) : preDepth + 1;
        } else if (lineTags().contains(tag.name)) {
            w.blockBreak(1);
        }
    }
    return w.result();
}

// ---------------------------------------------------------------------------------------------
// Version values

QMap<QString, QString> programVersionValues()
{
    // FileVersion is the build string the build defines as TOLVAR_BUILD_STRING.
    return {{QStringLiteral("CompanyName"), QStringLiteral("vexa")},
            {QStringLiteral("ProductName"), QStringLiteral("Tolvar Converter")},
            {QStringLiteral("FileVersion"), QStringLiteral(TOLVAR_BUILD_STRING)}};
}

QString GetBuildNumber(const QStringList &Keys, int HighIndex, const QMap<QString, QString> &versionValues)
{
    // Only Keys[2] is looked up, and only when HighIndex is at least 2; Keys[0] and Keys[1] play
    // no part. A value of 0 or 1 characters counts as missing.
    if (HighIndex < 2 || Keys.size() < 3)
        return QString();
    const auto it = versionValues.constFind(Keys.at(2));
    if (it == versionValues.constEnd() || it.value().size() < 2)
        return QString();
    return it.value();
}

QString GetBuildNumber(const QStringList &Keys, int HighIndex)
{
    return GetBuildNumber(Keys, HighIndex, programVersionValues());
}

QString programBuildNumber()
{
    // With these keys the answer is the FileVersion value, or empty when that string is shorter
    // than 2.
    return GetBuildNumber({QStringLiteral("CompanyName"), QStringLiteral("ProductName"), QStringLiteral("FileVersion")},
                          2);
}

std::optional<int> compareBuilds(const QString &a, const QString &b)
{
    qsizetype endA = 0, endB = 0;
    const QVersionNumber va = QVersionNumber::fromString(a, &endA);
    const QVersionNumber vb = QVersionNumber::fromString(b, &endB);
    // fromString stops at the first character it cannot read, so requiring it to reach the end
    // rejects "1.4b" or "1.4 "; an empty string gives a null version and no answer.
    if (va.isNull() || vb.isNull() || endA != a.size() || endB != b.size())
        return std::nullopt;
    return QVersionNumber::compare(va.normalized(), vb.normalized());
}

bool writeFully(QFileDevice &file, const QByteArray &bytes, QString *error)
{
    // A write that fills the disk reports only its short count; the next one says why.
    for (qsizetype done = 0; done < bytes.size();) {
        // Resumes after a short write from where it stopped; e.g. 10 bytes may go as 6 and then 4.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error)
                *error = n < 0 ? file.errorString() : systemReason(EIO);
            return false;
        }
        done += n;
    }
    return true;
}

bool openScratchFile(QFile &file, QString *error)
{
    // The old file is removed first because NewOnly refuses a name that already exists.
    QFile::remove(file.fileName());
    if (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    ::unlink(QFile::encodeName(file.fileName()).constData());
    return true;
}
