/*
 * Shows the firmware window on a fake console and pictures it in its plain and its advanced form.
 * The fake engine supplies only a panel map and has no communication devices, so no download can
 * run; the log, status, progress and time of the advanced picture are written straight into the
 * dialog. A fresh engine and dialog are built for each picture, so nothing from the first carries
 * over into the second.
 */
#include "deskengine/dialogs/gallery/FirmwareUpdateGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "common/panels/ConsolePanelMap.h"
#include "deskengine/dialogs/FirmwareUpdateDlg.h"
#include "deskengine/shell/FirmwareEngineHost.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

// A console of six channel cards that sends nothing anywhere.
class PictureEngine : public FirmwareEngineHost {
public:
    PictureEngine() {
        // Six cards with ids 0 to 5 are entered as if they had been found; the channel count is
        // then worked out by the map and not stored separately.
        for (std::uint8_t id = 0; id < 6; ++id) m_Map.AddFoundPanel(3, {0, 1, id, 1, 0, 0, 0, 0});
    }
    const CConsolePanelMap* PanelMap() const override { return &m_Map; }
    // Null for both directions stands for a console without links.
    CGenericCommunicationsDevice* ToConsole() const override { return nullptr; }
    CGenericCommunicationsDevice* FromConsole() const override { return nullptr; }
    int GetChannelCount() const override { return m_Map.GetChannelCount(); }
    void SetBootloadingMode(bool) override {}
    void SetDeskModeEnabled(bool) override {}
    bool SendGenericCommand(int, int, int, std::span<const std::uint8_t>) override { return true; }
    void RequestSuiteRestart() override {}

private:
    CConsolePanelMap m_Map;
};

}  // namespace

std::vector<std::string> SaveFirmwareUpdateGallery(const std::string& folder) {
    std::vector<std::string> written;
    for (const bool advanced : {false, true}) {
        // Declared before the dialog, which holds its address, so it is destroyed later.
        PictureEngine engine;
        CFirmwareUpdateDlg dialog(&engine, nullptr);
        if (!dialog.Create(CFirmwareUpdateDlg::IDD)) continue;
        if (advanced) {
            dialog.OnShowAdvanced();
            dialog.AddLogLine("Up To Date: 1-8 Channel/BP Type:Channel Backplane V:23", 0, false);
            dialog.AddLogLine("***  UPDATING CONSOLE FIRMWARE  ***", 1, false);
            dialog.AddLogLine("ERROR  No Response from panel(s)!   Keyboard Type:KeyPad V:1", 103, false);
            dialog.AddLogLine("Needs Updating: 9-16 Channel/BP Type:Channel [ID:||||||||] V:50", 3, false);
            dialog.SetStatus("Status: Please Wait!  Updating Program Memory...");
            // Has to match the 40.0% in the time text below, because the two are set
            // independently.
            dialog.SetPanelProgress(40);
            dialog.SetTimeText("Time 2:05 left  [40.0%]");
            dialog.ShowTimeText(true);
        }
        SaveWindowPicture(dialog, folder + (advanced ? "/firmware-update-advanced.png" : "/firmware-update.png"), written);
        dialog.DestroyWindow();
    }
    return written;
}

}  // namespace korvane
