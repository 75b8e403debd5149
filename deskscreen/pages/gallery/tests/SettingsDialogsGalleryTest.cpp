#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "deskscreen/pages/gallery/SettingsDialogsGallery.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

namespace {

// Pixels in a box close to a colour.
int Near(const QImage& image, const QRect& box, const QColor& colour, int tolerance = 60) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                ++n;
        }
    return n;
}

}  // namespace

TEST(SettingsDialogsGalleryTest, SavesTheSettingsDialogs) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "settings-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SaveSettingsDialogsGallery(folder.string());
    ASSERT_EQ(written.size(), 6U);
    const QImage valid(QString::fromStdString((folder / "board-mapping-madi.png").string()));
    const QImage incomplete(QString::fromStdString((folder / "board-mapping-incomplete.png").string()));
    ASSERT_GE(valid.height(), 374);
    ASSERT_GE(valid.width(), 222);
    // The OK button at (160, 350)-(221, 373): blue while the mapping is valid, grey while not.
    const QRect ok(162, 352, 57, 19);
    const QColor blue(60, 110, 160), grey(105, 109, 111);
    EXPECT_GT(Near(valid, ok, blue), 400);
    EXPECT_LT(Near(valid, ok, grey, 30), 100);
    EXPECT_GT(Near(incomplete, ok, grey, 30), 400);
    EXPECT_LT(Near(incomplete, ok, blue), 100);
    for (const char* name : {"automation-dialog.png", "address-entry-dialog.png", "external-talkback-dialog.png"}) {
        const QImage image(QString::fromStdString((folder / name).string()));
        EXPECT_GT(image.width(), 150) << name;
        // The dialogs' dark background.
        EXPECT_GT(Near(image, QRect(0, 0, image.width(), image.height()), QColor(49, 56, 57), 10),
                  image.width() * image.height() / 3)
            << name;
    }
    // The USB serial options: its three bitmap buttons side by side under the text, blue with a
    // white caption, the dialog's background between them.
    const QImage usb(QString::fromStdString((folder / "usb-serial-options.png").string()));
    ASSERT_GE(usb.width(), 307);
    ASSERT_GE(usb.height(), 104);
    for (const QRect& button : {QRect(9, 82, 87, 19), QRect(117, 82, 87, 19), QRect(217, 82, 87, 19)}) {
        EXPECT_GT(Near(usb, button, blue), button.width() * button.height() / 3) << button.x();
        EXPECT_GT(Near(usb, button, QColor(255, 255, 255), 30), 20) << "a caption on " << button.x();
    }
    const QRect between(100, 84, 12, 16);
    EXPECT_EQ(Near(usb, between, blue, 30), 0);
    EXPECT_GT(Near(usb, between, QColor(49, 56, 57), 10), 150);
    // The text above the buttons: light strokes on the background.
    EXPECT_GT(Near(usb, QRect(6, 4, 300, 50), QColor(181, 199, 214), 40), 200);
}
