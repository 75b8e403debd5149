#pragma once
// The one record the PC and the console's panels exchange: at most 64 bytes, [0] length,
// [1] type, [2] panel ID, [3] panel type, then data. A physical panel is the pair (ID, type);
// 255 in either byte addresses all.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/panels/PanelAddress.h"

namespace korvane {

// Message types, byte 1. Engine to console first, then console to engine.
namespace ConsoleMessageType {
inline constexpr std::uint8_t Poll = 0x00;
inline constexpr std::uint8_t ReadId = 0x01;
inline constexpr std::uint8_t FaderPositions = 0x02;
inline constexpr std::uint8_t Lamp = 0x03;
inline constexpr std::uint8_t FirmwareStart = 0x04;
inline constexpr std::uint8_t FirmwareData = 0x05;
inline constexpr std::uint8_t FirmwareEnd = 0x06;
inline constexpr std::uint8_t DisplayText = 0x0B;
inline constexpr std::uint8_t DawMode = 0x0C;
inline constexpr std::uint8_t GenericCommand = 0x0D;
inline constexpr std::uint8_t MonitorCommand = 0x0E;
inline constexpr std::uint8_t Routing = 0x0F;
inline constexpr std::uint8_t MasterFunctions = 0x10;
inline constexpr std::uint8_t EqUpdate = 0x12;
inline constexpr std::uint8_t LinkTiming = 0x15;
inline constexpr std::uint8_t MuxerCommand = 0x16;
inline constexpr std::uint8_t Snapshot = 0x17;
inline constexpr std::uint8_t Flash = 0x18;
inline constexpr std::uint8_t DynUpdate = 0x1B;
inline constexpr std::uint8_t ButtonStates = 0x1E;
inline constexpr std::uint8_t ExtMonStates = 0x20;
inline constexpr std::uint8_t AudioCal = 0x21;
inline constexpr std::uint8_t Bootloader = 0xAA;

inline constexpr std::uint8_t PollAnswer = 0x64;
inline constexpr std::uint8_t EndOfStream = 0x65;
inline constexpr std::uint8_t ReadIdReply = 0x66;
inline constexpr std::uint8_t Button = 0x67;
inline constexpr std::uint8_t Fader = 0x68;
inline constexpr std::uint8_t DawKnob = 0x69;
inline constexpr std::uint8_t FirmwareStartReply = 0x6A;
inline constexpr std::uint8_t FirmwareDataReply = 0x6B;
inline constexpr std::uint8_t FirmwareEndReply = 0x6C;
inline constexpr std::uint8_t FirmwareError = 0x6D;
inline constexpr std::uint8_t Error = 0x71;
inline constexpr std::uint8_t DebugText = 0x72;
inline constexpr std::uint8_t Commands = 0x73;
inline constexpr std::uint8_t GenericReply = 0x74;
inline constexpr std::uint8_t LinkStatistics = 0x76;
inline constexpr std::uint8_t SnapshotData = 0x77;
inline constexpr std::uint8_t SingleRecall = 0x79;
inline constexpr std::uint8_t InitStates = 0x7A;
inline constexpr std::uint8_t FirewireAudio = 0x7B;
}  // namespace ConsoleMessageType


// Names for traces; a code outside the tables reads as "?<code>", never as another row.
std::string PanelTypeName(int type);
std::string PanelIdName(int id);
std::string_view ConsoleMessageTypeName(std::uint8_t type);

class ConsoleMessage {
public:
    static constexpr std::size_t kMaxLength = 64;
    static constexpr std::size_t kHeaderLength = 4;

    ConsoleMessage() = default;
    // The 4-byte header [0][type][ID][panel type].
    ConsoleMessage(std::uint8_t type, std::uint8_t panelId, std::uint8_t panelType);
    // A copy of at most 64 bytes; longer input throws std::length_error.
    static ConsoleMessage FromBytes(std::span<const std::uint8_t> bytes);

    std::size_t size() const { return m_nLength; }
    bool empty() const { return m_nLength == 0; }
    // Grows with zero bytes or shrinks; above 64 throws std::length_error.
    void resize(std::size_t length);
    std::uint8_t* data() { return m_Bytes.data(); }
    const std::uint8_t* data() const { return m_Bytes.data(); }
    std::span<const std::uint8_t> bytes() const { return {m_Bytes.data(), m_nLength}; }
    // The whole 64-byte store, for readers that fill it before the length is known; they then
    // set the length of what they stored (above 64 throws std::length_error).
    std::array<std::uint8_t, kMaxLength>& storage() { return m_Bytes; }
    const std::array<std::uint8_t, kMaxLength>& storage() const { return m_Bytes; }
    void SetStoredLength(std::size_t length);
    std::uint8_t& operator[](std::size_t index) { return m_Bytes.at(index); }
    std::uint8_t operator[](std::size_t index) const { return m_Bytes.at(index); }

    // Byte i, or zero past the end of the message.
    std::uint8_t ByteAt(std::size_t index) const { return index < m_nLength ? m_Bytes[index] : 0; }
    // Byte 1, 2, 3: zero while the message is shorter than the field.
    std::uint8_t Type() const { return m_nLength > 1 ? m_Bytes[1] : 0; }
    std::uint8_t Id() const { return m_nLength > 2 ? m_Bytes[2] : 0; }
    std::uint8_t PanelTypeCode() const { return m_nLength > 3 ? m_Bytes[3] : 0; }
    PanelAddress Address() const { return {Id(), PanelTypeCode()}; }

    // Appends at the end; past 64 bytes throws std::length_error.
    void Append(std::uint8_t byte);
    void Append(std::span<const std::uint8_t> bytes);
    void AppendInt16(std::int16_t value);
    void AppendInt32(std::int32_t value);

    // One trace line: type name, panel and the bytes in hex.
    std::string describe() const;

    bool operator==(const ConsoleMessage& other) const {
        return m_nLength == other.m_nLength && std::equal(bytes().begin(), bytes().end(), other.bytes().begin());
    }

private:
    std::array<std::uint8_t, kMaxLength> m_Bytes{};
    std::size_t m_nLength = 0;
};

}  // namespace korvane
