// The Spot Builder's program posting services read the settings at each post.
#include "HttpFake.h"
#include "SettingsSandbox.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "core/Reg.h"
#include "fakes/SeamFakes.h"
#include "spotting/LiveSpotPosting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class LiveSpotPostingTest : public ::testing::Test
{
protected:
    // SetUp points both the ParksnPeaks and the POTA API base URLs of the shared settings at the
    // loopback HTTPS fake and sets the CA file to the test certificate. It also turns test mode
    // off, so each post in the test really reaches the fake.
    void SetUp() override
    {
        setActivityLog(&log);
        ASSERT_TRUE(fake.isListening());
        fake.setReply("POST", "/api/SPOT", 200, "ok");
        TSettings &s = settings();
        s.srPnPBaseUrl = s.srPotaApiBaseUrl = fake.baseUrl();
        s.srPnpUser = QStringLiteral("VK2ME");
        s.srPnpAPIKey = QStringLiteral("first");
        s.srCAFile = testCert().certFile;
        s.irNetConnectTimeout = s.irNetTimeout = 5000;
        s.brTestMode = false;
    }
    void TearDown() override { setActivityLog(nullptr); }

    static PnPSpotPost spot()
    {
        return PnPSpotPost{QStringLiteral("WWFF"),      QStringLiteral("VK1AB"), QStringLiteral("7.144"),
                           QStringLiteral("VKFF-0001"), QStringLiteral("SSB"),   QStringLiteral("loud")};
    }
    // Parses the body of recorded request i as JSON and returns its APIKey member; a body without
    // that member gives an empty string.
    QString keyOfRequest(int i) const
    {
        return QJsonDocument::fromJson(fake.requests().at(i).body).object().value(QStringLiteral("APIKey")).toString();
    }

    SettingsSandbox sandbox;
    HttpFake fake{HttpFake::Scheme::Https};
    MemoryActivityLog log;
};

TEST_F(LiveSpotPostingTest, EachPostTakesTheSettingsOfItsMoment)
{
    // One services object makes all three posts. A key changed between posts can show up in the
    // second body only if the settings are read at each post and not when the object is built.
    const std::unique_ptr<SpotPostingServices> services = makeProgramSpotPostingServices();
    services->postPnPSpot(spot());
    // Changed in the Preferences while the Spot Builder stays open.
    settings().srPnpAPIKey = QStringLiteral("second");
    services->postPnPSpot(spot());
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(0).path, QByteArray("/api/SPOT"));
    EXPECT_EQ(keyOfRequest(0), QStringLiteral("first"));
    EXPECT_EQ(keyOfRequest(1), QStringLiteral("second"));

    // Test mode switched on: the next post goes nowhere.
    settings().brTestMode = true;
    services->postPnPSpot(spot());
    // The count stays at 2 because test mode is now on.
    EXPECT_EQ(fake.requests().size(), 2);
}

} // namespace
