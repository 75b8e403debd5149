#pragma once
// The cabling of a simulated multi-port serial card, read from a small text file, one item a
// line ('#' starts a comment):
//
//   pair A B          a crossed cable: what A sends B receives and back; each DTR drives the
//                     other's CTS and DSR
//   cts T from S      T's CTS (only) follows S's DTR
//   loop P            a loop-back plug: P receives what it sends; its DTR drives its own CTS and DSR
//   open P            a present port with nothing plugged in
//   ltc P             the LTC reader box
//   midi P            a MIDI loop-back
//   cut A B           a pair whose cable is missing: both ports present, nothing crosses
//   corrupt P N       the N-th byte (from 1) that P sends arrives changed (every bit flipped)
//   ltc-fault bad-sum|silence
//
// Ports are COM numbers 1 to 255; a port has one role (a "cts" target keeps its own role).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testkit {

struct SerialCardWiring {
    enum class Role { Open, PairEnd, CutPairEnd, Loop, Ltc, Midi };
    struct Port {
        Role role = Role::Open;
        int partner = 0;                 // the other end of a pair
        std::uint64_t corruptByte = 0;   // 0: none
    };
    enum class LtcFault { None, BadSum, Silence };

    std::map<int, Port> ports;               // by COM number
    std::multimap<int, int> ctsFromDtr;      // source's DTR -> target's CTS
    LtcFault ltcFault = LtcFault::None;

    // The wiring, or nullopt with `error` saying which line is wrong and why.
    static std::optional<SerialCardWiring> Parse(const std::string& text, std::string& error);
    static std::optional<SerialCardWiring> Load(const std::string& path, std::string& error);
};

}  // namespace korvane::testkit
