/*
 * Clears a mix, turns the console's present values into a start state, or sends the pass with the
 * earlier modes swapped in. All of it works directly on the engine's tables, so the order of steps
 * matters: the buffers are emptied before start events are appended, and words are cleared before
 * mode transitions run. IssCapture walks the path list after BuildPathList and empties it before
 * ListPath is called for the allocated paths.
 */
#include "mixengine/events/MixClear.h"

#include <algorithm>

#include "mixengine/base/StatusTrace.h"

namespace korvane {

namespace {

// Bits 0, 2, 4 and so on up to 16 are set: the value 1 in each of nine two-bit fields, for
// controls 0 to 8.
constexpr std::uint32_t kEveryControlFollows = 0x15555;

void EmptyBuffers(CEventEngine& engine) {
    CEventStore& store = engine.Store();
    store.recordLength = store.recordPosition = store.replayLength = store.replayPosition = 0;
}

}  // namespace

void CMixClear::MixClear(bool keepModes) {
    TraceValue("Mix Clear, keep.modes;", keepModes ? 1 : 0);
    CEventEngine& e = m_Engine;
    EmptyBuffers(e);
    for (CEventEngine::WordTable* words : {&e.Tables().Armed, &e.Tables().Ends, &e.Tables().IssValid,
                                           &e.Tables().asLoaded.Armed, &e.Tables().asLoaded.Ends})
        *words = CEventEngine::WordTable{};
    e.Tables().AutomationBits.extra.fill(0);
    e.Tables().asLoaded.AutomationBits.extra.fill(0);
    e.WriteDefaultAutomationBits(e.Tables().AutomationBits);
    e.WriteDefaultAutomationBits(e.Tables().asLoaded.AutomationBits);
    if (!keepModes) {
        for (CEventEngine::WordTable* words :
             {&e.Tables().Touch, &e.Tables().TouchNotMode, &e.Tables().Meta, &e.Tables().Collected,
              &e.Tables().asLoaded.Touch, &e.Tables().asLoaded.TouchNotMode, &e.Tables().asLoaded.Meta})
            *words = CEventEngine::WordTable{};
        // Mode words are not zeroed like the rest: each two-bit field gets 1.
        for (CEventEngine::WordTable* words : {&e.Tables().Mode, &e.Tables().asLoaded.Mode}) {
            words->standard.fill(kEveryControlFollows);
            words->extra.fill(kEveryControlFollows);
        }
    }
    e.Partitions().punchFlag.fill(false);
    e.Partitions().automationPresent.fill(false);
    e.Partitions().partitionRefresh.fill(true);
}

void CMixClear::IssCapture(bool keepModes) {
    TraceValue("done iss, keep modes;", keepModes ? 1 : 0);
    CEventEngine& e = m_Engine;
    EmptyBuffers(e);
    e.ResetWorkingValues(false, true);
    e.BuildPathList();
    for (const std::int16_t path : e.Paths().pathList) {
        for (int process = 0; process < e.Paths().extraBase + e.Paths().extraCount; ++process) {
            if (process >= CEventEngine::kProcesses && process < e.Paths().extraBase) continue;
            std::uint32_t* changed = e.Word(e.Tables().Changed, path, process);
            if (changed == nullptr || *changed == 0) continue;
            const int controls = e.IsStandard(process) ? CEventEngine::kControlCount[static_cast<std::size_t>(process)]
                                                        : CEventEngine::kExtraControls;
            for (int control = 0; control < controls; ++control) {
                // Only a field at 1 yields an event, and it goes to 2 afterwards, so a later look
                // at the same word does not append it again.
                if (CEventEngine::Field(*changed, control) != 1) continue;
                std::int16_t previous = *e.Value(e.Tables().ReplayValues, path, process, control);
                // The store grows before the event is written; at its cap the loss is counted
                // and logged by the engine.
                e.AppendStartEvent(path, process, control, *e.Value(e.Tables().ConsoleValues, path, process, control),
                                   previous);
                CEventEngine::SetField(*changed, control, 2);
            }
        }
        // The flags are cleared path by path, but the list itself only after the loop that is
        // iterating over it.
        e.Paths().pathListed[static_cast<std::size_t>(path)] = false;
    }
    e.Paths().pathList.clear();
    e.Store().replayPosition = 0;
    e.Tables().IssValues = e.Tables().ConsoleValues;
    // With keepModes false and the preference at 2, the loop below just clears the two words and
    // lists the path.
    const bool rebuild = keepModes || e.Prefs()[CEventEngine::kPrefKeepModes] != 2;
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (!e.IsAllocated(path)) continue;
        const int partition =
            std::clamp(e.Paths().pathPartition[static_cast<std::size_t>(path)], 0, CEventEngine::kPartitions - 1);
        for (int process = 0; process < 2; ++process) {
            *e.Word(e.Tables().IssValid, path, process) = 0;
            *e.Word(e.Tables().Armed, path, process) = 0;
            if (!rebuild) continue;
            const std::uint32_t automatable = CEventEngine::kAutomatableMask[static_cast<std::size_t>(process)];
            for (int control = 0; control < CEventEngine::kControlCount[static_cast<std::size_t>(process)]; ++control) {
                // The control's two bits, kept where the mask allows: control 3 gives 3 << 6 =
                // 0xC0. Zero means there is no mode to change.
                const std::uint32_t pair = automatable & (3u << (2 * control));
                if (pair == 0) continue;
                int transition = CControlModes::Write;
                if (keepModes) {
                    static constexpr int kByMeta[] = {0, CControlModes::Follow, CControlModes::Write,
                                                      CControlModes::WriteMeta3, CControlModes::TouchWrite};
                    // Meta state 2 picks Write and 4 picks TouchWrite; 0 or a value outside 1 to 4
                    // gives no transition.
                    const int meta = m_Modes.MetaState(path, process, control);
                    transition = meta >= 1 && meta <= 4 ? kByMeta[meta] : 0;
                }
                if (transition != 0) m_Modes.ModeTransition(transition, path, process, pair, partition, false);
            }
        }
        e.ListPath(path);
    }
    e.Run().startStateCaptured = true;
}

void CMixClear::SendWithSentModes() {
    CEventEngine& e = m_Engine;
    if (!e.Run().recordActive) return;
    // After the swaps the tables hold the modes as last sent and the members hold the present
    // ones. Only the standard halves take part; the extra words stay as they are.
    std::swap(e.Tables().Meta.standard, sentMeta);
    std::swap(e.Tables().Mode.standard, sentMode);
    std::swap(e.Tables().Touch.standard, sentTouch);
    std::swap(e.Tables().TouchNotMode.standard, sentTouchNotMode);
    e.SendAutomationToServer(false, false, false);
    e.PostRecordActive(false);
    // Plain copies, not a second swap: the tables get the present modes back while the members
    // keep them as the new last-sent state.
    e.Tables().Meta.standard = sentMeta;
    e.Tables().Mode.standard = sentMode;
    e.Tables().Touch.standard = sentTouch;
    e.Tables().TouchNotMode.standard = sentTouchNotMode;
}

}  // namespace korvane
