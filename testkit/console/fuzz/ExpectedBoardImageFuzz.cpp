// The expected image of a HEX text: any text and device give an image or a refusal naming a
// line. An image holds no more records than the text has lines, no record longer than one
// message takes, a PIC32's counts in whole words below 16, a named part's records only data
// inside its flash; a PIC's image written back as HEX text gives the same image again.
//
// Input: the first byte picks the device (modulo 39), the rest is the text.

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "testkit/console/BoardTables.h"
#include "testkit/console/ExpectedBoardImage.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane::testkit;

std::string HexLine(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    std::string line = ":";
    char pair[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    return line + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvane::fuzz::InputReader input(data, size);
    const int device = input.byte() % kDeviceCount;
    const auto rest = input.rest();
    const std::string text(rest.begin(), rest.end());
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    BoardImage image;
    try {
        image = ExpectedBoardImage::fromHex(text, device);
    } catch (const std::invalid_argument& refusal) {
        const std::string what = refusal.what();
        FUZZ_CHECK(what.starts_with("line ") || IsBlockDevice(device), "a refusal without its line: %s", what.c_str());
        return 0;
    }
    FUZZ_CHECK(!IsBlockDevice(device), "a converter's image read from HEX");
    FUZZ_CHECK(image.bytes.empty() && image.records.size() <= lines, "%zu records from %zu lines", image.records.size(),
               lines);
    const BootLayout layout = LayoutOf(device);
    for (const BoardRecord& record : image.records) {
        FUZZ_CHECK(record.data.size() <= 52, "a record of %zu bytes", record.data.size());
        if (layout == BootLayout::Pic32) {
            FUZZ_CHECK(record.data.size() >= 16 || record.data.size() % 4 == 0, "a count of %zu", record.data.size());
        }
        if (device >= 34 && device <= 37) {
            FUZZ_CHECK(record.type == 0 && record.address >= kFlashStart &&
                           record.address < FlashEndOf(DefaultPartOf(device)),
                       "device %d is sent %s", device, record.describe().c_str());
        }
        if (layout == BootLayout::Pic) FUZZ_CHECK(record.address <= 0xFFFFFF, "a PIC address above 24 bits");
    }
    if (layout == BootLayout::Pic) {
        std::string again;
        for (const BoardRecord& record : image.records) {
            again += HexLine(record.type, static_cast<std::uint16_t>(record.address), record.data);
        }
        FUZZ_CHECK(ExpectedBoardImage::fromHex(again, device) == image, "a PIC image written back reads otherwise");
    }
    return 0;
}
