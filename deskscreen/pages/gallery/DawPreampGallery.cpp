/*
 * Renders the DAW, preamplifier and settings windows with made-up data, each in a function of its
 * own that appends to a shared list of paths. Pages are children of a holder window and get their
 * content through the calls that set text, packets and modes; the dialogs stand alone. No engine
 * is connected, so whatever is shown was put there here. All of it runs while one gallery suite is
 * alive, because registry values are written on the way.
 */
#include "deskscreen/pages/gallery/DawPreampGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <memory>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/PreampPackets.h"
#include "deskscreen/pages/gallery/GallerySuite.h"
#include "deskscreen/pages/gallery/NoEngineLink.h"
#include "deskscreen/pages/modules/KorQ290Assign.h"
#include "deskscreen/pages/modules/LSDAWWindow.h"
#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/pages/settings/ConsoleSettings.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

// A visible parent for the pages, since a child window shows only if its parent does. Each picture
// declares it first, so it is destroyed after the page.
class Holder : public CWnd {
public:
    Holder() { CreateEx(0, AfxRegisterWndClass(0), "gallery", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

// The DAW type the page reads when it is made; the setting as it was comes back afterwards.
class DawTypeFor {
public:
    explicit DawTypeFor(int type) {
        m_bHad = m_Machine.ReadInt(SuiteRegistryKey, DawTypeValueName, m_nOld, 0);
        m_Machine.WriteInt(SuiteRegistryKey, DawTypeValueName, type);
    }
    // Puts the old number back, or removes the value if there was none, so that a missing setting
    // does not turn into a stored one.
    ~DawTypeFor() {
        if (m_bHad) m_Machine.WriteInt(SuiteRegistryKey, DawTypeValueName, m_nOld);
        else m_Machine.DeleteValue(SuiteRegistryKey, DawTypeValueName);
    }

private:
    CLocalMachineRegistryObject m_Machine;
    int m_nOld = 0;
    // Needed beside the old number because 0 is itself a DAW type, the one HuiPicture asks for,
    // and could not mark a missing value.
    bool m_bHad = false;
};

void HuiPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CGlobalKnobsNLeds widgets;
    widgets.CreateHolder(&holder);
    CNoEngineLink link;
    std::unique_ptr<CLSDAWWindow> page;
    {
        // The setting has to last only while the page is constructed; the closing brace restores
        // it before the page is created as a window.
        DawTypeFor hui(0);
        page = std::make_unique<CLSDAWWindow>(link);
    }
    page->Create("", 0, CRect(0, 0, 640, 161), &holder, CLSDAWWindow::kPageId);
    page->SetKnobHolder(&widgets);
    page->Show(SW_SHOW);
    page->SetPortByte(0, 1);
    page->SetPortViewMode(0, 1, true);
    const char* texts[] = {"Snd A", "Snd B", "Snd C", "Snd D", "Kick", "Snare", "Hat", "Bass"};
    for (int k = 0; k < 8; ++k) page->SetParameterText(0, k, texts[k]);
    // Only the first four knobs get a value: 2, 4, 6 and 8.
    for (int k = 0; k < 4; ++k) page->SetVPotValue(0, k, 2 + 2 * k);
    SaveWindowPicture(*page, folder + "/daw-hui-sends.png", written);
}

void LogicPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CNoEngineLink link;
    std::unique_ptr<CLSDAWWindow> page;
    {
        DawTypeFor logic(1);
        page = std::make_unique<CLSDAWWindow>(link);
    }
    page->Create("", 0, CRect(0, 0, 640, 370), &holder, CLSDAWWindow::kPageId);
    page->Show(SW_SHOW);
    // A line of names gives each channel seven characters, padded with blanks: "Kick" fills 0 to 6
    // and "Snare" starts at 7, so eight names make 56. A name of another length would shift those
    // after it.
    page->SetPortLine(0, 0, "Kick   Snare  Hat    Tom 1  Tom 2  OH L   OH R   Bass   ");
    page->SetPortLine(0, 1, " -3.0   -6.5  -12.0   0.0   +1.5  -inf   -inf   -4.2  ");
    page->SetPortLine(0, 2, "Pn");
    page->SetPortLine(1, 0, "Gtr 1  Gtr 2  Keys   Pad    Vox    BVox 1 BVox 2 FX     ");
    // Select, record arm and automation all go to channel index 2 of port 0, the one named "Hat".
    page->SetChannelSelect(0, 2, true);
    page->SetChannelRecArm(0, 2, 1);
    page->SetAutomationModes(0, 2, 1 | 4);
    page->SetActivePort(0, 0);
    page->SetFlipState(0, true);
    // The refresh is called directly, after all the state is set and before the picture is taken.
    page->OnRefreshTick();
    SaveWindowPicture(*page, folder + "/daw-logic-pan-mixer.png", written);
}

void PreampPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CNoEngineLink link;
    CLSQ290Window page(link, {});
    page.Create("", 0, CRect(0, 0, 640, 370), &holder, CLSQ290Window::kPageId);
    page.Show(SW_SHOW);
    for (std::uint8_t rack : {0, 1}) {
        // The rack is announced as present before its report and levels arrive.
        page.OnPreampPacket(rack, 2, PreampStatusRecord::presence(rack, true).data);
        std::array<std::uint8_t, 19> report{};
        // Each channel has three bytes from 3 * c and one more at 12 + c; bytes 16 to 18 stay
        // zero. For rack 1 and channel 1 the first is 0x03 + 2 + 3 = 0x08, with 0x40 added 0x48,
        // then come 0x7F and 0x04, and byte 13 is 0x23. The extra bits on single channels make the
        // four differ in the picture.
        for (int c = 0; c < 4; ++c) {
            report[3 * c] = static_cast<std::uint8_t>(0x03 + 2 * c + 3 * rack) | (c == 1 ? 0x40 : 0);
            report[3 * c + 1] = 0x7F;
            report[3 * c + 2] = static_cast<std::uint8_t>(0x03 + c) | (c == 3 ? 0x20 : 0);
            report[12 + c] = c == 3 ? 0x03 : 0x23;
        }
        page.OnPreampPacket(rack, 4, report);
        const std::array<std::uint8_t, 4> levels = {20, 60, 100, 126};
        page.OnPreampPacket(rack, 3, levels);
    }
    // The first two entries match those given to the assign dialog in AssignPicture; the other
    // fourteen stay 0.
    std::array<std::uint8_t, 16> assign{};
    assign[0] = 1;
    assign[1] = 3;
    page.ApplyAssignments(assign);
    SaveWindowPicture(page, folder + "/preamp-racks-1-2.png", written);
}

void AssignPicture(const std::string& folder, std::vector<std::string>& written) {
    CKorQ290Assign dialog;
    // The block count and assignments are filled in before Create, so they are in place when the
    // dialog sets itself up.
    dialog.m_nBlocks = 16;
    dialog.m_Assignments[0] = 1;
    dialog.m_Assignments[1] = 3;
    if (!dialog.Create(CKorQ290Assign::IDD)) return;
    dialog.ShowWindow(SW_SHOW);
    SaveWindowPicture(dialog, folder + "/preamp-assign-dialog.png", written);
    dialog.DestroyWindow();
}

void ServicesPicture(const std::string& folder, std::vector<std::string>& written) {
    CConsoleSettings dialog;
    // A dialog that cannot be created leaves out its own picture and nothing else.
    if (!dialog.Create(CConsoleSettings::IDD)) return;
    dialog.ShowWindow(SW_SHOW);
    SaveWindowPicture(dialog, folder + "/console-services-dialog.png", written);
    dialog.DestroyWindow();
}

}  // namespace

std::vector<std::string> SaveDawPreampGallery(const std::string& folder) {
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    // The Console Services dialog repairs the port map as it opens, and the DAW faces are chosen
    // by a registry value: both in a suite of the run's own, never the operator's.
    GallerySuite suite;
    // Without a suite the list comes back empty and none of the pictures is attempted.
    if (!suite.ok()) return written;
    HuiPicture(folder, written);
    LogicPicture(folder, written);
    PreampPicture(folder, written);
    AssignPicture(folder, written);
    ServicesPicture(folder, written);
    return written;
}

}  // namespace korvane
