/*
 * Formats a boot loader record as text and flattens an image's data records into a map from
 * address to byte, so that images split into different records can be compared by content.
 */
#include "testkit/console/BoardImage.h"

#include <cstdio>

namespace korvane::testkit {

std::string BoardRecord::describe() const {
    // The longest text, with a 20-digit size, is 41 characters and the ending zero, so 48 bytes
    // are enough.
    char text[48];
    std::snprintf(text, sizeof text, "%02X @%08X [%zu bytes]", type, address, data.size());
    return text;
}

std::map<std::uint32_t, std::uint8_t> BoardImage::memory() const {
    std::map<std::uint32_t, std::uint8_t> memory;
    for (const BoardRecord& record : records) {
        if (record.type != 0) continue;
        for (std::size_t i = 0; i < record.data.size(); ++i) {
            memory[record.address + static_cast<std::uint32_t>(i)] = record.data[i];
        }
    }
    return memory;
}

}  // namespace korvane::testkit
