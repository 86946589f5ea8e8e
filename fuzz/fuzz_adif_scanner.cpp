// Fuzz target: the ADIF reader. The input is the file's bytes.
#include "FuzzChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // Whole file in one read, as the conversion reads a file.
    const ScanResult whole = scanAdif(bytes);

    // The same file trickling in a few bytes per read: refills land inside tags and data,
    // and the size is unknown. The reader must hand out the same segments.
    const qsizetype step = 1 + qsizetype(size % 13);
    const ScanResult trickled = scanAdif(bytes, step);
    FUZZ_CHECK(sameScan(whole, trickled, false), "reader: reading in small pieces gives other segments than one read",
              "piece size " + QByteArray::number(step) + "; whole " + (whole.failed ? "failed: " + whole.error.toUtf8() : "read") +
                  ", in pieces " + (trickled.failed ? "failed: " + trickled.error.toUtf8() : "read"));

    // A small record limit: either the same result or an error, with the same segments up to it.
    const ScanResult limited = scanAdif(bytes, 7, 256);
    FUZZ_CHECK(limited.segments.size() <= whole.segments.size(), "reader: a record limit gives more segments");
    if (!limited.failed) {
        FUZZ_CHECK(sameScan(whole, limited, false), "reader: a record limit changes the segments without an error");
    } else {
        for (size_t i = 0; i < limited.segments.size(); ++i)
            FUZZ_CHECK(limited.segments[i].bytes == whole.segments[i].bytes, "reader: a record limit changes the segments before its error");
    }
    return 0;
}
