#include "deskengine/links/AutomationTagSender.h"

#include "common/base/FastSingleLock.h"
#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

void CAutomationTagSender::SendTag(const AutomationTag& tag, std::initializer_list<TagArg> args) {
    SendEncoded(AutomationTags::encode(tag, args));
}

void CAutomationTagSender::SendEncoded(const ByteArray& message) {
    // Without an open link the tag is dropped: the engine goes on without automation.
    if (m_pLink == nullptr || !m_pLink->IsOpen()) return;
    // A link attached again carries MixEngine's connect exchange first: until the engine has
    // greeted it, a tag would be taken for the greeting's answer.
    if (m_pGreeted != nullptr && !m_pGreeted->load()) return;
    const std::span<const std::uint8_t> bytes = message.span();
    if (bytes.empty()) return;
    // The whole message in one write: on shared memory every write is a block MixEngine must
    // take and acknowledge, so a tag byte written on its own would double the hand-offs of
    // every tag.
    CFastSingleLock lock(m_pLink->GetWriteLock());
    m_pLink->Write(bytes.data(), static_cast<int>(bytes.size()));
    m_pLink->Flush();
}

}  // namespace korvane
