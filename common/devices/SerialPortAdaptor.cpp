#include "common/devices/SerialPortAdaptor.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <cstdio>

#include "common/base/FastSingleLock.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
using Millis = std::chrono::milliseconds;

// A read waits for data in slices of this length, so an abort ends it promptly.
constexpr std::uint64_t kReadSliceMs = 20;

}  // namespace

void DelayMicroseconds(std::int32_t microseconds) {
    if (microseconds <= 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

std::int32_t CSerialPortAdaptor::RtsDelayFor(std::uint32_t baudRate) {
    if (baudRate == 0) return 0;
    return static_cast<std::int32_t>(1500000.0 / (static_cast<double>(baudRate) * 0.125));
}

CSerialPortAdaptor::CSerialPortAdaptor(std::uint32_t timeoutMs, std::uint32_t baudRate, bool vendorControl,
                                       bool ctsReady)
    : ConsoleLinkSwitches(static_cast<CGenericCommunicationsDevice&>(*this)),
      m_dwBaudRate(baudRate),
      m_bVendorControl(vendorControl),
      m_bCtsReady(ctsReady),
      m_dwTimeout(timeoutMs) {}

CSerialPortAdaptor::~CSerialPortAdaptor() { Close(); }

int CSerialPortAdaptor::GetHandle() {
    CFastSingleLock lock(m_PortLock);
    return m_hPort ? m_nLinkNumber : -1;
}

void CSerialPortAdaptor::SetTimeout(int milliseconds) { m_dwTimeout = static_cast<std::uint32_t>(std::max(0, milliseconds)); }

void CSerialPortAdaptor::Open(int comNumber) {
    CFastSingleLock lock(m_PortLock);
    if (m_hPort) return;
    m_bOpen = false;
    m_nLinkNumber = comNumber;
    char name[32];
    std::snprintf(name, sizeof name, comNumber <= 9 ? "COM%d" : "\\\\.\\com%d", comNumber);
    m_strPortName = name;

    platform::SerialSettings settings;
    settings.baudRate = m_dwBaudRate;
    platform::SerialOpenResult opened;
    try {
        opened = platform::SerialPort::open(comNumber, settings);
    } catch (const std::exception& error) {
        m_strOpenError = error.what();
        return;
    }
    if (!opened) {
        m_strOpenError = opened.reason();
        return;
    }
    m_strOpenError.clear();
    m_hPort = std::move(opened.port);
    m_LinesSeen.reset();
    m_dwRtsDelay = RtsDelayFor(m_dwBaudRate);
    m_hPort->setDtr(false);
    m_hPort->flush(platform::SerialQueue::Input);
    m_nReceivedHead = m_nReceivedTail = 0;
    m_bOpen = true;

    m_bDriverRts = m_bVendorControl && m_hPort->enableDirectionControl(TransmitLevel());
    // A port opens with RTS raised: whatever level the last port was left at, this one starts
    // driving the line until it is put to the receive level.
    m_bTransmitting = true;
    if (m_bTransmitting) {
        m_bTransmitting = false;
        if (!m_bDriverRts) {
            DelayMicroseconds(m_dwRtsDelay);
            m_hPort->setRts(!TransmitLevel());
        }
    }
    if (m_bNoRtsControl && !m_bTransmitting) {
        m_bTransmitting = true;
        if (!m_bDriverRts) m_hPort->setRts(TransmitLevel());
    }
}

void CSerialPortAdaptor::Close() {
    CFastSingleLock lock(m_PortLock);
    m_hPort.reset();
    m_LinesSeen.reset();
    m_bOpen = false;
    m_nReceivedHead = m_nReceivedTail = 0;
}

void CSerialPortAdaptor::Reopen(int baudRate) {
    CFastSingleLock lock(m_PortLock);
    if (m_bOpen) Close();
    m_dwBaudRate = static_cast<std::uint32_t>(baudRate);
    Open(m_nLinkNumber);
}

void CSerialPortAdaptor::ToTransmit() {
    if (m_bTransmitting) return;
    m_bTransmitting = true;
    if (!m_bDriverRts) m_hPort->setRts(TransmitLevel());
}

void CSerialPortAdaptor::ToReceive() {
    if (!m_bTransmitting) return;
    m_bTransmitting = false;
    if (!m_bDriverRts) {
        DelayMicroseconds(m_dwRtsDelay);
        m_hPort->setRts(!TransmitLevel());
    }
}

void CSerialPortAdaptor::FailWrite(int code) {
    // A line left at the transmit level would block every panel on it.
    if (!m_bNoRtsControl) ToReceive();
    throw Error(code);
}

void CSerialPortAdaptor::Write(const void* data, int length) {
    CFastSingleLock lock(m_PortLock);
    if (!m_bOpen || !m_hPort || length <= 0) return;
    platform::Clock& clock = platform::Clock::instance();
    const std::uint64_t deadline = clock.uptimeMs() + m_dwTimeout;
    if (!m_bNoRtsControl) ToTransmit();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t total = static_cast<std::size_t>(length);
    const std::size_t block = std::max<std::uint32_t>(1, m_dwBlockSize);
    std::size_t sent = 0;
    while (sent < total) {
        const std::uint64_t now = clock.uptimeMs();
        if (now >= deadline) FailWrite(Error::WriteTimeout);
        // Every piece of at most the block size, in as few calls as the port allows.
        const platform::SerialTransfer transfer =
            m_hPort->write({bytes + sent, total - sent}, block, Millis(static_cast<std::int64_t>(deadline - now)));
        sent += transfer.count;
        if (transfer.status == platform::SerialStatus::Disconnected) FailWrite(Error::HardIOError);
    }
    if (!m_bDriverRts) m_hPort->drain(Millis(m_dwTimeout));
    if (!m_bNoRtsControl) ToReceive();
}

void CSerialPortAdaptor::Read(void* buffer, std::uint32_t count, std::uint32_t& got) {
    CFastSingleLock lock(m_PortLock);
    got = 0;
    if (!m_bOpen || !m_hPort) return;
    if (!m_bNoRtsControl) ToReceive();
    auto* out = static_cast<std::uint8_t*>(buffer);
    platform::Clock& clock = platform::Clock::instance();
    // The clock is read only when the line must be waited on: most reads of a reply (a byte at
    // a time) are served from what one read of the line brought.
    std::optional<std::uint64_t> deadline;
    while (got < count) {
        if (m_nReceivedHead < m_nReceivedTail) {
            const std::size_t take = std::min<std::size_t>(count - got, m_nReceivedTail - m_nReceivedHead);
            std::copy_n(m_Received.begin() + static_cast<std::ptrdiff_t>(m_nReceivedHead), take, out + got);
            m_nReceivedHead += take;
            got += static_cast<std::uint32_t>(take);
            continue;
        }
        if (!deadline) deadline = clock.uptimeMs() + m_dwTimeout;
        if (m_hEvents[AbortEvent].isSet()) ThrowError(Error::LinkReadAborted);
        // Past the deadline the line is still looked at once: an answer that came while this
        // thread was held up (a busy machine) is taken, not reported as never come.
        const std::uint64_t now = clock.uptimeMs();
        const bool late = now >= *deadline;
        const auto slice = late ? 0 : static_cast<std::int64_t>(std::min(*deadline - now, kReadSliceMs));
        const platform::SerialTransfer transfer =
            m_hPort->read(m_Received, platform::ReadTimeouts::any(Millis(slice)), &m_AbortWake);
        m_nReceivedHead = 0;
        m_nReceivedTail = transfer.count;
        if (transfer.count == 0 && transfer.status == platform::SerialStatus::Disconnected) return;
        if (transfer.count == 0 && late) ThrowError(Error::ReadTimeout);
    }
}

bool CSerialPortAdaptor::Abort() {
    const bool set = CGenericCommunicationsDevice::Abort();
    m_AbortWake.signal();
    return set;
}

bool CSerialPortAdaptor::ResetAbort() {
    m_AbortWake.take();
    return CGenericCommunicationsDevice::ResetAbort();
}

void CSerialPortAdaptor::ReadWhile(const std::function<bool(std::uint8_t)>& take) {
    CFastSingleLock lock(m_PortLock);
    for (;;) {
        if (!m_bOpen || !m_hPort) ThrowError(Error::GenericLinkError);
        if (!m_bNoRtsControl) ToReceive();
        while (m_nReceivedHead < m_nReceivedTail) {
            if (!take(m_Received[m_nReceivedHead++])) return;
        }
        // Nothing held: one byte waits for the line as Read does and brings what came with it.
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        Read(&byte, 1, got);
        if (got != 1) ThrowError(Error::GenericLinkError);
        if (!take(byte)) return;
    }
}

bool CSerialPortAdaptor::IsDataReady() {
    CFastSingleLock lock(m_PortLock);
    if (!m_bOpen || !m_hPort || !m_bCtsReady) return false;
    const std::optional<platform::ModemLines> lines = m_hPort->modemLines();
    m_LinesSeen = lines;
    return lines && lines->cts;
}

int CSerialPortAdaptor::GetCTS() { return IsDataReady() ? 1 : 0; }

int CSerialPortAdaptor::GetDSR() {
    CFastSingleLock lock(m_PortLock);
    if (!m_bOpen || !m_hPort) return 0;
    const std::optional<platform::ModemLines> lines = m_hPort->modemLines();
    return lines && lines->dsr ? 1 : 0;
}

bool CSerialPortAdaptor::SetDTR(bool on) {
    CFastSingleLock lock(m_PortLock);
    if (!m_bOpen || !m_hPort) return false;
    return m_hPort->setDtr(on);
}

CSerialPortAdaptor::DataWait CSerialPortAdaptor::WaitForDataReady(std::optional<std::uint32_t> milliseconds,
                                                                  const platform::WakeSignal& wake) {
    std::shared_ptr<platform::SerialPort> port;
    // The lines the last look for CTS read, when it found CTS off: a wait begun from them ends
    // at once on any change since, so the wait needs no look of its own first.
    std::optional<platform::ModemLines> seen;
    {
        CFastSingleLock lock(m_PortLock);
        if (!m_bOpen || !m_bCtsReady) return DataWait::NoNotice;
        port = m_hPort;
        seen = std::exchange(m_LinesSeen, std::nullopt);
        if (seen && seen->cts) seen.reset();
    }
    if (!port) return DataWait::NoNotice;
    const platform::WaitDeadline deadline{milliseconds ? Millis(*milliseconds) : platform::kForever};
    for (;;) {
        const std::optional<platform::ModemLines> lines = seen ? std::exchange(seen, std::nullopt) : port->modemLines();
        if (!lines) return DataWait::NoNotice;
        if (lines->cts) return DataWait::Ready;
        switch (port->waitForLineChange(*lines, deadline, &wake)) {
            case platform::SerialPort::LineWait::Changed: break;  // CTS, or another line: look again
            case platform::SerialPort::LineWait::Woken: return DataWait::Woken;
            case platform::SerialPort::LineWait::TimedOut: return DataWait::TimedOut;
            case platform::SerialPort::LineWait::Unsupported: return DataWait::NoNotice;
        }
    }
}

void CSerialPortAdaptor::DrainInput(std::uint32_t milliseconds) {
    platform::Clock& clock = platform::Clock::instance();
    const std::uint64_t until = clock.uptimeMs() + milliseconds;
    try {
        while (clock.uptimeMs() <= until) {
            std::uint8_t byte = 0;
            std::uint32_t got = 0;
            Read(&byte, 1, got);
            if (got == 0) return;  // closed or gone: nothing more will come
        }
    } catch (const Error&) {
        // The line fell quiet (or failed): nothing is left to throw away.
    }
}

}  // namespace korvane
