/*
 * Reads one client request at a time on the reader thread and passes it to the engine thread
 * through the single slot m_Read. The handler table has to be installed before the first ReadTag,
 * which uses it to decide whether a message is read after the tag byte. Each ReadTag clears
 * m_Read, so TakeMessage has to come before the next one.
 */
#include "mixengine/engine/Rx_PC.h"

#include <utility>

#include "common/wire/AutomationTags.h"
#include "mixengine/engine/FromPcHandlers.h"
#include "mixengine/engine/RecordReceiver.h"

namespace korvane {

void CRx_PC::InstallHandlers() {
    m_Handlers.fill(nullptr);
    for (int tag = 0; tag < kTagCount; ++tag) m_Handlers[static_cast<std::size_t>(tag)] = FromPcHandlers::Handler(tag);
}

int CRx_PC::HandlerCount() const {
    int count = 0;
    for (FromPcHandler handler : m_Handlers) count += handler != nullptr ? 1 : 0;
    return count;
}

std::uint8_t CRx_PC::ReadTag() {
    m_Read.reset();
    std::uint8_t tagByte = 0;
    std::uint32_t got = 0;
    Read(&tagByte, 1, got);
    if (got != 1) ThrowError(CGenericCommunicationsDeviceError::GenericLinkError);
    // Get also gives null beyond the table: tag 200 is not below 139, so it returns here.
    if (Get(tagByte) == nullptr) return tagByte;
    const AutomationTag* tag = AutomationTags::find(TagDirection::FromPc, tagByte);
    // Without a catalogue entry the end of the message cannot be found.
    if (tag == nullptr) ThrowError(CGenericCommunicationsDeviceError::GenericLinkError);
    try {
        m_Read = ReadAhead{tagByte, CRecordReceiver::ReadMessageFrom(this, *tag, tagByte), {}};
    } catch (const CRecordReceiver::MessageRefused& refused) {
        m_Read = ReadAhead{tagByte, std::nullopt, refused.what()};
    }
    return tagByte;
}

TagMessage CRx_PC::TakeMessage(std::uint8_t tagByte) {
    // Taking empties the slot, so a second take for the same tag throws.
    std::optional<ReadAhead> read = std::exchange(m_Read, std::nullopt);
    if (!read || read->tagByte != tagByte) ThrowError(CGenericCommunicationsDeviceError::GenericLinkError);
    if (!read->message) throw CRecordReceiver::MessageRefused(read->refusal);
    return std::move(*read->message);
}

}  // namespace korvane
