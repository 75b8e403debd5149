#pragma once
// The serial line to the preamplifier units as PreampLink's serial link uses it: 19200 8N1, no
// flow control, DTR and RTS off. A read returns at once with whatever waits and otherwise waits
// at most kFirstByteWait for the first byte. The platform's serial ports are one backend
// (CPreampSerialPort); the tests' simulated units are another.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

class CPreampLine {
public:
    static constexpr std::chrono::milliseconds kFirstByteWait{150};
    static constexpr std::uint32_t kBaudRate = 19200;

    virtual ~CPreampLine() = default;

    // Readies the wait for an empty transmitter before a frame; false when the line cannot take
    // a frame now (the caller then writes nothing).
    virtual bool ArmTransmitEmpty() = 0;
    // Hands bytes to the line; errors and short writes are ignored by the callers.
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    // Returns once the bytes written have left the port (or the line is gone).
    virtual void WaitTransmitEmpty() = 0;
    // What waits, up to the buffer's size; when nothing waits, the first bytes to come within
    // kFirstByteWait. 0 when nothing came.
    virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
    // Throws away what has been received and not read.
    virtual void Purge() = 0;
};

}  // namespace korvane
