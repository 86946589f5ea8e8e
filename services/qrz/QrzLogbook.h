#pragma once

#include "platform/NetClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The QRZ logbook: the insert of one ADIF record and the reading of its reply.

// "KEY=<key>&ACTION=INSERT&ADIF=<record>", each value percent-encoded.
QByteArray qrzForm(const QString &key, const QString &record);

// POST <logbook>/api: the URL-encoded form KEY, ACTION=INSERT, ADIF; nothing is sent here.
// `secrets` are masked wherever the request is shown.
HttpRequest qrzLogRequest(const QString &logbookUrl, const QString &key, const QString &record,
                          const QStringList &secrets);

// Does a QRZ logbook reply say the record was taken (RESULT=OK)?
bool qrzLogged(const QString &reply);
