// The DAW plug-in link against the plug-in host double over the real control interface, with the
// engine as a recording fake: the settings check and the connection, the desk usage, the host's
// channel maps applied to the panels (and refused when they do not fit), values from the host
// reaching the console's words, the console's values reaching the host, the store request and
// the reconnect after a settings change.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/GenericReplies.h"
#include "deskengine/engine/tests/InputWithReplies.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/EqLink.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/links/PluginLinkEngine.h"
#include "kcinterface/Com.h"
#include "kcinterface/PluginFrame.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/pluginhost/PluginHostDouble.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::eventually;
using testkit::PluginHostDouble;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// Two lower-case digits per byte, with a space put in only once the string has content, so {0x0a,
// 0xff} gives "0a ff" and an empty span gives "". Expected strings in the tests rely on there
// being no leading or trailing space.
std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (const std::uint8_t b : bytes) s += fmt::format("{}{:02x}", s.empty() ? "" : " ", b);
    return s;
}

// Answers the link's questions from fixed values or public fields and writes what the link asks
// for into string lists. The mix setup is a real record, so tests read back the words the link
// wrote. The lists only grow here, which is why tests clear them or remember a starting index
// before the step they check.
class FakePluginEngine : public PluginLinkEngine {
public:
    FakePluginEngine() : mix(MixSetupRecord::CreateNew()) {}

    bool IsBootloading() const override { return bootloading; }
    bool IsAutomationRunning() const override { return false; }
    bool IsDawMode() const override { return false; }
    // The tests reach paths above the 65 channels of a host map, for example path 72 for a
    // parameter sent on channel 64.
    int PathCount() const override { return 76; }
    MixSetupRecord& MixSetup() override { return *mix; }
    const CConsolePanelMap& PanelMap() const override { return panels; }
    int EqStrip() const override { return eqStrip; }
    int DynStrip() const override { return dynStrip; }
    std::string MixSetupName() const override { return "Mix A"; }
    bool ShowPluginChannel() const override { return false; }
    int ConsoleTypeSettings() const override { return 0; }
    std::string StoresFolder() const override { return stores.string(); }
    bool IsTouched(int, int) const override { return false; }
    // fmt prints a bool as "true" or "false", so expected entries read "touch 10 0 true". The
    // "remote" entries below use the same form, and only the first word tells the two kinds of
    // touch apart.
    void SetTouched(int path, int kind, bool on) override { calls.push_back(fmt::format("touch {} {} {}", path, kind, on)); }
    void SetRemoteTouched(int path, int kind, bool on) override { calls.push_back(fmt::format("remote {} {} {}", path, kind, on)); }
    bool IsGangedPathSet(int, int) const override { return false; }
    bool IsFaderSwapped(int) const override { return false; }
    void SetFaderSwapped(int, bool) override {}
    void ButtonFaderSwap(int path) override { calls.push_back(fmt::format("swap {}", path)); }
    void ClearPathTouch(int) override {}
    bool IsMonitorLaw8(int) const override { return false; }
    void SetSelectedChannel(int) override {}
    void MarkChanged(int set, int strip) override { marks.push_back(fmt::format("{}:{}", set, strip)); }
    void MarkControlChanged(int path, int kind, int index) override {
        marks.push_back(fmt::format("control {} {} {}", path, kind, index));
    }
    void SetMasterBit(int control, int state) override { calls.push_back(fmt::format("master {} {}", control, state)); }
    // The fixed span extent sets the number of words copied at compile time. The channel is used
    // as an index unchecked, so it has to be a valid row of the record. The flag goes to eqFlags,
    // which SetEqValues writes too: a channel has one flag byte whichever kind of EQ it carries.
    void SetEq4Values(std::span<const std::int16_t, 12> v, int channel, std::uint8_t flag) override {
        std::copy(v.begin(), v.end(), mix->eq4Values[static_cast<std::size_t>(channel)].begin());
        mix->eqFlags[static_cast<std::size_t>(channel)] = flag;
    }
    void SetEqValues(std::span<const std::int16_t, 7> v, int channel, std::uint8_t flag) override {
        std::copy(v.begin(), v.end(), mix->eqValues[static_cast<std::size_t>(channel)].begin());
        mix->eqFlags[static_cast<std::size_t>(channel)] = flag;
    }
    // Dynamics keep two flag bytes per channel in separate arrays, unlike the single EQ flag.
    void SetDynParams(std::span<const std::int16_t, 12> v, int channel, std::uint8_t a, std::uint8_t b) override {
        std::copy(v.begin(), v.end(), mix->dynValues[static_cast<std::size_t>(channel)].begin());
        mix->dynFlagsA[static_cast<std::size_t>(channel)] = a;
        mix->dynFlagsB[static_cast<std::size_t>(channel)] = b;
    }
    void EqLinkChannelIfPanel(int) override {}
    void DynLinkChannel(int) override {}
    void SendEqRecord(int channel) override { calls.push_back(fmt::format("screen EQ {}", channel)); }
    void SendEq4Record(int channel) override { calls.push_back(fmt::format("screen EQ4 {}", channel)); }
    void SendDynRecord(int channel) override { calls.push_back(fmt::format("screen dyn {}", channel)); }
    // Panel id, panel type, command and data become one string, such as "1/1 58: 04 00" for
    // command 58 to panel 1 of type 1. Comparing whole lists of these checks the order of the
    // commands as well as their content.
    void SendGenericCommand(int id, int type, int command, std::span<const std::uint8_t> data) override {
        console.push_back(fmt::format("{}/{} {}: {}", id, type, command, Hex(data)));
    }
    void SendKeyboardLamp(int lamp, bool on) override { calls.push_back(fmt::format("lamp {} {}", lamp, on)); }
    // The bytes are decoded as an event and only the used part of its payload is kept, so "event
    // 49 01" is code 49 with one byte. Bytes that do not decode leave no entry, so they show up in
    // a test as a missing event.
    void SendToScreen(std::span<const std::uint8_t> bytes) override {
        const auto event = EventMessage::decode(bytes);
        if (event) screen.push_back(fmt::format("event {} {}", event.value().code, Hex(event.value().used())));
    }
    void LogMessage(std::string_view text) override { logged.emplace_back(text); }

    bool bootloading = false;
    int eqStrip = 0;
    int dynStrip = 0;
    std::unique_ptr<MixSetupRecord> mix;
    CConsolePanelMap panels;
    std::filesystem::path stores;
    Calls calls, marks, console, screen, logged;
};

// Every test gets its own registry settings, host double, fake engine and link. The link advances
// when a test calls Service, so tests decide when incoming messages are handled, while calls such
// as SetParameter send at once.
class PluginLinkTest : public ::testing::Test {
protected:
    // The members, the link included, already exist when this body runs. That works because the
    // link takes up its settings while being serviced, and no test services it before the registry
    // value, the panels and the stores folder are in place.
    PluginLinkTest() {
        const CCurrentUserRegistryObject registry;
        registry.WriteDword(PluginRegistryKey, PluginEnabledValueName, 1);
        // The third byte of the record is the panel id and the fourth its type. For the strip
        // panels the id is the bank of eight channels, so id 1 stands for channels 8 to 15, and id
        // 8 is used for the masters.
        const auto add = [&](int id, int type) {
            engine.panels.AddFoundPanel(0, {8, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, 0, 0, 0});
        };
        add(0, 1);   // Channel/BP, banks 0 and 1
        add(1, 1);
        add(0, 2);   // EQ on bank 0
        add(1, 13);  // EQ 4 Band and Dynamics on bank 1
        add(1, 3);
        add(1, 0);   // Faders on bank 1 and of the masters
        add(8, 0);
        engine.stores = m_Suite.root() / "stores";
        std::filesystem::create_directories(engine.stores);
    }
    // The body runs before any member is destroyed, so the interface is disconnected while both
    // the link and the host double still exist.
    ~PluginLinkTest() override { KCP::com::disconnect(); }

    // Serves the link until the condition holds.
    bool ServeUntil(const std::function<bool()>& condition) {
        // Service runs before each check, so the condition sees what that same pass did. Plain
        // eventually does not service the link; tests use it where the messages must go out
        // without another pass.
        return eventually([&] {
            link.Service();
            return condition();
        });
    }
    bool Connect() {
        // Both ends are asked, because one side can see the connection before the other, and a
        // host that is not yet connected could not send its map.
        return ServeUntil([&] { return link.IsConnected() && host.Connected(); });
    }
    // The host's messages of one code from index from on.
    std::vector<PluginHostDouble::Received> Messages(std::uint32_t code, std::size_t from = 0) const {
        // The index counts all received messages, not those of the wanted code. A caller takes it
        // from ReceivedCount before acting, and an index at or past the end gives an empty list.
        std::vector<PluginHostDouble::Received> out;
        const auto all = host.ReceivedMessages();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == code) out.push_back(all[i]);
        return out;
    }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse.
    // The link holds a pointer to the engine and so has to come after it, and the suite outlives
    // everything that uses its folder.
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    PluginHostDouble host{KCP::kHostPort};
    FakePluginEngine engine;
    CPluginLink link{&engine};
};

TEST_F(PluginLinkTest, ConnectsAsTheSettingsSayAndDescribesTheDesk) {
    // A single pass, before any connection is reported: even without a host the link puts the
    // panels and the screen into a known state.
    link.Service();
    EXPECT_EQ(engine.screen, Calls{"event 49 00"}) << "the reset map told on the first pass";
    EXPECT_EQ(engine.console.size(), 65u) << "the reset map applied once: command 58 to every channel";
    // Channel 10 is the third channel of bank 1 (10 = 1 * 8 + 2), so the panel id is 1 and the
    // mask is 1 << 2 = 04. The second byte is the state, here 00 for a channel that is not the
    // plug-in's.
    EXPECT_EQ(engine.console[10], "1/1 58: 04 00");
    // The last entry is channel 64, the special strips: one command with mask 0f for four
    // positions, followed by a state byte for each of them.
    EXPECT_EQ(engine.console[64], "8/6 58: 0f 00 00 00 00");
    ASSERT_TRUE(Connect());
    const auto usage = host.WaitFor([](const auto& m) { return m.code == KCP::PluginFrame::kDeskUsage; }, 5s);
    ASSERT_TRUE(usage);
    EXPECT_EQ(Hex(usage->data),
              "00 00 00 00 10 00 00 00 ff ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "02 01 02 00 00 00 00 00 00 00 00 00 00 00 0c 40 33 00 00 00");
    EXPECT_EQ(engine.screen.back(), "event 49 01");
    ASSERT_TRUE(ServeUntil([&] { return !Messages(KCP::PluginFrame::kCommandData).empty(); }));
    // The data is the text "Mix A" from the fake engine with its terminating zero: 4d 69 78 20 41
    // 00.
    EXPECT_EQ(Messages(KCP::PluginFrame::kCommandData)[0].describe(), "command 0 -2 4d 69 78 20 41 00")
        << "the mix-setup name once";
    for (int i = 0; i < 5; ++i) link.Service();
    EXPECT_EQ(Messages(KCP::PluginFrame::kCommandData).size(), 1u) << "and not again while it stays";
}

TEST_F(PluginLinkTest, TheHostsChannelMapGoesToThePanelsOnceAndWaitsForThemToSettle) {
    ASSERT_TRUE(Connect());
    engine.console.clear();
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 2).Group(64, 1)));
    // The map of the connection itself is still settling: this one follows it.
    ASSERT_TRUE(ServeUntil([&] { return engine.console.size() >= 6; }));
    // Only channels whose state changed are written, in channel order. Channels 10 and 11 have
    // masks 04 and 08 on bank 1, and each gets its state with 58 and then a 59. Channel 64 gets
    // the same pair on the panels with id 8.
    EXPECT_EQ(engine.console, (Calls{"1/1 58: 04 01", "1/1 59: 04", "1/1 58: 08 01", "1/1 59: 08",
                                     "8/6 58: 0f 01 01 01 01", "8/1 59: 01"}));
    EXPECT_NE(std::find(engine.calls.begin(), engine.calls.end(), "master 103 1"), engine.calls.end());
    EXPECT_TRUE(link.IsPluginChannel(11));
    // Group(10, 2) covers channels 10 and 11, so 12 is the first channel past its end.
    EXPECT_FALSE(link.IsPluginChannel(12));
    EXPECT_FALSE(link.IsPluginChannel(-1)) << "a negative channel is never a plug-in channel";
    EXPECT_TRUE(link.IsPluginChannel(70)) << "the special strips count as 64";
    // The lookup gives the first channel of the group a channel belongs to, which is how a message
    // for one strip finds its whole group.
    EXPECT_EQ(link.GetCurrentMap().Lookup(11), 10);
    // The deadline is read right after the first map was applied, so it marks the end of that
    // map's settling time and can be compared with the clock once the second map arrives at the
    // panels.
    const auto settled = link.NextDue();

    // A second map while the panels settle: held until the deadline, then applied; the same map
    // again changes nothing.
    engine.console.clear();
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 1).Group(64, 1)));
    ASSERT_TRUE(ServeUntil([&] { return !engine.console.empty(); }));
    EXPECT_GE(platform::Clock::instance().uptimeMs(), settled);
    // The group shrank from two channels to one, so channel 11 alone is given back, with state 00
    // and no 59. Channels 10 and 64 are unchanged and get nothing.
    EXPECT_EQ(engine.console, (Calls{"1/1 58: 08 00"}));
    engine.console.clear();
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 1).Group(64, 1)));
    for (int i = 0; i < 50; ++i) link.Service();
    EXPECT_TRUE(engine.console.empty());
}

TEST_F(PluginLinkTest, MapsAndBlocksThatDoNotFitAreRefused) {
    ASSERT_TRUE(Connect());
    engine.console.clear();
    struct Case {
        const char* what;
        std::function<void(std::array<std::uint8_t, 168>&)> spoil;
    };
    // Each entry breaks one table of the 168-byte map. Offset 96 starts the first-channel table,
    // so 96 + 3 is channel 3's entry. Offset 16 starts the spans: span 6 at channel 60 would reach
    // channel 65, one past the last. Byte 8 with value 0x02 is mask bit 8 * 8 + 1 = 65, also one
    // past the last.
    const Case cases[] = {
        {"first channel 65", [](auto& m) { m[96 + 3] = 65; }},
        {"a group past 64", [](auto& m) { m[16 + 60] = 6; }},
        {"mask bit 65", [](auto& m) { m[8] = 0x02; }},
    };
    std::uint64_t refused = 0;
    for (const Case& c : cases) {
        // The map is encoded afresh for every case, so each one carries a single defect in an
        // otherwise valid map with channel 3 in it.
        auto bytes = PluginHostDouble::ChannelMap::Single().Group(3, 1).Encode();
        c.spoil(bytes);
        ASSERT_TRUE(host.SendChannelMapBytes(bytes));
        // The count has to rise by exactly one, so a bad message is counted once. Waiting for it
        // also proves that the message was handled before channel 3 is checked.
        ASSERT_TRUE(ServeUntil([&] { return link.GetRefusedCount() == refused + 1; })) << c.what;
        refused = link.GetRefusedCount();
        EXPECT_FALSE(link.IsPluginChannel(3)) << c.what;
    }
    const Bytes shortValue{0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    // The first word announces 0xA8 = 168 bytes of map, but only one follows. The long command
    // below does the same with 200 announced and one byte present, so an announced length has to
    // be checked against what really arrived.
    const Bytes shortMap{0xA8, 0, 0, 0, 6, 0, 0, 0, 0xFF};
    // Complete in length, with channel 3, parameter 36 and the float 1.0 (0x3F800000), so it can
    // only be refused for its type 9.
    const Bytes unknownType{0, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0x80, 0x3F};
    const Bytes longCommand{200, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const Bytes& body : {shortValue, shortMap, unknownType, longCommand}) {
        ASSERT_TRUE(host.SendRawBody(body));
        ASSERT_TRUE(ServeUntil([&] { return link.GetRefusedCount() == refused + 1; })) << Hex(body);
        refused = link.GetRefusedCount();
    }
    EXPECT_TRUE(engine.console.empty()) << "nothing reached the panels";
    EXPECT_FALSE(engine.logged.empty());
}

TEST_F(PluginLinkTest, ValuesFromTheHostReachTheWordsOfTheWholeGroup) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 2).Group(64, 1)));
    ASSERT_TRUE(ServeUntil([&] { return link.IsPluginChannel(64); }));
    auto& mix = *engine.mix;
    const auto word = [&](int path, int kind, int index) {
        return mix.mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)][static_cast<std::size_t>(index)];
    };
    struct Case {
        int channel, parameter;
        float value;
        int path, kind, index, expected;
    };
    // Each row is host channel, parameter and value, then the path, kind and index of the word and
    // what it must hold. Level 1.0 becomes 800, 0.0 becomes -8192, and 2.0 is held at 800.
    // Parameter 37 is inverted: 1.0 clears the "on" word and 0.0 sets it. On channel 64 the
    // parameter also picks the path, so 102 lands on path 66 and 91 on path 72. Rows on channel 10
    // that check path 11 prove the copy to the group.
    const Case cases[] = {
        {10, 36, 1.0f, 11, 0, 0, 800},    {10, 36, 0.0f, 10, 0, 0, -8192}, {10, 36, 2.0f, 11, 0, 0, 800},
        {10, 37, 1.0f, 11, 0, 2, 0},      {10, 37, 0.0f, 10, 0, 2, 1},      {10, 40, 1.0f, 11, 3, 1, 1},
        {10, 48, 0.7f, 10, 2, 7, 0},      {64, 100, 1.0f, 64, 1, 0, 48},    {64, 102, 0.5f, 66, 1, 0, 24},
        {64, 91, 1.0f, 72, 0, 2, 0},      {64, 98, 1.0f, 70, 2, 6, 1},      {64, 55, 1.0f, 65, 0, 0, 800},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(host.SendValue(c.channel, c.parameter, c.value));
        EXPECT_TRUE(ServeUntil([&] { return word(c.path, c.kind, c.index) == c.expected; }))
            << c.parameter << " = " << c.value << " on " << c.channel << ": " << word(c.path, c.kind, c.index);
    }
    // Section values only for banks with their panel: the EQ 4 Band of bank 1, not bank 0.
    ASSERT_TRUE(host.SendValue(10, 2, 1.0f));
    ASSERT_TRUE(host.SendValue(10, 28, 1.0f));
    // Full scale is 255 for this word. Channel 11 is waited for although the value was sent for
    // channel 10, because the group's second channel shows that the value was spread.
    ASSERT_TRUE(ServeUntil([&] { return mix.eq4Values[11][0] == 255; }));
    EXPECT_EQ(mix.eq4Values[10][0], 255) << "the group's first channel too";
    EXPECT_TRUE(ServeUntil([&] { return mix.dynValues[11][11] == 1 && mix.dynValues[11][10] == 0; })) << "global link";
    // Channel 16 is the first of bank 2, for which the fixture added no panels. The earlier groups
    // are repeated because a map replaces the previous one as a whole.
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 2).Group(64, 1).Group(16, 1)));
    ASSERT_TRUE(ServeUntil([&] { return link.IsPluginChannel(16); }));
    // Both words are remembered before the values are sent, because the check is that they stay as
    // they were, whatever they held.
    const auto level16 = word(16, 0, 0);
    const auto eq16 = mix.eqValues[16][0];
    ASSERT_TRUE(host.SendValue(16, 14, 1.0f));
    ASSERT_TRUE(host.SendValue(16, 36, 0.3f));
    // A value that does apply, after them: once it is in, the ones before were handled.
    ASSERT_TRUE(host.SendValue(16, 45, 1.0f));
    ASSERT_TRUE(ServeUntil([&] { return word(16, 2, 1) == 1; }));
    EXPECT_EQ(mix.eqValues[16][0], eq16) << "no EQ panel on bank 2";
    EXPECT_EQ(word(16, 0, 0), level16) << "no Faders panel on bank 2";
    // A channel outside 0-64 and a group of span 0 change nothing.
    auto before = mix.mixValues;
    ASSERT_TRUE(host.SendValue(-1, 36, 0.3f));
    // Channel 11 is a plug-in channel, but not the first of its group. The host addresses a group
    // through its first channel, so this value is dropped although the channel is within range.
    ASSERT_TRUE(host.SendValue(11, 36, 0.3f));
    ASSERT_TRUE(host.SendValue(65, 36, 0.3f));
    ASSERT_TRUE(host.SendValue(16, 46, 1.0f));
    ASSERT_TRUE(ServeUntil([&] { return word(16, 2, 6) == 1; }));
    // Parameter 46 is the marker that shows the three values before it were handled. Its own word
    // is set in the copy too, so the comparison covers the whole table and any other changed word
    // fails it.
    before[16][2][6] = 1;
    EXPECT_EQ(mix.mixValues, before);
}

TEST_F(PluginLinkTest, TheConsolesValuesReachTheHostOnTheGroupsFirstChannel) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 2).Group(64, 1)));
    ASSERT_TRUE(ServeUntil([&] { return link.IsPluginChannel(64); }));
    auto& mix = *engine.mix;
    // Level word 0 goes out as 3131 / 4095, about 0.765. The word 48 set next goes out as 48 / 49,
    // and the cut's "on" word is set to 1 so that the toggle has something to clear.
    mix.mixValues[10][0][0] = 0;
    mix.mixValues[64][1][0] = 48;
    mix.mixValues[10][0][2] = 1;
    const std::size_t from = host.ReceivedCount();
    link.SetParameter(10, 36, false, false);
    // The last argument asks for a touch around the value, so the host gets touch, parameter and
    // release. The call before it passes false and gives the parameter alone.
    link.SetParameter(64, 100, false, true);
    link.SetParameter(12, 36, false, false);  // not the host's
    // Releasing the switch toggles the "on" word from 1 to 0. The host is sent the inverted value,
    // 1 for cut, and then the release of the touch.
    link.SetTouch(10, 37, false);             // a cut switch released: toggled and sent
    std::vector<std::string> lines;
    ASSERT_TRUE(eventually([&] {
        lines.clear();
        const auto got = host.ReceivedMessages();
        for (std::size_t i = from; i < got.size(); ++i)
            if (got[i].code == KCP::PluginFrame::kParameter || got[i].code == KCP::PluginFrame::kParameterTouch)
                lines.push_back(got[i].describe());
        return lines.size() >= 6;
    }));
    // The messages come in the order of the calls, 1 + 3 + 2 = 6 of them. Anything sent for
    // channel 12 would stand between the release of 64 and the cut, so the exact list also proves
    // its silence.
    EXPECT_EQ(lines, (std::vector<std::string>{"parameter 10 36 " + fmt::format("{}", 3131.0f / 4095.0f),
                                               "touch 64 100 1", "parameter 64 100 " + fmt::format("{}", 48.0f / 49.0f),
                                               "touch 64 100 0", "parameter 10 37 1", "touch 10 37 0"}));
    EXPECT_EQ(mix.mixValues[11][0][0], 0) << "the level copied to the group";
    EXPECT_EQ(mix.mixValues[10][0][2], 0) << "the cut's \"on\" word toggled";
}

TEST_F(PluginLinkTest, TouchesAndMetersCoverTheGroupAndOnlyChangesGoOut) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 2)));
    ASSERT_TRUE(ServeUntil([&] { return engine.console.size() >= 4 && link.IsPluginChannel(11); }));
    engine.calls.clear();
    const std::size_t from = host.ReceivedCount();
    // The console marks the touch on every strip of the group, while the host gets one message
    // with the number of the strip that was touched. Kind 0 is the host's parameter 36.
    link.OnStripTouch(10, 0, 1);
    EXPECT_EQ(engine.calls, (Calls{"touch 10 0 true", "touch 11 0 true"})) << "touched on the group's first strip";
    engine.calls.clear();
    link.OnStripTouch(11, 0, 0);
    EXPECT_EQ(engine.calls, (Calls{"remote 10 0 false", "remote 11 0 false"})) << "on another strip of it";
    // A meter is kept per channel; the group's first channel sends the group's largest nibbles.
    EXPECT_TRUE(link.SendCommand6(11, 0x35));
    EXPECT_FALSE(link.SendCommand6(10, 0x13)) << "below channel 11's: the group's values stay, nothing sent";
    // High and low nibbles are compared separately across the group. With 0x35 on channel 11 and
    // 0x13 on channel 10 the largest are 3 and 5. Once channel 11 falls to 0x00 they become 1 and
    // 3, so something is sent; repeating 0x13 on channel 10 then changes nothing. The low nibble
    // goes first, so the two messages end in 05 03 and 03 01.
    EXPECT_TRUE(link.SendCommand6(11, 0x00)) << "channel 11's fell: channel 10's are the group's";
    EXPECT_FALSE(link.SendCommand6(10, 0x13));
    std::vector<std::string> lines;
    ASSERT_TRUE(eventually([&] {
        lines.clear();
        const auto got = host.ReceivedMessages();
        // The touches and the meter commands; what the map itself brings (the mix's name) may
        // still be on its way when the count is taken.
        for (std::size_t i = from; i < got.size(); ++i) {
            const std::string line = got[i].describe();
            if (line.rfind("touch ", 0) == 0 || line.rfind("command 6 ", 0) == 0) lines.push_back(line);
        }
        return lines.size() >= 4;
    }));
    EXPECT_EQ(lines, (std::vector<std::string>{"touch 10 36 1", "touch 11 36 0", "command 6 11 05 03", "command 6 11 03 01"}));
}

TEST_F(PluginLinkTest, AStoreIsOnlyLookedForAsAPlainNameOfTheStoresFolder) {
    ASSERT_TRUE(Connect());
    // What the connection itself tells the host and the screen (the mix's name, the map's
    // state) may still be on its way: only the store's answers are looked at.
    ASSERT_TRUE(ServeUntil([&] { return !Messages(KCP::PluginFrame::kCommandData).empty(); }));
    std::ofstream(engine.stores / "Verse.rcl") << "x";
    // This file really exists one level above the stores folder, so a refusal of its path cannot
    // be explained by the file being absent.
    std::ofstream(m_Suite.root() / "secret.rcl") << "x";
    const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    // Scans the whole screen list, so the list has to be cleared before each case. The host's
    // messages cannot be cleared that way and are taken from an index instead.
    const auto storeEvents = [&] {
        Calls out;
        for (const std::string& line : engine.screen)
            if (line.rfind("event 47 ", 0) == 0) out.push_back(line);
        return out;
    };
    const auto textCommands = [&](std::size_t from) {
        Calls out;
        for (const auto& m : Messages(KCP::PluginFrame::kCommandData, from))
            if (m.describe().rfind("command 11 ", 0) == 0) out.push_back(m.describe());
        return out;
    };
    struct Case {
        std::string name;
        bool found;
    };
    // Besides a present and a missing name, the cases try a relative step out of the folder, the
    // absolute path of an existing file, and "..". The last three get the same answer as a name
    // that is not there.
    const Case cases[] = {{"Verse.rcl", true}, {"Chorus.rcl", false}, {"../secret.rcl", false},
                          {(m_Suite.root() / "secret.rcl").string(), false}, {"..", false}};
    for (const Case& c : cases) {
        engine.screen.clear();
        const std::size_t from = host.ReceivedCount();
        // The third argument is the length of the name, and the text is sent without a terminating
        // zero.
        ASSERT_TRUE(host.SendCommand(-2, 1, static_cast<std::int32_t>(c.name.size()), text(c.name)));
        if (c.found) {
            ASSERT_TRUE(ServeUntil([&] { return !storeEvents().empty(); })) << c.name;
            EXPECT_EQ(storeEvents(), Calls{"event 47 " + Hex(text(c.name))});
            EXPECT_TRUE(textCommands(from).empty()) << c.name;
        } else {
            ASSERT_TRUE(ServeUntil([&] { return !textCommands(from).empty(); })) << c.name;
            // The length 17 is given explicitly to keep the zero after the 16 characters; a
            // string_view made from the literal alone would stop before it.
            EXPECT_EQ(textCommands(from),
                      Calls{"command 11 -2 " + Hex(text(std::string_view("Store not found!\0", 17)))})
                << c.name;
            EXPECT_TRUE(storeEvents().empty()) << c.name;
        }
    }
}

// A loaded mix setup wrote the panels over the plug-in's channels: asked to apply its map again,
// the link gives every channel its state once more on its next service (not only the changed
// ones), tells DeskScreen it is connected and sends the host the mix-setup name again; the
// passes after that send nothing more.
TEST_F(PluginLinkTest, AMapAppliedAgainGoesToEveryPanelOnceWithTheSetupName) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ServeUntil([&] { return !Messages(KCP::PluginFrame::kCommandData).empty(); }));
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 2)));
    // The 59 for channel 11 is the last command this map brings. Waiting for it makes sure that
    // none of the map's commands arrive after the list is cleared.
    ASSERT_TRUE(ServeUntil([&] { return std::ranges::find(engine.console, "1/1 59: 08") != engine.console.end(); }));
    const std::size_t names = Messages(KCP::PluginFrame::kCommandData).size();
    engine.console.clear();
    engine.screen.clear();

    link.ApplyMapAgain();
    ASSERT_TRUE(ServeUntil([&] { return engine.console.size() >= 67; }));
    for (int i = 0; i < 20; ++i) link.Service();
    // 65 channels give 65 commands 58, and the two plug-in channels add a 59 each, 67 in all.
    ASSERT_EQ(engine.console.size(), 67u) << "command 58 to every channel, 59 to the two plug-in channels, once";
    EXPECT_EQ(engine.console[10], "1/1 58: 04 01");
    EXPECT_EQ(engine.console[11], "1/1 59: 04");
    // Channels 0 to 9 take entries 0 to 9, and channels 10 and 11 take two each, 10 to 13. Entry
    // 14 is therefore channel 12, whose mask on bank 1 is 1 << 4 = 10.
    EXPECT_EQ(engine.console[14], "1/1 58: 10 00");
    EXPECT_EQ(engine.console.back(), "8/6 58: 0f 00 00 00 00");
    EXPECT_EQ(engine.screen, Calls{"event 49 01"});
    EXPECT_TRUE(link.IsPluginChannel(11)) << "the host keeps its channels";
    ASSERT_TRUE(ServeUntil([&] { return Messages(KCP::PluginFrame::kCommandData).size() > names; }));
    EXPECT_EQ(Messages(KCP::PluginFrame::kCommandData).back().describe(), "command 0 -2 4d 69 78 20 41 00");
}

TEST_F(PluginLinkTest, AHostThatGoesHandsEveryChannelBackAndASettingsChangeReconnects) {
    ASSERT_TRUE(Connect());
    engine.console.clear();
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(10, 2)));
    ASSERT_TRUE(ServeUntil([&] { return engine.console.size() >= 4; })) << "the map on the panels";
    engine.console.clear();
    engine.screen.clear();
    host.DropConnection();
    ASSERT_TRUE(ServeUntil([&] { return !link.IsConnected() && engine.console.size() >= 2; }));
    EXPECT_FALSE(link.IsPluginChannel(10));
    // Only the two channels that the host had are written, each with state 00. The other channels
    // already hold that state.
    EXPECT_EQ(engine.console, (Calls{"1/1 58: 04 00", "1/1 58: 08 00"})) << "the channels handed back";
    EXPECT_EQ(engine.screen, Calls{"event 49 00"});
    EXPECT_EQ(engine.mix->channelNames[10][0], 'C') << "the default names again";
    ASSERT_TRUE(Connect()) << "the host is reached again";

    // A new address: the link drops the host on one check and reaches the new one on the next.
    CCurrentUserRegistryObject().WriteString(PluginRegistryKey, DawIpValueName, "LocalHost");
    ASSERT_TRUE(ServeUntil([&] { return !link.IsConnected(); }));
    // The count is taken after the drop, so a higher one can only come from a new connection and
    // not from the old one still being reported.
    const int connections = host.ConnectionCount();
    ASSERT_TRUE(ServeUntil([&] { return link.IsConnected() && host.ConnectionCount() > connections; }));

    // An address that cannot fit the interface's buffer is refused and said so.
    CCurrentUserRegistryObject().WriteString(PluginRegistryKey, DawIpValueName, std::string(32, '1'));
    // The address has 32 characters, one more than the limit of 31 named in the log message.
    ASSERT_TRUE(ServeUntil([&] { return !engine.logged.empty(); }));
    EXPECT_NE(engine.logged.back().find("longer than 31"), std::string::npos);
    EXPECT_FALSE(link.IsConnected());
}

TEST_F(PluginLinkTest, WhileTheHostAsksForTheSectionsKnobsTheSectionKeysHandItThePluginChannelsParameters) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(0, 1)));
    ASSERT_TRUE(ServeUntil([&] { return link.IsPluginChannel(0); }));
    CEngineSections::Links parts;
    // The sections work on the same record, panels and link as the fake engine, so a key press
    // here changes what the link reads and sends.
    parts.mixSetup = engine.mix.get();
    parts.panelMap = &engine.panels;
    parts.pluginLink = &link;
    CEngineSections sections(parts);
    engine.mix->selectionMode = 1;
    // Channel 0 is the plug-in channel of the map above and lies on bank 0, which has an EQ panel.
    sections.Eq().LinkChannel(0);
    const auto touches = [&](std::size_t from) {
        std::vector<std::string> lines;
        const auto got = host.ReceivedMessages();
        for (std::size_t i = from; i < got.size(); ++i)
            if (got[i].describe().rfind("touch ", 0) == 0) lines.push_back(got[i].describe());
        return lines;
    };

    // Without the host's request the console keeps the section: the bypass key toggles the strip's own bypass.
    EXPECT_FALSE(sections.IsPluginSectionControl());
    const std::size_t from = host.ReceivedCount();
    // The return value tells who took the key: 1 when the console toggled its own bypass, 0
    // further down when the key went to the host and the flag stays as it was.
    EXPECT_EQ(sections.Keys().OnEqSectionKey(100, true), 1);
    EXPECT_NE(engine.mix->eqFlags[0], 0);

    // Command 12 carries one data byte: 1 asks for the section's knobs, and 0 gives them back at
    // the end of the test.
    const std::uint8_t on[] = {1};
    ASSERT_TRUE(host.SendCommand(-2, 12, 0, on));
    ASSERT_TRUE(ServeUntil([&] { return sections.IsPluginSectionControl(); }));
    const std::uint8_t flag = engine.mix->eqFlags[0];
    EXPECT_EQ(sections.Keys().OnEqSectionKey(100, true), 0);
    EXPECT_EQ(engine.mix->eqFlags[0], flag) << "the plug-in owns the bypass now";
    // One stream carries everything in order, so the whole list is known however late it comes:
    // the console's own toggle reaches the host as a touch and its release, the host's key as a
    // touch it keeps.
    const std::vector<std::string> expected{"touch 0 20 1", "touch 0 20 0", "touch 0 20 1"};
    ASSERT_TRUE(eventually([&] { return touches(from).size() >= expected.size(); }));
    EXPECT_EQ(touches(from), expected);

    const std::uint8_t off[] = {0};
    ASSERT_TRUE(host.SendCommand(-2, 12, 0, off));
    ASSERT_TRUE(ServeUntil([&] { return !sections.IsPluginSectionControl(); }));
}

TEST_F(PluginLinkTest, ABanksDynamicsMetersReachTheHostForTheFlaggedPluginChannelsEachWithItsOwnReading) {
    ASSERT_TRUE(Connect());
    // Each channel is a group of its own, so a reading is not merged with a neighbour's and
    // reaches the host as it came.
    ASSERT_TRUE(host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(9, 1).Group(11, 1).Group(12, 1)));
    ASSERT_TRUE(ServeUntil([&] { return link.IsPluginChannel(9) && link.IsPluginChannel(11); }));
    CConsoleInput::Links inputLinks;
    inputLinks.panelMap = &engine.panels;
    inputLinks.mixSetup = engine.mix.get();
    MdacEngineState state;
    CGenericReplies::Links links;
    links.pluginLink = &link;
    links.mixSetup = engine.mix.get();
    links.mdacState = &state;
    // The links hold bare pointers to the link, the record and the state, all of which are
    // declared before the desk and so outlive it.
    enginetest::InputWithReplies desk(std::move(inputLinks), std::move(links), &link);
    CConsoleInput& input = desk.Input();

    // Bank 1, channels 8, 9 and 11 flagged (8 is no plug-in channel; 12 is, but not flagged):
    // the readings are packed, one per flagged channel.
    const std::size_t from = host.ReceivedCount();
    // From byte 2 on: panel id 1, type 3, command 44, four data bytes. The flags 0x0B are bits 0,
    // 1 and 3, channels 8, 9 and 11, so 0x77, 0x21 and 0x43 are their readings in that order.
    // Channel 8's reading is still counted although it is not sent; otherwise channel 9 would get
    // 0x77.
    const Bytes message{0x0A, 0x74, 1, 3, 44, 4, 0x0B, 0x77, 0x21, 0x43};
    input.OnGenericCommandReply(ConsoleMessage::FromBytes(message));
    std::vector<std::string> lines;
    ASSERT_TRUE(eventually([&] {
        lines.clear();
        const auto got = host.ReceivedMessages();
        for (std::size_t i = from; i < got.size(); ++i)
            if (got[i].describe().rfind("command 6 ", 0) == 0) lines.push_back(got[i].describe());
        return lines.size() >= 2;
    }));
    // Low nibble first: 0x21 becomes 01 02 for channel 9 and 0x43 becomes 03 04 for channel 11.
    EXPECT_EQ(lines, (std::vector<std::string>{"command 6 9 01 02", "command 6 11 03 04"}));
}

}  // namespace
}  // namespace korvane
