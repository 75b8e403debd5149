#pragma once
// The console's meter screens: one curve plotter per path with EQ or dynamics, up to 160 meters
// each showing a path (or none), and the EQ and dynamics pictures queued for computing when a
// path's settings change, serviced sixteen paths at a time. Built over engine state it does not
// own. The engine holds at most one and every hook does nothing without it; MixEngine makes
// none, so in MixEngine the hooks stay inert. Engine thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "mixengine/meters/CurvePlotter.h"

namespace korvane {

class CTFTMeters {
public:
    static constexpr int kPaths = 2000;
    static constexpr int kMeters = 160;
    static constexpr int kServiceBatch = 16;

    // What the meters read and signal; none of it is owned.
    struct EngineState {
        std::uint8_t* pendingWork = nullptr;  // set to 1 when work was queued
        const std::int32_t* pathCount = nullptr;
        const std::int32_t* allocatedCount = nullptr;
        std::function<void()> signal;  // wakes a sender that waits for work
        std::span<const CCurvePlotter::Record> records;                 // one per path
        std::span<const std::int32_t> descriptions;                     // 11 words per path
        std::span<const std::array<std::int32_t, 2>> sectionModes;      // one pair per path
    };

    CTFTMeters(EngineState state, int consoleType);
    virtual ~CTFTMeters();
    CTFTMeters(const CTFTMeters&) = delete;
    CTFTMeters& operator=(const CTFTMeters&) = delete;

    // Meter 0..159 to a path; a path with its top bit set shows none.
    void AssignMeter(int meter, std::int16_t path);
    void MarkEqDirty(int path);
    void MarkDynamicsDirty(int path);
    // A value the engine passed on: the path's plotter decides what to compute again.
    void ValueChanged(int path, int row, int control, std::int16_t value);
    // Plotters for the allocated paths with EQ or dynamics, pictures computed, queues reset.
    void Rebuild();
    void ResetQueues();
    // Empty the send list, then compute at most 16 queued paths; true when more than 15 were
    // queued (the caller keeps its pending work).
    bool ServiceEq();
    bool ServiceDynamics();

    // State, for the service and for tests.
    const CCurvePlotter* Plotter(int path) const;
    const std::vector<int>& MeterList(int path) const { return m_Paths.at(static_cast<std::size_t>(path)).meters; }
    int MeterPath(int meter) const { return m_MeterPath.at(static_cast<std::size_t>(meter)); }
    int EqQueued() const { return m_Eq.count; }
    int DynamicsQueued() const { return m_Dynamics.count; }
    const std::vector<int>& EqSendList() const { return m_EqSend; }
    const std::vector<int>& DynamicsSendList() const { return m_DynamicsSend; }
    std::uint64_t eqComputed = 0, dynamicsComputed = 0;

    bool HasEqTypes(int path) const;
    bool HasDynamicsTypes(int path) const;

private:
    struct PathSlot {
        std::unique_ptr<CCurvePlotter> plotter;
        std::vector<int> meters;
        bool eqQueued = false, dynamicsQueued = false;
    };
    struct Ring {
        std::array<std::int16_t, kPaths> paths{};
        int head = 0, tail = 0, count = 0;
        void Push(int path);
        int Pop();
        void Clear() { head = tail = count = 0; }
    };

    std::span<const std::int32_t> Description(int path) const;
    void Record(int path);
    void MarkDirty(int path, bool eq);
    bool Service(bool eq);
    void Note();

    EngineState m_State;
    int m_nConsoleType;
    int m_nPoints, m_nHeight, m_nWidth, m_nDynHeight;
    std::vector<PathSlot> m_Paths{kPaths};
    std::array<int, kMeters> m_MeterPath{};
    Ring m_Eq, m_Dynamics;
    std::vector<int> m_EqSend, m_DynamicsSend;
};

}  // namespace korvane
