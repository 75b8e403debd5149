// The mix setup store: which name is in use, the custom store copy, the commands block's rules on
// a load, the As Was recovery at start-up and loads that fail.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

constexpr std::string_view kStore = "C:\\Korvane\\Stores\\Song.rcl";

// The outcome check does not stop the test: if the read fails, the caller goes on with a new
// record and its own comparisons are likely to fail too.
std::unique_ptr<MixSetupRecord> ReadBack(std::string_view path) {
    auto record = MixSetupRecord::CreateNew();
    EXPECT_EQ(MixSetupFile::Read(path, *record).outcome, MixSetupFile::Outcome::Taken) << path;
    return record;
}

// The members are made before the constructor's body runs, so the suite root exists when the
// Stores folder is created. The stores in the tests work on the live record through a plain
// pointer and see later changes to it, so live has to outlast them; as a fixture member it does.
class MixSetupStoreTest : public ::testing::Test {
protected:
    MixSetupStoreTest() { std::filesystem::create_directories(platform::SuiteRoot::mapPath("C:\\Korvane\\Stores")); }
    testkit::ScopedSuite suite;
    std::unique_ptr<MixSetupRecord> live = MixSetupRecord::CreateNew();
};

TEST_F(MixSetupStoreTest, OnlyASaveUnderAnotherNameChangesTheStoreInUse) {
    CMixSetupStore store(live.get());
    SetCurrentMixSetupPath(DefaultMixSetupPath);
    live->selectionMode = 3;
    ASSERT_TRUE(store.SaveCurrentMixSetup(false));
    EXPECT_EQ(GetCurrentMixSetupPath(), DefaultMixSetupPath);
    // The arguments after the name are the local flag and the background flag. The file is read
    // back below without waiting for writes, so a save put off to the background could be missed
    // there.
    ASSERT_TRUE(store.SaveMixSetup(kStore, false, true)) << "local 0: written at once even when asked for the background";
    EXPECT_EQ(GetCurrentMixSetupPath(), kStore);
    const auto saved = ReadBack(kStore);
    EXPECT_EQ(saved->selectionMode, 0);
    EXPECT_EQ(saved->localStore, 0);
    EXPECT_EQ(live->selectionMode, 3) << "the live mode stays";
}

TEST_F(MixSetupStoreTest, EachFileWriteIsTracedWithItsNameAndLocalFlag) {
    testsupport::KeptLinesWindow window;
    CDebugTrace trace("ConsoleDebug", &window);
    SetDebugTrace(&trace);
    // Takes the trace away however the test is left, also when an ASSERT returns early. It is
    // declared after the trace and before the store, so the store goes first, then the global
    // pointer is cleared, and only then the trace itself is destroyed.
    struct Untrace {
        ~Untrace() {
            SetDebugTrace(nullptr);
            SetDebugSwitch(false);
        }
    } untrace;
    trace.TurnOn();
    CMixSetupStore store(live.get());
    ASSERT_TRUE(store.SaveCurrentMixSetup(true));
    // The background write adds its line from the writer, so the test waits for it before the next
    // save; otherwise the last two lines could come in either order.
    store.WaitForWrites();
    ASSERT_TRUE(store.SaveMixSetup(kStore, false, false));
    std::vector<std::string> lines;
    // Each line starts with a time stamp that differs from run to run. Cutting off as many
    // characters as a fresh stamp has leaves the text, provided the stamps are equally long.
    for (const std::string& line : window.Lines()) lines.push_back(line.substr(CDebugTrace::TimeStamp().size()));
    // Saving the current setup leaves two lines, one for the request and one for the file write,
    // while the save under a name leaves just the write's line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Save MixSetup:" + std::string(DefaultMixSetupPath) + "  bDefaultStoreRecovered:0",
                         "Save MixSetup:" + std::string(DefaultMixSetupPath) + " Local:1",
                         "Save MixSetup:" + std::string(kStore) + " Local:0",
                     }));
}

TEST_F(MixSetupStoreTest, TheCustomStoreIsMirroredToTheUsersCopy) {
    // The registry value names the custom store. It has to be there before the save, because only
    // a save under this name is copied to the user's folder.
    CCurrentUserRegistryObject().WriteString(SuiteRegistryKey, CustomStoreValueName, kStore);
    CMixSetupStore store(live.get());
    live->mixValues[4][0][0] = 321;
    ASSERT_TRUE(store.SaveMixSetup(kStore, false, true));
    store.WaitForWrites();  // the copy follows the store in the background
    EXPECT_EQ(GetCurrentMixSetupPath(), kStore) << "the copy does not become the store in use";
    const std::string copy = GetCustomStorePath();
    EXPECT_TRUE(copy.starts_with("C:\\users\\")) << copy;
    EXPECT_TRUE(copy.ends_with("\\Snapshots\\Custom.rcl")) << copy;
    const auto mirrored = ReadBack(copy);
    EXPECT_EQ(mirrored->mixValues[4][0][0], 321);
    EXPECT_EQ(mirrored->localStore, 0);

    // Another name, or the same name in other letters, is not mirrored.
    live->mixValues[4][0][0] = 999;
    // On disk this is the same file as Song.rcl, but the name is compared with the registry value
    // letter by letter. The live value is 999 by now, so a copy still holding 321 shows that
    // nothing was mirrored.
    ASSERT_TRUE(store.SaveMixSetup("C:\\Korvane\\Stores\\song.rcl", false, false));
    store.WaitForWrites();
    EXPECT_EQ(ReadBack(copy)->mixValues[4][0][0], 321);

    // A store saved in the background is mirrored after it the same way.
    live->mixValues[4][0][0] = 555;
    // The live record now holds 555, and the copy can show it only once both the store and its
    // mirror are written, so the wait comes before the read.
    store.SaveStoreInBackground(kStore);
    store.WaitForWrites();
    EXPECT_EQ(ReadBack(copy)->mixValues[4][0][0], 555);
}

// The disk is busy: a write of another store holds it (its error report waits in the event log).
// A store saved in the background returns at once all the same, and each save's outcome is
// there once the disk has written it, in the order asked.
TEST_F(MixSetupStoreTest, AStoreSavedInTheBackgroundReturnsAtOnceWhileTheDiskIsBusyAndReportsEachOutcomeInOrder) {
    const std::string blocked = "C:\\Korvane\\Stores\\Blocked.rcl";
    const std::string bad = "C:\\Korvane\\Stores\\Bad.rcl";
    // A folder under the store's name makes the write fail, and the failure's report is what the
    // sink below catches.
    std::filesystem::create_directories(platform::SuiteRoot::mapPath(blocked));  // a folder in its place
    std::filesystem::create_directories(platform::SuiteRoot::mapPath(bad));
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    bool entered = false;
    // The sink runs inside the failing write's report, so holding it here keeps that write
    // unfinished and the disk taken. Messages about other files return at once.
    platform::EventLog::installSink([&](std::string_view, platform::EventLog::Type, std::string_view text) {
        if (text.find("Blocked.rcl") == std::string_view::npos || text.find("Cannot save") == std::string_view::npos)
            return;
        std::unique_lock lock(gate);
        entered = true;
        // The wait lets go of the gate while it sleeps, so the test can take the lock to read
        // entered and later to set open.
        opened.wait(lock, [&] { return open; });
    });
    // The flag is set under the lock, so the sink cannot miss it between testing it and going to
    // sleep; the notification then wakes it.
    const auto release = [&] {
        {
            std::lock_guard lock(gate);
            open = true;
        }
        opened.notify_all();
    };
    // A second store object on its own thread does the blocking write. This works because the two
    // stores take turns on the disk.
    CMixSetupStore other(live.get());
    testkit::CallOnThread busy([&] { return other.SaveMixSetup(blocked, false, false); });
    // The saves below may start only after the sink has been entered; before that the disk might
    // still be free and they would be written at once.
    ASSERT_TRUE(testkit::eventually([&] {
        std::lock_guard lock(gate);
        return entered;
    })) << "the other write holds the disk";

    CMixSetupStore store(live.get());
    live->mixValues[2][0][0] = 42;
    testkit::CallOnThread saving([&] {
        store.SaveStoreInBackground(kStore);
        store.SaveStoreInBackground(bad);
        return true;
    });
    EXPECT_TRUE(saving.endsWithin()) << "a save that waited for the disk would hang here";
    EXPECT_FALSE(store.TakeStoreOutcome()) << "nothing is written while the disk is busy";
    // The name changes when the save is asked for, not when it succeeds: Bad.rcl is in use here
    // although its write is going to fail.
    EXPECT_EQ(GetCurrentMixSetupPath(), bad) << "the store in use is the one asked for last";

    release();
    EXPECT_FALSE(busy.result());
    // Outcomes exist only for finished writes, so both must be through before they are taken.
    store.WaitForWrites();
    // The sink refers to local variables of this test, so it is removed before they go out of
    // scope.
    platform::EventLog::installSink({});
    // Outcomes come out first in, first out, one per Take: Song.rcl written, Bad.rcl failed with
    // its reason, then nothing.
    const auto first = store.TakeStoreOutcome();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fileName, kStore);
    EXPECT_TRUE(first->written);
    const auto second = store.TakeStoreOutcome();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fileName, bad);
    EXPECT_FALSE(second->written);
    EXPECT_EQ(second->failure, "is a directory");
    EXPECT_FALSE(store.TakeStoreOutcome());
    const auto saved = ReadBack(kStore);
    EXPECT_EQ(saved->mixValues[2][0][0], 42);
    EXPECT_EQ(saved->localStore, 0) << "a store, not the local file";
}

TEST_F(MixSetupStoreTest, ALoadKeepsTheLiveCommandsBlockUnlessItsStoreFlagOrTheCallerSaysOtherwise) {
    auto file = MixSetupRecord::CreateNew();
    file->commandsBlock.bytes.fill(0x55);
    // With switch 16 off in the file, the first load leaves the live commands block alone. The
    // live record has the same switch on, so the last check can tell whose value was kept.
    file->commandsBlock.setSwitchBit(16, false);
    file->mixValues[1][0][0] = 42;
    file->audioCalTable.fill(9);
    ASSERT_TRUE(MixSetupFile::Write(kStore, *file));

    live->commandsBlock.bytes.fill(0);
    live->commandsBlock.bytes[CStripState::kAsWasByte] = 2;
    live->commandsBlock.setSwitchBit(16, true);
    live->selectionMode = 4;
    live->audioCalTable.fill(0);
    CMixSetupStore store(live.get());
    ASSERT_TRUE(store.LoadMixSetup(kStore, true, nullptr, false));
    EXPECT_EQ(live->mixValues[1][0][0], 42);
    EXPECT_EQ(live->commandsBlock.bytes[10], 0) << "the live block stays";
    EXPECT_EQ(live->audioCalTable[0], 0) << "the calibration is the console's, not the store's";
    EXPECT_EQ(live->selectionMode, 4);
    EXPECT_EQ(GetCurrentMixSetupPath(), kStore);

    // The last argument asks for the store's block against its own flag. Byte 10 then turns from 0
    // to 0x55, while the As Was byte keeps its live 2 and switch 16 stays on.
    ASSERT_TRUE(store.LoadMixSetup(kStore, true, nullptr, true));
    EXPECT_EQ(live->commandsBlock.bytes[10], 0x55) << "taken from the store";
    EXPECT_EQ(live->commandsBlock.bytes[CStripState::kAsWasByte], 2) << "the As Was parts stay";
    EXPECT_TRUE(live->commandsBlock.switchBit(16));
}

TEST_F(MixSetupStoreTest, AFailedLoadIsReportedAndChangesOnlyWhatTheLinksRuleClears) {
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    platform::EventLog::installSink([&](std::string_view, platform::EventLog::Type type, std::string_view text) {
        (type != platform::EventLog::Type::Information ? warnings : notes).emplace_back(text);
    });
    live->mixValues[7][0][0] = 77;
    live->linkRingsA[3] = 4;
    live->linkRingsA[4] = 3;
    live->localStore = 1;  // every load marks the live record as loaded here
    CMixSetupStore store(live.get());
    // A file that is not a record: too short, and a version nobody wrote.
    { std::ofstream(platform::SuiteRoot::mapPath(kStore), std::ios::binary) << "\x63\x00\x00\x00junk"; }
    // The missing file comes first and leaves nothing behind; the bad one is moved aside by its
    // load. Both loads keep links, so the ring of 3 and 4 has to survive them.
    for (std::string_view name : {std::string_view("C:\\Korvane\\Stores\\Missing.rcl"), kStore}) {
        const auto before = *live;
        EXPECT_FALSE(store.LoadMixSetup(name, true, nullptr, false)) << name;
        EXPECT_EQ(live->mixValues[7][0][0], 77) << name;
        EXPECT_TRUE(live->commandsBlock == before.commandsBlock) << name;
        EXPECT_EQ(live->linkRingsA[3], 4) << name << ": with keep links the rings stay";
    }
    // The bad file is gone by now, so this load fails on a missing file. Rings are dissolved even
    // so, because keep links is off: entry 3 pointed at 4 and points at itself afterwards.
    EXPECT_FALSE(store.LoadMixSetup(kStore, false, nullptr, false));
    platform::EventLog::installSink({});
    EXPECT_EQ(live->mixValues[7][0][0], 77);
    EXPECT_EQ(live->linkRingsA[3], 3) << "without keep links every ring is dissolved";
    // A file that is not there is a first start, not a fault: said, but no warning. The damaged
    // file is kept aside at its first load, so the load after it finds none.
    EXPECT_EQ(warnings.size(), 1u);
    // Whatever is not plain information was collected as a warning, so the missing file's message
    // would be caught here if it were logged as a fault.
    for (const std::string& warning : warnings) EXPECT_NE(warning.find(kStore), std::string::npos) << warning;
    EXPECT_NE(std::find_if(notes.begin(), notes.end(),
                           [](const std::string& note) { return note.find("No mix setup saved yet in C:\\Korvane\\Stores\\Missing.rcl") == 0; }),
              notes.end());
}

// The files a folder holds whose names start with stem.
std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& folder, const std::string& stem) {
    // Sorted by path, so the callers can count on a fixed order of the kept files.
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(stem)) found.push_back(entry.path());
    std::ranges::sort(found);
    return found;
}

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(MixSetupStoreTest, AFileThatHoldsNoRecordIsKeptAsideWithItsReasonAndNeverOverwritten) {
    auto whole = MixSetupRecord::CreateNew();
    ASSERT_TRUE(MixSetupFile::Write(kStore, *whole));
    const std::string record = Contents(platform::SuiteRoot::mapPath(kStore));
    std::string random(4096, '\0');
    // The bytes look random but are the same in every run. They begin with 13 and 151, which makes
    // the low half of the version word 13 + 151 * 256 = 38,669, so the file is refused for its
    // version.
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
    // The reason is a piece of text that the logged error has to contain, so each kind of damage
    // must be told apart from the others.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"torn", record.substr(0, record.size() / 2), "cut short"},
        {"empty", "", "empty"},
        {"random", random, "version"},
        {"1,000 bytes too many", record + std::string(1000, 'x'), "longer than a record"},
    };
    const auto file = platform::SuiteRoot::mapPath(kStore);
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        platform::EventLog::installSink([&](std::string_view, platform::EventLog::Type type, std::string_view text) {
            if (type == platform::EventLog::Type::Error) errors.emplace_back(text);
        });
        // Kept files of the case before are removed first, so that exactly one is expected after
        // the load. The last case's file stays for the check after the loop.
        for (const auto& old : FilesStartingWith(file.parent_path(), "Song.rcl.damaged-")) std::filesystem::remove(old);
        { std::ofstream(file, std::ios::binary) << c.bytes; }
        live->mixValues[7][0][0] = 77;
        CMixSetupStore store(live.get());
        EXPECT_FALSE(store.LoadMixSetup(kStore, true, nullptr, false)) << c.name;
        EXPECT_EQ(live->mixValues[7][0][0], 77) << c.name;
        const auto kept = FilesStartingWith(file.parent_path(), "Song.rcl.damaged-");
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_EQ(Contents(kept[0]), c.bytes) << c.name << ": kept byte for byte";
        // The damaged file is moved, not copied: its old name is free again, which is what lets
        // the next save write there without touching the evidence.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        // The errors list belongs to this pass of the loop and the sink refers to it, so the sink
        // is removed before the pass ends.
        platform::EventLog::installSink({});
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << c.name << ": " << errors[0];
        // The error names the kept file, so that someone reading the log can find it.
        EXPECT_NE(errors[0].find(kept[0].filename().string()), std::string::npos) << errors[0];

        // The next save writes a new file; the kept one stays as it was.
        ASSERT_TRUE(store.SaveMixSetup(kStore, false, false)) << c.name;
        EXPECT_EQ(Contents(kept[0]), c.bytes) << c.name;
    }
    // A second damaged file in the same second gets a name of its own.
    { std::ofstream(file, std::ios::binary) << "ab"; }
    CMixSetupStore(live.get()).LoadMixSetup(kStore);
    const auto kept = FilesStartingWith(file.parent_path(), "Song.rcl.damaged-");
    ASSERT_GE(kept.size(), 2u);
    // The names sort with the older file first: the oversized record of the last case, then the
    // two bytes "ab". Had the second taken the first one's name, a single file would be left.
    EXPECT_EQ(Contents(kept[0]) + Contents(kept[1]), cases[3].bytes + "ab") << "both copies stay";
}

TEST_F(MixSetupStoreTest, StartUpRemovesOnlyTheTemporaryFilesOfInterruptedSaves) {
    const auto folder = platform::SuiteRoot::mapPath(DefaultMixSetupPath).parent_path();
    std::filesystem::create_directories(folder);
    // A leftover's name is a dot, a store name ending in .rcl in any case, a dot and six letters
    // or digits. The names to keep miss this by one point each: eight characters at the end, no
    // leading dot, another extension, or nothing before .rcl.
    const std::vector<std::string> left = {".default.rcl.a1B2c3", ".Custom.rcl.ZZZZZZ", ".Upper.RCL.a1B2c3"};
    const std::vector<std::string> kept = {".default.rcl.toolong1", "default.rcl.a1B2c3", ".notes.txt.a1B2c3",
                                           ".rcl.a1B2c3"};
    for (const auto& name : left) std::ofstream(folder / name) << "half a record";
    for (const auto& name : kept) std::ofstream(folder / name) << "not ours";
    std::filesystem::create_directories(platform::SuiteRoot::mapPath(GetCustomStorePath()).parent_path());
    std::ofstream(platform::SuiteRoot::mapPath(GetCustomStorePath()).parent_path() / ".Custom.rcl.q9Q9q9") << "half";
    // The sweep is part of the start-up recovery and covers two folders, the default setup's and
    // that of the user's custom copy.
    CMixSetupStore(live.get()).RecoverAsWas();
    for (const auto& name : left) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(platform::SuiteRoot::mapPath(GetCustomStorePath()).parent_path() /
                                         ".Custom.rcl.q9Q9q9"));
}

TEST_F(MixSetupStoreTest, AsWasRecoveryTakesTheWholeBlockOnlyWhenTheDefaultFileSaysSo) {
    struct Case {
        std::uint8_t asWas;
        bool wholeBlock;
    } cases[] = {{1, true}, {0, false}, {2, false}};
    // The As Was byte, switch 17, the insert order and the calibration come from the default file
    // in all three cases. Byte 10 stands for the rest of the block: it becomes 0x21 when the As
    // Was byte is 1 and stays 0 when it is 0 or 2.
    for (const Case& c : cases) {
        auto file = MixSetupRecord::CreateNew();
        file->commandsBlock.bytes.fill(0x21);
        file->commandsBlock.bytes[CStripState::kAsWasByte] = c.asWas;
        file->commandsBlock.setSwitchBit(17, true);
        file->insertOrder[5] = {1, 2, 3, 4, 0, 0, 0, 0};
        file->audioCalTable.fill(6);
        file->mixValues[2][0][0] = 222;
        ASSERT_TRUE(MixSetupFile::Write(DefaultMixSetupPath, *file));

        auto record = MixSetupRecord::CreateNew();
        record->commandsBlock.bytes.fill(0);
        CMixSetupStore store(record.get());
        store.RecoverAsWas();
        EXPECT_EQ(record->commandsBlock.bytes[CStripState::kAsWasByte], c.asWas);
        EXPECT_TRUE(record->commandsBlock.switchBit(17));
        EXPECT_EQ(record->commandsBlock.bytes[10], c.wholeBlock ? 0x21 : 0) << int(c.asWas);
        EXPECT_EQ(record->insertOrder[5][2], 3);
        EXPECT_EQ(record->audioCalTable[100], 6);
        EXPECT_NE(record->mixValues[2][0][0], 222) << "the mix itself is not recovered here";
        // Both the start value and the fallback are 9, so a registry value that was not written
        // shows up as 9 and matches neither 0 nor 1.
        std::uint32_t flag = 9;
        CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, AsWasSnapshotValueName, flag, 9);
        EXPECT_EQ(flag, c.asWas == 1 ? 1u : 0u);
    }
}

TEST_F(MixSetupStoreTest, AFailedBackgroundSaveIsAnEventLogError) {
    std::vector<std::string> errors;
    platform::EventLog::installSink([&](std::string_view, platform::EventLog::Type type, std::string_view text) {
        if (type == platform::EventLog::Type::Error) errors.emplace_back(text);
    });
    const auto file = platform::SuiteRoot::mapPath(DefaultMixSetupPath);
    std::filesystem::create_directories(file);  // a folder in the file's place: nothing can be written there
    {
        CMixSetupStore store(live.get());
        // True means only that the save was accepted. The write fails later, so the event log is
        // where this failure can be seen.
        EXPECT_TRUE(store.SaveCurrentMixSetup(true)) << "handed to the writer";
    }  // the store writes what waits before it goes
    // The sink stays in place until the store is gone, because the failing write may run as late
    // as the store's destruction.
    platform::EventLog::installSink({});
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(file)) << "what was there stays";
}

TEST_F(MixSetupStoreTest, ABackgroundSaveUnderANameOutsideTheRootIsAnErrorNotACrash) {
    testkit::EventLogCapture log;
    {
        CMixSetupStore store(live.get());
        // The path does not lie below the suite root, and this is found out on the writer's side,
        // after the caller has been told true. The error has to be handled there and logged under
        // the name as it was given.
        EXPECT_TRUE(store.SaveMixSetup("/outside-the-suite-root/Mix.rcl", true, true)) << "handed to the writer";
        store.WaitForWrites();
    }
    EXPECT_TRUE(log.contains("Cannot save the mix setup /outside-the-suite-root/Mix.rcl"));
    EXPECT_FALSE(std::filesystem::exists("/outside-the-suite-root"));
}

TEST_F(MixSetupStoreTest, ABurstOfBackgroundSavesEndsWithTheNewestOnDisk) {
    {
        CMixSetupStore store(live.get());
        // Each pass changes the live record and saves it again without waiting. Copies still
        // waiting are replaced by newer ones, so far fewer than 300 writes may reach the disk, but
        // the last has to carry 300.
        for (std::int16_t marker = 1; marker <= 300; ++marker) {
            live->mixValues[3][0][0] = marker;
            ASSERT_TRUE(store.SaveCurrentMixSetup(true));
        }
    }  // the store writes what waits (one copy at most) before it goes
    auto saved = MixSetupRecord::CreateNew();
    ASSERT_EQ(MixSetupFile::Read(DefaultMixSetupPath, *saved).outcome, MixSetupFile::Outcome::Taken);
    EXPECT_EQ(saved->mixValues[3][0][0], 300);
}

}  // namespace
}  // namespace korvane
