#pragma once
// One line of console-sim's standard input: the operator's hands on the simulated desk, read and
// checked before anything reaches the simulator (panel = ID and type, as numbers):
//   press <id> <type> <strip> <button>     release <id> <type> <strip> <button>
//   fader <id> <type> <fader> <position>   touch <id> <strip> on|off
//   init <id> <type> <strip> <fader position> <switch bits>
//   calibrate <id> <type> <result> <value>...
//   commands <id> <type> <sub-type> full|single <byte>...   (a commands message, 0x73)
//   firewire <id> <cSR> <cSC> <Locked> <FWConn> <SlavePr> <MADIPr> <MADIConn>   (an AES/FireWire
//       panel's status from its next poll on)
//   reply <id> <type> <command> [ch=<byte 2>] <byte>...   (any generic reply, 0x74: the DAW meter
//       key is "reply 9 7 32"; byte 2 is the panel's ID unless ch= names a channel or path)
//   knob <id> <type> <knob> <action> [<speed>]   (0x69: action 3 up, 2 down, 1/0 its push key)
//   pot <id> <type> <channel> <pot> <value>      (a pot turned in recall, 0x79)
//   show <id> <type>
// Numbers are decimal, 0x hexadecimal or 0 octal. Every value is checked against its range, so a
// number too large for its byte never reaches the panel as another one.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/console/PanelMessage.h"
#include "testkit/console/PanelView.h"

namespace korvane::testkit {

class ConsoleSimulator;

// What is wrong with a command line, as the answer "error: <what>" says it.
class ConsoleSimCommandError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct ConsoleSimCommand {
    enum class Kind { None, Press, Release, Fader, Touch, Init, Calibrate, Commands, FireWire, Reply, Knob, Pot, Show };

    static constexpr int kMaxPosition = 4095;

    Kind kind = Kind::None;  // None: an empty line, which gets no answer
    PanelAddress panel;
    int strip = 0;     // press, release, touch, init: 0-7; fader: the fader 0-7
    int button = 0;    // press, release: 0-255
    int position = 0;  // fader: 0-4095; init: the 16-bit fader position, -32768 to 65535
    bool touched = false;
    std::uint32_t switchBits = 0;
    int result = 0;  // calibrate: 0-255
    std::vector<std::uint16_t> values;  // calibrate: 0-65535 each (the simulator refuses more than a reply holds)
    // commands: the sub-type 0-255, the single-value form, the bytes 0-255 each (at most 58);
    // firewire: the seven status bytes.
    // reply: the command in subType, the data in bytes, byte 2 in channel when given;
    // knob: the knob in button, the action in result, the speed in position (default 1);
    // pot: the channel in channel, the pot in button, the value in position.
    int subType = 0;
    bool single = false;
    std::vector<std::uint8_t> bytes;
    int channel = -1;

    bool operator==(const ConsoleSimCommand&) const = default;

    // Throws ConsoleSimCommandError naming what is wrong.
    static ConsoleSimCommand parse(std::string_view line);
    // Does it on the simulator and gives the answer line: "ok", the show line, or nothing for an
    // empty line. Throws std::invalid_argument when the desk has no such panel.
    std::string run(ConsoleSimulator& simulator) const;
};

// The show line: lamps, display, faders, button lamps, DAW mode, generic commands, the multi-strip
// updates, the small faders and the DAW meters' levels (a Meters panel; -1 for none yet).
std::string ShowLine(const PanelView& view);

// One line in, one answer out ("error: <why>" for a refused line); nothing for an empty line.
std::string AnswerCommand(ConsoleSimulator& simulator, std::string_view line);

}  // namespace korvane::testkit
