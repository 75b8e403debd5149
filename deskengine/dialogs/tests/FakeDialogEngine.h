/*
 * Stands in for the dialog engine host in tests: settings a test assigns to public fields come
 * back through the queries, and what a dialog sends or requests is kept for the test to inspect
 * afterwards. Mix setup calls work on one live record through a real store, while sends are only
 * logged and report success. The mutex covers the record, the store and the load and save lists;
 * the other fields are used without it.
 */
#pragma once
// The engine as the engineering dialogs' tests give it: a live mix setup record with a real mix
// setup store (so loads and saves go to files of the test's suite), a table of present panels, and
// a record of every message the dialogs send to the console and to DeskScreen and of every recall
// request.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "deskengine/shell/DialogEngineHost.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/engine/SnapshotStore.h"

namespace korvane::dialogtest {

class FakeDialogEngine : public DialogEngineHost {
public:
    struct ConsoleSend {
        int panelId;
        int panelType;
        std::string kind;  // "daw" or "generic"
        int command;       // the generic command, or the DAW mode's on
        std::vector<std::uint8_t> data;
    };

    FakeDialogEngine() : record(MixSetupRecord::CreateNew()), store(record.get()) {}

    // The callback runs with the mutex held and edits the live record itself, not a copy. It must
    // not call back into this method, LoadMixSetup or SaveMixSetup, because the mutex is not
    // recursive.
    bool WithMixSetup(const std::function<void(MixSetupRecord&)>& fn) override {
        std::lock_guard lock(mutex);
        fn(*record);
        return true;
    }
    bool LoadMixSetup(const std::string& fileName) override {
        std::lock_guard lock(mutex);
        // Logged before the store runs, so a load that fails still appears in the list.
        loads.push_back(fileName);
        return store.LoadMixSetup(fileName, false, nullptr, nullptr, false);
    }
    bool SaveMixSetup(const std::string& fileName) override {
        std::lock_guard lock(mutex);
        saves.push_back(fileName);
        return store.SaveMixSetup(fileName, false, true);
    }
    void SetMixSaveHold(bool on) override { saveHold = on; }
    bool IsMixSaveHold() const override { return saveHold; }
    bool IsPanelPresent(int panelId, int panelType) const override {
        return panels.count({panelId, panelType}) != 0;
    }
    int GetChannelCount() const override { return channelCount; }
    bool SendDawMode(int panelId, int panelType, int on, int ndaw) override {
        // A DAW mode send shares the generic layout: on goes into command and ndaw, cut to one
        // byte, becomes the only data byte.
        console.push_back({panelId, panelType, "daw", on, {static_cast<std::uint8_t>(ndaw)}});
        return true;
    }
    bool SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override {
        // The span only borrows its bytes, so they are copied to outlive the call.
        console.push_back({panelId, panelType, "generic", command, {data.begin(), data.end()}});
        return true;
    }
    bool IsDawMode() const override { return dawMode; }
    bool IsDawMeterMode() const override { return dawMeterMode; }
    bool SendToScreen(std::span<const std::uint8_t> message) override {
        screen.emplace_back(message.begin(), message.end());
        return true;
    }
    std::int32_t GetSnapshotMode() const override { return snapshotMode; }
    int GetRecallPath() const override { return recallPath; }
    void SelectRecallPath(int path, bool on) override {
        recallRequests.emplace_back(path, on);
        // Path 3 with on gives recall mode and path 3; a negative path, or off with any path,
        // gives idle. The request is logged in each case.
        snapshotMode = on && path >= 0 ? CSnapshotStore::enSSRecallMode : CSnapshotStore::enSSIdle;
        recallPath = on ? path : -1;
    }
    std::optional<std::uint8_t> StepRecallValue(int pot, bool up) override {
        if (pot < 0 || static_cast<std::size_t>(pot) >= recallBuffer.size()) return std::nullopt;
        std::uint8_t& value = recallBuffer[static_cast<std::size_t>(pot)];
        // A value at 0 refuses to step down and stays unchanged, as distinct from a step from 1,
        // which returns 0.
        if (!up && value == 0) return std::nullopt;
        value = static_cast<std::uint8_t>(up ? value + 1 : value - 1);
        return value;
    }
    void RequestSuiteRestart() override { ++restarts; }

    std::mutex mutex;
    // Must stay declared before store, whose constructor takes this pointer; members are built in
    // this order and destroyed in reverse.
    std::unique_ptr<MixSetupRecord> record;
    CMixSetupStore store;
    std::vector<std::string> loads;
    std::vector<std::string> saves;
    bool saveHold = false;
    // Pairs are panel ID, then panel type; an empty set means no panel is present.
    std::set<std::pair<int, int>> panels;
    int channelCount = 64;
    bool dawMode = false;
    bool dawMeterMode = false;
    std::vector<ConsoleSend> console;
    std::vector<std::vector<std::uint8_t>> screen;
    std::int32_t snapshotMode = CSnapshotStore::enSSIdle;
    int recallPath = -1;
    std::vector<std::pair<int, bool>> recallRequests;
    std::array<std::uint8_t, 58> recallBuffer{};
    int restarts = 0;
};

}  // namespace korvane::dialogtest
