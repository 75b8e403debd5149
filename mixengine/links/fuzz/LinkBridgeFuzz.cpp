// The console-link bridge's two client streams, in whatever pieces the connection delivers
// them (the input says where the reads end). Data: exactly the blocks' bodies go on, in order,
// in pieces of at most 1024 bytes, and a read never asks for more than that. Service: exactly
// the whole requests are reported, each once, with the time-out of a time-out request.

#include "mixengine/links/BridgeDataDecoder.h"
#include "mixengine/links/BridgeServiceDecoder.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t WordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// The bodies of the blocks the stream carries, as far as it goes.
Bytes Bodies(std::span<const std::uint8_t> stream) {
    Bytes bodies;
    std::size_t at = 0;
    while (stream.size() - at >= 4) {
        const std::uint64_t length = WordAt(stream, at);
        at += 4;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, stream.size() - at));
        bodies.insert(bodies.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                      stream.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
    }
    return bodies;
}

std::vector<CBridgeServiceDecoder::Request> Requests(std::span<const std::uint8_t> stream) {
    std::vector<CBridgeServiceDecoder::Request> requests;
    std::size_t at = 0;
    while (stream.size() - at >= 8) {
        CBridgeServiceDecoder::Request request;
        request.code = WordAt(stream, at + 4);
        if (request.code == CBridgeServiceDecoder::kSetTimeoutRequest) {
            if (stream.size() - at < 16) break;
            request.timeoutSeconds = WordAt(stream, at + 12);
            at += 16;
        } else {
            at += 8;
        }
        requests.push_back(request);
    }
    return requests;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const bool service = (input.byte() & 1) != 0;
    // How the reads end: each byte is the most one read delivers (0 counts as 1).
    const std::span<const std::uint8_t> cuts = input.piece();
    const std::span<const std::uint8_t> stream = input.rest();

    std::size_t at = 0;
    std::size_t cut = 0;
    auto nextRead = [&](std::uint32_t wanted) {
        FUZZ_CHECK(wanted >= 1 && wanted <= CBridgeDataDecoder::kPiece, "a read asks for %u bytes", wanted);
        const std::size_t most = cuts.empty() ? wanted : std::max<std::size_t>(1, cuts[cut++ % cuts.size()]);
        const std::size_t n = std::min({static_cast<std::size_t>(wanted), most, stream.size() - at});
        const auto piece = stream.subspan(at, n);
        at += n;
        return piece;
    };

    if (!service) {
        CBridgeDataDecoder decoder;
        Bytes passed;
        while (at < stream.size()) {
            decoder.Feed(nextRead(decoder.Wanted()), [&](std::span<const std::uint8_t> piece) {
                FUZZ_CHECK(!piece.empty() && piece.size() <= CBridgeDataDecoder::kPiece, "a piece of %zu bytes",
                           piece.size());
                passed.insert(passed.end(), piece.begin(), piece.end());
            });
        }
        FUZZ_CHECK(passed == Bodies(stream), "%zu bytes passed on, not the blocks' bodies", passed.size());
        return 0;
    }
    CBridgeServiceDecoder decoder;
    std::vector<CBridgeServiceDecoder::Request> seen;
    while (at < stream.size()) {
        const std::uint32_t wanted = decoder.Wanted();
        FUZZ_CHECK(wanted >= 1 && wanted <= 16, "the service reader asks for %u bytes", wanted);
        decoder.Feed(nextRead(wanted), [&](const CBridgeServiceDecoder::Request& request) { seen.push_back(request); });
    }
    const auto expected = Requests(stream);
    FUZZ_CHECK(seen.size() == expected.size(), "%zu requests reported, the stream holds %zu", seen.size(),
               expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        FUZZ_CHECK(seen[i].code == expected[i].code && seen[i].timeoutSeconds == expected[i].timeoutSeconds,
                   "request %zu: %x/%u, the stream holds %x/%u", i, seen[i].code, seen[i].timeoutSeconds,
                   expected[i].code, expected[i].timeoutSeconds);
    return 0;
}
