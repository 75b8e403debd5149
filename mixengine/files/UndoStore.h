#pragma once
// The undo store: up to ten earlier versions of the pass, each the raw event list of a pass
// (16 bytes an event, no header) in a file "undo<number>.bin", below the suite root's
// "C:\bravik\automation undo" in four folders: "current" (the version in the replay buffer),
// "undo" (older ones), "redo" (undone past) and "redo current" (the version that was current at
// the first undo). The level list holds the version numbers, newest first.
//
// Saves run on the store's worker thread in the order they were asked for, on their own copy of
// the events, made on the store's copy thread into memory already written once; every operation
// holds the store's lock, so a save and an undo never overlap. The engine lends its buffer for
// the copy (LendForSave) and goes on at once; it waits for the copies (WaitForCopies) before it
// writes that buffer again. Both threads run in the idle class: a copy or a write of a whole pass
// takes milliseconds, and the engine thread, woken for its next frame on their processor, must
// not wait out their turn. A version number is the tick count in tenths of a second, made
// unique when two saves fall in one tenth. An undo name is taken only as "undo<digits>.bin" of a number in the level list:
// anything else is refused and the history stays whole.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "mixengine/base/AutoEvent.h"

namespace korvane {

class CEventStore;

class CUndoStore {
public:
    static constexpr int kMaxLevels = 10;
    static constexpr int kAllPartitions = 7;
    static constexpr std::size_t kReadBlock = 8000;
    // The store's root below the suite root.
    static constexpr std::string_view kRootPath = "C:\\bravik\\automation undo";

    // root: the store's folder (empty: kRootPath in the suite root).
    explicit CUndoStore(std::filesystem::path root = {});
    // Finishes the saves already asked for, then ends the worker.
    ~CUndoStore();
    CUndoStore(const CUndoStore&) = delete;
    CUndoStore& operator=(const CUndoStore&) = delete;

    // On first use: the folders, and an empty store.
    void UndoStoreInit();
    // Deletes every version file and empties the level list, on the worker after the saves asked
    // for before it (those not yet written are dropped instead, and a copy under way stops);
    // returns at once. Every question
    // about the versions asked after it waits for it; HoldsVersions answers from the saves asked
    // for since.
    void UndoClear();
    // Copies the events and saves them as the new current version on the worker; returns once
    // they are copied.
    void UndoSave(std::span<const AutoEvent> events);
    // UndoSave without waiting for the copy: the events must stay as they are, and where they
    // are, until WaitForCopies has returned. The version is events followed by more.
    void LendForSave(std::span<const AutoEvent> events, std::span<const AutoEvent> more = {});
    // Blocks until every event list lent so far is copied.
    void WaitForCopies();
    // Whether a version is kept or a save is on its way; never waits for a save being written.
    bool HoldsVersions();
    // Blocks until every save asked for so far is written.
    void WaitForSaves();
    int UndoLevelCount();
    // The level list, newest first.
    std::vector<std::uint32_t> Levels();
    // The event count of the named version in "undo" when the store can answer an undo and the
    // name is one of its versions; else 0.
    std::int32_t UndoEventCount(std::string_view name);
    // The event count of the "redo current" version, else 0.
    std::int32_t RedoEventCount();
    // Restores the named version into buffer (room for capacity events): all three partition
    // bits take the file as it is, any other mask merges the current events of the partitions
    // outside it with the file's events of the partitions in it, sorted by frame, process,
    // control and value. partitionOf gives a path's partition (-1: none; such an event stays
    // with the current events). False, with buffer, count and the history untouched, for a name
    // that is not a version of the list, a file that cannot be read whole, or a result that
    // does not fit capacity.
    bool Undo(std::string_view name, AutoEvent* buffer, std::int32_t capacity, std::int32_t& count,
              std::span<const AutoEvent> current, int partitionMask, const std::function<int(int path)>& partitionOf);
    // Restores the "redo current" version into buffer; false when there is none, it does not
    // fit capacity or cannot be read.
    bool Redo(AutoEvent* buffer, std::int32_t capacity, std::int32_t& count);
    void RebuildLevelList();
    // Set by an undo or a redo that loaded a version; the frame pass takes it.
    bool TakeUndoLoaded();

    // An undo step into the store's record buffer (its length the restored count): an empty
    // name redoes, else undoes to the named version for the partitions of mask, merged with the
    // replay pass (pathPartitions: each path's partition). The storage first grows to hold the
    // replay length plus the version's events. False, with the buffers untouched, when nothing
    // was restored.
    bool RestoreToRecordBuffer(CEventStore& store, std::span<const std::int32_t> pathPartitions, std::string_view name,
                               int partitionMask);

    // "undo<digits>.bin" gives its number; anything else nullopt.
    static std::optional<std::uint32_t> ParseVersionName(std::string_view name);
    static std::string VersionName(std::uint32_t number);

    std::filesystem::path Folder(std::string_view which) const { return m_Root / which; }
    // Versions refused (names, reads, room) and saves that failed, for tests and traces.
    std::uint64_t refused = 0;
    std::uint64_t failedSaves = 0;

private:
    void InitLocked();
    void ClearLocked();
    void RebuildLevelListLocked();
    void Worker();
    void Copier();
    // Blocks until every clear asked for is done.
    void WaitForClears();
    void SaveLocked(const std::vector<AutoEvent>& events);
    static std::int64_t FileEvents(const std::filesystem::path& file);
    static bool ReadEvents(const std::filesystem::path& file, AutoEvent* buffer, std::int64_t count);
    static void MoveFile(const std::filesystem::path& from, const std::filesystem::path& to);
    static void DeleteVersions(const std::filesystem::path& folder);
    static std::optional<std::filesystem::path> FirstVersion(const std::filesystem::path& folder);

    std::filesystem::path m_Root;
    std::recursive_mutex m_Lock;
    bool m_bInitialised = false;
    std::vector<std::uint32_t> m_Levels;
    int m_nUndoAvailable = 0;
    // Read by the frame pass without the lock, which a save on the worker thread may hold.
    std::atomic<bool> m_bUndoLoaded{false};
    std::uint32_t m_nLastNumber = 0;

    std::mutex m_QueueLock;
    std::condition_variable m_QueueChanged;
    // A save's events, or a clear.
    struct Queued {
        std::vector<AutoEvent> events;
        bool clear = false;
    };
    struct Lent {
        std::span<const AutoEvent> events;
        std::span<const AutoEvent> more;  // saved after events, as one version
        bool clear = false;
    };
    std::deque<Queued> m_Queue;
    static void Ready(std::vector<AutoEvent>& copy);
    // A copy no longer needed becomes a spare when it is one (under m_QueueLock).
    void Recycle(std::vector<AutoEvent>& events);
    static constexpr std::size_t kCopyPiece = 65536;  // events
    bool m_bCopying = false;  // the front lent list is being copied
    std::atomic<bool> m_bCancelCopy{false};
    // Copies ready for the next saves (at most kSpareCopies).
    static constexpr std::size_t kSpareCopies = 2;
    std::vector<std::vector<AutoEvent>> m_Spare;
    // Lent event lists not yet copied, oldest first (the front one is being copied).
    std::deque<Lent> m_Lent;
    int m_nClears = 0;  // asked for and not yet done
    int m_nSavesSinceClear = 0;  // saves asked for since the last clear asked for
    std::condition_variable m_LentChanged;
    int m_nBusy = 0;
    bool m_bStop = false;
    std::thread m_Worker;
    std::thread m_Copier;
};

}  // namespace korvane
