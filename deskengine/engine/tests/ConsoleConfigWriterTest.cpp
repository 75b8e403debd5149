// DeskEngine writes back the console configuration it works with; the other programs read it.

#include <gtest/gtest.h>

#include "common/registry/ConsoleConfig.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

namespace {

ConsoleConfiguration EngineConfiguration() {
    ConsoleConfiguration config;
    config.BravikConsoleType = 8;
    config.NumberOfFaders = 73;
    config.NumberOfChannelStrips = 48;
    config.KorvaneFaderPanelBits = 0x3F;
    config.CutABPath = 7;
    config.Objects = 2;
    config.NotKorvaneConsole = 0;  // what console type 8 means
    return config;
}

}  // namespace

KORVANE_CHILD_ROLE(ReadConsoleConfiguration) {
    CConsoleConfig reader;
    return GetConsoleConfiguration() == EngineConfiguration() ? 0 : 1;
}

TEST(ConsoleConfigWriterTest, AnotherProgramReadsExactlyWhatTheEngineHeld) {
    testkit::ScopedSuite suite;
    CConsoleConfig engine;
    SetConsoleConfiguration(EngineConfiguration());
    engine.WriteSettings();
    testkit::ChildProcess other("ReadConsoleConfiguration");
    EXPECT_EQ(other.wait(), 0);

    // The engine itself reads once per process: later changes in the settings do not reach it.
    CLocalMachineRegistryObject().WriteDword(CConsoleConfig::KeyPath, "NumberOfFaders", 5);
    CConsoleConfig again;
    EXPECT_EQ(GetConsoleConfiguration().NumberOfFaders, 73);
}
