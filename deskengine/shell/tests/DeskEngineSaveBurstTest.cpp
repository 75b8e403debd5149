// The real DeskEngine program on the simulated console, the fake DeskScreen changing a setting as
// fast as the link takes it: every pass that finds the mix changed saves it in the background,
// the saves of the one file wait as one copy, so the program stays small, and SIGTERM ends it at
// once with the newest setting on disk.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/PanelListMessage.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/engine/MixSetupFile.h"
#include "platform/bus/MessageBus.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using platform::MessageBus;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::ScopedSuite;

constexpr const char* kDesk = R"(
link 4
panel id=0 type=Channel/BP
)";
constexpr int kEndedExitCode = 253;  // the program's -3

// The peak resident size of a process, in bytes (0 when it cannot be read).
std::uint64_t PeakResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

TEST(DeskEngineSaveBurstTest, ABurstOfSettingsEditsStaysSmallAndSigtermEndsItWithTheNewestSaved) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    UseLocalHost(1);
    ConsoleSimulator console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen screen;
    WatchWindow window{false};
    const std::uint32_t serviceControl = MessageBus::registerMessage(MessageName::msgServiceControl);
    DeskEngineProgram program;
    ASSERT_TRUE(screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(window.WaitFor([&](const MessageBus::Message& m) { return m.message == serviceControl && m.wParam == 2; },
                               1, 60s))
        << "the main loop runs";

    // Selector 5 is stored and marks the mix changed, nothing more: each pass that takes one
    // asks for a background save of the default file.
    constexpr int kEdits = 60'000;
    for (int i = 0; i < kEdits; ++i) {
        SettingsItemMessage edit{SettingsItemMessage::Selector, 5, i == kEdits - 1 ? 77 : i % 64};
        ASSERT_TRUE(screen.send(edit)) << i;
    }
    // A recall block answers after every edit sent before it was handled.
    const std::size_t from = screen.receivedCount();
    RecallCommandMessage start;
    start.action = 2;
    ASSERT_TRUE(screen.send(start));
    ASSERT_TRUE(screen.waitForType(RecallBlockMessage::kType, 120s, from)) << "every edit was taken";
    const std::uint64_t peak = PeakResidentBytes(program.Pid());
    RecordProperty("PeakResidentMiB", static_cast<int>(peak >> 20));
    // Far above what the program needs, far below what one copy per pass comes to.
    EXPECT_LT(peak, std::uint64_t{1} << 30) << (peak >> 20) << " MiB";

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode) << "ended within the wait";
    auto saved = MixSetupRecord::CreateNew();
    ASSERT_EQ(MixSetupFile::Read(DefaultMixSetupPath, *saved).outcome, MixSetupFile::Outcome::Taken);
    EXPECT_EQ(saved->commandsBlock.bytes[5], 77) << "the newest edit is the one on disk";
}

}  // namespace
}  // namespace korvane
