// The recall panels' drawing: the knob geometry, a panel that draws only its controls out of
// place, the fader's cap and target line, and the large display's blank, failed and title states.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "deskscreen/pages/recall/LSRecallFader.h"
#include "deskscreen/pages/recall/LSRecallPanel.h"
#include "deskscreen/pages/recall/LSRecallPanelBig.h"
#include "deskscreen/pages/recall/RecallLayout.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/RecallPictureIds.h"
#include "framework/drawing/Resources.h"

namespace {

using namespace korvane;

int CountColour(const QImage& image, QColor colour, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && image.pixelColor(x, y) == colour) ++n;
    return n;
}

const QColor kMagenta(255, 0, 255);
const QColor kPointer(229, 229, 229);

void SetValues(int index, int live, int stored) {
    recall::LiveTable()[static_cast<std::size_t>(index)] = static_cast<std::int16_t>(live);
    recall::StoredTable()[static_cast<std::size_t>(index)] = static_cast<std::int16_t>(stored);
}

TEST(RecallPanelGeometry, ValuesPointRoundTheKnob) {
    const struct {
        int value;
        double degrees;
    } angles[] = {{21, 211.0}, {126, 360.0}, {232, 150.4}};
    for (const auto& a : angles)
        EXPECT_NEAR(std::fmod(CLSRecallPanel::ValueAngle(a.value), 360.0), std::fmod(a.degrees, 360.0), 0.05) << a.value;
    // 126 points straight up, 21 down and to the left.
    EXPECT_EQ(CLSRecallPanel::PointAt(50, 50, 10, 126), CPoint(50, 40));
    const CPoint low = CLSRecallPanel::PointAt(50, 50, 10, 21);
    EXPECT_LT(low.x, 50);
    EXPECT_GT(low.y, 50);
}

TEST(RecallPanelGeometry, TheFaderCapAndTargetFollowTheValues) {
    EXPECT_EQ(CLSRecallFader::CapTop(21), 324);
    EXPECT_EQ(CLSRecallFader::TargetY(232), 168);
    EXPECT_EQ(CLSRecallFader::TargetY(21), 341);
}

class RecallPanelsTest : public ::testing::Test {
protected:
    RecallPanelsTest() {
        res::RegisterDeskScreenResources();
        recall::SetNullTolerance(2);
    }
};

TEST_F(RecallPanelsTest, APanelDrawsOnlyTheControlsOutOfPlace) {
    const recall::PanelLayout& layout = recall::Panels()[0];  // channel Top: Input Level 0, Channel Pan 1
    CLSRecallPanel panel;
    panel.SetBackgroundBitmap(layout.bitmap);
    panel.AddControls(layout.controls);
    panel.AddControlRects(panel.GetBackgroundWidth(), panel.GetBackgroundHeight());
    ASSERT_EQ(panel.GetBackgroundWidth(), 100);
    ASSERT_EQ(panel.GetBackgroundHeight(), 367);
    EXPECT_EQ(panel.GetControlName(1), "Channel Pan");
    EXPECT_EQ(panel.GetKnobType(1), 8);

    // Stored 128 with live 131 lies inside the centre detent: nothing is drawn.
    SetValues(0, 131, 128);
    SetValues(1, 131, 128);
    EXPECT_TRUE(panel.AllControlsMatch());
    const QImage clean = panel.Render();
    EXPECT_EQ(clean, panel.Render());
    EXPECT_EQ(CountColour(clean, kMagenta, clean.rect()), 0);

    // Input Level out of place: its knob, pointer and target mark at (21, 203); the pan stays clean.
    SetValues(0, 60, 200);
    EXPECT_FALSE(panel.AllControlsMatch());
    EXPECT_FALSE(panel.ControlMatches(0));
    EXPECT_TRUE(panel.ControlMatches(1));
    const QImage drawn = panel.Render();
    const QRect input(21 - 23, 203 - 23, 46, 46);
    const QRect pan(79 - 23, 255 - 23, 46, 46);
    EXPECT_GT(CountColour(drawn, kMagenta, input), 5);
    EXPECT_GT(CountColour(drawn, kPointer, input), 3);
    EXPECT_EQ(CountColour(drawn, kMagenta, pan), 0);
    // The stored value 200 lies clockwise of the top: the mark is right of the centre.
    const CPoint mark = CLSRecallPanel::PointAt(21, 203, 18, 200);
    EXPECT_GT(mark.x, 21);
    EXPECT_EQ(drawn.pixelColor(mark.x, mark.y), kMagenta);

    // A control without values never matches.
    SetValues(1, recall::kNoValue, recall::kNoValue);
    EXPECT_FALSE(panel.ControlMatches(1));
}

TEST_F(RecallPanelsTest, TheFaderPanelDrawsItsCapAndTargetLineWhileOutOfPlace) {
    const recall::PanelLayout& layout = recall::Panels()[recall::kFaderPanel];
    CLSRecallFader fader;
    fader.SetBackgroundBitmap(layout.bitmap);
    fader.AddControls(layout.controls);
    SetValues(11, 21, 232);
    fader.FetchValues();
    const QImage image = fader.Render();
    EXPECT_EQ(image.pixelColor(60, CLSRecallFader::TargetY(232)), kMagenta);
    // The cap's top-left corner sits at (32, 324).
    const QImage cap = *CResources::Bitmap(res::IDB_RECALL_FADER_CAP);
    EXPECT_EQ(image.pixelColor(32 + 10, 324 + 8), cap.pixelColor(10, 8));
    SetValues(11, 232, 232);
    fader.FetchValues();
    EXPECT_EQ(CountColour(fader.Render(), kMagenta, QRect(50, 100, 20, 260)), 0);
}

TEST_F(RecallPanelsTest, TheLargeDisplayBlanksFailsAndTitlesAsTold) {
    CLSRecallPanelBig big;
    big.SetBackground(res::IDB_RECALL_BIG);
    big.SetKnob({100, 90, 1, 5, 7, ""});
    big.SetPointerScale(50);
    std::array<std::int16_t, recall::kTableEntries> live{}, stored{};
    live[3] = 40;
    stored[3] = 200;
    big.SetLiveTable(live);
    big.SetStoredTable(stored);
    big.SetControlIndex(3);
    big.UpdateLiveValue();
    big.UpdateStoredValue();
    big.SetTitle("Aux 5/6 Master Level");
    const QImage background = *CResources::Bitmap(res::IDB_RECALL_BIG);
    // The target mark lies just outside the knob, the title below it.
    const QRect knob(0, 0, 200, 150);

    const QImage shown = big.Render();
    EXPECT_GT(CountColour(shown, kMagenta, knob), 20);
    EXPECT_GT(CountColour(shown, QColor(255, 255, 255), QRect(10, 158, 180, 40)), 10) << "the title";

    // Display mode 1 blanks one paint, then it draws again.
    big.SetDisplayMode(1);
    EXPECT_EQ(big.Render(), background.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(big.GetDisplayMode(), 0);
    EXPECT_GT(CountColour(big.Render(), kMagenta, knob), 20);

    big.SetMatchBlank(true);
    EXPECT_EQ(CountColour(big.Render(), kMagenta, knob), 0);
    big.SetMatchBlank(false);
    big.SetFailed(true);
    EXPECT_EQ(big.Render(), background.convertToFormat(QImage::Format_RGB32));
    big.SetFailed(false);

    // The fader shows no knob, only its title.
    big.SetFaderShown(true);
    const QImage fader = big.Render();
    EXPECT_EQ(CountColour(fader, kMagenta, knob), 0);
    EXPECT_GT(CountColour(fader, QColor(255, 255, 255), QRect(10, 158, 180, 40)), 10);
}

}  // namespace
