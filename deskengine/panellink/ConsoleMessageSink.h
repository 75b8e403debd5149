#pragma once
// Where a serial link's poll thread hands the messages its panels send: the console muxer,
// which passes them on to the engine.

#include <atomic>
#include <cstdint>

namespace korvane {

class ConsoleMessageSink {
public:
    virtual ~ConsoleMessageSink() = default;
    // Takes a copy of one message; waits only while the engine's side has no room at all, unless
    // stop is set (then the message is dropped).
    virtual void HandOver(const std::uint8_t* message, int length, const std::atomic<bool>& stop) = 0;
    // Whether the engine has more of the panels' messages waiting than it should: a link then asks
    // its panels for nothing more (they keep their data until polled) and goes on sending to them,
    // instead of waiting for the engine with a poll's answer half read.
    virtual bool IsEngineBehind() const = 0;
};

}  // namespace korvane
