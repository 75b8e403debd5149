#include "deskscreen/pages/gallery/SettingsGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "deskscreen/pages/gallery/NoEngineLink.h"
#include "deskscreen/pages/settings/LSConsoleSettingsWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

class Holder : public CWnd {
public:
    Holder() { CreateEx(0, AfxRegisterWndClass(0), "gallery", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

}  // namespace

std::vector<std::string> SaveSettingsGallery(const std::string& folder) {
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    Holder holder;
    CNoEngineLink link;
    CLSConsoleSettingsWindow page({link, link});
    page.Create("", 0, CRect(0, 97, 640, 453), &holder, CConsoleSettingsWnd::kPageId);
    page.Show(SW_SHOW);
    // A typical console: 8T1 and 8T2 to L and R, 8T7 to the surrounds, a down-mix to B, the
    // power-up from the last store, set A's trims, the "CH" calibration entry 3 at +0.25.
    SettingsMessage record;
    record.switches = {0x03, 0x03, 0, 0, 0, 0, 0x30, 0};
    record.selectors[4] = 2;
    record.selectors[0] = 1;
    record.setFlag(0, true);
    record.setFlag(5, true);
    record.setFlag(16, true);
    record.levels = {static_cast<std::uint8_t>(-15), 0, static_cast<std::uint8_t>(-15), 20, 5, 20};
    page.SetSettingsRecord(record);
    MonitorTableMessage table;
    for (auto& section : table.rows) section.fill(100);
    table.rows[0][2] = 105;
    page.SetMonitorRecord(table);
    page.OnArea({SettingsArea::CalEntry, 2}, false);
    SaveWindowPicture(page, folder + "/console-settings.png", written);

    // The Bravik automation in use, 8T groups on and suspended, set M1 shown, calibration "2T".
    page.SetDawMode(1);
    const std::uint8_t groups[] = {1, 1};
    page.Set8TGroups(groups);
    page.OnArea({SettingsArea::SpeakerSet, 2}, false);
    page.OnArea({SettingsArea::CalSection, 4}, false);
    SaveWindowPicture(page, folder + "/console-settings-8t-groups.png", written);
    return written;
}

}  // namespace korvane
