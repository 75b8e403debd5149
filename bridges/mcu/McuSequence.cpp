/*
 * Collects messages, pauses and automation-key steps in the order they were added and gives them
 * back as messages, a total pause or text; nothing is sent or waited for here.
 */
#include "bridges/mcu/McuSequence.h"

#include <fmt/format.h>

namespace korvane {

void CMcuSequence::Message(std::initializer_list<std::uint8_t> bytes) { m_Steps.push_back({Kind::Message, ByteArray(bytes), 0}); }

void CMcuSequence::Message(const ByteArray& bytes) { m_Steps.push_back({Kind::Message, bytes, 0}); }

void CMcuSequence::Pause(int ms) {
    // A pause of 0 or less adds no step, so Press with its default gives two steps, not three.
    if (ms > 0) m_Steps.push_back({Kind::Pause, {}, ms});
}

void CMcuSequence::Press(std::uint8_t note, int pauseMs) {
    Note(note, true);
    Pause(pauseMs);
    Note(note, false);
}

std::vector<ByteArray> CMcuSequence::Messages() const {
    std::vector<ByteArray> messages;
    for (const Step& step : m_Steps)
        if (step.kind == Kind::Message) messages.push_back(step.bytes);
    return messages;
}

int CMcuSequence::TotalPauseMs() const {
    int total = 0;
    // Steps other than pauses carry 0. The 100 ms for which the player holds the automation key is
    // therefore not in the total.
    for (const Step& step : m_Steps) total += step.pauseMs;
    return total;
}

std::string CMcuSequence::Describe() const {
    std::string text;
    for (const Step& step : m_Steps) {
        if (!text.empty()) text += ", ";
        switch (step.kind) {
            case Kind::Message: text += step.bytes.hex(); break;
            case Kind::Pause: text += fmt::format("{} ms", step.pauseMs); break;
            case Kind::AutoModeKey: text += "automation key"; break;
        }
    }
    return text;
}

}  // namespace korvane
