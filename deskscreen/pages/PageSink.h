#pragma once
// Where a page sends what it tells DeskEngine: one whole message per call. Each page is made
// with the console link (5501) in this form; while the link holds no connection a page takes
// no click that would change what the engine must hear of, and sends nothing.

#include <cstdint>
#include <span>

namespace korvane {

class CPageSink {
public:
    virtual ~CPageSink() = default;

    // One message; false when it was not sent (the link not open, an empty or oversized
    // message, the link failing while writing).
    virtual bool Send(std::span<const std::uint8_t> payload) = 0;
    // Whether the link holds a connection now, so that a message sent would reach DeskEngine.
    virtual bool IsOpen() const = 0;
};

}  // namespace korvane
