// The remote keys controller against the client's double on the suite's own ports: its
// settings, the connect with the application's name, the key events as tokens on the wire, and
// the stop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "launcher/app/RemoteKeysControllerDlg.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/remotekeys/RemoteKeysClientDouble.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::RemoteKeysClientDouble;
using Tokens = std::vector<std::string>;

// Each test first writes its settings under SuiteRegistryKey, because the controller reads them
// and tries its connection while it is being constructed. A client double that should be reached
// must therefore also exist before the controller. Key events then go in through Post, and the
// tests look at what the double received, waiting for the expected number of tokens before they
// compare. The controller, a local declared last, is destroyed before the double and the fixture's
// members.
class RemoteKeysControllerTest : public ::testing::Test {
protected:
    // Layout 2 is also what the controller falls back to when it loads nothing, so tests that
    // leave it out run with the default.
    void Settings(const std::string& ip, int layout = 2) {
        user.WriteString(SuiteRegistryKey, "RKIp", ip);
        user.WriteDword(SuiteRegistryKey, "RKLayout", static_cast<std::uint32_t>(layout));
    }
    // Key events as DeskScreen posts them.
    static void Post(CRemoteKeysControllerDlg& controller, std::initializer_list<std::pair<int, int>> events) {
        // Order matters: a pair with code 0 or 1 names the key, and the following pair with code 2
        // or 3 presses (1) or releases (0) it.
        for (const auto& [code, value] : events) controller.OnControl(static_cast<std::uint64_t>(code), value);
    }

    // Members are built in this order and destroyed in reverse, so the suite is there for as long
    // as user is.
    testkit::ManualTime time;
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    CCurrentUserRegistryObject user;
};

TEST_F(RemoteKeysControllerTest, AConnectNamesTheApplicationAndKeyEventsTravelAsTokens) {
    RemoteKeysClientDouble client;
    Settings("127.0.0.1");
    CRemoteKeysControllerDlg controller;
    ASSERT_TRUE(controller.Connected());
    ASSERT_TRUE(client.waitForTokens(2, 10s));
    EXPECT_EQ(client.tokens(), (Tokens{"ping", "control|System Events"}));
    // Five tokens come of this. Key 96 gives Num-0 when pressed and nothing when released, while
    // the release of 16 gives LShift-up. Codes 4 and 7 add nothing, and 0x11E gives the same "a"
    // as 0x1E (30).
    Post(controller, {{0, 96}, {2, 1}, {0, 96}, {2, 0}, {0, 16}, {2, 0}, {1, 30}, {3, 1}, {1, 30}, {3, 0},
                      {0, 187}, {2, 1}, {4, 1}, {7, 1}, {1, 0x1E + 0x100}, {3, 1}});
    ASSERT_TRUE(client.waitForTokens(7, 10s));
    EXPECT_EQ(client.tokens(), (Tokens{"ping", "control|System Events", "Num-0", "LShift-up", "a", "Num-equals", "a"}));
    // Frames 0 and 1 are the two tokens of the connect; a token travels with its closing zero
    // byte.
    EXPECT_EQ(client.frames()[2], (std::vector<std::uint8_t>{'N', 'u', 'm', '-', '0', 0}));
    controller.Stop();
    EXPECT_FALSE(controller.Connected());
    EXPECT_TRUE(client.waitForDisconnect(10s));
    // Before the stop the last token was "a", so this ping is a new one; waiting for the
    // disconnect first ensures it has arrived.
    EXPECT_EQ(client.tokens().back(), "ping") << "the stop pings before it closes";
    EXPECT_FALSE(controller.SendKey(96, true, RemoteKeyTable::VirtualKey)) << "nothing goes out after the stop";
}

TEST_F(RemoteKeysControllerTest, WhatTheClientSendsIsDroppedAtTheNextSend) {
    RemoteKeysClientDouble client;
    Settings("127.0.0.1");
    CRemoteKeysControllerDlg controller;
    ASSERT_TRUE(client.waitForTokens(2, 10s));
    const std::vector<std::uint8_t> answer{'o', 'k', 0};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.send(answer));
    // All three frames must be on the link before the send, or the zero count below would prove
    // nothing.
    ASSERT_TRUE(testkit::eventually([&] { return controller.Link()->GetPacketCount() == 3; }));
    Post(controller, {{0, 96}, {2, 1}});
    // Read without waiting: the frames are dropped within the send itself.
    EXPECT_EQ(controller.Link()->GetPacketCount(), 0) << "the client's frames do not pile up on the link";
    ASSERT_TRUE(client.waitForTokens(3, 10s));
    EXPECT_EQ(client.tokens().back(), "Num-0");
}

TEST_F(RemoteKeysControllerTest, TheEqualsKeyFollowsTheLayout) {
    RemoteKeysClientDouble client;
    Settings("127.0.0.1", 7);
    CRemoteKeysControllerDlg controller;
    ASSERT_TRUE(client.waitForTokens(2, 10s));
    Post(controller, {{0, 187}, {2, 1}});
    ASSERT_TRUE(client.waitForTokens(3, 10s));
    // The same key gives Num-equals under layout 2. Here a frame still goes out, holding only the
    // closing zero, so the wait for three tokens succeeds.
    EXPECT_EQ(client.frames()[2], std::vector<std::uint8_t>{0}) << "a layout neither PC nor Mac sends an empty token";
}

// The address as the registry holds it and as the controller reports it; an empty loaded value
// marks a refused one.
struct AddressCase {
    const char* stored;
    const char* loaded;
};

// WithParamInterface adds only the parameter, since the fixture already brings in ::testing::Test.
class RemoteKeysAddressTest : public RemoteKeysControllerTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(RemoteKeysAddressTest, OnlyADottedHostAddressIsKept) {
    RemoteKeysClientDouble client;
    Settings(GetParam().stored);
    CRemoteKeysControllerDlg controller;
    EXPECT_EQ(controller.ClientAddress(), GetParam().loaded);
    if (std::string(GetParam().loaded).empty()) {
        EXPECT_FALSE(controller.Connected());
        EXPECT_EQ(controller.Link(), nullptr) << "no connection is tried";
        EXPECT_FALSE(controller.SendToken("Num-1"));
        // The double is listening, so zero connections means none was attempted, not that one
        // failed.
        EXPECT_EQ(client.connections(), 0u);
    }
}

// Being dotted is not enough: a last part of 300 exceeds 255, three parts are too few, the all-255
// address names no single host, and text after a good address spoils it. Cases are named by index
// because test names cannot hold dots.
INSTANTIATE_TEST_SUITE_P(Addresses, RemoteKeysAddressTest,
                         ::testing::Values(AddressCase{"127.0.0.1", "127.0.0.1"}, AddressCase{"192.168.1.300", ""},
                                           AddressCase{"", ""}, AddressCase{"255.255.255.255", ""},
                                           AddressCase{"localhost", ""}, AddressCase{"1.2.3", ""},
                                           AddressCase{"127.0.0.1; rm -rf /", ""}),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(RemoteKeysControllerTest, WithoutAutoLoadTheDefaultsHoldAndOnlyTheFlagIsWritten) {
    user.WriteDword(SuiteRegistryKey, "RKAutoLoad", 0);
    Settings("127.0.0.1", 1);
    user.WriteString(SuiteRegistryKey, "RKCommandingApplication", "Terminal");
    CRemoteKeysControllerDlg controller;
    EXPECT_FALSE(controller.AutoLoad());
    EXPECT_EQ(controller.ClientAddress(), "");
    EXPECT_EQ(controller.Layout(), 2);
    EXPECT_EQ(controller.Application(), "System Events");
    EXPECT_TRUE(controller.AutoStart());
    // Auto start is on, but the stored address was not loaded, so there is nothing to connect to.
    EXPECT_FALSE(controller.Connected());
    controller.SaveSettings();
    std::string application;
    // Had the save written the application, the default "System Events" would have replaced
    // "Terminal".
    user.ReadString(SuiteRegistryKey, "RKCommandingApplication", application, "");
    EXPECT_EQ(application, "Terminal") << "the other values are not written";
}

TEST_F(RemoteKeysControllerTest, SavedSettingsReadBack) {
    Settings("10.0.0.7", 1);
    user.WriteDword(SuiteRegistryKey, "RKAutoStart", 0);
    user.WriteDword(SuiteRegistryKey, "RKDebug", 1);
    {
        CRemoteKeysControllerDlg controller;
        EXPECT_FALSE(controller.Connected()) << "no auto start";
        EXPECT_TRUE(controller.Debug());
        controller.SetDebug(false);
        // The inner scope ends this controller before the next is built, so the values checked
        // below can only come from the registry. Debug going from 1 to false shows that the save
        // wrote it.
        controller.SaveSettings();
    }
    CRemoteKeysControllerDlg again;
    EXPECT_EQ(again.ClientAddress(), "10.0.0.7");
    EXPECT_EQ(again.Layout(), 1);
    EXPECT_FALSE(again.Debug());
    EXPECT_FALSE(again.AutoStart());
}

TEST_F(RemoteKeysControllerTest, AnUnreachableClientLeavesTheControllerDisconnected) {
    Settings("127.0.0.1");  // nothing listens
    CRemoteKeysControllerDlg controller;
    // The address is a valid one here, unlike the refused ones; the failed connect leaves
    // construction to finish normally, and sends return false just as after a stop.
    EXPECT_FALSE(controller.Connected());
    EXPECT_FALSE(controller.SendKey(96, true, RemoteKeyTable::VirtualKey));
}

}  // namespace
}  // namespace korvane
