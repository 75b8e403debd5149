/*
 * Moves the controls of a path between following the pass, waiting for a touch and writing. The
 * state is packed as two-bit fields, nine controls to a word, in parallel tables held by the
 * engine; a mode field of 1 follows and 2 writes. Single requests pass through ModeTransition and
 * touches through TouchTransition, while CollectTouch, StopSweep and ModeSweep work over many
 * paths at once. The high bit of a touch field marks a control as ready: stopping moves that bit
 * from the mode word to the touch word, and the next touch turns it back into writing.
 */
#include "mixengine/events/ControlModes.h"

#include "mixengine/base/StatusTrace.h"

namespace korvane {

namespace {

// Covers both bits of one control's field: Pair(0) is 0x3, Pair(2) is 0x30 and Pair(3) is 0xC0.
// The fader masks below are built from such pairs, 0xCF being controls 0, 1 and 3, and 0x30 being
// control 2.
constexpr std::uint32_t Pair(int control) { return 3u << (2 * control); }
constexpr std::uint32_t kFaderLevelAndTrim = 0xCF;  // every fader control but the switch
constexpr std::uint32_t kFaderSwitch = 0x30;

}  // namespace

// Gives -1 both for a path out of range and for a stored partition out of range. Callers must test
// for that before they use the result as an array index.
int CControlModes::Partition(int path) const {
    if (path < 0 || path >= CEventEngine::kPaths) return -1;
    const std::int32_t partition = m_Engine.Paths().pathPartition[static_cast<std::size_t>(path)];
    return partition >= 0 && partition < kPartitions ? partition : -1;
}

// SingleModeRequest and TouchTransition ask this before they change anything and drop the request
// or touch when it is true, so they never alter a word for a path that could no longer be listed.
bool CControlModes::PathListFull() const {
    return m_Engine.Paths().pathList.size() >= static_cast<std::size_t>(CEventEngine::kPaths);
}

// A word that does not exist reads as 0, the same as a word with every field at 0. Code that only
// tests bits can use this without a null check; code that writes needs the pointer from the
// engine.
std::uint32_t CControlModes::Word(const CEventEngine::WordTable& table, int path, int process) const {
    const std::uint32_t* word = m_Engine.Word(table, path, process);
    return word != nullptr ? *word : 0;
}

// The upper bound is the nine fields the tables are walked with, not the number of controls the
// process has. ControlCount gives the latter.
bool CControlModes::IsControl(int path, int process, int control) const {
    return m_Engine.Word(m_Engine.Tables().Mode, path, process) != nullptr && control >= 0 && control <= 8;
}

// Narrows the automatable controls by the partition's three enable flags. On a fader process flag
// 0 governs the pairs in 0xCF and flag 1 the pair in 0x30; any other standard process is enabled
// or disabled as a whole by flag 2. With 0xFF automatable, flag 0 off and flag 1 on, a fader gives
// 0x30.
std::uint32_t CControlModes::ProcessEnableMask(int partition, int process) const {
    if (partition < 0 || partition >= kPartitions || !m_Engine.IsStandard(process)) return 0;
    const auto& flags = m_Engine.Partitions().enableFlags[static_cast<std::size_t>(partition)];
    std::uint32_t mask = m_Engine.AutomatableMask(process);
    if (CEventEngine::IsFaderProcess(process)) {
        if (flags[0] == 0) mask &= ~kFaderLevelAndTrim;
        if (flags[1] == 0) mask &= ~kFaderSwitch;
        return mask;
    }
    return flags[2] != 0 ? mask : 0;
}

// Extra processes share flag 2 with the standard processes that are not faders. The result is four
// controls' pairs, 0xFF, or nothing when no extras exist.
std::uint32_t CControlModes::ExtraEnableMask(int partition) const {
    if (partition < 0 || partition >= kPartitions) return 0;
    return m_Engine.Partitions().enableFlags[static_cast<std::size_t>(partition)][2] != 0 &&
                   m_Engine.Paths().extraCount > 0
               ? 0xFFu
               : 0u;
}

std::uint32_t CControlModes::EnableMask(int partition, int process) const {
    return m_Engine.IsStandard(process) ? ProcessEnableMask(partition, process) : ExtraEnableMask(partition);
}

// Modes from Follow upward run through ModeTransition, which also records the meta field and the
// partition's write marker. Lower values go straight to UpdatePathControlModes, and this method
// leaves both of those alone. The mask is one control's pair cut down to what can be automated, so
// it may be 0, and the path is listed even then.
void CControlModes::SingleModeRequest(int path, int process, int control, int mode) {
    if (!m_Engine.IsAllocated(path) || PathListFull()) return;
    if (!IsControl(path, process, control)) return;
    const std::uint32_t mask = Pair(control) & m_Engine.AutomatableMask(process);
    if (mode >= Follow)
        ModeTransition(mode, path, process, mask, Partition(path), true);
    else
        m_Engine.UpdatePathControlModes(mode, path, process, mask, m_Engine.ContinuousMask(process), false);
    m_Engine.ListPath(path);
}

// The type settles three things: the meta field, the partition's write marker and the mode handed
// to UpdatePathControlModes. Write gives meta 2, marker 1 and mode 2; WriteMeta3 differs in meta
// 3, and TouchWrite in marker 2. The marker belongs to the whole partition, so the latest
// transition on any of its paths decides it. A partition out of range changes nothing.
void CControlModes::ModeTransition(int type, int path, int process, std::uint32_t mask, int partition,
                                   bool fromRequest) {
    std::uint32_t* const meta = m_Engine.Word(m_Engine.Tables().Meta, path, process);
    std::uint32_t* const collected = m_Engine.Word(m_Engine.Tables().Collected, path, process);
    if (meta == nullptr || partition < 0 || partition >= kPartitions) return;
    const auto part = static_cast<std::size_t>(partition);
    // A request inside collect touch takes its controls out of the collect set when the
    // collect-clearing flag is on (and the override is not).
    if (fromRequest && !collectFlags[1] && collectActive[part] && collectFlags[2]) *collected &= ~mask;
    // A control counts as chosen when either bit of its pair is in the mask, and its whole field
    // is then replaced. The other controls' fields keep their values.
    auto setMeta = [&](int field) {
        for (int control = 0; control < 9; ++control)
            if (mask & Pair(control)) CEventEngine::SetField(*meta, control, field);
    };
    const std::uint32_t continuous = m_Engine.ContinuousMask(process);
    switch (type) {
        case Follow:
            setMeta(1);
            m_Engine.Partitions().writeMarker[part] = 0;
            m_Engine.UpdatePathControlModes(1, path, process, mask, continuous, false);
            break;
        case Write: {
            setMeta(2);
            m_Engine.Partitions().writeMarker[part] = 1;
            m_Engine.UpdatePathControlModes(2, path, process, mask, continuous, false);
            if (autoTouch[part] || (collectActive[part] && collectTouchOn[part])) {
                // Under auto touch or an active collect touch the enabled controls start writing
                // without waiting for a finger. For control 1 the ready bit is 0x8: setting it in
                // the mode word and clearing 0x4 makes the field exactly 2 even if it held 1
                // before, and clearing 0x8 in the touch word ends the waiting. This has to follow
                // UpdatePathControlModes so that its result is the one adjusted.
                const std::uint32_t ready = mask & EnableMask(partition, process) & kHighBits;
                if (collectActive[part] && collectLevel[part] != 0) *collected |= ready;
                *m_Engine.Word(m_Engine.Tables().Mode, path, process) |= ready;
                *m_Engine.Word(m_Engine.Tables().Mode, path, process) &= ~(ready >> 1);
                *m_Engine.Word(m_Engine.Tables().Touch, path, process) &= ~ready;
            }
            break;
        }
        case WriteMeta3:
            setMeta(3);
            m_Engine.Partitions().writeMarker[part] = 1;
            m_Engine.UpdatePathControlModes(2, path, process, mask, continuous, false);
            break;
        case TouchWrite:
            setMeta(2);
            m_Engine.Partitions().writeMarker[part] = 2;
            m_Engine.UpdatePathControlModes(2, path, process, mask, continuous, false);
            break;
        case TouchOnly: {
            // Keeps only the controls whose meta field is already 2 or 3 and whose TouchNotMode
            // field is not 2. Meta itself is left unchanged, unlike in the other cases. A control
            // with meta 1 drops out of the mask and is not switched to writing.
            const std::uint32_t touchNotMode = Word(m_Engine.Tables().TouchNotMode, path, process);
            std::uint32_t narrowed = 0;
            for (int control = 0; control < 9; ++control)
                if ((mask & Pair(control)) && CEventEngine::Field(touchNotMode, control) != 2 &&
                    (CEventEngine::Field(*meta, control) & 2) != 0)
                    narrowed |= Pair(control);
            m_Engine.Partitions().writeMarker[part] = 1;
            m_Engine.UpdatePathControlModes(2, path, process, narrowed, continuous, true);
            break;
        }
        case Off:
            setMeta(0);
            m_Engine.Partitions().writeMarker[part] = 0;
            m_Engine.UpdatePathControlModes(0, path, process, mask, continuous, false);
            break;
        default:
            break;
    }
}

// While collect is active on the partition this edits the collect set, using the high bits;
// otherwise it edits the armed table, using the low bits. With no valid partition the enable masks
// are 0, so arming adds nothing, yet disarming still clears.
void CControlModes::ArmPath(int path, bool arm) {
    if (!m_Engine.IsAllocated(path)) return;
    const int partition = Partition(path);
    const bool collect = partition >= 0 && collectActive[static_cast<std::size_t>(partition)];
    CEventEngine::WordTable& table = collect ? m_Engine.Tables().Collected : m_Engine.Tables().Armed;
    const std::uint32_t bits = collect ? kHighBits : kLowBits;
    // Arming adds only enabled controls, but disarming clears the bits of all controls. A control
    // that was disabled after it had been armed is therefore not left set.
    auto apply = [&](std::uint32_t& word, std::uint32_t enable) {
        if (arm)
            word |= enable & bits;
        else
            word &= ~bits;
    };
    for (int process = 0; process < CEventEngine::kProcesses; ++process)
        apply(*m_Engine.Word(table, path, process), ProcessEnableMask(partition, process));
    for (int extra = 0; extra < m_Engine.Paths().extraCount; ++extra)
        if (std::uint32_t* word = m_Engine.Word(table, path, m_Engine.Paths().extraBase + extra))
            apply(*word, ExtraEnableMask(partition));
}

// Handles a finger landing on or leaving a control. In the touch field the low bit means touched
// and the high bit means ready to write. With TouchNotMode 2 a touch starts writing and the
// release hands the control back to the pass; with 1 a touch starts writing and the release does
// not end it.
void CControlModes::TouchTransition(int path, int process, int control, bool touched) {
    if (PathListFull()) return;
    const int partition = Partition(path);
    std::uint32_t* const touch = m_Engine.Word(m_Engine.Tables().Touch, path, process);
    std::uint32_t* const mode = m_Engine.Word(m_Engine.Tables().Mode, path, process);
    std::int16_t* const console = m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control);
    std::int16_t* const replay = m_Engine.Value(m_Engine.Tables().ReplayValues, path, process, control);
    if (partition < 0 || touch == nullptr || console == nullptr || replay == nullptr) return;
    const auto part = static_cast<std::size_t>(partition);
    const std::uint32_t low = 1u << (2 * control), high = 2u << (2 * control);
    const int touchNotMode = CEventEngine::Field(Word(m_Engine.Tables().TouchNotMode, path, process), control);
    if (touched) {
        *touch |= low;
        lastTouched = {path, process, control};
        // Only a control that is ready starts writing. For control 1, a touch field of 3 (0xC in
        // the word) becomes 1 while its mode field becomes 2. A control that is not ready only
        // gets its low bit and lastTouched.
        if ((touchNotMode == 1 || touchNotMode == 2) && (*touch & high) != 0) {
            if (collectLevel[part] > 1 && (Word(m_Engine.Tables().Meta, path, process) & high) != 0 &&
                collectActive[part])
                *m_Engine.Word(m_Engine.Tables().Collected, path, process) |=
                    Pair(control) & EnableMask(partition, process);
            // Writing is the field 2 itself: the high bit alone added to a control that followed
            // the pass would make 3, which neither follows nor writes.
            CEventEngine::SetField(*mode, control, 2);
            *touch &= ~high;
            m_Engine.ListPath(path);
        }
        // Must come after the mode field is set, because IsWriting reads that field. It is posted
        // for each accepted touch until recording is active, with false when the transport is
        // stopped or the control does not write.
        if (!m_Engine.Run().recordActive)
            m_Engine.PostRecordActive(m_Engine.Run().running && IsWriting(path, process, control, false));
        return;
    }
    *touch &= ~low;
    // The test on the high bit also stops a second release while a takeover is still pending,
    // because the first release has already set that bit.
    if (touchNotMode != 2 || CEventEngine::Field(*mode, control) != 2 || (*touch & high) != 0) return;
    *touch |= high;
    const bool continuous = (m_Engine.ContinuousMask(process) & Pair(control)) != 0;
    const std::int32_t frames = continuous ? m_Engine.Partitions().takeoverTime[part] : kSwitchTakeoverFrames;
    // Equal values need no takeover, and the short circuit then skips the queueing. In that case,
    // or when the queue refuses, the mode drops to 0 at once; otherwise the field stays at 2 here
    // while the takeover is queued.
    if (*console == *replay || !m_Engine.QueueTakeover(path, process, control, *console, frames))
        CEventEngine::SetField(*mode, control, 0);
    m_Engine.ListPath(path);
}

// A mode field of 2 is not enough: a record-safe partition never counts as writing. Unless plain
// is set, a collected control also does not count while the partition's mtiState is 2.
bool CControlModes::IsWriting(int path, int process, int control, bool plain) const {
    const int partition = Partition(path);
    if (partition < 0 || m_Engine.Partitions().recordSafe[static_cast<std::size_t>(partition)]) return false;
    if (!IsControl(path, process, control)) return false;
    if (CEventEngine::Field(Word(m_Engine.Tables().Mode, path, process), control) != 2) return false;
    if (plain) return true;
    const bool collected = (Word(m_Engine.Tables().Collected, path, process) & Pair(control)) != 0;
    return !(m_Engine.Partitions().mtiState[static_cast<std::size_t>(partition)] == 2 && collected);
}

bool CControlModes::AnyWriting() const {
    if (m_Engine.Run().recordActive) return true;
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (!m_Engine.IsAllocated(path)) continue;
        for (int process = 0; process < m_Engine.Paths().extraBase + m_Engine.Paths().extraCount; ++process) {
            // Process numbers have a gap between the standard ones and extraBase, which this steps
            // over.
            if (!m_Engine.IsStandard(process) && process < m_Engine.Paths().extraBase) continue;
            const int controls = m_Engine.IsStandard(process)
                                     ? CEventEngine::kControlCount[static_cast<std::size_t>(process)]
                                     : CEventEngine::kExtraControls;
            for (int control = 0; control < controls; ++control)
                if (IsWriting(path, process, control, false)) return true;
        }
    }
    return false;
}

// Something that is not a control reports 1, as if it followed the pass, whereas TouchLowBit and
// MetaState report 0 for it.
int CControlModes::ModeField(int path, int process, int control) const {
    if (!IsControl(path, process, control)) return 1;
    return CEventEngine::Field(Word(m_Engine.Tables().Mode, path, process), control);
}

int CControlModes::TouchLowBit(int path, int process, int control) const {
    if (!IsControl(path, process, control)) return 0;
    return CEventEngine::Field(Word(m_Engine.Tables().Touch, path, process), control) & 1;
}

// Reports the stored meta field, except that 2 becomes 4 when the TouchNotMode field is 2 as well.
// The value 4 exists only in this result, since a two-bit field holds at most 3.
int CControlModes::MetaState(int path, int process, int control) const {
    if (!IsControl(path, process, control)) return 0;
    const int meta = CEventEngine::Field(Word(m_Engine.Tables().Meta, path, process), control);
    return meta == 2 && CEventEngine::Field(Word(m_Engine.Tables().TouchNotMode, path, process), control) == 2 ? 4
                                                                                                               : meta;
}

// ---- Collect touch, master touch and the sweeps ----------------------------------------------

int CControlModes::ControlCount(int process) const {
    if (m_Engine.IsStandard(process)) return CEventEngine::kControlCount[static_cast<std::size_t>(process)];
    return process >= m_Engine.Paths().extraBase && process < m_Engine.Paths().extraBase + m_Engine.Paths().extraCount
               ? CEventEngine::kExtraControls
               : 0;
}

// Visits the standard processes first and then the extras, by process number. A return inside the
// callback leaves only the current process, so the path's remaining processes are still visited.
template <typename Fn>
void CControlModes::ForEachProcess(Fn&& fn) const {
    for (int process = 0; process < CEventEngine::kProcesses; ++process) fn(process);
    for (int extra = 0; extra < m_Engine.Paths().extraCount; ++extra) fn(m_Engine.Paths().extraBase + extra);
}

// Gives the collected controls that StopSweep must leave writing. They are kept when the mtr
// option is set and its state is 2, or when the mti option is set whatever its state; otherwise
// the result is 0. The partition must be valid, as it is used directly as an index.
std::uint32_t CControlModes::CollectedPairs(int partition, std::uint32_t collected) const {
    const auto part = static_cast<std::size_t>(partition);
    const bool underMasterTouch =
        (mtrOption[part] != 0 && m_Engine.Partitions().mtrState[part] == 2) || mtiOption[part] != 0;
    return underMasterTouch ? Pairs(collected) : 0;
}

// A record-safe partition with the preference set only notes state 1 and leaves the controls
// alone. In the other cases the state is 2 and the collected controls are switched through
// CollectTouch. The sender runs last, so it reports the new state and option.
void CControlModes::MasterTouchIsolate(int partition, bool on, bool option) {
    if (partition < 0 || partition >= kPartitions) return;
    const auto part = static_cast<std::size_t>(partition);
    if (m_Engine.Partitions().recordSafe[part] && m_Engine.Prefs()[kPrefSafeMasterTouch] != 0) {
        m_Engine.Partitions().mtiState[part] = on ? 1 : 0;
    } else {
        m_Engine.Partitions().mtiState[part] = on ? 2 : 0;
        CollectTouch(partition, on);
    }
    mtiOption[part] = option ? 1 : 0;
    if (mtrMtiSender) mtrMtiSender(1, partition, m_Engine.Partitions().mtiState[part], mtiOption[part]);
}

// Here record-safe alone is enough for state 1, with no preference asked. The option sent is also
// 1 when the collect state is 3, but only when switching on: off with option false sends 0.
void CControlModes::MasterTouchRecord(int partition, bool on, bool option) {
    if (partition < 0 || partition >= kPartitions) return;
    const auto part = static_cast<std::size_t>(partition);
    const std::uint8_t sent = option || (collectState[part] == 3 && on) ? 1 : 0;
    if (m_Engine.Partitions().recordSafe[part]) {
        m_Engine.Partitions().mtrState[part] = on ? 1 : 0;
    } else {
        m_Engine.Partitions().mtrState[part] = on ? 2 : 0;
        CollectTouch(partition, on);
    }
    if (mtrMtiSender) mtrMtiSender(0, partition, m_Engine.Partitions().mtrState[part], sent);
    mtrOption[part] = sent;
}

void CControlModes::CollectTouch(int partition, bool on) {
    if (partition < 0 || partition >= kPartitions) return;
    const auto part = static_cast<std::size_t>(partition);
    bool changed = false;
    if (on) {
        // Set before the loop because ModeTransition reads collectTouchOn in its Write case. Set
        // later, the controls would not be put straight into writing on that account.
        collectTouchOn[part] = true;
        collectReload[part] = true;
    }
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (!m_Engine.IsAllocated(path) || Partition(path) != partition) continue;
        ForEachProcess([&](int process) {
            std::uint32_t* const collected = m_Engine.Word(m_Engine.Tables().Collected, path, process);
            std::uint32_t* const mode = m_Engine.Word(m_Engine.Tables().Mode, path, process);
            std::uint32_t* const touch = m_Engine.Word(m_Engine.Tables().Touch, path, process);
            if (collected == nullptr || mode == nullptr || touch == nullptr) return;
            const std::uint32_t members = Pairs(*collected) & EnableMask(partition, process);
            if (!on) {
                // Switching off turns writing into readiness. A collected control 0 with mode
                // field 2 goes to 0 and gets the high bit of its touch field, so its next touch
                // can start writing again. Controls that were not writing are left alone.
                const std::uint32_t writing = *mode & members & kHighBits;
                if (writing == 0) return;
                *touch |= writing;
                *mode &= ~writing;
                m_Engine.ListPath(path);
                changed = true;
                return;
            }
            if (members == 0) return;
            for (int control = 0; control < ControlCount(process); ++control) {
                if ((members & Pair(control)) == 0) continue;
                const int meta = CEventEngine::Field(Word(m_Engine.Tables().Meta, path, process), control);
                const int touchNotMode =
                    CEventEngine::Field(Word(m_Engine.Tables().TouchNotMode, path, process), control);
                // Three outcomes are possible. Meta 2 with TouchNotMode 1 goes straight to
                // writing, and meta 1, or meta 0 under collectFlags[1], is left alone. The rest
                // take a full Write transition, with fromRequest false so that the control is not
                // removed from the collect set being walked.
                if (meta == 2 && touchNotMode == 1) {
                    CEventEngine::SetField(*mode, control, 2);
                    *touch &= ~(2u << (2 * control));
                } else if (meta == 1 || (meta == 0 && collectFlags[1])) {
                    continue;
                } else {
                    ModeTransition(Write, path, process, Pair(control), partition, false);
                }
                changed = true;
            }
        });
    }
    if (changed) refresh[part] = true;
}

// Ends writing on all allocated paths that have a partition, apart from the collected controls
// that CollectedPairs keeps. With withTouch a second pass then releases each control still marked
// as touched.
void CControlModes::StopSweep(bool withTouch) {
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        const int partition = Partition(path);
        if (!m_Engine.IsAllocated(path) || partition < 0) continue;
        ForEachProcess([&](int process) {
            std::uint32_t* const mode = m_Engine.Word(m_Engine.Tables().Mode, path, process);
            std::uint32_t* const touch = m_Engine.Word(m_Engine.Tables().Touch, path, process);
            if (mode == nullptr || touch == nullptr) return;
            const std::uint32_t touchNotMode = Word(m_Engine.Tables().TouchNotMode, path, process);
            const std::uint32_t kept = CollectedPairs(partition, Word(m_Engine.Tables().Collected, path, process));
            // The touch word must be filled before the mode word is cleared, because it takes its
            // high bit from there. A control with mode 2 and TouchNotMode 1 that is not kept ends
            // at mode 0 and ready; with TouchNotMode 0 it ends at mode 0 and not ready. A mode
            // field of 1 is unaffected.
            for (int control = 0; control < ControlCount(process); ++control) {
                const std::uint32_t high = 2u << (2 * control);
                if (CEventEngine::Field(touchNotMode, control) == 0)
                    *touch &= ~high;
                else if ((kept & high) == 0)
                    *touch |= *mode & high;
            }
            *mode &= ~(kHighBits & ~kept);
        });
    }
    if (!withTouch) return;
    // Runs after the first pass, so most controls are no longer at mode 2 and TouchTransition just
    // clears their low bit. A kept control that still writes and has TouchNotMode 2 goes through
    // the usual takeover.
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (!m_Engine.IsAllocated(path)) continue;
        ForEachProcess([&](int process) {
            for (int control = 0; control < ControlCount(process); ++control)
                if (CEventEngine::Field(Word(m_Engine.Tables().Touch, path, process), control) & 1)
                    TouchTransition(path, process, control, false);
        });
    }
    refresh.fill(true);
}

// The caller must pass an allocated path with a valid partition, as ModeSweep does, because the
// partition is used as an index and the words are dereferenced unchecked. Field 1 in the changed
// word leads to recording the console value and moves to 2, so a repeated punch does not record it
// again.
void CControlModes::Punch(int path, int process, int control) {
    const int partition = Partition(path);
    const auto part = static_cast<std::size_t>(partition);
    std::uint32_t& changed = *m_Engine.Word(m_Engine.Tables().Changed, path, process);
    const bool masterTouch = m_Engine.Partitions().mtrState[part] != 0 || m_Engine.Partitions().mtiState[part] != 0;
    const bool collected = (Word(m_Engine.Tables().Collected, path, process) & Pair(control)) != 0;
    auto record = [&](std::int16_t value, bool markChanged) {
        m_Engine.RecordEvent(path, process, control, value,
                             *m_Engine.Value(m_Engine.Tables().RecordedValues, path, process, control), 1, markChanged,
                             true);
    };
    // Tested first, so a collected control under master touch is only reported as held: no event
    // is recorded and its changed field stays as it is.
    if (masterTouch && collected) {
        if (modeSender) modeSender(path, process, control, kModeHeld);
    } else if (m_Engine.Partitions().recordSafe[part] && CEventEngine::Field(changed, control) == 2) {
        // Field 2 means the console value has been punched in already. Recording the replay value
        // takes the control back to what the pass holds, and field 1 lets a later punch start
        // again.
        record(*m_Engine.Value(m_Engine.Tables().ReplayValues, path, process, control), false);
        CEventEngine::SetField(changed, control, 1);
        if (modeSender) modeSender(path, process, control, kModeHeld);
    } else if (CEventEngine::Field(changed, control) == 1) {
        record(*m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control), true);
        CEventEngine::SetField(changed, control, 2);
        if (modeSender) modeSender(path, process, control, kModeWriting);
    }
}

// Goes over the controls whose mode field is 2. Kinds 1 and 2 punch them, kind 1 writing the ends
// beforehand where a partition asks for it, while kind 3 records nothing and only reports each one
// as held or writing.
void CControlModes::ModeSweep(int kind) {
    if (kind == 1) {
        for (int partition = 0; partition < kPartitions; ++partition)
            if (toEndFromPunch[static_cast<std::size_t>(partition)])
                m_Engine.WriteEnds(m_Engine.Store().recordPosition, true);
    }
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        const int partition = Partition(path);
        if (!m_Engine.IsAllocated(path) || partition < 0) continue;
        const auto part = static_cast<std::size_t>(partition);
        ForEachProcess([&](int process) {
            const std::uint32_t mode = Word(m_Engine.Tables().Mode, path, process);
            const std::uint32_t changed = Word(m_Engine.Tables().Changed, path, process);
            std::uint32_t writing = 0;
            for (int control = 0; control < ControlCount(process); ++control)
                if (CEventEngine::Field(mode, control) == 2) writing |= Pair(control);
            if (writing == 0) return;
            // Kind 2 skips a process when each of its writing controls already has the high bit in
            // the changed word. For control 0 alone, writing is 0x3: changed 0x2 leaves nothing
            // and is skipped, while changed 0x1 leaves 0x2 and goes on to Punch.
            if (kind == 2 && (writing & ~changed & kHighBits) == 0) return;
            for (int control = 0; control < ControlCount(process); ++control) {
                if ((writing & Pair(control)) == 0) continue;
                if (kind == 1 || kind == 2) {
                    Punch(path, process, control);
                    continue;
                }
                if (kind != 3 || !modeSender) continue;
                const bool collected = (Word(m_Engine.Tables().Collected, path, process) & Pair(control)) != 0;
                const bool masterTouch =
                    m_Engine.Partitions().mtrState[part] != 0 || m_Engine.Partitions().mtiState[part] != 0;
                modeSender(
                    path, process, control,
                    (masterTouch && collected) || m_Engine.Partitions().recordSafe[part] ? kModeHeld : kModeWriting);
            }
        });
    }
}

// Copies console values into one of two layers, picked by the lowest bit of the partition's
// collectBuffer. Without all, only collected and enabled controls are copied, and the other
// entries keep what the layer held. Nothing happens unless collect is active on the partition.
void CControlModes::StoreCollectLayer(int partition, bool all) {
    if (partition < 0 || partition >= kPartitions || !collectActive[static_cast<std::size_t>(partition)]) return;
    CEventEngine::ValueTable& layer =
        collectBuffers[static_cast<std::size_t>(collectBuffer[static_cast<std::size_t>(partition)] & 1)];
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (!m_Engine.IsAllocated(path) || Partition(path) != partition) continue;
        ForEachProcess([&](int process) {
            const std::uint32_t members =
                Pairs(Word(m_Engine.Tables().Collected, path, process)) & EnableMask(partition, process);
            for (int control = 0; control < ControlCount(process); ++control) {
                if (!all && (members & Pair(control)) == 0) continue;
                std::int16_t* const to = m_Engine.Value(layer, path, process, control);
                const std::int16_t* const from =
                    m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control);
                if (to != nullptr && from != nullptr) *to = *from;
            }
        });
    }
}

}  // namespace korvane
