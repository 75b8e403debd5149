/*
 * Builds console messages byte by byte, reads a fader position back out of one, and prints them
 * for traces. The builders lay out the data of their type and hand it to make(), which puts the
 * four header bytes in front and refuses data that would take the message past 64 bytes. The
 * constructor applies the same limit to raw bytes. describe() reads through accessors that give 0
 * past the end.
 */
#include "testkit/console/PanelMessage.h"

#include <bit>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "common/names/PanelNames.h"

namespace korvane::testkit {

// The positions are packed: only strips whose bit is set have an entry, so a strip's place is the
// number of set bits below its own. With bits 0x15 (strips 0, 2 and 4), strip 4 has index 2 and
// its position starts at byte 6 + 2 * 2 = 10. The strip must not be negative, since it is a shift
// count.
std::optional<int> FaderPosition(std::span<const std::uint8_t> b, int strip) {
    constexpr std::uint8_t kFadersType = 0;
    // The size test has to come first, as the tests after it index the span directly.
    if (b.size() < 6 || b[1] != 0x02 || b[2] != 0 || b[3] != kFadersType || b[5] != 2) return std::nullopt;
    const std::uint8_t bits = b[4];
    if ((bits >> strip & 1) == 0) return std::nullopt;
    std::size_t index = 0;
    for (int i = 0; i < strip; ++i) index += bits >> i & 1;
    const std::size_t at = 6 + 2 * index;
    // The bits may announce more positions than the message carries; a strip whose two bytes are
    // not both there counts as absent.
    if (at + 2 > b.size()) return std::nullopt;
    // Low byte first and signed: FF 0F gives 4095, FF FF gives -1.
    return static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
}

namespace {

struct TypeName {
    std::uint8_t type;
    std::string_view name;
};

// The names the traces give the types; the others show as their number.
constexpr TypeName kTypeNames[] = {
    {0x00, "poll"},
    {0x01, "READ_ID"},
    {0x02, "fader positions"},
    {0x03, "lamp"},
    {0x04, "firmware start"},
    {0x05, "firmware data"},
    {0x06, "firmware end"},
    {0x0B, "display text"},
    {0x0C, "DAW mode"},
    {0x0D, "generic command"},
    {0x0E, "monitor command"},
    {0x0F, "routing"},
    {0x10, "master functions"},
    {0x12, "EQ update"},
    {0x15, "link timing"},
    {0x16, "muxer command"},
    {0x17, "snapshot"},
    {0x18, "flash"},
    {0x1B, "dynamics update"},
    {0x1E, "button states"},
    {0x20, "external monitor states"},
    {0x21, "audio calibration"},
    {0x64, "poll answer"},
    {0x65, "end of stream"},
    {0x66, "CC_READ_ID"},
    {0x67, "CC_BUTTON"},
    {0x68, "CC_FADER"},
    {0x69, "CC_DAW_NOB"},
    {0x6A, "cc_fw_download_start"},
    {0x6B, "cc_fw_download"},
    {0x6C, "cc_fw_download_end"},
    {0x6D, "cc_fw_download_error"},
    {0x71, "CC_ERROR"},
    {0x72, "CC_DEBUG_TEXT"},
    {0x73, "commands"},
    {0x74, "generic reply"},
    {0x77, "snapshot data"},
    {0x79, "single recall"},
    {0x7A, "cc_init_states"},
    {0x7B, "cc_firewire_audio"},
};

std::string number(unsigned value) { return std::to_string(value); }

// Two digits and the terminating zero fill the three characters exactly.
std::string hex(std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

}  // namespace

std::string PanelAddress::toString() const {
    const auto idName = ChannelRangeNames.find(id);
    const auto typeName = PanelTypeNames.find(type);
    std::string text = id == kAll ? "all" : idName ? std::string(*idName) : number(id);
    text += '/';
    text += type == kAll ? "all" : typeName ? std::string(*typeName) : number(type);
    return text;
}

PanelMessage::PanelMessage(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {
    if (m_bytes.size() > kMaxSize) {
        throw std::length_error("a console message holds at most 64 bytes, not " + number(m_bytes.size()));
    }
}

PanelMessage PanelMessage::make(std::uint8_t type, PanelAddress panel, std::span<const std::uint8_t> data) {
    // Checked before byte 0 is computed, so the length always fits its one byte: 60 data bytes
    // give 64, 61 throw.
    if (kHeaderSize + data.size() > kMaxSize) {
        throw std::length_error("a console message holds at most 60 data bytes, not " + number(data.size()));
    }
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(kHeaderSize + data.size()), type, panel.id, panel.type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return PanelMessage(std::move(bytes));
}

PanelMessage PanelMessage::poll(PanelAddress panel) { return make(PanelMessageType::Poll, panel); }

PanelMessage PanelMessage::readId(PanelAddress panel) { return make(PanelMessageType::ReadId, panel); }

PanelMessage PanelMessage::genericCommand(PanelAddress panel, std::uint8_t command,
                                          std::span<const std::uint8_t> data) {
    // The command and length bytes count as data for make(), which leaves 58 bytes for the caller;
    // with 59 the body has 61 and make() throws.
    std::vector<std::uint8_t> body{command, static_cast<std::uint8_t>(data.size())};
    body.insert(body.end(), data.begin(), data.end());
    return make(PanelMessageType::GenericCommand, panel, body);
}

PanelMessage PanelMessage::readIdReply(PanelAddress panel, std::uint8_t mode, std::uint8_t presentBits,
                                       std::uint8_t masterBitmap, std::uint8_t slaveBits) {
    const std::uint8_t body[] = {mode, presentBits, masterBitmap, slaveBits};
    return make(PanelMessageType::ReadIdReply, panel, body);
}

PanelMessage PanelMessage::endOfStream(PanelAddress panel) { return make(PanelMessageType::EndOfStream, panel); }

PanelMessage PanelMessage::pollAnswer(PanelAddress panel, std::uint8_t slaveMode) {
    const std::uint8_t body[] = {slaveMode};
    return make(PanelMessageType::PollAnswer, panel, body);
}

PanelMessage PanelMessage::genericReply(PanelAddress panel, std::uint8_t command,
                                        std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> body{command, static_cast<std::uint8_t>(data.size())};
    body.insert(body.end(), data.begin(), data.end());
    return make(PanelMessageType::GenericReply, panel, body);
}

// The path travels in the header's ID byte, so panel() of the finished message gives the path
// there.
PanelMessage PanelMessage::button(std::uint8_t path, std::uint8_t panelType, std::uint8_t button, bool pressed) {
    const std::uint8_t body[] = {button, static_cast<std::uint8_t>(pressed ? 1 : 0)};
    return make(PanelMessageType::Button, {path, panelType}, body);
}

PanelMessage PanelMessage::fader(PanelAddress panel, std::uint8_t mask, std::span<const std::uint16_t> positions) {
    // This also bounds the loop below: a mask has at most eight set bits, so the last index
    // written is 3 + 2 * 7 = 17, the end of the 18-byte body.
    if (static_cast<std::size_t>(std::popcount(mask)) != positions.size()) {
        throw std::invalid_argument("a fader message carries one position per set bit of its mask");
    }
    // Byte 5 is unused; the positions take bytes 6 to 21 whatever their count.
    std::vector<std::uint8_t> body(18, 0);
    body[0] = mask;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Low byte first, so 4095 goes out as FF 0F.
        body[2 + 2 * i] = static_cast<std::uint8_t>(positions[i] & 0xFF);
        body[3 + 2 * i] = static_cast<std::uint8_t>(positions[i] >> 8);
    }
    return make(PanelMessageType::Fader, panel, body);
}

std::string PanelMessage::describe() const {
    // Without a whole header there is no type or panel to name, so only the bytes are shown; an
    // empty message gives "short message []".
    if (m_bytes.size() < kHeaderSize) {
        std::string text = "short message [";
        for (std::size_t i = 0; i < m_bytes.size(); ++i) text += (i ? " " : "") + hex(m_bytes[i]);
        return text + "]";
    }
    std::string text;
    for (const TypeName& name : kTypeNames) {
        if (name.type == type()) text = name.name;
    }
    // Still empty means that the table has no entry for the type.
    if (text.empty()) text = "type 0x" + hex(type());
    if (type() == PanelMessageType::GenericCommand || type() == PanelMessageType::GenericReply) {
        text += " " + number(at(4));
    }
    text += " " + panel().toString() + " [";
    for (std::size_t i = 0; i < m_bytes.size(); ++i) text += (i ? " " : "") + hex(m_bytes[i]);
    return text + "]";
}

}  // namespace korvane::testkit
