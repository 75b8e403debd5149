/*
 * Builds the table of the six surface ports from the registry and answers which port holds a
 * console channel. The constructor reads the table, keeps a second copy as the alternate table
 * and, in the two-port layout, works out an order that puts the DAW fader range first.
 * ReadHuiMidiChannels later reads the ports again and applies that order, which is worked out at
 * construction only and does not follow a later change of the first DAW fader.
 */
#include "deskengine/links/HuiMidiSettings.h"

#include "common/names/RegistryNames.h"

namespace korvane {

namespace {

// Ports count from 0 here and from 1 in the registry names, so port 0 reads the value named for 1.
std::string ChannelName(int port) { return HuiMidiChanValueNameFor(port + 1); }
std::string BucketName(int port) { return HuiMidiBucketValueNameFor(port + 1); }

}  // namespace

CHuiMidiSettings::CHuiMidiSettings() {
    m_nMtcChannel = ReadMtcChannel();
    for (int port = 0; port < kPortCount; ++port) {
        m_PortChannel[port] = ReadPortChannel(port);
        m_PortBucket[port] = ReadBucketChannel(port);
        m_SavedChannel[port] = m_PortChannel[port];
        m_SavedBucket[port] = m_PortBucket[port];
        m_OrderedChannel[port] = kUnused;
        m_OrderedBucket[port] = kUnused;
    }
    if (!IsTwoPortLayout()) return;
    int firstFader = FirstDawFaderDefault;
    m_RegCU.ReadInt(SuiteRegistryKey, FirstDawFaderValueName, firstFader, FirstDawFaderDefault);
    // The setting counts faders from 1: 1 to 8 give bucket 0, 9 to 16 bucket 1 and 17 bucket 2.
    m_nFirstDawBucket = (firstFader - 1) / 8;
    // Slots 0 and 1 take the ports on the DAW fader range's two buckets (a later port on the same
    // bucket replaces an earlier one); the other ports follow from slot 2 while slots are left.
    // A port beyond the sixth slot is left out of the order: it cannot disturb slots 0 and 1.
    int next = 2;
    // With first bucket 2 and port buckets 8, 2, 3, -1, -1, -1, ports 1 and 2 take slots 0 and 1,
    // port 0 takes slot 2 and ports 3 to 5 take slots 3 to 5.
    for (int port = 0; port < kPortCount; ++port) {
        int slot;
        if (m_PortBucket[port] == m_nFirstDawBucket) slot = 0;
        else if (m_PortBucket[port] == m_nFirstDawBucket + 1) slot = 1;
        else if (next < kPortCount) slot = next++;
        else continue;
        m_OrderedChannel[slot] = m_PortChannel[port];
        m_OrderedBucket[slot] = m_PortBucket[port];
    }
}

bool CHuiMidiSettings::IsTwoPortLayout() const {
    int consoleType = ConsoleTypeSettingsDefault;
    m_RegCU.ReadInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, consoleType, ConsoleTypeSettingsDefault);
    return consoleType == 1;
}

std::int32_t CHuiMidiSettings::ReadMtcChannel() {
    int channel = kDefaultMtcChannel;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, HuiMidiChanMtcValueName, channel, kDefaultMtcChannel);
    return channel;
}

std::int32_t CHuiMidiSettings::ReadPortChannel(int port) const {
    int channel = kUnused;
    if (!m_RegLM.ReadInt(SuiteRegistryKey, ChannelName(port), channel, kUnused)) return kUnused;
    return channel;
}

std::int32_t CHuiMidiSettings::ReadBucketChannel(int port) const {
    if (port < 0 || port >= kPortCount) return kUnused;
    if (ReadPortChannel(port) == kUnused) {
        m_RegLM.WriteInt(SuiteRegistryKey, BucketName(port), kUnused);
        return kUnused;
    }
    int bucket = kUnused;
    if (!m_RegLM.ReadInt(SuiteRegistryKey, BucketName(port), bucket, kUnused) || bucket == kUnused)
        return HuiMidiBucketDefault(port);
    return bucket;
}

std::uint8_t CHuiMidiSettings::MapChannelToBucket(int channel, bool alternate) const {
    if (channel == 253 || channel == 254) return static_cast<std::uint8_t>(channel);
    const auto& channels = alternate ? m_SavedChannel : m_PortChannel;
    const auto& buckets = alternate ? m_SavedBucket : m_PortBucket;
    for (int port = 0; port < kPortCount; ++port) {
        if (channels[port] < 0) continue;
        // Bucket 2 covers channels 16 to 23. The product is taken in 64 bits so that a huge bucket
        // from the registry cannot overflow.
        const std::int64_t first = static_cast<std::int64_t>(buckets[port]) * 8;
        if (first <= channel && channel < first + 8) return static_cast<std::uint8_t>(port);
    }
    return kNoPort;
}

void CHuiMidiSettings::ReadHuiMidiChannels(bool keepAllPorts) {
    for (int port = 0; port < kPortCount; ++port) {
        m_PortChannel[port] = ReadPortChannel(port);
        m_PortBucket[port] = ReadBucketChannel(port);
    }
    if (!IsTwoPortLayout() || keepAllPorts) return;
    // Only the buckets come from the stored order; the two ports' channels stay as just read.
    m_PortBucket[0] = m_OrderedBucket[0];
    m_PortBucket[1] = m_OrderedBucket[1];
    for (int port = 2; port < kPortCount; ++port) {
        m_PortChannel[port] = kUnused;
        m_PortBucket[port] = kUnused;
    }
}

CHuiMidiSettings& HuiMidiSettings() {
    static CHuiMidiSettings settings;
    return settings;
}

}  // namespace korvane
