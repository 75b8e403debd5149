#pragma once
// The DAW's preamp-control MIDI as PreampHuiLink's socket reads it. The DAW asks which preamp
// groups are there with Bn 0A 00 (n = 0-7) and is answered An 00 00 Bn 0A 7F; it requests a
// parameter with Bn x6 7F and is answered Bn x6 00. Neither is queued, nor are polyphonic
// pressure messages (An); every other message goes to the port's reader.

#include "bridges/core/NetMidiDialect.h"

namespace korvane {

class CPreampControlDialect final : public CNetMidiDialect {
public:
    static constexpr std::uint8_t kPresenceController = 0x0A;

    bool Route(std::span<const std::uint8_t> message, ByteArray& reply) const override;
};

}  // namespace korvane
