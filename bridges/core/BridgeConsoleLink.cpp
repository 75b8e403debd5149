#include "bridges/core/BridgeConsoleLink.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/base/EventLogEntry.h"

#include "platform/process/Thread.h"
#include "platform/system/Clock.h"

namespace korvane {

CBridgeConsoleLink::CBridgeConsoleLink(int enginePort, int screenPort, Form form)
    : m_Form(form), m_pEngineSocket(std::make_unique<CSocketComms>(true)) {
    // Set before the connection, so that no packet arrives unannounced.
    m_pEngineSocket->SetArrivalSignal(m_pArrival);
    m_pEngineSocket->Open(enginePort, kHost, 0);
    if (screenPort != kNoScreen) {
        m_pScreenSocket = std::make_unique<CSocketComms>(true);
        m_pScreenSocket->Open(screenPort, kHost, 0);
    }
}

CBridgeConsoleLink::~CBridgeConsoleLink() {
    StopDispatch();
    m_pScreenSocket.reset();
    m_pEngineSocket.reset();
}

void CBridgeConsoleLink::SetPorts(std::span<CBridgePort* const> ports) {
    m_Ports.fill(nullptr);
    std::copy_n(ports.begin(), std::min<std::size_t>(ports.size(), kPortCount), m_Ports.begin());
}

void CBridgeConsoleLink::StartDispatch() {
    if (m_bRunning) return;
    m_bRunning = true;
    m_Thread = std::thread([this] { DispatchThread(); });
}

void CBridgeConsoleLink::StopDispatch() {
    if (!m_Thread.joinable()) return;
    m_bStopping = true;
    m_StopEvent.set();
    m_pArrival->signal();
    m_StoppedEvent.wait(platform::kForever);
    m_Thread.join();
}

bool CBridgeConsoleLink::DispatchToPreamp(std::span<const std::uint8_t> packet) {
    // A shorter packet is dropped, never read past its end.
    if (packet.size() != 4 || packet[0] >= kPreampUnits || m_pPreampSink == nullptr) return false;
    const std::uint8_t code = packet[1], channel = packet[2], value = packet[3];
    // The codes that become a frame on the units' line: every byte inside it is 7-bit, so a
    // channel beyond the unit's four or a value with bit 7 set would write an address or end
    // byte into the middle of a frame. Such a packet is refused, the link goes on.
    const bool framed = code == kSetMic || code == kSetLine || code == kSetStatus || code == kSetAssignment;
    const bool channelFits = code == kSetAssignment || channel < kPreampChannels;
    if (framed && (!channelFits || value > 0x7F)) {
        CEventLogEntry().LogWarning(fmt::format("Preamp command refused: unit {} code 0x{:02X} channel {} value 0x{:02X}",
                                                packet[0], code, channel, value));
        return false;
    }
    m_pPreampSink->TakePreampPacket({packet[0], code, channel, value});
    return true;
}

bool CBridgeConsoleLink::Dispatch(std::span<const std::uint8_t> packet) {
    if (m_Form == Form::PreampUnits) return DispatchToPreamp(packet);
    if (packet.size() != 4) return false;
    const std::uint8_t routing = packet[0];
    const auto hand = [&](int port) {
        if (CBridgePort* target = m_Ports[static_cast<std::size_t>(port)])
            target->PostConsolePacket(packet[1], packet[2], packet[3]);
    };
    if (routing < kPortCount) {
        hand(routing);
    } else if (routing == kEveryPort) {
        for (int port = 0; port < kPortCount; ++port) hand(port);
    } else if (routing == kPortZero) {
        hand(0);
    } else {
        return false;
    }
    return true;
}

int CBridgeConsoleLink::DispatchPass() {
    int taken = 0;
    while (taken < kPacketsPerPass && m_pEngineSocket->GetPacketCount() > 0) {
        const auto packet = m_pEngineSocket->TakePacket(true);
        ++taken;
        Dispatch(packet->Bytes());
    }
    return taken;
}

void CBridgeConsoleLink::DispatchThread() {
    platform::Thread::setCurrentName("BridgeDispatch");
    // While nothing waits the thread sleeps until a packet arrives or the stop comes; a burst is
    // handed on at the pace of the passes, kPacketsPerPass at a time.
    while (!m_bStopping) {
        if (m_pEngineSocket->GetPacketCount() == 0) {
            m_pArrival->wait(platform::kForever);
            continue;
        }
        DispatchPass();
        if (m_pEngineSocket->GetPacketCount() == 0) continue;
        platform::sleepMs(kPassSleepMs);
        if (m_StopEvent.wait(std::chrono::milliseconds(kStopWaitMs))) break;
    }
    m_StoppedEvent.set();
}

}  // namespace korvane
