#pragma once
// The console-to-DAW half of a Mackie Control port: one pass turns the difference between what
// the console wants (ConsoleImage) and what the DAW was last told (SentImage), and the surface's
// pending requests, into the Mackie Control messages and pauses to send: mutes, solos, fader
// touches and positions, selection, the jog wheel, utility and marker keys, the assignment keys,
// cursor keys, V-pots, bank steps, transport and the host connection query. The pass runs under
// the surface's main lock and only builds the sequence; the port's writer thread plays it
// without holding a lock.

#include <array>
#include <cstdint>

#include "bridges/mcu/McuSequence.h"
#include "bridges/mcu/McuStateSnapshot.h"
#include "common/wire/ByteArray.h"

namespace korvane {

class CMcuSurface;

class CMcuWriter {
public:
    explicit CMcuWriter(CMcuSurface& surface) : m_Surface(surface) {}

    // Appends one pass's messages and pauses to out.
    void Pass(CMcuSequence& out);

    // The automation-mode key to press now, from the lamps last reported to the console.
    std::uint8_t AutoModeKey() const;
    static std::uint8_t AutoModeKeyFor(bool nuendo, int automationBits);

    // The 18-byte host connection query of a port.
    static ByteArray HostQuery(const CMcuVariant& variant, int portIndex);
    // The port's handshake code in the query (four 7-bit bytes).
    static std::array<std::uint8_t, 4> HandshakeCode(int portIndex);

private:
    void Strips(CMcuSequence& out);
    void KeyGroupLogic(CMcuSequence& out);
    void KeyGroupNuendo(CMcuSequence& out);
    void Assignment(CMcuSequence& out);
    void Transport(CMcuSequence& out);

    CMcuSurface& m_Surface;
    // The writer's own copy of ConsoleImage, taken each pass.
    CMcuStateSnapshot m_Copy;
};

}  // namespace korvane
