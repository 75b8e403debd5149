/*
 * Loads the ports' settings at construction into members that the getters return. ReadMidiChannel
 * and ReadMidiBucket read the registry again when called for a valid port, and leave those members
 * alone.
 */
#include "bridges/core/DawBridgeSettings.h"

#include "common/names/RegistryNames.h"

namespace korvane {

CDawBridgeSettings::CDawBridgeSettings() {
    m_RegLM.ReadInt(SuiteRegistryKey, HuiMidiChanMtcValueName, m_nMtcChannel, 255);
    for (int port = 0; port < kPortCount; ++port) {
        m_nMidiChannel[static_cast<std::size_t>(port)] = ReadMidiChannel(port);
        m_nMidiBucket[static_cast<std::size_t>(port)] = ReadMidiBucket(port);
    }
    m_RegCU.ReadInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, m_nConsoleType, ConsoleTypeSettingsDefault);
    if (m_nConsoleType == 1)
        m_RegCU.ReadInt(SuiteRegistryKey, FirstDawFaderValueName, m_nFirstDawFader, FirstDawFaderDefault);
}

int CDawBridgeSettings::ReadMidiChannel(int port) const {
    if (port < 0 || port >= kPortCount) return kNoChannel;
    int channel = kNoChannel;
    if (!m_RegLM.ReadInt(SuiteRegistryKey, HuiMidiChanValueNameFor(port + 1), channel, kNoChannel)) return kNoChannel;
    return channel;
}

int CDawBridgeSettings::ReadMidiBucket(int port) const {
    if (port < 0 || port >= kPortCount) return kNoChannel;
    // Registry names count from 1, so port 0 uses the name for 1.
    const std::string name = HuiMidiBucketValueNameFor(port + 1);
    // A successful write replaces any stored bank, so port 0 then reads -1 even once it has a
    // channel again, not its default.
    if (ReadMidiChannel(port) == kNoChannel) {
        m_RegLM.WriteInt(SuiteRegistryKey, name, kNoChannel);
        return kNoChannel;
    }
    int bucket = HuiMidiBucketDefault(port);
    m_RegLM.ReadInt(SuiteRegistryKey, name, bucket, HuiMidiBucketDefault(port));
    return bucket;
}

}  // namespace korvane
