// A converter card's stored text read from any bytes (the registry holds whatever was written
// there): only exactly 14 lowercase hexadecimal digits are taken, a refused text changes nothing,
// and a taken text writes back to itself except for the bits the stored form never keeps.

#include <cstdint>
#include <string_view>

#include "deskscreen/pages/settings/ConverterCardConfig.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::ConverterCardConfig;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ConverterCardConfig record;
    record.W0 = 0x5A5A5A5A;
    record.W1 = 0xA5A5A5A5;
    const ConverterCardConfig before = record;
    if (!record.ReadText(text)) {
        FUZZ_CHECK(record == before, "a refused text changes nothing");
        FUZZ_CHECK(!ConverterCardConfig::IsValidText(text), "only an invalid text is refused");
        return 0;
    }
    FUZZ_CHECK(size == ConverterCardConfig::kTextLength, "only 14 digits are taken");
    FUZZ_CHECK((record.W1 & 0xFF000000u) == 0xA5000000u, "W1's top byte is kept");
    const std::string written = record.ToText(false);
    ConverterCardConfig again;
    FUZZ_CHECK(again.ReadText(written), "what is written reads back");
    FUZZ_CHECK(again.ToText(false) == written, "and writes the same again");
    return 0;
}
