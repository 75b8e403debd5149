// The bridge's client streams taken apart as they arrive, whatever the reads' sizes.

#include <gtest/gtest.h>

#include <vector>

#include "mixengine/links/BridgeDataDecoder.h"
#include "mixengine/links/BridgeServiceDecoder.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BridgeDecoders, DataBodiesGoOnAsTheyArriveWhereverTheReadsEnd) {
    // Four blocks with little-endian lengths 3, 0, 2 and 0x7FFFFFFF; the empty one must add
    // nothing, and the last has only one byte of its body here.
    const Bytes stream{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 2, 0, 0, 0, 'd', 'e', 0xFF, 0xFF, 0xFF, 0x7F, 'f'};
    // Reads of 1 to 3 bytes split the length words, 5 ends the first read one byte into a body,
    // and 64 delivers all 22 bytes in one Feed across several blocks.
    for (std::size_t cut : {1u, 2u, 3u, 5u, 64u}) {
        CBridgeDataDecoder decoder;
        Bytes passed;
        std::vector<std::size_t> pieces;
        for (std::size_t at = 0; at < stream.size(); at += cut) {
            const std::size_t n = std::min(cut, stream.size() - at);
            decoder.Feed(std::span(stream).subspan(at, n), [&](std::span<const std::uint8_t> piece) {
                passed.insert(passed.end(), piece.begin(), piece.end());
                pieces.push_back(piece.size());
            });
        }
        EXPECT_EQ(passed, (Bytes{'a', 'b', 'c', 'd', 'e', 'f'})) << "reads of " << cut;
        // 0x7FFFFFFF less the one byte 'f' that arrived.
        EXPECT_EQ(decoder.Left(), 0x7FFFFFFEu) << "a huge block is only counted down";
        EXPECT_EQ(decoder.Wanted(), CBridgeDataDecoder::kPiece);
    }
    CBridgeDataDecoder decoder;
    decoder.Feed(Bytes{0, 8}, [](std::span<const std::uint8_t>) {});
    EXPECT_EQ(decoder.Wanted(), 2u) << "the rest of the length word";
}

TEST(BridgeDecoders, ServiceRequestsAreReportedWholeOnce) {
    // The code is each request's second word; the time-out request is 16 bytes long, with its
    // seconds in the fourth word.
    const Bytes stream{8,  0, 0, 0, 0x10, 0x28, 0x22, 0,  // reset
                       16, 0, 0, 0, 0x20, 0x28, 0x22, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // time-out
                       8,  0, 0, 0, 0x99, 0,    0,    0,  // unknown
                       8,  0, 0};                         // cut short
    for (std::size_t cut : {1u, 3u, 7u, 16u}) {
        CBridgeServiceDecoder decoder;
        std::vector<CBridgeServiceDecoder::Request> seen;
        // Each read asks for what the current request still needs, as the service side does.
        for (std::size_t at = 0; at < stream.size();) {
            // Capping at Wanted keeps a read from running past the current request, so even a cut
            // of 16 never hands Feed bytes of two requests.
            const std::size_t n = std::min<std::size_t>({cut, stream.size() - at, decoder.Wanted()});
            decoder.Feed(std::span(stream).subspan(at, n), [&](const auto& request) { seen.push_back(request); });
            at += n;
        }
        ASSERT_EQ(seen.size(), 3u) << "reads of " << cut;
        EXPECT_EQ(seen[0].code, 0x222810u);
        EXPECT_EQ(seen[1].code, CBridgeServiceDecoder::kSetTimeoutRequest);
        EXPECT_EQ(seen[1].timeoutSeconds, 0xFFFFFFFFu);
        EXPECT_EQ(seen[2].code, 0x99u);
        // Three of the first eight bytes have arrived, so five are still needed and the partial
        // request is not among the three reported.
        EXPECT_EQ(decoder.Wanted(), 5u);
    }
}

}  // namespace
}  // namespace korvane
