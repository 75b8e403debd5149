/*
 * Turns the text description of a card's cabling into a SerialCardWiring. Parse takes one item per
 * line, fills the port map and the CTS links as it goes, and stops at the first fault with an
 * empty result and a message in error. CTS links are checked against the ports only after the last
 * line. Load reads a whole file and hands its text to Parse.
 */
#include "testkit/serialcard/SerialCardWiring.h"

#include <fstream>
#include <sstream>

#include "platform/serial/SerialPort.h"

namespace korvane::testkit {

namespace {

// Takes decimal digits only. The limit of three characters keeps the value at 999 or less, so the
// sum cannot overflow before the range check; leading zeros are accepted, so 007 reads as 7.
std::optional<int> ComOf(const std::string& word) {
    if (word.empty() || word.size() > 3) return std::nullopt;
    int value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < platform::SerialPort::kFirstCom || value > platform::SerialPort::kLastCom) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SerialCardWiring> SerialCardWiring::Parse(const std::string& text, std::string& error) {
    SerialCardWiring wiring;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    const auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        // A line holding only a comment becomes empty and is skipped, but it has been counted, so
        // error messages keep the file's own numbering.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        if (words.empty()) continue;
        const std::string& item = words[0];
        std::vector<int> coms;
        // Appends the ports in the order asked for, so coms[0] is the first one named. A position
        // past the end of the line counts as a bad port.
        const auto takePorts = [&](std::vector<std::size_t> at) -> bool {
            for (const std::size_t i : at) {
                const auto com = i < words.size() ? ComOf(words[i]) : std::nullopt;
                if (!com) return false;
                coms.push_back(*com);
            }
            return true;
        };
        // emplace leaves an existing entry alone and reports false, which is how a port wired
        // twice is found.
        const auto place = [&](int com, Port port) -> bool {
            return wiring.ports.emplace(com, port).second;
        };
        if (item == "pair" || item == "cut") {
            // coms is read only after takePorts has succeeded, so both entries exist by then.
            if (words.size() != 3 || !takePorts({1, 2}) || coms[0] == coms[1]) return fail("expected: " + item + " A B");
            const Role role = item == "pair" ? Role::PairEnd : Role::CutPairEnd;
            // Each end stores the other as its partner: "pair 3 4" gives port 3 partner 4 and port
            // 4 partner 3.
            if (!place(coms[0], {role, coms[1], 0}) || !place(coms[1], {role, coms[0], 0})) {
                return fail("a port is wired twice");
            }
        } else if (item == "loop" || item == "open" || item == "ltc" || item == "midi") {
            if (words.size() != 2 || !takePorts({1})) return fail("expected: " + item + " P");
            const Role role = item == "loop" ? Role::Loop : item == "open" ? Role::Open : item == "ltc" ? Role::Ltc : Role::Midi;
            if (role == Role::Ltc) {
                for (const auto& [com, port] : wiring.ports) {
                    if (port.role == Role::Ltc) return fail("one LTC reader box per card");
                }
            }
            if (!place(coms[0], {role, 0, 0})) return fail("a port is wired twice");
        } else if (item == "cts") {
            if (words.size() != 4 || words[2] != "from" || !takePorts({1, 3})) return fail("expected: cts T from S");
            // Keyed by the source, though the text names the target first: "cts 3 from 5" stores 5
            // to 3. The ports may be wired further down.
            wiring.ctsFromDtr.emplace(coms[1], coms[0]);
        } else if (item == "corrupt") {
            if (words.size() != 3 || !takePorts({1})) return fail("expected: corrupt P N");
            std::uint64_t n = 0;
            for (const char c : words[2]) {
                // The limit is tested before the multiplication, so n can end slightly above ten
                // thousand million, which fits easily in 64 bits.
                if (c < '0' || c > '9' || n > 1'000'000'000) return fail("expected a byte number from 1");
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (n == 0) return fail("expected a byte number from 1");
            // Unlike cts, this item must follow the line that wires its port, because it changes
            // the stored entry. A second corrupt line for the port replaces the first.
            auto found = wiring.ports.find(coms[0]);
            if (found == wiring.ports.end()) return fail("corrupt names a port not wired above");
            found->second.corruptByte = n;
        } else if (item == "ltc-fault") {
            if (words.size() != 2 || (words[1] != "bad-sum" && words[1] != "silence")) {
                return fail("expected: ltc-fault bad-sum|silence");
            }
            // Accepted with or without an ltc port; if the item is repeated, the last one counts.
            wiring.ltcFault = words[1] == "bad-sum" ? LtcFault::BadSum : LtcFault::Silence;
        } else {
            return fail("unknown item \"" + item + "\"");
        }
    }
    // A CTS link needs both ends on the card.
    for (const auto& [source, target] : wiring.ctsFromDtr) {
        if (!wiring.ports.contains(source) || !wiring.ports.contains(target)) {
            error = "cts " + std::to_string(target) + " from " + std::to_string(source) + ": both ports must be wired";
            return std::nullopt;
        }
    }
    return wiring;
}

// An unreadable file gives an error with its path, while faults in the text give Parse's message
// with the line number.
std::optional<SerialCardWiring> SerialCardWiring::Load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

}  // namespace korvane::testkit
