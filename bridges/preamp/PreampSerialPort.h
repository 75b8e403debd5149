#pragma once
// The preamplifier units' line on a platform serial port: the HKCU setting "MicQ290USBCOMPort"
// n names COMn (1-254; missing, 0 or 255 and above: no port), opened exclusively at 19200 8N1
// with DTR and RTS off and the receive buffer purged.

#include <memory>
#include <optional>

#include "bridges/preamp/PreampLine.h"
#include "platform/serial/SerialPort.h"

namespace korvane {

class CPreampSerialPort final : public CPreampLine {
public:
    static constexpr int kNoPort = 0;
    static constexpr int kFirstInvalidPort = 255;
    // The longest a write or the wait for an empty transmitter may take before it is given up.
    static constexpr std::chrono::milliseconds kWriteLimit{1000};

    // The COM number a setting names, if any.
    static std::optional<int> ComNumberFor(int setting);
    // The port the setting names; null when it names none or the port does not open.
    static std::unique_ptr<CPreampSerialPort> OpenConfigured();
    static std::unique_ptr<CPreampSerialPort> Open(int comNumber);

    bool ArmTransmitEmpty() override;
    void Write(std::span<const std::uint8_t> bytes) override;
    void WaitTransmitEmpty() override;
    std::size_t Read(std::span<std::uint8_t> buffer) override;
    void Purge() override;

    platform::SerialPort& Port() { return *m_pPort; }

private:
    explicit CPreampSerialPort(std::unique_ptr<platform::SerialPort> port) : m_pPort(std::move(port)) {}

    std::unique_ptr<platform::SerialPort> m_pPort;
    bool m_bGone = false;
};

}  // namespace korvane
