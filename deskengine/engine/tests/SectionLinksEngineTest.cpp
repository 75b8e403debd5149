// The engine's sections as its peers meet them: the engine started against the embedded host
// double with EQ, EQ 4 Band and dynamics panels and with the fake DeskScreen listening; the
// screen's section records and requests, and the monitor panel's section keys, change the
// sections, and the screen and the panels get what the sections send back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SelectionModes.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::FakeDeskScreen;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

class SectionLinksEngineTest : public ::testing::Test {
protected:
    SectionLinksEngineTest() { UseLocalHost(0); }

    bool Start() {
        return eventually([&] { return root->m_pEngine->IsInMainLoop(); }, 60s) && screen.waitForConnection(60s);
    }
    // The message among those the host got from index `from` on.
    bool HostSaw(const Bytes& message, std::size_t from = 0) {
        return eventually([&] {
            const auto sent = host.consoleMessages();
            return sent.size() > from &&
                   std::find(sent.begin() + static_cast<std::ptrdiff_t>(from), sent.end(), message) != sent.end();
        }, 30s);
    }
    void Press(int button, bool pressed) {
        const std::uint8_t message[] = {6, 0x67, 9, 7, static_cast<std::uint8_t>(button), static_cast<std::uint8_t>(pressed)};
        ASSERT_TRUE(host.sendToEngine(message));
    }

    ScopedSuite suite{ScopedSuite::Ports::Leased};
    CompanionRecorder companions;
    WatchWindow window;
    FakeDeskScreen screen;
    // Bank 0: EQ and dynamics; bank 1: EQ 4 Band.
    EmbeddedHostDouble host{{.panels = {{.id = 0, .type = 1, .link = 4},
                                        {.id = 1, .type = 1, .link = 4},
                                        {.id = 0, .type = 2, .link = 4},
                                        {.id = 0, .type = 3, .link = 4},
                                        {.id = 1, .type = 13, .link = 5},
                                        {.id = 9, .type = 7, .link = 2}}}};
    std::unique_ptr<CEngineRoot> root = std::make_unique<CEngineRoot>(0);
};

TEST_F(SectionLinksEngineTest, TheScreensEqRecordIsStoredAndItsBypassRequestAnsweredWithIt) {
    ASSERT_TRUE(Start());
    EqChannelMessage values;
    values.channel = 3;
    values.record = {0x2C, 0x01, 40, 0, 50, 0, 2, 0, 1, 0, 5, 0, 1, 0};  // value 0 is 300: held to 255
    ASSERT_TRUE(screen.send(values));
    const std::size_t from = screen.receivedCount();
    ASSERT_TRUE(screen.send(EventMessage::withBytes(11, Bytes{0, 0})));
    const auto reply = screen.waitForRecord<EqChannelMessage>(30s, from);
    ASSERT_TRUE(reply) << "the EQ state record of the linked strip";
    EXPECT_EQ(reply->channel, 3);
    EXPECT_EQ(reply->tableByte, 1);
    const std::array<std::uint8_t, 14> stored{255, 0, 40, 0, 50, 0, 2, 0, 1, 0, 5, 0, 1, 0};
    EXPECT_EQ(reply->record, stored);
    auto lock = root->m_pEngine->LockEngine();
    EXPECT_EQ(root->m_pEngine->GetParts()->MixSetup().eqFlags[3], 1);
    // The panel refresh reads the strip through the EQ section: bypassed, so flat.
    const CEngineMdacLink& refresh = *root->m_pEngine->GetMdacLink();
    EXPECT_TRUE(refresh.GetEqFlag(3));
    const MixSetupRecord& mix = root->m_pEngine->GetParts()->MixSetup();
    EXPECT_EQ(refresh.GetEqPanelEntry(3), (std::array<std::int16_t, 7>{128, 128, 128, 0, 0, 0, mix.eqValues[3][6]}));
    EXPECT_FALSE(refresh.GetEqFlag(4));
    EXPECT_EQ(refresh.GetEqPanelEntry(4), mix.eqValues[4]);
}

TEST_F(SectionLinksEngineTest, ARecordForAStripBeyondTheTablesChangesNothing) {
    ASSERT_TRUE(Start());
    Bytes eq(EqChannelMessage::kLength, 7);
    eq[0] = EqChannelMessage::kType;
    eq[1] = eq[2] = eq[3] = 0;
    eq[4] = 80;  // strip 80
    eq[5] = eq[6] = eq[7] = 0;
    ASSERT_TRUE(screen.sendBytes(eq));
    Bytes dyn(DynChannelMessage::kLength, 9);
    dyn[0] = DynChannelMessage::kType;
    dyn[1] = dyn[2] = dyn[3] = 0;
    dyn[4] = 0xFF, dyn[5] = 0xFF, dyn[6] = 0xFF, dyn[7] = 0x7F;
    ASSERT_TRUE(screen.sendBytes(dyn));
    // A request after both has been answered once both were taken.
    const std::size_t from = screen.receivedCount();
    ASSERT_TRUE(screen.send(EventMessage::withBytes(31, Bytes{})));
    const auto reply = screen.waitForRecord<DynChannelMessage>(30s, from);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->channel, 0);
    EXPECT_EQ(reply->view, 1) << "the gate side shown";
    auto lock = root->m_pEngine->LockEngine();
    const MixSetupRecord& record = root->m_pEngine->GetParts()->MixSetup();
    const auto defaults = MixSetupRecord::CreateNew();
    EXPECT_EQ(record.eqValues, defaults->eqValues);
    EXPECT_EQ(record.dynValues, defaults->dynValues);
    EXPECT_EQ(root->m_pEngine->GetSections()->Eq().GetStrip(), 0);
}

TEST_F(SectionLinksEngineTest, TheMonitorsSectionKeysLightTheirLampsAndStepTheSection) {
    ASSERT_TRUE(Start());
    {
        // The EQ select key's own part sets the mode; here the mode is set as it would leave it.
        auto lock = root->m_pEngine->LockEngine();
        root->m_pEngine->GetParts()->MixSetup().selectionMode = 1;
        root->m_pEngine->GetSections()->Eq().LinkChannel(7);
    }
    std::size_t from = screen.receivedCount();
    // The copy lamp is one of the master lamps: the refresh sends the whole set (lamps 94-111,
    // lamp 102 = bit 0 of the second byte) as monitor command 6.
    std::size_t sent = host.consoleMessages().size();
    Press(102, true);
    EXPECT_TRUE(HostSaw({0, 0x0E, 9, 7, 6, 3, 0, 1, 0}, sent)) << "the copy lamp on";
    sent = host.consoleMessages().size();
    Press(102, false);
    EXPECT_TRUE(HostSaw({0, 0x0E, 9, 7, 6, 3, 0, 0, 0}, sent)) << "the copy lamp off";
    const auto copied = screen.waitFor(
        [](const testkit::ReceivedDeskMessage& m) {
            const EventMessage* event = m.as<EventMessage>();
            return event != nullptr && event->code == 11 && event->argument == 3 && event->data[1] == 0;
        },
        30s, from);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->as<EventMessage>()->data[2], 7);

    from = screen.receivedCount();
    Press(111, true);
    const auto stepped = screen.waitForRecord<Eq4BandMessage>(30s, from);
    ASSERT_TRUE(stepped) << "the next strip has an EQ 4 Band panel";
    EXPECT_EQ(stepped->channel, 8);
    const auto linksMode = screen.waitForEvent(11, 30s, from);
    ASSERT_TRUE(linksMode);
    EXPECT_EQ(linksMode->data[0], 3) << "the old section's links mode is told";
    auto lock = root->m_pEngine->LockEngine();
    EXPECT_EQ(root->m_pEngine->GetSections()->Dyn().GetStrip(), 0) << "no dynamics panel on bank 1";
    EXPECT_EQ(root->m_pEngine->GetSelectionModes()->SelectedStrip(), 8) << "one selected strip, the selection's";
    EXPECT_EQ(root->m_pEngine->GetSections()->Keys().SelectedStrip(), 8);
}

TEST_F(SectionLinksEngineTest, TheCentreKnobInEqModeTurnsTheLinkedStripsEqAndTheScreenSeesIt) {
    ASSERT_TRUE(Start());
    {
        auto lock = root->m_pEngine->LockEngine();
        root->m_pEngine->GetParts()->MixSetup().selectionMode = 1;
        root->m_pEngine->GetParts()->MixSetup().eqValues[3] = {100, 100, 100, 5, 5, 5, 0};
        root->m_pEngine->GetSections()->Eq().LinkChannel(3);
    }
    struct Case {
        std::uint8_t knob;
        std::uint8_t value;  // low nibble: the action; high nibble: the speed
        std::array<std::int16_t, 7> after;
    };
    const Case cases[] = {
        {0, 0x13, {101, 100, 100, 5, 5, 5, 0}},  // row 0 turned up once: value 0
        {1, 0x12, {101, 100, 99, 5, 5, 5, 0}},   // row 1 turned down once: value 2
        {3, 0x00, {101, 100, 99, 5, 5, 5, 1}},   // row 3's switch released: the bypass value
    };
    for (const Case& c : cases) {
        const std::size_t from = screen.receivedCount();
        const std::uint8_t knob[] = {6, 0x69, 9, 7, c.knob, c.value};
        ASSERT_TRUE(host.sendToEngine(knob));
        const auto record = screen.waitForRecord<EqChannelMessage>(30s, from);
        ASSERT_TRUE(record) << "knob " << int(c.knob);
        EXPECT_EQ(record->channel, 3);
        auto lock = root->m_pEngine->LockEngine();
        EXPECT_EQ(root->m_pEngine->GetParts()->MixSetup().eqValues[3], c.after) << "knob " << int(c.knob);
    }
}

TEST_F(SectionLinksEngineTest, TheFourBandFunctionSwitchTurnsTheBypassKeyIntoItsFunction) {
    ASSERT_TRUE(Start());
    {
        auto lock = root->m_pEngine->LockEngine();
        root->m_pEngine->GetParts()->MixSetup().selectionMode = 1;
        root->m_pEngine->GetSections()->Eq().LinkChannel(8);  // bank 1: EQ 4 Band
    }
    const auto state = [&] {
        auto lock = root->m_pEngine->LockEngine();
        CEqLink& eq = root->m_pEngine->GetSections()->Eq();
        return std::pair<int, bool>{eq.GetEq4Entry(8, true)[10], eq.GetFlag(8) != 0};
    };
    const auto bypass = [&] {
        const std::size_t from = screen.receivedCount();
        Press(100, true);
        Press(100, false);
        return screen.waitForRecord<Eq4BandMessage>(30s, from).has_value();
    };
    const auto knobSwitch = [&](std::uint8_t action) {
        const std::size_t from = screen.receivedCount();
        const std::uint8_t knob[] = {6, 0x69, 9, 7, 0, action};
        ASSERT_TRUE(host.sendToEngine(knob));
        ASSERT_TRUE(screen.waitFor(
            [&](const testkit::ReceivedDeskMessage& m) {
                const EventMessage* event = m.as<EventMessage>();
                return event != nullptr && event->code == 11 && event->used().size() >= 2 && event->used()[0] == 8 &&
                       event->used()[1] == action;
            },
            30s, from))
            << "the screen is told the switch";
        // The strip's record follows the event; the bypass below must not take it for its own.
        ASSERT_TRUE(screen.waitForRecord<Eq4BandMessage>(30s, from)) << "the strip's record after the switch";
    };
    const auto [word, flag] = state();

    // Centre knob 0's push switch on: the bypass key is function 1, which toggles word 10.
    knobSwitch(1);
    ASSERT_TRUE(bypass());
    EXPECT_EQ(state(), (std::pair<int, bool>{word == 0 ? 1 : 0, flag}));

    // Switch off: the bypass key is the bypass again.
    knobSwitch(0);
    ASSERT_TRUE(bypass());
    EXPECT_EQ(state(), (std::pair<int, bool>{word == 0 ? 1 : 0, !flag}));
}

}  // namespace
}  // namespace korvane
