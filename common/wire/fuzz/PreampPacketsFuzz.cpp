// The preamplifier links: control packets, 21-byte status records with their settings block,
// state and change packets. The first input byte picks the packet kind. An accepted packet
// encodes to the bytes it came as (a status record: its settings block reads back the same).

#include "common/wire/PreampPackets.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

template <typename Packet>
void RoundTrip(std::span<const std::uint8_t> bytes, const char* name) {
    const auto decoded = Packet::decode(bytes);
    if (!decoded.ok()) return;
    ByteArray encoded;
    try {
        encoded = decoded->encode();
    } catch (const std::exception& error) {
        FUZZ_CHECK(false, "%s: an accepted packet cannot be sent again: %s", name, error.what());
    }
    FUZZ_CHECK(encoded.span().size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), encoded.begin()),
               "%s: the packet re-encodes to other bytes", name);
    (void)decoded->describe();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: RoundTrip<PreampControlPacket>(bytes, "PreampControlPacket"); break;
        case 1: RoundTrip<PreampStatusRecord>(bytes, "PreampStatusRecord"); break;
        case 2: RoundTrip<PreampStatePacket>(bytes, "PreampStatePacket"); break;
        case 3: RoundTrip<PreampChangePacket>(bytes, "PreampChangePacket"); break;
    }
    if (bytes.size() == PreampSettingsBlock::kBytes) {
        const auto block = PreampSettingsBlock::fromBytes(bytes.first<PreampSettingsBlock::kBytes>());
        const auto built = block.bytes();
        const auto again = PreampSettingsBlock::fromBytes(built);
        FUZZ_CHECK(again == block, "a settings block does not read back as it was built");
    }
    return 0;
}
