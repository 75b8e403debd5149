#pragma once
// The machine's settings of a DAW bridge's six surface ports (HKLM "Software\ZETVELK\Korvane"):
// each port's network MIDI channel ("HuiMidiChan", "HuiMidiChan2" ... "HuiMidiChan6") and bank
// ("HuiMidiBucket" ...), the MIDI timecode channel, and the operator's console type (HKCU). A
// port without a channel gets -1 written as its bank, as DeskEngine expects of an unused port.

#include <array>
#include <cstdint>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

class CDawBridgeSettings {
public:
    static constexpr int kPortCount = 6;
    static constexpr int kNoChannel = -1;

    // Reads every port's channel and bank (writing -1 as the bank of ports without channel),
    // the timecode channel and the console type.
    CDawBridgeSettings();

    // The port's channel; -1 when absent or unreadable. Ports outside 0-5 have none.
    int ReadMidiChannel(int port) const;
    // -1, written back, for a port without channel; otherwise the stored bank, by default 8
    // for port 0 and -1 for the others.
    int ReadMidiBucket(int port) const;

    int GetMidiChannel(int port) const { return m_nMidiChannel.at(static_cast<std::size_t>(port)); }
    int GetMidiBucket(int port) const { return m_nMidiBucket.at(static_cast<std::size_t>(port)); }
    int GetMtcChannel() const { return m_nMtcChannel; }
    int GetConsoleType() const { return m_nConsoleType; }
    // Only read on console type 1; the default otherwise.
    int GetFirstDawFader() const { return m_nFirstDawFader; }

private:
    CCurrentUserRegistryObject m_RegCU;
    CLocalMachineRegistryObject m_RegLM;
    std::array<int, kPortCount> m_nMidiChannel{};
    std::array<int, kPortCount> m_nMidiBucket{};
    int m_nMtcChannel = 255;
    int m_nConsoleType = 0;
    int m_nFirstDawFader = 9;
};

}  // namespace korvane
