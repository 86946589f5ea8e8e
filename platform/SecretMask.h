#pragma once

#include <QString>
#include <QStringList>

// Masking secrets out of texts the program shows or writes (errors, the activity log, crash
// reports). A service may echo a secret in whatever form it travelled or was stored in, so each
// is found in every form the program knows: plain, percent-encoded (%XX), JSON-escaped
// (\" \\ \/ \uXXXX), HTML-escaped (&amp; &lt; &gt; &quot; &apos;), numeric character references
// (&#N; &#xN;), character by character in any mix of these, and base64 (standard or URL-safe,
// alone or inside a longer base64 text such as "user:password" of a Basic log-in).

// `text` with every secret, in each of those forms, replaced by "***".
QString redactSecrets(QString text, const QStringList &secrets);

// The secrets the program holds in this run (keys and passwords from the settings and the
// keyring). Every line of the activity log is masked against them before it is written.
void rememberSecret(const QString &secret);
// For tests: the program holds none again.
void forgetRememberedSecrets();
// `text` with every remembered secret masked as redactSecrets() does.
QString maskRememberedSecrets(const QString &text);
