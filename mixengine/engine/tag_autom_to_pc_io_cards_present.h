#pragma once
// The console side's report of the I/O cards it found (RECORD 80): four arrays, each after its
// int32 count: a flag byte, an 84-byte record, a 28-byte detail and an int32 word per card.
// The tag holds at most 12 cards; a report with more is read whole and marked invalid, and
// nothing of it is kept.

#include <array>
#include <cstdint>

#include "common/devices/Tag.h"
#include "common/wire/TagMessage.h"

namespace korvane::RECORD {

class tag_autom_to_pc_io_cards_present : public CTag {
public:
    static constexpr int kMaxCards = 12;
    static constexpr int kRecordBytes = 84;
    static constexpr int kDetailBytes = 28;

    std::int32_t count = 0;  // the count of the last array read
    std::array<std::uint8_t, kMaxCards * kRecordBytes> records{};
    std::array<std::uint8_t, kMaxCards> flags{};
    std::array<std::uint8_t, kMaxCards * kDetailBytes> details{};
    std::array<std::int32_t, kMaxCards> words{};
    std::uint8_t trailer = 0;
    // The largest count the report gave (what a refusal names).
    std::int32_t largestCount = 0;

    ~tag_autom_to_pc_io_cards_present() override;
    bool IsValid() override { return m_bValid; }
    void ReadFrom(CGenericCommunicationsDevice& device) override;
    // All four counts are count.
    void WriteTo(CGenericCommunicationsDevice& device) override;

    // The fields of a tag read by the catalogue; false (and every field zero) when an array's
    // count lies outside 0..12.
    bool Assign(const TagMessage& message);

private:
    bool m_bValid = true;
};

}  // namespace korvane::RECORD
