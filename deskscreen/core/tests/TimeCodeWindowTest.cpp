// The timecode strip fed as the main dialog feeds it: "TimecodeMessage" numbers, DeskEngine's
// source state and the operator's buttons, with DeskEngine's side of the console link listening.

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/timecode/TCode.h"
#include "common/timecode/TimecodeSettings.h"
#include "common/names/TimecodeFormats.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/core/TimeCodeWindow.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/MemoryPageSink.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;


// QRgb and COLORREF hold their channels in a different byte order, so the pixel is rebuilt with
// RGB() before a test compares it with an RGB() constant. Alpha is dropped, and x and y must lie
// inside the image.
COLORREF PixelOf(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Right and bottom are exclusive, as in a CRect, so an empty box finds nothing. The match is
// exact: a pixel blended at the edge of a letter does not count, one of the full colour does.
bool AnyPixel(const QImage& image, const CRect& box, COLORREF colour) {
    for (int x = box.left; x < box.right; ++x)
        for (int y = box.top; y < box.bottom; ++y)
            if (PixelOf(image, x, y) == colour) return true;
    return false;
}

// The main dialog's part: a window holding the strip at its first size, and the console link.
class TimeCodeWindowTest : public ::testing::Test {
protected:
    // The parent is created visible because a child of a hidden window reports itself as not
    // visible, which would spoil the IsWindowVisible checks on the buttons.
    TimeCodeWindowTest() {
        main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr);
    }

    // Call this before Make: the tests expect a new strip to come up with the saved choices
    // already taken into account.
    void Save(int mode, int feetAndFrames) {
        user.WriteInt(SuiteRegistryKey, "TimecodeMode", mode);
        user.WriteInt(SuiteRegistryKey, "FeetAndFrames", feetAndFrames);
    }
    // The automation flag is set before Create and the console link is given after it, so the
    // strip is created without a link to send on. The caller owns the strip and must drop it
    // before the fixture's main window, its parent, goes; a local in the test body does that.
    std::unique_ptr<CTimeCodeWindow> Make(bool automation) {
        auto window = std::make_unique<CTimeCodeWindow>();
        window->SetAutomationFlag(automation);
        window->Create(CRect(280, 0, 640, 96), &main, 1200);
        window->SetConsoleSocket(&engine);
        return window;
    }
    // Sends the strip the notice of a pressed button instead of playing mouse events. SendMessage
    // returns after the strip has handled it, so a test can check the result on the next line.
    void Press(CTimeCodeWindow& window, CWnd& button) {
        window.SendMessage(WM_BITMAPBUTTON, CStaticBitmapButton::On, reinterpret_cast<LPARAM>(&button));
    }
    // What DeskEngine received: the source events' values, in order; -1 when none came.
    int NextSource() {
        // Each call takes one message off the sink, so a row of calls reads the events in order
        // and a final -1 shows that nothing more was sent. A message that cannot be decoded fails
        // the test and gives -2, which keeps it apart from silence.
        const auto bytes = engine.Next();
        if (bytes.empty()) return -1;
        const auto event = EventMessage::decode(bytes);
        EXPECT_TRUE(event.ok());
        if (!event.ok()) return -2;
        EXPECT_EQ(event.value().code, 0);
        EXPECT_EQ(event.value().argument, 4);
        return event.value().value();
    }
    // The default of -1 makes a mode that was never saved show up as -1 and not as some valid
    // choice.
    int SavedMode() const {
        int mode = -1;
        user.ReadInt(SuiteRegistryKey, "TimecodeMode", mode, -1);
        return mode;
    }

    // Declared first, so it is in place before the other members are built and goes after them.
    testkit::ScopedSuite suite;
    testkit::ManualTime time{1000};
    const CCurrentUserRegistryObject user;
    CWnd main;
    test::CMemoryPageSink engine;
};

TEST_F(TimeCodeWindowTest, WithoutAutomationASavedLtcChoiceFallsBackToTheDawTimecode) {
    // Both saved values belong to a strip with automation. With automation off neither may
    // survive: the mode becomes the DAW timecode and feet and frames is off, although 1 was saved
    // for it.
    Save(CTimeCodeWindow::kMtc, 1);
    auto window = Make(false);
    EXPECT_EQ(window->GetSourceMode(), CTimeCodeWindow::kDawTimecode);
    EXPECT_FALSE(window->GetFeetAndFrames());
    EXPECT_FALSE(window->GetLtcButton().IsWindowVisible());
    EXPECT_FALSE(window->GetMtcButton().IsWindowVisible());
    EXPECT_TRUE(window->GetPluginButton().IsWindowVisible());
    EXPECT_EQ(window->GetDawButton().GetState(), CStaticBitmapButton::On);

    // Nothing went to DeskEngine: the first event it gets is the plug-in choice.
    Press(*window, window->GetPluginButton());
    EXPECT_EQ(NextSource(), CTimeCodeWindow::kPluginTimecode);
    EXPECT_EQ(window->GetSourceMode(), CTimeCodeWindow::kPluginTimecode);
    EXPECT_EQ(SavedMode(), CTimeCodeWindow::kPluginTimecode);
    // The DAW timecode is the screen's own: DeskEngine is not told.
    Press(*window, window->GetDawButton());
    EXPECT_EQ(window->GetSourceMode(), CTimeCodeWindow::kDawTimecode);
    // The plug-in event was already taken above, so -1 here means that the second press sent
    // nothing.
    EXPECT_EQ(NextSource(), -1);
}

TEST_F(TimeCodeWindowTest, PressingLtcTellsDeskEngineAndLabelsTheCorner) {
    // Starting on the DAW timecode with feet and frames off leaves the later events and labels to
    // be explained by the presses alone.
    Save(CTimeCodeWindow::kDawTimecode, 0);
    auto window = Make(true);
    EXPECT_TRUE(window->GetLtcButton().IsWindowVisible());
    EXPECT_FALSE(window->GetPluginButton().IsWindowVisible());
    EXPECT_FALSE(window->GetFeetButton().IsWindowEnabled()) << "feet and frames in mode 1";

    Press(*window, window->GetLtcButton());
    // This is the first event read, so it also shows that making the strip with automation on
    // queued nothing before it.
    EXPECT_EQ(NextSource(), CTimeCodeWindow::kLtc);
    EXPECT_EQ(window->GetSourceMode(), CTimeCodeWindow::kLtc);
    EXPECT_TRUE(window->IsLtcLabel());
    EXPECT_EQ(window->GetLtcButton().GetState(), CStaticBitmapButton::On);
    EXPECT_EQ(window->GetDawButton().GetState(), CStaticBitmapButton::Off);
    EXPECT_TRUE(window->GetFeetButton().IsWindowEnabled());
    const QImage picture = test::WidgetOf(*window)->grab().toImage();
    EXPECT_TRUE(AnyPixel(picture, CRect(10, 5, 45, 22), RGB(255, 255, 0))) << "no yellow corner label";

    Press(*window, window->GetFeetButton());
    // The source has not changed, yet the feet button sends its value again: one more LTC event
    // has to be taken here, or the MTC check further down would read it instead.
    EXPECT_EQ(NextSource(), CTimeCodeWindow::kLtc);
    EXPECT_TRUE(window->GetDisplay().GetFeetAndFrames());
    int feet = -1;
    user.ReadInt(SuiteRegistryKey, "FeetAndFrames", feet, -1);
    EXPECT_EQ(feet, 1);

    Press(*window, window->GetMtcButton());
    EXPECT_EQ(NextSource(), CTimeCodeWindow::kMtc);
    EXPECT_FALSE(window->IsLtcLabel());
    EXPECT_EQ(SavedMode(), CTimeCodeWindow::kMtc);
    EXPECT_TRUE(window->GetFeetAndFrames()) << "the feet-and-frames choice is kept";
}

TEST_F(TimeCodeWindowTest, DeskEnginesSourceStateSwitchesBetweenLtcAndMtcWithoutATellBack) {
    Save(CTimeCodeWindow::kLtc, 0);
    auto window = Make(true);
    ASSERT_EQ(window->GetSourceMode(), CTimeCodeWindow::kLtc);
    // The steps build on each other. From LTC, state 1 moves to MTC; the same state again moves on
    // to the DAW timecode; state 0 then leaves the DAW timecode in place but turns the LTC label
    // on. Mode and label are therefore checked separately.
    const struct {
        int state;
        int mode;
        bool ltcLabel;
    } steps[] = {{1, CTimeCodeWindow::kMtc, false}, {1, CTimeCodeWindow::kDawTimecode, false},
                 {0, CTimeCodeWindow::kDawTimecode, true}};
    for (const auto& step : steps) {
        window->SetSourceState(step.state);
        EXPECT_EQ(window->GetSourceMode(), step.mode);
        EXPECT_EQ(window->IsLtcLabel(), step.ltcLabel);
    }
    Press(*window, window->GetMtcButton());
    // With MTC chosen by the operator, state 0 does change the source, to LTC, whereas in the last
    // step of the table it left the DAW timecode alone.
    window->SetSourceState(0);
    EXPECT_EQ(window->GetSourceMode(), CTimeCodeWindow::kLtc);
    EXPECT_EQ(NextSource(), CTimeCodeWindow::kMtc) << "only the press was told";
    EXPECT_EQ(NextSource(), -1);

    // Automation off: back to the DAW timecode, feet and frames off.
    window->SetAutomationFlag(false);
    // State 1 took LTC to MTC in the table above. With automation off it must leave the strip on
    // the DAW timecode.
    window->SetSourceState(1);
    EXPECT_EQ(window->GetSourceMode(), CTimeCodeWindow::kDawTimecode);
    // The strip was made with automation on, where the plug-in button is hidden. It must have a
    // window all the same, so that turning automation off can show it.
    EXPECT_FALSE(window->GetPluginButton().GetSafeHwnd() == nullptr);
    EXPECT_TRUE(window->GetPluginButton().IsWindowVisible());
}

TEST_F(TimeCodeWindowTest, TimecodeMessagesShowThePositionOnEveryRate) {
    const int rates[] = {TimecodeRate24, TimecodeRate25,   TimecodeRate30,
                         TimecodeRate30Drop, TimecodeRate2997, TimecodeRate23976};
    for (const int rate : rates) {
        SCOPED_TRACE(rate);
        // The rate is saved before the strip and the position are made, so both are built under
        // the rate being tested.
        user.WriteInt(TimecodeSettingsKey, TimecodeRateValueName, rate);
        Save(CTimeCodeWindow::kLtc, 0);
        auto window = Make(true);
        CTCode position;
        // Frame 4 here and frame 17 below exist at each of these rates, the slowest of which still
        // counts frames 0 to 23. Neither time falls at the start of a minute, where drop-frame
        // counting skips numbers.
        position.SetTime(1, 2, 3, 4);
        window->SetTimecodeValue(position.GetValue());
        EXPECT_EQ(window->GetDisplay().ShownText(), u"01:02:03 04");

        // MTC shows value A, and a value for the other source leaves it alone.
        window->SetMode(CTimeCodeWindow::kMtc, false, false);
        position.SetTime(10, 59, 58, 17);
        window->SetTimecodeValue(position.GetValue());
        EXPECT_EQ(window->GetDisplay().ShownText(), u"10:59:58 17");
        window->SetMode(CTimeCodeWindow::kLtc, false, false);
        // No new value has come since the switch back, so the LTC position must have been kept
        // while MTC was shown.
        EXPECT_EQ(window->GetDisplay().ShownText(), u"01:02:03 04");
    }
}


// Back on the DAW timecode after a timecode source shown in feet and frames, the display shows
// the DAW's text under its four labels, not the last feet value.
TEST_F(TimeCodeWindowTest, TheDawTimecodeAfterFeetAndFramesShowsItsOwnText) {
    Save(CTimeCodeWindow::kLtc, 0);
    auto window = Make(true);
    // The DAW text arrives while LTC is the source. It has to be kept and appear once the DAW
    // button is pressed.
    window->ShowDawText(u"01:02:03:04", 11);
    Press(*window, window->GetDawButton());
    ASSERT_EQ(window->GetDisplay().ShownText(), u"01:02:03:04");
    const QImage dawBefore = test::WidgetOf(window->GetDisplay())->grab().toImage();
    for (CStaticBitmapButton* source : {&window->GetMtcButton(), &window->GetLtcButton()}) {
        Press(*window, *source);
        // The choice of feet and frames outlives a change of source, so on the second pass it may
        // already be on. The button is pressed only when it is off.
        if (!window->GetFeetAndFrames()) Press(*window, window->GetFeetButton());
        ASSERT_TRUE(window->GetDisplay().GetFeetAndFrames());
        CTCode position;
        position.SetTime(0, 0, 33, 8);
        window->SetTimecodeValue(position.GetValue());
        const std::u16string feet = window->GetDisplay().ShownText();
        EXPECT_EQ(feet.find(u':'), std::u16string::npos) << "feet and frames have no colons";
        // Makes sure that the display really was redrawn differently; without this the comparison
        // after the return to the DAW timecode could pass on a picture that had not changed at
        // all.
        EXPECT_FALSE(test::WidgetOf(window->GetDisplay())->grab().toImage() == dawBefore);

        Press(*window, window->GetDawButton());
        EXPECT_EQ(window->GetDisplay().ShownText(), u"01:02:03:04");
        // The picture is compared as well as the text because the labels are drawn, and ShownText
        // does not cover them.
        EXPECT_TRUE(test::WidgetOf(window->GetDisplay())->grab().toImage() == dawBefore);
    }
}
TEST_F(TimeCodeWindowTest, AValueInPluginModeChangesNothingShown) {
    Save(CTimeCodeWindow::kPluginTimecode, 0);
    auto window = Make(false);
    ASSERT_EQ(window->GetSourceMode(), CTimeCodeWindow::kPluginTimecode);
    window->ShowDawText(u"01:00:00:00", 11);
    const QImage before = test::WidgetOf(window->GetDisplay())->grab().toImage();
    window->SetTimecodeValue(987654);
    EXPECT_EQ(window->GetDisplay().ShownText(), u"01:00:00:00");
    EXPECT_EQ(test::WidgetOf(window->GetDisplay())->grab().toImage(), before);
    // The red strip is the one drawn.
    bool red = false;
    for (int x = 0; x < before.width() && !red; ++x)
        for (int y = 0; y < before.height() && !red; ++y) {
            // Any strong red with little green will do, so shading does not matter. Both loops
            // stop at the first such pixel.
            const COLORREF c = PixelOf(before, x, y);
            red = GetRValue(c) > 200 && GetGValue(c) < 80;
        }
    EXPECT_TRUE(red);
}

TEST_F(TimeCodeWindowTest, TheCompactLayoutMovesTheButtonsUpAndShortensTheDisplay) {
    auto window = Make(true);
    CRect display;
    // GetWindowRect gives screen coordinates. The main window is a popup at 0,0, so they equal the
    // coordinates the strip was created with and can be compared directly.
    window->GetDisplay().GetWindowRect(&display);
    CRect button;
    window->GetLtcButton().GetWindowRect(&button);

    window->SetLayout(true, 0, 0, 100, 100);  // the state it has: nothing moves
    CRect place;
    window->GetWindowRect(&place);
    EXPECT_EQ(place, CRect(280, 0, 640, 96));

    // The strip goes from 96 to 81 high, 15 less, which is the same 15 by which the display
    // shrinks and the buttons move up. Its width falls from 360 to 319, but the display must keep
    // its own.
    window->SetLayout(false, 320, 1, 639, 82);
    window->GetWindowRect(&place);
    EXPECT_EQ(place, CRect(320, 1, 639, 82));
    CRect displayAfter;
    window->GetDisplay().GetWindowRect(&displayAfter);
    EXPECT_EQ(displayAfter.Width(), display.Width());
    EXPECT_EQ(displayAfter.Height(), display.Height() - 15);
    CRect buttonAfter;
    window->GetLtcButton().GetWindowRect(&buttonAfter);
    // Positions are taken from the strip's top edge, which was 0 before and is 1 now; without that
    // the move of the strip itself would be counted in.
    EXPECT_EQ(buttonAfter.top - place.top, button.top - 0 - 15);
    EXPECT_FALSE(window->IsExpanded());
}

TEST_F(TimeCodeWindowTest, ThePluginIndicatorFollowsItsFlagAtOnceAndAtEveryLook) {
    // A flag set before the strip exists shows at the first look, which comes at once (the
    // shortest timer period); later looks come every 10 s.
    auto early = std::make_unique<CTimeCodeWindow>();
    early->SetPluginFlag(true);
    early->Create(CRect(280, 0, 640, 96), &main, 1201);
    EXPECT_FALSE(early->GetPluginIndicator().IsWindowVisible());
    auto window = Make(false);
    // Two strips exist, each with its own timer, so 10 ms on the test's clock brings one first
    // look for each.
    ASSERT_EQ(test::AdvanceTimers(time, 10), 2);
    EXPECT_TRUE(early->GetPluginIndicator().IsWindowVisible());
    EXPECT_FALSE(window->GetPluginIndicator().IsWindowVisible());
    // Once the strip exists the indicator follows the flag without waiting for a look.
    for (const bool on : {true, false, true}) {
        window->SetPluginFlag(on);
        EXPECT_EQ(window->GetPluginFlag(), on);
        EXPECT_EQ(window->GetPluginIndicator().IsWindowVisible() != FALSE, on);
    }
    // One later look for each strip. The loop ended with the flag on, so the look must leave the
    // indicator showing.
    EXPECT_EQ(test::AdvanceTimers(time, 10000), 2);
    EXPECT_TRUE(window->GetPluginIndicator().IsWindowVisible());
}

}  // namespace
