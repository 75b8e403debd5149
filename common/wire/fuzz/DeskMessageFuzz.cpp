// DeskMessage records of every type, as DeskScreen and DeskEngine receive them. An accepted
// record re-encodes to a record of the same length that decodes again to the same bytes (only
// bytes the record leaves unnamed may differ from the input), and prints for the trace.

#include "common/wire/DeskMessage.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto decoded = DeskMessage::decode(bytes);
    if (!decoded.ok()) return 0;
    const ByteArray encoded = DeskMessage::encode(*decoded);
    FUZZ_CHECK(encoded.size() == size, "type %d: %zu bytes re-encoded as %zu", data[0], size, encoded.size());
    FUZZ_CHECK(encoded[0] == data[0], "type %d re-encoded as type %d", data[0], encoded[0]);
    const auto again = DeskMessage::decode(encoded);
    FUZZ_CHECK(again.ok(), "type %d: its own encoding is refused: %s", data[0], again.error().text.c_str());
    FUZZ_CHECK(DeskMessage::encode(*again) == encoded, "type %d: a second round trip changes the bytes", data[0]);
    (void)DeskMessage::describe(*decoded);
    return 0;
}
