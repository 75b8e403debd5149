/*
 * Builds and grows the panel message and turns its codes into text for traces. Every change of
 * length is checked against the 64-byte store first and throws before a byte or the length is
 * touched, so a refused call leaves the message as it was. The integer writers split a value into
 * bytes, lowest first, and add them in one step. The header constructor leaves byte 0 at zero; a
 * framed send writes the length there later.
 */
#include "deskengine/panellink/ConsoleMessage.h"

#include <cstdio>
#include <stdexcept>

#include "common/names/PanelNames.h"

namespace korvane {

namespace {

// The text is a view on a string literal, so the table owns no memory.
struct TypeName {
    std::uint8_t type;
    std::string_view name;
};

// A new message type needs a row here, or its traces read "unknown". The order of the rows does
// not matter while each code appears once.
constexpr TypeName kTypeNames[] = {
    {ConsoleMessageType::Poll, "poll"},
    {ConsoleMessageType::ReadId, "READ_ID"},
    {ConsoleMessageType::FaderPositions, "fader positions"},
    {ConsoleMessageType::Lamp, "lamp"},
    {ConsoleMessageType::FirmwareStart, "cd_fw_download_start"},
    {ConsoleMessageType::FirmwareData, "firmware data"},
    {ConsoleMessageType::FirmwareEnd, "cd_fw_download_end"},
    {ConsoleMessageType::DisplayText, "display text"},
    {ConsoleMessageType::DawMode, "DAW mode"},
    {ConsoleMessageType::GenericCommand, "generic command"},
    {ConsoleMessageType::MonitorCommand, "monitor command"},
    {ConsoleMessageType::Routing, "routing"},
    {ConsoleMessageType::MasterFunctions, "master functions"},
    {ConsoleMessageType::EqUpdate, "EQ update"},
    {ConsoleMessageType::LinkTiming, "link timing"},
    {ConsoleMessageType::MuxerCommand, "muxer command"},
    {ConsoleMessageType::Snapshot, "snapshot"},
    {ConsoleMessageType::Flash, "cd_flash"},
    {ConsoleMessageType::DynUpdate, "dynamics update"},
    {ConsoleMessageType::ButtonStates, "button states"},
    {ConsoleMessageType::ExtMonStates, "external monitor states"},
    {ConsoleMessageType::AudioCal, "audio calibration"},
    {ConsoleMessageType::Bootloader, "bootloader"},
    {ConsoleMessageType::PollAnswer, "poll answer"},
    {ConsoleMessageType::EndOfStream, "end of stream"},
    {ConsoleMessageType::ReadIdReply, "CC_READ_ID"},
    {ConsoleMessageType::Button, "CC_BUTTON"},
    {ConsoleMessageType::Fader, "CC_FADER"},
    {ConsoleMessageType::DawKnob, "CC_DAW_NOB"},
    {ConsoleMessageType::FirmwareStartReply, "cc_fw_download_start"},
    {ConsoleMessageType::FirmwareDataReply, "cc_fw_download"},
    {ConsoleMessageType::FirmwareEndReply, "cc_fw_download_end"},
    {ConsoleMessageType::FirmwareError, "cc_fw_download_error"},
    {ConsoleMessageType::Error, "CC_ERROR"},
    {ConsoleMessageType::DebugText, "CC_DEBUG_TEXT"},
    {ConsoleMessageType::Commands, "commands"},
    {ConsoleMessageType::GenericReply, "generic reply"},
    {ConsoleMessageType::LinkStatistics, "link statistics"},
    {ConsoleMessageType::SnapshotData, "snapshot data"},
    {ConsoleMessageType::SingleRecall, "single recall"},
    {ConsoleMessageType::InitStates, "cc_init_states"},
    {ConsoleMessageType::FirewireAudio, "cc_firewire_audio"},
};

// Takes any table whose find gives something that tests as a bool and dereferences to text. A code
// of 200 that the table lacks gives "?200".
template <typename Table>
std::string NameOrCode(const Table& table, int code) {
    if (const auto name = table.find(code)) return std::string(*name);
    return "?" + std::to_string(code);
}

}  // namespace

std::string PanelTypeName(int type) { return NameOrCode(PanelTypeNames, type); }
std::string PanelIdName(int id) { return NameOrCode(ChannelRangeNames, id); }

// Unlike the panel lookups, an unlisted type loses its number here; describe still shows it as the
// second hex byte.
std::string_view ConsoleMessageTypeName(std::uint8_t type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) return entry.name;
    }
    return "unknown";
}

// Byte 0 keeps the zero of the member's initialiser. The length starts at 4, so the first Append
// lands at index 4.
ConsoleMessage::ConsoleMessage(std::uint8_t type, std::uint8_t panelId, std::uint8_t panelType) {
    m_Bytes[1] = type;
    m_Bytes[2] = panelId;
    m_Bytes[3] = panelType;
    m_nLength = kHeaderLength;
}

// Byte 0 is copied as it stands and is not compared with the number of bytes.
ConsoleMessage ConsoleMessage::FromBytes(std::span<const std::uint8_t> bytes) {
    ConsoleMessage message;
    message.Append(bytes);
    return message;
}

void ConsoleMessage::resize(std::size_t length) {
    if (length > kMaxLength) throw std::length_error("a console message holds at most 64 bytes");
    // Shrinking only moves the length, so bytes of an earlier, longer message can still lie above
    // it. Growing from 4 to 9 clears indexes 4 to 8.
    if (length > m_nLength) std::fill(m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_nLength),
                                      m_Bytes.begin() + static_cast<std::ptrdiff_t>(length), 0);
    m_nLength = length;
}

// Clears nothing, unlike resize: whoever raises the length must have filled the bytes below it
// first.
void ConsoleMessage::SetStoredLength(std::size_t length) {
    if (length > kMaxLength) throw std::length_error("a console message holds at most 64 bytes");
    m_nLength = length;
}

void ConsoleMessage::Append(std::uint8_t byte) {
    if (m_nLength >= kMaxLength) throw std::length_error("a console message holds at most 64 bytes");
    m_Bytes[m_nLength++] = byte;
}

void ConsoleMessage::Append(std::span<const std::uint8_t> bytes) {
    // The length never exceeds 64, so the subtraction cannot wrap. With 60 bytes held, 4 more fit
    // and 5 throw.
    if (bytes.size() > kMaxLength - m_nLength) throw std::length_error("a console message holds at most 64 bytes");
    std::copy(bytes.begin(), bytes.end(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_nLength));
    m_nLength += bytes.size();
}

void ConsoleMessage::AppendInt16(std::int16_t value) {
    // The unsigned copy keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)};
    Append(bytes);
}

void ConsoleMessage::AppendInt32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    // 0x01020304 is stored as 04 03 02 01. With 62 bytes held the call throws and adds none of the
    // four.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                   static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    Append(bytes);
}

// The bytes 00 01 07 FF give "READ_ID ID:7 P:", the panel type's name and "[00 01 07 FF]". An
// empty message has type 0, so it reads as "poll" with empty brackets.
std::string ConsoleMessage::describe() const {
    std::string text = std::string(ConsoleMessageTypeName(Type())) + " ID:" + std::to_string(Id()) +
                       " P:" + PanelTypeName(PanelTypeCode()) + " [";
    // Room for a space, two digits and the terminating zero.
    char hex[4];
    for (std::size_t i = 0; i < m_nLength; ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", m_Bytes[i]);
        text += hex;
    }
    return text + "]";
}

}  // namespace korvane
