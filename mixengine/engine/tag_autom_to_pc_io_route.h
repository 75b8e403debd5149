#pragma once
// The console side's report of one path's I/O route (RECORD 78), also embedded n times in the
// whole routing report (RECORD 79): int16 path, u8 slot, int32 value after the tag byte.

#include <cstdint>
#include <span>

#include "common/devices/Tag.h"
#include "common/wire/TagMessage.h"

namespace korvane::RECORD {

class tag_autom_to_pc_io_route : public CTag {
public:
    // An embedded route: a tag byte (not looked at) and the 7 bytes of the fields.
    static constexpr std::size_t kRecordBytes = 8;

    std::int16_t path = 0;   // 0..499, -1 none
    std::uint8_t slot = 0;   // 0..6
    std::uint8_t entry = 0;  // 0 as read
    std::uint8_t flag = 0;   // 0 as read
    std::int32_t value = 0;

    ~tag_autom_to_pc_io_route() override;
    // The fields after the tag byte; a short read throws GenericLinkError.
    void ReadFrom(CGenericCommunicationsDevice& device) override;
    void WriteTo(CGenericCommunicationsDevice& device) override;

    // The fields of a tag read by the catalogue.
    void Assign(const TagMessage& message);
    // One embedded route; false (fields untouched) when record is not kRecordBytes long.
    bool Assign(std::span<const std::uint8_t> record);
};

}  // namespace korvane::RECORD
