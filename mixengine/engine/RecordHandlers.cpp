/*
 * Carries out the tagged messages that arrive from the console side: touches, moves, mode changes,
 * pass start and stop, table loads and questions. A constant table maps tag numbers to handlers.
 * Small adapters give each handler the narrower bundle of parts it needs, and the handlers work on
 * the shared tables of the event engine and the control modes. Per-control state is packed as
 * two-bit fields in one word per path and process, so most steps are mask operations on those
 * words. The handlers that change modes put their path on the engine's path list, and a start,
 * stop or undo sets run flags that the frame pass shares. A handler must test partitions, paths
 * and controls before it indexes a table, since the helpers dereference without testing again.
 */
#include "mixengine/engine/RecordHandlers.h"

#include <algorithm>
#include <utility>

#include "common/base/DebugPrint.h"
#include "common/devices/StarCommand.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/ByteReader.h"
#include "mixengine/base/AutomationPrefs.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/MixClear.h"
#include "mixengine/links/ConsoleLink.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// Engine preference 135, kept inverted: 0 lets a path mode clear the touches of processes 1 to 4.
constexpr int kPrefKeepTouches = 135;
// The collect mode that only switches collecting to the end.
constexpr int kCollectToEnd = 3;

// Takes the arguments (already read by the dispatcher) and changes nothing.


// Every count, partition and row from the console side is checked before it touches a table; a
// tag that fails is refused whole (it has been read whole already, so the stream stays in step).
void TraceRefusal(const TagMessage& message, const char* why, long long value) {
    StatusTrace("RECORD tag %d refused: %s %lld\n", message.tag(), why, value);
}
// A template because the state, mode and pass bundles are separate types that share noteRefused.
// Callers leave with "return Refuse(...)", so a refusal ends the handler before it has changed the
// table the bad number would have indexed.
template <typename Parts>
void Refuse(const Parts& parts, const TagMessage& message, const char* why, long long value) {
    parts.noteRefused();
    TraceRefusal(message, why, value);
}

// Takes a wide integer so that a number from a message is tested before it is narrowed. A value
// such as 4294967296 would become 0 in an int and pass for partition 0.
bool IsPartition(long long partition) { return partition >= 0 && partition < CEventEngine::kPartitions; }

// Tags that name a control leave the PPC client's paths (map section 13) to its own server.
bool IsPpcPath(const CEventEngine& events, std::int64_t path) {
    return events.Paths().pathMap.sections[PathMap::kPpcSection].Contains(path);
}

// The three numbers that open most per-control messages. They are narrowed but not range-checked,
// so each handler has to test them, or get a non-null pointer from Word or Value, before it uses
// them as indexes.
struct Address {
    int path, process, control;
};
Address ReadAddress(const TagMessage& message) {
    return {static_cast<int>(message.number(1)), static_cast<int>(message.number(2)), static_cast<int>(message.number(3))};
}

// autom_single_mode: address, mode.
void SingleMode(const RecordModeParts& parts, const TagMessage& message) {
    const Address a = ReadAddress(message);
    if (IsPpcPath(parts.events, a.path)) return;
    parts.modes.SingleModeRequest(a.path, a.process, a.control, static_cast<int>(message.number(4)));
}

// autom_arm_all: path, on.
void ArmAll(const RecordModeParts& parts, const TagMessage& message) {
    // The path stays 64 bits wide until the range test has passed, so the cast below cannot wrap a
    // large number onto a real path. Any second number other than 1 disarms.
    const std::int64_t path = message.number(1);
    if (path < 0 || path >= CEventEngine::kPaths || IsPpcPath(parts.events, path)) return;
    parts.modes.ArmPath(static_cast<int>(path), message.number(2) == 1);
}

// record_match_inhibit: address.
void MatchInhibit(const RecordStateParts& parts, const TagMessage& message) {
    // Sets the control's field in the Changed word to 0. Controls 0 to 8 are accepted, and a null
    // Word for the path and process ends the request quietly.
    const Address a = ReadAddress(message);
    if (a.control < 0 || a.control > 8) return;
    if (std::uint32_t* changed = parts.events.Word(parts.events.Tables().Changed, a.path, a.process))
        CEventEngine::SetField(*changed, a.control, 0);
}

// Controls whose release puts their path on the list again: the fader processes' level, trim
// and control 3, process 4's first four, and an extra process's 1, 2, 4, 5 and 6.
bool ListsOnRelease(const CEventEngine& events, int process, int control) {
    // The order of the tests matters: faders and process 4 have lists of their own, and the
    // standard processes left after them never list their path on release. What reaches the last
    // line is an extra process. RecordTouch is the caller and asks on release.
    if (CEventEngine::IsFaderProcess(process)) return control == 0 || control == 1 || control == 3;
    if (process == 4) return control >= 0 && control <= 3;
    if (events.IsStandard(process)) return false;
    return control == 1 || control == 2 || (control >= 4 && control <= 6);
}

// record_touch: address, touched.
void RecordTouch(const RecordPassParts& parts, const TagMessage& message) {
    // Passes through three stages: tell the PPC client, adjust the control's mode when its Meta
    // field is 3, then hand the touch to TouchTransition. Each stage has its own conditions, so a
    // touch may reach the first and stop before the last.
    const Address a = ReadAddress(message);
    const bool touched = message.number(4) == 1;
    CEventEngine& events = parts.events;
    // The range is tested before the PPC send because the path goes out in that message. The
    // allocation and PPC tests follow the send, so a fader level on a PPC path is still reported
    // to that client although nothing else happens to it here.
    if (a.path < 0 || a.path >= CEventEngine::kPaths) return;
    // The PPC clients see a fader's level touched and released.
    if (CStarCommand* star = parts.loop.Star(); star != nullptr && CEventEngine::IsFaderProcess(a.process) && a.control == 0)
        star->SendRecordType11(a.path, touched ? 1 : 0);
    if (!events.IsAllocated(a.path) || IsPpcPath(parts.events, a.path)) return;
    std::uint32_t* const meta = events.Word(events.Tables().Meta, a.path, a.process);
    if (meta == nullptr || a.control < 0 || a.control > 8) return;
    // The stored partition is clamped to 0 to 2 so that it can index the flag table. A stored -1
    // therefore reads the flags of partition 0 instead of stopping the touch.
    const auto partition =
        static_cast<std::size_t>(std::clamp(events.Paths().pathPartition[static_cast<std::size_t>(a.path)], 0, 2));
    const auto& enable = events.Partitions().touchEnableFlags[partition];
    const bool fader = CEventEngine::IsFaderProcess(a.process);
    // Three flags per partition: flag 1 for a fader's control 2, flag 0 for a fader's other
    // controls, flag 2 for any process that is not a fader.
    const std::uint8_t touchEnable = fader ? enable[a.control == 2 ? 1 : 0] : enable[2];
    // While no pass runs, a non-zero flag suppresses new touches. Releases still go on, so a
    // control touched during a pass can be let go after it.
    if (!events.Run().running && touchEnable != 0 && touched) return;
    // A Meta field of 3 makes the touch change the mode itself: 2 (writing) on touch, 1 on
    // release. The mask limits the change to this control and to what the process can automate;
    // control 3 gives 3 << 6, or 0xC0.
    if (CEventEngine::Field(*meta, a.control) == 3) {
        events.UpdatePathControlModes(touched ? 2 : 1, a.path, a.process,
                                      (3u << (2 * a.control)) & events.AutomatableMask(a.process),
                                      events.ContinuousMask(a.process), false);
        const bool extra = !events.IsStandard(a.process);
        // A release lists the path for the controls named by ListsOnRelease, while a touch lists
        // it for extra processes only.
        if ((!touched && ListsOnRelease(events, a.process, a.control)) || (touched && extra)) events.ListPath(a.path);
    }
    parts.modes.TouchTransition(a.path, a.process, a.control, touched);
}

// ---- Modes, recording, punching to the end, collect touch and master touch -------------------

// The path's partition, or -1 for a path outside the tables or not allocated.
int PartitionOf(const CEventEngine& events, int path) {
    // Also gives -1 when the stored partition is out of range. One test for a negative result is
    // therefore enough before the value is used as an array index, and comparing the result with a
    // checked partition skips unallocated paths by itself.
    if (!events.IsAllocated(path)) return -1;
    const std::int32_t partition = events.Paths().pathPartition[static_cast<std::size_t>(path)];
    return IsPartition(partition) ? partition : -1;
}

// Each control owns two neighbouring bits in a 32-bit word, so a word has room for controls 0 to
// 15. For control 2 the pair is 0x30, the high bit 0x20 and the low bit 0x10.
constexpr std::uint32_t PairOf(int control) { return 3u << (2 * control); }
constexpr std::uint32_t HighOf(int control) { return 2u << (2 * control); }
constexpr std::uint32_t LowOf(int control) { return 1u << (2 * control); }

// Calls fn(process, index) for a path's standard processes (index = the process) and its extra
// ones (index = 0, 1, ... from the extra base) whose entries lie inside the tables.
template <typename Fn>
void ForEachProcess(const CEventEngine& events, int path, Fn&& fn) {
    // The standard processes come first and their number doubles as the index. Extra processes
    // whose ExtraEntry is negative are left out, so a callback may dereference the Word pointers
    // it asks for without a null test.
    for (int process = 0; process < CEventEngine::kProcesses; ++process) fn(process, process);
    for (int extra = 0; extra < events.Paths().extraCount; ++extra)
        if (events.ExtraEntry(path, events.Paths().extraBase + extra) >= 0) fn(events.Paths().extraBase + extra, extra);
}

// A move of a writing control becomes an event: only while a pass runs, from frame 0 on, with
// room in the store and a value other than the one last recorded. The console value follows.
bool RecordMove(CEventEngine& events, const Address& a, std::int16_t value, int kind, int changedField) {
    // Returns true when an event was written. The address must have been checked, because the
    // table pointers are dereferenced untested. If the value equals the recorded one, or
    // RecordEvent gives any result but Written, the console value and the Changed field stay as
    // they were.
    std::int16_t& recorded = *events.Value(events.Tables().RecordedValues, a.path, a.process, a.control);
    if (value == recorded) return false;
    if (events.RecordEvent(a.path, a.process, a.control, value, recorded, kind, true, true) !=
        CEventEngine::RecordResult::Written)
        return false;
    *events.Value(events.Tables().ConsoleValues, a.path, a.process, a.control) = value;
    // The caller picks the mark: RecordEventTag passes 2 for an ordinary move and 1 for the
    // closing move at a safety crossing.
    CEventEngine::SetField(*events.Word(events.Tables().Changed, a.path, a.process), a.control, changedField);
    events.NoteChangeRecorded(a.process, a.control);
    return true;
}

// Copies a path's console values (every standard control and its extra entry) into a
// collect-touch buffer.
void CopyPathToBuffer(const CEventEngine& events, CEventEngine::ValueTable& buffer, int path) {
    // A path's standard values lie in one run of kProcesses * kSlots entries, so path 2 starts at
    // twice that length and a single copy takes them all. The path must already be known to lie
    // inside the tables.
    const auto standard = static_cast<std::ptrdiff_t>(path) * CEventEngine::kProcesses * CEventEngine::kSlots;
    std::copy_n(events.Tables().ConsoleValues.standard.begin() + standard,
                CEventEngine::kProcesses * CEventEngine::kSlots, buffer.standard.begin() + standard);
    // The extra values have their own array with kExtraControls entries per path, hence the second
    // offset and copy.
    const auto extra = static_cast<std::ptrdiff_t>(path) * CEventEngine::kExtraControls;
    std::copy_n(events.Tables().ConsoleValues.extra.begin() + extra, CEventEngine::kExtraControls,
                buffer.extra.begin() + extra);
}

// record_event: address, value, touched.
void RecordEventTag(const RecordPassParts& parts, const TagMessage& message) {
    // Decides whether a moved control is taken over directly, recorded as an event or ignored,
    // from the pass state, the control's mode field and the partition's safe and isolate states.
    // Afterwards it keeps the collect-touch buffer and the link's last-sent value in step. The
    // kind is handed to RecordMove uninterpreted.
    const Address a = ReadAddress(message);
    const auto value = static_cast<std::int16_t>(message.number(4));
    const int kind = static_cast<int>(message.number(5));
    CEventEngine& events = parts.events;
    CControlModes& modes = parts.modes;
    const int partition = PartitionOf(events, a.path);
    if (partition < 0) return;
    const auto part = static_cast<std::size_t>(partition);
    // Handled before the mode tests below, so the gang offset is taken in any mode, running or
    // stopped. This early return also skips the buffer copy and the SyncLastSent call at the end.
    if (CEventEngine::IsFaderProcess(a.process) && a.control == 6) {
        // The gang offset: kept as the console's and the start value, never recorded.
        events.Paths().gangOffsetChanged[static_cast<std::size_t>(a.path)] = true;
        *events.Value(events.Tables().ConsoleValues, a.path, a.process, 6) = value;
        *events.Value(events.Tables().IssValues, a.path, a.process, 6) = value;
        return;
    }
    // An extra process's entry beyond the tables is no control either.
    if (a.control < 0 || a.control >= modes.ControlCount(a.process) ||
        events.Word(events.Tables().Mode, a.path, a.process) == nullptr)
        return;
    // References, so the changes below go straight into the tables. The control range and the Mode
    // pointer have just been tested, and that one null test stands for the other tables, which are
    // addressed with the same path and process.
    std::uint32_t& mode = *events.Word(events.Tables().Mode, a.path, a.process);
    std::uint32_t& changed = *events.Word(events.Tables().Changed, a.path, a.process);
    std::uint32_t& touch = *events.Word(events.Tables().Touch, a.path, a.process);
    std::int16_t& console = *events.Value(events.Tables().ConsoleValues, a.path, a.process, a.control);
    std::int16_t& replay = *events.Value(events.Tables().ReplayValues, a.path, a.process, a.control);
    std::int16_t& recorded = *events.Value(events.Tables().RecordedValues, a.path, a.process, a.control);
    // Both fields are copies taken before anything changes. The buffer step near the end therefore
    // still goes by the collect state the move arrived with.
    const int collected = CEventEngine::Field(*events.Word(events.Tables().Collected, a.path, a.process), a.control);
    const int field = CEventEngine::Field(mode, a.control);
    // Takes the move over without an event: the console value is replaced, Changed is set to 1 and
    // the value is broadcast. An unchanged value causes no traffic.
    auto direct = [&] {
        if (value == console) return;
        console = value;
        CEventEngine::SetField(changed, a.control, 1);
        events.BroadcastValue(a.path, a.process, a.control, console);
    };
    // The low bit of IssValid marks a control that has a start value. With no pass running, a move
    // then shifts the start itself.
    const bool startValue = (*events.Word(events.Tables().IssValid, a.path, a.process) & LowOf(a.control)) != 0;
    if (startValue && !events.Run().running) {
        if (value != console) {
            // Console, recorded and replay values are set together so that no difference remains
            // between them. With replay at 100 and a move to 140, all three become 140 and Changed
            // goes to 0, whereas the direct route would leave replay at 100.
            console = recorded = replay = value;
            CEventEngine::SetField(changed, a.control, 0);
            events.BroadcastValue(a.path, a.process, a.control, console);
        }
    } else if (field == 1 || !events.Run().running) {
        // Reached with mode field 1, or with no pass running and no start value. Neither writes
        // events. During a pass, a field of 0 or 3 matches no branch, and the move leaves the
        // console value alone.
        direct();
    } else if (field == 2) {
        // A writing control is diverted to the direct route when its partition is record safe, or
        // when isolate is engaged (state 2) and the control belongs to the collect set. The move
        // is then heard but not recorded.
        if (events.Partitions().recordSafe[part] || (events.Partitions().mtiState[part] == 2 && collected != 0)) {
            direct();
        } else if ((touch & HighOf(a.control)) == 0) {
            // Reached when the high Touch bit is clear. The engine compares the new value with the
            // replay value at the current phase and tells whether the move has crossed the
            // automation already there.
            if (events.FindCrossedSafety(parts.framePass.phase, a.path, a.process, a.control, value, replay)) {
                // Back on the pass: the crossing is recorded at the replay value and the write ends.
                console = value;
                // The console value was set first because RecordMove may do nothing: if replay
                // already equals the recorded value no event is needed, and the console keeps the
                // value just received. If an event is written, RecordMove puts the replay value
                // there instead.
                RecordMove(events, a, replay, kind, 1);
                CEventEngine::SetField(mode, a.control, 0);
                // A non-zero TouchNotMode field sets the high Touch bit again, which leaves the
                // control ready to start writing at its next touch. AutoTouchMode restores
                // readiness by the same rule.
                if (CEventEngine::Field(*events.Word(events.Tables().TouchNotMode, a.path, a.process), a.control) != 0)
                    touch |= HighOf(a.control);
                events.ListPath(a.path);
            } else if (value != recorded) {
                RecordMove(events, a, value, kind, 2);
                // Sends the stored console value, not the received one. When the event could not
                // be written the table still holds the old value, and that is what goes out.
                events.BroadcastValue(a.path, a.process, a.control, console);
            }
        }
    }
    // True while master touch record or isolate is engaged for the partition, or while an active
    // collect is in state 2. In those cases the buffer has to follow the moves of collected
    // controls.
    const bool masterTouch = events.Partitions().mtrState[part] == 2 || events.Partitions().mtiState[part] == 2 ||
                             (modes.collectActive[part] && modes.collectState[part] == 2);
    if (masterTouch && collected != 0) {
        // The mask keeps the selected buffer number to 0 or 1, the two buffers there are.
        CEventEngine::ValueTable& buffer =
            modes.collectBuffers[static_cast<std::size_t>(modes.collectBuffer[part] & 1)];
        // For a standard process all slots are copied, so the buffer holds one consistent set for
        // it. For an extra process just the moved control is copied.
        if (events.IsStandard(a.process)) {
            for (int control = 0; control < CEventEngine::kSlots; ++control)
                *events.Value(buffer, a.path, a.process, control) =
                    *events.Value(events.Tables().ConsoleValues, a.path, a.process, control);
        } else {
            *events.Value(buffer, a.path, a.process, a.control) = console;
        }
    }
    // Runs even when the move was ignored, because the console has moved its control either way
    // and the link's record of the last sent value must be brought in line.
    parts.link.SyncLastSent(a.path, a.process, a.control);
}

// autom_all_mode: path, mode, all.
void AllMode(const RecordModeParts& parts, const TagMessage& message) {
    // Applies one mode to all processes of a path. What changes is narrowed step by step: the
    // partition's enable mask, then the continuous controls for TouchWrite, then the armed or
    // collected controls unless "all" is set.
    const std::int64_t path64 = message.number(1);
    const int mode = static_cast<int>(message.number(2));
    const bool all = message.number(3) != 0;
    CEventEngine& events = parts.events;
    CControlModes& modes = parts.modes;
    // A path is left alone once a stop has been requested, so the modes the stop is working with
    // do not change under it.
    if (path64 < 0 || path64 >= CEventEngine::kPaths || IsPpcPath(parts.events, path64) || events.Run().stopRequest) return;
    const int path = static_cast<int>(path64);
    const int partition = PartitionOf(events, path);
    // A full path list ends the request before any word is touched, because the path could not be
    // listed afterwards.
    if (partition < 0 || events.Paths().pathList.size() >= static_cast<std::size_t>(CEventEngine::kPaths)) return;
    const auto part = static_cast<std::size_t>(partition);
    // Preference 135 is kept inverted: 0 lets the mode clear the touches of processes 1 to 4.
    if (events.Prefs()[kPrefKeepTouches] == 0)
        for (int process = 1; process < CEventEngine::kProcesses; ++process)
            *events.Word(events.Tables().Touch, path, process) &= ~CControlModes::kLowBits;
    // Modes below Follow change no mode word, but the path is still put on the list at the end.
    if (mode >= CControlModes::Follow) {
        ForEachProcess(events, path, [&](int process, int) {
            std::uint32_t mask = modes.EnableMask(partition, process);
            if (mode == CControlModes::TouchWrite)
                mask &= events.IsStandard(process) ? events.ContinuousMask(process) : CEventEngine::kExtraContinuousMask;
            // Collecting marks its controls in the high bits of Collected, ordinary arming in the
            // low bits of Armed. Pairs widens either to whole fields: for control 1, 0x8 or 0x4
            // both become 0xC, which can then be combined with the mask.
            if (!all) {
                const std::uint32_t armed =
                    modes.collectActive[part]
                        ? *events.Word(events.Tables().Collected, path, process) & CControlModes::kHighBits
                        : *events.Word(events.Tables().Armed, path, process) & CControlModes::kLowBits;
                mask &= CControlModes::Pairs(armed);
            }
            modes.ModeTransition(mode, path, process, mask, partition, true);
        });
    }
    events.ListPath(path);
}

// autom_arm: address.
void Arm(const RecordModeParts& parts, const TagMessage& message) {
    // Toggles, so the same message arms and disarms. What it toggles depends on the partition: the
    // Armed word normally, the Collected word while collect touch is active.
    const Address a = ReadAddress(message);
    CEventEngine& events = parts.events;
    CControlModes& modes = parts.modes;
    // The limit of 16 is the number of two-bit fields in a 32-bit word. It keeps the shifts below
    // defined even for controls the process does not have.
    if (IsPpcPath(parts.events, a.path) || a.control < 0 || a.control >= 16) return;
    const int partition = PartitionOf(events, a.path);
    if (partition < 0 || events.Word(events.Tables().Armed, a.path, a.process) == nullptr) return;
    const auto part = static_cast<std::size_t>(partition);
    const bool standard = events.IsStandard(a.process);
    // Bits beyond the process's controls are toggled and then masked away.
    const std::uint32_t mask = standard ? events.AutomatableMask(a.process) : events.Paths().extraPresentMask;
    if (!modes.collectActive[part]) {
        std::uint32_t& armed = *events.Word(events.Tables().Armed, a.path, a.process);
        // With Armed at 0x1, a message for control 1 gives 0x5, and a second one returns it to
        // 0x1. The mask removes a bit that belongs to no present control, so such a request leaves
        // no trace.
        armed = (armed ^ LowOf(a.control)) & mask;
        return;
    }
    std::uint32_t& collected = *events.Word(events.Tables().Collected, a.path, a.process);
    collected = (collected ^ HighOf(a.control)) & mask;
    // Plain collect changes membership only. Advanced collect goes on to switch the control's mode
    // at once: Write when it has joined, TouchOnly when it has left.
    if (!modes.advancedCollect[part]) return;
    const bool armedNow = (collected & HighOf(a.control)) != 0;
    // The last argument is false in one case, a standard control that has just joined. It is true
    // for any control leaving and for extra processes.
    modes.ModeTransition(armedNow ? CControlModes::Write : CControlModes::TouchOnly, a.path, a.process,
                         PairOf(a.control) & mask, partition, !armedNow || !standard);
}

// autom_autotouch_mode: partition, on.
void AutoTouchMode(const RecordModeParts& parts, const TagMessage& message) {
    // Switching on only stores the flag. Switching off walks the partition's paths, rebuilds the
    // readiness bits from the modes and then ends writing everywhere in the partition.
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(parts, message, "partition", partition);
    CEventEngine& events = parts.events;
    CControlModes& modes = parts.modes;
    const auto part = static_cast<std::size_t>(partition);
    const bool on = message.number(2) == 1;
    modes.autoTouch[part] = on;
    if (on) return;
    // Automatic touch ends: a writing control whose touch starts writing is ready for its next
    // touch, every other loses its readiness; nothing writes any more.
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        // PartitionOf gives -1 for an unallocated path, which never equals the checked partition,
        // so no separate test is needed.
        if (PartitionOf(events, path) != partition) continue;
        bool marked = false;
        ForEachProcess(events, path, [&](int process, int) {
            std::uint32_t& mode = *events.Word(events.Tables().Mode, path, process);
            std::uint32_t& touch = *events.Word(events.Tables().Touch, path, process);
            const std::uint32_t touchNotMode = *events.Word(events.Tables().TouchNotMode, path, process);
            for (int control = 0; control < modes.ControlCount(process); ++control) {
                // Notes that something on this path was writing. Only such paths are listed
                // afterwards, since a path with no writer has no mode change to handle.
                if ((mode & HighOf(control)) != 0) marked = true;
                if (CEventEngine::Field(touchNotMode, control) != 0)
                    touch |= mode & HighOf(control);
                else
                    touch &= ~HighOf(control);
            }
            // Must follow the loop, which reads these high bits to decide which controls become
            // ready. A writing field of 2 becomes 0, and a field of 1 stays 1.
            mode &= ~CControlModes::kHighBits;
        });
        if (marked) events.ListPath(path);
    }
    // Set even if no path of the partition had a writing control.
    modes.touchEnded[part] = true;
}

// The controls of a process that a punch to the end takes: the writing ones, or of those only
// the faders' trims, or the analogue controls (index: the standard process's number, or the
// extra process's index from the base).
std::uint32_t ToEndSelection(const CEventEngine& events, int index, std::uint32_t modeWord) {
    // The result holds high bits only; the caller widens them to pairs. The fader-only option is
    // tested before the analogue one and so wins when both are set.
    const std::uint32_t writing = modeWord & CControlModes::kHighBits;
    const bool fader = index == 0 || index == 1;
    // Control 1 is the trim, so the selection is bit 0x8 if that trim is writing and 0 otherwise.
    // Processes that are not faders give nothing.
    if (events.Run().toEndFaderOnly) return fader ? writing & HighOf(1) : 0;
    if (events.Run().toEndAnalogue) {
        std::uint32_t analogue =
            index < CEventEngine::kProcesses
                ? CControlModes::Pairs(events.Tables().analogueBits[static_cast<std::size_t>(index)])
                : 0;
        // With SafetyStopOn set, the trims drop out of the analogue selection even where the
        // analogue table names them.
        if (fader && Prefs().SafetyStopOn) analogue &= ~PairOf(1);
        return writing & analogue;
    }
    return writing;
}

// Punches the selected controls (both bits of each) to the end: they return to their range
// start at the range end (from here: marked in the low bits), stop writing, and a touched one
// writes on while it stays touched.
void PunchToEnd(const RecordModeParts& parts, int path, int process, std::uint32_t selected, bool fromHere) {
    // Works on the words of one process and is shared by the partition-wide and single-control
    // requests. The caller must have established that the path has a valid partition and that the
    // selected controls are writing.
    CEventEngine& events = parts.events;
    CControlModes& modes = parts.modes;
    // The cast relies on that check, since a -1 would turn into a huge index.
    const auto part = static_cast<std::size_t>(PartitionOf(events, path));
    const std::uint32_t high = selected & CControlModes::kHighBits;
    std::uint32_t& ends = *events.Word(events.Tables().Ends, path, process);
    // Each field in Ends tells where the punch begins: high bit for the range start, low bit for
    // here. For control 2 that is 0x20 or, shifted right by one, 0x10.
    ends |= fromHere ? high >> 1 : high;
    events.Partitions().toEndPresent[part] = true;
    // The partition was punched in this run: a stop from the PC client punches its held writers too.
    events.Partitions().punchFlag[part] = true;
    if (fromHere) modes.toEndFromPunch[part] = true;
    const int controls = modes.ControlCount(process);
    for (int control = 0; control < controls; ++control) {
        if ((selected & PairOf(control)) == 0) continue;
        // The order of the two assignments matters. The old replay value is saved in RangeSnapshot
        // before the recorded value overwrites it; the other way round it would be lost.
        std::int16_t& replay = *events.Value(events.Tables().ReplayValues, path, process, control);
        *events.Value(events.Tables().RangeSnapshot, path, process, control) = replay;
        replay = *events.Value(events.Tables().RecordedValues, path, process, control);
    }
    std::uint32_t& mode = *events.Word(events.Tables().Mode, path, process);
    std::uint32_t& touch = *events.Word(events.Tables().Touch, path, process);
    *events.Word(events.Tables().Changed, path, process) &= ~selected;
    // Readiness is withdrawn and the whole mode field cleared before the next loop hands out new
    // states, so no earlier state survives by accident. The low Touch bits, which tell whether a
    // finger is still on the control, are kept.
    touch &= ~high;
    mode &= ~selected;
    for (int control = 0; control < controls; ++control) {
        if ((selected & PairOf(control)) == 0) continue;
        // A Touch field of 3 has become 1: the control is still held, so its mode returns to 2 and
        // it writes on. A field of 2 has become 0: it is untouched, so it gets its ready bit back
        // and its mode stays 0.
        if ((touch & LowOf(control)) == 0)
            touch |= HighOf(control);
        else
            CEventEngine::SetField(mode, control, 2);
    }
}

// record_to_end: partition, from here, analogue, fader only.
void RecordToEnd(const RecordModeParts& parts, const TagMessage& message) {
    // Has two forms. During a pass it punches the writing controls of each path in the partition;
    // with no pass running it clears events over a range, which requires collecting to the end to
    // be switched on.
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(parts, message, "partition", partition);
    CEventEngine& events = parts.events;
    CControlModes& modes = parts.modes;
    const auto part = static_cast<std::size_t>(partition);
    const bool fromHere = message.number(2) == 1;
    // Stored before the tests below, so the two options take effect in the run state even if this
    // request goes no further. ToEndSelection reads them from there.
    events.Run().toEndAnalogue = message.number(3) == 1;
    events.Run().toEndFaderOnly = message.number(4) == 1;
    // A record-safe or isolated partition must not have its automation changed, so neither form
    // goes ahead for it.
    if (events.Partitions().recordSafe[part] || events.Partitions().mtiState[part] == 2) return;
    // Needs an active recording or collecting to the end, and in both cases local filing.
    if (!(events.Run().recordActive || modes.collectToEnd) || !events.Run().localFiling) return;
    if (events.Run().running) {
        for (int path = 0; path < CEventEngine::kPaths; ++path) {
            if (PartitionOf(events, path) != partition) continue;
            ForEachProcess(events, path, [&](int process, int index) {
                const std::uint32_t selected = CControlModes::Pairs(
                    ToEndSelection(events, index, *events.Word(events.Tables().Mode, path, process)));
                // An empty selection is skipped, because PunchToEnd marks the partition as punched
                // whatever mask it gets.
                if (selected != 0) PunchToEnd(parts, path, process, selected, fromHere);
            });
        }
        return;
    }
    if (!modes.collectToEnd) return;
    // Starts as an empty range. RecordRange fills in both ends and returns false when there is
    // nothing to clear.
    std::int32_t from = 0, to = -1;
    if (!events.RecordRange(fromHere, static_cast<int>(partition), from, to)) return;
    // All flags begin false and one is set, which confines the clearing to the partition named in
    // the message.
    std::array<bool, CEventEngine::kPartitions> selected{};
    selected[part] = true;
    events.AutoClear(from, to, selected);
    // In autosave mode 1 the changed automation is sent at once and recording is reported as no
    // longer active. Both come before the working values are reset.
    if (events.Run().autoSaveMode == 1) {
        events.SendAutomationToServer(false, false, true);
        events.PostRecordActive(false);
    }
    events.ResetWorkingValues(false, true);
}

// record_to_end_for_ctrl: address, from here.
void RecordToEndForControl(const RecordModeParts& parts, const TagMessage& message) {
    // The single-control form of the punch. The selection rules for trims and analogue controls do
    // not apply, so a writing control of a standard process is taken whichever options were last
    // sent.
    const Address a = ReadAddress(message);
    const CEventEngine& events = parts.events;
    const int partition = PartitionOf(events, a.path);
    if (partition < 0 || !events.IsStandard(a.process) || a.control < 0 ||
        a.control >= CEventEngine::kControlCount[static_cast<std::size_t>(a.process)])
        return;
    // Unlike RecordToEnd this has no stopped form: it needs both a running pass and an active
    // recording.
    const auto part = static_cast<std::size_t>(partition);
    if (events.Partitions().recordSafe[part] || events.Partitions().mtiState[part] == 2 || !events.Run().recordActive ||
        !events.Run().running)
        return;
    // A control that is not writing has nothing to punch, and treating it as a writer would
    // overwrite its replay value.
    if ((*events.Word(events.Tables().Mode, a.path, a.process) & HighOf(a.control)) == 0) return;
    PunchToEnd(parts, a.path, a.process, PairOf(a.control), message.number(4) == 1);
}

// record_safe: partition, safe. Answered with the partition's state, changed or not.
void RecordSafe(const RecordPassParts& parts, const TagMessage& message) {
    // The answer carries the stored state, not the requested one. A request during a pass changes
    // nothing, and the console learns from the reply that the old state still holds.
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(parts, message, "partition", partition);
    CEventEngine& events = parts.events;
    const auto part = static_cast<std::size_t>(partition);
    if (!events.Run().running) {
        events.Partitions().recordSafe[part] = message.number(2) == 1;
    }
    parts.link.Send(ReplayTag::replay_safe, {events.Partitions().recordSafe[part] ? 1 : 0});
}

// autom_activate_collect_touch: partition, on, mode.
void ActivateCollectTouch(const RecordPassParts& parts, const TagMessage& message) {
    // Switches collect touch for a partition. The steps depend on each other: swap the stored
    // collect sets, take the preference copies or their advanced substitutes, arm or store a
    // layer, go through the paths, then engage master touch and report it.
    const std::int64_t partition64 = message.number(1);
    if (!IsPartition(partition64)) return Refuse(parts, message, "partition", partition64);
    const int partition = static_cast<int>(partition64);
    const auto part = static_cast<std::size_t>(partition);
    const bool on = message.number(2) == 1;
    const int mode = static_cast<int>(message.number(3));
    CEventEngine& events = parts.events;
    CControlModes& modes = parts.modes;
    modes.collectMode[part] = mode;
    // This mode stores its switch and leaves. Collect sets, buffers and master touch stay
    // untouched, and no summary is sent.
    if (mode == kCollectToEnd) {
        modes.collectToEnd = on;
        return;
    }
    // Mode 0 while the partition's collect state is 3. Below, it suppresses the refresh copy and,
    // when switching on, arms all allocated paths in place of storing a layer.
    const bool b = mode == 0 && modes.collectState[part] == 3;
    const bool advanced = mode == 1;
    // The collect set of every path is kept apart for advanced collect and for the others.
    if (on)
        events.Tables().Collected = modes.savedCollected[advanced ? 0 : 1];
    else
        modes.savedCollected[modes.advancedCollectOn ? 0 : 1] = events.Tables().Collected;
    modes.collectActive[part] = on;
    auto& copies = modes.prefCopies[part];
    // Taken for every switch-off and for switching on in a mode other than advanced. The
    // preferences are copied at this moment and the later steps read the copies.
    if (!(advanced && on)) {
        const auto& prefs = events.Prefs();
        modes.collectLevel[part] = prefs[55];
        copies[CControlModes::kPref57Reload] = prefs[57];
        copies[CControlModes::kPref56] = prefs[56];
        copies[CControlModes::kPref81Isolate] = prefs[81];
        copies[CControlModes::kPref75Refresh] = prefs[75] != 0 && !b ? 1 : 0;
        modes.collectFlags = {Prefs().AutoAddScope.load(), false, Prefs().CTClearScope.load()};
        modes.advancedCollect[part] = false;
        modes.advancedCollectOn = false;
    } else {
        // Advanced collect runs on fixed settings. Level 0 and zeroed copies disable the
        // preference-driven steps below: adding touched writers, refreshing, and engaging isolate.
        modes.collectLevel[part] = 0;
        copies.fill(0);
        modes.advancedCollect[part] = true;
        modes.advancedCollectOn = true;
        modes.collectFlags = {true, false, true};
        // A one-shot request: the flag is cleared as it is used. It arms the allocated paths of
        // all partitions, not just those of this one.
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
    // Read from the copy, which is 0 for advanced collect being switched on, so no refresh takes
    // place then.
    const bool refreshBuffers = copies[CControlModes::kPref75Refresh] != 0;
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (PartitionOf(events, path) != partition) continue;
        // On switching off with refresh wanted, both buffers are reloaded with the current console
        // values, so the next collect does not start from old positions.
        if (!on && refreshBuffers)
            for (CEventEngine::ValueTable& buffer : modes.collectBuffers) CopyPathToBuffer(events, buffer, path);
        ForEachProcess(events, path, [&](int process, int) {
            std::uint32_t& collected = *events.Word(events.Tables().Collected, path, process);
            // Levels above 2 add to the set instead of clearing it. The clearing branch is skipped
            // then, even when a refresh is wanted.
            if (on && modes.collectLevel[part] > 2) {
                // The touched writing controls join the collect set.
                const std::uint32_t both = *events.Word(events.Tables().Meta, path, process) &
                                           *events.Word(events.Tables().Mode, path, process) & CControlModes::kHighBits;
                // A control joins when both its Meta and Mode fields have the high bit. For
                // control 0, Meta 3 and Mode 2 give 3 & 2 = 2; with Mode 1 the result is 0 and it
                // stays out. The enable mask then removes controls the partition does not allow.
                collected |= both & modes.EnableMask(partition, process);
            } else if (refreshBuffers) {
                // Advanced collect gets here only while switching off, since switching on zeroed
                // the refresh copy. It clears just the saved set; the other kind clears the live
                // word as well.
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
            // Record safe holds isolate back only when the preference says so. State 2 engages it
            // and calls CollectTouch, while state 1 leaves the controls as they are.
            const bool safe =
                events.Partitions().recordSafe[part] && events.Prefs()[CControlModes::kPrefSafeMasterTouch] != 0;
            events.Partitions().mtiState[part] = safe ? 1 : 2;
            if (!safe) modes.CollectTouch(partition, true);
            modes.mtiOption[part] = 1;
        } else if (modes.advancedCollect[part]) {
            // Advanced collect engages master touch record instead. Here record safe alone is
            // enough to hold it at state 1, without asking the preference.
            events.Partitions().mtrState[part] = events.Partitions().recordSafe[part] ? 1 : 2;
            if (!events.Partitions().recordSafe[part]) modes.CollectTouch(partition, true);
            modes.mtrOption[part] = 1;
        }
    }
    // The sender is optional and may be empty. It reports the isolate state, after the block above
    // has settled it.
    if (modes.mtrMtiSender) modes.mtrMtiSender(1, partition, events.Partitions().mtiState[part], modes.mtiOption[part]);
    parts.answers.SendMasterTouchSummary();
}

// autom_activate_Master_Touch_Record and _Isolate: partition, on, option.
template <void (CControlModes::*Operation)(int, bool, bool)>
void MasterTouch(const RecordModeParts& parts, const TagMessage& message) {
    // One body serves both master touch tags. The member function is a template argument, so each
    // tag gets a plain function that fits the handler table.
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(parts, message, "partition", partition);
    (parts.modes.*Operation)(static_cast<int>(partition), message.number(2) == 1, message.number(3) == 1);
}

// The buffer number of the collect-touch buffer tags: 0 or 1.
bool CollectBufferArguments(const RecordModeParts& parts, const TagMessage& message) {
    // Both buffer tags share these checks. A true result means that the caller may narrow both
    // numbers and use them as indexes; a false one means that the refusal has already been noted.
    const std::int64_t partition = message.number(1), buffer = message.number(2);
    if (!IsPartition(partition)) {
        Refuse(parts, message, "partition", partition);
        return false;
    }
    if (buffer != 0 && buffer != 1) {
        Refuse(parts, message, "collect buffer", buffer);
        return false;
    }
    return true;
}

// autom_select_collect_touch_buffer: partition, buffer. Master touch is switched off around the
// change and on again, so its controls follow the buffer now selected.
void SelectCollectTouchBuffer(const RecordModeParts& parts, const TagMessage& message) {
    if (!CollectBufferArguments(parts, message)) return;
    CEventEngine& events = parts.events;
    CControlModes& modes = parts.modes;
    const int partition = static_cast<int>(message.number(1));
    const auto part = static_cast<std::size_t>(partition);
    // The states are saved because they must read 0 while CollectTouch releases the controls, and
    // are put back before it engages them again.
    const std::int32_t mtr = events.Partitions().mtrState[part], mti = events.Partitions().mtiState[part];
    const bool active = mtr == 2 || mti == 2;
    events.Partitions().mtrState[part] = events.Partitions().mtiState[part] = 0;
    // The release runs while the old buffer is still selected. Changing the buffer number first
    // would make the release work with values from the new one.
    if (active) modes.CollectTouch(partition, false);
    modes.collectBuffer[part] = static_cast<std::int32_t>(message.number(2));
    // Restored whether or not master touch was engaged, so a held-back state of 1 survives the
    // change of buffer as well.
    events.Partitions().mtrState[part] = mtr;
    events.Partitions().mtiState[part] = mti;
    if (active) modes.CollectTouch(partition, true);
}

// autom_clear_collect_touch_buffer: partition, buffer.
void ClearCollectTouchBuffer(const RecordModeParts& parts, const TagMessage& message) {
    // Clearing does not mean zeroing: the partition's paths in the chosen buffer are overwritten
    // with the present console values. The other buffer and the paths of other partitions are left
    // alone.
    if (!CollectBufferArguments(parts, message)) return;
    const CEventEngine& events = parts.events;
    const int partition = static_cast<int>(message.number(1));
    CEventEngine::ValueTable& buffer = parts.modes.collectBuffers[static_cast<std::size_t>(message.number(2))];
    for (int path = 0; path < CEventEngine::kPaths; ++path)
        if (PartitionOf(events, path) == partition) CopyPathToBuffer(events, buffer, path);
}

// autom_paths_allocated: count, allocation flags, path map, path descriptions, reset.
void PathsAllocated(const RecordPassParts& parts, const TagMessage& message) {
    // Offline, the path set comes from the engine itself and the message's count and blocks are
    // not used. Otherwise the count is tested before SetPaths sees it.
    CEventEngine& events = parts.events;
    if (Flags().EngineOffline) {
        events.SetOfflinePaths();
    } else {
        const std::int64_t count = message.number(1);
        if (count < 0 || count > CEventEngine::kPaths) return Refuse(parts, message, "path count", count);
        StatusTrace("autom_paths received %d paths\n", static_cast<int>(count));
        events.SetPaths(static_cast<std::int32_t>(count), message.block(2).span(),
                        PathMap::FromBytes(message.block(3).span()), message.block(4).span(), message.number(5) == 1);
    }
    // Default bits are written after a reset request, and offline in any case. The extra entries
    // are zeroed first. Without either condition the present automation bits are kept.
    if (message.number(5) == 1 || Flags().EngineOffline) {
        events.Tables().AutomationBits.extra.fill(0);
        events.WriteDefaultAutomationBits(events.Tables().AutomationBits);
    }
    // Comes last so that the PPC client's range is set after the new paths are in place.
    if (CStarCommand* star = parts.loop.Star()) star->SetPathRange();
}

// autom_path_in_partition: ignored byte, n, n partitions.
void PathInPartition(const RecordStateParts& parts, const TagMessage& message) {
    // The new list is built apart and stored in one assignment at the end. A bad entry halfway
    // through therefore leaves the old partitions complete.
    const std::int64_t n = message.number(2);
    if (n < 0 || n > CEventEngine::kPaths) return Refuse(parts, message, "path list of", n);
    // Starts as all zeros, so paths from n upwards are put in partition 0 and do not keep their
    // earlier partition.
    std::array<std::int32_t, CEventEngine::kPaths> partitions{};
    ByteReader reader(message.block(3).span());
    for (std::int64_t i = 0; i < n; ++i) {
        // A block that ends early reads as -1, which fails the partition test. A short message is
        // refused in the same way as a wrong number.
        const std::int32_t partition = reader.i32().value_or(-1);
        if (!IsPartition(partition)) return Refuse(parts, message, "partition", partition);
        partitions[static_cast<std::size_t>(i)] = partition;
    }
    parts.events.Paths().pathPartition = partitions;
}

// autom_single_path_in_partition: path, partition.
void SinglePathInPartition(const RecordStateParts& parts, const TagMessage& message) {
    const std::int64_t path = message.number(1), partition = message.number(2);
    if (!IsPartition(partition)) return Refuse(parts, message, "partition", partition);
    // Clamping before the cast keeps a large number from wrapping onto a real path: 4294967296
    // becomes kPaths, which is not allocated, and not 0. An unallocated path is ignored without a
    // refusal.
    if (!parts.events.IsAllocated(static_cast<int>(std::clamp<std::int64_t>(path, -1, CEventEngine::kPaths))))
        return;
    parts.events.Paths().pathPartition[static_cast<std::size_t>(path)] = static_cast<std::int32_t>(partition);
}

// autom_enable_flags and autom_touch_enable_flags: partition, 3 flags.
template <std::array<std::array<std::uint8_t, 3>, CEventEngine::kPartitions> CEventEngine::PartitionState::*Table>
void PartitionFlags(const RecordStateParts& parts, const TagMessage& message) {
    // One body for the two flag tables, picked by a pointer to member. RecordTouch reads the
    // touch-enable table by flag number, so the order of the three bytes matters.
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(parts, message, "partition", partition);
    const ByteArray& flags = message.block(2);
    std::copy_n(flags.begin(), 3, (parts.events.Partitions().*Table)[static_cast<std::size_t>(partition)].begin());
}

// auto_takeover_time: partition, frames.
void TakeoverTime(const RecordStateParts& parts, const TagMessage& message) {
    const std::int64_t partition = message.number(1);
    if (!IsPartition(partition)) return Refuse(parts, message, "partition", partition);
    parts.events.SetTakeoverTime(static_cast<int>(partition), static_cast<std::int32_t>(message.number(2)));
}


// ---- Pass control --------------------------------------------------------------------------

constexpr const char* kTimecodeKey = "Software\\ZETVELK\\Zet Velk Bravik\\Timecode\\";
constexpr const char* kMixEngineKey = "SOFTWARE\\ZETVELK\\MIXENGINE";
constexpr std::string_view kMonitorWindowTitle = "Zet-Velk Automation Monitor";
constexpr int kBadLinkNoticeMs = 3500;
constexpr int kConsoleReadyNoticeMs = 2000;

// Posts a registered message to the automation monitor window when one is there.
void PostMonitor(std::string_view name, std::int64_t wParam, std::int64_t lParam) {
    // Posts to the first window whose title matches exactly and then stops. With no such window
    // nothing happens, so the pass does not depend on the monitor.
    for (const platform::WindowEntry& window : platform::WindowDirectory::list()) {
        if (window.title != kMonitorWindowTitle) continue;
        const std::uint32_t message = platform::MessageBus::registerMessage(std::string(name));
        // An identifier of 0 means that the name could not be registered, and nothing is posted.
        if (message != 0) platform::MessageBus::post(window.handle, message, wParam, lParam);
        return;
    }
}

// TOPC 72 acs_topc_generic_command: handle, kind, length, data.
void SendGenericToPc(CPcSender& pc, std::int32_t handle, std::int32_t kind, std::span<const std::uint8_t> data) {
    // The length goes out as its own number before the data. Callers test the handle for 0 first,
    // which here means that no PC client has registered for the command.
    pc.Send(TopcTag::acs_topc_generic_command,
                           {handle, kind, static_cast<std::int32_t>(data.size()), data});
}

// autom_start: start frame (not read offline).
void AutomStart(const RecordPassParts& parts, const TagMessage& message) {
    // Takes the timing of the request, answers the console, prepares the engine and locates, and
    // marks the pass as running only after that. Work that must happen while stopped belongs
    // before the running flag is set.
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    const bool offline = Flags().EngineOffline;
    pass.startRequestTick = platform::uptimeMs();
    pass.startFrame = offline ? 0 : static_cast<std::int32_t>(message.number(1));
    CCurrentUserRegistryObject registry;
    int again = 0;
    registry.ReadInt(kTimecodeKey, "MCSAgain", again, 0);
    // A non-zero MCSAgain is used up by setting it back to 0, and LastPlay then keeps its earlier
    // frame. In the ordinary case LastPlay takes this start frame.
    if (again != 0) registry.WriteInt(kTimecodeKey, "MCSAgain", 0);
    else registry.WriteInt(kTimecodeKey, "LastPlay", pass.startFrame);
    pass.passStartTick = platform::uptimeMs();
    // The rate is read once and kept, so the lateness computed in RecordStartFrame uses one frame
    // length for the whole pass.
    pass.passStartRate = CEventEngine::ReadFrameRate();
    // Only the low 32 bits of the tick are posted. They wrap after about 49.7 days of uptime, so a
    // receiver has to compare them modulo 2^32.
    PostMonitor("Automation Start Time", pass.startFrame, static_cast<std::int64_t>(pass.passStartTick & 0xFFFFFFFFu));
    // A start during a pass is answered with 0 and does not prepare or locate again. The start
    // frame, ticks and rate have already been taken anew above, so lateness counts from this
    // request.
    if (events.Run().running) {
        if (!offline) parts.link.SendDone(0);
        return;
    }
    if (!offline) parts.link.SendDone(1);
    CFramePass& framePass = parts.framePass;
    events.SyncStartState();
    events.BuildPathList();
    if (std::any_of(events.Partitions().IssPending.begin(), events.Partitions().IssPending.end(),
                    [](bool pending) { return pending; }))
        events.PostRecordActive(true);
    // Every null direction is sent again.
    framePass.NoteStart(pass.startRequestTick);
    events.Run().otherChangeRecorded = false;
    events.PostRecordActive(parts.modes.AnyWriting());
    // The engine's frame is the console's frame plus the offset. The same offset is added when
    // CoalesceTrim locates back to the stop frame.
    const std::int32_t start = pass.startFrame + pass.frameOffset;
    pass.lastStart = start;
    const std::int32_t stablePosition = framePass.stablePosition;
    // Locates to the last stable position when it lies just before the start. The distance must be
    // at least 1 and below the window: with a stable position of 1000 and a start of 1005 the pass
    // locates to 1000, provided the window is larger than 5. A position of -1 means that none is
    // known.
    const bool stable = events.Run().recordActive && events.Prefs()[PassState::kPrefStableLocate] != 0 &&
                        stablePosition >= 0 && start - stablePosition >= 1 &&
                        start - stablePosition < PassState::kStableLocateWindow;
    const std::int32_t from = stable ? stablePosition : start;
    events.LocateTo(from);
    if (Flags().BufferDebug) {
        events.WriteAutoDebug(0);
        events.CheckBuffer(true);
    }
    events.Run().running = true;
    // Keeps the lowest record position at which a pass began. With 400 stored, a start at 250
    // lowers it to 250 and a later one at 300 leaves it; -1 means that none is stored yet.
    if (events.Run().fastSaveStart == -1 || events.Store().recordPosition < events.Run().fastSaveStart)
        events.Run().fastSaveStart = events.Store().recordPosition;
    if (Flags().StartDebug) {
        StatusTrace("AUTOM_START SF:%d lF:%d\n", from, pass.startFrame);
        StatusTrace("Autom start Time (ms): %llu\n",
                    static_cast<unsigned long long>(platform::uptimeMs() - pass.startRequestTick));
    }
    DebugPrint("autom start >>>\n");
}

// autom_stop: no arguments.
void AutomStop(const RecordPassParts& parts, const TagMessage&) {
    // Only requests the stop: it sets the engine's flag and the frame pass's flag and leaves the
    // running flag as it is. With no pass running, just the last line has an effect.
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    if (events.Run().running) {
        TraceText("Autom Stop >>>");
        parts.modes.StopSweep(0);
        if (events.Run().recordActive) {
            // The path list is rebuilt before the report that recording is active, so the stop
            // works on a current list.
            events.BuildPathList();
            events.PostRecordActiveAfterKeep(true);
        }
        events.Run().stopRequest = true;
        parts.framePass.stopPending = true;
        // Ends automatic touches in all partitions unless this was switched off for the stop in
        // hand.
        if (pass.endTouchesAtStop) pass.touchEnded.fill(true);
        TraceText("Autom Stop <<<");
        if (Flags().BufferDebug) events.WriteAutoDebug(1);
    }
    // Goes back to true after every stop message, so a false value set elsewhere holds for one
    // stop only.
    pass.endTouchesAtStop = true;
}

// Engine frame lengths in ms by the frame rate taken at the start.
double FrameLengthMs(int rate) {
    // An engine frame is a quarter of a timecode frame: 1000 / (24 * 4) = 10.4167 ms and 1000 /
    // (30 * 4) = 8.3333 ms. The values for 23 and 29 are 0.1 percent longer than those for 24 and
    // 30. Any other rate gets 10 ms, which fits 25 frames a second.
    switch (rate) {
        case 24: return 10.416666666666666;
        case 30: return 8.333333333333334;
        case 29: return 8.341666666666665;
        case 23: return 10.427083333333332;
        default: return 10;
    }
}

// record_startframe: phase (counted offline).
void RecordStartFrame(const RecordPassParts& parts, const TagMessage& message) {
    // Runs once per engine frame. It settles the phase, measures how late the pass is at
    // intervals, and then calls the frame callback, which happens whether or not a pass is
    // running.
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    if (Flags().EngineOffline) {
        pass.phase = pass.offlinePhase;
        // Without a console the phase is counted here and runs 0, 1, 2, 3 and back to 0.
        pass.offlinePhase = (pass.offlinePhase + 1) % 4;
    } else {
        pass.phase = static_cast<std::int32_t>(message.number(1));
    }
    if (events.Run().running) {
        const std::uint64_t now = platform::uptimeMs();
        // One frame in eight is reported, which keeps the messages to the monitor window few.
        if (pass.clockCount % 8 == 0)
            PostMonitor("Automation Poll Time", events.Run().currentFrame,
                        static_cast<std::int64_t>(now & 0xFFFFFFFFu));
        if (Flags().ThinningOnTheFly) {
            // Lateness is measured every 25 frames, and every 12 once it has reached 200 ms, so a
            // pass that lags is watched about twice as closely.
            const std::uint64_t every = pass.lateness >= 200 ? 12 : 25;
            if (pass.clockCount % every == 0) {
                // The time at which the current frame should have come. With a 10 ms frame, a
                // start frame of 100 and a current frame of 300, it is 2000 ms after the start
                // tick; if 2250 ms have gone by, lateness becomes 250 and the shorter interval
                // applies.
                const double due = static_cast<double>(pass.passStartTick) +
                                   static_cast<double>(events.Run().currentFrame - pass.startFrame) *
                                       FrameLengthMs(pass.passStartRate);
                // A negative result means that the pass is ahead. The clamp keeps the double
                // inside the range of int, since converting a larger value would be undefined.
                pass.lateness = static_cast<int>(std::clamp(static_cast<double>(now) - due, -1e9, 1e9));
                parts.link.SetLateness(pass.lateness);
                TraceValue("Auto is late (ms) : ", pass.lateness);
            }
        } else {
            // Without thinning on the fly the link must not act on an older figure, so the
            // lateness is put back to 0 at each frame.
            pass.lateness = 0;
            parts.link.SetLateness(0);
        }
        ++pass.clockCount;
    }
    parts.startFrame(pass.phase);
}

// record_undo: 3 bytes (ignored).
void RecordUndo(const RecordPassParts& parts, const TagMessage&) {
    // Has two meanings. During a pass it stops the pass with all partitions made record safe;
    // otherwise it asks the PC client to open its undo windows and undoes nothing itself.
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    if (events.Run().running) {
        DebugPrint("undo while running\n");
        // Guards against a second undo before the stop has finished. Without it the saved
        // record-safe states would be overwritten with the forced true values, and the real ones
        // would be lost.
        if (!events.Run().stopRequest) {
            events.Run().stopRequest = true;
            parts.framePass.stopPending = true;
            events.PostRecordActive(false);
            pass.undoNoted = true;
            for (int partition = 0; partition < CEventEngine::kPartitions; ++partition) {
                // Each partition's own state is saved before it is forced to safe, and undoNoted
                // records that such saved states exist.
                pass.recordSafeSaved[static_cast<std::size_t>(partition)] =
                    events.Partitions().recordSafe[static_cast<std::size_t>(partition)];
                events.Partitions().recordSafe[static_cast<std::size_t>(partition)] = true;
            }
        }
        parts.link.SendDone(1);
        return;
    }
    static constexpr std::uint8_t kOpen[] = {1};
    const bool keeping = events.Run().autoSaveMode == 1;
    DebugPrint(keeping ? "undo while autosave is on\n" : "open undo windows\n");
    // A handle of 0 skips the request, but the console is answered all the same.
    if (const std::int32_t handle = events.PcHandles().genericCommand; handle != 0)
        SendGenericToPc(parts.events.PcSender(), handle, 3, kOpen);
    // Outside a pass the answer is 0 while autosave mode 1 is on and 1 otherwise. It does not tell
    // whether a PC client received the request.
    parts.link.SendDone(keeping ? 0 : 1);
}


// autom_load: ignored, reset values, ignored, ignored.
void AutomLoad(const RecordPassParts& parts, const TagMessage& message) {
    // Empties the engine for a new mix and is refused with 0 during a pass. The order runs from
    // the event store through the engine state and touch tables to the default automation bits.
    CEventEngine& events = parts.events;
    if (events.Run().running) return parts.link.SendDone(0);
    CEventStore& store = events.Store();
    // Setting the lengths to 0 is enough to empty both buffers; the events themselves are not
    // erased.
    store.recordLength = store.replayLength = 0;
    events.ResetEngineState();
    events.Run().stopRequest = false;
    // These four tables are replaced by empty ones explicitly, so no touch, readiness, punch or
    // Meta state carries over into the loaded mix.
    for (CEventEngine::WordTable* words :
         {&events.Tables().Touch, &events.Tables().TouchNotMode, &events.Tables().Ends, &events.Tables().Meta})
        *words = CEventEngine::WordTable{};
    events.Tables().AutomationBits.extra.fill(0);
    events.WriteDefaultAutomationBits(events.Tables().AutomationBits);
    events.Partitions().toEndPresent.fill(false);
    // The answer goes out before the working values are reset, so the console does not wait for
    // that step.
    parts.link.SendDone(1);
    events.ResetWorkingValues(message.number(2) == 1, true);
}

// auto_save_mode: mode.
void AutoSaveMode(const RecordStateParts& parts, const TagMessage& message) {
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    const auto mode = static_cast<std::uint8_t>(message.number(1));
    // Must be worked out before the mode is replaced, because it records the change from another
    // mode to 1. Sending 1 twice gives true the first time and false the second.
    pass.autoSaveSwitchedOn = mode == 1 && events.Run().autoSaveMode != 1;
    events.Run().autoSaveMode = mode;
}

// autom_keep: ignored.
void AutomKeep(const RecordPassParts& parts, const TagMessage&) {
    CEventEngine& events = parts.events;
    // During a pass nothing is sent, but the console is still answered. The reply carries the
    // running and local-filing states, from which it can tell what happened.
    if (!events.Run().running) events.SendAutomationToServer(false, false, true);
    parts.link.SendKeepMode(events.Run().running ? 1 : 0, events.Run().localFiling ? 1 : 0);
}

// autom_enable_bravik_tc: on.
void EnableNonPlayTimecode(const RecordStateParts& parts, const TagMessage& message) {
    parts.events.Pass().forwardNonPlayTimecode = message.number(1) == 1;
}

// autom_automation_run: value.
void AutomationRun(const RecordStateParts& parts, const TagMessage& message) {
    parts.events.QueueAutomationRun(static_cast<std::uint8_t>(message.number(1)));
}

// autom_c_rte_replay: 60 bytes (ignored).
void RouteConversionReplay(const RecordStateParts& parts, const TagMessage&) {
    // Rewrites the replay events in place: each is moved to the current frame and given kind 1,
    // and process 4's controls 0 and 2 change places on paths 0 to 255.
    CEventEngine& events = parts.events;
    AutoEvent* replay = events.Events(CEventEngine::Buffer::Replay);
    // The length is limited to the store's capacity so that the loop cannot run past the buffer.
    const std::int32_t length = std::clamp(events.Store().replayLength, 0, events.Store().Capacity());
    for (std::int32_t i = 0; i < length; ++i) {
        AutoEvent& event = replay[i];
        event.frame = events.Run().currentFrame;
        event.kind = 1;
        if (event.process == 4 && event.path >= 0 && event.path <= 255) {
            // The else is essential. With two separate tests a control 0 would become 2 and at
            // once 0 again, so nothing would be swapped.
            if (event.control == 0) event.control = 2;
            else if (event.control == 2) event.control = 0;
        }
    }
}

// autom_coalesce_trim: 500 trims, frame, flag. Nothing reads the frame: the trim window is the
// engine's.
void CoalesceTrim(const RecordPassParts& parts, const TagMessage& message) {
    // The trims and the ramp option are stored in either case. With no pass running they are
    // applied at once; during a pass with recording active they are marked as pending; during a
    // pass without recording nothing more happens.
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    ByteReader reader(message.block(1).span());
    // A block that is too short yields zeros for the rest, so trims from an earlier message never
    // remain.
    for (std::uint32_t& trim : pass.coalesceTrims) trim = reader.u32().value_or(0);
    pass.coalesceWithRamps = message.number(3) == 1;
    if (!events.Run().running) {
        TraceText("coalesce not running");
        events.CoalesceTrim(pass.coalesceTrims, 0x1F, pass.coalesceWithRamps);
        parts.mixOps.SendWithSentModes();
        // Locates back to the stop frame with the offset added, since the coalesced events have
        // changed what the engine should hold at that position.
        events.LocateTo(pass.frameOffset + parts.framePass.stopFrame);
    } else if (events.Run().recordActive) {
        pass.coalescePending = true;
    }
}

// autom_coalesce_this_gang: n, n paths, merge, keep.
void CoalesceThisGang(const RecordStateParts& parts, const TagMessage& message) {
    // One message of a series. Each may merge one gang, and the message that brings the expected
    // count to 0 reports completion and saves the result.
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    const std::int64_t n = message.number(1);
    if (n < 0 || n > CEventEngine::kPaths) return Refuse(parts, message, "gang of", n);
    // Gangs are taken only while stopped and while a series is expected. This also keeps the count
    // from going below 0.
    if (events.Run().running || pass.gangCoalesceExpected <= 0) return;
    std::vector<int> list;
    ByteReader reader(message.block(2).span());
    for (std::int64_t i = 0; i < n; ++i) list.push_back(reader.i16().value_or(-1));
    // Needs the merge flag, at least two entries and a second entry other than -1. The first path
    // leads and the rest are members: 12, 40, -1, 41 becomes leader 12 with members 40 and 41.
    if (message.number(3) == 1 && list.size() >= 2 && list[1] != -1) {
        std::vector<int> members(list.begin() + 1, list.end());
        std::erase(members, -1);
        events.CoalesceGang(list[0], members, message.number(4) == 1);
    }
    // Every accepted message counts, even if its gang was not merged; otherwise the series would
    // never finish.
    if (--pass.gangCoalesceExpected > 0) return;
    events.PcSender().SendGangMapSentOk(events.PcHandles().mixPath);
    pass.gangCoalesce = false;
    // Saving happens once, after the last gang. The working values are reset after the automation
    // has been sent.
    if (events.Run().recordActive) {
        events.SendAutomationToServer(false, false, true);
        events.PostRecordActive(false);
        events.ResetWorkingValues(false, true);
    }
}

// ---- Questions and dropped tags ------------------------------------------------------------


// Whether the control has an entry in the safety list of the frame's phase (wherever it stands).
bool InSafetyList(const RecordPassParts& parts, int path, int process, int control) {
    // Walks the slot chain of the current phase and compares whole addresses. ReadMode uses the
    // result to choose its code for a writing control.
    const CEventEngine& events = parts.events;
    const CSlotPool& pool = events.Queues().directionPool;
    // Limits the walk to the number of slots in the pool, so it ends even if the links form a
    // ring.
    int guard = CSlotPool::kSlots;
    for (int slot = pool.Head(parts.framePass.phase & 3); slot != CSlotPool::kEnd && guard-- > 0; slot = pool.Next(slot)) {
        const CEventEngine::DirectionEntry& entry = events.Queues().directionQueue[static_cast<std::size_t>(slot)];
        if (entry.path == path && entry.process == process && entry.control == control) return true;
    }
    return false;
}

// autom_read_mode: address.
void ReadMode(const RecordPassParts& parts, const TagMessage& message) {
    // An answer goes out in every case. An unallocated path, an unknown process or a control
    // outside 0 to 8 leaves both numbers at 0.
    const Address a = ReadAddress(message);
    const CEventEngine& events = parts.events;
    int code = 0, second = 0;
    const std::uint32_t* mode = events.Word(events.Tables().Mode, a.path, a.process);
    if (events.IsAllocated(a.path) && mode != nullptr && a.control >= 0 && a.control <= 8) {
        const std::uint32_t touchNotMode = *events.Word(events.Tables().TouchNotMode, a.path, a.process);
        const std::uint32_t touch = *events.Word(events.Tables().Touch, a.path, a.process);
        const std::uint32_t meta = *events.Word(events.Tables().Meta, a.path, a.process);
        const std::uint32_t collected = *events.Word(events.Tables().Collected, a.path, a.process);
        const bool touchHigh = CEventEngine::Field(touch, a.control) >= 2;
        switch (CEventEngine::Field(*mode, a.control)) {
            case 0:
                // The tests are in order of rank: a TouchNotMode field of 2 gives 17, then a set
                // high Touch bit or a Meta field of 3 gives 5, and anything else gives 1. The
                // second number tells whether a pass runs.
                code = CEventEngine::Field(touchNotMode, a.control) == 2 ? 17
                       : touchHigh                                        ? 5
                       : CEventEngine::Field(meta, a.control) == 3        ? 5
                                                                          : 1;
                second = events.Run().running ? 1 : 0;
                break;
            case 2: {
                const int partition = std::clamp(events.Paths().pathPartition[static_cast<std::size_t>(a.path)], 0, 2);
                const auto part = static_cast<std::size_t>(partition);
                // Any non-zero isolate state counts here, so a control is shown as isolated even
                // when record safe holds isolate at state 1. RecordEventTag diverts moves only at
                // state 2.
                const bool isolated =
                    CEventEngine::Field(collected, a.control) >= 2 && events.Partitions().mtiState[part] != 0;
                const bool safe = events.Partitions().recordSafe[part];
                const bool listed = InSafetyList(parts, a.path, a.process, a.control);
                // The safety list is asked before the Touch bit. Both lead to 6, or 15 when
                // isolated or safe, but only the Touch case sets the second number to 1. With
                // neither, the code is 2 or 16.
                if (listed) {
                    code = isolated || safe ? 15 : 6;
                } else if (touchHigh) {
                    code = isolated || safe ? 15 : 6;
                    second = 1;
                } else {
                    code = isolated || safe ? 16 : 2;
                }
                break;
            }
            default: code = 0;
        }
    }
    parts.link.Send(ReplayTag::autom_curr_mode, {code, second});
}

// autom_read_armed: address (process 255: any standard process; control 255: any control).
void ReadArmed(const RecordPassParts& parts, const TagMessage& message) {
    // Answers 1 or 0 from the Collected table while the partition collects and from Armed
    // otherwise, in line with what the Arm handler toggles.
    const Address a = ReadAddress(message);
    const CEventEngine& events = parts.events;
    bool armed = false;
    if (events.IsAllocated(a.path)) {
        const int partition = std::clamp(events.Paths().pathPartition[static_cast<std::size_t>(a.path)], 0, 2);
        const bool collect = parts.modes.collectActive[static_cast<std::size_t>(partition)];
        auto test = [&](int process, int control) {
            const std::uint32_t* word =
                events.Word(collect ? events.Tables().Collected : events.Tables().Armed, a.path, process);
            if (word == nullptr) return false;
            const std::uint32_t bits = collect ? (*word & CControlModes::kHighBits) : (*word & CControlModes::kLowBits);
            if (control == 255) return bits != 0;
            // Shifting brings the control's pair to the bottom of the word. With Armed at 0x40,
            // control 3 gives 0x40 >> 6 = 1 and is armed, while control 2 gives 4 & 3 = 0.
            return control >= 0 && control <= 8 && (bits >> (2 * control) & 3u) != 0;
        };
        if (a.process == 255) {
            // Stops at the first process with an armed control. The control number in the message
            // is not looked at when the process is 255.
            for (int process = 0; process < CEventEngine::kProcesses && !armed; ++process) armed = test(process, 255);
        } else {
            armed = test(a.process, a.control);
        }
    }
    parts.link.SendArmed(armed ? 1 : 0);
}

// autom_read_meta_mode: address.
void ReadMetaMode(const RecordPassParts& parts, const TagMessage& message) {
    const Address a = ReadAddress(message);
    const CEventEngine& events = parts.events;
    int code = 0;
    if (events.IsAllocated(a.path) && events.Word(events.Tables().Meta, a.path, a.process) != nullptr &&
        a.control >= 0 && a.control <= 8)
        code = parts.modes.MetaState(a.path, a.process, a.control);
    parts.link.SendMetaMode(code);
}

// autom_read_null: address.
void ReadNull(const RecordPassParts& parts, const TagMessage& message) {
    // The difference stays 0 when no automation client is registered, the path is not allocated or
    // the control has no value, so the console cannot tell these cases from a true null.
    const Address a = ReadAddress(message);
    const CEventEngine& events = parts.events;
    std::int32_t difference = 0;
    // The automation client is the one the automation goes to (the local-filing handle).
    if (events.PcHandles().localFiling != 0 && events.IsAllocated(a.path)) {
        const std::int16_t* console = events.Value(events.Tables().ConsoleValues, a.path, a.process, a.control);
        const std::int16_t* replay = events.Value(events.Tables().ReplayValues, a.path, a.process, a.control);
        // The subtraction is done in int, so even 32767 - (-32768) = 65535 does not overflow.
        if (console != nullptr && replay != nullptr) difference = *console - *replay;
    }
    // The address is sent back in packed form, two bytes for the path and one each for process and
    // control, so the console can match the answer to its question.
    ByteArray address;
    address.i16(static_cast<std::int16_t>(a.path));
    address.u8(static_cast<std::uint8_t>(a.process));
    address.u8(static_cast<std::uint8_t>(a.control));
    parts.link.Send(ReplayTag::replay_null, {address, difference});
}

// autom_request_trim_recorded_state: no arguments.
void TrimRecordedState(const RecordPassParts& parts, const TagMessage&) {
    // AutomStart clears this flag, so the answer covers the time since the last accepted start.
    parts.link.Send(ReplayTag::autom_return_trim_recorded_state,
                       {parts.events.Run().otherChangeRecorded ? 1 : 0});
}

// ---- Preferences, link maps, tables and the generic command --------------------------------

// autom_mixeng_pref: code, value.
void MixEnginePref(const RecordPassParts& parts, const TagMessage& message) {
    // Stores the codes listed here and ignores others. The value is cut to eight bits. Some codes
    // need more than storing, because the control modes hold copies per partition.
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    const int code = static_cast<int>(message.number(1));
    const auto value = static_cast<std::uint8_t>(message.number(2));
    // The partitions' copies are the control modes' (collect touch takes them again when it
    // comes on).
    CControlModes& modes = parts.modes;
    // Writes the value into the copies of all partitions, so a changed preference reaches a
    // collect that is already active.
    auto copyToPartitions = [&](CControlModes::PrefCopy copy) {
        for (auto& copies : modes.prefCopies) copies[copy] = value;
    };
    switch (code) {
        case 55: case 56: case 57: case 75: case 81:
            events.Prefs()[static_cast<std::size_t>(code)] = value;
            // The level lives in its own array and not among the copies, hence the separate fill.
            if (code == 55) modes.collectLevel.fill(value);
            if (code == 56) copyToPartitions(CControlModes::kPref56);
            if (code == 57) copyToPartitions(CControlModes::kPref57Reload);
            if (code == 75) copyToPartitions(CControlModes::kPref75Refresh);
            if (code == 81) copyToPartitions(CControlModes::kPref81Isolate);
            break;
        case 58: case 80: case 119:
            events.Prefs()[static_cast<std::size_t>(code)] = value;
            break;
        case CEventEngine::kPrefKeepModes:
            events.Prefs()[static_cast<std::size_t>(code)] = value;
            TraceValue("keep_modes:", value);
            break;
        case kPrefKeepTouches:
            // Kept as it came: 0 lets autom_all_mode clear the touches.
            events.Prefs()[static_cast<std::size_t>(code)] = value;
            break;
        case PassState::kPrefStableLocate:
            // Only a real change forgets the stable position. With -1 stored, the next AutomStart
            // goes to its exact start frame until a new position is found; sending the same value
            // again keeps the position.
            if (events.Prefs()[static_cast<std::size_t>(code)] != value) {
                CFramePass& framePass = parts.framePass;
                pass.lastStart = 0;
                framePass.stablePosition = -1;
                framePass.stableCounter = 0;
                framePass.lastSeenTarget = 0;
            }
            events.Prefs()[static_cast<std::size_t>(code)] = value;
            break;
        default: break;
    }
}

// A large table to the PC client's automation client (nothing while it has not asked).
void SendTable(const RecordPassParts& parts, std::span<const std::uint8_t> bytes, std::int32_t kind, std::int32_t unit) {
    parts.events.PcSender().SendLargeTable(parts.events.PcHandles().localFiling, bytes, kind, unit, parts.loop.BlockBuffer());
}

template <typename T, std::size_t N>
std::span<const std::uint8_t> AsBytes(const std::array<T, N>& table) {
    // Views the table's own memory without copying it, so the elements go out in the machine's
    // byte order and the table must outlive the use of the span.
    return {reinterpret_cast<const std::uint8_t*>(table.data()), sizeof(T) * N};
}

// Rows of the link tables: -1 sends the whole table; otherwise 0..499.
bool IsLinkRow(std::int64_t row) { return row >= -1 && row < CEventEngine::kPaths; }

// autom_link_ctrl_bmap: row, 5 words.
void LinkControlMap(const RecordPassParts& parts, const TagMessage& message) {
    // The first step of the link transfer. Rows arrive one message at a time and are only stored;
    // a row of -1 ends the step, sends the whole table and sets the next request.
    PassState& pass = parts.events.Pass();
    const std::int64_t row = message.number(1);
    if (!IsLinkRow(row)) return Refuse(parts, message, "link row", row);
    if (row == -1) {
        // The control links are all here: the next pending work asks for the route links.
        parts.framePass.Pending().linkRequest = 2;
        return SendTable(parts, AsBytes(pass.controlLinks), 21, 80);
    }
    ByteReader reader(message.block(2).span());
    // Rows are stored one after another in a flat array, so a row starts at row * kLinkWords.
    // Words that the block does not hold become 0.
    for (int word = 0; word < PassState::kLinkWords; ++word)
        pass.controlLinks[static_cast<std::size_t>(row * PassState::kLinkWords + word)] = reader.i32().value_or(0);
    // Remembered until LinkPointerMap runs, which sends its own table to the client only if one of
    // the two link tables has changed.
    pass.controlLinksChanged = true;
}

// autom_link_rte_bmap: row, bits.
void LinkRouteMap(const RecordPassParts& parts, const TagMessage& message) {
    // The second step, built like the first but with one word per row. Its end marker picks the
    // next request according to whether the PC's gang maps have been received.
    PassState& pass = parts.events.Pass();
    const std::int64_t row = message.number(1);
    if (!IsLinkRow(row)) return Refuse(parts, message, "link row", row);
    if (row == -1) {
        // The route links are all here: next the link pointer map, when the PC's gang maps came,
        // else the console side's gang maps.
        parts.framePass.Pending().linkRequest = pass.gangMapsReceived ? 3 : 4;
        return SendTable(parts, AsBytes(pass.routeLinks), 22, 16);
    }
    pass.routeLinks[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(message.number(2));
    pass.routeLinksChanged = true;
}

// autom_link_ptr_map: 500 int16.
void LinkPointerMap(const RecordPassParts& parts, const TagMessage& message) {
    // The last step: takes the pointer map, repairs it, sends it if any links changed, and closes
    // the transfer.
    CEventEngine& events = parts.events;
    PassState& pass = events.Pass();
    // The gang maps asked for with the last automation sent have come: that request is answered.
    parts.framePass.Pending().gangRequestState = 0;
    ByteReader reader(message.block(1).span());
    for (std::int16_t& entry : pass.linkPointerMap) entry = reader.i16().value_or(-1);
    // Only the fader part of the map has to be a permutation. Entries that a short block left at
    // -1 there come under the repair as well, and a notice appears when something had to be
    // changed.
    if (CPathMapper::RepairPermutation(std::span(pass.linkPointerMap).first(CEventEngine::kFaderNumbers),
                                       CEventEngine::kFaderNumbers))
        events.ShowStatus("MixEngine Link from Assign - Had to Remove Bad Link(s)\n", kBadLinkNoticeMs);
    if (pass.controlLinksChanged || pass.routeLinksChanged) {
        SendTable(parts, AsBytes(pass.linkPointerMap), 23, 1);
        pass.controlLinksChanged = pass.routeLinksChanged = false;
    }
    static constexpr std::array<std::uint8_t, 1> kDone{1};
    // A single byte of kind 0 closes the transfer. It is sent even when no table changed, so the
    // client is not left waiting.
    SendTable(parts, kDone, 0, 1);
}

// autom_analogue_set_automation_bits: 5 defaults, 5 analogue bits.
void AnalogueAutomationBits(const RecordStateParts& parts, const TagMessage& message) {
    CEventEngine& events = parts.events;
    // With no paths there is nothing to write the bits to, so the defaults and analogue bits are
    // not stored either.
    if (events.Paths().pathCount <= 0) return;
    ByteReader defaults(message.block(1).span());
    ByteReader analogue(message.block(2).span());
    for (int process = 0; process < CEventEngine::kProcesses; ++process) {
        events.Tables().analogueBits[static_cast<std::size_t>(process)] = analogue.u32().value_or(0);
        events.Tables().automationBitDefaults[static_cast<std::size_t>(process)] = defaults.u32().value_or(0);
    }
    // Written once the loop has stored all the defaults it works from. The as-loaded tables get
    // the same bits, so going back to them does not bring back the earlier defaults.
    events.WriteDefaultAutomationBits(events.Tables().AutomationBits);
    events.WriteDefaultAutomationBits(events.Tables().asLoaded.AutomationBits);
}

// autom_set_fader_dir_states: 360 bytes.
void FaderDirectionStates(const RecordStateParts& parts, const TagMessage& message) {
    const ByteArray& tables = message.block(1);
    // Copies no more than the smaller of the two sizes. A shorter block leaves the remaining
    // states as they were.
    std::copy_n(tables.begin(), std::min(tables.size(), parts.events.Pass().faderDirections.size()),
                parts.events.Pass().faderDirections.begin());
}

// autom_generic_command: kind, value, length, data.
void GenericCommand(const RecordPassParts& parts, const TagMessage& message) {
    // Forwards a command to the PC, with side effects for some kinds. Kind 0 goes to the analogue
    // design client alone; kinds 2 and 4 do their own work and are then forwarded like the others.
    PassState& pass = parts.events.Pass();
    const std::int64_t kind = message.number(1);
    const std::span<const std::uint8_t> data = message.block(4).span();
    if (kind == 0) {
        if (const std::int32_t handle = parts.events.PcHandles().analogueDesign; handle != 0)
            SendGenericToPc(parts.events.PcSender(), handle, 0, data);
        return;
    }
    // The first command of kind 2 marks the console as ready: the registry's Booting value is
    // cleared and a notice is shown. Later ones are simply forwarded.
    if (kind == 2 && !pass.consoleReadySeen) {
        pass.consoleReadySeen = true;
        CLocalMachineRegistryObject().WriteDword(kMixEngineKey, "Booting", 0);
        parts.events.ShowStatus("Console Ready", kConsoleReadyNoticeMs);
    }
    if (kind == 4) {
        // Tested before the two bytes are read. A kind 4 command of another length is dropped
        // altogether and not forwarded.
        if (data.size() != 2) return;
        // The low byte comes first: 0x2C, 0x01 gives 44 + 256 = 300. Path 0 and numbers above 499
        // are not sent to the PPC client, though the command still goes on to the PC.
        const auto path = static_cast<std::int16_t>(data[0] | data[1] << 8);
        if (path >= 1 && path <= 499)
            if (CStarCommand* star = parts.loop.Star()) star->SendRecordType13(path);
    }
    if (const std::int32_t handle = parts.events.PcHandles().genericCommand; handle != 0)
        SendGenericToPc(parts.events.PcSender(), handle, static_cast<std::int32_t>(kind), data);
}

// Tags read and dropped: autom_read_ctrl, autom_touch_mode, auto_multimode_auto.
void ReadAndDrop(const RecordHandlerParts&, const TagMessage&) {}

// The console side's answers for the PC client.
template <void (CPcAnswers::*Answer)(const TagMessage&)>
void ToAnswers(const RecordHandlerParts& parts, const TagMessage& message) {
    (parts.answers.*Answer)(message);
}

// The handlers of partitions, pass settings and tables.
template <void (*Handler)(const RecordStateParts&, const TagMessage&)>
void ToState(const RecordHandlerParts& parts, const TagMessage& message) {
    // The adapters give every handler one common function type, so the table can hold plain
    // pointers. The handler is a template argument, so nothing has to be stored or looked up at
    // run time.
    Handler(parts.state, message);
}

// The handlers of modes, arming, punching to the end, collect touch and master touch.
template <void (*Handler)(const RecordModeParts&, const TagMessage&)>
void ToModes(const RecordHandlerParts& parts, const TagMessage& message) {
    Handler(parts.modes, message);
}

// The handlers of recording, pass control and the console's questions.
template <void (*Handler)(const RecordPassParts&, const TagMessage&)>
void ToPass(const RecordHandlerParts& parts, const TagMessage& message) {
    Handler(parts.pass, message);
}

// The handlers by the catalogue's names; the slots by number are made from it once.
constexpr RecordHandlerEntry kEntries[] = {
    {RecordTag::record_startframe, &ToPass<&RecordStartFrame>},
    {RecordTag::autom_paths_allocated, &ToPass<&PathsAllocated>},
    {RecordTag::autom_single_mode, &ToModes<&SingleMode>},
    {RecordTag::autom_arm_all, &ToModes<&ArmAll>},
    {RecordTag::record_touch, &ToPass<&RecordTouch>},
    {RecordTag::record_match_inhibit, &ToState<&MatchInhibit>},
    {RecordTag::autom_all_mode, &ToModes<&AllMode>},
    {RecordTag::autom_arm, &ToModes<&Arm>},
    {RecordTag::record_event, &ToPass<&RecordEventTag>},
    {RecordTag::record_to_end, &ToModes<&RecordToEnd>},
    {RecordTag::record_safe, &ToPass<&RecordSafe>},
    {RecordTag::autom_activate_collect_touch, &ToPass<&ActivateCollectTouch>},
    {RecordTag::autom_activate_Master_Touch_Record, &ToModes<&MasterTouch<&CControlModes::MasterTouchRecord>>},
    {RecordTag::autom_activate_Master_Touch_Isolate, &ToModes<&MasterTouch<&CControlModes::MasterTouchIsolate>>},
    {RecordTag::autom_select_collect_touch_buffer, &ToModes<&SelectCollectTouchBuffer>},
    {RecordTag::autom_clear_collect_touch_buffer, &ToModes<&ClearCollectTouchBuffer>},
    {RecordTag::autom_autotouch_mode, &ToModes<&AutoTouchMode>},
    {RecordTag::record_to_end_for_ctrl, &ToModes<&RecordToEndForControl>},
    {RecordTag::autom_enable_flags, &ToState<&PartitionFlags<&CEventEngine::PartitionState::enableFlags>>},
    {RecordTag::auto_takeover_time, &ToState<&TakeoverTime>},
    {RecordTag::autom_path_in_partition, &ToState<&PathInPartition>},
    {RecordTag::autom_single_path_in_partition, &ToState<&SinglePathInPartition>},
    {RecordTag::autom_touch_enable_flags, &ToState<&PartitionFlags<&CEventEngine::PartitionState::touchEnableFlags>>},
    {RecordTag::autom_start, &ToPass<&AutomStart>},
    {RecordTag::autom_stop, &ToPass<&AutomStop>},
    {RecordTag::autom_read_mode, &ToPass<&ReadMode>},
    {RecordTag::autom_read_armed, &ToPass<&ReadArmed>},
    {RecordTag::autom_read_ctrl, &ReadAndDrop},
    {RecordTag::autom_touch_mode, &ReadAndDrop},
    {RecordTag::record_undo, &ToPass<&RecordUndo>},
    {RecordTag::autom_load, &ToPass<&AutomLoad>},
    {RecordTag::auto_save_mode, &ToState<&AutoSaveMode>},
    {RecordTag::autom_keep, &ToPass<&AutomKeep>},
    {RecordTag::auto_multimode_auto, &ReadAndDrop},
    {RecordTag::autom_read_meta_mode, &ToPass<&ReadMetaMode>},
    {RecordTag::autom_c_rte_replay, &ToState<&RouteConversionReplay>},
    {RecordTag::autom_read_null, &ToPass<&ReadNull>},
    {RecordTag::autom_mixeng_pref, &ToPass<&MixEnginePref>},
    {RecordTag::autom_link_ctrl_bmap, &ToPass<&LinkControlMap>},
    {RecordTag::autom_link_rte_bmap, &ToPass<&LinkRouteMap>},
    {RecordTag::autom_link_ptr_map, &ToPass<&LinkPointerMap>},
    {RecordTag::autom_enable_bravik_tc, &ToState<&EnableNonPlayTimecode>},
    {RecordTag::autom_automation_run, &ToState<&AutomationRun>},
    {RecordTag::autom_coalesce_trim, &ToPass<&CoalesceTrim>},
    {RecordTag::autom_coalesce_this_gang, &ToState<&CoalesceThisGang>},
    {RecordTag::autom_analogue_set_automation_bits, &ToState<&AnalogueAutomationBits>},
    {RecordTag::autom_generic_command, &ToPass<&GenericCommand>},
    {RecordTag::autom_set_fader_dir_states, &ToState<&FaderDirectionStates>},
    {RecordTag::autom_request_trim_recorded_state, &ToPass<&TrimRecordedState>},
    // The console side's answers for the PC client.
    {RecordTag::autom_to_pc_io_route, &ToAnswers<&CPcAnswers::IoRoute>},
    {RecordTag::autom_to_pc_io_routing, &ToAnswers<&CPcAnswers::IoRouting>},
    {RecordTag::autom_to_pc_io_cards_present, &ToAnswers<&CPcAnswers::IoCardsPresent>},
    {RecordTag::autom_to_pc_rack_types, &ToAnswers<&CPcAnswers::RackTypes>},
    {RecordTag::autom_to_pc_rte_parms, &ToAnswers<&CPcAnswers::RouteParameters>},
    {RecordTag::autom_to_pc_button_state, &ToAnswers<&CPcAnswers::ButtonState>},
    {RecordTag::autom_to_pc_n_meters, &ToAnswers<&CPcAnswers::MeterCount>},
    {RecordTag::autom_to_pc_current_partitions, &ToAnswers<&CPcAnswers::CurrentPartitions>},
    {RecordTag::autom_to_pc_non_play_tc, &ToAnswers<&CPcAnswers::NonPlayTimecode>},
    {RecordTag::autom_to_pc_layer_access, &ToAnswers<&CPcAnswers::LayerAccess>},
    {RecordTag::autom_to_pc_snapshot_create, &ToAnswers<&CPcAnswers::SnapshotCreate>},
    {RecordTag::autom_to_pc_snapshot_old_scope, &ToAnswers<&CPcAnswers::SnapshotOldScope>},
    {RecordTag::autom_to_pc_snapshot_ok, &ToAnswers<&CPcAnswers::SnapshotOk>},
    {RecordTag::autom_to_pc_ram_free_is, &ToAnswers<&CPcAnswers::RamFree>},
    {RecordTag::autom_to_pc_snapshot_mode, &ToAnswers<&CPcAnswers::SnapshotMode>},
    {RecordTag::autom_to_pc_snapshot_scope, &ToAnswers<&CPcAnswers::SnapshotScope>},
    {RecordTag::autom_to_pc_stem_contents, &ToAnswers<&CPcAnswers::StemContents>},
    {RecordTag::autom_to_pc_fmdi_mode, &ToAnswers<&CPcAnswers::FmdiMode>},
    {RecordTag::autom_to_pc_output_debug, &ToAnswers<&CPcAnswers::OutputDebug>},
    {RecordTag::autom_to_pc_function_key, &ToAnswers<&CPcAnswers::FunctionKey>},
    {RecordTag::autom_to_pc_channel_map, &ToAnswers<&CPcAnswers::ChannelMap>},
    {RecordTag::autom_to_pc_channel_map_update, &ToAnswers<&CPcAnswers::ChannelMapUpdate>},
    {RecordTag::autom_to_pc_gang_map_from_assignments, &ToAnswers<&CPcAnswers::GangMapFromAssignments>},
    {RecordTag::autom_to_pc_single_gang_data, &ToAnswers<&CPcAnswers::SingleGangData>},
    {RecordTag::autom_to_pc_calib_data, &ToAnswers<&CPcAnswers::CalibrationData>},
    {RecordTag::autom_to_pc_v_request_desk_setup, &ToAnswers<&CPcAnswers::DeskSetup>},
    {RecordTag::autom_to_pc_send_this_snapshot, &ToAnswers<&CPcAnswers::SendThisSnapshot>},
    {RecordTag::autom_to_pc_snapshot_was_loaded, &ToAnswers<&CPcAnswers::SnapshotWasLoaded>},
    {RecordTag::autom_to_pc_tq_diagnostic_state, &ToAnswers<&CPcAnswers::DiagnosticState>},
    {RecordTag::autom_to_pc_tq_diagnostic_text, &ToAnswers<&CPcAnswers::DiagnosticText>},
    {RecordTag::autom_to_pc_recallK7_solo, &ToAnswers<&CPcAnswers::RecallSolo>},
    {RecordTag::autom_to_pc_single_recall_data, &ToAnswers<&CPcAnswers::SingleRecallData>},
    {RecordTag::autom_to_pc_channel_recall_data, &ToAnswers<&CPcAnswers::ChannelRecallData>},
    {RecordTag::autom_to_pc_select_trim_state, &ToAnswers<&CPcAnswers::SelectTrimState>},
    {RecordTag::autom_to_pc_all_select_trim_state, &ToAnswers<&CPcAnswers::AllSelectTrimState>},
    {RecordTag::autom_to_pc_send_mic_line_states, &ToAnswers<&CPcAnswers::MicLineStates>},
    {RecordTag::autom_to_pc_send_full_mic_line_states, &ToAnswers<&CPcAnswers::FullMicLineStates>},
    {RecordTag::autom_to_pc_flash_up_response, &ToAnswers<&CPcAnswers::FlashUpResponse>},
    {RecordTag::autom_to_pc_surroundK7_response, &ToAnswers<&CPcAnswers::SurroundResponse>},
    {RecordTag::autom_to_pc_surround_config, &ToAnswers<&CPcAnswers::SurroundConfig>},
    {RecordTag::autom_to_pc_fader_alloc_and_LS, &ToAnswers<&CPcAnswers::FaderAllocation>},
    {RecordTag::autom_to_pc_stem_mixer_data, &ToAnswers<&CPcAnswers::StemMixerData>},
    {RecordTag::autom_to_pc_score_panel_data, &ToAnswers<&CPcAnswers::ScorePanelData>},
    {RecordTag::autom_to_star_command_data, &ToAnswers<&CPcAnswers::StarCommandData>},
};

// A tag outside the slots or listed twice stops the build here.
constexpr std::array<RecordHandler, CRecordHandlerTable::kSlots> MakeSlots() {
    // Starts with null in every slot. A slot still null at the end is a tag without a handler,
    // which is what IsHandled tests.
    std::array<RecordHandler, CRecordHandlerTable::kSlots> slots{};
    for (const RecordHandlerEntry& entry : kEntries) {
        const auto slot = static_cast<std::size_t>(entry.tag);
        // A throw reached during constant evaluation makes the initialiser invalid, which is how
        // the build stops. A negative tag is caught too, because the cast turns it into a very
        // large slot number.
        if (slot >= slots.size() || slots[slot] != nullptr) throw "RECORD tag outside the slots or handled twice";
        slots[slot] = entry.handler;
    }
    return slots;
}
// Being constexpr, this forces MakeSlots to run at compile time. As an ordinary variable it would
// leave the throw to program start.
constexpr std::array<RecordHandler, CRecordHandlerTable::kSlots> kFilled = MakeSlots();

}  // namespace

std::span<const RecordHandlerEntry> CRecordHandlerTable::Entries() { return kEntries; }

// Reads the compile-time table, so the answer does not depend on whether Fill has been called.
// Tags outside the slots, negative ones included, give false.
bool CRecordHandlerTable::IsHandled(int tag) {
    return tag >= 0 && tag < kSlots && kFilled[static_cast<std::size_t>(tag)] != nullptr;
}

// Copies the slots and takes over the parts, replacing any parts from an earlier call. The
// handlers get these parts with each message, so this must come before the first dispatch.
void CRecordHandlerTable::Fill(RecordHandlerParts parts) {
    m_Slots = kFilled;
    m_Parts.emplace(std::move(parts));
}

// Counts the slots held by this object, not the compile-time table, so the result reflects whether
// Fill has run.
int CRecordHandlerTable::Count() const {
    return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](RecordHandler h) { return h != nullptr; }));
}

}  // namespace korvane
