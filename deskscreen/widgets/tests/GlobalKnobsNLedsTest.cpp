/*
 * Checks the holder that owns one shared set of knobs, LEDs, labels and buttons and lends them to
 * windows by changing their parent. Recorders play the borrowing windows and keep the messages
 * they receive. The tests follow a widget from its hidden start in the holder, through one or more
 * borrowers, to the end of a borrower. Two things must hold throughout: notifications go to the
 * present parent, and the objects belong to the holder.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"

using namespace korvane;
using namespace korvane::test;

TEST(GlobalKnobsNLedsTest, AFreshHolderIsHiddenWithEveryWidgetAtItsDefault) {
    Recorder main;
    CGlobalKnobsNLeds holder;
    ASSERT_TRUE(holder.CreateHolder(&main));
    EXPECT_FALSE(holder.IsWindowVisible());
    EXPECT_EQ(holder.GetDlgCtrlID(), 2036);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(holder.GetLpLeds()[i].GetState(), 2);
        EXPECT_FALSE(holder.GetLpLeds()[i].IsWindowVisible());
        EXPECT_EQ(holder.GetLpLeds()[i].GetParent(), &holder);
    }
    EXPECT_EQ(holder.GetEqLed()->GetState(), 2);
    EXPECT_EQ(holder.GetLpKnob()->CurrentFrame(), 31);
    EXPECT_EQ(holder.GetPanKnob(1)->CurrentFrame(), 5);
    EXPECT_EQ(holder.GetEqButton()->GetState(), 1);
    // Aux knobs are numbered from 1 to 4, and a number on either side gives null instead of a
    // neighbouring knob.
    EXPECT_EQ(holder.GetAuxKnob(0), nullptr);
    EXPECT_EQ(holder.GetAuxKnob(5), nullptr);
    EXPECT_NE(holder.GetAuxKnob(4), nullptr);
    std::string text;
    holder.GetLabel(7)->GetWindowText(text);
    EXPECT_EQ(text, "\xE2\x88\x9E");
    holder.GetLabel(21)->GetWindowText(text);
    EXPECT_EQ(text, "4");
}

TEST(GlobalKnobsNLedsTest, WidgetsStayWithTheirLastBorrower) {
    Recorder main;
    CGlobalKnobsNLeds holder;
    ASSERT_TRUE(holder.CreateHolder(&main));
    Recorder window1;
    Recorder window2;
    holder.LendDynSet1(&window1);
    EXPECT_EQ(holder.GetLabel(8)->GetParent(), &window1);
    // The sets overlap: label 8 was with the first window and moves on, while label 1 is not in
    // the second set and stays.
    holder.LendDynSet2(&window2);
    for (int n = 8; n <= 14; ++n) EXPECT_EQ(holder.GetLabel(n)->GetParent(), &window2) << n;
    EXPECT_EQ(holder.GetLabel(1)->GetParent(), &window1);
    // Asking for a knob outside the range must move nothing, least of all the last valid one.
    holder.SetPanKnobParent(5, &window2);
    EXPECT_EQ(holder.GetPanKnob(4)->GetParent(), &holder) << "knob 5 does not exist";
    holder.SetPanKnobParent(4, &window2);
    EXPECT_EQ(holder.GetPanKnob(4)->GetParent(), &window2);
}

TEST(GlobalKnobsNLedsTest, LentWidgetsTellTheWindowThatHoldsThem) {
    Recorder main;
    CGlobalKnobsNLeds holder;
    ASSERT_TRUE(holder.CreateHolder(&main));
    Recorder eqPage;
    holder.LendEqButton(&eqPage);
    Click(*holder.GetEqButton(), 5, 5);
    auto sent = eqPage.Of(WM_BMBUTTON);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].wp, 2070U);
    // The button was created under the holder on the main window, yet neither its origin nor the
    // main window plays a part once it is lent.
    EXPECT_TRUE(main.Of(WM_BMBUTTON).empty());

    Recorder band;
    holder.LendMidSet(&band);
    CStaticEQKnob* knob = holder.GetMidKnob();
    knob->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    // Ten pixels to the right raise the untouched knob's value by ten, so one message with 10 is
    // sent.
    knob->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(20, 10));
    knob->SendMessage(WM_LBUTTONUP, 0, At(20, 10));
    ASSERT_EQ(band.Of(WM_EQKNOB_CHANGED).size(), 1U);
    EXPECT_EQ(band.Of(WM_EQKNOB_CHANGED)[0].wp, 10U);
}

TEST(GlobalKnobsNLedsTest, ABorrowersEndDeletesNoWidget) {
    Recorder main;
    auto holder = std::make_unique<CGlobalKnobsNLeds>();
    ASSERT_TRUE(holder->CreateHolder(&main));
    CStaticAuxKnob* knob = holder->GetAuxKnob(2);
    {
        Recorder page;
        holder->SetAuxKnobParent(2, &page);
        holder->LendDynButton2(&page);
    }
    // The objects are still the holder's: they can be lent again (their windows went with the
    // page) and the holder frees them once, at its own end.
    EXPECT_EQ(holder->GetAuxKnob(2), knob);
    EXPECT_EQ(holder->GetDynButton2()->NotifyId(), 2072);
    // Resetting here, after the borrower's end, would expose an object that the page had already
    // freed.
    holder.reset();
}
