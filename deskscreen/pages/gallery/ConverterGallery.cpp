/*
 * Renders the converter configurator twice without a console, once for FireWire and once for MADI.
 * Each picture first writes its settings to the registry, then creates the dialog and feeds card
 * status straight into its handler. It ends the start-up wait, picks the section to show and saves
 * the window.
 */
#include "deskscreen/pages/gallery/ConverterGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/gallery/NoEngineLink.h"
#include "deskscreen/pages/settings/FW_Configurator.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

// Picture passes opposite values for the two link flags, so exactly one of bytes 7 and 9 is 1 in
// each message.
ConverterStatusMessage Status(int card, bool fireWire, bool madi) {
    ConverterStatusMessage s;
    s.status[2] = static_cast<std::uint8_t>(card);
    s.status[6] = 1;  // locked
    s.status[7] = fireWire ? 1 : 0;
    s.status[9] = madi ? 1 : 0;
    return s;
}

// Two cards and the monitor, the first with two sources to the DAW and a DAW return.
void Picture(bool madi, const std::string& path, std::vector<std::string>& written) {
    const CLocalMachineRegistryObject machine;
    // The second picture writes the same names again, but the bucket pair values differ in name by
    // link type, so those of the FireWire run stay beside the MADI ones.
    machine.WriteInt(SuiteRegistryKey, "BucketsDetected", 0x105);
    machine.WriteInt(SuiteRegistryKey, "Start Channel for CardId 00", 1);
    machine.WriteInt(SuiteRegistryKey, "Start Channel for CardId 01", 9);
    machine.WriteInt(SuiteRegistryKey, "MADI Selected", madi ? 1 : 0);
    machine.WriteString(SuiteRegistryKey, madi ? "MADI_BucketPair0_Lo" : "FirewireBucketPair0_Lo", "01bffc03fcc620");
    machine.WriteString(SuiteRegistryKey, madi ? "MADI_BucketPair4_Lo" : "FirewireBucketPair4_Lo", "00000000000700");
    CNoEngineLink link;
    CFW_Configurator dialog(link, {});
    if (!dialog.Create(CFW_Configurator::IDD, nullptr)) return;
    for (int card : {0, 1, 4}) dialog.OnCardStatus(Status(card, !madi, madi));
    // Nothing moves the clock here: the start-up wait is cut short as the operator's Cancel would.
    for (int i = 0; i < 8 && dialog.IsWaiting(); ++i)
        if (CProgressWnd* progress = dialog.GetProgress()) {
            // Cancel is followed by a wait timer message sent by hand, which lets the dialog act
            // on it. The progress window is fetched anew each round because there may be none, and
            // eight rounds are the limit so that a wait that does not end cannot hang the run.
            progress->OnCancel();
            dialog.SendMessage(WM_TIMER, CFW_Configurator::kWaitTimer, 0);
        }
    if (madi)
        dialog.OnMonitorRadio();
    else
        dialog.OnBlockRadio(1146);
    dialog.ShowWindow(SW_SHOW);
    SaveWindowPicture(dialog, path, written);
    dialog.ShowWindow(SW_HIDE);
}

}  // namespace

// A picture whose dialog cannot be created is skipped, so the list may hold fewer than two paths.
std::vector<std::string> SaveConverterGallery(const std::string& folder) {
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    Picture(false, folder + "/converter-firewire-channels.png", written);
    Picture(true, folder + "/converter-madi-monitor.png", written);
    return written;
}

}  // namespace korvane
