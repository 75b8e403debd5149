/*
 * Reads a desk file's text into links, each with its panels, starting from a desk whose links all
 * have default baud rates. parse takes one line at a time: splitWords cuts it up, Settings holds
 * its key=value words, and the finished panel passes through addPanel, the same checked entry that
 * code building a desk by hand uses. The first bad statement ends the reading; its message travels
 * as a StatementError and leaves as a DeskFileError with source and line.
 */
#include "testkit/console/DeskDescription.h"

#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/names/PanelNames.h"
#include "platform/serial/SerialPort.h"

namespace korvane::testkit {

namespace {

constexpr int kPanelIds = 12;
constexpr std::uint32_t kMaxBaud = 4'000'000;  // what a serial port takes

// One statement's words: the keyword, then its arguments as they stood (quotes removed).
std::vector<std::string> splitWords(std::string_view line, std::string& error) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line) {
        // Inside quotes blanks and # are ordinary characters, and there is no escape for the quote
        // itself. A quote may open in the middle of a word: key="a b" becomes the single word
        // key=a b.
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        // A comment starts even in the middle of an unquoted word: id=3#left yields id=3.
        if (c == '#') break;
        // The carriage return counts as a blank, so files with Windows line ends read the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        // Kept apart from the word's content so that an empty pair of quotes still counts as a
        // word.
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else {
            word += c;
        }
    }
    if (quoted) {
        error = "a quote is not closed";
        return {};
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Decimal, 0x hexadecimal or 0b binary; nullopt for anything else.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
    int base = 10;
    // The prefix needs at least one digit after it. A bare 0x is read as decimal, stops at the x
    // and is refused below. A leading zero has no meaning of its own: 010 is ten.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        base = 2;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up, so 12ms is refused, and so is a value too large for 64 bits.
    // A minus sign fails as well, because from_chars takes none for unsigned types.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// A fault in one statement, without its place; parse catches this type alone and adds source and
// line. Errors thrown as other types must be turned into this one first.
class StatementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key=value arguments of one statement, each key once.
class Settings {
public:
    // `first` skips the keyword and any positional words: 2 for a link, whose number stands before
    // its settings, 1 for the others.
    Settings(const std::vector<std::string>& words, std::size_t first, std::string_view statement) {
        for (std::size_t i = first; i < words.size(); ++i) {
            const std::string& word = words[i];
            // The first equals sign splits the word, so a value may contain more of them, and it
            // may be empty. An empty key is refused.
            const auto equals = word.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw StatementError("expected key=value after " + std::string(statement) + ", found " + quote(word));
            }
            const std::string key = word.substr(0, equals);
            if (!m_values.emplace(key, word.substr(equals + 1)).second) {
                throw StatementError(key + "= is given twice");
            }
        }
    }

    // Every key must have been taken by now.
    void rejectUnknown(std::string_view statement) const {
        // Works from the keys that take has seen, so it must run after the last read of the
        // statement; a key read later would be reported as unknown.
        for (const auto& [key, value] : m_values) {
            if (!m_taken.contains(key)) {
                throw StatementError("unknown setting " + quote(key) + " for " + std::string(statement));
            }
        }
    }

    // Marks the key as known even when it is absent, which does no harm as rejectUnknown looks
    // only at keys that were given.
    std::optional<std::string> take(const std::string& key) {
        m_taken.insert(key);
        const auto it = m_values.find(key);
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }

    // Absent gives nullopt, so the caller keeps its default, while a present but bad value throws.
    // Both bounds are included, and callers rely on them when they narrow the result to a byte or
    // an int.
    std::optional<std::uint64_t> number(const std::string& key, std::uint64_t low, std::uint64_t high) {
        const auto text = take(key);
        if (!text) return std::nullopt;
        const auto value = parseNumber(*text);
        if (!value) throw StatementError(key + "=" + quote(*text) + " is not a number");
        if (*value < low || *value > high) {
            throw StatementError(key + "=" + *text + " is out of range " + std::to_string(low) + ".." +
                                 std::to_string(high));
        }
        return value;
    }

    std::optional<bool> yesNo(const std::string& key) {
        const auto text = take(key);
        if (!text) return std::nullopt;
        if (*text == "yes") return true;
        if (*text == "no") return false;
        throw StatementError(key + "= takes yes or no, not " + quote(*text));
    }

private:
    std::map<std::string, std::string> m_values;
    std::set<std::string> m_taken;
};

// A number, or a name of the table (the names as the logs write them).
template <typename Table>
std::optional<std::uint8_t> codeOrName(std::string_view text, const Table& names, int count) {
    // A number wins over a name, and one outside the table is refused without trying the names.
    // Names must match exactly, including case.
    if (const auto value = parseNumber(text)) {
        if (*value < static_cast<std::uint64_t>(count)) return static_cast<std::uint8_t>(*value);
        return std::nullopt;
    }
    for (int code = 0; code < count; ++code) {
        if (names[code] == text) return static_cast<std::uint8_t>(code);
    }
    return std::nullopt;
}

// Throws std::invalid_argument, since addPanel can also be called without a file. The checks read
// the link but do not change it.
void checkPanel(const DeskLink& link, const DeskPanel& panel) {
    if (panel.address.id >= kPanelIds) {
        throw std::invalid_argument("panel ID " + std::to_string(panel.address.id) + " is not 0 to 11");
    }
    if (panel.address.type >= PanelTypeNames.size()) {
        throw std::invalid_argument("panel type " + std::to_string(panel.address.type) + " is not 0 to 14");
    }
    // No baud is valid. This repeats the range parse applies to baud=, for panels built in code.
    if (panel.baud && (*panel.baud == 0 || *panel.baud > kMaxBaud)) {
        throw std::invalid_argument("baud " + std::to_string(*panel.baud) + " is out of range 1..4000000");
    }
    // An address is unique within its link only, so the same ID and type may appear on another
    // link. The line is named only when the earlier panel came from a file.
    if (const DeskPanel* other = link.find(panel.address)) {
        std::string where = other->line > 0 ? " (line " + std::to_string(other->line) + ")" : "";
        throw std::invalid_argument("panel " + panel.address.toString() + " is on link " +
                                    std::to_string(link.number) + " already" + where);
    }
}

}  // namespace

// The pointer points into the panels vector, so adding a panel to the link may invalidate it.
const DeskPanel* DeskLink::find(PanelAddress address) const {
    for (const DeskPanel& panel : panels) {
        if (panel.address == address) return &panel;
    }
    return nullptr;
}

// The what() text reads source:line: message, while the line and the bare message are kept
// separately for callers that want them apart.
DeskFileError::DeskFileError(std::string_view source, int line, const std::string& message)
    : std::runtime_error(std::string(source) + ":" + std::to_string(line) + ": " + message),
      m_line(line),
      m_message(message) {}

// Every link exists from the start, whether or not a file describes it, so a converter can be
// placed without a link statement.
DeskDescription::DeskDescription() {
    for (int n = 0; n < LinkPorts::kLinkCount; ++n) {
        DeskLink& link = m_links[static_cast<std::size_t>(n)];
        link.number = n;
        link.baud = LinkPorts::defaultBaud(n);
    }
}

const DeskLink& DeskDescription::link(int number) const {
    LinkPorts::name(number);  // range check
    return m_links[static_cast<std::size_t>(number)];
}

DeskLink& DeskDescription::link(int number) {
    // Called for its range check alone, before the number is used as an index; the name is
    // dropped.
    LinkPorts::name(number);
    return m_links[static_cast<std::size_t>(number)];
}

// Checked before the push, so a refused panel leaves the link as it was.
void DeskDescription::addPanel(int number, const DeskPanel& panel) {
    DeskLink& target = link(number);
    checkPanel(target, panel);
    target.panels.push_back(panel);
}

std::size_t DeskDescription::panelCount() const {
    std::size_t count = 0;
    for (const DeskLink& link : m_links) count += link.panels.size();
    return count;
}

DeskDescription DeskDescription::parse(std::string_view text, std::string_view source) {
    DeskDescription desk;
    std::array<int, LinkPorts::kLinkCount> declaredOn{};  // line of each link's statement
    // The link that panel statements go to; -1 until the first link statement.
    int current = -1;
    int lineNumber = 0;
    std::size_t start = 0;
    // With <= the text after the last newline is read as a line too, even if empty. For "a\n" the
    // second round starts at 2, the size, sees an empty line and moves start to 3, which ends the
    // loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        try {
            std::string error;
            const std::vector<std::string> words = splitWords(line, error);
            if (!error.empty()) throw StatementError(error);
            if (words.empty()) continue;
            if (words[0] == "link") {
                const auto number = words.size() > 1 ? parseNumber(words[1]) : std::nullopt;
                // Tested before the value is, so words[1] exists in the message below. A setting
                // in the number's place, as in link baud=9600, gets this clearer message.
                if (words.size() < 2 || words[1].find('=') != std::string::npos) {
                    throw StatementError("link needs its number (0 to 14)");
                }
                if (!number || *number >= static_cast<std::uint64_t>(LinkPorts::kLinkCount)) {
                    throw StatementError("link number " + quote(words[1]) + " is not 0 to 14");
                }
                current = static_cast<int>(*number);
                int& declared = declaredOn[static_cast<std::size_t>(current)];
                // Line numbers start at 1, so 0 means that the link has not been described.
                if (declared != 0) {
                    throw StatementError("link " + std::to_string(current) + " is described already on line " +
                                         std::to_string(declared));
                }
                declared = lineNumber;
                Settings settings(words, 2, "a link");
                DeskLink& link = desk.link(current);
                if (const auto baud = settings.number("baud", 1, kMaxBaud)) link.baud = static_cast<std::uint32_t>(*baud);
                if (const auto com = settings.number("com", platform::SerialPort::kFirstCom,
                                                     platform::SerialPort::kLastCom)) {
                    link.com = static_cast<int>(*com);
                }
                settings.rejectUnknown("a link");
            } else if (words[0] == "panel") {
                if (current < 0) throw StatementError("a panel comes before any link");
                Settings settings(words, 1, "a panel");
                DeskPanel panel;
                panel.line = lineNumber;
                // ID and type are taken as text because each may be a number or a name, which
                // number() would refuse.
                const auto id = settings.take("id");
                const auto type = settings.take("type");
                if (!id) throw StatementError("a panel needs id=");
                if (!type) throw StatementError("a panel needs type=");
                const auto idCode = codeOrName(*id, ChannelRangeNames, kPanelIds);
                if (!idCode) throw StatementError("unknown panel ID " + quote(*id) + " (0 to 11 or a group name)");
                const auto typeCode = codeOrName(*type, PanelTypeNames, static_cast<int>(PanelTypeNames.size()));
                if (!typeCode) throw StatementError("unknown panel type " + quote(*type) + " (0 to 14 or a type name)");
                panel.address = {*idCode, *typeCode};
                // Overwrites the field only if the key was given, so the defaults of DeskPanel
                // stand otherwise.
                const auto byte = [&](const char* key, std::uint8_t& field) {
                    if (const auto value = settings.number(key, 0, 255)) field = static_cast<std::uint8_t>(*value);
                };
                byte("mode", panel.mode);
                byte("present", panel.presentBits);
                byte("master", panel.masterBitmap);
                byte("slave", panel.slaveBits);
                if (const auto baud = settings.number("baud", 1, kMaxBaud)) panel.baud = static_cast<std::uint32_t>(*baud);
                if (const auto firstBoot = settings.yesNo("firstboot")) panel.firstBoot = *firstBoot;
                if (const auto dynamicsPoll = settings.yesNo("dynpoll")) panel.dynamicsPoll = *dynamicsPoll;
                settings.rejectUnknown("a panel");
                // invalid_argument is a logic_error and would slip past the outer catch, so it is
                // turned into a StatementError to gain its source and line.
                try {
                    desk.addPanel(current, panel);
                } catch (const std::invalid_argument& e) {
                    throw StatementError(e.what());
                }
            } else if (words[0] == "converter") {
                // A converter card: an AES/FireWire panel on the converter link.
                Settings settings(words, 1, "a converter");
                DeskPanel panel;
                panel.line = lineNumber;
                // Plain numbers only, unlike a panel's ID. The range is narrower than a panel's as
                // well: 0 to 4, not 0 to 11.
                const auto id = settings.number("id", 0, ConverterCard::kLastId);
                if (!id) throw StatementError("a converter needs id= (0 to 4)");
                panel.address = {static_cast<std::uint8_t>(*id), ConverterCard::kPanelType};
                ConverterCard card;
                // The range is only a first sieve; the table decides. 48000 gives index 1, while
                // 44000 is in range but refused below. Without rate= the card stays at index 0,
                // which is 44100.
                if (const auto rate = settings.number("rate", 0, 192000)) {
                    const auto index = ConverterCard::rateIndexOf(*rate);
                    if (!index) throw StatementError("rate=" + std::to_string(*rate) + " is not a converter rate (44100 ... 192000)");
                    card.rateIndex = *index;
                }
                if (const auto locked = settings.yesNo("lock")) card.locked = *locked;
                if (const auto system = settings.take("system")) {
                    if (*system != "firewire" && *system != "madi") {
                        throw StatementError("system= takes firewire or madi, not " + quote(*system));
                    }
                    // The two systems exclude each other, so one flag holds both: firewire stores
                    // false, which is also the default.
                    card.madi = *system == "madi";
                }
                if (const auto slave = settings.yesNo("slaveboard")) card.slaveBoard = *slave;
                if (const auto rx = settings.number("madirx", 0, 3)) card.madiReceive = static_cast<std::uint8_t>(*rx);
                settings.rejectUnknown("a converter");
                // Set only once all settings are accepted; it tells a converter from a plain panel
                // of the same type.
                panel.converter = card;
                try {
                    // Goes to the fixed converter link and leaves `current` alone, so a panel
                    // statement after it still belongs to the last link described. The address
                    // check applies here too: a second converter with the same ID is refused.
                    desk.addPanel(ConverterCard::kLink, panel);
                } catch (const std::invalid_argument& e) {
                    throw StatementError(e.what());
                }
            } else {
                throw StatementError("unknown statement " + quote(words[0]) + " (expected link or panel)");
            }
        } catch (const StatementError& e) {
            throw DeskFileError(source, lineNumber, e.what());
        }
    }
    return desk;
}

DeskDescription DeskDescription::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw DeskFileError(file.string(), 0, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    // Checked after the copy, because a file that opens can still fail while it is being read.
    if (in.bad()) throw DeskFileError(file.string(), 0, "cannot be read");
    return parse(text.str(), file.string());
}

}  // namespace korvane::testkit
