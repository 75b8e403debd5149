#include "deskengine/links/MtcSocket.h"

#include <chrono>

#include "common/base/LogNewThread.h"
#include "platform/net/UdpMulticastSocket.h"

namespace korvane {

namespace {

// Rate bits 1-2 of piece 7 to the receiver's rate index.
constexpr int kRateIndexOfBits[4] = {1, 2, 4, 3};

}  // namespace

CMtcSocket::CMtcSocket(Sink& owner) : m_Owner(owner) {}

CMtcSocket::~CMtcSocket() { Close(); }

void CMtcSocket::Open(int channel) {
    Close();
    if (channel == -1) return;
    try {
        // The same interface as the bridges' network MIDI: a DAW on another computer is heard
        // once the machine's owner names the interface that faces it.
        m_pSocket = std::make_unique<platform::UdpMulticastSocket>(
            kBasePort + channel, platform::UdpMulticastSocket::configuredInterface());
    } catch (const std::exception& e) {
        std::lock_guard lock(m_ErrorLock);
        m_strLastError = e.what();
        m_pSocket.reset();
        return;
    }
    m_nChannel.store(channel);
    m_Thread = std::thread([this] { ReceiveLoop(); });
}

void CMtcSocket::Close() {
    if (m_pSocket) m_pSocket->abort();
    if (m_Thread.joinable()) m_Thread.join();
    if (m_pSocket) m_pSocket->close();
    m_pSocket.reset();
    m_nChannel.store(-1);
}

std::string CMtcSocket::GetLastError() const {
    std::lock_guard lock(m_ErrorLock);
    return m_strLastError;
}

void CMtcSocket::ReceiveLoop() {
    LogNewThread("MTC");
    for (;;) {
        auto result = m_pSocket->receive(platform::UdpMulticastSocket::kForever);
        if (result.status != platform::UdpMulticastSocket::ReceiveStatus::Received) {
            if (result.status == platform::UdpMulticastSocket::ReceiveStatus::TimedOut) continue;
            return;
        }
        if (result.datagram.fromSelf) continue;
        std::span<const std::uint8_t> bytes(result.datagram.bytes);
        if (bytes.size() > kMaxDatagram) bytes = bytes.first(kMaxDatagram);
        OnReceive(bytes);
    }
}

void CMtcSocket::OnReceive(std::span<const std::uint8_t> datagram) {
    if (datagram.empty()) {
        ++m_nIgnored;
        return;
    }
    if (datagram[0] == 0xF1) {
        // A bare status byte has no piece.
        if (datagram.size() < 2) {
            ++m_nIgnored;
            return;
        }
        const int piece = datagram[1] >> 4;
        if (piece > 7) {
            ++m_nIgnored;
            return;
        }
        if (m_nPieceMask != 0xFF) {
            m_nPieceMask = static_cast<std::uint8_t>(m_nPieceMask | (1u << piece));
            return;
        }
        const std::uint8_t value = datagram[1] & 0x0F;
        if (piece != 7) {
            m_Pieces[piece] = value;
            return;
        }
        m_Pieces[7] = value & 0x01;
        m_nRateIndex = kRateIndexOfBits[(value >> 1) & 0x03];
        Report(1, m_Pieces[6] + 16 * m_Pieces[7], m_Pieces[4] + 16 * m_Pieces[5], m_Pieces[2] + 16 * m_Pieces[3],
               m_Pieces[0] + 16 * m_Pieces[1]);
        return;
    }
    // A full position needs bytes 7 to 10.
    if (datagram.size() < 11) {
        ++m_nIgnored;
        return;
    }
    m_nPieceMask = 0xFF;
    Report(0, datagram[7] & 0x0F, datagram[8], datagram[9], datagram[10] - 32);
}

void CMtcSocket::Report(int quarterFrame, int hours, int minutes, int seconds, int frames) {
    // A position no timecode can hold is a damaged datagram, not a place to move to.
    if (minutes > 59 || seconds > 59 || frames < 0 || frames > 29) {
        ++m_nIgnored;
        return;
    }
    m_Owner.OnMtc(quarterFrame, hours, minutes, seconds, frames, m_nRateIndex);
}

}  // namespace korvane
