// The console boot in the real MixEngine, headless: command 104 from another program boots a
// type-1 console over the console link simulator (every file byte-exact), makes a dry run that
// sends nothing, restarts a type-4 console through the reboot dialog until the handshake, and
// restarts the screen program of a type-8 console, or starts its launcher when none runs. The
// program shows its boot windows, painted with Qt's own worker threads, so these run with the
// window tests.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "common/registry/BootSource.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "framework/windows/WinConstants.h"
#include "mixengine/base/EngineNames.h"
#include "mixengine/boot/ConsoleBoot.h"
#include "mixengine/boot/DeskBootThread.h"
#include "mixengine/console/FlashSettings.h"
#include "mixengine/console/TQCalibrationObject.h"
#include "mixengine/console/TraskSeriesDeskSetupDaemonSettings.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleLinkSimulator;
using testkit::RunningProgram;
using Bytes = std::vector<std::uint8_t>;

constexpr int kEnded = 253;
const std::string kBase = "C:\\Bravik\\Analog Boot";

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 17 + i * 3 + i / 251);
    return bytes;
}

void WriteFile(const std::string& windowsPath, const Bytes& bytes) {
    const std::filesystem::path path = platform::SuiteRoot::mapPath(windowsPath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

struct Console {
    int type = 1;
    bool dryRun = false;      // "FSSLoopbackMode"
    bool bootLink = true;     // entry 2 looped back: the console's own file server
};

// The suite's settings for one console, and the process's console type while it lives.
class Configured {
public:
    explicit Configured(const Console& console) : m_type(console.type) {
        CConsoleConfig().WriteSettings();
        ServerSettings settings;
        ReadServerSettings(settings);
        settings.LinkType[ServerSettings::FileServerLink] = ServerSettings::SocketLinkType;
        settings.LinkNumber[ServerSettings::FileServerLink] = 0;
        settings.LinkLoopback[ServerSettings::FileServerLink] = console.dryRun;
        settings.LinkLoopback[2] = console.bootLink;
        // The engine drives its own console link (1), which nothing serves: it waits there.
        settings.LinkType[ServerSettings::AutomationLink] = ServerSettings::SocketLinkType;
        settings.LinkNumber[ServerSettings::AutomationLink] = 1;
        settings.PanelMapperEnable = false;
        settings.SlotPlannerEnable = false;
        WriteServerSettings(settings);
        WriteBootSource(BootSource{});
    }

private:
    testkit::ConsoleTypeFor m_type;
};

std::uint32_t Booting() {
    std::uint32_t value = 99;
    CLocalMachineRegistryObject().ReadDword(engine_names::MixEngineKey, engine_names::BootingValue, value, 99);
    return value;
}

bool Logged(std::string_view line) {
    std::ifstream in(platform::EventLog::file("MixEngine"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(line) != std::string::npos;
}

// Command 104 to the running MixEngine's hidden window, again if the boot has not started 15
// seconds later (a program still starting may miss the first). Never a stream of them: each one
// queued behind a running boot is refused with a line in the log, or would boot once more after it.
bool PostBoot() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto entry = platform::WindowDirectory::find("MixEngineUniqueClass");
        if (!entry) {
            testkit::eventually([] { return platform::WindowDirectory::find("MixEngineUniqueClass").has_value(); },
                                5s);
            continue;
        }
        platform::MessageBus::post(entry->handle, WM_COMMAND, 104, 0);
        if (testkit::eventually([] { return Logged(CDeskBootThread::kBootStarts); }, 15s)) return true;
    }
    return Logged(CDeskBootThread::kBootStarts);
}

TEST(BootProgramTest, ATypeOneBootSendsTheMainImageAndAllTwentyThreeFilesAsTheyAre) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    const Configured configured({});
    ConsoleLinkSimulator::Options options;
    options.fileServer = true;
    ConsoleLinkSimulator console(0, options);
    console.fileServer().SetBootLoader(true);

    // MixEngine boots itself: the image for that case.
    const Bytes image = Pattern(50000, 1);
    WriteFile(kBase + "\\bravikPC.btl", image);
    std::vector<Bytes> files(CConsoleBoot::kBootFileCount);
    for (int type = 0; type < CConsoleBoot::kCalibrationType; ++type) {
        files[type] = Pattern(64 + static_cast<std::size_t>(type) * 1500, static_cast<std::uint8_t>(type));
        WriteFile(kBase + "\\" + CConsoleBoot::kBootFiles[type].name, files[type]);
    }
    // Calibration of version 2 (four values per path of the path mode), sent as version 3.
    const Bytes records = Pattern(CTQCalibrationObject().GetPathCount() * 8, 77);
    WriteFile(kBase + "\\calibration.dat", Le32(2) + records);
    files[21] = Le32(3) + Le32(3530) + Le32(454) + records;
    const Bytes desk = Pattern(3000, 22);
    WriteFile(kBase + "\\desksetup.dat", desk);
    const CLocalMachineRegistryObject machine;
    machine.WriteDword(CTraskSeriesDeskSetupDaemonSettings::kKey, CTraskSeriesDeskSetupDaemonSettings::kAtRestartValue, 1);
    machine.WriteDword(CTraskSeriesDeskSetupDaemonSettings::kKey, CTraskSeriesDeskSetupDaemonSettings::kLoadMaskValue,
                       0x5A);
    files[22] = Le32(0x5A) + desk;
    console.expectFile(false, image.size(), Bytes{13, 1});

    RunningProgram program("MixEngine");
    ASSERT_TRUE(PostBoot());
    ASSERT_TRUE(testkit::eventually([&] { return Logged(CDeskBootThread::kBooted); }, 60s));
    const auto state = console.state();
    ASSERT_EQ(state.files.size(), 1u);
    EXPECT_TRUE(state.files[0] == image);
    std::vector<std::uint8_t> types(CConsoleBoot::kBootFileCount);
    std::iota(types.begin(), types.end(), 0);
    EXPECT_EQ(console.fileServer().BootFileTypes(), types);
    for (int type = 0; type < CConsoleBoot::kBootFileCount; ++type)
        EXPECT_TRUE(console.fileServer().Downloaded(static_cast<std::uint8_t>(type)) == files[type]) << "file " << type;
    EXPECT_TRUE(testkit::eventually([] { return Booting() == 0; }));
    ServerSettings settings;
    EXPECT_FALSE(ReadServerSettings(settings).MixEngineReboot);
    EXPECT_EQ(program.stop(), kEnded);
}

TEST(BootProgramTest, TheDryRunSendsNothing) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    const Configured configured({.dryRun = true});
    ConsoleLinkSimulator console(0);
    RunningProgram program("MixEngine");
    ASSERT_TRUE(PostBoot());
    ASSERT_TRUE(testkit::eventually([&] { return Logged(CDeskBootThread::kBooted); }, 60s));
    const auto state = console.state();
    EXPECT_EQ(state.linkBytes, 0u);
    EXPECT_TRUE(state.serviceRequests.empty());
    EXPECT_EQ(program.stop(), kEnded);
}

TEST(BootProgramTest, ATypeFourRestartEndsOnTheHandshakeInTheRebootDialog) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    const Configured configured({.type = 4});
    // The console boots from its flash RAM: the dialog waits 5 seconds.
    const CLocalMachineRegistryObject machine;
    machine.WriteDword(CFlashSettings::kKey, "Enable Flash", 1);
    machine.WriteDword(CFlashSettings::kKey, "Mask", 2);
    ConsoleLinkSimulator::Options options;
    options.fileServer = true;
    ConsoleLinkSimulator console(0, options);
    console.fileServer().GrowOnSize("Engineering\\Reports dump",
                                    {"SCS>file server up\n", "CPS>waiting for LR handshake\n"});
    RunningProgram program("MixEngine");
    ASSERT_TRUE(PostBoot());
    ASSERT_TRUE(testkit::eventually([&] { return Logged(CDeskBootThread::kBooted); }, 60s));
    EXPECT_GE(console.fileServer().counters().requests.size(), 4u) << "the dialog read the reports";
    EXPECT_TRUE(testkit::eventually([] { return Booting() == 0; }));
    EXPECT_EQ(program.stop(), kEnded);
}

TEST(BootProgramTest, ATypeEightBootRestartsTheScreenProgramWhileTheLauncherRuns) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    // No link is needed: the file-server link is looped back.
    const Configured configured({.type = 8, .dryRun = true});
    testkit::Install("SuiteLauncher");
    testkit::Install("DeskScreen");
    const pid_t launcher = testkit::StartOldCopy("SuiteLauncher");
    const pid_t oldScreen = testkit::StartOldCopy("DeskScreen");
    ASSERT_NE(oldScreen, 0);
    RunningProgram program("MixEngine");
    ASSERT_TRUE(PostBoot());
    EXPECT_TRUE(testkit::eventually([&] {
        const auto screens = testkit::Running("DeskScreen");
        return screens.size() == 1 && screens[0] != oldScreen;
    }, 30s)) << "a new screen program in place of the old one";
    EXPECT_EQ(testkit::Running("SuiteLauncher"), std::vector<pid_t>{launcher});
    EXPECT_TRUE(testkit::eventually([] { return Booting() == 0; }));
    EXPECT_FALSE(Logged(CDeskBootThread::kBooted)) << "the engine is not started again";
    EXPECT_EQ(program.stop(), kEnded);
    for (const auto* name : {"SuiteLauncher", "DeskScreen"})
        for (const pid_t pid : testkit::Running(name)) platform::ProcessTable::kill(pid);
}

TEST(BootProgramTest, ATypeEightBootStartsTheLauncherWhenItIsNotRunning) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    const Configured configured({.type = 8, .dryRun = true});
    testkit::Install("SuiteLauncher");
    testkit::Install("DeskScreen");
    const pid_t screen = testkit::StartOldCopy("DeskScreen");
    ASSERT_NE(screen, 0);
    RunningProgram program("MixEngine");
    ASSERT_TRUE(PostBoot());
    EXPECT_TRUE(testkit::eventually([] { return testkit::Running("SuiteLauncher").size() == 1; }, 30s))
        << "the launcher is started";
    EXPECT_TRUE(testkit::eventually([] { return Booting() == 0; }));
    EXPECT_EQ(testkit::Running("DeskScreen"), std::vector<pid_t>{screen}) << "the screen program left alone";
    EXPECT_FALSE(Logged("The console boot failed"));
    EXPECT_FALSE(Logged(CDeskBootThread::kBooted)) << "the engine is not started again";
    EXPECT_EQ(program.stop(), kEnded);
    for (const auto* name : {"SuiteLauncher", "DeskScreen"})
        for (const pid_t pid : testkit::Running(name)) platform::ProcessTable::kill(pid);
}

}  // namespace
}  // namespace korvane
