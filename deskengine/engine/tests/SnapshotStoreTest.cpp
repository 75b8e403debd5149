// The snapshot store against a recording engine in virtual time: saves ask each present panel
// for its parts and retry a silent one once, loads write what the store holds and check the
// panels' checksums, recall shows one strip's pots, background polling keeps the copy current,
// and replies out of range are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/base/StringConversions.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/StoreMessage.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Plays the engine's side towards the store. What the store sends or asks for is appended to a
// container in call order, and what it queries is answered from public fields a test sets
// beforehand. Nothing here reacts to a message, so a panel stays silent until the test itself
// passes a reply to the store.
class RecordingHost : public SnapshotStoreHost {
public:
    // Pairs of panel ID and panel type, both of which must match: {9, 7} does not make {9, 1}
    // present.
    std::set<std::pair<int, int>> present;
    int strips = 16;
    // Messages exactly as the store passes them, with byte 0 still zero. The expected values in
    // the tests therefore begin with 0, while replies built by Reply carry their size there.
    std::vector<Bytes> console;
    struct Generic {
        int id, type, command;
        Bytes data;
    };
    std::vector<Generic> generic;
    std::vector<Bytes> screen;
    // The store works on this very record through GetMixSetup, so tests both prepare the snapshot
    // area here and read the outcome from it.
    std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    std::vector<std::string> saved;
    std::vector<std::pair<std::string, bool>> loaded;
    // Stays -1 until SetMixChanged is called, then holds the last value passed. This separates
    // "marked as unchanged" (0) from "not touched at all" (-1).
    int mixChanged = -1;
    int resends = 0;
    int updates = 0;
    std::uint32_t keepMs = 72'000;
    bool running = false;
    int fb = 0;
    bool loopback = false;

    bool IsPanelPresent(int id, int type) const override { return present.contains({id, type}); }
    int GetChannelStripCount() const override { return strips; }
    void SendConsoleMessage(std::span<const std::uint8_t> m) override { console.emplace_back(m.begin(), m.end()); }
    void SendGenericCommand(int id, int type, int command, std::span<const std::uint8_t> data) override {
        generic.push_back({id, type, command, Bytes(data.begin(), data.end())});
    }
    void SendToScreen(std::span<const std::uint8_t> r) override { screen.emplace_back(r.begin(), r.end()); }
    MixSetupRecord& GetMixSetup() override { return *mix; }
    // Asking for a write and learning how it ended are two steps. The outcome is fixed from
    // `writable` at the moment of this call and queued, so changing the flag later does not alter
    // a write already asked for.
    void SaveStore(std::string_view name) override {
        saved.emplace_back(name);
        writes.push_back({writable, writable ? std::string() : std::string("permission denied")});
    }
    // Hands out one outcome per call, oldest first. An empty result means either that no write is
    // outstanding or that the disk is still being held; the caller cannot tell which from this
    // call.
    std::optional<StoreSaveResult> TakeStoreSaveResult() override {
        if (holdWrites || writes.empty()) return std::nullopt;
        StoreSaveResult result = writes.front();
        writes.pop_front();
        return result;
    }
    bool writable = true;  // false: the store's file cannot be written
    bool holdWrites = false;  // true: the store's disk has not finished a write
    std::deque<StoreSaveResult> writes;  // asked for, not yet ended
    // The attempt is recorded before the outcome is decided, so a refused load also adds an entry
    // to `loaded`. Tests use that to tell a store refused after being opened from one that was
    // turned away before it got here.
    bool LoadStore(std::string_view name, bool take, std::string& refusal) override {
        loaded.emplace_back(std::string(name), take);
        if (!loadable) refusal = "the file is empty";
        return loadable;
    }
    bool loadable = true;  // false: the store's file holds no record
    void SetMixChanged(bool changed) override { mixChanged = changed ? 1 : 0; }
    void ResendEverything() override { ++resends; }
    void UpdateAfterStoreLoad() override { ++updates; }
    std::uint32_t GetKeepIntervalMs() const override { return keepMs; }
    bool IsAutomationRunActive() const override { return running; }
    int GetMonitorFb() const override { return fb; }
    void SetMonitorFb(int value) override { fb = value; }
    bool IsRecallLoopback() const override { return loopback; }

    // The (path, part) of every snapshot request sent, in order (writes and requests alike).
    std::vector<std::pair<int, int>> Requests(bool writes = false) const {
        std::vector<std::pair<int, int>> out;
        for (const Bytes& m : console) {
            // A snapshot message has a seven-byte header, and anything longer carries part data
            // and counts as a write. The end marker of a load is seven bytes long, so it is listed
            // with the requests and not with the writes.
            if (m.size() < 7 || m[1] != 0x17 || (m.size() > 7) != writes) continue;
            out.emplace_back(PathOf(m[2], m[3], m[4]), m[5]);
        }
        return out;
    }
    // Turns a panel address into a path number. Type 1 panels hold eight strips each, so panel 1
    // channel 2 is path 10. Type 6 gives 64 plus the channel whatever its ID is, and every other
    // type is taken as path 68.
    static int PathOf(int id, int type, int channel) {
        if (type == 1) return id * 8 + channel;
        if (type == 6) return 64 + channel;
        return 68;
    }
    // Selects records by their first byte and leaves out those that do not decode. A malformed
    // record therefore vanishes from the result, so a test that must notice one has to look at
    // `screen` itself.
    template <typename Record>
    std::vector<Record> ScreenRecords() const {
        std::vector<Record> out;
        for (const Bytes& b : screen)
            if (!b.empty() && b[0] == Record::kType)
                if (auto r = Record::decode(b)) out.push_back(*r);
        return out;
    }
};

// A 0x77 reply as the decoder hands it over.
ConsoleMessage Reply(int path, int type, int part, Bytes data, int length = -1) {
    // The header is total size, 0x77, path, panel type, zero, part and data length. With the
    // default of -1 the length byte is taken from the data; another value lets a test claim a
    // length that does not fit the bytes that follow.
    Bytes m{0, 0x77, static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(type), 0, static_cast<std::uint8_t>(part),
            static_cast<std::uint8_t>(length < 0 ? static_cast<int>(data.size()) : length)};
    m.insert(m.end(), data.begin(), data.end());
    // Filled in last because the total includes the data: a reply with two data bytes has size 9.
    m[0] = static_cast<std::uint8_t>(m.size());
    return ConsoleMessage::FromBytes(m);
}

// Wires a store to the recording host under a clock that moves when a test moves it. Members are
// destroyed in reverse order, so the store, declared last, goes before the host, the clock and the
// suite it was made with.
class SnapshotStoreTest : public ::testing::Test {
protected:
    SnapshotStoreTest() {
        // Must come before the store is made, so that the short time-out of 200 ms is already in
        // the registry at whatever point the store reads it. The waits of 200 and 201 ms in the
        // tests depend on it.
        CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, "FastSS", 1);
        store = std::make_unique<CSnapshotStore>(host);
    }
    void Present(int id, int type) { host.present.insert({id, type}); }
    // Answers the last request the way a panel would: its data is bytes of the path and part.
    bool AnswerLast() {
        // Needs at least one message in the record, and the last one must be a snapshot request.
        // The reference points into a vector that grows as soon as the store sends its next
        // request, so everything is read from it before the reply is handed over.
        const Bytes& m = host.console.back();
        const int path = RecordingHost::PathOf(m[2], m[3], m[4]);
        // Replies number their paths differently from the snapshot area. Strips keep their number,
        // type 6 panels answer with the channel alone (path 66 replies as 2), and the type 7 panel
        // answers with its ID, 9, for path 68.
        const int wire = m[3] == 7 ? 9 : path >= 64 && path < 68 ? path - 64 : path;
        return store->OnSnapshotData(Reply(wire, m[3], m[5], {static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(m[5])}));
    }
    // One turn of the engine loop after a pause. The clock moves before the store is serviced, so
    // the store sees the whole step as elapsed in a single pass, even when the step covers more
    // than one time-out.
    void Pass(std::chrono::milliseconds step) {
        time.clock().advance(step);
        store->Service();
    }
    // Puts a file where the suite maps the name, because a load of a missing file is refused
    // before the host is asked. The content does not matter here: the host's LoadStore answers
    // from `loadable` and does not open the file.
    std::string Store(const std::string& name) {
        const auto file = platform::SuiteRoot::mapPath(name);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        return name;
    }

    testkit::ScopedSuite suite;
    testkit::ManualTime time{1000};
    RecordingHost host;
    std::unique_ptr<CSnapshotStore> store;
};

// Two type 1 panels give strips 0 to 15 with two parts each, and the type 7 panel gives path 68
// with five, so 37 requests are expected. Paths 64 to 67 are left out because no type 6 panel is
// present.
TEST_F(SnapshotStoreTest, ASaveAsksOnlyPresentPanelsAndWritesTheStore) {
    Present(0, 1);
    Present(1, 1);
    Present(9, 7);
    // Each part has 57 data bytes followed by its length at index 57. Path 40 belongs to panel 5,
    // which is absent, so no reply could touch this byte and only the clearing at the start can
    // bring it to zero.
    host.mix->snapshotParts[40][0][57] = 5;  // cleared by the save
    store->SaveSnapshot("C:\\Stores\\Mine.rcl");
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSSave);
    EXPECT_EQ(host.mix->snapshotParts[40][0][57], 0);
    while (store->GetMode() == CSnapshotStore::enSSSave) ASSERT_TRUE(AnswerLast());

    std::vector<std::pair<int, int>> expected;
    // Both parts of a strip are asked for before the next strip, and a new request goes out only
    // when the previous one is answered, so the list checks the order as well as the selection.
    for (int path = 0; path < 16; ++path)
        for (int part : {0, 1}) expected.emplace_back(path, part);
    for (int part = 0; part < 5; ++part) expected.emplace_back(68, part);
    EXPECT_EQ(host.Requests(), expected);
    // The last reply only asks the host for the write. The messages to the screen and the change
    // mark follow when a later pass picks up the outcome, so they would be missing without this
    // call.
    store->Service();  // the write has ended
    EXPECT_EQ(host.mix->snapshotParts[11][1][0], 11);
    // AnswerLast sends two bytes, the path and the part, so the stored length is 2 and the first
    // data byte of path 11 is 11.
    EXPECT_EQ(host.mix->snapshotParts[11][1][57], 2) << "the length byte";
    EXPECT_EQ(host.mix->snapshotParts[68][4][1], 4);
    EXPECT_EQ(host.saved, std::vector<std::string>{"C:\\Stores\\Mine.rcl"});
    EXPECT_EQ(host.mixChanged, 1) << "the default file is saved again";
    const auto status = host.ScreenRecords<StoreMessage>();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].action, 3);
    EXPECT_EQ(status[0].path, u"C:\\Stores\\Mine.rcl");
    const auto events = host.ScreenRecords<RecallCommandMessage>();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].action, 0);
}

TEST_F(SnapshotStoreTest, SavingTheDefaultFileSaysSoWithoutASnapshotEvent) {
    // The spelling differs in case from the default file's name used elsewhere in these tests, and
    // it is still recognised. That choice turns the screen's report from action 3 into action 5
    // and leaves the mix unmarked.
    store->SaveSnapshot("c:\\korvane\\DEFAULT.rcl");  // no panels: the save ends at once
    store->Service();
    const auto status = host.ScreenRecords<StoreMessage>();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].action, 5);
    EXPECT_TRUE(host.ScreenRecords<RecallCommandMessage>().empty());
    EXPECT_EQ(host.mixChanged, -1);
}

// A store file that cannot be written is told to the screen with its cause in place of the
// success, whichever file it is; the mix is not marked for the default file's save.
TEST_F(SnapshotStoreTest, AStoreThatCannotBeWrittenIsRefusedInPlaceOfTheSuccess) {
    host.writable = false;
    // The second name is the default file, which gets a report of its own on success. Both must
    // give the same refusal, so the failure has to be examined before the kind of file is.
    for (const char* name : {"C:\\Stores\\Mine.rcl", "C:\\Korvane\\default.rcl"}) {
        SCOPED_TRACE(name);
        testkit::EventLogCapture log;
        // Each round counts exactly one record, so the refusal from the first name must not remain
        // for the second.
        host.screen.clear();
        store->SaveSnapshot(name);  // no panels: the save ends at once
        store->Service();
        EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);
        const auto told = host.ScreenRecords<StoreMessage>();
        ASSERT_EQ(told.size(), 1u) << "the refusal and nothing else";
        EXPECT_EQ(told[0].action, StoreMessage::kRefused);
        EXPECT_EQ(told[0].path, u"permission denied");
        EXPECT_TRUE(host.ScreenRecords<RecallCommandMessage>().empty()) << "no \"saved\" event";
        EXPECT_EQ(host.mixChanged, -1);
        EXPECT_TRUE(log.contains(std::string("The snapshot ") + name + " was not saved: permission denied"));
    }
}

// The store's disk takes its time: the passes go on meanwhile, no reply is taken, and the screen
// hears of each save when its write has ended, in the order asked; a save asked for meanwhile
// runs its transfer at once and is written after the first.
TEST_F(SnapshotStoreTest, AStoreBeingWrittenHoldsUpNoPassAndIsToldWhenItsWriteEnds) {
    Present(0, 1);
    host.holdWrites = true;
    store->SaveSnapshot("C:\\Stores\\First.rcl");
    while (store->GetMode() == CSnapshotStore::enSSSave) ASSERT_TRUE(AnswerLast());
    // Two modes follow each other in a save: enSSSave while parts are being fetched, and
    // enSSSaving once they are all in and the write is outstanding. A reply is accepted in the
    // first and refused in the second.
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSSaving);
    EXPECT_FALSE(store->IsIdle());
    for (int pass = 0; pass < 5; ++pass) Pass(100ms);
    EXPECT_TRUE(host.ScreenRecords<StoreMessage>().empty()) << "nothing is told before the write ends";
    EXPECT_EQ(host.mixChanged, -1);
    EXPECT_LE(store->NextDue(), time.now() + CSnapshotStore::kWriteLookMs) << "the loop looks again soon";
    EXPECT_FALSE(store->OnSnapshotData(Reply(0, 1, 0, {7, 7}))) << "no reply is taken while saving";

    // Takes effect for the second store alone. The first one's outcome was queued as a success
    // when its transfer ended, and the second one's is decided when its own transfer ends below.
    host.writable = false;
    store->SaveSnapshot("C:\\Stores\\Second.rcl");
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSSave) << "the new request takes over at once";
    while (store->GetMode() == CSnapshotStore::enSSSave) ASSERT_TRUE(AnswerLast());
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSSaving);
    Pass(10ms);
    EXPECT_TRUE(host.ScreenRecords<StoreMessage>().empty());

    host.holdWrites = false;
    // A single pass reports both writes, so the store keeps taking outcomes until none is left.
    // Taking one per pass would leave the second refusal untold and the mode still at enSSSaving
    // here.
    Pass(10ms);
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);
    const auto told = host.ScreenRecords<StoreMessage>();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].action, 3);
    EXPECT_EQ(told[0].path, u"C:\\Stores\\First.rcl") << "named as it was asked, not as the store now is";
    EXPECT_EQ(told[1].action, StoreMessage::kRefused);
    EXPECT_EQ(told[1].path, u"permission denied");
    EXPECT_EQ(host.ScreenRecords<RecallCommandMessage>().size(), 1u) << "the first one's \"saved\" event";
    // The mark comes from the first save, which succeeded; the refusal told after it does not take
    // the mark back.
    EXPECT_EQ(host.mixChanged, 1);
    EXPECT_EQ(host.saved, (std::vector<std::string>{"C:\\Stores\\First.rcl", "C:\\Stores\\Second.rcl"}));
}

// The filing page's commands as the screen link hands them over: a load keeps the console's
// store block, a save clears the snapshot area (not its header) and asks the panels, any other
// action is passed over.
TEST_F(SnapshotStoreTest, TheFilingPagesCommandsAreActedOnByTheStore) {
    Present(0, 1);
    const std::string stored = Store("C:\\Korvane\\General Stores\\a.rcl");
    store->OnStoreMessage(StoreMessage{StoreMessage::kLoad, AnsiToWide(stored)});
    // The second value is the flag passed on to LoadStore. A load from the screen passes false,
    // and the mix is then marked as changed; the load test further down passes true and ends with
    // the mark at 0.
    EXPECT_EQ(host.loaded, (std::vector<std::pair<std::string, bool>>{{stored, false}}));
    EXPECT_FALSE(store->IsIdle()) << "the load is under way";
    EXPECT_EQ(host.mixChanged, 1) << "a store loaded from the screen is saved as the default";
    // Selecting path -1 abandons what is under way, so the save that follows starts from a quiet
    // store and not in the middle of a load.
    store->SelectPath(-1, false);

    // Fills the first and the last part the area is checked for, including their length bytes, so
    // a clearing that stops short at either end would show.
    host.mix->snapshotParts[0][0].fill(7);
    host.mix->snapshotParts[68][4].fill(9);
    host.mix->snapshotHeader = 1234;
    host.console.clear();
    store->OnStoreMessage(StoreMessage{StoreMessage::kSave, u"C:\\Korvane\\b.rcl"});
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSSave);
    EXPECT_EQ(store->GetStoreName(), "C:\\Korvane\\b.rcl");
    for (const auto& path : host.mix->snapshotParts)
        for (const auto& part : path) EXPECT_TRUE(std::ranges::all_of(part, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(host.mix->snapshotHeader, 1234);
    EXPECT_EQ(host.Requests(), (std::vector<std::pair<int, int>>{{0, 0}})) << "the first present panel is asked";
    // Ends the save although panel 0 has not answered. The idle mode expected after the next
    // message relies on this, since that message is itself ignored.
    store->SelectPath(-1, false);

    host.screen.clear();
    host.console.clear();
    host.loaded.clear();
    // Action 5 is what the engine reports to the screen after saving the default file; arriving
    // from the screen it has no effect. The path names a file that exists, so the action alone
    // explains why nothing happens.
    store->OnStoreMessage(StoreMessage{5, AnsiToWide(stored)});
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);
    EXPECT_TRUE(host.screen.empty());
    EXPECT_TRUE(host.console.empty());
    EXPECT_TRUE(host.loaded.empty());
}

// A save under a name the suite root cannot hold never starts: nothing is cleared or asked,
// and the screen hears why at once.
TEST_F(SnapshotStoreTest, ASaveUnderANameTheSuiteCannotHoldIsRefusedBeforeItStarts) {
    Present(0, 1);
    // The last case has a single name component of 256 characters, one more than the 255 bytes
    // that common Linux file systems allow. The other two names are short enough and fail because
    // of where they lie.
    const struct Case {
        const char* what;
        std::u16string name;
        std::string cause;
    } cases[] = {
        {"a relative path", u"stores\\a.rcl", "the name lies outside the suite's folders"},
        {"a Linux path outside the suite", u"/etc/a.rcl", "the name lies outside the suite's folders"},
        {"a name too long for the file system", u"C:\\" + std::u16string(256, u'a'),
         "the name is too long for the file system"},
    };
    // A save that starts would zero this part at once, so the 7 still found after each case shows
    // that the name is checked before the area is cleared.
    host.mix->snapshotParts[3][1].fill(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::EventLogCapture log;
        host.screen.clear();
        store->OnStoreMessage(StoreMessage{StoreMessage::kSave, c.name});
        EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);
        EXPECT_TRUE(host.console.empty()) << "no panel is asked";
        EXPECT_EQ(host.mix->snapshotParts[3][1][0], 7) << "the snapshot area is kept";
        const auto told = host.ScreenRecords<StoreMessage>();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].action, StoreMessage::kRefused);
        EXPECT_EQ(WideToAnsi(told[0].path), c.cause);
        EXPECT_TRUE(log.contains("The snapshot " + WideToAnsi(c.name) + " was not saved: " + c.cause));
    }
    // Gives the store a chance to act on anything left over from the refused saves before the list
    // of written files is checked.
    store->Service();
    EXPECT_TRUE(host.saved.empty());
}

// Follows one unanswered part through its whole life. At 201 ms it is asked for again, after
// another 201 ms it is counted as given up, and the save moves on to part 1 of the same strip
// without ending.
TEST_F(SnapshotStoreTest, ASilentPanelIsAskedOnceMoreThenSkippedAndReported) {
    Present(0, 1);
    EXPECT_EQ(store->GetTimeoutMs(), 200u) << "FastSS";
    store->SaveSnapshot("C:\\Stores\\A.rcl");
    EXPECT_EQ(host.Requests().size(), 1u);
    // The wait has to be longer than the time-out, not equal to it: nothing happens at exactly 200
    // ms, and the next millisecond triggers the repeat.
    Pass(200ms);
    EXPECT_EQ(host.Requests().size(), 1u) << "not yet past the time-out";
    Pass(1ms);
    EXPECT_EQ(host.Requests(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}})) << "asked again";
    Pass(201ms);
    EXPECT_EQ(host.Requests().back(), (std::pair<int, int>{0, 1})) << "given up: the next part";
    EXPECT_EQ(store->GetGivenUpCount(), 1);
    // A late answer for the part given up is kept but moves nothing on.
    EXPECT_FALSE(store->OnSnapshotData(Reply(0, 1, 0, {7, 7})));
    // The return value says whether the reply moved the transfer on, not whether its data was
    // used. The two late bytes are in the record, and the request for part 1 stays the one
    // awaited.
    EXPECT_EQ(host.mix->snapshotParts[0][0][57], 2);
    EXPECT_EQ(host.Requests().size(), 3u);
}

TEST_F(SnapshotStoreTest, ALoadWritesWhatTheStoreHoldsAndChecksEachPart) {
    Present(0, 1);
    // Present so that path 65 is left out because of its length alone. Without this panel the part
    // would be skipped as absent and the limit of 56 bytes would go untested.
    Present(8, 6);
    Present(9, 7);
    const std::uint8_t state[] = {1, 2, 3};
    host.mix->SetSnapshotPart(2, 0, state);
    host.mix->SetSnapshotPart(2, 1, state);                 // pots: never written
    host.mix->SetSnapshotPart(65, 0, std::vector<std::uint8_t>(57, 1));  // above 56: not written
    host.mix->SetSnapshotPart(68, 3, state);
    // Decides which event the screen gets when the load starts: with the flag set it is action 1.
    host.mix->localStore = 1;
    const std::string name = Store("C:\\Stores\\Load.rcl");
    EXPECT_FALSE(store->LoadSnapshotFile("C:\\Stores\\Missing.rcl", false));
    EXPECT_TRUE(host.loaded.empty()) << "a missing store changes nothing";

    ASSERT_TRUE(store->LoadSnapshotFile(name, true));
    EXPECT_EQ(host.loaded, (std::vector<std::pair<std::string, bool>>{{name, true}}));
    EXPECT_EQ(host.resends, 1);
    EXPECT_EQ(host.mixChanged, 0);
    EXPECT_EQ(host.ScreenRecords<RecallCommandMessage>().at(0).action, 1) << "a local store";
    // One part is in flight at a time. The next write waits for the reply to this one, which is
    // why the monitor part does not appear yet.
    ASSERT_EQ(host.Requests(true), (std::vector<std::pair<int, int>>{{2, 0}}));
    // After the zero byte and 0x17 come panel 0, type 1, channel 2, part 0, the length 3 and then
    // the three data bytes.
    EXPECT_EQ(host.console.back(), (Bytes{0, 0x17, 0, 1, 2, 0, 3, 1, 2, 3}));

    // 1 + 2 + 3 = 6 agrees; a wrong sum is written once more, then given up.
    EXPECT_TRUE(store->OnSnapshotData(Reply(2, 1, 0, {6})));
    EXPECT_EQ(host.Requests(true).back(), (std::pair<int, int>{68, 3}));
    // The part holds 1, 2 and 3 and the panel reports 7 where 6 is due, so the same part goes out
    // a second time. The reply still returns true because it was the awaited one.
    EXPECT_TRUE(store->OnSnapshotData(Reply(9, 7, 3, {7})));
    EXPECT_EQ(host.Requests(true).back(), (std::pair<int, int>{68, 3})) << "written again";
    // The first byte would match, but a checksum reply must hold exactly one byte. This one counts
    // as a sum of 0, which is the second mismatch, so the part is given up.
    EXPECT_TRUE(store->OnSnapshotData(Reply(9, 7, 3, {6, 0})));  // two bytes: sum 0
    EXPECT_EQ(store->GetGivenUpCount(), 1);
    // Path 2 once and path 68 twice. The end marker sent after them has no data and is not in this
    // count.
    EXPECT_EQ(host.Requests(true).size(), 3u);
    EXPECT_EQ(host.console.back(), (Bytes{0, 0x17, 9, 7, 255, 7, 0})) << "the end marker";
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);

    // The panels settle for ten seconds while the loop goes on; then everything is sent again.
    const std::size_t sent = host.console.size();
    // No time passed during the transfer, so the ten seconds run from here. The two steps add up
    // to 10,001 ms, one on each side of the limit.
    Pass(9999ms);
    EXPECT_EQ(host.updates, 0);
    EXPECT_EQ(host.console.size(), sent) << "no polling while the panels settle";
    Pass(2ms);
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(host.ScreenRecords<StoreMessage>().back().action, 3);
}

TEST_F(SnapshotStoreTest, AStoreThatHoldsNoRecordIsNeitherWrittenToTheConsoleNorReportedLoaded) {
    Present(0, 1);
    Present(9, 7);
    // Strip 2 has data and its panel is present, so this part would be written if the load went
    // ahead in spite of the refusal.
    host.mix->SetSnapshotPart(2, 0, std::vector<std::uint8_t>{1, 2, 3});
    host.loadable = false;
    EXPECT_FALSE(store->LoadSnapshotFile(Store("C:\\Stores\\Torn.rcl"), false));
    EXPECT_EQ(host.loaded.size(), 1u);
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);
    EXPECT_TRUE(host.Requests(true).empty()) << "nothing of the old mix goes to the console as the store's";
    // Longer than the ten seconds the panels are given after a load, so a resend scheduled by
    // mistake would have happened by now.
    Pass(11s);
    EXPECT_EQ(host.updates, 0);
    const auto told = host.ScreenRecords<StoreMessage>();
    ASSERT_EQ(told.size(), 1u) << "no \"loaded\" for the screen, only the refusal";
    EXPECT_EQ(told[0].action, StoreMessage::kRefused);
    EXPECT_TRUE(host.ScreenRecords<RecallCommandMessage>().empty());
}

TEST_F(SnapshotStoreTest, ALoadTheStoreCannotTakeIsRefusedToTheScreenAtOnceWithItsCause) {
    Present(0, 1);
    struct Case {
        const char* what;
        std::string name;
        bool loadable;
        // Tells on which side of LoadStore the refusal falls. Bad names and missing files are
        // caught earlier and leave `loaded` empty; only a file that exists but holds no record
        // gets as far as the host.
        bool reachesTheStore;
        std::string cause;
    } cases[] = {
        {"a file that is not there", "C:\\Stores\\Missing.rcl", true, false, "there is no such file"},
        {"a Linux path outside the suite root", "/outside-the-root/Mix.rcl", true, false,
         "the name lies outside the suite's folders"},
        {"a Linux path to the suite's settings file", (platform::SuiteRoot::path() / "registry.sqlite").string(), true,
         false, "the name lies outside the suite's folders"},
        {"a name too long for the file system", "C:\\Stores\\" + std::string(256, 'a'), true, false,
         "the name is too long for the file system"},
        {"a file that holds no mix setup", Store("C:\\Stores\\Torn.rcl"), false, true, "the file is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::EventLogCapture log;
        host.screen.clear();
        host.loaded.clear();
        host.loadable = c.loadable;
        EXPECT_FALSE(store->LoadSnapshotFile(c.name, false));
        EXPECT_EQ(host.loaded.size(), c.reachesTheStore ? 1u : 0u);
        EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle) << "loads and saves go on";
        // Counted on the raw messages, so a record of another type or one that does not decode
        // would be noticed too.
        ASSERT_EQ(host.screen.size(), 1u) << "the screen hears of it at once, and of nothing else";
        const auto refused = StoreMessage::decode(host.screen[0]);
        ASSERT_TRUE(refused.ok());
        EXPECT_EQ(refused.value().action, StoreMessage::kRefused);
        EXPECT_EQ(WideToAnsi(refused.value().path), c.cause);
        EXPECT_TRUE(log.contains("The store " + c.name + " was not loaded: " + c.cause));
    }
    host.screen.clear();
    EXPECT_FALSE(store->LoadSnapshotFile("", true));
    EXPECT_TRUE(host.screen.empty()) << "no store named at start-up: the default is taken without a word";
    // The start-up's load: a store not saved yet is a console's first start, not worth a word;
    // one outside the root is.
    EXPECT_FALSE(store->LoadSnapshotFile("C:\\Korvane\\default.rcl", true, true));
    EXPECT_TRUE(host.screen.empty());
    EXPECT_FALSE(store->LoadSnapshotFile("/outside-the-root/Mix.rcl", true, true));
    ASSERT_EQ(host.ScreenRecords<StoreMessage>().size(), 1u);
    EXPECT_EQ(host.ScreenRecords<StoreMessage>()[0].action, StoreMessage::kRefused);
}

TEST_F(SnapshotStoreTest, APanelThatNeverAgreesCannotHoldALoad) {
    Present(0, 1);
    for (int path = 0; path < 8; ++path) host.mix->SetSnapshotPart(path, 0, Bytes{9});
    ASSERT_TRUE(store->LoadSnapshotFile(Store("C:\\Stores\\Bad.rcl"), false));
    // Eight parts written twice need 16 replies. The bound of 40 leaves room for that and turns a
    // load that would go on for ever into a failed check of the mode instead of a hanging test.
    for (int reply = 0; reply < 40 && store->GetMode() == CSnapshotStore::enSSLoad; ++reply) {
        const Bytes& m = host.console.back();
        // All the strips belong to panel 0, so the channel byte is also the path. The sum should
        // be 9 and the reply says 0 each time. The reply is built before the store can send again
        // and move the message that `m` refers to.
        store->OnSnapshotData(Reply(m[4], 1, m[5], {0}));
    }
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);
    EXPECT_EQ(host.Requests(true).size(), 16u) << "each part written twice";
    EXPECT_EQ(store->GetGivenUpCount(), 8);
}

// Unlike a save, a load does not repeat its message after the first time-out. It waits a second
// period and then goes on to the next part, so a silent panel costs two waits for each part.
TEST_F(SnapshotStoreTest, ALoadWaitsTwiceForASilentPanelThenGoesOn) {
    Present(0, 1);
    host.mix->SetSnapshotPart(0, 0, Bytes{1});
    host.mix->SetSnapshotPart(1, 0, Bytes{2});
    ASSERT_TRUE(store->LoadSnapshotFile(Store("C:\\Stores\\Slow.rcl"), false));
    Pass(201ms);
    EXPECT_EQ(host.Requests(true).size(), 1u) << "the first time-out only waits";
    Pass(201ms);
    EXPECT_EQ(host.Requests(true).back(), (std::pair<int, int>{1, 0}));
    // The late answer for path 0 counts for nothing.
    EXPECT_FALSE(store->OnSnapshotData(Reply(0, 1, 0, {1})));
    EXPECT_EQ(host.Requests(true).size(), 2u);
}

// Takes a recall through its stages: opening a strip, showing its pots, following single changes,
// switching to the monitor path and timing out there. At most one path is open, and its panel is
// told when it opens and when it closes.
TEST_F(SnapshotStoreTest, RecallShowsOneStripsPotsAndEndsAfterThreeTimeOuts) {
    Present(1, 1);
    Present(9, 7);
    store->SelectPath(10, true);
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSRecallMode);
    EXPECT_EQ(host.Requests(), (std::vector<std::pair<int, int>>{{10, 1}}));
    ASSERT_EQ(host.generic.size(), 1u);
    EXPECT_EQ(host.generic[0].command, 12);
    // The first byte is a bit for the strip within its panel, the second switches it on. Path 10
    // is channel 2 of panel 1, hence 1 << 2 = 4.
    EXPECT_EQ(host.generic[0].data, (Bytes{1 << 2, 1}));

    // A reply for the neighbouring strip is refused while path 10 is awaited, so the one section
    // shown afterwards must come from the right strip.
    EXPECT_FALSE(store->OnSnapshotData(Reply(11, 1, 1, {5})));
    EXPECT_TRUE(store->OnSnapshotData(Reply(10, 1, 1, {40, 41, 42})));
    const auto shown = host.ScreenRecords<RecallSectionMessage>();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strip, 10);
    EXPECT_EQ(shown[0].validCount, 3);
    EXPECT_EQ(shown[0].values[2], 42);

    // Pots turned: one event per pair the message holds; another path's are not shown.
    store->OnSingleRecall(ConsoleMessage::FromBytes(Bytes{9, 0x79, 10, 1, 3, 4, 77, 5, 78}));
    store->OnSingleRecall(ConsoleMessage::FromBytes(Bytes{7, 0x79, 11, 1, 1, 4, 77}));
    auto events = host.ScreenRecords<RecallCommandMessage>();
    ASSERT_EQ(events.size(), 2u) << "a count beyond the pairs held stops at the message's end";
    // An event carries the path, the control and its new value, then a zero.
    EXPECT_EQ(events[1].action, 5);
    EXPECT_EQ(events[1].data, (std::array<std::uint8_t, 4>{10, 5, 78, 0}));

    // The monitor path opens with its on flag; the open strip is closed first.
    store->SelectPath(68, true);
    ASSERT_EQ(host.generic.size(), 3u);
    EXPECT_EQ(host.generic[1].data, (Bytes{1 << 2, 0}));
    EXPECT_EQ(host.generic[2].data, (Bytes{1, 1}));
    // The monitor panel stays silent. The third time-out ends the recall by itself: the screen
    // gets action 6 with the path, the panel is sent the off command, and no path remains
    // selected.
    for (int k = 0; k < 3; ++k) Pass(201ms);
    events = host.ScreenRecords<RecallCommandMessage>();
    EXPECT_EQ(events.back().action, 6);
    EXPECT_EQ(events.back().data[0], 68);
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);
    EXPECT_EQ(host.generic.back().data, (Bytes{0, 0})) << "closed";
    EXPECT_EQ(store->GetRecallPath(), -1);

    store->SelectPath(69, true);
    EXPECT_EQ(store->GetMode(), CSnapshotStore::enSSIdle) << "no such path";
}

// With eight strips the list runs over paths 0 to 7, 64 to 67 and then four entries for path 68.
// No panel is marked present, so polling asks whether or not one is there.
TEST_F(SnapshotStoreTest, IdlePollingWalksTheListAndMarksTheMixOncePerRound) {
    host.strips = 8;
    // The interval is divided evenly over the list, 16,000 / 16 = 1000 ms per entry, and an entry
    // is due once more than that has passed.
    host.keepMs = 16'000;  // 16 entries: one a second
    store->Service();
    EXPECT_EQ(host.Requests(), (std::vector<std::pair<int, int>>{{0, 6}}));
    Pass(1000ms);
    EXPECT_EQ(host.Requests().size(), 1u);
    // The first poll went out at once and the pass at exactly 1000 ms sent nothing, so 15 steps of
    // 1001 ms bring the total to 16 and complete one round.
    for (int k = 1; k < 16; ++k) Pass(1001ms);
    const auto polled = host.Requests();
    ASSERT_EQ(polled.size(), 16u);
    EXPECT_EQ(polled[8], (std::pair<int, int>{64, 6}));
    EXPECT_EQ(polled[12], (std::pair<int, int>{68, 0}));
    EXPECT_EQ(polled[15], (std::pair<int, int>{68, 4}));
    EXPECT_EQ(host.mixChanged, 1);
    // Polling asks strips for part 6, and the answer is stored under part 0. It is accepted
    // although the list has long since moved past path 3.
    EXPECT_TRUE(store->OnSnapshotData(Reply(3, 1, 6, {8, 9})));
    EXPECT_EQ(host.mix->snapshotParts[3][0][1], 9) << "sent-changed data is the state part";
    host.running = true;
    Pass(5000ms);
    EXPECT_EQ(host.Requests().size(), 16u) << "no polling during an automation run";
}

// The idle main loop sleeps until NextDue: in each mode a pass a millisecond earlier changes
// nothing, and the pass at that time acts (asks again, gives up, polls), moving the next due time on.
TEST_F(SnapshotStoreTest, NextDueIsThePassInWhichEachTimeOutAndPollActs) {
    Present(0, 1);
    Present(9, 7);
    host.strips = 8;
    host.keepMs = 16'000;
    host.mix->SetSnapshotPart(0, 0, Bytes{1});
    // Each step goes to one millisecond before the announced time, where nothing may be sent or
    // rescheduled, and then to the time itself, where the due time must change. An announcement
    // that is too early or too late fails one of the two halves.
    const auto walk = [&](const char* mode, int steps) {
        for (int step = 0; step < steps; ++step) {
            const std::uint64_t due = store->NextDue();
            // Must hold before the subtraction below: the times are unsigned, so a due time
            // already reached would wrap round to an enormous advance.
            ASSERT_GT(due, time.now()) << mode << " " << step;
            // Stops the walk when the store reports that nothing is due, which it does with the
            // largest 64-bit value.
            ASSERT_LT(due, time.now() + 60'000) << mode << " " << step;
            const std::size_t sent = host.console.size();
            time.clock().advance(std::chrono::milliseconds(due - 1 - time.now()));
            store->Service();
            EXPECT_EQ(host.console.size(), sent) << mode << " " << step << ": a millisecond early";
            EXPECT_EQ(store->NextDue(), due) << mode << " " << step << ": a millisecond early";
            time.clock().advance(1ms);
            store->Service();
            EXPECT_NE(store->NextDue(), due) << mode << " " << step << ": at its time";
        }
    };
    store->SaveSnapshot("C:\\Stores\\Silent.rcl");
    // The three steps are the repeat of the first part, giving it up, and the repeat of the
    // second. The parts left over are then answered so that the save can end.
    walk("save", 3);
    while (store->GetMode() == CSnapshotStore::enSSSave) ASSERT_TRUE(AnswerLast());
    // Picks up the outcome of the write, so that the save is finished before the load begins.
    store->Service();
    ASSERT_TRUE(store->LoadSnapshotFile(Store("C:\\Stores\\Slow.rcl"), false));
    // Two steps are one full wait on a silent panel: the first time-out only starts another
    // period, the second gives the part up.
    walk("load", 2);
    store->SelectPath(10, true);
    // Three time-outs are what a recall lasts, so the last step also ends it, as the check on the
    // mode confirms.
    walk("recall", 3);
    ASSERT_EQ(store->GetMode(), CSnapshotStore::enSSIdle);
    store->Service();  // the first poll goes at once
    walk("poll", 3);
    host.running = true;
    EXPECT_EQ(store->NextDue(), ~std::uint64_t{0}) << "no polling during an automation run";
}

TEST_F(SnapshotStoreTest, ARecallPotBeyondTheScreensControlsIsNotSent) {
    Present(1, 1);
    store->SelectPath(10, true);
    host.screen.clear();
    // Three complete pairs, for controls 56, 57 and 200. The count is right this time, so what
    // holds back the last two is the number of the control.
    store->OnSingleRecall(ConsoleMessage::FromBytes(Bytes{11, 0x79, 10, 1, 3, 56, 9, 57, 10, 200, 11}));
    // Every record sent is one the screen reads: the last control (56) only.
    const auto sent = std::count_if(host.screen.begin(), host.screen.end(),
                                    [](const Bytes& b) { return !b.empty() && b[0] == RecallCommandMessage::kType; });
    // Counted by type byte and not through ScreenRecords, which would silently drop a record that
    // does not decode and so hide one that should not have been sent.
    EXPECT_EQ(sent, 1);
    const auto events = host.ScreenRecords<RecallCommandMessage>();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, (std::array<std::uint8_t, 4>{10, 56, 9, 0}));
}

TEST_F(SnapshotStoreTest, RepliesOutOfRangeAreRefused) {
    // Each reply breaks one limit. Paths end at 68 and parts at 4, with 6 accepted as an alias for
    // part 0; a part has at most 57 bytes, the claimed length must be covered by the data, and the
    // type must be one that has snapshot paths.
    struct Case {
        const char* what;
        ConsoleMessage reply;
    } cases[] = {
        {"path 69", Reply(69, 1, 0, {1})},
        {"part 5", Reply(3, 1, 5, {1})},
        {"part 7", Reply(3, 1, 7, {1})},
        {"length 58", Reply(3, 1, 0, Bytes(57, 1), 58)},
        {"length beyond the bytes", Reply(3, 1, 0, {1, 2}, 5)},
        {"panel type 2", Reply(3, 2, 0, {1})},
        {"no header", ConsoleMessage::FromBytes(Bytes{5, 0x77, 3, 1, 0})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(store->OnSnapshotData(c.reply)) << c.what;
        // Index 57 is the length of the part, so zero means that nothing was stored for strip 3,
        // including by the replies that name a valid path and part.
        EXPECT_EQ(host.mix->snapshotParts[3][0][57], 0) << c.what;
    }
    // The upper limit for receiving is one byte above that for loading: a part of 57 bytes is
    // taken from a panel, but a load does not write it back.
    EXPECT_TRUE(store->OnSnapshotData(Reply(3, 1, 0, Bytes(57, 1)))) << "57 bytes fit";
}

}  // namespace
}  // namespace korvane
