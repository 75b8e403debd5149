// The FROMPC stream as the engine reads it from the PC client: the PC reader thread takes a tag
// with, for a tag with a handler, its fields read whole by the catalogue (CRx_PC::ReadTag), and
// the engine thread then takes the message (TakeMessage); an empty slot or a number beyond the
// table is its tag byte alone. Every request read is exactly the bytes it took off the stream,
// re-encoded by the catalogue; taking it never reads the link; a stream cut short or a count no
// block may hold ends in a link error on the reader, never in a request; no read asks for more
// than a piece of 4096 bytes; and an automation-data chunk that comes through is one its handler
// may still refuse, never one the reader cut.

#include <algorithm>
#include <exception>
#include <utility>

#include "common/wire/AutomationTags.h"
#include "mixengine/engine/FromPcHandlers.h"
#include "mixengine/engine/RecordReceiver.h"
#include "mixengine/engine/Rx_PC.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

// The PC link with the client's bytes given: a read takes what is there up to its length, and
// with nothing left ends short, as a connection that ended does.
class ScriptedPcLink : public CRx_PC {
public:
    explicit ScriptedPcLink(std::vector<std::uint8_t> input) : m_Input(std::move(input)) {}
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        largestRead = std::max(largestRead, length);
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, m_Input.size() - m_nAt));
        std::copy_n(m_Input.begin() + static_cast<std::ptrdiff_t>(m_nAt), got, static_cast<std::uint8_t*>(buffer));
        m_nAt += got;
    }
    std::size_t Remaining() const { return m_Input.size() - m_nAt; }
    std::uint32_t largestRead = 0;

private:
    std::vector<std::uint8_t> m_Input;
    std::size_t m_nAt = 0;
};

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
    ScriptedPcLink link(input);
    link.InstallHandlers();
    while (link.Remaining() > 0) {
        const std::size_t start = size - link.Remaining();
        const std::uint8_t tagByte = input[start];
        const auto rest = std::span<const std::uint8_t>(input).subspan(start);
        try {
            FUZZ_CHECK(link.ReadTag() == tagByte, "FROMPC tag byte %d misread", tagByte);
        } catch (const CGenericCommunicationsDeviceError&) {
            // Only a request the stream does not hold whole, or one the catalogue refuses.
            const TagMeasure measure = AutomationTags::measure(TagDirection::FromPc, rest, CRecordReceiver::kMaxBlockBytes);
            FUZZ_CHECK(measure.state != TagMeasure::State::Complete ||
                           !AutomationTags::decode(TagDirection::FromPc, rest.first(measure.bytes), CRecordReceiver::kMaxBlockBytes).ok(),
                       "FROMPC %d: a whole, readable request of %zu bytes was refused", tagByte, measure.bytes);
            break;
        }
        if (!FromPcHandlers::IsHandled(tagByte)) {
            FUZZ_CHECK(size - link.Remaining() == start + 1, "FROMPC %d without a handler read past its byte", tagByte);
            continue;
        }
        const AutomationTag* tag = AutomationTags::find(TagDirection::FromPc, tagByte);
        FUZZ_CHECK(tag != nullptr && tag->hasLayout(), "FROMPC tag %d has a handler but no layout", tagByte);
        const std::size_t unread = link.Remaining();
        try {
            const TagMessage message = link.TakeMessage(tagByte);
            FUZZ_CHECK(link.Remaining() == unread, "FROMPC %d: taking it read the link", tagByte);
            const std::size_t at = size - link.Remaining();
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
            FUZZ_CHECK(link.Remaining() == unread, "FROMPC %d: taking it read the link", tagByte);
            const TagMeasure measure = AutomationTags::measure(TagDirection::FromPc, rest, CRecordReceiver::kMaxBlockBytes);
            FUZZ_CHECK(measure.state == TagMeasure::State::Refused && measure.oversized &&
                           measure.bytes <= size - link.Remaining() - start,
                       "FROMPC %d: a message refused without an oversized block, or not read past it", tagByte);
        }
    }
    FUZZ_CHECK(link.largestRead <= 4096, "a read asked for %u bytes", link.largestRead);
    return 0;
}
