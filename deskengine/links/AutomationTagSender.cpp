#include "deskengine/links/AutomationTagSender.h"

#include "common/base/FastSingleLock.h"
#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

void CAutomationTagSender::SendTag(const AutomationTag& tag, std::initializer_list<TagArg> args) {
    SendEncoded(AutomationTags::encode(tag, args));
}

bool CAutomationTagSender::CanSend() const {
    // Without an open link the tag is dropped: the engine goes on without automation.
    if (m_pLink == nullptr || !m_pLink->IsOpen()) return false;
    // A link attached again carries MixEngine's connect exchange first: until the engine has
    // greeted it, a tag would be taken for the greeting's answer.
    return m_pGreeted == nullptr || m_pGreeted->load();
}

void CAutomationTagSender::SendEncoded(const ByteArray& message) {
    if (!CanSend()) return;
    const std::span<const std::uint8_t> bytes = message.span();
    if (bytes.empty()) return;
    CFastSingleLock lock(m_pLink->GetWriteLock());
    if (m_nHolds > 0 && bytes.size() < kMaxWaitingBytes) {
        if (m_Waiting.size() + bytes.size() > kMaxWaitingBytes) WriteWaiting();
        m_Waiting.insert(m_Waiting.end(), bytes.begin(), bytes.end());
        if (m_pLink->IsWriteTaken()) WriteWaiting();
        return;
    }
    WriteWaiting();
    // The whole message in one write: on shared memory every write is a block MixEngine must
    // take and acknowledge, so a tag byte written on its own would double the hand-offs of
    // every tag.
    m_pLink->Write(bytes.data(), static_cast<int>(bytes.size()));
    m_pLink->Flush();
}

void CAutomationTagSender::WriteWaiting() {
    if (m_Waiting.empty()) return;
    // Taken out first, so a link error on the way leaves nothing behind for the next pass.
    m_Writing.swap(m_Waiting);
    m_Waiting.clear();
    if (!CanSend()) return;
    m_pLink->WriteAhead(m_Writing.data(), static_cast<int>(m_Writing.size()));
    m_pLink->Flush();
}

void CAutomationTagSender::Hold() {
    if (m_pLink == nullptr) return;
    CFastSingleLock lock(m_pLink->GetWriteLock());
    ++m_nHolds;
}

void CAutomationTagSender::Release() {
    if (m_pLink == nullptr) return;
    CFastSingleLock lock(m_pLink->GetWriteLock());
    if (m_nHolds > 0) --m_nHolds;
    if (m_nHolds == 0) WriteWaiting();
}

void CAutomationTagSender::Flush() {
    if (m_pLink == nullptr) return;
    CFastSingleLock lock(m_pLink->GetWriteLock());
    WriteWaiting();
}

}  // namespace korvane
