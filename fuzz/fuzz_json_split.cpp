// Fuzz target: the splitting of the services' JSON replies into spot objects. The input is a
// reply's bytes; it goes through the ParksnPeaks and POTA splitting, the CQGMA list and the
// one-object lookup.
//
// Checked: a reply that is one JSON array gives each of its elements once, as an object or as
// a rejected element; a bare object gives itself; the CQGMA list of an object reply is the
// objects of one of its arrays, and none when it has no array; a reply over the limits is
// refused whole with a reason, a document within them is never refused.
#include "FuzzChecks.h"

#include "platform/JsonReply.h"
#include "services/JsonSplit.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

namespace {

JsonObjects objectsOf(const QJsonArray &array)
{
    JsonObjects out;
    for (const QJsonValue &v : array) {
        if (v.isObject())
            out.objects << v.toObject();
        else
            ++out.rejected;
    }
    return out;
}

void checkSplit(const QByteArray &bytes, const QJsonDocument &doc, bool isDocument, const QString &separator)
{
    const JsonObjects got = splitJsonObjects(bytes, separator);
    if (!got.refused.isEmpty()) {
        FUZZ_CHECK(got.objects.isEmpty() && got.rejected == 0, "split: a refused reply gives objects");
        // Lines of a reply that is no document are counted with the texts inside them.
        FUZZ_CHECK(!isDocument || !jsonOverLimits(bytes, kSpotListLimits).isEmpty(),
                   "split: a reply within the limits is refused", got.refused.toUtf8());
        return;
    }
    FUZZ_CHECK(got.objects.size() + got.rejected <= kSpotListLimits.objects, "split: more objects than the limit");
    if (!isDocument)
        return;
    if (doc.isArray()) {
        const JsonObjects expected = objectsOf(doc.array());
        FUZZ_CHECK(got.objects == expected.objects && got.rejected == expected.rejected,
                   "split: an array reply does not give its elements", shown(bytes));
    } else {
        FUZZ_CHECK(got.objects == QList<QJsonObject>{doc.object()} && got.rejected == 0,
                   "split: an object reply does not give itself", shown(bytes));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const bool isDocument = error.error == QJsonParseError::NoError;

    checkSplit(bytes, doc, isDocument, PnPSeparator);
    checkSplit(bytes, doc, isDocument, PotaSeparator);

    const JsonObjects cqgma = cqgmaSpotObjects(bytes);
    if (cqgma.refused.isEmpty() && isDocument && doc.isObject()) {
        bool fromAnArray = false;
        bool anyArray = false;
        const QJsonObject root = doc.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (!it.value().isArray())
                continue;
            anyArray = true;
            const JsonObjects expected = objectsOf(it.value().toArray());
            fromAnArray = fromAnArray || (expected.objects == cqgma.objects && expected.rejected == cqgma.rejected);
        }
        FUZZ_CHECK(fromAnArray || (!anyArray && cqgma.objects.isEmpty() && cqgma.rejected == 0),
                   "cqgma: the list is not the objects of one of the reply's arrays", shown(bytes));
    }
    if (!isDocument)
        FUZZ_CHECK(cqgma.objects.isEmpty(), "cqgma: objects from a reply that is not JSON", shown(bytes));

    const std::optional<QJsonObject> one = singleJsonObject(bytes);
    if (one)
        FUZZ_CHECK(isDocument, "lookup: an object from a reply that is not JSON", shown(bytes));
    return 0;
}
