/*
 * Saves the settings dialogs one by one from a temporary suite whose registry values are written
 * just before the dialog that shows them. Picture handles each dialog alike: create it modeless,
 * show it, save it and destroy it. The suite outlives the dialogs and its values stay until the
 * function ends, so a later dialog also sees what was written for an earlier one. If the suite
 * cannot be made, the list comes back empty.
 */
#include "deskscreen/pages/gallery/SettingsDialogsGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "common/gui/DisplaySettingsNames.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/gallery/GallerySuite.h"
#include "deskscreen/pages/settings/Dlg_ReAssign.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"
#include "deskscreen/pages/settings/IPAddressEntry.h"
#include "deskscreen/pages/settings/KorAutomationSelDlg.h"
#include "deskscreen/pages/settings/KorExtTBDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

// Any of the settings dialogs, made modeless for its picture.
template <typename Dialog>
void Picture(Dialog& dialog, const std::string& path, std::vector<std::string>& written) {
    // A dialog that cannot be created adds no path, so the list is shorter and the remaining
    // dialogs are still pictured.
    if (!dialog.Create(Dialog::IDD)) return;
    dialog.ShowWindow(SW_SHOW);
    SaveWindowPicture(dialog, path, written);
    dialog.DestroyWindow();
}

// Cards 0 and 1 (card 0 with its slave board) and the monitor converter, all on MADI.
ConverterSlotTable Mapping(int start0, int start1) {
    // Slots not named here stay zero. The slave board starts 8 channels after its card: Mapping(1,
    // 17) gives starts 1, 9 and 17. A start of 0 is passed on as 0 instead of 8, so Mapping(0, 17)
    // leaves both card 0 and its slave without a start.
    ConverterSlotTable table{};
    table[0] = {1, start0};
    table[1] = {1, start0 != 0 ? start0 + 8 : 0};
    table[2] = {1, start1};
    table[kMonitorSlot] = {1, kMonitorStartChannel};
    return table;
}

}  // namespace

std::vector<std::string> SaveSettingsDialogsGallery(const std::string& folder) {
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    // The dialogs read their registry values: a suite of the run's own.
    GallerySuite suite;
    if (!suite.ok()) return written;
    CLocalMachineRegistryObject machine;
    CCurrentUserRegistryObject user;
    // Pictured at their designed size: the normal display leaves them unscaled on any screen.
    user.WriteBool(InterfaceSettingsKey, NormalDisplayValueName, true);
    machine.WriteInt(SuiteRegistryKey, CDlg_ReAssign::kPortCountValue, 1);
    {
        CDlg_ReAssign dialog;
        dialog.SetMapping(Mapping(1, 17), 64, {1, 1, 0, 0, 1}, {0, 1, 0, 0, 1});
        Picture(dialog, folder + "/board-mapping-madi.png", written);
    }
    {
        // A new dialog rather than the one above, so nothing of the complete mapping is left in
        // this picture.
        CDlg_ReAssign dialog;
        dialog.SetMapping(Mapping(0, 17), 64, {}, {});
        Picture(dialog, folder + "/board-mapping-incomplete.png", written);
    }
    user.WriteInt(SuiteRegistryKey, CKorAutomationSelDlg::kTypeValue, CKorAutomationSelDlg::kBravik);
    user.WriteInt(SuiteRegistryKey, CKorAutomationSelDlg::kDirectValue, 1);
    user.WriteString(PluginRegistryKey, DawIpValueName, "192.168.1.20");
    {
        CKorAutomationSelDlg dialog;
        Picture(dialog, folder + "/automation-dialog.png", written);
    }
    {
        CIPAddressEntry dialog;
        Picture(dialog, folder + "/address-entry-dialog.png", written);
    }
    machine.WriteInt(SuiteRegistryKey, "ExtTB_CUE1", 1);
    machine.WriteInt(SuiteRegistryKey, "ExtTB_TB", 1);
    {
        CKorExtTBDlg dialog;
        Picture(dialog, folder + "/external-talkback-dialog.png", written);
    }
    {
        CFireWireUSBOptions dialog;
        // Chosen before Picture creates the window, so the dialog comes up in this mode.
        dialog.m_nMode = CFireWireUSBOptions::kPreampMode;
        Picture(dialog, folder + "/usb-serial-options.png", written);
    }
    return written;
}

}  // namespace korvane
