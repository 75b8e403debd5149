/*
 * Renders the diagnostics dialog twice, as a report and as the build notes, from a console that
 * exists only as data. It writes a registry value and a notes file into a gallery suite, then
 * builds a panel table from raw replies and a desk setup that differs from it in one place. Both
 * are handed to the dialog before it is created, and one dialog serves for both pictures.
 */
#include "deskscreen/pages/gallery/DiagnosticDialogGallery.h"

#include <filesystem>
#include <fstream>

#include "common/names/FolderNames.h"
#include "common/names/RegistryNames.h"
#include "common/panels/PanelAddress.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/gallery/GallerySuite.h"
#include "deskscreen/pages/settings/LSDiagnosticDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/GalleryProgram.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

std::vector<std::string> SaveDiagnosticDialogGallery(const std::string& folder) {
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    GallerySuite suite;
    if (!suite.ok()) return written;
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, "Start Channel for CardId 00", 1);
    const auto notes = platform::SuiteRoot::mapPath(std::string(ProgramFolder) + std::string(BuildNotesFile));
    // The folder must exist before the stream opens, as a stream does not create one. The stream
    // is a temporary, so the file is written and closed by the end of its statement. Binary mode
    // keeps the line ends as they are given.
    std::filesystem::create_directories(notes.parent_path());
    std::ofstream(notes, std::ios::binary) << "Korvane 3.5 Build 51\r\n\r\n\t- The diagnostics list the converter cards\r\n"
                                              "\t- The desk setup marks what changed\r\n";

    // Two blocks, a panel in boot mode, sub-boards, one mapped and one unmapped converter card.
    CConsolePanelMap table;
    const std::array<std::uint8_t, 8> panels[] = {
        {0, 0, 8, enMeters, 0, 0, 0, 0},         {0, 0, 8, enRevAux, 0, 0x0F, 0, 0x04},
        {0, 0, 9, enMonitor, 0, 0x03, 0, 0},     {0, 0, 8, enFaders, 0, 0, 0, 0},
        {0, 0, 10, enKeyboard, 0, 0, 0, 0},      {0, 0, 0, enMeters, 0, 0, 0, 0},
        {0, 0, 0, enEq4Band, 0, 0, 0, 0},        {0, 0, 0, enDynamics, 0, 0, 1, 0},
        {0, 0, 0, enChannelBP, 0, 0xFF, 0, 0x02}, {0, 0, 0, enFaders, 0, 0, 0, 0},
        {0, 0, 0, enAesFirewire, 0, 0x80, 0, 0}, {0, 0, 1, enAesFirewire, 0, 0, 0, 0},
        {0, 0, 1, enFaders, 0, 0, 0, 0},
    };
    int link = 0;
    // Deals the thirteen replies over links 0 to 3 in turn: the first goes to link 0, the fifth to
    // link 0 again and so does the thirteenth.
    for (const auto& reply : panels) table.AddFoundPanel(link++ % 4, reply);
    DeskSetupRecord previous;
    previous.Init();
    // Starts as a copy of the present table, so that the one entry changed next, from link 1 to
    // link 3, is the only difference.
    previous.Fill(table);
    previous.Entries[1].link = 3;  // the reverb panel was on another link

    // The warning is answered here: the pictures show the dialog alone.
    CMessageBox::SetAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return IDOK; });
    CLSDiagnosticDlg dialog(nullptr, nullptr);
    dialog.SetPanelTableAndDeskSetup(table, previous);
    if (dialog.Create(CLSDiagnosticDlg::IDD)) {
        dialog.ShowWindow(SW_SHOW);
        SaveWindowPicture(dialog, folder + "/diagnostics-report.png", written);
        dialog.Click(CLSDiagnosticDlg::RevisionNotes);
        SaveWindowPicture(dialog, folder + "/diagnostics-notes.png", written);
        dialog.DestroyWindow();
    }
    // Runs whether or not the dialog could be created, so the fixed answer does not stay behind
    // for later message boxes.
    CMessageBox::SetAnswerer(nullptr);
    return written;
}

}  // namespace korvane
