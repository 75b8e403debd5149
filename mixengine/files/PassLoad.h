#pragma once
// Loading a pass the PC client names (the block of its auto-data request of type 100: int32
// flags, then the pass file's path as a zero-terminated text) from its container file into the
// engine: the events, the mode and ISS tables the flags ask for, the link tables and the map
// block, with the conversions of older data versions, through a cache of the last five passes'
// events and map blocks.
//
// The request comes from outside: the path is bounded (at most 259 characters), a drive path
// (never a Linux one), mapped into the suite root, opened read-only below its drive's folder
// following no link (at every look while it is awaited) and never created; everything read from the file is checked
// before the engine's mix is touched (a file that cannot be opened, lacks a header, holds an
// event section shorter than its header says, or an older layout this engine cannot hold leaves
// the mix as it was). A cache entry is keyed by name, size, modification time and event count,
// so a rewritten pass is read again, never served stale nor past its copy.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mixengine/base/AutoEvent.h"
#include "mixengine/files/AutomationFile.h"

namespace korvane {

class CEventEngine;
class CMixClear;
class CUndoStore;

// One pass kept by the cache.
struct CCacheData {
    std::string name;
    std::uintmax_t fileSize = 0;
    std::int64_t fileTime = 0;  // modification time, ns
    std::int32_t eventCount = 0;
    std::vector<AutoEvent> events;
    bool hasEvents = false;
    std::vector<std::uint8_t> mapBlock;
    bool hasMapBlock = false;
    std::uint64_t lastUse = 0;  // 0: free
};

class CPassCache {
public:
    static constexpr int kEntries = 5;
    struct Key {
        std::string name;
        std::uintmax_t fileSize = 0;
        std::int64_t fileTime = 0;
        std::int32_t eventCount = 0;
    };

    // The entry holding this pass (name without regard to case, and the same size, time and
    // event count), or -1. An empty name never matches.
    int FindCachedPass(const Key& key) const;
    // A free entry first, else the one used longest ago (the lowest index on a tie).
    int ChooseCacheEntry() const;
    // Takes the entry for key (emptying what it held) and stamps it.
    void Claim(int entry, const Key& key, std::uint64_t now);
    void CacheEvents(int entry, std::span<const AutoEvent> events, std::uint64_t now);
    void CacheMapBlock(int entry, std::span<const std::uint8_t> block);
    void Touch(int entry, std::uint64_t now);
    void ClearCacheEntry(int entry);
    const CCacheData& Entry(int entry) const { return m_Entries.at(static_cast<std::size_t>(entry)); }

private:
    std::array<CCacheData, kEntries> m_Entries;
};

class CPassLoad {
public:
    // Data types: the sections of a pass and the types of the PC client's auto-data.
    enum DataType : std::int32_t {
        kEvents = 1, kEndsControls = 2, kEndsRoutes = 3, kVirginsControls = 4, kVirginsRoutes = 5,
        kArmedControls = 6, kArmedRoutes = 7, kExtraBase = 8, kModeControls = 9, kModeRoutes = 10,
        kTouchNotModeControls = 11, kTouchNotModeRoutes = 12, kMetaControls = 13, kMetaRoutes = 14,
        kTouchControls = 15, kTouchRoutes = 16, kIssControls = 17, kIssRoutes = 18, kPathMap = 19,
        kDataVersion = 20, kLinkControls = 21, kLinkRoutes = 22, kPathMapTable = 23, kMapBlock = 24,
        kModeValues = 25, kIssValues = 26, kPassLoadRequest = 100,
    };
    enum Flags : std::int32_t { kLoadIss = 1, kLoadStateTables = 2, kLoadLinks = 4, kLoadMapBlock = 8 };
    static constexpr std::size_t kControlsBytes = 10000, kRoutesBytes = 2000;
    static constexpr std::size_t kIssControlsBytes = 45000, kIssRoutesBytes = 4000;
    static constexpr std::size_t kMapBlockBytes = 500000, kMapBlockEntry = 1000;
    static constexpr std::size_t kMaxPathLength = 259;
    static constexpr std::int32_t kNewestOldVersion = 27;
    static constexpr std::uint32_t kModeFill = 0x15555, kLinkControlsFill = 0xFFFF;
    static constexpr int kExistTries = 30, kExistWaitMs = 300;
    static constexpr int kOpenTries = 30, kOpenWaitMs = 500;

    struct Request {
        std::int32_t flags = 0;
        std::string path;
    };
    // The request block read whole: flags and a path of 1 to 259 characters ending in a zero
    // inside the block. nullopt otherwise.
    static std::optional<Request> ParseRequest(std::span<const std::uint8_t> block);

    // What the load asks of the rest of the engine; unset: nothing.
    struct Hooks {
        // ACS_result to the PC client's local-filing handle (online loads).
        std::function<void()> answerLoaded;
        // The state-tables switch for the frame pass; ISS data for the console.
        std::function<void(bool stateTables)> stateTablesLoaded;
        std::function<void()> issLoaded;
        // The link tables for the console.
        std::function<void()> linksLoaded;
        // The map block for the console (500 successor rows of 500 entries, in the current map).
        std::function<void(std::span<const std::int16_t> block)> mapBlockLoaded;
        // The pass file has been read (called on the read's thread): the next Poll takes it.
        std::function<void()> readDone;
    };

    CPassLoad(CEventEngine& engine, CMixClear& mixClear, CUndoStore& undo);
    ~CPassLoad();
    Hooks hooks;

    // Loads the pass the request names (see the file comment), waiting for its file where it
    // must. False when the request is refused or the pass could not be loaded; the mix is then
    // as it was.
    bool LoadPass(std::span<const std::uint8_t> request);
    bool LoadPass(const Request& request);
    // The same without holding the caller while the file is awaited (online: a missing file
    // 30 times 300 ms, a failed open 30 times 500 ms, on the suite clock) or read: Begin answers
    // Waiting, and Poll, called as often as the caller likes, looks again once NextTry has come
    // and ends Loaded or Refused. An open file is checked and its events read on a thread of
    // their own (Reading); hooks.readDone says when that is over, and the next Poll puts the pass
    // into the mix. A new Begin drops the load that waits (after its read, if one runs).
    enum class Progress { Loaded, Refused, Waiting };
    Progress Begin(const Request& request);
    Progress Poll();
    bool Waiting() const { return m_Wait.has_value(); }
    bool Reading() const;
    // The uptime (ms) of the next look while waiting for the file (not while reading it).
    std::uint64_t NextTry() const { return m_Wait ? m_Wait->nextTry : 0; }
    // One data type of an open pass (converting data version 27 and below) into destination.
    bool ReadPassData(CAutomationFile& file, std::int32_t version, std::int32_t type, void* destination,
                      std::size_t size, std::uint32_t fill);
    void ResetForNewMix();
    void FinishMixLoad();

    const CPassCache& Cache() const { return m_Cache; }
    // Offline: a missing file ends the load at once and nothing is cached.
    bool offline = false;
    // What the loaded mix brought.
    std::int32_t dataVersion = 11;
    bool stateTables = false;
    bool issPresent = false;
    bool mapDiffers = false;
    std::array<std::int32_t, 2> modeValues{};
    std::vector<std::uint8_t> mapBlock;
    bool mapBlockForConsole = false;
    std::uint64_t sectionReads = 0;  // sections read from files (the cache saves some)
    std::uint64_t refusals = 0;

private:
    // An open pass as its read leaves it: refused with a reason, or its event count and data
    // version, and its events (in the cache entry, or read here when offline).
    struct Prepared {
        Request request;
        std::filesystem::path path;
        CAutomationFile file;
        // The open file's size and modification time (ns), from its descriptor: the cache's key.
        std::uintmax_t fileSize = 0;
        std::int64_t fileTime = 0;
        std::string refusal;
        std::int32_t count = 0;
        std::int32_t version = 11;
        int entry = -1;
        std::vector<AutoEvent> read;
        // The events as the replay buffer will hold them (see CEventStore::ExchangeReplay).
        std::unique_ptr<AutoEvent[]> block;
    };
    struct Wait {
        Request request;
        std::filesystem::path path;
        bool opening = false;  // the file is there (or was awaited long enough): opens are tried
        int tries = 0;
        std::uint64_t nextTry = 0;
        std::future<void> reading = {};  // valid while the open file is read
        // Ready once the read is over, before hooks.readDone tells of it, so the Poll that the
        // notice brings always finds the pass.
        std::future<std::shared_ptr<Prepared>> prepared = {};
    };
    Progress Try();
    void Prepare(Prepared& prepared);
    bool Apply(Prepared& prepared);
    bool Refuse(const std::string& why);

    std::optional<Wait> m_Wait;
    CEventEngine& m_Engine;
    CMixClear& m_MixClear;
    CUndoStore& m_Undo;
    CPassCache m_Cache;
    // The replay buffer a load put aside, which the next read fills: the engine thread neither
    // copies a pass nor frees a buffer.
    std::unique_ptr<AutoEvent[]> m_SpareBlock;
};

}  // namespace korvane
