/*
 * Plays and records the mix automation one frame at a time and merges the old and new pass when
 * the transport stops. RunFramePass runs the steps in a fixed order: locates and window changes
 * first, then the console catch-up, then replay, takeovers and collect layers, and last the pass
 * end. The steps share the console, replay and recorded values of a control. They agree through
 * its Changed field on what is still owed: 0 nothing, 1 the console has yet to follow the replay,
 * 2 the new pass holds the console's value in place of the replay's. Many loops serve just the
 * current phase's share of the work.
 */
#include "mixengine/engine/FramePass.h"

#include <algorithm>
#include <span>
#include <utility>

#include "mixengine/base/AutomationPrefs.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/files/UndoStore.h"
#include "mixengine/links/ConsoleLink.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using Buffer = CEventEngine::Buffer;

// A control number from an event may be anything up to 255: outside the word's 16 fields no bit
// is set.
bool HighBit(std::uint32_t word, int control) {
    // True for field values 2 and 3: control 5 is tested at bit 11. LowBit takes bit 10 of the
    // same field, true for 1 and 3.
    return control >= 0 && control < 16 && (word >> (2 * control + 1) & 1u) != 0;
}
bool LowBit(std::uint32_t word, int control) { return control >= 0 && control < 16 && (word >> (2 * control) & 1u) != 0; }
void SetBit(std::uint32_t& word, int bit, bool on) {
    if (on) word |= 1u << bit;
    else word &= ~(1u << bit);
}

// The continuous controls the refresh of a listed path treats apart: the faders' level, trim
// and control 3, process 4's first four.
bool IsContinuous(int process, int control) {
    if (process == 0 || process == 1) return control == 0 || control == 1 || control == 3;
    return process == 4 && control >= 0 && control <= 3;
}

// The path-map sections whose paths the restore brings back to the start state.
constexpr int kRestoreSections[] = {0, 1, 2, 3, 4, 5, 9, 11, 12, 13};

// -1 when the console value lies above the replay value, 1 below, 0 on it.
int Side(std::int16_t console, std::int16_t replay) { return console > replay ? -1 : console < replay ? 1 : 0; }

}  // namespace

CFramePass::CFramePass(CEventEngine& events, CControlModes& modes, CConsoleLink& link, CPcAnswers& answers,
                       CUndoStore& undo, PpcClients& clients)
    : m_Events(events),
      m_Modes(modes),
      m_Link(link),
      m_Answers(answers),
      m_Undo(undo),
      m_Clients(clients),
      m_Pending(events, link, *this) {
    // NullCode returns 0 to 4, so 255 matches none of them and the first look at each fader sends
    // its code.
    nullCodes.fill(255);
}

// The flag does more than switch on the traces. For the one frame it stays set, ReplayStep may
// catch up over several frames and RefreshControl lets through controls it would otherwise hold
// back. Refilling nullCodes makes the indicators go out again after a start.
void CFramePass::NoteStart(std::uint64_t tick) {
    timingFlag = true;
    startTick = tick;
    nullCodes.fill(255);
}

// Gives -1 for a path outside the tables and for a stored partition out of range. Callers index
// the partition arrays with the result, so they have to test it first.
int CFramePass::PartitionOf(int path) const {
    if (path < 0 || path >= CEventEngine::kPaths) return -1;
    const std::int32_t partition = m_Events.Paths().pathPartition[static_cast<std::size_t>(path)];
    return partition >= 0 && partition < kPartitions ? partition : -1;
}

// Expects a partition already checked by PartitionOf. The callers treat an isolated control like
// one in a record-safe partition: its moves stay out of the new pass.
bool CFramePass::Isolated(int partition, std::uint32_t collectedWord, int control) const {
    return m_Events.Partitions().mtiState[static_cast<std::size_t>(partition)] == 2 &&
           CEventEngine::Field(collectedWord, control) != 0;
}

// Turns the TouchNotMode field into the code sent with a replay mode. Code 1 stands for field 0
// alone, which Glides uses to decide whether the touch bit is cleared.
int CFramePass::ReplayModeCode(int touchNotMode) const {
    if (touchNotMode == 2) return 17;
    if (touchNotMode == 1 || touchNotMode == 3) return 5;
    return 1;
}

// The order of the tests forms the bands: 76 gives 0, 75 and 6 give 2, 5 down to -5 give 4, -6 and
// -75 give 3, and -76 gives 1.
int CFramePass::NullCode(int difference) {
    if (difference > 75) return 0;
    if (difference >= 6) return 2;
    if (difference < -75) return 1;
    if (difference <= -6) return 3;
    return 4;
}

// Sends and counts, but leaves the tables alone: the caller stores the console value itself.
void CFramePass::Send(int path, int process, int control, std::int16_t value) {
    ++replayEventCount;
    m_Link.SendReplayEvent(path, process, control, value, true);
}

void CFramePass::TraceTiming(const char* label, bool needsStartDebug) const {
    if (!timingFlag || (needsStartDebug && !Flags().StartDebug)) return;
    TraceValue(label, static_cast<long long>(platform::uptimeMs() - startTick));
}

// Runs at the end of each frame and again before each collect-layer event, since one layer can
// write many events within a frame. Growing can move the buffers, so event pointers have to be
// fetched after this call.
void CFramePass::EnsureEventHeadroom() {
    CEventStore& store = m_Events.Store();
    store.MakeRoom();
    store.FillAhead();
    store.CopyAhead();
    store.IndexAhead();
}

// The order of the steps matters. Values settled by a locate or restore must be in place before
// the console is refreshed, and the pass end has to follow every step that may still write to the
// record buffer.
void CFramePass::RunFramePass() {
    replayEventCount = 0;
    TraceTiming("Start Frame (ms): ", false);
    // Cleared before the clients are polled and raised again below from stopPending, so a stop is
    // handled in full within one frame.
    passEndRequest = false;
    notFoundCount = 0;
    m_Clients.PollClients();
    // Comes before TrackStablePosition because it may ask for a locate, which that step then
    // carries out in the same frame.
    FollowRestoredVersion();
    TrackStablePosition();
    TraceTiming("Locate (ms): ", true);
    SafetyNetWindow();
    TraceTiming("Safety (ms): ", true);
    Restore();
    TraceTiming("Restore (ms): ", true);
    LevelTrimResend();
    ConsoleRefresh();
    TraceTiming("RefreshConsole (ms): ", true);
    // Raised before the path list, replay and collect steps, while the engine still counts as
    // running. Those steps see that this is the last frame and finish their share of it, and
    // EndPass then merges the buffers.
    if (stopPending) {
        stopPending = false;
        passEndRequest = true;
    }
    RefreshPathList();
    TraceTiming("snapshot (ms): ", true);
    ReplayStep();
    TraceTiming("running (ms): ", true);
    Glides();
    SafetyList();
    CollectLayers();
    NullIndicators();
    if (passEndRequest) EndPass();
    EnsureEventHeadroom();
    TraceTiming("misc (ms): ", true);
    m_Pending.RunPendingConsoleWork();
    TraceTiming("Bravik stuff (ms): ", true);
    if (timingFlag) TraceValue("Events Replay:", replayEventCount);
    // Dropped at the end and not earlier, since the steps above read it as the mark of the first
    // frame after a start.
    timingFlag = false;
}

// Finds the position where a stopped transport has come to rest. A new target sets the counter to
// 0, and each further frame with the same target adds one. The position is taken kStableCount + 1
// frames after the target was first seen.
void CFramePass::TrackStablePosition() {
    PassState& pass = m_Events.Pass();
    if (m_Events.Prefs()[kPrefStableLocate] != 0) {
        if (m_Events.Run().running) {
            // Forgetting the last target makes the wait start afresh after a stop, even where the
            // transport stands on the same position as before.
            lastSeenTarget = stablePosition = -1;
        } else if (pass.locateTarget == lastSeenTarget) {
            if (stableCounter < kStableCount) {
                ++stableCounter;
            } else if (stableCounter == kStableCount) {
                stablePosition = pass.locateTarget;
                // One past the limit matches neither branch, so the position is taken once until
                // the target changes.
                stableCounter = kStableCount + 1;
            }
        } else {
            lastSeenTarget = pass.locateTarget;
            stableCounter = 0;
        }
    }
    // A locate that arrives while running is dropped and not kept for the stop, since the flag is
    // cleared either way.
    if (pass.locatePending) {
        if (!m_Events.Run().running) m_Events.LocateTo(pass.locateTarget);
        pass.locatePending = false;
    }
}

// An undo or redo made a stored version the replay pass. Stopped, the replay state is rebuilt
// from that version's start state and, where the transport last stood (the non-play timecode's
// locate), located again, so that the replay values, the null indicators and the next start
// follow the version and not the pass it replaced. A running pass goes on.
void CFramePass::FollowRestoredVersion() {
    if (!m_Undo.TakeUndoLoaded() || m_Events.Run().running) return;
    CEventStore& store = m_Events.Store();
    const AutoEvent* replay = m_Events.Events(CEventEngine::Buffer::Replay);
    const std::int32_t length = std::clamp(store.replayLength, 0, store.Capacity());
    std::int32_t index = 0;
    // With n = 0 this puts the replay values back to start values or defaults and sets index to 0.
    // The next call applies the frame 0 events, start values winning, and leaves index on the
    // first later event.
    m_Events.ResetReplayValues(0, replay, index);
    m_Events.ApplyEventsUpTo(index, 0, length, replay);
    store.replayPosition = index;
    // Replay and recording both resume behind the frame 0 events, so a pass started from here
    // keeps them as its head.
    m_Events.Run().startBlock = store.recordPosition = index;
    // LocateTo chooses its direction by comparing with currentFrame. From 0 the pending locate
    // runs forward over the restored events; a frame left from the replaced pass could make it
    // undo events that were not applied.
    m_Events.Run().currentFrame = 0;
    m_Events.ResetWorkingValues(false, false);
    if (m_Events.Pass().locateTarget > 0) m_Events.Pass().locatePending = true;
}

// Acts at the edges of the safety net window and not on each frame: windowState is true while the
// engine is outside it with record safe taken over. With start 100 and end 200, frame 99 is
// outside with position 3, frames 100 to 199 are inside with position 2, and frame 200 is outside
// with position 1.
void CFramePass::SafetyNetWindow() {
    auto& safe = m_Events.Partitions().recordSafe;
    auto restoreSafe = [&] {
        for (int p = 0; p < kPartitions; ++p) safe[static_cast<std::size_t>(p)] = partitions[static_cast<std::size_t>(p)].savedRecordSafe;
        windowState = false;
    };
    if (!m_Events.Run().running) {
        // A stop outside the window gives the saved record-safe switches back, so they are not
        // left changed for the next run.
        if (windowState) restoreSafe();
        return;
    }
    const bool any = std::any_of(m_Events.Partitions().safetyNetOn.begin(), m_Events.Partitions().safetyNetOn.end(),
                                 [](bool on) { return on; });
    if (!any) return;
    const std::int32_t f = m_Events.Run().currentFrame;
    const bool outside =
        (f < m_Events.Partitions().safetyNetStart && f >= 0) || f >= m_Events.Partitions().safetyNetEnd;
    const bool inside = f >= m_Events.Partitions().safetyNetStart && f < m_Events.Partitions().safetyNetEnd;
    if (outside && !windowState) {
        for (int p = 0; p < kPartitions; ++p) {
            Partition& part = partitions[static_cast<std::size_t>(p)];
            // Saved before it is overwritten, and once per crossing. A second save while outside
            // would store the window's own setting in place of the operator's.
            part.savedRecordSafe = safe[static_cast<std::size_t>(p)];
            safe[static_cast<std::size_t>(p)] = m_Events.Partitions().safetyNetOn[static_cast<std::size_t>(p)];
        }
        windowPosition = f < m_Events.Partitions().safetyNetStart ? 3 : 1;
        m_Modes.ModeSweep(windowPosition);
        for (int p = 0; p < kPartitions; ++p) {
            const auto i = static_cast<std::size_t>(p);
            // Leaving the window takes partitions in state 2 down to 1 and releases their collect
            // touch. Entering it takes state 1 back to 2 and touches again, so the two loops undo
            // one another.
            std::int32_t& mtr = m_Events.Partitions().mtrState[i];
            if (mtr != 2) continue;
            mtr = 1;
            m_Link.SendMtrMtiState(0, p, 1, m_Modes.mtrOption[i]);
            m_Modes.CollectTouch(p, false);
        }
        windowState = true;
    } else if (inside && windowState) {
        restoreSafe();
        windowPosition = 2;
        m_Modes.ModeSweep(windowPosition);
        for (int p = 0; p < kPartitions; ++p) {
            const auto i = static_cast<std::size_t>(p);
            std::int32_t& mtr = m_Events.Partitions().mtrState[i];
            if (mtr != 1) continue;
            mtr = 2;
            m_Link.SendMtrMtiState(0, p, 2, m_Modes.mtrOption[i]);
            m_Modes.CollectTouch(p, true);
        }
    }
}

// Serves two separate requests that may come together: restoreValues puts the controls back to
// their start values, faderOffsetRefresh does the same for the fader offsets alone. Either one is
// limited to allocated paths in the listed sections.
void CFramePass::Restore() {
    CEventEngine& e = m_Events;
    if (!restoreValues && !e.Run().faderOffsetRefresh) return;
    auto restorable = [&](int path) {
        if (!e.IsAllocated(path)) return false;
        return std::any_of(std::begin(kRestoreSections), std::end(kRestoreSections), [&](int s) {
            return e.Paths().pathMap.sections[static_cast<std::size_t>(s)].Contains(path);
        });
    };
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (!restorable(path)) continue;
        if (restoreValues) {
            for (int process = 0; process < CEventEngine::kProcesses; ++process) {
                for (int control = 0; control < CEventEngine::kControlCount[static_cast<std::size_t>(process)]; ++control) {
                    std::int16_t& console = *e.Value(e.Tables().ConsoleValues, path, process, control);
                    const std::int16_t start = *e.Value(e.Tables().IssValues, path, process, control);
                    // A control already on its start value is not sent, except for the fader
                    // level, which goes out even when nothing changed.
                    if (start == console && !(CEventEngine::IsFaderProcess(process) && control == 0)) continue;
                    console = start;
                    Send(path, process, control, start);
                }
            }
            for (int process = e.Paths().extraBase; process < e.Paths().extraBase + e.Paths().extraCount; ++process) {
                for (int control = 0; control < CEventEngine::kExtraControls; ++control) {
                    std::int16_t* console = e.Value(e.Tables().ConsoleValues, path, process, control);
                    // A missing slot means that the path has no entry for this process. That holds
                    // for all 4 controls, so the rest can be skipped.
                    if (console == nullptr) break;
                    const std::int16_t start = *e.Value(e.Tables().IssValues, path, process, control);
                    if (start == *console) continue;
                    *console = start;
                    Send(path, process, control, start);
                }
            }
        }
        if (e.Run().faderOffsetRefresh) {
            for (int process = 0; process < 2; ++process) {
                // Slot 6 lies past the 3 controls of a fader process, so the loop above does not
                // reach it. The level is sent again after the offset, although its own value is
                // unchanged here.
                std::int16_t& offset = *e.Value(e.Tables().ConsoleValues, path, process, 6);
                offset = *e.Value(e.Tables().IssValues, path, process, 6);
                Send(path, process, 6, offset);
                Send(path, process, 0, *e.Value(e.Tables().ConsoleValues, path, process, 0));
            }
        }
    }
    // Runs once all paths carry their start values, and the two requests are dropped after it.
    e.ResetWorkingValues(false, true);
    restoreValues = false;
    e.Run().faderOffsetRefresh = false;
}

// A trim coalescing folded the coalesced processes' trims into their levels: the console is
// given both again, by the coalesce's own path masks.
void CFramePass::LevelTrimResend() {
    CEventEngine& e = m_Events;
    if (!e.Run().coalesceDone) return;
    e.Run().coalesceDone = false;
    auto& masks = e.Pass().coalesceTrims;
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        std::uint32_t& mask = masks[static_cast<std::size_t>(path)];
        // Bit n stands for process n: a mask of 17 resends processes 0 and 4. Each bit is cleared
        // as it is served, so the loop can end as soon as the mask is 0.
        for (int process = 0; process < CEventEngine::kProcesses && mask != 0; ++process) {
            if ((mask >> process & 1u) == 0) continue;
            mask &= ~(1u << process);
            Send(path, process, 1, *e.Value(e.Tables().ConsoleValues, path, process, 1));
            Send(path, process, 0, *e.Value(e.Tables().ConsoleValues, path, process, 0));
        }
    }
    masks.fill(0);
}

// A full refresh sends the controls that differ from their default, for the standard processes of
// the first pathCount paths.
void CFramePass::ConsoleRefresh() {
    const CEventEngine& e = m_Events;
    if (m_Clients.TakeRefreshRequest()) m_Clients.SendRefresh();
    if (m_Clients.TakeFullRefreshRequest()) {
        const int paths = std::clamp(e.Paths().pathCount, 0, CEventEngine::kPaths);
        for (int path = 0; path < paths; ++path)
            for (int process = 0; process < CEventEngine::kProcesses; ++process)
                for (int control = 0; control < CEventEngine::kControlCount[static_cast<std::size_t>(process)]; ++control) {
                    const std::int16_t value = *e.Value(e.Tables().ConsoleValues, path, process, control);
                    if (value != e.ControlDefault(process, control)) m_Events.BroadcastValue(path, process, control, value);
                }
    }
}

// Brings controls whose mode or value state changed into line with their present mode. A path is
// listed because something happened to it, so the cost follows the number of changes and not the
// number of paths.
void CFramePass::RefreshPathList() {
    CEventEngine& e = m_Events;
    if (!e.Run().running) {
        // The paths stay marked: the start rebuilds the list.
        e.Paths().pathList.clear();
        return;
    }
    // At a negative frame the list is kept as it is, so its paths are handled once the frame
    // reaches 0.
    if (e.Run().currentFrame < 0) return;
    for (const std::int16_t path : e.Paths().pathList) {
        const int partition = PartitionOf(path);
        if (partition >= 0) {
            for (int process = 0; process < e.Paths().extraBase + e.Paths().extraCount; ++process) {
                const bool standard = e.IsStandard(process);
                // Skips the gap between the two kinds of process: with extraBase 6 this is process
                // 5, which has no tables.
                if (!standard && process < e.Paths().extraBase) continue;
                std::uint32_t* changed = e.Word(e.Tables().Changed, path, process);
                const std::uint32_t* mode = e.Word(e.Tables().Mode, path, process);
                // Rejects a whole word when each Changed field already fits its mode. Changed 1
                // under mode 1, or 2 under mode 2, leaves no bits. Changed 1 under mode 0 leaves a
                // bit, so the console still has to follow.
                if (changed == nullptr || mode == nullptr || (*changed & ~*mode) == 0) continue;
                const int controls = standard ? CEventEngine::kControlCount[static_cast<std::size_t>(process)]
                                              : CEventEngine::kExtraControls;
                for (int control = 0; control < controls; ++control) {
                    std::int16_t* console = e.Value(e.Tables().ConsoleValues, path, process, control);
                    if (console == nullptr) break;
                    RefreshControl(path, process, control, *console,
                                   *e.Value(e.Tables().ReplayValues, path, process, control),
                                   *e.Value(e.Tables().RecordedValues, path, process, control), *changed,
                                   CEventEngine::Field(*mode, control), partition);
                }
            }
        }
        // The mark falls after the path's controls are done. A ListPath for the same path during
        // the refresh therefore adds nothing and does not grow the vector under this loop; from
        // the next frame on the path can be listed again.
        e.Paths().pathListed[static_cast<std::size_t>(path)] = false;
    }
    e.Paths().pathList.clear();
}

// Settles what the Changed field says is owed, by mode. Under mode 1 the new pass goes back to the
// replay value while the console stays. Under mode 2 it takes the console value. Under mode 0 the
// console takes the replay value, and the new pass does too if it held something else.
void CFramePass::RefreshControl(int path, int process, int control, std::int16_t& console, std::int16_t& replay,
                                std::int16_t& recorded, std::uint32_t& changed, int mode, int partition) {
    CEventEngine& e = m_Events;
    const int ch = CEventEngine::Field(changed, control);
    switch (mode) {
    case 1:
        if (ch == 2) {
            e.RecordChange(path, process, control, replay, recorded);
            CEventEngine::SetField(changed, control, 1);
        }
        return;
    case 2: {
        const std::uint32_t collected = *e.Word(e.Tables().Collected, path, process);
        // A control kept out of recording keeps field 1, so its console value is written once the
        // partition may record again and the path is refreshed.
        if (e.Partitions().recordSafe[static_cast<std::size_t>(partition)] || Isolated(partition, collected, control))
            return;
        if (ch == 1) {
            e.RecordChange(path, process, control, console, recorded);
            e.PostRecordActive(true);
            CEventEngine::SetField(changed, control, 2);
        }
        return;
    }
    case 3:
        return;
    default:
        break;
    }
    const bool w = Prefs().SafetyStopOn || CEventEngine::Field(*e.Word(e.Tables().AutomationBits, path, process), control) == 2;
    if (ch == 1) {
        // On the last frame of a pass the console is moved only if w holds. Otherwise it stays
        // where it is, and the field is still cleared.
        if (w || !passEndRequest) {
            console = replay;
            Send(path, process, control, console);
        }
        CEventEngine::SetField(changed, control, 0);
    } else if (ch == 2) {
        const int meta = CEventEngine::Field(*e.Word(e.Tables().Meta, path, process), control);
        const bool standard = e.IsStandard(process);
        // Field 2 stays in place here, so the control remains pending. The first frame after a
        // start and the last frame of a pass do not wait.
        if (!timingFlag && !passEndRequest && !(standard && IsContinuous(process, control)) && meta == 3) return;
        if (w) {
            // At the pass end the new pass gets the replay value while the console keeps its own.
            // Field 1 records that the two now differ, in place of the 0 set at the bottom.
            const std::int16_t before = console;
            console = replay;
            e.RecordChange(path, process, control, replay, recorded);
            if (passEndRequest) {
                console = before;
                CEventEngine::SetField(changed, control, 1);
                return;
            }
            Send(path, process, control, console);
        } else if (passEndRequest) {
            const int word = path * CEventEngine::kProcesses + std::min(process, CEventEngine::kProcesses - 1);
            // No event is written for this jump, so a later event of the control can hold a
            // previous value that no longer fits. The count makes EndPass run NotFoundRepair,
            // which puts the chain right. Bit 2k marks control k.
            notFound[static_cast<std::size_t>(word)] |= 1u << (2 * control);
            ++notFoundCount;
            replay = console;
        } else {
            console = replay;
            e.RecordChange(path, process, control, replay, recorded);
            Send(path, process, control, console);
        }
        CEventEngine::SetField(changed, control, 0);
    }
}

// Plays the events due up to the current frame, then moves the frame on by one. Events at the
// current frame belong to this step, so the loop breaks on later ones only.
void CFramePass::ReplayStep() {
    CEventEngine& e = m_Events;
    if (!e.Run().running) return;
    CEventStore& store = e.Store();
    do {
        while (store.replayPosition < std::min(store.replayLength, store.Capacity())) {
            // Taken as a copy, and the buffer is asked for on each turn: ReplayEvent can record,
            // recording can grow the store, and growing can move both buffers.
            const AutoEvent event = store.ReplayEvents()[store.replayPosition];
            if (event.frame > e.Run().currentFrame) break;
            if (event.path != -1) ReplayEvent(event);
            ++store.replayPosition;
        }
        // On the first frame after a start, with the stable-locate preference on, the loop runs
        // until it is past lastStart. From frame 3 with lastStart 5 it plays frames 3, 4 and 5 and
        // leaves the frame at 6.
        ++e.Run().currentFrame;
    } while (e.Prefs()[kPrefStableLocate] != 0 && timingFlag && e.Pass().lastStart >= e.Run().currentFrame &&
             e.Run().currentFrame <= kLastFrame);
}

// Decides by mode what an old event does. In mode 0 it moves the console and goes into the new
// pass. In mode 1 it goes into the new pass alone. In mode 2 the console's value stands and the
// event is left out of the new pass. The replay value follows in each of these cases, so it shows
// where the old pass would be.
void CFramePass::ReplayEvent(const AutoEvent& event) {
    CEventEngine& e = m_Events;
    const int path = event.path, process = event.process, control = event.control;
    std::int16_t* replay = e.Value(e.Tables().ReplayValues, path, process, control);
    const int partition = PartitionOf(path);
    if (replay == nullptr || partition < 0) return;
    const std::uint32_t& ends = *e.Word(e.Tables().Ends, path, process);
    std::uint32_t& changed = *e.Word(e.Tables().Changed, path, process);
    const bool afterNet = m_Events.Partitions().safetyNetOn[static_cast<std::size_t>(partition)] &&
                          e.Run().currentFrame > m_Events.Partitions().safetyNetEnd;
    // A control being punched to the end does not play its old events. They are kept in
    // RangeSnapshot, and the replay value stays as it was. Past the end of an active safety net
    // the events play normally again.
    if (!afterNet && CEventEngine::Field(ends, control) != 0) {
        *e.Value(e.Tables().RangeSnapshot, path, process, control) = event.value;
        return;
    }
    const int mode = CEventEngine::Field(*e.Word(e.Tables().Mode, path, process), control);
    const bool iso = Isolated(partition, *e.Word(e.Tables().Collected, path, process), control);
    const bool safe = e.Partitions().recordSafe[static_cast<std::size_t>(partition)];
    std::int16_t& recorded = *e.Value(e.Tables().RecordedValues, path, process, control);
    // A writing control that is isolated or record safe is handled like mode 1: the old event is
    // carried over and field 1 notes that the console stands apart from it.
    if (mode == 1 || (mode == 2 && (iso || safe))) {
        e.RecordEvent(path, process, control, event.value, recorded, event.kind, false, true);
        CEventEngine::SetField(changed, control, 1);
    } else if (mode == 0) {
        *e.Value(e.Tables().ConsoleValues, path, process, control) = event.value;
        Send(path, process, control, event.value);
        e.RecordEvent(path, process, control, event.value, recorded, event.kind, false, true);
        CEventEngine::SetField(changed, control, 0);
    } else if (mode == 2) {
        CEventEngine::SetField(changed, control, 2);
        // Leaving out an old event changes the pass even when the operator has not moved the
        // control, so the pass counts as recorded.
        e.PostRecordActive(true);
    }
    *replay = event.value;
}

void CFramePass::Glides() {
    CEventEngine& e = m_Events;
    CSlotPool& pool = e.Queues().takeoverPool;
    for (int slot = pool.Head(phase); slot != CSlotPool::kEnd;) {
        // Read before the slot can be released, since a released slot no longer belongs to this
        // list.
        const int next = pool.Next(slot);
        CEventEngine::TakeoverEntry& entry = e.Queues().takeoverQueue[static_cast<std::size_t>(slot)];
        const int path = entry.path, process = entry.process, control = entry.control;
        std::uint32_t* mode = e.Word(e.Tables().Mode, path, process);
        std::uint32_t* touch = e.Word(e.Tables().Touch, path, process);
        std::int16_t* console = e.Value(e.Tables().ConsoleValues, path, process, control);
        const int partition = PartitionOf(path);
        // An entry is dropped when its control has no slot, is no longer held by the high touch
        // bit, or has left mode 2. Requiring frames above 0 also protects the division below.
        if (path == -1 || mode == nullptr || touch == nullptr || console == nullptr || partition < 0 ||
            !HighBit(*touch, control) || CEventEngine::Field(*mode, control) != 2 || entry.frames <= 0) {
            pool.Release(phase, slot);
            slot = next;
            continue;
        }
        std::uint32_t& changed = *e.Word(e.Tables().Changed, path, process);
        const std::int16_t replay = *e.Value(e.Tables().ReplayValues, path, process, control);
        std::int16_t& recorded = *e.Value(e.Tables().RecordedValues, path, process, control);
        const bool keepOut = e.Partitions().recordSafe[static_cast<std::size_t>(partition)] ||
                             Isolated(partition, *e.Word(e.Tables().Collected, path, process), control);
        ++entry.progress;
        if (entry.progress < entry.frames) {
            // The aim is the present replay value, so the glide follows if that moves. From 1000
            // to a steady 200 over 4 frames it gives 800, 600 and 400, and the final step lands on
            // 200. The product is formed in 64 bits so that it cannot overflow.
            const auto value = static_cast<std::int16_t>(
                entry.value + (static_cast<std::int64_t>(replay) - entry.value) * entry.progress / entry.frames);
            *console = value;
            Send(path, process, control, value);
            if (keepOut) {
                // Kept out of recording, the new pass still follows the old one, so the field says
                // that the console differs and not that a move was recorded.
                CEventEngine::SetField(changed, control, 1);
            } else {
                e.RecordEvent(path, process, control, value, recorded, 1, true, true);
                CEventEngine::SetField(changed, control, 2);
            }
        } else {
            *console = replay;
            Send(path, process, control, replay);
            if (!keepOut) e.RecordEvent(path, process, control, replay, recorded, 1, true, true);
            CEventEngine::SetField(changed, control, 0);
            CEventEngine::SetField(*mode, control, 0);
            const int code =
                ReplayModeCode(CEventEngine::Field(*e.Word(e.Tables().TouchNotMode, path, process), control));
            // Code 1 means that TouchNotMode is 0, so nothing else holds the control and its touch
            // bit can go.
            if (code == 1) SetBit(*touch, 2 * control + 1, false);
            m_Link.SendReplayMode(path, process, control, code);
            pool.Release(phase, slot);
        }
        slot = next;
    }
}

// Waits for the replay value to meet the console value before handing a released control back, so
// the fader does not jump. With the console at 500 and the replay at 300, Side is -1. The entry is
// kept while that holds and ends once the replay reaches 500, where Side gives 0.
void CFramePass::SafetyList() {
    CEventEngine& e = m_Events;
    CSlotPool& pool = e.Queues().directionPool;
    for (int slot = pool.Head(phase); slot != CSlotPool::kEnd;) {
        const int next = pool.Next(slot);
        const CEventEngine::DirectionEntry entry = e.Queues().directionQueue[static_cast<std::size_t>(slot)];
        const int path = entry.path, process = entry.process, control = entry.control;
        std::uint32_t* mode = e.Word(e.Tables().Mode, path, process);
        std::uint32_t* touch = e.Word(e.Tables().Touch, path, process);
        std::int16_t* console = e.Value(e.Tables().ConsoleValues, path, process, control);
        bool keep = false;
        if (path != -1 && mode != nullptr && touch != nullptr && console != nullptr) {
            const int modeField = CEventEngine::Field(*mode, control);
            // A control touched again while in mode 2 is being written by hand, so its entry is
            // released with nothing sent or changed.
            if (!HighBit(*touch, control) || modeField != 2) {
                const int touchNotMode = CEventEngine::Field(*e.Word(e.Tables().TouchNotMode, path, process), control);
                const int code = ReplayModeCode(touchNotMode);
                const std::int16_t replay = *e.Value(e.Tables().ReplayValues, path, process, control);
                // Still on the side where it was released: code 6 goes out each time the entry is
                // served, and the entry stays in the list.
                if (modeField == 2 && Side(*console, replay) == entry.direction) {
                    m_Link.SendReplayMode(path, process, control, 6);
                    keep = true;
                } else {
                    // The values have met or passed, so the console takes the replay value and
                    // nothing is owed any more. A control that left mode 2 by another way keeps
                    // its values and just has its code sent.
                    if (modeField == 2) {
                        *console = replay;
                        CEventEngine::SetField(*e.Word(e.Tables().Changed, path, process), control, 0);
                        CEventEngine::SetField(*mode, control, 0);
                    }
                    if (touchNotMode != 0) SetBit(*touch, 2 * control + 1, true);
                    m_Link.SendReplayMode(path, process, control, code);
                }
            }
        }
        if (!keep) pool.Release(phase, slot);
        slot = next;
    }
}

bool CFramePass::FindCrossedSafety(int path, int process, int control, std::int16_t value, std::int16_t replay) const {
    return m_Events.FindCrossedSafety(phase, path, process, control, value, replay);
}

// Writes one event and sets the recorded value, the console value and the Changed field together.
// Unlike RecordEvent, it also skips an unchanged value at frame 0. When it returns false, none of
// the three has been touched.
bool CFramePass::AppendRecordEventKeepingPrevious(int path, int process, int control, std::int16_t value,
                                                  std::int16_t& recorded, std::int16_t& console,
                                                  std::uint32_t& changedWord, int state) {
    CEventEngine& e = m_Events;
    if (!e.ValidateControl(path, process, control)) return false;
    EnsureEventHeadroom();
    CEventStore& store = e.Store();
    if (!e.Run().running || e.Run().currentFrame < 0 || store.recordPosition >= store.Capacity() || value == recorded)
        return false;
    // The record buffer is fetched after the headroom call, which may have moved it.
    AutoEvent& event = e.Events(Buffer::Record)[store.recordPosition];
    // The last member is the event's previous value, so recorded must not be overwritten until the
    // event has been built.
    event = AutoEvent{static_cast<std::uint8_t>(process), static_cast<std::uint8_t>(control), value,
                      static_cast<std::int16_t>(path), 0, e.Run().currentFrame, 1, 0, recorded};
    ++store.recordPosition;
    store.recordLength = std::max(store.recordLength, store.recordPosition);
    recorded = console = value;
    CEventEngine::SetField(changedWord, control, state);
    e.PostRecordActive(true);
    return true;
}

// Handles the collect layers in three steps: the takeover when a running pass reaches a
// partition's stored frame, the storing of active layers at the pass end, and the reload of a
// layer into the console. It runs before EndPass, which clears running and may replace the events.
void CFramePass::CollectLayers() {
    CEventEngine& e = m_Events;
    if (e.Run().running) {
        for (int p = 0; p < kPartitions; ++p) {
            const Partition& part = partitions[static_cast<std::size_t>(p)];
            const std::int32_t state = m_Modes.collectState[static_cast<std::size_t>(p)];
            const int option = m_Modes.mtrOption[static_cast<std::size_t>(p)];
            // The match is exact, so the takeover happens on one frame. Isolation is switched off
            // before recording is switched on for the partition.
            if ((state == 2 && e.Run().currentFrame == part.takeoverFrameA) ||
                (state == 1 && e.Run().currentFrame == part.takeoverFrameB)) {
                m_Modes.MasterTouchIsolate(p, false, option != 0);
                m_Modes.MasterTouchRecord(p, true, option != 0);
            }
        }
    }
    if (passEndRequest) {
        bool stored = false;
        for (int p = 0; p < kPartitions; ++p) {
            Partition& part = partitions[static_cast<std::size_t>(p)];
            // The frame moves only if the pass recorded something, so a plain playback leaves the
            // earlier takeover point in place.
            if (e.Run().recordActive) part.takeoverFrameA = e.Run().currentFrame;
            if (m_Modes.collectActive[static_cast<std::size_t>(p)] && m_Modes.collectState[static_cast<std::size_t>(p)] == 2) {
                m_Modes.StoreCollectLayer(p, false);
                stored = true;
            }
        }
        // A stored layer moved the partitions' takeover frames: the advanced-automation client
        // is given the master-touch summary again, as a collect switch gives it.
        if (stored) m_Answers.SendMasterTouchSummary();
    }
    for (int p = 0; p < kPartitions; ++p) {
        const auto i = static_cast<std::size_t>(p);
        if (!m_Modes.collectReload[i]) continue;
        // Cleared before the preference is looked at, so a request made while the preference is
        // off is dropped and not held for later.
        m_Modes.collectReload[i] = false;
        if (m_Modes.prefCopies[i][CControlModes::kPref57Reload] == 0) continue;
        CEventEngine::ValueTable& layer = m_Modes.collectBuffers[static_cast<std::size_t>(m_Modes.collectBuffer[i] & 1)];
        // A reload becomes events in the new pass only while running and not isolated. Otherwise
        // the layer moves the console alone.
        const bool record = e.Run().running && e.Partitions().mtiState[static_cast<std::size_t>(p)] != 2;
        for (int path = 0; path < CEventEngine::kPaths; ++path) {
            if (PartitionOf(path) != p) continue;
            for (int process = 0; process < e.Paths().extraBase + e.Paths().extraCount; ++process) {
                const bool standard = e.IsStandard(process);
                if (!standard && process < e.Paths().extraBase) continue;
                std::uint32_t* collected = e.Word(e.Tables().Collected, path, process);
                if (collected == nullptr || *collected == 0) continue;
                const std::uint32_t enabled = standard ? m_Modes.ProcessEnableMask(p, process) : m_Modes.ExtraEnableMask(p);
                const int controls = standard ? CEventEngine::kControlCount[static_cast<std::size_t>(process)]
                                              : CEventEngine::kExtraControls;
                std::uint32_t& changed = *e.Word(e.Tables().Changed, path, process);
                const std::uint32_t issValid = *e.Word(e.Tables().IssValid, path, process);
                for (int control = 0; control < controls; ++control) {
                    if (!LowBit(enabled, control) || CEventEngine::Field(*collected, control) == 0) continue;
                    const std::int16_t value = *e.Value(layer, path, process, control);
                    std::int16_t& console = *e.Value(e.Tables().ConsoleValues, path, process, control);
                    std::int16_t& recorded = *e.Value(e.Tables().RecordedValues, path, process, control);
                    if (record) {
                        // Recording compares with the recorded value, because the event has to
                        // describe a change in the pass. The other branch compares with the
                        // console, where the point is to avoid sending a value that is already
                        // there.
                        if (value == recorded) continue;
                        AppendRecordEventKeepingPrevious(path, process, control, value, recorded, console, changed, 2);
                        Send(path, process, control, value);
                    } else {
                        if (value == console) continue;
                        console = value;
                        // With a valid start value the recorded and replay values move along, so
                        // nothing is owed and 0 stands. Without one the replay value stays behind,
                        // and the field is set to 1 so that the difference is known.
                        CEventEngine::SetField(changed, control, 0);
                        if (LowBit(issValid, control)) {
                            recorded = value;
                            *e.Value(e.Tables().ReplayValues, path, process, control) = value;
                        } else {
                            CEventEngine::SetField(changed, control, 1);
                        }
                        Send(path, process, control, value);
                    }
                }
            }
        }
    }
}

// Tells the console how far each fader stands from the replay, looking at every kPhases-th path
// per frame. A code is sent only when it differs from the last one, which keeps the traffic low
// while faders move.
void CFramePass::NullIndicators() {
    const CEventEngine& e = m_Events;
    const bool trimWriteState = e.PcHandles().trimWindowOpen;
    if (passEndRequest || !(e.Run().running || trimWriteState)) return;
    const int end = std::min({e.Paths().pathCount, kNullPaths, CEventEngine::kPaths});
    for (int path = phase; path < end; path += kPhases) {
        for (int process = 0; process < 2; ++process) {
            int d = *e.Value(e.Tables().ConsoleValues, path, process, 1) -
                    *e.Value(e.Tables().ReplayValues, path, process, 1);
            // Level and trim count together: a trim 10 above and a level 4 below the replay give
            // 6, code 2. Stopped with the trim window open, the trim alone is compared.
            if (!(trimWriteState && !e.Run().running))
                d += *e.Value(e.Tables().ConsoleValues, path, process, 0) -
                     *e.Value(e.Tables().ReplayValues, path, process, 0);
            const int code = NullCode(d);
            std::uint8_t& last = nullCodes[static_cast<std::size_t>(path * 2 + process)];
            if (code == last) continue;
            m_Link.SendNullDirection(path, process, code);
            last = static_cast<std::uint8_t>(code);
        }
    }
}

// Ends the pass and, if something was recorded, builds the kept pass in the record buffer from the
// old head, the new events and the old rest. The steps depend on their order: the undo copy is
// lent first, while the old pass is whole, and the punches come after the rest is in, because they
// use the replay buffer as scratch.
void CFramePass::EndPass() {
    CEventEngine& e = m_Events;
    CEventStore& store = e.Store();
    CPendingConsoleWork& pending = m_Pending;
    // Cleared before the buffers are rebuilt, so RecordEvent turns down further moves from here
    // on.
    e.Run().running = false;
    passEndRequest = false;
    if (e.PcHandles().mixStats != 0) e.PcSender().SendBlockTransfer(e.PcHandles().mixStats, 1);
    // The time is sent once more as stopped, but only if the client was last told that the engine
    // runs.
    if (e.PcHandles().time != 0 && pending.lastReportedRunning && e.PcSender().HasClient()) {
        e.PcSender().SendTime(e.PcHandles().time, e.Run().currentFrame, false);
        pending.lastReportedRunning = false;
        pending.lastReportedFrame = e.Run().currentFrame;
    }
    bool anyToEndFromPunch = false, anyToEndPresent = false, allSafe = true;
    for (int p = 0; p < kPartitions; ++p) {
        Partition& part = partitions[static_cast<std::size_t>(p)];
        if (m_Modes.mtrOption[static_cast<std::size_t>(p)] == 0 && m_Modes.mtiOption[static_cast<std::size_t>(p)] == 0)
            part.touchResetRequest = true;
        anyToEndFromPunch |= m_Modes.toEndFromPunch[static_cast<std::size_t>(p)];
        anyToEndPresent |= e.Partitions().toEndPresent[static_cast<std::size_t>(p)];
        allSafe &= e.Partitions().recordSafe[static_cast<std::size_t>(p)];
    }
    if (e.Run().recordActive) {
        // a. The old pass up to where this one was located starts the new pass. The record
        // buffer is as large as the replay one, so the copy fits.
        SaveUndoStep(true);
        // Recording began at startBlock, so the entries before it in the record buffer are not
        // from this pass. With startBlock 100, the old events 0 to 99 fill that gap in front of
        // the new ones.
        const std::int32_t head = std::clamp(e.Run().startBlock, 0, std::min(store.replayLength, store.Capacity()));
        std::copy_n(store.ReplayEvents(), head, e.Events(Buffer::Record));
        if (Flags().BufferDebug) {
            e.WriteAutoDebug(2);
            e.CheckBuffer(false);
        }
        // b. The rest of the old pass after the new one; the store grows first, so nothing is
        // lost short of the cap (where the loss is counted and reported).
        const std::int32_t from = std::clamp(store.replayPosition, 0, std::min(store.replayLength, store.Capacity()));
        // Old events before replayPosition were already played and either recorded again or
        // replaced. With 1000 old events, replayPosition 400 and recordPosition 450, the rest is
        // 600 and the kept pass needs 1050.
        const std::int32_t rest = std::min(store.replayLength, store.Capacity()) - from;
        const std::int64_t needed = std::int64_t{store.recordPosition} + rest;
        if (needed > store.Capacity())
            store.GrowEventStorage(static_cast<std::int32_t>(std::min<std::int64_t>(needed - store.Capacity(), CEventStore::kMaxCapacity)));
        const std::int32_t room = std::max(0, store.Capacity() - store.recordPosition);
        const std::int32_t copied = std::min(rest, room);
        if (copied < rest) {
            e.CountRefusedEvents(static_cast<std::uint64_t>(rest - copied));
            StatusTrace("Pass end: the store is full at %d events, %d events of the old pass lost\n", store.Capacity(),
                        rest - copied);
        }
        if (!anyToEndPresent || engineStopRequested) {
            // Copied a slice a frame from the next one on (anything that reads either buffer
            // first finishes it). The kept pass ends with the old one's rest as it was: the old
            // pass's locate index of that rest holds for the kept pass.
            store.CopyLater(from, store.recordPosition, copied);
            // Carried only if the whole rest fits. After a shortened copy the index would point at
            // events that the kept pass does not have.
            if (copied == rest) store.CarryReplayIndex(from, store.recordPosition);
            store.recordPosition += copied;
        } else {
            // WriteEnds is still due if the pass stopped before the safety net's end. It has to
            // come before the first event past that end, to keep the frames in order, or after the
            // loop if there is no such event. Clearing the flag makes it happen once.
            bool finalPending = !windowState && e.Run().currentFrame <= m_Events.Partitions().safetyNetEnd &&
                                std::any_of(m_Events.Partitions().safetyNetOn.begin(),
                                            m_Events.Partitions().safetyNetOn.end(), [](bool on) { return on; });
            for (std::int32_t i = from; i < from + rest; ++i) {
                // Copied out because PutEvent can grow the store, which may move the buffer this
                // event lies in.
                const AutoEvent event = store.ReplayEvents()[i];
                const bool after = event.frame > m_Events.Partitions().safetyNetEnd;
                if (after && finalPending) {
                    m_Events.WriteEnds(store.recordPosition, false);
                    finalPending = false;
                }
                const int partition = PartitionOf(event.path);
                const bool netted =
                    partition >= 0 && m_Events.Partitions().safetyNetOn[static_cast<std::size_t>(partition)];
                const std::uint32_t* ends = e.Word(e.Tables().Ends, event.path, event.process);
                std::int16_t* snapshot = e.Value(e.Tables().RangeSnapshot, event.path, event.process, event.control);
                // The high bit marks a control whose present value runs to the end, so its old
                // events are dropped and only their latest value is kept in the snapshot. Past the
                // safety net's end the old events of a netted partition stay.
                if (!(after && netted) && ends != nullptr && snapshot != nullptr && HighBit(*ends, event.control)) {
                    *snapshot = event.value;
                    continue;
                }
                PutEvent(Buffer::Record, store.recordPosition, event);
            }
            if (finalPending) m_Events.WriteEnds(store.recordPosition, false);
        }
        // Set before the punches and the repair, which take their range from recordLength. It also
        // cuts off events left behind the new end by an earlier, longer pass.
        store.recordLength = store.recordPosition;
        // c. Punches to the end from the punch-in, partition by partition.
        for (int p = 0; p < kPartitions; ++p)
            if (m_Modes.toEndFromPunch[static_cast<std::size_t>(p)]) PunchToEnd(p);
        // e. A trim coalesce folds into the kept pass once it is the replayed one (after the
        // buffers swap), since coalescing uses the record buffer as its scratch.
        // f. Not-found repair.
        if (notFoundCount > 0 && !engineStopRequested) NotFoundRepair();
        // g. Punches to the end are done.
        if (anyToEndFromPunch || anyToEndPresent) {
            // Ends is cleared once all partitions are done, since each PunchToEnd reads it. Left
            // set, it would make ReplayEvent hold back these controls in the next pass.
            e.Tables().Ends = CEventEngine::WordTable{};
            e.Partitions().toEndPresent.fill(false);
            m_Modes.toEndFromPunch.fill(false);
        }
        if (anyToEndFromPunch) e.ResetWorkingValues(false, true);
        // h. Auto keep.
        const bool keeping = e.Run().autoSaveMode == 1;
        const int interval = Flags().RevisionThreshold;
        bool send = keeping;
        if (!keeping) {
            // Counts recorded passes up to the interval: with 3, a counter of 2 is posted as 3 and
            // the pass is sent. An interval of 0 switches this off.
            if (interval > 0) e.PostAutoKeepCounter(e.Run().autoKeepCounter + 1);
            send = interval > 0 && e.Run().autoKeepCounter >= interval;
        }
        if (send) {
            e.PostAutoKeepCounter(0);
            bool& switched = e.Pass().autoSaveSwitchedOn;
            // The fast way is asked for only when nothing beyond the new events may have changed:
            // no captured start state, punch to the end, pending coalesce or fresh switch, and at
            // least one partition that is not record safe.
            const bool fast = !(e.Run().startStateCaptured || anyToEndPresent || anyToEndFromPunch ||
                                e.Pass().coalescePending || switched || allSafe);
            m_Events.SendAutomationToServer(false, fast, false);
            switched = false;
        }
        // i.
        if (Flags().BufferDebug) {
            e.WriteAutoDebug(3);
            e.CheckBuffer(false);
        }
        if (!keeping) SaveUndoStep(false);
    }
    // Taken after the merge, so it holds the frame that the steps above left behind.
    stopFrame = e.Run().currentFrame;
    passActive = false;
    e.Run().startStateCaptured = false;
    if (e.PcHandles().mixStats != 0) e.PcSender().SendBlockTransfer(e.PcHandles().mixStats, 0);
}

// Appends at count and moves it on; count may be the store's own recordPosition. A full store
// grows by half its size or kLowWater, whichever is more. At the cap the event is counted as lost,
// count stays, and the trace appears for the first loss only.
bool CFramePass::PutEvent(Buffer buffer, std::int32_t& count, const AutoEvent& event) {
    CEventStore& store = m_Events.Store();
    if (count >= store.Capacity()) store.GrowEventStorage(std::max(store.Capacity() / 2, CEventStore::kLowWater));
    if (count < 0 || count >= store.Capacity()) {
        if (m_Events.CountRefusedEvents(1) == 0)
            StatusTrace("Pass end: the store is full at %d events\n", store.Capacity());
        return false;
    }
    m_Events.Events(buffer)[count++] = event;
    return true;
}

// Takes over a pass that was put together in the replay buffer. The old replay pass is gone by
// then, so its position and length go to 0, and the result becomes the record pass. The next
// partition's punch reads it from there.
void CFramePass::TakeBuiltPass(std::int32_t count) {
    CEventEngine& e = m_Events;
    CEventStore& store = e.Store();
    count = std::clamp(count, 0, store.Capacity());
    std::copy_n(e.Events(Buffer::Replay), count, e.Events(Buffer::Record));
    store.recordLength = count;
    store.recordPosition = store.replayPosition = store.replayLength = 0;
    e.Run().currentFrame = 0;
    e.Run().fastSaveStart = 0;
}

void CFramePass::SaveUndoStep(bool replay) {
    CEventStore& store = m_Events.Store();
    // The pass before the recording is needed only while the undo store holds nothing. Later, the
    // previous kept pass is already there from its own pass end.
    if (replay && m_Undo.HoldsVersions()) return;
    const std::int32_t length = std::clamp(replay ? store.replayLength : store.recordLength, 0, store.Capacity());
    // Copied off the engine thread; the store waits for the copy before either buffer lent is
    // written or freed again. The kept pass is lent as it reads: its rest may still be in the
    // old pass.
    const auto [first, rest] =
        replay ? std::pair{std::span<const AutoEvent>(store.ReplayEvents(), static_cast<std::size_t>(length)),
                           std::span<const AutoEvent>{}}
               : store.RecordPieces(length);
    m_Undo.LendForSave(first, rest);
    // Both pieces are noted because the kept pass may lie in two buffers until its rest has been
    // copied.
    store.NoteLent(first.data());
    store.NoteLent(rest.data());
}

// Writes events into the replay buffer for the controls whose value differs from the default, as
// far as the word and fieldMask select them. A process whose word is 0 is skipped before any
// defaults are gathered.
void CFramePass::StartDifferences(int path, const CEventEngine::ValueTable& values, const CEventEngine::WordTable& words,
                                  std::uint32_t fieldMask, std::int32_t& count) {
    CEventEngine& e = m_Events;
    for (int process = 0; process < CEventEngine::kProcesses; ++process) {
        const std::uint32_t word = *e.Word(words, path, process);
        if (word == 0) continue;
        std::array<std::int16_t, CEventEngine::kSlots> defaults{};
        for (int control = 0; control < CEventEngine::kSlots; ++control)
            defaults[static_cast<std::size_t>(control)] = e.ControlDefault(process, control);
        // Same layout as the Value lookup, spelled out because a whole row is passed on: path 2,
        // process 3 begins at 117.
        const auto row = static_cast<std::size_t>((path * CEventEngine::kProcesses + process) * CEventEngine::kSlots);
        e.EmitStartDifferences(Buffer::Replay, count, path, process,
                               std::span(values.standard).subspan(row, CEventEngine::kSlots), defaults,
                               CEventEngine::kControlCount[static_cast<std::size_t>(process)], word, fieldMask);
    }
    // Must equal the extra defaults in EventEngine.cpp. If they differed, a start event would be
    // missed or written without need.
    constexpr std::array<std::int16_t, CEventEngine::kExtraControls> kExtraDefaults{0, 0, 0, 1};
    for (int process = e.Paths().extraBase; process < e.Paths().extraBase + e.Paths().extraCount; ++process) {
        const int entry = e.ExtraEntry(path, process);
        if (entry < 0 || words.extra[static_cast<std::size_t>(entry)] == 0) continue;
        e.EmitStartDifferences(Buffer::Replay, count, path, process,
                               std::span(values.extra)
                                   .subspan(static_cast<std::size_t>(entry) * CEventEngine::kExtraControls,
                                            CEventEngine::kExtraControls),
                               kExtraDefaults, CEventEngine::kExtraControls,
                               words.extra[static_cast<std::size_t>(entry)], fieldMask);
    }
}

// Rebuilds the kept pass so that the partition's marked controls hold their punched value to the
// end. With a safety net the change is confined to its window. Without one it covers the whole
// pass, by new start values and by leaving out the controls' events. The new list grows in the
// replay buffer while the record buffer is read.
void CFramePass::PunchToEnd(int partition) {
    CEventEngine& e = m_Events;
    const CEventStore& store = e.Store();
    const std::int32_t length = std::clamp(store.recordLength, 0, store.Capacity());
    const int paths = std::clamp(e.Paths().pathCount, 0, CEventEngine::kPaths);
    std::int32_t count = 0;
    auto endsLow = [&](const AutoEvent& event) {
        const std::uint32_t* ends = e.Word(e.Tables().Ends, event.path, event.process);
        return ends != nullptr && LowBit(*ends, event.control);
    };
    if (e.Partitions().safetyNetOn[static_cast<std::size_t>(partition)]) {
        std::int32_t first = 0, last = 0;
        e.BuildRangeState(m_Events.Partitions().safetyNetStart - 1, m_Events.Partitions().safetyNetEnd - 1,
                          Buffer::Record, length, first, last, e.Tables().RangeSnapshot);
        // Events before the window go over unchanged, blanks included.
        for (std::int32_t i = 0; i < first; ++i) PutEvent(Buffer::Replay, count, e.Events(Buffer::Record)[i]);
        for (int path = 0; path < paths; ++path) {
            if (PartitionOf(path) != partition) continue;
            for (int process = 0; process < CEventEngine::kProcesses; ++process) {
                const std::uint32_t ends = *e.Word(e.Tables().Ends, path, process);
                for (int control = 0; control < CEventEngine::kControlCount[static_cast<std::size_t>(process)]; ++control) {
                    const std::int16_t replay = *e.Value(e.Tables().ReplayValues, path, process, control);
                    // A copy, so the snapshot keeps its value whatever the call does with this
                    // one.
                    std::int16_t current = *e.Value(e.Tables().RangeSnapshot, path, process, control);
                    // A control that already stands on its punched value at the window's start
                    // needs no event there.
                    if (!LowBit(ends, control) || replay == current) continue;
                    e.WriteValueEvent(Buffer::Replay, current, replay, path, process, control,
                                      m_Events.Partitions().safetyNetStart, count,
                                      *e.Word(e.Tables().Changed, path, process), false);
                }
            }
            if (e.Paths().extraCount > 0) {
                const int process = e.Paths().extraBase;
                std::uint32_t* ends = e.Word(e.Tables().Ends, path, process);
                for (int control = 0; ends != nullptr && control < CEventEngine::kExtraControls; ++control) {
                    const std::int16_t replay = *e.Value(e.Tables().ReplayValues, path, process, control);
                    std::int16_t current = *e.Value(e.Tables().RangeSnapshot, path, process, control);
                    if (!LowBit(*ends, control) || replay == current) continue;
                    e.WriteValueEvent(Buffer::Replay, current, replay, path, process, control,
                                      m_Events.Partitions().safetyNetStart, count,
                                      *e.Word(e.Tables().Changed, path, process), false);
                }
            }
        }
        std::int32_t i = first;
        for (; i < length; ++i) {
            const AutoEvent event = e.Events(Buffer::Record)[i];
            if (event.frame > m_Events.Partitions().safetyNetEnd) break;
            if (event.path == -1 || event.value == event.previous) continue;
            // Drops the marked controls' events inside the window, as the value written at its
            // start replaces them. With start 100 and end 200, frames 100 to 199 go, while an
            // event at frame 200 stays.
            if (PartitionOf(event.path) == partition && endsLow(event) &&
                event.frame >= m_Events.Partitions().safetyNetStart && event.frame < m_Events.Partitions().safetyNetEnd)
                continue;
            PutEvent(Buffer::Replay, count, event);
        }
        // Events are sorted by frame, so everything from the first one past the window can be
        // copied without further tests.
        for (; i < length; ++i) PutEvent(Buffer::Replay, count, e.Events(Buffer::Record)[i]);
    } else {
        // The start values go in ahead of the events, so the list opens with the state that the
        // remaining events build on.
        for (int path = 0; path < paths; ++path)
            if (PartitionOf(path) == partition)
                StartDifferences(path, e.Tables().ReplayValues, e.Tables().Ends, 3, count);
        const bool safe = e.Partitions().recordSafe[static_cast<std::size_t>(partition)];
        for (std::int32_t i = 0; i < length; ++i) {
            const AutoEvent event = e.Events(Buffer::Record)[i];
            if (event.path == -1) continue;
            // In a record-safe partition the controls' own events stay in the pass.
            if (!safe && PartitionOf(event.path) == partition && endsLow(event)) continue;
            PutEvent(Buffer::Replay, count, event);
        }
    }
    TakeBuiltPass(count);
}

// Walks the kept pass from the defaults and makes each event's previous value equal to what the
// control held just before it. If a control goes 10, 20, 30 and the 20 is missing, the last event
// still says 20 and is set to 10. LocateTo depends on this when it undoes events backwards.
void CFramePass::NotFoundRepair() {
    CEventEngine& e = m_Events;
    CEventEngine::ValueTable working;
    for (int path = 0; path < CEventEngine::kPaths; ++path)
        for (int process = 0; process < CEventEngine::kProcesses; ++process)
            for (int control = 0; control < CEventEngine::kSlots; ++control)
                *e.Value(working, path, process, control) = e.ControlDefault(process, control);
    // Control 3 of each extra entry starts at 1, as in the engine's own defaults.
    for (std::size_t i = 0; i < working.extra.size(); ++i)
        working.extra[i] = static_cast<std::int16_t>(i % CEventEngine::kExtraControls == 3 ? 1 : 0);
    bool corrected = false;
    AutoEvent* events = e.Events(Buffer::Record);
    const std::int32_t length = std::clamp(e.Store().recordLength, 0, e.Store().Capacity());
    for (std::int32_t i = 0; i < length; ++i) {
        AutoEvent& event = events[i];
        std::int16_t* value = e.Value(working, event.path, event.process, event.control);
        if (value == nullptr) continue;
        if (*value != event.previous) {
            event.previous = *value;
            // The count now serves the trace below: what is left over are jumps for which no event
            // needed correcting.
            --notFoundCount;
            corrected = true;
        }
        *value = event.value;
    }
    if (corrected) TraceValue("Found.some -> NOT FOUND:", notFoundCount);
    else if (notFoundCount >= 1) TraceValue("Some Left FOUND ---> NOT FOUND:", notFoundCount);
}

}  // namespace korvane
