// The RECORD stream as the engine reads it: the reader thread takes a tag with its whole message
// (ReadTag), or the loop takes a tag the receiver already holds whole (TakeHeldTag), and the
// handler then reads the tag's arguments through CRecordReceiver::ReadMessage, until a tag
// without a layout or the stream's end; the link brings the bytes in pieces of changing sizes,
// so tags are split across its reads. Every message read is exactly the bytes it took off the
// stream, re-encoded by the catalogue; ReadMessage never reads the link; a stream cut short or
// refused ends in a link error, never in a message; no read asks for more than a piece of 4096
// bytes.

#include <exception>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/tests/ScriptedDevice.h"
#include "mixengine/engine/RecordReceiver.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

ByteArray Reencode(const AutomationTag& tag, const TagMessage& message) {
    std::vector<TagArg> args;
    for (const TagMessage::Field& field : std::span(message.fields()).subspan(1)) {
        if (field.letter == 'p')
            args.emplace_back(field.block.span());
        else if (field.letter == 'f' || field.letter == 'D')
            args.emplace_back(static_cast<double>(field.number));
        else
            args.emplace_back(field.number);
    }
    return AutomationTags::encode(tag, args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    enginetest::ScriptedDevice device(input);
    CRecordReceiver receiver(false);
    receiver.SetDevice(&device);
    // Where the receiver stands in the stream: what it took from the link less what it holds.
    const auto taken = [&] { return size - device.Remaining() - receiver.HeldBytes(); };
    static constexpr std::uint32_t kPieces[] = {1, 5, 64, 4096, 2, 13};
    std::size_t messages = 0;
    while (taken() < size) {
        device.piece = kPieces[messages++ % std::size(kPieces)];
        const std::size_t start = taken();
        const std::optional<std::uint8_t> held = receiver.TakeHeldTag();
        const auto rest = std::span<const std::uint8_t>(input).subspan(start);
        const auto refusedOnlyIfUnreadable = [&](std::uint8_t tagByte) {
            // Only a message the stream does not hold whole, or one the catalogue refuses.
            const TagMeasure measure = AutomationTags::measure(TagDirection::Record, rest, CRecordReceiver::kMaxBlockBytes);
            FUZZ_CHECK(measure.state != TagMeasure::State::Complete ||
                           !AutomationTags::decode(TagDirection::Record, rest.first(measure.bytes), CRecordReceiver::kMaxBlockBytes).ok(),
                       "tag %d: a whole, readable message of %zu bytes was refused", tagByte, measure.bytes);
        };
        std::uint8_t tagByte = input[start];
        try {
            tagByte = held ? *held : receiver.ReadTag([](std::uint8_t) { return true; });
        } catch (const CGenericCommunicationsDeviceError&) {
            refusedOnlyIfUnreadable(tagByte);
            break;
        }
        const std::size_t unread = device.Remaining();
        FUZZ_CHECK(tagByte == input[start], "tag byte %d read for %d", tagByte, input[start]);
        const AutomationTag* tag = AutomationTags::find(TagDirection::Record, tagByte);
        FUZZ_CHECK(!held || (tag != nullptr && tag->hasLayout()), "tag %d held whole without a layout", tagByte);
        if (tag == nullptr || !tag->hasLayout()) break;  // the engine ends here
        try {
            const TagMessage message = receiver.ReadMessage(*tag, tagByte);
            FUZZ_CHECK(device.Remaining() == unread, "tag %d: its handler read the link", tagByte);
            const std::size_t at = taken();
            const ByteArray again = Reencode(*tag, message);
            FUZZ_CHECK(again.size() == at - start && std::equal(again.begin(), again.end(), input.begin() + start),
                       "tag %d: %zu bytes read, re-encoded as %zu different ones", tagByte, at - start, again.size());
        } catch (const CRecordReceiver::MessageRefused&) {
            // Only a message with a block above the limit, read past at least to that block's end.
            FUZZ_CHECK(device.Remaining() == unread, "tag %d: its handler read the link", tagByte);
            const TagMeasure measure = AutomationTags::measure(TagDirection::Record, rest, CRecordReceiver::kMaxBlockBytes);
            FUZZ_CHECK(!held, "tag %d held whole was refused", tagByte);
            FUZZ_CHECK(measure.state == TagMeasure::State::Refused && measure.oversized &&
                           measure.bytes <= taken() - start,
                       "tag %d: a message refused without an oversized block, or not read past it", tagByte);
        } catch (const CGenericCommunicationsDeviceError&) {
            refusedOnlyIfUnreadable(tagByte);
            break;
        }
    }
    FUZZ_CHECK(device.largestRead <= 4096, "a read asked for %u bytes", device.largestRead);
    return 0;
}
