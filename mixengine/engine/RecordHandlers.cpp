#include "mixengine/engine/RecordHandlers.h"

#include <algorithm>
#include <utility>

#include "common/wire/ByteReader.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/EngineFlags.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/StatusTrace.h"

namespace korvane {

namespace {

// Tag ranges with a handler (both ends included).
constexpr std::pair<int, int> kHandled[] = {
    {0, 16},   {18, 18},   {26, 29},   {64, 64},   {69, 73},   {77, 85},   {87, 91},  {93, 108},
    {113, 113}, {116, 119}, {121, 136}, {140, 140}, {142, 154},
};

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
    m_Slots[3] = &PartitionFlags<&CEventEngine::enableFlags>;
    m_Slots[27] = &TakeoverTime;
    m_Slots[69] = &PathInPartition;
    m_Slots[70] = &SinglePathInPartition;
    m_Slots[95] = &PartitionFlags<&CEventEngine::touchEnableFlags>;
    // The console side's answers for the PC client.
    m_Slots[78] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().IoRoute(m); };
    m_Slots[79] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().IoRouting(m); };
    m_Slots[80] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().IoCardsPresent(m); };
    m_Slots[131] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().RackTypes(m); };
    m_Slots[72] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().RouteParameters(m); };
    m_Slots[73] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().ButtonState(m); };
    m_Slots[81] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().MeterCount(m); };
    m_Slots[82] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().CurrentPartitions(m); };
    m_Slots[84] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().NonPlayTimecode(m); };
    m_Slots[85] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().LayerAccess(m); };
    m_Slots[88] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SnapshotCreate(m); };
    m_Slots[89] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SnapshotOldScope(m); };
    m_Slots[90] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SnapshotOk(m); };
    m_Slots[91] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().RamFree(m); };
    m_Slots[93] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SnapshotMode(m); };
    m_Slots[94] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SnapshotScope(m); };
    m_Slots[96] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().StemContents(m); };
    m_Slots[103] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().FmdiMode(m); };
    m_Slots[108] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().OutputDebug(m); };
    m_Slots[113] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().FunctionKey(m); };
    m_Slots[118] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().ChannelMap(m); };
    m_Slots[119] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().ChannelMapUpdate(m); };
    m_Slots[121] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().GangMapFromAssignments(m); };
    m_Slots[124] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SingleGangData(m); };
    m_Slots[125] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().CalibrationData(m); };
    m_Slots[126] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().DeskSetup(m); };
    m_Slots[127] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SendThisSnapshot(m); };
    m_Slots[128] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SnapshotWasLoaded(m); };
    m_Slots[129] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().DiagnosticState(m); };
    m_Slots[130] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().DiagnosticText(m); };
    m_Slots[133] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().RecallSolo(m); };
    m_Slots[134] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SingleRecallData(m); };
    m_Slots[135] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().ChannelRecallData(m); };
    m_Slots[142] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SelectTrimState(m); };
    m_Slots[143] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().AllSelectTrimState(m); };
    m_Slots[145] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().MicLineStates(m); };
    m_Slots[146] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().FullMicLineStates(m); };
    m_Slots[148] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().FlashUpResponse(m); };
    m_Slots[149] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SurroundResponse(m); };
    m_Slots[150] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().SurroundConfig(m); };
    m_Slots[151] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().FaderAllocation(m); };
    m_Slots[152] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().StemMixerData(m); };
    m_Slots[153] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().ScorePanelData(m); };
    m_Slots[154] = [](CAutomationEngine& e, const TagMessage& m) { e.PcAnswers().StarCommandData(m); };
}

int CRecordHandlerTable::Count() const {
    return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](RecordHandler h) { return h != nullptr; }));
}

}  // namespace korvane
