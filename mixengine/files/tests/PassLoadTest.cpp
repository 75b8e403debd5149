// Loading a pass the PC client names: the tables its flags ask for, the extra processes moved to
// the engine's base, older data versions converted, the five-pass cache (never stale, never read
// past its copy) and the requests and files refused with the mix left as it was.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/registry/ConsoleConfig.h"
#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/MixClear.h"
#include "mixengine/files/AutomationFile.h"
#include "mixengine/files/PassLoad.h"
#include "mixengine/files/UndoStore.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Table = CEventEngine::WordTable;

// Writes pass files into a suite of its own, asks the loader for them by their Windows paths, and
// compares the engine's replay events and tables with what was written. Requests go either through
// LoadPass, which returns when the load is decided, or through Begin and Poll, which show the
// states in between. Time is a manual clock, so waits for a late file pass without real delay. The
// console configuration is global to the process; the fixture keeps the one it found and puts it
// back at the end.
AutoEvent Event(std::int32_t frame, int path, int process, int control, int value) {
    return {static_cast<std::uint8_t>(process), static_cast<std::uint8_t>(control), static_cast<std::int16_t>(value),
            static_cast<std::int16_t>(path), 0, frame, 0, 0, 0};
}

using Key = std::tuple<std::int32_t, int, int, int, int>;
// Comparison is by frame, path, process, control and value; the other fields of an event do not
// count in these tests.
std::vector<Key> Keys(const std::vector<AutoEvent>& events) {
    std::vector<Key> keys;
    for (const AutoEvent& e : events) keys.emplace_back(e.frame, e.path, e.process, e.control, e.value);
    return keys;
}

// A pass file's content: events, the tables by data type, the header's mode values.
struct Pass {
    std::vector<AutoEvent> events;
    // Keyed by data type. An entry for type 8 or 19 also replaces the extra base or path map that
    // Write would otherwise take from the engine.
    std::map<std::int32_t, std::vector<std::uint8_t>> sections;
    // Set only to make the header disagree with the events, as in the damaged passes; 0 is a real
    // count, so -1 stands for unset.
    std::int32_t eventCountInHeader = -1;  // -1: the events' count
    std::int32_t modes[2] = {0, 0};

    // Stores the object's own bytes, so T must be plain data without pointers. An int gives a
    // section of four bytes.
    template <typename T>
    void Put(std::int32_t type, const T& table) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&table);
        sections[type].assign(bytes, bytes + sizeof table);
    }
};

class PassLoadTest : public ::testing::Test {
protected:
    // The hook counts loads that were answered, which lets a test show that refused requests gave
    // no answer.
    PassLoadTest() {
        m_Engine.InitEngineState();
        m_Engine.SetOfflinePaths();
        m_Load.hooks.answerLoaded = [this] { ++m_Answers; };
    }
    ~PassLoadTest() override { SetConsoleConfiguration(m_Configuration); }

    // The request block for a pass in the suite root, and the file written there.
    std::vector<std::uint8_t> Request(std::string_view windowsPath, std::int32_t flags) {
        // Four bytes of flags in host order, the path, then a zero. The loader refuses a block
        // without that zero, so tests of bad blocks start from this one and cut it.
        std::vector<std::uint8_t> block(4);
        std::memcpy(block.data(), &flags, 4);
        block.insert(block.end(), windowsPath.begin(), windowsPath.end());
        block.push_back(0);
        return block;
    }
    // Writes the file a request will name, with value5 as the event count and the version as
    // section 20. Unless the pass brings its own, the path map and extra base are the engine's, so
    // nothing has to be moved while loading. The events are written first and therefore always
    // start at offset 1024.
    fs::path Write(std::string_view windowsPath, const Pass& pass, std::int32_t version = 40) {
        const fs::path path = platform::SuiteRoot::mapPath(windowsPath);
        fs::create_directories(path.parent_path());
        // Without this the new sections would be added behind those of the earlier file.
        fs::remove(path);
        CAutomationFile file;
        EXPECT_TRUE(file.Open(path));
        file.value5 = pass.eventCountInHeader >= 0 ? pass.eventCountInHeader : static_cast<std::int32_t>(pass.events.size());
        file.value3 = pass.modes[0];
        file.value4 = pass.modes[1];
        file.WriteSection(1, pass.events.data(), pass.events.size() * sizeof(AutoEvent));
        file.WriteSection(20, &version, 4);
        const ByteArray map = m_Engine.Paths().pathMap.ToBytes();
        // Up to version 27 the map is 104 bytes: 13 sections of a start and a count, four bytes
        // each.
        if (!pass.sections.contains(19)) file.WriteSection(19, map.data(), version > 27 ? map.size() : 104);
        if (!pass.sections.contains(8)) file.WriteSection(8, &m_Engine.Paths().extraBase, 4);
        for (const auto& [type, bytes] : pass.sections) file.WriteSection(type, bytes.data(), bytes.size());
        EXPECT_TRUE(file.Close());
        return path;
    }
    std::vector<Key> Replay() {
        const AutoEvent* events = m_Engine.Events(CEventEngine::Buffer::Replay);
        return Keys({events, events + m_Engine.Store().replayLength});
    }

    // Read before any test changes it, and written back by the destructor.
    const ConsoleConfiguration m_Configuration = GetConsoleConfiguration();
    testkit::ScopedSuite m_Suite;
    testkit::ManualTime m_Time;
    CEventEngine m_Engine;
    CControlModes m_Modes{m_Engine};
    CMixClear m_Mix{m_Engine, m_Modes};
    CUndoStore m_Undo{m_Suite.root() / "undo"};
    // Declared after the engine, the mix and the undo store it refers to, so it is destroyed
    // before them.
    CPassLoad m_Load{m_Engine, m_Mix, m_Undo};
    int m_Answers = 0;
};

TEST_F(PassLoadTest, TheFlagsChooseWhichTablesComeWithTheEvents) {
    Pass pass;
    pass.events = {Event(0, 1, 0, 0, 100), Event(4, 2, 2, 5, -7), Event(9, 1, 0, 0, 120)};
    Table ends, armed, mode;
    ends.standard[7] = 0x4;
    armed.extra[3] = 0x30;
    mode.standard[12] = 0x2;
    CEventEngine::ValueTable iss;
    // A row has 45 values, nine controls for each of five processes: process 2, control 2 is 2 * 9
    // + 2 = 20 within the row of path 5.
    iss.standard[5 * 45 + 6] = 1234;   // path 5, process 0, control 6: a fader's gang offset
    iss.standard[5 * 45 + 20] = 77;    // path 5, process 2, control 2
    pass.Put(CPassLoad::kEndsControls, ends.standard);
    pass.Put(CPassLoad::kArmedRoutes, armed.extra);
    pass.Put(CPassLoad::kModeControls, mode.standard);
    pass.Put(CPassLoad::kIssControls, iss.standard);
    Write("C:\\passes\\mix.auto", pass);

    struct Case {
        std::int32_t flags;
        bool mode, iss;
    } const cases[] = {{0, false, false}, {CPassLoad::kLoadStateTables, true, false}, {CPassLoad::kLoadIss, false, true}};
    // The mode cell and the gang offset are set again in every round, but the 77 is not. Once
    // loaded it stays, so the case with kLoadIss has to come last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        m_Engine.Tables().IssValues.standard[5 * 45 + 6] = -5;  // the console's present gang offset
        m_Engine.Tables().Mode.standard[12] = 0x1;
        ASSERT_TRUE(m_Load.LoadPass(Request("C:\\passes\\mix.auto", c.flags)));
        EXPECT_EQ(Replay(), Keys(pass.events));
        EXPECT_EQ(m_Engine.Tables().Ends.standard[7], 0x4u);
        EXPECT_EQ(m_Engine.Tables().Armed.extra[3], 0x30u);
        EXPECT_EQ(m_Engine.Tables().Mode.standard[12], c.mode ? 0x2u : 0x1u);  // left as it was unless asked for
        EXPECT_EQ(m_Engine.Tables().IssValues.standard[5 * 45 + 20] == 77, c.iss);
        EXPECT_EQ(m_Engine.Tables().IssValues.standard[5 * 45 + 6], -5);  // kept unless the map block comes too
        // The loaded tables are also kept in a second copy, asLoaded, which must agree with the
        // live one.
        EXPECT_EQ(m_Engine.Tables().asLoaded.Ends.standard[7], 0x4u);
    }
    // One answer for each of the three loads, whatever tables were asked for.
    EXPECT_EQ(m_Answers, 3);
}

// The open file is checked and read away from the caller: Begin answers Waiting with the mix as
// it was, the read says when it is over, and only the Poll after it puts the pass into the mix.
// A damaged file comes to its refusal the same way.
TEST_F(PassLoadTest, AnOpenPassIsReadAwayFromTheCallerAndTakenAtTheNextPoll) {
    Pass pass;
    pass.events = {Event(0, 1, 0, 0, 100), Event(9, 1, 0, 0, 120)};
    Write("C:\\passes\\mix.auto", pass);
    Pass damaged = pass;
    // The header promises 50 events where the section holds two, which is found only when the file
    // is read, so Begin still answers Waiting.
    damaged.eventCountInHeader = 50;  // more than the file holds
    Write("C:\\passes\\short.auto", damaged);
    const std::vector<Key> before{Keys({Event(3, 2, 0, 0, 7)})};
    struct Case {
        const char* path;
        CPassLoad::Progress end;
    } const cases[] = {{"C:\\passes\\mix.auto", CPassLoad::Progress::Loaded},
                       {"C:\\passes\\short.auto", CPassLoad::Progress::Refused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The mix is planted again in each round, since the first one replaces it with the loaded
        // pass.
        m_Engine.Events(CEventEngine::Buffer::Replay)[0] = Event(3, 2, 0, 0, 7);
        m_Engine.Store().replayLength = 1;
        // A promise can be set only once, so each round has its own, and the hook that refers to
        // it is replaced before Begin.
        std::promise<void> read;
        int readClass = -1;
        m_Load.hooks.readDone = [&read, &readClass] {
            // Asked for on the thread that reads, where 0 means the calling thread. The value is
            // stored before set_value, so the test may look at it once the future is ready.
            readClass = ::sched_getscheduler(0);
            read.set_value();
        };
        ASSERT_EQ(m_Load.Begin(CPassLoad::Request{0, c.path}), CPassLoad::Progress::Waiting);
        EXPECT_TRUE(m_Load.Reading());
        EXPECT_EQ(Replay(), before) << "nothing of the mix changes while the file is read";
        ASSERT_EQ(read.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(Replay(), before) << "the pass is taken by the caller's own Poll";
        EXPECT_EQ(readClass, SCHED_IDLE) << "the read gives way to the engine's frames";
        EXPECT_EQ(m_Load.Poll(), c.end);
        EXPECT_FALSE(m_Load.Waiting());
        EXPECT_EQ(Replay(), c.end == CPassLoad::Progress::Loaded ? Keys(pass.events) : before);
    }
    EXPECT_EQ(m_Load.refusals, 1u);
}

// A process number at or above the file's extra base is moved by the difference between the two
// bases, here down by one: base + 1 becomes base and base + 3 becomes base + 2. Process 2 lies
// below the base and stays.
TEST_F(PassLoadTest, EventsOfAMixWithAnotherExtraProcessBaseMoveToTheEngines) {
    const int base = m_Engine.Paths().extraBase;
    Pass pass;
    pass.events = {Event(0, 1, 2, 0, 1), Event(1, 1, base + 1, 2, 5), Event(2, 3, base + 3, 1, 6)};
    pass.Put(CPassLoad::kExtraBase, base + 1);
    Write("C:\\passes\\base.auto", pass);
    ASSERT_TRUE(m_Load.LoadPass(Request("C:\\passes\\base.auto", 0)));
    EXPECT_EQ(Replay(), (std::vector<Key>{{0, 1, 2, 0, 1}, {1, 1, base, 2, 5}, {2, 3, base + 2, 1, 6}}));
}

// The map block (flag 8) goes to the console side: its link lists as they are under the same map,
// moved to the engine's map under another; a block without any list sends nothing.
TEST_F(PassLoadTest, TheMapBlockGoesToTheConsoleInTheEnginesMap) {
    std::vector<std::int16_t> heard;
    int calls = 0;
    // The block is copied inside the hook, because the span only refers to the loader's memory.
    m_Load.hooks.mapBlockLoaded = [&](std::span<const std::int16_t> block) {
        heard.assign(block.begin(), block.end());
        ++calls;
    };
    PathMap shifted = m_Engine.Paths().pathMap;
    shifted.sections[0] = {2, 30};  // the mix's path 5 is the engine's path 3, its 9 the engine's 7
    // start is the path whose row holds the list, next the path it links to, both as the engine
    // numbers them after the load.
    struct Case {
        const char* what;
        std::optional<PathMap> map;
        bool withList;
        int start, next;
    } const cases[] = {{"the same map", std::nullopt, true, 5, 9},
                       {"another map", shifted, true, 3, 7},
                       {"no list", std::nullopt, false, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        calls = 0;
        Pass pass;
        pass.events = {Event(0, 1, 0, 0, 100)};
        std::vector<std::int16_t> block(CPassLoad::kMapBlockBytes / 2, -1);
        // The block has 500 rows of 500 entries, -1 meaning no link. In the row of path 5, the
        // entry for path 5 at 5 * 500 + 5 = 2505 names the next path, 9.
        if (c.withList) block[5 * 500 + 5] = 9;  // path 5's row: 5, then 9
        pass.sections[CPassLoad::kMapBlock].assign(reinterpret_cast<const std::uint8_t*>(block.data()),
                                                   reinterpret_cast<const std::uint8_t*>(block.data()) + CPassLoad::kMapBlockBytes);
        if (c.map) {
            const ByteArray map = c.map->ToBytes();
            pass.sections[CPassLoad::kPathMap].assign(map.begin(), map.end());
        }
        // Each case has a file name of its own, so that no case can be served from the cached pass
        // of another.
        const std::string name = std::string("C:\\passes\\gangs ") + c.what + ".auto";
        Write(name, pass);
        ASSERT_TRUE(m_Load.LoadPass(Request(name, CPassLoad::kLoadMapBlock)));
        if (!c.withList) {
            EXPECT_EQ(calls, 0);
            continue;
        }
        ASSERT_EQ(calls, 1);
        ASSERT_EQ(heard.size(), 500u * 500u);
        // Under the shifted map row, column and value all move: the 9 at 2505 arrives as a 7 at 3
        // * 500 + 3 = 1503.
        EXPECT_EQ(heard[static_cast<std::size_t>(c.start * 500 + c.start)], c.next);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), std::int16_t{-1}), 500 * 500 - 1) << "the one link alone";
    }
}

TEST_F(PassLoadTest, ThePassCacheServesAPassAgainButNeverARewrittenOne) {
    Pass pass;
    pass.events = {Event(0, 1, 0, 0, 10), Event(2, 1, 0, 0, 20)};
    const fs::path path = Write("C:\\passes\\cached.auto", pass);
    // The case of the path differs from that of the file and from the next request. All three must
    // lead to the same pass and the same cache entry.
    ASSERT_TRUE(m_Load.LoadPass(Request("C:\\PASSES\\Cached.auto", 0)));
    // The file's events spoiled in place, its size and time kept: the second load is served
    // from the cache, so it cannot see them.
    const auto time = fs::last_write_time(path);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // The events are the first section and small enough to be stored plain, so offset 1024 is
        // their first byte.
        file.seekp(1024);
        const std::string junk(sizeof(AutoEvent), '\x7F');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    fs::last_write_time(path, time);
    ASSERT_TRUE(m_Load.LoadPass(Request("c:\\passes\\cached.auto", 0)));
    EXPECT_EQ(Replay(), Keys(pass.events));
    // Rewritten with more events than the cached copy: read again, whole.
    pass.events.push_back(Event(5, 2, 1, 1, 30));
    // The new event makes the file longer, so it no longer matches the cached copy.
    Write("C:\\passes\\cached.auto", pass);
    ASSERT_TRUE(m_Load.LoadPass(Request("C:\\passes\\cached.auto", 0)));
    EXPECT_EQ(Replay(), Keys(pass.events));
}

// Passes p0 to p4 fill the five entries, one second apart. Loading p0 again makes p1 the one
// unused for longest, so p5 takes the second place and the others keep theirs.
TEST_F(PassLoadTest, ASixthPassTakesTheCacheEntryUsedLongestAgo) {
    for (int n = 0; n < 6; ++n) {
        Pass pass;
        pass.events = {Event(n, n, 0, 0, n)};
        const std::string name = "C:\\passes\\p" + std::to_string(n) + ".auto";
        Write(name, pass);
        if (n == 5) {
            ASSERT_TRUE(m_Load.LoadPass(Request("C:\\passes\\p0.auto", 0)));  // p0 used again
        }
        // Without a step of the clock the uses would carry equal times and their order could not
        // be told.
        m_Time.clock().advance(std::chrono::seconds(1));
        ASSERT_TRUE(m_Load.LoadPass(Request(name, 0)));
    }
    std::vector<std::string> names;
    for (int i = 0; i < CPassCache::kEntries; ++i) names.push_back(m_Load.Cache().Entry(i).name);
    EXPECT_EQ(names, (std::vector<std::string>{"C:\\passes\\p0.auto", "C:\\passes\\p5.auto", "C:\\passes\\p2.auto",
                                               "C:\\passes\\p3.auto", "C:\\passes\\p4.auto"}));
}

// Every request in the table must be counted as one refusal and leave events, tables and undo
// history alone. The files are made first, and only then is the console type changed and the mix
// planted.
TEST_F(PassLoadTest, RefusedRequestsAndFilesLeaveTheMixAsItWas) {
    Pass good;
    good.events = {Event(0, 1, 0, 0, 10)};
    // The header says two events while the section holds one.
    Write("C:\\passes\\short.auto", [&] { Pass p = good; p.eventCountInHeader = 2; return p; }());
    Write("C:\\passes\\old.auto", good, 27);  // 36-process layout on this console type
    {
        const fs::path text = platform::SuiteRoot::mapPath("C:\\passes\\notes.txt");
        std::ofstream(text) << "not a pass";
    }
    // A packed event section (more than 1,000 bytes) damaged three ways in its entry or chunk.
    Pass packed;
    for (int i = 0; i < 100; ++i) packed.events.push_back(Event(i, 1, 0, 0, static_cast<std::int16_t>(i)));
    // offset counts from the first entry or, with inChunk, from the first chunk's header. In a
    // chunk the value is added to the stored one, so 4 and 16 make the raw length 16 too large; in
    // the entry it replaces the field, 8 being the length and 12 the chunk count.
    auto damaged = [&](const char* name, std::size_t offset, std::int32_t value, bool inChunk) {
        const fs::path path = Write(name, packed);
        std::string bytes = testkit::fileText(path);
        AutomationFileEntry events;
        std::memcpy(&events, &bytes[40], sizeof events);  // the first entry: section 1
        const std::size_t at = inChunk ? static_cast<std::size_t>(events.offset) + offset : 40 + offset;
        if (inChunk) {
            std::int32_t stored = 0;
            std::memcpy(&stored, &bytes[at], 4);
            value += stored;
        }
        std::memcpy(&bytes[at], &value, 4);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    };
    const std::vector<fs::path> damagedFiles{damaged("C:\\passes\\raw.auto", 4, 16, true),
                                             damaged("C:\\passes\\length.auto", 8, 0x7FFFFFF0, false),
                                             damaged("C:\\passes\\chunks.auto", 12, 0x7FFFFFF0, false)};
    std::vector<std::string> damagedBytes;
    for (const fs::path& path : damagedFiles) damagedBytes.push_back(testkit::fileText(path));
    std::vector<std::uint8_t> unterminated = Request("C:\\passes\\short.auto", 0);
    unterminated.pop_back();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> request;
    } const cases[] = {
        {"no terminator", unterminated},
        {"an empty path", Request("", 0)},
        {"a path of 260 characters", Request("C:\\" + std::string(257, 'a'), 0)},
        {"a pass that does not exist", Request("C:\\passes\\missing.auto", 0)},
        {"not a container", Request("C:\\passes\\notes.txt", 0)},
        {"fewer events than the header says", Request("C:\\passes\\short.auto", 0)},
        {"an older pass of 36 processes", Request("C:\\passes\\old.auto", 0)},
        {"a block of three bytes", {1, 0, 0}},
        {"a chunk's raw length 16 too large", Request("C:\\passes\\raw.auto", 0)},
        {"an entry length of 0x7FFFFFF0", Request("C:\\passes\\length.auto", 0)},
        {"a chunk count of 0x7FFFFFF0", Request("C:\\passes\\chunks.auto", 0)},
        {"a Linux path to the registry", Request((m_Suite.root() / "registry.sqlite").string(), 0)},
        {"a name of 256 bytes", Request("C:\\" + std::string(256, 'a'), 0)},
    };
    testkit::EventLogCapture log;
    ConsoleConfiguration configuration = GetConsoleConfiguration();
    // A type with 36 processes, on which tables of data version 27 are not converted, so the old
    // pass must be refused.
    configuration.BravikConsoleType = 3;
    SetConsoleConfiguration(configuration);
    const std::vector<AutoEvent> mix = {Event(0, 4, 0, 0, 99), Event(3, 4, 0, 0, 98)};
    std::copy(mix.begin(), mix.end(), m_Engine.Events(CEventEngine::Buffer::Replay));
    m_Engine.Store().replayLength = 2;
    m_Engine.Tables().Mode.standard[3] = 0x2;
    // One saved level, so that a refused load that saved or cleared the history would change the
    // count below.
    m_Undo.UndoSave(mix);
    m_Undo.WaitForSaves();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t refusals = m_Load.refusals;
        const std::uint64_t start = m_Time.now();
        EXPECT_FALSE(m_Load.LoadPass(c.request));
        EXPECT_EQ(m_Load.refusals, refusals + 1);
        EXPECT_EQ(Replay(), Keys(mix));
        EXPECT_EQ(m_Engine.Tables().Mode.standard[3], 0x2u);
        EXPECT_EQ(m_Undo.UndoLevelCount(), 1);
        // At most 9000 + 15500 = 24500 ms on the manual clock.
        EXPECT_LE(m_Time.now() - start, 30u * 300 + 31u * 500);  // the waits for a late file are bounded
    }
    // Looking for a missing pass must not create it.
    EXPECT_FALSE(fs::exists(platform::SuiteRoot::mapPath("C:\\passes\\missing.auto")));
    EXPECT_EQ(m_Answers, 0);
    for (std::size_t i = 0; i < damagedFiles.size(); ++i) EXPECT_EQ(testkit::fileText(damagedFiles[i]), damagedBytes[i]) << "the file is untouched";
    EXPECT_TRUE(log.contains("length.auto is not an automation file or is damaged"));
    EXPECT_TRUE(log.contains("holds a name too long for the file system"));
}

// A client names a pass on a hostile stick whose links lead off it: to the system's files, or to a
// good pass elsewhere in the suite. Neither is opened; the same pass named where it is loads.
TEST_F(PassLoadTest, APathThroughALinkOffItsDriveIsRefused) {
    Pass good;
    good.events = {Event(0, 1, 0, 0, 10)};
    const fs::path pass = Write("C:\\passes\\good.auto", good);
    const fs::path stick = m_Suite.root() / "media" / "STICK";
    fs::create_directories(stick);
    // The drive letter is itself a link to the stick's folder, which is allowed. What counts is
    // whether the path below the drive leads away from it.
    fs::create_directory_symlink(stick, m_Suite.root() / "E");
    fs::create_directory_symlink("/etc", stick / "evil");
    fs::create_symlink(pass, stick / "good.auto");
    testkit::EventLogCapture log;
    // The last path goes to the same place by its Linux name and must be refused as well, as must
    // the names in another case.
    for (const std::string& path : {std::string("E:\\evil\\passwd"), std::string("e:\\EVIL\\hostname"),
                                    std::string("E:\\good.auto"), (m_Suite.root() / "E" / "evil" / "passwd").string()}) {
        SCOPED_TRACE(path);
        const std::uint64_t refusals = m_Load.refusals;
        EXPECT_FALSE(m_Load.LoadPass(Request(path, 0)));
        EXPECT_EQ(m_Load.refusals, refusals + 1);
        EXPECT_TRUE(Replay().empty());
    }
    EXPECT_TRUE(log.contains("lies outside the suite"));
    EXPECT_FALSE(m_Load.LoadPass(Request(pass.string(), 0))) << "a peer names drive paths, never Linux ones";
    // The file behind the refused link loads under its own drive path, so the refusals came from
    // the way to it and not from its content.
    EXPECT_TRUE(m_Load.LoadPass(Request("C:\\passes\\good.auto", 0)));
    EXPECT_EQ(Replay(), Keys(good.events));
}

// The path is checked when the request comes; while the load waits for the file, a folder on the
// way is swapped for a link off the drive, or a link is planted at the pass's own name, each to a
// pass outside the suite. The next look opens neither; the pass put there properly loads.
TEST_F(PassLoadTest, ALinkPlantedWhileThePassIsAwaitedIsNotFollowed) {
    Pass outsidePass;
    outsidePass.events = {Event(0, 1, 0, 0, 66)};
    // A folder beside the suite root, not in it, so the fixture does not own it and the test
    // removes it itself at the end.
    const fs::path outside = m_Suite.root().parent_path() / (m_Suite.root().filename().string() + "-outside");
    fs::create_directories(outside);
    // Write can only make files inside the suite, so the pass is made there and then moved out.
    fs::rename(Write("C:\\staging\\late.auto", outsidePass), outside / "late.auto");
    const fs::path folder = m_Suite.root() / "C" / "passes";
    struct Case {
        const char* what;
        void (*swap)(const fs::path& folder, const fs::path& outside);
    } const cases[] = {
        {"the folder swapped for a link",
         [](const fs::path& f, const fs::path& o) {
             fs::rename(f, f.parent_path() / "passes-old");
             fs::create_directory_symlink(o, f);
         }},
        {"a link at the pass's name",
         [](const fs::path& f, const fs::path& o) { fs::create_symlink(o / "late.auto", f / "late.auto"); }},
    };
    testkit::EventLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts from an empty real folder. remove_all deletes a link itself and not
        // what it points to, so the outside pass is still there for the second round.
        fs::remove_all(folder.parent_path() / "passes-old");
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_EQ(m_Load.Begin(CPassLoad::Request{0, "C:\\passes\\late.auto"}), CPassLoad::Progress::Waiting);
        ASSERT_TRUE(m_Load.Waiting());
        ASSERT_FALSE(m_Load.Reading()) << "the file is awaited";
        c.swap(folder, outside);
        // Moves the clock exactly to the loader's next look, so the Poll below checks the path
        // again instead of going on waiting.
        m_Time.clock().advance(std::chrono::milliseconds(m_Load.NextTry() - m_Time.now()));
        // The answer must be a refusal, not further waiting: the name now exists, but it is
        // reached through a link.
        EXPECT_EQ(m_Load.Poll(), CPassLoad::Progress::Refused);
        EXPECT_FALSE(m_Load.Waiting());
        EXPECT_TRUE(Replay().empty());
    }
    EXPECT_TRUE(log.contains("leads through a link, which is not followed"));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(m_Load.Begin(CPassLoad::Request{0, "C:\\passes\\late.auto"}), CPassLoad::Progress::Waiting);
    Pass late;
    late.events = {Event(0, 2, 0, 0, 5)};
    Write("C:\\passes\\late.auto", late);
    m_Time.clock().advance(std::chrono::milliseconds(m_Load.NextTry() - m_Time.now()));
    std::promise<void> read;
    // Set before the Poll, because that Poll finds the file and starts the read. It answers
    // Waiting, and the one after the read takes the pass.
    m_Load.hooks.readDone = [&read] { read.set_value(); };
    ASSERT_EQ(m_Load.Poll(), CPassLoad::Progress::Waiting);
    ASSERT_EQ(read.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(m_Load.Poll(), CPassLoad::Progress::Loaded);
    EXPECT_EQ(Replay(), Keys(late.events));
    fs::remove_all(outside);
}

// Calls ReadPassData directly, with the data version, the type, the room in bytes and the fill
// value for what the file does not supply. Its return value says whether the data could be used;
// the buffer is given defined content in either case.
TEST_F(PassLoadTest, OlderPassesAreConvertedOnConsolesOfFiveProcesses) {
    ConsoleConfiguration configuration = GetConsoleConfiguration();
    configuration.BravikConsoleType = 8;
    SetConsoleConfiguration(configuration);
    CAutomationFile file;
    const fs::path path = m_Suite.root() / "old.auto";
    ASSERT_TRUE(file.Open(path));
    // Thirteen pairs of start and count, the last one starting at 30 with 5 paths.
    const std::int32_t map13[26] = {0, 8, 8, 4, 12, 0, 12, 2, 14, 0, 14, 0, 14, 0,
                                    14, 0, 14, 0, 14, 0, 14, 0, 14, 0, 30, 5};
    file.WriteSection(19, map13, sizeof map13);
    std::vector<std::uint32_t> armed(2500, 0);
    armed[42] = 0x5;
    file.WriteSection(6, armed.data(), 10000);
    file.WriteSection(7, armed.data(), 2000);  // old route records of these consoles are never read
    file.WriteSection(23, armed.data(), 1000);  // short
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(file.Open(path, CAutomationFile::Access::ReadOnly));

    std::array<std::int32_t, 28> map{};
    EXPECT_TRUE(m_Load.ReadPassData(file, 27, 19, map.data(), sizeof map, 0));
    EXPECT_EQ(map[24], 30);
    // 30 + 5 = 35, with a count of 0, so the added section is empty.
    EXPECT_EQ(map[26], 35);  // the fourteenth section starts where the thirteenth ends
    EXPECT_EQ(map[27], 0);
    // Filled with 7 beforehand, so the zero expected at 41 must have come from the read.
    std::vector<std::uint32_t> table(2500, 7);
    EXPECT_TRUE(m_Load.ReadPassData(file, 27, 6, table.data(), 10000, 0));
    EXPECT_EQ(table[42], 0x5u);
    EXPECT_EQ(table[41], 0u);
    EXPECT_FALSE(m_Load.ReadPassData(file, 27, 9, table.data(), 10000, CPassLoad::kModeFill));  // missing
    EXPECT_EQ(table[42], CPassLoad::kModeFill);
    std::vector<std::uint32_t> routes(500, 7);
    EXPECT_TRUE(m_Load.ReadPassData(file, 27, 7, routes.data(), 2000, 0));
    // The file holds 0x5 at this place, yet the result is the fill value, and the call still
    // succeeds.
    EXPECT_EQ(routes[42], 0u);
    std::vector<std::int32_t> pathTable(500, -1);
    // Section 23 has 1000 of the 2000 bytes asked for. Instead of a half table, each of the 500
    // paths gets its own number.
    EXPECT_FALSE(m_Load.ReadPassData(file, 27, 23, pathTable.data(), 2000, 0));
    EXPECT_EQ(pathTable[499], 499);  // the identity when the table cannot be read whole
    EXPECT_FALSE(m_Load.ReadPassData(file, 40, 27, table.data(), 4, 0));
    file.Close();

    // On a 36-process console the same tables are refused and keep their fill.
    configuration.BravikConsoleType = 3;
    SetConsoleConfiguration(configuration);
    ASSERT_TRUE(file.Open(path, CAutomationFile::Access::ReadOnly));
    EXPECT_FALSE(m_Load.ReadPassData(file, 27, 6, table.data(), 10000, 0));
    // The fill value 0 stands here although the section in the file has 0x5 at 42.
    EXPECT_EQ(table[42], 0u);
    file.Close();
}

}  // namespace
}  // namespace korvane
