/*
 * Checks how CHuiMidiSettings turns registry values into a table of six ports, each with a MIDI
 * channel and a bucket of eight channels. A test stores its values first and constructs the
 * settings object afterwards, because construction does the reading; later changes count only
 * after ReadHuiMidiChannels. The expected results cover the channel mapping, the alternate table
 * and the ordering used by console type 1. In these results -1 marks a port or slot without a
 * value and 255 a channel that maps to no port.
 */
#include "deskengine/links/HuiMidiSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/names/RegistryNames.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

class HuiMidiSettingsTest : public testing::Test {
protected:
    // A failed ASSERT_TRUE returns only from this helper; the test goes on and then reports wrong
    // settings as well.
    void setMachine(const std::string& name, int value) {
        ASSERT_TRUE(m_LM.WriteInt(SuiteRegistryKey, name, value));
    }
    void setUser(std::string_view name, int value) { ASSERT_TRUE(m_CU.WriteInt(SuiteRegistryKey, name, value)); }
    // Port p (0-5) on MIDI channel and bucket.
    void setPort(int port, int channel, int bucket) {
        // Ports count from 0 here, but the value names count from 1, hence the port + 1.
        setMachine(HuiMidiChanValueNameFor(port + 1), channel);
        setMachine(HuiMidiBucketValueNameFor(port + 1), bucket);
    }

    // Declared first so that the suite is in place before the registry objects are built and
    // outlives them.
    testkit::ScopedSuite m_Suite;
    CLocalMachineRegistryObject m_LM;
    CCurrentUserRegistryObject m_CU;
};

TEST_F(HuiMidiSettingsTest, NothingStoredMeansNoPortsAndTheDefaultMtcChannel) {
    const CHuiMidiSettings settings;
    for (int port = 0; port < CHuiMidiSettings::kPortCount; ++port) {
        EXPECT_EQ(settings.GetPortChannel(port), -1) << port;
        EXPECT_EQ(settings.GetPortBucket(port), -1) << port;
    }
    // The variable starts at 0 and the last argument is 0 too, so -1 shows that constructing the
    // settings stored the missing bucket value.
    int written = 0;
    EXPECT_TRUE(m_LM.ReadInt(SuiteRegistryKey, "HuiMidiBucket", written, 0));
    EXPECT_EQ(written, -1);
    EXPECT_EQ(settings.GetMtcChannel(), 255);
    EXPECT_EQ(settings.ReadMtcChannel(), 255);
    for (int channel : {0, 8, 64, 75}) EXPECT_EQ(settings.MapChannelToBucket(channel, false), 255) << channel;
}

TEST_F(HuiMidiSettingsTest, ChannelsMapToThePortWhoseBucketHoldsThem) {
    setPort(2, 4, 3);                                   // channels 24-31
    setMachine("HuiMidiChan", 1);                       // port 0 in use, no bucket: 8 (channels 64-71)
    setPort(4, -1, 5);                                  // a bucket on a port not in use is ignored
    setMachine(HuiMidiChanMtcValueName.data(), 9);
    const CHuiMidiSettings settings;
    // Both edges of each bucket are tried: bucket 3 covers 24 to 31 and bucket 8 covers 64 to 71.
    // Channel 40 would be in bucket 5, but port 4 has channel -1 and so does not count. 253 and
    // 254 come back unchanged.
    const std::map<int, int> expected = {{23, 255}, {24, 2}, {31, 2}, {32, 255}, {40, 255},
                                         {63, 255}, {64, 0}, {71, 0}, {72, 255}, {253, 253}, {254, 254}};
    for (const auto& [channel, port] : expected) {
        EXPECT_EQ(settings.MapChannelToBucket(channel, false), port) << channel;
        EXPECT_EQ(settings.MapChannelToBucket(channel, true), port) << channel;
    }
    EXPECT_EQ(settings.GetPortBucket(0), 8);
    EXPECT_EQ(settings.GetPortBucket(4), -1);
    EXPECT_EQ(settings.GetMtcChannel(), 9);
}

TEST_F(HuiMidiSettingsTest, TheAlternateTableKeepsWhatWasReadAtConstruction) {
    setPort(1, 2, 1);
    CHuiMidiSettings settings;
    // The port moves from bucket 1 to bucket 4 after construction. Once read again, channel 32 (32
    // / 8 = 4) maps to port 1 in the current table, while the alternate table still has channel 8
    // (8 / 8 = 1) there.
    setPort(1, 2, 4);
    settings.ReadHuiMidiChannels(true);
    EXPECT_EQ(settings.MapChannelToBucket(32, false), 1);
    EXPECT_EQ(settings.MapChannelToBucket(8, false), 255);
    EXPECT_EQ(settings.MapChannelToBucket(8, true), 1);
}

TEST_F(HuiMidiSettingsTest, ConsoleTypeOneOrdersTwoPortsOntoTheDawFaders) {
    setUser(ConsoleTypeSettingsValueName, 1);
    // Faders count from 1, so the bucket is (17 - 1) / 8 = 2.
    setUser(FirstDawFaderValueName, 17);  // bucket 2
    setPort(0, 1, 3);
    setPort(3, 4, 2);
    setPort(5, 6, 7);
    CHuiMidiSettings settings;
    EXPECT_EQ(settings.GetFirstDawBucket(), 2);
    // Slot 0 takes the port on the first DAW bucket and slot 1 the one on the bucket after it,
    // whatever their port numbers.
    EXPECT_EQ(settings.GetOrderedBucket(0), 2);
    EXPECT_EQ(settings.GetOrderedBucket(1), 3);
    // With false the first two ports get the ordered buckets and the others are emptied; with true
    // the ports are as stored again, port 3 on bucket 2 and port 5 on bucket 7.
    settings.ReadHuiMidiChannels(false);
    EXPECT_EQ(settings.GetPortBucket(0), 2);
    EXPECT_EQ(settings.GetPortBucket(1), 3);
    EXPECT_EQ(settings.GetPortChannel(0), 1);  // channels stay as read
    for (int port = 2; port < CHuiMidiSettings::kPortCount; ++port) {
        EXPECT_EQ(settings.GetPortChannel(port), -1) << port;
        EXPECT_EQ(settings.GetPortBucket(port), -1) << port;
    }
    settings.ReadHuiMidiChannels(true);
    EXPECT_EQ(settings.GetPortBucket(3), 2);
    EXPECT_EQ(settings.GetPortBucket(5), 7);
}

TEST_F(HuiMidiSettingsTest, PortsBeyondTheOrderedSlotsAreLeftOut) {
    setUser(ConsoleTypeSettingsValueName, 1);
    setUser(FirstDawFaderValueName, 1);  // bucket 0
    // Five ports on other buckets and the last one on the first DAW bucket.
    for (int port = 0; port < 5; ++port) setPort(port, port, 3 + port);
    setPort(5, 9, 0);
    const CHuiMidiSettings settings;
    EXPECT_EQ(settings.GetOrderedBucket(0), 0);
    // The channel moves with its bucket: 9 was stored for port 5.
    EXPECT_EQ(settings.GetOrderedChannel(0), 9);
    // No port is on bucket 1, so slot 1 stays empty instead of taking the next port. The others
    // start at slot 2 with bucket 3 and reach bucket 6 in slot 5, which leaves no slot for bucket
    // 7.
    EXPECT_EQ(settings.GetOrderedBucket(1), -1);
    EXPECT_EQ(settings.GetOrderedBucket(2), 3);
    EXPECT_EQ(settings.GetOrderedBucket(5), 6);
}

}  // namespace
}  // namespace korvane
