#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// A compact JSON object whose members keep the given order (QJsonObject sorts them).
// Keys and values are written by QJsonDocument, so every text is escaped properly.
using JsonMembers = QList<QPair<QString, QJsonValue>>;
QByteArray orderedJsonObject(const JsonMembers &members);
