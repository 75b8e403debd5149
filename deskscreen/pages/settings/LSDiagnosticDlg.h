#pragma once
// The "System Diagnostics" dialog, run modally by the main dialog (from its menu, and after a
// panel list that changed the desk): the panel report (CDiagnosticPanelReport) and the release
// notes in one list, the software version, and the service actions: the console firmware
// update in the engine, the software updater, the user manual, and restarting the software,
// restarting or shutting down the computer, or leaving the suite through the main dialog's
// exit.
//
// The dialog paints its own title bar and can be dragged by it within the main window. Its
// buttons are bitmap buttons told apart by their windows (two share control id 1176).
// Documents open in the desktop's viewer (platform::DesktopOpener, never a shell); the updater
// is copied to its temporary name and the copy started by its path in the program folder.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deskscreen/pages/PageSink.h"
#include "common/panels/ConsolePanelMap.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "deskscreen/pages/settings/DiagnosticListBox.h"
#include "deskscreen/pages/settings/DiagnosticPanelReport.h"
#include "deskscreen/pages/settings/DiagnosticsTarget.h"
#include "deskscreen/pages/settings/ExitTarget.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/TitleBarDrag.h"
#include "framework/dialogs/Dialog.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Font.h"

namespace korvane {


class CLSDiagnosticDlg : public CDialog, public CDiagnosticsTarget {
public:
    static constexpr UINT IDD = 674;
    static constexpr int kListId = 1178, kShowOnRebootId = 1177;
    static constexpr int kVersionId = 3007, kBuildId = 3004, kBuildDateId = 3005, kBuiltById = 3006, kCpuInfoId = 3013;

    // The service buttons, in the order they are made (and Tab goes).
    enum Button : int { UpdateFirmware, RevisionNotes, PanelDisplay, CheckForUpdates, UserManual, RestartSoftware,
                        RestartPc, TurnOff, ExitToWindows, Close, CloseBox, kButtons };
    static constexpr std::array<int, kButtons> kButtonIds{1186, 1190, 1191, 1187, 3404, 1176, 759, 1176, 2181, IDOK, 1046};

    static constexpr int kBuildDay = 14, kBuildMonth = 12, kBuildYear = 26;

    static constexpr const char* kTitle = "System Diagnostics";
    static constexpr const char* kReportTitle = "System Diagnostic";
    static constexpr const char* kNotesTitle = "Revision Notes";
    static constexpr COLORREF kBackColour = RGB(171, 187, 201);
    static constexpr COLORREF kTitleActive = RGB(221, 240, 255), kTitleInactive = RGB(100, 130, 153);

    // In the program folder: the updater's file and the name its copy runs under; the manuals.
    static constexpr const char* kUpdaterFile = "SuiteUpdater";
    static constexpr const char* kUpdaterCopy = "SuiteUpdaterTEMP";
    static constexpr const char* kManual = "Korvane_User_Manual.pdf";
    static constexpr const char* kBlackManual = "Korvane_Black_User_Manual.pdf";

    // The release notes are read up to these bounds: a longer line is cut, the rest not read.
    static constexpr std::size_t kNotesMaxLines = 5000, kNotesMaxLineLength = 400, kNotesMaxBytes = 1 << 20;

    // mainDialog: the main dialog (CDeskScreenDlg), which leads the exit; the socket: the console
    // link to DeskEngine. Either may be null: its actions then do nothing.
    CLSDiagnosticDlg(CPageSink* consoleSocket, CExitTarget* mainDialog);
    ~CLSDiagnosticDlg() override;

    void SetPanelTable(const CConsolePanelMap& panelTable) override;
    void SetPanelTableAndDeskSetup(const CConsolePanelMap& panelTable, const DeskSetupRecord& previous) override;
    INT_PTR DoModal() override { return CDialog::DoModal(); }

    const std::vector<std::string>& GetReportLines() const { return m_ReportLines; }
    const std::vector<std::string>& GetNotesLines() const { return m_NotesLines; }
    CListBox& GetList() { return m_List; }
    CDiagnosticListBox& GetDiagnosticList() { return m_List; }
    const std::string& GetTitle() const { return m_strTitle; }
    CStaticBitmapButton& GetButton(Button b) { return m_Buttons[static_cast<std::size_t>(b)]; }
    bool IsComparing() const { return m_bCompare; }
    bool IsNotesShown() const { return m_bNotesShown; }
    bool IsActiveLook() const { return m_bActive; }
    const CRect& TitleBar() const { return m_rcTitle; }

    // The notes file's lines, bounded as above; nullopt when it cannot be opened.
    static std::optional<std::vector<std::string>> ReadNotes(const std::filesystem::path& file);
    // The notes' bytes as lines: CR and control characters but the tab dropped, a line that is not
    // UTF-8 read as Windows-1252, each cut to its bound (never inside a character).
    static std::vector<std::string> SplitNotes(std::string_view bytes);
    // "14 Dec 2026".
    static std::string BuildDateText(int day, int month, int twoDigitYear);
    // Clicks a service button as the operator would.
    void Click(Button b);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange*) override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT OnBitmapButton(WPARAM wp, LPARAM lp);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);

    DECLARE_MESSAGE_MAP()

private:
    void CreateButtons();
    void ShowVersion();
    void ShowReport();
    void ShowNotes();
    void SetTitle(const char* title);
    void Act(Button b);
    void SendFirmwareUpdate();
    void StartUpdater();
    void OpenManual();
    void AskExit(int mode, const char* text, const char* caption, UINT icon);

    CPageSink* m_pSocket;
    CExitTarget* m_pExit;
    CConsolePanelMap m_PanelTable;
    DeskSetupRecord m_DeskSetup{};
    bool m_bCompare = false;
    CDiagnosticPanelReport m_Report;
    std::vector<std::string> m_ReportLines;
    std::vector<std::string> m_NotesLines;
    bool m_bNotesShown = false;
    CDiagnosticListBox m_List;
    std::array<CStaticBitmapButton, kButtons> m_Buttons;
    CFont m_fontText;
    CFont m_fontTitle;
    CBitmap m_bmpActive;
    CBitmap m_bmpInactive;
    std::string m_strTitle = kTitle;
    CRect m_rcClient;
    CRect m_rcTitle;
    bool m_bActive = true;
    CTitleBarDrag m_Drag;
};

}  // namespace korvane
