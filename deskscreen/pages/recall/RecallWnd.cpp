/*
 * Compares a block of stored control values with the live values the engine reports, one strip at
 * a time, and moves on as strips match. A strip is requested by RequestStrip and its live section
 * arrives through SetLiveSection. OnVerifyTick then drives VerifyStrip, a strip found done
 * schedules an advance, and OnAdvanceTimer calls NextStrip and requests the strip it finds. A
 * position at or past the end strip leads to EndOfPass, which starts another pass or finishes. The
 * channel count and DAW mode must be set before ResetStrips, because the done and checked flags
 * are derived from them there.
 */
#include "deskscreen/pages/recall/RecallWnd.h"

#include <algorithm>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/devices/SocketComms.h"
#include "deskscreen/res/RecallPictureIds.h"

namespace korvane {

using namespace recall;

namespace {

bool IsStrip(int strip) { return strip >= 0 && strip < kStrips; }
bool IsSection(int section) { return section >= 0 && section < kSections; }
bool IsValueIndex(int control) { return control >= 0 && control < kValues; }
// A count of 57 or more is refused as well as 0, although a section has room for 57 values.
bool HoldsData(int count) { return count >= 1 && count <= kMaxCount; }
// Every walk over the strips ends: at most one step per strip, and then some.
constexpr int kMaxSteps = kStrips + 1;
// The strip number that stands for past the end of the walk.
constexpr int kPastEnd = kStrips;

}  // namespace

CRecallWnd::CRecallWnd(CPageSink& console) : m_ConsoleSocket(console) {
    m_Stored[0] = 1;
    m_Live[0] = 1;
    // The channel count is still 0 here, so strips 0 to 63 start out marked done.
    ResetStrips();
}

CRecallWnd::~CRecallWnd() = default;

void CRecallWnd::LoadSettings() {
    const CCurrentUserRegistryObject user;
    if (!user.ValueExists(SuiteRegistryKey, kLoopsValue)) user.WriteDword(SuiteRegistryKey, kLoopsValue, kDefaultLoops);
    std::uint32_t loops = kDefaultLoops;
    // A setting of 0 gives one pass, and one of 5000 gives 1000.
    user.ReadDword(SuiteRegistryKey, kLoopsValue, loops, kDefaultLoops);
    // At least one pass, so that a walk always ends.
    m_nLoops = static_cast<int>(std::clamp<std::uint32_t>(loops, 1, 1000));
    LoadNullTolerance();
}

// --- blocks ------------------------------------------------------------------------------------

std::uint8_t* CRecallWnd::Section(std::array<std::uint8_t, kBlockBytes>& block, int strip, int section) {
    // Callers check the indices first, since nothing is checked here. Strip 2, section 1 starts at
    // 4 + 2 * 290 + 58 = 642 and has its count at 699. The last section, strip 68 section 4,
    // starts at 19956 and ends exactly at the block's 20014 bytes.
    return block.data() + kHeaderBytes + strip * kStripBytes + section * kSectionBytes;
}

const std::uint8_t* CRecallWnd::Section(const std::array<std::uint8_t, kBlockBytes>& block, int strip,
                                        int section) const {
    return block.data() + kHeaderBytes + strip * kStripBytes + section * kSectionBytes;
}

void CRecallWnd::SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes> block) {
    std::copy(block.begin(), block.end(), m_Stored.begin());
    for (int strip = 0; strip < kStrips; ++strip) {
        if (!HasStoredSection(strip, 1)) continue;
        std::uint8_t* values = Section(m_Stored, strip, 1);
        const int count = ControlCount(KindOf(strip));
        // Live values are not clamped on arrival. A stored 255 becomes 232 here and no longer
        // matches a live 255 at the default tolerance.
        for (int i = 0; i < count; ++i) values[i] = static_cast<std::uint8_t>(std::clamp<int>(values[i], kClampLow, kClampHigh));
    }
}

bool CRecallWnd::HasStoredSection(int strip, int section) const {
    // The index checks come first and short-circuit, so Section never forms a pointer outside the
    // block.
    return IsStrip(strip) && IsSection(section) && HoldsData(Section(m_Stored, strip, section)[kValues]);
}

bool CRecallWnd::HasLiveSection(int strip, int section) const {
    return IsStrip(strip) && IsSection(section) && HoldsData(Section(m_Live, strip, section)[kValues]);
}

int CRecallWnd::GetStoredValue(int strip, int section, int control) const {
    // The 0 for a bad index cannot be told from a stored 0, and the section's count is not
    // consulted. Callers that care ask HasStoredSection first.
    if (!IsStrip(strip) || !IsSection(section) || !IsValueIndex(control)) return 0;
    return Section(m_Stored, strip, section)[control];
}

// This is the raw count byte, which can be as high as 255. Cap it at kValues before using it to
// index values.
int CRecallWnd::LiveCount(int strip) const { return IsStrip(strip) ? Section(m_Live, strip, 1)[kValues] : 0; }
int CRecallWnd::StoredCount(int strip) const { return IsStrip(strip) ? Section(m_Stored, strip, 1)[kValues] : 0; }

void CRecallWnd::SetLiveSection(int strip, int section, std::span<const std::uint8_t> values, int count) {
    // A negative count has to be refused before the cast to size_t below, which would turn it into
    // a huge number.
    if (!IsStrip(strip) || !IsSection(section) || count < 0) return;
    std::uint8_t* live = Section(m_Live, strip, section);
    const std::size_t copied = std::min<std::size_t>({static_cast<std::size_t>(count), values.size(), kValues});
    std::copy_n(values.begin(), copied, live);
    // The count saturates instead of wrapping. A count of 300 cut to a byte would be 44 and pass
    // as valid data, while 255 is recognised as no data.
    live[kValues] = static_cast<std::uint8_t>(std::min(count, 255));
}

void CRecallWnd::ClearLiveSection(int strip, int section) {
    // A strip past the end is never asked for, so no answer is waited for either.
    if (!IsStrip(strip) || !IsSection(section)) return;
    // Zeroing the count is enough to make HasLiveSection false, which holds back the comparison
    // until SetLiveSection brings a new count. The old value bytes stay in place. The pending flag
    // set next is cleared only through SetRequestPending.
    Section(m_Live, strip, section)[kValues] = 0;
    m_bRequestPending = true;
}

std::uint8_t CRecallWnd::GetLiveValue(int strip, int section, int control) const {
    if (!IsStrip(strip) || !IsSection(section) || !IsValueIndex(control)) return 0;
    return Section(m_Live, strip, section)[control];
}

void CRecallWnd::SetLiveValue(int strip, int section, int control, std::uint8_t value) {
    if (!IsStrip(strip) || !IsSection(section) || !IsValueIndex(control)) return;
    // The count is left alone, so single values do not turn a cleared section into one that holds
    // data.
    Section(m_Live, strip, section)[control] = value;
}

// --- commands ------------------------------------------------------------------------------------

void CRecallWnd::SetRecallActive(bool on) {
    m_bRecallActive = on;
    // Switching on sets the flag and nothing else; position, done flags and loop counter stay as
    // they were. When switching off, the verify timer may keep running, because OnVerifyTick
    // returns at once while recall is inactive.
    if (on) return;
    StopTimer(kBlankTimer);
    StopTimer(kAdvanceTimer);
    m_LargeState.matchBlank = false;
    m_bAdvancePending = false;
    OnLargeDisplayChanged();
}

void CRecallWnd::SendRecallCommand(int action, int value) {
    // The pending test applies to strip selection alone, so start and stop commands pass even
    // while an answer is awaited.
    if (action == SelectStripCommand && (m_bRequestPending || !IsStrip(value))) return;
    RecallCommandMessage command;
    command.action = action;
    // The low byte of the value is sent, so the -1 of the stop command travels as 0xFF.
    command.data = {static_cast<std::uint8_t>(value & 0xFF), 0xFF, 0xFF, 0};
    m_ConsoleSocket.Send(command.encode().span());
}

void CRecallWnd::RequestStrip(int strip) {
    // The command must go out before the live section is cleared. Clearing sets the pending flag,
    // and SendRecallCommand would then drop this very request.
    SendRecallCommand(SelectStripCommand, strip);
    ClearLiveSection(strip, 1);
}

// --- verification ------------------------------------------------------------------------------

void CRecallWnd::SetStripState(int strip, int value) {
    if (IsStrip(strip)) m_Response[static_cast<std::size_t>(strip)] = static_cast<std::uint8_t>(value);
}

int CRecallWnd::GetStripState(int strip) const { return IsStrip(strip) ? m_Response[static_cast<std::size_t>(strip)] : 0; }

void CRecallWnd::SetMismatch(int strip, int control) {
    if (!IsStrip(strip)) return;
    // The strip and control are kept as a pair. UpdateLargeDisplay refreshes the displayed values
    // only while this strip is also the current one.
    m_nMismatchStrip = strip;
    m_nCurrentControl = control;
}

bool CRecallWnd::IsControlChecked(int strip, int control) const {
    // Slot 15 holds the control count, not a flag, so it is excluded along with anything beyond
    // it.
    if (!IsStrip(strip) || control < 0 || control >= kControlSlots - 1) return false;
    return m_Checked[static_cast<std::size_t>(strip)][static_cast<std::size_t>(control)] != 0;
}

int CRecallWnd::GetControlFlag(int strip, int control) const {
    if (!IsStrip(strip) || control < 0 || control >= kControlSlots - 1) return 0;
    return m_PassFlags[static_cast<std::size_t>(strip)][static_cast<std::size_t>(control)];
}

bool CRecallWnd::IsStripDone(int strip) const { return IsStrip(strip) && m_Done[static_cast<std::size_t>(strip)] != 0; }

bool CRecallWnd::StripMatches(int strip) const {
    if (!IsStrip(strip)) return false;
    // Controls from 15 up are never checked, so a longer section is decided by its first 15
    // values. A count of 0 compares nothing and yields true, which is why VerifyStrip asks
    // HasLiveSection first.
    const int count = std::min(LiveCount(strip), kValues);
    const std::uint8_t* live = Section(m_Live, strip, 1);
    const std::uint8_t* stored = Section(m_Stored, strip, 1);
    for (int c = 0; c < count; ++c)
        if (IsControlChecked(strip, c) && !RecallValuesMatch(live[c], stored[c])) return false;
    return true;
}

void CRecallWnd::VerifyStrip(int strip, bool responded) {
    if (!m_bRecallActive) return;
    // The name shown is that of the current strip, even if the strip passed in is another one.
    const std::string name(StripName(m_nCurrentStrip));
    if (!responded) {
        m_LargeState.failed = true;
        SetStatusText(name + (m_bSelectMode || m_bLastSectionMode ? " - failed" : " - failed, loading next channel"));
        ShowStripPanels(0, true);
        if (!m_bSelectMode) {
            // A first failure schedules the advance. A further one arriving before that timer
            // fires ends the pass instead, unless recall has already finished.
            if (!m_bAdvancePending) {
                ScheduleNextStrip();
            } else if (!m_bFinished) {
                EndOfPass(EndCause::Path);
            }
        }
        OnLargeDisplayChanged();
        Redraw();
        return;
    }
    m_LargeState.failed = false;
    // After the last pass the final status must stay on screen, so results are ignored, except in
    // select mode, where strips can still be examined.
    if (m_bFinished && !m_bSelectMode) return;
    if (!IsStrip(strip)) return;
    const auto s = static_cast<std::size_t>(strip);
    if (m_Response[s] == 0) {
        SetStatusText(name + " - Path not responding");
        ShowStripPanels(0, true);
        Redraw();
        return;
    }
    SetStatusText(kStatusPrefix + name);
    OnLargeDisplayChanged();
    if (!HasStoredSection(strip, 1)) {
        m_Response[s] = 0;
        if (!m_bSelectMode) {
            SetStatusText(name + " - No store data available");
            ShowStripPanels(0, true);
            Redraw();
            if (!m_bAdvancePending) ScheduleNextStrip();
        }
        return;
    }
    // Nothing is judged until the requested section has arrived.
    if (!HasLiveSection(strip, 1)) return;
    // Both the counts and the checked values must agree: 12 stored against 15 live does not pass
    // even if the values match. A pass only ever sets the done flag here; ResetStrips and
    // UpdateStripDone are the places that can clear it.
    const bool passed = StoredCount(strip) == LiveCount(strip) && StripMatches(strip);
    if (passed) m_Done[s] = 1;
    const std::uint8_t* live = Section(m_Live, strip, 1);
    const std::uint8_t* stored = Section(m_Stored, strip, 1);
    const int controls = std::min<int>(m_PassFlags[s][kControlSlots - 1], kControlSlots - 1);
    // The reference value decides whether the wider detent tolerance applies, so the argument
    // order matters. With stored 133, live 130 and tolerance 2, the difference of 3 is accepted
    // here because 130 lies in 125-131, while StripMatches refuses it because its reference is
    // 133.
    for (int c = 0; c < controls; ++c) {
        // Here the live value is the reference.
        const bool match = RecallValuesMatch(stored[c], live[c]);
        // An unchecked control gets flag 1 whatever its values are.
        m_PassFlags[s][static_cast<std::size_t>(c)] = match || !IsControlChecked(strip, c) ? 1 : 0;
    }
    UpdateDisplay(strip);
    ShowStripPanels(strip, false);
    if (passed) {
        if (!m_bSelectMode && !m_bAdvancePending) ScheduleNextStrip();
        // The monitor-only walk has a single strip, so passing it completes the pass at once.
        if (m_nCurrentStrip > m_nEndStrip || m_bLastSectionMode) EndOfPass(EndCause::Recall);
    }
}

// Works from the shared tables and not from the blocks, so it relies on LoadStripValues having
// loaded this strip.
void CRecallWnd::UpdateControlFlags(int strip) {
    if (!IsStrip(strip)) return;
    const StripKind kind = KindOf(strip);
    const int count = ControlCount(kind);
    auto& flags = m_PassFlags[static_cast<std::size_t>(strip)];
    for (int c = 0; c < count && c < kControlSlots - 1; ++c) {
        bool pass = RecallValuesMatch(LiveTable()[static_cast<std::size_t>(c)], StoredTable()[static_cast<std::size_t>(c)]);
        // These three cases are the controls left out of verification: the fader in DAW mode,
        // section controls 13 and 14, and monitor control 12. They must stay in step with
        // IsCheckedControl.
        if (kind == StripKind::Channel && c == 11 && m_bDawMode) pass = true;
        if (kind == StripKind::Section && c >= 13) pass = true;
        if (kind == StripKind::Monitor && c == 12) pass = true;
        flags[static_cast<std::size_t>(c)] = pass ? 1 : 0;
    }
}

void CRecallWnd::UpdateStripDone(int strip) {
    if (!IsStrip(strip)) return;
    // The comparison below reads the shared tables, so they are filled first. Unlike VerifyStrip,
    // this method can also take a done flag back, and it goes by the controls drawn on the panels,
    // not by the checked flags.
    LoadStripValues(strip);
    const StripKind kind = KindOf(strip);
    // A strip outside the walk's kind counts as matching.
    const bool outside = (kind == StripKind::Channel && (m_bSectionMode || m_bLastSectionMode)) ||
                         (kind == StripKind::Section && (m_bChannelMode || m_bLastSectionMode)) ||
                         (kind == StripKind::Monitor && (m_bChannelMode || m_bSectionMode));
    bool done = true;
    if (!outside) {
        for (const int panel : PanelsOf(strip)) {
            // In DAW mode the fader panel is left out, so a differing fader cannot keep the strip
            // from being done.
            if (panel == kFaderPanel && m_bDawMode) continue;
            for (const ControlDescriptor& d : Panels()[static_cast<std::size_t>(panel)].controls)
                if (!RecallValuesMatch(LiveTable()[static_cast<std::size_t>(d.index)],
                                       StoredTable()[static_cast<std::size_t>(d.index)]))
                    done = false;
        }
    }
    m_Done[static_cast<std::size_t>(strip)] = done ? 1 : 0;
}

// --- the verify tick and the end of a pass -------------------------------------------------------

void CRecallWnd::OnVerifyTick() {
    if (!m_bRecallActive) return;
    const int s = m_nCurrentStrip;
    // The finished flag keeps later ticks from ending the same pass again while the walk stands
    // past its end.
    if (s >= m_nEndStrip || !IsStrip(s)) {
        if (!m_bFinished) EndOfPass(EndCause::Path);
        return;
    }
    const auto index = static_cast<std::size_t>(s);
    UpdateControlFlags(s);
    if (m_Response[index] == 0) return;
    if (!HasStoredSection(s, 1)) {
        // With the response zeroed, later ticks stop at the test above until a new response is
        // set, and EndOfPass counts the strip as a failure.
        m_Response[index] = 0;
        return;
    }
    if (!HasLiveSection(s, 1)) return;
    // Taken before VerifyStrip, which may set the flag itself, so that the last line can tell a
    // strip that has just become done from one that already was.
    const bool wasDone = m_Done[index] != 0;
    VerifyStrip(s, true);
    const int p = m_nCurrentControl;
    const int n = std::min(LiveCount(s), kValues);
    const std::uint8_t* live = Section(m_Live, s, 1);
    const std::uint8_t* stored = Section(m_Stored, s, 1);
    // The search for another control starts only once the current one matches, so the large
    // display stays on one control until it is in position.
    if (IsControlChecked(s, p) && IsValueIndex(p) && RecallValuesMatch(live[p], stored[p])) {
        m_LargeState.matchBlank = true;
        StartTimer(kBlankTimer, kBlankMs);
        bool found = false;
        // Looks for the next mismatch after the current control and wraps round. With p = 10 and n
        // = 12 it tries 11, then 0 to 9, and stops on returning to 10. For n = 0 the loop does not
        // run, so the modulo never divides by zero.
        for (int k = 1; k <= n; ++k) {
            const int q = (p + k) % n;
            if (q == p) break;
            if (IsControlChecked(s, q) && !RecallValuesMatch(live[q], stored[q])) {
                SetMismatch(s, q);
                found = true;
                break;
            }
        }
        // No checked control is left to correct. The counts are not compared here, unlike in
        // VerifyStrip.
        if (!found) m_Done[index] = 1;
        OnLargeDisplayChanged();
    }
    // VerifyStrip may have scheduled the advance already; the pending test avoids restarting its
    // timer.
    if (!wasDone && m_Done[index] != 0 && !m_bSelectMode && !m_bAdvancePending) ScheduleNextStrip();
}

void CRecallWnd::EndOfPass(EndCause cause) {
    // The counter starts at 1, so with 3 loops the ends of passes 1 and 2 start another pass and
    // the end of pass 3 finishes.
    if (m_nLoopCounter >= m_nLoops) {
        ShowStripPanels(0, true);
        // The strips the failure list names: the console's channel strips, then 64-68.
        bool failures = false;
        for (int strip = 0; strip < kStrips; ++strip) {
            if (strip >= m_nChannels && strip < kChannelStrips) continue;
            // Failure means no stored data or no response. Whether the controls were brought into
            // position is not looked at. Responses survive ResetStrips, so they carry over from
            // one pass to the next.
            if (!HasStoredSection(strip, 1) || m_Response[static_cast<std::size_t>(strip)] == 0) failures = true;
        }
        SetStatusText(failures ? kRecallIncomplete : kConsoleReset);
        // Set before the prompt is shown, so a verify tick handled while it is open does not end
        // the pass a second time.
        m_bFinished = true;
        m_LargeState.title.clear();
        OnLargeDisplayChanged();
        Redraw();
        if (failures && m_nIgnoreFailures == 0) {
            // The cause selects the wording alone; the test for failures is the same for both.
            if (cause == EndCause::Path) {
                ShowFailurePrompt("Path problems found", "Path Failures:");
            } else {
                ShowFailurePrompt("Problems found", "Recall Failures:");
            }
        }
        return;
    }
    m_bFinished = false;
    ++m_nLoopCounter;
    // ResetStrips clears the pending flag, so it must come before ScheduleNextStrip below.
    ResetStrips();
    m_nCurrentStrip = m_nFirstStrip;
    m_bEndReached = false;
    // A first strip without stored data has nothing to compare, so the walk moves on from it
    // instead of requesting it.
    if (!HasStoredSection(m_nCurrentStrip, 1)) {
        ScheduleNextStrip();
    } else if (m_nCurrentStrip < m_nEndStrip) {
        RequestStrip(m_nCurrentStrip);
    }
    SetMismatch(0, 0);
}

void CRecallWnd::ScheduleNextStrip() {
    m_bAdvancePending = true;
    StartTimer(kAdvanceTimer, kAdvanceMs);
}

void CRecallWnd::OnAdvanceTimer() {
    m_bAdvancePending = false;
    // Stopping the timer makes each schedule give a single advance.
    StopTimer(kAdvanceTimer);
    NextStrip();
    // Past the end nothing is requested, and the next verify tick ends the pass.
    if (m_nCurrentStrip < m_nEndStrip) RequestStrip(m_nCurrentStrip);
}

void CRecallWnd::OnBlankTimer() { StopFlash(); }

void CRecallWnd::StopFlash() {
    m_LargeState.matchBlank = false;
    StopTimer(kBlankTimer);
    OnLargeDisplayChanged();
}

// --- the walk ------------------------------------------------------------------------------------

void CRecallWnd::SetCurrentStrip(int strip) {
    // 69 stands for past the end; a number beyond it names no strip and is not taken.
    if (strip >= 0 && strip <= kPastEnd) m_nCurrentStrip = strip;
}

// Strips already marked as done or not done keep their flags until the next ResetStrips, and the
// end strip of a channel walk is renewed when its mode is next chosen.
void CRecallWnd::SetNumberOfChannels(int count) { m_nChannels = std::clamp(count, 0, kChannelStrips); }

void CRecallWnd::NextStrip() {
    m_bEndReached = false;
    int cur = m_nCurrentStrip;
    const auto stop = [&](bool consultDone) {
        // This test must come first. At the end cur can be 69, one beyond the last entry of
        // m_Done.
        if (m_bEndReached) return true;
        // A done strip is passed over in the automatic walks, but select mode calls with false and
        // visits it again.
        if (consultDone && m_Done[static_cast<std::size_t>(cur)] != 0) return false;
        return HasStoredSection(cur, 1);
    };
    if (m_bSelectMode) {
        for (int step = 0; step < kMaxSteps; ++step) {
            ++cur;
            // Jumps the gap of unused channel strips. With 48 channels, the step from 47 gives 48,
            // which becomes 0 in channel mode and 64 otherwise.
            if (cur >= m_nChannels && cur < kChannelStrips) cur = m_bChannelMode ? 0 : kChannelStrips;
            if (cur >= kStrips) {
                cur = kPastEnd;
                m_bEndReached = true;
            }
            if (stop(false)) break;
        }
    } else if (m_bChannelMode) {
        for (int step = 0; step < kMaxSteps; ++step) {
            ++cur;
            // With 48 channels the walk ends on 48, which equals the end strip of this mode, so
            // the next tick closes the pass.
            if (cur >= m_nChannels) m_bEndReached = true;
            if (stop(true)) break;
        }
    } else if (m_bLastSectionMode) {
        // Any earlier strip leads to 68, and 68 leads to 69. The end flag is set in both cases,
        // and neither stored data nor done flags are consulted.
        cur = cur < kMonitorStrip ? kMonitorStrip : std::min(cur + 1, kPastEnd);
        m_bEndReached = true;
    } else if (m_bSectionMode) {
        for (int step = 0; step < kMaxSteps; ++step) {
            // The step can land on the monitor, 68. That is this mode's end strip, so
            // OnAdvanceTimer does not request it and the pass ends there.
            cur = cur < kChannelStrips ? kChannelStrips : cur + 1;
            if (cur > kMonitorStrip) {
                cur = kPastEnd;
                m_bEndReached = true;
            }
            if (stop(true)) break;
        }
    } else {
        for (int step = 0; step < kMaxSteps; ++step) {
            ++cur;
            if (cur >= m_nChannels && cur < kChannelStrips) cur = kChannelStrips;
            if (cur >= kStrips) {
                cur = kPastEnd;
                m_bEndReached = true;
            }
            if (stop(true)) break;
        }
    }
    // A walk that found nothing within its steps has reached its end.
    if (!m_bEndReached && !HasStoredSection(cur, 1) && !m_bLastSectionMode) m_bEndReached = true;
    m_nCurrentStrip = std::min(cur, kPastEnd);
}

void CRecallWnd::PreviousStrip() {
    m_bEndReached = false;
    int cur = std::min(m_nCurrentStrip, kPastEnd);
    for (int step = 0; step < kStrips; ++step) {
        // Going back wraps from 0 to the monitor. Done strips are not skipped, since only stored
        // data matters here.
        cur = cur == 0 ? kMonitorStrip : cur - 1;
        // With 48 channels, stepping back from 64 gives 63, which becomes 47. With no channels the
        // step goes to the monitor.
        if (cur >= m_nChannels && cur < kChannelStrips) cur = m_nChannels > 0 ? m_nChannels - 1 : kMonitorStrip;
        if (HasStoredSection(cur, 1)) break;
    }
    m_nCurrentStrip = cur;
}

void CRecallWnd::SelectStrip() {
    const int s = m_nPendingStrip;
    // The pending strip is -1 until one is set, and then nothing is selected.
    if (!IsStrip(s)) return;
    if (!HasStoredSection(s, 1)) {
        SetStatusText(std::string(StripName(s)) + " - No store data available");
        m_nCurrentStrip = s;
        ShowStripPanels(0, true);
        OnLargeDisplayChanged();
        Redraw();
        return;
    }
    m_nCurrentStrip = s;
    RequestStrip(s);
}

void CRecallWnd::ToggleSelectMode() {
    if (m_bSelectMode) {
        LeaveSelectMode();
    } else {
        EnterSelectMode();
    }
}

void CRecallWnd::EnterSelectMode() {
    // The walk's range and mode flags are kept, whereas OnSelectButton saves the mode and widens
    // the range to all strips.
    m_bSelectMode = true;
    OnWalkButtonsChanged();
}

void CRecallWnd::LeaveSelectMode() {
    m_nPendingStrip = -1;
    m_bSelectMode = false;
    OnWalkButtonsChanged();
}

void CRecallWnd::SetModeButton(int mode) {
    if (mode == m_nWalkMode) return;
    m_nWalkMode = mode;
    OnWalkButtonsChanged();
}

void CRecallWnd::OnWalkModeButton(int mode, bool on) {
    if (!m_bRecallActive) return;
    const auto lowestNotDone = [&](int from, int to) {
        for (int s = from; s <= to; ++s)
            if (m_Done[static_cast<std::size_t>(s)] == 0) return s;
        return -1;
    };
    if (!on || mode == AllStrips) {
        // Returning to all strips restarts the flags and the loop count, but keeps the current
        // strip and sends no request.
        m_nFirstStrip = 0;
        m_nEndStrip = kStrips;
        ResetStrips();
        m_nLoopCounter = 1;
        SetModeButton(AllStrips);
        m_bChannelMode = m_bSectionMode = m_bLastSectionMode = false;
        // SetModeButton reports only a changed mode, and does so before the mode flags are
        // cleared, so the buttons are notified again here.
        OnWalkButtonsChanged();
        return;
    }
    SetModeButton(mode);
    m_bChannelMode = mode == ChannelStrips;
    m_bSectionMode = mode == SectionStrips;
    m_bLastSectionMode = mode == LastSection;
    // Must precede both the search for a strip that is not done and ScheduleNextStrip, because it
    // rebuilds the done flags and clears the pending flag.
    ResetStrips();
    m_nLoopCounter = 1;
    switch (mode) {
        case ChannelStrips: {
            m_nFirstStrip = 0;
            m_nEndStrip = m_nChannels;
            // Right after the reset, only unused channel strips are marked done, so with any
            // channels at all this is strip 0.
            const int strip = lowestNotDone(0, kMonitorStrip);
            if (strip < 0) break;
            m_nCurrentStrip = strip;
            if (HasStoredSection(strip, 1)) {
                RequestStrip(strip);
            } else {
                ScheduleNextStrip();
            }
            break;
        }
        case SectionStrips: {
            m_nFirstStrip = kChannelStrips;
            // The end is exclusive, so this walk covers 64 to 67 and leaves the monitor out.
            m_nEndStrip = kMonitorStrip;
            const int strip = lowestNotDone(kChannelStrips, kMonitorStrip - 1);
            m_nCurrentStrip = strip < 0 ? kChannelStrips : strip;
            RequestStrip(m_nCurrentStrip);
            break;
        }
        default:
            m_nFirstStrip = kMonitorStrip;
            m_nEndStrip = kStrips;
            m_nCurrentStrip = kMonitorStrip;
            RequestStrip(kMonitorStrip);
            break;
    }
}

void CRecallWnd::OnSelectButton(bool on) {
    if (on) {
        m_bSelectMode = true;
        // The mode has to be saved before the flags are cleared on the next line; it is restored
        // when the button is released.
        m_nSavedMode = m_bChannelMode ? ChannelStrips
                       : m_bSectionMode ? SectionStrips
                       : m_bLastSectionMode ? LastSection
                                            : AllStrips;
        m_bChannelMode = m_bSectionMode = m_bLastSectionMode = false;
        m_nFirstStrip = 0;
        m_nEndStrip = kStrips;
        OnWalkButtonsChanged();
        return;
    }
    m_bFinished = false;
    m_nLoopCounter = 1;
    m_nPendingStrip = -1;
    switch (m_nSavedMode) {
        case ChannelStrips:
            m_bChannelMode = true;
            m_nFirstStrip = 0;
            m_nEndStrip = m_nChannels;
            m_nCurrentStrip = 0;
            break;
        case SectionStrips:
            m_bSectionMode = true;
            m_nFirstStrip = kChannelStrips;
            m_nEndStrip = kMonitorStrip;
            m_nCurrentStrip = kChannelStrips;
            break;
        case LastSection:
            m_bLastSectionMode = true;
            m_nFirstStrip = kMonitorStrip;
            m_nEndStrip = kStrips;
            m_nCurrentStrip = kMonitorStrip;
            break;
        // For all strips the range set on entering select mode already fits, and the walk goes on
        // from the strip last selected.
        default: break;
    }
    m_bSelectMode = false;
    OnWalkButtonsChanged();
    // This reads the mode flags, so they must be restored first. The flags of the other strips are
    // kept, as no reset happens here.
    UpdateStripDone(m_nCurrentStrip);
    if (IsStripDone(m_nCurrentStrip)) ScheduleNextStrip();
}

void CRecallWnd::OnStopButton() {
    // Recall is switched off first, so no verify tick or pending advance can act while the stop is
    // carried out.
    SetRecallActive(false);
    ShowStripPanels(0, true);
    SendRecallCommand(StopRecall, -1);
    RequestStopSequence();
}

// --- panels and the large display --------------------------------------------------------------

void CRecallWnd::SetPanelMode(int mode) {
    OnPanelMode(mode);
}

void CRecallWnd::SetStatusText(std::string_view text) {
    m_strStatus = text;
}

void CRecallWnd::LoadStripValues(int strip) {
    if (!IsStrip(strip)) return;
    const int count = ControlCount(KindOf(strip));
    const std::uint8_t* live = Section(m_Live, strip, 1);
    const std::uint8_t* stored = Section(m_Stored, strip, 1);
    // Entries beyond the count keep what an earlier strip left: after a section's 15 values, a
    // channel strip's 12 leave entries 12 to 14 unchanged. Readers must stay within the strip's
    // own controls.
    for (int i = 0; i < count; ++i) {
        LiveTable()[static_cast<std::size_t>(i)] = live[i];
        StoredTable()[static_cast<std::size_t>(i)] = stored[i];
    }
    LiveTable()[kTableEntries - 1] = static_cast<std::int16_t>(count);
    StoredTable()[kTableEntries - 1] = static_cast<std::int16_t>(count);
}

void CRecallWnd::ShowStripPanels(int strip, bool clear) {
    // All panels start hidden, so clearing or an invalid strip leaves none shown. Otherwise a
    // panel appears when at least one of its controls differs.
    m_PanelShown.fill(false);
    if (clear) {
        m_LargeState.title.clear();
    } else if (IsStrip(strip)) {
        LoadStripValues(strip);
        for (const int panel : PanelsOf(strip)) {
            if (panel == kFaderPanel && m_bDawMode) continue;
            bool mismatch = false;
            for (const ControlDescriptor& d : Panels()[static_cast<std::size_t>(panel)].controls)
                if (!RecallValuesMatch(LiveTable()[static_cast<std::size_t>(d.index)],
                                       StoredTable()[static_cast<std::size_t>(d.index)]))
                    mismatch = true;
            m_PanelShown[static_cast<std::size_t>(panel)] = mismatch;
        }
    }
    OnPanelsChanged();
}

void CRecallWnd::UpdateDisplay(int strip) {
    // The tables are loaded first because UpdateLargeDisplay copies them.
    LoadStripValues(strip);
    UpdateLargeDisplay();
    Redraw();
}

void CRecallWnd::UpdateLargeDisplay() {
    const int strip = m_nCurrentStrip;
    if (!IsStrip(strip)) return;
    const StripKind kind = KindOf(strip);
    const int control = m_nCurrentControl;
    const ControlDescriptor* descriptor = FindControl(strip, control);
    const bool fader = kind == StripKind::Channel && control == 11;
    const bool silentSection = kind == StripKind::Section && (control == 13 || control == 14);
    m_LargeState.background = (fader || (kind == StripKind::Channel && descriptor == nullptr)) ? res::IDB_RECALL_BIG_FADER
                                                                                          : res::IDB_RECALL_BIG;
    m_LargeState.faderShown = fader || silentSection;
    // Section controls 13 and 14 are valid without a descriptor, so they are kept from being
    // titled as invalid.
    if (descriptor == nullptr && !silentSection) m_LargeState.title = "Invalid Control";
    // If the recorded mismatch belongs to another strip, the control, knob type and values already
    // on display are kept.
    if (m_nMismatchStrip == strip) {
        m_LargeState.controlIndex = control;
        if (descriptor != nullptr) {
            m_LargeState.knobType = descriptor->knobType;
            m_LargeState.title = descriptor->name;
        } else if (silentSection) {
            m_LargeState.title.clear();
        }
        // These are copies, so loading another strip into the shared tables does not alter the
        // display until the next update.
        m_LargeState.live = LiveTable();
        m_LargeState.stored = StoredTable();
    }
    OnLargeDisplayChanged();
}

// Rebuilds the per-strip flags for a new pass. The blocks, responses, current strip and loop
// counter are untouched.
void CRecallWnd::ResetStrips() {
    m_bFinished = false;
    for (int strip = 0; strip < kStrips; ++strip) {
        const auto s = static_cast<std::size_t>(strip);
        const StripKind kind = KindOf(strip);
        const int count = ControlCount(kind);
        m_PassFlags[s].fill(0);
        m_PassFlags[s][kControlSlots - 1] = static_cast<std::uint8_t>(count);
        m_Checked[s].fill(0);
        for (int c = 0; c < count && c < kControlSlots - 1; ++c)
            m_Checked[s][static_cast<std::size_t>(c)] = IsCheckedControl(kind, c, m_bDawMode) ? 1 : 0;
        m_Checked[s][kControlSlots - 1] = static_cast<std::uint8_t>(count);
        // Unused channel strips count as done, so the walk and the search for a starting strip
        // pass over them. With 48 channels these are 48 to 63.
        m_Done[s] = strip >= m_nChannels && strip < kChannelStrips ? 1 : 0;
    }
    m_LargeState.matchBlank = false;
    m_bAdvancePending = false;
}

}  // namespace korvane
