// The external monitor page on its own: the states and outlines of a type-25 record, clicks on
// its buttons and Exit, with DeskEngine's end of the console link listening.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <array>
#include <optional>

#include "common/wire/EventMessage.h"
#include "deskscreen/pages/modules/LSKorExtMonModule.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;


LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class ExtMonPageTest : public test::PageTest {
protected:
    ExtMonPageTest() {
        OpenMain(main);
        page.Create("", 0, CRect(0, 212, 640, 452), &main, CLSKorExtMonModule::kPageId);
    }
    // What the dispatcher does with a type-25 record that shows the page.
    void Apply(int lit, bool secondBlock) {
        std::array<std::uint8_t, CLSKorExtMonModule::kSources> states{};
        if (lit >= 0) states[static_cast<std::size_t>(lit)] = 1;
        page.Show(SW_SHOW);
        page.SetFrameA(!secondBlock);
        page.SetFrameB(secondBlock);
        page.Redraw();
        page.SetSourceStates(states);
    }
    std::optional<int> NextSource() {
        const auto bytes = sink.Next();
        if (bytes.empty()) return std::nullopt;
        const auto event = EventMessage::decode(bytes);
        EXPECT_TRUE(event.ok());
        if (!event.ok()) return std::nullopt;
        EXPECT_EQ(event.value().code, 2);
        EXPECT_EQ(event.value().argument, 4);
        return event.value().value();
    }

    CWnd main;
    CLSKorExtMonModule page{sink};
};

TEST_F(ExtMonPageTest, TheRecordLightsOneSourceAndOutlinesTheSecondBlock) {
    Apply(12, true);
    EXPECT_TRUE(page.IsPageVisible());
    for (int i = 0; i < CLSKorExtMonModule::kSources; ++i) EXPECT_EQ(page.GetSource(i).IsLit(), i == 12) << i;
    EXPECT_EQ(page.GetSource(12).GetFirstText(), "EXT");
    EXPECT_EQ(page.GetSource(12).GetSecondText(), "14");
    EXPECT_EQ(page.GetSource(0).GetFirstText(), "SUM");
    EXPECT_TRUE(page.GetSource(2).GetFirstText().empty());
    test::Pump();
    const QImage picture = test::WidgetOf(page)->grab().toImage();
    const QColor outline = picture.pixelColor(225, 120);
    EXPECT_EQ(outline, QColor(250, 252, 83)) << "block B outlined";
    EXPECT_NE(picture.pixelColor(84, 120), QColor(250, 252, 83)) << "block A not";
    // The lit source is drawn brighter than an unlit one (EXT 14 at 273,47; EXT 13 at 229,47).
    const QColor lit = picture.pixelColor(273 + 4, 47 + 30);
    const QColor unlit = picture.pixelColor(229 + 4, 47 + 30);
    EXPECT_GT(lit.red() + lit.green(), unlit.red() + unlit.green() + 60);
    // Hidden, the states stay.
    page.Show(SW_HIDE);
    EXPECT_FALSE(page.IsPageVisible());
    EXPECT_TRUE(page.GetSource(12).IsLit());
}

TEST_F(ExtMonPageTest, OnlyTheExternalSourcesAnswerClicks) {
    Apply(-1, false);
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(528 + 20, 47 + 20));  // SUM
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(497 + 5, 117 + 5));   // the indicator
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));             // the background
    EXPECT_FALSE(NextSource());
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(273 + 20, 179 + 20));  // EXT 20
    EXPECT_EQ(NextSource(), 18);
    // A click on the button window itself reaches the page's test too.
    page.GetSource(3).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    EXPECT_EQ(NextSource(), 3);
    EXPECT_FALSE(page.GetSource(18).IsLit()) << "the console answers with the lit state";
}

TEST_F(ExtMonPageTest, ExitSendsNineteenAndHidesTheNextRecordShowsItAgain) {
    Apply(4, false);
    page.GetExitButton().SetCheck(TRUE);
    page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&page.GetExitButton()));
    EXPECT_EQ(NextSource(), 19);
    EXPECT_FALSE(page.IsPageVisible());
    EXPECT_EQ(page.GetExitButton().GetState(), CStaticBitmapButton::Off);
    Apply(4, false);
    EXPECT_TRUE(page.IsPageVisible());
    // Without the link Exit still hides, and nothing is sent.
    sink.SetOpen(false);
    page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&page.GetExitButton()));
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(88 + 5, 47 + 5));
    EXPECT_FALSE(page.IsPageVisible());
    EXPECT_FALSE(NextSource());
}

}  // namespace
