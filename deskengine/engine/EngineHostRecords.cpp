/*
 * Builds the fixed-size announcement records for the console host. Both start from an all-zero
 * array and fill in a few fields, so bytes not written stay zero.
 */
#include "deskengine/engine/EngineHostRecords.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "common/base/StringConversions.h"

namespace korvane {

namespace {

// Low byte first whatever the machine's byte order: 265 is 0x0109 and is stored as 09 01.
void PutUint16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::string ThisComputerName() {
    // The zeroed spare byte keeps the name terminated even if gethostname cuts it without writing
    // a terminator.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

HostRecord BuildComputerNameRecord(std::string_view computerName) {
    HostRecord record{};
    PutUint16(record.data(), kComputerNameRecordCode);
    const std::string own = computerName.empty() ? ThisComputerName() : std::string(computerName);
    std::u16string wide = AnsiToWide(own);
    // Fifteen units from byte 8 end at byte 37, so the zero at byte 38 terminates the longest
    // name.
    if (wide.size() > kMaxComputerNameLength) wide.resize(kMaxComputerNameLength);
    for (std::size_t i = 0; i < wide.size(); ++i) PutUint16(record.data() + 8 + 2 * i, wide[i]);
    return record;
}

HostRecord BuildAttachRecord() {
    HostRecord record{};
    PutUint16(record.data(), kAttachRecordCode);
    for (int i = 4; i < 8; ++i) record[static_cast<std::size_t>(i)] = 0xFF;
    return record;
}

}  // namespace korvane
