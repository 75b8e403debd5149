#pragma once
// The recall page's data and walk: after a store is loaded, the console's analogue controls are
// brought back to the stored positions strip by strip. The page holds the stored block (type 20)
// and the live block the engine reports (type 21 sections, type 22 single values), compares
// them, asks the engine for the next strip (type 22 action 3), and ends each pass over the walk's
// range; after the configured number of passes the status reads "Console Reset" and the strips
// that failed or had no stored data are listed. Strips 0-68, five sections of 57 values and a
// count each; only section 1 is read, written and compared.
//
// This class keeps the state and runs the walk; CLSRecallWindow is its window (the section
// panels, the large display, the buttons, the prompt and the timers), through the protected
// operations below, which do nothing here.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"
#include "deskscreen/pages/recall/RecallLayout.h"

namespace korvane {

class CRecallWnd : public CScreenPage {
public:
    static constexpr int kStrips = kRecallStrips;
    static constexpr int kSections = 5;
    static constexpr int kControlSlots = 16;  // per strip: entry 15 holds the count
    // Timers: the verify tick, the end of the match blank, the advance to the next strip.
    static constexpr UINT_PTR kVerifyTimer = 1, kBlankTimer = 2, kAdvanceTimer = 3;
    static constexpr UINT kVerifyMs = 200, kBlankMs = 900, kAdvanceMs = 250;
    // Commands to the engine and the reports from it (type 22 actions).
    enum Action { StartRecall = 2, SelectStripCommand = 3, StopRecall = 4, LiveValue = 5, StripFailed = 6,
                  ConsoleSelection = 7 };
    enum WalkMode { ChannelStrips = 0, SectionStrips = 1, LastSection = 2, AllStrips = 3 };
    static constexpr const char* kConsoleReset = "Console Reset";
    // The status at the end of the last pass when a strip failed or had no stored data.
    static constexpr const char* kRecallIncomplete = "Recall Finished With Failures";
    static constexpr const char* kStatusPrefix = "Velk Korvane Recall: ";

    explicit CRecallWnd(CPageSink& console);
    ~CRecallWnd() override;

    // --- what the main dialog and its dispatcher call
    bool IsRecallActive() const { return m_bRecallActive; }
    // Switching off also ends the large display's match blank and any pending advance.
    virtual void SetRecallActive(bool on);
    // A type-22 record: action 3 is not sent while a request is pending; nothing goes out while the link is closed.
    virtual void SendRecallCommand(int action, int value);

    // The stored block (a type-20 record's 20014 bytes); section 1 of a strip holding data is
    // clamped into 21-232 for the strip kind's controls.
    virtual void SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes> block);
    // True when the stored section holds 1 to 56 values.
    virtual bool HasStoredSection(int strip, int section) const;
    bool HasLiveSection(int strip, int section) const;
    int GetStoredValue(int strip, int section, int control) const;

    // The live values. A strip outside 0-68, a section outside 0-4 or a control outside 0-56 is
    // never stored; a count above 57 copies 57 values and counts as no data.
    virtual void SetLiveSection(int strip, int section, std::span<const std::uint8_t> values, int count);
    virtual void ClearLiveSection(int strip, int section);
    virtual std::uint8_t GetLiveValue(int strip, int section, int control) const;
    virtual void SetLiveValue(int strip, int section, int control, std::uint8_t value);

    // Verification.
    virtual void SetStripState(int strip, int value);
    int GetStripState(int strip) const;
    virtual void SetMismatch(int strip, int control);
    int GetCurrentControl() const { return m_nCurrentControl; }
    int GetMismatchStrip() const { return m_nMismatchStrip; }
    virtual void VerifyStrip(int strip, bool responded);
    bool StripMatches(int strip) const;
    virtual bool IsControlChecked(int strip, int control) const;
    virtual int GetControlFlag(int strip, int control) const;
    bool IsStripDone(int strip) const;
    void UpdateControlFlags(int strip);
    void UpdateStripDone(int strip);

    // The walk.
    virtual int GetCurrentStrip() const { return m_nCurrentStrip; }
    virtual void SetCurrentStrip(int strip);
    virtual int GetFirstStrip() const { return m_nFirstStrip; }
    virtual int GetEndStrip() const { return m_nEndStrip; }
    virtual void NextStrip();
    virtual void PreviousStrip();
    virtual void SetPendingStrip(int strip) { m_nPendingStrip = strip; }
    virtual void SelectStrip();
    virtual bool IsSelectMode() const { return m_bSelectMode; }
    virtual void ToggleSelectMode();
    void EnterSelectMode();
    virtual void LeaveSelectMode();
    virtual bool IsLastSectionMode() const { return m_bLastSectionMode; }
    bool IsChannelStripMode() const { return m_bChannelMode; }
    bool IsSectionMode() const { return m_bSectionMode; }
    int GetWalkMode() const { return m_nWalkMode; }
    // The walk-mode and select buttons (button on or off), as the window reports them.
    void OnWalkModeButton(int mode, bool on);
    void OnSelectButton(bool on);
    // The stop button: recall ends here and the main window's stop sequence follows.
    void OnStopButton();
    void ScheduleNextStrip();
    bool IsAdvancePending() const { return m_bAdvancePending; }

    // Starting, showing and stopping a walk.
    virtual void SetRequestPending(bool flag) { m_bRequestPending = flag; }
    bool IsRequestPending() const { return m_bRequestPending; }
    virtual void SetEndReached(bool flag) { m_bEndReached = flag; }
    bool IsEndReached() const { return m_bEndReached; }
    bool IsFinished() const { return m_bFinished; }
    virtual void SetLoopCounter(int count) { m_nLoopCounter = count; }
    int GetLoopCounter() const { return m_nLoopCounter; }
    int GetNumberOfLoops() const { return m_nLoops; }
    virtual void SetPanelMode(int mode);
    virtual void SetStatusText(std::string_view text);
    const std::string& GetStatusText() const { return m_strStatus; }
    virtual void ShowStripPanels(int strip, bool clear);
    bool IsPanelShown(int panel) const { return m_PanelShown[static_cast<std::size_t>(panel)]; }
    virtual void ResetStrips();
    virtual void StopFlash();
    void LoadStripValues(int strip);
    void UpdateDisplay(int strip);
    void UpdateLargeDisplay();

    // The prompts' choices.
    void SetAutoStart(int flag) { m_nAutoStart = flag; }
    int GetAutoStart() const { return m_nAutoStart; }
    void SetRememberChoice(int flag) { m_nRememberChoice = flag; }
    int GetRememberChoice() const { return m_nRememberChoice; }
    virtual void SetIgnoreFailures(int flag) { m_nIgnoreFailures = flag; }

    void SetDawMode(bool flag) { m_bDawMode = flag; }
    bool IsDawMode() const { return m_bDawMode; }
    // The console's channel strips (0-64); strips from it to 63 are skipped.
    virtual void SetNumberOfChannels(int count);
    int GetNumberOfChannels() const { return m_nChannels; }

    // The timers' work, called by the window when they fire.
    void OnVerifyTick();
    void OnBlankTimer();
    void OnAdvanceTimer();

    // The recall settings: reads "RecallNumberOfLoops" (written as 3 when absent) and the null
    // tolerance.
    void LoadSettings();
    std::span<const std::uint8_t, 69> GetResponses() const { return m_Response; }

protected:
    // What the window does for the walk.
    virtual void StartTimer(UINT_PTR /*id*/, UINT /*ms*/) {}
    virtual void StopTimer(UINT_PTR /*id*/) {}
    virtual void OnPanelsChanged() {}
    virtual void OnWalkButtonsChanged() {}
    virtual void OnLargeDisplayChanged() {}
    // The large display's mode: 1 blanks its next paint only.
    virtual void OnPanelMode(int /*mode*/) {}
    // The failure prompt with the 69 response bytes, the channel count and the stored-data flags.
    virtual void ShowFailurePrompt(const char* /*caption*/, const char* /*heading*/) {}
    // The main window's stop sequence (recall-mode message with 0).
    virtual void RequestStopSequence() {}

    // The large display's state.
    struct LargeDisplay {
        bool failed = false;
        bool matchBlank = false;
        bool faderShown = false;
        UINT background = 0;
        int controlIndex = 1;
        int knobType = 7;
        std::string title;
        std::array<std::int16_t, recall::kTableEntries> live{};
        std::array<std::int16_t, recall::kTableEntries> stored{};
    };
    LargeDisplay m_LargeState;

private:
    enum class EndCause { Path, Recall };
    std::uint8_t* Section(std::array<std::uint8_t, recall::kBlockBytes>& block, int strip, int section);
    const std::uint8_t* Section(const std::array<std::uint8_t, recall::kBlockBytes>& block, int strip,
                                int section) const;
    void EndOfPass(EndCause cause);
    void RequestStrip(int strip);
    void SetModeButton(int mode);
    int LiveCount(int strip) const;
    int StoredCount(int strip) const;

    CPageSink& m_ConsoleSocket;
    std::array<std::uint8_t, recall::kBlockBytes> m_Stored{};
    std::array<std::uint8_t, recall::kBlockBytes> m_Live{};
    std::array<std::uint8_t, kStrips> m_Response{};
    std::array<std::uint8_t, kStrips> m_Done{};
    std::array<std::array<std::uint8_t, kControlSlots>, kStrips> m_PassFlags{};
    std::array<std::array<std::uint8_t, kControlSlots>, kStrips> m_Checked{};
    std::array<bool, recall::kPanels> m_PanelShown{};
    int m_nCurrentStrip = 0;
    bool m_bRecallActive = false;
    int m_nCurrentControl = 0;
    int m_nMismatchStrip = 0;
    int m_nLoops = static_cast<int>(recall::kDefaultLoops);
    int m_nLoopCounter = 1;
    bool m_bChannelMode = false;
    bool m_bSectionMode = false;
    bool m_bLastSectionMode = false;
    int m_nFirstStrip = 0;
    int m_nEndStrip = kStrips;
    int m_nWalkMode = AllStrips;
    bool m_bSelectMode = false;
    int m_nSavedMode = AllStrips;
    int m_nPendingStrip = -1;
    bool m_bEndReached = false;
    bool m_bFinished = false;
    bool m_bAdvancePending = false;
    bool m_bRequestPending = false;
    int m_nChannels = 0;
    bool m_bDawMode = false;
    int m_nAutoStart = 0;
    int m_nRememberChoice = 0;
    int m_nIgnoreFailures = 0;
    std::string m_strStatus;
};

}  // namespace korvane
