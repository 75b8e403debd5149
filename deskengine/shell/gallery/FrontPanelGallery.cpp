/*
 * Builds the front panel over an engine that is only state, drives it into a busy look and saves
 * one picture. The engine is filled before the panel is created, then the panel's own handlers are
 * called directly with control numbers and values, as updates would reach it.
 */
#include "deskengine/shell/gallery/FrontPanelGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/shell/gallery/StillFrontPanelEngine.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

void Settle() {
    // Handling an event can post further ones, so the queue is run several times rather than once.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A console in use: bank "1-8" named, its faders spread out, a selected strip, lit lamps.
void FillEngine(CStillFrontPanelEngine& engine) {
    engine.bank = 0;
    const char* const names[] = {"Kick", "Snr", "HHat", "Tom1", "Tom2", "OHL", "OHR", "Bass"};
    for (int p = 0; p < 8; ++p) engine.paths[static_cast<std::size_t>(p)].name = names[p];
    engine.paths[72].name = "Mst";
    engine.paths[2].selState[1] = 1;  // on
    engine.paths[5].selState[1] = 4;  // red
    engine.paths[3].flag40 = 10;      // yellow
    engine.paths[1].valueZero[0] = true;
    engine.masterLamps = (1U << 0) | (1U << 4) | (1U << 16);
    engine.timing = {300, 500, 2, 64};
}

}  // namespace

std::vector<std::string> SaveFrontPanelGallery(const std::string& folder) {
    std::vector<std::string> written;
    // Declared before the panel, which is given a reference to it, so that it is destroyed after
    // it.
    CStillFrontPanelEngine engine;
    FillEngine(engine);
    CDeskEngineDlg::RegisterTemplate(8);
    CDeskEngineDlg panel(engine);
    if (!panel.Create(CDeskEngineDlg::IDD, nullptr)) return written;
    Settle();
    panel.OnShowHideAssign(1, 0);
    CWnd* bank = panel.GetDlgItem(1163);
    static_cast<CComboBox*>(bank)->SetCurSel(0);
    // Setting the selection from code sends no CBN_SELCHANGE, so the notification is sent by hand
    // to make the panel act on the new bank.
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(1163, CBN_SELCHANGE), reinterpret_cast<LPARAM>(bank->m_hWnd));
    constexpr int positions[] = {3246, 2645, 2133, 4095, 1563, 595, 0, 3765};
    // Control 68 gets the first position, 3246, and control 75 the last, 3765.
    for (int f = 0; f < 8; ++f) panel.OnDlgUpdate(static_cast<WPARAM>(68 + f), positions[f]);
    panel.OnDlgUpdate(1047, 3246);
    for (int f = 0; f < 8; ++f) {
        // Clears three runs of eight controls: 20 to 27, 1009 to 1016 and 1018 to 1025.
        panel.OnDlgUpdate(static_cast<WPARAM>(20 + f), 0);
        panel.OnDlgUpdate(static_cast<WPARAM>(1009 + f), 0);
        panel.OnDlgUpdate(static_cast<WPARAM>(1018 + f), 0);
    }
    panel.OnDlgUpdate(1027, 1);  // Run
    panel.OnDlgUpdate(1029, 1);  // Play
    panel.OnDlgUpdate(1000, 1);  // EQ mode
    panel.OnDlgUpdate(1001, 0);
    panel.OnDlgUpdate(1002, 0);
    panel.OnDlgUpdate(1004, 0x801);
    panel.OnDlgUpdate(1005, 0x0105);
    panel.OnDlgUpdate(1045, 0);
    if (!SaveWindowPicture(panel, folder + "/front-panel.png", written)) return written;
    panel.DestroyWindow();
    return written;
}

}  // namespace korvane
