/*
 * Turns Intel HEX text into the records of a BoardImage for one device. fromHex() checks the
 * device, then walks the text line by line; ReadRecord() decodes and checks each line before the
 * device's layout decides what is kept. The upper address word carries over from one record to the
 * next, so the order of the lines matters. Faults in the text leave through Refuse() with a line
 * number that counts blank lines too.
 */
#include "testkit/console/ExpectedBoardImage.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/console/BoardTables.h"

namespace korvane::testkit {

namespace {

constexpr std::uint8_t kExtendedAddress = 0x04;
constexpr std::size_t kMaxRecordBytes = 49;

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

[[noreturn]] void Refuse(int line, const std::string& what) {
    throw std::invalid_argument("line " + std::to_string(line) + ": " + what);
}

struct HexRecord {
    std::uint8_t type = 0;
    std::uint16_t address = 0;
    std::vector<std::uint8_t> data;
};

// Byte order in a record is count, address high, address low, type, data, checksum.
// ":0400100001020304E2" has count 4, address 0x0010, type 0 and the data 01 02 03 04.
HexRecord ReadRecord(std::string_view text, int line) {
    if (text.empty() || text[0] != ':') Refuse(line, "a record starts with a colon");
    text.remove_prefix(1);
    if (text.size() % 2 != 0) Refuse(line, "an odd count of hex digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto high = HexDigit(text[i]);
        const auto low = HexDigit(text[i + 1]);
        if (!high || !low) Refuse(line, "a character that is no hex digit");
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    // Five bytes surround the data: count, two for the address, type and checksum. The minimum is
    // tested first so that bytes[0] exists when it is read.
    if (bytes.size() < 5 || bytes.size() != 5u + bytes[0]) Refuse(line, "its length does not match its count");
    // The checksum byte is part of the sum, which must come to 0 modulo 256. In the example above
    // the other bytes add up to 0x1E, and 0xE2 brings that to 0x100.
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) sum += byte;
    if ((sum & 0xFF) != 0) Refuse(line, "its checksum does not match");
    HexRecord record;
    record.address = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    return record;
}

}  // namespace

BoardImage ExpectedBoardImage::fromHex(std::string_view text, int device) {
    if (device < 0 || device >= kDeviceCount) throw std::invalid_argument("device " + std::to_string(device) + " is not 0 to 38");
    const BootLayout layout = LayoutOf(device);
    if (layout == BootLayout::Block) throw std::invalid_argument("device " + std::to_string(device) + " takes a binary image");
    const bool windowed = device >= 34 && device <= 37;
    const std::uint32_t flashEnd = FlashEndOf(DefaultPartOf(device));
    BoardImage image;
    std::uint32_t extended = 0;  // the upper address word (a PIC uses its low byte)
    int line = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        // After a last line without a newline this is one past the size of the text, which ends
        // the loop.
        start = end + 1;
        ++line;
        while (!piece.empty() && (piece.back() == '\r' || piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        if (piece.empty()) continue;
        HexRecord record = ReadRecord(piece, line);
        // A data message holds at most 64 bytes, 15 of them its own.
        if (record.data.size() > kMaxRecordBytes) Refuse(line, "a record too long for one message");
        if (layout == BootLayout::Pic) {
            // The new byte already applies to the extended-address record itself, which is kept
            // like the others. After data 00 01, a record at 0x2000 gets the address 0x012000.
            if (record.type == kExtendedAddress && record.address == 0 && record.data.size() >= 2) extended = record.data[1];
            image.records.push_back({record.type, (extended & 0xFF) << 16 | record.address, std::move(record.data)});
            continue;
        }
        // This must come before the window test below, which drops records of this type for the
        // windowed boards but still relies on their address word. Data 1D 00 followed by a record
        // at 0x0010 gives 0x1D000010.
        if (record.type == kExtendedAddress && record.data.size() >= 2) {
            extended = static_cast<std::uint32_t>(record.data[0] << 8 | record.data[1]);
        }
        const std::uint32_t address = extended << 16 | record.address;
        if (windowed && (record.type != 0 || address < kFlashStart || address >= flashEnd)) continue;
        const std::size_t count = record.data.size();
        // A record of 5 bytes grows to 8 with zeros, while one of 18 bytes stays at 18.
        if (count < 16 && count % 4 != 0) record.data.resize((count + 3) / 4 * 4, 0);
        image.records.push_back({record.type, address, std::move(record.data)});
    }
    return image;
}

}  // namespace korvane::testkit
