/*
 * Turns calls on the pages into lines of text in a common log. CFakePageBase builds a line from
 * the page's name, the call and its arguments; CFakePage joins that to a page class and covers the
 * calls all pages have; the classes after it override what is special to each page. Methods with
 * empty bodies and plain queries leave no line. The recall fake also stores values that can be
 * read back, and CFakePages builds the whole set on one log and one sink.
 */
#pragma once
// Recording fakes of the page seams, for tests of the code that drives the pages (the main
// dialog and its dispatcher). Every fake writes each call it takes, with its arguments, to one
// shared CPageCallLog ("DAW.SetVPotValue(0, 3, 12)"), so a test sees the calls of all pages in
// the order they were made. Queries answer from plain members a test may set.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deskscreen/pages/ScreenPage.h"
#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/modules/2TMixerWnd.h"
#include "deskscreen/pages/modules/DAWWnd.h"
#include "deskscreen/pages/modules/EQ4BandWnd.h"
#include "deskscreen/pages/modules/KorDynModule.h"
#include "deskscreen/pages/modules/KorEqModule.h"
#include "deskscreen/pages/modules/LSKorExtMonModule.h"
#include "deskscreen/pages/modules/ORDWnd.h"
#include "deskscreen/pages/modules/Q290Wnd.h"
#include "deskscreen/pages/modules/SelRoutingWnd.h"
#include "deskscreen/pages/recall/RecallWnd.h"
#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"
#include "deskscreen/pages/settings/ConverterConfiguratorTarget.h"
#include "deskscreen/pages/settings/DiagnosticsTarget.h"
#include "deskscreen/pages/tests/MemoryPageSink.h"
#include "framework/windows/WinConstants.h"

namespace korvane::test {

// Holds the lines in the order they were added. The fakes keep a reference to it, so it must
// outlive them. It has no lock of its own, so the calls should come from one thread at a time.
class CPageCallLog {
public:
    void Add(std::string line) { m_Lines.push_back(std::move(line)); }
    // The reference shows later calls too, and a further Add can move the lines in memory. Copy
    // the vector to compare the log before and after a step.
    const std::vector<std::string>& Lines() const { return m_Lines; }
    // The lines that start with the prefix (a page's name and a dot, or a whole call's name).
    std::vector<std::string> With(std::string_view prefix) const;
    // Forgets the lines only; what the fakes hold, such as m_bShown or live values, stays as it
    // is.
    void Clear() { m_Lines.clear(); }

private:
    std::vector<std::string> m_Lines;
};

// Bytes as hex pairs separated by blanks, for log lines.
std::string HexOf(std::span<const std::uint8_t> bytes);

// What every fake page shares: a name for its log lines and a shown flag that Show sets.
class CFakePageBase {
public:
    CFakePageBase(CPageCallLog& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}

    // Text is chosen by each argument's static type, so a type that fits no overload fails to
    // compile. On the recall page, Log("SetMismatch", 3, 12) adds Recall.SetMismatch(3, 12).
    template <class... Args>
    void Log(std::string_view call, const Args&... args) {
        std::string line = m_Name + "." + std::string(call) + "(";
        // The fold below works from left to right and clears this after the first argument, so
        // commas stand only between arguments. A call without arguments ends in "()".
        bool first = true;
        ((line += (first ? "" : ", ") + Text(args), first = false), ...);
        m_Log.Add(line + ")");
    }

    // False until Show gets a command other than 0; a test may also set it directly.
    bool m_bShown = false;

protected:
    static std::string Text(int value) { return std::to_string(value); }
    // The integer types have overloads of their own because an unsigned or long value would
    // otherwise convert equally well to several of them and not compile.
    static std::string Text(unsigned value) { return std::to_string(value); }
    static std::string Text(long value) { return std::to_string(value); }
    static std::string Text(unsigned long value) { return std::to_string(value); }
    // Writes words, so the log tells a bool from an int: SetFlipState(0, true) but
    // SetActivePort(0, 1).
    static std::string Text(bool value) { return value ? "true" : "false"; }
    // A byte is written as its number, so 65 gives 65 and not the letter A.
    static std::string Text(std::uint8_t value) { return std::to_string(value); }
    static std::string Text(std::uint16_t value) { return std::to_string(value); }
    // The quotes make an empty text and blanks at either end visible. Quotes inside the text are
    // not escaped.
    static std::string Text(std::string_view value) { return "\"" + std::string(value) + "\""; }
    static std::string Text(const std::string& value) { return Text(std::string_view(value)); }
    // Needed for string literals: without it a const char* would choose the bool overload, since
    // the built-in conversion to bool ranks above the one to string_view, and the log would say
    // true. The pointer must not be null.
    static std::string Text(const char* value) { return Text(std::string_view(value)); }
    // The bytes 1 and 10 give [01 0A], and an empty span gives [].
    static std::string Text(std::span<const std::uint8_t> value) { return "[" + HexOf(value) + "]"; }

    CPageCallLog& m_Log;
    std::string m_Name;
};

// The part of CScreenPage every fake implements the same way; the page is made on the link it
// is given, as the program makes the real one.
template <class Seam>
class CFakePage : public Seam, public CFakePageBase {
public:
    // The link's type is left open because not every page takes a bare sink: the settings fake
    // passes a Collaborators object through here.
    template <class Link>
    CFakePage(CPageCallLog& log, std::string name, Link&& link)
        : Seam(std::forward<Link>(link)), CFakePageBase(log, std::move(name)) {}

    // Makes no window and ignores everything but the id, which alone reaches the log. TRUE lets
    // the caller carry on as after a successful creation.
    BOOL Create(const char*, DWORD, const CRect&, CWnd*, UINT id) override {
        Log("Create", id);
        return TRUE;
    }
    void Show(int showCommand) override {
        // Any command but 0 counts as shown; 0 is SW_HIDE.
        m_bShown = showCommand != 0;
        Log("Show", showCommand);
    }
    // Answers from the last Show and adds no line, so asking does not disturb the order a test
    // compares.
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override { Log("Redraw"); }
};

class CFakeKorEqModule : public CFakePage<CKorEqModule> {
public:
    CFakeKorEqModule(CPageCallLog& log, CPageSink& link) : CFakePage(log, "EQ", link) {}
    void SetKnobHolder(CGlobalKnobsNLeds*) override { Log("SetKnobHolder"); }
    // The channel's record is written whole, as hex pairs, so a test can compare each byte of it.
    void SetChannelState(const EqChannelMessage& r) override { Log("SetChannelState", r.channel, std::span<const std::uint8_t>(r.record), r.tableByte); }
    // Only entries 0 and 75 of the table are logged, so two blocks that differ elsewhere give
    // equal lines.
    void SetStateBlock(const EqBlockMessage& r) override { Log("SetStateBlock", r.table[0], r.table[75]); }
    // first(4) requires at least four bytes, so a test must pass a block of that size or more. The
    // bytes after them do not show.
    void SetLinkState(std::span<const std::uint8_t> d) override { Log("SetLinkState", d.first(4)); }
    // What only the real page shows.
    void NextLowFrequency() override {}
    // A call to one of these leaves no trace in the log, so a test cannot check there that it was
    // made.
    void NextMidFrequency() override {}
    void NextHighFrequency() override {}
    void StepLowGain(bool) override {}
    void StepMidGain(bool) override {}
    void StepHighGain(bool) override {}
    void SelectLowFrequency(int) override {}
    void SelectMidFrequency(int) override {}
    void SelectHighFrequency(int) override {}
    void SetLowGain(int) override {}
    void SetMidGain(int) override {}
    void SetHighGain(int) override {}
    void UpdateControls() override {}
    void Refresh() override {}

protected:
    void ShowChannelLabel(const std::string&) override {}
};

class CFakeEQ4BandWnd : public CFakePage<CEQ4BandWnd> {
public:
    // This name also starts with "EQ", so With("EQ") returns the lines of both equalizer fakes.
    // With("EQ.") returns those of the other one alone.
    CFakeEQ4BandWnd(CPageCallLog& log, CPageSink& link) : CFakePage(log, "EQ4", link) {}
    // Of the values only entry 0 is logged. The message's own flags come before the separate flag
    // argument, so the last two numbers of the line must not be confused.
    void SetState(const Eq4BandMessage& r, int flag) override { Log("SetState", r.channel, r.values[0], r.flags, flag); }
    void SetLinkState(std::span<const std::uint8_t> d) override { Log("SetLinkState", d.first(4)); }
};

class CFakeKorDynModule : public CFakePage<CKorDynModule> {
public:
    CFakeKorDynModule(CPageCallLog& log, CPageSink& link) : CFakePage(log, "Dyn", link) {}
    void SetKnobHolder(CGlobalKnobsNLeds*) override { Log("SetKnobHolder"); }
    void SetChannelState(const DynChannelMessage& r) override { Log("SetChannelState", r.channel, r.view, r.firstTableByte, r.secondTableByte); }
    // One entry comes from each table, the first from firstTable and the second from secondTable,
    // so the line shows something of both.
    void SetStateBlock(const DynBlockMessage& r) override { Log("SetStateBlock", r.firstTable[0], r.secondTable[75]); }
    void SetLinkState(std::span<const std::uint8_t> d) override { Log("SetLinkState", d.first(4)); }
    // Needs at least four bytes, like SetLinkState; a change in later meter bytes leaves the line
    // as it was.
    void SetMeterData(std::span<const std::uint8_t> d) override { Log("SetMeterData", d.first(4)); }
    // What only the real page shows.
    void UpdateControls(const DynChannelMessage&) override {}
    void Refresh() override {}

protected:
    void ShowCurrentLevels(int, int) override {}
    void OnReadingsChanged() override {}
};

// Keeps nothing of what it is told: apart from the knob holder's pointer, each setter's arguments
// go into its line, the port first where there is one.
class CFakeDAWWnd : public CFakePage<CDAWWnd> {
public:
    CFakeDAWWnd(CPageCallLog& log, CPageSink& link) : CFakePage(log, "DAW", link) {}
    void SetKnobHolder(CGlobalKnobsNLeds*) override { Log("SetKnobHolder"); }
    void SelectPort(int port) override { Log("SelectPort", port); }
    bool SetPortViewMode(int port, int mode, bool relayout) override {
        Log("SetPortViewMode", port, mode, relayout);
        // The answer is false whatever the mode, so code under test only ever takes its path for
        // that answer.
        return false;
    }
    void SetFlipState(int port, bool flag) override { Log("SetFlipState", port, flag); }
    // The index is logged before the text, so With("DAW.SetParameterText(0, 3,") finds the texts
    // for index 3 of port 0.
    void SetParameterText(int port, int index, std::string_view text) override { Log("SetParameterText", port, index, text); }
    void SetPortLine(int port, int line, std::string_view text) override { Log("SetPortLine", port, line, text); }
    void SetPortTitle(int port, std::string_view text) override { Log("SetPortTitle", port, text); }
    void SetVPotValue(int port, int knob, int value) override { Log("SetVPotValue", port, knob, value); }
    void SetPortIndicatorA(int port, int on) override { Log("SetPortIndicatorA", port, on); }
    void SetPortIndicatorB(int port, int on) override { Log("SetPortIndicatorB", port, on); }
    void SetPortByte(int port, int value) override { Log("SetPortByte", port, value); }
    void SetAutomationModes(int port, int strip, int bits) override { Log("SetAutomationModes", port, strip, bits); }
    void SetChannelRecArm(int port, int channel, int value) override { Log("SetChannelRecArm", port, channel, value); }
    void SetChannelSelect(int port, int channel, bool on) override { Log("SetChannelSelect", port, channel, on); }
    void SetCheck(bool on) override { Log("SetCheck", on); }
    void SetActivePort(int port, int flag) override { Log("SetActivePort", port, flag); }
    void Refresh() override {}
};

class CFakeSelRoutingWnd : public CFakePage<CSelRoutingWnd> {
public:
    CFakeSelRoutingWnd(CPageCallLog& log, CPageSink& link) : CFakePage(log, "Routing", link) {}
    void SetPathEntry(const RoutingSelectMessage& r) override { Log("SetPathEntry", r.channel, r.value); }
    // As with the equalizer's block, entries 0 and 75 stand for the whole table; a test of other
    // entries cannot rely on this line.
    void SetRoutingTable(const RoutingMessage& r) override { Log("SetRoutingTable", r.values[0], r.values[75]); }
    void SetMonitorPath(bool on) override { Log("SetMonitorPath", on); }
    void SetChannelFlags(int channel, int a, int b) override { Log("SetChannelFlags", channel, a, b); }
    void SetNumberOfChannels(int channels) override { Log("SetNumberOfChannels", channels); }
    // What only the real page shows.
    void RedrawCells() override {}

protected:
    void ShowSelectedPath(const std::string&, bool) override {}
    void ApplyViewMode() override {}
    void ApplyScroll() override {}
    // Answers at once, so a test never waits at a question.
    bool AskClear(const std::string&) override { return false; }
};

class CFake2TMixerWnd : public CFakePage<C2TMixerWnd> {
public:
    CFake2TMixerWnd(CPageCallLog& log, CPageSink& link) : CFakePage(log, "2T", link) {}
    int ShowExtended(bool extended) override {
        Log("ShowExtended", extended);
        // The result is 1 for both values of extended; only the log tells them apart.
        return 1;
    }
    int SetPostPre(int post, int flag) override {
        Log("SetPostPre", post, flag);
        return 1;
    }
    void SetSwitchRecord(const TwoTrackSwitchMessage& r) override {
        // The page class's own version runs before the line is written, so any logged call it
        // makes would stand ahead of this one.
        C2TMixerWnd::SetSwitchRecord(r);
        Log("SetSwitchRecord", r.switches, r.second);
    }
    // Logs one sample from each group of levels, entry 0 of the group levels and entry 3 of the
    // surround levels, after the extra value.
    void SetLevelRecord(const TwoTrackLevelMessage& r) override { Log("SetLevelRecord", r.extra, r.groupLevels[0], r.surroundLevels[3]); }
    void ApplyRemoteControl(int knob, int action, int amount) override { Log("ApplyRemoteControl", knob, action, amount); }
    void Refresh() override {}
};

class CFakeORDWnd : public CFakePage<CORDWnd> {
public:
    CFakeORDWnd(CPageCallLog& log, CPageSink& link) : CFakePage(log, "ORD", link) {}
    // Only the first four bytes show, so a test that tells two states apart must make them differ
    // there.
    void SetChannelState(std::span<const std::uint8_t> d) override { Log("SetChannelState", d.first(4)); }
    void SetPathNames(std::span<const std::uint8_t> d) override { Log("SetPathNames", d.first(4)); }
    void UpdateTimers() override {}
};

class CFakeQ290Wnd : public CFakePage<CQ290Wnd> {
public:
    CFakeQ290Wnd(CPageCallLog& log, CPageSink& link) : CFakePage(log, "Preamp", link) {}
    void SetChannelCount(int channels) override { Log("SetChannelCount", channels); }
    // The size is logged as well because just four bytes are shown: packets of 10 and 20 bytes
    // with the same start still give different lines. The cast selects the int overload of Text
    // whatever type size_t is.
    void OnPreampPacket(int unit, int code, std::span<const std::uint8_t> d) override { Log("OnPreampPacket", unit, code, d.first(4), static_cast<int>(d.size())); }
    void SetChannelState(std::span<const std::uint8_t> d) override { Log("SetChannelState", d.first(4)); }
};

class CFakeExtMonModule : public CFakePage<CLSKorExtMonModule> {
public:
    CFakeExtMonModule(CPageCallLog& log, CPageSink& link) : CFakePage(log, "ExtMon", link) {}
    void SetFrameA(bool on) override { Log("SetFrameA", on); }
    void SetFrameB(bool on) override { Log("SetFrameB", on); }
    // Every source's byte is logged, as kSources hex pairs, so here the line does show the full
    // state.
    void SetSourceStates(std::span<const std::uint8_t, kSources> s) override { Log("SetSourceStates", std::span<const std::uint8_t>(s)); }
};

// The recall page keeps the state the dispatcher reads back: the current strip, live values,
// checked controls and their flags; stored sections are those a test marks. The running flag,
// the prompts' choices and DAW mode are the page's own (a test sets the running flag with
// CRecallWnd::SetRecallActive, which the log does not see).
class CFakeRecallWnd : public CFakePage<CRecallWnd> {
public:
    CFakeRecallWnd(CPageCallLog& log, CPageSink& link) : CFakePage(log, "Recall", link) {}
    void SetRecallActive(bool on) override {
        // The page class keeps the running flag, so without this call the flag would stay
        // unchanged and only the log would show the request.
        CRecallWnd::SetRecallActive(on);
        Log("SetRecallActive", on);
    }
    void SendRecallCommand(int action, int value) override { Log("SendRecallCommand", action, value); }
    // Nothing is stored from the block: HasStoredSection answers from m_StoredStrips alone, so a
    // test has to mark the strips itself.
    void SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes> block) override { Log("SetStoredData", block.first(4)); }
    bool HasStoredSection(int strip, int section) const override;
    void SetLiveSection(int strip, int section, std::span<const std::uint8_t> values, int count) override;
    void ClearLiveSection(int strip, int section) override;
    std::uint8_t GetLiveValue(int strip, int section, int control) const override;
    void SetLiveValue(int strip, int section, int control, std::uint8_t value) override;
    // Only logged; a strip's state cannot be read back from the fake.
    void SetStripState(int strip, int value) override { Log("SetStripState", strip, value); }
    void SetMismatch(int strip, int control) override { Log("SetMismatch", strip, control); }
    void VerifyStrip(int strip, bool passed) override { Log("VerifyStrip", strip, passed); }
    bool IsControlChecked(int strip, int control) const override;
    int GetControlFlag(int strip, int control) const override;
    int GetCurrentStrip() const override { return m_nCurrentStrip; }
    // Takes any number without a range check, so GetCurrentStrip returns exactly what was set.
    void SetCurrentStrip(int strip) override {
        m_nCurrentStrip = strip;
        Log("SetCurrentStrip", strip);
    }
    int GetFirstStrip() const override { return 0; }
    // The last strip itself, not one past it: 8 strips would give 7.
    int GetEndStrip() const override { return kStrips - 1; }
    void NextStrip() override {
        // Moves on without an upper limit. Past GetEndStrip the live value setters only log, and
        // GetLiveValue returns 0.
        ++m_nCurrentStrip;
        Log("NextStrip");
    }
    // Unlike NextStrip this leaves m_nCurrentStrip alone; a test that needs the earlier strip sets
    // it.
    void PreviousStrip() override { Log("PreviousStrip"); }
    void SelectStrip() override { Log("SelectStrip"); }
    bool IsSelectMode() const override { return m_bSelectMode; }
    bool IsLastSectionMode() const override { return false; }
    void SetPendingStrip(int strip) override { Log("SetPendingStrip", strip); }
    // Only logged: m_bSelectMode keeps its value here and in LeaveSelectMode, so a test changes
    // the mode through the member.
    void ToggleSelectMode() override { Log("ToggleSelectMode"); }
    void SetRequestPending(bool flag) override { Log("SetRequestPending", flag); }
    void SetEndReached(bool flag) override { Log("SetEndReached", flag); }
    void SetLoopCounter(int count) override { Log("SetLoopCounter", count); }
    void SetPanelMode(int mode) override { Log("SetPanelMode", mode); }
    void SetStatusText(std::string_view text) override { Log("SetStatusText", text); }
    void ShowStripPanels(int strip, bool clear) override { Log("ShowStripPanels", strip, clear); }
    // Leaves the live values and the current strip as they are; a test that expects them cleared
    // must do it itself.
    void ResetStrips() override { Log("ResetStrips"); }
    void LeaveSelectMode() override { Log("LeaveSelectMode"); }
    void StopFlash() override { Log("StopFlash"); }
    void SetIgnoreFailures(int flag) override { Log("SetIgnoreFailures", flag); }
    void SetNumberOfChannels(int count) override { Log("SetNumberOfChannels", count); }

    // Select mode is on from the start, so a test of the other case has to clear this first.
    bool m_bSelectMode = true;
    int m_nCurrentStrip = 0;
    // Section 1 of these strips holds stored values.
    std::vector<int> m_StoredStrips;
    // Controls (strip * 100 + control) that are checked, and those whose flag is not 0.
    std::vector<int> m_CheckedControls;
    // Independent of m_CheckedControls: a control may be in either list, both or neither.
    // GetControlFlag returns 1 for those listed here and 0 for the rest.
    std::vector<int> m_FlaggedControls;
    // Indexed by strip, section and control, and all 0 at first. Tests that fill it directly must
    // keep to those ranges, as the array's own operator does not check them.
    std::array<std::array<std::array<std::uint8_t, kRecallSectionValues>, kSections>, kStrips> m_Live{};
};

class CFakeFilingWnd : public CFakePage<CFilingWnd> {
public:
    CFakeFilingWnd(CPageCallLog& log, CPageSink& link) : CFakePage(log, "Filing", link) {}
    void PostStoreStatus(int status) override { Log("PostStoreStatus", status); }
    void PostStoreRefusal(std::string cause) override { Log("PostStoreRefusal", cause); }
    // Opens nothing, so the path need not exist; the result is 0 for any path.
    int LoadStore(std::string_view path, bool ask) override {
        Log("LoadStore", path, ask);
        return 0;
    }
    void BackupRestoreSettings() override { Log("BackupRestoreSettings"); }
};

class CFakeConsoleSettingsWnd : public CFakePage<CConsoleSettingsWnd> {
public:
    // This page takes two collaborators, and both are the same link, so what it sends through
    // either one ends up in the same sink.
    CFakeConsoleSettingsWnd(CPageCallLog& log, CPageSink& link)
        : CFakePage(log, "Settings", CConsoleSettingsWnd::Collaborators{link, link}) {}
    void SetDawMode(int flag) override { Log("SetDawMode", flag); }
    void SetOption16(int value) override { Log("SetOption16", value); }
    // One selector and one level stand for the record: entry 0 of the selectors and entry 23 of
    // the levels.
    void SetSettingsRecord(const SettingsMessage& r) override { Log("SetSettingsRecord", r.selectors[0], r.levels[23]); }
    void SetBitFlag(int bit, bool on) override { Log("SetBitFlag", bit, on); }
    // The index comes first and the byte follows as a decimal number, so index 2 with value 0x40
    // gives SetLevel(2, 64).
    void SetLevel(int index, std::uint8_t value) override { Log("SetLevel", index, value); }
    void SetSwitch(int index, std::uint8_t value) override { Log("SetSwitch", index, value); }
    void SetSelector(int index, std::uint8_t value) override { Log("SetSelector", index, value); }
    // Logs the cells [0][0] and [7][63]; a change anywhere between them does not alter the line.
    void SetMonitorRecord(const MonitorTableMessage& r) override { Log("SetMonitorRecord", r.rows[0][0], r.rows[7][63]); }
    void SetMonitorSelection(int entry) override { Log("SetMonitorSelection", entry); }
    void SetDLine(bool on) override { Log("SetDLine", on); }
    // The two bytes are passed one by one and so appear as decimal numbers: 1 and 16 give (1, 16),
    // where a span would give [01 10].
    void Set8TGroups(std::span<const std::uint8_t, 2> g) override { Log("Set8TGroups", g[0], g[1]); }
    void SetLockedMode(bool on) override { Log("SetLockedMode", on); }
};

// Takes no link and does not build on CFakePage, so it has its own Create and none of the common
// page calls.
class CFakeConfigurator : public CConverterConfiguratorTarget, public CFakePageBase {
public:
    explicit CFakeConfigurator(CPageCallLog& log) : CFakePageBase(log, "Configurator") {}
    BOOL Create(UINT templateId, CWnd*) override {
        Log("Create", static_cast<int>(templateId));
        return TRUE;
    }
    // Logs what the message's methods return, so a difference in bytes that those three do not
    // reflect stays unseen.
    void OnCardStatus(const ConverterStatusMessage& r) override { Log("OnCardStatus", r.card(), r.madi(), r.madiReceive()); }
    void SetMonitorPhaseInvert(bool on) override { Log("SetMonitorPhaseInvert", on); }
    // This and the other getters answer from the public members below without adding a line. Set
    // the members before the code under test asks; until then the answers are false and 0.
    bool IsStatusShownOnDesktop() const override { return m_bShowStatus; }
    int GetMadiSelected() const override { return m_nMadi; }
    int GetExternalSyncSource() const override { return m_nSync; }
    int GetSampleRateIndex() const override { return m_nRate; }
    bool IsLocked() const override { return m_bLocked; }
    void ShowConfigurator() override { Log("ShowConfigurator"); }
    bool m_bShowStatus = false;
    int m_nMadi = 0;
    int m_nSync = 0;
    int m_nRate = 0;
    bool m_bLocked = false;
};

// Logs what it is given (the panel count, and the previous desk setup's) and answers DoModal
// with IDOK.
class CFakeDiagnosticDlg : public CDiagnosticsTarget, public CFakePageBase {
public:
    explicit CFakeDiagnosticDlg(CPageCallLog& log) : CFakePageBase(log, "Diagnostics") {}
    void SetPanelTable(const CConsolePanelMap& panelTable) override;
    void SetPanelTableAndDeskSetup(const CConsolePanelMap& panelTable, const DeskSetupRecord& previous) override;
    INT_PTR DoModal() override {
        // No dialog runs, so the caller gets its answer at once and the line marks where in the
        // order it was asked for.
        Log("DoModal");
        return IDOK;
    }
};

// Every fake page, sharing one log, made on one link of their own that keeps what the page
// logic they inherit sends.
struct CFakePages {
    // The log and the link must stay ahead of the pages: members are built in the order they are
    // declared and destroyed in reverse, and each page below is given one or both when it is
    // built.
    CPageCallLog log;
    CMemoryPageSink link;
    CFakeKorEqModule eq{log, link};
    CFakeEQ4BandWnd eq4{log, link};
    CFakeKorDynModule dyn{log, link};
    CFakeDAWWnd daw{log, link};
    CFakeSelRoutingWnd routing{log, link};
    // Lines carry the name set in the fake's constructor, not the member's name: twoTrack writes
    // 2T.ShowExtended(true), and preamp writes lines that start with Preamp.
    CFake2TMixerWnd twoTrack{log, link};
    CFakeORDWnd ord{log, link};
    CFakeQ290Wnd preamp{log, link};
    CFakeExtMonModule extMon{log, link};
    CFakeRecallWnd recall{log, link};
    CFakeFilingWnd filing{log, link};
    CFakeConsoleSettingsWnd settings{log, link};
    // These last two get the log only, so nothing they do reaches the link.
    CFakeConfigurator configurator{log};
    CFakeDiagnosticDlg diagnostics{log};
};

}  // namespace korvane::test
