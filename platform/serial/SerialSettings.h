#pragma once
// The small value types of a serial line: its framing and rate, the modem lines a peer drives,
// how a transfer ended and how long a read waits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::platform {

enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2 };
enum class StopBits : std::uint8_t { One = 1, Two = 2 };

struct SerialSettings {
    std::uint32_t baudRate = 115200;
    std::uint8_t dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;

    bool operator==(const SerialSettings&) const = default;

    // Throws std::invalid_argument for a rate of 0 or above 4,000,000, or data bits outside 5..8.
    void validate() const;
    // "115200 8N1"
    std::string toString() const;
};

// The lines the other end drives, as the port reads them.
struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;

    bool operator==(const ModemLines&) const = default;
};

enum class SerialStatus {
    Ok,            // the buffer was filled, or the read's interval rule ended it
    TimedOut,      // the total time ran out first
    Disconnected,  // the line is gone: device removed, simulator closed
};

// The bytes moved are always valid, whatever the status says about why the transfer ended.
struct SerialTransfer {
    std::size_t count = 0;
    SerialStatus status = SerialStatus::Ok;

    bool operator==(const SerialTransfer&) const = default;
};

// When a read returns. It waits at most `total` in all. With `interval` unset it returns when
// the buffer is full (or at `total`); with an interval it also returns once bytes have come
// and no further byte has followed for that long, and an interval of 0 returns as soon as
// anything has come, with everything that is waiting.
struct ReadTimeouts {
    std::chrono::milliseconds total{0};
    std::optional<std::chrono::milliseconds> interval;

    // Fill the buffer; give up at `total` with what came.
    static ReadTimeouts fill(std::chrono::milliseconds total) { return {total, std::nullopt}; }
    // Return whatever is waiting; when nothing is, wait up to `total` for the first bytes.
    static ReadTimeouts any(std::chrono::milliseconds total) {
        return {total, std::chrono::milliseconds(0)};
    }
};

enum class SerialQueue { Input, Output, Both };

}  // namespace korvane::platform
