// The undo store: versions saved on its worker, at most ten kept, undone to by name (whole or by
// partition) and redone, the folders following; names and files that are not versions of the
// list refused with the history left whole.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "mixengine/events/EventEngine.h"
#include "mixengine/files/UndoStore.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

AutoEvent Event(std::int32_t frame, int path, int process, int control, int value) {
    return {static_cast<std::uint8_t>(process), static_cast<std::uint8_t>(control), static_cast<std::int16_t>(value),
            static_cast<std::int16_t>(path), 0, frame, 0, 0, 0};
}

using Key = std::tuple<std::int32_t, int, int, int, int>;
std::vector<Key> Keys(const AutoEvent* events, std::int32_t count) {
    std::vector<Key> keys;
    for (std::int32_t i = 0; i < count; ++i)
        keys.emplace_back(events[i].frame, events[i].path, events[i].process, events[i].control, events[i].value);
    return keys;
}

class UndoStoreTest : public ::testing::Test {
protected:
    // A version whose one event carries its number n.
    void Save(int n) {
        m_Time.clock().advance(std::chrono::seconds(1));
        const std::vector<AutoEvent> events(static_cast<std::size_t>(n % 3 + 1), Event(n, 0, 0, 0, n));
        m_Store.UndoSave(events);
        m_Store.WaitForSaves();
    }
    std::vector<std::string> Files(std::string_view folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Store.Folder(folder))) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Name(int index) { return CUndoStore::VersionName(m_Store.Levels().at(static_cast<std::size_t>(index))); }

    testkit::ScopedSuite m_Suite;
    testkit::ManualTime m_Time{1000000};
    CUndoStore m_Store{m_Suite.root() / "undo store"};
};

TEST_F(UndoStoreTest, ElevenSavesKeepTheTenNewestVersions) {
    std::vector<std::string> names;
    for (int n = 0; n < 11; ++n) {
        Save(n);
        names.insert(names.begin(), Name(0));
    }
    ASSERT_EQ(m_Store.UndoLevelCount(), 10);
    EXPECT_EQ(Files("current"), std::vector<std::string>{names[0]});
    std::vector<std::string> older(names.begin() + 1, names.begin() + 10);
    std::sort(older.begin(), older.end());
    EXPECT_EQ(Files("undo"), older);  // the oldest is gone
    EXPECT_EQ(m_Store.UndoEventCount(names[3]), 7 % 3 + 1);  // names[3] is save 7
    EXPECT_EQ(m_Store.UndoEventCount(names[0]), 0);  // the current version is not in "undo"
}

// A copy or a write of a whole pass takes milliseconds: the store's threads run only where no
// other thread would, so that the engine thread never waits for them to finish a turn.
TEST_F(UndoStoreTest, TheCopyAndTheWriteGiveWayToEveryOtherThread) {
    Save(1);
    std::map<std::string, int> classes;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || (name != "MixEngUndo" && name != "MixEngUndoCopy")) continue;
        classes[name] = ::sched_getscheduler(static_cast<pid_t>(std::stol(task.path().filename().string())));
    }
    EXPECT_EQ(classes, (std::map<std::string, int>{{"MixEngUndo", SCHED_IDLE}, {"MixEngUndoCopy", SCHED_IDLE}}));
}

// The pass end asks whether anything is kept before it saves the old pass as the first version:
// a save asked for counts at once, before it is written, and so does a version already there.
TEST_F(UndoStoreTest, ASaveAskedForCountsAsHeldBeforeItIsWritten) {
    EXPECT_FALSE(m_Store.HoldsVersions());
    const std::vector<AutoEvent> events(3, Event(1, 0, 0, 0, 5));
    m_Store.UndoSave(events);
    EXPECT_TRUE(m_Store.HoldsVersions());
    m_Store.WaitForSaves();
    EXPECT_TRUE(m_Store.HoldsVersions());
    m_Store.UndoClear();
    EXPECT_FALSE(m_Store.HoldsVersions());
}

// The engine lends its buffer and writes it again once the copies are waited for: the version
// holds the events as lent. A clear keeps its place among the saves: the one lent before it
// goes, the one lent after it stays.
TEST_F(UndoStoreTest, LentEventsAreSavedAsLentAndAClearKeepsItsPlaceAmongTheSaves) {
    std::vector<AutoEvent> buffer(4, Event(1, 0, 0, 0, 11));
    m_Store.LendForSave(buffer);
    m_Store.UndoClear();
    EXPECT_FALSE(m_Store.HoldsVersions());
    m_Store.LendForSave(std::span<const AutoEvent>(buffer).first(2));
    EXPECT_TRUE(m_Store.HoldsVersions());
    m_Store.WaitForCopies();
    std::fill(buffer.begin(), buffer.end(), Event(2, 0, 0, 0, 22));
    m_Store.WaitForSaves();
    ASSERT_EQ(m_Store.UndoLevelCount(), 1);
    ASSERT_EQ(Files("current"), std::vector<std::string>{Name(0)});
    std::ifstream file(m_Store.Folder("current") / Name(0), std::ios::binary);
    std::vector<AutoEvent> saved(3);
    file.read(reinterpret_cast<char*>(saved.data()), static_cast<std::streamsize>(saved.size() * sizeof(AutoEvent)));
    ASSERT_EQ(file.gcount(), static_cast<std::streamsize>(2 * sizeof(AutoEvent)));
    EXPECT_EQ(Keys(saved.data(), 2), Keys(std::vector<AutoEvent>(2, Event(1, 0, 0, 0, 11)).data(), 2));
    EXPECT_TRUE(Files("undo").empty());
}

// A clear returns without waiting for the worker: whatever is asked after it answers as after
// it, however many saves before it were still to be written, and a save after it is kept.
TEST_F(UndoStoreTest, QuestionsAskedRightAfterAClearAnswerAsAfterIt) {
    const std::vector<AutoEvent> events(1000, Event(1, 0, 0, 0, 5));
    for (int n = 0; n < 4; ++n) m_Store.LendForSave(events);
    m_Store.UndoClear();
    EXPECT_FALSE(m_Store.HoldsVersions());
    EXPECT_EQ(m_Store.UndoLevelCount(), 0);
    EXPECT_TRUE(m_Store.Levels().empty());
    EXPECT_TRUE(Files("current").empty());
    EXPECT_TRUE(Files("undo").empty());
    m_Store.LendForSave(std::span<const AutoEvent>(events).first(2));
    m_Store.UndoClear();
    m_Store.LendForSave(std::span<const AutoEvent>(events).first(3));
    EXPECT_TRUE(m_Store.HoldsVersions());
    m_Store.WaitForSaves();
    ASSERT_EQ(m_Store.Levels().size(), 1u);
    EXPECT_EQ(Files("current"), std::vector<std::string>{Name(0)});
    EXPECT_EQ(fs::file_size(m_Store.Folder("current") / Name(0)), 3 * sizeof(AutoEvent));
}

// A pass lent in two pieces (the kept pass's rest still in the old pass) is one version.
TEST_F(UndoStoreTest, APassLentInTwoPiecesIsSavedAsOneVersion) {
    const std::vector<AutoEvent> first(3, Event(1, 0, 0, 0, 11)), rest(2, Event(2, 0, 0, 0, 22));
    m_Store.LendForSave(first, rest);
    m_Store.WaitForSaves();
    ASSERT_EQ(m_Store.UndoLevelCount(), 1);
    std::ifstream file(m_Store.Folder("current") / Name(0), std::ios::binary);
    std::vector<AutoEvent> saved(6);
    file.read(reinterpret_cast<char*>(saved.data()), static_cast<std::streamsize>(saved.size() * sizeof(AutoEvent)));
    ASSERT_EQ(file.gcount(), static_cast<std::streamsize>(5 * sizeof(AutoEvent)));
    std::vector<AutoEvent> both = first;
    both.insert(both.end(), rest.begin(), rest.end());
    EXPECT_EQ(Keys(saved.data(), 5), Keys(both.data(), 5));
}

TEST_F(UndoStoreTest, SavesWithinOneTenthOfASecondGetNumbersOfTheirOwn) {
    const std::vector<AutoEvent> events{Event(0, 0, 0, 0, 1)};
    for (int n = 0; n < 3; ++n) m_Store.UndoSave(events);
    m_Store.WaitForSaves();
    const std::vector<std::uint32_t> levels = m_Store.Levels();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_GT(levels[0], levels[1]);
    EXPECT_GT(levels[1], levels[2]);
}

TEST_F(UndoStoreTest, UndoMovesTheNewerVersionsToTheRedoSideAndRedoBringsThemBack) {
    for (int n = 0; n < 5; ++n) Save(n);
    const std::vector<std::uint32_t> before = m_Store.Levels();
    std::vector<AutoEvent> buffer(16);
    std::int32_t count = 0;
    ASSERT_TRUE(m_Store.Undo(Name(3), buffer.data(), 16, count, {}, CUndoStore::kAllPartitions, {}));
    EXPECT_EQ(Keys(buffer.data(), count), std::vector<Key>(2, {1, 0, 0, 0, 1}));
    EXPECT_EQ(m_Store.Levels(), std::vector<std::uint32_t>(before.begin() + 3, before.end()));
    EXPECT_EQ(Files("current"), std::vector<std::string>{CUndoStore::VersionName(before[3])});
    EXPECT_EQ(Files("redo current"), std::vector<std::string>{CUndoStore::VersionName(before[0])});
    EXPECT_EQ(Files("redo").size(), 2u);
    EXPECT_TRUE(m_Store.TakeUndoLoaded());

    EXPECT_EQ(m_Store.RedoEventCount(), 4 % 3 + 1);
    ASSERT_TRUE(m_Store.Redo(buffer.data(), 16, count));
    EXPECT_EQ(Keys(buffer.data(), count), std::vector<Key>(2, {4, 0, 0, 0, 4}));
    EXPECT_EQ(m_Store.Levels(), before);
    EXPECT_EQ(Files("current"), std::vector<std::string>{CUndoStore::VersionName(before[0])});
    EXPECT_TRUE(Files("redo").empty());
    EXPECT_FALSE(m_Store.Redo(buffer.data(), 16, count));

    // A save after an undo leaves nothing to redo.
    ASSERT_TRUE(m_Store.Undo(Name(1), buffer.data(), 16, count, {}, CUndoStore::kAllPartitions, {}));
    Save(9);
    EXPECT_TRUE(Files("redo").empty());
    EXPECT_TRUE(Files("redo current").empty());
    EXPECT_EQ(m_Store.RedoEventCount(), 0);
}

TEST_F(UndoStoreTest, TheRebuiltLevelListIsNewestFirstByLastWriteTimeWhateverTheNumbers) {
    m_Store.UndoStoreInit();
    // Versions copied in from elsewhere: their numbers say nothing of their age. Two written
    // within one clock step order by their numbers; a file that is not a version is not listed.
    const auto now = fs::file_time_type::clock::now();
    const struct {
        const char* folder;
        const char* name;
        int secondsAgo;
    } files[] = {{"undo", "undo9.bin", 40},  {"current", "undo3.bin", 20}, {"undo", "undo5.bin", 10},
                 {"undo", "undo6.bin", 50},  {"undo", "undo7.bin", 30},    {"undo", "undo8.bin", 50},
                 {"undo", "notes.bin", 5}};
    for (const auto& f : files) {
        const fs::path file = m_Store.Folder(f.folder) / f.name;
        std::ofstream(file, std::ios::binary).write("0123456789abcdef", 16);
        fs::last_write_time(file, now - std::chrono::seconds(f.secondsAgo));
    }
    m_Store.RebuildLevelList();
    EXPECT_EQ(m_Store.Levels(), (std::vector<std::uint32_t>{5, 3, 7, 9, 8, 6}));
    EXPECT_EQ(m_Store.UndoLevelCount(), 6);
}

// A version name that is a link (to a file of events elsewhere, or to nothing) is no version: the
// rebuilt list leaves it out and an undo by its name is refused, so nothing is read through it.
TEST_F(UndoStoreTest, AVersionNameThatIsALinkIsNoVersion) {
    m_Store.UndoStoreInit();
    const fs::path elsewhere = m_Suite.root() / "elsewhere.bin";
    std::ofstream(elsewhere, std::ios::binary).write("0123456789abcdef", 16);
    fs::create_symlink(elsewhere, m_Store.Folder("undo") / "undo4.bin");
    fs::create_symlink(m_Suite.root() / "nothing.bin", m_Store.Folder("current") / "undo6.bin");
    std::ofstream(m_Store.Folder("undo") / "undo5.bin", std::ios::binary).write("0123456789abcdef", 16);
    m_Store.RebuildLevelList();
    EXPECT_EQ(m_Store.Levels(), (std::vector<std::uint32_t>{5}));
    std::vector<AutoEvent> buffer(4);
    std::int32_t count = -1;
    EXPECT_FALSE(m_Store.Undo("undo4.bin", buffer.data(), 4, count, {}, CUndoStore::kAllPartitions, {}));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(m_Store.UndoEventCount("undo4.bin"), 0);
    EXPECT_EQ(fs::file_size(elsewhere), 16u);
    EXPECT_FALSE(fs::exists(m_Suite.root() / "nothing.bin"));
}

TEST_F(UndoStoreTest, AnUndoByPartitionMergesTheCurrentPassWithTheVersionSorted) {
    // Paths 0..2 in partitions 0, 1 and 2; path -1 has none.
    auto partitionOf = [](int path) { return path >= 0 && path <= 2 ? path : -1; };
    m_Store.UndoSave(std::vector<AutoEvent>{Event(1, 0, 0, 0, 10), Event(2, 1, 0, 0, 11), Event(3, 2, 1, 0, 12),
                                            Event(3, 2, 0, 5, 13)});
    m_Store.WaitForSaves();
    Save(1);
    const std::vector<AutoEvent> current{Event(0, 0, 0, 0, 90), Event(2, 1, 0, 0, 91), Event(3, 1, 0, 1, 92),
                                         Event(4, -1, 0, 0, 93), Event(5, 2, 0, 0, 94)};
    std::vector<AutoEvent> buffer(16);
    std::int32_t count = 0;
    ASSERT_TRUE(m_Store.Undo(Name(1), buffer.data(), 16, count, current, 5, partitionOf));
    EXPECT_EQ(Keys(buffer.data(), count), (std::vector<Key>{{1, 0, 0, 0, 10}, {2, 1, 0, 0, 91}, {3, 1, 0, 1, 92},
                                                            {3, 2, 0, 5, 13}, {3, 2, 1, 0, 12}, {4, -1, 0, 0, 93}}));
}

TEST_F(UndoStoreTest, NamesThatAreNotVersionsOfTheListAndMergesWithoutRoomLeaveTheHistoryWhole) {
    for (int n = 0; n < 3; ++n) Save(n);
    const std::vector<std::uint32_t> levels = m_Store.Levels();
    const std::vector<std::string> undo = Files("undo"), current = Files("current");
    const std::string listed = CUndoStore::VersionName(levels[2]);
    fs::copy_file(m_Store.Folder("undo") / listed, m_Store.Folder("undo") / "undo7.bin");
    const std::vector<std::string> names = {"undo7.bin", "../undo/" + listed, "undo.bin", listed + ".bak",
                                            "UNDO" + listed.substr(4), "undo-1.bin", "undo99999999999.bin", ""};
    const std::vector<AutoEvent> many(20, Event(0, 1, 0, 0, 5));
    std::vector<AutoEvent> buffer(4, Event(77, 7, 7, 7, 7));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::int32_t count = -1;
        EXPECT_FALSE(m_Store.Undo(name, buffer.data(), 4, count, {}, CUndoStore::kAllPartitions, {}));
        EXPECT_EQ(count, -1);
    }
    // The listed version does not fit four events once the current pass's are kept with it.
    std::int32_t count = -1;
    EXPECT_FALSE(m_Store.Undo(listed, buffer.data(), 4, count, many, 1, [](int) { return 1; }));
    EXPECT_EQ(Keys(buffer.data(), 4), std::vector<Key>(4, {77, 7, 7, 7, 7}));
    EXPECT_EQ(m_Store.Levels(), levels);
    EXPECT_EQ(Files("current"), current);
    EXPECT_EQ(m_Store.refused, names.size() + 1);
    EXPECT_EQ(m_Store.UndoEventCount("undo7.bin"), 0);
}

TEST_F(UndoStoreTest, AnUndoStepMergesTheVersionWithThePassInTheRecordBuffer) {
    CEventEngine engine;
    engine.InitEngineState();
    engine.SetOfflinePaths();
    engine.Paths().pathPartition[1] = 1;
    m_Store.UndoSave(std::vector<AutoEvent>{Event(1, 0, 0, 0, 10), Event(2, 1, 0, 0, 11)});
    m_Store.WaitForSaves();
    Save(1);
    const std::vector<AutoEvent> pass{Event(0, 0, 0, 0, 50), Event(6, 1, 0, 0, 51), Event(7, 1, 0, 0, 52)};
    std::copy(pass.begin(), pass.end(), engine.Events(CEventEngine::Buffer::Replay));
    engine.Store().replayLength = engine.Store().recordLength = 3;
    const auto partitions = engine.Paths().pathPartition;
    ASSERT_TRUE(m_Store.RestoreToRecordBuffer(engine.Store(), partitions, Name(1), 1));  // partition 0 from the version
    EXPECT_EQ(Keys(engine.Events(CEventEngine::Buffer::Record), engine.Store().recordLength),
              (std::vector<Key>{{1, 0, 0, 0, 10}, {6, 1, 0, 0, 51}, {7, 1, 0, 0, 52}}));
    EXPECT_EQ(Keys(engine.Events(CEventEngine::Buffer::Replay), engine.Store().replayLength),
              (std::vector<Key>{{0, 0, 0, 0, 50}, {6, 1, 0, 0, 51}, {7, 1, 0, 0, 52}}))
        << "the pass it merged with stays as it was";
    EXPECT_FALSE(m_Store.RestoreToRecordBuffer(engine.Store(), partitions, "undo1.bin", 1));
    ASSERT_TRUE(m_Store.RestoreToRecordBuffer(engine.Store(), partitions, "", 7));  // redo
    EXPECT_EQ(Keys(engine.Events(CEventEngine::Buffer::Record), engine.Store().recordLength),
              std::vector<Key>(2, {1, 0, 0, 0, 1}));
}

// The redo side on another file system (a tmpfs), where no rename reaches: an undo's versions are
// copied there whole and leave the undo side, and a redo brings them back the same way.
TEST_F(UndoStoreTest, VersionsMovedToAnotherFileSystemArriveWholeAndLeaveTheirFolder) {
    char pattern[] = "/dev/shm/korvane-undo-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no tmpfs at /dev/shm";
    const fs::path elsewhere = pattern;
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removed(&elsewhere, [](const fs::path* folder) {
        std::error_code error;
        fs::remove_all(*folder, error);
    });
    struct stat here {}, there {};
    fs::create_directories(m_Suite.root() / "undo store");
    ASSERT_EQ(::stat((m_Suite.root() / "undo store").c_str(), &here), 0);
    ASSERT_EQ(::stat(pattern, &there), 0);
    if (here.st_dev == there.st_dev) GTEST_SKIP() << "/dev/shm is on the suite root's file system";
    fs::create_directory_symlink(elsewhere, m_Store.Folder("redo"));

    for (int n = 0; n < 5; ++n) Save(n);
    const std::vector<std::uint32_t> before = m_Store.Levels();
    const auto bytesOf = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<std::pair<std::string, std::string>> moved;  // name, bytes
    for (const std::size_t level : {1u, 2u}) {
        const std::string name = CUndoStore::VersionName(before[level]);
        moved.emplace_back(name, bytesOf(m_Store.Folder("undo") / name));
        ASSERT_FALSE(moved.back().second.empty());
    }
    std::vector<AutoEvent> buffer(16);
    std::int32_t count = 0;
    ASSERT_TRUE(m_Store.Undo(Name(3), buffer.data(), 16, count, {}, CUndoStore::kAllPartitions, {}));
    for (const auto& [name, bytes] : moved) {
        EXPECT_EQ(bytesOf(elsewhere / name), bytes) << name;
        EXPECT_FALSE(fs::exists(m_Store.Folder("undo") / name)) << name;
    }
    EXPECT_EQ(Files("redo").size(), 2u) << "no temporary file stays";

    ASSERT_TRUE(m_Store.Redo(buffer.data(), 16, count));
    EXPECT_EQ(m_Store.Levels(), before);
    for (const auto& [name, bytes] : moved) EXPECT_EQ(bytesOf(m_Store.Folder("undo") / name), bytes) << name;
    EXPECT_TRUE(Files("redo").empty());
}

}  // namespace
}  // namespace korvane
