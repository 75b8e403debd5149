/*
 * Stores numbers under the suite key and checks what a CDawBridgeSettings built afterwards reports
 * for channels, banks and console options. The stores come before the construction in each test,
 * and StoredNumber looks at the registry again to see what the settings object itself wrote there.
 */
#include "bridges/core/DawBridgeSettings.h"

#include <gtest/gtest.h>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// The default of -999 tells a value that is missing from a stored -1, which is a real result here.
int StoredNumber(std::string_view name, int absent = -999) {
    int value = absent;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, name, value, absent);
    return value;
}

void Store(std::string_view name, int value) { CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, name, value); }

TEST(DawBridgeSettings, ReadsEachPortsChannelUnderItsOwnName) {
    testkit::ScopedSuite suite;
    Store("HuiMidiChan", 0);
    Store("HuiMidiChan4", 2);
    Store("HuiMidiChan6", 17);
    const CDawBridgeSettings settings;
    // Port 0 uses the bare name and a later port its index plus one, so HuiMidiChan4 lands at
    // index 3 and HuiMidiChan6 at index 5.
    const int expected[] = {0, -1, -1, 2, -1, 17};
    for (int port = 0; port < 6; ++port) EXPECT_EQ(settings.GetMidiChannel(port), expected[port]) << port;
    EXPECT_EQ(settings.ReadMidiChannel(6), -1);
    EXPECT_EQ(settings.ReadMidiChannel(-1), -1);
}

TEST(DawBridgeSettings, PortsWithoutChannelGetMinusOneWrittenAsTheirBank) {
    testkit::ScopedSuite suite;
    Store("HuiMidiBucket", 3);  // left from an earlier channel
    Store("HuiMidiChan2", 5);
    const CDawBridgeSettings settings;
    EXPECT_EQ(settings.GetMidiBucket(0), -1);
    EXPECT_EQ(StoredNumber("HuiMidiBucket"), -1);
    // Port 2 was not asked for its bank, so the -1 is written for more than the port queried.
    EXPECT_EQ(StoredNumber("HuiMidiBucket3"), -1);
    // A port with a channel and no bank of its own is left unwritten.
    EXPECT_EQ(StoredNumber("HuiMidiBucket2"), -999);
}

TEST(DawBridgeSettings, BankDefaultsAgreeWithDeskEnginesReader) {
    testkit::ScopedSuite suite;
    Store("HuiMidiChan", 1);
    Store("HuiMidiChan2", 2);
    Store("HuiMidiChan3", 3);
    Store("HuiMidiBucket3", 4);
    const CDawBridgeSettings settings;
    // With a channel but no stored bank, port 0 reports 8 and port 1 reports -1; a stored bank
    // wins, as the 4 on port 2 shows.
    EXPECT_EQ(settings.GetMidiBucket(0), 8);
    EXPECT_EQ(settings.GetMidiBucket(1), -1);
    EXPECT_EQ(settings.GetMidiBucket(2), 4);
}

TEST(DawBridgeSettings, TimecodeChannelAndConsoleType) {
    testkit::ScopedSuite suite;
    {
        // Built before anything is stored, so it shows the defaults; the second object below is
        // built after the stores.
        const CDawBridgeSettings settings;
        EXPECT_EQ(settings.GetMtcChannel(), 255);
        EXPECT_EQ(settings.GetConsoleType(), 0);
        EXPECT_EQ(settings.GetFirstDawFader(), 9);
    }
    Store("HuiMidiChanMTC", 7);
    // The console type and first fader are stored per user, while the channels are stored for the
    // machine.
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "ConsoleType_Settings", 1);
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "KorvaneBlack_FirstDAWFader", 17);
    const CDawBridgeSettings settings;
    EXPECT_EQ(settings.GetMtcChannel(), 7);
    EXPECT_EQ(settings.GetConsoleType(), 1);
    EXPECT_EQ(settings.GetFirstDawFader(), 17);
}

}  // namespace
}  // namespace korvane
