/*
 * Turns a line of text into a checked ConsoleSimCommand and carries it out on a ConsoleSimulator.
 * AnswerCommand drives both halves: parse splits the line, checks the word count and converts each
 * number within its range, then run passes the stored fields to the matching simulator call. Since
 * parse finishes before run starts, a line it refuses changes nothing on the desk. Several fields
 * serve more than one kind, so parse and run must agree on what each carries.
 */
#include "testkit/console/ConsoleSimCommand.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <sstream>

#include "common/names/PanelNames.h"
#include "testkit/console/ConsoleSimulator.h"

namespace korvane::testkit {

namespace {

using Kind = ConsoleSimCommand::Kind;

// Carriage return counts as space, so a line that ended in CR LF gives no stray last word. Blank
// text gives an empty list, which parse takes as Kind::None.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (at < line.size()) {
        while (at < line.size() && space(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !space(line[at])) ++at;
        if (at > start) words.emplace_back(line.substr(start, at - start));
    }
    return words;
}

// A number in [low, high]: decimal, 0x hexadecimal or 0 octal, with an optional sign.
long long Number(const std::string& word, const char* what, long long low, long long high) {
    std::string_view text = word;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The prefix sets the base once the sign is gone: 0x1F is 31, 010 is 8 and a lone 0 stays
    // decimal. A bare 0x is too short for this test and falls to octal, where x is no digit, so it
    // is refused; so is 08.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // from_chars stops at the first character it can't use, so without the end test 12abc would
    // pass as 12. An overflowing number still consumes its digits and goes on to the range error
    // below. Empty text comes from a lone sign or from ch= with nothing after it.
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size())
        throw ConsoleSimCommandError("not a number: " + word);
    const std::string range = std::string(what) + " " + word + " is not " + std::to_string(low) + "-" +
                              std::to_string(high);
    // The cap comes before the cast, so the magnitude fits a signed long long and can be negated.
    if (error == std::errc::result_out_of_range || magnitude > (1ULL << 62)) throw ConsoleSimCommandError(range);
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < low || value > high) throw ConsoleSimCommandError(range);
    return value;
}

int Int(const std::string& word, const char* what, int low, int high) {
    return static_cast<int>(Number(word, what, low, high));
}

PanelAddress PanelOf(const std::string& id, const std::string& type) {
    // The desk's grid: a panel outside it is no panel (and 255 would match any).
    return PanelAddress{static_cast<std::uint8_t>(Int(id, "panel ID", 0, static_cast<int>(ChannelRangeNames.size()) - 1)),
                        static_cast<std::uint8_t>(Int(type, "panel type", 0, static_cast<int>(PanelTypeNames.size()) - 1))};
}

}  // namespace

ConsoleSimCommand ConsoleSimCommand::parse(std::string_view line) {
    const std::vector<std::string> w = Words(line);
    ConsoleSimCommand c;
    if (w.empty()) return c;
    // n counts the command word itself, so need(5) reports 4 arguments. It has to run before a
    // branch reads w[1] and up, since indexing the vector isn't bounds-checked.
    const auto need = [&](std::size_t n) {
        if (w.size() != n) throw ConsoleSimCommandError(w[0] + " takes " + std::to_string(n - 1) + " arguments");
    };
    if (w[0] == "press" || w[0] == "release") {
        need(5);
        c.kind = w[0] == "press" ? Kind::Press : Kind::Release;
        c.panel = PanelOf(w[1], w[2]);
        c.strip = Int(w[3], "strip", 0, 7);
        c.button = Int(w[4], "button", 0, 255);
    } else if (w[0] == "fader") {
        need(5);
        c.kind = Kind::Fader;
        c.panel = PanelOf(w[1], w[2]);
        c.strip = Int(w[3], "fader", 0, 7);
        // A position past 4095 is an error here, while moveFader called directly clamps it.
        c.position = Int(w[4], "position", 0, kMaxPosition);
    } else if (w[0] == "touch") {
        need(4);
        c.kind = Kind::Touch;
        c.panel = PanelOf(w[1], "0");
        c.strip = Int(w[2], "strip", 0, 7);
        if (w[3] != "on" && w[3] != "off") throw ConsoleSimCommandError("touch is on or off, not " + w[3]);
        c.touched = w[3] == "on";
    } else if (w[0] == "init") {
        need(6);
        c.kind = Kind::Init;
        c.panel = PanelOf(w[1], w[2]);
        c.strip = Int(w[3], "strip", 0, 7);
        // Signed and unsigned spellings of the same 16 bits are both taken: -1 and 65535 reach the
        // panel as the same bytes, FF FF.
        c.position = Int(w[4], "fader position", -32768, 65535);
        // Read through Number, because the upper half of the 32-bit range doesn't fit the int that
        // Int returns.
        c.switchBits = static_cast<std::uint32_t>(Number(w[5], "switch bits", 0, 0xFFFFFFFFLL));
    } else if (w[0] == "calibrate") {
        if (w.size() < 4) throw ConsoleSimCommandError("calibrate takes a panel, a result and values");
        c.kind = Kind::Calibrate;
        c.panel = PanelOf(w[1], w[2]);
        c.result = Int(w[3], "result", 0, 255);
        // The number of values isn't limited here; sendCalibrationResult checks it when the
        // command runs.
        for (std::size_t i = 4; i < w.size(); ++i)
            c.values.push_back(static_cast<std::uint16_t>(Int(w[i], "value", 0, 65535)));
    } else if (w[0] == "commands") {
        if (w.size() < 5) throw ConsoleSimCommandError("commands takes a panel, a sub-type, full or single and bytes");
        c.kind = Kind::Commands;
        c.panel = PanelOf(w[1], w[2]);
        c.subType = Int(w[3], "sub-type", 0, 255);
        if (w[4] != "full" && w[4] != "single") throw ConsoleSimCommandError("commands are full or single, not " + w[4]);
        c.single = w[4] == "single";
        // The unsigned subtraction can't wrap, because fewer than 5 words were refused above.
        // reportCommands applies the same limit when the command runs.
        if (w.size() - 5 > PanelMessage::kMaxSize - 6) throw ConsoleSimCommandError("too many commands bytes");
        for (std::size_t i = 5; i < w.size(); ++i) c.bytes.push_back(static_cast<std::uint8_t>(Int(w[i], "byte", 0, 255)));
    } else if (w[0] == "firewire") {
        // Nine words are the command, the ID and seven status bytes. run copies those bytes into a
        // fixed array without a bound of its own and relies on this count.
        need(9);
        c.kind = Kind::FireWire;
        c.panel = PanelOf(w[1], "11");
        for (std::size_t i = 2; i < w.size(); ++i) c.bytes.push_back(static_cast<std::uint8_t>(Int(w[i], "status", 0, 255)));
    } else if (w[0] == "reply") {
        if (w.size() < 4) throw ConsoleSimCommandError("reply takes a panel, a command and bytes");
        c.kind = Kind::Reply;
        c.panel = PanelOf(w[1], w[2]);
        c.subType = Int(w[3], "command", 0, 255);
        std::size_t at = 4;
        // ch= is looked for only right after the command, and at then moves past it, so the size
        // check and the loop below count data bytes alone. A ch= further on is read as a byte and
        // refused.
        if (at < w.size() && w[at].rfind("ch=", 0) == 0) c.channel = Int(w[at++].substr(3), "channel", 0, 255);
        if (w.size() - at > PanelMessage::kMaxSize - 6) throw ConsoleSimCommandError("too many reply bytes");
        for (; at < w.size(); ++at) c.bytes.push_back(static_cast<std::uint8_t>(Int(w[at], "byte", 0, 255)));
    } else if (w[0] == "knob") {
        if (w.size() != 5 && w.size() != 6) throw ConsoleSimCommandError("knob takes a panel, a knob, an action and a speed");
        c.kind = Kind::Knob;
        c.panel = PanelOf(w[1], w[2]);
        c.button = Int(w[3], "knob", 0, 255);
        c.result = Int(w[4], "action", 0, 3);
        c.position = w.size() == 6 ? Int(w[5], "speed", 0, 15) : 1;
    } else if (w[0] == "pot") {
        need(6);
        c.kind = Kind::Pot;
        c.panel = PanelOf(w[1], w[2]);
        c.channel = Int(w[3], "channel", 0, 255);
        c.button = Int(w[4], "pot", 0, 255);
        c.position = Int(w[5], "value", 0, 255);
    } else if (w[0] == "show") {
        need(3);
        c.kind = Kind::Show;
        c.panel = PanelOf(w[1], w[2]);
    } else {
        throw ConsoleSimCommandError("unknown command " + w[0]);
    }
    return c;
}

// Expects fields in the ranges parse keeps, since some are narrowed to a byte without another
// check. Kind::None and Kind::Show return their own text; the other kinds leave the switch and
// answer ok.
std::string ConsoleSimCommand::run(ConsoleSimulator& sim) const {
    switch (kind) {
    case Kind::None:
        return "";
    case Kind::Press:
        sim.pressButton(panel, strip, button);
        break;
    case Kind::Release:
        sim.releaseButton(panel, strip, button);
        break;
    case Kind::Fader:
        sim.moveFader(panel, strip, position);
        break;
    case Kind::Touch:
        sim.touchFader(panel, strip, touched);
        break;
    case Kind::Init:
        sim.sendInitStates(panel, strip, position, switchBits);
        break;
    case Kind::Calibrate:
        sim.sendCalibrationResult(panel, result, values);
        break;
    case Kind::Commands:
        sim.reportCommands(panel, subType, single, bytes);
        break;
    case Kind::FireWire: {
        SimulatedPanelLink::FireWireStatus status{};
        std::copy(bytes.begin(), bytes.end(), status.begin());
        sim.setFireWireStatus(panel, status);
        break;
    }
    case Kind::Reply:
        // A channel of -1 means no ch= was given, and byte 2 then keeps the panel's ID. 0 is a
        // real channel and can't serve as that mark.
        sim.sendGenericReply(panel, subType, bytes,
                             channel >= 0 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(channel)) : std::nullopt);
        break;
    case Kind::Knob:
        sim.turnKnob(panel, button, result, position);
        break;
    case Kind::Pot:
        sim.turnPot(panel, channel, button, static_cast<std::uint8_t>(position));
        break;
    case Kind::Show:
        return ShowLine(sim.view(panel));
    }
    // For a queued event, ok means it was accepted; the panel says it at its next poll.
    return "ok";
}

// Writes name=value parts on one line, with a comma after each list item, the last included, so an
// empty list leaves just its name and the equals sign.
std::string ShowLine(const PanelView& view) {
    std::ostringstream out;
    out << "lamps=";
    for (const auto& [lamp, state] : view.lamps) out << lamp << ":" << state << ",";
    out << " display=\"" << view.display << "\" faders=";
    for (int f : view.faders) out << f << ",";
    out << " buttons=";
    for (const auto& [key, state] : view.buttonLamps) out << key.first << "/" << key.second << ":" << state << ",";
    out << " daw=" << view.dawMode << " generic=";
    for (const auto& [command, data] : view.generic) out << command << "[" << data.size() << "],";
    out << " monitor=";
    for (const auto& [command, data] : view.monitorCommands) out << command << "[" << data.size() << "],";
    // Strip 2 holding the bytes 10 and 255 prints as 2:10.255., in this form. The int conversion
    // is needed because a stream writes a uint8_t as a character.
    const auto entries = [&out](const char* name, const std::map<int, std::vector<std::uint8_t>>& table) {
        out << " " << name << "=";
        for (const auto& [strip, data] : table) {
            out << strip << ":";
            for (std::uint8_t b : data) out << int(b) << ".";
            out << ",";
        }
    };
    entries("routing", view.routing);
    entries("master", view.masterFunctions);
    entries("eq", view.eq);
    entries("dyn", view.dynamics);
    out << " small=";
    for (int f : view.smallFaders) out << f << ",";
    out << " meters=";
    for (int level : view.meters) out << level << ",";
    return out.str();
}

// Catching std::exception covers both a line that parse refuses and a panel that the simulator
// doesn't know.
std::string AnswerCommand(ConsoleSimulator& simulator, std::string_view line) {
    try {
        return ConsoleSimCommand::parse(line).run(simulator);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace korvane::testkit
