// Fuzz target: the CSV reader. The input is a file's bytes. It is read whole, and in pieces of
// 1 to 13 bytes (through a pipe-like device, so the reader's blocks end anywhere, inside a
// character too); a record that cannot be read is caught and the reading goes on.
//
// Checked: the same records and refusals however the file arrives; the same as reading the
// file decoded whole first (an invalid byte becomes U+FFFD and takes nothing after it); every
// record within the reader's limits; each record begins on a later line than the one before;
// the records read, written back by the writer and read again, are the same.
#include "FuzzChecks.h"

#include "core/Csv.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

// One record as read ("ok", its line, its fields) or refused ("bad", its line, why).
struct Read
{
    bool ok = true;
    qint64 line = 0;
    QStringList fields;
    QString why;
    bool operator==(const Read &) const = default;
};

QList<Read> readAll(QIODevice &device)
{
    Csv::Reader reader(&device);
    QList<Read> out;
    QStringList fields;
    for (;;) {
        try {
            if (!reader.readRecord(fields))
                break;
            out << Read{true, reader.lineNumber(), fields, {}};
        } catch (const Csv::BadRecord &e) {
            out << Read{false, e.line(), {}, e.why()};
        }
        FUZZ_CHECK(out.size() <= 1000000, "csv: more records than lines");
    }
    return out;
}

QList<Read> readBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readAll(buffer);
}

QByteArray describe(const QList<Read> &a, const QList<Read> &b)
{
    QByteArray out = QByteArray::number(a.size()) + " against " + QByteArray::number(b.size()) + " records";
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i])
            continue;
        out += "; first difference at " + QByteArray::number(i) + ": line " + QByteArray::number(a[i].line) + " " +
               shown(a[i].fields.join(QLatin1Char('|')).toUtf8()) + " / line " + QByteArray::number(b[i].line) + " " +
               shown(b[i].fields.join(QLatin1Char('|')).toUtf8());
        break;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<Read> whole = readBytes(bytes);

    const qsizetype step = 1 + qsizetype(size % 13);
    TrickleDevice trickle(bytes, step);
    const QList<Read> pieces = readAll(trickle);
    FUZZ_CHECK(pieces == whole, "csv: reading in small pieces gives other records",
               "piece size " + QByteArray::number(step) + ": " + describe(whole, pieces));

    const QList<Read> decoded = readBytes(QString::fromUtf8(bytes).toUtf8());
    FUZZ_CHECK(decoded == whole, "csv: reading the bytes differs from reading them decoded whole",
               describe(whole, decoded));

    qint64 lastLine = 0;
    QList<QStringList> good;
    for (const Read &r : whole) {
        FUZZ_CHECK(r.line > lastLine, "csv: a record begins on a line before the end of the one before",
                   QByteArray::number(r.line) + " after " + QByteArray::number(lastLine));
        lastLine = r.line;
        if (!r.ok)
            continue;
        FUZZ_CHECK(r.fields.size() <= Csv::Reader::kMaxFields, "csv: a record over the field limit");
        qsizetype chars = 0;
        for (const QString &f : r.fields)
            chars += f.size();
        FUZZ_CHECK(chars <= Csv::Reader::kMaxRecordChars, "csv: a record over the character limit");
        // One empty field is written as a blank line, which is no record.
        if (r.fields != QStringList{QString()})
            good << r.fields;
    }

    QString written;
    for (const QStringList &fields : good)
        written += Csv::line(fields) + QStringLiteral("\r\n");
    QList<QStringList> again;
    for (const Read &r : readBytes(written.toUtf8())) {
        FUZZ_CHECK(r.ok, "csv: a record the writer wrote cannot be read", r.why.toUtf8());
        again << r.fields;
    }
    FUZZ_CHECK(again == good, "csv: the records written back read differently",
               QByteArray::number(good.size()) + " written, " + QByteArray::number(again.size()) + " read");
    return 0;
}
