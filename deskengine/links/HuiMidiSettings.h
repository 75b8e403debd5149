#pragma once
// Which MIDI channel and which bucket of eight console channels each of the DAW bridges' six
// surface ports uses, and which MIDI channel carries MIDI timecode, as the machine's settings
// say. The DAW bridge link and the engine's DAW buttons find a channel's port here; the timecode
// receiver finds the MIDI timecode channel. On console type 1 the first two ports are ordered
// onto the DAW fader range ("KorvaneBlack_FirstDAWFader") and the others can be switched off.

#include <array>
#include <atomic>
#include <cstdint>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

class CHuiMidiSettings {
public:
    static constexpr int kPortCount = 6;
    // "HuiMidiChanMTC" when it is absent.
    static constexpr std::int32_t kDefaultMtcChannel = 255;
    // A port's channel or bucket when the port is not used.
    static constexpr std::int32_t kUnused = -1;
    // MapChannelToBucket's answer for a channel that no port holds.
    static constexpr std::uint8_t kNoPort = 255;

    CHuiMidiSettings();

    // "HuiMidiChanMTC" of the machine's settings, 255 when absent; -1 means no MIDI timecode.
    static std::int32_t ReadMtcChannel();
    // The bucket of port 0-5: -1 for a port not in use (written back as -1), 8 for port 0 and
    // -1 for the others when the setting is missing or -1.
    std::int32_t ReadBucketChannel(int port) const;
    // The port 0-5 whose bucket holds the channel (from the table read at construction when
    // alternate is set); 253 and 254 are returned as they are; 255 when no port holds it.
    std::uint8_t MapChannelToBucket(int channel, bool alternate) const;
    // Reads the ports' channels and buckets again; on console type 1, unless every port is kept,
    // ports 0 and 1 take the ordered buckets and ports 2-5 are switched off.
    void ReadHuiMidiChannels(bool keepAllPorts);

    std::int32_t GetPortChannel(int port) const { return m_PortChannel.at(port); }
    std::int32_t GetPortBucket(int port) const { return m_PortBucket.at(port); }
    bool IsPortEnabled(int port) const { return GetPortChannel(port) >= 0; }
    // The table as read at construction (the alternate table of MapChannelToBucket).
    std::int32_t GetSavedChannel(int port) const { return m_SavedChannel.at(port); }
    std::int32_t GetSavedBucket(int port) const { return m_SavedBucket.at(port); }
    std::int32_t GetOrderedBucket(int slot) const { return m_OrderedBucket.at(slot); }
    std::int32_t GetOrderedChannel(int slot) const { return m_OrderedChannel.at(slot); }
    std::int32_t GetFirstDawBucket() const { return m_nFirstDawBucket; }
    std::int32_t GetMtcChannel() const { return m_nMtcChannel; }

    // The time of the DAW bridges' last packet (milliseconds since the system started).
    std::uint64_t GetLastBridgePacketTime() const { return m_nLastBridgePacketTime.load(); }
    void SetLastBridgePacketTime(std::uint64_t ms) { m_nLastBridgePacketTime.store(ms); }

private:
    std::int32_t ReadPortChannel(int port) const;
    bool IsTwoPortLayout() const;

    CCurrentUserRegistryObject m_RegCU;
    CLocalMachineRegistryObject m_RegLM;
    std::array<std::int32_t, kPortCount> m_PortChannel{};
    std::array<std::int32_t, kPortCount> m_PortBucket{};
    std::array<std::int32_t, kPortCount> m_OrderedChannel{};
    std::array<std::int32_t, kPortCount> m_OrderedBucket{};
    std::array<std::int32_t, kPortCount> m_SavedChannel{};
    std::array<std::int32_t, kPortCount> m_SavedBucket{};
    std::int32_t m_nFirstDawBucket = 0;
    std::int32_t m_nMtcChannel = kDefaultMtcChannel;
    std::atomic<std::uint64_t> m_nLastBridgePacketTime{0};
};

// The process's settings, read when first asked for.
CHuiMidiSettings& HuiMidiSettings();

}  // namespace korvane
