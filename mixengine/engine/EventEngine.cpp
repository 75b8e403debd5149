/*
 * Holds the automation's value tables and mode words and moves them along the event buffers. While
 * running, RecordEvent appends moves to the record buffer at the current frame. ApplyEventsUpTo,
 * ResetReplayValues and LocateTo carry the replay values along a list of events. An event stores
 * both the new value and the one it replaced, so a locate can walk the same list forwards or
 * backwards. The start values marked in IssValid stand in for defaults and frame 0 events.
 * InitEngineState has to run before recording, because the constructor fills tables but allocates
 * no event storage.
 */
#include "mixengine/engine/EventEngine.h"

#include <algorithm>
#include <cstring>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/base/DebugPrint.h"
#include "common/base/EventLogEntry.h"
#include "mixengine/engine/StatusTrace.h"

namespace korvane {

namespace {

// One row per standard process, in process order, with all 9 slots filled even where a process has
// fewer controls. FillDefaults and ControlDefault both read it, so a new table and a replay reset
// start from the same numbers.
constexpr std::int16_t kDefaults[CEventEngine::kProcesses][CEventEngine::kSlots] = {
    {-8192, 0, 1, 0, 0, 0, 0, 0, 0},
    {-8192, 0, 1, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 1, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 8000, 0, 0, 0, 0, 0},
};
constexpr std::int16_t kExtraDefaults[CEventEngine::kExtraControls] = {0, 0, 0, 1};

constexpr const char* kTimecodeKey = "Software\\ZETVELK\\Zet Velk Bravik\\Timecode";

}  // namespace

CEventEngine::CEventEngine() {
    for (ValueTable* table : {&ConsoleValues, &ReplayValues, &RecordedValues, &IssValues, &RangeSnapshot})
        FillDefaults(*table);
}

// Rows lie in the order the Value lookup computes: path 2, process 3 starts at (2 * 5 + 3) * 9 =
// 117. A change of layout has to be made in both places.
void CEventEngine::FillDefaults(ValueTable& table) const {
    for (int path = 0; path < kPaths; ++path)
        for (int process = 0; process < kProcesses; ++process)
            std::copy(std::begin(kDefaults[process]), std::end(kDefaults[process]),
                      table.standard.begin() + (path * kProcesses + process) * kSlots);
    for (int entry = 0; entry < kPaths; ++entry)
        std::copy(std::begin(kExtraDefaults), std::end(kExtraDefaults), table.extra.begin() + entry * kExtraControls);
}

void CEventEngine::InitEngineState() {
    FillDefaults(ConsoleValues);
    // The other tables are copied from ConsoleValues, so it has to be filled first.
    ReplayValues = RecordedValues = IssValues = RangeSnapshot = ConsoleValues;
    for (WordTable* words : {&IssValid, &Changed, &Armed, &Mode, &Touch, &TouchNotMode, &Collected, &Meta, &Ends})
        *words = WordTable{};
    ResetEngineState();
    // GrowEventStorage adds to the present capacity. Without the Free, a second run would start
    // with the old storage plus the initial amount, and with the old positions.
    m_Store.Free();
    m_Store.GrowEventStorage(CEventStore::kInitialCapacity);
    pathCount = 0;
    extraCount = 0;
    pathPartition.fill(0);
    recordSafe.fill(false);
    mtiState.fill(0);
    recordActive = false;
    refusedEvents = 0;
}

void CEventEngine::ResetEngineState() {
    currentFrame = 0;
    running = false;
    recordNotify = true;
    pathList.clear();
    pathListed.fill(false);
}

// An extra process falls through to the second table, where control 3 defaults to 1. Control
// numbers outside both tables give 0.
std::int16_t CEventEngine::ControlDefault(int process, int control) const {
    if (IsStandard(process) && control >= 0 && control < kSlots) return kDefaults[process][control];
    if (control >= 0 && control < kExtraControls) return kExtraDefaults[control];
    return 0;
}

// With extraBase 6 and extraCount 2, path 10 and process 7 give offset 1 and entry 11. Path 499
// with process 7 would be entry 500, past the table, and gives -1.
int CEventEngine::ExtraEntry(int path, int process) const {
    const int offset = process - extraBase;
    if (offset < 0 || offset >= extraCount) return -1;
    const int entry = path + offset;
    return entry >= 0 && entry < kPaths ? entry : -1;
}

std::int16_t* CEventEngine::Value(ValueTable& table, int path, int process, int control) {
    if (path < 0 || path >= kPaths || control < 0) return nullptr;
    if (IsStandard(process))
        return control < kSlots ? &table.standard[static_cast<std::size_t>((path * kProcesses + process) * kSlots + control)]
                                : nullptr;
    const int entry = ExtraEntry(path, process);
    if (entry < 0 || control >= kExtraControls) return nullptr;
    return &table.extra[static_cast<std::size_t>(entry * kExtraControls + control)];
}

std::uint32_t* CEventEngine::Word(WordTable& table, int path, int process) {
    if (path < 0 || path >= kPaths) return nullptr;
    if (IsStandard(process)) return &table.standard[static_cast<std::size_t>(path * kProcesses + process)];
    const int entry = ExtraEntry(path, process);
    return entry < 0 ? nullptr : &table.extra[static_cast<std::size_t>(entry)];
}

bool CEventEngine::ValidateControl(int path, int process, int control) const {
    // Tests the outer limits and not whether a slot exists: process 5 with extraBase 6 and an
    // extra process passes. RecordEvent therefore asks Value for the slot as well.
    if (path >= 0 && path <= 499 && process >= 0 && process < extraBase + extraCount && control >= 0 && control <= 8)
        return true;
    TraceValue("INVALID EVENT ON RECORD on Path:", path);
    TraceValue(" Proc", process);
    TraceValue("Ctrl:", control);
    return false;
}

void CEventEngine::ListPath(int path) {
    // The flag decides, not the list: a path still marked is not added again even when the list
    // itself was emptied meanwhile.
    if (path < 0 || path >= kPaths || pathListed[static_cast<std::size_t>(path)]) return;
    pathListed[static_cast<std::size_t>(path)] = true;
    pathList.push_back(static_cast<std::int16_t>(path));
}

bool CEventEngine::PostRecordActive(bool flag) {
    if (recordActive != flag) {
        // Stored before the observer is called, so an observer that reads recordActive sees the
        // new state.
        recordActive = flag;
        if (m_RecordActiveObserver) m_RecordActiveObserver(flag);
    }
    return flag;
}

CEventEngine::RecordResult CEventEngine::RecordEvent(int path, int process, int control, std::int16_t value,
                                                     std::int16_t& recorded, int kind, bool markChanged,
                                                     bool updateRecorded) {
    if (!ValidateControl(path, process, control) || Value(ConsoleValues, path, process, control) == nullptr)
        return RecordResult::Invalid;
    if (!running || currentFrame < 0) return RecordResult::Unchanged;
    // At frame 0 a value equal to the recorded one is still written; on later frames it would add
    // nothing to the pass.
    if (currentFrame != 0 && value == recorded) return RecordResult::Unchanged;
    // Room is made before the event is written, never after: a full buffer is grown first, and
    // only an event that still finds none at the cap is refused.
    if (!m_Store.MakeRoom() || m_Store.recordPosition >= m_Store.Capacity()) {
        if (refusedEvents++ == 0)
            CEventLogEntry().LogWarning("The automation event store is full: recorded moves are being dropped");
        TraceValue("EVENT REFUSED, STORE FULL AT", m_Store.Capacity());
        return RecordResult::Refused;
    }
    AutoEvent& event = m_Store.RecordBuffer()[m_Store.recordPosition];
    event.process = static_cast<std::uint8_t>(process);
    event.control = static_cast<std::uint8_t>(control);
    event.value = value;
    event.path = static_cast<std::int16_t>(path);
    event.frame = currentFrame;
    event.kind = static_cast<std::uint8_t>(kind);
    // Taken before recorded is updated below, because a backward locate restores exactly this
    // value.
    event.previous = recorded;
    ++m_Store.recordPosition;
    // A locate can set recordPosition back inside the buffer, so the length is raised to the
    // position but not lowered to it.
    m_Store.recordLength = std::max(m_Store.recordLength, m_Store.recordPosition);
    if ((m_Store.recordPosition & 0xFF) == 0) recordNotify = true;
    if (markChanged) PostRecordActive(true);
    if (updateRecorded) recorded = value;
    return RecordResult::Written;
}

// Advances replayPosition and replayLength by one each, so the two stay together when they were
// equal on entry. A refused event leaves previous and the frame as they were.
bool CEventEngine::AppendStartEvent(int path, int process, int control, std::int16_t value, std::int16_t& previous) {
    if (!m_Store.MakeRoom() || m_Store.replayPosition >= m_Store.Capacity()) {
        ++refusedEvents;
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
    currentFrame = 0;
    return true;
}

// Relies on events sorted by frame, since it stops at the first later one. On return index names
// that event, so the next call goes on from there.
void CEventEngine::ApplyEventsUpTo(std::int32_t& index, std::int32_t frame, std::int32_t length, const AutoEvent* events) {
    for (; index < length && events[index].frame <= frame; ++index) {
        const AutoEvent& event = events[index];
        if (event.path == -1) continue;
        std::int16_t* replay = Value(ReplayValues, event.path, event.process, event.control);
        if (replay == nullptr) continue;
        std::int16_t value = event.value;
        if (event.frame == 0) {
            // A valid start value overrides a frame 0 event of the same control. The flag is the
            // low bit of the field: control 3 is tested at bit 6.
            const std::uint32_t* valid = Word(IssValid, event.path, event.process);
            if (valid != nullptr && (*valid >> (2 * event.control) & 1u) != 0)
                value = *Value(IssValues, event.path, event.process, event.control);
        }
        *replay = value;
    }
}

// Covers the standard processes of the first pathCount paths before the events are applied. Unlike
// ApplyEventsUpTo, it lets a frame 0 event replace the start value.
void CEventEngine::ResetReplayValues(std::int32_t n, const AutoEvent* events, std::int32_t& index) {
    for (int path = 0; path < std::min(pathCount, kPaths); ++path) {
        for (int process = 0; process < kProcesses; ++process) {
            const std::uint32_t valid = *Word(IssValid, path, process);
            for (int control = 0; control < kSlots; ++control)
                *Value(ReplayValues, path, process, control) =
                    (valid >> (2 * control) & 1u) != 0 ? *Value(IssValues, path, process, control)
                                                       : ControlDefault(process, control);
        }
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const AutoEvent& event = events[i];
        if (event.path == -1) continue;
        if (std::int16_t* replay = Value(ReplayValues, event.path, event.process, event.control)) *replay = event.value;
    }
    index = n;
}

// Both directions end on the first event at or after target. With events at 10, 20 and 30, going
// forward to 20 applies the first; coming back from the end undoes 30 and then 20. Either way
// position is 1. Undoing runs from the latest event down, so the oldest previous value is left
// standing.
bool CEventEngine::LocateTo(std::int32_t target) {
    if (running || target < 0) {
        DebugPrint("LOCATE WHILE RUNNING CF:%d lF:%d\n", currentFrame, target);
        return false;
    }
    const AutoEvent* events = m_Store.ReplayBuffer();
    std::int32_t& position = m_Store.replayPosition;
    if (target > currentFrame) {
        for (; position < m_Store.replayLength && events[position].frame < target; ++position)
            if (events[position].path != -1) ApplyLocateEvent(events[position], true);
    } else {
        for (; position > 0 && events[position - 1].frame >= target; --position)
            if (events[position - 1].path != -1) ApplyLocateEvent(events[position - 1], false);
    }
    // Recording goes on at the index where replay stands. The pass end copies the startBlock
    // events before it from the old pass.
    startBlock = m_Store.recordPosition = position;
    currentFrame = target;
    return true;
}

void CEventEngine::ApplyLocateEvent(const AutoEvent& event, bool forward) {
    std::int16_t* replay = Value(ReplayValues, event.path, event.process, event.control);
    std::uint32_t* changed = Word(Changed, event.path, event.process);
    if (replay == nullptr || changed == nullptr) return;
    std::int16_t value = forward ? event.value : event.previous;
    const std::uint32_t valid = *Word(IssValid, event.path, event.process);
    // The start value wins in both directions at frame 0. Elsewhere field 1 marks that the replay
    // value moved while the console value, untouched here, did not.
    if ((valid >> (2 * event.control) & 1u) != 0 && event.frame == 0) {
        SetField(*changed, event.control, 0);
        value = *Value(IssValues, event.path, event.process, event.control);
    } else {
        SetField(*changed, event.control, 1);
    }
    *replay = value;
    *Value(RecordedValues, event.path, event.process, event.control) = value;
}

int CEventEngine::ReadFrameRate() {
    CCurrentUserRegistryObject registry;
    int code = 1;
    int fastForward = 0;
    registry.ReadInt(kTimecodeKey, "BravikTimcodeRate", code, 1);
    registry.ReadInt(kTimecodeKey, "BravikTimecodeFF", fastForward, 0);
    // The fast-forward setting overrides the rate code, so the rate is then read from its own
    // registry value, with 24 as the fallback.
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

}  // namespace korvane
