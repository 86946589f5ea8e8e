/*
 * Checks how the POTA, ParksnPeaks and CQGMA spot readers turn a reply into a list of objects.
 * Each object keeps the members a filter needs, even when the full spot can't be built from it.
 * The readers report non-object entries as rejected, and readPotaSpotRows counts unreadable
 * objects only when the filter would keep them. Time and frequency text is turned into UTC
 * date-times and MHz strings.
 */
#include "services/cqgma/CqgmaSpots.h"
#include "services/parksnpeaks/PnpSpots.h"
#include "services/pota/PotaSpots.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// The members a refresh filters on are read on their own, so that an object it drops on them
// is not counted as unreadable for a member it never looks at.

TEST(SpotListReading, PotaObjectKeepsItsFilterMembersWhenTheRestIsUnreadable)
{
    // Four entries: an object without full spot members, one with only comments, a complete one
    // and the number 5, which is not an object.
    const SpotObjectList<PotaSpotObject> list = readPotaSpots(
        R"([{"reference":"US-0001","comments":"cq","activator":"K1ABC"},)"
        R"({"comments":"QRT"},)"
        R"({"reference":"AU-0002","comments":null,"activator":"VK2EG","spotTime":"2026-10-05T01:50:07",)"
        R"("spotId":12,"mode":"SSB","frequency":"7144","name":"Park","spotter":"VK3X"}, 5])");
    EXPECT_TRUE(list.refused.isEmpty());
    // Only the bare 5 is rejected, so three objects remain.
    EXPECT_EQ(list.rejected, 1);
    ASSERT_EQ(list.objects.size(), 3);

    EXPECT_EQ(list.objects[0].reference, QStringLiteral("US-0001"));
    EXPECT_EQ(list.objects[0].comments, QStringLiteral("cq"));
    EXPECT_FALSE(list.objects[0].spot);

    // No reference was given, yet the comments member is still read.
    EXPECT_FALSE(list.objects[1].reference);
    EXPECT_EQ(list.objects[1].comments, QStringLiteral("QRT"));
    EXPECT_FALSE(list.objects[1].spot);

    ASSERT_TRUE(list.objects[2].spot);
    const PotaListedSpot &s = *list.objects[2].spot;
    EXPECT_EQ(s.activator, QStringLiteral("VK2EG"));
    // A null comments member becomes an empty string, not a failure.
    EXPECT_EQ(s.comments, QString());
    // The spot time has no zone, and it is read as UTC.
    EXPECT_EQ(s.spotTime, QDateTime(QDate(2026, 10, 5), QTime(1, 50, 7), QTimeZone::utc()));
    EXPECT_EQ(s.spotId, 12);
    // The frequency arrives in kHz, 7144, and is kept as MHz text, 7.144.
    EXPECT_EQ(s.frequency, QStringLiteral("7.144"));
}

TEST(SpotListReading, PotaRowsCountAnUnreadableObjectOnlyWhenTheFilterKeepsIt)
{
    const QByteArray reply =
        R"([{"reference":"US-0001","comments":"cq","activator":"K1ABC"},)"
        R"({"comments":"QRT"},)"
        R"({"reference":"AU-0002","comments":null,"activator":"VK2EG","spotTime":"2026-10-05T01:50:07",)"
        R"("spotId":12,"mode":"SSB","frequency":"7144","name":"Park","spotter":"VK3X"}, 5])";
    // Same reply as above; only the filter's second member differs between the two calls.
    const ListedSpots vk = readPotaSpotRows(reply, SpotListFilter{true, QString()});
    EXPECT_EQ(vk.objects, 3);
    EXPECT_EQ(vk.rejected, 1);
    EXPECT_EQ(vk.unreadable, 1); // the object without a reference; the US park is not wanted
    ASSERT_EQ(vk.spots.size(), 1);
    const ListedSpot &s = vk.spots[0];
    EXPECT_EQ(s.callsign, QStringLiteral("VK2EG"));
    EXPECT_EQ(s.cls, QStringLiteral("*POTA"));
    EXPECT_EQ(s.location, QStringLiteral("Park (AU-0002)"));
    EXPECT_EQ(s.worked, SpotWorkedCount::AtPotaParkFirstRow);
    EXPECT_EQ(s.workedKey, QStringLiteral("AU-0002"));

    // The program K takes the US park under its new name: now its unreadable rest counts.
    const ListedSpots k = readPotaSpotRows(reply, SpotListFilter{true, QStringLiteral("K")});
    // The second filter adds the US object's unreadable rest to the count, yet still yields only
    // the one full spot.
    EXPECT_EQ(k.unreadable, 2);
    EXPECT_EQ(k.spots.size(), 1);
}

// A PnP object gets its head only when both actClass and actSiteID are present.
TEST(SpotListReading, PnpObjectNeedsClassAndSiteForItsHead)
{
    const SpotObjectList<PnpSpotObject> list =
        readPnpSpots(R"([{"actClass":"SOTA","actSiteID":"W7A/AE-001"},{"actClass":"WWFF"}])");
    ASSERT_EQ(list.objects.size(), 2);
    ASSERT_TRUE(list.objects[0].head);
    EXPECT_EQ(list.objects[0].head->actSiteID, QStringLiteral("W7A/AE-001"));
    EXPECT_FALSE(list.objects[0].spot);
    // Class without a site: no head.
    EXPECT_FALSE(list.objects[1].head);
}

TEST(SpotListReading, CqgmaTimeComesFromDateAndTime)
{
    // The second row's DATE has seven digits, so its time can't be built.
    const SpotObjectList<CqgmaSpotObject> list = readCqgmaSpots(
        R"({"RCD":[{"REF":"VKFF-0001","ACTIVATOR":"vk2eg","DATE":"20261005","TIME":"0155","MODE":"cw",)"
        R"("QRG":"14062","NAME":"Park","TEXT":"","SPOTTER":"vk3x"},)"
        R"({"REF":"VKFF-0002","ACTIVATOR":"vk2eg","DATE":"2026105","TIME":"0155","MODE":"cw",)"
        R"("QRG":"14062","NAME":"Park","TEXT":"","SPOTTER":"vk3x"}]})");
    ASSERT_EQ(list.objects.size(), 2);
    ASSERT_TRUE(list.objects[0].spot);
    // DATE 20261005 with TIME 0155 gives 2026-10-05 01:55 UTC.
    EXPECT_EQ(list.objects[0].spot->time, QDateTime(QDate(2026, 10, 5), QTime(1, 55), QTimeZone::utc()));
    // QRG 14062 in kHz becomes 14.062 MHz; the activator keeps its lowercase.
    EXPECT_EQ(list.objects[0].spot->frequency, QStringLiteral("14.062"));
    EXPECT_EQ(list.objects[0].spot->activator, QStringLiteral("vk2eg"));
    // A row whose spot fails still keeps its REF.
    EXPECT_EQ(list.objects[1].ref, QStringLiteral("VKFF-0002"));
    EXPECT_FALSE(list.objects[1].spot);
}
