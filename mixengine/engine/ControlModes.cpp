/*
 * Keeps the automation mode state of every path's controls, packed as two-bit fields in the
 * engine's per-process words. Mode requests and fader touches change the Mode, Meta, Touch and
 * Collected words here, while the queries at the end only read them. Requests are narrowed by the
 * automatable masks, and arming and collecting by the partition's enable flags. Both the request
 * and the touch path stop when the engine's path list is full, and they list the path after a mode
 * change. All state belongs to the engine or to per-partition settings, so nothing here locks.
 */
#include "mixengine/engine/ControlModes.h"

namespace korvane {

namespace {

// Each control owns two adjacent bits, so control 2 gives 3 << 4 = 0x30, the fader switch below.
constexpr std::uint32_t Pair(int control) { return 3u << (2 * control); }
constexpr std::uint32_t kFaderLevelAndTrim = 0xCF;  // every fader control but the switch
constexpr std::uint32_t kFaderSwitch = 0x30;

}  // namespace

// Gives -1 both for a path out of range and for a stored partition out of range, so callers can
// index the per-partition arrays after one sign check.
int CControlModes::Partition(int path) const {
    if (path < 0 || path >= CEventEngine::kPaths) return -1;
    const std::int32_t partition = m_Engine.pathPartition[static_cast<std::size_t>(path)];
    return partition >= 0 && partition < kPartitions ? partition : -1;
}

bool CControlModes::PathListFull() const {
    return m_Engine.pathList.size() >= static_cast<std::size_t>(CEventEngine::kPaths);
}

// A missing word reads as 0, which makes every field in it 0; callers that must tell the two apart
// test IsControl first.
std::uint32_t CControlModes::Word(const CEventEngine::WordTable& table, int path, int process) const {
    const std::uint32_t* word = m_Engine.Word(table, path, process);
    return word != nullptr ? *word : 0;
}

bool CControlModes::IsControl(int path, int process, int control) const {
    return m_Engine.Word(m_Engine.Mode, path, process) != nullptr && control >= 0 && control <= 8;
}

// Starts from the controls the process can automate and removes what the partition has switched
// off. Flag 0 governs fader level and trim, flag 1 the fader switch, and flag 2 every other
// standard process as a whole. A fader with flags 1, 0 therefore loses only bits 0x30.
std::uint32_t CControlModes::ProcessEnableMask(int partition, int process) const {
    if (partition < 0 || partition >= kPartitions || !m_Engine.IsStandard(process)) return 0;
    const auto& flags = m_Engine.enableFlags[static_cast<std::size_t>(partition)];
    std::uint32_t mask = m_Engine.AutomatableMask(process);
    if (CEventEngine::IsFaderProcess(process)) {
        if (flags[0] == 0) mask &= ~kFaderLevelAndTrim;
        if (flags[1] == 0) mask &= ~kFaderSwitch;
        return mask;
    }
    return flags[2] != 0 ? mask : 0;
}

// Extra processes share flag 2 with the ordinary ones; 0xFF covers four controls, 0 to 3.
std::uint32_t CControlModes::ExtraEnableMask(int partition) const {
    if (partition < 0 || partition >= kPartitions) return 0;
    return m_Engine.enableFlags[static_cast<std::size_t>(partition)][2] != 0 && m_Engine.extraCount > 0 ? 0xFFu : 0u;
}

std::uint32_t CControlModes::EnableMask(int partition, int process) const {
    return m_Engine.IsStandard(process) ? ProcessEnableMask(partition, process) : ExtraEnableMask(partition);
}

void CControlModes::SingleModeRequest(int path, int process, int control, int mode) {
    // Refused before anything is touched, so that no mode changes on a path that could not be
    // listed afterwards.
    if (!m_Engine.IsAllocated(path) || PathListFull()) return;
    if (!IsControl(path, process, control)) return;
    const std::uint32_t mask = Pair(control) & m_Engine.AutomatableMask(process);
    // Values from Follow up are transitions that also set the Meta fields and the partition's
    // write marker, and so need a valid partition. Lower values go straight to the mode words and
    // leave Meta alone here.
    if (mode >= Follow)
        ModeTransition(mode, path, process, mask, Partition(path), true);
    else
        m_Engine.UpdatePathControlModes(mode, path, process, mask, m_Engine.ContinuousMask(process), false);
    m_Engine.ListPath(path);
}

// Applies one transition to the controls in mask. Each case records the lasting choice in Meta,
// except TouchOnly, which only reads it, then sets the partition's write marker before handing
// mode 0, 1 or 2 to the engine. An unknown type, a missing word or a bad partition changes
// nothing.
void CControlModes::ModeTransition(int type, int path, int process, std::uint32_t mask, int partition,
                                   bool fromRequest) {
    std::uint32_t* const meta = m_Engine.Word(m_Engine.Meta, path, process);
    std::uint32_t* const collected = m_Engine.Word(m_Engine.Collected, path, process);
    if (meta == nullptr || partition < 0 || partition >= kPartitions) return;
    (void)fromRequest;  // the collect-clearing preference is off until a preference sets it
    const auto part = static_cast<std::size_t>(partition);
    // Writes the same value into the Meta field of every control with at least one bit in mask.
    auto setMeta = [&](int field) {
        for (int control = 0; control < 9; ++control)
            if (mask & Pair(control)) CEventEngine::SetField(*meta, control, field);
    };
    const std::uint32_t continuous = m_Engine.ContinuousMask(process);
    switch (type) {
        case Follow:
            setMeta(1);
            m_Engine.writeMarker[part] = 0;
            m_Engine.UpdatePathControlModes(1, path, process, mask, continuous, false);
            break;
        case Write: {
            setMeta(2);
            m_Engine.writeMarker[part] = 1;
            m_Engine.UpdatePathControlModes(2, path, process, mask, continuous, false);
            // With auto touch, or with collect active and its touch option on, the enabled
            // controls go to mode 2 at once and lose their high Touch bit, so no touch is needed
            // first. For control 1, mask 0x0C gives ready 0x08: Mode gains 0x08 and drops 0x04,
            // leaving field 2. This must follow the engine update, whose result it overrides.
            if (autoTouch[part] || (collectActive[part] && collectTouchOn[part])) {
                const std::uint32_t ready = mask & EnableMask(partition, process) & kHighBits;
                if (collectActive[part] && collectLevel[part] != 0) *collected |= ready;
                *m_Engine.Word(m_Engine.Mode, path, process) |= ready;
                *m_Engine.Word(m_Engine.Mode, path, process) &= ~(ready >> 1);
                *m_Engine.Word(m_Engine.Touch, path, process) &= ~ready;
            }
            break;
        }
        case WriteMeta3:
            setMeta(3);
            m_Engine.writeMarker[part] = 1;
            m_Engine.UpdatePathControlModes(2, path, process, mask, continuous, false);
            break;
        case TouchWrite:
            setMeta(2);
            m_Engine.writeMarker[part] = 2;
            m_Engine.UpdatePathControlModes(2, path, process, mask, continuous, false);
            break;
        case TouchOnly: {
            const std::uint32_t touchNotMode = Word(m_Engine.TouchNotMode, path, process);
            std::uint32_t narrowed = 0;
            // Keeps only controls whose Meta is already 2 or 3 and whose TouchNotMode is not 2;
            // the others in the mask stay as they are.
            for (int control = 0; control < 9; ++control)
                if ((mask & Pair(control)) && CEventEngine::Field(touchNotMode, control) != 2 &&
                    (CEventEngine::Field(*meta, control) & 2) != 0)
                    narrowed |= Pair(control);
            m_Engine.writeMarker[part] = 1;
            m_Engine.UpdatePathControlModes(2, path, process, narrowed, continuous, true);
            break;
        }
        case Off:
            setMeta(0);
            m_Engine.writeMarker[part] = 0;
            m_Engine.UpdatePathControlModes(0, path, process, mask, continuous, false);
            break;
        default:
            break;
    }
}

void CControlModes::ArmPath(int path, bool arm) {
    if (!m_Engine.IsAllocated(path)) return;
    const int partition = Partition(path);
    // While the partition collects, arming works on the high bits of Collected instead of the low
    // bits of Armed.
    const bool collect = partition >= 0 && collectActive[static_cast<std::size_t>(partition)];
    CEventEngine::WordTable& table = collect ? m_Engine.Collected : m_Engine.Armed;
    const std::uint32_t bits = collect ? kHighBits : kLowBits;
    // Arming adds only enabled controls, but disarming clears the bits of all of them, so a
    // control disabled since it was armed does not stay armed. Without a partition the enable mask
    // is 0, and arming adds nothing.
    auto apply = [&](std::uint32_t& word, std::uint32_t enable) {
        if (arm)
            word |= enable & bits;
        else
            word &= ~bits;
    };
    for (int process = 0; process < CEventEngine::kProcesses; ++process)
        apply(*m_Engine.Word(table, path, process), ProcessEnableMask(partition, process));
    for (int extra = 0; extra < m_Engine.extraCount; ++extra)
        if (std::uint32_t* word = m_Engine.Word(table, path, m_Engine.extraBase + extra))
            apply(*word, ExtraEnableMask(partition));
}

// In a Touch field the low bit means the control is held now, and the high bit that it waits for a
// touch to start writing. A touch turns waiting into mode 2; a release turns mode 2 back into
// waiting and starts the takeover to the replay value.
void CControlModes::TouchTransition(int path, int process, int control, bool touched) {
    if (PathListFull()) return;
    const int partition = Partition(path);
    std::uint32_t* const touch = m_Engine.Word(m_Engine.Touch, path, process);
    std::uint32_t* const mode = m_Engine.Word(m_Engine.Mode, path, process);
    std::int16_t* const console = m_Engine.Value(m_Engine.ConsoleValues, path, process, control);
    std::int16_t* const replay = m_Engine.Value(m_Engine.ReplayValues, path, process, control);
    if (partition < 0 || touch == nullptr || console == nullptr || replay == nullptr) return;
    const auto part = static_cast<std::size_t>(partition);
    const std::uint32_t low = 1u << (2 * control), high = 2u << (2 * control);
    const int touchNotMode = CEventEngine::Field(Word(m_Engine.TouchNotMode, path, process), control);
    if (touched) {
        *touch |= low;
        lastTouched = {path, process, control};
        // Only a waiting control starts writing; a touch on any other just sets its low bit and is
        // remembered as the last one.
        if ((touchNotMode == 1 || touchNotMode == 2) && (*touch & high) != 0) {
            if (collectLevel[part] > 1 && (Word(m_Engine.Meta, path, process) & high) != 0 && collectActive[part])
                *m_Engine.Word(m_Engine.Collected, path, process) |= Pair(control) & EnableMask(partition, process);
            CEventEngine::SetField(*mode, control, 2);
            *touch &= ~high;
            m_Engine.ListPath(path);
        }
        // Comes after the mode change because IsWriting reads the Mode field set above.
        if (!m_Engine.recordActive) m_Engine.PostRecordActive(m_Engine.running && IsWriting(path, process, control, false));
        return;
    }
    *touch &= ~low;
    // A control already waiting is left alone, so a repeated release does not queue a second
    // takeover.
    if (touchNotMode != 2 || CEventEngine::Field(*mode, control) != 2 || (*touch & high) != 0) return;
    *touch |= high;
    const bool continuous = (m_Engine.ContinuousMask(process) & Pair(control)) != 0;
    const std::int32_t frames = continuous ? m_Engine.takeoverTime[part] : kSwitchTakeoverFrames;
    // With nothing to glide, or when the takeover cannot be queued, the mode drops to 0 at once;
    // otherwise it is left at 2 here.
    if (*console == *replay || !m_Engine.QueueTakeover(path, process, control, *console, frames))
        CEventEngine::SetField(*mode, control, 0);
    m_Engine.ListPath(path);
}

// Writing needs mode 2 in a partition that is not record safe. Unless plain is set, a collected
// control does not count while the partition's mtiState is 2.
bool CControlModes::IsWriting(int path, int process, int control, bool plain) const {
    const int partition = Partition(path);
    if (partition < 0 || m_Engine.recordSafe[static_cast<std::size_t>(partition)]) return false;
    if (!IsControl(path, process, control)) return false;
    if (CEventEngine::Field(Word(m_Engine.Mode, path, process), control) != 2) return false;
    if (plain) return true;
    const bool collected = (Word(m_Engine.Collected, path, process) & Pair(control)) != 0;
    return !(m_Engine.mtiState[static_cast<std::size_t>(partition)] == 2 && collected);
}

bool CControlModes::AnyWriting() const {
    if (m_Engine.recordActive) return true;
    for (int path = 0; path < CEventEngine::kPaths; ++path) {
        if (!m_Engine.IsAllocated(path)) continue;
        for (int process = 0; process < m_Engine.extraBase + m_Engine.extraCount; ++process) {
            // Skips the indexes that are neither standard processes nor extras, since
            // kControlCount is read only for standard ones.
            if (!m_Engine.IsStandard(process) && process < m_Engine.extraBase) continue;
            const int controls = m_Engine.IsStandard(process)
                                     ? CEventEngine::kControlCount[static_cast<std::size_t>(process)]
                                     : CEventEngine::kExtraControls;
            for (int control = 0; control < controls; ++control)
                if (IsWriting(path, process, control, false)) return true;
        }
    }
    return false;
}

// An invalid control reads as 1, the mode Follow sets, and not as 0.
int CControlModes::ModeField(int path, int process, int control) const {
    if (!IsControl(path, process, control)) return 1;
    return CEventEngine::Field(Word(m_Engine.Mode, path, process), control);
}

int CControlModes::TouchLowBit(int path, int process, int control) const {
    if (!IsControl(path, process, control)) return 0;
    return CEventEngine::Field(Word(m_Engine.Touch, path, process), control) & 1;
}

int CControlModes::MetaState(int path, int process, int control) const {
    if (!IsControl(path, process, control)) return 0;
    const int meta = CEventEngine::Field(Word(m_Engine.Meta, path, process), control);
    // Meta 2 with TouchNotMode 2 is reported as 4, a value the two-bit field itself cannot hold;
    // Meta 3 stays 3 whatever TouchNotMode says.
    return meta == 2 && CEventEngine::Field(Word(m_Engine.TouchNotMode, path, process), control) == 2 ? 4 : meta;
}

void CControlModes::StopSweep(int) { ++stopSweeps; }

}  // namespace korvane
