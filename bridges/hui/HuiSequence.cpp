/*
 * Collects what is to be played as one ordered list, where a step is either a 3-byte message or a
 * pause. Press, Release and Tap are built from Control and Pause, and the reading methods tell the
 * two kinds of step apart by pauseMs alone.
 */
#include "bridges/hui/HuiSequence.h"

#include <fmt/format.h>

namespace korvane {

void CHuiSequence::Message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    m_Steps.push_back(Step{{status, data1, data2}, 0});
}

void CHuiSequence::Pause(int ms) {
    // A pause of 0 is dropped, since a step with pauseMs 0 counts as a message and would read as
    // 00 00 00.
    if (ms > 0) m_Steps.push_back(Step{{}, ms});
}

void CHuiSequence::Press(std::uint8_t zone, std::uint8_t port) {
    // The zone goes first: zone 2, port 2 gives B0 0F 02, then B0 2F 42.
    Control(kZoneSelect, zone);
    Control(kPortMessage, static_cast<std::uint8_t>(kPressBit | port));
}

void CHuiSequence::Release(std::uint8_t zone, std::uint8_t port) {
    Control(kZoneSelect, zone);
    Control(kPortMessage, port);
}

void CHuiSequence::Tap(std::uint8_t zone, std::uint8_t port) {
    Press(zone, port);
    Pause(kTapPauseMs);
    Release(zone, port);
}

std::vector<std::array<std::uint8_t, 3>> CHuiSequence::Messages() const {
    std::vector<std::array<std::uint8_t, 3>> messages;
    for (const auto& step : m_Steps) {
        if (step.pauseMs == 0) messages.push_back(step.bytes);
    }
    return messages;
}

int CHuiSequence::TotalPauseMs() const {
    int total = 0;
    for (const auto& step : m_Steps) total += step.pauseMs;
    return total;
}

std::string CHuiSequence::Describe() const {
    std::string text;
    for (const auto& step : m_Steps) {
        if (!text.empty()) text += ", ";
        text += step.pauseMs ? fmt::format("{} ms", step.pauseMs)
                             : fmt::format("{:02X} {:02X} {:02X}", step.bytes[0], step.bytes[1], step.bytes[2]);
    }
    return text;
}

}  // namespace korvane
