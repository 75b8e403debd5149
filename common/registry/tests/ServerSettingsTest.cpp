#include "common/registry/ServerSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;

namespace {

constexpr const char* kServerKey = "SOFTWARE\\ZETVELK\\ZULSERVER";
constexpr const char* kDelayKey = "SOFTWARE\\Zet Velk\\TransputerDelay";

// A desktop whose windows and answers a test sets, and which records what it was asked to do.
class ScriptedDesktop : public ServerSwitchDesktop {
public:
    std::set<std::string> windows;
    std::vector<bool> answers;  // one per question, in order
    std::vector<std::string> messages;
    std::size_t questions = 0;
    std::vector<std::string> killed;

    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    bool AskYesNo(std::string_view text) override {
        messages.emplace_back(text);
        return questions < answers.size() && answers[questions++];
    }
    bool WindowExists(std::string_view windowClass) override { return windows.contains(std::string(windowClass)); }
    bool KillWindowProcess(std::string_view windowClass, std::optional<std::chrono::milliseconds> wait) override {
        EXPECT_FALSE(wait.has_value()) << "the switches wait for the program without a limit";
        killed.emplace_back(windowClass);
        windows.erase(std::string(windowClass));
        return true;
    }
};

// A record whose every field differs from what any read gives, so a field a read skips shows.
ServerSettings Junk() {
    ServerSettings s;
    s.LinkType.fill(-7);
    s.LinkNumber.fill(-7);
    s.LinkLoopback.fill(true);
    s.MixEngineLinkType = -7;
    s.Timeout = -7;
    s.TransputerDelay = -7;
    s.MixEngineReboot = s.MixEngineEnable = s.SlotPlannerEnable = s.PanelMapperEnable = true;
    s.SharedMemComms = false;
    s.PanelMapperLoopback = true;
    return s;
}

class ServerSettingsTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    CLocalMachineRegistryObject reg;

    std::optional<RegistryValue> Stored(std::string_view name, const char* key = kServerKey) {
        const auto opened = RegistryStore::instance().openKey(Hive::LocalMachine, key);
        return opened ? opened->value(name) : std::nullopt;
    }
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        reg.EnumValues(kServerKey, names);
        return names;
    }
};

}  // namespace

TEST_F(ServerSettingsTest, AMachineWithoutSettingsReadsTheDefaultsAndIsMarkedAsIndexed) {
    ServerSettings read = Junk();
    ReadServerSettings(read);
    const ServerSettings expected;  // the checks below spell out what its initialisers must be
    EXPECT_EQ(read.LinkType, (std::array<std::int32_t, 12>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(read.LinkNumber, (std::array<std::int32_t, 12>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(read.LinkLoopback, (std::array<bool, 12>{}));
    EXPECT_EQ(read.MixEngineLinkType, 0);
    EXPECT_EQ(read.Timeout, 213);
    EXPECT_EQ(read.TransputerDelay, 20);
    EXPECT_FALSE(read.MixEngineReboot || read.MixEngineEnable || read.SlotPlannerEnable || read.PanelMapperEnable ||
                 read.PanelMapperLoopback);
    EXPECT_TRUE(read.SharedMemComms);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(Stored("Version"), RegistryValue::dword(1));

    ServerSettings again = Junk();
    ReadServerSettings(again);  // now from the indexed names
    EXPECT_EQ(again, expected);
}

TEST_F(ServerSettingsTest, TheOlderLayoutIsReadOnceAndCarriedOverToTheIndexedNames) {
    ASSERT_TRUE(reg.WriteInt(kServerKey, "CardLinkType", 4));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "AutoLinkNo", 5));
    ASSERT_TRUE(reg.WriteBool(kServerKey, "AutoLoopbackMode", true));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "CardFSSLinkType", 8));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "FSSLinkNo", 6));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "Link Type 2", 8));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "Link Type 0", 2));  // already indexed: newer than the older name

    // The first read takes link 0's type from the older name; later ones from the indexed name,
    // which was written after it.
    const struct {
        const char* pass;
        std::int32_t fileServerType;
    } passes[] = {{"first read", 8}, {"second read", 2}};
    for (const auto& [pass, fileServerType] : passes) {
        ServerSettings read = Junk();
        ReadServerSettings(read);
        EXPECT_EQ(read.LinkType[0], fileServerType) << pass;
        EXPECT_EQ(read.LinkType[1], 4) << pass;
        EXPECT_EQ(read.LinkNumber[1], 5) << pass;
        EXPECT_TRUE(read.LinkLoopback[1]) << pass;
        EXPECT_EQ(read.LinkNumber[0], 6) << pass;
        EXPECT_FALSE(read.LinkLoopback[0]) << pass;
        EXPECT_EQ(read.LinkType[2], 8) << pass;
        EXPECT_EQ(read.LinkNumber[2], 2) << pass;
        EXPECT_FALSE(read.LinkLoopback[2]) << pass;
        EXPECT_EQ(read.LinkType[3], 1) << pass;
    }
}

TEST_F(ServerSettingsTest, ThePanelMapperLoopbackNeedsADebugMachine) {
    ASSERT_TRUE(reg.WriteBool(kServerKey, "PanelMapperLoopback", true));
    ServerSettings read;
    EXPECT_FALSE(ReadServerSettings(read).PanelMapperLoopback);
    ASSERT_TRUE(reg.WriteInt(kServerKey, "DebugMachine", 3));
    EXPECT_TRUE(ReadServerSettings(read).PanelMapperLoopback);
}

TEST_F(ServerSettingsTest, WritingStoresEveryFieldAndTheTimeOutUnderThreeNames) {
    ServerSettings s;
    s.Timeout = 500;
    s.TransputerDelay = 35;
    s.MixEngineLinkType = 8;
    s.LinkType[0] = 8;
    s.LinkType[1] = 4;
    s.LinkType[11] = 4;
    s.LinkNumber[1] = 1;
    s.LinkLoopback[0] = true;
    s.LinkLoopback[7] = true;
    s.MixEngineReboot = true;
    s.PanelMapperEnable = true;
    s.SharedMemComms = false;
    WriteServerSettings(s);

    for (const char* name : {"Timeout", "FSSTimeout", "AutoTimeout"}) EXPECT_EQ(Stored(name), RegistryValue::dword(500));
    EXPECT_EQ(Stored("Value", kDelayKey), RegistryValue::dword(35));
    EXPECT_EQ(Stored("CardFSSLinkType"), RegistryValue::dword(8));
    EXPECT_EQ(Stored("FSSLoopbackMode"), RegistryValue::dword(1));
    EXPECT_EQ(Stored("CardLinkType"), RegistryValue::dword(4));
    EXPECT_EQ(Stored("AutoLoopbackMode"), RegistryValue::dword(0));
    EXPECT_EQ(Stored("Link Type 11"), RegistryValue::dword(4));
    EXPECT_EQ(Stored("Link Loopback 7"), RegistryValue::dword(1));
    for (const char* name : {"Version", "AutoLinkNo", "FSSLinkNo", "DebugMachine"}) EXPECT_FALSE(Stored(name)) << name;
    EXPECT_EQ(StoredNames().size(), 10u + 36u + 4u);

    ServerSettings read = Junk();
    ReadServerSettings(read);
    EXPECT_EQ(read, s);
    ServerSettings again = Junk();
    EXPECT_EQ(ReadServerSettings(again), s);
}

TEST_F(ServerSettingsTest, TheAutomationLinkNeedsItsSocket) {
    const struct {
        bool mixEngine, panelMapperLoopback;
        std::int32_t automationType;
        bool automationLoopback;
        int flag;
        bool needed;
    } cases[] = {
        {true, false, 4, false, 0, true},  {false, true, 4, false, 0, true},  {true, false, 8, false, 0, false},
        {false, false, 4, false, 0, false}, {false, false, 8, true, 1, true}, {false, false, 8, true, 0, false},
        {false, false, 4, false, 1, false},
    };
    for (const auto& c : cases) {
        ServerSettings s;
        s.MixEngineEnable = c.mixEngine;
        s.PanelMapperLoopback = c.panelMapperLoopback;
        s.LinkType[1] = c.automationType;
        s.LinkLoopback[1] = c.automationLoopback;
        EXPECT_EQ(s.NeedsAutomationSocket(c.flag), c.needed)
            << c.mixEngine << c.panelMapperLoopback << c.automationType << c.automationLoopback << c.flag;
    }
}

TEST_F(ServerSettingsTest, MixEngineCannotBeSwitchedOnWhileTheAutomationLinkIsLoopedBack) {
    ServerSettings s;
    s.LinkLoopback[1] = true;
    const ServerSettings before = s;
    ScriptedDesktop desktop;
    s.SetMixEngineEnabled(1, &desktop);
    EXPECT_EQ(desktop.messages, std::vector<std::string>{"You cannot set MixEngine offline!"});
    s.SetMixEngineEnabled(1, nullptr);
    EXPECT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(s, before);
    EXPECT_FALSE(reg.KeyExists(kServerKey));
}

TEST_F(ServerSettingsTest, SwitchingMixEngineSetsTheAutomationLinkAndWritesWhateverTheAnswer) {
    ServerSettings s;
    s.LinkType[0] = 8;
    s.SetMixEngineEnabled(1, nullptr);
    EXPECT_TRUE(s.MixEngineEnable);
    EXPECT_EQ(s.LinkType[1], 4);
    EXPECT_EQ(s.MixEngineLinkType, 8);
    ServerSettings read;
    EXPECT_EQ(ReadServerSettings(read).LinkType[1], 4);

    const struct {
        bool running;
        bool answer;
        std::size_t questions;
        bool killed;
    } cases[] = {{true, false, 1, false}, {true, true, 1, true}, {false, true, 0, false}};
    for (const auto& c : cases) {
        ServerSettings on = s;
        ScriptedDesktop desktop;
        if (c.running) desktop.windows.insert("MixEngineUniqueClass");
        desktop.answers = {c.answer};
        on.SetMixEngineEnabled(0, &desktop);
        EXPECT_EQ(desktop.questions, c.questions);
        EXPECT_EQ(desktop.killed.size(), c.killed ? 1u : 0u);
        EXPECT_FALSE(on.MixEngineEnable);
        EXPECT_EQ(on.LinkType[1], 8);  // back to the file-server link's type
        ServerSettings stored;
        ReadServerSettings(stored);
        EXPECT_FALSE(stored.MixEngineEnable);
        EXPECT_EQ(stored.LinkType[1], 8);
    }
}

TEST_F(ServerSettingsTest, SwitchingTheSlotPlannerOffAsksUntilTheOperatorAgrees) {
    const struct {
        std::set<std::string> running;
        std::vector<bool> answers;
        std::size_t questions;
        std::vector<std::string> killed;
    } cases[] = {
        {{"SlotPlannerUniqueClass", "SlotPlannerZPKUniqueClass"}, {false, true}, 2, {"SlotPlannerZPKUniqueClass"}},
        {{"SlotPlannerUniqueClass", "SlotPlannerZPKUniqueClass"},
         {true},
         1,
         {"SlotPlannerUniqueClass", "SlotPlannerZPKUniqueClass"}},
        {{"SlotPlannerWPKUniqueClass"}, {false}, 1, {}},
        {{}, {}, 0, {}},
    };
    for (const auto& c : cases) {
        ServerSettings s;
        s.SlotPlannerEnable = true;
        s.LinkLoopback[3] = true;
        ScriptedDesktop desktop;
        desktop.windows = c.running;
        desktop.answers = c.answers;
        s.SetSlotPlannerEnabled(0, &desktop);
        EXPECT_EQ(desktop.questions, c.questions);
        EXPECT_EQ(desktop.killed, c.killed);
        EXPECT_FALSE(s.SlotPlannerEnable);
        EXPECT_FALSE(s.LinkLoopback[3]);
        EXPECT_EQ(Stored("SlotPlannerEnable"), RegistryValue::dword(0));
        EXPECT_EQ(Stored("Link Loopback 3"), RegistryValue::dword(0));
    }
    ServerSettings s;
    ScriptedDesktop desktop;
    desktop.windows = {"SlotPlannerUniqueClass"};
    s.SetSlotPlannerEnabled(1, &desktop);  // switching on asks nothing
    EXPECT_EQ(desktop.questions, 0u);
    EXPECT_EQ(Stored("SlotPlannerEnable"), RegistryValue::dword(1));
}
