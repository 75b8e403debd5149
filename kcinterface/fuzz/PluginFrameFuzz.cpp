// The frame splitter fed any stream in any pieces: every body it gives is 1 to kMaxBody bytes
// and stands in the stream as framed; once broken it gives nothing more.
//
// Input: [piece size][the stream].

#include <cstring>
#include <vector>

#include "kcinterface/PluginFrame.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvane::fuzz::InputReader in(data, size);
    const std::size_t step = in.byte() % 16 + 1;
    const auto stream = in.rest();
    KCP::PluginFrame::Splitter splitter;
    std::size_t at = 0;  // where the next body's length stands in the stream
    for (std::size_t fed = 0; fed < stream.size(); fed += step) {
        splitter.Feed(stream.subspan(fed, std::min(step, stream.size() - fed)));
        while (auto body = splitter.Next()) {
            FUZZ_CHECK(!body->empty() && body->size() <= KCP::PluginFrame::kMaxBody, "a body of %zu", body->size());
            std::uint32_t length = 0;
            std::memcpy(&length, stream.data() + at, 4);
            FUZZ_CHECK(length == body->size(), "length %u for a body of %zu", length, body->size());
            FUZZ_CHECK(std::memcmp(stream.data() + at + 4, body->data(), body->size()) == 0, "the body as framed");
            at += 4 + body->size();
            KCP::PluginFrame::Reader reader(*body);
            while (reader.U32()) {
            }
            FUZZ_CHECK(reader.Rest().size() < 4, "the reader stops at the end");
        }
        if (splitter.IsBroken()) {
            splitter.Feed(KCP::PluginFrame::Frame(std::vector<std::uint8_t>{1}));
            FUZZ_CHECK(!splitter.Next(), "nothing after a broken length");
            break;
        }
    }
    return 0;
}
