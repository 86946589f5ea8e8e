#include "platform/SecretMask.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

const QString kMask = QStringLiteral("***");

// Shortest part of a base64 text taken as a secret's: shorter runs would hit unrelated text.
constexpr qsizetype kMinBase64Chars = 6;

QString hexDigitPattern(int d)
{
    const QChar c = QLatin1Char("0123456789ABCDEF"[d]);
    return d < 10 ? QString(c) : QStringLiteral("[%1%2]").arg(c, c.toLower());
}

QString hexPattern(uint value, int digits)
{
    QString p;
    for (int i = digits - 1; i >= 0; --i)
        p += hexDigitPattern(int((value >> (4 * i)) & 0xF));
    return p;
}

// Every way one character may be written: whoever built the text chose which characters to
// encode, and how.
QString characterPattern(char32_t cp)
{
    const QString plain = QString::fromUcs4(&cp, 1);
    QStringList forms{QRegularExpression::escape(plain)};
    QString percent;
    for (const char byte : plain.toUtf8())
        percent += QLatin1Char('%') + hexPattern(static_cast<unsigned char>(byte), 2);
    forms << percent;
    QString json;
    for (const QChar unit : plain)
        json += QStringLiteral("\\\\u") + hexPattern(unit.unicode(), 4);
    forms << json;
    switch (cp) {
    case U'"': forms << QStringLiteral("\\\\\"") << QStringLiteral("&quot;"); break;
    case U'\\': forms << QStringLiteral("\\\\\\\\"); break;
    case U'/': forms << QStringLiteral("\\\\/"); break;
    case U'&': forms << QStringLiteral("&amp;"); break;
    case U'<': forms << QStringLiteral("&lt;"); break;
    case U'>': forms << QStringLiteral("&gt;"); break;
    case U'\'': forms << QStringLiteral("&apos;"); break;
    default: break;
    }
    // Numeric references, decimal or hexadecimal, with any leading zeros.
    forms << QStringLiteral("&#0*%1;").arg(quint32(cp));
    int digits = 1;
    while (digits < 8 && (cp >> (4 * digits)) != 0)
        ++digits;
    forms << QStringLiteral("&#[xX]0*%1;").arg(hexPattern(cp, digits));
    return QStringLiteral("(?:") + forms.join(QLatin1Char('|')) + QLatin1Char(')');
}

// The secret's bytes as base64, standard and URL-safe: whole with its padding, and the
// characters that stand for the secret's bytes alone whatever came before it in a longer
// text (the three positions it can take among the groups of three bytes).
QStringList base64Forms(const QByteArray &bytes)
{
    QStringList forms;
    const auto add = [&forms](const QByteArray &b64) {
        const QString s = QString::fromLatin1(b64);
        if (s.size() >= kMinBase64Chars && !forms.contains(s))
            forms << s;
    };
    for (const auto option : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        add(bytes.toBase64(option));
        for (qsizetype shift = 0; shift < 3; ++shift) {
            const QByteArray encoded =
                (QByteArray(shift, '\0') + bytes).toBase64(option | QByteArray::OmitTrailingEquals);
            // Character i stands for bits 6i..6i+5 of the whole; only those inside the secret count.
            const qsizetype first = (8 * shift + 5) / 6;
            const qsizetype end = (8 * (shift + bytes.size())) / 6;
            if (end > first)
                add(encoded.mid(first, end - first));
        }
    }
    // Longer forms first, so that a whole form is taken before a part of it.
    std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

QString secretPattern(const QString &secret)
{
    QStringList alternatives;
    for (const QString &b64 : base64Forms(secret.toUtf8()))
        alternatives << QRegularExpression::escape(b64);
    QString chars;
    for (const char32_t cp : secret.toUcs4())
        chars += characterPattern(cp);
    alternatives << chars;
    return alternatives.join(QLatin1Char('|'));
}

// One expression for a set of secrets, the longest secret first so that one holding another is
// masked whole.
QRegularExpression maskExpression(QStringList secrets)
{
    secrets.removeAll(QString());
    secrets.removeDuplicates();
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList patterns;
    for (const QString &s : secrets)
        patterns << secretPattern(s);
    return QRegularExpression(patterns.join(QLatin1Char('|')));
}

struct Remembered
{
    std::mutex mutex;
    QStringList secrets;
    std::shared_ptr<const QRegularExpression> expression;
};

Remembered &remembered()
{
    static Remembered r;
    return r;
}

} // namespace

QString redactSecrets(QString text, const QStringList &secrets)
{
    if (std::all_of(secrets.begin(), secrets.end(), [](const QString &s) { return s.isEmpty(); }))
        return text;
    return text.replace(maskExpression(secrets), kMask);
}

void rememberSecret(const QString &secret)
{
    if (secret.isEmpty())
        return;
    Remembered &r = remembered();
    std::lock_guard<std::mutex> g(r.mutex);
    if (r.secrets.contains(secret))
        return;
    r.secrets << secret;
    auto expression = std::make_shared<QRegularExpression>(maskExpression(r.secrets));
    expression->optimize();
    r.expression = std::move(expression);
}

void forgetRememberedSecrets()
{
    Remembered &r = remembered();
    std::lock_guard<std::mutex> g(r.mutex);
    r.secrets.clear();
    r.expression.reset();
}

QString maskRememberedSecrets(const QString &text)
{
    std::shared_ptr<const QRegularExpression> expression;
    {
        Remembered &r = remembered();
        std::lock_guard<std::mutex> g(r.mutex);
        expression = r.expression;
    }
    if (!expression || text.isEmpty())
        return text;
    QString masked = text;
    return masked.replace(*expression, kMask);
}
