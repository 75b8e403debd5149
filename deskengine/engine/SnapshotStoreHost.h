#pragma once
// What the snapshot store uses of the rest of the engine: the panel map, the channel to the
// panels, the screen link, the live mix setup and its store, the periodic-save flag, the update
// after a store load, the keep interval and the automation run. The engine's host
// (CEngineSnapshotHost) gives the real ones; tests give their own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

struct MixSetupRecord;

class SnapshotStoreHost {
public:
    virtual ~SnapshotStoreHost() = default;

    virtual bool IsPanelPresent(int panelId, int panelType) const = 0;
    // The channel strips the panel map found (0-64).
    virtual int GetChannelStripCount() const = 0;
    // One whole console message (byte 0 the length slot) to the panels.
    virtual void SendConsoleMessage(std::span<const std::uint8_t> message) = 0;
    virtual void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) = 0;
    // One DeskMessage record to DeskScreen.
    virtual void SendToScreen(std::span<const std::uint8_t> record) = 0;

    virtual MixSetupRecord& GetMixSetup() = 0;
    // How a store save ended.
    struct StoreSaveResult {
        bool written = false;
        std::string failure;  // why not, in words, when not written
    };
    // The live record as a store file: copied now and written off the caller's thread (a store
    // may lie on a slow or removable disk), the custom copy it mirrors after it. Returns at once.
    virtual void SaveStore(std::string_view fileName) = 0;
    // The oldest store save that has ended, in the order they were asked for; nullopt while none
    // has.
    virtual std::optional<StoreSaveResult> TakeStoreSaveResult() = 0;
    // A store file into the live record; false when nothing was taken, with why in refusal.
    virtual bool LoadStore(std::string_view fileName, bool takeStoreBlock, std::string& refusal) = 0;
    // The periodic save's flag: set, the next service pass saves the mix setup.
    virtual void SetMixChanged(bool changed) = 0;
    // Everything is sent to the panels again by the periodic refresh.
    virtual void ResendEverything() = 0;
    virtual void UpdateAfterStoreLoad() = 0;
    // The keep interval of the periodic save, in milliseconds.
    virtual std::uint32_t GetKeepIntervalMs() const = 0;
    virtual bool IsAutomationRunActive() const = 0;
    // The panel map's monitor FB value.
    virtual int GetMonitorFb() const = 0;
    virtual void SetMonitorFb(int value) = 0;
    // The front panel's recall loopback switch: a recall that gets no answer is answered with
    // a made-up reply.
    virtual bool IsRecallLoopback() const = 0;
};

}  // namespace korvane
