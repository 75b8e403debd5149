/*
 * Opens the configured serial port and adapts it to the line interface the serial link reads and
 * writes. OpenConfigured goes from the registry setting through ComNumberFor to Open, and gives
 * null at the first step that fails. Once a read or write reports a disconnect, m_bGone stays set
 * for the life of the object and ArmTransmitEmpty refuses every further frame.
 */
#include "bridges/preamp/PreampSerialPort.h"

#include <fmt/format.h>

#include "common/base/EventLogEntry.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"

namespace korvane {

std::optional<int> CPreampSerialPort::ComNumberFor(int setting) {
    if (setting <= kNoPort || setting >= kFirstInvalidPort) return std::nullopt;
    return setting;
}

std::unique_ptr<CPreampSerialPort> CPreampSerialPort::OpenConfigured() {
    int setting = kNoPort;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, MicQ290UsbComPortValueName, setting, kNoPort);
    const auto com = ComNumberFor(setting);
    if (!com) return nullptr;
    return Open(*com);
}

std::unique_ptr<CPreampSerialPort> CPreampSerialPort::Open(int comNumber) {
    platform::SerialSettings settings;
    settings.baudRate = kBaudRate;
    auto opened = platform::SerialPort::open(comNumber, settings);
    // Only a port that was named but did not open is logged; a setting that names no port returns
    // null without a warning.
    if (!opened) {
        CEventLogEntry().LogWarning(fmt::format("Preamp line: {}", opened.reason()));
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<CPreampSerialPort> line(new CPreampSerialPort(std::move(opened.port)));
    // The units want neither modem line.
    line->m_pPort->setDtr(false);
    line->m_pPort->setRts(false);
    line->m_pPort->flush(platform::SerialQueue::Input);
    return line;
}

bool CPreampSerialPort::ArmTransmitEmpty() { return !m_bGone; }

void CPreampSerialPort::Write(std::span<const std::uint8_t> bytes) {
    // Other failures, such as running past kWriteLimit, leave the line in use.
    if (m_pPort->write(bytes, kWriteLimit).status == platform::SerialStatus::Disconnected) m_bGone = true;
}

void CPreampSerialPort::WaitTransmitEmpty() { m_pPort->drain(kWriteLimit); }

std::size_t CPreampSerialPort::Read(std::span<std::uint8_t> buffer) {
    const auto transfer = m_pPort->read(buffer, platform::ReadTimeouts::any(kFirstByteWait));
    if (transfer.status == platform::SerialStatus::Disconnected) m_bGone = true;
    return transfer.count;
}

void CPreampSerialPort::Purge() { m_pPort->flush(platform::SerialQueue::Input); }

}  // namespace korvane
