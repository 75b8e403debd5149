// The real DeskEngine program on the simulated console with MixEngine's double on the automation
// link: a fader move, a touch and a cut key on the desk reach MixEngine as record tags, and a gang
// made with the gang keys (automation key mode 2: Shift + Glide) moves together: the member's
// fader follows its leader's.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/PanelListMessage.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/base/ProcessControl.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/PanelMessage.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/mixengine/MixEngineDouble.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::MixEngineDouble;
using testkit::PanelAddress;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
using Fields = std::vector<std::int64_t>;

constexpr int kEndedExitCode = 253;
constexpr int kFaderLaw = 16;  // a channel's large fader

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

constexpr PanelAddress kChannel0{0, 1};
constexpr PanelAddress kFaders0{0, 0};
constexpr PanelAddress kKeys{10, 8};


// The integer fields after the tag number (a block is left out).
Fields FieldsOf(const MixEngineDouble::Captured& captured) {
    Fields fields;
    if (!captured.message) return fields;
    for (const TagMessage::Field& field : captured.message->fields()) {
        if (field.letter != 'p') fields.push_back(field.number);
    }
    fields.erase(fields.begin());  // the tag number
    return fields;
}

class DeskEngineAutomationKeysTest : public ::testing::Test {
protected:
    DeskEngineAutomationKeysTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        const auto legacy = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
        std::filesystem::create_directories(legacy.parent_path());
        std::ofstream(legacy) << "installed";
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", 1);
        ServerSettings server;
        ReadServerSettings(server);
        server.SharedMemComms = false;
        WriteServerSettings(server);
        MixEngineDouble::Options options;
        options.transport = MixEngineDouble::Transport::Tcp;
        m_MixEngine.emplace(options);
        m_MixEngine->Start();
    }

    // Waits for a tag with these fields among those that came after from.
    bool TagCame(std::uint8_t number, const Fields& fields, std::size_t from = 0) const {
        return testkit::eventually(
            [&] {
                const auto received = m_MixEngine->Received();
                for (std::size_t i = from; i < received.size(); ++i)
                    if (!received[i].bytes.empty() && received[i].bytes[0] == number && FieldsOf(received[i]) == fields)
                        return true;
                return false;
            },
            30s);
    }
    // Waits for the key-mode bits (generic command 5) with key mode 2 on, among the tags after from.
    bool KeyModeTwoReported(std::size_t from) const {
        return testkit::eventually(
            [&] {
                const auto received = m_MixEngine->Received();
                for (std::size_t i = from; i < received.size(); ++i) {
                    const auto& captured = received[i];
                    if (captured.bytes.empty() || captured.bytes[0] != 140 || !captured.message) continue;
                    const Fields fields = FieldsOf(captured);
                    if (fields.empty() || fields[0] != 5) continue;
                    for (const TagMessage::Field& field : captured.message->fields())
                        if (field.letter == 'p' && !field.block.empty() && (field.block[0] & 0x02) != 0) return true;
                }
                return false;
            },
            30s);
    }
    // A slow build on a loaded machine (ThreadSanitizer) needs longer than the 30 s of the other waits.
    bool FaderDriven(int strip, int position) const {
        return m_Console.link(4)
            .waitFor([&](const testkit::ReceivedMessage& m) { return testkit::FaderPosition(m.message.bytes(), strip) == position; },
                     60s)
            .has_value();
    }
    void Key(PanelAddress panel, int strip, int button) {
        m_Console.pressButton(panel, strip, button);
        m_Console.releaseButton(panel, strip, button);
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
    std::optional<MixEngineDouble> m_MixEngine;
};

TEST_F(DeskEngineAutomationKeysTest, AFaderMoveATouchAndACutReachMixEngineAsRecordTags) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_MixEngine->WaitGreeted(60s));
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));

    std::size_t from = m_MixEngine->Received().size();
    m_Console.touchFader(kFaders0, 3, true);
    EXPECT_TRUE(TagCame(15, {3, 0, 0, 1}, from)) << "the touch of the level";
    EXPECT_TRUE(TagCame(15, {3, 0, 1, 1}, from)) << "the touch of the trim";
    constexpr int kPosition = 3000;
    m_Console.moveFader(kFaders0, 3, kPosition);
    EXPECT_TRUE(TagCame(13, {3, 0, 0, FaderToDb(kPosition, kFaderLaw), 0}, from)) << "the move, as the level";
    m_Console.touchFader(kFaders0, 3, false);
    EXPECT_TRUE(TagCame(15, {3, 0, 0, 0}, from));

    from = m_MixEngine->Received().size();
    Key(kChannel0, 3, 1);  // the large fader's cut key; the strip starts uncut (1)
    EXPECT_TRUE(TagCame(15, {3, 0, 2, 1}, from));
    EXPECT_TRUE(TagCame(13, {3, 0, 2, 0, 1}, from)) << "the cut, as the console's";
    EXPECT_TRUE(TagCame(15, {3, 0, 2, 0}, from));

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineAutomationKeysTest, AGangMadeWithTheGangKeysMovesTogether) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_MixEngine->WaitGreeted(60s));
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));

    // Both faders start at one level, so the member's position is the leader's after the move.
    constexpr int kStart = 1000;
    std::size_t start = m_MixEngine->Received().size();
    m_Console.moveFader(kFaders0, 1, kStart);
    m_Console.moveFader(kFaders0, 2, kStart);
    ASSERT_TRUE(TagCame(13, {1, 0, 0, FaderToDb(kStart, kFaderLaw), 0}, start));
    ASSERT_TRUE(TagCame(13, {2, 0, 0, FaderToDb(kStart, kFaderLaw), 0}, start));

    // Shift + Glide: automation key mode 2, in which the gang keys make gangs.
    const std::size_t beforeMode = m_MixEngine->Received().size();
    m_Console.pressButton(kKeys, 0, 12);
    Key(kKeys, 0, 9);
    m_Console.releaseButton(kKeys, 0, 12);
    // The keyboard and the faders sit on links of their own, polled apart: the gang keys are
    // pressed only once the engine has taken the mode (it tells MixEngine its key-mode bits).
    ASSERT_TRUE(KeyModeTwoReported(beforeMode)) << "key mode 2";
    std::size_t from = m_MixEngine->Received().size();
    Key(kFaders0, 1, 5);  // strip 1 leads
    Key(kFaders0, 2, 5);  // strip 2 joins it
    ASSERT_TRUE(m_MixEngine->WaitForTag(124, 1, 30s).size() >= 1) << "the new gang is reported to MixEngine";
    EXPECT_TRUE(TagCame(124, {1, 2}, from));

    constexpr int kPosition = 2800;
    m_Console.moveFader(kFaders0, 1, kPosition);
    EXPECT_TRUE(FaderDriven(2, CMdacData::InterpolateFaderLaw(FaderToDb(kPosition, kFaderLaw), kFaderLaw)))
        << "the member's fader follows its leader";

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

}  // namespace
}  // namespace korvane
