/*
 * Drives the bitmap buttons, the lamp and the label with window messages and checks the states,
 * notifications and pictures that follow. A Recorder stands in as the parent window and keeps what
 * the widgets send it; the tests filter that record by message, and the looped ones empty it
 * before each round. Mouse points are relative to the widget, so a release beyond its width counts
 * as outside and cancels the click. Picture paints a widget into an image, from which single
 * pixels are compared.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>

#include "WidgetTestSupport.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/ODStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/StaticLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"

using namespace korvane;
using namespace korvane::test;
using namespace korvane::res;

namespace {

// The parent is declared before the button, so it is destroyed after it and the button never
// outlives its parent.
struct BitmapButtonTest : ::testing::Test {
    Recorder parent;
    CStaticBitmapButton button;

    // A failed ASSERT here leaves only this helper, so the calling test still runs on.
    void Make(bool toggle) {
        ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(10, 10, 65, 29), &parent, 77));
        // The fifth picture is passed as 0, yet the disabling test expects StateBitmap(5) to
        // exist: the button makes it itself.
        if (toggle) ASSERT_TRUE(button.LoadBitmaps(IDB_YES, IDB_YES_PRESSED, IDB_OK, IDB_OK_PRESSED, 0, IDB_YES_FOCUS));
        else ASSERT_TRUE(button.LoadBitmaps(IDB_YES, IDB_YES_PRESSED));
    }
    // Returns the wParams in the order sent and checks that each message carries the address of
    // the fixture's own button, so it doesn't suit tests that create another one.
    std::vector<WPARAM> Notified() const {
        std::vector<WPARAM> out;
        for (const Sent& s : parent.Of(WM_BITMAPBUTTON)) {
            EXPECT_EQ(s.lp, reinterpret_cast<LPARAM>(&button));
            out.push_back(s.wp);
        }
        return out;
    }
};

}  // namespace

// The states are 0 off, 1 off and pressed, 2 on, 3 on and pressed. A press adds 1; the release
// picks the resting state and, if inside, reports whether the button was switched on.
TEST_F(BitmapButtonTest, BitmapButtonClicksFollowTheStateMachine) {
    struct Case {
        bool toggle;
        int from;
        bool releaseInside;
        int pressed;
        int after;
        std::vector<WPARAM> notified;
    };
    // Third row: SetState(2), the press gives 3, the release at x 5 gives 0 and sends FALSE. Last
    // row: the same press, but the release at x 200 returns to 2 and sends nothing.
    const Case cases[] = {
        {false, 0, true, 1, 0, {TRUE}},   // push button: back to off, always TRUE
        {true, 0, true, 1, 2, {TRUE}},    // toggle from off ends on
        {true, 2, true, 3, 0, {FALSE}},   // toggle from on ends off
        {true, 0, false, 1, 0, {}},       // released outside: cancelled, nothing sent
        {true, 2, false, 3, 2, {}},
    };
    for (const Case& c : cases) {
        CStaticBitmapButton fresh;
        // The parent outlives each round's button, so without this the notifications of earlier
        // rounds would be counted again.
        parent.sent.clear();
        ASSERT_TRUE(fresh.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(10, 10, 65, 29), &parent, 77));
        if (c.toggle) fresh.LoadBitmaps(IDB_YES, IDB_YES_PRESSED, IDB_OK, IDB_OK_PRESSED);
        else fresh.LoadBitmaps(IDB_YES, IDB_YES_PRESSED);
        EXPECT_EQ(fresh.m_bToggle, c.toggle ? TRUE : FALSE);
        fresh.SetState(c.from);
        fresh.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        EXPECT_EQ(fresh.GetState(), c.pressed);
        // The button is 55 pixels wide (10 to 65), so x 200 lies well outside it.
        fresh.SendMessage(WM_LBUTTONUP, 0, c.releaseInside ? At(5, 5) : At(200, 5));
        EXPECT_EQ(fresh.GetState(), c.after) << "toggle " << c.toggle << " from " << c.from;
        std::vector<WPARAM> got;
        for (const Sent& s : parent.Of(WM_BITMAPBUTTON)) got.push_back(s.wp);
        EXPECT_EQ(got, c.notified) << "toggle " << c.toggle << " from " << c.from;
    }
}

TEST_F(BitmapButtonTest, NotifyOnPressReportsThePressWithZero) {
    Make(false);
    button.SetNotifyOnPress(TRUE);
    Click(button, 3, 3);
    // A push button always sends TRUE on release, so the 0 can only come from the press. A toggle
    // going off would send FALSE, which is the same number.
    EXPECT_EQ(Notified(), (std::vector<WPARAM>{0, TRUE}));
}

TEST_F(BitmapButtonTest, DisablingShowsTheMadeDisabledPictureWithoutChangingTheState) {
    Make(true);
    button.SetCheck(TRUE);
    ASSERT_EQ(button.GetState(), 2);
    HBITMAP offPressed = button.StateBitmap(1);
    HBITMAP disabled = button.StateBitmap(5);
    ASSERT_NE(disabled, nullptr);
    // The made picture is the off-pressed one with every channel 10 % nearer black.
    const COLORREF source = PixelOfBitmap(offPressed, 27, 3);
    const COLORREF made = PixelOfBitmap(disabled, 27, 3);
    // The multiplication comes first: 255 * 9 / 10 is 229 in integers, while 9 / 10 alone would be
    // 0.
    EXPECT_EQ(GetRValue(made), GetRValue(source) * 9 / 10);
    EXPECT_EQ(GetBValue(made), GetBValue(source) * 9 / 10);
    button.EnableWindow(FALSE);
    EXPECT_EQ(button.GetShownBitmap(), disabled);
    button.EnableWindow(TRUE);
    // Enabling must bring back the picture of state 2, since disabling changed only what is shown.
    EXPECT_EQ(button.GetShownBitmap(), button.StateBitmap(2));
    EXPECT_EQ(button.GetState(), 2);
}

TEST_F(BitmapButtonTest, SetStateKeepsTheButtonsSizeAndTheFocusLookStandsForOff) {
    Make(true);
    // The button shrinks from 55 x 19 to 40 x 12, and the change of picture that follows must not
    // resize it.
    button.MoveWindow(10, 10, 40, 12);
    button.SetState(2);
    CRect r;
    button.GetClientRect(&r);
    EXPECT_EQ(r.Width(), 40);
    EXPECT_EQ(r.Height(), 12);
    button.SetState(0);
    button.SetFocusLook(TRUE);
    EXPECT_EQ(button.GetShownBitmap(), button.StateBitmap(0));
    // Without this check, two null bitmaps would pass the comparison above.
    EXPECT_NE(button.StateBitmap(0), nullptr);
    EXPECT_TRUE(button.HasFocusLook());
}

TEST_F(BitmapButtonTest, AMissingPictureFailsTheLoad) {
    ASSERT_TRUE(button.Create("", WS_CHILD | SS_BITMAP, CRect(0, 0, 10, 10), &parent, 1));
    EXPECT_FALSE(button.LoadBitmaps(IDB_YES, 9999));
    // The first three pictures exist and only the last is missing; the failed load must also leave
    // the button a push button.
    EXPECT_FALSE(button.LoadBitmaps(IDB_YES, IDB_YES_PRESSED, IDB_OK, 9999));
    EXPECT_FALSE(button.m_bToggle);
}

// This class numbers its states differently: 0 on, 1 off, 2 on and pressed, 3 off and pressed, in
// the order of the constructor's pictures.
TEST(BMButtonTest, ClicksAlternateOnAndOffAndReportTheirId) {
    Recorder parent;
    CBMButton button(2070, IDB_HIQ_ON, IDB_HIQ_OFF, IDB_HIQ_ON_PRESSED, IDB_HIQ_OFF_PRESSED);
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP, CRect(0, 0, 50, 30), &parent, 2070));
    EXPECT_EQ(button.GetState(), 1) << "created off";
    struct Step {
        bool inside;
        int pressed;
        int after;
        int sentOn;  // -1: nothing sent
    };
    // One button runs through all the rows, so each starts where the row before ended: 1 goes by 3
    // to 0, 0 by 2 to 1, then the cancelled press goes by 3 back to 1. Reordering rows breaks the
    // expected values.
    const Step steps[] = {{true, 3, 0, 1}, {true, 2, 1, 0}, {false, 3, 1, -1}, {true, 3, 0, 1}, {false, 2, 0, -1}};
    for (const Step& s : steps) {
        parent.sent.clear();
        button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        EXPECT_EQ(button.GetState(), s.pressed);
        button.SendMessage(WM_LBUTTONUP, 0, s.inside ? At(5, 5) : At(90, 5));
        EXPECT_EQ(button.GetState(), s.after);
        const auto sent = parent.Of(WM_BMBUTTON);
        if (s.sentOn < 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1U);
            // Here wParam carries the id and lParam the new on state, unlike WM_BITMAPBUTTON,
            // which puts the state in wParam and the button's address in lParam.
            EXPECT_EQ(sent[0].wp, 2070U);
            EXPECT_EQ(sent[0].lp, s.sentOn);
        }
    }
    // A lit legend when on: the pictures differ by state.
    const QImage on = Picture(button);
    button.SetState(1);
    EXPECT_NE(Picture(button), on);
}

TEST(LedTest, StartsUnlitAndShowsEachStatesPicture) {
    Recorder parent;
    CStaticLeds led;
    ASSERT_TRUE(led.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(0, 0, 9, 9), &parent, 1));
    ASSERT_TRUE(led.LoadStandardBitmaps());
    EXPECT_EQ(led.GetState(), 2);
    led.SetState(CStaticLeds::Red);
    // Pixel 4, 4 is the centre of the 9 x 9 lamp; limits are tested instead of an exact colour.
    const COLORREF red = PixelOf(Picture(led), 4, 4);
    EXPECT_GT(GetRValue(red), 200);
    EXPECT_LT(GetGValue(red), 150);
    led.SetState(CStaticLeds::Green);
    EXPECT_GT(GetGValue(PixelOf(Picture(led), 4, 4)), 200);
    led.SetState(9);
    EXPECT_EQ(led.GetState(), CStaticLeds::Green) << "other values change nothing";
}

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so counting doesn't suppress the paint.
        return false;
    }
};

}  // namespace

// The pages' blink timers set their lamps on every tick, most often to what they show already.
TEST(LedTest, ALampSetToTheStateItShowsIsNotDrawnAgain) {
    Recorder parent;
    CStaticLeds led;
    ASSERT_TRUE(led.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(0, 0, 9, 9), &parent, 1));
    ASSERT_TRUE(led.LoadStandardBitmaps());
    led.SetState(CStaticLeds::DimYellow);
    // Delivers the paint still due from the first SetState, so that the counter starts after it.
    Pump();
    PaintCounter counter(WidgetOf(led));
    for (int tick = 0; tick < 3; ++tick) led.SetState(CStaticLeds::DimYellow);
    // Paints are delivered through the event loop, so a count of zero means something only after
    // pumping.
    Pump();
    EXPECT_EQ(counter.paints, 0);
    led.SetState(CStaticLeds::Yellow);
    ASSERT_TRUE(PumpUntil([&] { return counter.paints > 0; }));
    EXPECT_GT(GetRValue(PixelOf(Picture(led), 4, 4)), 200);
    // A picture put on the lamp by other means is replaced by the state's again.
    led.SetBitmap(nullptr);
    // The state is Yellow already, but its picture is gone. Skipping on an equal state number
    // alone would leave the lamp empty.
    led.SetState(CStaticLeds::Yellow);
    EXPECT_NE(led.GetBitmap(), nullptr);
}

TEST(LabelTest, GrowsToItsTextAtTheNextPaint) {
    Recorder parent;
    CODStatic label;
    ASSERT_TRUE(label.Create("5", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, CRect(10, 10, 30, 30), &parent, 1));
    // Called for its side effect: painting fits the label to its text, which gives the short width
    // to compare with.
    Picture(label);
    CRect shortRect;
    label.GetWindowRect(&shortRect);
    label.SetWindowText("-15 dB wide");
    Picture(label);
    CRect longRect;
    label.GetWindowRect(&longRect);
    EXPECT_GT(longRect.Width(), shortRect.Width());
    EXPECT_EQ(longRect.left, shortRect.left) << "it does not move";
    EXPECT_EQ(PixelOf(Picture(label), 0, 0), label.BackColour());
}
