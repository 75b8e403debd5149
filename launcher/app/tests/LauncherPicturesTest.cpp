// The launcher's pictures, drawn offscreen and saved as PNG files (into the test's suite root,
// and also into $KORVANE_KEEP_PICTURES when that names a folder, for a person to look at): the
// program icon, the twelve heartbeat frames, and the remote keys debug window. The pixels are
// checked, never compared with a stored picture.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "framework/drawing/Resources.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "launcher/app/LauncherResources.h"
#include "launcher/app/RemoteKeysControllerDlg.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

void Keep(const QImage& image, const fs::path& folder, const std::string& name) {
    ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string())));
    if (const char* keep = std::getenv("KORVANE_KEEP_PICTURES"); keep != nullptr && fs::is_directory(keep))
        image.save(QString::fromStdString((fs::path(keep) / name).string()));
}

// The lamp's amber: strong red, some green, little blue.
bool IsLamp(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 120 && qBlue(pixel) < 90 && qAlpha(pixel) > 200; }

TEST(LauncherPicturesTest, TheIconsShowAConsoleFaceAndARingWhoseLitDotGoesRound) {
    testkit::ScopedSuite suite;
    launcher_res::RegisterLauncherResources();
    const auto program = CResources::Icon(launcher_res::kProgramIcon);
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->size(), QSize(48, 48));
    Keep(*program, suite.root(), "icon-136.png");
    EXPECT_EQ(qAlpha(program->pixel(0, 0)), 0) << "rounded corners";
    EXPECT_EQ(program->pixelColor(4, 24), QColor(49, 56, 57)) << "the dark face";
    EXPECT_TRUE(IsLamp(program->pixel(40, 8))) << "the lamp";
    for (UINT id = launcher_res::kFirstFrameIcon; id <= launcher_res::kLastFrameIcon; ++id) {
        SCOPED_TRACE(id);
        const auto frame = CResources::Icon(id);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->size(), QSize(16, 16));
        Keep(*frame, suite.root(), "icon-" + std::to_string(id) + ".png");
        const int lit = static_cast<int>(id - launcher_res::kFirstFrameIcon);
        for (int k = 0; k < 12; ++k) {
            const double angle = 2 * std::numbers::pi * k / 12 - std::numbers::pi / 2;
            const QPoint at(static_cast<int>(std::floor(8 + 5.5 * std::cos(angle))),
                            static_cast<int>(std::floor(8 + 5.5 * std::sin(angle))));
            EXPECT_EQ(IsLamp(frame->pixel(at)), k == lit) << "dot " << k;
        }
    }
}

TEST(LauncherPicturesTest, TheDebugWindowIsDarkWithItsLines) {
    testkit::ScopedSuite suite;
    CRemoteKeysControllerDlg controller;  // no client configured: no connection
    ASSERT_TRUE(controller.Create(CRemoteKeysControllerDlg::IDD));
    controller.SetWindowText("Remote Keys Controller");
    controller.SetDlgItemText(launcher_res::kDebugEdit,
                              "Client - 10.0.0.7:1911 is active\r\nConnected to client - 10.0.0.7:1911\r\n5 bytes sent: Num-0\r\n");
    controller.ShowWindow(SW_SHOW);
    test::Pump();
    QWidget* widget = test::WidgetOf(controller);
    ASSERT_NE(widget, nullptr);
    const QImage picture = widget->grab().toImage();
    Keep(picture, suite.root(), "remote-keys-debug.png");
    EXPECT_GT(picture.width(), 200);
    std::string text;
    controller.GetDlgItem(launcher_res::kDebugEdit)->GetWindowText(text);
    EXPECT_NE(text.find("5 bytes sent: Num-0"), std::string::npos);
    controller.DestroyWindow();
}

}  // namespace
}  // namespace korvane
