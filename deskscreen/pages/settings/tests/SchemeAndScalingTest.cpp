// The settings dialogs in the operator's colour scheme and scaled from their 640 x 480 design to
// the monitor: the classic dark look by default, the scheme's colours with the classic style off,
// the designed size on the normal display and every control grown with its text still fitting.

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/gui/ColourButton.h"
#include "common/gui/DisplayScaler.h"
#include "common/gui/DisplaySettingsNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"
#include "deskscreen/pages/settings/KorExtTBDlg.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/UsbSerialPictureIds.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
using T = CKorExtTBDlg;

// What a test reads of the dialog while it is open.
struct Look {
    CRect window;
    std::vector<std::pair<int, CRect>> controls;  // id and rectangle in the client area
    std::vector<std::string> cramped;             // controls whose text needs more room than they have
    std::vector<std::pair<std::string, double>> fill;  // a control's text width over its own width
    QImage picture;
    COLORREF okText = 0, okFace = 0;
};

int Distance(const QColor& a, COLORREF b) {
    return std::abs(a.red() - GetRValue(b)) + std::abs(a.green() - GetGValue(b)) + std::abs(a.blue() - GetBValue(b));
}

int PixelsNear(const QImage& image, COLORREF colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Distance(image.pixelColor(x, y), colour) <= 12) ++n;
    return n;
}

class SchemeAndScalingTest : public ::testing::Test {
protected:
    SchemeAndScalingTest() {
        res::RegisterDeskScreenResources();
        CMonitors::Install(MonitorLayout::Single(1280, 1024));
    }
    ~SchemeAndScalingTest() override {
        CMonitors::Uninstall();
        CDisplayScaler::s_ColourScheme = ColourScheme{};
    }

    // Opens the external talkback dialog with the settings as they are now (the scheme read
    // afresh, as in a program that starts) and reads it.
    // KORVANE_TEST_PICTURES names a folder where each look is saved as <name>.png, for a person.
    Look Open(const char* name) {
        CDisplayScaler::s_ColourScheme = ColourScheme{};
        Look look;
        T dialog;
        QTimer::singleShot(0, [&] {
            dialog.GetWindowRect(&look.window);
            for (CWnd* c = dialog.GetWindow(GW_CHILD); c != nullptr; c = c->GetNextWindow()) {
                CRect r;
                c->GetWindowRect(&r);
                dialog.ScreenToClient(&r);
                look.controls.emplace_back(c->GetDlgCtrlID(), r);
                QWidget* widget = test::WidgetOf(*c);
                std::string text;
                c->GetWindowText(text);
                if (!text.empty() && widget->sizeHint().width() > widget->width()) look.cramped.push_back(text);
                if (!text.empty() && widget->width() > 0)
                    look.fill.emplace_back(
                        text, static_cast<double>(widget->fontMetrics().horizontalAdvance(QString::fromStdString(text))) /
                                  widget->width());
            }
            if (auto* ok = dynamic_cast<CColourButton*>(CWnd::FromHandlePermanent(dialog.GetDlgItem(T::OkButton)->m_hWnd))) {
                look.okText = ok->TextColour();
                look.okFace = ok->FaceColour();
            }
            look.picture = test::WidgetOf(dialog)->grab().toImage();
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(T::OkButton, BN_CLICKED), 0);
        });
        dialog.DoModal();
        if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
            look.picture.save(QString(folder) + "/" + name + ".png");
        return look;
    }

    testkit::ScopedSuite suite;
    CCurrentUserRegistryObject user;
    CLocalMachineRegistryObject machine;
};

TEST_F(SchemeAndScalingTest, OnTheNormalDisplayTheDialogKeepsItsDesignAndOtherwiseGrowsToTheMonitor) {
    user.WriteBool(InterfaceSettingsKey, NormalDisplayValueName, true);
    const Look designed = Open("talkback-designed");
    user.WriteBool(InterfaceSettingsKey, NormalDisplayValueName, false);
    const Look scaled = Open("talkback-scaled");

    // 1280 / 640 across, 1024 / 480 down.
    EXPECT_NEAR(scaled.window.Width(), designed.window.Width() * 2, designed.window.Width() / 20);
    EXPECT_NEAR(scaled.window.Height(), designed.window.Height() * 1024 / 480, designed.window.Height() / 20);
    const CRect monitor(0, 0, 1280, 1024);
    CRect inside;
    inside.IntersectRect(&scaled.window, &monitor);
    EXPECT_EQ(inside, scaled.window) << "the scaled dialog stays on its monitor";
    ASSERT_EQ(scaled.controls.size(), designed.controls.size());
    for (std::size_t i = 0; i < designed.controls.size(); ++i) {
        const auto& [id, was] = designed.controls[i];
        const CRect& now = scaled.controls[i].second;
        EXPECT_NEAR(now.left, was.left * 2, 2) << id;
        EXPECT_NEAR(now.Width(), was.Width() * 2, 2) << id;
        EXPECT_NEAR(now.top, was.top * 1024 / 480, 3) << id;
        EXPECT_NEAR(now.Height(), was.Height() * 1024 / 480, 3) << id;
    }
    // Every text that fits its control as designed fits it grown, and no text takes more of its
    // control than it did (a face grown faster than the controls would).
    for (const std::string& text : scaled.cramped)
        EXPECT_NE(std::find(designed.cramped.begin(), designed.cramped.end(), text), designed.cramped.end()) << text;
    ASSERT_EQ(scaled.fill.size(), designed.fill.size());
    for (std::size_t i = 0; i < designed.fill.size(); ++i)
        EXPECT_LE(scaled.fill[i].second, designed.fill[i].second * 1.05) << designed.fill[i].first;
    // The look is the same: the dark background over most of the dialog, the button's colours.
    for (const Look* look : {&designed, &scaled}) {
        EXPECT_GT(PixelsNear(look->picture, CBGKorvaneDialog::kBackColour), look->picture.width() * look->picture.height() / 3);
        EXPECT_EQ(look->okFace, T::kButtonFace);
    }
}

TEST_F(SchemeAndScalingTest, WithTheClassicStyleOffTheDialogAndItsOkButtonWearTheOperatorsScheme) {
    user.WriteBool(InterfaceSettingsKey, NormalDisplayValueName, true);
    machine.WriteDword(DisplayColoursKey, BackgroundColourValueName, RGB(20, 90, 40));
    machine.WriteDword(DisplayColoursKey, ForegroundColourValueName, RGB(250, 240, 120));
    user.WriteDword(InterfaceSettingsKey, ButtonTextOkValueName, RGB(10, 10, 10));
    user.WriteDword(InterfaceSettingsKey, ButtonBackOkValueName, RGB(230, 120, 20));

    const Look classic = Open("talkback-classic");  // the classic style is the default
    EXPECT_EQ(PixelsNear(classic.picture, RGB(20, 90, 40)), 0);
    EXPECT_EQ(classic.okFace, T::kButtonFace);

    user.WriteBool(InterfaceSettingsKey, ClassicStyleValueName, false);
    const Look scheme = Open("talkback-scheme");
    const int area = scheme.picture.width() * scheme.picture.height();
    EXPECT_GT(PixelsNear(scheme.picture, RGB(20, 90, 40)), area / 3) << "the scheme's background";
    EXPECT_EQ(PixelsNear(scheme.picture, CBGKorvaneDialog::kBackColour), 0);
    EXPECT_GT(PixelsNear(scheme.picture, RGB(250, 240, 120)), 5) << "the labels in the scheme's foreground";
    EXPECT_EQ(scheme.okText, RGB(10, 10, 10));
    EXPECT_EQ(scheme.okFace, RGB(230, 120, 20));
    EXPECT_GT(PixelsNear(scheme.picture, RGB(230, 120, 20)), 200) << "the OK button drawn in its scheme colour";

    // With the colour buttons off the buttons keep the dialog's own colours.
    user.WriteBool(InterfaceSettingsKey, ColourButtonOffValueName, true);
    const Look plainButtons = Open("talkback-scheme-plain-buttons");
    EXPECT_EQ(plainButtons.okFace, T::kButtonFace);
    EXPECT_GT(PixelsNear(plainButtons.picture, RGB(20, 90, 40)), area / 3);
}

// How far a button's drawing lies from its state's picture drawn whole at the button's size: the
// mean difference of the colour channels over every pixel.
double DifferenceFromWhole(const QImage& shown, UINT pictureId) {
    const auto designed = CResources::Bitmap(pictureId);
    if (!designed || shown.isNull()) return 255;
    const QImage whole = designed->scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    const QImage drawn = shown.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y), b = whole.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * drawn.width() * drawn.height());
}

TEST_F(SchemeAndScalingTest, ADialogWithPictureButtonsGrowsAndItsButtonsShowWholePicturesInEveryState) {
    // The USB serial options: a text, a group and three picture buttons, each with an up and a
    // pressed picture.
    struct Seen {
        CSize window;
        CRect button;  // the re-scan button in the client area
        double up = 255, pressed = 255, upAgain = 255;
    };
    const auto open = [&](bool normal) {
        user.WriteBool(InterfaceSettingsKey, NormalDisplayValueName, normal);
        CDisplayScaler::s_ColourScheme = ColourScheme{};
        Seen seen;
        CFireWireUSBOptions dialog;
        dialog.m_nMode = CFireWireUSBOptions::kPreampMode;
        EXPECT_TRUE(dialog.Create(CFireWireUSBOptions::IDD));
        dialog.ShowWindow(SW_SHOW);
        CRect r;
        dialog.GetWindowRect(&r);
        seen.window = r.Size();
        CStaticBitmapButton& button = dialog.Button(CFireWireUSBOptions::RescanButton);
        button.GetWindowRect(&seen.button);
        dialog.ScreenToClient(&seen.button);
        const auto look = [&] { return test::WidgetOf(button)->grab().toImage(); };
        seen.up = DifferenceFromWhole(look(), res::IDB_USB_RESCAN);
        const LPARAM middle = MAKELPARAM(seen.button.Width() / 2, seen.button.Height() / 2);
        button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle);
        seen.pressed = DifferenceFromWhole(look(), res::IDB_USB_RESCAN_PRESSED);
        button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(-5, -5));  // let go away from it: no click
        seen.upAgain = DifferenceFromWhole(look(), res::IDB_USB_RESCAN);
        dialog.DestroyWindow();
        return seen;
    };
    const Seen designed = open(true);
    const Seen scaled = open(false);

    EXPECT_GT(designed.window.cx, 300);
    EXPECT_NEAR(scaled.window.cx, designed.window.cx * 2, designed.window.cx / 20);
    EXPECT_NEAR(scaled.button.left, designed.button.left * 2, 3);
    EXPECT_NEAR(scaled.button.Width(), designed.button.Width() * 2, 3);
    EXPECT_NEAR(scaled.button.Height(), designed.button.Height() * 1024 / 480, 3);
    for (const Seen* seen : {&designed, &scaled}) {
        // A picture drawn at its designed size in a grown button leaves most of it black.
        EXPECT_LT(seen->up, 8) << seen->button.Width();
        EXPECT_LT(seen->pressed, 8) << seen->button.Width();
        EXPECT_LT(seen->upAgain, 8) << seen->button.Width();
    }
}

}  // namespace
