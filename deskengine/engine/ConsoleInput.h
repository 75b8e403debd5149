#pragma once
// The engine's handling of what the operator does on the console's surface: every switch (one
// CC_BUTTON message each), every fader move (CC_FADER), the panels' init states after power-up,
// the console-wide master switches, the 8T groups and the desk mode, and the strip queries the
// rest of the engine asks all the time (DAW strip, knob touch, fader section, swap).
//
// Switches reach their action by panel type and button number through one table per panel
// type. Actions that belong to the engine's other parts (solo, mute, select, touch, gang, DAW
// keys, section keys, automation master keys, the plug-in link) go through ConsoleInputActions,
// which the engine implements (CEngineInputActions). The input's state is its own: the other
// parts read it and change it through the named operations below; the desk reset asks for
// ResetForDesk.
//
// Every index taken from a message is checked before use: paths at or above 76, buttons beyond
// their held set, fader positions beyond the message's bytes, init-state paths above 64 and
// Rev/Aux or large-panel paths beyond the 76-path tables are dropped or skipped.
//
// Runs on the "MainAss" thread; other threads call in only under the engine lock.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/wire/ByteArray.h"
#include "deskengine/base/ChannelBits.h"
#include "deskengine/engine/ConsoleInputActions.h"
#include "deskengine/engine/ConsoleMessageHandlers.h"

namespace korvane {

class CConsoleCommands;
class CConsolePanelMap;
class CGenericCommunicationsDevice;
class CSnapshotStore;
class CGenericReplies;
class CMdacData;
class ConsoleMessage;
struct DawState;
struct MdacEngineState;
struct MixSetupRecord;

class CConsoleInput : public ConsoleMessageHandlers {
public:
    static constexpr int kPathCount = 76;
    static constexpr int kAutomationPaths = 132;
    static constexpr int kPathButtonBits = 33;
    static constexpr int kMonitorButtonBits = 124;
    static constexpr int kKeyboardButtonBits = 38;
    static constexpr int kInitStatePaths = 65;  // 0-64
    static constexpr int kInitStateBytes = 12;
    // Deadlines are times on the 64-bit suite clock (platform::uptimeMs), passed once the clock is
    // beyond them; kNone is no deadline.
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    // A deadline due in the next pass, whatever the clock reads.
    static constexpr std::uint64_t kAtOnce = 0;
    static constexpr int kGlobalDawChannel = 254;
    // The master strip in the plug-in host's channel map.
    static constexpr int kPluginMasterStrip = 64;
    static constexpr std::uint32_t kAutoTalkbackMs = 5000;
    static constexpr std::uint32_t k8TGroupsDelayMs = 100;
    static constexpr std::uint32_t kRecordToEndLampMs = 2000;
    static constexpr std::uint32_t kLampFlashMs = 750;
    static constexpr std::uint32_t k8TSelectHoldMs = 1000;
    static constexpr int kKeyboardLamps = 13;

    // Where the handlers' results go. toScreen takes one DeskMessage; toMixEngine one encoded
    // tag message. Either may be empty (nothing is sent).
    struct Links {
        CGenericCommunicationsDevice* toConsole = nullptr;
        CConsolePanelMap* panelMap = nullptr;
        MixSetupRecord* mixSetup = nullptr;
        // Where the changes the panels must be sent are marked; none: nothing is marked.
        CMdacData* mdacData = nullptr;
        std::function<void(std::span<const std::uint8_t>)> toScreen;
        std::function<void(const ByteArray&)> toMixEngine;
        // Whether a path lies in one of the DAW bridge's used MIDI buckets; none: no path does.
        std::function<bool(int)> isDawBucketPath;
        // A DAW strip's fader switch to the DAW bridge link; none: nothing is selected.
        std::function<void(int, bool)> applyDawFader;
        // The DAW strip records the DAW bridge link fills; a DAW strip's fader move stores its
        // level there. None: nothing is stored.
        DawState* dawState = nullptr;
        // The refresh's own bytes: a strip's swap sets its monitor-path flag and its bank's
        // routing-byte selection bit there. None: the refresh shows no swap.
        MdacEngineState* mdacState = nullptr;
        // The parts the console's commands, snapshot and generic-reply messages go to, made
        // after the input (the engine's parts owner gives its members, which the input reaches
        // only once it has made them all); null: the message goes nowhere.
        CConsoleCommands* commands = nullptr;
        CSnapshotStore* snapshotStore = nullptr;
        CGenericReplies* genericReplies = nullptr;
    };

    // actions: what the input asks of the engine's other parts; it outlives the input.
    CConsoleInput(Links links, ConsoleInputActions& actions);
    ~CConsoleInput() override = default;
    CConsoleInput(const CConsoleInput&) = delete;
    CConsoleInput& operator=(const CConsoleInput&) = delete;

    // --- messages from the console ---
    void OnConsoleButton(const ConsoleMessage& message) override;
    void OnFaderMessage(const ConsoleMessage& message) override;
    // positions: the packed 16-bit positions as they stand in the message; a set bit of the mask
    // without its two bytes ends the walk.
    void OnFaderIn(int panelId, int panelType, std::uint8_t mask, std::span<const std::uint8_t> positions);
    void OnInitStates(const ConsoleMessage& message) override;
    // The commands message goes to the commands part.
    void OnCommandsMessage(const ConsoleMessage& message) override;
    void SendFireWireStatus(std::span<const std::uint8_t> record) override { SendToScreen(record); }
    bool IsFireWireDebug() const override { return m_bFireWireDebug; }
    // The master switch set from the commands message or the front panel.
    void SendButtonStates(const ConsoleMessage& message);
    void ButtonFaderSwap(int path, bool force);

    // --- 8T groups and desk mode ---
    void Set8TGroups(std::uint8_t enable, std::uint8_t suspend, std::uint8_t flags, std::uint8_t value);
    void Send8TGroups(bool withLevels);
    void Apply8TGroups(bool sendMeters);
    void SendDeskMode();

    // --- strip queries ---
    bool IsDawFader(int path) const;
    bool IsDawChannel(int path) const;
    bool IsKnobTouchPath(int path) const;
    bool IsPathInDawMode(int path) const;
    int GetFaderSection(int path, int panelType) const;
    int GetTrimSum(int path) const;
    void ClearPathTouch(int path);
    // The buttons (0-32) held on a path's strip, in order; none for a path beyond the strips.
    std::vector<int> HeldButtons(int path) const;
    // The automation run key pressed or let go, as the console's own key is.
    void PressRunKey(bool pressed) { m_Actions.OnAutomationRunKey(pressed); }
    // The fader law of a panel's fader (Faders 16, masters 17/18, Channel/BP 6/8).
    int FaderLawFor(int panelId, int panelType, int fader) const;

    // Held switches; false for a set or bit that does not exist.
    bool IsPathButtonHeld(int path, int button) const;
    bool IsMonitorButtonHeld(int button) const;
    bool IsKeyboardButtonHeld(int button) const;
    // The last init states of a path 0-64, or an empty span.
    std::span<const std::uint8_t> GetInitStates(int path) const;
    bool IsInitReceived(int path) const;

    // The DAW knobs go to the DAW keys.
    void OnDawKnob(const ConsoleMessage& message) override { m_Actions.OnDawKnob(message); }
    // What the input asks of the engine's other parts.
    ConsoleInputActions& Actions() const { return m_Actions; }
    // One record to DeskScreen.
    void SendToScreen(std::span<const std::uint8_t> bytes);
    // Snapshot data and single recalls go to the snapshot store.
    void OnSnapshotData(const ConsoleMessage& message) override;
    void OnSingleRecall(const ConsoleMessage& message) override;
    // Generic-command replies go to the engine's replies part.
    void OnGenericCommandReply(const ConsoleMessage& message) override;

    // The engine timers' share of this part, in their order: the 8T groups' delay, talkback's
    // switch-off and delayed key, the record-to-end lamp, the keyboard lamps' flashing and the
    // held 8T select key. now is the suite clock's uptime.
    void ServiceTimers(std::uint64_t now);
    // When ServiceTimers next has something to do (kAtOnce: at once), kNone when nothing is set;
    // the idle main loop sleeps until then.
    std::uint64_t NextTimerDue() const;

    // --- state operations ---
    bool IsAutomationLink() const { return m_bAutomationLink; }
    void SetAutomationLink(bool on) { m_bAutomationLink = on; }
    void SetFireWireDebug(bool on) { m_bFireWireDebug = on; }
    void SetAutomationLock(bool on) { m_bAutomationLock = on; }
    void SetDeskModeEnabled(bool on) { m_bDeskModeEnabled = on; }
    // DeskScreen's recall page holds a strip in recall: the desk mode shows it.
    void SetRecallMode(bool on) { m_bRecallMode = on; }
    // MixEngine holds a mix (its filing state): the desk mode and the knob touches follow it.
    void SetAutomationFiling(bool on) { m_bAutomationFiling = on; }
    void EnableKnobTouch() { m_bKnobTouchEnabled = true; }
    // The desk's kind from the settings: the console type, the first DAW fader (0-based) and the DAW.
    void SetDeskKind(std::int32_t consoleType, std::int32_t firstDawFader, std::int32_t dawType) {
        m_nConsoleType = consoleType;
        m_nFirstDawFader = firstDawFader;
        m_nDawType = dawType;
    }
    // The DAW mode (kind 0) or the N DAW mode (kind 1).
    void SetDawModeFlag(int kind, std::uint8_t value) {
        if (kind == 1)
            m_bNDawMode = value;
        else
            m_bDawMode = value;
    }
    void ClearNDawLatch() { m_bNDawLatch = false; }
    void SetDawKeyLamps(std::uint8_t lamps) { m_DawKeyLamps = lamps; }
    void SetTalkbackOn(bool on) { m_bTalkbackOn = on; }
    // Talkback off and its switch-off time forgotten; withDelayedKey: the delayed key's too.
    void StopAutoTalkback(bool withDelayedKey) {
        m_dwAutoTBTimer = kNone;
        if (withDelayedKey) m_dwAutoTBDelayTime = kNone;
        m_bTalkbackOn = false;
    }
    // A keyboard lamp's state and flashing (lamp 0-12).
    void SetKeyboardLampState(int lamp, std::uint8_t state) { m_KeyboardLamps[static_cast<std::size_t>(lamp)] = state; }
    void SetLampFlash(int lamp, std::int32_t flag) { m_LampFlash[static_cast<std::size_t>(lamp)] = flag; }
    void ClearRecordToEnd() {
        m_bRecordToEndShift = false;
    }
    // A path's fader touch (kind 0 the large fader, 1 the small) and its fader swap.
    void SetFaderTouched(int path, int kind, bool touched) {
        m_FaderTouched[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] = touched ? 1 : 0;
    }
    // A path's touch latch of a section.
    void SetTouchLatched(int path, int section, bool latched) {
        m_TouchLatched[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)] = latched ? 1 : 0;
    }
    void SetFaderSwap(int path, bool on) { m_FaderSwap[static_cast<std::size_t>(path)] = on ? 1 : 0; }
    // Every path's fader and touch swaps, touches and latches cleared.
    void ClearSwapsAndTouches();
    void ClearDawFaderTime(int path) { m_dwDawFaderTime[static_cast<std::size_t>(path)] = 0; }
    void SetMasterFunctionBit(int bit, bool on) { m_MasterFunctionBits.SetBit(bit, on); }
    void SetMasterFaderLaw(bool on) { m_bMasterFaderLaw = on; }
    // Whether channel strip 0-95's small fader uses law 8.
    void SetSmallFaderLaw(int channel, bool law8) {
        auto& bits = m_SmallFaderLaw[static_cast<std::size_t>(channel / 8)];
        const auto bit = static_cast<std::uint8_t>(1u << (channel % 8));
        bits = static_cast<std::uint8_t>(law8 ? bits | bit : bits & ~bit);
    }
    // The select keys: the held select strip, the held local select strip, the local select's
    // toggle and the held 8T select key (pressed at now; released: path -1).
    void SetSelHeldPath(std::int32_t path) { m_nSelHeldPath = path; }
    void SetLocalSelPath(std::int32_t path) { m_nLocalSelPath = path; }
    void SetToggledLocalSel(bool on) { m_bToggledLocalSel = on; }
    void Hold8TSelect(std::int32_t path, std::uint64_t now) {
        m_n8TSelHeldPath = path;
        m_qw8TSelPressTime = now;
    }
    void Release8TSelect() { m_n8TSelHeldPath = -1; }
    // A handler changed the mix setup; TakeMixChanged answers once whether one did.
    void MarkMixChanged() { m_bMixChanged = true; }
    bool TakeMixChanged() {
        const bool changed = m_bMixChanged;
        m_bMixChanged = false;
        return changed;
    }
    // The console input's share of the desk reset (now: the suite clock's uptime).
    void ResetForDesk(std::uint64_t now);

    // --- state queries ---
    // The desk's kind (see SetDeskKind).
    std::int32_t ConsoleType() const { return m_nConsoleType; }
    // The automation shift key is held (the select buttons then show whole gang and link maps).
    bool IsShiftPressed() const { return m_bShiftPressed; }
    std::int32_t FirstDawFader() const { return m_nFirstDawFader; }
    std::int32_t DawType() const { return m_nDawType; }
    // The DAW mode and the N DAW mode as they were set (0: off).
    std::uint8_t DawMode() const { return m_bDawMode; }
    std::uint8_t NDawMode() const { return m_bNDawMode; }
    bool IsNDawLatch() const { return m_bNDawLatch; }
    // The DAW's key lamp bits last reported (see SetDawKeyLamps).
    std::uint8_t DawKeyLamps() const { return m_DawKeyLamps; }
    bool IsAutomationFiling() const { return m_bAutomationFiling; }
    // The automation shift key is held.
    bool IsAutoShift() const { return m_bAutoShift; }
    bool IsTalkbackOn() const { return m_bTalkbackOn; }
    // The last record to end was the shifted one.
    bool IsRecordToEndShift() const { return m_bRecordToEndShift; }
    // A keyboard lamp's state (lamp 0-12).
    std::uint8_t KeyboardLampState(int lamp) const { return m_KeyboardLamps[static_cast<std::size_t>(lamp)]; }
    // The flashing lamps' state: lit in the odd steps.
    bool IsFlashPhaseOn() const { return m_bFlashPhase; }
    // When the 8T groups are applied, talkback goes off, the delayed talkback key is sent and
    // lamp 10 goes out (kNone: not set; kAtOnce: in the next pass).
    std::uint64_t EightTrackGroupsDue() const { return m_dw8TGroupsTimer; }
    std::uint64_t AutoTalkbackOffDue() const { return m_dwAutoTBTimer; }
    std::uint64_t TalkbackKeyDue() const { return m_dwAutoTBDelayTime; }
    std::uint64_t RecordToEndDue() const { return m_qwRecordToEndDue; }
    // The select keys (see SetSelHeldPath and Hold8TSelect); -1: none held.
    std::int32_t SelHeldPath() const { return m_nSelHeldPath; }
    std::int32_t LocalSelPath() const { return m_nLocalSelPath; }
    bool IsToggledLocalSel() const { return m_bToggledLocalSel; }
    std::int32_t Held8TSelectPath() const { return m_n8TSelHeldPath; }
    // A path's swaps, touches (kind 0 the large fader, 1 the small) and latches, for a path
    // 0-131 (swaps) or 0-75 (touches and latches).
    bool IsFaderSwap(int path) const { return m_FaderSwap[static_cast<std::size_t>(path)] != 0; }
    bool IsTouchSwap(int path) const { return m_TouchSwap[static_cast<std::size_t>(path)] != 0; }
    bool IsFaderTouched(int path, int kind) const {
        return m_FaderTouched[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] != 0;
    }
    bool IsTouchLatched(int path, int section) const {
        return m_TouchLatched[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)] != 0;
    }
    // The tick count of a DAW strip's last fader move (path 0-75; 0: none since the last clear).
    std::uint32_t DawFaderTime(int path) const { return m_dwDawFaderTime[static_cast<std::size_t>(path)]; }
    const ChannelBits& MasterFunctionBits() const { return m_MasterFunctionBits; }
    bool MasterFaderLaw() const { return m_bMasterFaderLaw; }
    // Channel bank 0-11's small-fader law bits (see SetSmallFaderLaw).
    static constexpr int kSmallFaderLawBanks = 12;
    std::uint8_t SmallFaderLawBits(int bank) const { return m_SmallFaderLaw[static_cast<std::size_t>(bank)]; }

protected:
    void SendTag(const ByteArray& message);
    void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data);
    void SendKeyboardLamp(int lamp, int state);
    bool PanelPresent(int panelId, int panelType) const;
    int ChannelStripCount() const;

    Links m_Links;
    ConsoleInputActions& m_Actions;

public:
    // One switch as the tables see it.
    struct Press {
        const ConsoleMessage& message;
        int path;
        int button;
        bool pressed;
        int x;          // path modulo 8
        bool dawStrip;  // IsDawFader or IsDawChannel
    };
    using Action = void (*)(CConsoleInput&, const Press&);

private:
    friend struct ButtonTables;
    void OnMonitorButton(const Press& press);
    void OnKnobSwitchButton(int path, int button, bool pressed);
    void StepFourWaySelector(int path);
    void AutomaticTalkback(int key, bool pressed);
    void RecordToEnd();
    void SendStoreRequest(int action);
    // The refresh's monitor-path flag and routing-byte selection bit of a channel strip follow
    // its swap, and its solo and routing are sent again.
    void ShowSwapInRefresh(int path, bool swapped);
    // The held set a panel keeps, or null.
    ChannelBits* HeldSet(int panelType, int path);
    bool IsDawStrip(int path) const { return IsDawFader(path) || IsDawChannel(path); }
    // A DAW strip's fader level: into its DAW strip record and, as DAW code 68 + fader, to the
    // bridge port whose bucket holds the strip.
    void SendDawFader(int path, int code, int level);
    std::int16_t& MixValue(int path, int section, int parameter);
    std::int16_t MixValue(int path, int section, int parameter) const;

    std::vector<ChannelBits> m_PathButtons;
    ChannelBits m_MonitorButtons{kMonitorButtonBits};
    ChannelBits m_KeyboardButtons{kKeyboardButtonBits};
    std::array<std::array<std::uint8_t, kInitStateBytes>, kInitStatePaths> m_InitStates{};
    std::array<std::uint8_t, kInitStatePaths> m_InitReceived{};

    // --- state ---
    bool m_bAutomationLink = false;
    bool m_bFireWireDebug = false;
    std::int32_t m_nConsoleType = 0;
    std::int32_t m_nFirstDawFader = 8;
    std::int32_t m_nDawType = 0;
    bool m_bAutomationLock = false;
    bool m_bAutomationFiling = false;
    bool m_bAutoShift = false;
    bool m_bShiftPressed = false;
    bool m_bTalkbackOn = false;
    bool m_bKnobTouchEnabled = true;
    std::uint64_t m_dwAutoTBTimer = kNone;
    std::uint64_t m_dwAutoTBDelayTime = kNone;
    bool m_bAutoTBDelayFirst = false;
    std::uint8_t m_DawKeyLamps = 0;
    std::uint8_t m_bDawMode = 0;
    std::uint8_t m_bNDawMode = 0;
    bool m_bNDawLatch = false;
    std::array<std::uint8_t, kKeyboardLamps> m_KeyboardLamps{};
    // When lamp 10 (record to end) goes out; the desk reset sets kAtOnce: the first pass puts it out.
    std::uint64_t m_qwRecordToEndDue = kNone;
    // Keyboard lamp i flashes while entry i is not 0 (5 the run lamp, 8 and 9 the key modes);
    // the last flash step's time and the flashing lamps' state.
    std::array<std::int32_t, kKeyboardLamps> m_LampFlash{};
    std::uint64_t m_qwFlashTick = 0;
    bool m_bFlashPhase = false;
    // The held eight-track select key and when it was pressed (forgotten 1000 ms later).
    std::int32_t m_n8TSelHeldPath = -1;
    std::uint64_t m_qw8TSelPressTime = 0;
    bool m_bRecordToEndShift = false;
    std::int32_t m_nLocalSelPath = -1;
    std::int32_t m_nSelHeldPath = -1;
    bool m_bToggledLocalSel = false;
    std::array<std::uint8_t, kAutomationPaths> m_FaderSwap{};
    std::array<std::uint8_t, kAutomationPaths> m_TouchSwap{};
    std::array<std::array<std::uint8_t, 2>, kPathCount> m_FaderTouched{};
    std::array<std::array<std::uint8_t, 2>, kPathCount> m_TouchLatched{};
    std::array<std::uint32_t, kPathCount> m_dwDawFaderTime{};
    ChannelBits m_MasterFunctionBits{16};
    bool m_bFirstMasterApply = true;
    bool m_bMasterFaderLaw = false;
    // Per channel bank: bit k selects law 8 for fader k of the Channel/BP panel.
    std::array<std::uint8_t, kSmallFaderLawBanks> m_SmallFaderLaw{};
    // 8T groups.
    std::int32_t m_nPrevious8TGroups = 0;
    std::uint8_t m_b8TRestore = 0;
    std::int32_t m_b8TLinkReset = 0;
    std::uint64_t m_dw8TGroupsTimer = kNone;
    // Desk mode.
    bool m_bDeskModeEnabled = true;
    bool m_bRecallMode = false;
    // Set when a handler changed the mix setup; the engine's periodic save takes it.
    bool m_bMixChanged = false;
};

}  // namespace korvane
