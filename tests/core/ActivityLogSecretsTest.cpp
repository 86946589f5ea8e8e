// Secrets a service echoes back never reach the activity log, in whatever form they come.
#include "SettingsSandbox.h"
#include "core/ActivityLog.h"
#include "core/Reg.h"
#include "core/vexaConst.h"
#include "platform/SecretMask.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// Characters that each escaping writes its own way: a quote, an ampersand, angle brackets, a
// slash, an apostrophe, a letter outside ASCII.
const QString kSecret = QStringLiteral("K\"y&<p>/w'\u00e9-42");

// Returns the Base64 text of the raw bytes as a QString. The URL-safe option writes '-' and '_' in
// place of '+' and '/', which gives a second form that masking has to catch.
QString b64(const QByteArray &bytes, QByteArray::Base64Options o = QByteArray::Base64Encoding)
{
    return QString::fromLatin1(bytes.toBase64(o));
}

// Each test starts with no remembered secrets, so masking depends only on what that test
// remembers. The process-wide activity log points at the member log for the length of the test.
// TearDown detaches it before the fixture and its log are destroyed, so no dangling pointer is
// left behind.
class ActivityLogSecrets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        forgetRememberedSecrets();
        setActivityLog(&log);
    }
    void TearDown() override
    {
        setActivityLog(nullptr);
        forgetRememberedSecrets();
    }
    // Collects each appended line after masking; lines() returns them in order of writing.
    MemoryActivityLog log;
};

} // namespace

TEST_F(ActivityLogSecrets, EveryFormOfAHeldSecretIsMaskedBeforeTheLineIsWritten)
{
    // Only the plain text is remembered. Masking must recognise every encoded form below from that
    // one entry, because none of them is remembered on its own.
    rememberSecret(kSecret);
    // Each case pairs a label, which SCOPED_TRACE prints on failure, with the secret as a reply
    // might carry it. The mixed case mixes escapings inside one string, so recognising only
    // whole-string encodings would not pass it.
    const struct
    {
        const char *form;
        QString written;
    } cases[] = {
        {"plain", kSecret},
        {"percent-encoded", QStringLiteral("K%22y%26%3Cp%3E%2Fw%27%C3%A9-42")},
        {"percent-encoded, lower-case, some characters", QStringLiteral("K%22y&%3cp>/w'%c3%a9%2D42")},
        {"JSON", QStringLiteral("K\\\"y&<p>\\/w'\u00e9-42")},
        {"JSON, \\u escapes", QStringLiteral("K\\u0022y\\u0026\\u003Cp\\u003e/w\\u0027\\u00E9-42")},
        {"HTML", QStringLiteral("K&quot;y&amp;&lt;p&gt;/w&#39;\u00e9-42")},
        {"HTML, &apos;", QStringLiteral("K&quot;y&amp;&lt;p&gt;/w&apos;\u00e9-42")},
        {"decimal references",
         QStringLiteral("&#75;&#34;&#121;&#38;&#60;&#112;&#62;&#47;&#119;&#39;&#233;&#45;&#52;&#50;")},
        {"hexadecimal references",
         QStringLiteral("&#x4B;&#x22;&#x79;&#x26;&#x3c;&#x70;&#X3E;&#x2f;&#x77;&#x0027;&#xE9;&#x2D;&#x34;&#x32;")},
        {"mixed", QStringLiteral("K&#x22;y&amp;%3C\\u0070&gt;\\/w&#39;%C3%A9-42")},
        {"base64", b64(kSecret.toUtf8())},
        {"base64, URL-safe", b64(kSecret.toUtf8(), QByteArray::Base64UrlEncoding)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        // Clearing for each case keeps the expected list at exactly the two lines written below.
        log.clear();
        // Only the secret's span may be replaced. The JSON punctuation around it and the trailing
        // word must stay untouched.
        activityLog().append(QStringLiteral("Reply: {\"key\":\"") + c.written + QStringLiteral("\"} end"));
        // The list overload is checked too: a one-element list must give one masked line, which
        // makes two lines in all for the case.
        activityLog().append(QStringList{c.written});
        EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("Reply: {\"key\":\"***\"} end"), QStringLiteral("***")}));
    }
}

// A Basic log-in ("user:secret" as base64) or any longer base64 text: the secret's part of it
// goes whatever its place among the groups of three bytes; what is left around it cannot give
// the secret back.
TEST_F(ActivityLogSecrets, ASecretInsideALongerBase64TextIsMaskedAtEveryOffset)
{
    rememberSecret(kSecret);
    // Prefixes of 3, 4 and 5 bytes put the secret's first byte at offsets 0, 1 and 2 of a
    // three-byte group. Each run therefore splits the secret's bits across boundary characters in
    // a different way.
    for (const QByteArray &before : {QByteArray("ab:"), QByteArray("abc:"), QByteArray("abcd:")}) {
        SCOPED_TRACE(before.constData());
        log.clear();
        // The five-byte ':tail' keeps the secret out of the last, padded group. For example, 3 +
        // 15 + 5 = 23 bytes, so only the final group is partial and it holds tail bytes.
        const QString encoded = b64(before + kSecret.toUtf8() + QByteArray(":tail"));
        activityLog().append(QStringLiteral("Authorization: Basic ") + encoded);
        ASSERT_EQ(log.lines().size(), 1);
        const QString line = log.lines().first();
        ASSERT_TRUE(line.contains(QStringLiteral("***"))) << line.toStdString();
        // Adding 6 skips the length of "Basic ", so only the encoded text is split.
        const QString rest = line.mid(line.indexOf(QStringLiteral("Basic ")) + 6);
        // Exactly two parts means the secret was masked as one run, with a single "***" and no
        // scattered pieces.
        const QStringList parts = rest.split(QStringLiteral("***"));
        ASSERT_EQ(parts.size(), 2);
        // Masked: every character that stands for the secret's bits alone.
        EXPECT_GE(encoded.size() - parts[0].size() - parts[1].size(), kSecret.toUtf8().size() * 8 / 6 - 1);
        // Decoding either kept side must not give back the secret's first or last three bytes.
        // This shows the boundary characters left in place cannot rebuild its edges.
        EXPECT_FALSE(QByteArray::fromBase64(parts[0].toLatin1()).contains(kSecret.toUtf8().left(3)));
        EXPECT_FALSE(QByteArray::fromBase64(parts[1].toLatin1()).contains(kSecret.toUtf8().right(3)));
    }
}

// Read_Registry is expected to remember the stored secrets as it loads them, with no
// rememberSecret call here. The log line carries both values HTML-escaped, so they are matched
// through their escaped forms.
TEST_F(ActivityLogSecrets, TheSecretsOfTheSettingsAreHeldOnceLoaded)
{
    SettingsSandbox box;
    // The values contain '<', '>' and '&', so their escaped forms differ from the stored text.
    box.secrets.write(QStringLiteral("Desktop/QRZKey"), QStringLiteral("QRZ-KEY-<1234>"));
    box.secrets.write(QStringLiteral("Desktop/APIKey"), QStringLiteral("pnp&key"));
    TSettings s;
    Read_Registry(s);
    activityLog().append(QStringLiteral("QRZ said: bad key QRZ-KEY-&lt;1234&gt; and pnp&amp;key; fine words stay"));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("QRZ said: bad key *** and ***; fine words stay")});
}

TEST_F(ActivityLogSecrets, NearMissesAndLinesWithoutSecretsStayAsTheyAre)
{
    // Near misses must pass through: an unaccented 'e' in place of é, and the HTML form with its
    // last digit changed. An empty QString must also come out as one empty line.
    rememberSecret(kSecret);
    const QStringList lines{QStringLiteral("K\"y&<p>/w'e-42"), QStringLiteral("K&quot;y&amp;&lt;p&gt;/w&#39;\u00e9-43"),
                            QStringLiteral("Plain text of a park: Mt Ainslie"), QString()};
    for (const QString &l : lines)
        activityLog().append(l);
    EXPECT_EQ(log.lines(), lines);
}
