/*
 * Reads a downloaded WWFF directory CSV file into rows, and checks a downloaded reply before it
 * can replace that file. The reader streams the file one record at a time. It logs each bad record
 * and skips it, and it stops with a ServiceError when there are too many bad records or rows. The
 * download object only builds and sends the GET. The status and shape of the reply are left to
 * checkWwffDirectoryReply, which the caller runs before saving.
 */
#include "services/wwff/WwffDirectoryDownload.h"

#include "core/ActivityLog.h"
#include "core/Csv.h"
#include "platform/Errors.h"
#include "platform/JsonReply.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// Sent as the User-Agent header of every directory request.
const QByteArray kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/97.0.4692.99 Safari/537.36";
// The least number of fields the first record of a reply must have to pass as the directory.
constexpr int kDirectoryColumns = 23;
// Up to 20 bad records are logged and skipped; the 21st throws.
constexpr int kMaxBadRecords = 20;
// The real directory holds some tens of thousands of parks.
constexpr qsizetype kMaxDirectoryRows = 200000;
const QString kService = QStringLiteral("WWFF directory");

} // namespace

QList<WwffDirectoryRow> readWwffDirectory(const QString &path, const QString &program)
{
    QFile file(path);
    // A file that cannot be opened is an AppError, not an error of the WWFF directory service.
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    Csv::Reader reader(&file);
    QList<WwffDirectoryRow> rows;
    QStringList f;
    const QString name = QFileInfo(path).fileName();
    int bad = 0;
    for (;;) {
        // Only a bad record is caught. Any other exception from the reader ends the read.
        try {
            if (!reader.readRecord(f))
                break;
        } catch (const Csv::BadRecord &e) {
            // Each one is said; a file full of them is not the directory.
            if (++bad > kMaxBadRecords)
                throw ServiceError(
                    kService,
                    QStringLiteral("%1: more than %2 records could not be read; the file is not read further.")
                        .arg(name)
                        .arg(kMaxBadRecords));
            activityLog().append(QStringLiteral("%1, line %2 could not be read (%3); the rest of the file is read.")
                                     .arg(name)
                                     .arg(e.line())
                                     .arg(e.why()));
            continue;
        }
        // Records with fewer than 13 fields are skipped without being counted, since the columns
        // up to f[12] are read below.
        if (f.size() < 13)
            continue; // not a park row
        // The program match is exact and case-sensitive on the raw fourth column, before the
        // column is cut to 10 characters.
        if (!program.isEmpty() && f[3] != program)
            continue;
        WwffDirectoryRow r;
        r.reference = f[0];
        // These columns are cut to 10 or 25 characters. The reference, the name and the country
        // are kept whole.
        r.status = f[1].left(10);
        r.name = f[2];
        r.program = f[3].left(10);
        r.state = f[5].left(10);
        r.latitude = f[10].left(25);
        r.longitude = f[11].left(25);
        r.iucnCat = f[12].left(25);
        // value() gives "" when the record has fewer than 22 fields, instead of indexing past the
        // end.
        r.country = f.value(21);
        rows << r;
        // The check follows the append, so the 200001st matching row throws. Rows filtered out by
        // program do not count.
        if (rows.size() > kMaxDirectoryRows)
            throw ServiceError(kService, QStringLiteral("%1: more than %2 parks; the file is not read further.")
                                             .arg(name)
                                             .arg(kMaxDirectoryRows));
    }
    // The sort is stable, so rows with the same reference keep their file order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const WwffDirectoryRow &a, const WwffDirectoryRow &b) { return a.reference < b.reference; });
    return rows;
}

WwffDirectoryDownload::WwffDirectoryDownload(const NetClient &net, QString directoryUrl)
    : m_net(forService(net.config(), kService)), m_url(std::move(directoryUrl))
{
}

HttpRequest WwffDirectoryDownload::request() const
{
    HttpRequest request;
    request.url = m_url;
    request.headers << qMakePair(QByteArray("User-Agent"), kUserAgent);
    return request;
}

HttpReply WwffDirectoryDownload::fetch() const
{
    // send, not sendChecked: an error status comes back as a reply, which checkWwffDirectoryReply
    // then rejects.
    return m_net.send(request());
}

QString WwffDirectoryDownload::host() const
{
    return QUrl(m_url).host();
}

void checkWwffDirectoryReply(const HttpRequest &request, const HttpReply &reply)
{
    requireSuccessStatus(kService, request, reply);
    // Only the first 64 KiB is parsed, which is enough for the first record without reading the
    // whole file a second time.
    QByteArray first = reply.body.left(64 * 1024);
    QBuffer buffer(&first);
    buffer.open(QIODevice::ReadOnly);
    Csv::Reader reader(&buffer);
    QStringList fields;
    const bool header = [&] {
        try {
            // The first record must parse and have at least 23 fields. The first line of an HTML
            // page has far fewer comma-separated fields, and so it fails here.
            return reader.readRecord(fields) && fields.size() >= kDirectoryColumns;
        } catch (const Csv::BadRecord &) {
            return false;
        }
    }();
    if (!header)
        throwUnreadableReply(kService, request, reply, QStringLiteral("the reply is not the directory"));
}
