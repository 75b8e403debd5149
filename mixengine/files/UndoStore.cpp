/*
 * Keeps the undo history as one file per version and moves those files between folders to undo and
 * redo. A save travels as a lent span to the copier thread, which queues a private copy, then to
 * the worker thread, which writes it; a clear takes the same route as a marker and so keeps its
 * place. The queue lock guards the lent list, queue, spares and counters, the store lock the level
 * list and the folders. No method holds both at once: a question about versions first waits for
 * pending clears, then takes the store lock, which the worker needs to finish a clear.
 */
#include "mixengine/files/UndoStore.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/base/DebugPrint.h"
#include "common/base/FileNameDateArrayObject.h"
#include "mixengine/events/EventEngine.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"
#include "platform/system/FileReplacement.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCurrent = "current", kUndo = "undo", kRedo = "redo", kRedoCurrent = "redo current";

bool IsVersionFile(const fs::directory_entry& entry) {
    std::error_code error;
    // A link is no version, wherever it leads: the store reads and moves only files it wrote.
    return entry.symlink_status(error).type() == fs::file_type::regular &&
           CUndoStore::ParseVersionName(entry.path().filename().string()).has_value();
}

}  // namespace

CUndoStore::CUndoStore(fs::path root)
    : m_Root(root.empty() ? platform::SuiteRoot::mapPath(kRootPath) : std::move(root)) {
    // Both threads use the locks, lists and counters at once, so they start in the body, after
    // every member has been constructed.
    m_Worker = std::thread([this] { Worker(); });
    m_Copier = std::thread([this] { Copier(); });
}

CUndoStore::~CUndoStore() {
    {
        // Set under the lock, so a thread that has just tested its wait condition and is about to
        // sleep cannot miss the change.
        std::lock_guard guard(m_QueueLock);
        m_bStop = true;
    }
    m_QueueChanged.notify_all();
    m_LentChanged.notify_all();
    // The copier first: what it still copies goes to the worker's queue, which ends with it.
    m_Copier.join();
    m_Worker.join();
}

// The length test demands at least one digit: "undo.bin" has 8 characters and fails. Undo and
// UndoEventCount build their paths from the number through VersionName, not from the text they
// were given, so a name with folder parts never becomes a path.
std::optional<std::uint32_t> CUndoStore::ParseVersionName(std::string_view name) {
    constexpr std::string_view prefix = "undo", suffix = ".bin";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    // For "undo51234.bin", 13 characters long, this takes 13 - 4 - 4 = 5 characters from position
    // 4: "51234".
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t number = 0;
    // Ten digits can still exceed 32 bits: 4294967295 is accepted, 4294967296 comes back as out of
    // range and is refused.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

std::string CUndoStore::VersionName(std::uint32_t number) {
    return "undo" + std::to_string(number) + ".bin";
}

// ---- Files ----------------------------------------------------------------------------------

std::int64_t CUndoStore::FileEvents(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // -1 keeps a file that cannot be sized apart from an empty one, which gives 0. The division
    // drops a partial event at the end: at 16 bytes an event, 40 bytes count as 2.
    return error ? -1 : static_cast<std::int64_t>(size / sizeof(AutoEvent));
}

bool CUndoStore::ReadEvents(const fs::path& file, AutoEvent* buffer, std::int64_t count) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count * static_cast<std::int64_t>(sizeof(AutoEvent))));
    // A file that is shorter than asked for counts as a failure, though the buffer may then
    // already hold part of it. Callers therefore read into a vector of their own first.
    return in.gcount() == static_cast<std::streamsize>(count * static_cast<std::int64_t>(sizeof(AutoEvent)));
}

void CUndoStore::MoveFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return;
    // The move fails across file systems: a whole copy takes the target's place, then the source
    // goes, so a move cut short leaves the version whole at one place or both. The copy keeps the
    // version's time, which orders the levels when the list is rebuilt.
    std::ifstream in(from, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code sizeError;
    std::error_code timeError;
    const std::uintmax_t size = fs::file_size(from, sizeError);
    const fs::file_time_type written = fs::last_write_time(from, timeError);
    // A source that cannot be read to its full size, or a target that cannot be written, ends the
    // move before the source is removed. The caller is not told; the file then stays in its old
    // folder.
    if (!in || sizeError || timeError || bytes.size() != size || platform::FileReplacement::write(to, bytes)) return;
    fs::last_write_time(to, written, error);
    fs::remove(from, error);
}

void CUndoStore::DeleteVersions(const fs::path& folder) {
    std::error_code error;
    // The paths are gathered first because removing entries while a directory iterator walks the
    // folder leaves open what it still visits.
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (IsVersionFile(entry)) doomed.push_back(entry.path());
    for (const fs::path& file : doomed) fs::remove(file, error);
}

std::optional<fs::path> CUndoStore::FirstVersion(const fs::path& folder) {
    // Several files where one is expected: the newest counts.
    std::error_code error;
    std::optional<fs::path> first;
    fs::file_time_type newest{};
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!IsVersionFile(entry)) continue;
        const fs::file_time_type time = entry.last_write_time(error);
        // The first version found is taken whatever its time, so a folder with one version always
        // yields it; after that a file must be strictly newer to replace it.
        if (!first || time > newest) first = entry.path(), newest = time;
    }
    return first;
}

// ---- The store ------------------------------------------------------------------------------

void CUndoStore::UndoStoreInit() {
    std::lock_guard guard(m_Lock);
    InitLocked();
}

// Needs m_Lock. Versions left in the folders by an earlier run are deleted here, so a store starts
// with an empty history, and the level list and the disk agree from the start.
void CUndoStore::InitLocked() {
    if (m_bInitialised) return;
    m_bInitialised = true;
    std::error_code error;
    for (std::string_view folder : {kCurrent, kUndo, kRedo, kRedoCurrent}) fs::create_directories(Folder(folder), error);
    ClearLocked();
}

// In its place among the saves: those asked for before it go, those asked for after it stay.
void CUndoStore::UndoClear() {
    {
        std::lock_guard guard(m_QueueLock);
        // The saves asked for before it and not yet written would be deleted by it as soon as
        // written: those not copied yet go now, the one being copied stops, the copied ones
        // waiting for the worker go too (the one being written, if any, is finished first).
        for (auto lent = m_Lent.begin(); lent != m_Lent.end();) {
            // Earlier clears stay, since m_nClears counts each one until the worker has carried it
            // out; dropping one would leave WaitForClears blocked for good.
            if (lent->clear) {
                ++lent;
            } else if (lent == m_Lent.begin() && m_bCopying) {
                // The entry being copied must stay in the list: the copier pops the front when it
                // is done and would otherwise remove the wrong entry, and WaitForCopies would let
                // the lender write into events still being read.
                m_bCancelCopy = true;
                ++lent;
            } else {
                lent = m_Lent.erase(lent);
            }
        }
        // Moving the events out before the entry is erased saves a full-size copy as a spare for a
        // later save.
        std::erase_if(m_Queue, [this](Queued& queued) {
            if (!queued.clear) Recycle(queued.events);
            return !queued.clear;
        });
        // The marker carries no events. Passing through the lent list puts it behind a copy still
        // under way and ahead of saves lent later.
        m_Lent.push_back(Lent{{}, {}, true});
        ++m_nClears;
        m_nSavesSinceClear = 0;
    }
    m_LentChanged.notify_all();
}

// Must be called without m_Lock: the worker takes that lock to carry out the clear, so waiting
// with it held would never end.
void CUndoStore::WaitForClears() {
    std::unique_lock lock(m_QueueLock);
    m_QueueChanged.wait(lock, [this] { return m_nClears == 0; });
}

// Needs m_Lock. m_nLastNumber is left as it is; with an empty level list SaveLocked does not
// compare against it.
void CUndoStore::ClearLocked() {
    for (std::string_view folder : {kUndo, kCurrent, kRedo, kRedoCurrent}) DeleteVersions(Folder(folder));
    m_Levels.clear();
    m_nUndoAvailable = 0;
}

// On return the caller may reuse its events, because the lent list is empty by then: the span has
// been copied, or dropped by a clear. The write itself may still be to come.
void CUndoStore::UndoSave(std::span<const AutoEvent> events) {
    LendForSave(events);
    WaitForCopies();
}

void CUndoStore::LendForSave(std::span<const AutoEvent> events, std::span<const AutoEvent> more) {
    {
        std::lock_guard guard(m_QueueLock);
        m_Lent.push_back(Lent{events, more, false});
        ++m_nSavesSinceClear;
    }
    m_LentChanged.notify_all();
}

void CUndoStore::WaitForCopies() {
    std::unique_lock lock(m_QueueLock);
    // The list must be wholly empty, so this also waits for entries lent by others meanwhile and
    // for a clear marker to pass through.
    m_LentChanged.wait(lock, [this] { return m_Lent.empty(); });
}

// Copies each lent list, in the order lent, and queues it for the worker. Into a copy already
// written once its memory is there and the copy is one block move.
void CUndoStore::Copier() {
    platform::Thread::setCurrentName("MixEngUndoCopy");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::Idle);
    std::unique_lock lock(m_QueueLock);
    for (;;) {
        m_LentChanged.wait(lock, [this] { return m_bStop || !m_Lent.empty(); });
        if (m_Lent.empty()) return;  // stopping, every lent list copied
        // The entry stays at the front while it is copied, which keeps WaitForCopies waiting. The
        // spans are copied out here because the lock is released during the copy.
        const Lent lent = m_Lent.front();
        std::vector<AutoEvent> copy;
        if (!lent.clear && !m_Spare.empty()) {
            copy = std::move(m_Spare.back());
            m_Spare.pop_back();
        }
        // UndoClear reads this under the queue lock to tell whether the front entry may be erased
        // or must be cancelled.
        m_bCopying = !lent.clear;
        lock.unlock();
        // In pieces, so that a clear asked for meanwhile stops a copy it would delete.
        bool cancelled = false;
        copy.clear();
        copy.reserve(lent.events.size() + lent.more.size());
        for (const std::span<const AutoEvent> part : {lent.events, lent.more}) {
            // With 150000 events the pieces are 65536, 65536 and 18928, and the cancel flag is
            // looked at before each. Once it is set, the second span is skipped as well.
            for (std::size_t at = 0; at < part.size() && !cancelled; at += kCopyPiece) {
                cancelled = m_bCancelCopy.load();
                const auto piece = part.subspan(at, std::min(kCopyPiece, part.size() - at));
                if (!cancelled) copy.insert(copy.end(), piece.begin(), piece.end());
            }
        }
        lock.lock();
        m_bCopying = false;
        // Reset under the lock in the same step that ends the copy, so a cancel meant for this
        // entry cannot stop the next one. A cancel that comes after the last piece has no effect:
        // the copy is queued ahead of the clear, which deletes its version.
        m_bCancelCopy = false;
        if (cancelled) Recycle(copy);
        else m_Queue.push_back(Queued{std::move(copy), lent.clear});
        // Popped under the same hold of the lock that queued the copy, so a save on its way is at
        // every moment visible in the lent list, the queue or m_nBusy.
        m_Lent.pop_front();
        m_QueueChanged.notify_all();
        m_LentChanged.notify_all();
    }
}

void CUndoStore::Recycle(std::vector<AutoEvent>& events) {
    // A smaller block is let go, since a later save into it might have to allocate again.
    if (m_Spare.size() >= kSpareCopies || events.capacity() < static_cast<std::size_t>(CEventStore::kMaxCapacity)) return;
    events.clear();
    m_Spare.push_back(std::move(events));
}

// Saves that are lent, queued or being written answer the question without the store lock, which
// the worker holds throughout a write.
bool CUndoStore::HoldsVersions() {
    {
        std::lock_guard queue(m_QueueLock);
        // After a clear on its way only the saves asked for since it count.
        if (m_nClears > 0) return m_nSavesSinceClear > 0;
        if (!m_Lent.empty() || !m_Queue.empty() || m_nBusy > 0) return true;
    }
    // No save is being written, so the store's lock is not held for one.
    return UndoLevelCount() != 0;
}

void CUndoStore::WaitForSaves() {
    std::unique_lock lock(m_QueueLock);
    // The order of the two waits follows the path of a save: once nothing is lent, everything
    // asked for before is in the queue, being written or done.
    m_LentChanged.wait(lock, [this] { return m_Lent.empty(); });
    m_QueueChanged.wait(lock, [this] { return m_Queue.empty() && m_nBusy == 0; });
}

// A copy for the next save, with memory for the store's cap already there (made here, on the
// worker, so that the engine thread's copy into it only moves the events).
void CUndoStore::Ready(std::vector<AutoEvent>& copy) {
    // The resize writes to the elements it adds, which makes the system supply their memory now;
    // the clear then drops the elements but keeps the capacity. A copy that is already at full
    // size needs no such pass.
    if (copy.size() < static_cast<std::size_t>(CEventStore::kMaxCapacity))
        copy.resize(static_cast<std::size_t>(CEventStore::kMaxCapacity));
    copy.clear();
}

void CUndoStore::Worker() {
    platform::Thread::setCurrentName("MixEngUndo");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::Idle);
    {
        std::vector<AutoEvent> first;
        Ready(first);
        std::lock_guard guard(m_QueueLock);
        m_Spare.push_back(std::move(first));
    }
    std::unique_lock lock(m_QueueLock);
    for (;;) {
        // Stopping is not enough to leave while lists are still lent, because the copier will
        // queue them. The copier signals m_QueueChanged after each entry, so the test is made
        // again.
        m_QueueChanged.wait(lock, [this] { return (m_bStop && m_Lent.empty()) || !m_Queue.empty(); });
        if (m_Queue.empty()) return;  // stopping, every save written
        Queued queued = std::move(m_Queue.front());
        std::vector<AutoEvent>& events = queued.events;
        m_Queue.pop_front();
        // Counted under the same hold of the lock as the pop, or WaitForSaves could see an empty
        // queue and return before the file is written.
        ++m_nBusy;
        lock.unlock();
        {
            // The queue lock is free during the disk work, so lending, copying and asking for a
            // clear go on while a version is written.
            std::lock_guard guard(m_Lock);
            InitLocked();
            if (queued.clear)
                ClearLocked();
            else
                SaveLocked(events);
        }
        lock.lock();
        --m_nBusy;
        // Lowered after the files and the level list are empty, which is what WaitForClears
        // promises its callers.
        if (queued.clear) --m_nClears;
        m_QueueChanged.notify_all();
        if (!queued.clear && m_Spare.size() < kSpareCopies) {
            // Preparing a spare may touch the memory of a whole full-size list, so it is done
            // without the lock.
            lock.unlock();
            Ready(events);
            lock.lock();
            m_Spare.push_back(std::move(events));
        }
    }
}

// Needs m_Lock. The former current version goes to "undo" before the new one is written. If the
// write fails it stays there, still in the level list, and the redo versions are kept.
void CUndoStore::SaveLocked(const std::vector<AutoEvent>& events) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Folder(kCurrent), error))
        if (IsVersionFile(entry)) MoveFile(entry.path(), Folder(kUndo) / entry.path().filename());
    // The tick count in tenths of a second, one on from the last when two saves share a tenth.
    std::uint32_t number = platform::tickCount() / 100;
    // If the last number is 5123 and the tick count gives 5123 again, or less, the new version
    // gets 5124. Two versions in the list thus never share a file name, and the newest has the
    // highest number.
    if (!m_Levels.empty() && number <= m_nLastNumber) number = m_nLastNumber + 1;
    const fs::path file = Folder(kCurrent) / VersionName(number);
    // Whole or not at all: a crash during the write leaves no half version to undo to.
    if (const std::error_code failed = platform::FileReplacement::write(
            file, std::span(reinterpret_cast<const std::uint8_t*>(events.data()), events.size() * sizeof(AutoEvent)))) {
        ++failedSaves;
        DebugPrint("MIXENG: undo version %s could not be written: %s\n", file.string(), failed.message());
        return;
    }
    m_nLastNumber = number;
    // Room is made before the insert: the list is cut to 9, so the new version makes it 10 at
    // most. The oldest number is at the back, and its file lies in "undo".
    while (m_Levels.size() > kMaxLevels - 1) {
        fs::remove(Folder(kUndo) / VersionName(m_Levels.back()), error);
        m_Levels.pop_back();
    }
    m_Levels.insert(m_Levels.begin(), number);
    // A new save starts a new line of history, so the undone versions can no longer be redone.
    // This comes after the write has succeeded.
    DeleteVersions(Folder(kRedo));
    DeleteVersions(Folder(kRedoCurrent));
    m_nUndoAvailable = static_cast<int>(m_Levels.size());
}

int CUndoStore::UndoLevelCount() {
    WaitForClears();
    std::lock_guard guard(m_Lock);
    InitLocked();
    return static_cast<int>(m_Levels.size());
}

std::vector<std::uint32_t> CUndoStore::Levels() {
    WaitForClears();
    std::lock_guard guard(m_Lock);
    InitLocked();
    return m_Levels;
}

std::int32_t CUndoStore::UndoEventCount(std::string_view name) {
    WaitForClears();
    std::lock_guard guard(m_Lock);
    InitLocked();
    const std::optional<std::uint32_t> number = ParseVersionName(name);
    if (m_nUndoAvailable == 0 || !number || std::find(m_Levels.begin(), m_Levels.end(), *number) == m_Levels.end())
        return 0;
    const std::int64_t events = FileEvents(Folder(kUndo) / VersionName(*number));
    // The clamp turns the -1 of a missing file into 0. That includes the current version: its
    // number is in the list, but its file is in "current", not in "undo".
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(events, 0, INT32_MAX));
}

std::int32_t CUndoStore::RedoEventCount() {
    WaitForClears();
    std::lock_guard guard(m_Lock);
    InitLocked();
    const std::optional<fs::path> file = FirstVersion(Folder(kRedoCurrent));
    return file ? static_cast<std::int32_t>(std::clamp<std::int64_t>(FileEvents(*file), 0, INT32_MAX)) : 0;
}

// Every refusal comes before the buffer, the count or a file is touched. With levels 40, 30, 20,
// 10 and 40 current, an undo to 20 puts 40 in "redo current", 30 in "redo" and 20 in "current",
// and leaves 20, 10 in the list.
bool CUndoStore::Undo(std::string_view name, AutoEvent* buffer, std::int32_t capacity, std::int32_t& count,
                      std::span<const AutoEvent> current, int partitionMask,
                      const std::function<int(int path)>& partitionOf) {
    WaitForClears();
    std::lock_guard guard(m_Lock);
    InitLocked();
    auto refuse = [this](const std::string& why) {
        ++refused;
        DebugPrint("MIXENG: undo refused: %s\n", why);
        return false;
    };
    const std::optional<std::uint32_t> number = ParseVersionName(name);
    if (!number) return refuse("\"" + std::string(name) + "\" is not a version name");
    const auto level = std::find(m_Levels.begin(), m_Levels.end(), *number);
    if (m_nUndoAvailable == 0 || level == m_Levels.end())
        return refuse(std::string(name) + " is not a version of the undo list");
    const fs::path file = Folder(kUndo) / VersionName(*number);
    const std::int64_t fileEvents = FileEvents(file);
    // The current version ends here too, as its file is not in "undo"; there is nothing to go back
    // to.
    if (fileEvents < 0) return refuse(file.string() + " cannot be opened");
    const bool whole = (partitionMask & kAllPartitions) == kAllPartitions;
    // Bit n of the mask stands for partition n: mask 2 takes partition 1 from the file. An event
    // without a partition is never in the mask, so it is kept from the current events and skipped
    // in the file.
    auto inMask = [&](const AutoEvent& event) {
        const int partition = partitionOf ? partitionOf(event.path) : -1;
        return partition >= 0 && partition < 3 && (partitionMask & (1 << partition)) != 0;
    };
    // Read whole before anything changes: the merge needs room for the current events kept
    // and every event of the file.
    std::vector<AutoEvent> merged;
    if (!whole)
        for (const AutoEvent& event : current)
            if (!inMask(event)) merged.push_back(event);
    const std::int64_t needed = static_cast<std::int64_t>(merged.size()) + (whole ? fileEvents : 0);
    if (whole && needed > capacity) return refuse("the version does not fit the event buffer");
    std::vector<AutoEvent> fromFile(static_cast<std::size_t>(fileEvents));
    if (!ReadEvents(file, fromFile.data(), fileEvents)) return refuse(file.string() + " cannot be read whole");
    if (whole) {
        merged = std::move(fromFile);
    } else {
        // With mask 2, take 5 current events, 2 of them in partition 1, and 8 in the file, 3 of
        // them in partition 1: 3 are kept and 3 added, so merged holds 6.
        for (const AutoEvent& event : fromFile)
            if (inMask(event)) merged.push_back(event);
        std::sort(merged.begin(), merged.end(), [](const AutoEvent& a, const AutoEvent& b) {
            if (a.frame != b.frame) return a.frame < b.frame;
            if (a.process != b.process) return a.process < b.process;
            if (a.control != b.control) return a.control < b.control;
            return a.value < b.value;
        });
    }
    if (static_cast<std::int64_t>(merged.size()) > capacity) return refuse("the merged events do not fit the event buffer");
    std::copy(merged.begin(), merged.end(), buffer);
    count = static_cast<std::int32_t>(merged.size());
    m_bUndoLoaded = true;

    // The newer versions go to the redo side; the chosen one becomes current.
    DeleteVersions(Folder(kRedo));
    DeleteVersions(Folder(kRedoCurrent));
    std::error_code error;
    // Ends at the chosen number, which was found in the list above, so that number stays at the
    // front as the new current version.
    while (!m_Levels.empty() && m_Levels.front() != *number) {
        const std::string newer = VersionName(m_Levels.front());
        if (fs::exists(Folder(kUndo) / newer, error)) MoveFile(Folder(kUndo) / newer, Folder(kRedo) / newer);
        else if (fs::exists(Folder(kCurrent) / newer, error)) MoveFile(Folder(kCurrent) / newer, Folder(kRedoCurrent) / newer);
        m_Levels.erase(m_Levels.begin());
    }
    MoveFile(file, Folder(kCurrent) / VersionName(*number));
    m_nUndoAvailable = static_cast<int>(m_Levels.size());
    return true;
}

// Reverses the latest undo as a whole: the current version and those in "redo" return to "undo",
// and the one in "redo current" becomes current again. A null buffer still moves the files and
// sets count.
bool CUndoStore::Redo(AutoEvent* buffer, std::int32_t capacity, std::int32_t& count) {
    WaitForClears();
    std::lock_guard guard(m_Lock);
    InitLocked();
    const std::optional<fs::path> redo = FirstVersion(Folder(kRedoCurrent));
    if (!redo) return false;
    const std::int64_t events = FileEvents(*redo);
    if (events < 0 || events > capacity) {
        ++refused;
        DebugPrint("MIXENG: redo refused: the version does not fit the event buffer\n");
        return false;
    }
    // Read in full before a file is moved, so a failed read leaves both the history and the
    // caller's buffer as they were.
    std::vector<AutoEvent> read(static_cast<std::size_t>(events));
    if (!ReadEvents(*redo, read.data(), events)) {
        ++refused;
        DebugPrint("MIXENG: redo refused: %s cannot be read whole\n", redo->string());
        return false;
    }
    std::error_code error;
    if (const std::optional<fs::path> current = FirstVersion(Folder(kCurrent)))
        MoveFile(*current, Folder(kUndo) / current->filename());
    MoveFile(*redo, Folder(kCurrent) / redo->filename());
    if (buffer != nullptr) std::copy(read.begin(), read.end(), buffer);
    count = static_cast<std::int32_t>(events);
    m_bUndoLoaded = true;
    // Gathered first, as in DeleteVersions, because each move takes an entry out of the folder
    // being listed.
    std::vector<fs::path> undone;
    for (const auto& entry : fs::directory_iterator(Folder(kRedo), error))
        if (IsVersionFile(entry)) undone.push_back(entry.path());
    for (const fs::path& file : undone) MoveFile(file, Folder(kUndo) / file.filename());
    // After the moves the list still lacks the versions that came back; it is built anew from the
    // folders, whose file times survive a move.
    RebuildLevelListLocked();
    return true;
}

void CUndoStore::RebuildLevelList() {
    WaitForClears();
    std::lock_guard guard(m_Lock);
    RebuildLevelListLocked();
}

void CUndoStore::RebuildLevelListLocked() {
    InitLocked();
    std::vector<fs::directory_entry> files;
    std::error_code error;
    // One version from "current" joins all those in "undo"; the two redo folders stay out, since
    // their versions cannot be undone to.
    if (const std::optional<fs::path> current = FirstVersion(Folder(kCurrent))) files.emplace_back(*current, error);
    for (const auto& entry : fs::directory_iterator(Folder(kUndo), error))
        if (IsVersionFile(entry)) files.push_back(entry);
    // Newest first by last-write time. The sort by time keeps the order of equal times, so
    // versions written within one clock step, added highest number first, stay in that order.
    auto number = [](const fs::directory_entry& file) { return *ParseVersionName(file.path().filename().string()); };
    std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) { return number(a) > number(b); });
    CFileNameDateArrayObject versions;
    for (const fs::directory_entry& file : files) versions.Add(CFileNameDateObject(file));
    versions.SortByTime(CFileNameDateArrayObject::Descending);
    DebugPrint("BEFORE :\n");
    for (std::uint32_t level : m_Levels) DebugPrint("%d\n", level);
    m_Levels.clear();
    DebugPrint("AFTER :\n");
    for (const CFileNameDateObject& version : versions) {
        m_Levels.push_back(*ParseVersionName(version.Name()));
        DebugPrint("%d\n", m_Levels.back());
    }
    // Keeps the next save's number above that of the newest version listed.
    if (!m_Levels.empty()) m_nLastNumber = std::max(m_nLastNumber, m_Levels.front());
    m_nUndoAvailable = static_cast<int>(m_Levels.size());
}

// Reads and resets the flag in one step, so one load is reported once, and a load that finishes
// just after is kept for the next call.
bool CUndoStore::TakeUndoLoaded() { return m_bUndoLoaded.exchange(false); }

// Sizes the storage from the version's event count, lets Undo or Redo fill the record buffer, and
// sets the record length and position after they succeed. The store lock is not held between the
// count and the restore, so Undo and Redo test the capacity again themselves.
bool CUndoStore::RestoreToRecordBuffer(CEventStore& store, std::span<const std::int32_t> pathPartitions,
                                       std::string_view name, int partitionMask) {
    WaitForCopies();  // the record buffer is written below
    const bool redo = name.empty();
    const bool whole = (partitionMask & kAllPartitions) == kAllPartitions;
    // Room for the replay pass's kept events and every event of the version.
    std::int64_t needed = redo ? RedoEventCount() : UndoEventCount(name);
    // An upper bound: the kept events cannot outnumber the replay pass. The sum is 64 bits wide,
    // so two large counts cannot overflow it.
    if (!redo && !whole) needed += std::max(store.replayLength, 0);
    if (needed == 0) return false;
    // Asks for the shortfall plus a tenth of the need: with 50000 needed and a capacity of 40000
    // the argument is 5000 + 50000 - 40000 = 15000.
    if (needed >= store.Capacity())
        store.GrowEventStorage(static_cast<std::int32_t>(
            std::min<std::int64_t>(needed / 10 + needed - store.Capacity(), CEventStore::kMaxCapacity)));
    std::int32_t count = 0;
    // Taken after the growth, so the pointer and the capacity are those of the storage as it now
    // stands. The clamp keeps a negative or too large replay length from giving a span outside it.
    const std::span<const AutoEvent> current(store.ReplayEvents(),
                                             static_cast<std::size_t>(std::clamp(store.replayLength, 0, store.Capacity())));
    // A path outside the table gets -1, which Undo treats as belonging to no partition.
    auto partitionOf = [pathPartitions](int path) {
        return path >= 0 && static_cast<std::size_t>(path) < pathPartitions.size()
                   ? pathPartitions[static_cast<std::size_t>(path)]
                   : -1;
    };
    const bool restored = redo ? Redo(store.RecordBuffer(), store.Capacity(), count)
                               : Undo(name, store.RecordBuffer(), store.Capacity(), count, current, partitionMask,
                                      partitionOf);
    if (!restored) return false;
    store.recordLength = count;
    store.recordPosition = 0;
    return true;
}

}  // namespace korvane
