#pragma once
// Turns received timecode positions, which arrive in bursts, into a steady count of quarter
// frames for the main loop: a target count (4 x the frames of the last position taken), an
// interpolated count that catches up with the target one quarter frame per poll and then runs on
// with the clock, and the quarter-frame period of the current rate. The timecode receiver derives
// from it; the main loop polls IsCellDue. Times come from the suite clock (milliseconds).

#include <cstdint>
#include <optional>

#include "common/base/FastCriticalSection.h"

namespace korvane {

class CMtcInterpolator {
public:
    // The period of one quarter frame in milliseconds for a timecode rate code.
    static double QuarterFrameMs(int rateCode);

    CMtcInterpolator();
    virtual ~CMtcInterpolator() = default;
    CMtcInterpolator(const CMtcInterpolator&) = delete;
    CMtcInterpolator& operator=(const CMtcInterpolator&) = delete;

    // Target count = frames x 4, its clock restarted. Called on the input threads.
    void SetTarget(std::int32_t frames);
    // The interpolated count one quarter frame on.
    void Advance();
    // True when the main loop should act on a new quarter frame: at once while the interpolated
    // count is behind the target, else once the clock has moved it on.
    bool Step();
    // True once per quarter-frame period: Step while timecode runs, else a free-running tick.
    // Only the main loop calls it.
    bool IsCellDue();
    // All three counts restart from 4 x frames now (following starts).
    void RestartClocks(std::int32_t frames);

    double GetQuarterFramePeriodMs() const;
    void SetQuarterFramePeriodMs(double ms);
    std::int64_t GetTargetCount() const;
    std::int64_t GetInterpolatedCount() const;
    std::int64_t GetStartCount() const;

protected:
    // Whether the receiver follows running timecode; the base never does.
    virtual bool IsTimecodeRunning() const { return false; }

private:
    struct Counter {
        std::int64_t count = 0;
        std::uint64_t startMs = 0;
    };

    mutable CFastCriticalSection m_Lock;
    double m_dQuarterFrameMs;
    Counter m_Start;
    Counter m_Target;
    Counter m_Interpolated;
    std::optional<std::uint64_t> m_qwTickTime;  // the free-running tick, main loop only
};

}  // namespace korvane
