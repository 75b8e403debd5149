#pragma once
// What DeskEngine's engineering dialogs (diagnostics, keypad, recall tests) use of the engine.
// The engine's state belongs to its "MainAss" thread: every call here that reads or changes it
// takes the engine lock for the call, so a dialog on the GUI thread never meets a pass of the
// loop half way. The live mix setup record is reached only inside WithMixSetup, never kept.
// CEngineDialogHost gives it over the engine root; tests give their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace korvane {

struct MixSetupRecord;

class DialogEngineHost {
public:
    virtual ~DialogEngineHost() = default;

    // --- the live mix setup record, under the engine lock
    // Runs fn on the live record while the engine lock is held; false (fn not run) without an engine.
    virtual bool WithMixSetup(const std::function<void(MixSetupRecord&)>& fn) = 0;
    // Loads the file into the live record as the engine's start-up does; whether it was taken.
    virtual bool LoadMixSetup(const std::string& fileName) = 0;
    // Writes the live record to the file at once (not a local store); whether it was written whole.
    virtual bool SaveMixSetup(const std::string& fileName) = 0;
    // The engine's periodic saves of its own mix setup are held off while this is set.
    virtual void SetMixSaveHold(bool on) = 0;
    virtual bool IsMixSaveHold() const = 0;

    // --- the console
    virtual bool IsPanelPresent(int panelId, int panelType) const = 0;
    // The console's channel count (the panel map's channel extent).
    virtual int GetChannelCount() const = 0;
    // The DAW-mode message (0x0C) and a generic command (0x0D) on the to-console link.
    virtual bool SendDawMode(int panelId, int panelType, int on, int ndaw) = 0;
    virtual bool SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) = 0;
    // The engine's DAW mode and DAW meter mode.
    virtual bool IsDawMode() const = 0;
    virtual bool IsDawMeterMode() const = 0;

    // --- DeskScreen
    // One DeskMessage on the engine's socket to DeskScreen; false when it is not connected.
    virtual bool SendToScreen(std::span<const std::uint8_t> message) = 0;

    // --- the snapshot store's recall
    virtual std::int32_t GetSnapshotMode() const = 0;
    virtual int GetRecallPath() const = 0;
    virtual void SelectRecallPath(int path, bool on) = 0;
    // Byte pot of the last recall reply (the recall path's pot values) moved by one, up wrapping
    // from 255 to 0, down only from above 0; the new value, or nullopt when nothing moved (a pot
    // outside the buffer, a step down at 0).
    virtual std::optional<std::uint8_t> StepRecallValue(int pot, bool up) = 0;

    // --- the suite
    // Broadcasts "msgServiceControl" 0, the launcher's restart request.
    virtual void RequestSuiteRestart() = 0;
};

}  // namespace korvane
