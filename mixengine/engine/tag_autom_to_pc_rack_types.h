#pragma once
// The console side's report of its rack types (RECORD 131): int32 n, n type bytes. The tag
// holds at most 12 racks; a report with more is read whole and marked invalid.

#include <array>
#include <cstdint>

#include "common/devices/Tag.h"
#include "common/wire/TagMessage.h"

namespace korvane::RECORD {

class tag_autom_to_pc_rack_types : public CTag {
public:
    static constexpr int kMaxRacks = 12;

    std::int32_t count = 0;
    std::array<std::uint8_t, kMaxRacks> types{};
    std::uint8_t trailer = 0;

    ~tag_autom_to_pc_rack_types() override;
    bool IsValid() override { return m_bValid; }
    void ReadFrom(CGenericCommunicationsDevice& device) override;
    void WriteTo(CGenericCommunicationsDevice& device) override;

    // The fields of a tag read by the catalogue; false (count and types zero) when the count
    // lies outside 0..12.
    bool Assign(const TagMessage& message);

private:
    bool m_bValid = true;
};

}  // namespace korvane::RECORD
