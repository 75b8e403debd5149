#pragma once
// The 64-byte buffer a boot loader's reply is read into. Before each wait it is filled with 0xFF
// and gets 0 in bytes 0 and 7, so that "no reply" reads as length 0 and no channel. A reply
// counts for a request only when its length is not 0, its tag is the one expected, its device
// code is the device asked for or one of its family, and its channel mask (byte 7) is the mask
// asked for: a late reply of another board or another exchange never passes for the answer.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "deskengine/firmware/FirmwareAddress.h"

namespace korvane {

class ConsoleMessage;

class FirmwareReply {
public:
    static constexpr std::size_t kSize = 64;

    FirmwareReply() { Fill(); }

    // 0xFF throughout.
    void Fill() { m_Bytes.fill(0xFF); }
    // 0xFF, then 0 in bytes 0 and 7 (the form every wait starts from).
    void Refill();
    // Refill, and also 0 in byte 8 (the version), as the end-of-download checks read it.
    void RefillWithVersion();

    // Takes a message read from the from-console link: its bytes, at most 64, from byte 0.
    void Take(const ConsoleMessage& message);
    // Takes raw reply bytes (at most 64), from byte 0.
    void Take(std::span<const std::uint8_t> bytes);

    std::uint8_t Length() const { return m_Bytes[0]; }
    std::uint8_t Tag() const { return m_Bytes[1]; }
    std::uint8_t PanelId() const { return m_Bytes[2]; }
    std::uint8_t PanelType() const { return m_Bytes[3]; }
    std::uint8_t Status1() const { return m_Bytes[4]; }
    std::uint8_t Status2() const { return m_Bytes[5]; }
    std::uint8_t Device() const { return m_Bytes[6]; }
    std::uint8_t Mask() const { return m_Bytes[7]; }
    std::uint8_t Version() const { return m_Bytes[8]; }

    std::uint8_t& operator[](std::size_t index) { return m_Bytes.at(index); }
    std::uint8_t operator[](std::size_t index) const { return m_Bytes.at(index); }
    std::array<std::uint8_t, kSize>& bytes() { return m_Bytes; }
    const std::array<std::uint8_t, kSize>& bytes() const { return m_Bytes; }

    // The matching rule: length not 0, the tag, the request's panel ID and type, device code =
    // the request's device or DeviceFamily[code] = it, byte 7 = the request's mask.
    bool Matches(std::uint8_t tag, const FirmwareAddress& request) const;
    // The downloaders' rule once they adopted the reported code: the device code must equal.
    bool MatchesExactly(std::uint8_t tag, const FirmwareAddress& request) const;
    // The converter download's rule: tag, panel ID, panel type and device code (its mask is
    // sent, never compared).
    bool MatchesBoard(std::uint8_t tag, const FirmwareAddress& request) const;
    // The reply comes from the request's panel (ID and type).
    bool FromPanel(const FirmwareAddress& request) const;

    // The first nine bytes as "len:.. tag:.. ..." for traces and test messages.
    std::string Describe() const;

private:
    std::array<std::uint8_t, kSize> m_Bytes{};
};

}  // namespace korvane
