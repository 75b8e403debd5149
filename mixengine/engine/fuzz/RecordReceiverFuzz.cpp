// The RECORD stream as the engine loop reads it: a tag byte, then the tag's arguments through
// CRecordReceiver::ReadMessage, until a tag without a handler's layout or the stream's end.
// Every message read is exactly the bytes it took off the stream, re-encoded by the catalogue;
// a stream cut short or refused ends in a link error, never in a message; no read asks for more
// than a piece of 4096 bytes.

#include <exception>

#include "common/wire/AutomationTags.h"
#include "mixengine/engine/RecordReceiver.h"
#include "mixengine/engine/tests/ScriptedDevice.h"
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
    while (device.Remaining() > 0) {
        const std::size_t start = size - device.Remaining();
        const std::uint8_t tagByte = receiver.ReadByte();
        const AutomationTag* tag = AutomationTags::find(TagDirection::Record, tagByte);
        if (tag == nullptr || !tag->hasLayout()) break;  // the engine ends here
        try {
            const TagMessage message = receiver.ReadMessage(*tag, tagByte);
            const std::size_t at = size - device.Remaining();
            const ByteArray again = Reencode(*tag, message);
            FUZZ_CHECK(again.size() == at - start && std::equal(again.begin(), again.end(), input.begin() + start),
                       "tag %d: %zu bytes read, re-encoded as %zu different ones", tagByte, at - start, again.size());
        } catch (const CRecordReceiver::MessageRefused&) {
            // Only a block above the limit that ends its message, read past to its end.
            const auto rest = std::span<const std::uint8_t>(input).subspan(start);
            const TagMeasure measure = AutomationTags::measure(TagDirection::Record, rest, CRecordReceiver::kMaxBlockBytes);
            FUZZ_CHECK(measure.state == TagMeasure::State::Refused && measure.oversizedLast &&
                           measure.bytes == size - device.Remaining() - start,
                       "tag %d: a message refused without an oversized last block, or not read past to its end", tagByte);
        } catch (const CGenericCommunicationsDeviceError&) {
            // Only a message the stream does not hold whole, or one the catalogue refuses.
            const auto rest = std::span<const std::uint8_t>(input).subspan(start);
            const TagMeasure measure = AutomationTags::measure(TagDirection::Record, rest, CRecordReceiver::kMaxBlockBytes);
            FUZZ_CHECK(measure.state != TagMeasure::State::Complete ||
                           !AutomationTags::decode(TagDirection::Record, rest.first(measure.bytes), CRecordReceiver::kMaxBlockBytes).ok(),
                       "tag %d: a whole, readable message of %zu bytes was refused", tagByte, measure.bytes);
            break;
        }
    }
    FUZZ_CHECK(device.largestRead <= 4096, "a read asked for %u bytes", device.largestRead);
    return 0;
}
