/*
 * Drives the rotary knobs with values and mouse messages and checks which frame picture they show
 * and what they tell their parent. A value is turned into a frame number, the frame into a picture
 * id, and that picture into the control's bitmap. Dragging goes through the same value and also
 * sends each change to the parent. The looks and the small family change only which pictures stand
 * behind the frames.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"

using namespace korvane;
using namespace korvane::test;
using namespace korvane::res;

namespace {

constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP;

// The assertion macro needs a function that returns void, and a failure leaves only this helper:
// the calling test runs on.
void MakeEq(CStaticEQKnob& knob, CWnd* parent) {
    ASSERT_TRUE(knob.Configure(61, kEqStripOffset, IDB_EQ_STRIP_FIRST, IDB_EQ_STRIP_LAST, "", kStyle,
                               CRect(0, 0, 68, 69), parent, FALSE, 2010));
}

}  // namespace

TEST(KnobsTest, EqFramesWrapAroundTheStripFromTheOffset) {
    Recorder parent;
    CStaticEQKnob knob;
    MakeEq(knob, &parent);
    struct Case {
        int frame;
        UINT id;
    };
    // The ids run from 394 to 466, which is 73 pictures, and frame 0 sits 31 places in, at 425.
    // Frame 41 reaches the last one; frame 42 would be place 73 and wraps to 394, and frame 60 is
    // place 91 - 73 = 18, id 412.
    const Case cases[] = {{0, 425}, {41, 466}, {42, 394}, {60, 412}};
    for (const Case& c : cases) EXPECT_EQ(knob.FrameId(c.frame), c.id) << c.frame;
    EXPECT_EQ(knob.CurrentFrame(), 31) << "the centre until the first value";
}

TEST(KnobsTest, EqValuesPickFramesAndPositionsAroundTheCentre) {
    Recorder parent;
    CStaticEQKnob knob;
    MakeEq(knob, &parent);
    EXPECT_TRUE(knob.SetPosition(0)) << "the very first value is shown even when it is 0";
    EXPECT_EQ(knob.CurrentFrame(), 0);
    EXPECT_EQ(knob.GetPosition(), -129);
    EXPECT_FALSE(knob.SetPosition(0));
    EXPECT_TRUE(knob.SetPosition(255));
    EXPECT_EQ(knob.CurrentFrame(), 60);
    EXPECT_EQ(knob.GetPosition(), 121);
    EXPECT_EQ(knob.GetShownBitmap(), knob.FrameBitmap(60));
    // A value just past the middle of 0 to 255 gives frame 30, the middle of 0 to 60, and not the
    // 31 shown before any value was set.
    knob.SetPosition(128);
    EXPECT_EQ(knob.CurrentFrame(), 30);
}

TEST(KnobsTest, DraggingSendsEachChangeToTheCurrentParent) {
    Recorder parent;
    CStaticEQKnob knob;
    MakeEq(knob, &parent);
    knob.SetPosition(100);
    knob.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 30));
    // Each pixel to the right adds one. From 100 at x = 10, x = 50 gives 140 and x = 150 gives
    // 240; x = 250 would give 340 and is held at 255. The last two moves change nothing, so they
    // send nothing.
    const int steps[] = {50, 150, 250, 310, 320};
    for (int x : steps) knob.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(x, 30));
    // Vertical movement does not count; a modifier held stops the turn.
    knob.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(320, 80));
    knob.SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(100, 30));
    knob.SendMessage(WM_LBUTTONUP, 0, At(100, 30));
    std::vector<WPARAM> values;
    for (const Sent& s : parent.Of(WM_EQKNOB_CHANGED)) {
        values.push_back(s.wp);
        EXPECT_EQ(s.lp, 0);
    }
    EXPECT_EQ(values, (std::vector<WPARAM>{140, 240, 255})) << "after 255 nothing more is sent";
    EXPECT_EQ(knob.GetValue(), 255);
    // A move to the left would lower the value if the drag were still on, which a move to the
    // right at 255 could not show.
    knob.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(0, 30));
    EXPECT_EQ(knob.GetValue(), 255) << "no drag after the release";
}

TEST(KnobsTest, DoubleClickInsideTheEllipseOnly) {
    Recorder parent;
    CStaticEQKnob knob;
    MakeEq(knob, &parent);
    knob.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(1, 1));
    EXPECT_TRUE(parent.Of(WM_EQKNOB_DBLCLK).empty()) << "a corner lies outside the ellipse";
    // This is the centre of the 68 x 69 knob. The message carries the knob's address, so a parent
    // with several knobs can tell them apart.
    knob.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(34, 34));
    const auto sent = parent.Of(WM_EQKNOB_DBLCLK);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].lp, reinterpret_cast<LPARAM>(&knob));
}

TEST(KnobsTest, AuxAndPanKnobsStartAtTheirDefaultsAndSwitchLooks) {
    Recorder parent;
    CStaticAuxKnob aux;
    CStaticPanKnob pan;
    ASSERT_TRUE(aux.Create("", kStyle, CRect(0, 0, 97, 93), &parent, FALSE, 1130));
    ASSERT_TRUE(pan.Create("", kStyle, CRect(0, 0, 97, 93), &parent, FALSE, 1134));
    EXPECT_EQ(aux.CurrentFrame(), 0);
    EXPECT_EQ(pan.CurrentFrame(), 5);
    EXPECT_FALSE(aux.SetPosition(10)) << "outside the frames";
    EXPECT_FALSE(aux.SetPosition(0)) << "already shown";
    EXPECT_TRUE(aux.SetPosition(1));
    EXPECT_EQ(aux.CurrentFrame(), 1);

    struct Case {
        int frame;
        UINT green;
        UINT red;
    };
    // Frame 0 has the same picture in both looks. From frame 1 on the two runs are parallel: 732
    // to 740 and 554 to 562.
    const Case auxCases[] = {{0, 731, 731}, {1, 732, 554}, {9, 740, 562}};
    for (const Case& c : auxCases) EXPECT_EQ(aux.FrameId(c.frame), c.green) << c.frame;
    const QImage greenLook = Picture(aux);
    aux.SetAltLook(TRUE);
    for (const Case& c : auxCases) EXPECT_EQ(aux.FrameId(c.frame), c.red) << c.frame;
    aux.SetAltLook(FALSE);
    EXPECT_EQ(Picture(aux), greenLook) << "back to exactly the pictures it had";

    pan.SetAltLook(TRUE);
    EXPECT_EQ(pan.FrameId(0), 563U);
    pan.SetSideLook(TRUE);
    EXPECT_EQ(pan.FrameId(0), 543U) << "the empty arc, in either colour";
    EXPECT_EQ(pan.FrameId(1), 574U);
    pan.SetPosition(0);
    // The picture is loaded a second time and compared by its pixels, since the two handles
    // differ; this copy is the test's to delete.
    HBITMAP empty = LoadBitmap(543);
    EXPECT_EQ(ImageOf(pan.GetShownBitmap()), ImageOf(empty));
    DeleteObject(empty);
}

TEST(KnobsTest, TheSmallFamilyIsChosenAtCreation) {
    Recorder parent;
    CStaticEQKnob knob;
    // The TRUE picks the small pictures: 49 frames with ids 467 to 515 in plain order. The start
    // frame 25 is one above the middle frame 24, just as 31 is one above 30 in the large family.
    ASSERT_TRUE(knob.Create("", kStyle, CRect(0, 0, 48, 49), &parent, TRUE, 2050));
    EXPECT_EQ(knob.FrameCount(), 49);
    EXPECT_EQ(knob.CurrentFrame(), 25);
    EXPECT_EQ(knob.FrameId(0), 467U);
    EXPECT_EQ(knob.FrameId(48), 515U);
    CRect r;
    knob.GetClientRect(&r);
    EXPECT_EQ(r.Width(), 48);
}
