#include "conversion/LogEncoding.h"

#include <QList>

namespace {

// Characters without a decomposition to ASCII that logs still meet in park names and notes.
const char *asciiFor(char32_t c)
{
    switch (c) {
    case 0x0110: return "D";  // Đ
    case 0x0111: return "d";  // đ
    case 0x0126: return "H";  // Ħ
    case 0x0127: return "h";  // ħ
    case 0x0131: return "i";  // ı
    case 0x0141: return "L";  // Ł
    case 0x0142: return "l";  // ł
    case 0x0152: return "OE"; // Œ
    case 0x0153: return "oe"; // œ
    case 0x0166: return "T";  // Ŧ
    case 0x0167: return "t";  // ŧ
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2022: return "*";
    case 0x20AC: return "EUR";
    default: return nullptr;
    }
}

void appendClosestAscii(QByteArray &out, char32_t c)
{
    if (const char *known = asciiFor(c)) {
        out.append(known);
        return;
    }
    // The compatibility decomposition without its accents: "ā" is "a" + macron, "…" is "...".
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QByteArray ascii;
    for (QChar d : decomposed)
        if (d.unicode() >= 0x20 && d.unicode() < 0x7F)
            ascii.append(char(d.unicode()));
    out.append(ascii.isEmpty() ? QByteArray("?") : ascii);
}

} // namespace

QByteArray encodeForLog(const QString &text, LogEncoding encoding)
{
    if (encoding == LogEncoding::Utf8)
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (c <= 0xFF)
            out.append(char(c));
        else
            appendClosestAscii(out, c);
    }
    return out;
}

QString decodeFromLog(QByteArrayView bytes, LogEncoding encoding)
{
    return encoding == LogEncoding::Utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}
