/*
 * Holds the working state of the mix automation and moves its events between a replay buffer and a
 * record buffer. Value tables keep a number per path, process and control, and word tables pack a
 * two-bit field per control for modes, touches and change marks. In a run, moves are appended at
 * the current frame; locating, refused in a run, rebuilds the tables from the replay events.
 * Coalescing and clearing build the new pass in the record buffer, then copy it back over the
 * replay pass. Events must stay in frame order, because the walks stop at the first later frame.
 */
#include "mixengine/events/EventEngine.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include <fmt/printf.h>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/base/DebugPrint.h"
#include "common/base/EventLogEntry.h"
#include "common/wire/TagMessage.h"
#include "mixengine/base/EngineNames.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/meters/TFTMeters.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

// Rows are processes and columns are controls. These values stand for a control that has neither a
// valid start value nor an event, so they are also the baseline that start events are compared
// with. The first two processes begin at -8192, the bottom of the level range.
constexpr std::int16_t kDefaults[CEventEngine::kProcesses][CEventEngine::kSlots] = {
    {-8192, 0, 1, 0, 0, 0, 0, 0, 0},
    {-8192, 0, 1, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 1, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 8000, 0, 0, 0, 0, 0},
};
constexpr std::int16_t kExtraDefaults[CEventEngine::kExtraControls] = {0, 0, 0, 1};

constexpr const char* kTimecodeKey = "Software\\ZETVELK\\Zet Velk Bravik\\Timecode";

constexpr std::int16_t kLevelMin = -8192;
constexpr std::int16_t kLevelMax = 800;
// The limit is applied on both sides of zero, so -32768 does not come out of ClampGeneral although
// the type could hold it.
constexpr std::int16_t kGeneralLimit = 32767;

// The argument is 64 bits wide so that a sum of several 16-bit values arrives whole and is cut
// only here: 700 + 300 gives 1000 and becomes 800, where a narrower sum could already have
// wrapped.
std::int16_t ClampLevel(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, kLevelMin, kLevelMax));
}

std::int16_t ClampGeneral(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -kGeneralLimit, kGeneralLimit));
}

// A control owns two neighbouring bits of a word: control 3 has its low bit at 6 and its high bit
// at 7. The low and high bits are often tested separately because they carry separate facts in
// some words.
bool LowBit(std::uint32_t word, int control) { return (word >> (2 * control) & 1u) != 0; }
bool HighBit(std::uint32_t word, int control) { return (word >> (2 * control + 1) & 1u) != 0; }
// Takes a raw bit number, not a control number: callers pass 2 * control for the low bit and 2 *
// control + 1 for the high one. It leaves the other bit of the pair alone, unlike a write of the
// whole field.
void SetBit(std::uint32_t& word, int bit, bool on) {
    word = on ? word | (1u << bit) : word & ~(1u << bit);
}

// Trim windows come from the PC client: every frame and length is kept on the timeline.
std::int32_t OnTimeline(std::int32_t frame) { return std::clamp<std::int32_t>(frame, 0, kLastFrame); }

}  // namespace

// Both copies of the takeover time are filled, because ResetEngineState later overwrites
// takeoverTime with takeoverTimeSet. Setting only the first would lose the default at the next
// reset.
CEventEngine::CEventEngine() {
    for (ValueTable* table : {&m_Tables.ConsoleValues, &m_Tables.ReplayValues, &m_Tables.RecordedValues,
                              &m_Tables.IssValues, &m_Tables.RangeSnapshot})
        FillDefaults(*table);
    m_Partitions.takeoverTime.fill(kDefaultTakeoverTime);
    m_Partitions.takeoverTimeSet.fill(kDefaultTakeoverTime);
}

// The standard table runs path by path, then process, then control, so a slot is (path *
// kProcesses + process) * kSlots + control. The extra table has one row of kExtraControls per
// entry. ValueIn computes the same positions and has to change together with this layout.
void CEventEngine::FillDefaults(ValueTable& table) const {
    for (int path = 0; path < kPaths; ++path)
        for (int process = 0; process < kProcesses; ++process)
            std::copy(std::begin(kDefaults[process]), std::end(kDefaults[process]),
                      table.standard.begin() + (path * kProcesses + process) * kSlots);
    for (int entry = 0; entry < kPaths; ++entry)
        std::copy(std::begin(kExtraDefaults), std::end(kExtraDefaults), table.extra.begin() + entry * kExtraControls);
}

// Brings the engine back to an empty mix: default values, cleared words, no paths and fresh event
// storage. Some steps depend on earlier ones, so the order is not free. A path map has to be set
// again afterwards, since the path and extra process counts both end at 0.
void CEventEngine::InitEngineState() {
    FillDefaults(m_Tables.ConsoleValues);
    // All five tables become equal, so no control looks moved or different from its start state
    // right after the reset.
    m_Tables.ReplayValues = m_Tables.RecordedValues = m_Tables.IssValues = m_Tables.RangeSnapshot =
        m_Tables.ConsoleValues;
    for (WordTable* words : {&m_Tables.IssValid, &m_Tables.Changed, &m_Tables.Armed, &m_Tables.Mode, &m_Tables.Touch,
                             &m_Tables.TouchNotMode, &m_Tables.Collected, &m_Tables.Meta, &m_Tables.Ends})
        *words = WordTable{};
    // This has to come before ResetEngineState, which copies these times over the ones in use. In
    // the opposite order the partitions would keep the takeover times of the previous setup.
    m_Partitions.takeoverTimeSet.fill(kDefaultTakeoverTime);
    ResetEngineState();
    m_Store.Free();
    m_Store.GrowEventStorage(CEventStore::kInitialCapacity);
    m_Paths.pathCount = 0;
    m_Paths.extraCount = 0;
    m_Paths.pathPartition.fill(0);
    m_Paths.pathAllocated.fill(0);
    m_Paths.pathMap = PathMap{};
    m_Paths.pathDescriptions.fill(0);
    m_Paths.extraPresentMask = 0;
    for (auto& flags : m_Partitions.enableFlags) flags.fill(0);
    for (auto& flags : m_Partitions.touchEnableFlags) flags.fill(0);
    m_Partitions.toEndPresent.fill(false);
    m_Partitions.recordSafe.fill(false);
    m_Partitions.mtiState.fill(0);
    m_Run.recordActive = false;
    m_Run.recordActiveAfterKeep = false;
    m_Run.autoKeepCounter = 0;
    m_Counts.refusedEvents = 0;
    m_Partitions.IssCount.fill(0);
    m_Paths.startChanged.fill(false);
    m_Partitions.writeMarker.fill(0);
    m_Prefs.fill(0);
    // Set after the fill, which would clear it. With this preference on, UpdatePathControlModes
    // captures the console value as start state when a control enters a mode other than 0.
    m_Prefs[kPrefIssOnModeChange] = 1;
    m_Run.otherChangeRecorded = false;
    m_Trim.punchIn = m_Trim.punchOut = m_Trim.rampInLength = m_Trim.rampOutLength = 0;
    m_Run.coalesceDone = m_Run.faderOffsetRefresh = false;
    m_Trim.gangFader.fill(false);
    m_Surround = SurroundConfig{};
    m_Tables.AutomationBits = WordTable{};
    m_Tables.asLoaded = ControlTables::ModeCopies{};
    m_Tables.automationBitDefaults.fill(0);
    m_Tables.analogueBits.fill(0);
    m_Run.runQueued = 0;
    m_Partitions.safetyNetStart = m_Partitions.safetyNetEnd = 0;
    m_Partitions.safetyNetOn.fill(false);
    m_Partitions.punchFlag.fill(false);
    m_Partitions.automationPresent.fill(false);
    m_Partitions.partitionRefresh.fill(false);
    m_Run.startStateCaptured = false;
    m_Pass = PassState{};
    m_Partitions.mtrState.fill(0);
    m_Paths.gangOffsetChanged.fill(false);
    m_Run.stopRequest = false;
    m_Run.toEndFaderOnly = m_Run.toEndAnalogue = false;
    m_Run.startBlock = m_Run.fastSaveStart = 0;
}

// The smaller reset, which leaves events, value tables and the path map as they are. It rewinds to
// frame 0, stops the run and sets up both slot pools again.
void CEventEngine::ResetEngineState() {
    m_Run.currentFrame = 0;
    m_Run.running = false;
    m_Partitions.IssPending.fill(false);
    m_Queues.takeoverPool.InitSlotFreeList();
    m_Queues.directionPool.InitSlotFreeList();
    // The console side's takeover times outlive a pass reset (25 frames until it sets one).
    m_Partitions.takeoverTime = m_Partitions.takeoverTimeSet;
    // The list and its flags have to be cleared together: ListPath looks only at the flag, so a
    // flag left set would keep that path out of the new list.
    m_Paths.pathList.clear();
    m_Paths.pathListed.fill(false);
}

// Extra processes occupy the numbers extraBase to extraBase + extraCount - 1. Their mask 0xFF
// covers both bits of four controls. A process in neither group gets 0, which makes callers that
// work by mask do nothing for it.
std::uint32_t CEventEngine::AutomatableMask(int process) const {
    if (IsStandard(process)) return kAutomatableMask[static_cast<std::size_t>(process)];
    return m_Paths.extraCount > 0 && process >= m_Paths.extraBase && process < m_Paths.extraBase + m_Paths.extraCount
               ? 0xFFu
               : 0u;
}

std::uint32_t CEventEngine::ContinuousMask(int process) const {
    if (IsStandard(process)) return kContinuousMask[static_cast<std::size_t>(process)];
    return m_Paths.extraCount > 0 && process >= m_Paths.extraBase && process < m_Paths.extraBase + m_Paths.extraCount
               ? kExtraContinuousMask
               : 0u;
}

// A path outside the tables and a stored partition outside the range both give -1, so one test for
// a negative result is enough before the value indexes a per-partition array.
int CEventEngine::Partition(int path) const {
    if (path < 0 || path >= kPaths) return -1;
    const std::int32_t partition = m_Paths.pathPartition[static_cast<std::size_t>(path)];
    return partition >= 0 && partition < kPartitions ? partition : -1;
}

// Gathers the tables that belong to paths, each word table with a third value beside it. Mode
// carries 0x15555, which is the low bit of nine controls and the same word SetPaths writes on a
// reset; the other word tables carry 0.
PassTables CEventEngine::RemapTables() {
    // The row is built once from kDefaults and, being static, stays valid after the method has
    // returned, even if the result only refers to it.
    static const std::array<std::int16_t, kProcesses * kSlots> kStartDefaults = [] {
        std::array<std::int16_t, kProcesses * kSlots> row{};
        for (int process = 0; process < kProcesses; ++process)
            std::copy(std::begin(kDefaults[process]), std::end(kDefaults[process]), row.begin() + process * kSlots);
        return row;
    }();
    PassTables tables;
    for (WordTable* words : {&m_Tables.Armed, &m_Tables.Changed, &m_Tables.Touch, &m_Tables.TouchNotMode,
                             &m_Tables.Ends, &m_Tables.IssValid, &m_Tables.Meta})
        tables.words.push_back({words->standard, words->extra, 0});
    tables.words.push_back({m_Tables.Mode.standard, m_Tables.Mode.extra, 0x15555});
    // The extra processes' automation bits belong to the pass (the PC client sends them with a
    // mix) and move with it. The standard ones are the console's pattern on every path, so they
    // stay put and a path new to the map has the pattern too.
    tables.words.push_back({{}, m_Tables.AutomationBits.extra, 0});
    tables.startValues = m_Tables.IssValues.standard;
    tables.startDefaults = kStartDefaults;
    tables.extraStartValues = m_Tables.IssValues.extra;
    return tables;
}

// A process that is not standard gets the extra row, whether or not the current map has such a
// process. A control beyond the row gives 0, so the result alone does not prove that the address
// exists.
std::int16_t CEventEngine::ControlDefault(int process, int control) const {
    if (IsStandard(process) && control >= 0 && control < kSlots) return kDefaults[process][control];
    if (control >= 0 && control < kExtraControls) return kExtraDefaults[control];
    return 0;
}

// An extra process has no block of its own: its entry is the path plus the process's offset from
// extraBase. With extraBase 6 and extraCount 2, path 10 and process 7 give entry 11. The second
// range test is needed because a high path plus an offset can pass the end of the table.
int CEventEngine::ExtraEntry(int path, int process) const {
    const int offset = process - m_Paths.extraBase;
    if (offset < 0 || offset >= m_Paths.extraCount) return -1;
    const int entry = path + offset;
    return entry >= 0 && entry < kPaths ? entry : -1;
}

// One body serves const and writable tables: Slot takes the pointer type from the table passed in,
// and each refusal returns a null pointer of that type. The number of valid controls differs,
// kSlots for a standard process and kExtraControls for an extra one, so a control number can be
// valid for one and null for the other.
template <class Table>
auto* CEventEngine::ValueIn(Table& table, int path, int process, int control) const {
    using Slot = decltype(&table.standard[0]);
    if (path < 0 || path >= kPaths || control < 0) return Slot{};
    if (IsStandard(process))
        return control < kSlots ? &table.standard[static_cast<std::size_t>((path * kProcesses + process) * kSlots + control)]
                                : Slot{};
    const int entry = ExtraEntry(path, process);
    if (entry < 0 || control >= kExtraControls) return Slot{};
    return &table.extra[static_cast<std::size_t>(entry * kExtraControls + control)];
}

// The word counterpart of ValueIn. It knows no control number, so callers that shift by an event's
// control have to make sure of that control themselves, for instance by a non-null ValueIn for the
// same address.
template <class Table>
auto* CEventEngine::WordIn(Table& table, int path, int process) const {
    using Slot = decltype(&table.standard[0]);
    if (path < 0 || path >= kPaths) return Slot{};
    if (IsStandard(process)) return &table.standard[static_cast<std::size_t>(path * kProcesses + process)];
    const int entry = ExtraEntry(path, process);
    return entry < 0 ? Slot{} : &table.extra[static_cast<std::size_t>(entry)];
}

std::int16_t* CEventEngine::Value(ValueTable& table, int path, int process, int control) const {
    return ValueIn(table, path, process, control);
}

const std::int16_t* CEventEngine::Value(const ValueTable& table, int path, int process, int control) const {
    return ValueIn(table, path, process, control);
}

std::uint32_t* CEventEngine::Word(WordTable& table, int path, int process) const {
    return WordIn(table, path, process);
}

const std::uint32_t* CEventEngine::Word(const WordTable& table, int path, int process) const {
    return WordIn(table, path, process);
}

// A coarse check with a trace on failure. It lets through a process number between the standard
// ones and extraBase, and a control up to 8 on an extra process that has fewer. That is why the
// record methods also ask for a non-null table slot before they write.
bool CEventEngine::ValidateControl(int path, int process, int control) const {
    if (path >= 0 && path <= 499 && process >= 0 && process < m_Paths.extraBase + m_Paths.extraCount && control >= 0 &&
        control <= 8)
        return true;
    TraceValue("INVALID EVENT ON RECORD on Path:", path);
    TraceValue(" Proc", process);
    TraceValue("Ctrl:", control);
    return false;
}

// A diagnostic only: it traces a bad address or a frame later than the current one and changes
// nothing, so recording goes on. The position test keeps the index position - 1 inside the buffer,
// and it limits the check to positions below startBlock.
void CEventEngine::ValidatePreviousEvent() {
    const std::int32_t position = m_Store.recordPosition;
    if (position < 1 || position >= m_Run.startBlock || position > m_Store.Capacity()) return;
    const AutoEvent& previous = m_Store.RecordBuffer()[position - 1];
    if (!ValidateControl(previous.path, previous.process, previous.control))
        TraceValue("INVALID previous EVENT:", position);
    if (m_Run.currentFrame < previous.frame) {
        TraceValue("INVALID FRAME ERROR: last:", previous.frame);
        TraceValue(" current:", m_Run.currentFrame);
    }
}

// The flag makes repeated calls for a path harmless, and the list keeps the order in which paths
// were first added. Building the list relies on this when map sections overlap.
void CEventEngine::ListPath(int path) {
    if (path < 0 || path >= kPaths || m_Paths.pathListed[static_cast<std::size_t>(path)]) return;
    m_Paths.pathListed[static_cast<std::size_t>(path)] = true;
    m_Paths.pathList.push_back(static_cast<std::int16_t>(path));
}

// The notice goes out only when the flag changes, so writers can call this for each event without
// flooding the receiver. The flag is stored before posting, so a receiver that reads the state
// back finds the new one.
bool CEventEngine::PostRecordActive(bool flag) {
    if (m_Run.recordActive != flag) {
        m_Run.recordActive = flag;
        if (m_NoticePoster) m_NoticePoster(engine_names::SetRecordActiveMessage, flag ? 1 : 0);
    }
    return flag;
}

bool CEventEngine::PostRecordActiveAfterKeep(bool flag) {
    if (m_Run.recordActiveAfterKeep != flag) {
        m_Run.recordActiveAfterKeep = flag;
        if (m_NoticePoster) m_NoticePoster(engine_names::SetRecordActiveAfterKeepMessage, flag ? 1 : 0);
    }
    return flag;
}

// Posted on each call even if the count is the same as before, unlike the two record flags.
void CEventEngine::PostAutoKeepCounter(int count) {
    m_Run.autoKeepCounter = count;
    if (m_NoticePoster) m_NoticePoster(engine_names::AutoKeepCounterMessage, count);
}

// The log warning appears only for the first refusal after the counter was zeroed, while the trace
// is written each time. PutRecordedEvent raises the same counter, so whichever of the two refuses
// first decides which warning appears.
void CEventEngine::NoteLostEvent() {
    if (m_Counts.refusedEvents++ == 0)
        CEventLogEntry().LogWarning("The automation event store is full: automation events are being dropped");
    TraceValue("EVENT LOST, STORE FULL AT", m_Store.Capacity());
}

void CEventEngine::BroadcastValue(int path, int process, int control, std::int16_t value) {
    // Counted before the path test, so the counter also includes values for paths outside the map
    // that go nowhere.
    ++m_Counts.broadcasts;
    if (path < 0 || path >= m_Paths.pathCount) return;
    if (m_Broadcaster) m_Broadcaster(path, process, control, value);
    if (m_pTftMeters != nullptr) m_pTftMeters->ValueChanged(path, process, control, value);
    // The PC client that registered the path hears every value of it under the handle it gave;
    // its unregister (or a zero handle) leaves 0 here and ends it, and so does its leaving: a
    // watch set by a client before is dropped, never sent to the one connected now.
    const auto slot = static_cast<std::size_t>(path);
    std::int32_t handle = slot < m_PcRequests.controlRegistration.size() ? m_PcRequests.controlRegistration[slot] : 0;
    if (handle != 0 && m_PcRequests.controlRegistrationClient[slot] != m_PcSender.ClientNumber()) {
        m_PcRequests.controlRegistration[slot] = 0;
        handle = 0;
    }
    if (handle != 0)
        m_PcSender.Send(TopcTag::ACS_ctrl_val,
                        {handle, static_cast<std::int16_t>(path), static_cast<std::uint8_t>(process),
                         static_cast<std::uint8_t>(control), value});
}

// Tells whether a control has reached or passed the replay value since its direction was queued.
// Without a queued entry for the address the answer is false, and the first matching entry
// decides.
bool CEventEngine::FindCrossedSafety(int phase, int path, int process, int control, std::int16_t value,
                                     std::int16_t replay) const {
    if (!IsStandard(process) && (process < m_Paths.extraBase || process >= m_Paths.extraBase + m_Paths.extraCount))
        return false;
    // The side tells where replay lies as seen from the value: 1 above, -1 below, 0 equal. Suppose
    // the console stood at 100 and replay at 300, so 1 was queued. A value of 250 against replay
    // 200 now gives -1, which differs, so the control has crossed. Meeting replay exactly gives 0
    // and counts as crossed too.
    const int side = value > replay ? -1 : value < replay ? 1 : 0;
    // Only one of the pool's lists is searched. An entry is found only if phase selects the list
    // QueueDirection used, which is the path modulo CSlotPool::kLists.
    for (int slot = m_Queues.directionPool.Head(phase & 3); slot != CSlotPool::kEnd;
         slot = m_Queues.directionPool.Next(slot)) {
        const DirectionEntry& entry = m_Queues.directionQueue[static_cast<std::size_t>(slot)];
        if (entry.path == path && entry.process == process && entry.control == control) return side != entry.direction;
    }
    return false;
}

// Writes a move at the current frame if the value differs from the caller's recorded one. The
// results keep a bad address, nothing to do, a full store and success apart. After a refusal
// recorded keeps its old value, so the next call with the same move tries again. With
// updateRecorded false it also stays, and a repeated value is then written again.
CEventEngine::RecordResult CEventEngine::RecordEvent(int path, int process, int control, std::int16_t value,
                                                     std::int16_t& recorded, int kind, bool markChanged,
                                                     bool updateRecorded) {
    ValidatePreviousEvent();
    if (!ValidateControl(path, process, control) || Value(m_Tables.ConsoleValues, path, process, control) == nullptr)
        return RecordResult::Invalid;
    if (!m_Run.running || m_Run.currentFrame < 0) return RecordResult::Unchanged;
    // At frame 0 an equal value is written as well, so a pass can hold an explicit event for its
    // start. From frame 1 on, equal values are dropped.
    if (m_Run.currentFrame != 0 && value == recorded) return RecordResult::Unchanged;
    if (!PutRecordedEvent(path, process, control, value, kind, recorded)) {
        TraceValue("EVENT REFUSED, STORE FULL AT", m_Store.Capacity());
        return RecordResult::Refused;
    }
    if (markChanged) PostRecordActive(true);
    if (updateRecorded) recorded = value;
    return RecordResult::Written;
}

// Writes at recordPosition, which can lie inside the recorded stretch after a locate. It does not
// validate the address; RecordEvent and RecordChange do that before they call it.
bool CEventEngine::PutRecordedEvent(int path, int process, int control, std::int16_t value, int kind,
                                    std::int16_t previous) {
    // Room is made before the event is written, never after: a full buffer is grown first, and
    // only an event that still finds none at the cap is refused.
    if (!m_Store.MakeRoom() || m_Store.recordPosition >= m_Store.Capacity()) {
        if (m_Counts.refusedEvents++ == 0)
            CEventLogEntry().LogWarning("The automation event store is full: recorded moves are being dropped");
        return false;
    }
    AutoEvent& event = m_Store.RecordBuffer()[m_Store.recordPosition];
    event.process = static_cast<std::uint8_t>(process);
    event.control = static_cast<std::uint8_t>(control);
    event.value = value;
    event.path = static_cast<std::int16_t>(path);
    event.frame = m_Run.currentFrame;
    event.kind = static_cast<std::uint8_t>(kind);
    // The value before the move is stored because a locate backwards undoes an event with it. A
    // wrong value here would show only when the operator rewinds past the event.
    event.previous = previous;
    ++m_Store.recordPosition;
    // Overwriting in the middle must not shorten the buffer: position 10 with length 50 becomes
    // position 11 and still length 50, while writing at 50 extends the length to 51.
    m_Store.recordLength = std::max(m_Store.recordLength, m_Store.recordPosition);
    return true;
}

// The variant for changes that are noted through NoteChangeRecorded. Unlike RecordEvent it has no
// exception for frame 0, so an equal value is skipped there too, and it updates recorded after
// each event it writes.
CEventEngine::RecordResult CEventEngine::RecordChange(int path, int process, int control, std::int16_t value,
                                                      std::int16_t& recorded) {
    ValidatePreviousEvent();
    if (!ValidateControl(path, process, control) || Value(m_Tables.ConsoleValues, path, process, control) == nullptr)
        return RecordResult::Invalid;
    if (!m_Run.running || m_Run.currentFrame < 0 || value == recorded) return RecordResult::Unchanged;
    if (!PutRecordedEvent(path, process, control, value, 1, recorded)) return RecordResult::Refused;
    recorded = value;
    NoteChangeRecorded(process, control);
    return RecordResult::Written;
}

// True means that index count is free for one more event. Growth is asked for in steps of half the
// capacity, with kLowWater as the smallest step, and only at a current frame of 0 or later. The
// capacity is compared again afterwards, because the storage may not have grown.
bool CEventEngine::GrowForAppend(std::int32_t count) {
    if (count < m_Store.Capacity()) return true;
    if (m_Run.currentFrame >= 0) m_Store.GrowEventStorage(std::max(m_Store.Capacity() / 2, CEventStore::kLowWater));
    return count < m_Store.Capacity();
}

// Adds an event at the end of a buffer and chains it to the one before: the old current becomes
// the event's previous value and current then takes the new one. If there is no room, count and
// current stay unchanged and the loss is noted. The buffer pointer is fetched only after the
// growth, which may replace the storage.
bool CEventEngine::AppendEvent(Buffer buffer, std::int32_t& count, std::int16_t& current, std::int16_t value,
                               int path, int process, int control, std::int32_t frame) {
    if (count < 0 || count > m_Store.Capacity() || !GrowForAppend(count)) {
        NoteLostEvent();
        return false;
    }
    AutoEvent& event = Events(buffer)[count];
    event.process = static_cast<std::uint8_t>(process);
    event.control = static_cast<std::uint8_t>(control);
    event.value = value;
    event.path = static_cast<std::int16_t>(path);
    event.frame = frame;
    event.kind = 1;
    event.previous = current;
    current = value;
    ++count;
    return true;
}

// False means only that an event was lost; an equal value needs no event and gives true. The old
// value goes into a local because last is set first, so last holds the new value even when the
// append fails.
bool CEventEngine::AppendIfDifferent(Buffer buffer, std::int32_t& count, std::int32_t frame, int path, int process,
                                     int control, std::int16_t& last, std::int16_t value) {
    if (value == last) return true;
    std::int16_t previous = last;
    last = value;
    return AppendEvent(buffer, count, previous, value, path, process, control, frame);
}

// Appends the event and, with setConsole, also brings the console and recorded values to it and
// sends the value out. The return value speaks for the event alone.
bool CEventEngine::WriteValueEvent(Buffer buffer, std::int16_t& current, std::int16_t value, int path, int process,
                                   int control, std::int32_t frame, std::int32_t& count, std::uint32_t& changed,
                                   bool setConsole) {
    const bool written = AppendEvent(buffer, count, current, value, path, process, control, frame);
    if (setConsole) {
        std::int16_t* console = Value(m_Tables.ConsoleValues, path, process, control);
        std::int16_t* recorded = Value(m_Tables.RecordedValues, path, process, control);
        if (console != nullptr && recorded != nullptr) {
            *console = *recorded = value;
            if (m_ReplaySender) m_ReplaySender(path, process, control, value);
            // Field 2 sets the high bit of the changed pair. UpdatePathControlModes tests this bit
            // when it decides whether a control needs a takeover back to replay.
            SetField(changed, control, 2);
        }
    }
    PostRecordActive(true);
    return written;
}

// Adds a frame 0 event to the replay buffer. Position and length both advance by one, which fits a
// replay pass that is being built up from its end. On success the engine is left at frame 0.
bool CEventEngine::AppendStartEvent(int path, int process, int control, std::int16_t value, std::int16_t& previous) {
    if (!m_Store.MakeRoom() || m_Store.replayPosition >= m_Store.Capacity()) {
        NoteLostEvent();
        return false;
    }
    AutoEvent& event = m_Store.ReplayBuffer()[m_Store.replayPosition];
    event.process = static_cast<std::uint8_t>(process);
    event.control = static_cast<std::uint8_t>(control);
    event.value = value;
    event.path = static_cast<std::int16_t>(path);
    event.frame = 0;
    event.kind = 1;
    event.previous = previous;
    ++m_Store.replayPosition;
    ++m_Store.replayLength;
    previous = value;
    m_Run.currentFrame = 0;
    return true;
}

// Applies events up to and including the given frame and leaves index on the first later one, so a
// second call can continue from there. With events at frames 0, 5, 5 and 9 and frame 5, index ends
// at 3. Events with path -1 are skipped as empty.
void CEventEngine::ApplyEventsUpTo(std::int32_t& index, std::int32_t frame, std::int32_t length, const AutoEvent* events) {
    for (; index < length && events[index].frame <= frame; ++index) {
        const AutoEvent& event = events[index];
        if (event.path == -1) continue;
        std::int16_t* replay = Value(m_Tables.ReplayValues, event.path, event.process, event.control);
        if (replay == nullptr) continue;
        std::int16_t value = event.value;
        // At frame 0 a valid start value outranks the event, since the start state may have been
        // changed after the event was written. Later events are taken as they are.
        if (event.frame == 0) {
            const std::uint32_t* valid = Word(m_Tables.IssValid, event.path, event.process);
            if (valid != nullptr && (*valid >> (2 * event.control) & 1u) != 0)
                value = *Value(m_Tables.IssValues, event.path, event.process, event.control);
        }
        *replay = value;
    }
}

// Puts the standard controls of the mapped paths at their start value, or at the default where
// none is valid. Extra processes are not reset here, which is why BuildRangeState does that
// itself. The caller must keep n within the buffer's length.
void CEventEngine::ResetReplayValues(std::int32_t n, const AutoEvent* events, std::int32_t& index) {
    for (int path = 0; path < std::min(m_Paths.pathCount, kPaths); ++path) {
        for (int process = 0; process < kProcesses; ++process) {
            const std::uint32_t valid = *Word(m_Tables.IssValid, path, process);
            for (int control = 0; control < kSlots; ++control)
                *Value(m_Tables.ReplayValues, path, process, control) =
                    (valid >> (2 * control) & 1u) != 0 ? *Value(m_Tables.IssValues, path, process, control)
                                                       : ControlDefault(process, control);
        }
    }
    // The first n events are applied without regard to frame or start values, so here an event
    // wins over the start state, unlike in ApplyEventsUpTo.
    for (std::int32_t i = 0; i < n; ++i) {
        const AutoEvent& event = events[i];
        if (event.path == -1) continue;
        if (std::int16_t* replay = Value(m_Tables.ReplayValues, event.path, event.process, event.control))
            *replay = event.value;
    }
    index = n;
}

// Works out the mix at two points in one walk: snapshot gets the values after fromFrame, and
// ReplayValues ends with those after toFrame. The two indices point at the first event behind
// each. For a range starting at 100 a caller passes 99, so events on frame 100 belong to the range
// and not to the snapshot.
void CEventEngine::BuildRangeState(std::int32_t fromFrame, std::int32_t toFrame, Buffer buffer, std::int32_t length,
                                  std::int32_t& fromIndex, std::int32_t& toIndex, ValueTable& snapshot) {
    std::int32_t index = 0;
    ResetReplayValues(0, Events(buffer), index);
    for (int entry = 0; entry < kPaths; ++entry) {
        const std::uint32_t valid = m_Tables.IssValid.extra[static_cast<std::size_t>(entry)];
        for (int control = 0; control < kExtraControls; ++control) {
            const auto slot = static_cast<std::size_t>(entry * kExtraControls + control);
            m_Tables.ReplayValues.extra[slot] =
                LowBit(valid, control) ? m_Tables.IssValues.extra[slot] : kExtraDefaults[control];
        }
    }
    length = ClampedLength(buffer, length);
    ApplyEventsUpTo(index, fromFrame, length, Events(buffer));
    // The copy has to be taken between the two walks, because the second continues in the same
    // ReplayValues table.
    snapshot = m_Tables.ReplayValues;
    fromIndex = index;
    ApplyEventsUpTo(index, toFrame, length, Events(buffer));
    toIndex = index;
}

// Both buffers have the same capacity, so the buffer argument makes no difference. The clamp keeps
// the loops inside the storage even if a stored length is negative or too large.
std::int32_t CEventEngine::ClampedLength(Buffer, std::int32_t length) const {
    return std::clamp<std::int32_t>(length, 0, m_Store.Capacity());
}

// Moves the stopped engine to a frame and leaves the position at the first event on or after it.
// With events at frames 0, 10 and 20 and the position at the end, a target of 10 undoes the events
// at 20 and 10 and stops at position 1. A negative target or a running engine changes nothing and
// gives false.
bool CEventEngine::LocateTo(std::int32_t target) {
    if (m_Run.running || target < 0) {
        DebugPrint("LOCATE WHILE RUNNING CF:%d lF:%d\n", m_Run.currentFrame, target);
        return false;
    }
    std::int32_t& position = m_Store.replayPosition;
    // A new stamp makes the marks of the previous locate stale without clearing the whole array.
    // When the counter wraps to 0 the array is cleared once and counting restarts at 1, so an old
    // mark cannot match by accident.
    if (++m_nLocateStamp == 0) {
        std::fill(m_LocateStamp.begin(), m_LocateStamp.end(), 0u);
        m_nLocateStamp = 1;
    }
    m_nLocateSlots = 0;
    // Every event passed sets its slot whole (value, recorded value, changed field) from the
    // event alone, so applying only the one each slot ends with gives the same tables.
    const bool forward = target > m_Run.currentFrame;
    // Back from the end right after a pass end, the kept pass's rest may not be copied yet: its
    // events are read where they come from.
    const AutoEvent* events = forward || !m_Store.CopyPending() ? m_Store.ReplayEvents() : nullptr;
    auto at = [&](std::int32_t index) -> const AutoEvent& {
        return events != nullptr ? events[index] : m_Store.ReplayEventAt(index);
    };
    if (forward) {
        for (; position < m_Store.replayLength && events[position].frame < target; ++position)
            NoteLocateEvent(position, events[position]);
    } else {
        // Back from the end over a stretch the index knows whole: its deciding events are the
        // index's, and only the events before it are walked (each earlier than any of them).
        const CLocateIndex* index = m_Store.ReplayIndex();
        const std::optional<CLocateIndex::Suffix> suffix =
            index != nullptr && position == index->Length() ? index->Covering(target) : std::nullopt;
        if (suffix && suffix->start < position) {
            // These entries may come in another order than the events, so they are noted with the
            // earliest rule: going back, the value before the first passed event is the one that
            // counts.
            for (const auto& [slot, first] : suffix->firsts) NoteLocateSlot(static_cast<std::uint32_t>(slot), first, true);
            for (const std::int32_t other : suffix->others) NoteLocateEvent(other, at(other), true);
            position = suffix->start;
        }
        // The walk runs towards the start, so each call simply replaces the slot's earlier note
        // and the earliest event remains.
        for (; position > 0 && at(position - 1).frame >= target; --position) NoteLocateEvent(position - 1, at(position - 1));
    }
    // Each touched slot is written once, however many events were passed for it.
    for (std::size_t i = 0; i < m_nLocateSlots; ++i) ApplyLocateEvent(at(m_LocateIndex[m_LocateSlots[i]]), forward);
    // Recording continues at the same place as replay. Without this, new moves would be written at
    // an old position and break the frame order.
    m_Run.startBlock = m_Store.recordPosition = position;
    m_Run.currentFrame = target;
    return true;
}

void CEventEngine::NoteLocateEvent(std::int32_t index, const AutoEvent& event, bool earliest) {
    std::uint32_t slot = 0;
    if (const std::int32_t fast = CLocateIndex::StandardSlot(event); fast >= 0) {
        // The standard table's own index, without the lookup (most events are standard ones).
        slot = static_cast<std::uint32_t>(fast);
    } else {
        const std::int16_t* replay = Value(m_Tables.ReplayValues, event.path, event.process, event.control);
        if (replay == nullptr) return;
        const std::int16_t* standard = m_Tables.ReplayValues.standard.data();
        // Standard and extra slots share one number range: a standard slot keeps its table index,
        // and an extra one follows behind at the size of the standard table plus its own index. An
        // event whose address has no slot was already left out above.
        slot =
            static_cast<std::uint32_t>(replay >= standard && replay < standard + m_Tables.ReplayValues.standard.size()
                                           ? replay - standard
                                           : static_cast<std::ptrdiff_t>(m_Tables.ReplayValues.standard.size()) +
                                                 (replay - m_Tables.ReplayValues.extra.data()));
    }
    NoteLocateSlot(slot, index, earliest);
}

// The first note of a slot in this locate adds it to the slot list. Later notes replace the index,
// or with earliest keep the smaller one: 40 followed by 25 leaves 25, and 25 followed by 40 leaves
// 25 as well.
void CEventEngine::NoteLocateSlot(std::uint32_t slot, std::int32_t index, bool earliest) {
    if (m_LocateStamp[slot] != m_nLocateStamp) {
        m_LocateStamp[slot] = m_nLocateStamp;
        m_LocateSlots[m_nLocateSlots++] = slot;
    } else if (earliest && m_LocateIndex[slot] <= index) {
        return;
    }
    m_LocateIndex[slot] = index;
}

// Going forward a slot takes the event's value, going back the value from before the event. Replay
// and recorded are set to the same number, so the next move is compared with the right value.
void CEventEngine::ApplyLocateEvent(const AutoEvent& event, bool forward) {
    std::int16_t* replay = Value(m_Tables.ReplayValues, event.path, event.process, event.control);
    std::uint32_t* changed = Word(m_Tables.Changed, event.path, event.process);
    if (replay == nullptr || changed == nullptr) return;
    std::int16_t value = forward ? event.value : event.previous;
    const std::uint32_t valid = *Word(m_Tables.IssValid, event.path, event.process);
    // A frame 0 event with a valid start value gives that start value in both directions and marks
    // the control as unchanged. In other cases the changed field becomes 1.
    if ((valid >> (2 * event.control) & 1u) != 0 && event.frame == 0) {
        SetField(*changed, event.control, 0);
        value = *Value(m_Tables.IssValues, event.path, event.process, event.control);
    } else {
        SetField(*changed, event.control, 1);
    }
    *replay = value;
    *Value(m_Tables.RecordedValues, event.path, event.process, event.control) = value;
}

// Turns the stored rate code into whole frames per second. Codes 5 and 7 give 29 and 23, and an
// unknown code gives 24.
int CEventEngine::ReadFrameRate() {
    CCurrentUserRegistryObject registry;
    int code = 1;
    int fastForward = 0;
    registry.ReadInt(kTimecodeKey, "BravikTimcodeRate", code, 1);
    registry.ReadInt(kTimecodeKey, "BravikTimecodeFF", fastForward, 0);
    // The second setting overrides the code: any value but 0 leads to case 6, where the rate
    // itself is read from the registry.
    if (fastForward != 0) code = 6;
    switch (code) {
        case 1: return 24;
        case 2: return 25;
        case 3:
        case 4: return 30;
        case 5: return 29;
        case 6: {
            int rate = 24;
            registry.ReadInt(kTimecodeKey, "BravikTimecodeCurrentFramesPerSec", rate, 24);
            return rate;
        }
        case 7: return 23;
        default: return 24;
    }
}

// Queues a glide of a control over a number of frames. False covers a stopped engine, a length of
// 0 or less, a bad path and an empty slot pool; the caller then has to end the writing at once, as
// UpdatePathControlModes does. The path decides which of the pool's lists holds the entry.
bool CEventEngine::QueueTakeover(int path, int process, int control, std::int16_t value, std::int32_t frames) {
    if (!m_Run.running || frames <= 0 || path < 0 || path >= kPaths) return false;
    const int slot = m_Queues.takeoverPool.Take(path % CSlotPool::kLists);
    if (slot == CSlotPool::kEnd) return false;
    m_Queues.takeoverQueue[static_cast<std::size_t>(slot)] = {static_cast<std::int16_t>(path),
                                                              static_cast<std::uint8_t>(process),
                                                              static_cast<std::uint8_t>(control), value, frames, 0};
    return true;
}

bool CEventEngine::QueueDirection(int path, int process, int control, std::int16_t oldValue, std::int16_t newValue) {
    if (!m_Run.running || path < 0 || path >= kPaths) return false;
    const int slot = m_Queues.directionPool.Take(path % CSlotPool::kLists);
    if (slot == CSlotPool::kEnd) return false;
    // 1 means the new value lies above the old one, -1 below, 0 equal. UpdatePathControlModes
    // passes the console as old and replay as new, so the sign tells on which side replay was.
    // FindCrossedSafety depends on this convention.
    const std::int8_t direction = newValue > oldValue ? 1 : newValue < oldValue ? -1 : 0;
    m_Queues.directionQueue[static_cast<std::size_t>(slot)] = {static_cast<std::int16_t>(path),
                                                               static_cast<std::uint8_t>(process),
                                                               static_cast<std::uint8_t>(control), direction};
    return true;
}

// Moves the masked controls of one path and process to mode 0, 1 or 2. First the start state is
// captured or withdrawn, and only then are the mode, touch and marker fields set. With a write
// marker on the partition, mode 2 makes an untouched control ready and lets it write once it is
// touched. An address without a partition or a table word is ignored.
void CEventEngine::UpdatePathControlModes(int mode, int path, int process, std::uint32_t mask,
                                          std::uint32_t continuousMask, bool flag) {
    if (path == -1 || mask == 0) return;
    const int partition = Partition(path);
    std::uint32_t* modeWord = Word(m_Tables.Mode, path, process);
    std::uint32_t* touch = Word(m_Tables.Touch, path, process);
    std::uint32_t* touchNotMode = Word(m_Tables.TouchNotMode, path, process);
    std::uint32_t* issValid = Word(m_Tables.IssValid, path, process);
    std::uint32_t* armed = Word(m_Tables.Armed, path, process);
    std::uint32_t* changed = Word(m_Tables.Changed, path, process);
    if (partition < 0 || modeWord == nullptr || touch == nullptr || touchNotMode == nullptr || issValid == nullptr ||
        armed == nullptr || changed == nullptr)
        return;
    const int controls = IsStandard(process) ? kControlCount[static_cast<std::size_t>(process)] : kExtraControls;
    const auto part = static_cast<std::size_t>(partition);
    // The stored field is not the mode number: mode 0 is stored as 1, mode 1 as 0 and mode 2 as 2.
    // Code that reads the Mode table therefore looks for field 2 when it wants writing controls.
    const int modePattern = mode == 0 ? 1 : mode == 2 ? 2 : 0;
    const int marker = std::min<int>(m_Partitions.writeMarker[part], 2);
    // Either bit of the pair selects the control, so masks with only low bits and masks with full
    // pairs both work.
    auto selected = [&](int control) { return (mask >> (2 * control) & 3u) != 0; };
    auto continuous = [&](int control) { return (continuousMask >> (2 * control) & 3u) != 0; };
    auto value = [&](ValueTable& table, int control) -> std::int16_t& { return *Value(table, path, process, control); };

    // The start state: a control put into a mode keeps its console value as the pass's start.
    if (m_Prefs[kPrefIssOnModeChange] != 0) {
        if (mode != 0) {
            for (int control = 0; control < controls; ++control) {
                // A set high armed bit means the start state was already taken. Capturing again
                // would replace the pass's start by a later console value and count the control
                // twice.
                if (!selected(control) || HighBit(*armed, control)) continue;
                SetField(*armed, control, 3);
                SetBit(*issValid, 2 * control, true);
                ++m_Partitions.IssCount[part];
                m_Partitions.IssPending[part] = true;
                // Replay, recorded and start value all become the console value, so the control
                // counts as unchanged from here and its change mark is cleared further down.
                value(m_Tables.ReplayValues, control) = value(m_Tables.RecordedValues, control) =
                    value(m_Tables.IssValues, control) = value(m_Tables.ConsoleValues, control);
                m_Paths.startChanged[static_cast<std::size_t>(path)] = true;
                SetField(*changed, control, 0);
                if (m_Run.running) PostRecordActive(true);
            }
        } else if (!m_Run.running) {
            // Going back to mode 0 while stopped withdraws the start state and gives its count
            // back. In a running pass this branch is not taken, so a captured start stays valid.
            for (int control = 0; control < controls; ++control) {
                if (!selected(control) || !LowBit(*issValid, control)) continue;
                SetField(*armed, control, 0);
                SetBit(*issValid, 2 * control, false);
                if (m_Partitions.IssCount[part] < 1)
                    TraceText("OOOPS - ISS QUEUE ATTEMPED TO GO BELOW ZERO");
                else
                    --m_Partitions.IssCount[part];
            }
            m_Partitions.IssPending[part] = m_Partitions.IssCount[part] > 0;
        }
    }

    // The marked case of mode 2: a control writes only while it is touched, otherwise it becomes
    // ready. A control that is untouched and already ready keeps its mode and touch bits and gets
    // only the marker.
    if (mode == 2 && marker != 0) {
        for (int control = 0; control < controls; ++control) {
            if (!selected(control)) continue;
            bool leftOut = false;
            const std::int16_t console = value(m_Tables.ConsoleValues, control);
            const std::int16_t replay = value(m_Tables.ReplayValues, control);
            // The control is held right now, so it starts writing at once and its ready bit is
            // cleared. If it was writing a changed value away from replay, the side on which
            // replay lies is queued for FindCrossedSafety.
            if (LowBit(*touch, control)) {
                if (HighBit(*changed, control) && HighBit(*modeWord, control) && console != replay && flag &&
                    continuous(control))
                    QueueDirection(path, process, control, console, replay);
                SetField(*modeWord, control, 2);
                SetBit(*touch, 2 * control + 1, false);
            } else if (!HighBit(*touch, control)) {
                SetBit(*touch, 2 * control + 1, true);
                SetBit(*modeWord, 2 * control, false);
                // The control was writing a changed value. If it differs from replay, it stays in
                // mode field 2 for the takeover: the partition's time for a continuous control, 2
                // frames for a switch. If the values agree already, or no takeover can be queued,
                // writing ends here.
                if (HighBit(*modeWord, control) && HighBit(*changed, control)) {
                    if (console == replay) {
                        SetField(*modeWord, control, 0);
                    } else if (QueueTakeover(path, process, control, console,
                                             continuous(control) ? m_Partitions.takeoverTime[part] : 2)) {
                        SetField(*modeWord, control, 2);
                        // While a takeover is under way the TouchNotMode field keeps its old
                        // content, so the marker is not written for this control.
                        leftOut = true;
                    } else {
                        SetField(*modeWord, control, 0);
                    }
                } else {
                    SetField(*modeWord, control, 0);
                }
            }
            if (!leftOut) SetField(*touchNotMode, control, marker);
        }
        return;
    }
    // The plain case, for the other modes and for a partition without a marker: the field is set
    // directly, and the ready bit is cleared so that an older touch setting does not live on.
    for (int control = 0; control < controls; ++control) {
        if (!selected(control)) continue;
        SetField(*modeWord, control, modePattern);
        SetBit(*touch, 2 * control + 1, false);
        SetField(*touchNotMode, control, marker);
    }
}

// ---- Coalescing ------------------------------------------------------------------------------

struct CEventEngine::TrimPass {
    int process = 0;
    bool withRamps = false;
    std::vector<int> paths;  // selected, in path order
    std::vector<bool> pending;
    std::vector<int> pendingList;
    // The trim window, on the timeline.
    std::int32_t punchIn = 0, punchOut = 0, rampInLength = 0, rampOutLength = 0;
    // Derived once per pass. The start can be below 0 and the end beyond kLastFrame, because each
    // input is limited on its own but their difference and sum are not. EmitRamps deals with both
    // cases.
    std::int32_t rampInStart = 0, rampOutEnd = 0;
    // The progress of one ramp: step is the distance of the next frame from the ramp's start, and
    // last is the frame most recently written, kept so that the same frame is not written twice.
    struct Ramp {
        bool done = false;
        std::int32_t step = 1;
        std::int32_t last = -1;
    } rampIn, rampOut;
};

// An empty buffer gives the smallest integer, so taking the maximum with a planned frame leaves
// that frame as it is.
std::int32_t CEventEngine::LastFrame(Buffer buffer, std::int32_t count) {
    return count > 0 ? Events(buffer)[count - 1].frame : std::numeric_limits<std::int32_t>::min();
}

// Appends to the record buffer and keeps the event whole, including its kind and previous value,
// whereas AppendEvent builds a new one.
bool CEventEngine::AppendCopy(std::int32_t& count, const AutoEvent& event) {
    if (count < 0 || count > m_Store.Capacity() || !GrowForAppend(count)) {
        NoteLostEvent();
        return false;
    }
    m_Store.RecordBuffer()[count++] = event;
    return true;
}

// Gives the level with the trim worked in for one frame. Without ramps the replayed trim is added;
// with ramps the trim is the console's and counts fully from punchIn up to, but not including,
// punchOut. The sums are 64-bit, so multiplying the trim by a frame distance does not overflow.
std::int16_t CEventEngine::TrimValue(const TrimPass& pass, int path, std::int32_t frame) {
    const std::int64_t level = *Value(m_Tables.ReplayValues, path, pass.process, 0);
    if (!pass.withRamps) return ClampGeneral(level + *Value(m_Tables.ReplayValues, path, pass.process, 1));
    const std::int64_t trim = *Value(m_Tables.ConsoleValues, path, pass.process, 1);
    std::int64_t value = level;
    // This test comes before the ramp test, so the punchIn frame has the full trim. In a ramp in
    // from 100 to 140 with trim 200, frame 120 adds 200 * 20 / 40 = 100. In a ramp out from 300
    // over 50 frames, frame 310 still has 200 - 200 * 10 / 50 = 160.
    if (frame >= pass.punchIn && frame < pass.punchOut) {
        value = level + trim;
    } else if (frame >= pass.rampInStart && frame <= pass.punchIn) {
        // The ramp's share is the frame's place in it, so its last frame never overshoots.
        value = pass.rampInLength == 0 ? level + trim
                                       : level + trim * (frame - pass.rampInStart) / pass.rampInLength;
    } else if (frame >= pass.punchOut && frame <= pass.rampOutEnd) {
        value = pass.rampOutLength == 0 ? level
                                        : level + trim - trim * (frame - pass.punchOut) / pass.rampOutLength;
    }
    return ClampGeneral(value);
}

// Writes the combined level of each waiting path once. Slot 4 of the replay table serves as
// scratch memory for the level last written, so an unchanged result adds no event.
bool CEventEngine::EmitTrim(TrimPass& pass, std::int32_t& count, std::int32_t frame) {
    for (const int path : pass.pendingList) {
        pass.pending[static_cast<std::size_t>(path)] = false;
        std::int16_t& last = *Value(m_Tables.ReplayValues, path, pass.process, 4);
        if (!AppendIfDifferent(Buffer::Record, count, frame, path, pass.process, 0, last, TrimValue(pass, path, frame)))
            return false;
    }
    pass.pendingList.clear();
    return true;
}

// Writes the ramp steps that are due before the next input event, or all the remaining ones once
// the input has ended. Steps lie 1, 5, 9 and so on behind the start, and the last is pulled in to
// the ramp's end: a ramp in from 100 to 110 writes at 101, 105, 109 and 110. False means an event
// was lost.
bool CEventEngine::EmitRamps(TrimPass& pass, std::int32_t& count, std::int32_t before, bool inputEnded) {
    for (;;) {
        const std::int64_t inFrame = pass.rampIn.done ? std::numeric_limits<std::int64_t>::max()
                                                      : std::min<std::int64_t>(pass.punchIn, std::int64_t{pass.rampInStart} + pass.rampIn.step);
        const std::int64_t outFrame = pass.rampOut.done ? std::numeric_limits<std::int64_t>::max()
                                                        : std::min<std::int64_t>(pass.rampOutEnd, std::int64_t{pass.punchOut} + pass.rampOut.step);
        if (!pass.rampOut.done && outFrame > kLastFrame) {
            pass.rampOut.done = true;  // the timeline ends before the ramp does
            continue;
        }
        // The earlier of the two ramps goes first, which keeps the output in frame order even
        // where they overlap. A finished ramp reports the largest number, so the loop ends when
        // both are done.
        const bool rampIn = inFrame <= outFrame;
        const std::int64_t next = rampIn ? inFrame : outFrame;
        if (next == std::numeric_limits<std::int64_t>::max()) return true;
        // Ramp frames go out in frame order with the input: none before an input event due earlier.
        if (!inputEnded && next >= before) return true;
        const auto frame = static_cast<std::int32_t>(next);
        TrimPass::Ramp& ramp = rampIn ? pass.rampIn : pass.rampOut;
        // A ramp that would begin before the timeline is stepped through without writing until its
        // frame is above 0.
        if (frame != ramp.last && (!rampIn || frame > 0)) {
            for (const int path : pass.paths) {
                std::int16_t& last = *Value(m_Tables.ReplayValues, path, pass.process, 4);
                if (!AppendIfDifferent(Buffer::Record, count, frame, path, pass.process, 0, last,
                                       TrimValue(pass, path, frame)))
                    return false;
            }
            ramp.last = frame;
        }
        ramp.step += 4;
        if (frame >= (rampIn ? pass.punchIn : pass.rampOutEnd)) ramp.done = true;
    }
}

// Makes the record buffer's content the new replay pass and rewinds to its start. The record
// buffer served as workspace, so its length goes back to 0, and both record flags are raised
// because the mix now differs from the kept one.
void CEventEngine::FinishCoalesce(std::int32_t outCount) {
    std::copy_n(m_Store.RecordBuffer(), outCount, m_Store.ReplayBuffer());
    m_Store.replayLength = outCount;
    m_Store.recordLength = 0;
    m_Store.recordPosition = m_Store.replayPosition = 0;
    m_Run.currentFrame = 0;
    m_Run.fastSaveStart = 0;
    PostRecordActive(true);
    PostRecordActiveAfterKeep(true);
}

// Folds the trim control into the level control. Each selected process gets a full walk, and its
// result is the input of the next process. If an event is lost the method returns false, and
// processes finished before that stay folded. Bit n of a path's mask selects process n.
bool CEventEngine::CoalesceTrim(std::span<const std::uint32_t, kPaths> pathMasks, std::uint32_t processMask,
                                bool& withRamps, std::int32_t firstEvents) {
    if (m_Run.running) return false;
    for (int process = 0; process < kProcesses; ++process) {
        if ((processMask >> process & 1u) == 0) continue;
        TraceValue("Coalescing ;", process);
        TrimPass pass;
        pass.process = process;
        pass.withRamps = withRamps;
        pass.pending.assign(kPaths, false);
        for (int path = 0; path < kPaths; ++path)
            if ((pathMasks[static_cast<std::size_t>(path)] >> process & 1u) != 0) pass.paths.push_back(path);
        pass.punchIn = OnTimeline(m_Trim.punchIn);
        pass.punchOut = OnTimeline(m_Trim.punchOut);
        pass.rampInLength = OnTimeline(m_Trim.rampInLength);
        pass.rampOutLength = OnTimeline(m_Trim.rampOutLength);
        pass.rampInStart = pass.punchIn - pass.rampInLength;
        pass.rampOutEnd = pass.punchOut + pass.rampOutLength;
        pass.rampOut.done = pass.rampOutEnd == kLastFrame;

        const std::int32_t inLength = ClampedLength(Buffer::Replay, m_Store.replayLength);
        std::int32_t index = 0;
        ResetReplayValues(std::clamp(firstEvents, 0, inLength), m_Store.ReplayBuffer(), index);
        // With ramps the console's trim takes the place of the recorded one, so the replayed and
        // the start trim go to the default first. Slot 4 starts at the level default, the value
        // that holds before the first event.
        if (withRamps) {
            for (const int path : pass.paths) {
                *Value(m_Tables.ReplayValues, path, process, 1) = *Value(m_Tables.IssValues, path, process, 1) =
                    ControlDefault(process, 1);
                *Value(m_Tables.ReplayValues, path, process, 4) = ControlDefault(process, 0);
            }
        }
        auto selected = [&](int path) {
            return path >= 0 && path < kPaths && (pathMasks[static_cast<std::size_t>(path)] >> process & 1u) != 0;
        };
        std::int32_t outCount = 0;
        for (std::int32_t i = 0; i < inLength; ++i) {
            // Copied out, because the appends below can grow the store while the event is still in
            // use.
            const AutoEvent event = m_Store.ReplayBuffer()[i];
            if (withRamps && !EmitRamps(pass, outCount, event.frame, false)) return false;
            // Level and trim events of the selected paths are taken out of the stream and only
            // update the tables. EmitTrim writes one level event in their place; other events pass
            // through unchanged.
            if (selected(event.path) && event.process == process && event.control <= 1) {
                if (!(withRamps && event.control == 1))
                    *Value(m_Tables.ReplayValues, event.path, process, event.control) = event.value;
                // The flag keeps a path in the list once, even when its level and its trim both
                // move in the same frame.
                if (!pass.pending[static_cast<std::size_t>(event.path)]) {
                    pass.pending[static_cast<std::size_t>(event.path)] = true;
                    pass.pendingList.push_back(event.path);
                }
            } else if (!AppendCopy(outCount, event)) {
                return false;
            }
            // Output waits for the last event of a frame. A level of 100 and a trim of 20 on the
            // same frame thus become one event of 120 and not two.
            if ((i + 1 == inLength || m_Store.ReplayBuffer()[i + 1].frame > event.frame) &&
                !EmitTrim(pass, outCount, event.frame))
                return false;
        }
        if (withRamps && !EmitRamps(pass, outCount, 0, true)) return false;
        FinishCoalesce(outCount);
        for (const int path : pass.paths) {
            std::int16_t& level = *Value(m_Tables.ConsoleValues, path, process, 0);
            std::int16_t& trim = *Value(m_Tables.ConsoleValues, path, process, 1);
            // The console gets the same treatment as the events: the trim moves into the level and
            // then returns to 0, so their sum stays the same within the value range.
            level = ClampGeneral(std::int64_t{level} + trim);
            trim = 0;
        }
    }
    ResetWorkingValues(false, true);
    m_Run.coalesceDone = true;
    withRamps = false;
    return true;
}

// Works a master fader's moves into the faders of its gang. A fader number is the path plus
// kFaderPaths times the process, and the two small functions reverse that. With keepMaster false
// the master's own events disappear from the pass. A running engine, a bad master number or a lost
// event gives false.
bool CEventEngine::CoalesceGang(int master, std::span<const int> members, bool keepMaster, std::int32_t firstEvents) {
    if (m_Run.running || master < 0 || master >= kFaderNumbers) return false;
    auto pathOf = [](int fader) { return fader % kFaderPaths; };
    auto processOf = [](int fader) { return fader / kFaderPaths; };
    std::vector<int> gang;
    m_Trim.gangFader.fill(false);
    // The master is marked before the members are read, so it is skipped if it also appears among
    // them. The same flag drops repeated members, and bad numbers are ignored.
    m_Trim.gangFader[static_cast<std::size_t>(master)] = true;
    for (const int member : members) {
        if (member < 0 || member >= kFaderNumbers || m_Trim.gangFader[static_cast<std::size_t>(member)]) continue;
        m_Trim.gangFader[static_cast<std::size_t>(member)] = true;
        gang.push_back(member);
    }
    const int masterPath = pathOf(master);
    const int masterProcess = processOf(master);

    const std::int32_t inLength = ClampedLength(Buffer::Replay, m_Store.replayLength);
    std::int32_t index = 0;
    ResetReplayValues(std::clamp(firstEvents, 0, inLength), m_Store.ReplayBuffer(), index);
    if (LowBit(*Word(m_Tables.Armed, masterPath, masterProcess), 2))
        for (const int member : gang) SetField(*Word(m_Tables.Armed, pathOf(member), processOf(member)), 2, 3);

    std::int32_t outCount = 0;
    if (!keepMaster) {
        // Starting from the default level makes the value 0 count as different, so the master gets
        // exactly one event at frame 0.
        std::int16_t last = ControlDefault(masterProcess, 0);
        if (!AppendIfDifferent(Buffer::Record, outCount, 0, masterPath, masterProcess, 0, last, 0)) return false;
        *Value(m_Tables.IssValues, masterPath, masterProcess, 6) = 0;
        m_Paths.startChanged[static_cast<std::size_t>(masterPath)] = true;
        m_Run.faderOffsetRefresh = true;
    }
    // Slots 4 and 5 are used as memory for the level and the on state last written. They start
    // from the replayed state, so a member whose result does not change gets no event.
    for (int path = 0; path < kPaths; ++path)
        for (int process = 0; process < 2; ++process) {
            *Value(m_Tables.ReplayValues, path, process, 4) = *Value(m_Tables.ReplayValues, path, process, 0);
            *Value(m_Tables.ReplayValues, path, process, 5) = *Value(m_Tables.ReplayValues, path, process, 2);
        }

    std::vector<bool> pending(kFaderNumbers, false);
    std::vector<int> pendingList;
    std::int32_t lastFlush = 0;
    auto flush = [&]() {
        for (const int member : pendingList) {
            pending[static_cast<std::size_t>(member)] = false;
            const int path = pathOf(member);
            const int process = processOf(member);
            // A member's level is its own replay level less the master's console control 6 plus
            // the master's replay level: 100 - 50 + (-200) gives -150. The result is then held
            // within the level range.
            const std::int16_t level = ClampLevel(std::int64_t{*Value(m_Tables.ReplayValues, path, process, 0)} -
                                                  *Value(m_Tables.ConsoleValues, masterPath, masterProcess, 6) +
                                                  *Value(m_Tables.ReplayValues, masterPath, masterProcess, 0));
            const std::int16_t on = *Value(m_Tables.ReplayValues, masterPath, masterProcess, 2) != 0 &&
                                    *Value(m_Tables.ReplayValues, path, process, 2) != 0;
            // Spread over a timecode frame's four engine frames, never before what is written.
            std::int32_t frame = lastFlush == 0 ? 0 : lastFlush + member % 4;
            // With the last flush at 40, member 7 goes to 40 + 7 % 4 = 43. If the record buffer
            // already ends at 45, the event moves to 45 so that the frame order holds.
            frame = std::max(frame, LastFrame(Buffer::Record, outCount));
            if (!AppendIfDifferent(Buffer::Record, outCount, frame, path, process, 0,
                                   *Value(m_Tables.ReplayValues, path, process, 4), level) ||
                !AppendIfDifferent(Buffer::Record, outCount, frame, path, process, 2,
                                   *Value(m_Tables.ReplayValues, path, process, 5), on))
                return false;
        }
        pendingList.clear();
        return true;
    };
    for (std::int32_t i = 0; i < inLength; ++i) {
        const AutoEvent event = m_Store.ReplayBuffer()[i];
        // The flush runs before the current event is applied, so it writes the state of the events
        // before it. After a flush at 40, events at 41 and 43 are only collected, and one at 44
        // triggers the next flush.
        if (lastFlush == 0 || std::int64_t{event.frame} >= std::int64_t{lastFlush} + 4) {
            if (!flush()) return false;
            lastFlush = event.frame;
        }
        const int fader = event.path >= 0 && event.path < kFaderPaths && event.process < 2
                              ? event.path + kFaderPaths * event.process
                              : -1;
        if (fader < 0 || !m_Trim.gangFader[static_cast<std::size_t>(fader)] ||
            (event.control != 0 && event.control != 2)) {
            if (!AppendCopy(outCount, event)) return false;
            continue;
        }
        std::uint32_t& armed = *Word(m_Tables.Armed, event.path, event.process);
        std::int16_t value = event.value;
        // The first level event of a fader that is not armed takes the console level in place of
        // its own value. Arming controls 0 and 1 here makes the following events count with their
        // own values.
        if (event.control == 0 && !LowBit(armed, 0)) {
            SetField(armed, 0, 3);
            SetField(armed, 1, 3);
            value = *Value(m_Tables.ConsoleValues, event.path, event.process, 0);
        }
        *Value(m_Tables.ReplayValues, event.path, event.process, event.control) = value;
        for (const int member : gang)
            if (!pending[static_cast<std::size_t>(member)]) {
                pending[static_cast<std::size_t>(member)] = true;
                pendingList.push_back(member);
            }
        // Only the master's events can survive, and only with keepMaster. A member's original
        // level and on events are replaced by the combined ones from the flush.
        if (fader == master && keepMaster && !AppendCopy(outCount, event)) return false;
    }
    // The loop flushes only when another event comes, so the changes of the last events would be
    // missing without this call.
    if (!flush()) return false;
    FinishCoalesce(outCount);
    return true;
}

// ---- Diagnostics -----------------------------------------------------------------------------

std::filesystem::path CEventEngine::AutoDebugPath() const {
    return m_AutoDebugPath.empty() ? platform::SuiteRoot::mapPath("C:\\Bravik\\AutoDebug.txt") : m_AutoDebugPath;
}

// True means that errors were found, and it is also the answer while the engine runs, when no
// check takes place. Lines go to the status trace even if the debug file cannot be opened.
bool CEventEngine::CheckBuffer(bool replay) const {
    if (m_Run.running) return true;
    std::ofstream file(AutoDebugPath(), std::ios::app);
    auto write = [&](const std::string& line) {
        if (file.is_open()) file << line;
        StatusTrace("%s", line.c_str());
    };
    write(replay ? "Checking replay Buffer\n" : "Checking RECORD Buffer\n");
    const Buffer buffer = replay ? Buffer::Replay : Buffer::Record;
    const std::int32_t length = ClampedLength(buffer, replay ? m_Store.replayLength : m_Store.recordLength);
    const AutoEvent* events = Events(buffer);
    // The walk starts from the first event's frame, so a second event before it is seen too.
    std::int32_t last = length > 0 ? std::max(events[0].frame, 0) : 0;
    bool error = false;
    for (std::int32_t i = 1; i < length; ++i) {
        // The comparison value moves only forward, so an event is measured against the highest
        // frame so far. With frames 10, 20, 15 and 18, both 15 and 18 are reported. Equal frames
        // are in order.
        if (events[i].frame >= last) {
            last = events[i].frame;
            continue;
        }
        const AutoEvent& before = events[i - 1];
        write(fmt::sprintf("****************Error on Event:%d * Last TC:%d * Current TC:%d * PPC: %d %d %d\n", i, last,
                           events[i].frame, before.path, before.process, before.control));
        // The message is shown for the first error only, while each error gets its own line in the
        // file.
        if (!error && m_ShowStatus) m_ShowStatus("Warning TC Errors...", 3500);
        error = true;
    }
    if (!error && length >= 2 && file.is_open()) {
        file << "No Errors\n";
        StatusTrace("No Errors\n");
    }
    return error;
}

// Appends the positions and the events around the replay position to the debug file. The result
// tells only whether the file was open; the status trace receives the same lines either way.
bool CEventEngine::WriteAutoDebug(int what) const {
    std::ofstream file(AutoDebugPath(), std::ios::app);
    auto write = [&](const std::string& line) {
        if (file.is_open()) file << line;
        StatusTrace("%s", line.c_str());
    };
    static constexpr const char* kHeadings[] = {"Start\n", "Stop\n", "Before Do Stopping\n", "After Do Stopping\n"};
    write(what >= 0 && what < 4 ? kHeadings[what] : "Error\n");
    write(fmt::sprintf("Record_pos: %d record_len: %d\n", m_Store.recordPosition, m_Store.recordLength));
    write(fmt::sprintf("Replay_pos: %d replay_len: %d\n", m_Store.replayPosition, m_Store.replayLength));
    write(fmt::sprintf("start block: %d frame: %d\n", m_Run.startBlock, m_Run.currentFrame));
    write(fmt::sprintf("Fast save: %d ", m_Run.fastSaveStart));
    const std::int32_t length = ClampedLength(Buffer::Replay, m_Store.replayLength);
    static constexpr const char* kNames[] = {"Replay Pos Last Event", "Replay Pos  Event", "Replay Pos Next Event"};
    for (int k = 0; k < 3; ++k) {
        // The three rounds look at the event before the position, at it and after it. At position
        // 0 the first index is -1, which the range test turns into a line without an event.
        const std::int64_t index = std::int64_t{m_Store.replayPosition} - 1 + k;
        if (index < 0 || index >= length) {
            // No event there: before the first or after the last.
            write(fmt::sprintf("%s:%d * none\n", kNames[k], index));
            continue;
        }
        const AutoEvent& event = m_Store.ReplayBuffer()[index];
        write(fmt::sprintf("%s:%d * TC:%d * PPC: %d %d %d\n", kNames[k], index, event.frame, event.path,
                           event.process, event.control));
    }
    return file.is_open();
}

// ---- The PC client ---------------------------------------------------------------------------

bool CEventEngine::SendSurroundGroups() {
    if (m_PcHandles.surround == 0 || !m_PcSender.HasClient()) return false;
    // Each name has one byte more than its maximum length, and the buffer starts as zeros, so a
    // name of full length is still followed by a zero.
    std::vector<std::uint8_t> names(static_cast<std::size_t>(kSurroundGroups) * (kSurroundNameLength + 1), 0);
    std::vector<std::uint8_t> assignments(static_cast<std::size_t>(kSurroundGroups) * 2);
    int used = 0;
    for (int group = 0; group < kSurroundGroups; ++group) {
        const auto& name = m_Surround.names[static_cast<std::size_t>(group)];
        std::copy(name.begin(), name.end(), names.begin() + group * (kSurroundNameLength + 1));
        const auto assignment = static_cast<std::uint16_t>(m_Surround.assignments[static_cast<std::size_t>(group)]);
        // The 16-bit assignment goes out with its low byte first: 0x0102 is sent as 02 01. A
        // negative assignment means the group is not counted as used, and -1 travels as FF FF.
        assignments[static_cast<std::size_t>(2 * group)] = static_cast<std::uint8_t>(assignment & 0xFF);
        assignments[static_cast<std::size_t>(2 * group + 1)] = static_cast<std::uint8_t>(assignment >> 8);
        if (m_Surround.assignments[static_cast<std::size_t>(group)] >= 0) ++used;
    }
    m_PcSender.Send(TopcTag::acs_set_surround_config,
                    {m_PcHandles.surround, std::span<const std::uint8_t>(names),
                     std::span<const std::uint8_t>(m_Surround.settings), std::span<const std::uint8_t>(assignments)});
    TraceValue("Sent surround groups;", used);
    return true;
}

}  // namespace korvane

namespace korvane {

// Installs a path map. Counts and lengths are cut to the table sizes, and paths beyond a short
// allocation list count as not allocated. With reset the controls also lose their arming, touch
// and end marks; the value tables and the events stay as they are.
void CEventEngine::SetPaths(std::int32_t count, std::span<const std::uint8_t> allocated, const PathMap& map,
                            std::span<const std::uint8_t> descriptions, bool reset) {
    m_Paths.pathCount = std::clamp(count, 0, kPaths);
    m_Paths.pathAllocated.fill(0);
    std::copy_n(allocated.begin(), std::min<std::size_t>(allocated.size(), kPaths), m_Paths.pathAllocated.begin());
    m_Paths.pathMap = map;
    m_Paths.pathDescriptions.fill(0);
    // The copy is skipped for an empty span, whose data pointer may be null, which memcpy does not
    // allow even for a length of 0.
    if (!descriptions.empty())
        std::memcpy(m_Paths.pathDescriptions.data(), descriptions.data(),
                    std::min(descriptions.size(), sizeof(std::int32_t) * m_Paths.pathDescriptions.size()));
    if (reset) {
        for (WordTable* words : {&m_Tables.Armed, &m_Tables.Touch, &m_Tables.TouchNotMode, &m_Tables.Ends})
            *words = WordTable{};
        // 0x15555 sets the low bit for nine controls, which is mode field 1 and so mode 0 for each
        // of them. A cleared word would mean mode 1.
        m_Tables.Mode.standard.fill(0x15555);
        m_Tables.Mode.extra.fill(0x15555);
    }
    m_Partitions.toEndPresent.fill(false);
    const std::int64_t base = map.ExtraBase(true);
    // A base outside the process byte (or inside the standard processes) leaves no extra process.
    const bool usable = base > kProcesses - 1 && base <= 255;
    m_Paths.extraBase = usable ? static_cast<std::int32_t>(base) : 6;
    // Process numbers travel in a byte, so the count is cut to stay within 255: a base of 250 with
    // 10 processes leaves 6, numbered 250 to 255.
    m_Paths.extraCount = usable ? std::clamp<std::int32_t>(map.ExtraCount(), 0, 256 - m_Paths.extraBase) : 0;
    m_Paths.extraPresentMask = m_Paths.extraCount > 0 ? 255 : 0;
    // Comes last, so that a rebuild that reads the paths or the extra processes finds the finished
    // map.
    if (m_pTftMeters != nullptr) m_pTftMeters->Rebuild();
}

// Sets up a fixed map for work without a console: 64 allocated paths, the first 32 in section 0
// and the other 32 in the kPpcSection section. The sections between them are empty. Description
// words not set in the loop stay at -1.
void CEventEngine::SetOfflinePaths() {
    constexpr int kOfflinePaths = 64;
    std::array<std::uint8_t, kOfflinePaths> allocated;
    allocated.fill(1);
    PathMap map;
    map.sections[0] = {0, 32};
    for (int n = 1; n < PathMap::kPpcSection; ++n) map.sections[static_cast<std::size_t>(n)] = {32, 0};
    map.sections[PathMap::kPpcSection] = {32, 32};
    std::array<std::int32_t, kOfflinePaths * kDescriptionWords> words;
    words.fill(-1);
    for (int path = 0; path < kOfflinePaths; ++path) {
        words[static_cast<std::size_t>(path * kDescriptionWords)] = path < 32 ? 35 : path < 48 ? 44 : 45;
        words[static_cast<std::size_t>(path * kDescriptionWords + 1)] = 0;
    }
    SetPaths(kOfflinePaths, allocated,
             map, std::span(reinterpret_cast<const std::uint8_t*>(words.data()), sizeof words), true);
}

}  // namespace korvane

namespace korvane {

// ---- Mix clear, start state and new automation -----------------------------------------------

void CEventEngine::ResetWorkingValues(bool fromReplay, bool clear) {
    ++m_Counts.workingValueResets;
    if (clear) {
        FillDefaults(m_Tables.RangeSnapshot);
        FillDefaults(m_Tables.ReplayValues);
        FillDefaults(m_Tables.RecordedValues);
    }
    m_Tables.Changed = WordTable{};
    if (fromReplay) {
        m_Tables.ConsoleValues = m_Tables.ReplayValues;
    } else {
        for (int path = 0; path < kPaths; ++path) {
            if (!IsAllocated(path)) continue;
            for (int process = 0; process < kProcesses; ++process) {
                std::uint32_t& changed = *Word(m_Tables.Changed, path, process);
                for (int control = 0; control < kSlots; ++control)
                    if (*Value(m_Tables.ConsoleValues, path, process, control) !=
                        *Value(m_Tables.ReplayValues, path, process, control))
                        SetField(changed, control, 1);
            }
            for (int k = 0; k < m_Paths.extraCount; ++k) {
                const int entry = path + k;
                // An extra entry is the path plus the process offset, so for the highest paths it
                // can pass the end of the table.
                if (entry >= kPaths) break;
                std::uint32_t& changed = m_Tables.Changed.extra[static_cast<std::size_t>(entry)];
                for (int control = 0; control < kExtraControls; ++control) {
                    const auto slot = static_cast<std::size_t>(entry * kExtraControls + control);
                    if (m_Tables.ConsoleValues.extra[slot] != m_Tables.ReplayValues.extra[slot])
                        SetField(changed, control, 1);
                }
            }
        }
    }
    // After a clear the replay table holds the state from before the first event, so position and
    // frame must go back to the start to match it.
    if (clear) {
        m_Store.replayPosition = 0;
        m_Run.currentFrame = 0;
    }
}

// Takes the console as the new start state. Only paths with a difference are copied and flagged in
// startChanged, so a path that already agrees causes no further work. The valid marks of the start
// values are not touched here.
void CEventEngine::SyncStartState() {
    constexpr std::size_t kPerPath = static_cast<std::size_t>(kProcesses) * kSlots;
    for (int path = 0; path < std::clamp(m_Paths.pathCount, 0, kPaths); ++path) {
        const auto p = static_cast<std::size_t>(path);
        auto start = m_Tables.IssValues.standard.begin() + static_cast<std::ptrdiff_t>(p * kPerPath);
        auto console = m_Tables.ConsoleValues.standard.begin() + static_cast<std::ptrdiff_t>(p * kPerPath);
        auto extraStart = m_Tables.IssValues.extra.begin() + static_cast<std::ptrdiff_t>(p * kExtraControls);
        auto extraConsole = m_Tables.ConsoleValues.extra.begin() + static_cast<std::ptrdiff_t>(p * kExtraControls);
        if (std::equal(start, start + kPerPath, console) && std::equal(extraStart, extraStart + kExtraControls, extraConsole))
            continue;
        std::copy_n(console, kPerPath, start);
        std::copy_n(extraConsole, kExtraControls, extraStart);
        m_Paths.startChanged[p] = true;
    }
}

void CEventEngine::BuildPathList() {
    m_Paths.pathList.clear();
    m_Paths.pathListed.fill(false);
    for (int section = 0; section < PathMap::kSections; ++section) {
        // Sections 6 to 10 do not add paths by themselves; a path of theirs is listed only if
        // another section covers it too.
        if (section >= 6 && section <= 10) continue;
        const MapSection& range = m_Paths.pathMap.sections[static_cast<std::size_t>(section)];
        const std::int64_t first = std::max<std::int64_t>(range.start, 0);
        // Start and count are added in 64 bits and then cut to the table size, so a large count
        // from the map cannot wrap round. A negative count is treated as empty.
        const std::int64_t end = std::min<std::int64_t>(std::int64_t{range.start} + std::max(range.count, 0), kPaths);
        for (std::int64_t path = first; path < end; ++path)
            if (IsAllocated(static_cast<int>(path))) ListPath(static_cast<int>(path));
    }
}

// Writes a frame 0 event for each selected control whose value is not its default, with the
// default as the previous value. The mask is compared with the control's mode field: 3 takes any
// field but 0, and 2 only writing controls. After a lost event it carries on with the rest and
// returns false at the end.
bool CEventEngine::EmitStartDifferences(Buffer buffer, std::int32_t& count, int path, int process,
                                        std::span<const std::int16_t> values, std::span<const std::int16_t> defaults,
                                        int controlCount, std::uint32_t modeWord, std::uint32_t fieldMask) {
    const int controls = std::min<int>({controlCount, static_cast<int>(values.size()), static_cast<int>(defaults.size())});
    bool allWritten = true;
    for (int control = 0; control < controls; ++control) {
        const auto c = static_cast<std::size_t>(control);
        if ((static_cast<std::uint32_t>(Field(modeWord, control)) & fieldMask) == 0 || values[c] == defaults[c]) continue;
        std::int16_t previous = defaults[c];
        m_Run.currentFrame = 0;
        // The store grows before the event is written; only at its cap is the event lost.
        if (!AppendEvent(buffer, count, previous, values[c], path, process, control, 0)) allWritten = false;
    }
    return allWritten;
}

// For each control with a mark in Ends, writes the snapshot value at safetyNetEnd if replay holds
// a different one there. The caller must have filled RangeSnapshot and ReplayValues before. Lost
// events do not stop the loop and show in the result.
bool CEventEngine::WriteEnds(std::int32_t& count, bool setConsole) {
    ++m_Counts.writeEndsCalls;
    bool allWritten = true;
    for (int path = 0; path < kPaths; ++path) {
        if (!IsAllocated(path)) continue;
        for (int process = 0; process < m_Paths.extraBase + m_Paths.extraCount; ++process) {
            if (process >= kProcesses && process < m_Paths.extraBase) continue;
            const std::uint32_t* ends = Word(m_Tables.Ends, path, process);
            std::uint32_t* changed = Word(m_Tables.Changed, path, process);
            if (ends == nullptr || changed == nullptr || *ends == 0) continue;
            const int controls = IsStandard(process) ? kControlCount[static_cast<std::size_t>(process)] : kExtraControls;
            for (int control = 0; control < controls; ++control) {
                if (Field(*ends, control) == 0) continue;
                const std::int16_t snapshot = *Value(m_Tables.RangeSnapshot, path, process, control);
                // A copy, because the append sets its argument to the new value and the replay
                // table has to keep its own.
                std::int16_t current = *Value(m_Tables.ReplayValues, path, process, control);
                if (snapshot == current) continue;
                if (!WriteValueEvent(Buffer::Record, current, snapshot, path, process, control,
                                     m_Partitions.safetyNetEnd, count, *changed, setConsole))
                    allWritten = false;
            }
        }
    }
    return allWritten;
}

// Removes the events of writing controls, from the whole mix with 0 and -1 or from a range, where
// an end of -1 stands for kLastFrame. The new pass is put together in the record buffer and copied
// over replay only at the end, so a full store leaves the replay events as they were.
bool CEventEngine::AutoClear(std::int32_t fromFrame, std::int32_t toFrame,
                             const std::array<bool, kPartitions>& partitionSelected) {
    ++m_Counts.autoClearCalls;
    const bool wholeMix = fromFrame == 0 && toFrame == -1;
    if (!wholeMix) {
        if (toFrame == -1) toFrame = kLastFrame;
        if (fromFrame >= toFrame) return false;
    }
    const std::int32_t inLength = ClampedLength(Buffer::Replay, m_Store.replayLength);
    // The writing controls as they stand before the clear changes their modes.
    const WordTable modes = m_Tables.Mode;
    auto writing = [&](const AutoEvent& event) {
        const std::uint32_t* word = Word(modes, event.path, event.process);
        return word != nullptr && event.control < 9 && Field(*word, event.control) == 2;
    };
    std::int32_t count = 0;
    std::int32_t fromIndex = 0, toIndex = 0;
    const int paths = std::clamp(m_Paths.pathCount, 0, kPaths);
    auto processes = [&](int path, auto&& each) {
        for (int process = 0; process < m_Paths.extraBase + m_Paths.extraCount; ++process) {
            if (process >= kProcesses && process < m_Paths.extraBase) continue;
            std::uint32_t* word = Word(m_Tables.Mode, path, process);
            if (word != nullptr && *word != 0) each(process, *word);
        }
    };
    if (wholeMix) {
        TraceText("auto clear full mix");
        BuildRangeState(0, -1, Buffer::Replay, inLength, fromIndex, toIndex, m_Tables.RangeSnapshot);
        for (int path = 0; path < paths; ++path) {
            const int partition = Partition(path);
            if (partition < 0 || !partitionSelected[static_cast<std::size_t>(partition)]) continue;
            bool fits = true;
            processes(path, [&](int process, std::uint32_t word) {
                std::array<std::int16_t, kSlots> values{}, defaults{};
                const int controls = IsStandard(process) ? kControlCount[static_cast<std::size_t>(process)] : kExtraControls;
                for (int control = 0; control < controls; ++control) {
                    values[static_cast<std::size_t>(control)] = *Value(m_Tables.ConsoleValues, path, process, control);
                    defaults[static_cast<std::size_t>(control)] = ControlDefault(process, control);
                }
                fits = EmitStartDifferences(Buffer::Record, count, path, process, values, defaults, controls, word, 3) && fits;
            });
            if (!fits) return false;
        }
        for (std::int32_t i = 0; i < inLength; ++i) {
            const AutoEvent event = m_Store.ReplayBuffer()[i];
            if (event.value == event.previous) continue;
            const int partition = Partition(event.path);
            // An event is dropped only if its control is writing and its partition is both
            // selected and not record safe. Each other event that changes a value is kept.
            if (partition >= 0 && writing(event) && partitionSelected[static_cast<std::size_t>(partition)] &&
                !m_Partitions.recordSafe[static_cast<std::size_t>(partition)])
                continue;
            if (!AppendCopy(count, event)) return false;
        }
    } else {
        // Both limits are one frame lower because BuildRangeState includes the frames it is given.
        // For a range from 100 to 200 the snapshot holds the state after frame 99, and fromIndex
        // is the first event at 100 or later.
        BuildRangeState(fromFrame - 1, toFrame - 1, Buffer::Replay, inLength, fromIndex, toIndex,
                        m_Tables.RangeSnapshot);
        for (std::int32_t i = 0; i < fromIndex; ++i)
            if (!AppendCopy(count, m_Store.ReplayBuffer()[i])) return false;
        for (int path = 0; path < paths; ++path) {
            bool fits = true;
            processes(path, [&](int process, std::uint32_t& word) {
                std::uint32_t& touch = *Word(m_Tables.Touch, path, process);
                const int controls = IsStandard(process) ? kControlCount[static_cast<std::size_t>(process)] : kExtraControls;
                for (int control = 0; control < controls; ++control) {
                    if (Field(word, control) != 2) continue;
                    const std::int16_t console = *Value(m_Tables.ConsoleValues, path, process, control);
                    std::int16_t snapshot = *Value(m_Tables.RangeSnapshot, path, process, control);
                    // An event is needed at the start of the range only if the console differs
                    // from what replay held just before it. The snapshot value becomes the event's
                    // previous value, so a locate backwards finds it again.
                    if (console != snapshot)
                        fits = AppendEvent(Buffer::Record, count, snapshot, console, path, process, control, fromFrame) && fits;
                    if (IsStandard(process)) {
                        // The standard control stops writing and becomes ready for its next touch:
                        // mode field 0 with the high touch bit set. An extra process's control
                        // keeps its mode.
                        SetField(word, control, 0);
                        SetField(touch, control, 2);
                    }
                }
            });
            if (!fits) {
                m_Tables.Mode = modes;
                return false;
            }
        }
        for (std::int32_t i = fromIndex; i < inLength; ++i) {
            const AutoEvent event = m_Store.ReplayBuffer()[i];
            const bool inRange = event.frame >= fromFrame && event.frame < toFrame;
            // Before toFrame, events that change nothing are dropped, and so are those of writing
            // controls inside the range. In a range from 100 to 200 such an event at 199 goes, and
            // one at 200 stays.
            if (event.frame < toFrame && (event.value == event.previous || (inRange && writing(event)))) continue;
            if (!AppendCopy(count, event)) {
                m_Tables.Mode = modes;
                return false;
            }
        }
    }
    // From here the edit can no longer fail, because everything already fits in the record buffer.
    // Positions, frame and save start are rewound to match the new pass.
    std::copy_n(m_Store.RecordBuffer(), count, m_Store.ReplayBuffer());
    m_Store.replayLength = count;
    m_Store.replayPosition = m_Store.recordPosition = m_Store.recordLength = 0;
    m_Run.currentFrame = 0;
    m_Run.fastSaveStart = 0;
    PostRecordActive(true);
    PostRecordActiveAfterKeep(true);
    m_Partitions.partitionRefresh.fill(true);
    return true;
}

// With the partition's safety net on, the range ends at the net and the result is false if nothing
// is left of it. Otherwise the end is -1, meaning open, and from the mark it starts at 0, which
// together is the form AutoClear reads as the whole mix. A partition out of range is treated as
// having no net.
bool CEventEngine::RecordRange(bool fromMark, int partition, std::int32_t& fromFrame, std::int32_t& toFrame) const {
    if (partition >= 0 && partition < kPartitions && m_Partitions.safetyNetOn[static_cast<std::size_t>(partition)]) {
        fromFrame = fromMark ? m_Partitions.safetyNetStart : m_Run.currentFrame;
        toFrame = m_Partitions.safetyNetEnd;
        return fromFrame < toFrame;
    }
    fromFrame = fromMark ? 0 : m_Run.currentFrame;
    toFrame = -1;
    return true;
}

// States are taken out in the order they came in. When the queue is full the new state is dropped
// with a trace and the waiting ones stay.
void CEventEngine::QueueAutomationRun(std::uint8_t state) {
    TraceValue("NEW AUTO;", state);
    if (m_Run.runQueued < kRunQueueLength)
        m_Run.runQueue[static_cast<std::size_t>(m_Run.runQueued++)] = state;
    else TraceValue("Automation run state dropped, queue full;", state);
}

std::optional<std::uint8_t> CEventEngine::TakeAutomationRun() {
    if (m_Run.runQueued <= 0) return std::nullopt;
    const std::uint8_t state = m_Run.runQueue[0];
    // The remaining states move down one place, so the oldest is always at index 0. The count is
    // lowered only afterwards, because it marks the end of the stretch to copy.
    std::copy(m_Run.runQueue.begin() + 1, m_Run.runQueue.begin() + m_Run.runQueued, m_Run.runQueue.begin());
    --m_Run.runQueued;
    return state;
}

// Gives each path the same word per standard process. The extra table is left alone, because its
// bits belong to the pass and not to the console's pattern.
void CEventEngine::WriteDefaultAutomationBits(WordTable& bits) const {
    for (int path = 0; path < kPaths; ++path)
        for (int process = 0; process < kProcesses; ++process)
            bits.standard[static_cast<std::size_t>(path * kProcesses + process)] =
                m_Tables.automationBitDefaults[static_cast<std::size_t>(process)];
}

void CEventEngine::SendAutomationToServer(bool full, bool fast, bool replayFast) {
    // Counted even when no sender is set, so the counter tells how often a send was asked for and
    // not how many went out.
    ++m_Counts.serverSends;
    if (m_SendToServer) m_SendToServer(full, fast, replayFast);
}

}  // namespace korvane
