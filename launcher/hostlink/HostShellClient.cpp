/*
 * Sends a start or stop command to the host's shell monitor and turns the reply into true or
 * false. SendCommand drives it: Connect opens the link if needed, DropStaleReplies empties it, the
 * encoded record goes out, and AwaitReply blocks the caller until a packet arrives or the deadline
 * passes. The constructor hands the link the arrival signal that AwaitReply sleeps on.
 */
#include "launcher/hostlink/HostShellClient.h"

#include <fmt/printf.h>

#include "common/names/IoNames.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/sync/WaitDeadline.h"
#include "platform/system/Clock.h"

namespace korvane {

CHostShellClient::CHostShellClient(int newComputer, std::string host, Reporter reporter)
    : m_nNewComputer(newComputer), m_strHost(std::move(host)), m_Reporter(std::move(reporter)),
      m_pLink(std::make_unique<CSocketComms>(true)), m_pArrival(std::make_shared<platform::WakeSignal>()) {
    m_pLink->SetArrivalSignal(m_pArrival);
}

CHostShellClient::~CHostShellClient() = default;

std::string CHostShellClient::ConfiguredHost() {
    std::string host;
    CLocalMachineRegistryObject().ReadString(SuiteRegistryKey, EmbeddedHostAddressValueName, host,
                                             EmbeddedHostDefaultAddress);
    return host;
}

bool CHostShellClient::Connect() {
    if (!UsesHost()) return false;
    if (!m_pLink->IsOpen()) m_pLink->Open(kPort, m_strHost, 0);
    return m_pLink->IsOpen();
}

void CHostShellClient::DropStaleReplies() {
    while (m_pLink->GetPacketCount() > 0) m_pLink->TakePacket(true);
    m_pArrival->take();
}

std::optional<std::int32_t> CHostShellClient::AwaitReply() {
    const platform::WaitDeadline deadline{std::chrono::milliseconds(kReplyWaitMs)};
    // The packet count decides, not the signal: a wake without a packet just goes round again, and
    // the one deadline covers all rounds.
    while (m_pLink->GetPacketCount() == 0) {
        if (deadline.passed()) return std::nullopt;
        m_pArrival->wait(deadline);
    }
    const std::unique_ptr<CDataPacket> packet = m_pLink->TakePacket(true);
    if (packet->GetLength() <= 0) return std::nullopt;
    const std::optional<HostShellCommand> reply = HostShellCommand::Decode(
        std::span<const std::uint8_t>(packet->GetData(), static_cast<std::size_t>(packet->GetLength())));
    if (!reply) return std::nullopt;
    return reply->status;
}

bool CHostShellClient::SendCommand(std::string_view imageName, std::int32_t action, bool report) {
    if (!UsesHost()) return false;
    // The result is not needed here: with the link still closed no reply comes, done stays false
    // and the failure is reported below.
    Connect();
    bool done = false;
    if (const std::optional<HostShellCommand> command = HostShellCommand::ForImage(imageName, action)) {
        m_pLink->SetReadTimeout(kReadTimeoutMs);
        // Must come before the send, or this command's own quick reply could be dropped.
        DropStaleReplies();
        const HostShellCommand::Bytes bytes = command->Encode();
        if (m_pLink->Send(bytes.data(), static_cast<int>(bytes.size()))) {
            const std::optional<std::int32_t> status = AwaitReply();
            done = status && *status != 0;
        }
        // Undone after success and failure alike, since the link outlives the exchange.
        m_pLink->SetReadTimeout(0xFFFFFFFFu);
    }
    if (!done && report && m_Reporter) {
        const std::string name(imageName);
        m_Reporter(fmt::sprintf(action == HostShellCommand::kStart ? kStartFailedFormat : kStopFailedFormat, name));
    }
    return done;
}

}  // namespace korvane
