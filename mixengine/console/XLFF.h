#pragma once
// The file-server link's answer reader: reads one answer (a type byte, then that type's fields,
// little-endian) under the handler lock into a CXLFFResponse. An answer whose "more" word is not
// 0 is followed by another, and the last one of the chain is the answer; a chain longer than
// kMaxChain is a protocol error. The rack configuration (type 28) goes into the settings while it
// is read.
//
// Every count the console sends is bounded before anything is allocated or read: a block of
// at most kMaxBlockBytes (a data answer, type 3, at most what was asked and never above
// kMaxDataBytes), a table (type 23) of at most kMaxTableEntries entries. A count beyond its bound means the stream can no longer be trusted:
// DataTooLargeError, a link error, and nothing more is read.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mixengine/console/GenericLinkProtocolHandler.h"

namespace korvane {

// The rack configuration of answer 28, per engine (engines beyond the hardware's count stay 0).
struct XlffRackConfiguration {
    static constexpr int kEngines = 4;
    static constexpr int kRacks = 12;
    static constexpr int kCards = 16;
    int engineCount = 0;
    std::array<std::array<bool, 3>, kEngines> flags{};
    std::array<std::int32_t, kEngines> vmCounts{};
    std::array<std::array<std::uint8_t, kRacks>, kEngines> racks{};
    std::array<std::int32_t, kEngines> zpkCounts{};
    std::array<std::int32_t, kEngines * kCards> mezzanine{};  // engine * 16 + card
    int enginesWithZpk = 0;
};

struct CXLFFResponse {
    std::uint8_t type = 0;
    // The continuation word of types 25, 26, 29, 30 and 31.
    std::uint32_t more = 0;
    // Every 32-bit field in wire order (the two leading words of the file answers included);
    // type 23 keeps its three tables in tableWords/tableRows/tablePairs instead.
    std::vector<std::int32_t> words;
    // Every one-byte field in wire order, as sent; flags read through Flag.
    std::vector<std::uint8_t> bytes;
    // Every block in wire order.
    std::vector<std::vector<std::uint8_t>> blocks;
    // Type 21: the text (empty when its count is 0).
    std::string text;
    // Type 23: the last count and the three tables.
    std::int32_t tableCount = 0;
    std::vector<std::int32_t> tableWords, tableRows, tablePairs;
    // Type 28.
    std::optional<XlffRackConfiguration> rack;

    // A one-byte field read as a flag: true only when it is 1.
    bool Flag(std::size_t index) const { return index < bytes.size() && bytes[index] == 1; }
    std::int32_t Word(std::size_t index) const { return index < words.size() ? words[index] : 0; }
    // The answer's block i, or an empty span.
    std::span<const std::uint8_t> Block(std::size_t index) const {
        return index < blocks.size() ? std::span<const std::uint8_t>(blocks[index]) : std::span<const std::uint8_t>();
    }
    // Type 4: the success flag and the console's error code.
    bool Success() const { return Flag(0); }
    std::uint32_t ErrorCode() const { return static_cast<std::uint32_t>(Word(2)); }

    // The type check: the answer must be of the expected type, else CFileServerError
    // ProtocolError carrying both types. A type-26 answer ending a chain is no answer: it fails
    // the check unless type 26 itself was expected.
    void CheckType(std::uint8_t expected) const;
};

// Owns one answer, so that an exception between reading and using it frees it.
using CXLFFResponseContainer = std::unique_ptr<CXLFFResponse>;

class CXLFF : public CGenericLinkProtocolHandler {
public:
    static constexpr std::uint32_t kMaxBlockBytes = 65536;
    static constexpr std::uint32_t kMaxDataBytes = 32768;
    static constexpr std::int32_t kMaxTableEntries = 2000;
    static constexpr int kMaxChain = 64;
    static constexpr std::size_t kMaxListingNameBytes = 79;
    // Where the rack configuration goes (HKCU).
    static constexpr std::string_view kRackConfigKey = "Software\\ZETVELK\\RackConfig";

    explicit CXLFF(CTransputerLink& link);
    ~CXLFF() override;

    // Reads one answer (following "more" chains). dataLimit bounds the block of a type-3 answer:
    // the bytes the request asked for.
    virtual CXLFFResponseContainer ReadAnswer(std::uint32_t dataLimit = kMaxDataBytes);
    // ReadAnswer, then the type check.
    CXLFFResponseContainer ReadExpected(std::uint8_t expected, std::uint32_t dataLimit = kMaxDataBytes);

    // A listing (the data of a type-3 answer to tag 13): entries of a name length byte, the
    // name, a note length byte and the note. Names holding control or non-ASCII bytes, and
    // empty names, go to unusable as they came; the others to names, their notes to notes at
    // the same index. A name or note length of 80 or more, or an entry cut short, ends the
    // listing there and gives false.
    static bool ParseListing(std::span<const std::uint8_t> listing, std::vector<std::string>& names,
                             std::vector<std::string>& notes, std::vector<std::string>& unusable);

private:
    void ReadOne(CXLFFResponse& answer, std::uint32_t dataLimit);
    void ReadRackConfiguration(CXLFFResponse& answer);
};

class CXLFFDirectRead : public CXLFF {
public:
    using CXLFF::CXLFF;
};

}  // namespace korvane
