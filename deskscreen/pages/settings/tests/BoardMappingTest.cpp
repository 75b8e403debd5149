// The "Board Mapping" dialog over a suite's own registry: what each card is offered, how placing
// one card displaces another, validity and its blinking, the MADI matrix, and that Cancel gives
// back what it was handed and writes nothing.

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/settings/Dlg_ReAssign.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
using D = CDlg_ReAssign;

// Cards 0 and 1 present, card 0 with its slave board; no monitor converter.
ConverterSlotTable TwoCards(int start0, int start1) {
    ConverterSlotTable table{};
    table[0] = {1, start0};
    // The slave board takes the eight channels right after its master, so start0 9 puts it at 17.
    // Start 0 means fitted but not placed, and then the slave stays at 0 too instead of landing on
    // 8.
    table[1] = {1, start0 != 0 ? start0 + 8 : 0};
    // Slots go in pairs, master then slave, so slot 2 is card 1's master. Slot 3 keeps the zeros
    // of the initialiser, which makes card 1 a card without a slave and leaves the cards after it
    // absent.
    table[2] = {1, start1};
    return table;
}

class BoardMappingTest : public ::testing::Test {
protected:
    BoardMappingTest() { res::RegisterDeskScreenResources(); }

    // Runs the dialog; poke runs once it is open and returns what to press (OK, Cancel or 0
    // when it ended the dialog itself).
    INT_PTR Run(D& dialog, const std::function<int(D&)>& poke) {
        // DoModal blocks until the dialog ends, so the poke has to be queued beforehand; the zero
        // timer fires once the dialog's own event loop runs. The lambda captures by reference and
        // relies on Run's frame staying alive while DoModal is running.
        QTimer::singleShot(0, [&] {
            const int press = poke(dialog);
            if (press != 0) Press(dialog, press);
            // A refused OK leaves the dialog open: end it so the test goes on.
            if (press == IDOK && dialog.GetSafeHwnd() != nullptr && dialog.IsWindowVisible()) Press(dialog, IDCANCEL);
        });
        // The result tells how the dialog ended: an OK that was refused comes back as IDCANCEL, so
        // a test that expects IDOK also proves that the OK was accepted.
        return dialog.DoModal();
    }
    // SendMessage returns after the handler has run, so a test can read the outcome on its next
    // line. It also reaches the handler when the button is disabled, which is how a test checks
    // that an incomplete mapping is refused by the handler itself.
    static void Press(D& dialog, int id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Setting the selection from code does not raise CBN_SELCHANGE in Win32, so the notification
    // is sent by hand after it. A text that is not in the list fails the ASSERT, which leaves only
    // this helper; the calling test goes on.
    static void Choose(D& dialog, int card, const std::string& text) {
        CComboBox& list = dialog.PlacementList(card);
        ASSERT_GE(list.FindStringExact(-1, text.c_str()), 0) << text;
        list.SetCurSel(list.FindStringExact(-1, text.c_str()));
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::kPlacementLists[static_cast<std::size_t>(card)], CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(list.GetSafeHwnd()));
    }
    // Item 0 of the list stands for one port, so 3 ports selects item 2. The same zero-based
    // number is what the dialog stores.
    static void ChoosePorts(D& dialog, int ports) {
        dialog.PortCountList().SetCurSel(ports - 1);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::PortCountId, CBN_SELCHANGE), 0);
    }
    // Does both halves of a user's click: flips the check, then notifies the dialog, whose handler
    // sees the new state. The box ids run port by port with five columns each, so port 1, column 0
    // is FirstMatrixBox + 5.
    static void Click(D& dialog, int port, int column) {
        dialog.MatrixBox(port, column).SetCheck(dialog.MatrixBox(port, column).GetCheck() == BST_CHECKED ? 0 : 1);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::FirstMatrixBox + 5 * port + column, BN_CLICKED), 0);
    }
    static std::vector<std::string> Items(CComboBox& list) {
        std::vector<std::string> items;
        for (int i = 0; i < list.GetCount(); ++i) {
            std::string text;
            list.GetLBText(i, text);
            items.push_back(text);
        }
        return items;
    }
    // No selection gives an empty string, which differs from the list's own "Select" item for an
    // unplaced card.
    static std::string Selected(CComboBox& list) {
        std::string text;
        if (list.GetCurSel() >= 0) list.GetLBText(list.GetCurSel(), text);
        return text;
    }
    static std::string Text(D& dialog, int id) {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }
    // A control that does not exist counts as disabled.
    static bool Enabled(CWnd* wnd) { return wnd != nullptr && wnd->IsWindowEnabled() != FALSE; }
    // Which ports' boxes of the column are shown and which one is checked (-1 none).
    static std::pair<int, int> Column(D& dialog, int column) {
        int shown = 0, checked = -1;
        for (int r = 0; r < D::kPorts; ++r) {
            // A hidden box is skipped before its check is read, so a check left on a port that is
            // no longer in use does not count. A result of {2, 1} reads as two ports on show with
            // port index 1 checked.
            if (!dialog.IsBoxShown(r, column)) continue;
            ++shown;
            if (dialog.MatrixBox(r, column).GetCheck() == BST_CHECKED) checked = r;
        }
        return {shown, checked};
    }
    // The default of -99 is no possible port count, so getting it back means that the value is not
    // in the registry. A stored count is one less than the number of ports: 1 stands for two.
    int PortCountStored(int def = -99) const {
        int value = def;
        machine.ReadInt(SuiteRegistryKey, D::kPortCountValue, value, def);
        return value;
    }

    // Declared ahead of machine, so it is set up before the registry object and torn down after
    // it.
    testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
};

// With 32 channels, card 0 needs 16 in a row for its two boards, so its last start is 17, with the
// slave on 25-32; a start at 25 would push the slave to 33. Card 1 has a single board and may also
// start at 25.
TEST_F(BoardMappingTest, EachCardIsOfferedTheBlocksItsBoardsFitAndAbsentCardsAreNotFitted) {
    D dialog;
    dialog.SetMapping(TwoCards(9, 1), 32, {}, {});
    std::vector<std::string> withSlave, without;
    std::string selected0, selected1, slave0, slave1, slave2;
    // Each variable starts at the opposite of what is expected, so the checks fail if the poke
    // never ran.
    bool list2 = true, identity2 = true, slaveText2 = true, ok = false;
    Run(dialog, [&](D& d) {
        withSlave = Items(d.PlacementList(0));
        without = Items(d.PlacementList(1));
        selected0 = Selected(d.PlacementList(0));
        selected1 = Selected(d.PlacementList(1));
        // Ids 1172 to 1174 are the slave texts of cards 0 to 2. Card 0's master sits on 9, so its
        // slave shows 17-24.
        slave0 = Text(d, 1172);
        slave1 = Text(d, 1173);
        slave2 = Text(d, 1174);
        // Card 2 is absent altogether, so its list, its identity control and its slave text are
        // all expected disabled, while card 1 merely lacks a slave.
        list2 = Enabled(&d.PlacementList(2));
        identity2 = Enabled(d.GetDlgItem(1178));
        slaveText2 = Enabled(d.GetDlgItem(1174));
        ok = Enabled(&d.OkButton());
        return IDOK;
    });
    EXPECT_EQ(withSlave, (std::vector<std::string>{"1-8", "9-16", "17-24", "Select"})) << "the slave needs its block too";
    EXPECT_EQ(without, (std::vector<std::string>{"1-8", "9-16", "17-24", "25-32", "Select"}));
    EXPECT_EQ(selected0, "9-16");
    EXPECT_EQ(selected1, "1-8");
    EXPECT_EQ(slave0, "17-24");
    EXPECT_EQ(slave1, "Not Fitted");
    EXPECT_EQ(slave2, "Not Fitted");
    EXPECT_FALSE(list2);
    EXPECT_FALSE(identity2);
    EXPECT_FALSE(slaveText2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dialog.GetSlots(), TwoCards(9, 1)) << "OK without a change gives the table back as it was";
}

// The start is card 0 on 1-8 with its slave on 9-16, and card 1 on 17-24. Taking 9-16 for card 1
// hits only the slave, yet the whole of card 0 loses its place, because a slave cannot stay
// without its master.
TEST_F(BoardMappingTest, PlacingACardOnAnothersBoardsDisplacesItUntilTheMappingIsCompleteAgain) {
    D dialog;
    dialog.SetMapping(TwoCards(1, 17), 64, {}, {});
    std::string status, selected0, slave0, statusAfter;
    bool valid = true, ok = true, blinking = false, okAfter = false, blinkingAfter = true;
    EXPECT_EQ(Run(dialog,
                  [&](D& d) {
                      Choose(d, 1, "9-16");  // card 0's slave board sits there
                      status = Text(d, D::StatusText);
                      selected0 = Selected(d.PlacementList(0));
                      slave0 = Text(d, 1172);
                      valid = d.IsMappingValid();
                      ok = Enabled(&d.OkButton());
                      blinking = d.IsBlinking();
                      // The dialog must still be open after this press, as the steps below go on
                      // working on it. The IDOK that Run returns therefore belongs to the second
                      // OK.
                      Press(d, IDOK);  // refused while incomplete
                      Choose(d, 0, "25-32");
                      statusAfter = Text(d, D::StatusText);
                      okAfter = Enabled(&d.OkButton());
                      blinkingAfter = d.IsBlinking();
                      return IDOK;
                  }),
              IDOK);
    EXPECT_EQ(status, "Board Mapping is Incomplete!");
    EXPECT_EQ(selected0, "Select");
    // An unplaced card leaves the slave text blank, whereas "Not Fitted" is kept for a card that
    // has no slave board.
    EXPECT_EQ(slave0, "");
    EXPECT_FALSE(valid);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(blinking);
    EXPECT_EQ(statusAfter, "Board Mapping is Valid");
    EXPECT_TRUE(okAfter);
    EXPECT_FALSE(blinkingAfter);
    const ConverterSlotTable& table = dialog.GetSlots();
    // Card 0 went to 25, so its slave takes 25 + 8 = 33; card 1 keeps the 9 that displaced it.
    EXPECT_EQ(table[0], (ConverterSlot{1, 25}));
    EXPECT_EQ(table[1], (ConverterSlot{1, 33})) << "the slave follows its master";
    EXPECT_EQ(table[2], (ConverterSlot{1, 9}));
}

// Card 0 moves to 25-32 with its slave on 33-40. Displacement must count only boards that are
// fitted: a rule that reserved a slave's block for every card would throw card 1 off 17-24.
TEST_F(BoardMappingTest, APlaceNextToACardWithoutASlaveBoardDisplacesNothing) {
    ConverterSlotTable table = TwoCards(1, 17);
    D dialog;
    dialog.SetMapping(table, 64, {}, {});
    std::string selected1;
    Run(dialog, [&](D& d) {
        Choose(d, 0, "25-32");  // card 1 (no slave) sits on 17-24: 25 is its master start + 8
        selected1 = Selected(d.PlacementList(1));
        return IDOK;
    });
    EXPECT_EQ(selected1, "17-24");
    EXPECT_EQ(dialog.GetSlots()[2], (ConverterSlot{1, 17}));
}

TEST_F(BoardMappingTest, TheStatusBlinksWhileTheMappingIsIncomplete) {
    testkit::ManualTime time;
    D dialog;
    // Card 0 is fitted but has start 0, so the mapping is already incomplete when the dialog opens
    // and the blinking starts without a change.
    dialog.SetMapping(TwoCards(0, 1), 64, {}, {});
    std::vector<bool> states;
    Run(dialog, [&](D& d) {
        for (int tick = 0; tick < 3; ++tick) {
            // Each pass moves the timers on by one blink period. The text starts enabled, so the
            // first tick finds it disabled and the next ones alternate.
            test::AdvanceTimers(time, D::kBlinkMs);
            states.push_back(Enabled(d.GetDlgItem(D::StatusText)));
        }
        // Card 0 gets 9-16 and its slave 17-24, clear of card 1 on 1-8, which completes the
        // mapping.
        Choose(d, 0, "9-16");
        test::AdvanceTimers(time, D::kBlinkMs);
        states.push_back(Enabled(d.GetDlgItem(D::StatusText)));
        return IDCANCEL;
    });
    EXPECT_EQ(states, (std::vector<bool>{false, true, false, true})) << "steady once valid";
}

TEST_F(BoardMappingTest, TheMatrixPutsEachColumnOnOnePortAndOkReadsItForTheBucket) {
    machine.WriteInt(SuiteRegistryKey, D::kPortCountValue, 1);  // two ports in use
    ConverterSlotTable table = TwoCards(1, 17);
    table[kMonitorSlot] = {1, kMonitorStartChannel};
    D dialog;
    // The first list marks the buckets that have MADI, the second holds each bucket's zero-based
    // port. Bucket 4 is the monitor's and starts on port 1, while absent card 2 has 0, so reading
    // the wrong bucket for the third column would show.
    dialog.SetMapping(table, 64, {1, 1, 0, 0, 1}, {0, 1, 0, 0, 1});
    std::vector<std::string> captions;
    std::vector<std::pair<int, int>> opened, clicked;
    int columns = 0;
    bool portList = false;
    Run(dialog, [&](D& d) {
        portList = Enabled(&d.PortCountList());
        columns = d.GetColumnCount();
        for (int p = 0; p < D::kBuckets; ++p) {
            opened.push_back(Column(d, p));
            std::string text;
            d.MatrixBox(0, p).GetWindowText(text);
            // The caption of a hidden box is replaced by a dash, so the comparison does not depend
            // on text left in it.
            captions.push_back(d.IsBoxShown(0, p) ? text : "-");
        }
        // Each click checks another port in a column that already has one. Column 0 goes from port
        // 0 to 1, columns 1 and 2 go from port 1 to 0.
        Click(d, 1, 0);
        Click(d, 0, 1);
        Click(d, 0, 2);
        for (int p = 0; p < D::kBuckets; ++p) clicked.push_back(Column(d, p));
        return IDOK;
    });
    EXPECT_TRUE(portList);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(captions, (std::vector<std::string>{"1-16 >", "17-24 >", "Mon >", "-", "-"}));
    // The "Mon >" column holds the monitor's port, not that of absent card 2.
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {2, 1}, {0, -1}, {0, -1}}));
    EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{2, 1}, {2, 0}, {2, 0}, {0, -1}, {0, -1}}));
    // The third column's port lands in entry 4, the monitor's bucket, and not in entry 2. The
    // monitor started on 1, so its 0 here comes from the click.
    EXPECT_EQ(dialog.GetMadiPorts(), (std::array<int, 5>{1, 0, 0, 0, 0}));
    EXPECT_EQ(PortCountStored(), 1) << "the count was not changed";
}

TEST_F(BoardMappingTest, AColumnSetsThePortOfTheChannelsItNames) {
    machine.WriteInt(SuiteRegistryKey, D::kPortCountValue, 1);
    // Card 1 sits under the lower channels, so it comes first in the matrix.
    D dialog;
    dialog.SetMapping(TwoCards(17, 1), 64, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0});
    std::vector<std::string> captions;
    std::vector<int> buckets;
    std::vector<std::pair<int, int>> moved;
    Run(dialog, [&](D& d) {
        for (int p = 0; p < 2; ++p) {
            std::string text;
            d.MatrixBox(0, p).GetWindowText(text);
            captions.push_back(text);
            // Columns are ordered by channel, buckets by card. Card 1 on 1-8 comes before card 0
            // on 17-32, so column 0 belongs to bucket 1 and column 1 to bucket 0.
            buckets.push_back(d.GetColumnBucket(p));
        }
        Click(d, 1, 0);  // "1-8 >" to port #2
        // Card 1 moves above card 0: its port moves with it to the second column.
        Choose(d, 1, "33-40");
        // With card 1 on 33-40, card 0 leads again. Column 0 now shows bucket 0 on port 0, and
        // column 1 shows bucket 1 on the port 1 it was given as column 0.
        for (int p = 0; p < 2; ++p) moved.push_back(Column(d, p));
        return IDOK;
    });
    EXPECT_EQ(captions, (std::vector<std::string>{"1-8 >", "17-32 >"}));
    EXPECT_EQ(buckets, (std::vector<int>{1, 0}));
    EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}}));
    EXPECT_EQ(dialog.GetMadiPorts(), (std::array<int, 5>{0, 1, 0, 0, 0}));
}

TEST_F(BoardMappingTest, AnotherPortCountMovesEveryColumnToPortOneAndIsStoredAtOk) {
    ConverterSlotTable table = TwoCards(1, 17);
    D dialog;
    // The ports start at 2 and 3, so the reset to port 0 can be seen in both columns.
    dialog.SetMapping(table, 64, {1, 1, 0, 0, 0}, {2, 3, 0, 0, 0});
    std::vector<std::pair<int, int>> after;
    int storedMeanwhile = 0;
    Run(dialog, [&](D& d) {
        ChoosePorts(d, 3);
        // Read while the dialog is still open, to separate a write made by the list from the one
        // made at OK.
        storedMeanwhile = PortCountStored();
        for (int p = 0; p < 2; ++p) after.push_back(Column(d, p));
        return IDOK;
    });
    EXPECT_EQ(storedMeanwhile, -99) << "nothing is written before OK";
    EXPECT_EQ(after, (std::vector<std::pair<int, int>>{{3, 0}, {3, 0}}));
    EXPECT_EQ(PortCountStored(), 2);
    EXPECT_EQ(dialog.GetMadiPorts(), (std::array<int, 5>{0, 0, 0, 0, 0}));
}

// Changes a placement, the port count and a matrix box. The box is clicked after the count,
// because a new count puts every column back on the first port and would undo the click.
TEST_F(BoardMappingTest, CancelGivesBackWhatItWasHandedAndWritesNothing) {
    ConverterSlotTable table = TwoCards(1, 17);
    D dialog;
    dialog.SetMapping(table, 64, {1, 1, 0, 0, 0}, {2, 3, 0, 0, 0});
    EXPECT_EQ(Run(dialog,
                  [&](D& d) {
                      Choose(d, 1, "33-40");
                      ChoosePorts(d, 2);
                      Click(d, 1, 0);
                      return IDCANCEL;
                  }),
              IDCANCEL);
    EXPECT_EQ(dialog.GetSlots(), table);
    EXPECT_EQ(dialog.GetMadiPorts(), (std::array<int, 5>{2, 3, 0, 0, 0}));
    EXPECT_EQ(PortCountStored(), -99);
}

// The stored count of 3 would open the list on its fourth item if MADI were there. Without a MADI
// bucket the list rests on item 0 and is disabled, and OK must return the ports it was handed
// instead of reading them from an empty matrix.
TEST_F(BoardMappingTest, WithoutMadiThereIsNoMatrixAndOkKeepsThePorts) {
    machine.WriteInt(SuiteRegistryKey, D::kPortCountValue, 3);
    D dialog;
    dialog.SetMapping(TwoCards(1, 17), 64, {}, {3, 2, 1, 0, 0});
    int columns = -1, portSel = -1;
    bool portList = true;
    Run(dialog, [&](D& d) {
        columns = d.GetColumnCount();
        portSel = d.PortCountList().GetCurSel();
        portList = Enabled(&d.PortCountList());
        return IDOK;
    });
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(portSel, 0);
    EXPECT_FALSE(portList);
    EXPECT_EQ(dialog.GetMadiPorts(), (std::array<int, 5>{3, 2, 1, 0, 0}));
}

}  // namespace
