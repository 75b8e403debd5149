// The settings ./run gives a suite on the simulated console: links that name a card become TCP
// links, an operator's TCP or shared-memory link stays, and the automation system is there.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/consolelink/SimulatedConsoleLinks.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::testkit {
namespace {

// Gives -1 when the value is missing, which keeps that apart from a stored 0.
int AutomationType() {
    int type = -1;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, "AutomationType", type, -1);
    return type;
}

TEST(SimulatedConsoleLinksTest, CardLinksBecomeTcpAndChosenLinksStay) {
    struct Case {
        const char* what;
        std::int32_t fileServerType;
        std::int32_t automationType;
        std::int32_t fileServerAfter;
        std::int32_t automationAfter;
    };
    constexpr std::int32_t kTcp = ServerSettings::SocketLinkType;
    constexpr std::int32_t kShared = ServerSettings::SharedMemoryLinkType;
    // Types 0 and 1 must change to TCP; TCP and shared memory must stay, each link being judged
    // apart from the other.
    const Case cases[] = {
        {"the defaults (card links)", 0, 0, kTcp, kTcp},
        {"a card of another kind", 1, 1, kTcp, kTcp},
        {"an operator's shared-memory automation link", 0, kShared, kTcp, kShared},
        {"links already on TCP", kTcp, kTcp, kTcp, kTcp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew inside the loop, so that a case does not start from the settings the one
        // before it wrote.
        ScopedSuite suite;
        ServerSettings settings;
        ReadServerSettings(settings);
        settings.LinkType[ServerSettings::FileServerLink] = c.fileServerType;
        settings.LinkType[ServerSettings::AutomationLink] = c.automationType;
        // A number other than the usual 0 shows that the result comes from the stored settings and
        // is not a constant.
        settings.LinkNumber[ServerSettings::FileServerLink] = 3;
        // A field the function has no reason to touch, set to see that it survives the settings
        // being read and written back.
        settings.LinkLoopback[ServerSettings::AutomationLink] = true;
        WriteServerSettings(settings);

        EXPECT_EQ(UseSimulatedConsoleLinks(), std::vector<int>{3}) << "the file-server link is the one served";
        // A fresh object, so the checks see what was stored and not what the test had in memory.
        ServerSettings after;
        ReadServerSettings(after);
        EXPECT_EQ(after.LinkType[ServerSettings::FileServerLink], c.fileServerAfter);
        EXPECT_EQ(after.LinkType[ServerSettings::AutomationLink], c.automationAfter);
        EXPECT_TRUE(after.LinkLoopback[ServerSettings::AutomationLink]) << "an offline engine stays offline";
    }
}

TEST(SimulatedConsoleLinksTest, TheSimulatedConsoleCarriesTheAutomationSystem) {
    // A before of -1 means that no value is written at all. Missing, 0 and 1 must all end as 1,
    // while 2, the other automation type, is kept.
    const struct {
        int before;
        int after;
    } cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ScopedSuite suite;
        if (c.before >= 0) CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", c.before);
        UseSimulatedConsoleLinks();
        EXPECT_EQ(AutomationType(), c.after);
        EXPECT_TRUE(std::filesystem::exists(platform::SuiteRoot::mapPath("C:\\bravik\\BravikPlus.exe")));
        // This call meets the value and the marker file that the first one left, so it covers the
        // paths that keep both.
        UseSimulatedConsoleLinks();
        EXPECT_EQ(AutomationType(), c.after) << "a second run changes nothing";
    }
}

}  // namespace
}  // namespace korvane::testkit
