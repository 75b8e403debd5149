// HEX images from any text: the record scan always ends, moves forward and stays inside the text;
// an image that Validate accepts is exactly its lines, each a record whose bytes re-encode to
// the line, of a known type, whose download message fits in 64 bytes.

#include <cctype>
#include <string>

#include <fmt/format.h>

#include "deskengine/firmware/FirmwareDataMessage.h"
#include "deskengine/firmware/HexImage.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

// Rebuilds the text line from the decoded fields, so the fuzzer can compare it with the line the
// record came from. Digits are upper case. A record with count 0, address 0 and type 1 sums to 1
// and gives ":00000001FF".
std::string Encode(const HexRecord& record) {
    std::string line = fmt::format(":{:02X}{:04X}{:02X}", record.count, record.address, record.type);
    // The address enters the sum as two separate bytes, since the checksum is taken over bytes and
    // not over the 16-bit value.
    unsigned sum = record.count + (record.address >> 8) + (record.address & 0xFF) + record.type;
    for (int i = 0; i < record.count; ++i) {
        line += fmt::format("{:02X}", record.data[static_cast<std::size_t>(i)]);
        sum += record.data[static_cast<std::size_t>(i)];
    }
    // The checksum brings the byte sum to a multiple of 256. The outer mask matters when the sum
    // already is one: 0x100 - 0 would print as the three digits "100" instead of "00".
    return line + fmt::format("{:02X}", (0x100 - (sum & 0xFF)) & 0xFF);
}

// Splits the text independently of HexImage, to give the comparison a second opinion. Blank lines
// are dropped and outer blanks trimmed, so the n-th entry has to belong to the n-th record.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without a newline, end is text.size(), so start passes the size and the
        // loop ends.
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
        if (line.empty()) continue;
        // Encode writes upper case, so lower-case input has to be raised before comparing. The
        // cast to unsigned char is needed because toupper is undefined for negative values.
        for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const HexImage image(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<HexRecord> records;
    std::size_t position = 0;
    for (;;) {
        const std::size_t before = position;
        // The scan runs before Validate is asked, so its bounds and progress are checked for
        // rejected input as well.
        const auto record = image.NextHexRecord(position);
        FUZZ_CHECK(position <= image.Length(), "position %zu beyond %zu", position, image.Length());
        if (!record) break;
        FUZZ_CHECK(position > before, "no progress at %zu", before);
        records.push_back(*record);
    }

    // A non-empty result is a rejection, and such an image promises nothing about its records. The
    // checks below hold for accepted images only.
    if (!image.Validate().empty()) return 0;
    const std::vector<std::string> lines = Lines(image.Text());
    // The sizes must agree before the loop, which indexes lines by record number.
    FUZZ_CHECK(records.size() == lines.size(), "%zu records for %zu lines", records.size(), lines.size());
    bool anyData = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const HexRecord& record = records[i];
        FUZZ_CHECK(Encode(record) == lines[i], "record %zu re-encodes to %s, not %s", i, Encode(record).c_str(),
                   lines[i].c_str());
        FUZZ_CHECK(record.type <= 5, "type %d accepted", record.type);
        FUZZ_CHECK(record.count <= kMaxHexRecordData, "count %d accepted", record.count);
        anyData = anyData || record.type == 0;
        const FirmwareAddress to{1, 1, 2, 0xFF};
        FUZZ_CHECK(FirmwareDataMessage::Pic(to, record, 0).Length() <= 64, "PIC message too long");
        FUZZ_CHECK(FirmwareDataMessage::Pic32(to, record, 0, 0).Length() <= 64, "PIC32 message too long");
    }
    FUZZ_CHECK(anyData, "an image without data accepted");
    return 0;
}
