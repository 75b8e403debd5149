#pragma once
// The automation event engine: the per-control value tables and mode words, the two event
// buffers, and the operations on them that the tag handlers and the frame pass call: recording
// an event against the engine frame, applying replay events up to a frame, rebuilding the replay
// state, locating while stopped and the start-of-run reset. Everything runs on the engine
// thread; nothing here locks.
//
// A control is (path 0..499, process, control 0..8). Processes 0..4 are the standard ones
// (3, 3, 9, 9, 9 controls; 0 and 1 are the faders); from the extra-process base up come the
// extra processes of 4 controls, whose tables are indexed by path + (process - base).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mixengine/base/AutoEvent.h"
#include "mixengine/events/EventStore.h"
#include "mixengine/events/PassState.h"
#include "mixengine/events/PathMap.h"
#include "mixengine/events/PcRequestHandles.h"
#include "mixengine/events/PcRequestState.h"
#include "mixengine/events/PcSender.h"
#include "mixengine/events/SlotPool.h"

namespace korvane {

class CTFTMeters;

class CEventEngine {
public:
    static constexpr int kPaths = 500;
    static constexpr int kProcesses = 5;
    static constexpr int kSlots = 9;  // value slots per standard process
    static constexpr int kExtraControls = 4;
    static constexpr int kPartitions = 3;
    static constexpr std::array<int, kProcesses> kControlCount{3, 3, 9, 9, 9};

    // 16-bit values: 45 per path for the standard processes, 4 per extra-process entry.
    struct ValueTable {
        std::array<std::int16_t, kPaths * kProcesses * kSlots> standard{};
        std::array<std::int16_t, kPaths * kExtraControls> extra{};
    };
    // 2 bits per control: control k at bits 2k and 2k + 1.
    struct WordTable {
        std::array<std::uint32_t, kPaths * kProcesses> standard{};
        std::array<std::uint32_t, kPaths> extra{};
    };

    enum class RecordResult { Written, Unchanged, Invalid, Refused };
    // The buffer an append goes to, by role: the roles swap at a pass end, so callers name the
    // buffer rather than keep its address.
    enum class Buffer { Replay, Record };

    // Control masks per standard process: 2 bits per control.
    static constexpr std::array<std::uint32_t, kProcesses> kAutomatableMask{0x3F, 0x3F, 0x3FFFF, 0x3FFFF, 0x3FF};
    static constexpr std::array<std::uint32_t, kProcesses> kContinuousMask{0x0F, 0x0F, 0, 0, 0xFF};
    // An extra process's continuous controls: 1 and 2.
    static constexpr std::uint32_t kExtraContinuousMask = 0x3C;
    // The engine preference that holds controls put into a mode in the start state.
    static constexpr int kPrefIssOnModeChange = 58;
    static constexpr std::int32_t kDefaultTakeoverTime = 25;
    // Fader numbers of gang lists: path for process 0, path + 132 for process 1.
    static constexpr int kFaderPaths = 132;
    static constexpr int kFaderNumbers = 2 * kFaderPaths;
    // Surround groups kept for the PC client.
    static constexpr int kSurroundGroups = 96;
    static constexpr int kSurroundNameLength = 8;

    struct TakeoverEntry {
        std::int16_t path;
        std::uint8_t process;
        std::uint8_t control;
        std::int16_t value;  // the control's value at the release
        std::int32_t frames;
        std::int32_t progress;
    };
    struct DirectionEntry {
        std::int16_t path;
        std::uint8_t process;
        std::uint8_t control;
        std::int8_t direction;  // -1, 0 or +1 from the old value to the new
    };
    struct SurroundConfig {
        std::array<std::array<char, kSurroundNameLength>, kSurroundGroups> names{};
        std::array<std::uint8_t, kSurroundGroups> settings{};
        std::array<std::int16_t, kSurroundGroups> assignments{};
    };

    CEventEngine();

    // Start of every engine run: defaults into every value table, the per-pass reset, storage
    // made anew at 400,000 events.
    void InitEngineState();
    // Per-pass reset: frame 0, stopped, record notify on, the control masks, both queues
    // empty, the takeover times back to 25 frames, no start state pending.
    void ResetEngineState();
    // Frees the event storage (engine stop).
    void FreeStorage() { m_Store.Free(); }

    // The control's default value.
    std::int16_t ControlDefault(int process, int control) const;
    bool IsStandard(int process) const { return process >= 0 && process < kProcesses; }
    static bool IsFaderProcess(int process) { return process == 0 || process == 1; }
    // The extra-process entry of a control, or -1 when the process is not an extra process of
    // this path map or the entry lies outside the tables.
    int ExtraEntry(int path, int process) const;
    // The value slot of a control in a table; nullptr for an address outside the tables.
    std::int16_t* Value(ValueTable& table, int path, int process, int control) const;
    const std::int16_t* Value(const ValueTable& table, int path, int process, int control) const;
    std::uint32_t* Word(WordTable& table, int path, int process) const;
    const std::uint32_t* Word(const WordTable& table, int path, int process) const;
    static int Field(std::uint32_t word, int control) { return static_cast<int>((word >> (2 * control)) & 3u); }
    static void SetField(std::uint32_t& word, int control, int field) {
        word = (word & ~(3u << (2 * control))) | (static_cast<std::uint32_t>(field & 3) << (2 * control));
    }

    // Path <= 499, process below base + extra count, control <= 8; otherwise traced.
    bool ValidateControl(int path, int process, int control) const;
    // Traces (only) a previous record event with a bad address or a frame after the current one,
    // while the record position lies inside the located block.
    void ValidatePreviousEvent();
    // Appends to the record buffer at the current frame (see the class comment); the storage
    // grows first when it runs low. An event that finds no room is refused and counted.
    RecordResult RecordEvent(int path, int process, int control, std::int16_t value, std::int16_t& recorded,
                             int kind, bool markChanged, bool updateRecorded);
    // A change made by the engine itself (kind 1): a value equal to recorded is never written;
    // recorded follows every written value. Any move but a fader's trim raises
    // otherChangeRecorded.
    RecordResult RecordChange(int path, int process, int control, std::int16_t value, std::int16_t& recorded);
    // One event (kind 1, previous = current) at position count of the buffer; current takes the
    // value and count grows. A full buffer grows first (not at a negative frame); false when
    // there is still no room or count lies outside the buffer.
    bool AppendEvent(Buffer buffer, std::int32_t& count, std::int16_t& current, std::int16_t value, int path,
                     int process, int control, std::int32_t frame);
    // AppendEvent of value only when it differs from last; last takes it either way. False only
    // when an event was due and found no room.
    bool AppendIfDifferent(Buffer buffer, std::int32_t& count, std::int32_t frame, int path, int process, int control,
                           std::int16_t& last, std::int16_t value);
    // AppendEvent; with setConsole the value also becomes the console's and the recorded one,
    // goes to the console side and marks the control's field of changed 2. Record active is
    // posted either way.
    bool WriteValueEvent(Buffer buffer, std::int16_t& current, std::int16_t value, int path, int process, int control,
                         std::int32_t frame, std::int32_t& count, std::uint32_t& changed, bool setConsole);
    // A start event at frame 0 in the replay buffer.
    bool AppendStartEvent(int path, int process, int control, std::int16_t value, std::int16_t& previous);
    // Replay values from events[index] while their frame is at most frame; index moves on.
    void ApplyEventsUpTo(std::int32_t& index, std::int32_t frame, std::int32_t length, const AutoEvent* events);
    // Every control to its start or default value, then the first n events applied.
    void ResetReplayValues(std::int32_t n, const AutoEvent* events, std::int32_t& index);
    // The replay values at fromFrame (kept in snapshot, standard and extra) and the indexes of
    // the first events after fromFrame and after toFrame, from the start state on.
    void BuildRangeState(std::int32_t fromFrame, std::int32_t toFrame, Buffer buffer, std::int32_t length,
                         std::int32_t& fromIndex, std::int32_t& toIndex, ValueTable& snapshot);
    // While stopped: moves the replay position to target, applying or undoing the events
    // passed. Refused (traced) while running or for a negative target.
    bool LocateTo(std::int32_t target);
    void ApplyLocateEvent(const AutoEvent& event, bool forward);
    // The mode update of the masked controls of one path and process: the start-state step
    // (with preference 58), then writing, touch-writing or following the pass. flag: the
    // caller is the touch-only transition, which queues directions of touched controls.
    void UpdatePathControlModes(int mode, int path, int process, std::uint32_t mask, std::uint32_t continuousMask,
                                bool flag);
    // The control masks of an extra process or a standard one.
    std::uint32_t AutomatableMask(int process) const;
    std::uint32_t ContinuousMask(int process) const;
    // Queue a takeover back to the pass or a direction change (only while running; a takeover
    // also needs frames > 0). False when not queued (no free slot).
    bool QueueTakeover(int path, int process, int control, std::int16_t value, std::int32_t frames);
    bool QueueDirection(int path, int process, int control, std::int16_t oldValue, std::int16_t newValue);

    // Folds each selected path's trim of each process in processMask into its level over the
    // whole replay pass, ramped in and out around the trim window when withRamps is set.
    // Only while stopped; false (and the pass untouched) while running or when the folded pass
    // would not fit the store.
    bool CoalesceTrim(std::span<const std::uint32_t, kPaths> pathMasks, std::uint32_t processMask, bool& withRamps,
                      std::int32_t firstEvents = 0);
    // Folds the master fader's level and switch moves into each member over the whole replay
    // pass; the master's own moves go unless keepMaster. Fader numbers 0..263. Same refusals.
    bool CoalesceGang(int master, std::span<const int> members, bool keepMaster, std::int32_t firstEvents = 0);

    // Checks a buffer's frame order into the debug file and the trace; true when an event came
    // before its predecessor's frame (and at once, checking nothing, while running).
    bool CheckBuffer(bool replay) const;
    // The debug file's state lines (what: 0 start, 1 stop, 2 before and 3 after the stop
    // processing); false when the file could not be opened.
    bool WriteAutoDebug(int what) const;

    // Frames per second from the timecode settings.
    static int ReadFrameRate();
    // Notices to the automation front end: recordActive and recordActiveAfterKeep are posted
    // only when they change, the auto-keep count always.
    bool PostRecordActive(bool flag);
    bool PostRecordActiveAfterKeep(bool flag);
    void PostAutoKeepCounter(int count);
    // The front end's poster: message name and wParam.
    void SetNoticePoster(std::function<void(std::string_view message, int value)> poster) {
        m_NoticePoster = std::move(poster);
    }
    // Sends the surround groups to the PC client that asked for them; false when nobody asked
    // or no PC link is there.
    bool SendSurroundGroups();

    // The per-path tables of a pass for RemapPass: the mode words (Armed, Changed, Touch,
    // TouchNotMode, Ends, IssValid and Meta fill 0, Mode fill every control following) and the
    // start values with their defaults.
    PassTables RemapTables();

    // ---- Mix clear, start state and new automation (the operations that reset or rebuild a
    // whole mix; CMixClear adds those that need the control modes) ----
    static constexpr int kRunQueueLength = 10;
    // The working tables from the pass: when clear, the range snapshot, replay and recorded
    // values become the defaults; changed is rebuilt (fromReplay: the console takes the replay
    // values; else every control whose console value differs from its replay value is marked 1).
    void ResetWorkingValues(bool fromReplay, bool clear);
    // The start values take the console's wherever a path's differ (the path's start-changed
    // flag is set).
    void SyncStartState();
    // The path list becomes every allocated path of map sections 0..5 and 11..13, in order.
    void BuildPathList();
    // Frame-0 events into buffer at count for each control below controlCount whose mode field
    // has a bit in fieldMask and whose value differs from its default. The store grows before
    // an event is written; false when an event found no room at the cap (it is counted).
    bool EmitStartDifferences(Buffer buffer, std::int32_t& count, int path, int process,
                              std::span<const std::int16_t> values, std::span<const std::int16_t> defaults,
                              int controlCount, std::uint32_t modeWord, std::uint32_t fieldMask);
    // Every control marked in Ends whose range-snapshot value differs from its replay value
    // returns to the snapshot value at the safety-net end frame (record buffer at count).
    // False when an event found no room at the cap.
    bool WriteEnds(std::int32_t& count, bool setConsole);
    // Removes the recorded moves of the writing controls (mode field 2) of the replay pass and
    // puts the console's values in their place: from 0 to -1 the whole mix of the selected
    // partitions, else the range [fromFrame, toFrame) (toFrame -1: the timeline's end) of every
    // partition. The record buffer is the scratch. False (nothing changed) for an empty range,
    // or when the result would not fit the store at its cap.
    bool AutoClear(std::int32_t fromFrame, std::int32_t toFrame, const std::array<bool, kPartitions>& partitionSelected);
    // The range a punch to the end records over: the safety net's when the partition has one on.
    bool RecordRange(bool fromMark, int partition, std::int32_t& fromFrame, std::int32_t& toFrame) const;
    // Queues an automation-run state for the frame pass (at most 10 wait; more are dropped).
    void QueueAutomationRun(std::uint8_t state);
    // The oldest queued state, for the frame pass.
    std::optional<std::uint8_t> TakeAutomationRun();

    // The keep-modes preference (2: a start-state capture without keep leaves the modes).
    static constexpr int kPrefKeepModes = 129;
    // Words per path description: word 0 the path's type, words 1 to 10 its members.
    static constexpr int kDescriptionWords = 11;

    // ---- The engine's state, by the parts its readers take together ----------------------
    // The per-control tables: values, mode words and the automation bits.
    struct ControlTables {
        ValueTable ConsoleValues, ReplayValues, RecordedValues, IssValues, RangeSnapshot;
        WordTable IssValid, Changed, Armed, Mode, Touch, TouchNotMode, Collected, Meta, Ends;
        // The automation bits (5 words per path, the extra processes' own) and their pattern
        // last received from the console side: defaults for resets and the analogue bits.
        WordTable AutomationBits;
        std::array<std::uint32_t, kProcesses> automationBitDefaults{};
        // The analogue controls of each standard process (2 bits per control, as the mode words).
        std::array<std::uint32_t, kProcesses> analogueBits{};
        // Copies taken when a pass is loaded.
        struct ModeCopies {
            WordTable Armed, Ends, Touch, TouchNotMode, Meta, Mode, AutomationBits;
        };
        ModeCopies asLoaded;
    };
    // The paths the console side allocated, its path map and one description per path, and
    // the per-path marks.
    struct PathState {
        std::int32_t pathCount = 0;
        std::int32_t extraBase = 6;
        std::int32_t extraCount = 0;
        std::array<std::int32_t, kPaths> pathPartition{};
        std::array<std::uint8_t, kPaths> pathAllocated{};
        PathMap pathMap;
        std::array<std::int32_t, kPaths * kDescriptionWords> pathDescriptions{};
        // 255 when the path map has extra processes.
        std::uint8_t extraPresentMask = 0;
        // Paths whose state goes to the console side again; each at most once.
        std::vector<std::int16_t> pathList;
        std::array<bool, kPaths> pathListed{};
        // The path's start values differ from the console's.
        std::array<bool, kPaths> startChanged{};
        // The fader's gang offset (control 6) moved on the console since the last refresh.
        std::array<bool, kPaths> gangOffsetChanged{};
    };
    // The run: the engine frame, running and recording, and what the frame pass takes from
    // the tag handlers.
    struct RunState {
        std::int32_t currentFrame = 0;
        std::int32_t startBlock = 0;
        std::int32_t fastSaveStart = 0;
        bool running = false;
        bool recordActive = false;
        // Front-end state.
        bool recordActiveAfterKeep = false;
        std::int32_t autoKeepCounter = 0;
        // Recording marks (the trim one is reported to the console side on request).
        bool otherChangeRecorded = false;
        // Automation-run states queued for the frame pass.
        std::array<std::uint8_t, kRunQueueLength> runQueue{};
        int runQueued = 0;
        // Raised for the frame pass: the mix was cleared, the start state captured.
        bool startStateCaptured = false;
        // The new-mix mark: a mix was cleared or begun and has not finished loading (no locate
        // to the console's non-play timecode meanwhile).
        bool newMixMark = false;
        // A stop is pending (set by the stop tag, taken by the frame pass).
        bool stopRequest = false;
        // The last punch to the end's restrictions: the faders' trims only, or the analogue
        // controls.
        bool toEndFaderOnly = false;
        bool toEndAnalogue = false;
        // The PC client's local filing (set by its enable request) and the auto-keep mode.
        bool localFiling = false;
        std::int32_t autoSaveMode = 0;
        // The coalescers' marks.
        bool coalesceDone = false;
        bool faderOffsetRefresh = false;
    };
    // Per partition.
    struct PartitionState {
        // The processes that may be automated ([0] level and trim, [1] cut, [2] the others), the
        // ones a touch starts writing on ([0] fader controls other than 2, [1] fader control 2,
        // [2] every other process), and whether a punch to the end is present.
        std::array<std::array<std::uint8_t, 3>, kPartitions> enableFlags{};
        std::array<std::array<std::uint8_t, 3>, kPartitions> touchEnableFlags{};
        std::array<bool, kPartitions> toEndPresent{};
        std::array<bool, kPartitions> recordSafe{};
        std::array<std::int32_t, kPartitions> mtiState{};
        // Master touch record: 0 off, 1 on while record safe, 2 on (isolate: mtiState).
        std::array<std::int32_t, kPartitions> mtrState{};
        // Punched to the end during this run (cleared at the engine's start and by a mix clear;
        // the PC client's stop punches the partition's held writers too), the
        // automation-present mark and the frame pass's refresh flag.
        std::array<bool, kPartitions> punchFlag{};
        std::array<bool, kPartitions> automationPresent{};
        std::array<bool, kPartitions> partitionRefresh{};
        // The safety-net range (frames) and which partitions have it on.
        std::int32_t safetyNetStart = 0, safetyNetEnd = 0;
        std::array<bool, kPartitions> safetyNetOn{};
        // The start state.
        std::array<std::int32_t, kPartitions> IssCount{};
        std::array<bool, kPartitions> IssPending{};
        std::array<std::uint8_t, kPartitions> writeMarker{};
        // The takeover times in use, and as the console side set them: a pass reset goes back
        // to these.
        std::array<std::int32_t, kPartitions> takeoverTime{};
        std::array<std::int32_t, kPartitions> takeoverTimeSet{};
    };
    // The takeovers back to the pass and the direction changes waiting for the frame pass.
    struct ModeQueues {
        CSlotPool takeoverPool, directionPool;
        std::array<TakeoverEntry, CSlotPool::kSlots> takeoverQueue{};
        std::array<DirectionEntry, CSlotPool::kSlots> directionQueue{};
    };
    // The trim window (frames) and the faders of the gang being folded.
    struct TrimWindow {
        std::int32_t punchIn = 0, punchOut = 0, rampInLength = 0, rampOutLength = 0;
        std::array<bool, kFaderNumbers> gangFader{};
    };
    // What the engine counts.
    struct Counters {
        std::uint64_t serverSends = 0;
        // Calls of the auto clear and the range ends (each counted, done or not).
        std::uint64_t autoClearCalls = 0, writeEndsCalls = 0;
        // Events refused because the store was full at its cap.
        std::uint64_t refusedEvents = 0;
        std::uint64_t workingValueResets = 0;
        std::uint64_t broadcasts = 0;
    };

    const ControlTables& Tables() const { return m_Tables; }
    ControlTables& Tables() { return m_Tables; }
    const PathState& Paths() const { return m_Paths; }
    PathState& Paths() { return m_Paths; }
    const RunState& Run() const { return m_Run; }
    RunState& Run() { return m_Run; }
    const PartitionState& Partitions() const { return m_Partitions; }
    PartitionState& Partitions() { return m_Partitions; }
    const ModeQueues& Queues() const { return m_Queues; }
    ModeQueues& Queues() { return m_Queues; }
    const TrimWindow& Trim() const { return m_Trim; }
    const Counters& Counts() const { return m_Counts; }
    // Counts events refused because the store was full at its cap; the count before them.
    std::uint64_t CountRefusedEvents(std::uint64_t events) {
        const std::uint64_t before = m_Counts.refusedEvents;
        m_Counts.refusedEvents += events;
        return before;
    }
    // The engine preferences.
    const std::array<std::uint8_t, 256>& Prefs() const { return m_Prefs; }
    std::array<std::uint8_t, 256>& Prefs() { return m_Prefs; }
    const SurroundConfig& Surround() const { return m_Surround; }
    SurroundConfig& Surround() { return m_Surround; }
    // What the RECORD handlers and the frame pass share about the pass.
    const PassState& Pass() const { return m_Pass; }
    PassState& Pass() { return m_Pass; }
    // The PC client: everything that goes to it (dropped until the PC link installs its sink)
    // and the request handles its subscriptions left.
    CPcSender& PcSender() { return m_PcSender; }
    const PcRequestHandles& PcHandles() const { return m_PcHandles; }
    PcRequestHandles& PcHandles() { return m_PcHandles; }
    // What the PC client's requests leave besides their handles, and the pass load's seams.
    const PcRequestState& PcRequests() const { return m_PcRequests; }
    PcRequestState& PcRequests() { return m_PcRequests; }

    // Every path's standard automation bits from the kept defaults.
    void WriteDefaultAutomationBits(WordTable& bits) const;
    // A recorded move of any control but a fader's trim raises otherChangeRecorded.
    void NoteChangeRecorded(int process, int control) {
        if (!(IsFaderProcess(process) && control == 1)) m_Run.otherChangeRecorded = true;
    }
    // The partition's takeover time as the console side sets it: in use now and after every
    // pass reset.
    void SetTakeoverTime(int partition, std::int32_t frames) {
        m_Partitions.takeoverTime[static_cast<std::size_t>(partition)] = frames;
        m_Partitions.takeoverTimeSet[static_cast<std::size_t>(partition)] = frames;
    }
    // The safety-net range, on or off in every partition.
    void SetSafetyNets(std::int32_t start, std::int32_t end, bool on) {
        m_Partitions.safetyNetStart = start;
        m_Partitions.safetyNetEnd = end;
        m_Partitions.safetyNetOn.fill(on);
    }
    // The trim window the coalescer folds over and its ramps (frames).
    void SetTrimWindow(std::int32_t punchIn, std::int32_t punchOut, std::int32_t rampIn, std::int32_t rampOut) {
        m_Trim.punchIn = punchIn;
        m_Trim.punchOut = punchOut;
        m_Trim.rampInLength = rampIn;
        m_Trim.rampOutLength = rampOut;
    }
    // Sending the pass to the server: counted, and handed to the server sender.
    void SendAutomationToServer(bool full, bool fast, bool replayFast);

    AutoEvent* Events(Buffer buffer) {
        return buffer == Buffer::Replay ? m_Store.ReplayBuffer() : m_Store.RecordBuffer();
    }
    const AutoEvent* Events(Buffer buffer) const {
        return buffer == Buffer::Replay ? m_Store.ReplayBuffer() : m_Store.RecordBuffer();
    }
    CEventStore& Store() { return m_Store; }
    const CEventStore& Store() const { return m_Store; }

    bool IsAllocated(int path) const {
        return path >= 0 && path < kPaths && m_Paths.pathAllocated[static_cast<std::size_t>(path)] != 0;
    }
    // Sets up the paths from the console side's description: count, allocation flags, map and
    // descriptions; with reset every path's automation state is cleared (nothing written, every
    // control following the pass). The extra processes follow the map.
    void SetPaths(std::int32_t count, std::span<const std::uint8_t> allocated, const PathMap& map,
                  std::span<const std::uint8_t> descriptions, bool reset);
    // The map and paths used without a console: 64 paths, 32 channels and 32 PPC client paths.
    void SetOfflinePaths();
    void ListPath(int path);

    // ---- Recording and punching to the end -----------------------------------------------
    // Every value the engine passes on from the console side or the pass: counted, and for a
    // path below the path count handed to the broadcaster (the PPC clients), the meters and, as
    // ACS_ctrl_val, the PC client that registered the path (ACS_ctrl_register).
    void BroadcastValue(int path, int process, int control, std::int16_t value);

    // Whether value against replay lies on the other side than the one the control's safety
    // entry in the phase's list (the direction queue) noted when it was made; false without one.
    bool FindCrossedSafety(int phase, int path, int process, int control, std::int16_t value,
                           std::int16_t replay) const;

    // ---- Where the engine's output goes. Unset: nothing is sent or shown -----------------
    void SetServerSender(std::function<void(bool full, bool fast, bool replayFast)> sender) {
        m_SendToServer = std::move(sender);
    }
    void SetBroadcaster(std::function<void(int path, int process, int control, std::int16_t value)> broadcaster) {
        m_Broadcaster = std::move(broadcaster);
    }
    void SetReplaySender(std::function<void(int path, int process, int control, std::int16_t value)> sender) {
        m_ReplaySender = std::move(sender);
    }
    void SetStatusShower(std::function<void(std::string_view text, int timeoutMs)> shower) {
        m_ShowStatus = std::move(shower);
    }
    // A status line for the front end, for timeoutMs.
    void ShowStatus(std::string_view text, int timeoutMs) const {
        if (m_ShowStatus) m_ShowStatus(text, timeoutMs);
    }
    // The meter screens, when something supplies them (not owned); MixEngine makes none, so the
    // value, paths and pending-work hooks do nothing.
    void SetTftMeters(CTFTMeters* meters) { m_pTftMeters = meters; }
    CTFTMeters* TftMeters() const { return m_pTftMeters; }
    // The debug file; empty: "C:\Bravik\AutoDebug.txt" in the suite root.
    void SetAutoDebugPath(std::filesystem::path path) { m_AutoDebugPath = std::move(path); }
    std::filesystem::path AutoDebugPath() const;

private:
    struct TrimPass;

    void FillDefaults(ValueTable& table) const;
    // Value and Word for a table of either constness.
    template <class Table>
    auto* ValueIn(Table& table, int path, int process, int control) const;
    template <class Table>
    auto* WordIn(Table& table, int path, int process) const;
    // An address's partition, or -1 when the path or its partition is out of range.
    int Partition(int path) const;
    bool AppendCopy(std::int32_t& count, const AutoEvent& event);
    // An event that found no room at the store's cap: counted, the first of a run logged.
    void NoteLostEvent();
    bool GrowForAppend(std::int32_t count);
    // One event at the record position at the current frame, room made first; false (the first
    // refusal logged) when the store is full at its cap.
    bool PutRecordedEvent(int path, int process, int control, std::int16_t value, int kind, std::int16_t previous);
    void FinishCoalesce(std::int32_t outCount);
    std::int16_t TrimValue(const TrimPass& pass, int path, std::int32_t frame);
    bool EmitTrim(TrimPass& pass, std::int32_t& count, std::int32_t frame);
    bool EmitRamps(TrimPass& pass, std::int32_t& count, std::int32_t before, bool inputEnded);
    std::int32_t LastFrame(Buffer buffer, std::int32_t count);
    std::int32_t ClampedLength(Buffer buffer, std::int32_t length) const;
    // The locate's walk: notes, per value slot, the event that the walk would apply last
    // (earliest: the one of lowest index, whatever the order of the notes).
    void NoteLocateEvent(std::int32_t index, const AutoEvent& event, bool earliest = false);
    void NoteLocateSlot(std::uint32_t slot, std::int32_t index, bool earliest);

    static_assert(CLocateIndex::kPaths == kPaths && CLocateIndex::kProcesses == kProcesses && CLocateIndex::kSlots == kSlots);
    static constexpr std::size_t kValueSlots = std::size_t{kPaths} * kProcesses * kSlots + std::size_t{kPaths} * kExtraControls;
    CEventStore m_Store;
    // A locate applies each value slot's deciding event once instead of every event it passes:
    // the walk only notes, per slot, the index of the event applied last (a slot counts as
    // noted while its stamp is the walk's).
    std::vector<std::int32_t> m_LocateIndex = std::vector<std::int32_t>(kValueSlots);
    std::vector<std::uint32_t> m_LocateStamp = std::vector<std::uint32_t>(kValueSlots);
    std::vector<std::uint32_t> m_LocateSlots = std::vector<std::uint32_t>(kValueSlots);
    std::size_t m_nLocateSlots = 0;
    std::uint32_t m_nLocateStamp = 0;
    std::function<void(std::string_view, int)> m_NoticePoster;

    ControlTables m_Tables;
    PathState m_Paths;
    RunState m_Run;
    PartitionState m_Partitions;
    ModeQueues m_Queues;
    TrimWindow m_Trim;
    Counters m_Counts;
    std::array<std::uint8_t, 256> m_Prefs{};
    SurroundConfig m_Surround;
    PassState m_Pass;
    CPcSender m_PcSender;
    PcRequestHandles m_PcHandles;
    PcRequestState m_PcRequests;

    std::function<void(bool full, bool fast, bool replayFast)> m_SendToServer;
    std::function<void(int path, int process, int control, std::int16_t value)> m_Broadcaster;
    std::function<void(int path, int process, int control, std::int16_t value)> m_ReplaySender;
    std::function<void(std::string_view text, int timeoutMs)> m_ShowStatus;
    CTFTMeters* m_pTftMeters = nullptr;
    std::filesystem::path m_AutoDebugPath;
};

}  // namespace korvane
