// DeskEngine's handler of the status requests on the "FS_LINK" link, from a peer sending any
// bytes in any blocks: what it answers are whole answers of the four kinds, one after another;
// an engine option it hands on is one a whole request in the stream carried; it never keeps more
// than came; and the stream gives the same answers and options however it is cut into blocks,
// also where it refused a block request (skipped whole, as far as its count reaches).
//
// Input: a run of pieces [length][bytes], each one block the peer writes.

#include <algorithm>
#include <string>
#include <vector>

#include "common/wire/FsLinkMessages.h"
#include "deskengine/links/StatusLinkHandler.h"
#include "testkit/consolelink/ScriptedLinkDevice.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    Bytes answers;
    std::vector<std::pair<std::int32_t, std::uint8_t>> options;
    std::uint64_t refused = 0;
};

// Serves each block as it arrives, then once more with nothing new.
Outcome Serve(const std::vector<std::span<const std::uint8_t>>& blocks) {
    testkit::ScriptedLinkDevice link;
    CStatusLinkHandler::State state;
    Outcome outcome;
    const auto setOption = [&](std::int32_t code, std::uint8_t value) { outcome.options.emplace_back(code, value); };
    const auto answer = [&](const ByteArray& bytes) { CStatusLinkHandler::WriteAnswer(link, bytes); };
    std::size_t delivered = 0;
    for (const auto& block : blocks) {
        link.Append(block);
        delivered += block.size();
        CStatusLinkHandler::Service(&link, true, setOption, answer, state);
        FUZZ_CHECK(state.pending.size() <= delivered, "%zu bytes kept of %zu that came", state.pending.size(), delivered);
    }
    CStatusLinkHandler::Service(&link, true, setOption, answer, state);
    FUZZ_CHECK(link.ReadPosition() == delivered, "%zu bytes read of %zu", link.ReadPosition(), delivered);
    outcome.answers = link.Written();
    outcome.refused = state.refused.GetRefusedCount();
    return outcome;
}

bool Contains(const Bytes& haystack, const ByteArray& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    fuzz::InputReader input(data, size);
    std::vector<std::span<const std::uint8_t>> blocks;
    Bytes stream;
    while (!input.empty()) {
        blocks.push_back(input.piece());
        stream.insert(stream.end(), blocks.back().begin(), blocks.back().end());
    }
    const Outcome cut = Serve(blocks);

    // The answers read back whole, each by its own layout.
    std::span<const std::uint8_t> answers(cut.answers);
    std::size_t answerCount = 0;
    while (!answers.empty()) {
        const FsLinkMessage* answer = FsLinkMessages::answer(answers[0]);
        FUZZ_CHECK(answer != nullptr, "byte %u written where an answer starts", answers[0]);
        const TagMeasure measure = FsLinkMessages::measure(*answer, answers);
        FUZZ_CHECK(measure.state == TagMeasure::State::Complete, "answer %u written cut short or refused", answers[0]);
        FUZZ_CHECK(FsLinkMessages::unpack(*answer, answers.first(measure.bytes)).ok(), "answer %u does not read back",
                   answers[0]);
        answers = answers.subspan(measure.bytes);
        ++answerCount;
    }
    FUZZ_CHECK(answerCount + cut.options.size() <= stream.size(), "%zu answers and %zu options from %zu bytes",
               answerCount, cut.options.size(), stream.size());
    for (const auto& [code, value] : cut.options)
        FUZZ_CHECK(Contains(stream, FsLinkMessages::pack(*FsLinkMessages::request(FsLinkMessages::kSetOption),
                                                         {code, value})),
                   "option %d = %u handed on without a request that carries it", code, value);

    const std::span<const std::uint8_t> whole(stream);
    const Outcome once = Serve({whole});
    FUZZ_CHECK(cut.refused == once.refused, "the refusals depend on how the stream was cut");
    FUZZ_CHECK(cut.answers == once.answers, "the answers depend on how the stream was cut (%zu bytes, %zu blocks)",
               stream.size(), blocks.size());
    FUZZ_CHECK(cut.options == once.options, "the options depend on how the stream was cut");
    return 0;
}
