// Every statement the program sends runs on the version-24 schema: each table, column,
// procedure and function it names exists with a type that takes the values it binds.
#include "DbTestUtil.h"
#include "TempDb.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

struct ProgramStatement
{
    const char *name;
    QString sql;
    QList<std::pair<QString, QVariant>> binds;
};

const QDateTime kWhen(QDate(2024, 3, 5), QTime(9, 7, 3));

QString lines(std::initializer_list<const char *> parts)
{
    QStringList l;
    for (const char *p : parts)
        l << QString::fromUtf8(p);
    return l.join(QLatin1Char('\n'));
}

QList<ProgramStatement> programStatements()
{
    const QString op = QStringLiteral("VK2XYZ");
    const QVariant none;
    return {
        {"spot now",
         lines({"EXECUTE PROCEDURE SPOTS_INS(:SDATE,",
                "    :FREQ, :MODE, :DXCALL, :WWFFID, :POTAID, :SCOMMENT, :QRP, :WWFF, :POTA, :LOGSPOT)"}),
         {{"SDATE", kWhen}, {"FREQ", "7.144"}, {"MODE", "SSB"}, {"DXCALL", "VK3ABC"}, {"WWFFID", "VKFF-0001"},
          {"POTAID", "VK-0001"}, {"SCOMMENT", "test [Tolvar]"}, {"QRP", 0}, {"WWFF", 1}, {"POTA", 1}, {"LOGSPOT", 1}}},
        {"clean names", "DELETE FROM LUNAMES WHERE COALESCE(CALLSIGN,'')=''", {}},
        {"name lookup", "SELECT CALLSIGN, FNAME FROM LUNAMES WHERE CALLSIGN=:CALLSIGN", {{"CALLSIGN", "VK3ABC"}}},
        {"name store", lines({"EXECUTE PROCEDURE LUNAMES_IU(", "   :CALLSIGN,", "   :FNAME)"}),
         {{"CALLSIGN", "VK3ABC"}, {"FNAME", "Ann"}}},
        {"notes", "SELECT ID, PNOTESR FROM TOLVARLINK WHERE ID=:ID", {{"ID", qlonglong(1)}}},
        {"POTA dupes",
         lines({"SELECT POTAID, PREFIX, COUNT(*) DUPECOUNT FROM TOLVARLINK", "WHERE POTAID NOT CONTAINING '-0000'",
                "GROUP BY 1, 2", "HAVING COUNT(*)>1"}),
         {}},
        {"WWFF dupes",
         lines({"SELECT WWFFID, COUNT(*) DUPECOUNT FROM TOLVARLINK", "WHERE WWFFID NOT CONTAINING '-0000'", "GROUP BY 1",
                "HAVING COUNT(*)>1"}),
         {}},
        {"favourites",
         lines({"SELECT", "     P.ID", "     , P.WWFFID", "     , P.POTAID", "     , P.PNAME", "     , P.PNAMEPOTA",
                "     , P.FAVOURITE", "     , P.VKSTATE", "     , T.ACTDATE", "     , T.TOTALCONTACTS",
                "FROM TOLVARLINK P LEFT JOIN ACTTALLY T ON T.WWFFID=P.WWFFID", "WHERE P.FAVOURITE='Y'"}),
         {}},
        {"name count", "SELECT COUNT(*) NCOUNT FROM LUNAMES", {}},
        {"latest QSO", "SELECT MAX(QDATE) MAXQ FROM LSQSOS", {}},
        {"remove favourite", "UPDATE TOLVARLINK SET FAVOURITE='N' WHERE ID=:IPARKID", {{"IPARKID", qlonglong(1)}}},
        {"first SOTA",
         "SELECT COALESCE(MIN(SDATE)-1,CURRENT_TIMESTAMP-1) FIRSTSOTA FROM SPOTS WHERE WWFFID=:WWFFID AND POTAID=:POTAID ",
         {{"WWFFID", "SOTA"}, {"POTAID", "SOTA"}}},
        {"non actives", "SELECT COUNT(*) NACTIVES FROM TOLVARLINK WHERE PACTIVE='Y'", {}},
        {"last import",
         "SELECT LASTIMPORT, COALESCE(IMPORTFILEDATE, CURRENT_TIMESTAMP-1500) IMPORTFILEDATE FROM POTAPROG WHERE PREFIX=:PREFIX",
         {{"PREFIX", "VK"}}},
        {"set last import",
         "UPDATE POTAPROG SET LASTIMPORT=:LASTIMPORT, IMPORTFILEDATE=:IMPORTFILEDATE WHERE PREFIX=:PREFIX",
         {{"LASTIMPORT", "VK2XYZ_Tolvar_VK_Australia.csv"}, {"IMPORTFILEDATE", kWhen}, {"PREFIX", "VK"}}},
        {"POTA pair",
         lines({"SELECT POTAID, PNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE,'N')='N' ",
                "  AND WWFFID NOT CONTAINING '0000' AND WWFFID=:WWFFID"}),
         {{"WWFFID", "VKFF-0001"}}},
        {"WWFF pair",
         lines({"SELECT WWFFID, PNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' ",
                "  AND POTAID NOT CONTAINING '0000' AND POTAID=:POTAID"}),
         {{"POTAID", "VK-0001"}}},
        {"POTA QSL",
         lines({"SELECT 'POTA '||PNAME||' ('||POTAID||')' QSLMSG FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' ",
                "  AND POTAID NOT CONTAINING '0000' AND POTAID=:POTAID"}),
         {{"POTAID", "VK-0001"}}},
        {"WWFF QSL",
         lines({"SELECT 'WWFF '||PNAME||' ('||WWFFID||')' QSLMSG FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' ",
                "  AND WWFFID NOT CONTAINING '0000' AND WWFFID=:WWFFID"}),
         {{"WWFFID", "VKFF-0001"}}},
        {"tally",
         lines({"EXECUTE PROCEDURE ACTTALLY_IU(:WWFFID, :POTAID, :PNAME, :ACTDATE, :SSBCONTACTS, ",
                "  :DIGICONTACTS, :CWCONTACTS, :FMCONTACTS, :OTHERCONTACTS, :TOTALCONTACTS, :P2PCONTACTS)"}),
         {{"WWFFID", "VKFF-0001"}, {"POTAID", "VK-0001"}, {"PNAME", "Royal NP"}, {"ACTDATE", QDateTime(QDate(2024, 3, 5), QTime())},
          {"SSBCONTACTS", 1}, {"DIGICONTACTS", 2}, {"CWCONTACTS", 3}, {"FMCONTACTS", 4}, {"OTHERCONTACTS", 5},
          {"TOTALCONTACTS", 15}, {"P2PCONTACTS", 1}}},
        {"activation",
         lines({"EXECUTE PROCEDURE LSACTVNS_IU(:WWFFID, :POTAID, :PNAME, :ACTDATE, :SSBCONTACTS, ",
                "  :DIGICONTACTS, :CWCONTACTS, :FMCONTACTS, :OTHERCONTACTS, :TOTALCONTACTS, :P2PCONTACTS)"}),
         {{"WWFFID", "VKFF-0001"}, {"POTAID", "VK-0001"}, {"PNAME", "Royal NP"}, {"ACTDATE", kWhen},
          {"SSBCONTACTS", 1}, {"DIGICONTACTS", 2}, {"CWCONTACTS", 3}, {"FMCONTACTS", 4}, {"OTHERCONTACTS", 5},
          {"TOTALCONTACTS", 15}, {"P2PCONTACTS", 1}}},
        {"park contact export",
         lines({"SELECT", "  F_DATETOSTR(SPOTS.SDATE, '%Y%m%d') QSO_DATE,", "  F_DATETOSTR(SPOTS.SDATE, '%H%M%S') TIME_ON,",
                "  SPOTS.DXCALL CALL,", "  SPOTS.POTAID,",
                "  (SELECT FIRST 1 FNAME FROM LUNAMES WHERE LUNAMES.CALLSIGN=SPOTS.DXCALL) NAME,",
                "  SPOTS.FREQ, SPOTS.MODE,"}) +
             QStringLiteral("\n  '%1' OPERATOR, '%1' STATION_CALLSIGN,\n").arg(op) +
             lines({"  'POTA' SIG, SPOTS.POTAID SIG_INFO,",
                    "  (SELECT FIRST 1 'POTA '||PNAME||' ('||POTAID||')' FROM TOLVARLINK WHERE TOLVARLINK.POTAID=SPOTS.POTAID) COMMENT",
                    " FROM SPOTS WHERE WWFFID<>:WWFFID AND POTAID<>:POTAID AND SPOTS.QSOLOG=1", "   ORDER BY 1 DESC, 2 DESC"}),
         {{"WWFFID", "SOTA"}, {"POTAID", "SOTA"}}},
        {"SOTA csv export",
         QStringLiteral("SELECT 'V2' V2,\n  '%1' OPERATOR, '' MYSUMMIT,\n").arg(op) +
             lines({"  F_DATETOSTR(SPOTS.SDATE, '%d/%m/%Y') QSO_DATE,", "  F_DATETOSTR(SPOTS.SDATE, '%H:%M') TIME_ON,",
                    "  SPOTS.FREQ||'MHz' FREQ, UPPER(SPOTS.MODE) MODE,", "  UPPER(SPOTS.DXCALL) CALL,",
                    "  UPPER(SPOTS.SCOMMENT) SOTAREF, ' ' COMMENT",
                    " FROM SPOTS WHERE WWFFID=:WWFFID AND POTAID=:POTAID AND SDATE>:XDATE AND SPOTS.QSOLOG=1"}),
         {{"WWFFID", "SOTA"}, {"POTAID", "SOTA"}, {"XDATE", kWhen.addDays(-30)}}},
        {"SOTA adif export",
         QStringLiteral("SELECT 'V2' V2,\n  '%1' OPERATOR, '' MYSUMMIT,\n").arg(op) +
             lines({"  F_DATETOSTR(SPOTS.SDATE, '%Y%m%d') QSO_DATEA,", "  F_DATETOSTR(SPOTS.SDATE, '%H%M') TIME_ONA,",
                    "  SPOTS.FREQ, UPPER(SPOTS.MODE) MODE,", "  UPPER(SPOTS.DXCALL) CALL,",
                    "  UPPER(SPOTS.SCOMMENT) SOTAREF, ' ' COMMENT",
                    " FROM SPOTS WHERE WWFFID=:WWFFID AND POTAID=:POTAID AND SDATE>:XDATE AND SPOTS.QSOLOG=1"}),
         {{"WWFFID", "SOTA"}, {"POTAID", "SOTA"}, {"XDATE", kWhen.addDays(-30)}}},
        {"old spot logs",
         lines({"DELETE FROM SPOTS WHERE SPOTS.WWFFID<>:WWFFID and SPOTS.POTAID<>:POTAID ",
                "AND SPOTS.SDATE<:SDATE AND SPOTS.QSOLOG=1"}),
         {{"WWFFID", "SOTA"}, {"POTAID", "SOTA"}, {"SDATE", kWhen.addDays(-300)}}},
        {"names export", "SELECT CALLSIGN Callsign, FNAME Name FROM LUNAMES ORDER BY CALLSIGN", {}},
        {"tally sheet",
         lines({"SELECT ID", "     , WWFFID", "     , POTAID", "     , PNAME", "     , ACTDATE", "     , SSBCONTACTS",
                "     , DIGICONTACTS", "     , CWCONTACTS", "     , FMCONTACTS", "     , TOTALCONTACTS",
                "     , P2PCONTACTS", "     , OTHERCONTACTS", "FROM ACTTALLY"}),
         {}},
        {"activations",
         lines({"SELECT ID", "     , WWFFID", "     , POTAID", "     , PNAME", "     , ACTDATE", "     , SSBCONTACTS",
                "     , DIGICONTACTS", "     , CWCONTACTS", "     , FMCONTACTS", "     , TOTALCONTACTS",
                "     , P2PCONTACTS", "     , OTHERCONTACTS", "FROM LSACTVNS"}),
         {}},
        {"tally delete", lines({"DELETE FROM ACTTALLY ACTTALLY", "WHERE", "   ID = :OLD_ID"}), {{"OLD_ID", qlonglong(999)}}},
        {"SOTA history",
         lines({"SELECT ID ", "     , SDATE ", "     , FREQ ", "     , MODE ", "     , DXCALL ", "     , SCOMMENT ",
                "     , CASE WHEN F_SUBSTR(DXCALL, '/')>0 ",
                "       THEN (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=UPPER(SUBSTRING(DXCALL FROM 1 FOR F_SUBSTR(DXCALL, '/')))) ",
                "       ELSE (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=UPPER(SPOTS.dxcall)) ",
                "       END FNAME ", "FROM SPOTS ", "WHERE WWFFID='SOTA' AND POTAID='SOTA' "}),
         {}},
        {"SOTA edit",
         lines({"UPDATE SPOTS SPOTS SET", "   SPOTS.ID = :ID, /*PK*/", "   SPOTS.SDATE = :SDATE,",
                "   SPOTS.DXCALL = :DXCALL,", "   SPOTS.MODE = :MODE,", "   SPOTS.FREQ = :FREQ,",
                "   SPOTS.SCOMMENT = :SCOMMENT", "WHERE", "   ID = :OLD_ID"}),
         {{"ID", qlonglong(999)}, {"SDATE", kWhen}, {"DXCALL", "VK3ABC"}, {"MODE", "CW"}, {"FREQ", "14.062"},
          {"SCOMMENT", "VK3/VC-001"}, {"OLD_ID", qlonglong(999)}}},
        {"SOTA insert",
         "INSERT INTO SPOTS(SDATE, WWFFID, POTAID, QRP, WWFF, POTA, QSOLOG)VALUES (:SDATE, 'SOTA', 'SOTA', 0, 0, 0, 1)",
         {{"SDATE", kWhen}}},
        {"QSO history (hunted)",
         lines({"SELECT QSOID ", "     , QDATE ", "     , BAND ", "     , MODE ", "     , DXCALL ", "     , REFERENCE ",
                "     , P2P ", "     , CASE WHEN F_SUBSTR(DXCALL, '/')>0 ",
                "       THEN (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=SUBSTRING(DXCALL FROM 1 FOR F_SUBSTR(DXCALL, '/'))) ",
                "       ELSE (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=lsqsoS.dxcall) ", "       END FNAME ",
                "FROM LSQSOS ", "WHERE REFERENCE=:WWFFID"}),
         {{"WWFFID", "VKFF-0001"}}},
        {"QSO history (spots)",
         lines({"SELECT ID QSOID ", "     , SDATE QDATE ", "     , FREQ BAND ", "     , MODE ", "     , DXCALL ",
                "     , POTAID REFERENCE ", "     , 0 P2P ", "     , CASE WHEN F_SUBSTR(DXCALL, '/')>0 ",
                "       THEN (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=SUBSTRING(DXCALL FROM 1 FOR F_SUBSTR(DXCALL, '/'))) ",
                "       ELSE (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=SPOTS.dxcall) ", "       END FNAME ",
                "FROM SPOTS WHERE POTAID<>'SOTA' ", "AND POTAID=:POTAID"}),
         {{"POTAID", "VK-0001"}}},
        {"programs",
         "SELECT ID, PID, PNAME, PREFIX, PACTIVE, PSELECTED, (SELECT COUNT(*) FROM TOLVARLINK L WHERE "
         "L.PREFIX=POTAPROG.PREFIX) PCOUNT, (SELECT COUNT(DISTINCT POTAID) POTAIDC FROM TOLVARLINK L WHERE L.POTAID NOT "
         "CONTAINING '-0000' AND L.PREFIX=POTAPROG.PREFIX) POTACOUNT, (SELECT COUNT(DISTINCT WWFFID) WWFFIDC FROM "
         "TOLVARLINK L WHERE L.WWFFID NOT CONTAINING '-0000' AND L.PREFIX=POTAPROG.PREFIX) WWFFCOUNT FROM POTAPROG "
         "WHERE PSELECTED='Y' AND (SELECT COUNT(*) FROM TOLVARLINK L WHERE L.PREFIX=POTAPROG.PREFIX)>0",
         {}},
        {"regions",
         "SELECT PREFIX, REGION, COUNT(*) PARKS, (SELECT COUNT(*) FROM TOLVARLINK L WHERE L.WWFFID NOT CONTAINING '-0000' "
         "AND L.PREFIX=:PREFIX AND L.REGION=M.REGION) WCOUNT, (SELECT COUNT(*) FROM TOLVARLINK L WHERE L.POTAID NOT "
         "CONTAINING '-0000' AND L.PREFIX=:PREFIX AND L.REGION=M.REGION) PCOUNT FROM TOLVARLINK M WHERE PREFIX=:PREFIX "
         "GROUP BY 1, 2",
         {{"PREFIX", "VK"}}},
        {"max park id", "SELECT MAX(ID) MAXID FROM TOLVARLINK", {}},
        {"reset generator", "SET GENERATOR GEN_TOLVAR_ID TO 10", {}},
        {"select program", "EXECUTE PROCEDURE PROGRAMSELECT(:ID)", {{"ID", qlonglong(5)}}},
        {"POTA insert",
         "INSERT INTO TOLVARLINK (WWFFID, POTAID, PREFIX, PNAME, GRIDSQUARE, LONGITUDE, LATITUDE, REGION, VKSTATE, RECON, "
         "PNOTES) VALUES (:WWFFID, :POTAID, :PREFIX, :PNAME, :GRIDSQUARE, :LONGITUDE, :LATITUDE, :REGION, :VKSTATE, 'Y', "
         "'Inserted from POTA on: '||F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y'))",
         {{"WWFFID", "VKFF-0000"}, {"POTAID", "VK-0002"}, {"PREFIX", "VK"}, {"PNAME", "Bouddi National Park"},
          {"GRIDSQUARE", "QF56pm"}, {"LONGITUDE", "151.4"}, {"LATITUDE", "-33.5"}, {"REGION", "AU-NS"},
          {"VKSTATE", "VK2"}}},
        {"POTA details",
         "UPDATE TOLVARLINK SET PNAME=:PNAME, GRIDSQUARE=:GRIDSQUARE, LONGITUDE=:LONGITUDE, LATITUDE=:LATITUDE, "
         "REGION=:REGION WHERE (POTAID = :POTAID)",
         {{"PNAME", "Bouddi NP"}, {"GRIDSQUARE", "QF56pm"}, {"LONGITUDE", ""}, {"LATITUDE", "-33.51"},
          {"REGION", "AU-NS"}, {"POTAID", "VK-0002"}}},
        {"POTA entity",
         "UPDATE TOLVARLINK SET ENTITYID = :ENTITYID, ENTITYNAME = :ENTITYNAME, LOCATIONNAME = :LOCATIONNAME, PNOTES = "
         ":PNOTE||F_CRLF()||COALESCE(PNOTES,'') WHERE (POTAID = :POTAID);",
         {{"ENTITYID", "150"}, {"ENTITYNAME", "Australia"}, {"LOCATIONNAME", "New South Wales"},
          {"PNOTE", "Entity details updated during insert."}, {"POTAID", "VK-0002"}}},
        {"POTA program", "EXECUTE PROCEDURE POTAPROG_IU (:PID, :PNAME, :PREFIX, :PACTIVE)",
         {{"PID", "5"}, {"PNAME", "Australia"}, {"PREFIX", "VK"}, {"PACTIVE", "Y"}}},
        {"POTA exists", "SELECT COUNT(*) IDNO FROM TOLVARLINK WHERE POTAID=:POTAID", {{"POTAID", "VK-0002"}}},
        {"POTA entity selection",
         "SELECT POTAID FROM TOLVARLINK WHERE POTAID NOT CONTAINING '0000' AND  PREFIX=:PREFIX AND "
         "COALESCE(ENTITYID,'')='' ORDER BY POTAID",
         {{"PREFIX", "VK"}}},
        {"WWFF insert",
         "INSERT INTO TOLVARLINK (WWFFID, POTAID, PREFIX, PNAME, GRIDSQUARE, LONGITUDE, LATITUDE, ENTITYNAME, REGION, "
         "VKSTATE, RECON, PNOTES) VALUES (:WWFFID, :POTAID, :PREFIX, :PNAME, :GRIDSQUARE, :LONGITUDE, :LATITUDE, "
         ":ENTITYNAME, :REGION, :VKSTATE, 'Y', 'Inserted from WWFF on: '||F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y'))",
         {{"WWFFID", "VKFF-0003"}, {"POTAID", "VK-0000"}, {"PREFIX", "VK"}, {"PNAME", "Whanganui Te Pā"},
          {"GRIDSQUARE", "RF80"}, {"LONGITUDE", 175.1}, {"LATITUDE", -39.6}, {"ENTITYNAME", "Australia"},
          {"REGION", "AU-VC"}, {"VKSTATE", "VK3"}}},
        {"WWFF mark deleted",
         "UPDATE TOLVARLINK SET PACTIVE='Y', PNOTES='marked as deleted from WWFF on: '||F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y')"
         "||F_CRLF()||PNOTES WHERE WWFFID=:WWFFID",
         {{"WWFFID", "VKFF-0003"}}},
        {"WWFF exists", "SELECT COUNT(*) IDNO FROM TOLVARLINK WHERE WWFFID=:WWFFID", {{"WWFFID", "VKFF-0003"}}},
        {"prefix export",
         "SELECT ID, WWFFID, PREFIX, POTAID, PNAME, GRIDSQUARE, F_FIXEDPOINT(LONGITUDE, 6), F_FIXEDPOINT(LATITUDE, 6), "
         "REGION, VKSTATE, ENTITYID, ENTITYNAME, LOCATIONNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
         "AND PREFIX=:PREFIX ORDER BY ID",
         {{"PREFIX", "VK"}}},
        {"recon reset", "UPDATE TOLVARLINK SET RECON='N', PACTIVE='Y' WHERE PREFIX=:PREFIX", {{"PREFIX", "VK"}}},
        {"prefix import",
         "EXECUTE PROCEDURE TOLVARLINK_IMPORT(:ID, :WWFFID, :PREFIX, :POTAID, :PNAME, :GRIDSQUARE, :LONGITUDE, :LATITUDE, "
         ":REGION, :VKSTATE, :ENTITYID, :ENTITYNAME, :LOCATIONNAME, :AUDITNOTE)",
         {{"ID", 500}, {"WWFFID", "VKFF-0500"}, {"PREFIX", "VK"}, {"POTAID", "VK-0500"}, {"PNAME", "Park 500"},
          {"GRIDSQUARE", "QF22"}, {"LONGITUDE", "145.000001"}, {"LATITUDE", "-37.5"}, {"REGION", "AU-VC"},
          {"VKSTATE", none}, {"ENTITYID", 150}, {"ENTITYNAME", "Australia"}, {"LOCATIONNAME", "Victoria"},
          {"AUDITNOTE", "Updated/Imported from shared export file: VK2XYZ_Tolvar_VK_Australia.csv"}}},
        {"pending deletes", "SELECT COUNT(*) DELETES FROM TOLVARLINK WHERE PREFIX=:PREFIX AND PACTIVE='Y' ",
         {{"PREFIX", "VK"}}},
        {"award files",
         "SELECT ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE, LATITUDE, LONGITUDE, REGION, VKSTATE, ENTITYID FROM "
         "TOLVARLINK WHERE PREFIX=:PREFIX",
         {{"PREFIX", "VK"}}},
        {"clear note", "UPDATE TOLVARLINK SET PNOTESR=NULL WHERE ID=:ID", {{"ID", qlonglong(1)}}},
        {"flags",
         "UPDATE TOLVARLINK SET FAVOURITE=:FAV WHERE ID=:ID", {{"FAV", "Y"}, {"ID", qlonglong(1)}}},
        {"recon flag", "UPDATE TOLVARLINK SET RECON=:RECON WHERE ID=:ID", {{"RECON", "Y"}, {"ID", qlonglong(1)}}},
        {"todo flag", "UPDATE TOLVARLINK SET TODO=:TODO WHERE ID=:ID", {{"TODO", "Y"}, {"ID", qlonglong(1)}}},
        {"active flag", "UPDATE TOLVARLINK SET PACTIVE=:PACTIVE WHERE ID=:ID", {{"PACTIVE", "N"}, {"ID", qlonglong(1)}}},
        {"VK pairs audit",
         lines({"SELECT WWFFID, POTAID FROM TOLVARLINK ",
                "WHERE COALESCE(WWFFID, '')<>'VKFF-0000' AND COALESCE(POTAID, '')<>'VK-0000' AND PREFIX=:PREFIX",
                "AND SUBSTRING(PNAME FROM 1 FOR 5)<>'Temp '", "ORDER BY WWFFID"}),
         {{"PREFIX", "VK"}}},
        {"park list",
         "SELECT ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE, CAST(LATITUDE AS DECIMAL(10,6)) LATITUDE, "
         "CAST(LONGITUDE AS DECIMAL(10,6)) LONGITUDE, REGION, VKSTATE, FAVOURITE, RECON, TODO, PACTIVE, "
         "COALESCE(F_BLOBSIZE(PNOTESR), 0) BSIZE, PNOTES, ENTITYID, ENTITYNAME, LOCATIONNAME, "
         "(SELECT QSOS FROM PHPARKS WHERE PHPARKS.REFERENCE=POTAID) PHCOUNT, "
         "(SELECT ACTIVATIONS FROM PAPARKS WHERE PAPARKS.REFERENCE=POTAID) PACOUNT, "
         "(SELECT COUNT(*) FROM LSQSOS WHERE LSQSOS.REFERENCE=WWFFID) QSOCOUNT, "
         "(SELECT COUNT(*) FROM SPOTS WHERE (SPOTS.WWFFID NOT CONTAINING '-0000' AND SPOTS.WWFFID=TOLVARLINK.WWFFID) OR "
         "(SPOTS.POTAID NOT CONTAINING '-0000' AND SPOTS.POTAID=TOLVARLINK.POTAID)) WSCOUNT, "
         "(SELECT COUNT(*) FROM LSACTVNS WHERE LSACTVNS.WWFFID=TOLVARLINK.WWFFID) WACOUNT "
         "FROM TOLVARLINK WHERE TOLVARLINK.PREFIX=:PREFIX AND TOLVARLINK.REGION=:REGION ORDER BY PNAME",
         {{"PREFIX", "VK"}, {"REGION", "AU-NS"}}},
        {"park edit",
         lines({"UPDATE TOLVARLINK TOLVARLINK SET", "   TOLVARLINK.ID = :ID,", "   TOLVARLINK.WWFFID = :WWFFID,",
                "   TOLVARLINK.POTAID = :POTAID,", "   TOLVARLINK.PNAME = :PNAME,", "   TOLVARLINK.PREFIX = :PREFIX,",
                "   TOLVARLINK.GRIDSQUARE = :GRIDSQUARE,", "   TOLVARLINK.LONGITUDE = :LONGITUDE,",
                "   TOLVARLINK.LATITUDE = :LATITUDE,", "   TOLVARLINK.REGION = :REGION,",
                "   TOLVARLINK.VKSTATE = :VKSTATE,", "   TOLVARLINK.ENTITYID = :ENTITYID,",
                "   TOLVARLINK.ENTITYNAME = :ENTITYNAME,", "   TOLVARLINK.LOCATIONNAME = :LOCATIONNAME", "WHERE",
                "   ID = :OLD_ID"}),
         {{"ID", qlonglong(1)}, {"WWFFID", "VKFF-0001"}, {"POTAID", "VK-0001"}, {"PNAME", "Royal National Park"},
          {"PREFIX", "VK"}, {"GRIDSQUARE", "QF55"}, {"LONGITUDE", 151.05}, {"LATITUDE", -34.1}, {"REGION", "AU-NS"},
          {"VKSTATE", "VK2"}, {"ENTITYID", "150"}, {"ENTITYNAME", "Australia"}, {"LOCATIONNAME", "New South Wales"},
          {"OLD_ID", qlonglong(1)}}},
        {"park delete", lines({"DELETE FROM TOLVARLINK TOLVARLINK", "WHERE", "   ID = :OLD_ID"}),
         {{"OLD_ID", qlonglong(999)}}},
        {"delete by WWFF", "DELETE FROM TOLVARLINK WHERE WWFFID=:WWFFID", {{"WWFFID", "VKFF-9999"}}},
        {"name present", "SELECT COUNT(*) INAME FROM LUNAMES WHERE LUNAMES.CALLSIGN=:CALLSIGN", {{"CALLSIGN", "VK3ABC"}}},
        {"name insert", "INSERT INTO LUNAMES(CALLSIGN, FNAME) VALUES (:CALLSIGN, :FNAME)",
         {{"CALLSIGN", "VK4QQ/P"}, {"FNAME", "Tūī"}}},
        {"portable names", "DELETE FROM LUNAMES WHERE POSITION('/', callsign)>0", {}},
        {"hunted before", "SELECT FIRST 1 DXCALL FROM LSQSOS WHERE DXCALL=:CALLSIGN", {{"CALLSIGN", "VK3ABC/P"}}},
        {"worked WWFF", "SELECT COUNT(*) WORKED FROM LSQSOS WHERE LSQSOS.MODE=:MODE AND LSQSOS.REFERENCE=:REF",
         {{"MODE", "SSB"}, {"REF", "VKFF-0001"}}},
        {"worked WWFF spots", "SELECT COUNT(*) SPOTLOGS FROM SPOTS WHERE SPOTS.MODE=:MODE AND SPOTS.WWFFID=:REF",
         {{"MODE", "SSB"}, {"REF", "VKFF-0001"}}},
        {"worked POTA", "SELECT COALESCE(SUM(QSOS),0) QSOS FROM PHPARKS WHERE PHPARKS.REFERENCE=:POTAID",
         {{"POTAID", "VK-0001"}}},
        {"worked POTA spots", "SELECT COUNT(*) SPOTLOGS FROM SPOTS WHERE SPOTS.POTAID=:REF", {{"REF", "VK-0001"}}},
        {"spot region",
         "SELECT P.ID, P.WWFFID, P.POTAID, P.PNAMENO, P.PNAME, P.PNAMEPOTA, P.FAVOURITE, P.VKSTATE, P.REGION FROM "
         "TOLVARLINK P WHERE P.REGION=:SRDEFREGION ORDER BY P.PNAMENO",
         {{"SRDEFREGION", "AU-NS"}}},
        {"spot favourites",
         "SELECT P.ID, P.WWFFID, P.POTAID, P.PNAMENO, P.PNAME, P.PNAMEPOTA, P.FAVOURITE, P.VKSTATE, P.REGION FROM "
         "TOLVARLINK P WHERE P.FAVOURITE='Y' ORDER BY P.PNAMEPOTA",
         {}},
        {"hunter stats",
         "INSERT INTO PHPARKS (DXENTITY, LOCATION, HASC, REFERENCE, PARKNAME, FIRSTQSO, QSOS) VALUES (:A, :B, :C, :D, :E, "
         ":F, :G)",
         {{"A", "Australia"}, {"B", "New South Wales"}, {"C", "AU-NS"}, {"D", "VK-0001"}, {"E", "Royal National Park"},
          {"F", QDate(2021, 6, 1)}, {"G", 12}}},
        {"activator stats",
         "INSERT INTO PAPARKS (DXENTITY, LOCATION, HASC, REFERENCE, PARKNAME, FIRSTQSO, ATTEMPTS, ACTIVATIONS, QSOS) "
         "VALUES (:A, :B, :C, :D, :E, :F, :G, :H, :I)",
         {{"A", "Australia"}, {"B", "New South Wales"}, {"C", "AU-NS"}, {"D", "VK-0001"}, {"E", "Royal National Park"},
          {"F", QDate(2021, 6, 1)}, {"G", 3}, {"H", 2}, {"I", 90}}},
        {"log search",
         "INSERT INTO LSQSOS (QSOID, STATUS, QDATE, BAND, MODE, MYCALL, DXCALL, OPERATOR, REFERENCE, DXCC, CONT, "
         "HUNTERREF, P2P, UPLOAD) VALUES (:A, :B, :C, :D, :E, :F, :G, :H, :I, :J, :K, :L, :M, :N)",
         {{"A", "12345678"}, {"B", "confirmed"}, {"C", QDate(2023, 4, 1)}, {"D", "40m"}, {"E", "SSB"},
          {"F", "VK2XYZ"}, {"G", "VK3ABC/P"}, {"H", "VK3ABC"}, {"I", "VKFF-0001"}, {"J", "VK"}, {"K", "OC"},
          {"L", "VKFF-0001"}, {"M", 1}, {"N", QDate(2023, 4, 2)}}},
        {"empty statistics", "DELETE FROM PHPARKS", {}},
        {"spots sent", "DELETE FROM SPOTS WHERE QSOLOG=0", {}},
    };
}

class ProgramSql : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        temp = new TempDb(24);
        db = temp->open(QStringLiteral("program-sql"));
        execSql(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION, FAVOURITE, "
                                   "LATITUDE, LONGITUDE) VALUES (1, 'VK', 'VKFF-0001', 'VK-0001', 'Royal NP', 'AU-NS', "
                                   "'Y', -34.1, 151.05)"));
        execSql(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX, PACTIVE, PSELECTED) VALUES "
                                   "(5, 5, 'Australia', 'VK', 'Y', 'Y')"));
    }
    static void TearDownTestSuite()
    {
        db = QSqlDatabase();
        delete temp;
        temp = nullptr;
    }
    static TempDb *temp;
    static QSqlDatabase db;
};

TempDb *ProgramSql::temp = nullptr;
QSqlDatabase ProgramSql::db;

} // namespace

TEST_F(ProgramSql, EveryStatementRunsOnTheSchema)
{
    for (const ProgramStatement &s : programStatements()) {
        SCOPED_TRACE(s.name);
        try {
            DbQuery q(db, s.sql);
            for (const auto &b : s.binds)
                q.bind(b.first, b.second);
            q.exec();
            while (q.next()) {
            }
        } catch (const DbError &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
    // What the statements left behind reads as the program expects.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT QSLMSG FROM (SELECT 'POTA '||PNAME||' ('||POTAID||')' QSLMSG FROM "
                                        "TOLVARLINK WHERE ID = 1)"))
                  .toString(),
              QStringLiteral("POTA Royal National Park (VK-0001)"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT F_FIXEDPOINT(LONGITUDE, 6) FROM TOLVARLINK WHERE ID = 500")).toString(),
              QStringLiteral("145.000001"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM LUNAMES")).toInt(), 1) << "the portable call was removed";
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT HUNTERREF FROM LSQSOS")).toString(), QStringLiteral("VKFF-0001"));
}
