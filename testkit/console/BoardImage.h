#pragma once
// What a simulated board's boot loader was given since its last erase (or, on a converter
// board, since the last download start), kept so that tests can compare it with the image file
// the engine sent.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvane::testkit {

// One HEX record as the boot loader wrote it.
struct BoardRecord {
    std::uint8_t type = 0;       // the record type (0 data, 1 end of file, 4 extended address ...)
    std::uint32_t address = 0;   // PIC: extended byte << 16 | the record's 16 bits; PIC32: all 32 bits
    std::vector<std::uint8_t> data;  // the data bytes as sent (a PIC32 record's with its padding)

    bool operator==(const BoardRecord&) const = default;
    // "00 @1D000000 [10 bytes]".
    std::string describe() const;
};

struct BoardImage {
    std::vector<BoardRecord> records;  // HEX boards: every record acknowledged, in order
    std::vector<std::uint8_t> bytes;   // converter and FPGA boards: the image bytes acknowledged, in order

    bool operator==(const BoardImage&) const = default;
    bool empty() const { return records.empty() && bytes.empty(); }
    // The bytes of the data records (type 0) by address; a later record's bytes win.
    std::map<std::uint32_t, std::uint8_t> memory() const;
};

}  // namespace korvane::testkit
