#pragma once
// DeskScreen's DAW MIDI port map (HKLM "Software\ZETVELK\Korvane"): the network MIDI port of
// each of the DAW bridges' six rows ("HuiMidiChan", "HuiMidiChan2".."HuiMidiChan6"), the bucket of
// eight faders (0-7) or the master bucket (8) each row shows ("HuiMidiBucket".."HuiMidiBucket6"),
// and the MIDI timecode port ("HuiMidiChanMTC"). The constructor reads each row's bucket as
// DeskEngine does, the only values it keeps: a row without a port has bucket -1; a row with a port
// but no bucket gets HuiMidiBucketDefault (8 on row 1, -1 elsewhere). Ports are read from the
// registry when asked for. It only reads: DeskEngine and the Console Services dialog write the
// -1 of a portless row back. The DAW page labels its ports from it; the Console Services dialog
// writes the map through it.

#include <array>
#include <cstdint>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

class HuiMidiSettings : public CCurrentUserRegistryObject {
public:
    static constexpr int kPorts = 6;
    // A row whose port or bucket is not set.
    static constexpr int kUnset = -1;
    static constexpr int kMasterBucket = 8;
    // "HuiMidiChanMTC" when missing.
    static constexpr int kDefaultMtcPort = 255;

    // Reads the map.
    HuiMidiSettings();
    ~HuiMidiSettings() override;

    // The bucket of port 0-5 as read at construction; kUnset for an unset port or one outside
    // 0-5.
    int GetBucket(int port) const;

    // The stored values now: the row's port (kUnset when missing) and the MTC port (255 when
    // missing). A row outside 0-5 reads kUnset.
    int GetMidiChannel(int row) const;
    int GetMtcChannel() const;
    // The row's bucket as stored (kUnset when missing), without defaults.
    int GetStoredBucket(int row) const;
    // Write the row's value; a row outside 0-5 writes nothing.
    void SetMidiChannel(int row, int port);
    void SetBucket(int row, int bucket);
    // Reads the map again.
    void Reload();

private:
    static bool InRange(int row) { return row >= 0 && row < kPorts; }

    CLocalMachineRegistryObject m_RegLM;
    std::array<int, kPorts> m_Buckets{kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
};

}  // namespace korvane
