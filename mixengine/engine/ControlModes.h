#pragma once
// The operator's side of the mode words: mode requests and transitions, arming, the touch and
// release of a control with the takeover back to the pass, and the checks the other parts of
// the engine ask (is a control writing, its mode and touch bits, its meta state). The core move
// between the modes 0, 1 and 2 is CEventEngine::UpdatePathControlModes; this class decides which
// controls go where. Engine thread only.

#include <array>
#include <cstdint>

#include "mixengine/engine/EventEngine.h"

namespace korvane {

class CControlModes {
public:
    static constexpr int kPartitions = CEventEngine::kPartitions;
    static constexpr std::uint32_t kLowBits = 0x15555;
    static constexpr std::uint32_t kHighBits = 0x2AAAA;
    // Transition types of a mode request of 7 and more.
    enum Transition { Follow = 7, Write = 8, WriteMeta3 = 9, TouchWrite = 10, TouchOnly = 11, Off = 14 };
    static constexpr std::int32_t kSwitchTakeoverFrames = 2;

    explicit CControlModes(CEventEngine& engine) : m_Engine(engine) {}

    // The process's automatable controls the partition's enable flags leave in automation.
    std::uint32_t ProcessEnableMask(int partition, int process) const;
    // An extra process's mask when the partition enables the other processes, else 0.
    std::uint32_t ExtraEnableMask(int partition) const;

    // One control's mode request: 7 and more a transition, below 7 the mode itself. Nothing
    // happens for a path that is not allocated, or when the path list is full.
    void SingleModeRequest(int path, int process, int control, int mode);
    // A transition of the masked controls of one path and process (types 7 to 11 and 14).
    void ModeTransition(int type, int path, int process, std::uint32_t mask, int partition, bool fromRequest);
    // Arms or disarms every enabled control of an allocated path (the collect set while the
    // partition's collect touch is active).
    void ArmPath(int path, bool arm);
    // A control touched or released on the console.
    void TouchTransition(int path, int process, int control, bool touched);

    // The sweep at a stop (withTouch: touches released too). Stand-in until the sweeps are
    // built: counts its calls.
    void StopSweep(int withTouch);
    std::uint64_t stopSweeps = 0;

    bool IsWriting(int path, int process, int control, bool plain) const;
    bool AnyWriting() const;
    // The control's Mode field (1 for an address outside the tables) and Touch low bit (0).
    int ModeField(int path, int process, int control) const;
    int TouchLowBit(int path, int process, int control) const;
    // The Meta field, 4 in place of 2 when the TouchNotMode field is 2 as well.
    int MetaState(int path, int process, int control) const;

    // Per partition: automatic touch, collect touch and its level.
    std::array<bool, kPartitions> autoTouch{};
    std::array<bool, kPartitions> collectActive{};
    std::array<bool, kPartitions> collectTouchOn{};
    std::array<std::int32_t, kPartitions> collectLevel{};
    // The last control touched: path, process, control.
    std::array<int, 3> lastTouched{-1, -1, -1};

private:
    int Partition(int path) const;
    bool PathListFull() const;
    std::uint32_t EnableMask(int partition, int process) const;
    std::uint32_t Word(const CEventEngine::WordTable& table, int path, int process) const;
    bool IsControl(int path, int process, int control) const;

    CEventEngine& m_Engine;
};

}  // namespace korvane
