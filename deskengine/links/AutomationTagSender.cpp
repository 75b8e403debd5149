#include "deskengine/links/AutomationTagSender.h"

#include "common/base/FastSingleLock.h"
#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

void CAutomationTagSender::SendTag(const AutomationTag& tag, std::initializer_list<TagArg> args) {
    const ByteArray message = AutomationTags::encode(tag, args);
    if (m_pLink == nullptr) throw CGenericCommunicationsDeviceError(CGenericCommunicationsDeviceError::LinkNotOpened);
    if (!m_pLink->IsOpen()) m_pLink->ThrowError(CGenericCommunicationsDeviceError::LinkNotOpened);
    const std::span<const std::uint8_t> bytes = message.span();
    CFastSingleLock lock(m_pLink->GetWriteLock());
    m_pLink->WriteTag(bytes[0]);
    if (bytes.size() > 1) m_pLink->Write(bytes.data() + 1, static_cast<int>(bytes.size() - 1));
    m_pLink->Flush();
}

}  // namespace korvane
