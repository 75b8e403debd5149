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
#include <functional>
#include <vector>

#include "mixengine/engine/AutoEvent.h"
#include "mixengine/engine/EventStore.h"

namespace korvane {

class CEventEngine {
public:
    static constexpr int kPaths = 500;
    static constexpr int kProcesses = 5;
    static constexpr int kSlots = 9;  // value slots per standard process
    static constexpr int kExtraControls = 4;
    static constexpr int kPartitions = 3;
    static constexpr std::array<int, kProcesses> kControlCount{3, 3, 9, 9, 9};
    // Recording is noted to the front end every this many events.
    static constexpr std::int32_t kNotifyEvery = 256;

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

    CEventEngine();

    // Start of every engine run: defaults into every value table, the per-pass reset, storage
    // made anew at 400,000 events.
    void InitEngineState();
    // Per-pass reset: frame 0, stopped, record notify on.
    void ResetEngineState();
    // Frees the event storage (engine stop).
    void FreeStorage() { m_Store.Free(); }

    // The control's default value.
    std::int16_t ControlDefault(int process, int control) const;
    bool IsStandard(int process) const { return process >= 0 && process < kProcesses; }
    // The extra-process entry of a control, or -1 when the process is not an extra process of
    // this path map or the entry lies outside the tables.
    int ExtraEntry(int path, int process) const;
    // The value slot of a control in a table; nullptr for an address outside the tables.
    std::int16_t* Value(ValueTable& table, int path, int process, int control);
    std::uint32_t* Word(WordTable& table, int path, int process);
    static int Field(std::uint32_t word, int control) { return static_cast<int>((word >> (2 * control)) & 3u); }
    static void SetField(std::uint32_t& word, int control, int field) {
        word = (word & ~(3u << (2 * control))) | (static_cast<std::uint32_t>(field & 3) << (2 * control));
    }

    // Path <= 499, process below base + extra count, control <= 8; otherwise traced.
    bool ValidateControl(int path, int process, int control) const;
    // Appends to the record buffer at the current frame (see the class comment); the storage
    // grows first when it runs low. An event that finds no room is refused and counted.
    RecordResult RecordEvent(int path, int process, int control, std::int16_t value, std::int16_t& recorded,
                             int kind, bool markChanged, bool updateRecorded);
    // A start event at frame 0 in the replay buffer.
    bool AppendStartEvent(int path, int process, int control, std::int16_t value, std::int16_t& previous);
    // Replay values from events[index] while their frame is at most frame; index moves on.
    void ApplyEventsUpTo(std::int32_t& index, std::int32_t frame, std::int32_t length, const AutoEvent* events);
    // Every control to its start or default value, then the first n events applied.
    void ResetReplayValues(std::int32_t n, const AutoEvent* events, std::int32_t& index);
    // While stopped: moves the replay position to target, applying or undoing the events
    // passed. Refused (traced) while running or for a negative target.
    bool LocateTo(std::int32_t target);
    void ApplyLocateEvent(const AutoEvent& event, bool forward);
    // Frames per second from the timecode settings.
    static int ReadFrameRate();
    // Sets recordActive; the observer (the front end's notice) hears only changes.
    bool PostRecordActive(bool flag);
    void SetRecordActiveObserver(std::function<void(bool)> observer) { m_RecordActiveObserver = std::move(observer); }

    CEventStore& Store() { return m_Store; }
    const CEventStore& Store() const { return m_Store; }

    // Tables.
    ValueTable ConsoleValues, ReplayValues, RecordedValues, IssValues, RangeSnapshot;
    WordTable IssValid, Changed, Armed, Mode, Touch, TouchNotMode, Collected, Meta, Ends;

    // Engine state.
    std::int32_t pathCount = 0;
    std::int32_t extraBase = 6;
    std::int32_t extraCount = 0;
    std::int32_t currentFrame = 0;
    std::int32_t startBlock = 0;
    std::int32_t fastSaveStart = 0;
    bool running = false;
    bool recordNotify = false;
    bool recordActive = false;
    std::array<std::int32_t, kPaths> pathPartition{};
    std::array<bool, kPartitions> recordSafe{};
    std::array<std::int32_t, kPartitions> mtiState{};
    // Paths whose state goes to the console side again; each at most once.
    std::vector<std::int16_t> pathList;
    std::array<bool, kPaths> pathListed{};
    void ListPath(int path);
    // Events refused because the store was full at its cap.
    std::uint64_t refusedEvents = 0;

private:
    void FillDefaults(ValueTable& table) const;

    CEventStore m_Store;
    std::function<void(bool)> m_RecordActiveObserver;
};

}  // namespace korvane
