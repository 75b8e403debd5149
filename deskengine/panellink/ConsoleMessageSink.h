#pragma once
// Where a serial link's poll thread hands the messages its panels send: the console muxer,
// which passes them on to the engine.

#include <atomic>
#include <cstdint>

namespace korvane {

class ConsoleMessageSink {
public:
    virtual ~ConsoleMessageSink() = default;
    // Takes a copy of one message; waits while the engine's side is full, unless stop is set
    // (then the message is dropped).
    virtual void HandOver(const std::uint8_t* message, int length, const std::atomic<bool>& stop) = 0;
};

}  // namespace korvane
