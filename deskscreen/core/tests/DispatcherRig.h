/*
 * Feeds packets to the dispatcher and gives back, as text lines in order, what the pages were
 * told. The log inside the page fakes is shared with the timecode, keypad and dispatcher fakes, so
 * calls on different targets come out in one sequence. A test presets state on the fakes, sends a
 * record or raw bytes through Engine, then compares Calls and the kept boxes.
 */
#pragma once
// A dispatcher wired to the recording fakes of every page, a panel map and a main window of its
// own, with every message box answered and kept. Its ShowPage logs "Main.ShowPage(page, from
// engine)" into the pages' log and answers 0 when the page is the one shown.

#include <string>
#include <vector>

#include "common/panels/ConsolePanelMap.h"
#include "common/wire/DeskMessage.h"
#include "deskscreen/core/DlgPacketDataProcessing.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Wnd.h"
#include "testkit/screen/pages/PageFakes.h"

namespace korvane::test {

// Setters and ShowDawText write to the log, while the getters answer from public fields that a
// test can preset without leaving a line.
class CFakeTimecodeWindow : public CTimecodeWindowTarget, public CFakePageBase {
public:
    explicit CFakeTimecodeWindow(CPageCallLog& log) : CFakePageBase(log, "Timecode") {}
    void SetSourceState(std::int32_t state) override { Log("SetSourceState", static_cast<int>(state)); }
    int GetSourceMode() const override { return m_nSourceMode; }
    void ShowDawText(std::string_view text) override { Log("ShowDawText", text); }
    bool GetPluginFlag() const override { return m_bPlugin; }
    // The flag is stored as well as logged, so a later GetPluginFlag gives the new value to a
    // caller that compares before setting.
    void SetPluginFlag(bool on) override {
        m_bPlugin = on;
        Log("SetPluginFlag", on);
    }
    int m_nSourceMode = 0;
    bool m_bPlugin = false;
};

class CFakeKeypad : public CConsoleKeyTarget, public CFakePageBase {
public:
    explicit CFakeKeypad(CPageCallLog& log) : CFakePageBase(log, "Keypad") {}
    void OnConsoleKey(std::uint8_t key, bool pressed) override { Log("OnConsoleKey", key, pressed); }
};

class CTestDispatcher : public CDlgPacketDataProcessing {
public:
    explicit CTestDispatcher(CPageCallLog& log) : m_Log(log) {}
    // Page 0 counts as shown from the start. With m_nShown at 6, ShowPage(6) answers 0 and
    // ShowPage(2) then answers 1.
    int ShowPage(int page, bool fromEngine) override {
        m_Log.Add("Main.ShowPage(" + std::to_string(page) + ", " + (fromEngine ? "true" : "false") + ")");
        const int switched = page == m_nShown ? 0 : 1;
        m_nShown = page;
        return switched;
    }
    int m_nShown = 0;

private:
    CPageCallLog& m_Log;
};

struct DispatcherRig {
    DispatcherRig() {
        main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
        CScreenPages& p = dispatcher.m_Pages;
        p.pEqModule = &pages.eq;
        p.pDynModule = &pages.dyn;
        p.pEq4Band = &pages.eq4;
        p.pPreamp = &pages.preamp;
        p.pOrd = &pages.ord;
        p.pDaw = &pages.daw;
        p.pSettings = &pages.settings;
        p.pRouting = &pages.routing;
        p.pTwoTrack = &pages.twoTrack;
        p.pFiling = &pages.filing;
        p.pRecall = &pages.recall;
        p.pExtMon = &pages.extMon;
        p.pConfigurator = &pages.configurator;
        p.pTimecodeWindow = &timecode;
        p.pKeypad = &keypad;
        p.pPanelMap = &panelMap;
        dispatcher.m_pMainWindow = &main;
        // The lambda holds this rig's address and the answerer is set through a static call, so
        // keep one rig alive at a time.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            boxes.push_back(request);
            return IDOK;
        });
    }
    // Takes the answerer away before boxes is destroyed, as a later message box would otherwise
    // write into a dead rig.
    ~DispatcherRig() { CMessageBox::SetAnswerer(nullptr); }

    void Engine(const DeskRecord& record) { dispatcher.Dispatch(DeskMessage::encode(record)); }
    void Engine(std::span<const std::uint8_t> bytes) { dispatcher.Dispatch(bytes); }
    const std::vector<std::string>& Calls() const { return pages.log.Lines(); }

    // Must stay the first member: timecode, keypad and dispatcher are built from a reference to
    // its log, and members are constructed in order of declaration.
    CFakePages pages;
    CFakeTimecodeWindow timecode{pages.log};
    CFakeKeypad keypad{pages.log};
    CConsolePanelMap panelMap;
    CWnd main;
    CTestDispatcher dispatcher{pages.log};
    std::vector<MessageBoxRequest> boxes;
};

}  // namespace korvane::test
