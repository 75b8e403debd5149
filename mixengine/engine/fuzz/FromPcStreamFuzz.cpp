// The FROMPC stream as the engine reads it from the PC client: a tag byte, then, for a tag with a
// handler, the tag's fields read whole by the catalogue; an empty slot or a number beyond the table
// is its tag byte alone. Every request read is exactly the bytes it took off the stream, re-encoded
// by the catalogue; a stream cut short or a count no block may hold ends in a link error, never in a
// request; no read asks for more than a piece of 4096 bytes; and an automation-data chunk that
// comes through is one its handler may still refuse, never one the reader cut.

#include <exception>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/tests/ScriptedDevice.h"
#include "mixengine/engine/FromPcHandlers.h"
#include "mixengine/engine/RecordReceiver.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

ByteArray Reencode(const AutomationTag& tag, const TagMessage& message) {
    std::vector<TagArg> args;
    for (const TagMessage::Field& field : std::span(message.fields()).subspan(1)) {
        if (field.letter == 'p') args.emplace_back(field.block.span());
        else args.emplace_back(field.number);
    }
    return AutomationTags::encode(tag, args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    enginetest::ScriptedDevice device(input);
    while (device.Remaining() > 0) {
        const std::size_t start = size - device.Remaining();
        std::uint8_t tagByte = 0;
        std::uint32_t got = 0;
        device.Read(&tagByte, 1, got);
        if (!FromPcHandlers::IsHandled(tagByte)) continue;  // the tag byte alone
        const AutomationTag* tag = AutomationTags::find(TagDirection::FromPc, tagByte);
        FUZZ_CHECK(tag != nullptr && tag->hasLayout(), "FROMPC tag %d has a handler but no layout", tagByte);
        try {
            const TagMessage message = CRecordReceiver::ReadMessageFrom(&device, *tag, tagByte);
            const std::size_t at = size - device.Remaining();
            const ByteArray again = Reencode(*tag, message);
            FUZZ_CHECK(again.size() == at - start && std::equal(again.begin(), again.end(), input.begin() + start),
                       "FROMPC %d: %zu bytes read, re-encoded as %zu different ones", tagByte, at - start, again.size());
            if (tagByte == static_cast<std::uint8_t>(FromPcTag::ACS_recv_auto_data)) {
                const std::int64_t length = message.number(6);
                FUZZ_CHECK(length < 1 || static_cast<std::int64_t>(message.block(7).size()) == length,
                           "an automation chunk of %lld bytes came as %zu", static_cast<long long>(length),
                           message.block(7).size());
            }
        } catch (const CRecordReceiver::MessageRefused&) {
            // Only a message with a block above the limit, read past at least to that block's end.
            const auto rest = std::span<const std::uint8_t>(input).subspan(start);
            const TagMeasure measure = AutomationTags::measure(TagDirection::FromPc, rest, CRecordReceiver::kMaxBlockBytes);
            FUZZ_CHECK(measure.state == TagMeasure::State::Refused && measure.oversized &&
                           measure.bytes <= size - device.Remaining() - start,
                       "FROMPC %d: a message refused without an oversized block, or not read past it", tagByte);
        } catch (const CGenericCommunicationsDeviceError&) {
            const auto rest = std::span<const std::uint8_t>(input).subspan(start);
            const TagMeasure measure = AutomationTags::measure(TagDirection::FromPc, rest, CRecordReceiver::kMaxBlockBytes);
            FUZZ_CHECK(measure.state != TagMeasure::State::Complete ||
                           !AutomationTags::decode(TagDirection::FromPc, rest.first(measure.bytes), CRecordReceiver::kMaxBlockBytes).ok(),
                       "FROMPC %d: a whole, readable request of %zu bytes was refused", tagByte, measure.bytes);
            break;
        }
    }
    FUZZ_CHECK(device.largestRead <= 4096, "a read asked for %u bytes", device.largestRead);
    return 0;
}
