#pragma once
// The console-to-DAW half of a HUI port: one pass turns the difference between what the console
// wants (the surface's ConsoleImage) and what the DAW was last told (SentImage), and the
// surface's pending requests, into the HUI messages and pauses to send: switch taps, fader
// touches and positions, V-pot turns, the jog wheel, keypad typing, plug-in and transport keys.
// The pass runs under the surface's main lock and only builds the sequence; the port's writer
// thread sends it, pauses included, without holding any lock.

#include <array>
#include <cstdint>

#include "bridges/hui/HuiSequence.h"
#include "bridges/hui/HuiStateSnapshot.h"

namespace korvane {

class CHuiSurface;

class CHuiWriter {
public:
    // The keypad key (zone, port) of each digit 0-9, and of the decimal point.
    struct Key {
        std::uint8_t zone;
        std::uint8_t port;
    };
    static constexpr std::array<Key, 10> HuiDigitKeys{{
        {0x13, 0}, {0x13, 1}, {0x13, 3}, {0x13, 6}, {0x13, 2}, {0x13, 4}, {0x13, 7}, {0x15, 0}, {0x15, 1}, {0x15, 2},
    }};
    static constexpr Key kDecimalPoint{0x13, 5};

    // Switch ports of a strip's zone.
    static constexpr std::uint8_t kTouchPort = 0;
    static constexpr std::uint8_t kMutePort = 2;
    static constexpr std::uint8_t kSoloPort = 3;
    static constexpr std::uint8_t kAutoPort = 4;
    static constexpr std::uint8_t kVpotPushPort = 5;
    static constexpr std::uint8_t kInsertPort = 6;
    static constexpr std::uint8_t kRecReadyPort = 7;

    explicit CHuiWriter(CHuiSurface& surface) : m_Surface(surface) {}

    // Appends one pass's messages and pauses to out.
    void Pass(CHuiSequence& out);

    // The automation-mode step after step n (255 for none yet) and the key of zone 0x18 that
    // selects it.
    static int NextAutoModeStep(int n);
    static std::uint8_t AutoModePort(int step);

private:
    void Strips(CHuiSequence& out);
    void SingleKeys(CHuiSequence& out, bool restoreDue, std::uint8_t savedLamps);
    void TypeMemoryLocation(CHuiSequence& out, int gapMs);
    void ModeChange(CHuiSequence& out);

    CHuiSurface& m_Surface;
    // The writer's own copy of ConsoleImage, taken each pass.
    CHuiStateSnapshot m_Copy;
};

}  // namespace korvane
