/*
 * The four network values are written to the system scope of a settings sandbox, loaded through
 * Read_Registry, and checked as netLimits(netConfig(...)) reports them. Absent, zero and negative
 * values all give the defaults, and set values are passed through; the transfer value is read in
 * milliseconds and reported as whole seconds of allowed stall.
 */
#include "core/Reg.h"
#include "core/ServiceConfig.h"
#include "SettingsSandbox.h"
#include "core/vexaConst.h"

#include <QSettings>
#include <gtest/gtest.h>

// The network limits come from the administrator's file like the other platform values; what
// the client is then told for each (a value of 0 or less: the default).
TEST(NetSettings, LimitsAreReadFromTheSystemFileAndZeroMeansTheDefault)
{
    struct Case
    {
        const char *connect, *transfer, *maxReply, *total; // nullptr: not in the file
        long wantConnectMs, wantStallSeconds;
        qint64 wantMaxReply;
        long wantTotalMs;
    };
    // The defaults are 15000 ms to connect, 60 s of stall, 64 MiB of reply and 600000 ms overall.
    // In the second row, NetTimeout 90000 ms becomes a stall limit of 90 s.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 15000, 60, qint64(64) * 1024 * 1024, 600000},
        {"2500", "90000", "1048576", "120000", 2500, 90, 1048576, 120000},
        {"0", "0", "0", "0", 15000, 60, qint64(64) * 1024 * 1024, 600000},
        {"-1", "-30000", "-5", "-7", 15000, 60, qint64(64) * 1024 * 1024, 600000},
    };
    for (const Case &c : cases) {
        SettingsSandbox box;
        {
            QSettings sys(QSettings::NativeFormat, QSettings::SystemScope, "vexa", "TolvarConverter");
            if (c.connect)
                sys.setValue("Platform/NetConnectTimeout", c.connect);
            if (c.transfer)
                sys.setValue("Platform/NetTimeout", c.transfer);
            if (c.maxReply)
                sys.setValue("Platform/NetMaxReplyBytes", c.maxReply);
            if (c.total)
                sys.setValue("Platform/NetTotalTimeout", c.total);
            // The inner block ends this QSettings before Read_Registry reads the same store.
            sys.sync();
        }
        TSettings s;
        Read_Registry(s);
        const NetLimits l = netLimits(netConfig(s));
        EXPECT_EQ(l.connectTimeoutMs, c.wantConnectMs) << (c.connect ? c.connect : "absent");
        EXPECT_EQ(l.lowSpeedTimeSeconds, c.wantStallSeconds) << (c.transfer ? c.transfer : "absent");
        EXPECT_EQ(l.maxReplyBytes, c.wantMaxReply) << (c.maxReply ? c.maxReply : "absent");
        EXPECT_EQ(l.requestLimitMs, c.wantTotalMs) << (c.total ? c.total : "absent");
    }
}
