#include "mixengine/engine/RecordHandlers.h"

#include <algorithm>
#include <utility>

#include "common/wire/ByteReader.h"
#include "common/devices/StarCommand.h"
#include "mixengine/app/AutomationPrefs.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/EngineFlags.h"
#include "mixengine/engine/StatusTrace.h"
#include "mixengine/engine/TagSender.h"
#include "mixengine/links/ConsoleLink.h"

namespace korvane {

namespace {

// Tag ranges with a handler (both ends included).
constexpr std::pair<int, int> kHandled[] = {
    {0, 16},   {18, 18},   {26, 29},   {64, 64},   {69, 73},   {77, 85},   {87, 91},  {93, 108},
    {113, 113}, {116, 119}, {121, 136}, {140, 140}, {142, 154},
};

// Engine preference 135, kept inverted: 0 lets a path mode clear the touches of processes 1 to 4.
constexpr int kPrefKeepTouches = 135;
// The collect mode that only switches collecting to the end.
constexpr int kCollectToEnd = 3;

// Takes the arguments (already read by the dispatcher) and changes nothing.
void StandIn(CAutomationEngine&, const TagMessage&) {}

void RecordStartFrame(CAutomationEngine& engine, const TagMessage&) { engine.EndFrame(); }

// Every count, partition and row from the console side is checked before it touches a table; a
// tag that fails is refused whole (it has been read whole already, so the stream stays in step).
void Refuse(CAutomationEngine& engine, const TagMessage& message, const char* why, long long value) {
    engine.NoteRefusedTag();
    StatusTrace("RECORD tag %d refused: %s %lld\n", message.tag(), why, value);
}

bool IsPartition(long long partition) { return partition >= 0 && partition < CEventEngine::kPartitions; }

// Tags that name a control leave the PPC client's paths (map section 13) to its own server.
bool IsPpcPath(CAutomationEngine& engine, std::int64_t path) {
    return engine.Events().pathMap.sections[PathMap::kPpcSection].Contains(path);
}

struct Address {
    int path, process, control;
};
Address ReadAddress(const TagMessage& message) {
    return {static_cast<int>(message.number(1)), static_cast<int>(message.number(2)), static_cast<int>(message.number(3))};
}

// autom_single_mode: address, mode.
void SingleMode(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    if (IsPpcPath(engine, a.path)) return;
    engine.Modes().SingleModeRequest(a.path, a.process, a.control, static_cast<int>(message.number(4)));
}

// autom_arm_all: path, on.
void ArmAll(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t path = message.number(1);
    if (path < 0 || path >= CEventEngine::kPaths || IsPpcPath(engine, path)) return;
    engine.Modes().ArmPath(static_cast<int>(path), message.number(2) == 1);
}

// record_match_inhibit: address.
void MatchInhibit(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    if (a.control < 0 || a.control > 8) return;
    if (std::uint32_t* changed = engine.Events().Word(engine.Events().Changed, a.path, a.process))
        CEventEngine::SetField(*changed, a.control, 0);
}

// Controls whose release puts their path on the list again: the fader processes' level, trim
// and control 3, process 4's first four, and an extra process's 1, 2, 4, 5 and 6.
bool ListsOnRelease(const CEventEngine& events, int process, int control) {
    if (CEventEngine::IsFaderProcess(process)) return control == 0 || control == 1 || control == 3;
    if (process == 4) return control >= 0 && control <= 3;
    if (events.IsStandard(process)) return false;
    return control == 1 || control == 2 || (control >= 4 && control <= 6);
}

// record_touch: address, touched.
void RecordTouch(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    const bool touched = message.number(4) == 1;
    CEventEngine& events = engine.Events();
    if (a.path < 0 || a.path >= CEventEngine::kPaths) return;
    // The PPC clients see a fader's level touched and released.
    if (CStarCommand* star = engine.Star(); star != nullptr && CEventEngine::IsFaderProcess(a.process) && a.control == 0)
        star->SendRecordType11(a.path, touched ? 1 : 0);
    if (!events.IsAllocated(a.path) || IsPpcPath(engine, a.path)) return;
    std::uint32_t* const meta = events.Word(events.Meta, a.path, a.process);
    if (meta == nullptr || a.control < 0 || a.control > 8) return;
    const auto partition = static_cast<std::size_t>(std::clamp(events.pathPartition[static_cast<std::size_t>(a.path)], 0, 2));
    const auto& enable = events.touchEnableFlags[partition];
    const bool fader = CEventEngine::IsFaderProcess(a.process);
    const std::uint8_t touchEnable = fader ? enable[a.control == 2 ? 1 : 0] : enable[2];
    if (!events.running && touchEnable != 0 && touched) return;
    if (CEventEngine::Field(*meta, a.control) == 3) {
        events.UpdatePathControlModes(touched ? 2 : 1, a.path, a.process,
                                      (3u << (2 * a.control)) & events.AutomatableMask(a.process),
                                      events.ContinuousMask(a.process), false);
        const bool extra = !events.IsStandard(a.process);
        if ((!touched && ListsOnRelease(events, a.process, a.control)) || (touched && extra)) events.ListPath(a.path);
    }
    engine.Modes().TouchTransition(a.path, a.process, a.control, touched);
}

// ---- Modes, recording, punching to the end, collect touch and master touch -------------------

// The path's partition, or -1 for a path outside the tables or not allocated.
int PartitionOf(const CEventEngine& events, int path) {
    if (!events.IsAllocated(path)) return -1;
    const std::int32_t partition = events.pathPartition[static_cast<std::size_t>(path)];
    return IsPartition(partition) ? partition : -1;
}

constexpr std::uint32_t PairOf(int control) { return 3u << (2 * control); }
constexpr std::uint32_t HighOf(int control) { return 2u << (2 * control); }
constexpr std::uint32_t LowOf(int control) { return 1u << (2 * control); }

// Calls fn(process, index) for a path's standard processes (index = the process) and its extra
// ones (index = 0, 1, ... from the extra base) whose entries lie inside the tables.
template <typename Fn>
void ForEachProcess(const CEventEngine& events, int path, Fn&& fn) {
    for (int process = 0; process < CEventEngine::kProcesses; ++process) fn(process, process);
    for (int extra = 0; extra < events.extraCount; ++extra)
        if (events.ExtraEntry(path, events.extraBase + extra) >= 0) fn(events.extraBase + extra, extra);
}

// A move of a writing control becomes an event: only while a pass runs, from frame 0 on, with
// room in the store and a value other than the one last recorded. The console value follows.
bool RecordMove(CEventEngine& events, const Address& a, std::int16_t value, int kind, int changedField) {
    std::int16_t& recorded = *events.Value(events.RecordedValues, a.path, a.process, a.control);
    if (value == recorded) return false;
    if (events.RecordEvent(a.path, a.process, a.control, value, recorded, kind, true, true) !=
        CEventEngine::RecordResult::Written)
        return false;
    *events.Value(events.ConsoleValues, a.path, a.process, a.control) = value;
    CEventEngine::SetField(*events.Word(events.Changed, a.path, a.process), a.control, changedField);
    if (CEventEngine::IsFaderProcess(a.process) && a.control == 1)
        events.trimChangeRecorded = true;
    else
        events.otherChangeRecorded = true;
    return true;
}

// Copies a path's console values (every standard control and its extra entry) into a
// collect-touch buffer.
void CopyPathToBuffer(CEventEngine& events, CEventEngine::ValueTable& buffer, int path) {
    const auto standard = static_cast<std::ptrdiff_t>(path) * CEventEngine::kProcesses * CEventEngine::kSlots;
    std::copy_n(events.ConsoleValues.standard.begin() + standard, CEventEngine::kProcesses * CEventEngine::kSlots,
                buffer.standard.begin() + standard);
    const auto extra = static_cast<std::ptrdiff_t>(path) * CEventEngine::kExtraControls;
    std::copy_n(events.ConsoleValues.extra.begin() + extra, CEventEngine::kExtraControls, buffer.extra.begin() + extra);
}

// record_event: address, value, touched.
void RecordEventTag(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    const auto value = static_cast<std::int16_t>(message.number(4));
    const int kind = static_cast<int>(message.number(5));
    CEventEngine& events = engine.Events();
    CControlModes& modes = engine.Modes();
    const int partition = PartitionOf(events, a.path);
    if (partition < 0) return;
    const auto part = static_cast<std::size_t>(partition);
    if (CEventEngine::IsFaderProcess(a.process) && a.control == 6) {
        // The gang offset: kept as the console's and the start value, never recorded.
        events.gangOffsetChanged[static_cast<std::size_t>(a.path)] = true;
        *events.Value(events.ConsoleValues, a.path, a.process, 6) = value;
        *events.Value(events.IssValues, a.path, a.process, 6) = value;
        return;
    }
    // An extra process's entry beyond the tables is no control either.
    if (a.control < 0 || a.control >= modes.ControlCount(a.process) || events.Word(events.Mode, a.path, a.process) == nullptr)
        return;
    std::uint32_t& mode = *events.Word(events.Mode, a.path, a.process);
    std::uint32_t& changed = *events.Word(events.Changed, a.path, a.process);
    std::uint32_t& touch = *events.Word(events.Touch, a.path, a.process);
    std::int16_t& console = *events.Value(events.ConsoleValues, a.path, a.process, a.control);
    std::int16_t& replay = *events.Value(events.ReplayValues, a.path, a.process, a.control);
    std::int16_t& recorded = *events.Value(events.RecordedValues, a.path, a.process, a.control);
    const int collected = CEventEngine::Field(*events.Word(events.Collected, a.path, a.process), a.control);
    const int field = CEventEngine::Field(mode, a.control);
    auto direct = [&] {
        if (value == console) return;
        console = value;
        CEventEngine::SetField(changed, a.control, 1);
        events.BroadcastValue(a.path, a.process, a.control, console);
    };
    const bool startValue = (*events.Word(events.IssValid, a.path, a.process) & LowOf(a.control)) != 0;
    if (startValue && !events.running) {
        if (value != console) {
            console = recorded = replay = value;
            CEventEngine::SetField(changed, a.control, 0);
            events.BroadcastValue(a.path, a.process, a.control, console);
        }
    } else if (field == 1 || !events.running) {
        direct();
    } else if (field == 2) {
        if (events.recordSafe[part] || (events.mtiState[part] == 2 && collected != 0)) {
            direct();
        } else if ((touch & HighOf(a.control)) == 0) {
            if (events.FindCrossedSafety(a.path, a.process, a.control, value, replay)) {
                // Back on the pass: the crossing is recorded at the replay value and the write ends.
                console = value;
                RecordMove(events, a, replay, kind, 1);
                CEventEngine::SetField(mode, a.control, 0);
                if (CEventEngine::Field(*events.Word(events.TouchNotMode, a.path, a.process), a.control) != 0)
                    touch |= HighOf(a.control);
                events.ListPath(a.path);
            } else if (value != recorded) {
                RecordMove(events, a, value, kind, 2);
                events.BroadcastValue(a.path, a.process, a.control, console);
            }
        }
    }
    const bool masterTouch = events.mtrState[part] == 2 || events.mtiState[part] == 2 ||
                             (modes.collectActive[part] && modes.collectState[part] == 2);
    if (masterTouch && collected != 0) {
        CEventEngine::ValueTable& buffer =
            modes.collectBuffers[static_cast<std::size_t>(modes.collectBuffer[part] & 1)];
        if (events.IsStandard(a.process)) {
            for (int control = 0; control < CEventEngine::kSlots; ++control)
                *events.Value(buffer, a.path, a.process, control) =
                    *events.Value(events.ConsoleValues, a.path, a.process, control);
        } else {
            *events.Value(buffer, a.path, a.process, a.control) = console;
        }
    }
    engine.Link().SyncLastSent(a.path, a.process, a.control);
}

// autom_all_mode: path, mode, all.
void AllMode(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t path64 = message.number(1);
    const int mode = static_cast<int>(message.number(2));
    const bool all = message.number(3) != 0;
    CEventEngine& events = engine.Events();
    CControlModes& modes = engine.Modes();
    if (path64 < 0 || path64 >= CEventEngine::kPaths || IsPpcPath(engine, path64) || events.stopRequest) return;
    const int path = static_cast<int>(path64);
    const int partition = PartitionOf(events, path);
    if (partition < 0 || events.pathList.size() >= static_cast<std::size_t>(CEventEngine::kPaths)) return;
    const auto part = static_cast<std::size_t>(partition);
    // Preference 135 is kept inverted: 0 lets the mode clear the touches of processes 1 to 4.
    if (events.enginePrefs[kPrefKeepTouches] == 0)
        for (int process = 1; process < CEventEngine::kProcesses; ++process)
            *events.Word(events.Touch, path, process) &= ~CControlModes::kLowBits;
    if (mode >= CControlModes::Follow) {
        ForEachProcess(events, path, [&](int process, int) {
            std::uint32_t mask = modes.EnableMask(partition, process);
            if (mode == CControlModes::TouchWrite)
                mask &= events.IsStandard(process) ? events.ContinuousMask(process) : CEventEngine::kExtraContinuousMask;
            if (!all) {
                const std::uint32_t armed = modes.collectActive[part]
                                                ? *events.Word(events.Collected, path, process) & CControlModes::kHighBits
                                                : *events.Word(events.Armed, path, process) & CControlModes::kLowBits;
                mask &= CControlModes::Pairs(armed);
            }
            modes.ModeTransition(mode, path, process, mask, partition, true);
        });
    }
    events.ListPath(path);
}

// autom_arm: address.
void Arm(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    CEventEngine& events = engine.Events();
    CControlModes& modes = engine.Modes();
    if (IsPpcPath(engine, a.path) || a.control < 0 || a.control >= 16) return;
    const int partition = PartitionOf(events, a.path);
    if (partition < 0 || events.Word(events.Armed, a.path, a.process) == nullptr) return;
    const auto part = static_cast<std::size_t>(partition);
    const bool standard = events.IsStandard(a.process);
    // Bits beyond the process's controls are toggled and then masked away.
    const std::uint32_t mask = standard ? events.AutomatableMask(a.process) : events.extraPresentMask;
    if (!modes.collectActive[part]) {
        std::uint32_t& armed = *events.Word(events.Armed, a.path, a.process);
        armed = (armed ^ LowOf(a.control)) & mask;
        return;
    }
    std::uint32_t& collected = *events.Word(events.Collected, a.path, a.process);
    collected = (collected ^ HighOf(a.control)) & mask;
    if (!modes.advancedCollect[part]) return;
    const bool armedNow = (collected & HighOf(a.control)) != 0;
    modes.ModeTransition(armedNow ? CControlModes::Write : CControlModes::TouchOnly, a.path, a.process,
                         PairOf(a.control) & mask, partition, !armedNow || !standard);
}

// autom_autotouch_mode: partition, on.
void AutoTouchMode(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(engine, message, "partition", partition);
    CEventEngine& events = engine.Events();
    CControlModes& modes = engine.Modes();
    const auto part = static_cast<std::size_t>(partition);
    const bool on = message.number(2) == 1;
    modes.autoTouch[part] = on;
    if (on) return;
    // Automatic touch ends: a writing control whose touch starts writing is ready for its next
    // touch, every other loses its readiness; nothing writes any more.
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (PartitionOf(events, path) != partition) continue;
        bool marked = false;
        ForEachProcess(events, path, [&](int process, int) {
            std::uint32_t& mode = *events.Word(events.Mode, path, process);
            std::uint32_t& touch = *events.Word(events.Touch, path, process);
            const std::uint32_t touchNotMode = *events.Word(events.TouchNotMode, path, process);
            for (int control = 0; control < modes.ControlCount(process); ++control) {
                if ((mode & HighOf(control)) != 0) marked = true;
                if (CEventEngine::Field(touchNotMode, control) != 0)
                    touch |= mode & HighOf(control);
                else
                    touch &= ~HighOf(control);
            }
            mode &= ~CControlModes::kHighBits;
        });
        if (marked) events.ListPath(path);
    }
    modes.touchEnded[part] = true;
}

// The controls of a process that a punch to the end takes: the writing ones, or of those only
// the faders' trims, or the analogue controls (index: the standard process's number, or the
// extra process's index from the base).
std::uint32_t ToEndSelection(const CEventEngine& events, int index, std::uint32_t modeWord) {
    const std::uint32_t writing = modeWord & CControlModes::kHighBits;
    const bool fader = index == 0 || index == 1;
    if (events.toEndFaderOnly) return fader ? writing & HighOf(1) : 0;
    if (events.toEndAnalogue) {
        std::uint32_t analogue =
            index < CEventEngine::kProcesses ? CControlModes::Pairs(events.analogueBits[static_cast<std::size_t>(index)]) : 0;
        if (fader && Prefs().SafetyStopOn) analogue &= ~PairOf(1);
        return writing & analogue;
    }
    return writing;
}

// Punches the selected controls (both bits of each) to the end: they return to their range
// start at the range end (from here: marked in the low bits), stop writing, and a touched one
// writes on while it stays touched.
void PunchToEnd(CAutomationEngine& engine, int path, int process, std::uint32_t selected, bool fromHere) {
    CEventEngine& events = engine.Events();
    CControlModes& modes = engine.Modes();
    const auto part = static_cast<std::size_t>(PartitionOf(events, path));
    const std::uint32_t high = selected & CControlModes::kHighBits;
    std::uint32_t& ends = *events.Word(events.Ends, path, process);
    ends |= fromHere ? high >> 1 : high;
    events.toEndPresent[part] = true;
    if (fromHere) modes.toEndFromPunch[part] = true;
    const int controls = modes.ControlCount(process);
    for (int control = 0; control < controls; ++control) {
        if ((selected & PairOf(control)) == 0) continue;
        std::int16_t& replay = *events.Value(events.ReplayValues, path, process, control);
        *events.Value(events.RangeSnapshot, path, process, control) = replay;
        replay = *events.Value(events.RecordedValues, path, process, control);
    }
    std::uint32_t& mode = *events.Word(events.Mode, path, process);
    std::uint32_t& touch = *events.Word(events.Touch, path, process);
    *events.Word(events.Changed, path, process) &= ~selected;
    touch &= ~high;
    mode &= ~selected;
    for (int control = 0; control < controls; ++control) {
        if ((selected & PairOf(control)) == 0) continue;
        if ((touch & LowOf(control)) == 0)
            touch |= HighOf(control);
        else
            CEventEngine::SetField(mode, control, 2);
    }
}

// record_to_end: partition, from here, analogue, fader only.
void RecordToEnd(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(engine, message, "partition", partition);
    CEventEngine& events = engine.Events();
    CControlModes& modes = engine.Modes();
    const auto part = static_cast<std::size_t>(partition);
    const bool fromHere = message.number(2) == 1;
    events.toEndAnalogue = message.number(3) == 1;
    events.toEndFaderOnly = message.number(4) == 1;
    if (events.recordSafe[part] || events.mtiState[part] == 2) return;
    if (!(events.recordActive || modes.collectToEnd) || !events.localFiling) return;
    if (events.running) {
        for (int path = 0; path < CEventEngine::kPaths; ++path) {
            if (PartitionOf(events, path) != partition) continue;
            ForEachProcess(events, path, [&](int process, int index) {
                const std::uint32_t selected =
                    CControlModes::Pairs(ToEndSelection(events, index, *events.Word(events.Mode, path, process)));
                if (selected != 0) PunchToEnd(engine, path, process, selected, fromHere);
            });
        }
        return;
    }
    if (!modes.collectToEnd) return;
    std::int32_t from = 0, to = -1;
    if (!events.RecordRange(fromHere, static_cast<int>(partition), from, to)) return;
    std::array<bool, CEventEngine::kPartitions> selected{};
    selected[part] = true;
    events.AutoClear(from, to, selected);
    if (events.autoSaveMode == 1) {
        events.SendAutomationToServer(false, false, true);
        events.PostRecordActive(false);
    }
    events.ResetWorkingValues(false, true);
}

// record_to_end_for_ctrl: address, from here.
void RecordToEndForControl(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    CEventEngine& events = engine.Events();
    const int partition = PartitionOf(events, a.path);
    if (partition < 0 || !events.IsStandard(a.process) || a.control < 0 ||
        a.control >= CEventEngine::kControlCount[static_cast<std::size_t>(a.process)])
        return;
    const auto part = static_cast<std::size_t>(partition);
    if (events.recordSafe[part] || events.mtiState[part] == 2 || !events.recordActive || !events.running) return;
    if ((*events.Word(events.Mode, a.path, a.process) & HighOf(a.control)) == 0) return;
    PunchToEnd(engine, a.path, a.process, PairOf(a.control), message.number(4) == 1);
}

// record_safe: partition, safe. Answered with the partition's state, changed or not.
void RecordSafe(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(engine, message, "partition", partition);
    CEventEngine& events = engine.Events();
    const auto part = static_cast<std::size_t>(partition);
    if (!events.running) {
        events.recordSafe[part] = message.number(2) == 1;
        events.recordNotify = true;
    }
    SendTag(engine.Link().GetDevice(), ReplayTag::replay_safe, {events.recordSafe[part] ? 1 : 0});
}

// autom_activate_collect_touch: partition, on, mode.
void ActivateCollectTouch(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t partition64 = message.number(1);
    if (!IsPartition(partition64)) return Refuse(engine, message, "partition", partition64);
    const int partition = static_cast<int>(partition64);
    const auto part = static_cast<std::size_t>(partition);
    const bool on = message.number(2) == 1;
    const int mode = static_cast<int>(message.number(3));
    CEventEngine& events = engine.Events();
    CControlModes& modes = engine.Modes();
    modes.collectMode[part] = mode;
    if (mode == kCollectToEnd) {
        modes.collectToEnd = on;
        return;
    }
    const bool b = mode == 0 && modes.collectState[part] == 3;
    const bool advanced = mode == 1;
    // The collect set of every path is kept apart for advanced collect and for the others.
    if (on)
        events.Collected = modes.savedCollected[advanced ? 0 : 1];
    else
        modes.savedCollected[modes.advancedCollectOn ? 0 : 1] = events.Collected;
    modes.collectActive[part] = on;
    auto& copies = modes.prefCopies[part];
    if (!(advanced && on)) {
        const auto& prefs = events.enginePrefs;
        modes.collectLevel[part] = prefs[55];
        copies[CControlModes::kPref57Reload] = prefs[57];
        copies[CControlModes::kPref56] = prefs[56];
        copies[CControlModes::kPref81Isolate] = prefs[81];
        copies[CControlModes::kPref75Refresh] = prefs[75] != 0 && !b ? 1 : 0;
        modes.collectFlags = {Prefs().AutoAddScope.load(), false, Prefs().CTClearScope.load()};
        modes.advancedCollect[part] = false;
        modes.advancedCollectOn = false;
    } else {
        modes.collectLevel[part] = 0;
        copies.fill(0);
        modes.advancedCollect[part] = true;
        modes.advancedCollectOn = true;
        modes.collectFlags = {true, false, true};
        if (modes.armAllAtNextCollect) {
            modes.armAllAtNextCollect = false;
            for (int path = 0; path < CEventEngine::kPaths; ++path)
                if (events.IsAllocated(path)) modes.ArmPath(path, true);
        }
    }
    if (on && b) {
        for (int path = 0; path < CEventEngine::kPaths; ++path)
            if (events.IsAllocated(path)) modes.ArmPath(path, true);
    } else if (on && modes.collectFlags[0]) {
        modes.StoreCollectLayer(partition, false);
    }
    const bool refreshBuffers = copies[CControlModes::kPref75Refresh] != 0;
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (PartitionOf(events, path) != partition) continue;
        if (!on && refreshBuffers)
            for (CEventEngine::ValueTable& buffer : modes.collectBuffers) CopyPathToBuffer(events, buffer, path);
        ForEachProcess(events, path, [&](int process, int) {
            std::uint32_t& collected = *events.Word(events.Collected, path, process);
            if (on && modes.collectLevel[part] > 2) {
                // The touched writing controls join the collect set.
                const std::uint32_t both = *events.Word(events.Meta, path, process) &
                                           *events.Word(events.Mode, path, process) & CControlModes::kHighBits;
                collected |= both & modes.EnableMask(partition, process);
            } else if (refreshBuffers) {
                if (advanced) {
                    *events.Word(modes.savedCollected[0], path, process) = 0;
                } else {
                    *events.Word(modes.savedCollected[1], path, process) = 0;
                    collected = 0;
                }
            }
        });
    }
    if (on) {
        if (copies[CControlModes::kPref81Isolate] != 0) {
            const bool safe = events.recordSafe[part] && events.enginePrefs[CControlModes::kPrefSafeMasterTouch] != 0;
            events.mtiState[part] = safe ? 1 : 2;
            if (!safe) modes.CollectTouch(partition, true);
            modes.mtiOption[part] = 1;
        } else if (modes.advancedCollect[part]) {
            events.mtrState[part] = events.recordSafe[part] ? 1 : 2;
            if (!events.recordSafe[part]) modes.CollectTouch(partition, true);
            modes.mtrOption[part] = 1;
        }
    }
    if (modes.mtrMtiSender) modes.mtrMtiSender(1, partition, events.mtiState[part], modes.mtiOption[part]);
    events.SendMasterTouchSummary();
}

// autom_activate_Master_Touch_Record and _Isolate: partition, on, option.
template <void (CControlModes::*Operation)(int, bool, bool)>
void MasterTouch(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(engine, message, "partition", partition);
    (engine.Modes().*Operation)(static_cast<int>(partition), message.number(2) == 1, message.number(3) == 1);
}

// The buffer number of the collect-touch buffer tags: 0 or 1.
bool CollectBufferArguments(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t partition = message.number(1), buffer = message.number(2);
    if (!IsPartition(partition)) {
        Refuse(engine, message, "partition", partition);
        return false;
    }
    if (buffer != 0 && buffer != 1) {
        Refuse(engine, message, "collect buffer", buffer);
        return false;
    }
    return true;
}

// autom_select_collect_touch_buffer: partition, buffer. Master touch is switched off around the
// change and on again, so its controls follow the buffer now selected.
void SelectCollectTouchBuffer(CAutomationEngine& engine, const TagMessage& message) {
    if (!CollectBufferArguments(engine, message)) return;
    CEventEngine& events = engine.Events();
    CControlModes& modes = engine.Modes();
    const int partition = static_cast<int>(message.number(1));
    const auto part = static_cast<std::size_t>(partition);
    const std::int32_t mtr = events.mtrState[part], mti = events.mtiState[part];
    const bool active = mtr == 2 || mti == 2;
    events.mtrState[part] = events.mtiState[part] = 0;
    if (active) modes.CollectTouch(partition, false);
    modes.collectBuffer[part] = static_cast<std::int32_t>(message.number(2));
    events.mtrState[part] = mtr;
    events.mtiState[part] = mti;
    if (active) modes.CollectTouch(partition, true);
}

// autom_clear_collect_touch_buffer: partition, buffer.
void ClearCollectTouchBuffer(CAutomationEngine& engine, const TagMessage& message) {
    if (!CollectBufferArguments(engine, message)) return;
    CEventEngine& events = engine.Events();
    const int partition = static_cast<int>(message.number(1));
    CEventEngine::ValueTable& buffer = engine.Modes().collectBuffers[static_cast<std::size_t>(message.number(2))];
    for (int path = 0; path < CEventEngine::kPaths; ++path)
        if (PartitionOf(events, path) == partition) CopyPathToBuffer(events, buffer, path);
}

// autom_paths_allocated: count, allocation flags, path map, path descriptions, reset.
void PathsAllocated(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    if (Flags().EngineOffline) {
        events.SetOfflinePaths();
        return;
    }
    const std::int64_t count = message.number(1);
    if (count < 0 || count > CEventEngine::kPaths) return Refuse(engine, message, "path count", count);
    StatusTrace("autom_paths received %d paths\n", static_cast<int>(count));
    events.SetPaths(static_cast<std::int32_t>(count), message.block(2).span(), PathMap::FromBytes(message.block(3).span()),
                    message.block(4).span(), message.number(5) == 1);
}

// autom_path_in_partition: ignored byte, n, n partitions.
void PathInPartition(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t n = message.number(2);
    if (n > CEventEngine::kPaths) return Refuse(engine, message, "path list of", n);
    std::array<std::int32_t, CEventEngine::kPaths> partitions{};
    ByteReader reader(message.block(3).span());
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t partition = reader.i32().value_or(-1);
        if (!IsPartition(partition)) return Refuse(engine, message, "partition", partition);
        partitions[static_cast<std::size_t>(i)] = partition;
    }
    engine.Events().pathPartition = partitions;
}

// autom_single_path_in_partition: path, partition.
void SinglePathInPartition(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t path = message.number(1), partition = message.number(2);
    if (!IsPartition(partition)) return Refuse(engine, message, "partition", partition);
    if (!engine.Events().IsAllocated(static_cast<int>(std::clamp<std::int64_t>(path, -1, CEventEngine::kPaths))))
        return;
    engine.Events().pathPartition[static_cast<std::size_t>(path)] = static_cast<std::int32_t>(partition);
}

// autom_enable_flags and autom_touch_enable_flags: partition, 3 flags.
template <std::array<std::array<std::uint8_t, 3>, CEventEngine::kPartitions> CEventEngine::*Table>
void PartitionFlags(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(engine, message, "partition", partition);
    const ByteArray& flags = message.block(2);
    std::copy_n(flags.begin(), 3, (engine.Events().*Table)[static_cast<std::size_t>(partition)].begin());
}

// auto_takeover_time: partition, frames.
void TakeoverTime(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(engine, message, "partition", partition);
    engine.Events().takeoverTime[static_cast<std::size_t>(partition)] = static_cast<std::int32_t>(message.number(2));
}

}  // namespace

bool CRecordHandlerTable::IsHandled(int tag) {
    return std::any_of(std::begin(kHandled), std::end(kHandled),
                       [tag](const auto& range) { return tag >= range.first && tag <= range.second; });
}

void CRecordHandlerTable::Fill() {
    m_Slots.fill(nullptr);
    for (int tag = 0; tag < kSlots; ++tag)
        if (IsHandled(tag)) m_Slots[static_cast<std::size_t>(tag)] = &StandIn;
    m_Slots[12] = &RecordStartFrame;
    m_Slots[0] = &PathsAllocated;
    m_Slots[4] = &SingleMode;
    m_Slots[6] = &ArmAll;
    m_Slots[15] = &RecordTouch;
    m_Slots[71] = &MatchInhibit;
    m_Slots[5] = &AllMode;
    m_Slots[7] = &Arm;
    m_Slots[13] = &RecordEventTag;
    m_Slots[16] = &RecordToEnd;
    m_Slots[18] = &RecordSafe;
    m_Slots[97] = &ActivateCollectTouch;
    m_Slots[98] = &MasterTouch<&CControlModes::MasterTouchRecord>;
    m_Slots[99] = &MasterTouch<&CControlModes::MasterTouchIsolate>;
    m_Slots[100] = &SelectCollectTouchBuffer;
    m_Slots[101] = &ClearCollectTouchBuffer;
    m_Slots[107] = &AutoTouchMode;
    m_Slots[136] = &RecordToEndForControl;
    m_Slots[3] = &PartitionFlags<&CEventEngine::enableFlags>;
    m_Slots[27] = &TakeoverTime;
    m_Slots[69] = &PathInPartition;
    m_Slots[70] = &SinglePathInPartition;
    m_Slots[95] = &PartitionFlags<&CEventEngine::touchEnableFlags>;
}

int CRecordHandlerTable::Count() const {
    return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](RecordHandler h) { return h != nullptr; }));
}

}  // namespace korvane
