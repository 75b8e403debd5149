/*
 * Brings a recorded pass from its file into the running mix, in two stages on two threads. Begin
 * maps the path and Try looks for the file until it opens; Prepare then checks it and reads the
 * events on a low-priority thread, and the next Poll hands the result to Apply on the engine
 * thread. Cache, spare buffer and counters are shared between the two without a lock, so Apply
 * must not run before the read's thread has ended. Apply clears the old mix, swaps in the events,
 * reads the remaining sections and moves them to the current path map before FinishMixLoad derives
 * the working state. ReadPassData is the common way into a section and hides the conversion of
 * older data versions.
 */
#include "mixengine/files/PassLoad.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/base/EventLogEntry.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include "common/base/DebugPrint.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/MixClear.h"
#include "mixengine/events/PathMap.h"
#include "mixengine/files/AutomationFile.h"
#include "mixengine/files/MixConversions.h"
#include "mixengine/files/UndoStore.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"
#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

// Size in bytes of the whole table, for section reads. sizeof does not evaluate table[0], so an
// empty table gives 0.
template <typename Table>
std::size_t Bytes(const Table& table) {
    return table.size() * sizeof(table[0]);
}

// A section goes into its table only when it fills it whole: a short one leaves it as it was.
bool ReadWhole(CAutomationFile& file, std::int32_t type, void* destination, std::size_t size) {
    std::vector<std::uint8_t> scratch(size);
    std::size_t got = 0;
    file.ReadSection(type, scratch.data(), size, &got);
    if (got != size) return false;
    std::memcpy(destination, scratch.data(), size);
    return true;
}

}  // namespace

// ---- The cache ------------------------------------------------------------------------------

int CPassCache::FindCachedPass(const Key& key) const {
    // A linear search that compares the name last stored by Claim with the one asked for. The
    // stamp is tested first because an entry with lastUse 0 is free, whatever its other fields
    // hold.
    if (key.name.empty()) return -1;
    for (int i = 0; i < kEntries; ++i) {
        const CCacheData& entry = m_Entries[static_cast<std::size_t>(i)];
        if (entry.lastUse != 0 && platform::equalsNoCase(entry.name, key.name) && entry.fileSize == key.fileSize &&
            entry.fileTime == key.fileTime && entry.eventCount == key.eventCount)
            return i;
    }
    return -1;
}

// The first free entry ends the search at once. With the stamps 50, 20, 20, 70, 90 none is free
// and the strict comparison keeps index 1 over index 2.
int CPassCache::ChooseCacheEntry() const {
    int oldest = 0;
    for (int i = 0; i < kEntries; ++i) {
        if (m_Entries[static_cast<std::size_t>(i)].lastUse == 0) return i;
        if (m_Entries[static_cast<std::size_t>(i)].lastUse < m_Entries[static_cast<std::size_t>(oldest)].lastUse)
            oldest = i;
    }
    return oldest;
}

// The entry is findable from here on but holds no events yet: hasEvents stays false until
// CacheEvents, which is why Prepare tests that flag as well as the index.
void CPassCache::Claim(int entry, const Key& key, std::uint64_t now) {
    // Emptying comes first so that the previous pass's events and map block can't be taken for
    // those of the new key.
    ClearCacheEntry(entry);
    CCacheData& data = m_Entries.at(static_cast<std::size_t>(entry));
    data.name = key.name;
    data.fileSize = key.fileSize;
    data.fileTime = key.fileTime;
    data.eventCount = key.eventCount;
    // A clock reading of 0 is stored as 1, since 0 would mark the entry as free.
    data.lastUse = std::max<std::uint64_t>(now, 1);
}

// Copies the events, so the caller may release its own vector afterwards, and renews the stamp. A
// map block already held is left alone.
void CPassCache::CacheEvents(int entry, std::span<const AutoEvent> events, std::uint64_t now) {
    CCacheData& data = m_Entries.at(static_cast<std::size_t>(entry));
    data.events.assign(events.begin(), events.end());
    data.hasEvents = true;
    data.lastUse = std::max<std::uint64_t>(now, 1);
}

// Keeps the block as it was read, still laid out in the pass's own path map. Apply remaps its own
// copy, so the entry stays right when the engine's map changes later. The stamp isn't renewed
// here.
void CPassCache::CacheMapBlock(int entry, std::span<const std::uint8_t> block) {
    CCacheData& data = m_Entries.at(static_cast<std::size_t>(entry));
    data.mapBlock.assign(block.begin(), block.end());
    data.hasMapBlock = true;
}

void CPassCache::Touch(int entry, std::uint64_t now) {
    m_Entries.at(static_cast<std::size_t>(entry)).lastUse = std::max<std::uint64_t>(now, 1);
}

// A default entry has lastUse 0 and both flags false, which makes it free for ChooseCacheEntry.
void CPassCache::ClearCacheEntry(int entry) {
    m_Entries.at(static_cast<std::size_t>(entry)) = CCacheData{};
}

// ---- The load -------------------------------------------------------------------------------

CPassLoad::CPassLoad(CEventEngine& engine, CMixClear& mixClear, CUndoStore& undo)
    : m_Engine(engine), m_MixClear(mixClear), m_Undo(undo) {}

// A read under way uses the cache: it ends before anything goes; an undo save may still copy the
// block put aside.
CPassLoad::~CPassLoad() {
    // The future comes from std::async, so destroying it blocks until the read's thread has
    // finished. That thread holds this object's pointer and uses its members.
    m_Wait.reset();
    if (m_SpareBlock) m_Undo.WaitForCopies();
}

// The path is bounded by the first zero found inside the block, so the text is never read past the
// block's end; bytes after that zero are ignored. Four flag bytes, one letter and a zero, six
// bytes in all, make the shortest request accepted, and 259 characters need 264.
std::optional<CPassLoad::Request> CPassLoad::ParseRequest(std::span<const std::uint8_t> block) {
    if (block.size() < 5) return std::nullopt;
    Request request;
    // Copied rather than cast, as the block need not be aligned for an int32. The bytes are taken
    // in the machine's own order.
    std::memcpy(&request.flags, block.data(), 4);
    const auto text = block.subspan(4);
    const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
    const auto length = static_cast<std::size_t>(end - text.begin());
    if (end == text.end() || length == 0 || length > kMaxPathLength) return std::nullopt;
    request.path.assign(reinterpret_cast<const char*>(text.data()), length);
    return request;
}

// A malformed block is counted and printed here without going through Refuse, so it leaves no
// entry in the event log.
bool CPassLoad::LoadPass(std::span<const std::uint8_t> block) {
    const std::optional<Request> request = ParseRequest(block);
    if (!request) {
        ++refusals;
        DebugPrint("MIXENG: pass load refused: the request holds no path of 1 to %d characters\n",
                   static_cast<int>(kMaxPathLength));
        return false;
    }
    return LoadPass(*request);
}

// Returns false in all cases, so a caller can count, log and end in one expression: Try passes it
// to done, Apply returns it. It doesn't drop the waiting load itself.
bool CPassLoad::Refuse(const std::string& why) {
    ++refusals;
    DebugPrint("MIXENG: pass load refused: %s\n", why);
    CEventLogEntry().LogWarning("MixEngine refused a pass load: " + why);
    return false;
}

// The blocking form drives the same Begin and Poll steps as the polling form. It holds its thread
// for the whole wait, so a caller that must go on working uses Begin and Poll directly.
bool CPassLoad::LoadPass(const Request& request) {
    Progress progress = Begin(request);
    while (progress == Progress::Waiting) {
        // While a read runs there is no next look to sleep for, so the thread's end is awaited;
        // the result was set before that, and the following Poll finds it ready.
        if (m_Wait->reading.valid()) {
            m_Wait->reading.wait();
        } else {
            const std::uint64_t now = platform::uptimeMs();
            // The comparison keeps the unsigned subtraction from wrapping when the time has
            // already come.
            if (m_Wait->nextTry > now) platform::sleepMs(static_cast<std::uint32_t>(m_Wait->nextTry - now));
        }
        progress = Poll();
    }
    return progress == Progress::Loaded;
}

CPassLoad::Progress CPassLoad::Begin(const Request& request) {
    // Dropping the earlier load comes before the checks, so even a request that is refused ends
    // it. If its read is running, this blocks until that read is over.
    m_Wait.reset();
    // Checked again although ParseRequest has done so, because a Request can also be handed in
    // directly.
    if (request.path.empty() || request.path.size() > kMaxPathLength) {
        Refuse("the path is empty or too long");
        return Progress::Refused;
    }
    std::filesystem::path path;
    try {
        path = platform::SuiteRoot::mapPeerPath(request.path);
    } catch (const platform::SuiteRoot::NameTooLong&) {
        Refuse("the path " + request.path + " holds a name too long for the file system");
        return Progress::Refused;
    } catch (const std::exception&) {
        Refuse("the path " + request.path + " lies outside the suite");
        return Progress::Refused;
    }
    // The first look happens inside Begin, so an offline load of a missing file is refused here
    // without a Poll. With a file that opens at once the answer is still Waiting, as its read has
    // only been started.
    m_Wait = Wait{.request = request, .path = path};
    return Try();
}

CPassLoad::Progress CPassLoad::Poll() {
    // With no load under way the answer is Refused, but nothing is logged or counted.
    if (!m_Wait) return Progress::Refused;
    if (m_Wait->reading.valid()) {
        // A wait of zero seconds merely asks whether the result is there, so the engine thread
        // isn't held up by the read.
        if (m_Wait->prepared.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return Progress::Waiting;
        const std::shared_ptr<Prepared> prepared = m_Wait->prepared.get();
        // The thread also runs hooks.readDone before it ends, so this wait covers that hook. A
        // hook that itself waited for the thread calling Poll would block both.
        m_Wait->reading.wait();  // the read's thread ends once it has told of the read
        // Cleared before Apply, so Waiting is already false in the hooks Apply calls. The local
        // pointer keeps the prepared pass alive meanwhile.
        m_Wait.reset();
        return Apply(*prepared) ? Progress::Loaded : Progress::Refused;
    }
    if (platform::uptimeMs() < m_Wait->nextTry) return Progress::Waiting;
    return Try();
}

bool CPassLoad::Reading() const { return m_Wait && m_Wait->reading.valid(); }

// One look at the file: while it is missing (online) it is awaited, then opened, a failed open
// tried again, each after its wait; the load itself runs once it is open. Every look opens the
// file below its drive's folder, following no link: what was checked when the request came is
// what is opened, however long the wait, and the descriptor is what is read.
CPassLoad::Progress CPassLoad::Try() {
    Wait& wait = *m_Wait;
    // Sets the earliest time of the next look; Poll answers Waiting until then.
    auto later = [&wait](std::uint32_t ms) {
        wait.nextTry = platform::uptimeMs() + ms;
        return Progress::Waiting;
    };
    // Ends the load. The argument, including a message built from wait.request.path, is evaluated
    // before the reset destroys what wait refers to.
    auto done = [this](bool loaded) {
        m_Wait.reset();
        return loaded ? Progress::Loaded : Progress::Refused;
    };
    // Without O_NONBLOCK, opening a named pipe for reading would hang until a writer came. The
    // regular-file test below can then sort such a file out.
    platform::UniqueFd fd = platform::SuiteRoot::openMapped(wait.path, O_RDONLY | O_NONBLOCK);
    // errno is kept at once, because later calls may overwrite it.
    const int error = fd ? 0 : errno;
    // A link on the way is a final answer, so no tries are spent on it, online or offline.
    if (error == ELOOP || error == EXDEV)
        return done(Refuse("the path " + wait.request.path + " leads through a link, which is not followed"));
    struct stat info {};
    const bool regular = fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
    // Two phases with separate counts. Online, a file that never appears gets 30 waits of 300 ms,
    // then falls through to the opening phase with 30 waits of 500 ms: 9 s and 15 s, so at least
    // 24 s pass before it is refused. Something that exists but isn't a regular file counts as
    // missing here.
    if (!wait.opening) {
        if (!regular) {
            if (offline) return done(Refuse("the pass " + wait.request.path + " does not exist"));
            if (wait.tries < kExistTries) {
                ++wait.tries;
                DebugPrint("MIXENG: pass does not exist yet %s\n", wait.request.path);
                return later(kExistWaitMs);
            }
        }
        // This phase is not left again: a file that disappears afterwards uses up the open tries.
        // The count restarts so that the opens get their full 30, however many looks the first
        // phase took.
        wait.opening = true;
        wait.tries = 0;
    }
    // Shared, because the read's thread and the waiting Poll both need it and either may let go of
    // it first.
    auto prepared = std::make_shared<Prepared>();
    CAutomationFile& file = prepared->file;
    if (!file.Open(std::move(fd), wait.path)) {
        if (!offline && wait.tries < kOpenTries) {
            ++wait.tries;
            const std::string why = error != 0 ? std::system_category().message(error) : "not a regular file";
            DebugPrint("MIXENG: pass not open yet %s : %s\n", why, wait.request.path);
            return later(kOpenWaitMs);
        }
        DebugPrint("MIXENG: Failed to load automation\n");
        return done(Refuse("the pass " + wait.request.path + " cannot be opened"));
    }
    prepared->fileSize = static_cast<std::uintmax_t>(info.st_size);
    // Widened to 64 bits before the multiplication, so the product isn't formed in a narrower time
    // type. 2 s and 5 ns give 2'000'000'005.
    prepared->fileTime = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    // The file is read (the longest part of the load) on a thread of its own; the engine keeps
    // answering frames and takes the pass at its next look once the read is done.
    prepared->request = wait.request;
    prepared->path = wait.path;
    auto ready = std::make_shared<std::promise<std::shared_ptr<Prepared>>>();
    // The future is taken before the thread starts, so it is in place however quickly the read
    // ends.
    wait.prepared = ready->get_future();
    // The async policy forces a thread of its own; a deferred call would run the read inside
    // whichever thread waited for it.
    wait.reading = std::async(std::launch::async, [this, prepared, ready] {
        // Started by the engine thread, the read would run at its priority: it gives way to the
        // frames instead (the idle class), so that the engine, woken on its processor, does not
        // wait out its turn.
        platform::Thread::setCurrentName("MixEngPassRead");
        platform::Thread::setCurrentPriority(platform::Thread::Priority::Idle);
        Prepare(*prepared);
        ready->set_value(prepared);
        if (hooks.readDone) hooks.readDone();
    });
    return Progress::Waiting;
}

// On the read's thread: everything that could refuse the pass is checked, and its events read
// (or found in the cache), before the mix is touched. Nothing of the engine is used here but
// the undo store's wait for its copies.
void CPassLoad::Prepare(Prepared& prepared) {
    // This thread uses m_Cache, m_SpareBlock and sectionReads without a lock. That holds because
    // Poll waits for the thread's end before Apply, and Begin and the destructor wait for it as
    // well.
    CAutomationFile& file = prepared.file;
    const Request& request = prepared.request;
    // Merely records the reason. Counting and logging are left to Apply, which passes the text to
    // Refuse on the engine thread.
    auto refuse = [&](const std::string& why) {
        file.Close();
        prepared.refusal = why;
    };
    if (!file.HasValidHeader()) return refuse(request.path + " is not an automation file or is damaged");
    const std::int32_t count = file.value5;
    const std::int64_t stored = file.SectionLength(kEvents);
    // This bound carries the sizes below: the vector's resize, the copy into a block of
    // kMaxCapacity events, and the fill of the kMaxCapacity - count events behind them, which
    // would wrap to a huge size for a larger count.
    if (count < 0 || count > CEventStore::kMaxCapacity) return refuse("the pass's event count is outside the store");
    // The product is formed in 64 bits so that a large count can't overflow it. A section longer
    // than needed is accepted.
    if (count > 0 && stored < std::int64_t{count} * static_cast<std::int64_t>(sizeof(AutoEvent)))
        return refuse("the pass holds fewer events than its header says");
    // A pass without a version section, or with fewer than 4 bytes in it, counts as version 11.
    std::int32_t version = 11;
    // The version isn't known yet, so 30 is passed: anything above kNewestOldVersion makes
    // ReadPassData copy the section without conversion.
    if (file.SectionLength(kDataVersion) >= 4) ReadPassData(file, 30, kDataVersion, &version, 4, 0);
    if (version <= kNewestOldVersion && !CMixConversions(file).Fits())
        return refuse("an older pass of 36 processes or 48 routes does not fit this engine");
    prepared.count = count;
    prepared.version = version;

    const CPassCache::Key key{request.path, prepared.fileSize, prepared.fileTime, count};
    const std::uint64_t now = platform::uptimeMs();
    int entry = offline ? -1 : m_Cache.FindCachedPass(key);
    if (entry >= 0 && m_Cache.Entry(entry).hasEvents) {
        // A hit renews the stamp, so a pass in use isn't the next to be displaced. Offline, entry
        // is -1 and the events are read each time.
        m_Cache.Touch(entry, now);
    } else {
        std::vector<AutoEvent>& read = prepared.read;
        read.resize(static_cast<std::size_t>(count));
        // The events go into a vector of the load's own first. If the read fails, no cache entry
        // has been claimed or displaced for it.
        if (count > 0 && !ReadPassData(file, version, kEvents, read.data(), read.size() * sizeof(AutoEvent), 0))
            return refuse("the pass's events cannot be read");
        if (!offline) {
            if (entry < 0) {
                entry = m_Cache.ChooseCacheEntry();
                m_Cache.Claim(entry, key, now);
            }
            m_Cache.CacheEvents(entry, read, now);
            // Swapping with an empty vector gives the memory back, which clear() would not have to
            // do. From here the events live in the cache entry.
            std::vector<AutoEvent>().swap(read);
        }
    }
    prepared.entry = entry;
    // The replay buffer's contents to be, made here so that the engine only exchanges buffers.
    const std::vector<AutoEvent>& events = entry >= 0 ? m_Cache.Entry(entry).events : prepared.read;
    if (events.size() != static_cast<std::size_t>(count)) return;
    // The block put aside may still be copied by an undo save.
    if (m_SpareBlock) m_Undo.WaitForCopies();
    // The spare buffer from an earlier load is used again when there is one, which saves
    // allocating a full-capacity block. Either way its old contents are overwritten below.
    prepared.block = m_SpareBlock ? std::move(m_SpareBlock) : std::unique_ptr<AutoEvent[]>(new AutoEvent[CEventStore::kMaxCapacity]);
    std::copy_n(events.data(), count, prepared.block.get());
    // Fills the tail so that nothing of an earlier pass remains behind the new events. With count
    // 1000, events 0 to 999 are copied and the bytes from event 1000 on become 0xFF; at full
    // capacity the length is 0.
    std::memset(static_cast<void*>(prepared.block.get() + count), 0xFF,
                static_cast<std::size_t>(CEventStore::kMaxCapacity - count) * sizeof(AutoEvent));
}

// On the engine thread, once the read is done: the mix takes the pass.
bool CPassLoad::Apply(Prepared& prepared) {
    // The last point at which the pass can be turned down with the mix untouched; everything below
    // changes it.
    if (!prepared.refusal.empty()) return Refuse(prepared.refusal);
    CAutomationFile& file = prepared.file;
    const Request& request = prepared.request;
    const std::int32_t flags = request.flags;
    const std::int32_t count = prepared.count;
    const std::int32_t version = prepared.version;
    const int entry = prepared.entry;
    // The pointer stays good through Apply: no entry is claimed here, and CacheMapBlock changes
    // the entry's map block but not its events.
    const std::vector<AutoEvent>* events = entry >= 0 ? &m_Cache.Entry(entry).events : &prepared.read;

    // 4, 5: the mix is cleared for the new one.
    CEventEngine& e = m_Engine;
    stateTables = (flags & kLoadStateTables) != 0;
    m_MixClear.MixClear((flags & kLoadStateTables) == 0);
    ResetForNewMix();
    // Must follow ResetForNewMix, which sets dataVersion back to 11; FinishMixLoad later decides
    // by it.
    dataVersion = version;
    // 6, 7: the events.
    CEventStore& store = e.Store();
    // Asks for the shortfall plus a tenth of the count as headroom: capacity 10000 and count 20000
    // give 2000 + 20000 - 10000 = 12000.
    if (store.Capacity() < count) store.GrowEventStorage(count / 10 + count - store.Capacity());
    // Should the store still be too small after growing, the events that fit are taken and
    // replayLength is set to match.
    const std::int32_t copied = std::min(count, store.Capacity());
    if (copied == count && prepared.block && store.Capacity() > 0)
        m_SpareBlock = store.ExchangeReplay(std::move(prepared.block));
    else
        std::copy_n(events->data(), copied, e.Events(CEventEngine::Buffer::Replay));
    store.replayLength = copied;
    store.replayPosition = store.recordPosition = store.recordLength = 0;

    // 8: the map the pass was recorded under.
    std::array<std::uint8_t, PathMap::kBytes> loadedMap{};
    const ByteArray currentMap = e.Paths().pathMap.ToBytes();
    // The current map is the starting value, so a pass without a readable map section compares as
    // equal and nothing is remapped.
    std::copy_n(currentMap.data(), std::min<std::size_t>(currentMap.size(), loadedMap.size()), loadedMap.begin());
    ReadPassData(file, version, kPathMap, loadedMap.data(), loadedMap.size(), 0);
    const PathMap oldMap = PathMap::FromBytes(loadedMap);
    mapDiffers = !std::equal(loadedMap.begin(), loadedMap.end(), currentMap.begin(), currentMap.end());
    const CPathMapper mapper(e.Paths().pathMap);
    const bool newStyle = version > kNewestOldVersion;
    // The event count for the remaps below that move tables alone, handed over with an empty event
    // span.
    std::int32_t noEvents = 0;

    // 9: the link tables and the path map table.
    if (flags & kLoadLinks) {
        PassState& pass = e.Pass();
        ReadPassData(file, version, kLinkControls, pass.controlLinks.data(), Bytes(pass.controlLinks), kLinkControlsFill);
        ReadPassData(file, version, kLinkRoutes, pass.routeLinks.data(), Bytes(pass.routeLinks), 0);
        std::array<std::int32_t, PathMap::kPaths> table{};
        // The identity, path i to i, stands if the pass brings no table.
        std::iota(table.begin(), table.end(), 0);
        ReadPassData(file, version, kPathMapTable, table.data(), Bytes(table), 0);
        for (std::size_t i = 0; i < table.size(); ++i) pass.linkPointerMap[i] = static_cast<std::int16_t>(table[i]);
        if (mapDiffers) {
            PassTables tables;
            // The spans view the pass's own link tables, so the remap changes them in place.
            tables.linkControl = std::span(reinterpret_cast<std::uint32_t*>(pass.controlLinks.data()), pass.controlLinks.size());
            tables.linkRoute = std::span(reinterpret_cast<std::uint32_t*>(pass.routeLinks.data()), pass.routeLinks.size());
            tables.linkPointerMap = pass.linkPointerMap;
            for (RemapTarget what : {RemapTarget::LinkControl, RemapTarget::LinkRoute, RemapTarget::LinkPointerMap})
                mapper.RemapPass(oldMap, PathMap::kSections, noEvents, {}, what, version, newStyle, tables);
        }
        if (hooks.linksLoaded) hooks.linksLoaded();
    }

    // 10: the ISS tables (the faders' control 6, their gang offsets, stay unless the map block comes too).
    auto keepGangOffsets = [&e](const CEventEngine::ValueTable& from) {
        for (int path = 0; path < CEventEngine::kPaths; ++path)
            for (int process = 0; process < 2; ++process) {
                // The tables are flat, ordered by path, then process, then slot. Path 2, process 1
                // lies at (2 * kProcesses + 1) * kSlots + 6.
                const auto at = static_cast<std::size_t>((path * CEventEngine::kProcesses + process) * CEventEngine::kSlots + 6);
                e.Tables().IssValues.standard[at] = from.standard[at];
            }
    };
    if (flags & kLoadIss) {
        // A full copy taken before the section overwrites the table; without it the gang offsets
        // could not be put back below.
        const CEventEngine::ValueTable kept = e.Tables().IssValues;
        // FinishMixLoad announces the ISS data by this flag and then clears it.
        issPresent = true;
        ReadPassData(file, version, kIssControls, e.Tables().IssValues.standard.data(),
                     Bytes(e.Tables().IssValues.standard), 0);
        ReadPassData(file, version, kIssRoutes, e.Tables().IssValues.extra.data(), Bytes(e.Tables().IssValues.extra),
                     0);
        if (!(flags & kLoadMapBlock)) keepGangOffsets(kept);
    }

    // 11: the map block, its link lists moved to the current map when the map differs.
    if (flags & kLoadMapBlock) {
        if (entry >= 0 && m_Cache.Entry(entry).hasMapBlock) {
            mapBlock = m_Cache.Entry(entry).mapBlock;
        } else {
            // Bytes of 0xFF read as -1 in each int16, so a pass without this section yields no
            // path numbers by accident.
            mapBlock.assign(kMapBlockBytes, 0xFF);
            ReadPassData(file, version, kMapBlock, mapBlock.data(), mapBlock.size(), 0);
            // Stored before the remap below, as the cached block must stay in the pass's own map.
            // An unreadable section is cached in its filled form too.
            if (entry >= 0) m_Cache.CacheMapBlock(entry, mapBlock);
        }
        std::vector<std::uint8_t> remapped;
        if (mapDiffers) remapped.assign(kMapBlockBytes, 0xFF);
        bool anyDecoded = false;
        for (int path = 0; path < CEventEngine::kPaths; ++path) {
            std::array<std::int16_t, PathMap::kPaths> next{};
            // One row of 1000 bytes, 500 int16 successors, per starting path: path 3 begins at
            // byte 3000.
            std::memcpy(next.data(), mapBlock.data() + static_cast<std::size_t>(path) * kMapBlockEntry, kMapBlockEntry);
            LinkList list;
            if (!BuildLinkList(path, list, next)) continue;
            anyDecoded = true;
            // With equal maps the block is used as it stands, and one row that decodes is enough
            // to know that the console needs it.
            if (!mapDiffers) break;
            PassTables tables;
            tables.linkList = &list;
            mapper.RemapPass(oldMap, PathMap::kSections, noEvents, {}, RemapTarget::LinkList, version, newStyle, tables);
            // A list whose start has no place in the current map is dropped; its row keeps the
            // 0xFF fill.
            if (list.start < 0 || list.start >= CEventEngine::kPaths) continue;
            std::array<std::int16_t, PathMap::kPaths> rebuilt{};
            BuildNextTable(rebuilt, {}, 0, list);
            // The row is chosen by the list's new start: a list moved from path 2 to path 7 is
            // written at byte 7000, not 2000.
            std::memcpy(remapped.data() + static_cast<std::size_t>(list.start) * kMapBlockEntry, rebuilt.data(),
                        kMapBlockEntry);
        }
        if (mapDiffers) mapBlock = std::move(remapped);
        if (anyDecoded) {
            mapBlockForConsole = true;
            if (hooks.mapBlockLoaded) {
                // Copied into int16 storage because mapBlock is a plain byte vector, while the
                // hook takes a span of int16.
                std::vector<std::int16_t> rows(kMapBlockBytes / sizeof(std::int16_t));
                std::memcpy(rows.data(), mapBlock.data(), std::min(mapBlock.size(), kMapBlockBytes));
                hooks.mapBlockLoaded(rows);
            }
        }
        if (!(flags & kLoadIss)) {
            // The map block was asked for without the ISS tables, so the section is read into a
            // copy and just the gang offsets are carried over. If it can't be read, the engine's
            // values stay.
            CEventEngine::ValueTable scratch = e.Tables().IssValues;
            if (ReadPassData(file, version, kIssControls, scratch.standard.data(), Bytes(scratch.standard), 0))
                keepGangOffsets(scratch);
        }
    }

    // 12: Ends and Armed always, the state tables when asked for.
    struct Table {
        std::int32_t type;
        CEventEngine::WordTable* words;
        // Reaches the conversion of older versions alone: for newer ones ReadPassData doesn't use
        // it, and a short section leaves the table unchanged.
        std::uint32_t fill;
    };
    const Table always[] = {{kEndsControls, &e.Tables().Ends, 0}, {kArmedControls, &e.Tables().Armed, 0}};
    const Table state[] = {{kModeControls, &e.Tables().Mode, kModeFill},
                           {kTouchNotModeControls, &e.Tables().TouchNotMode, 0},
                           {kMetaControls, &e.Tables().Meta, 0},
                           {kTouchControls, &e.Tables().Touch, 0}};
    auto readTable = [&](const Table& table) {
        ReadPassData(file, version, table.type, table.words->standard.data(), Bytes(table.words->standard), table.fill);
        // Relies on DataType numbering a routes section directly after its controls section, such
        // as 2 and 3 for Ends or 9 and 10 for Mode. Renumbering one of them would break this.
        ReadPassData(file, version, table.type + 1, table.words->extra.data(), Bytes(table.words->extra), 0);
    };
    for (const Table& table : always) readTable(table);
    if (stateTables)
        for (const Table& table : state) readTable(table);

    // 13, 14: the mode values and the extra processes.
    modeValues = {file.value3, file.value4};
    // Starts as the engine's own base, so a pass without this section causes no shift.
    std::int32_t mixBase = e.Paths().extraBase;
    ReadPassData(file, version, kExtraBase, &mixBase, 4, 0);
    AutoEvent* replay = e.Events(CEventEngine::Buffer::Replay);
    if (mapDiffers) {
        PassTables tables = e.RemapTables();
        // Goes in as the number of events and comes back as the number left after the remap, which
        // becomes the new replay length.
        std::int32_t kept = store.replayLength;
        mapper.RemapPass(oldMap, PathMap::kSections, kept, std::span(replay, static_cast<std::size_t>(store.replayLength)),
                         RemapTarget::Pass, version, newStyle, tables);
        store.replayLength = kept;
    } else if (mixBase != e.Paths().extraBase) {
        // Example: pass base 40 and engine base 36 give a shift of 4, so process 42 becomes 38
        // while 39 stays. With the bases the other way round the shift is -4, and process 254
        // would become 258, beyond what the byte can hold.
        const std::int32_t shift = mixBase - e.Paths().extraBase;
        for (std::int32_t i = 0; i < store.replayLength; ++i) {
            AutoEvent& event = replay[i];
            if (event.process < mixBase) continue;
            const std::int32_t moved = event.process - shift;
            if (moved < 0 || moved > 255) event.path = -1;  // no such process here: replay passes it over
            else event.process = static_cast<std::uint8_t>(moved);
        }
    }
    e.Run().fastSaveStart = 0;
    // FinishMixLoad posts the matching false as its last step.
    e.PostRecordActiveAfterKeep(true);

    // 15.
    file.Close();
    FinishMixLoad();
    return true;
}

bool CPassLoad::ReadPassData(CAutomationFile& file, std::int32_t version, std::int32_t type, void* destination,
                             std::size_t size, std::uint32_t fill) {
    // Types outside 1 to 26, among them the request type 100, are turned away before they count as
    // a section read.
    if (type < 1 || type > 26 || destination == nullptr) return false;
    ++sectionReads;
    // Newer passes store the tables in the engine's own layout, so they are copied as they are;
    // everything below serves version 27 and older.
    if (version > kNewestOldVersion) return ReadWhole(file, type, destination, size);
    CMixConversions conversions(file);
    switch (type) {
        case kEvents: case kExtraBase: case kModeValues:
            return ReadWhole(file, type, destination, size);
        case kEndsControls: case kVirginsControls: case kArmedControls: case kModeControls:
        case kTouchNotModeControls: case kMetaControls: case kTouchControls: case kLinkControls:
            return conversions.ConvertControlTable(version, destination, size, type, fill);
        case kEndsRoutes: case kVirginsRoutes: case kArmedRoutes: case kModeRoutes:
        case kTouchNotModeRoutes: case kMetaRoutes: case kTouchRoutes: case kLinkRoutes:
            return conversions.ConvertRouteTable(version, destination, size, type, fill);
        case kIssControls:
            return conversions.ConvertIssControls(version, destination, size);
        case kIssRoutes:
            return conversions.ConvertIssRoutes(version, destination, size);
        case kPathMap: {
            // Thirteen pairs; the fourteenth starts where the thirteenth ends.
            std::array<std::int32_t, 28> pairs{};
            // 104 bytes are 26 int32, the thirteen pairs. If the last one is 480 and 12, the added
            // pair becomes 492 and 0. A short section returns before the destination is touched,
            // so the caller's preset map survives.
            if (!ReadWhole(file, type, pairs.data(), 104)) return false;
            pairs[26] = pairs[24] + pairs[25];
            pairs[27] = 0;
            std::memcpy(destination, pairs.data(), std::min(size, sizeof pairs));
            return true;
        }
        case kPathMapTable: {
            auto* table = static_cast<std::int32_t*>(destination);
            if (ReadWhole(file, type, destination, std::min<std::size_t>(size, 2000))) return true;
            // On failure the table is still made usable as the identity, although false is
            // returned.
            for (std::size_t i = 0; i < std::min<std::size_t>(size / 4, 500); ++i) table[i] = static_cast<std::int32_t>(i);
            return false;
        }
        case kMapBlock:
            // Preset before the read, so here the destination changes even when the section is
            // short and false is returned. The ISS values below work the same way with zeros.
            std::memset(destination, 0xFF, size);
            return ReadWhole(file, type, destination, std::min<std::size_t>(size, kMapBlockBytes));
        case kIssValues:
            std::memset(destination, 0, size);
            return ReadWhole(file, type, destination, std::min<std::size_t>(size, 2000));
        default:
            return ReadWhole(file, type, destination, size);
    }
}

// Runs after MixClear and before the pass's own data arrive; run later, it would wipe the Ends
// table and the data version just loaded.
void CPassLoad::ResetForNewMix() {
    CEventEngine& e = m_Engine;
    mapBlockForConsole = false;
    e.ResetWorkingValues(false, true);
    e.Queues().takeoverPool.InitSlotFreeList();
    e.Queues().directionPool.InitSlotFreeList();
    e.Tables().Ends = CEventEngine::WordTable{};
    // kModeFill, 0x15555, has the low bit of each of nine two-bit fields set. Clearing those bits
    // turns a field of 3 into 2 and a field of 1 into 0.
    for (std::uint32_t& word : e.Tables().Touch.standard) word &= ~kModeFill;
    for (std::uint32_t& word : e.Tables().Touch.extra) word &= ~kModeFill;
    e.Partitions().toEndPresent.fill(false);
    dataVersion = 11;
    // Stays set while the tables are being filled; FinishMixLoad takes it back.
    e.Run().newMixMark = true;
    m_Undo.UndoClear();
    e.PostAutoKeepCounter(0);
}

void CPassLoad::FinishMixLoad() {
    CEventEngine& e = m_Engine;
    // Bounds the path loops below, as the tables have room for kPaths paths.
    const int pathsInUse = std::clamp(e.Paths().pathCount, 0, CEventEngine::kPaths);
    // Passes before version 20 kept no meaning in the faders' control 3: it follows the pass.
    if (dataVersion < 20) {
        for (int path = 0; path < pathsInUse; ++path)
            for (int process = 0; process < 2; ++process) {
                const auto at = static_cast<std::size_t>(path * CEventEngine::kProcesses + process);
                for (CEventEngine::WordTable* table :
                     {&e.Tables().Meta, &e.Tables().TouchNotMode, &e.Tables().Touch, &e.Tables().Armed})
                    table->standard[at] &= ~0xC0u;
                CEventEngine::SetField(e.Tables().Mode.standard[at], 3, 1);
            }
    }
    e.ResetWorkingValues(false, true);
    e.Partitions().toEndPresent.fill(false);
    for (int path = 0; path < pathsInUse; ++path) {
        const int partition = e.Paths().pathPartition[static_cast<std::size_t>(path)];
        // A partition already marked needs no further look, and a path with a partition number out
        // of range is passed over.
        if (partition < 0 || partition >= CEventEngine::kPartitions ||
            e.Partitions().toEndPresent[static_cast<std::size_t>(partition)])
            continue;
        bool any = e.Tables().Ends.extra[static_cast<std::size_t>(path)] != 0;
        for (int process = 0; process < CEventEngine::kProcesses; ++process)
            any |= e.Tables().Ends.standard[static_cast<std::size_t>(path * CEventEngine::kProcesses + process)] != 0;
        // Can't undo an earlier mark, since paths of a marked partition were skipped above. One
        // path with a nonzero Ends word is enough to mark its partition.
        e.Partitions().toEndPresent[static_cast<std::size_t>(partition)] = any;
    }
    e.Partitions().partitionRefresh.fill(true);
    if (issPresent) {
        if (hooks.issLoaded) hooks.issLoaded();
        issPresent = false;
    }
    // The snapshot is taken after the correction for old passes, so asLoaded holds the tables as
    // the engine runs them, not as the file had them.
    e.Tables().asLoaded.Ends = e.Tables().Ends;
    e.Tables().asLoaded.Armed = e.Tables().Armed;
    e.Tables().asLoaded.Mode = e.Tables().Mode;
    e.Tables().asLoaded.TouchNotMode = e.Tables().TouchNotMode;
    e.Tables().asLoaded.Meta = e.Tables().Meta;
    e.Tables().asLoaded.Touch = e.Tables().Touch;
    e.Run().newMixMark = false;
    if (hooks.stateTablesLoaded) hooks.stateTablesLoaded(stateTables);
    // Engine preference 119: a loaded mix whose two mode values are 1 takes the console's state.
    // A captured start state leaves no earlier version to go back to.
    if (e.Prefs()[119] != 0 && modeValues[0] == 1 && modeValues[1] == 1) {
        m_Undo.UndoClear();
        m_MixClear.IssCapture(true);
    }
    // The answer goes out once the tables, the snapshot and any captured state are in place; an
    // offline load sends none.
    if (!offline && hooks.answerLoaded) hooks.answerLoaded();
    e.PostRecordActiveAfterKeep(false);
}

}  // namespace korvane
