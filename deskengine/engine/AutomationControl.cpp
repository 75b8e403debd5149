/*
 * Runs mix automation for the engine: path and master modes, the start and end of a pass, trims,
 * and the lamp, touch and calibration messages around them. Commands leave through the Host as
 * tags; questions go through Ask, and Known keeps the last answer, so decisions rest on what
 * MixEngine said last. A pass goes from RunAutomation through OnRunStartReply to ServiceAutomation
 * and ends in FinishAbort, which must use the trim touches before it clears them. EnterTrimStates
 * saves the path states that RestoreAutoModes puts back. ServiceAutomation needs repeated calls,
 * since it sends at most one calibration message each time.
 */
#include "deskengine/engine/AutomationControl.h"

#include <algorithm>
#include <cstring>

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/EventMessage.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/FrontPanelUpdate.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/base/EngineLog.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using R = RecordTag;


ByteArray Tag(RecordTag tag, std::initializer_list<TagArg> args) { return AutomationTags::encode(tag, args); }

// Answer tags on the read link.
constexpr std::uint8_t kAnswerProgress = 3;
constexpr std::uint8_t kAnswerReadMode = 6;
constexpr std::uint8_t kAnswerDone = 8;
constexpr std::uint8_t kAnswerText = 18;
constexpr std::uint8_t kAnswerMetaMode = 36;
constexpr std::uint8_t kAnswerNull = 51;
constexpr std::uint8_t kAnswerTrimRecorded = 119;

// Master modes.
constexpr std::uint8_t kPlay = 7;
constexpr std::uint8_t kRecord = 8;
constexpr std::uint8_t kRecordPlay = 9;
constexpr std::uint8_t kRecordGlide = 10;
constexpr std::uint8_t kGlide = 11;

// Which knob controls take a master mode applied with shift: [row: section 2, 3][parameter].
constexpr std::uint8_t kMastersChannel[2][9] = {{1, 1, 0, 0, 0, 0, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 0, 0, 0}};
constexpr std::uint8_t kMastersOther[2][9] = {{0, 1, 0, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 1, 0, 0, 1}};

// Held buttons of a strip as (section, parameter) touches; -1 none.
struct ButtonTouch {
    int section;
    int parameter;
};
// Several buttons share a touch, for example 16 and 21 both give section 3, parameter 3. The pair
// alone therefore cannot tell them apart, and ServiceAutomation checks the button number against
// the path before it sends the touch. A button that is not listed gives section -1 and is skipped
// there.
constexpr ButtonTouch ButtonPair(int button) {
    switch (button) {
        case 1: return {0, 2};
        case 7: return {1, 2};
        case 9: return {3, 0};
        case 10: return {2, 0};
        case 11: return {2, 7};
        case 12: return {2, 1};
        case 13: return {2, 6};
        case 14: return {3, 1};
        case 15: return {3, 2};
        case 16: return {3, 3};
        case 17: return {3, 4};
        case 18: return {3, 5};
        case 20: return {2, 8};
        case 21: return {3, 3};
        case 22: return {3, 5};
        case 23: return {3, 1};
        case 24: return {2, 1};
        case 25: return {2, 6};
        case 28: return {3, 8};
        default: return {-1, -1};
    }
}

// Calibration download: bytes per type 2-7 and where each type's area starts in the data.
constexpr int kCalCount[8] = {8, 8, 8, 2, 8, 6, 6, 4};
constexpr std::size_t kCalDataAt = 1;  // after the DeskMessage type byte
constexpr std::uint8_t kCalibrationType = 23;

// Gang and link tables number a path's two kinds in one row of elements: kind 0 of path 5 is
// element 5, kind 1 is kMonitorElementBase + 5. PathOf and KindOf undo this, so the three
// functions must change together.
int ElementOf(int path, int kind) { return kind == 0 ? path : path + MixSetupRecord::kMonitorElementBase; }
int PathOf(int element) { return element < MixSetupRecord::kMonitorElementBase ? element : element - MixSetupRecord::kMonitorElementBase; }
int KindOf(int element) { return element < MixSetupRecord::kMonitorElementBase ? 0 : 1; }

}  // namespace

// Turns the meta mode MixEngine reports into the mode code the engine sends: 1 gives 7, 2 gives 8,
// 3 gives 9 and 4 gives 10. Another number, a missing answer included, gives kModeNone.
std::uint8_t MetaModeCode(std::uint8_t meta) {
    switch (meta) {
        case 1: return kPlay;
        case 2: return kRecord;
        case 3: return kRecordPlay;
        case 4: return kRecordGlide;
        default: return CAutomationControl::kModeNone;
    }
}

// As MetaModeCode but without 4: a sub-mode has no kRecordGlide, which SetPathSubMode refuses as
// well, so a 4 becomes kModeNone here.
std::uint8_t MetaSubModeCode(std::uint8_t meta) {
    switch (meta) {
        case 1: return kPlay;
        case 2: return kRecord;
        case 3: return kRecordPlay;
        default: return CAutomationControl::kModeNone;
    }
}

CAutomationControl::CAutomationControl(Host& host, AutomationState& state)
    : m_nMasterMode(state.masterMode),
      m_bPrearm(state.prearm),
      m_nTrimWriteCode(state.trimWriteCode),
      m_bLinkKnobSwitches(state.linkKnobSwitches),
      m_bCutToggleMode(state.cutToggleMode),
      m_Host(host),
      m_State(state) {}

bool CAutomationControl::AnyTrimTouched() const {
    // The path count comes from the shared state while the tables have kPaths rows, so the smaller
    // of the two bounds the loop. The other loops over paths in this class use the same limit.
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path)
        for (const std::uint8_t touched : m_TrimTouched[static_cast<std::size_t>(path)])
            if (touched != 0) return true;
    return false;
}

// --- helpers ----------------------------------------------------------------------------------

bool CAutomationControl::ValidPath(int path) const {
    return path >= 0 && path < std::min(m_State.pathCount, AutomationState::kPaths);
}

// An element leads a gang when its own entry in its own gang row is not negative. Elements outside
// the rows lead nothing.
bool CAutomationControl::LeadsGang(int element) const {
    if (element < 0 || element >= MixSetupRecord::kGangRows) return false;
    const auto& row = m_Host.MixSetup().gangMaps[static_cast<std::size_t>(element)];
    return row[static_cast<std::size_t>(element)] >= 0;
}

// Gives the element directly above in the gang, or -1 for none. A table entry outside 0 to
// kElements - 1 also counts as none, so callers can index with the result. Loops that climb from
// leader to leader still need a step limit, since the table may hold a circle.
int CAutomationControl::GangLeaderOf(int element) const {
    if (element < 0 || element >= MixSetupRecord::kGangRows) return -1;
    const std::int32_t leader = m_Host.MixSetup().gangIndex[static_cast<std::size_t>(element)];
    return leader >= 0 && leader < kElements ? leader : -1;
}

// One step along link ring A, or -1 where the ring ends or the entry is out of range. Callers stop
// at -1, at the element they started from, or after kElements steps, because a damaged ring may
// never come back to its start.
int CAutomationControl::NextInRingA(int element) const {
    if (element < 0 || element >= kElements) return -1;
    const int next = m_Host.MixSetup().linkRingsA[static_cast<std::size_t>(element)];
    return next >= 0 && next < kElements ? next : -1;
}

// Hands out a reference, so callers change the mix record through it. Parameter 0 is the level, 1
// the trim and 3 the gang offset, as ApplyTrimOffset adds them; 4 takes a value derived from
// these. The parameter is not checked, so it must lie within the record. For a path without a
// strip the scratch is set to 0 on each call: reads give 0 and writes are lost.
std::int16_t& CAutomationControl::MixValue(int path, int kind, int parameter) {
    // Paths without a record strip (76-131) share one scratch value nobody reads.
    static thread_local std::int16_t scratch = 0;
    if (path < 0 || path >= MixSetupRecord::kStripCount || kind < 0 || kind > 1) {
        scratch = 0;
        return scratch;
    }
    return m_Host.MixSetup().mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)]
                                      [static_cast<std::size_t>(parameter)];
}

void CAutomationControl::Tag4(int path, int kind, int subMode, int code) {
    m_Host.SendTag(Tag(R::autom_single_mode, {path, kind, subMode, code}));
}

// Sends a question and calls then once, with the answer or with nullptr. With automation off, or
// in the quiet time after a miss, then runs before Ask returns. A caller must therefore set its
// "asked" flag before the call, or the flag would be set after the callback had cleared it and
// would stay set.
void CAutomationControl::Ask(const ByteArray& question, std::uint8_t answer, std::function<void(const Reply*)> then) {
    if (!m_Host.IsAutomationEnabled()) {
        then(nullptr);
        return;
    }
    // After one missed deadline, questions fail at once for kQuietAfterMissMs. Otherwise each
    // question to a silent MixEngine would wait out its own deadline.
    if (platform::uptimeMs() < m_qwQuietUntil) {
        ++m_nUnanswered;
        then(nullptr);
        return;
    }
    const int number = question.span().empty() ? -1 : static_cast<int>(question.span()[0]);
    m_Host.AskMixEngine(question, answer, platform::uptimeMs() + kQuestionDeadlineMs,
                        [this, answer, number, then = std::move(then)](const Reply* reply) {
                            if (reply == nullptr) {
                                ++m_nUnanswered;
                                m_qwQuietUntil = platform::uptimeMs() + kQuietAfterMissMs;
                                EngineEventLog().LogWarning(fmt::sprintf(
                                    "MixEngine did not answer tag %d in time (no automation answer)", number));
                                then(nullptr);
                                return true;
                            }
                            if (reply->tag != answer) {
                                // Something else MixEngine said meanwhile: read whole and passed over.
                                LogValue("Passed over while waiting for an answer: tag", reply->tag);
                                return false;
                            }
                            then(reply);
                            return true;
                        });
}

// Gives the last answer to this question without waiting, and nullptr if none has come yet. Each
// call also asks again unless the same question is still open, so a later call sees the newer
// answer. Callers work with a value that may be one round old. A missed answer leaves the older
// one in place.
const CAutomationControl::Reply* CAutomationControl::Known(RecordTag question, std::uint8_t answer, std::int16_t path,
                                                           std::uint8_t section, std::uint8_t parameter) {
    if (!m_Host.IsAutomationEnabled()) return nullptr;
    const KnownKey key{static_cast<int>(question), path, section, parameter};
    // The key goes in before the question leaves, because Ask may call back at once and erase it.
    // m_Asking thus holds no more than one open question per key, however often the value is read.
    // The lookup below comes after Ask, so an answer that arrives inside the call already counts.
    if (m_Asking.insert(key).second) {
        Ask(Tag(question, {path, section, parameter}), answer, [this, key](const Reply* reply) {
            m_Asking.erase(key);
            if (reply != nullptr) m_Known[key] = *reply;
        });
    }
    const auto known = m_Known.find(key);
    return known == m_Known.end() ? nullptr : &known->second;
}

// --- questions ---------------------------------------------------------------------------------

int CAutomationControl::LastMetaModeAskAgain(int path, int section, int parameter) {
    const Reply* reply = Known(R::autom_read_meta_mode, kAnswerMetaMode, static_cast<std::int16_t>(path),
                               static_cast<std::uint8_t>(section), static_cast<std::uint8_t>(parameter));
    // The meta mode is the second number of the reply, so a reply with fewer than two numbers
    // counts as no answer. The cast keeps the low byte.
    return reply != nullptr && reply->numbers.size() > 1 ? static_cast<std::uint8_t>(reply->numbers[1]) : kNoAnswer;
}

// Returns the read mode and puts the reply's third number into second. Without a usable answer
// second stays untouched, so each caller must set it beforehand to the value that suits its own
// test: ApplyTrimOffset starts with 0, ServiceAutomation with 0xFF.
std::uint8_t CAutomationControl::KnownPathMode(std::int16_t path, std::uint8_t section, std::uint8_t parameter,
                                               std::uint8_t& second) {
    const Reply* reply = Known(R::autom_read_mode, kAnswerReadMode, path, section, parameter);
    if (reply == nullptr || reply->numbers.size() < 3) return kNoAnswer;
    second = static_cast<std::uint8_t>(reply->numbers[2]);
    return static_cast<std::uint8_t>(reply->numbers[1]);
}

namespace {
// Without an answer the mode is "no automation answer" and nothing holds the control.
CMixEngineOutlet::ReadModeAnswer ModeAnswer(std::uint8_t mode, std::uint8_t second) {
    return {mode, mode != CAutomationControl::kNoAnswer && second != 0};
}
}  // namespace

CMixEngineOutlet::ReadModeAnswer CAutomationControl::LastReadModeAskAgain(int path, int section, int subMode) {
    std::uint8_t second = 0;
    const std::uint8_t mode = KnownPathMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                            static_cast<std::uint8_t>(subMode), second);
    return ModeAnswer(mode, second);
}

// Without an answer the null value is 0, the same as a control at its null point, so CanStartTrim
// does not refuse because of a missing reply.
int CAutomationControl::LastNullValueAskAgain(int path, int section, int parameter) {
    const Reply* reply = Known(R::autom_read_null, kAnswerNull, static_cast<std::int16_t>(path),
                               static_cast<std::uint8_t>(section), static_cast<std::uint8_t>(parameter));
    // Fields: the 4-byte address block (its length), then the null value.
    return reply != nullptr && reply->numbers.size() > 2 ? static_cast<std::int32_t>(reply->numbers[2]) : 0;
}

// Unlike LastReadModeAskAgain, this hands the caller the fresh answer when it comes rather than
// the last known one. It does not look at m_Asking, so it sends its question even while Known has
// the same one open. A full reply also renews m_Known; a short one is treated as none and not
// stored.
void CAutomationControl::AskReadModeAnswerLater(int path, int section, int subMode,
                                                std::function<void(ReadModeAnswer)> then) {
    const auto at = static_cast<std::int16_t>(path);
    const auto of = static_cast<std::uint8_t>(section);
    const auto mode = static_cast<std::uint8_t>(subMode);
    const KnownKey key{static_cast<int>(R::autom_read_mode), at, of, mode};
    Ask(Tag(R::autom_read_mode, {at, of, mode}), kAnswerReadMode,
        [this, key, then = std::move(then)](const Reply* reply) {
            if (reply == nullptr || reply->numbers.size() < 3) {
                then(ModeAnswer(kNoAnswer, 0));
                return;
            }
            m_Known[key] = *reply;
            then(ModeAnswer(static_cast<std::uint8_t>(reply->numbers[1]), static_cast<std::uint8_t>(reply->numbers[2])));
        });
}

// --- master modes -------------------------------------------------------------------------------

void CAutomationControl::SetAllPathModes(std::uint8_t mode, bool shift, bool force) {
    const auto side = static_cast<std::size_t>(shift ? 1 : 0);
    if (!shift && m_State.trimMode != 0 && mode != kGlide) return;
    if (mode != kGlide) {
        // Choosing the stored mode again switches it off: with 8 stored, another 8 becomes
        // kModeNone and a third 8 sets it again. With force the mode is set in any case, which
        // ReadAllAutoModes needs, since reading back an unchanged mode would otherwise turn it
        // off.
        if (mode != m_nMasterMode[side] || force) {
            m_nMasterMode[side] = mode;
        } else {
            if (m_nMasterMode[side] == kModeNone) return;
            mode = kModeNone;
            if (!shift && m_State.trimMode != 0) return;
            m_nMasterMode[side] = mode;
        }
    }
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    if (shift) {
        if (mode == kPlay || mode == kRecord || mode == kRecordPlay || mode == kGlide || mode == kModeNone) {
            for (int path = 0; path < paths; ++path) {
                // Row 0 of the table is section 2 and row 1 is section 3. A path below 64 gets ten
                // tags: parameters 0, 1, 6 and 7 of section 2 and 0 to 5 of section 3. A path from
                // 64 on gets six: 1 and 6 of section 2, then 1, 3, 5 and 8 of section 3.
                const auto& table = path < 64 ? kMastersChannel : kMastersOther;
                for (int row = 0; row < 2; ++row)
                    for (int parameter = 0; parameter < 9; ++parameter)
                        if (table[row][parameter] != 0) Tag4(path, 2 + row, parameter, mode);
            }
        }
    } else {
        const int channels = m_Host.ChannelCount();
        for (int path = 0; path < paths; ++path) {
            // With 48 channels, paths 0 to 47 get both sections, 48 to 63 are skipped, 64 to 72
            // get section 0 alone and later ones are skipped.
            const bool eightTrack = path >= 64 && path <= 72;
            if (path >= channels && !eightTrack) continue;
            for (int section = 0; section < 2; ++section) {
                if (section == 1 && eightTrack) continue;
                SetPathAutoMode(path, section, mode);
                // kRecordGlide leaves the sub-mode as it was, so a sub-mode set before it
                // survives. ReadAllAutoModes builds on this.
                if (mode != kRecordGlide) {
                    m_SubModeCode[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)] = mode;
                    Tag4(path, section, 2, mode);
                }
            }
        }
    }
    m_Host.RefreshAutoMasterLamps();
}

// --- runs -----------------------------------------------------------------------------------------

void CAutomationControl::RunAutomation(std::int32_t start) {
    if (!m_Host.IsAutomationEnabled()) return;
    if (m_State.autoRunning != 0) {
        LogIfTracing("Got run when running");
        return;
    }
    if (m_bStartAsked) return;
    m_State.runFrames = 0;
    m_State.runStartTick = platform::uptimeMs();
    m_State.passPhase = start % 4;
    // MixEngine prepares the pass: progress and text until its "done", which starts it.
    m_bStartAsked = true;
    m_Host.AskMixEngine(Tag(R::autom_start, {start}), kAnswerDone, platform::uptimeMs() + kRunStartDeadlineMs,
                        [this](const Reply* reply) { return OnRunStartReply(reply); });
}

// Takes each reply to the start question. It returns true to end the wait, on "done" or when the
// deadline passes, and false to go on waiting after progress, text or an unexpected tag. Both ends
// clear m_bStartAsked; without that no later pass could start.
bool CAutomationControl::OnRunStartReply(const Reply* reply) {
    if (reply == nullptr) {
        m_bStartAsked = false;
        ++m_nUnanswered;
        EngineEventLog().LogWarning("MixEngine did not confirm the start of the pass (no automation answer)");
        UpdateRunLamp();
        return true;
    }
    if (reply->tag == kAnswerDone) {
        m_bStartAsked = false;
        // "Done" may also say that the pass did not start: a 0, or no second number, leaves
        // autoRunning as it is.
        const std::uint8_t started = reply->numbers.size() > 1 ? static_cast<std::uint8_t>(reply->numbers[1]) : 0;
        if (started != 0) {
            m_State.autoStopped = 0;
            // The flag must be set before ServiceAutomation is called, as that call sends the
            // touches already held when the pass starts. Without it a fader held before play would
            // not be reported as touched.
            m_bJustHadPlay = true;
            m_State.autoRunning = 1;
            ServiceAutomation();
        }
        UpdateRunLamp();
        return true;
    }
    if (reply->tag == kAnswerProgress && reply->numbers.size() > 2) {
        // The product is formed in 64 bits so that a large count cannot overflow. 45 of 60 gives
        // 75 and the line "Auto: 75%". The clamp keeps the number within three digits and a sign.
        const std::int64_t done = reply->numbers[1];
        const std::int64_t total = reply->numbers[2];
        // A total of 0 (or below) has no share to show.
        const std::int64_t percent = total > 0 ? done * 100 / total : 0;
        const std::string line = fmt::sprintf("Auto:%3d%%", static_cast<int>(std::clamp<std::int64_t>(percent, -999, 999)));
        TraceLine(line);
        EngineEventLog().LogInformation(line);
    } else if (reply->tag == kAnswerText && !reply->blocks.empty()) {
        // The text ends at its first zero byte, or with the block if there is none.
        const std::vector<std::uint8_t>& text = reply->blocks[0];
        LogMessage(std::string(text.begin(), std::find(text.begin(), text.end(), 0)));
    } else {
        LogMessage("Error tag from autom wait");
    }
    return false;
}

// Ends a pass. Outside trim mode it finishes at once with the trim flag it already has; in trim
// mode it first asks MixEngine. A second call while that question is open is ignored, so a pass is
// not ended twice.
void CAutomationControl::AbortAutomationRun() {
    if (!m_Host.IsAutomationEnabled() || m_bAbortAsked) return;
    if (m_State.trimMode == 0) {
        FinishAbort(m_bTrimRecorded);
        return;
    }
    // In trim mode MixEngine says whether a trim was recorded; the pass ends when it has.
    m_bAbortAsked = true;
    Ask(Tag(R::autom_request_trim_recorded_state, {}), kAnswerTrimRecorded, [this](const Reply* reply) {
        m_bAbortAsked = false;
        // No answer counts as "no trim recorded". FinishAbort then undoes the pass unless a
        // touched path still has a trim that is not 0.
        FinishAbort(reply != nullptr && reply->numbers.size() > 1 && static_cast<std::uint8_t>(reply->numbers[1]) != 0);
    });
}

// Ends the pass for good, and the order matters. Undo or coalescing comes first, because both look
// at autoRunning and coalescing also needs m_TrimTouched, and both are cleared below. The stored
// modes are restored before the stop tag goes out. Key bits and the run lamp come last, so that
// they show the new state.
void CAutomationControl::FinishAbort(bool trimRecorded) {
    m_bTrimRecorded = trimRecorded;
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    bool touchedTrim = false;
    for (int path = 0; path < paths && !touchedTrim; ++path)
        for (int kind = 0; kind < 2 && !touchedTrim; ++kind)
            touchedTrim = m_TrimTouched[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] != 0 &&
                          MixValue(path, kind, 1) != 0;
    // The pass is undone when the operator's toggle asks for it, or in trim mode when nothing was
    // recorded and no touched path has a trim left. Otherwise it is kept: the trims are coalesced
    // and record_to_end is sent.
    const bool undo = m_Host.ModeBitsToggle() || (m_State.trimMode != 0 && !m_bTrimRecorded && !touchedTrim);
    if (undo) {
        LogValue("aborting:", m_State.autoRunning);
        if (m_State.autoRunning != 0) {
            const std::uint8_t block[3] = {0, 0, 0};
            // MixEngine's "done" says nothing the engine acts on: it is taken when it comes.
            Ask(Tag(R::record_undo, {std::span<const std::uint8_t>(block)}), kAnswerDone, [](const Reply*) {});
        }
        // The toggle is used up by the undo; left on, it would undo the next pass as well.
        m_Host.SetModeBitsToggle(false);
    } else {
        CoalesceTrims();
        m_Host.SendTag(Tag(R::record_to_end, {0, 0, 1, 0}));
    }
    if (m_State.trimMode != 0) RestoreAutoModes();
    m_Host.SendTag(Tag(R::autom_stop, {}));
    m_State.autoRunning = 0;
    m_State.runAborted = 1;
    m_State.autoStopped = m_State.autoMode == 0 ? 1 : 0;
    for (auto& flags : m_TrimTouched) flags = {0, 0};
    m_Host.ClearRecordToEnd();
    SendTouchEnable(m_bPrearm != 0);
    m_Host.SendKeyModeBits();
    UpdateRunLamp();
}

// The lamp state is 3 while a pass runs with auto mode on or with MixEngine running, 1 while only
// MixEngine runs, and 0 otherwise. State 3 flashes. The front panel and the stored lamp get the
// number itself, the keyboard panel's LED just on or off, so there 1 and 3 look alike apart from
// the flash.
void CAutomationControl::UpdateRunLamp() {
    int state = 0;
    if (m_State.autoRunning != 0 && (m_State.autoMode != 0 || m_State.mixEngineRun != 0)) {
        state = 3;
    } else if (m_State.mixEngineRun != 0) {
        state = 1;
    }
    if (state == 3) {
        m_Host.SetLampFlash(kRunLamp, true);
    } else {
        m_Host.SetLampFlash(kRunLamp, false);
        RefreshKeyboardLamp(kRunLamp);
    }
    m_Host.PostFrontPanel(FrontPanelUpdate::KeyboardLamp(kRunLamp), state);
    m_Host.SendPanelLed(kKeyboardPanelId, kKeyboardPanelType, kRunLamp, state > 0 ? 1 : 0);
    m_Host.SetKeyboardLamp(kRunLamp, static_cast<std::uint8_t>(state));
    LogTwoValues("Run Led:", state, "Running:", m_State.autoRunning);
}

// Picks one of two sets of three flags. After ResetPaths, true sends 0, 0, 0 and false sends 1, 1,
// 1, so the argument chooses a set and is not itself the value sent.
void CAutomationControl::SendTouchEnable(bool touchFlags) {
    const std::array<std::uint8_t, 3>& flags = touchFlags ? m_TouchEnableFlags : m_EnableFlags;
    m_Host.SendTag(Tag(R::autom_touch_enable_flags, {0, std::span<const std::uint8_t>(flags)}));
}

// The touch set is used only if the caller asks for it and prearm is on. SetStatusOption therefore
// stores m_bPrearm before it calls this.
void CAutomationControl::SendTouchEnableFlags(bool prearmed) { SendTouchEnable(prearmed && m_bPrearm != 0); }

void CAutomationControl::ClearAllTouches() {
    m_Host.SetKnobTouchEnabled();
    for (int path = 0; path < 64; ++path) m_Host.ClearPathTouch(path);
    // The filing lamp is switched off just when no filing is under way, so clearing the touches in
    // the middle of filing leaves it alone.
    if (m_State.filingState == 0) {
        const std::uint8_t off[] = {0};
        m_Host.SendGenericCommand(9, 7, PanelCommand::FilingLamp, off);
    }
}

void CAutomationControl::SendMdacMode() {
    EventMessage event;
    event.code = 42;
    event.argument = 1;
    event.data[0] = static_cast<std::uint8_t>(m_State.filingState != 0 ? 1 : 0);
    m_Host.SendToScreen(event.encode().span());
    if (m_Host.IsDirectFaderMdac()) m_Host.SetMdacRefreshAll();
    LogTwoValues("bravik_mix_present:", m_State.filingState, "bDirectFaderMDACControl:", m_Host.IsDirectFaderMdac() ? 1 : 0);
}

// --- path states ----------------------------------------------------------------------------------

void CAutomationControl::SendPathState(int path, int kind, std::uint8_t state, bool send) {
    if (path < 0 || path >= AutomationState::kPaths) return;
    const bool pathKind = kind == 0 || kind == 1;
    const auto select = [&](int p, int k) {
        m_State.trimSelect[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = state;
        if (send) m_Host.SendTag(Tag(R::autom_to_pc_select_trim_state, {p, k, state}));
    };
    if (!pathKind || !LeadsGang(ElementOf(path, kind))) {
        m_Host.MarkPathChanged(path);
        if (pathKind) {
            select(path, kind);
        } else if (send) {
            m_Host.SendTag(Tag(R::autom_to_pc_select_trim_state, {path, kind, state}));
        }
        return;
    }
    select(path, kind);
    // The chain of leaders above the path, each passed the same state; a chain that loops ends
    // after as many steps as there are elements.
    int element = GangLeaderOf(path);
    for (int steps = 0; element >= 0 && steps < kElements; ++steps, element = GangLeaderOf(element)) {
        m_Host.MarkPathChanged(PathOf(element));
        select(PathOf(element), KindOf(element));
    }
}

// Puts a path into one of two trim writing states. With select the level gets kRecordPlay and the
// state is 1; without it the level gets kPlay and the state is m_nTrimWriteCode, which is 3 after
// ResetPaths. The trim records in both cases.
void CAutomationControl::SetPathTrimWrite(int path, int kind, bool select) {
    if (path < 0 || path >= AutomationState::kPaths || kind < 0 || kind > 1) return;
    m_PathAutoState[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] = select ? 1 : m_nTrimWriteCode;
    Tag4(path, kind, 0, select ? kRecordPlay : kPlay);
    Tag4(path, kind, 1, kRecord);
    // Level plus trim is formed as an int and clamped before it is stored, since 30000 + 10000 =
    // 40000 would not fit 16 bits and would turn negative.
    const int sum = MixValue(path, kind, 0) + MixValue(path, kind, 1);
    MixValue(path, kind, 4) = static_cast<std::int16_t>(std::clamp(sum, -32768, static_cast<int>(kTrimCeiling)));
}

// Puts the path and the other members of its link ring A into trim writing, so that linked faders
// do not end up in different modes. While the link table is suspended the path changes alone.
void CAutomationControl::SetGangTrimWrite(int path, int kind) {
    if (!ValidPath(path) || kind < 0 || kind > 1) return;
    SetPathTrimWrite(path, kind, true);
    if (m_Host.IsLinkTableASuspended()) return;
    const int self = ElementOf(path, kind);
    int element = NextInRingA(self);
    for (int steps = 0; element >= 0 && element != self && steps < kElements; ++steps, element = NextInRingA(element))
        SetPathTrimWrite(PathOf(element), KindOf(element), true);
}

// Gives level and trim the same mode and takes the path out of trim writing. m_ModeCode remembers
// just the three record modes: play, glide or none leave the last one there, and RestoreAutoModes
// later returns the path to it.
void CAutomationControl::SetPathModeCode(int path, int kind, std::uint8_t code) {
    if (path < 0 || path >= AutomationState::kPaths || kind < 0 || kind > 1) return;
    const auto p = static_cast<std::size_t>(path);
    const auto k = static_cast<std::size_t>(kind);
    m_PathAutoState[p][k] = 0;
    if (code == kRecord || code == kRecordPlay || code == kRecordGlide) m_ModeCode[p][k] = code;
    Tag4(path, kind, 0, code);
    Tag4(path, kind, 1, code);
}

void CAutomationControl::SetPathSubMode(int path, std::uint8_t code, int kind) {
    if (path < 0 || path >= AutomationState::kPaths || kind < 0 || kind > 1 || code == kRecordGlide) return;
    m_SubModeCode[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] = code;
    Tag4(path, kind, 2, code);
}

// Decides what a mode request means for one path. A path in state 3 is locked against mode changes
// in trim mode, or in a pass once its trim was touched; it then accepts only kGlide. Otherwise
// kRecordPlay goes to the whole link ring, kGlide is sent without being stored, and the rest goes
// through SetPathModeCode.
void CAutomationControl::SetPathAutoMode(int path, int kind, std::uint8_t code) {
    if (path < 0 || path >= AutomationState::kPaths || kind < 0 || kind > 1) return;
    const auto p = static_cast<std::size_t>(path);
    const auto k = static_cast<std::size_t>(kind);
    const auto glide = [&] {
        Tag4(path, kind, 0, kGlide);
        Tag4(path, kind, 1, kGlide);
    };
    if (m_PathAutoState[p][k] == 3 &&
        (m_State.trimMode != 0 || (m_State.autoRunning != 0 && m_TrimTouched[p][k] != 0))) {
        if (code != kGlide) return;
        // On a locked path a glide acts on the trim: unless the trim's meta mode is 0, the trim of
        // the path and its ring is dealt with by ApplyGangTrim. With meta mode 0 the glide is sent
        // as usual.
        if (LastMetaModeAskAgain(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(kind), 1) != 0) {
            ApplyGangTrim(path, kind);
            return;
        }
        glide();
        return;
    }
    switch (code) {
        case kRecordPlay:
            SetGangTrimWrite(path, kind);
            m_ModeCode[p][k] = kRecordPlay;
            return;
        case kGlide:
            glide();
            return;
        case kRecordGlide: {
            std::uint8_t second = 0;
            const std::uint8_t mode = KnownPathMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(kind), 0, second);
            // In these four read modes a request for kRecordGlide glides at once and leaves
            // m_ModeCode alone. In another mode, or before MixEngine has answered, the path is set
            // to kRecordGlide.
            if (mode == 2 || mode == 6 || mode == 15 || mode == 16) {
                glide();
            } else {
                SetPathModeCode(path, kind, kRecordGlide);
            }
            return;
        }
        default:
            SetPathModeCode(path, kind, code);
    }
}

// Gives one path the modes of another, working from the source's last known meta modes m0 for
// level, m1 for trim and m2 for the sub-mode. Example: m0 = 3 with m1 = 2 sends kRecordPlay for
// level and trim and sets state 1. The target's state must match the tags sent, because
// SetPathAutoMode and RestoreAutoModes decide by it.
void CAutomationControl::CopyPathModes(int sourcePath, int sourceKind, int targetPath, int targetKind) {
    if (sourcePath < 0 || sourcePath >= AutomationState::kPaths || targetPath < 0 ||
        targetPath >= AutomationState::kPaths || sourceKind < 0 || sourceKind > 1 || targetKind < 0 || targetKind > 1)
        return;
    const auto path = static_cast<std::int16_t>(sourcePath);
    const auto kind = static_cast<std::uint8_t>(sourceKind);
    const std::uint8_t m0 = LastMetaModeAskAgain(path, kind, 0);
    const std::uint8_t m1 = LastMetaModeAskAgain(path, kind, 1);
    const std::uint8_t m2 = LastMetaModeAskAgain(path, kind, 2);
    std::uint8_t& state = m_PathAutoState[static_cast<std::size_t>(targetPath)][static_cast<std::size_t>(targetKind)];
    switch (m0) {
        case 4:
            Tag4(targetPath, targetKind, 0, kRecordGlide);
            Tag4(targetPath, targetKind, 1, kRecordGlide);
            state = 0;
            break;
        case 2:
            state = 0;
            if (m1 == 2) {
                Tag4(targetPath, targetKind, 0, kRecord);
                Tag4(targetPath, targetKind, 1, kRecord);
            }
            break;
        case 3:
            if (m1 == 2) {
                Tag4(targetPath, targetKind, 0, kRecordPlay);
                Tag4(targetPath, targetKind, 1, kRecordPlay);
                state = 1;
            } else {
                state = 0;
            }
            break;
        case 1:
            Tag4(targetPath, targetKind, 0, kPlay);
            // A playing level with a recording trim is trim writing, so the state becomes
            // m_nTrimWriteCode, as in SetPathTrimWrite without select.
            if (m1 == 2) {
                Tag4(targetPath, targetKind, 1, kRecord);
                state = m_nTrimWriteCode;
            } else {
                Tag4(targetPath, targetKind, 1, kPlay);
                state = 0;
            }
            break;
        default:
            state = 0;
    }
    Tag4(targetPath, targetKind, 2, MetaSubModeCode(m2));
    const auto s = std::pair{static_cast<std::size_t>(sourcePath), static_cast<std::size_t>(sourceKind)};
    const auto t = std::pair{static_cast<std::size_t>(targetPath), static_cast<std::size_t>(targetKind)};
    // The remembered codes are copied as well; otherwise RestoreAutoModes would later bring back
    // the target's old mode.
    m_ModeCode[t.first][t.second] = m_ModeCode[s.first][s.second];
    m_SubModeCode[t.first][t.second] = m_SubModeCode[s.first][s.second];
}

// Takes over the modes MixEngine holds. Path 0 stands for the master modes, which are applied to
// the paths first; the loop below then corrects the stored codes of each path from its own
// answers. It works with the last known answers, and each read also asks again. The loop must stay
// last, as SetAllPathModes overwrites the same tables.
void CAutomationControl::ReadAllAutoModes() {
    const std::uint8_t a = LastMetaModeAskAgain(0, 0, 0);
    const std::uint8_t b = LastMetaModeAskAgain(0, 0, 1);
    const std::uint8_t c = LastMetaModeAskAgain(0, 0, 2);
    std::uint8_t code = kModeNone;
    switch (a) {
        case 4:
            // Since kRecordGlide does not touch the sub-modes, path 0's sub-mode is spread first
            // and kRecordGlide follows below. In the opposite order the sub-mode's code would
            // replace the glide mode.
            SetAllPathModes(MetaSubModeCode(c), false, true);
            code = kRecordGlide;
            break;
        case 2: code = b == 2 ? kRecord : kModeNone; break;
        case 3: code = b == 2 ? kRecordPlay : kModeNone; break;
        case 1: code = b == 2 || b == 1 ? kRecord : kModeNone; break;
        default: break;
    }
    SetAllPathModes(code, false, true);
    // Parameter 0 of section 2 on path 0 stands for the knob controls, the shifted master mode.
    SetAllPathModes(MetaSubModeCode(LastMetaModeAskAgain(0, 2, 0)), true, true);
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path) {
        for (int kind = 0; kind < 2; ++kind) {
            const auto p = static_cast<std::size_t>(path);
            const auto k = static_cast<std::size_t>(kind);
            const auto at = static_cast<std::int16_t>(path);
            const auto of = static_cast<std::uint8_t>(kind);
            const std::uint8_t m0 = LastMetaModeAskAgain(at, of, 0);
            const std::uint8_t m1 = LastMetaModeAskAgain(at, of, 1);
            m_SubModeCode[p][k] = MetaSubModeCode(LastMetaModeAskAgain(at, of, 2));
            if (m0 == 4) {
                m_ModeCode[p][k] = kRecordGlide;
            } else if (m0 == 2) {
                m_PathAutoState[p][k] = 0;
                m_ModeCode[p][k] = m1 == 2 ? kRecord : kModeNone;
            } else if (m0 == 3 && m1 == 2) {
                // Level 3 with trim 2 is state 1, and level 1 with trim 2 is state 3. These are
                // the two trim writing states that SetPathTrimWrite sets.
                m_ModeCode[p][k] = kRecordPlay;
                m_PathAutoState[p][k] = 1;
            } else if (m0 == 1 && m1 == 2) {
                m_ModeCode[p][k] = kRecord;
                m_PathAutoState[p][k] = 3;
            } else {
                m_ModeCode[p][k] = kModeNone;
                m_PathAutoState[p][k] = 0;
            }
        }
    }
}

// --- trims -----------------------------------------------------------------------------------------

void CAutomationControl::ApplyTrimOffset(std::int16_t offset, int kind) {
    if (kind < 0 || kind > 1) return;
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    const auto k = static_cast<std::size_t>(kind);
    for (int path = 0; path < paths; ++path) {
        const auto p = static_cast<std::size_t>(path);
        if (m_State.trimSelect[p][k] == 0) continue;
        if (!m_Host.IsGangStoreSuspended()) {
            // A path below a selected leader would get the offset twice, once itself and once
            // through the gang. If path 5 follows path 2 and both are selected, only 2 is moved
            // and 5 is deselected, which also holds for later nudges. While the gang store is
            // suspended this step is left out and each selected path moves itself.
            bool underSelectedLeader = false;
            int leader = GangLeaderOf(path);
            for (int steps = 0; leader >= 0 && leader < paths && steps < kElements; ++steps, leader = GangLeaderOf(leader)) {
                if (m_State.trimSelect[static_cast<std::size_t>(leader)][k] != 0) {
                    underSelectedLeader = true;
                    break;
                }
            }
            if (underSelectedLeader) {
                // The leader's offset reaches this path through the gang.
                m_State.trimSelect[p][k] = 0;
                continue;
            }
        }
        m_Host.SendTag(Tag(R::record_touch, {path, kind, 1, 1}));
        std::uint8_t second = 0;
        KnownPathMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(kind), 1, second);
        if (second == 0 && LastMetaModeAskAgain(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(kind), 1) != 1) {
            std::int16_t& trim = MixValue(path, kind, 1);
            // The trim from before the change is kept in value 4 until something else writes
            // there.
            MixValue(path, kind, 4) = trim;
            int value = std::clamp(trim + offset, -32767, 32767);
            // Level, trim and the gang offset together never go above the ceiling.
            const int others = MixValue(path, kind, 0) + MixValue(path, kind, 3);
            // If the other values lie 50 below the ceiling and the new trim would be 80, the sum
            // is 30 too high and the trim becomes 50.
            if (others + value > kTrimCeiling) value = std::max(kTrimCeiling - others, -32767);
            trim = static_cast<std::int16_t>(value);
            m_Host.MarkChanged(kind == 0 ? 3 : 4, path);
            m_Host.SendTag(Tag(R::record_event, {path, kind, 1, trim, 0}));
            NoteTrimTouch(path, kind);
        }
        m_Host.SendTag(Tag(R::record_touch, {path, kind, 1, 0}));
        if (LeadsGang(ElementOf(path, kind))) m_Host.RefreshGang(ElementOf(path, kind));
    }
}

// Repeats a nudge while the plus or minus key is held in trim mode. nudgeStarted lets the first
// step through at once; afterwards the key must have been held longer than kNudgeRepeatMs. With
// both keys down plus wins. If no path is selected, nudgeStarted stays set.
void CAutomationControl::ServiceTrimRepeat(std::uint32_t now) {
    if (m_State.trimMode == 0 || (m_State.plusKey == 0 && m_State.minusKey == 0)) return;
    // The tick count wraps: the time held is the difference, never a comparison of ticks.
    if (now - m_State.nudgeTime <= kNudgeRepeatMs && m_State.nudgeStarted == 0) return;
    const auto selected = [](const std::array<std::uint8_t, 2>& s) { return s[0] != 0 || s[1] != 0; };
    // The end of the search is clamped into the array, so a path count that is negative or too
    // large cannot move the iterator outside it.
    const auto last = m_State.trimSelect.begin() +
                      std::clamp<std::ptrdiff_t>(m_State.pathCount, 0, static_cast<std::ptrdiff_t>(m_State.trimSelect.size()));
    if (!std::any_of(m_State.trimSelect.begin(), last, selected)) return;
    const std::int16_t step = m_State.plusKey != 0 ? kNudgeStep : static_cast<std::int16_t>(-kNudgeStep);
    ApplyTrimOffset(step, 0);
    ApplyTrimOffset(step, 1);
    m_State.nudgeStarted = 0;
}

// Marks a trim as touched, once per pass; FinishAbort, CoalesceTrims and SetPathAutoMode rely on
// the mark. In a pass, or with the trim window closed, MixEngine must report read mode 2 for the
// trim. With the window open and no pass, meta mode 0 or 2 is enough. Without an answer the mark
// is not set.
void CAutomationControl::NoteTrimTouch(int path, int kind) {
    if (!ValidPath(path) || kind < 0 || kind > 1) return;
    std::uint8_t& touched = m_TrimTouched[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)];
    if (touched != 0) return;
    const auto at = static_cast<std::int16_t>(path);
    const auto of = static_cast<std::uint8_t>(kind);
    if (m_State.autoRunning != 0 || m_State.trimTouch == 0) {
        std::uint8_t second = 0;
        if (KnownPathMode(at, of, 1, second) != 2) return;
        LogValue("TRIM TOUCH;", path);
    } else {
        const std::uint8_t meta = LastMetaModeAskAgain(at, of, 1);
        if (meta != 0 && meta != 2) return;
        LogValue("TRIM WINDOW TOUCH:", path);
    }
    touched = 1;
}

// Settles a trim that is not 0. While the fader is touched or latched the trim stays and is sent
// as an event. Otherwise it is set to 0, that 0 is sent and the level goes to kRecord. A trim of 0
// returns early, so a second call has no further effect on a path already settled.
void CAutomationControl::ApplyPathTrim(int path, int kind) {
    if (path < 0 || path >= MixSetupRecord::kStripCount || kind < 0 || kind > 1) return;
    std::int16_t& trim = MixValue(path, kind, 1);
    if (trim == 0) return;
    if (m_Host.IsFaderTouched(path, kind) || m_Host.IsTouchLatched(path, kind)) {
        m_Host.SendTag(Tag(R::record_event, {path, kind, 1, trim, 0}));
    } else {
        trim = 0;
        m_Host.SendTag(Tag(R::record_event, {path, kind, 1, 0, 0}));
        Tag4(path, kind, 0, kRecord);
    }
    m_Host.MarkChanged(kind == 0 ? 3 : 4, path);
}

// Settles the trims of a whole link ring, the other members first and the path itself last. With
// the link table suspended just the path is settled. Without a ring, or in a ring of one, the path
// is settled alone and its gang is refreshed if it leads one.
void CAutomationControl::ApplyGangTrim(int path, int kind) {
    if (path < 0 || path >= AutomationState::kPaths || kind < 0 || kind > 1) return;
    const int self = ElementOf(path, kind);
    const int next = NextInRingA(self);
    if (next >= 0 && next != self) {
        if (m_Host.IsLinkTableASuspended()) {
            ApplyPathTrim(path, kind);
            return;
        }
        int element = next;
        for (int steps = 0; element >= 0 && element != self && steps < kElements; ++steps, element = NextInRingA(element))
            ApplyPathTrim(PathOf(element), KindOf(element));
        ApplyPathTrim(path, kind);
        return;
    }
    ApplyPathTrim(path, kind);
    if (LeadsGang(self)) m_Host.RefreshGang(self);
}

void CAutomationControl::ApplyAllTrims() {
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    // Members of a ring are reached once from each of their fellows. This does no harm, because a
    // trim that was set to 0 makes ApplyPathTrim return at once.
    for (int path = 0; path < paths; ++path)
        for (int kind = 0; kind < 2; ++kind) ApplyGangTrim(path, kind);
}

// Trim mode may start freely when no pass runs. During a pass, a path whose mode is 2 or higher
// must have null values of 0 for both level and trim; one that is off its null refuses the start.
// The mode checked is the trim's in state 3 and the level's otherwise. Paths without an answer are
// passed over and do not refuse.
bool CAutomationControl::CanStartTrim() {
    if (m_State.autoRunning == 0) return true;
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path) {
        for (int kind = 0; kind < 2; ++kind) {
            const auto at = static_cast<std::int16_t>(path);
            const auto of = static_cast<std::uint8_t>(kind);
            const bool trimWriting = m_PathAutoState[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] == 3;
            const std::uint8_t meta = LastMetaModeAskAgain(at, of, trimWriting ? 1 : 0);
            if (meta < 2 || meta == kNoAnswer) continue;
            if (LastNullValueAskAgain(at, of, 1) != 0 || LastNullValueAskAgain(at, of, 0) != 0) return false;
        }
    }
    return true;
}

void CAutomationControl::EnterTrimStates() {
    // The copy is taken before the loop overwrites the states, since RestoreAutoModes starts from
    // it when the pass ends.
    m_SavedAutoState = m_PathAutoState;
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path) {
        for (int kind = 0; kind < 2; ++kind) {
            m_PathAutoState[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] = m_nTrimWriteCode;
            // Without an answer (no link) every path goes to trim writing.
            const std::uint8_t meta = LastMetaModeAskAgain(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(kind), 1);
            if (meta != 0 && meta != 1) SetPathTrimWrite(path, kind, false);
        }
    }
}

// Sends the selected paths as pairs of 16-bit path and kind. The number in front counts values and
// not pairs: with path 3 kind 0 and path 5 kind 1 selected it is 4, and the block holds 3, 0, 5,
// 1.
void CAutomationControl::SendActiveTrimPaths() {
    ByteArray pairs;
    int count = 0;
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path) {
        for (int kind = 0; kind < 2; ++kind) {
            if (m_State.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] == 0) continue;
            pairs.i16(static_cast<std::int16_t>(path)).i16(static_cast<std::int16_t>(kind));
            ++count;
        }
    }
    if (count == 0) {
        const std::uint8_t none[] = {0x0A, 0x00};
        m_Host.SendTag(Tag(R::autom_to_pc_all_select_trim_state, {1, std::span<const std::uint8_t>(none)}));
    } else {
        m_Host.SendTag(Tag(R::autom_to_pc_all_select_trim_state, {2 * count, pairs}));
    }
    LogValue("Active trim paths:", count);
}

// Brings the paths back to the modes they had before trim mode: the saved states come first, then
// each path's tags are sent again to match. A path whose trim has meta mode 0 or 1 is set to state
// 0 and gets no tags. With automation off that question is skipped and the stored codes decide.
void CAutomationControl::RestoreAutoModes() {
    m_PathAutoState = m_SavedAutoState;
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path) {
        for (int kind = 0; kind < 2; ++kind) {
            const auto p = static_cast<std::size_t>(path);
            const auto k = static_cast<std::size_t>(kind);
            if (m_Host.IsAutomationEnabled()) {
                const std::uint8_t meta = LastMetaModeAskAgain(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(kind), 1);
                if (meta == 0 || meta == 1) {
                    m_PathAutoState[p][k] = 0;
                    continue;
                }
            }
            if (m_PathAutoState[p][k] == 3) {
                SetPathTrimWrite(path, kind, false);
                continue;
            }
            // A path that was not in state 3 goes back by its remembered mode code. ResetPaths
            // fills these codes with kRecord, so a path that never had a mode set returns to
            // kRecord.
            switch (m_ModeCode[p][k]) {
                case kRecordPlay:
                    m_PathAutoState[p][k] = 1;
                    Tag4(path, kind, 0, kRecordPlay);
                    Tag4(path, kind, 1, kRecord);
                    break;
                case kRecordGlide:
                case kRecord:
                    m_PathAutoState[p][k] = 0;
                    Tag4(path, kind, 0, m_ModeCode[p][k]);
                    Tag4(path, kind, 1, m_ModeCode[p][k]);
                    break;
                default:
                    m_PathAutoState[p][k] = 0;
            }
        }
    }
}

// Tells MixEngine which trims to merge. The map has 500 words of 4 bytes, one per path, with bit 0
// for kind 0 and bit 1 for kind 1: with both kinds of path 3 touched, the word at byte 12 is 3.
// mask collects the bits of the whole map, and if it is 0 nothing is sent.
void CAutomationControl::CoalesceTrims() {
    if (m_State.trimMode == 0 && m_State.autoRunning == 0) return;
    ByteArray map(2000);
    std::array<std::int32_t, 500> words{};
    std::int32_t mask = 0;
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path) {
        for (int kind = 0; kind < 2; ++kind) {
            const auto p = static_cast<std::size_t>(path);
            const auto k = static_cast<std::size_t>(kind);
            if (m_TrimTouched[p][k] == 0) continue;
            // Outside trim mode a path in state 3 first gets its trim written to the end, before
            // the coalesce tag below.
            if (m_State.trimMode == 0 && m_PathAutoState[p][k] == 3)
                m_Host.SendTag(Tag(R::record_to_end_for_ctrl, {path, kind, 1, 1}));
            words[p] |= 1 << kind;
            mask |= 1 << kind;
        }
    }
    if (mask == 0) return;
    for (std::size_t i = 0; i < words.size(); ++i) map.putI32(4 * i, words[i]);
    LogValue("Coalesced:", mask);
    m_Host.SendTag(Tag(R::autom_coalesce_trim, {map, mask, m_State.trimMode}));
}

// --- what MixEngine's frame asked for ---------------------------------------------------------------

void CAutomationControl::ApplyNames(std::span<const std::uint8_t> data, bool single) {
    MixSetupRecord& mix = m_Host.MixSetup();
    const int channels = m_Host.ChannelCount();
    for (std::size_t at = 0; at + kNameRecordBytes <= data.size(); at += kNameRecordBytes) {
        const int strip = data[at];
        // A strip the record does not have is refused: its names would land outside the tables.
        if (strip >= kNameStrips) {
            LogValue("Names record refused, strip:", strip);
            continue;
        }
        const auto s = static_cast<std::size_t>(strip);
        std::memcpy(mix.channelNames[s].data(), data.data() + at + 1, MixSetupRecord::kNameLength);
        std::memcpy(mix.monitorNames[s].data(), data.data() + at + 1 + MixSetupRecord::kNameLength,
                    MixSetupRecord::kNameLength);
        m_Host.NamePluginChannel(strip);
        if (single) {
            if (strip < channels || strip >= 64) m_Host.MarkChanged(kStripNameChangeSet, strip);
            return;
        }
    }
    if (!single)
        for (int strip = 0; strip <= 71; ++strip) m_Host.MarkChanged(kStripNameChangeSet, strip);
}

// Carries out what the reader collected from one MixEngine message. The steps run in a fixed
// order: selections, offsets and the trim window first, then the maps and gangs asked for, then
// run state and modes, and the queued records last.
void CAutomationControl::OnAutomationMessage(CReplayTagReader& reader, std::uint8_t functionKey, bool functionKeyFlag) {
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    // 1. The trim path list.
    if (reader.TakeTagFlag(112)) {
        const int kind = reader.m_nTrimKind;
        if (kind == 0 || kind == 1) {
            for (const std::int32_t path : reader.m_TrimPaths)
                if (path >= 0 && path < paths)
                    m_State.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] = 1;
            // Lets the next ServiceTrimRepeat step at once if a nudge key is down.
            m_State.nudgeStarted = 1;
            ApplyTrimOffset(reader.m_nTrimOffset, kind);
        }
    }
    // 2. The trim window opened or closed.
    if (functionKeyFlag) {
        m_State.trimTouch = functionKey;
        const std::uint8_t value = reader.m_nTag113Byte;
        LogTwoValues("TW Change Open:", m_State.trimTouch, " ok;", value);
        // Opening the window, or a tag 113 byte other than 0, just sends the key mode again.
        // Closing it in trim mode settles the trims first and the key mode follows.
        if (m_State.trimTouch != 0 || value != 0) {
            m_Host.SetKeyMode(3, m_State.trimMode);
        } else if (m_State.trimMode != 0) {
            ApplyAllTrims();
            m_Host.SetKeyMode(3, m_State.trimMode);
        }
        m_Host.RefreshAutoMasterLamps();
    }
    // 4. The link maps MixEngine asked for.
    MixSetupRecord& mix = m_Host.MixSetup();
    if (reader.m_TagFlags[66]) {
        for (int path = 0; path < paths; ++path) {
            const auto& block = mix.linkCtrlMaps[static_cast<std::size_t>(path)];
            m_Host.SendTag(Tag(R::autom_link_ctrl_bmap,
                               {path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(block.data()), 20)}));
        }
        // After the single paths, path number -1 goes out with the map of path 0.
        const auto& first = mix.linkCtrlMaps[0];
        m_Host.SendTag(Tag(R::autom_link_ctrl_bmap,
                           {-1, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(first.data()), 20)}));
    }
    if (reader.m_TagFlags[67]) {
        for (int path = 0; path < paths; ++path)
            m_Host.SendTag(Tag(R::autom_link_rte_bmap, {path, mix.linkRouteMaps[static_cast<std::size_t>(path)]}));
        m_Host.SendTag(Tag(R::autom_link_rte_bmap, {-1, mix.linkRouteMaps[0]}));
    }
    if (reader.m_TagFlags[68]) {
        ByteArray table;
        for (const std::int16_t entry : mix.linkRingsA) table.i16(entry);
        m_Host.SendTag(Tag(R::autom_link_ptr_map, {table}));
    }
    // 5. Gangs.
    if (reader.m_TagFlags[93]) m_Host.SendGangMaps(reader.m_nSnapshotMode);
    if (reader.m_TagFlags[94]) m_Host.ClearGangs(reader.m_GangClear);
    if (reader.m_TagFlags[95] && reader.m_nCoalesceLeader != -1)
        m_Host.CoalesceGang(reader.m_nCoalesceLeader, reader.m_CoalesceFlags);
    if (reader.m_TagFlags[96]) {
        const std::uint8_t all[] = {2, 0, 0xFF, 0xFF};
        m_Host.SendTag(Tag(R::autom_to_pc_single_gang_data, {-1, 2, std::span<const std::uint8_t>(all)}));
        for (int gang = 0; gang < MixSetupRecord::kGangRows; ++gang)
            if (LeadsGang(gang)) m_Host.SendGangMap(gang);
    }
    // 6. A desk change.
    if (reader.m_nDeskModeChange != 255) m_Host.OnDeskChange(reader.m_nDeskModeChange);
    // 7. MixEngine's run state: the touch enables, the run lamp and the desk mode follow.
    if (reader.m_TagFlags[90]) {
        SendTouchEnable(m_bPrearm != 0 && (m_State.mixEngineRun != 0 || m_State.filingState != 0));
        UpdateRunLamp();
        m_Host.SendDeskMode();
    }
    // 8. MixEngine restored its modes: the engine reads them back.
    if (reader.m_TagFlags[102]) ReadAllAutoModes();
    // 9. The filing report.
    if (reader.m_TagFlags[110]) {
        SendMdacMode();
        m_Host.SendDeskMode();
        ClearAllTouches();
    }
    // 10. Queued records.
    for (const CReplayTagReader::CalibrationRecord& record : reader.m_CalibrationQueue) {
        const std::span<const std::uint8_t> data(record.data);
        switch (record.id) {
            case 19: {
                // A record without data gives -1, which none of the codes below match, so it has
                // no effect.
                const int code = data.empty() ? -1 : data[0];
                if (code == 0 && m_State.trimMode == 0 && !m_Host.IsLinkTableASuspended()) m_Host.SetKeyMode(1, 0);
                if (code == 1 && m_State.trimMode == 0) m_Host.SetKeyMode(2, 0);
                if (code == 2 && m_State.autoRunning != 0 && !m_Host.IsRecordToEndShift()) {
                    m_Host.SetModeBitsToggle(!m_Host.ModeBitsToggle());
                    m_Host.SendKeyModeBits();
                }
                if (code == 4) m_Host.SendKeyModeBits();
                if (code == 6) m_Host.OnAutomationRunKey(true);
                break;
            }
            case 20:
                m_Host.SendKeyModeBits();
                TraceLine("Bravik has Just Started");
                EngineEventLog().LogInformation("Bravik has Just Started");
                m_Host.SetOtherKeyMode(1);
                m_Host.SetKeyMode(10, 0);
                m_Host.SetLinkTableASuspended(false);
                break;
            case 21: {
                const bool on = !data.empty() && data[0] != 0;
                m_Host.SetAutomationLock(on);
                // The lock goes to one panel for every eight channels: 48 channels give the ids 0
                // to 5.
                const std::uint8_t lock[] = {static_cast<std::uint8_t>(on ? 0xFF : 0)};
                for (int id = 0; id < m_Host.ChannelCount() / 8; ++id) m_Host.SendGenericCommand(id, 1, PanelCommand::AutomationLock, lock);
                break;
            }
            case 23: ApplyNames(data, false); break;
            case 24: ApplyNames(data, true); break;
            default: break;
        }
    }
    // This stays last, since the steps above read the reader's flags, lists and queue until here.
    reader.ForgetCollected();
}

// --- the automation service -----------------------------------------------------------------------

void CAutomationControl::RefreshKeyboardLamp(int lamp) {
    if (lamp < 0 || lamp > 12) return;
    const std::uint8_t state = m_Host.KeyboardLamp(lamp);
    m_Host.SendPanelLed(kKeyboardPanelId, kKeyboardPanelType, lamp, state != 0 ? 1 : 0);
    if (lamp >= 5) m_Host.PostFrontPanel(FrontPanelUpdate::KeyboardLamp(lamp), state);
}

// Turns the index of a setting into milliseconds. A missing index or one outside the table takes
// the default, so the lookup stays within bounds. An entry of 5 minutes gives 300000.
std::uint32_t CAutomationControl::KeepIntervalMs(std::optional<int> setting) {
    const int count = static_cast<int>(kKeepIntervalMinutes.size());
    const int index = setting && *setting >= 0 && *setting < count ? *setting : kDefaultKeepIntervalIndex;
    return kKeepIntervalMinutes[static_cast<std::size_t>(index)] * 60000;
}

std::uint32_t CAutomationControl::ReadKeepIntervalMs() {
    int index = kDefaultKeepIntervalIndex;
    const bool read = CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, "KeepInteval", index, kDefaultKeepIntervalIndex);
    return KeepIntervalMs(read ? std::optional<int>(index) : std::nullopt);
}

// Cuts the calibration table into one message per panel and type, to be sent one at a time by
// ServiceCalibration. A new request drops what is left of an earlier one and starts over. Offsets
// count from after the type byte.
void CAutomationControl::QueueCalibration() {
    const std::array<std::uint8_t, 513>& table = m_Host.MixSetup().audioCalTable;
    const auto data = std::span<const std::uint8_t>(table).subspan(kCalDataAt);
    const auto bytes = [&data](std::size_t at, std::size_t count) {
        const auto part = data.subspan(at, count);
        return std::vector<std::uint8_t>(part.begin(), part.end());
    };
    m_CalQueue.clear();
    const int lastId = std::min(m_Host.ChannelCount() / 8, 11);
    for (int id = 0; id <= lastId; ++id) {
        if (!m_Host.IsPanelPresent(id, 1)) continue;
        // Types 0 and 1 have 8 bytes for each panel: type 1 of panel 3 starts at 64 + 24 = 88.
        for (int type = 0; type < 2; ++type)
            m_CalQueue.push_back({id, 1, type, 0xFF, bytes(static_cast<std::size_t>(64 * type + 8 * id), 8)});
    }
    for (int type = 2; type <= 7; ++type) {
        // Types 2 and 7 go to panel 8, the rest to panel 9. Each type has an area of 64 bytes from
        // 128 on, so type 7 starts at 128 + 320 = 448. The mask has one bit per byte sent: 4 bytes
        // give 15, 6 bytes give 63.
        const bool faders = type == 2 || type == 7;
        const int count = kCalCount[type];
        m_CalQueue.push_back({faders ? 8 : 9, faders ? 6 : 7, type, (1 << count) - 1,
                              bytes(static_cast<std::size_t>(128 + 64 * (type - 2)), static_cast<std::size_t>(count))});
    }
    std::reverse(m_CalQueue.begin(), m_CalQueue.end());  // taken from the back
    m_qwNextCalSend = platform::uptimeMs() + kCalSpacingMs;
}

// Sends at most one message per call, and none before the spacing time is over or while the
// console is saturated. The wait is set again after each message, so a queue of ten needs at least
// ten calls.
void CAutomationControl::ServiceCalibration() {
    if (m_CalQueue.empty() || platform::uptimeMs() < m_qwNextCalSend || m_Host.IsConsoleSaturated()) return;
    const CalMessage message = std::move(m_CalQueue.back());
    m_CalQueue.pop_back();
    m_Host.SendAudioCal(message.panelId, message.panelType, message.kind, message.mask, message.data);
    m_qwNextCalSend = platform::uptimeMs() + kCalSpacingMs;
    // The screen program gets the whole table once the panels have theirs.
    if (m_CalQueue.empty()) m_Host.SendToScreen(m_Host.MixSetup().audioCalTable);
}

// The regular service. After a start it sends the touches already held, then it handles an aborted
// pass, a calibration request, the next calibration message and the deferred save. m_bJustHadPlay
// is cleared at its first use, so the held touches go out once per start.
void CAutomationControl::ServiceAutomation() {
    const int paths = std::min(m_State.pathCount, AutomationState::kPaths);
    if (m_bJustHadPlay) {
        TraceLine("Just had Play");
        EngineEventLog().LogInformation("Just had Play");
        UpdateRunLamp();
        m_bJustHadPlay = false;
        SendTouchEnable(true);
        for (int path = 0; path < paths; ++path) {
            const auto p = static_cast<std::size_t>(path);
            for (int kind = 0; kind < 2; ++kind) {
                if (!m_Host.IsFaderTouched(path, kind) && !m_Host.IsTouchLatched(path, kind)) continue;
                // MixEngine saw no touch for a control that was held before the pass. In state 0
                // level and trim are both reported, and the trim is set to 0 if MixEngine has
                // answered with a mode other than 0 and nothing holds the control. In state 1 both
                // are reported and the trim is kept; in another state just the trim is reported.
                const std::uint8_t state = m_PathAutoState[p][static_cast<std::size_t>(kind)];
                if (state == 0) {
                    std::uint8_t second = 0xFF;
                    const std::uint8_t mode = KnownPathMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(kind), 0, second);
                    m_Host.SendTag(Tag(R::record_touch, {path, kind, 0, 1}));
                    m_Host.SendTag(Tag(R::record_touch, {path, kind, 1, 1}));
                    if (mode != 0 && mode != kNoAnswer && second == 0) {
                        m_Host.SendTag(Tag(R::record_event, {path, kind, 1, 0, 0}));
                        MixValue(path, kind, 1) = 0;
                    }
                } else {
                    m_Host.SendTag(Tag(R::record_touch, {path, kind, 1, 1}));
                    if (state == 1) m_Host.SendTag(Tag(R::record_touch, {path, kind, 0, 1}));
                }
            }
            for (int kind = 0; kind < 2; ++kind)
                if (m_Host.IsCutHeld(path, kind)) m_Host.SendTag(Tag(R::record_touch, {path, kind, 2, 1}));
            for (const int button : m_Host.HeldButtons(path)) {
                const ButtonTouch pair = ButtonPair(button);
                if (pair.section < 0) continue;
                // Some buttons share a touch with another one and count on certain paths alone: 21
                // to 24 and 28 on paths 64 to 72, 25 on path 6. Button 21 on path 10 sends
                // nothing, though it has a pair.
                if ((button >= 21 && button <= 24) || button == 28) {
                    if (path < 64 || path > 72) continue;
                }
                if (button == 25 && path != 6) continue;
                m_Host.SendTag(Tag(R::record_touch, {path, pair.section, pair.parameter, 1}));
            }
        }
    }
    if (m_State.runAborted != 0) {
        UpdateRunLamp();
        if (m_State.trimMode != 0) EnterTrimStates();
    }
    if (m_State.calibrationRequest != 0) {
        // Cleared before queueing, so one request fills the queue once.
        m_State.calibrationRequest = 0;
        QueueCalibration();
    }
    ServiceCalibration();
    m_Host.ServiceDeferredSave();
    // The first byte of the table is the message type, since the table goes to the screen program
    // as it is. If it has changed, that is logged and the byte is put back. The message box
    // appears only with calDebug set.
    std::uint8_t& type = m_Host.MixSetup().audioCalTable[0];
    if (type != kCalibrationType) {
        if (m_State.calDebug != 0) m_Host.ShowMessageBox("Audio Calibration is Corrupt!!");
        const std::string_view line = "CALIB DEGBUG ERROR!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
        TraceLine(line);
        EngineEventLog().LogInformation(line);
        type = kCalibrationType;
    }
}

// --- status-link options ----------------------------------------------------------------------------

void CAutomationControl::SetStatusOption(std::uint8_t code, std::uint8_t value) {
    // Changes one parameter in sections 0 and 1. Table B uses the odd bits and table A one bit per
    // parameter, so parameter 1 has bit 3 in B and bit 1 in A. Value 0 clears both, 1 sets B and
    // clears A, 2 sets A and leaves B alone, and a higher value clears just A.
    const auto bits = [this](int parameter, std::uint8_t v) {
        const std::uint32_t b = 1u << (2 * parameter + 1);
        const std::uint32_t a = 1u << parameter;
        for (int section = 0; section < 2; ++section) {
            const auto s = static_cast<std::size_t>(section);
            if (v == 0) {
                m_AutoBitsB[s] &= ~b;
                m_AutoBitsA[s] &= ~a;
            } else if (v == 1) {
                m_AutoBitsB[s] |= b;
                m_AutoBitsA[s] &= ~a;
            } else if (v == 2) {
                m_AutoBitsA[s] |= a;
            } else {
                m_AutoBitsA[s] &= ~a;
            }
        }
    };
    const auto sendBits = [this] {
        // The words of all five sections are sent each time, first those of B and then those of A,
        // even if a single bit changed.
        ByteArray b;
        ByteArray a;
        for (std::size_t s = 0; s < 5; ++s) {
            b.i32(static_cast<std::int32_t>(m_AutoBitsB[s]));
            a.i32(static_cast<std::int32_t>(m_AutoBitsA[s]));
        }
        m_Host.SendTag(Tag(R::autom_analogue_set_automation_bits, {b, a}));
    };
    switch (code) {
        case 10: case 28: case 29:
            // The three codes become the indexes 0, 1 and 2: code 28 with value 30 sends 1, 30.
            m_Host.SendTag(Tag(R::auto_takeover_time, {code == 10 ? 0 : code == 28 ? 1 : 2, value}));
            break;
        case 15:
            // MixEngine keeps the mode; the engine sends it on and keeps no copy.
            m_Host.SendTag(Tag(R::auto_save_mode, {value}));
            break;
        case 55: case 56: case 57: case 58: case 75: case 80: case 81: case 119: case 129: case 168:
            m_Host.SendTag(Tag(R::autom_mixeng_pref, {code, value}));
            break;
        case 66: m_Host.SetTimecodeOption(0, value); break;
        case 67: m_Host.SetTimecodeOption(1, value); break;
        case 74: {
            const std::int32_t locked = m_Host.SetTimecodeLockedMode(value);
            // The screen gets the mode the Host returned, which need not be the value asked for.
            m_Host.SendToScreen(EventMessage::withValue(0, locked).encode().span());
            break;
        }
        case 101: m_bLinkKnobSwitches = value > 0 ? 1 : 0; break;
        case 108:
            m_bPrearm = value > 0 ? 1 : 0;
            SendTouchEnableFlags(true);
            m_Host.SendKeyModeBits();
            break;
        case 109: bits(0, value); sendBits(); break;
        case 110: bits(1, value); sendBits(); break;
        case 117: bits(2, value); sendBits(); break;
        case 118:
            // The same rules as in the lambda above, but for the nine parameters of sections 2 and
            // 3 at once; the tag goes out after the loop and not once per parameter.
            for (int section = 2; section <= 3; ++section) {
                const auto s = static_cast<std::size_t>(section);
                for (int parameter = 0; parameter < 9; ++parameter) {
                    const std::uint32_t b = 1u << (2 * parameter + 1);
                    if (value == 0) m_AutoBitsB[s] &= ~b;
                    if (value == 1) m_AutoBitsB[s] |= b;
                    if (value == 2) m_AutoBitsA[s] |= 1u << parameter;
                    else m_AutoBitsA[s] &= ~(1u << parameter);
                }
            }
            sendBits();
            break;
        case 124: m_bCutToggleMode = value > 0 ? 1 : 0; break;
        case 127: ClearAllTouches(); break;
        case 140:
            m_bAutoMetaHold = value != 0;
            LogValue("Snap Play:", value);
            break;
        case 143: LogValue("dynamic_lock;", value > 0 ? 1 : 0); break;
        default: break;
    }
}

void CAutomationControl::SendTag140(std::uint8_t first, std::uint8_t second) {
    const std::uint8_t bytes[] = {first, second};
    m_Host.SendTag(Tag(R::autom_generic_command, {7, 2, 2, std::span<const std::uint8_t>(bytes)}));
}

// --- resets ----------------------------------------------------------------------------------------

void CAutomationControl::ResetPaths() {
    for (auto& row : m_PathAutoState) row = {0, 0};
    for (auto& row : m_TrimTouched) row = {0, 0};
    for (auto& row : m_ModeCode) row = {kRecord, kRecord};
    for (auto& row : m_SubModeCode) row = {kRecord, kRecord};
    for (auto& row : m_State.trimSelect) row = {0, 0};
    m_nTrimWriteCode = 3;
    m_EnableFlags = {1, 1, 1};
    m_TouchEnableFlags = {0, 0, 0};
    m_bCutToggleMode = 0;
    m_State.trimReference = 0;
    m_bJustHadPlay = false;
}

// Resets what belongs to the desk as a whole, the two master modes, the automation bits and the
// knob link option; the path tables are left to ResetPaths.
void CAutomationControl::ResetDesk() {
    m_nMasterMode = {kModeNone, kModeNone};
    m_AutoBitsA.fill(0);
    m_AutoBitsB.fill(0);
    m_bLinkKnobSwitches = 0;
}

}  // namespace korvane
