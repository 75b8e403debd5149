// The panels' replies as the engine takes them: snapshot data (0x77) and single recalls (0x79)
// through the snapshot store in each of its modes, and generic-command replies (0x74). A snapshot
// reply is taken only within the snapshot area (path 0-68, part 0-4 or 6, at most 57 bytes, all
// of them in the message); no part's length byte ever exceeds 57; the recall records and events
// the screen is sent decode; a generic reply never changes a channel, bank or Rev/Aux path that
// does not exist.
//
// Input: byte 0 picks the store's mode (0 idle, 1 save, 2 load, 3 recall of path byte 1 % 69),
// then messages [length][bytes], each handed to its handler by its type byte.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/GenericReplies.h"
#include "deskengine/engine/tests/InputWithReplies.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/links/PreampTables.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

// The desk around the snapshot store, cut down to what a run needs: one mix record, the records
// sent to the screen, and fixed answers. The run declares it before the store made over it, so it
// is destroyed after the store.
class Host : public SnapshotStoreHost {
public:
    std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    std::vector<std::vector<std::uint8_t>> screen;

    // IDs 0 and 1 of type 1 are present, and ID 9 of type 7, the pair that the snapshot-data check
    // maps to path 68.
    bool IsPanelPresent(int id, int type) const override { return (id < 2 && type == 1) || (id == 9 && type == 7); }
    int GetChannelStripCount() const override { return 16; }
    void SendConsoleMessage(std::span<const std::uint8_t> m) override {
        FUZZ_CHECK(m.size() <= 64, "a console message of %zu bytes", m.size());
    }
    void SendGenericCommand(int, int, int, std::span<const std::uint8_t>) override {}
    void SendToScreen(std::span<const std::uint8_t> r) override { screen.emplace_back(r.begin(), r.end()); }
    MixSetupRecord& GetMixSetup() override { return *mix; }
    // A save writes nothing and is only counted; each count is later given back as one successful
    // result. After two saves, two results come out and then nothing.
    void SaveStore(std::string_view) override { ++saves; }
    std::optional<StoreSaveResult> TakeStoreSaveResult() override {
        if (saves == 0) return std::nullopt;
        --saves;
        return StoreSaveResult{true, {}};
    }
    int saves = 0;
    // Reports success without opening the file or touching the record, so a load goes on with the
    // parts the run has put there.
    bool LoadStore(std::string_view, bool, std::string&) override { return true; }
    void SetMixChanged(bool) override {}
    void ResendEverything() override {}
    void UpdateAfterStoreLoad() override {}
    std::uint32_t GetKeepIntervalMs() const override { return 60000; }
    bool IsAutomationRunActive() const override { return false; }
    int GetMonitorFb() const override { return 0; }
    void SetMonitorFb(int) override {}
    bool IsRecallLoopback() const override { return false; }
};

// Byte 57 of a part holds its length and the data lies before it in bytes 0-56. A length of 57
// therefore means a full part, and 58 would count the length byte itself as data.
void CheckSnapshotArea(const MixSetupRecord& mix) {
    for (const auto& path : mix.snapshotParts)
        for (const auto& part : path) FUZZ_CHECK(part[57] <= 57, "a part's length byte of %d", part[57]);
}

// The type is read from a record's first byte, so the empty check has to come first. Records of
// other types pass with no further check.
void CheckScreen(const Host& host) {
    for (const auto& record : host.screen) {
        FUZZ_CHECK(!record.empty(), "an empty record");
        if (record[0] == RecallSectionMessage::kType)
            FUZZ_CHECK(RecallSectionMessage::decode(record).ok(), "a recall record that does not decode");
        if (record[0] == RecallCommandMessage::kType)
            FUZZ_CHECK(RecallCommandMessage::decode(record).ok(), "a snapshot event that does not decode");
        if (record[0] == EventMessage::kType)
            FUZZ_CHECK(EventMessage::decode(record).ok(), "an event that does not decode");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    fuzz::InputReader input(data, size);
    Host host;
    CSnapshotStore store(host);
    CConsolePanelMap map;
    CConsoleInput::Links inputLinks;
    inputLinks.panelMap = &map;
    // The store, the console input and the generic replies share this one record, so the area
    // check sees a change made by whichever of them took the message.
    inputLinks.mixSetup = host.mix.get();
    inputLinks.toScreen = [&host](std::span<const std::uint8_t> r) { host.screen.emplace_back(r.begin(), r.end()); };
    MdacEngineState state;
    CPreampTables preamps;
    preamps.assignment[0] = 1;
    preamps.online[0] = 1;
    std::array<std::uint8_t, 8> options{};
    CGenericReplies::Links links;
    links.mixSetup = host.mix.get();
    links.mdacState = &state;
    links.bankOptions = &options;
    std::array<std::uint8_t, 8> eightTrackEnable{};
    // Kept here and lent by pointer, so the loop can copy it before a reply and compare it
    // afterwards.
    links.eightTrackEnable = &eightTrackEnable;
    links.preamps = &preamps;
    links.toScreen = [&host](std::span<const std::uint8_t> r) { host.screen.emplace_back(r.begin(), r.end()); };
    // The link structs are moved from here on. The objects they point to are declared earlier and
    // so outlive the desk.
    enginetest::InputWithReplies desk(std::move(inputLinks), std::move(links));
    CConsoleInput& consoleInput = desk.Input();
    CGenericReplies& replies = desk.replies;

    // For example, a first byte of 7 gives 7 % 4 = 3, a recall, and a next byte of 200 then
    // selects path 200 % 69 = 62.
    switch (input.byte() % 4) {
        case 1: store.SaveSnapshot("C:\\Fuzz\\Save.rcl"); break;
        case 2: {
            // Runs once per process, so later load runs reuse the file. Its content doesn't matter
            // to the host, whose load never reads it.
            static const std::string name = [] {
                const auto file = platform::SuiteRoot::mapPath("C:\\Fuzz\\Load.rcl");
                std::filesystem::create_directories(file.parent_path());
                std::ofstream(file) << "x";
                return std::string("C:\\Fuzz\\Load.rcl");
            }();
            // Done before the load starts, so part 0 of each of the host's 16 strips already holds
            // two bytes.
            for (int path = 0; path < 16; ++path) host.mix->SetSnapshotPart(path, 0, std::vector<std::uint8_t>{1, 2});
            store.LoadSnapshotFile(name, false);
            break;
        }
        case 3: store.SelectPath(input.byte() % 69, true); break;
        default: break;
    }

    while (!input.empty()) {
        // A length byte of 200 is cut to 64. A length of 0 still uses up its own byte, so the loop
        // moves on.
        const std::size_t length = std::min<std::size_t>(input.byte(), 64);
        const auto bytes = input.take(length);
        const ConsoleMessage message = ConsoleMessage::FromBytes(bytes);
        // The type is in byte 1, so a shorter message cannot be dispatched.
        if (bytes.size() < 2) continue;
        switch (bytes[1]) {
            case 0x77: {
                const bool taken = store.OnSnapshotData(message);
                if (taken && bytes.size() >= 7) {
                    // ID 9 of type 7 stands for path 68; for other senders byte 2 is the path
                    // itself, so ID 9 of type 1 is path 9.
                    const int path = bytes[3] == 7 && bytes[2] == 9 ? 68 : bytes[2];
                    FUZZ_CHECK(path <= 68, "a reply for path %d taken", path);
                    FUZZ_CHECK(bytes[5] <= 4 || bytes[5] == 6, "a reply of part %d taken", bytes[5]);
                    // Seven header bytes come before the data, so a full part of 57 needs all 64
                    // bytes of the longest message, and a 20-byte message can carry at most 13.
                    FUZZ_CHECK(bytes[6] <= 57 && 7u + bytes[6] <= bytes.size(), "a reply of length %d in %zu bytes taken",
                               bytes[6], bytes.size());
                }
                break;
            }
            case 0x79: store.OnSingleRecall(message); break;
            case 0x74: {
                // Copied before the reply is handled, as the checks below compare against the
                // state it found.
                const auto rev = replies.m_RevAuxFlags;
                const auto eight = eightTrackEnable;
                consoleInput.OnGenericCommandReply(message);
                const int id = bytes.size() > 2 ? bytes[2] : 0;
                // A reply too short to hold a command gets -1, which matches neither check below.
                const int command = bytes.size() > 4 ? bytes[4] : -1;
                // Only paths 64-67 may change these flags: a reply for path 10 or 68 must leave
                // them as they were.
                if (command == 6 && (id < 64 || id > 67)) FUZZ_CHECK(replies.m_RevAuxFlags == rev, "Rev/Aux flags of path %d", id);
                if (command == 28 && id >= 64) FUZZ_CHECK(eightTrackEnable == eight, "routing of channel %d", id);
                break;
            }
            default: break;
        }
        // Checked after each dispatched message, so a bad length byte is caught at the message
        // that caused it.
        CheckSnapshotArea(*host.mix);
    }
    // Comes before the screen check so that records sent during this pass are checked too. The
    // screen list is not cleared during the run, so one check at the end covers everything sent.
    store.Service();
    CheckScreen(host);
    return 0;
}
