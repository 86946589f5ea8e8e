// What the Merged Spots popup commands make of a spot: pages, clipboard texts, kHz.
#include "CaseTable.h"
#include "platform/Errors.h"
#include "services/pota/Pota.h"
#include "spotting/ui/SpotPopup.h"

#include <gtest/gtest.h>

namespace {

// Seven bases in SpotSites order. Only the POTA base ends in a slash, and its expected pages show
// no doubled slash.
SpotSites sites()
{
    return {QStringLiteral("https://qrz.test"),  QStringLiteral("https://pota.test/"),
            QStringLiteral("https://pnp.test"),  QStringLiteral("https://wwff.test"),
            QStringLiteral("https://bota.test"), QStringLiteral("https://siota.test"),
            QStringLiteral("https://zlota.test")};
}

SpotRecord spotOf(const char *cls, const char *site, const char *call = "VK2EG")
{
    SpotRecord r;
    r.actClass = QString::fromLatin1(cls);
    r.actSiteID = QString::fromLatin1(site);
    r.actCallSign = QString::fromLatin1(call);
    return r;
}

struct PageCase : NamedCase
{
    SpotRecord spot;
    // A null url means the spot is expected to have no details page.
    const char *url; // null: no page
};

class SiteDetailsPage : public ::testing::TestWithParam<PageCase>
{
};

} // namespace

TEST_P(SiteDetailsPage, FirstMatchingRule)
{
    const PageCase c = GetParam();
    const std::optional<QUrl> url = SpotPopup::siteDetailsPage(sites(), c.spot);
    if (!c.url) {
        EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        return;
    }
    ASSERT_TRUE(url.has_value());
    // The fully encoded form is compared, so reserved characters in a site ID must appear
    // percent-encoded.
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(c.url));
}

// BOTA builds its page from the callsign with the star stripped, not from the site. ZLOTA turns
// the slash into an underscore. SOTA and VKFF encode the slash as %2F. GMA sends an FF reference
// to the WWFF directory, a dashed one to the POTA park page, and one with no dash to no page. The
// last case shows #, ? and & staying data inside the fragment.
INSTANTIATE_TEST_SUITE_P(
    Classes, SiteDetailsPage,
    ::testing::Values(
        PageCase{"bota", spotOf("BOTA", "B/VK-0123", "*VK2EG"), "https://bota.test/users/VK2EG"},
        PageCase{"siota", spotOf("SiOTA", "VK-ABC3"), "https://siota.test/silos/#VK-ABC3"},
        PageCase{"zlota", spotOf("ZLOTA", "ZL1/AK-001"), "https://zlota.test/assets/ZL1_AK-001"},
        PageCase{"sota", spotOf("SOTA", "VK2/HU-001"), "https://pnp.test/getSummit.php?actSummit=VK2%2FHU-001"},
        PageCase{"pota_service", spotOf("*POTA", "US-0001"), "https://pota.test/#/park/US-0001"},
        PageCase{"vkff", spotOf("VKFF", "VK3/VE-001"), "https://pnp.test/getSummit.php?actSummit=VK3%2FVE-001"},
        PageCase{"wwff_park", spotOf("WWFF", "VKFF-0490"), "https://pnp.test/getPark.php?actPark=VKFF-0490"},
        PageCase{"pnp_pota", spotOf("POTA", "VK-0490"), "https://pota.test/#/park/VK-0490"},
        PageCase{"gma_wwff", spotOf("GMA", "ONFF-0001"), "https://wwff.test/directory/?showRef=ONFF-0001"},
        PageCase{"gma_park", spotOf("GMA", "DL-0001"), "https://pota.test/#/park/DL-0001"},
        PageCase{"gma_summit_no_dash", spotOf("GMA", "DM123"), nullptr}, PageCase{"qrp", spotOf("QRP", ""), nullptr},
        PageCase{"empty", SpotRecord(), nullptr},
        PageCase{"odd_chars_stay_data", spotOf("*POTA", "K-1#?&x"), "https://pota.test/#/park/K-1%23%3F%26x"}));

// Only a leading star is stripped; a /P suffix stays and is encoded as %2F in the QRZ path.
TEST(SpotPopup, QrzPageOfTheBareCallsign)
{
    EXPECT_EQ(SpotPopup::bareCallsign(QStringLiteral("*VK2EG")), QStringLiteral("VK2EG"));
    EXPECT_EQ(SpotPopup::bareCallsign(QStringLiteral("VK2EG/P")), QStringLiteral("VK2EG/P"));
    EXPECT_EQ(SpotPopup::qrzPage(sites(), QStringLiteral("VK2EG/P")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://qrz.test/db/VK2EG%2FP"));
}

// For *POTA the star is dropped and the class prefixed to the location. For the VKFF summit, the
// id at the start of altLocation is removed whatever its case. The id is appended in capitals in
// parentheses, then " - SOTA " and the site.
TEST(SpotPopup, LocationForTheClipboard)
{
    SpotRecord park = spotOf("*POTA", "VK-0490");
    park.actLocation = QStringLiteral("Some Park (VK-0490)");
    EXPECT_EQ(SpotPopup::locationForClipboard(park), QStringLiteral("POTA Some Park (VK-0490)"));

    SpotRecord summit = spotOf("VKFF", "VK3/VE-001");
    summit.WWFFid = QStringLiteral("VKFF-0123");
    summit.altLocation = QStringLiteral("vkff-0123 Big National Park");
    EXPECT_EQ(SpotPopup::locationForClipboard(summit),
              QStringLiteral("WWFF Big National Park (VKFF-0123) - SOTA VK3/VE-001"));
}

// The quote inside the activator is escaped. Keys and values are separated by a space after each
// colon and comma, all on one line.
TEST(SpotPopup, QrtSpotIsOneLineOfJson)
{
    EXPECT_EQ(
        potaQrtSpot(QStringLiteral("VK3\"AB"), QStringLiteral("VK1ME"), QStringLiteral("7144"),
                               QStringLiteral("VK-0490")),
        QStringLiteral(R"({"activator": "VK3\"AB", "spotter": "VK1ME", "frequency": "7144", )"
                       R"("reference": "VK-0490", "mode": "DATA", "source": "Web", "comments": "QRT now [Tolvar]"})"));
}
