// The automation link's tags in both directions, as DeskEngine and MixEngine read them from a
// channel or a stream. The first input byte picks the direction, the rest is the message. An
// accepted message re-encodes by the catalogue to exactly the bytes it came as; a stream reader
// (measure) agrees with the message reader on every prefix.

#include "common/wire/AutomationTags.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

void CheckStreamReader(TagDirection direction, std::span<const std::uint8_t> bytes, bool accepted) {
    const TagMeasure whole = AutomationTags::measure(direction, bytes);
    if (accepted) {
        FUZZ_CHECK(whole.state == TagMeasure::State::Complete && whole.bytes == bytes.size(),
                   "an accepted message of %zu bytes measures as state %d, %zu bytes", bytes.size(),
                   static_cast<int>(whole.state), whole.bytes);
        // No shorter prefix is complete, and none is refused.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const TagMeasure part = AutomationTags::measure(direction, bytes.first(n));
            FUZZ_CHECK(part.state == TagMeasure::State::NeedMore && part.bytes > n && part.bytes <= bytes.size(),
                       "prefix %zu of an accepted %zu-byte message: state %d, %zu bytes", n, bytes.size(),
                       static_cast<int>(part.state), part.bytes);
        }
    } else if (whole.state == TagMeasure::State::Complete) {
        // The stream reader takes a message off the front; what it takes must be readable.
        FUZZ_CHECK(whole.bytes < bytes.size(), "a refused message measures complete at its whole length");
        FUZZ_CHECK(AutomationTags::decode(direction, bytes.first(whole.bytes)).ok(),
                   "the %zu bytes a stream reader takes are refused", whole.bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const TagDirection direction = (data[0] & 1) != 0 ? TagDirection::Replay : TagDirection::Record;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto decoded = AutomationTags::decode(direction, bytes);
    CheckStreamReader(direction, bytes, decoded.ok());
    if (!decoded.ok()) return 0;

    const AutomationTag* tag = AutomationTags::find(direction, decoded->tag());
    FUZZ_CHECK(tag != nullptr && tag->hasLayout(), "tag %d accepted without a layout", decoded->tag());
    std::vector<TagArg> args;
    // The first field is the tag number, which encode puts in itself.
    for (const TagMessage::Field& field : std::span(decoded->fields()).subspan(1)) {
        if (field.letter == 'p')
            args.emplace_back(field.block.span());
        else if (field.letter == 'f' || field.letter == 'D')
            args.emplace_back(static_cast<double>(field.number));
        else
            args.emplace_back(field.number);
    }
    ByteArray encoded;
    try {
        encoded = AutomationTags::encode(*tag, args);
    } catch (const std::exception& error) {
        FUZZ_CHECK(false, "tag %d: an accepted message cannot be sent again: %s", decoded->tag(), error.what());
    }
    FUZZ_CHECK(encoded.span().size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), encoded.begin()),
               "tag %d: %zu bytes re-encode as %zu different ones", decoded->tag(), bytes.size(), encoded.size());
    (void)AutomationTags::describe(direction, *decoded);
    return 0;
}
