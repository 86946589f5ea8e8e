#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Reading the services' JSON replies into one object per spot.
//
// A reply is read as one JSON document: an array gives its object elements in order (other
// elements are skipped), a bare object gives itself. Spacing and line ends do not matter.
// A reply that is not a whole JSON document (cut short, or two objects without a comma) is
// split the old way: "[{" becomes "{", "}]" becomes "}", the service's separator becomes a
// line break, each compared without case; then every line that is an object counts and every
// other line is skipped.
// A reply over the limits of a spot list (kSpotListLimits) is not read: it gives no object
// and says why in `refused`.
struct JsonObjects
{
    QList<QJsonObject> objects;
    int rejected = 0; // lines or elements that were not objects
    QString refused;  // why the reply was not read; empty when it was
};

// Separators of the services.
inline const QString PnPSeparator = QStringLiteral("},{");
inline const QString PotaSeparator = QStringLiteral("}, {");

JsonObjects splitJsonObjects(const QByteArray &reply, const QString &separator);

// The three replacements applied to the whole reply (the fallback's first step).
QString replaceJsonSeparators(QString text, const QString &separator);

// For lookups that expect one object: a bare object, or an array of exactly one object. A
// reply over the limits of a spot list gives none.
std::optional<QJsonObject> singleJsonObject(const QByteArray &reply);

// The CQGMA spot list: the objects of the first array inside the reply's object (the one
// that comes first in the text). A reply without an array gives none.
JsonObjects cqgmaSpotObjects(const QByteArray &reply);
