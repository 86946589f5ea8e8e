#pragma once

#include "platform/NetClient.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The WWFF directory: its download (one CSV file of every park) and the reading of that file
// into rows.

// One row of the directory, the columns the program reads.
struct WwffDirectoryRow
{
    QString reference, status, name, program, state, latitude, longitude, iucnCat, country;
};

// The rows of a directory file whose program is `program` (all rows when empty), sorted by
// reference. The file is read once as a stream (UTF-8, quoted fields may hold commas and line
// breaks); a header line, if any, is a row like the others and matches no program. A record
// that cannot be read is said in the activity log and skipped; too many of them, or too many
// rows, throw a ServiceError of the WWFF directory. The reference, the name and the country
// are kept whole: the writer checks them against its columns.
QList<WwffDirectoryRow> readWwffDirectory(const QString &path, const QString &program = QString());

// The directory's download from the address in the settings.
class WwffDirectoryDownload
{
public:
    WwffDirectoryDownload(const NetClient &net, QString directoryUrl);

    HttpRequest request() const;
    // The reply, on the calling thread. Throws NetError when the request fails.
    HttpReply fetch() const;
    // The server's name, for the activity log.
    QString host() const;

private:
    NetClient m_net;
    QString m_url;
};

// Throws UnreadableReply (platform/JsonReply.h) naming the request and the status when a
// reply has an error status or does not start as the directory does (a page in its place:
// maintenance, a login), so that it never replaces a good file.
void checkWwffDirectoryReply(const HttpRequest &request, const HttpReply &reply);
