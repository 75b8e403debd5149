#include "deskscreen/pages/modules/HuiMidiSettings.h"

#include "common/names/RegistryNames.h"

namespace korvane {

HuiMidiSettings::HuiMidiSettings() { Reload(); }

HuiMidiSettings::~HuiMidiSettings() = default;

void HuiMidiSettings::Reload() {
    for (int row = 0; row < kPorts; ++row) {
        const auto at = static_cast<std::size_t>(row);
        // A row without a port has no bucket. DeskEngine and the Console Services dialog write
        // that -1 back; the screen's own copy only reads, so that it never writes the machine's
        // settings behind their backs while they start.
        if (GetMidiChannel(row) == kUnset) {
            m_Buckets[at] = kUnset;
            continue;
        }
        const int stored = GetStoredBucket(row);
        m_Buckets[at] = stored == kUnset ? HuiMidiBucketDefault(row) : stored;
    }
}

int HuiMidiSettings::GetBucket(int port) const {
    return InRange(port) ? m_Buckets[static_cast<std::size_t>(port)] : kUnset;
}

int HuiMidiSettings::GetMidiChannel(int row) const {
    if (!InRange(row)) return kUnset;
    int port = HuiMidiChanDefault;
    m_RegLM.ReadInt(SuiteRegistryKey, HuiMidiChanValueNameFor(row + 1), port, HuiMidiChanDefault);
    return port;
}

int HuiMidiSettings::GetMtcChannel() const {
    int port = kDefaultMtcPort;
    m_RegLM.ReadInt(SuiteRegistryKey, HuiMidiChanMtcValueName, port, kDefaultMtcPort);
    return port;
}

int HuiMidiSettings::GetStoredBucket(int row) const {
    if (!InRange(row)) return kUnset;
    int bucket = kUnset;
    m_RegLM.ReadInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(row + 1), bucket, kUnset);
    return bucket;
}

void HuiMidiSettings::SetMidiChannel(int row, int port) {
    if (InRange(row)) m_RegLM.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(row + 1), port);
}

void HuiMidiSettings::SetBucket(int row, int bucket) {
    if (InRange(row)) m_RegLM.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(row + 1), bucket);
}

}  // namespace korvane
