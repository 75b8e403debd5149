/*
 * Puts each page into a fixed state under a plain parent window and saves it as a picture.
 * SavePagesGallery registers the resources, runs the local picture functions in turn and lets
 * SaveModulePagesGallery append to the same list of paths. Each function owns its parent, link and
 * page, so no page state passes from one picture to the next. The filing pictures also need a
 * GallerySuite filled with stores and folders before the page is created, and are left out if that
 * suite cannot be made.
 */
#include "deskscreen/pages/gallery/PagesGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "deskscreen/pages/filing/FilingPaths.h"
#include "deskscreen/pages/filing/LSFilingWindow.h"
#include "deskscreen/pages/filing/SaveSnapshotDlg.h"
#include "deskscreen/pages/gallery/GallerySuite.h"
#include "deskscreen/pages/gallery/NoEngineLink.h"
#include "deskscreen/pages/modules/LSEQ4BandWindow.h"
#include "deskscreen/pages/modules/LSKorEqModule.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UsbDrive.h"

namespace korvane {

namespace {

// Handling one event can post another, so a single pass may not be enough. The fixed count keeps
// the wait bounded even if events keep coming.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The main dialog's stand-in.
class Holder : public CWnd {
public:
    Holder() { CreateEx(0, AfxRegisterWndClass(0), "gallery", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

void EqModulePicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CGlobalKnobsNLeds widgets;
    widgets.CreateHolder(&holder);
    CNoEngineLink link;
    CLSKorEqModule page(link);
    page.Create("", 0, CRect(0, 0, 640, 201), &holder, CLSKorEqModule::kPageId);
    page.SetKnobHolder(&widgets);
    page.Show(SW_SHOW);
    EqChannelMessage record;
    // Zero-based, so 2 is the channel 03 of the file name.
    record.channel = 2;
    record.record = {200, 0, 60, 0, 128, 0, 2, 0, 3, 0, 5, 0, 1, 0};
    page.SetChannelState(record);
    SaveWindowPicture(page, folder + "/eq-module-channel-03.png", written);
}

void FourBandPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CNoEngineLink link;
    CLSEQ4BandWindow page(link);
    page.Create("", 0, CRect(0, 0, 640, 349), &holder, CLSEQ4BandWindow::kPageId);
    page.Show(SW_SHOW);
    // Starting from the neutral state means that only the five words set below stand out. Index 11
    // is the channel 12 of the file name.
    Eq4BandMessage record = CEQ4BandWnd::NeutralState(11);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::LoGain, 40);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::Mid1Gain, 220);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::HiFreq, 200);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::HpFreq, 60);
    CEQ4BandWnd::SetWord(record, CEQ4BandWnd::HiPeak, 1);
    page.SetState(record, 0);
    SaveWindowPicture(page, folder + "/eq-4band-channel-12.png", written);
}

void RecallPicture(const std::string& folder, std::vector<std::string>& written) {
    Holder holder;
    CNoEngineLink link;
    CLSRecallWindow page(link);
    page.Create("", 0, CRect(0, 0, 640, 452), &holder, CLSRecallWindow::kPageId);
    page.SetNumberOfChannels(8);
    page.Show(SW_SHOW);
    std::vector<std::uint8_t> block(recall::kBlockBytes, 0);
    // Skips the header, one whole strip and one section, which lands on section 1 of strip 1.
    // SetLiveSection(1, 1, ...) below addresses the same place, so stored and live values are
    // compared with each other.
    const std::size_t at = recall::kHeaderBytes + recall::kStripBytes + recall::kSectionBytes;
    for (int i = 0; i < 12; ++i) block[at + i] = 126;
    // The count of values filled in just above, equal to the 12 passed with the live section.
    block[at + recall::kValues] = 12;
    // A span of fixed extent must be given exactly that many bytes, so the vector's size has to
    // equal RecallBlockMessage::kBlockBytes.
    page.SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes>(block.data(), block.size()));
    page.SetRecallActive(true);
    // Starts level with the stored 126s; the next two lines then move value 3 down by 66 and value
    // 11 up by 74, so the picture has controls out of place on both sides.
    std::vector<std::uint8_t> live(57, 126);
    live[3] = 60;
    live[11] = 200;
    page.SetCurrentStrip(1);
    page.SetLiveSection(1, 1, live, 12);
    page.SetStripState(1, 1);
    page.SetMismatch(1, 3);
    page.VerifyStrip(1, true);
    SaveWindowPicture(page, folder + "/recall-channel-02.png", written);
}

void FilingPictures(const std::string& folder, std::vector<std::string>& written) {
    // Declared first so that it is destroyed last, once the page and the dialog no longer need its
    // folders. Returning here drops the four filing pictures, while the other pages are still
    // saved.
    GallerySuite suite;
    if (!suite.ok()) return;
    // The login name is part of the path, so the stores must be put under the name of whoever runs
    // the program.
    const std::string user = "C:\\users\\" + GetLoginName() + "\\";
    for (const char* name : {"Opening Night", "Matinee", "Soundcheck 14 March", "Encore"})
        suite.Store(user + "Snapshots\\" + name + ".rcl");
    for (const char* name : {"Harbour Lights\\Live", "Northwind Choir\\Spring Tour"})
        std::filesystem::create_directories(platform::SuiteRoot::mapPath(user + "Automation Passes\\" + name));
    for (const char* name : {"Festival Main Stage.rcl", "Festival Monitors.rcl"}) {
        // stick() is already a real path of the host, so unlike the Windows paths above it does
        // not go through mapPath.
        const auto file = suite.stick() / "Korvane Files" / "Snapshots" / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "store";
    }
    // The two leading backslashes are added below, giving for example \\Stage Left\Archive.
    // mapPath turns that into a local folder, so no server is needed.
    for (const char* share : {"Stage Left\\Shows\\2026\\Spring", "Stage Left\\Archive", "Edit Suite\\Mixes"})
        std::filesystem::create_directories(platform::SuiteRoot::mapPath(std::string("\\\\") + share));

    Holder holder;
    CNoEngineLink link;
    CLSFilingWindow page(link);
    page.Create("", 0, CRect(0, 97, 640, 453), &holder, CFilingWnd::kPageId);
    page.Show(SW_SHOW);
    SaveWindowPicture(page, folder + "/filing-page.png", written);

    // The stick's browser open, a store of the stick dragged over the PC's Stores column.
    page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&page.GetUsbButton()));
    CMacListBox& usbStores = page.GetColumn(CLSFilingWindow::Usb, CLSFilingWindow::Stores);
    // Lets events posted while the browser opened run before the store is looked up in its list.
    Settle();
    const int item = usbStores.FindStringExact(-1, "Festival Main Stage.rcl");
    usbStores.SetSel(item, TRUE);
    page.BeginDrag(&usbStores);
    // A point in the page's own coordinates, over the lower right list; the mouse move carries the
    // dragged row there.
    CPoint over(560, 300);
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(over.x, over.y));
    SaveWindowPicture(page, folder + "/filing-usb-drag.png", written);
    page.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(1, 1));  // over no list: nothing dropped

    // The network explorer (view 2) walked into a share.
    page.SelectView(2);
    page.GetNetworkExplorer().NavigateTo("\\\\Stage Left\\Shows\\2026\\", true);
    SaveWindowPicture(page, folder + "/filing-network.png", written);

    CSaveSnapshotDlg dialog(&holder);
    // Set before Create so that the name is already there when the dialog initialises.
    dialog.m_strName = "Opening Night";
    if (dialog.Create(CSaveSnapshotDlg::kTemplateId, &holder)) {
        dialog.ShowWindow(SW_SHOW);
        SaveWindowPicture(dialog, folder + "/save-snapshot.png", written);
        dialog.DestroyWindow();
    }
}

}  // namespace

// Resources are registered before any page is created. A full run returns fifteen paths: three
// from the EQ and recall functions, four from filing and eight from the module pages.
std::vector<std::string> SavePagesGallery(const std::string& folder) {
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    EqModulePicture(folder, written);
    FourBandPicture(folder, written);
    RecallPicture(folder, written);
    FilingPictures(folder, written);
    SaveModulePagesGallery(folder, written);
    return written;
}

}  // namespace korvane
