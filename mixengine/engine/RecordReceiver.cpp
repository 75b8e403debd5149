/*
 * Cuts the console side's byte stream into whole messages by measuring the bytes got so far
 * against a tag's catalogue layout and reading only as many more as the measure asks for. The
 * receiver's own reads go through m_Input, so bytes that one read took ahead serve the next.
 * ReadTag parks a message or its refusal in m_Read, and ReadMessage takes it from there; with
 * nothing parked, ReadMessage reads the stream itself. The tag byte has to be taken first, because
 * measuring starts from it.
 */
#include "mixengine/engine/RecordReceiver.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/devices/SharedOcclink.h"

namespace korvane {

namespace {

constexpr std::uint32_t kReadPiece = 4096;

}  // namespace

// Without shared memory m_pDevice stays null until SetDevice is called, and a read before that
// throws LinkNotOpened.
CRecordReceiver::CRecordReceiver(bool sharedMemory) {
    if (!sharedMemory) return;
    // Role 0: the console side (DeskEngine) takes the other role.
    m_pOwned = std::make_unique<CSharedOcclink>(false, COccLink::kDefaultSize, kChannelName);
    m_pDevice.store(m_pOwned.get());
}

CRecordReceiver::~CRecordReceiver() = default;

void CRecordReceiver::Attach() {
    if (m_pOwned) m_pOwned->Open(1);
}

void CRecordReceiver::ReadExactly(CLinkReadBuffer& input, CGenericCommunicationsDevice* device, std::uint8_t* into,
                                  std::uint32_t count) {
    if (device == nullptr) throw CGenericCommunicationsDeviceError(CGenericCommunicationsDeviceError::LinkNotOpened);
    while (count > 0) {
        // Cuts a long read into pieces: 10000 bytes are read as 4096, 4096 and 1808.
        const std::uint32_t piece = std::min(count, kReadPiece);
        input.ReadExact(*device, into, piece);
        into += piece;
        count -= piece;
    }
}

void CRecordReceiver::Skip(CLinkReadBuffer& input, CGenericCommunicationsDevice* device, std::size_t count) {
    std::array<std::uint8_t, kReadPiece> scratch{};
    while (count > 0) {
        // The minimum is taken in size_t before narrowing, so a count beyond 32 bits is not cut
        // short.
        const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(count, kReadPiece));
        ReadExactly(input, device, scratch.data(), piece);
        count -= piece;
    }
}

TagMessage CRecordReceiver::ReadMessage(const AutomationTag& tag, std::uint8_t tagByte) {
    // The exchange empties m_Read before either outcome, so a parked message or refusal is
    // delivered once. One parked for another tag byte is dropped, and the message is then read
    // from the stream.
    if (std::optional<ReadAhead> read = std::exchange(m_Read, std::nullopt)) {
        if (read->tagByte == tagByte && read->message) return std::move(*read->message);
        if (read->tagByte == tagByte) throw MessageRefused(read->refusal);
    }
    return ReadMessageThrough(m_Input, m_pDevice.load(), tag, tagByte);
}

std::uint8_t CRecordReceiver::ReadTag(const std::function<bool(std::uint8_t tag)>& handled) {
    m_Read.reset();
    const std::uint8_t tagByte = ReadByte();
    const AutomationTag* tag = AutomationTags::find(TagDirection::Record, tagByte);
    if (tag == nullptr || !tag->hasLayout() || !handled(tagByte)) return tagByte;
    // A layout the stream cannot be followed past fails here as a link error, as it would have
    // in ReadMessage: the stream is given up either way.
    try {
        m_Read = ReadAhead{tagByte, ReadMessageThrough(m_Input, m_pDevice.load(), *tag, tagByte), {}};
    } catch (const MessageRefused& refused) {
        // The refusal is kept as text instead of being thrown here, so that it surfaces in
        // ReadMessage, on the thread that handles the tag. A link error is not caught and leaves
        // m_Read empty.
        m_Read = ReadAhead{tagByte, std::nullopt, refused.what()};
    }
    return tagByte;
}

TagMessage CRecordReceiver::ReadMessageFrom(CGenericCommunicationsDevice* device, const AutomationTag& tag,
                                            std::uint8_t tagByte) {
    // This buffer lives only for the call, so bytes taken beyond the message would be lost with
    // it.
    CLinkReadBuffer direct(0);
    return ReadMessageThrough(direct, device, tag, tagByte);
}

TagMessage CRecordReceiver::ReadMessageThrough(CLinkReadBuffer& input, CGenericCommunicationsDevice* device,
                                               const AutomationTag& tag, std::uint8_t tagByte) {
    if (!tag.hasLayout()) throw CGenericCommunicationsDeviceError(CGenericCommunicationsDeviceError::GenericLinkError);
    // The tag byte counts in the measure: with 1 byte held and a measure of 5, the loop below
    // reads 4 more behind it.
    std::vector<std::uint8_t> bytes{tagByte};
    // Blocks above the limit read past so far, and why the first was refused.
    std::size_t passed = 0;
    std::string refusal;
    for (;;) {
        const TagMeasure measure = TagMessage::measure(tag.format, bytes, tag.blockSizes(), kMaxBlockBytes, passed);
        if (measure.state == TagMeasure::State::Complete) break;
        // The fields before an oversized block give its size, and those after it never depend
        // on its bytes: it is read past wherever it stands, and the message is refused whole
        // once its last field has been read.
        if (measure.state == TagMeasure::State::Refused && measure.oversized &&
            measure.bytes - measure.blockBytes == bytes.size()) {
            Skip(input, device, measure.blockBytes);
            if (refusal.empty()) refusal = measure.error.text;
            ++passed;
            continue;
        }
        // An incomplete measure that asks for nothing more would loop without progress, and a
        // smaller one would make the subtraction below wrap round.
        if (measure.state == TagMeasure::State::Refused || measure.bytes <= bytes.size())
            throw CGenericCommunicationsDeviceError(CGenericCommunicationsDeviceError::GenericLinkError);
        const std::size_t have = bytes.size();
        bytes.resize(measure.bytes);
        ReadExactly(input, device, bytes.data() + have, static_cast<std::uint32_t>(measure.bytes - have));
    }
    // Thrown only after the loop has reached the message's end, so the next read starts at a tag.
    // The bytes lack the skipped blocks and cannot be decoded.
    if (!refusal.empty()) throw MessageRefused(std::string(tag.name) + ": " + refusal);
    WireResult<TagMessage> message = AutomationTags::decode(tag, bytes, kMaxBlockBytes);
    if (!message) throw CGenericCommunicationsDeviceError(CGenericCommunicationsDeviceError::GenericLinkError);
    return std::move(message).value();
}

std::uint8_t CRecordReceiver::ReadByte() {
    std::uint8_t byte = 0;
    ReadExactly(m_Input, m_pDevice.load(), &byte, 1);
    return byte;
}

std::optional<std::uint8_t> CRecordReceiver::TakeHeldTag() {
    const std::span<const std::uint8_t> held = m_Input.Held();
    if (held.empty()) return std::nullopt;
    const std::uint8_t tagByte = held[0];
    const AutomationTag* tag = AutomationTags::find(TagDirection::Record, tagByte);
    if (tag == nullptr || !tag->hasLayout()) return std::nullopt;
    if (TagMessage::measure(tag->format, held, tag->blockSizes(), kMaxBlockBytes).state != TagMeasure::State::Complete)
        return std::nullopt;
    // Only the tag byte is consumed; the fields stay in m_Input for ReadMessage.
    m_Input.Consume(1);
    return tagByte;
}

std::optional<std::uint8_t> CRecordReceiver::TakeUnreadableTag(
    const std::function<bool(std::uint8_t tag)>& handled) {
    const std::span<const std::uint8_t> held = m_Input.Held();
    if (held.empty()) return std::nullopt;
    const std::uint8_t tagByte = held[0];
    const AutomationTag* tag = AutomationTags::find(TagDirection::Record, tagByte);
    if (tag != nullptr && tag->hasLayout() && handled(tagByte)) {
        // A message with a block above the limit is still read (past) whole by ReadMessage.
        const TagMeasure measure = TagMessage::measure(tag->format, held, tag->blockSizes(), kMaxBlockBytes);
        // Incomplete or oversized messages are left alone. A layout refused for another reason
        // falls through and loses its tag byte, like an unknown tag.
        if (measure.state != TagMeasure::State::Refused || measure.oversized) return std::nullopt;
    }
    m_Input.Consume(1);
    return tagByte;
}

COccLink::BlockWait CRecordReceiver::AwaitInput() {
    if (!m_pOwned) return COccLink::BlockWait::Ended;
    return m_pOwned->WaitForBlock();
}

bool CRecordReceiver::InputWaiting() {
    if (!m_pOwned || HeldBytes() > 0) return true;
    return m_pOwned->BytesAvailable() > 0;
}

void CRecordReceiver::Abort() {
    // Loaded once, so the device tested is the one aborted even if SetDevice runs meanwhile. A
    // device that is not owned is aborted but not closed here.
    if (CGenericCommunicationsDevice* device = m_pDevice.load()) device->Abort();
    if (m_pOwned) m_pOwned->Close();
}

bool CRecordReceiver::ReadFlagByte() {
    std::uint8_t flag = 0;
    ReadExactly(m_Input, m_pDevice.load(), &flag, 1);
    // Other values, such as 2 or 255, count as false.
    return flag == 1;
}

}  // namespace korvane
