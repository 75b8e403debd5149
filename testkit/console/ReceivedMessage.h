#pragma once
// One frame a simulated link received from the engine, as its log keeps it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "testkit/console/PanelFrameDecoder.h"
#include "testkit/console/PanelMessage.h"

namespace korvane::testkit {

struct ReceivedMessage {
    std::size_t index = 0;    // its place in the link's log, counted from 0 and never reused
    int link = 0;
    std::uint64_t timeMs = 0;  // the suite clock's uptime when the frame ended
    std::uint32_t baud = 0;    // the port's rate when the frame ended
    DecodedFrame::Status status = DecodedFrame::Status::Ok;
    std::size_t noiseBefore = 0;  // stray bytes before its start byte
    unsigned restarts = 0;        // start bytes inside it
    PanelMessage message;         // the bytes between start and end, unescaped (the first 64 of one too long)
    bool answered = false;        // a panel answered it

    // "link 2 @115200: READ_ID Monitor/Monitor [04 01 09 07] answered".
    std::string describe() const;
};

}  // namespace korvane::testkit
