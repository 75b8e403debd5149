// The DAW bridge links: packets to a bridge (4 bytes) and from one (keys, pairs, texts). The
// first input byte picks the direction. An accepted packet keeps its bytes, a text has at most
// 99 characters, and the builders make the same bytes again.

#include "common/wire/BridgePacket.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    if (size < 1) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const bool toBridge = (data[0] & 1) == 0;
    const auto decoded = toBridge ? BridgePacket::decodeToBridge(bytes) : BridgePacket::decodeFromBridge(bytes);
    if (!decoded.ok()) return 0;
    const BridgePacket& packet = *decoded;
    FUZZ_CHECK(packet.bytes().span().size() == bytes.size() &&
                   std::equal(bytes.begin(), bytes.end(), packet.bytes().begin()),
               "an accepted packet does not keep its bytes");
    (void)packet.describe();
    if (toBridge) {
        FUZZ_CHECK(bytes.size() == BridgePacket::kShortLength, "a %zu-byte packet to a bridge", bytes.size());
        FUZZ_CHECK(BridgePacket::consoleEvent(packet.port(), packet.code(), packet.value(), packet.extra()) ==
                       packet.bytes(),
                   "the console event builder makes other bytes");
        return 0;
    }
    if (!packet.isText()) {
        FUZZ_CHECK(bytes.size() == BridgePacket::kShortLength, "a %zu-byte key or pair packet", bytes.size());
        return 0;
    }
    const std::u16string text = packet.text();
    FUZZ_CHECK(text.size() <= BridgePacket::kMaxTextCharacters, "a text of %zu characters", text.size());
    FUZZ_CHECK(text.find(u'\0') == std::u16string::npos, "a text with a zero inside");
    return 0;
}
