#include "mixengine/engine/Rx_PC.h"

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

TagMessage CRx_PC::ReadMessage(std::uint8_t tagByte) {
    const AutomationTag* tag = AutomationTags::find(TagDirection::FromPc, tagByte);
    if (tag == nullptr) ThrowError(CGenericCommunicationsDeviceError::GenericLinkError);
    return CRecordReceiver::ReadMessageFrom(this, *tag, tagByte);
}

}  // namespace korvane
