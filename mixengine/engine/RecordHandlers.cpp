#include "mixengine/engine/RecordHandlers.h"

#include <algorithm>
#include <utility>

#include "common/base/DebugPrint.h"
#include "common/devices/StarCommand.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/ByteReader.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/EngineFlags.h"
#include "mixengine/engine/LargeTableSender.h"
#include "mixengine/engine/MixClear.h"
#include "mixengine/engine/StatusTrace.h"
#include "mixengine/engine/TagSender.h"
#include "mixengine/links/ConsoleLink.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// Tag ranges with a handler (both ends included).
constexpr std::pair<int, int> kHandled[] = {
    {0, 16},   {18, 18},   {26, 29},   {64, 64},   {69, 73},   {77, 85},   {87, 91},  {93, 108},
    {113, 113}, {116, 119}, {121, 136}, {140, 140}, {142, 154},
};

// Takes the arguments (already read by the dispatcher) and changes nothing.
void StandIn(CAutomationEngine&, const TagMessage&) {}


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
    } else {
        const std::int64_t count = message.number(1);
        if (count < 0 || count > CEventEngine::kPaths) return Refuse(engine, message, "path count", count);
        StatusTrace("autom_paths received %d paths\n", static_cast<int>(count));
        events.SetPaths(static_cast<std::int32_t>(count), message.block(2).span(),
                        PathMap::FromBytes(message.block(3).span()), message.block(4).span(), message.number(5) == 1);
    }
    if (message.number(5) == 1 || Flags().EngineOffline) {
        events.AutomationBits.extra.fill(0);
        events.WriteDefaultAutomationBits(events.AutomationBits);
    }
    if (CStarCommand* star = engine.Star()) star->SetPathRange(true, 0, 0, {});
}

// autom_path_in_partition: ignored byte, n, n partitions.
void PathInPartition(CAutomationEngine& engine, const TagMessage& message) {
    const std::int64_t n = message.number(2);
    if (n < 0 || n > CEventEngine::kPaths) return Refuse(engine, message, "path list of", n);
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
    CEventEngine& events = engine.Events();
    events.takeoverTime[static_cast<std::size_t>(partition)] = events.takeoverTimeSet[static_cast<std::size_t>(partition)] =
        static_cast<std::int32_t>(message.number(2));
}


// ---- Pass control --------------------------------------------------------------------------

constexpr const char* kTimecodeKey = "Software\\ZETVELK\\Zet Velk Bravik\\Timecode\\";
constexpr const char* kMixEngineKey = "SOFTWARE\\ZETVELK\\MIXENGINE";
constexpr std::string_view kMonitorWindowTitle = "Zet-Velk Automation Monitor";
constexpr std::uint8_t kTopcGenericCommand = 72;
constexpr std::uint8_t kTopcGangMapSentOk = 52;
constexpr int kBadLinkNoticeMs = 3500;
constexpr int kConsoleReadyNoticeMs = 2000;

// Posts a registered message to the automation monitor window when one is there.
void PostMonitor(std::string_view name, std::int64_t wParam, std::int64_t lParam) {
    for (const platform::WindowEntry& window : platform::WindowDirectory::list()) {
        if (window.title != kMonitorWindowTitle) continue;
        const std::uint32_t message = platform::MessageBus::registerMessage(std::string(name));
        if (message != 0) platform::MessageBus::post(window.handle, message, wParam, lParam);
        return;
    }
}

void SendToPc(CAutomationEngine& engine, const ByteArray& message) {
    if (engine.Events().pcSender) engine.Events().pcSender(message.span());
}

// TOPC 72 acs_topc_generic_command: handle, kind, length, data.
void SendGenericToPc(CAutomationEngine& engine, std::int32_t handle, std::int32_t kind,
                     std::span<const std::uint8_t> data) {
    SendToPc(engine, TagMessage::pack("%b%d%d%d%p", {kTopcGenericCommand, handle, kind,
                                                     static_cast<std::int32_t>(data.size()), data}));
}

// autom_start: start frame (not read offline).
void AutomStart(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    PassState& pass = events.pass;
    const bool offline = Flags().EngineOffline;
    pass.startRequestTick = platform::uptimeMs();
    pass.startFrame = offline ? 0 : static_cast<std::int32_t>(message.number(1));
    CCurrentUserRegistryObject registry;
    int again = 0;
    registry.ReadInt(kTimecodeKey, "MCSAgain", again, 0);
    if (again != 0) registry.WriteInt(kTimecodeKey, "MCSAgain", 0);
    else registry.WriteInt(kTimecodeKey, "LastPlay", pass.startFrame);
    pass.passStartTick = platform::uptimeMs();
    pass.passStartRate = CEventEngine::ReadFrameRate();
    PostMonitor("Automation Start Time", pass.startFrame, static_cast<std::int64_t>(pass.passStartTick & 0xFFFFFFFFu));
    if (events.running || pass.awaitingRoutingConversion || pass.awaitingLinkMaps) {
        if (!offline) engine.Link().SendDone(0);
        return;
    }
    if (!offline) engine.Link().SendDone(1);
    events.SyncStartState();
    events.BuildPathList();
    if (std::any_of(events.IssPending.begin(), events.IssPending.end(), [](bool pending) { return pending; }))
        events.PostRecordActive(true);
    pass.nullDirectionsSent.fill(0xFF);
    events.otherChangeRecorded = false;
    events.PostRecordActive(engine.Modes().AnyWriting());
    const std::int32_t start = pass.startFrame + pass.frameOffset;
    pass.lastStart = start;
    const bool stable = events.recordActive && events.enginePrefs[PassState::kPrefStableLocate] != 0 &&
                        pass.stablePosition >= 0 && start - pass.stablePosition >= 1 &&
                        start - pass.stablePosition < PassState::kStableLocateWindow;
    const std::int32_t from = stable ? pass.stablePosition : start;
    events.LocateTo(from);
    if (Flags().BufferDebug) {
        events.WriteAutoDebug(0);
        events.CheckBuffer(true);
    }
    pass.passRunningMark = true;
    events.running = true;
    events.recordNotify = true;
    pass.pendingRequests = true;
    if (events.fastSaveStart == -1 || events.Store().recordPosition < events.fastSaveStart)
        events.fastSaveStart = events.Store().recordPosition;
    if (Flags().StartDebug) {
        StatusTrace("AUTOM_START SF:%d lF:%d\n", from, pass.startFrame);
        StatusTrace("Autom start Time (ms): %llu\n",
                    static_cast<unsigned long long>(platform::uptimeMs() - pass.startRequestTick));
    }
    DebugPrint("autom start >>>\n");
}

// autom_stop: no arguments.
void AutomStop(CAutomationEngine& engine, const TagMessage&) {
    CEventEngine& events = engine.Events();
    PassState& pass = events.pass;
    if (events.running) {
        TraceText("Autom Stop >>>");
        engine.Modes().StopSweep(0);
        if (events.recordActive) {
            events.BuildPathList();
            events.PostRecordActiveAfterKeep(true);
        }
        pass.stopRequest = true;
        if (pass.endTouchesAtStop) pass.touchEnded.fill(true);
        TraceText("Autom Stop <<<");
        if (Flags().BufferDebug) events.WriteAutoDebug(1);
    }
    pass.endTouchesAtStop = true;
}

// Engine frame lengths in ms by the frame rate taken at the start.
double FrameLengthMs(int rate) {
    switch (rate) {
        case 24: return 10.416666666666666;
        case 30: return 8.333333333333334;
        case 29: return 8.341666666666665;
        case 23: return 10.427083333333332;
        default: return 10;
    }
}

// record_startframe: phase (counted offline).
void RecordStartFrame(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    PassState& pass = events.pass;
    if (Flags().EngineOffline) {
        pass.phase = pass.offlinePhase;
        pass.offlinePhase = (pass.offlinePhase + 1) % 4;
    } else {
        pass.phase = static_cast<std::int32_t>(message.number(1));
    }
    if (events.running) {
        const std::uint64_t now = platform::uptimeMs();
        if (pass.clockCount % 8 == 0)
            PostMonitor("Automation Poll Time", events.currentFrame, static_cast<std::int64_t>(now & 0xFFFFFFFFu));
        if (Flags().ThinningOnTheFly) {
            const std::uint64_t every = pass.lateness >= 200 ? 12 : 25;
            if (pass.clockCount % every == 0) {
                const double due = static_cast<double>(pass.passStartTick) +
                                   static_cast<double>(events.currentFrame - pass.startFrame) * FrameLengthMs(pass.passStartRate);
                pass.lateness = static_cast<int>(std::clamp(static_cast<double>(now) - due, -1e9, 1e9));
                engine.Link().SetLateness(pass.lateness);
                TraceValue("Auto is late (ms) : ", pass.lateness);
            }
        } else {
            pass.lateness = 0;
            engine.Link().SetLateness(0);
        }
        ++pass.clockCount;
    }
    engine.RunFramePass();
    engine.EndFrame();
}

// record_undo: 3 bytes (ignored).
void RecordUndo(CAutomationEngine& engine, const TagMessage&) {
    CEventEngine& events = engine.Events();
    PassState& pass = events.pass;
    if (events.running) {
        DebugPrint("undo while running\n");
        if (!pass.stopRequest) {
            pass.stopRequest = true;
            events.PostRecordActive(false);
            pass.undoNoted = true;
            for (int partition = 0; partition < CEventEngine::kPartitions; ++partition) {
                pass.recordSafeSaved[static_cast<std::size_t>(partition)] = events.recordSafe[static_cast<std::size_t>(partition)];
                events.recordSafe[static_cast<std::size_t>(partition)] = true;
            }
        }
        engine.Link().SendDone(1);
        return;
    }
    static constexpr std::uint8_t kOpen[] = {1};
    const bool keeping = pass.autoSaveMode == 1;
    DebugPrint(keeping ? "undo while autosave is on\n" : "open undo windows\n");
    if (pass.genericCommandHandle != 0) SendGenericToPc(engine, pass.genericCommandHandle, 3, kOpen);
    engine.Link().SendDone(keeping ? 0 : 1);
}

// record_safe: partition, safe.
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

// autom_load: ignored, reset values, ignored, ignored.
void AutomLoad(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    if (events.running) return engine.Link().SendDone(0);
    CEventStore& store = events.Store();
    store.recordLength = store.replayLength = 0;
    events.ResetEngineState();
    events.pass.stopRequest = false;
    for (CEventEngine::WordTable* words : {&events.Touch, &events.TouchNotMode, &events.Ends, &events.Meta})
        *words = CEventEngine::WordTable{};
    events.AutomationBits.extra.fill(0);
    events.WriteDefaultAutomationBits(events.AutomationBits);
    events.toEndPresent.fill(false);
    engine.Link().SendDone(1);
    events.ResetWorkingValues(message.number(2) == 1, true);
    events.mixCleared = true;
}

// auto_save_mode: mode.
void AutoSaveMode(CAutomationEngine& engine, const TagMessage& message) {
    PassState& pass = engine.Events().pass;
    const auto mode = static_cast<std::uint8_t>(message.number(1));
    pass.autoSaveSwitchedOn = mode == 1 && pass.autoSaveMode != 1;
    pass.autoSaveMode = mode;
}

// autom_keep: ignored.
void AutomKeep(CAutomationEngine& engine, const TagMessage&) {
    CEventEngine& events = engine.Events();
    if (!events.running) events.SendAutomationToServer(true);
    engine.Link().SendKeepMode(events.running ? 1 : 0, events.pass.localFiling ? 1 : 0);
}

// autom_enable_bravik_tc: on.
void EnableNonPlayTimecode(CAutomationEngine& engine, const TagMessage& message) {
    engine.Events().pass.forwardNonPlayTimecode = message.number(1) == 1;
}

// autom_automation_run: value.
void AutomationRun(CAutomationEngine& engine, const TagMessage& message) {
    engine.Events().QueueAutomationRun(static_cast<std::uint8_t>(message.number(1)));
}

// autom_c_rte_replay: 60 bytes (ignored).
void RouteConversionReplay(CAutomationEngine& engine, const TagMessage&) {
    CEventEngine& events = engine.Events();
    events.pass.awaitingRoutingConversion = false;
    AutoEvent* replay = events.Events(CEventEngine::Buffer::Replay);
    const std::int32_t length = std::clamp(events.Store().replayLength, 0, events.Store().Capacity());
    for (std::int32_t i = 0; i < length; ++i) {
        AutoEvent& event = replay[i];
        event.frame = events.currentFrame;
        event.kind = 1;
        if (event.process == 4 && event.path >= 0 && event.path <= 255) {
            if (event.control == 0) event.control = 2;
            else if (event.control == 2) event.control = 0;
        }
    }
}

// autom_coalesce_trim: 500 trims, frame, flag.
void CoalesceTrim(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    PassState& pass = events.pass;
    ByteReader reader(message.block(1).span());
    for (std::uint32_t& trim : pass.coalesceTrims) trim = reader.u32().value_or(0);
    pass.coalesceFrame = static_cast<std::int32_t>(message.number(2));
    pass.coalesceWithRamps = message.number(3) == 1;
    if (!events.running) {
        TraceText("coalesce not running");
        events.CoalesceTrim(pass.coalesceTrims, 0x1F, pass.coalesceWithRamps);
        engine.MixOps().SendWithSentModes();
        events.LocateTo(pass.frameOffset + pass.notedFrame);
    } else if (events.recordActive) {
        pass.coalescePending = true;
    }
}

// autom_coalesce_this_gang: n, n paths, merge, keep.
void CoalesceThisGang(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    PassState& pass = events.pass;
    const std::int64_t n = message.number(1);
    if (n < 0 || n > CEventEngine::kPaths) return Refuse(engine, message, "gang of", n);
    if (events.running || pass.gangCoalesceExpected <= 0) return;
    std::vector<int> list;
    ByteReader reader(message.block(2).span());
    for (std::int64_t i = 0; i < n; ++i) list.push_back(reader.i16().value_or(-1));
    if (message.number(3) == 1 && list.size() >= 2 && list[1] != -1) {
        std::vector<int> members(list.begin() + 1, list.end());
        std::erase(members, -1);
        events.CoalesceGang(list[0], members, message.number(4) == 1);
    }
    if (--pass.gangCoalesceExpected > 0) {
        pass.pendingRequests = true;
        return;
    }
    SendToPc(engine, TagMessage::pack("%b%d", {kTopcGangMapSentOk, pass.mixPathHandle}));
    pass.gangCoalesce = false;
    if (events.recordActive) {
        events.SendAutomationToServer(true);
        events.PostRecordActive(false);
        events.ResetWorkingValues(false, true);
    }
}

// ---- Questions and dropped tags ------------------------------------------------------------


// autom_read_mode: address.
void ReadMode(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    CEventEngine& events = engine.Events();
    int code = 0, second = 0;
    const std::uint32_t* mode = events.Word(events.Mode, a.path, a.process);
    if (events.IsAllocated(a.path) && mode != nullptr && a.control >= 0 && a.control <= 8) {
        const std::uint32_t touchNotMode = *events.Word(events.TouchNotMode, a.path, a.process);
        const std::uint32_t touch = *events.Word(events.Touch, a.path, a.process);
        const std::uint32_t meta = *events.Word(events.Meta, a.path, a.process);
        const std::uint32_t collected = *events.Word(events.Collected, a.path, a.process);
        const bool touchHigh = CEventEngine::Field(touch, a.control) >= 2;
        switch (CEventEngine::Field(*mode, a.control)) {
            case 0:
                code = CEventEngine::Field(touchNotMode, a.control) == 2 ? 17
                       : touchHigh                                        ? 5
                       : CEventEngine::Field(meta, a.control) == 3        ? 5
                                                                          : 1;
                second = events.running ? 1 : 0;
                break;
            case 2: {
                const int partition = std::clamp(events.pathPartition[static_cast<std::size_t>(a.path)], 0, 2);
                const auto part = static_cast<std::size_t>(partition);
                const bool isolated = CEventEngine::Field(collected, a.control) >= 2 && events.mtiState[part] != 0;
                const bool safe = events.recordSafe[part];
                const bool listed = events.pass.inSafetyList && events.pass.inSafetyList(a.path, a.process, a.control);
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
    SendTag(engine.Link().GetDevice(), ReplayTag::autom_curr_mode, {code, second});
}

// autom_read_armed: address (process 255: any standard process; control 255: any control).
void ReadArmed(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    CEventEngine& events = engine.Events();
    bool armed = false;
    if (events.IsAllocated(a.path)) {
        const int partition = std::clamp(events.pathPartition[static_cast<std::size_t>(a.path)], 0, 2);
        const bool collect = engine.Modes().collectActive[static_cast<std::size_t>(partition)];
        auto test = [&](int process, int control) {
            const std::uint32_t* word = events.Word(collect ? events.Collected : events.Armed, a.path, process);
            if (word == nullptr) return false;
            const std::uint32_t bits = collect ? (*word & CControlModes::kHighBits) : (*word & CControlModes::kLowBits);
            if (control == 255) return bits != 0;
            return control >= 0 && control <= 8 && (bits >> (2 * control) & 3u) != 0;
        };
        if (a.process == 255) {
            for (int process = 0; process < CEventEngine::kProcesses && !armed; ++process) armed = test(process, 255);
        } else {
            armed = test(a.process, a.control);
        }
    }
    engine.Link().SendArmed(armed ? 1 : 0);
}

// autom_read_meta_mode: address.
void ReadMetaMode(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    CEventEngine& events = engine.Events();
    int code = 0;
    if (events.IsAllocated(a.path) && events.Word(events.Meta, a.path, a.process) != nullptr && a.control >= 0 &&
        a.control <= 8)
        code = engine.Modes().MetaState(a.path, a.process, a.control);
    engine.Link().SendMetaMode(code);
}

// autom_read_null: address.
void ReadNull(CAutomationEngine& engine, const TagMessage& message) {
    const Address a = ReadAddress(message);
    CEventEngine& events = engine.Events();
    std::int32_t difference = 0;
    if (events.pass.pcAutomationAttached && events.IsAllocated(a.path)) {
        const std::int16_t* console = events.Value(events.ConsoleValues, a.path, a.process, a.control);
        const std::int16_t* replay = events.Value(events.ReplayValues, a.path, a.process, a.control);
        if (console != nullptr && replay != nullptr) difference = *console - *replay;
    }
    ByteArray address;
    address.i16(static_cast<std::int16_t>(a.path));
    address.u8(static_cast<std::uint8_t>(a.process));
    address.u8(static_cast<std::uint8_t>(a.control));
    SendTag(engine.Link().GetDevice(), ReplayTag::replay_null, {address, difference});
}

// autom_request_trim_recorded_state: no arguments.
void TrimRecordedState(CAutomationEngine& engine, const TagMessage&) {
    SendTag(engine.Link().GetDevice(), ReplayTag::autom_return_trim_recorded_state,
            {engine.Events().otherChangeRecorded ? 1 : 0});
}

// ---- Preferences, link maps, tables and the generic command --------------------------------

// autom_mixeng_pref: code, value.
void MixEnginePref(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    PassState& pass = events.pass;
    const int code = static_cast<int>(message.number(1));
    const auto value = static_cast<std::uint8_t>(message.number(2));
    const auto copy = std::find(PassState::kPartitionPrefs.begin(), PassState::kPartitionPrefs.end(), code);
    switch (code) {
        case 55: case 56: case 57: case 75: case 81: {
            events.enginePrefs[static_cast<std::size_t>(code)] = value;
            for (auto& prefs : pass.partitionPrefs)
                prefs[static_cast<std::size_t>(copy - PassState::kPartitionPrefs.begin())] = value;
            if (code == 55)
                for (std::int32_t& level : engine.Modes().collectLevel) level = value;
            break;
        }
        case 58: case 80: case 119:
            events.enginePrefs[static_cast<std::size_t>(code)] = value;
            break;
        case CEventEngine::kPrefKeepModes:
            events.enginePrefs[static_cast<std::size_t>(code)] = value;
            TraceValue("keep_modes:", value);
            break;
        case 135:
            pass.allModeClearsTouch = value == 0;
            break;
        case PassState::kPrefStableLocate:
            if (events.enginePrefs[static_cast<std::size_t>(code)] != value) {
                pass.lastStart = 0;
                pass.stablePosition = -1;
                pass.stableCounters.fill(0);
            }
            events.enginePrefs[static_cast<std::size_t>(code)] = value;
            break;
        default: break;
    }
}

PcTableClient* TableClient(CAutomationEngine& engine) { return engine.PcTables(); }

void SendTable(CAutomationEngine& engine, std::span<const std::uint8_t> bytes, std::int32_t kind, std::int32_t unit) {
    if (PcTableClient* client = TableClient(engine))
        CLargeTableSender(*client, engine.BlockBuffer()).SendLargeTable(bytes, kind, unit);
}

template <typename T, std::size_t N>
std::span<const std::uint8_t> AsBytes(const std::array<T, N>& table) {
    return {reinterpret_cast<const std::uint8_t*>(table.data()), sizeof(T) * N};
}

// Rows of the link tables: -1 sends the whole table; otherwise 0..499.
bool IsLinkRow(std::int64_t row) { return row >= -1 && row < CEventEngine::kPaths; }

// autom_link_ctrl_bmap: row, 5 words.
void LinkControlMap(CAutomationEngine& engine, const TagMessage& message) {
    PassState& pass = engine.Events().pass;
    const std::int64_t row = message.number(1);
    if (!IsLinkRow(row)) return Refuse(engine, message, "link row", row);
    if (row == -1) {
        pass.linkMapState = 2;
        return SendTable(engine, AsBytes(pass.controlLinks), 21, 80);
    }
    ByteReader reader(message.block(2).span());
    for (int word = 0; word < PassState::kLinkWords; ++word)
        pass.controlLinks[static_cast<std::size_t>(row * PassState::kLinkWords + word)] = reader.i32().value_or(0);
    pass.controlLinksChanged = true;
}

// autom_link_rte_bmap: row, bits.
void LinkRouteMap(CAutomationEngine& engine, const TagMessage& message) {
    PassState& pass = engine.Events().pass;
    const std::int64_t row = message.number(1);
    if (!IsLinkRow(row)) return Refuse(engine, message, "link row", row);
    if (row == -1) {
        pass.linkMapState = pass.gangMapsReceived ? 3 : 4;
        return SendTable(engine, AsBytes(pass.routeLinks), 22, 16);
    }
    pass.routeLinks[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(message.number(2));
    pass.routeLinksChanged = true;
}

// autom_link_ptr_map: 500 int16.
void LinkPointerMap(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    PassState& pass = events.pass;
    pass.awaitingLinkMaps = false;
    ByteReader reader(message.block(1).span());
    for (std::int16_t& entry : pass.linkPointerMap) entry = reader.i16().value_or(-1);
    if (CPathMapper::RepairPermutation(std::span(pass.linkPointerMap).first(CEventEngine::kFaderNumbers),
                                       CEventEngine::kFaderNumbers) &&
        events.showStatus)
        events.showStatus("MixEngine Link from Assign - Had to Remove Bad Link(s)\n", kBadLinkNoticeMs);
    if (pass.controlLinksChanged || pass.routeLinksChanged) {
        SendTable(engine, AsBytes(pass.linkPointerMap), 23, 1);
        pass.controlLinksChanged = pass.routeLinksChanged = false;
    }
    static constexpr std::array<std::uint8_t, 1> kDone{1};
    SendTable(engine, kDone, 0, 1);
}

// autom_analogue_set_automation_bits: 5 defaults, 5 analogue bits.
void AnalogueAutomationBits(CAutomationEngine& engine, const TagMessage& message) {
    CEventEngine& events = engine.Events();
    if (events.pathCount <= 0) return;
    ByteReader defaults(message.block(1).span());
    ByteReader analogue(message.block(2).span());
    for (int process = 0; process < CEventEngine::kProcesses; ++process) {
        events.analogueBits[static_cast<std::size_t>(process)] = analogue.u32().value_or(0);
        events.automationBitDefaults[static_cast<std::size_t>(process)] = defaults.u32().value_or(0);
    }
    events.WriteDefaultAutomationBits(events.AutomationBits);
    events.WriteDefaultAutomationBits(events.asLoaded.AutomationBits);
}

// autom_set_fader_dir_states: 360 bytes.
void FaderDirectionStates(CAutomationEngine& engine, const TagMessage& message) {
    const ByteArray& tables = message.block(1);
    std::copy_n(tables.begin(), std::min(tables.size(), engine.Events().pass.faderDirections.size()),
                engine.Events().pass.faderDirections.begin());
}

// autom_generic_command: kind, value, length, data.
void GenericCommand(CAutomationEngine& engine, const TagMessage& message) {
    PassState& pass = engine.Events().pass;
    const std::int64_t kind = message.number(1);
    const std::span<const std::uint8_t> data = message.block(4).span();
    if (kind == 0) {
        if (pass.analogueDesignHandle != 0) SendGenericToPc(engine, pass.analogueDesignHandle, 0, data);
        return;
    }
    if (kind == 2 && !pass.consoleReadySeen) {
        pass.consoleReadySeen = true;
        CLocalMachineRegistryObject().WriteDword(kMixEngineKey, "Booting", 0);
        if (engine.Events().showStatus) engine.Events().showStatus("Console Ready", kConsoleReadyNoticeMs);
    }
    if (kind == 4) {
        if (data.size() != 2) return;
        const auto path = static_cast<std::int16_t>(data[0] | data[1] << 8);
        if (path >= 1 && path <= 499)
            if (CStarCommand* star = engine.Star()) star->SendRecordType13(path);
    }
    if (pass.genericCommandHandle != 0)
        SendGenericToPc(engine, pass.genericCommandHandle, static_cast<std::int32_t>(kind), data);
}

// Tags read and dropped: autom_read_ctrl, autom_touch_mode, auto_multimode_auto.
void ReadAndDrop(CAutomationEngine&, const TagMessage&) {}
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
    m_Slots[1] = &AutomStart;
    m_Slots[2] = &AutomStop;
    m_Slots[8] = &ReadMode;
    m_Slots[9] = &ReadArmed;
    m_Slots[10] = &ReadAndDrop;
    m_Slots[11] = &ReadAndDrop;
    m_Slots[14] = &RecordUndo;
    m_Slots[18] = &RecordSafe;
    m_Slots[26] = &AutomLoad;
    m_Slots[28] = &AutoSaveMode;
    m_Slots[29] = &AutomKeep;
    m_Slots[64] = &ReadAndDrop;
    m_Slots[77] = &ReadMetaMode;
    m_Slots[83] = &RouteConversionReplay;
    m_Slots[87] = &ReadNull;
    m_Slots[102] = &MixEnginePref;
    m_Slots[104] = &LinkControlMap;
    m_Slots[105] = &LinkRouteMap;
    m_Slots[106] = &LinkPointerMap;
    m_Slots[116] = &EnableNonPlayTimecode;
    m_Slots[117] = &AutomationRun;
    m_Slots[122] = &CoalesceTrim;
    m_Slots[123] = &CoalesceThisGang;
    m_Slots[132] = &AnalogueAutomationBits;
    m_Slots[140] = &GenericCommand;
    m_Slots[144] = &FaderDirectionStates;
    m_Slots[147] = &TrimRecordedState;
}

int CRecordHandlerTable::Count() const {
    return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](RecordHandler h) { return h != nullptr; }));
}

}  // namespace korvane
