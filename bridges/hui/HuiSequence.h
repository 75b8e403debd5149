#pragma once
// What a HUI surface sends the DAW in one go: 3-byte messages, each one datagram, with the
// pauses the DAW needs between some of them. The writer builds a sequence from the surface's
// images and the port's thread plays it, so the bytes and pauses can be checked without a
// network.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class CHuiSequence {
public:
    struct Step {
        std::array<std::uint8_t, 3> bytes{};  // a message, unless pauseMs is not 0
        int pauseMs = 0;
        bool operator==(const Step&) const = default;
    };

    // Switch zones the writer uses beside the strips 0-7.
    static constexpr std::uint8_t kZoneSelect = 0x0F;
    static constexpr std::uint8_t kPortMessage = 0x2F;
    static constexpr std::uint8_t kPressBit = 0x40;
    static constexpr int kTapPauseMs = 10;

    void Message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // B0 d1 d2.
    void Control(std::uint8_t data1, std::uint8_t data2) { Message(0xB0, data1, data2); }
    void Pause(int ms);
    // Zone select and port press: the key goes down and stays down.
    void Press(std::uint8_t zone, std::uint8_t port);
    // Zone select and port release.
    void Release(std::uint8_t zone, std::uint8_t port);
    // Press, 10 ms, release.
    void Tap(std::uint8_t zone, std::uint8_t port);

    const std::vector<Step>& Steps() const { return m_Steps; }
    bool Empty() const { return m_Steps.empty(); }
    void Clear() { m_Steps.clear(); }
    // The messages alone, in order.
    std::vector<std::array<std::uint8_t, 3>> Messages() const;
    int TotalPauseMs() const;
    // "B0 0F 02, B0 2F 42, 10 ms, ..." for traces and test messages.
    std::string Describe() const;

private:
    std::vector<Step> m_Steps;
};

}  // namespace korvane
