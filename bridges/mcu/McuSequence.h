#pragma once
// What a Mackie Control writer pass sends the DAW: messages (one datagram each) and the pauses
// between them. One step stands for the automation-mode key, which is chosen from the lamps the
// console was last told only when the player reaches it, after the pause before it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/wire/ByteArray.h"

namespace korvane {

class CMcuSequence {
public:
    enum class Kind { Message, Pause, AutoModeKey };
    struct Step {
        Kind kind = Kind::Message;
        ByteArray bytes;
        int pauseMs = 0;
        bool operator==(const Step&) const = default;
    };

    void Message(std::initializer_list<std::uint8_t> bytes);
    void Message(const ByteArray& bytes);
    void Note(std::uint8_t note, bool down) { Message({0x90, note, static_cast<std::uint8_t>(down ? 0x7F : 0x00)}); }
    void Pause(int ms);
    // Press and release, with a pause between when pauseMs is not 0.
    void Press(std::uint8_t note, int pauseMs = 0);
    void AutoModeKey() { m_Steps.push_back({Kind::AutoModeKey, {}, 0}); }

    const std::vector<Step>& Steps() const { return m_Steps; }
    bool Empty() const { return m_Steps.empty(); }
    // The messages alone, in order.
    std::vector<ByteArray> Messages() const;
    int TotalPauseMs() const;
    // "90 2A 7F, 300 ms, 90 2A 00" for traces and test messages.
    std::string Describe() const;

private:
    std::vector<Step> m_Steps;
};

}  // namespace korvane
