// The real DeskEngine on the "FS_LINK" shared link, with automation on: MixEngine's file-server
// link reaches it and its file-server check is answered.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "mixengine/fileserver/FileServerLink.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/mixengine/MixEngineDouble.h"
#include "testkit/screen/FakeDeskScreen.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::MixEngineDouble;
using testkit::RunningProgram;
using testkit::ScopedSuite;

// DeskEngine must end itself on SIGTERM with this code; death by the signal would not give it.
constexpr int kEndedExitCode = 253;
// DeskEngine offers the automation link only when the older automation program is installed.
constexpr const char* kLegacyAutomationProgram = "C:\\bravik\\BravikPlus.exe";

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
link 4
panel id=0 type=Channel/BP
)";

TEST(FileServerDeskEngineTest, TheFileServerCheckIsAnsweredByDeskEngineOnTheSharedLink) {
    // Comes first, so the registry values, files and ports below belong to this suite.
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CLocalMachineRegistryObject machine;
    // These values, the legacy program file and the link settings all have to be in place before
    // DeskEngine starts further down.
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
    CCurrentUserRegistryObject user;
    user.WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    user.WriteDword(SuiteRegistryKey, "AutomationType", 1);
    const auto legacy = platform::SuiteRoot::mapPath(kLegacyAutomationProgram);
    // ofstream makes no folders, so this comes first; the temporary stream closes at the end of
    // its statement and the file is complete.
    std::filesystem::create_directories(legacy.parent_path());
    std::ofstream(legacy) << "installed";

    ServerSettings server;
    ReadServerSettings(server);
    // Just the file-server slot is set to shared memory here; the MixEngine double speaks TCP.
    server.SharedMemComms = false;
    server.LinkType[ServerSettings::FileServerLink] = ServerSettings::SharedMemoryLinkType;
    server.LinkNumber[ServerSettings::FileServerLink] = 0;
    server.LinkLoopback[2] = true;  // the file server is the console's, not the PC folders
    WriteServerSettings(server);

    // Takes its ports from the registry, so it must come after the suite and the settings.
    ConsoleSimulator console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen screen;
    MixEngineDouble::Options options;
    options.transport = MixEngineDouble::Transport::Tcp;
    MixEngineDouble mixEngine(options);
    mixEngine.Start();
    // Starts last, with the console, the screen and MixEngine already there to connect to.
    RunningProgram deskEngine("DeskEngine");
    ASSERT_TRUE(mixEngine.WaitGreeted(60s)) << "DeskEngine runs with automation";

    CFileServerLink link;
    EXPECT_FALSE(link.IsLocal());
    // A greeting to MixEngine does not mean that FS_LINK is served yet, so Attach is repeated
    // until the link opens or 30 seconds pass.
    ASSERT_TRUE(testkit::eventually([&] {
        link.Attach(0);
        return link.IsOpen();
    }, 30s)) << "DeskEngine serves FS_LINK";
    link.SetTimeout(10);
    EXPECT_TRUE(link.CheckFileServerLink());
    EXPECT_TRUE(link.CheckFileServerLink()) << "and again on the same link";
    // Lets go of the shared link before its server is told to end.
    link.Detach();

    ::kill(deskEngine.pid(), SIGTERM);
    EXPECT_EQ(deskEngine.waitForExit(30s), kEndedExitCode);
}

}  // namespace
}  // namespace korvane
