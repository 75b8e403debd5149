#pragma once
// The engine's timecode input as the main loop sees it: the frame period, whether MIDI
// timecode arrives, the step to the next frame and the current position. The readers of MIDI
// and serial timecode belong to the timecode service; until it is built this object reports a
// free-running 25-frame clock with no timecode, which paces the work pass exactly as an idle
// console does.

#include <atomic>
#include <cstdint>

namespace korvane {

class CTimecodeReceiver {
public:
    static constexpr double kDefaultFramePeriodMs = 40.0;

    // Registers the timecode service's two window messages in the current suite root.
    CTimecodeReceiver();

    double GetFramePeriodMs() const { return m_dFramePeriodMs.load(); }
    bool IsMtcActive() const { return m_bMtcActive.load(); }
    std::int32_t GetLockedMode() const { return m_nLockedMode.load(); }
    void SetLockedMode(std::int32_t mode) { m_nLockedMode.store(mode); }
    // True when the MIDI timecode interpolator has reached a new frame.
    bool StepInterpolator() { return false; }
    // The current position in frames; 0 when none is set.
    std::int32_t GetRoundedPosition() const { return 0; }

    std::uint32_t GetTimecodeMessage() const { return m_nTimecodeMessage; }
    std::uint32_t GetTimecodeDifferentMessage() const { return m_nTimecodeDifferentMessage; }

private:
    std::atomic<double> m_dFramePeriodMs{kDefaultFramePeriodMs};
    std::atomic<bool> m_bMtcActive{false};
    std::atomic<std::int32_t> m_nLockedMode{0};
    std::uint32_t m_nTimecodeMessage = 0;
    std::uint32_t m_nTimecodeDifferentMessage = 0;
};

}  // namespace korvane
