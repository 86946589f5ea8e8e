// The one ADIF writer: fields, records, the header and the bytes of the file.
#include "core/AdifWriter.h"
#include "platform/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// field() writes the name, a colon, the UTF-8 byte count of the value and then the value, with no
// escaping. Worked number: "Te Wāhipounamu" is 14 characters, but ā takes two bytes, so the count
// is 15.
TEST(AdifWriter, AFieldCountsTheBytesOfItsValue)
{
    struct Case
    {
        const char *name, *value, *field;
    };
    const Case cases[] = {
        {"CALL", "VK2ABC", "<CALL:6>VK2ABC"},
        {"NAME", "", "<NAME:0>"},
        {"COMMENT", " ", "<COMMENT:1> "},
        {"NAME", "Zoë", "<NAME:4>Zoë"}, // two bytes for the ë in UTF-8
        {"COMMENT", "Te Wāhipounamu", "<COMMENT:15>Te Wāhipounamu"},
        {"CALL", "VK4\"CC", "<CALL:6>VK4\"CC"}, // values are written as they are
        {"COMMENT", "a<b>c", "<COMMENT:5>a<b>c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdifWriter::field(QString::fromUtf8(c.name), QString::fromUtf8(c.value)), QString::fromUtf8(c.field))
            << c.field;
}

// header() writes the given title line, then fixed ADIF_VER and PROGRAMID fields, the given
// version and <EOH>. Each add() gives one line, and an empty value is still written as a
// zero-length field. With the third argument false, add() writes the field without the leading
// space the other fields get. endRecord() writes " <EOR>", and addLine() writes its text
// unchanged.
TEST(AdifWriter, WritesTheHeaderAndRecordsLineByLineWithCrLf)
{
    AdifWriter w;
    w.header(QStringLiteral("ADIF Export from TolvarConverter v[1.2.3.4]"), QStringLiteral("1.2.3.4"));
    w.add(QStringLiteral("QSO_DATE"), QStringLiteral("20240305"), false);
    w.add(QStringLiteral("CALL"), QStringLiteral("VK2ABC"));
    w.add(QStringLiteral("BAND"), QString());
    w.endRecord();
    w.addLine(QStringLiteral("<CALL:5>VK3XY <EOR>"));
    const QStringList lines{"ADIF Export from TolvarConverter v[1.2.3.4]",
                            "<ADIF_VER:5>3.1.4",
                            "<PROGRAMID:16>Tolvar Converter",
                            "<PROGRAMVERSION:7>1.2.3.4",
                            "<EOH>",
                            "<QSO_DATE:8>20240305",
                            " <CALL:6>VK2ABC",
                            " <BAND:0>",
                            " <EOR>",
                            "<CALL:5>VK3XY <EOR>"};
    EXPECT_EQ(w.lines(), lines);
    // bytes() is every line joined by CRLF, with a CRLF after the last line as well, encoded as
    // UTF-8.
    EXPECT_EQ(w.bytes(), (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.adi"));
    // The file on disk must hold exactly bytes(): no BOM, no changed line endings.
    w.save(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), w.bytes());

    // A folder that is not there: the error names the file, and nothing is made.
    const QString missing = dir.filePath(QStringLiteral("missing/log.adi"));
    // Saving into a folder that does not exist must throw AppError, whose message contains the
    // full path, and must create neither the folder nor the file.
    try {
        w.save(missing);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(missing));
}

// With no header() and no add(), both views stay empty; bytes() has no lone CRLF.
TEST(AdifWriter, AnEmptyWriterWritesNothing)
{
    AdifWriter w;
    EXPECT_TRUE(w.lines().isEmpty());
    EXPECT_TRUE(w.bytes().isEmpty());
}

} // namespace
