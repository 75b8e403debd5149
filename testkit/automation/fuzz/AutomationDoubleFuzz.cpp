// The automation double's reader of MixEngine's REPLAY tags, over a stream of any bytes: every
// message it reads is exactly the bytes it took, re-encoded by the catalogue; it stops at the
// end or at bytes that cannot be a REPLAY tag; it never asks for more than a message can hold.

#include "common/wire/AutomationTags.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

ByteArray Reencode(const TagMessage& message) {
    const AutomationTag* tag = AutomationTags::find(TagDirection::Replay, message.tag());
    FUZZ_CHECK(tag != nullptr && tag->hasLayout(), "tag %d read without a layout", message.tag());
    std::vector<TagArg> args;
    for (const TagMessage::Field& field : std::span(message.fields()).subspan(1)) {
        if (field.letter == 'p')
            args.emplace_back(field.block.span());
        else if (field.letter == 'f' || field.letter == 'D')
            args.emplace_back(static_cast<double>(field.number));
        else
            args.emplace_back(field.number);
    }
    return AutomationTags::encode(*tag, args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size);
    std::size_t at = 0;
    const testkit::AutomationDouble::ReadExact readExact = [&](std::uint8_t* into, std::size_t count) {
        // The largest message: a tag byte, its numbers and its blocks.
        FUZZ_CHECK(count <= kMaxTagBlocks * kMaxStreamedTagBlockBytes + 256, "a read asks for %zu bytes", count);
        if (size - at < count) {
            at = size;
            return false;
        }
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), count, into);
        at += count;
        return true;
    };
    for (;;) {
        const std::size_t start = at;
        const auto read = testkit::AutomationDouble::readReplayTag(readExact);
        if (read.outcome != testkit::AutomationDouble::ReplayRead::Outcome::Message) break;
        FUZZ_CHECK(read.bytes == at - start, "%zu bytes reported, %zu taken", read.bytes, at - start);
        const ByteArray again = Reencode(*read.message);
        FUZZ_CHECK(again.size() == read.bytes && std::equal(again.begin(), again.end(), stream.begin() +
                                                                                            static_cast<std::ptrdiff_t>(start)),
                   "tag %d: %zu bytes read, re-encoded as %zu different ones", read.message->tag(), read.bytes,
                   again.size());
    }
    return 0;
}
