// The preamplifier page on its own: PreampLink's records and the engine's channel states as the
// dispatcher hands them over, the gain drag and switch clicks with the mouse, the assign dialog,
// and what reaches DeskEngine's end of the console link.

#include <gtest/gtest.h>

#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PreampPackets.h"
#include "deskscreen/pages/modules/KorQ290Assign.h"
#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/res/DawPreampPictureIds.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using F = PreampChannelState;
using Bytes = std::vector<std::uint8_t>;


// Drives the preamplifier page and its assign dialog through window messages and packets, then
// checks both what is shown and what is sent. The page shows two racks at a time, the first on
// strips 0 to 3 and the second on strips 4 to 7. Presence, levels and settings arrive as packets
// of kind 2, 3 and 4; operator changes leave as parameter events (22) followed by a channel state
// event (24). A rack has to be reported present before its strips take clicks or drags. Sent
// events queue up, so a test has to read the earlier ones before it can check that nothing more
// went out.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// A kind-4 report with every channel set from one mic, line and status byte.
Bytes Report(std::uint8_t mic, std::uint8_t line, std::uint8_t status) {
    // The page is handed 19 bytes; the twelve mic and line bytes and the four status bytes fill
    // 16, and the last three stay 0.
    Bytes r(19, 0);
    for (int c = 0; c < 4; ++c) {
        r[3 * c] = mic;
        r[3 * c + 1] = 0x7F;
        r[3 * c + 2] = line;
        r[12 + c] = status;
    }
    return r;
}

class PreampPageTest : public test::PageTest {
protected:
    // The page member already exists when this body runs, so the stored assignment has to be
    // written before Create for the page to come up with rack 1 on block 3.
    PreampPageTest() {
        CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, "MicQ290KorAssign_1", 3);
        OpenMain(main);
        page.Create("", 0, CRect(0, 82, 640, 452), &main, CLSQ290Window::kPageId);
        page.Show(SW_SHOW);
    }

    // The next event DeskEngine got, or none within the time.
    std::optional<EventMessage> NextEvent() { return test::NextSent<EventMessage>(sink); }
    // The next event's code and used data bytes.
    std::pair<int, Bytes> Next() {
        const auto e = NextEvent();
        // A code of -1 matches no expected event, so a missing event fails the comparison instead
        // of reading an empty optional.
        if (!e) return {-1, {}};
        const auto used = e->used();
        // The bytes are copied out because the event itself ends with this call.
        return {e->code, Bytes(used.begin(), used.end())};
    }

    // The rack goes in twice, as the page's argument and inside the record, where it is narrowed
    // to one byte.
    void Present(int rack, bool on = true) {
        page.OnPreampPacket(rack, 2, PreampStatusRecord::presence(static_cast<std::uint8_t>(rack), on).data);
    }
    // The report must hold at least 19 bytes, as first(19) does not check the length.
    void Settings(int rack, const Bytes& report) { page.OnPreampPacket(rack, 4, std::span(report).first(19)); }
    // Strips are 80 pixels apart. The button stays down afterwards, so a test can send further
    // moves of the same drag and end it with Release.
    void Drag(int strip, int fromY, int toY) {
        const int x = 30 + 80 * strip;
        page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, fromY));
        page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(x, toY));
    }
    void Release(int x, int y) { page.SendMessage(WM_LBUTTONUP, 0, At(x, y)); }
    // Taking the centre of the page's own rectangle keeps the clicks valid if the switch layout
    // moves.
    void ClickSwitch(int strip, CQ290Wnd::Switch which) {
        const CPoint c = CLSQ290Window::SwitchRect(strip, which).CenterPoint();
        page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(c.x, c.y));
        Release(c.x, c.y);
    }
    // Narrowing character by character is enough here because the display texts compared are plain
    // digits.
    std::string Gain(int strip) {
        const std::u16string text = page.GetGainDisplay(strip).ShownText();
        return std::string(text.begin(), text.end());
    }

    // Members are destroyed in reverse order, so the page goes before the parent window it was
    // created in.
    CWnd main;
    CLSQ290Window page{sink, {}};
};

TEST_F(PreampPageTest, AMicGainDragSendsOneCommandAndTheStatePerStep) {
    Present(0);
    Settings(0, Report(0x03, 0x03, 0x23));  // mic input, step 0
    Drag(0, 80, 68);                        // 12 pixels up
    // The data bytes are rack, parameter, channel and value. Step 1 on the mic byte is 1 + 3 =
    // 0x04.
    EXPECT_EQ(Next(), (std::pair<int, Bytes>{22, {0, 17, 0, 0x04}}));
    const auto state = Next();
    EXPECT_EQ(state.first, 24);
    // Rack and channel come first, then the channel's fields, which is why a field is read at 2 +
    // its index.
    ASSERT_EQ(state.second.size(), 14u);
    EXPECT_EQ(state.second[0], 0);
    EXPECT_EQ(state.second[2 + F::MicGain], 1);
    EXPECT_EQ(Gain(0), "25");
    // The pointer is now 23 pixels above the press, short of twice the 12 that gave the first
    // step.
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(30, 57));  // 11 more: still step 1
    EXPECT_TRUE(NothingSent());
    // The top step is 10, and at 5 per step from 20 it reads 70. The negative y also needs the
    // coordinate to be read back as a signed 16-bit value.
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(30, -300));
    EXPECT_EQ(Gain(0), "70") << "the top of the mic range";
    EXPECT_EQ(page.GetKnobPicture(0), page.Picture(res::IDB_Q290_KNOB_FIRST + 10));
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(30, 600));
    EXPECT_EQ(Gain(0), "20") << "below the start";
    Release(30, 600);
}

TEST_F(PreampPageTest, ALineGainDragEndsAtItsRangeAndAMoveWithAKeyDoesNothing) {
    Present(0);
    Settings(0, Report(0x03, 0x03, 0x03));  // line input, step 0
    // 380 pixels is far more than the line range holds: it stops at step 4, shown as 4 x 5 = 20.
    Drag(1, 80, -300);
    EXPECT_EQ(Gain(1), "20");
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(110, 600));
    EXPECT_EQ(Gain(1), "00");
    Release(110, 600);
    (void)NextEvent();
    // Empties the queue of the first drag's events, so the check at the end sees only what the
    // second drag sends.
    while (NextEvent()) {
    }
    // Shift held with the button: the drag does not move.
    Drag(1, 80, 80);
    // 60 pixels up would be five steps at 12 pixels each, so a gain still at "00" shows that the
    // move was ignored and not merely too short.
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(110, 20));
    EXPECT_EQ(Gain(1), "00");
    EXPECT_TRUE(NothingSent());
}

TEST_F(PreampPageTest, SwitchClicksSendTheirParametersThenTheState) {
    Present(0);
    Settings(0, Report(0x03, 0x03, 0x03));  // line input
    ClickSwitch(2, CQ290Wnd::MicLine);
    EXPECT_EQ(Next(), (std::pair<int, Bytes>{22, {0, 19, 2, 0x23}})) << "status with the mic bit";
    EXPECT_EQ(Next(), (std::pair<int, Bytes>{22, {0, 17, 2, 0x03}})) << "then the mic byte";
    EXPECT_EQ(Next().first, 24);
    ClickSwitch(2, CQ290Wnd::MicLine);
    // The status byte again goes first, now without the 0x20 mic bit, and is followed by the line
    // byte (65) instead of the mic byte.
    EXPECT_EQ(Next(), (std::pair<int, Bytes>{22, {0, 19, 2, 0x03}}));
    EXPECT_EQ(Next(), (std::pair<int, Bytes>{22, {0, 65, 2, 0x03}}));
    EXPECT_EQ(Next().first, 24);
    // 48V on a line input changes nothing and sends only the state.
    ClickSwitch(2, CQ290Wnd::Phantom);
    // Reading this event as 24 also proves that no parameter event came before it.
    const auto only = Next();
    EXPECT_EQ(only.first, 24);
    EXPECT_EQ(only.second[2 + F::Phantom], 0);
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(page.GetSwitchPicture(2, CQ290Wnd::Phantom), page.Picture(res::IDB_Q290_SWITCH_OFF));

    // With the link closed a click still switches the channel's state; nothing goes out.
    sink.SetOpen(false);
    // This moves the channel from line to mic. Had it been lost, the click after reopening would
    // send 0x23 for mic instead of 0x03 for line.
    ClickSwitch(2, CQ290Wnd::MicLine);
    EXPECT_TRUE(page.GetChannel(0, 2).IsMic());
    sink.SetOpen(true);
    ClickSwitch(2, CQ290Wnd::MicLine);
    EXPECT_EQ(Next(), (std::pair<int, Bytes>{22, {0, 19, 2, 0x03}})) << "back to line: the closed click counted";
}

TEST_F(PreampPageTest, AnAbsentRackTakesNoClicksAndShowsOff) {
    // Measures the real cover window, while GetMeterCoverHeight gives the page's own figure; the
    // two are checked separately.
    const auto coverHeight = [this] {
        CRect r;
        page.GetDlgItem(CLSQ290Window::FirstMeterCover)->GetWindowRect(&r);
        return r.Height();
    };
    const int made = coverHeight();
    ClickSwitch(0, CQ290Wnd::MicLine);
    Drag(0, 80, 20);
    Release(30, 20);
    EXPECT_TRUE(NothingSent());
    EXPECT_TRUE(page.IsOffCoverShown(0));
    Present(0);
    EXPECT_FALSE(page.IsOffCoverShown(0));
    EXPECT_EQ(page.GetRackButton(0).GetState(), CStaticBitmapButton::On);
    Present(0, false);
    EXPECT_TRUE(page.IsOffCoverShown(0));
    EXPECT_EQ(page.GetMeterCoverHeight(0), CQ290Wnd::kMeterFull);
    EXPECT_EQ(coverHeight(), made) << "the full cover hides the whole meter, as when it was made";
}

TEST_F(PreampPageTest, LevelsMoveTheMeterCovers) {
    Present(1);
    const Bytes levels = {0, 63, 126, 200};
    // One level per channel of rack 1, shown on strips 4 to 7. The cover height is level x 78 /
    // 126, so 63 gives 39.
    page.OnPreampPacket(1, 3, levels);
    EXPECT_EQ(page.GetMeterCoverHeight(4), 0) << "0 lights the whole meter";
    EXPECT_EQ(page.GetMeterCoverHeight(5), 39);
    EXPECT_EQ(page.GetMeterCoverHeight(6), 78);
    EXPECT_EQ(page.GetMeterCoverHeight(7), 78) << "200 is held to 126";
    page.OnPreampPacket(2, 3, levels);  // not shown
    EXPECT_EQ(page.GetMeterCoverHeight(0), CQ290Wnd::kMeterFull);
}

TEST_F(PreampPageTest, AutoSelectFollowsReportsToTheirPair) {
    Present(5);
    Settings(5, Report(0x05, 0x03, 0x23));
    EXPECT_EQ(page.GetSelectedRack(), 0) << "unchecked: only the state is kept";
    EXPECT_EQ(page.GetChannel(5, 2).bytes[F::MicGain], 2);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CLSQ290Window::AutoSelectCheck, BN_CLICKED), 0);
    // The same bytes are sent again: the arrival of a report moves the selection, even when no
    // value changes.
    Settings(5, Report(0x05, 0x03, 0x23));
    EXPECT_EQ(page.GetSelectedRack(), 5);
    EXPECT_EQ(page.GetRackNamePicture(0), page.Picture(res::IDB_Q290_RACK_LABEL_FIRST + 4)) << "R5";
    EXPECT_EQ(page.GetRackNamePicture(4), page.Picture(res::IDB_Q290_RACK_LABEL_FIRST + 5)) << "R6";
    // Rack 5 is the second of its pair, so its channel 2 is on strip 4 + 2 = 6. Byte 0x05 is step
    // 2, shown as 20 + 2 x 5 = 30.
    EXPECT_EQ(Gain(6), "30");
}

TEST_F(PreampPageTest, AssignmentsLabelRacksAndNumberStrips) {
    EXPECT_EQ(CQ290Wnd::AssignmentLabel(3), "9-12");
    EXPECT_EQ(CQ290Wnd::AssignmentLabel(0), "None");
    EXPECT_EQ(CQ290Wnd::AssignmentLabel(17), "None");
    std::string label;
    page.GetRackLabel(1).GetWindowText(label);
    EXPECT_EQ(label, "9-12") << "read from MicQ290KorAssign_1";
    Present(1);
    Settings(1, Report(0x03, 0x03, 0x23));
    EXPECT_TRUE(page.AreDigitsShown(4));
    // Block n covers channels 4n - 3 to 4n, so block 3 starts at 9 and the rack's channel 3 is 12.
    EXPECT_EQ(page.ViewOf(1, 0).channel, 9);
    EXPECT_EQ(page.ViewOf(1, 3).channel, 12);
    EXPECT_EQ(page.GetSwitchPicture(4, CQ290Wnd::MicLine), page.Picture(CQ290Wnd::kSwitchOnAssigned));
    std::array<std::uint8_t, 16> none{};
    none[1] = 17;
    page.ApplyAssignments(none);
    // The event carries the sixteen values as given, including the 17; only the stored value is
    // turned into 0.
    EXPECT_EQ(Next(), (std::pair<int, Bytes>{23, Bytes(none.begin(), none.end())}));
    EXPECT_FALSE(page.AreDigitsShown(4));
    EXPECT_EQ(page.GetSwitchPicture(4, CQ290Wnd::MicLine), page.Picture(CQ290Wnd::kSwitchOn));
    // 99 is both the starting value and the read's default, so a value that was not stored cannot
    // pass for 0.
    std::uint8_t stored = 99;
    CLocalMachineRegistryObject().ReadByte(SuiteRegistryKey, "MicQ290KorAssign_1", stored, 99);
    EXPECT_EQ(stored, 0) << "17 is stored as none";
}

TEST_F(PreampPageTest, BadRacksAndChannelsAreDropped) {
    Present(16);
    // The helper would narrow -1 to a byte, so the page is called directly. The record names rack
    // 0, and the loop below checks that rack 0 was not marked present from it.
    page.OnPreampPacket(-1, 2, PreampStatusRecord::presence(0, true).data);
    Bytes state(14 + 246, 1);
    state[0] = 16;
    page.SetChannelState(state);
    state[0] = 0;
    state[1] = 4;
    page.SetChannelState(state);
    for (int r = 0; r < 16; ++r) EXPECT_FALSE(page.IsPresent(r)) << r;
    EXPECT_EQ(page.GetChannel(0, 3), PreampChannelState{});
    // The same bytes with a valid channel are accepted, so it was the rack and channel numbers
    // that got the earlier two dropped.
    state[1] = 3;
    page.SetChannelState(state);
    EXPECT_EQ(page.GetChannel(0, 3).bytes[F::MicGain], 1);
}

TEST_F(PreampPageTest, TheProToolsBoxSendsItsNewState) {
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CLSQ290Window::ProToolsPreCheck, BN_CLICKED), 0);
    const auto e = NextEvent();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 26);
    EXPECT_EQ(e->value(), 1);
    // The first click sent 1, so the box starts off and each click flips it.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CLSQ290Window::ProToolsPreCheck, BN_CLICKED), 0);
    EXPECT_EQ(NextEvent()->value(), 0);
}

// --- the assign dialog

TEST(PreampAssignRules, TheFirstSharedPairIsReported) {
    std::array<int, 16> s{};
    EXPECT_FALSE(CKorQ290Assign::FindSharedBlock(s)) << "any number of racks may be none";
    s[1] = 2;
    s[4] = 2;
    s[6] = 2;
    // Racks 1, 4 and 6 all hold block 2, and the lowest pair is returned. Indexes count from 0,
    // while the message text counts from 1.
    EXPECT_EQ(CKorQ290Assign::FindSharedBlock(s), (std::pair<int, int>{1, 4})) << "racks 2 and 5";
    EXPECT_EQ(CKorQ290Assign::ShareText(1, 4),
              "Q290 racks cannot share the same Korvane channels.\r\nPlease re-assign racks 2 and 5 to unique channels.");
}

class PreampAssignDialogTest : public test::PageTest {
protected:
    void Click(CKorQ290Assign& dialog, int id) {
        // Passes the button as the sender, unlike the Enter and Escape commands below, which pass
        // 0.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)));
    }
};

TEST_F(PreampAssignDialogTest, OfferTheConsolesBlocksAndRefuseASharedOne) {
    CKorQ290Assign dialog;
    dialog.m_nBlocks = 12;  // 48 channels
    dialog.m_Assignments[0] = 13;
    dialog.m_Assignments[1] = 2;
    int count = 0;
    int first = -1;
    std::string last;
    // DoModal blocks, so the steps are queued first and run inside the dialog's own event loop.
    // Results go into locals because the combo boxes are read while the dialog is open and checked
    // after it has closed.
    QTimer::singleShot(0, [&] {
        count = dialog.Combo(0).GetCount();
        first = dialog.Combo(0).GetCurSel();
        dialog.Combo(0).GetLBText(12, last);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // Enter: nothing
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // Escape: nothing
        // Rack 1 already holds block 2, so the first OK brings up the message box and leaves the
        // dialog open; the second, with block 5, closes it.
        dialog.Combo(4).SetCurSel(2);
        Click(dialog, CKorQ290Assign::kOkButton);
        dialog.Combo(4).SetCurSel(5);
        Click(dialog, CKorQ290Assign::kOkButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(count, 13) << "None and blocks 1 to 12";
    EXPECT_EQ(first, 0) << "13 on a console of twelve blocks opens as None";
    EXPECT_EQ(last, "45 - 48");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Q290 - Korvane Channel Assignment");
    EXPECT_EQ(boxes[0].text, CKorQ290Assign::ShareText(1, 4));
    EXPECT_EQ(dialog.m_Assignments[1], 2);
    EXPECT_EQ(dialog.m_Assignments[4], 5);
    EXPECT_EQ(dialog.m_Assignments[0], 0);
}

TEST_F(PreampAssignDialogTest, CancelEndsWithCancelAndTheAssignmentsAsGiven) {
    CKorQ290Assign dialog;
    dialog.m_nBlocks = 4;
    dialog.m_Assignments[3] = 1;
    QTimer::singleShot(0, [&] {
        // The combo changes but m_Assignments[3] must still be 1 afterwards, so a choice may not
        // be written back before OK.
        dialog.Combo(3).SetCurSel(2);
        Click(dialog, CKorQ290Assign::kCancelButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_Assignments[3], 1);
}

}  // namespace
