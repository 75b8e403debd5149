/*
 * Photographs the real dialog on an installed two-monitor layout. The layout must be in place
 * before the dialog is created, or OnInitDialog could count too few monitors and end it.
 */
#include "desklcd/app/gallery/DeskLcdGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "desklcd/app/DeskLcdDlg.h"
#include "desklcd/app/DeskLcdResources.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

std::vector<std::string> SaveDeskLcdGallery(const std::string& folder) {
    desklcd_res::RegisterDeskLcdResources();
    std::vector<std::string> written;
    CMonitors::Install(MonitorLayout::Several({RECT{0, 0, 1920, 1080}, RECT{1920, 0, 2720, 480}}));
    {
        // The inner scope destroys the dialog before the layout is uninstalled.
        CDeskLcdDlg dialog;
        if (dialog.Create(CDeskLcdDlg::IDD)) {
            // The first tick places and sizes the window, whenever its timer would come.
            dialog.SendMessage(WM_TIMER, 0, 0);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            auto* wd = detail::WindowRegistry::Find(dialog.m_hWnd);
            QWidget* widget = wd != nullptr ? wd->widget.data() : nullptr;
            const std::string path = folder + "/desklcd-logo.png";
            // A path is reported only once its picture is saved, so an empty result means that
            // nothing was written.
            if (widget != nullptr && widget->grab().toImage().save(QString::fromStdString(path))) written.push_back(path);
            dialog.DestroyWindow();
        }
    }
    CMonitors::Uninstall();
    return written;
}

}  // namespace korvane
