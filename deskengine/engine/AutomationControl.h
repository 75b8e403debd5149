#pragma once
// The engine's side of automation with MixEngine: starting, waiting for and ending a pass, the
// master automation mode, the questions about one control (meta mode, read mode, null value), the
// per-path automation states, trims and select-trim states, what the automation tag reader
// collected from MixEngine, the per-pass automation service with the audio calibration download,
// and the options the status link sets.
//
// Everything runs on the "MainAss" thread, which never waits for MixEngine. A question goes out and
// the loop goes on; its answer is applied by the question's handler when it comes, in a later
// pass. The start of a pass (tag 1), the abort's trim question (tag 147) and the read-mode
// question of a fader move (AskReadModeAnswerLater) go on when their answer comes. The other
// questions about one control are answered by what MixEngine answered last to the same question
// about the same control (the Last...AskAgain operations), each asking again so that what is known
// follows MixEngine;
// nothing known yet is "no automation answer". An answer that does not come by its deadline
// (kQuestionDeadlineMs, a pass start kRunStartDeadlineMs) is "no automation answer" (255, or 0
// for a null value), logged, and for kQuietAfterMissMs further questions are answered the same way
// at once without asking, so a MixEngine that stopped answering costs one deadline, not one per
// path.
// The calibration download is paced by the suite clock (one panel message every 50 ms, a pass
// at a time), so it never holds the loop.
//
// With the engine's automation tag reader (CAutomationTagReader) it is a declared pair: the reader
// applies MixEngine's frames to it, and its questions are asked through the reader (Host's
// AskMixEngine), which the parts owner makes before it and gives a reference to it.
// It is the engine's MixEngine outlet (CMixEngineOutlet): the automation keys, fader values and
// gangs send their tags and ask their questions through it. What it uses of the rest of the
// engine, the key modes, gangs and path-link suspend among it, goes through Host, which the engine
// implements over those parts.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "deskengine/engine/AutomationState.h"
#include "deskengine/engine/MixEngineOutlet.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/links/ReplayTagReader.h"

namespace korvane {

struct MixSetupRecord;

class CAutomationControl final : public CMixEngineOutlet {
public:
    using Reply = CReplayTagReader::Fields;

    // How long a question waits for its answer, and the start of a pass for MixEngine's "done".
    static constexpr std::uint64_t kQuestionDeadlineMs = 1000;
    static constexpr std::uint64_t kRunStartDeadlineMs = 10000;
    // After a question went unanswered, questions are answered "no answer" at once this long.
    static constexpr std::uint64_t kQuietAfterMissMs = 2000;
    static constexpr std::uint8_t kNoAnswer = 255;
    static constexpr std::uint8_t kModeNone = 14;
    static constexpr int kElements = 264;
    static constexpr int kRunLamp = 5;
    static constexpr int kKeyboardPanelId = 10;
    static constexpr int kKeyboardPanelType = 8;
    static constexpr std::int16_t kTrimCeiling = 800;
    // The mix-step key held in trim mode nudges the selected trims by kNudgeStep at once, then
    // again on every work pass once it has been held longer than kNudgeRepeatMs.
    static constexpr std::uint32_t kNudgeRepeatMs = 500;
    static constexpr std::int16_t kNudgeStep = 8;
    // What is kept of a MixEngine names record: strip, channel name, monitor name.
    static constexpr std::size_t kNameRecordBytes = 25;
    static constexpr int kNameStrips = 76;
    static constexpr int kStripNameChangeSet = 6;

    class Host {
    public:
        virtual ~Host() = default;
        virtual bool IsAutomationEnabled() const = 0;
        // A tag for MixEngine (dropped without a link).
        virtual void SendTag(const ByteArray& message) = 0;
        // Sends a question to MixEngine and hands each whole tag that comes for it to the handler
        // (CReplayTagReader::Answer: true once answered), or nullptr when no answer came by the
        // deadline (suite clock) or there is no link; lastTag ends MixEngine's answer. Never waits.
        virtual void AskMixEngine(const ByteArray& question, std::uint8_t lastTag, std::uint64_t deadline,
                                  CReplayTagReader::Answer answer) = 0;
        virtual MixSetupRecord& MixSetup() = 0;
        virtual int ChannelCount() const = 0;
        virtual bool IsPanelPresent(int panelId, int panelType) const = 0;
        virtual void MarkChanged(int changeSet, int path) = 0;
        // The path's change sets, for its select-trim display.
        void MarkPathChanged(int path) {
            MarkChanged(ChangeKind::MdacSection0, path);
            MarkChanged(ChangeKind::MdacSection1, path);
        }
        virtual void SendPanelLed(int panelId, int panelType, int lamp, int state) = 0;
        virtual void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) = 0;
        virtual void SendAudioCal(int panelId, int panelType, int kind, int mask, std::span<const std::uint8_t> data) = 0;
        // A message to the console would hold the loop now: the calibration download waits.
        virtual bool IsConsoleSaturated() const = 0;
        virtual void SendToScreen(std::span<const std::uint8_t> bytes) = 0;
        virtual void PostFrontPanel(std::int32_t code, std::int32_t value) = 0;
        // Shown by the front panel's thread; never waits for the operator.
        virtual void ShowMessageBox(std::string_view text) = 0;
        virtual void Pause(std::uint32_t milliseconds) = 0;

        // The console input's touch state.
        virtual bool IsFaderTouched(int path, int kind) const = 0;
        virtual bool IsTouchLatched(int path, int kind) const = 0;
        virtual bool IsCutHeld(int path, int kind) const = 0;
        // The buttons 0-32 the path's strip holds down.
        virtual std::vector<int> HeldButtons(int path) const = 0;
        virtual void ClearPathTouch(int path) = 0;
        virtual void SetKnobTouchEnabled() = 0;
        virtual std::uint8_t KeyboardLamp(int lamp) const = 0;
        virtual void SetKeyboardLamp(int lamp, std::uint8_t state) = 0;
        virtual void SetLampFlash(int lamp, bool on) = 0;
        virtual bool IsRecordToEndShift() const = 0;
        virtual void ClearRecordToEnd() = 0;
        virtual void SetAutomationLock(bool on) = 0;
        virtual void SendDeskMode() = 0;
        virtual void SetMdacRefreshAll() = 0;
        virtual bool IsDirectFaderMdac() const = 0;
        // A plug-in channel learns its new name.
        virtual void NamePluginChannel(int strip) = 0;
        // The deferred save of a changed mix setup (held while a pass runs or by save-now).
        virtual void ServiceDeferredSave() = 0;

        // Key modes, trim mode and desk changes.
        virtual void SetKeyMode(int kind, int flag) = 0;
        virtual void SendKeyModeBits() = 0;
        virtual bool ModeBitsToggle() const = 0;
        virtual void SetModeBitsToggle(bool on) = 0;
        virtual void RefreshAutoMasterLamps() = 0;
        virtual void OnDeskChange(int code) = 0;
        virtual void OnAutomationRunKey(bool pressed) = 0;
        virtual void SetOtherKeyMode(int mode) = 0;

        // Gangs and path-link table A.
        virtual bool IsGangStoreSuspended() const = 0;
        virtual bool IsLinkTableASuspended() const = 0;
        virtual void SetLinkTableASuspended(bool on) = 0;
        virtual void RefreshGang(int element) = 0;
        virtual void SendGangMaps(int request) = 0;
        virtual void ClearGangs(std::span<const std::int16_t> leaders) = 0;
        virtual void CoalesceGang(int leader, std::array<std::uint8_t, 3> flags) = 0;
        virtual void SendGangMap(int gang) = 0;

        // The timecode object's option words (0 first, 1 second) and locked mode (the mode word
        // it then holds).
        virtual void SetTimecodeOption(int which, int value) = 0;
        virtual std::int32_t SetTimecodeLockedMode(int value) = 0;
    };

    CAutomationControl(Host& host, AutomationState& state);

    // Per path and kind (bytes).
    using PathTable = std::array<std::array<std::uint8_t, 2>, AutomationState::kPaths>;

    // --- runs and questions -------------------------------------------------------------
    void SetAllPathModes(std::uint8_t mode, bool shift, bool force);
    // CMixEngineOutlet: the tags and the questions about one control. The questions are answered
    // by what MixEngine answered last (kNoAnswer, 0 for a null value, while none is known), each
    // asking again; the read mode asked for later is handed its answer when it comes (kNoAnswer
    // when it does not, or at once without automation).
    void SendTag(const ByteArray& message) override { m_Host.SendTag(message); }
    void AskReadModeAnswerLater(int path, int section, int subMode, std::function<void(ReadModeAnswer)> then) override;
    ReadModeAnswer LastReadModeAskAgain(int path, int section, int subMode) override;
    int LastMetaModeAskAgain(int path, int section, int parameter) override;
    int LastNullValueAskAgain(int path, int section, int parameter) override;
    // Asks MixEngine to start a pass: the pass starts when MixEngine's "done" comes; while the
    // start waits, another is not asked.
    void RunAutomation(std::int32_t start);
    bool IsStartAsked() const { return m_bStartAsked; }
    void AbortAutomationRun();
    void UpdateRunLamp();
    void SendTouchEnableFlags(bool prearmed);
    void ClearAllTouches();
    void SendMdacMode();

    // --- path states and trims ----------------------------------------------------------
    void SendPathState(int path, int kind, std::uint8_t state, bool send);
    void SetPathTrimWrite(int path, int kind, bool select);
    void SetGangTrimWrite(int path, int kind);
    void SetPathModeCode(int path, int kind, std::uint8_t code);
    void SetPathSubMode(int path, std::uint8_t code, int kind);
    void SetPathAutoMode(int path, int kind, std::uint8_t code);
    void CopyPathModes(int sourcePath, int sourceKind, int targetPath, int targetKind);
    void ReadAllAutoModes();
    void ApplyTrimOffset(std::int16_t offset, int kind);
    // The work pass's trim repeat at the tick count now: in trim mode with the mix-step key held
    // (+kNudgeStep without shift, -kNudgeStep with it), once the nudge has started or the key has
    // been held longer than kNudgeRepeatMs, and with some path selected for trim, both faders'
    // selected trims take the step and the start is spent.
    void ServiceTrimRepeat(std::uint32_t now);
    void NoteTrimTouch(int path, int kind);
    void ApplyPathTrim(int path, int kind);
    void ApplyGangTrim(int path, int kind);
    void ApplyAllTrims();
    bool CanStartTrim();
    void EnterTrimStates();
    void SendActiveTrimPaths();
    void RestoreAutoModes();
    void CoalesceTrims();
    // Applies what the tag reader collected in a frame.
    void OnAutomationMessage(CReplayTagReader& reader, std::uint8_t functionKey, bool functionKeyFlag);

    // --- the automation service and calibration -----------------------------------------
    void ServiceAutomation();
    void RefreshKeyboardLamp(int lamp);
    // The keep interval in ms for the "KeepInteval" setting (an index into the minutes 5, 10, 15,
    // 20, 25, 30, 40, 50, 60); a missing value or one outside 0-8 gives the default, 10 minutes.
    static std::uint32_t KeepIntervalMs(std::optional<int> setting);
    // The keep interval in ms that the user's "KeepInteval" setting gives now.
    static std::uint32_t ReadKeepIntervalMs();
    static constexpr std::array<std::uint32_t, 9> kKeepIntervalMinutes{5, 10, 15, 20, 25, 30, 40, 50, 60};
    static constexpr int kDefaultKeepIntervalIndex = 1;

    // --- status-link options ------------------------------------------------------------
    void SetStatusOption(std::uint8_t code, std::uint8_t value);
    void SendTag140(std::uint8_t first, std::uint8_t second);

    // Mix reset: the path tables and the flags to their start.
    void ResetPaths();
    // Desk reset: the master modes, the bit maps and the knob-switch link.
    void ResetDesk();

    // What the engine's other parts read of this part.
    // The automation state of a path's section (0 or 1); the caller keeps to the table.
    std::uint8_t PathAutoState(int path, int section) const {
        return m_PathAutoState[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)];
    }
    // Some path below the path count has a trim touch flag.
    bool AnyTrimTouched() const;
    bool IsAutoMetaHold() const { return m_bAutoMetaHold; }
    // The touch-enable flags the automation control sends MixEngine: without the prearm
    // (enable) and with it (touch).
    const std::array<std::uint8_t, 3>& EnableFlags() const { return m_EnableFlags; }
    const std::array<std::uint8_t, 3>& TouchEnableFlags() const { return m_TouchEnableFlags; }

    // State of this part (read by the tests, some of which set it). The master modes, the prearm
    // flag, the trim write code and the two switch options are the shared state's fields.
    std::array<std::int32_t, 2>& m_nMasterMode;
    std::array<std::uint8_t, 3> m_TouchEnableFlags{0, 0, 0};
    std::uint8_t& m_bPrearm;
    bool m_bJustHadPlay = false;
    bool m_bTrimRecorded = false;
    std::uint8_t& m_nTrimWriteCode;
    PathTable m_PathAutoState{};
    PathTable m_SavedAutoState{};
    PathTable m_ModeCode{};
    PathTable m_SubModeCode{};
    PathTable m_TrimTouched{};
    // Status options.
    std::uint8_t& m_bLinkKnobSwitches;
    std::uint8_t& m_bCutToggleMode;
    std::array<std::uint32_t, 5> m_AutoBitsA{};
    std::array<std::uint32_t, 5> m_AutoBitsB{};
    std::uint64_t m_nUnanswered = 0;  // questions that went without an answer
    // The calibration download waiting to go to the panels, one message every kCalSpacingMs.
    struct CalMessage {
        int panelId;
        int panelType;
        int kind;
        int mask;
        std::vector<std::uint8_t> data;
    };
    static constexpr std::uint64_t kCalSpacingMs = 50;
    std::vector<CalMessage> m_CalQueue;
    // When the next calibration message is due, ~0 when none waits: the idle main loop sleeps
    // until then.
    std::uint64_t NextCalibrationDue() const { return m_CalQueue.empty() ? ~std::uint64_t{0} : m_qwNextCalSend; }

private:
    // The question goes out; then is given the answer, or nullptr when none came in time (or at
    // once without automation, or while questions are answered "no answer" after a miss).
    void Ask(const ByteArray& question, std::uint8_t answer, std::function<void(const Reply*)> then);
    using KnownKey = std::array<int, 4>;  // question tag, path, section, parameter
    // What is known of the answer to the question, asking it again; nullptr while nothing is.
    const Reply* Known(RecordTag question, std::uint8_t answer, std::int16_t path, std::uint8_t section,
                       std::uint8_t parameter);
    // The last read mode known with its second byte (left as it is while none is known).
    std::uint8_t KnownPathMode(std::int16_t path, std::uint8_t section, std::uint8_t parameter, std::uint8_t& second);
    bool OnRunStartReply(const Reply* reply);
    void FinishAbort(bool trimRecorded);
    void Tag4(int path, int kind, int subMode, int code);
    void SendTouchEnable(bool touchFlags);
    bool ValidPath(int path) const;
    bool LeadsGang(int element) const;
    int GangLeaderOf(int element) const;
    int NextInRingA(int element) const;
    std::int16_t& MixValue(int path, int kind, int parameter);
    void ApplyNames(std::span<const std::uint8_t> data, bool single);

    Host& m_Host;
    AutomationState& m_State;
    std::array<std::uint8_t, 3> m_EnableFlags{1, 1, 1};
    bool m_bAutoMetaHold = false;
    std::uint64_t m_qwQuietUntil = 0;
    std::map<KnownKey, Reply> m_Known;
    std::set<KnownKey> m_Asking;  // asked and not yet answered
    bool m_bStartAsked = false;
    bool m_bAbortAsked = false;
    std::uint64_t m_qwNextCalSend = 0;
    void QueueCalibration();
    void ServiceCalibration();
};

// Meta mode answers 1-4 as mode codes (7, 8, 9, 10; anything else 14).
std::uint8_t MetaModeCode(std::uint8_t meta);
// The sub-mode code of a meta mode (1: 7, 2: 8, 3: 9, else 14).
std::uint8_t MetaSubModeCode(std::uint8_t meta);

}  // namespace korvane
