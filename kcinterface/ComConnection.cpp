#include "kcinterface/ComConnection.h"

#include <array>
#include <chrono>

#include "kcinterface/PluginFrame.h"
#include "platform/process/Thread.h"

namespace KCP {

using korvane::platform::TcpSocket;
using namespace std::chrono_literals;

ComConnection::ComConnection(std::string address, int basePort, const DeskUsage& usage,
                             std::shared_ptr<korvane::platform::WakeSignal> arrival)
    : m_strAddress(std::move(address)), m_nBasePort(basePort), m_Usage(usage), m_pArrival(std::move(arrival)) {
    m_Thread = std::thread([this] { Run(); });
}

ComConnection::~ComConnection() {
    m_bStop = true;
    m_StopSignal.signal();
    m_Socket.abort();
    if (m_Thread.joinable()) m_Thread.join();
    m_Socket.close();
}

std::optional<std::vector<std::uint8_t>> ComConnection::TakeBlock() {
    std::lock_guard lock(m_QueueLock);
    if (m_Queue.empty()) return std::nullopt;
    auto block = std::move(m_Queue.front());
    m_Queue.pop_front();
    return block;
}

bool ComConnection::HasBlock() const {
    std::lock_guard lock(m_QueueLock);
    return !m_Queue.empty();
}

bool ComConnection::Send(std::span<const std::uint8_t> body) {
    if (!m_bConnected.load()) return false;
    const auto frame = PluginFrame::Frame(body);
    std::lock_guard lock(m_SendLock);
    return m_Socket.write(frame, std::chrono::milliseconds(kWriteTimeoutMs)).ok();
}

void ComConnection::Run() {
    korvane::platform::Thread::setCurrentName("KCInterface");
    while (!m_bStop.load()) {
        const auto status = m_Socket.connect(m_strAddress, m_nBasePort, 1000ms);
        if (m_bStop.load()) break;
        if (status != TcpSocket::ConnectStatus::Connected) {
            m_StopSignal.wait(std::chrono::milliseconds(kRetryMs));
            continue;
        }
        {
            const auto usage = m_Usage.Encode();
            PluginFrame::Writer w(PluginFrame::kDeskUsage);
            w.Bytes(usage);
            const auto frame = PluginFrame::Frame(w.Body());
            std::lock_guard lock(m_SendLock);
            if (!m_Socket.write(frame, std::chrono::milliseconds(kWriteTimeoutMs)).ok()) {
                m_Socket.close();
                continue;
            }
        }
        m_bConnected = true;
        if (m_pArrival) m_pArrival->signal();
        ReadUntilGone();
        m_bConnected = false;
        {
            std::lock_guard lock(m_SendLock);
            m_Socket.close();
        }
        if (m_pArrival) m_pArrival->signal();
        if (!m_bStop.load()) m_StopSignal.wait(std::chrono::milliseconds(kRetryMs));
    }
}

void ComConnection::ReadUntilGone() {
    PluginFrame::Splitter splitter;
    std::array<std::uint8_t, 4096> buffer{};
    while (!m_bStop.load()) {
        const auto result = m_Socket.read(buffer, 1000ms);
        if (result.status == TcpSocket::Status::TimedOut) continue;
        if (!result.ok()) return;
        splitter.Feed(std::span(buffer.data(), result.bytes));
        bool arrived = false;
        while (auto body = splitter.Next()) {
            std::lock_guard lock(m_QueueLock);
            if (m_Queue.size() < kMaxQueued) m_Queue.push_back(std::move(*body));
            arrived = true;
        }
        if (splitter.IsBroken()) return;  // a length no host sends: the stream is lost
        if (arrived && m_pArrival) m_pArrival->signal();
    }
}

}  // namespace KCP
