#pragma once
// The console settings page's behaviour (base of CLSConsoleSettingsWindow): the engine's 44-byte
// settings record (8T-to-monitor routing, down-mix and speaker options, four speaker sets of
// trims, 8T solo linking, power-up mode, oscillator, "Set By Store"), the settings kept in the
// registry and announced to the engine by events (talkback, monitor-level lock, D-line, channel
// FNC use, console type, 8T groups), the level calibration table, and the four utility dialogs.
//
// Everything the operator does arrives here as an area of the surface (SettingsArea) or a
// control's new position; everything the engine sends arrives through the setters below. The
// screen class shows the state through the protected hooks, which do nothing here.
//
// A full settings record from the engine replaces the bound copy and shows it: the speaker set
// on show stays, and nothing of the record goes back to the engine (only the registry switches
// are announced again). Items, sections and entries outside their ranges are refused.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class C2TMixerWnd;
class CConverterConfiguratorTarget;

// One clickable area of the settings surface: what it stands for and its index within that.
struct SettingsArea {
    enum Kind : int {
        MonitorCell,    // "8T To Mon:" row index / 6, output index % 6
        Flag,           // flags 0-7, 10-17
        SpeakerSet,     // "Speaker Trims:" 0-3
        Selector,       // selectors 0-2 and 7
        PowerUp,        // "Power Up" option 0-3
        AutoTalkback,
        LatchTalkback,
        TalkbackOutput,
        LockMonitor,
        DLine,
        FncBravik,
        FncQ290,
        GroupsEnable,
        GroupsSuspend,
        ConsoleKorvane,
        ConsoleBlack,
        CalSection,     // "Calibrate" section 0-7
        CalEntry,       // "Calibrate" entry button 0-7 of the shown page
    };
    Kind kind = Flag;
    int index = 0;
    bool operator==(const SettingsArea&) const = default;
};

class CConsoleSettingsWnd : public CScreenPage {
public:
    static constexpr UINT kPageId = 1043;
    static constexpr int kSpeakerSets = 4, kSpeakers = 6, kLevels = 24, kRows = 8, kSelectors = 8;
    static constexpr int kFlags = SettingsMessage::kFlagCount;
    static constexpr int kSections = 8, kEntriesPerPage = 8, kEntries = 64;
    static constexpr std::array<int, kSections> kSectionCounts{64, 64, 8, 2, 8, 6, 6, 4};
    static constexpr std::uint8_t kCalibrationZero = 100;
    static constexpr int kPowerUpSelector = 4, kSetByStoreSelector = 7;
    static constexpr int kOscWithSlateFlag = 16, kOscTo2TFlag = 17;
    static constexpr int kTrimLower = -100, kTrimUpper = 100;
    static constexpr int kCalibrationLower = -99, kCalibrationUpper = 99;
    static constexpr int kDelayLower = 0, kDelayUpper = 20;
    static constexpr int kFirstFaderLower = 1, kFirstFaderUpper = 49, kFirstFaderDefault = 9;
    enum Talkback : std::uint8_t { NoTalkback = 0, AutoTalkbackMode = 1, LatchTalkbackMode = 2 };
    // The events the page sends.
    enum Event : std::int32_t {
        TalkbackEvent = 6,
        LockMonitorEvent = 10,
        DLineEvent = 14,
        TalkbackOutputEvent = 17,
        FncEvent = 25,
        ExternalTalkbackEvent = 39,
        GroupsEvent = 40,
        ServicesEvent = 43,
        AutomationEvent = 44,
    };
    // HKCU SuiteRegistryKey values.
    static constexpr std::string_view kTalkbackValue = "AutoTB_Settings", kFncValue = "FNCControl_Settings",
                                      kConsoleTypeValue = "ConsoleType_Settings", kLockMonitorValue = "LockCRM_Settings",
                                      kTalkbackOutputValue = "TBEnable_Settings", kDLineValue = "DLine_Settings",
                                      kGroupsEnableValue = "8TGroupsEnable_Settings",
                                      kGroupsSuspendValue = "8TGroupsSuspend_Settings", kDelayValue = "AutoTBDelay",
                                      kFirstFaderValue = "KorvaneBlack_FirstDAWFader";
    // HKLM: the speaker set on show.
    static constexpr std::string_view kMonitorSettingsKey = "Software\\Zet Velk\\Korvane\\MonitorSettings";
    static constexpr std::string_view kSpeakerSetValue = "LSSelTrim";
    // Notices and questions.
    static constexpr UINT kNoticeIcon = 946, kQuestionIcon = 948;
    static constexpr const char* kDawModeText = "Operation not allowed in DAW Mode!";
    static constexpr const char* kDawModeCaption = "Warning: DAW Mode Enabled";
    static constexpr const char* kMixLoadedText = "Operation not allowed whilst an Bravik Mix is loaded!";
    static constexpr const char* kMixLoadedCaption = "Warning: Bravik Mix Loaded";
    static constexpr const char* kGroupsCaption = "8T Groups";
    static constexpr const char* kGroupsText =
        "Exiting 8T Groups Mode.\r\nDo you want to move the 8T faders to match the Groups/Gangs positions or 8T audio "
        "positions?";
    static constexpr const char* kGroupsCheckText = "Clear all Gangs and Links";
    static constexpr const char* kRestartCaption = "Restart software to apply changes";
    static constexpr const char* kKorvaneText =
        "Changes will only take effect after a software restart. Click System > Restart Software.";
    static constexpr const char* kBlackText =
        "Please select the first Korvane Black DAW fader (below the screen). Changes will only take effect after a "
        "software restart. Click System > Restart Software.";
    static constexpr const char* kRestartQuestion = "Changes will only take effect after a software restart. Restart Now?";
    static constexpr const char* kRestartQuestionCaption = "Restart Software?";

    // The registry-backed switches and what the engine told about them.
    struct Switches {
        std::uint8_t talkback = 0, fnc = 0, consoleType = 0, lockMonitor = 0, talkbackOutput = 0, dline = 0;
        std::uint8_t dlineAvailable = 0, groupsEnable = 0, groupsSuspend = 0;
    };
    // The Console Services dialog's results: a restart needed, fader banking disabled.
    struct ServicesResult {
        int restartNeeded = 0;
        int banking = 0;
    };
    // The utility dialogs, run modally over the page. The automation dialog answers whether the
    // software must restart.
    using ServicesDialog = std::function<ServicesResult(CWnd* parent)>;
    using AutomationDialog = std::function<int(CWnd* parent)>;
    using TalkbackDialog = std::function<void(CWnd* parent)>;
    // The main dialog's exit sequence (1 restarts the software).
    using ExitHook = std::function<void(int mode)>;

    // What the page works with, all made before it: the console link, the monitor-select link
    // (port 5503), the converter configurator its Converters button opens and the 2-track page
    // the oscillator flag reaches (none: that part does nothing), the utility dialogs and the
    // main dialog's exit.
    struct Collaborators {
        CPageSink& console;
        CPageSink& monitor;
        CConverterConfiguratorTarget* configurator = nullptr;
        C2TMixerWnd* twoTrack = nullptr;
        ServicesDialog services = {};
        AutomationDialog automation = {};
        TalkbackDialog talkback = {};
        ExitHook exit = {};
    };

    explicit CConsoleSettingsWnd(Collaborators collaborators);
    ~CConsoleSettingsWnd() override;
    CConsoleSettingsWnd(const CConsoleSettingsWnd&) = delete;
    CConsoleSettingsWnd& operator=(const CConsoleSettingsWnd&) = delete;

    // A record of the caller's to edit in place, bound before Create; without one the page makes
    // and owns its default record.
    void BindSettingsRecord(SettingsMessage* record) { m_pRecord = record; }

    // Event 1 (byte 0): the Bravik automation is in use; the 8T groups work only then.
    virtual void SetDawMode(int flag);
    // Event 16 (byte 0): DAW mode.
    virtual void SetOption16(int value);

    // A type-1 record, or one item of it (type 8).
    virtual void SetSettingsRecord(const SettingsMessage& record);
    virtual void SetBitFlag(int bit, bool on);
    virtual void SetLevel(int index, std::uint8_t value);
    virtual void SetSwitch(int index, std::uint8_t value);
    virtual void SetSelector(int index, std::uint8_t value);

    // A type-23 record: the calibration table.
    virtual void SetMonitorRecord(const MonitorTableMessage& record);
    // The speaker set to show (type 13 on port 5503); nothing when it is shown already.
    virtual void SetMonitorSelection(int entry);

    // Events 14 (D-line available), 40 (enable, suspend) and 42 (mix-loaded lock; also event 1).
    virtual void SetDLine(bool on);
    virtual void Set8TGroups(std::span<const std::uint8_t, 2> groups);
    virtual void SetLockedMode(bool on);

    // What the operator does: an area clicked (left or right button), a control moved.
    void OnArea(const SettingsArea& area, bool rightButton);
    void OnTrimChanged(int speaker, int position);
    // The calibration control's value field after a change (a decimal number).
    void OnCalibrationText(std::string_view text);
    void OnDelayChanged(int position);
    void OnFirstFaderChanged(int position);
    void OnServices();
    void OnConverters();
    void OnExternalTalkback();
    void OnAutomation();

    // What the surface shows and tests read.
    bool IsLit(const SettingsArea& area) const;
    const SettingsMessage* GetRecord() const { return m_pRecord; }
    const MonitorTableMessage& GetCalibrationTable() const { return m_Calibration; }
    const Switches& GetSwitches() const { return m_Switches; }
    int GetSpeakerSet() const { return m_nSpeakerSet; }
    // The set whose levels show: the selected one, or set 0 for one outside 0-3.
    int GetShownLevelsSet() const { return InSpeakerRange(m_nSpeakerSet) ? m_nSpeakerSet : 0; }
    bool IsAutomation() const { return m_bAutomation; }
    bool IsMixLoaded() const { return m_bMixLoaded; }
    bool IsDawModeSet() const { return m_bDawMode; }
    int GetCalSection() const { return m_nCalSection; }
    int GetCalPage() const { return m_nCalPage; }
    int GetCalEntry() const { return m_nCalEntry; }
    int GetCalPages() const { return m_nCalPages; }
    // The selected entry's value, 100 when it lies outside its section.
    std::uint8_t SelectedCalibrationValue() const;
    // The decimal text of a value field as an entry value: trunc(d / 0.05 + 0.5 + 100) as a byte.
    static std::uint8_t CalibrationValueOf(std::string_view text);
    // The first DAW fader of a control position: the first of its block of eight, 9 above 49.
    static int FirstFaderOf(int position);

protected:
    // Called by the screen class before it makes its controls (the default record, the speaker
    // set on show) and once its controls and surface exist (the stored controls' values).
    void PrepareCreation();
    void FinishCreation();
    // The screen's side; nothing happens here.
    virtual bool HasSurface() const { return false; }
    virtual void ShowTrim(int /*speaker*/, int /*position*/) {}
    virtual void EnableTrim(int /*speaker*/, bool /*enable*/) {}
    virtual void ShowCalibrationValue(int /*position*/) {}
    virtual void ShowDelay(int /*position*/) {}
    virtual void ShowFirstFader(int /*position*/) {}
    virtual void ShowGroupsBox(bool /*automation*/) {}
    virtual void ShowSuspendCover(bool /*shown*/) {}
    virtual void RedrawArea(const SettingsArea& /*area*/) {}
    virtual void RedrawSurface() {}
    virtual CWnd* DialogParent() { return nullptr; }

    static bool InSpeakerRange(int set) { return set >= 0 && set < kSpeakerSets; }
    bool IsCalibrationEntryValid(int section, int index) const;

    CPageSink& m_ConsoleSocket;
    CPageSink& m_MonitorSocket;
    C2TMixerWnd* m_pTwoTrack;
    CConverterConfiguratorTarget* m_pConfigurator;
    bool m_bCreated = false;

private:
    void SelectSpeakerSet(int set, bool report);
    void LoadSpeakerSet(bool report);
    void ReportTrim(int speaker, int position);
    void SendItem(SettingsItemMessage::Kind kind, int index, std::int32_t value);
    void SendEvent(std::int32_t code);
    void SendEvent(const EventMessage& message);
    void Notice(const char* text, const char* caption);
    void ReannounceSwitches();
    void OnCalibrationSection(int section);
    void OnCalibrationEntry(int entry, bool rightButton);
    void SelectCalibrationEntry(int entry);
    void SetCalibrationEntry(std::uint8_t value);
    void OnGroupsEnable();
    void OnGroupsSuspend();
    void WriteGroups();
    void OnConsoleType(int type);
    void WriteBlackFaders(int firstFader);
    void ReadCalibrationPages();

    SettingsMessage* m_pRecord = nullptr;
    std::unique_ptr<SettingsMessage> m_pOwnRecord;
    MonitorTableMessage m_Calibration;
    Switches m_Switches;
    int m_nSpeakerSet = 0;
    bool m_bAutomation = false;
    bool m_bMixLoaded = false;
    bool m_bDawMode = false;
    int m_nCalSection = 0;
    int m_nCalPage = 0;
    int m_nCalEntry = 0;
    int m_nCalPages = 1;
    ServicesDialog m_fnServices;
    AutomationDialog m_fnAutomation;
    TalkbackDialog m_fnTalkback;
    ExitHook m_fnExit;
};

}  // namespace korvane
