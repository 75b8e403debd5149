// The port tester's reading of the LTC reader box's replies, 7 bytes at a time: a reply is good
// exactly when its sum checks, and the line shown for it always has the one shape
// "hh:mm:ss:ff + status:bbbbbbbb": four groups of the two digits' numbers in the order hours to
// frames, and the eight status bits from bit 7 down, whatever the bytes.

#include <algorithm>
#include <string>

#include "porttester/ports/LtcReply.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    fuzz::InputReader input(data, size);
    while (input.remaining() >= 7) {
        const auto bytes = input.take(7);
        LtcReply reply;
        std::copy(bytes.begin(), bytes.end(), reply.bytes.begin());
        const unsigned sum = bytes[0] + bytes[1] + bytes[2] + bytes[3] + bytes[4];
        const unsigned carried = (static_cast<unsigned>(bytes[6] & 7) << 8) | bytes[5];
        FUZZ_CHECK(reply.IsGood() == (carried == sum), "good %d, sum %u, carried %u", reply.IsGood(), sum, carried);

        const std::string text = reply.Text();
        const std::string::size_type mark = text.find(" + status:");
        FUZZ_CHECK(mark != std::string::npos, "no status in \"%s\"", text.c_str());
        const std::string status = text.substr(mark + 10);
        FUZZ_CHECK(status.size() == 8, "status \"%s\"", status.c_str());
        for (int bit = 7; bit >= 0; --bit) {
            const char shown = status[static_cast<std::size_t>(7 - bit)];
            FUZZ_CHECK(shown == (((bytes[4] >> bit) & 1) != 0 ? '|' : '0'), "bit %d shown as '%c'", bit, shown);
        }
        // Hours, minutes, seconds, frames: bytes 3 down to 0, each nibble as its number.
        std::string expected;
        for (int i = 3; i >= 0; --i) {
            const std::uint8_t byte = bytes[static_cast<std::size_t>(i)];
            expected += std::to_string(byte >> 4) + std::to_string(byte & 0x0F) + (i > 0 ? ":" : "");
        }
        FUZZ_CHECK(text.substr(0, mark) == expected, "\"%s\" for \"%s\"", text.c_str(), expected.c_str());
    }
    return 0;
}
