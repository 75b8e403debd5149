#pragma once
// The recall page: the walk that brings the console's analogue controls back to a stored
// setting, strip by strip. Strips 0-68, five sections each of 57 control values.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CRecallWnd : public CScreenPage {
public:
    static constexpr int kStrips = kRecallStrips;
    static constexpr int kSections = 5;

    // The recall-running flag; switching it off stops the flash and the verify timer.
    virtual bool IsRecallActive() const = 0;
    virtual void SetRecallActive(bool on) = 0;
    // A type-22 record to DeskEngine: 2 start, 3 select strip, 4 stop (value -1).
    virtual void SendRecallCommand(int action, int value) = 0;

    // The stored block (a type-20 record's 20014 bytes).
    virtual void SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes> block) = 0;
    // True when the stored section holds 1 to 56 values.
    virtual bool HasStoredSection(int strip, int section) const = 0;

    // The live control values the engine reports.
    virtual void SetLiveSection(int strip, int section, std::span<const std::uint8_t> values, int count) = 0;
    virtual void ClearLiveSection(int strip, int section) = 0;
    virtual std::uint8_t GetLiveValue(int strip, int section, int control) const = 0;
    virtual void SetLiveValue(int strip, int section, int control, std::uint8_t value) = 0;

    // Verification of a strip against its stored values.
    virtual void SetStripState(int strip, int value) = 0;
    // The control put on the large display, and its strip.
    virtual void SetMismatch(int strip, int control) = 0;
    virtual void VerifyStrip(int strip, bool passed) = 0;
    virtual bool IsControlChecked(int strip, int control) const = 0;
    virtual int GetControlFlag(int strip, int control) const = 0;

    // The walk's navigation.
    virtual int GetCurrentStrip() const = 0;
    virtual void SetCurrentStrip(int strip) = 0;
    virtual int GetFirstStrip() const = 0;
    virtual int GetEndStrip() const = 0;
    virtual void NextStrip() = 0;
    virtual void PreviousStrip() = 0;
    virtual void SelectStrip() = 0;
    // Select mode: the operator or the console picks the strips; no automatic advance.
    virtual bool IsSelectMode() const = 0;
    virtual void ToggleSelectMode() = 0;
    virtual void LeaveSelectMode() = 0;
    virtual bool IsLastSectionMode() const = 0;
    // The strip SelectStrip selects.
    virtual void SetPendingStrip(int strip) = 0;

    // Starting, showing and stopping a walk.
    // While set, a strip request (action 3) waits for its answer and no other goes out.
    virtual void SetRequestPending(bool flag) = 0;
    virtual void SetEndReached(bool flag) = 0;
    // The pass being walked, from 1.
    virtual void SetLoopCounter(int count) = 0;
    virtual void SetPanelMode(int mode) = 0;
    virtual void SetStatusText(std::string_view text) = 0;
    virtual void ShowStripPanels(int strip, bool clear) = 0;
    virtual void ResetStrips() = 0;
    virtual void StopFlash() = 0;

    // The start-recall prompt's choices after a snapshot load.
    virtual void SetAutoStart(int flag) = 0;
    virtual int GetAutoStart() const = 0;
    virtual void SetRememberChoice(int flag) = 0;
    virtual int GetRememberChoice() const = 0;
    virtual void SetIgnoreFailures(int flag) = 0;

    virtual void SetDawMode(bool flag) = 0;
    virtual bool IsDawMode() const = 0;
    virtual void SetNumberOfChannels(int count) = 0;
};

}  // namespace korvane
