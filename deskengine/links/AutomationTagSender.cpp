#include "deskengine/links/AutomationTagSender.h"

#include <string>
#include <utility>

#include "common/base/FastSingleLock.h"
#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/OccLink.h"
#include "common/devices/PeerWriter.h"
#include "common/devices/KorvaneSocketAdaptor.h"

namespace korvane {

namespace {
using Error = CGenericCommunicationsDeviceError;
constexpr const char* kWriterName = "AutoTagWrite";
}  // namespace

CAutomationTagSender::CAutomationTagSender(const std::atomic<bool>* greeted, CGenericCommunicationsDevice* writeLink,
                                           std::optional<std::chrono::milliseconds> peerTime)
    : m_pGreeted(greeted), m_pLink(writeLink), m_PeerTime(peerTime) {}

CAutomationTagSender::~CAutomationTagSender() {
    if (m_pWriter) m_pWriter->Stop();
}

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
    std::lock_guard own(m_Lock);
    if (const std::shared_ptr<CPeerWriter> writer = Writer()) {
        // The writer takes what waits as soon as MixEngine has taken the block before, in as
        // few blocks as it fits: a hold has nothing left to gather.
        Post(*writer, bytes);
        return;
    }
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
    Put(bytes, false);
}

void CAutomationTagSender::WriteWaiting() {
    // Only the link's own write gathers tags (a writer takes each at once).
    if (m_Waiting.empty()) return;
    CFastSingleLock lock(m_pLink->GetWriteLock());
    // Taken out first, so a link error on the way leaves nothing behind for the next pass.
    m_Writing.swap(m_Waiting);
    m_Waiting.clear();
    if (!CanSend()) return;
    Put(m_Writing, true);
}

void CAutomationTagSender::Put(std::span<const std::uint8_t> bytes, bool ahead) {
    if (ahead) m_pLink->WriteAhead(bytes.data(), static_cast<int>(bytes.size()));
    else m_pLink->Write(bytes.data(), static_cast<int>(bytes.size()));
    m_pLink->Flush();
}

void CAutomationTagSender::Post(CPeerWriter& writer, std::span<const std::uint8_t> bytes) {
    // A writer that dropped MixEngine has closed the connection: the tag fails as a write that
    // failed on it would.
    if (!writer.Post(bytes)) m_pLink->ThrowError(Error::GenericLinkError);
}

std::shared_ptr<CPeerWriter> CAutomationTagSender::Writer() {
    if (!m_PeerTime) return nullptr;
    if (auto* channel = dynamic_cast<COccLink*>(m_pLink)) {
        if (!m_pWriter || m_pWriter->GetSession() != channel->GetSession()) {
            // The channel was attached anew: what waited for the session before is dropped with
            // its writer, which never writes to another session.
            if (m_pWriter) m_pWriter->Stop();
            m_pWriter = std::make_shared<CPeerWriter>(*channel, kWriterName);
        }
        return m_pWriter;
    }
    auto* socketLink = dynamic_cast<CKorvaneSocketAdaptor*>(m_pLink);
    if (socketLink == nullptr) return nullptr;
    const std::shared_ptr<platform::TcpSocket> socket = socketLink->GetSocket();
    if (!socket) m_pLink->ThrowError(Error::GenericLinkError);
    if (!m_pWriter || m_pWriter->GetSocket() != socket) {
        // The connection before has ended (the link was closed and connected anew): its writer
        // goes with it.
        if (m_pWriter) m_pWriter->Stop();
        m_pWriter = std::make_shared<CPeerWriter>(socket, kWriterName, *m_PeerTime);
    }
    return m_pWriter;
}

void CAutomationTagSender::Hold() {
    if (m_pLink == nullptr) return;
    std::lock_guard own(m_Lock);
    ++m_nHolds;
}

void CAutomationTagSender::Release() {
    if (m_pLink == nullptr) return;
    std::lock_guard own(m_Lock);
    if (m_nHolds > 0) --m_nHolds;
    if (m_nHolds == 0) WriteWaiting();
}

void CAutomationTagSender::Flush() {
    if (m_pLink == nullptr) return;
    std::lock_guard own(m_Lock);
    WriteWaiting();
}

}  // namespace korvane
