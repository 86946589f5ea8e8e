#include "CaseTable.h"
#include "ConversionTestSupport.h"
#include "conversion/LogConverter.h"

#include <QDir>

// Each row: a log (real or small), a park table and settings, and what the
// conversion must give: the output bytes (the input with exactly the listed
// edits), the counts, the error list, the dialogs and activity-log lines.
namespace {

using Edits = QList<QPair<QByteArray, QByteArray>>;

struct Case : NamedCase
{
    QString inputName;
    QByteArray input;
    QList<ParkRow> parks;
    bool insertDummy = false;
    bool enhanceComments = false;
    // Expected:
    ConversionOutcome outcome = ConversionOutcome::Converted;
    QString outputName;
    Edits edits;             // output = input with these replacements, everything else byte for byte
    ContactCounts counts;
    int iErrorCount = 0;
    QStringList errorList;   // errMessages exactly
    QStringList dialogs;     // captions in order
    QStringList logLines;    // appear in the activity log in this order
    QByteArray normalisedInput; // when set: the input file afterwards
};

QByteArray realLog(const char *rel)
{
    return readAll(adifData(QString::fromLatin1(rel)));
}

QByteArray applyEdits(QByteArray bytes, const Edits &edits)
{
    for (const auto &e : edits)
        bytes.replace(e.first, e.second);
    return bytes;
}

ContactCounts counts(int total, int ssb, int cw, int fm, int digi, int p2p)
{
    ContactCounts c;
    c.total = total;
    c.ssb = ssb;
    c.cw = cw;
    c.fm = fm;
    c.digi = digi;
    c.other = total - ssb - cw - fm - digi;
    c.p2p = p2p;
    return c;
}

const QString sep(29, QLatin1Char('-'));

std::vector<Case> cases()
{
    std::vector<Case> v;
    {
        // A real POTA activation, lower case, one field per line, CALL before
        // SIG_INFO in each record; one park-to-park park is not in the table.
        Case c;
        c.name = "RealPotaLogToWwff";
        c.inputName = QStringLiteral("WW4N@K-5490-20210704.adi");
        c.input = realLog("urbancamo-adif-processor/WW4N@POTA-K-5490-20210704.adi");
        c.parks = {{"KFF-5490", "K-5490", "Test Park, Five"}, {"KFF-1575", "K-1575", "P1575"}, {"KFF-2743", "K-2743", "P2743"}};
        c.outputName = QStringLiteral("WW4N@KFF-5490_20210704.adi");
        c.edits = {{"<my_sig_info:6>K-5490", "<my_sig_info:8>KFF-5490"}, {"<my_sig:4>POTA", "<my_sig:4>WWFF"},
                   {"<sig:4>POTA", "<sig:4>WWFF"}, {"<sig_info:6>K-1575", "<sig_info:8>KFF-1575"},
                   {"<sig_info:6>K-2743", "<sig_info:8>KFF-2743"}};
        c.counts = counts(49, 0, 49, 0, 0, 3);
        c.iErrorCount = 1;
        c.errorList = {QStringLiteral("No conversion for park: K-6803; ID: K-6803 used")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Conversion Errors"), QStringLiteral("Open Log file for Review")};
        c.logLines = {QStringLiteral("Converting Log file: WW4N@K-5490-20210704.ADI"),
                      QStringLiteral("4: From POTA Park: K-5490"),
                      QStringLiteral("Retrieving WWFF ID for POTA park K-5490"),
                      QStringLiteral("Retrieved WWFF ID: KFF-5490 for Park: Test Park, Five; for CALL: WW4N"),
                      QStringLiteral("Park2Park QSO: K-2743 - (1)"),
                      QStringLiteral("Retrieving WWFF ID for POTA park K-2743"),
                      QStringLiteral("Retrieved WWFF ID: KFF-2743 for Park: P2743; for CALL: KN4RBN"),
                      QStringLiteral("Park2Park QSO: K-6803 - (2)"),
                      QStringLiteral("Retrieving WWFF ID for POTA park K-6803"),
                      sep,
                      QStringLiteral("No conversion for park: K-6803"),
                      QStringLiteral("Exiting with logged park ID: K-6803"),
                      sep,
                      QStringLiteral("No corresponding reference ID for: K-6803"),
                      QStringLiteral("Manual edit required......"),
                      QStringLiteral("Park2Park QSO: K-1575 - (3)"),
                      QStringLiteral("Retrieved WWFF ID: KFF-1575 for Park: P1575; for CALL: ND9M"),
                      sep,
                      QStringLiteral("Total QSOs: 49; Total P2P Contacts in this Log: 3"),
                      QStringLiteral("SSB QSOs: 0; FM QSOs: 0; CW QSOs: 49; Digital QSOs: 0; Other QSOs: 0"),
                      sep,
                      QStringLiteral("You may be prompted to open the file in your default viewer."),
                      QStringLiteral("ADIF Master is recommended: ") + QString::fromLatin1(kAdifMasterUrl),
                      sep,
                      QString(),
                      QString()};
        v.push_back(c);
    }
    {
        // A real WWFF log (CRLF, record per line): MY_SIG_INFO differs from the
        // name's park and stays; MY_SIG and SIG change; one pair found, one not.
        // STATION_CALLSIGN starts each line, so no comment is added.
        Case c;
        c.name = "RealWwffLogToPota";
        c.inputName = QStringLiteral("g3wgv@vkff-0014_20160424.adi");
        c.input = realLog("on4kjm-FLEcli/wwff.adi");
        c.parks = {{"VKFF-0014", "VK-0014", "Fourteen"}, {"GWFF-0021", "GB-0021", "Twenty One"}};
        c.enhanceComments = true;
        c.outputName = QStringLiteral("G3WGV@VK-0014-20160424.adi");
        c.edits = {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<SIG:4>WWFF", "<SIG:4>POTA"}, {"<SIG_INFO:9>GWFF-0021", "<SIG_INFO:7>GB-0021"}};
        c.counts = counts(8, 0, 6, 2, 0, 2);
        c.iErrorCount = 1;
        c.errorList = {QStringLiteral("No conversion for park: DLFF-0002; ID: DLFF-0002 used     ")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Conversion Errors"), QStringLiteral("Open Log file for Review")};
        c.logLines = {QStringLiteral("1: From VKFF Park: VKFF-0014"), QStringLiteral("Retrieved POTA ID: VK-0014 for Park: Fourteen; for CALL: G3WGV"),
                      QStringLiteral("Retrieved POTA ID: GB-0021 for Park: Twenty One; for CALL: GW0TLK/M"),
                      QStringLiteral("No corresponding reference ID for: DLFF-0002"), QStringLiteral("POTA adif log created")};
        v.push_back(c);
    }
    {
        // A new-style POTA reference in MY_SIG_INFO (US-2133) is the name's park K-2133 and is
        // replaced; the contact's own comment is kept.
        Case c;
        c.name = "ExistingCommentKept";
        c.inputName = QStringLiteral("KB2YSI@K-2133-20240816.adi");
        c.input = realLog("from-issue-threads/ADIFMaster-3.5_KB2YSI_POTA_US-2133.adi");
        c.parks = {{"KFF-2133", "K-2133", "Some Park"}};
        c.enhanceComments = true;
        c.outputName = QStringLiteral("KB2YSI@KFF-2133_20240816.adi");
        c.edits = {{"<MY_SIG:4>POTA", "<MY_SIG:4>WWFF"}, {"<MY_SIG_INFO:7>US-2133", "<MY_SIG_INFO:8>KFF-2133"}};
        c.counts = counts(1, 1, 0, 0, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // Ham Radio Deluxe: each record over two lines, ISO-8859-1 text. No
        // park fields: bytes unchanged, each record counted once.
        Case c;
        c.name = "RecordsOverTwoLines";
        c.inputName = QStringLiteral("EI3CTB@VK-0001-20210101.adi");
        c.input = realLog("hrd/HRD-6.7_EI3CTB_extract.adi");
        c.parks = {{"VKFF-0001", "VK-0001", "One"}};
        c.outputName = QStringLiteral("EI3CTB@VKFF-0001_20210101.adi");
        c.counts = counts(100, 0, 0, 0, 100, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // Logs of other programs without park fields: every byte kept, each
        // record counted once by its mode (type letters, lower-case tags, no
        // header, ISO-8859-1 text, a field whose declared length is wrong).
        struct Plain
        {
            const char *id, *file, *name;
            ContactCounts counts;
        };
        const Plain plain[] = {
            {"WsjtxDigital", "wsjtx/wsjtx-2.6.1_KK7KNB_wsjtx_log.adi", "KK7KNB@K-0001-20230101.adi", counts(528, 0, 0, 0, 528, 0)},
            {"Logger32TypeIndicator", "M0LTE-AdifLib-extracted/Logger32-4.0_YO2LSP_type-indicator.adi", "YO2LSP@K-0001-20230101.adi",
             counts(5, 3, 0, 0, 2, 0)},
            {"QlogTypeIndicator", "urbancamo-adif-processor/LU7HF.adi", "LU7HF@K-0001-20240515.adi", counts(1, 0, 1, 0, 0, 0)},
            {"NoHeaderLowerCaseType", "misc/sat_log_no_header_lowercase_type_extract.adi", "SAT@K-0001-20120101.adi",
             counts(100, 0, 0, 100, 0, 0)},
            {"IsoText", "ham2k-transadif-encoding/2-plain-iso-in.adi", "ISO@K-0001-20230101.adi", counts(1, 1, 0, 0, 0, 0)},
            {"WrongLengthKept", "urbancamo-adif-processor/2020-12-14-test-from-loghx-shuttle1.adi", "M0NOM@K-0001-20201214.adi",
             counts(1, 0, 1, 0, 0, 0)},
        };
        for (const Plain &p : plain) {
            Case c;
            c.name = p.id;
            c.inputName = QString::fromLatin1(p.name);
            c.input = realLog(p.file);
            c.parks = {{"KFF-0001", "K-0001", "One"}};
            c.outputName = c.inputName.section(QLatin1Char('@'), 0, 0) + QStringLiteral("@KFF-0001_") +
                           c.inputName.section(QLatin1Char('-'), 2, 2).left(8) + QStringLiteral(".adi");
            c.counts = p.counts;
            c.dialogs = {QStringLiteral("Confirm Log Conversion")};
            v.push_back(c);
        }
    }
    {
        // A real POTA log named as the program expects, park only in the name.
        Case c;
        c.name = "RealPotaNameNoParkFields";
        c.inputName = QStringLiteral("KO6BGT@K-1176-20231225.adi");
        c.input = realLog("sbostick-amrad-pota-adif/KO6BGT@K-1176-20231225.adi");
        c.parks = {{"KFF-1176", "K-1176", "Mount Diablo"}};
        c.outputName = QStringLiteral("KO6BGT@KFF-1176_20231225.adi");
        c.counts = counts(12, 0, 0, 12, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // SIG_INFO holding only tabs is no park: no park-to-park contact.
        Case c;
        c.name = "WhitespaceSigInfoIsNoPark";
        c.inputName = QStringLiteral("G4ABC@VKFF-0001_20200731.adi");
        c.input = realLog("urbancamo-adif-processor/2020-07-31-Helvellyn-SOTA.adi");
        c.parks = {{"VKFF-0001", "VK-0001", "One"}};
        c.outputName = QStringLiteral("G4ABC@VK-0001-20200731.adi");
        c.edits = {{"<SIG:4>WWFF", "<SIG:4>POTA"}};
        c.counts = counts(17, 2, 0, 15, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // Type letters, leading zeros, lower-case modes, a MODE without a date,
        // a five-digit POTA park read by its separators, CALL after SIG_INFO.
        Case c;
        c.name = "TypeLettersAndLongReferences";
        c.inputName = QStringLiteral("K1ABC@K-12345-20230715.adi");
        c.input = "Made by hand\r\n<PROGRAMID:4>test<EOH>\r\n"
                  "<QSO_DATE:8:D>20230715 <MODE:3>ssb <MY_SIG:4:S>POTA <MY_SIG_INFO:007:S>K-12345 <SIG:4>POTA "
                  "<SIG_INFO:06:S>K-0064 <CALL:4>W1AW <EOR>\r\n"
                  "<qso_date:8>20230715 <mode:4>MFSK\r\n <my_sig_info:7>k-12345 <eor>\r\n"
                  "<MODE:2>CW <NOTES:9>no <date> <EOR>\r\n"
                  "<qso_date:8>20230715 <mode:3>RTTY <eor>\r\n";
        c.parks = {{"KFF-9999", "K-12345", "Long One"}, {"KFF-0064", "K-0064", "Sixty Four"}};
        c.outputName = QStringLiteral("K1ABC@KFF-9999_20230715.adi");
        c.edits = {{"<MY_SIG:4:S>POTA", "<MY_SIG:4:S>WWFF"}, {"<MY_SIG_INFO:007:S>K-12345", "<MY_SIG_INFO:8:S>KFF-9999"},
                   {"<SIG:4>POTA", "<SIG:4>WWFF"}, {"<SIG_INFO:06:S>K-0064", "<SIG_INFO:8:S>KFF-0064"},
                   {"<my_sig_info:7>k-12345", "<my_sig_info:8>KFF-9999"}};
        c.counts = counts(3, 1, 0, 0, 1, 1);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        c.logLines = {QStringLiteral("4: From POTA Park: K-12345"), QStringLiteral("Retrieved WWFF ID: KFF-0064 for Park: Sixty Four; for CALL: W1AW")};
        v.push_back(c);
    }
    {
        // Dummies on: the other station's park without a pair keeps its logged
        // reference (not the dummy) and needs a manual edit; the review prompt
        // comes on.
        Case c;
        c.name = "ParkToParkWithoutPairKeepsReference";
        c.inputName = QStringLiteral("VK1AB@VKFF-0001_20230715.adi");
        c.input = "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20230715 <MODE:2>FM <MY_SIG:4>WWFF "
                  "<MY_SIG_INFO:9>VKFF-0001 <SIG:4>WWFF <SIG_INFO:9>VKFF-0500 <EOR>\n"
                  "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK3EF <QSO_DATE:8>20230715 <MODE:2>FM <MY_SIG:4>WWFF "
                  "<MY_SIG_INFO:9>VKFF-0001 <SIG:4>WWFF <SIG_INFO:9>VKFF-0600 <EOR>\n";
        c.parks = {{"VKFF-0001", "VK-0001", "One"}, {"VKFF-0600", "VK-0000", "WWFF only"}};
        c.insertDummy = true;
        c.outputName = QStringLiteral("VK1AB@VK-0001-20230715.adi");
        c.edits = {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<MY_SIG_INFO:9>VKFF-0001", "<MY_SIG_INFO:7>VK-0001"}, {"<SIG:4>WWFF", "<SIG:4>POTA"}};
        c.counts = counts(2, 0, 0, 2, 0, 2);
        c.iErrorCount = 2;
        c.errorList = {QStringLiteral("No conversion for park: VKFF-0500; ID: VKFF-0500 used     ")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Conversion Errors"), QStringLiteral("Open Log file for Review")};
        c.logLines = {QStringLiteral("No corresponding reference ID for: VKFF-0500"), QStringLiteral("Manual edit required......"),
                      QStringLiteral("Retrieved POTA ID: VK-0000 for Park: WWFF only; for CALL: VK3EF"),
                      QStringLiteral("No corresponding reference ID for: VKFF-0600"), QStringLiteral("Manual edit required......")};
        v.push_back(c);
    }
    {
        // A byte that is not UTF-8 only in the last record still makes the whole log Latin-1:
        // the other station's park before it reads as Latin-1 text too.
        Case c;
        c.name = "LateLatin1ByteDecidesHowEarlierTextReads";
        c.inputName = QStringLiteral("VK1AB@VKFF-0001_20230715.adi");
        c.input = "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20230715 <MODE:2>FM <MY_SIG:4>WWFF "
                  "<MY_SIG_INFO:9>VKFF-0001 <SIG:4>WWFF <SIG_INFO:8>VKFF-0\xC3\xA9 <EOR>\n"
                  "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK3EF <QSO_DATE:8>20230715 <MODE:2>FM <MY_SIG:4>WWFF "
                  "<MY_SIG_INFO:9>VKFF-0001 <NOTES:4>caf\xE9 <EOR>\n";
        c.parks = {{"VKFF-0001", "VK-0001", "One"}};
        c.outputName = QStringLiteral("VK1AB@VK-0001-20230715.adi");
        c.edits = {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"},
                   {"<MY_SIG_INFO:9>VKFF-0001", "<MY_SIG_INFO:7>VK-0001"},
                   {"<SIG:4>WWFF", "<SIG:4>POTA"}};
        c.counts = counts(2, 0, 0, 2, 0, 1);
        c.iErrorCount = 1;
        const QString park = QString::fromLatin1("VKFF-0\xC3\xA9");
        c.errorList = {QStringLiteral("No conversion for park: ") + park + QStringLiteral("; ID: ") + park +
                       QStringLiteral(" used     ")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Conversion Errors"),
                     QStringLiteral("Open Log file for Review")};
        c.logLines = {QStringLiteral("Park2Park QSO: ") + QString::fromLatin1("VKFF-0\xC3\xA9") +
                          QStringLiteral(" - (1)"),
                      QStringLiteral("No corresponding reference ID for: ") + QString::fromLatin1("VKFF-0\xC3\xA9")};
        v.push_back(c);
    }
    {
        // The QSL message goes before a STATION_CALLSIGN that follows a blank,
        // only in records without a comment; its length counts bytes.
        Case c;
        c.name = "EnhancedComments";
        c.inputName = QStringLiteral("ZL1AB@ZL-0001-20230715.adi");
        c.input = "<CALL:4>ZL2X <QSO_DATE:8>20230715 <STATION_CALLSIGN:5>ZL1AB <EOR>\n"
                  "<CALL:4>ZL3X <comment:2>hi <QSO_DATE:8>20230715 <STATION_CALLSIGN:5>ZL1AB <EOR>\n"
                  "<CALL:4>ZL4X <QSO_DATE:8>20230715\n<STATION_CALLSIGN:5>ZL1AB <EOR>\n";
        c.parks = {{"ZLFF-0001", "ZL-0001", "Te Wāhipounamu"}};
        c.enhanceComments = true;
        c.outputName = QStringLiteral("ZL1AB@ZLFF-0001_20230715.adi");
        c.edits = {{"20230715 <STATION_CALLSIGN:5>ZL1AB <EOR>\n<CALL:4>ZL3X",
                    "20230715 <COMMENT:32>WWFF Te Wāhipounamu (ZLFF-0001) <STATION_CALLSIGN:5>ZL1AB <EOR>\n<CALL:4>ZL3X"}};
        c.counts = counts(3, 0, 0, 0, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // HAMRS log of a POTA activation: joined into lines with CR LF in place
        // (a value's own line break stays), then converted.
        Case c;
        c.name = "HamrsNormalisedThenConverted";
        c.inputName = QStringLiteral("KE8OKM@K-1980-20210621.adi");
        c.input = realLog("urbancamo-adif-processor/20m,-POTA-@-K-1980-06.21.21.adi");
        c.parks = {{"KFF-1980", "K-1980", "Nineteen Eighty"}};
        c.outputName = QStringLiteral("KE8OKM@KFF-1980_20210621.adi");
        c.normalisedInput = "Generated on 2021-07-04T02:26:02.163Z \r\n <adif_ver:5>3.0.5\r\n <programid:5>HAMRS\r\n"
                            " <programversion:6>0.10.7\r\n <EOH>\r\n"
                            " <band:3>20m <call:5>S51DX <mode:3>SSB <my_gridsquare:6>EN91lh <my_sig:4>POTA <my_sig_info:6>K-1980"
                            " <my_state:2>OH <operator:7>KE8OKM  <qso_date:8>20210621 <qso_date_off:8>20210703 <rst_rcvd:2>57"
                            " <rst_sent:2>54 <time_on:4>2346 <tx_pwr:2>6w <eor>\r\n";
        c.edits = {{"<my_sig:4>POTA", "<my_sig:4>WWFF"}, {"<my_sig_info:6>K-1980", "<my_sig_info:8>KFF-1980"}};
        c.counts = counts(1, 1, 0, 0, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        c.logLines = {QStringLiteral("Converting Log file: KE8OKM@K-1980-20210621.ADI"), sep,
                      QStringLiteral("HAMRS log file re-written in compatible format (CRLFs)"), sep,
                      QStringLiteral("4: From POTA Park: K-1980")};
        v.push_back(c);
    }
    {
        // N1MM Logger+ VK log: comment, contest and marker become park fields.
        Case c;
        c.name = "N1mmNormalisedThenConverted";
        c.inputName = QStringLiteral("G4IYT@VKFF-0001_20250604.adi");
        c.input = realLog("mattmelling-pyadiflib-extracted/N1MM-1.0.10386_G4IYT_DX.adi");
        c.parks = {{"VKFF-0001", "VK-0001", "One"}};
        c.outputName = QStringLiteral("G4IYT@VK-0001-20250604.adi");
        c.normalisedInput = applyEdits(c.input, {{"<COMMENT:16>Pluto+ 90cm dish", "<SIG:4>WWFF <SIG_INFO:16>Pluto+ 90cm dish"},
                                                 {"<CONTEST_ID:2>DX", "<MY_SIG_INFO:2>DX"},
                                                 {"<APP_N1MM_ISORIGINAL:4>True", "<MY_SIG:4>WWFF"}});
        c.edits = {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<SIG:4>WWFF", "<SIG:4>POTA"}};
        c.counts = counts(1, 1, 0, 0, 0, 1);
        c.iErrorCount = 1;
        c.errorList = {QStringLiteral("No conversion for park: Pluto+ 90cm dish; ID: Pluto+ 90cm dish used     ")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Conversion Errors"), QStringLiteral("Open Log file for Review")};
        c.logLines = {sep, QStringLiteral("N1MMLogger+ log file re-written in compatible format"), sep};
        v.push_back(c);
    }
    // Malformed logs found by fuzzing: a record is counted and rewritten from one reading of
    // it, so a record with one date is one contact, read whole (its first mode and call, a
    // comment anywhere in it), however its fields repeat.
    {
        // "<EOH:0>" is a field, so the header runs into the first record; that record holds
        // two calls and two modes around its one date.
        Case c;
        c.name = "TwoCallsAndModesAfterAMalformedEndOfHeader";
        c.inputName = QStringLiteral("VK1AB@VKFF-0001_20240301.adi");
        c.input = "Made by hand <ADIF_VER:5>3.1.4 <EOH:0>\r\n"
                  "<CALL:5>VK2CD <MODE:3>SSB <CALL:5>VK3EF <QSO_DATE:8>20240301 <TIME_ON:4>0100 <MODE:2>CW "
                  "<MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n"
                  "<CALL:5>VK4GH <QSO_DATE:8>20240301 <TIME_ON:4>0105 <MODE:2>FM <MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n";
        c.parks = {{"VKFF-0001", "VK-0001", "One"}};
        c.outputName = QStringLiteral("VK1AB@VK-0001-20240301.adi");
        c.edits = {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<MY_SIG_INFO:9>VKFF-0001", "<MY_SIG_INFO:7>VK-0001"}};
        c.counts = counts(2, 1, 0, 1, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        c.logLines = {QStringLiteral("SSB QSOs: 1; FM QSOs: 1; CW QSOs: 0; Digital QSOs: 0; Other QSOs: 0")};
        v.push_back(c);
    }
    {
        // A second log's header inside a record, its end marker missing: the mode before the
        // header is the record's.
        Case c;
        c.name = "SecondHeaderInsideARecord";
        c.inputName = QStringLiteral("VK1AB@VKFF-0001_20240302.adi");
        c.input = "Made by hand <ADIF_VER:5>3.1.4 <EOH>\r\n"
                  "<CALL:5>VK2CD <MODE:3>SSB <MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001\r\n"
                  "Made by hand again <ADIF_VER:5>3.1.4 <PROGRAMID:6>TESTER <EOH>\r\n"
                  "<CALL:5>VK2CD <QSO_DATE:8>20240302 <TIME_ON:4>0100 <EOR>\r\n";
        c.parks = {{"VKFF-0001", "VK-0001", "One"}};
        c.outputName = QStringLiteral("VK1AB@VK-0001-20240302.adi");
        c.edits = {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<MY_SIG_INFO:9>VKFF-0001", "<MY_SIG_INFO:7>VK-0001"}};
        c.counts = counts(1, 1, 0, 0, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // The record's comment comes after a malformed "<SIG:4>PO>0" and a repeated call: the
        // record has a comment, so none is added.
        Case c;
        c.name = "CommentAfterAMalformedSig";
        c.inputName = QStringLiteral("VK1AB@VKFF-0001_20240303.adi");
        c.input = "Made by hand <EOH>\r\n"
                  " <STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20240303 <TIME_ON:4>0100 <MODE:2>CW "
                  "<MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <SIG:4>PO>0 <CALL:5>VK2CD <COMMENT:5>hello <EOR>\r\n";
        c.parks = {{"VKFF-0001", "VK-0001", "One"}};
        c.enhanceComments = true;
        c.outputName = QStringLiteral("VK1AB@VK-0001-20240303.adi");
        c.edits = {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<MY_SIG_INFO:9>VKFF-0001", "<MY_SIG_INFO:7>VK-0001"}};
        c.counts = counts(1, 0, 1, 0, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // A contact with its station callsign twice gets one comment, before the first.
        Case c;
        c.name = "OneCommentForAContactWithTwoStationCallsigns";
        c.inputName = QStringLiteral("VK1AB@VKFF-0001_20240304.adi");
        c.input = "Made by hand <EOH>\r\n"
                  " <STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20240304 <MODE:3>SSB <STATION_CALLSIGN:5>VK1AB "
                  "<MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n";
        c.parks = {{"VKFF-0001", "VK-0001", "One"}};
        c.enhanceComments = true;
        c.outputName = QStringLiteral("VK1AB@VK-0001-20240304.adi");
        c.edits = {{"\r\n <STATION_CALLSIGN:5>VK1AB <CALL", "\r\n <COMMENT:18>POTA One (VK-0001) <STATION_CALLSIGN:5>VK1AB <CALL"},
                   {"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<MY_SIG_INFO:9>VKFF-0001", "<MY_SIG_INFO:7>VK-0001"}};
        c.counts = counts(1, 1, 0, 0, 0, 0);
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        v.push_back(c);
    }
    {
        // 4W has dummies of the same form as the other prefixes.
        Case c;
        c.name = "FourWDummy";
        c.inputName = QStringLiteral("4W1A@4WFF-0007_20230715.adi");
        c.input = "<CALL:4>VK1X <QSO_DATE:8>20230715 <MY_SIG:4>WWFF <MY_SIG_INFO:9>4WFF-0007 <EOR>";
        c.insertDummy = true;
        c.outputName = QStringLiteral("4W1A@4W-0000-20230715.adi");
        c.edits = {{"<MY_SIG:4>WWFF", "<MY_SIG:4>POTA"}, {"<MY_SIG_INFO:9>4WFF-0007", "<MY_SIG_INFO:7>4W-0000"}};
        c.counts = counts(1, 0, 0, 0, 0, 0);
        c.errorList = {QStringLiteral("No conversion for park: 4WFF-0007; ID: 4W-0000 used     ")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion")};
        c.logLines = {QStringLiteral("Exiting with logged park ID: 4W-0000")};
        v.push_back(c);
    }
    {
        // A real park whose number holds "0000" is found; a key longer than the
        // column is simply not found.
        Case c;
        c.name = "ReferencesHoldingZeros";
        c.inputName = QStringLiteral("N0CALL@K-10000-20240101.adi");
        c.input = "<CALL:4>W1AW <QSO_DATE:8>20240101 <MY_SIG_INFO:7>K-10000 <SIG_INFO:12>KFF-12345678 <EOR>";
        c.parks = {{"KFF-7000", "K-10000", "Ten Thousand"}};
        c.outputName = QStringLiteral("N0CALL@KFF-7000_20240101.adi");
        c.edits = {{"<MY_SIG_INFO:7>K-10000", "<MY_SIG_INFO:8>KFF-7000"}};
        c.counts = counts(1, 0, 0, 0, 0, 1);
        c.iErrorCount = 1;
        c.errorList = {QStringLiteral("No conversion for park: KFF-12345678; ID: KFF-12345678 used")};
        c.dialogs = {QStringLiteral("Confirm Log Conversion"), QStringLiteral("Conversion Errors"), QStringLiteral("Open Log file for Review")};
        v.push_back(c);
    }
    {
        // A park whose pair is only a placeholder stops the log (dummies off).
        Case c;
        c.name = "PlaceholderPairStopsLog";
        c.inputName = QStringLiteral("VK1AB@VKFF-0002_20230715.adi");
        c.input = "<CALL:4>VK1X <QSO_DATE:8>20230715 <EOR>";
        c.parks = {{"VKFF-0002", "VK-0000", "WWFF only"}};
        c.outcome = ConversionOutcome::NoPair;
        c.dialogs = {QStringLiteral("No Pair Available")};
        c.logLines = {QStringLiteral("(1) No pair available...conversion halted for park: VKFF-0002"), sep, QString()};
        v.push_back(c);
    }
    {
        // A pair from the table that cannot name a file is refused.
        Case c;
        c.name = "UnsafePairedReference";
        c.inputName = QStringLiteral("VK1AB@VKFF-0003_20230715.adi");
        c.input = "<CALL:4>VK1X <QSO_DATE:8>20230715 <EOR>";
        c.parks = {{"VKFF-0003", "../VK-3", "Odd"}};
        c.outcome = ConversionOutcome::NoPair;
        c.errorList = {QStringLiteral("Paired reference \"../VK-3\" of park VKFF-0003 is not a valid reference: conversion halted")};
        v.push_back(c);
    }
    {
        // A date that is not a date: refused before anything is written, the
        // HAMRS log is not rewritten either.
        Case c;
        c.name = "InvalidDateRefused";
        c.inputName = QStringLiteral("KE8OKM@K-1980-20211301.adi");
        c.input = realLog("urbancamo-adif-processor/20m,-POTA-@-K-1980-06.21.21.adi");
        c.parks = {{"KFF-1980", "K-1980", "Nineteen Eighty"}};
        c.outcome = ConversionOutcome::InvalidName;
        c.normalisedInput = c.input;
        c.errorList = {QStringLiteral("The date in the log name is not a valid YYYYMMDD date: 20211301; log: KE8OKM@K-1980-20211301.ADI")};
        c.logLines = {QStringLiteral("Converting Log file: KE8OKM@K-1980-20211301.ADI"),
                      QStringLiteral("The date in the log name is not a valid YYYYMMDD date: 20211301"),
                      QStringLiteral("Log not converted: KE8OKM@K-1980-20211301.ADI"), sep};
        v.push_back(c);
    }
    {
        Case c;
        c.name = "NoMarker";
        c.inputName = QStringLiteral("ON4KJM@ONFF-025920200524.adi");
        c.input = realLog("on4kjm-FLEcli/ON4KJM@ONFF-025920200524.adi");
        c.outcome = ConversionOutcome::NoConversion;
        c.errorList = {
            QStringLiteral("No conversion for this Region in this version; log: ON4KJM@ONFF-025920200524.ADI")};
        c.logLines = {QStringLiteral("Converting Log file: ON4KJM@ONFF-025920200524.ADI"),
                      QStringLiteral("No conversion for this Region in this version"), QStringLiteral("Conversion: Unknown"), sep};
        v.push_back(c);
    }
    return v;
}

} // namespace

class ConversionTable : public ConversionFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P(ConversionTable, GivesTheExpectedLogCountsAndLines)
{
    const Case &c = GetParam();
    FakeParkSource parks(c.parks);
    settings.brInsertDummy = c.insertDummy;
    settings.brEnhanceComments = c.enhanceComments;
    const QString input = putInput(c.inputName, c.input);

    LogConverter converter(parks, tally, errors, observer);
    const ConversionResult r = converter.convert(input, settings);

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(readAll(input), c.normalisedInput.isNull() ? c.input : c.normalisedInput);
    if (c.outcome == ConversionOutcome::Converted) {
        EXPECT_EQ(exportFiles(), QStringList{c.outputName});
        EXPECT_EQ(r.outputPath, exportDir + QLatin1Char('/') + c.outputName);
        const QByteArray source = c.normalisedInput.isNull() ? c.input : c.normalisedInput;
        EXPECT_EQ(readAll(r.outputPath).toStdString(), applyEdits(source, c.edits).toStdString());
        EXPECT_EQ(r.counts, c.counts);
        EXPECT_EQ(r.iErrorCount, c.iErrorCount);
        EXPECT_EQ(r.brPromptReview, c.iErrorCount > 0);
        ASSERT_EQ(tally.rows.size(), 1);
        EXPECT_EQ(tally.rows[0].counts, c.counts);
        EXPECT_EQ(observer.p2pHooks, c.counts.p2p);
        EXPECT_EQ(observer.qsoCount, c.counts.total);
    } else {
        EXPECT_TRUE(exportFiles().isEmpty()) << exportFiles().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(tally.rows.isEmpty());
    }
    EXPECT_EQ(errors.errMessages, c.errorList);
    EXPECT_EQ(errors.nErrCount, c.errorList.size());
    EXPECT_EQ(dialogCaptions(), c.dialogs);
    QString missing;
    EXPECT_TRUE(containsInOrder(log.lines(), c.logLines, &missing))
        << "missing or out of order: [" << missing.toStdString() << "]\n"
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Logs, ConversionTable, ::testing::ValuesIn(cases()), CaseName());
