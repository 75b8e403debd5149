#pragma once
// DeskScreen's view of the DAW port map: the bucket of eight console channels each of the DAW
// bridges' six ports shows. The DAW records from the bridges number their strips from it.

namespace korvane {

class HuiMidiSettings {
public:
    static constexpr int kPorts = 6;
    // A port whose bucket is not set.
    static constexpr int kUnset = -1;

    virtual ~HuiMidiSettings() = default;
    // The bucket of port 0-5; kUnset for an unset port or one outside 0-5.
    virtual int GetBucket(int port) const = 0;
};

}  // namespace korvane
