// The "Console Services" dialog over a suite's own registry: what opening repairs, the "Default"
// map, the checks at OK, what OK writes and what Cancel leaves; and the DAW port map object the
// main dialog numbers the DAW records' strips by.

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/modules/HuiMidiSettings.h"
#include "deskscreen/pages/settings/ConsoleSettings.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;

class ConsoleServicesTest : public ::testing::Test {
protected:
    ConsoleServicesTest() {
        res::RegisterDeskScreenResources();
        // Message boxes are answered here instead of waiting for a user, which would hang a test.
        // Their texts are kept in order, so a test can check which refusal came, or that none did.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            boxes.push_back(r.text);
            return IDOK;
        });
        SetFaderPanels(0x0F);  // four fader panels: n = 4
    }
    // The answerer holds this fixture's address, so it has to go before the fixture does. The
    // destructor's body runs before the members are destroyed, so boxes still exists at this
    // point.
    ~ConsoleServicesTest() override { CMessageBox::SetAnswerer(nullptr); }

    // The bits are written before the configuration is read again; in the other order the dialog
    // would still count the old panels.
    void SetFaderPanels(int bits) {
        machine.WriteInt(ConsoleConfigKey, "KorvaneFaderPanelBits", bits);
        CConsoleConfig().Read(true);
    }
    // Rows count from 0 here but from 1 in the value names, so row 1 writes "HuiMidiChan2"; the
    // first row's name has no number. Without a bucket its value is left missing, a case of its
    // own when the map is read.
    void SetRow(int row, int port, std::optional<int> bucket) {
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(row + 1), port);
        if (bucket) machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(row + 1), *bucket);
    }
    // A value that is missing comes back as -99, which no setting uses. Machine and User read the
    // same key under different roots, and a setting is found only under the root it is written to.
    int Machine(std::string_view name, int def = -99) const {
        int value = def;
        machine.ReadInt(SuiteRegistryKey, name, value, def);
        return value;
    }
    int User(std::string_view name, int def = -99) const {
        int value = def;
        user.ReadInt(SuiteRegistryKey, name, value, def);
        return value;
    }
    // Runs the dialog; poke runs once it is open, then presses what it returns (OK, Cancel, or
    // nothing to press when the poke ends the dialog itself).
    INT_PTR Run(CConsoleSettings& dialog, const std::function<int(CConsoleSettings&)>& poke) {
        QTimer::singleShot(0, [&] {
            const int press = poke(dialog);
            // Counted after the poke and before the press, so only a box raised by OK itself is
            // taken for a refusal.
            const std::size_t shown = boxes.size();
            if (press == IDOK || press == IDCANCEL) Press(dialog, press);
            // A refused OK (its box shown) leaves the dialog open: end it so the test goes on.
            if (press == IDOK && boxes.size() > shown) Press(dialog, IDCANCEL);
        });
        return dialog.DoModal();
    }
    static void Press(CConsoleSettings& dialog, int id) {
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)));
    }
    static bool Enabled(CWnd& w) { return w.IsWindowEnabled() != FALSE; }

    testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
    CCurrentUserRegistryObject user;
    std::vector<std::string> boxes;
};

// The count is the position of the highest set bit among bits 0 to 7, not the number of bits: 0x81
// has two bits set but gives 8. Bit 8 lies outside that range, so 0x100 gives 0.
TEST(ConsoleServicesRules, BucketCountAndBlackFaderText) {
    EXPECT_EQ(CConsoleSettings::BucketCount(0), 0);
    EXPECT_EQ(CConsoleSettings::BucketCount(0x01), 1);
    EXPECT_EQ(CConsoleSettings::BucketCount(0x0F), 4);
    EXPECT_EQ(CConsoleSettings::BucketCount(0x81), 8);
    EXPECT_EQ(CConsoleSettings::BucketCount(0x100), 0) << "bits 0-7 only";
    EXPECT_EQ(CConsoleSettings::BlackFadersText(9),
              "Korvane Black DAW faders '9-16'and '17-24' (below the screen) must always be assigned!");
}

// Four panels give four bucket rows plus one for the master. Each port list begins with None, so
// list item 1 stands for stored port 0, and the values checked after OK are one lower than the
// selections.
TEST_F(ConsoleServicesTest, DefaultOnALogicConsoleOfFourBuckets) {
    machine.WriteInt(SuiteRegistryKey, DawTypeValueName, 1);
    CConsoleSettings dialog;
    std::vector<int> ports, buckets;
    int mtc = -1;
    EXPECT_EQ(Run(dialog,
                  [&](CConsoleSettings& d) {
                      d.SendMessage(WM_COMMAND, MAKEWPARAM(CConsoleSettings::DefaultButton, BN_CLICKED), 0);
                      for (int r = 0; r < 6; ++r) {
                          ports.push_back(d.PortList(r).GetCurSel());
                          buckets.push_back(d.BucketList(r).GetCurSel());
                      }
                      mtc = d.GetMtcList().GetCurSel();
                      return IDOK;
                  }),
              IDOK);
    EXPECT_EQ(ports, (std::vector<int>{1, 2, 3, 4, 5, -1})) << "row 6 lies beyond n + 1: its lists stay empty";
    EXPECT_EQ(buckets, (std::vector<int>{0, 1, 2, 3, 4, -1})) << "row 5 on \"Master\" (item n)";
    EXPECT_EQ(mtc, 6) << "port \"6\"";
    // Written at OK.
    EXPECT_EQ(Machine("HuiMidiChan"), 0);
    EXPECT_EQ(Machine("HuiMidiBucket4"), 3);
    EXPECT_EQ(Machine("HuiMidiChan5"), 4);
    // "Master" is item 4 in a list of four buckets but is stored as 8, whatever the number of
    // panels; the items before it are stored as they stand.
    EXPECT_EQ(Machine("HuiMidiBucket5"), 8);
    // Item 6 of the MTC list is port "6", stored as 5.
    EXPECT_EQ(Machine("HuiMidiChanMTC"), 5);
    EXPECT_EQ(User("DebugON"), 0);
    EXPECT_EQ(dialog.m_bRestartNeeded, 1);
}

TEST_F(ConsoleServicesTest, ProToolsDisablesRowsFiveAndSix) {
    // All eight panels are present, so rows 5 and 6 lie well within n + 1. They also have valid
    // ports stored, which leaves the DAW type as the only reason for their being disabled and on
    // None.
    SetFaderPanels(0xFF);
    SetRow(4, 5, 4);
    SetRow(5, 6, 5);
    CConsoleSettings dialog;
    bool row5 = true, row6 = true;
    int sel5 = -1, sel6 = -1;
    Run(dialog, [&](CConsoleSettings& d) {
        row5 = Enabled(d.PortList(4));
        row6 = Enabled(d.PortList(5));
        sel5 = d.PortList(4).GetCurSel();
        sel6 = d.PortList(5).GetCurSel();
        return IDCANCEL;
    });
    EXPECT_FALSE(row5);
    EXPECT_FALSE(row6);
    EXPECT_EQ(sel5, 0) << "None";
    EXPECT_EQ(sel6, 0);
}

// All the cases go through the same dialog steps and differ only in the selections made. Item 0 of
// a port list is None, so a row on it takes no part in the comparison and may repeat another row's
// bucket.
TEST_F(ConsoleServicesTest, SharedPortsAndBucketsAreRefusedAtOk) {
    const struct {
        const char* name;
        std::function<void(CConsoleSettings&)> set;
        bool refused;
    } cases[] = {
        {"two rows on one bucket",
         [](CConsoleSettings& d) {
             // The rows have ports of their own, 1 and 2, so the shared bucket item 2 is the only
             // clash.
             d.PortList(0).SetCurSel(1), d.BucketList(0).SetCurSel(2);
             d.PortList(1).SetCurSel(2), d.BucketList(1).SetCurSel(2);
         },
         true},
        {"a row on the MTC port",
         [](CConsoleSettings& d) {
             d.PortList(0).SetCurSel(4), d.BucketList(0).SetCurSel(0);
             d.GetMtcList().SetCurSel(4);
         },
         true},
        {"MTC and PRE on one port",
         [](CConsoleSettings& d) {
             // The row's port differs from both, so the refusal can come only from MTC and PRE
             // meeting on item 1.
             d.PortList(0).SetCurSel(2);
             d.GetMtcList().SetCurSel(1), d.GetPreList().SetCurSel(1);
         },
         true},
        {"two rows without a port share a bucket",
         [](CConsoleSettings& d) {
             // Rows 2 and 3 both name bucket 3 but have no port, so OK goes through.
             d.PortList(0).SetCurSel(1), d.BucketList(0).SetCurSel(0);
             d.PortList(1).SetCurSel(0), d.BucketList(1).SetCurSel(3);
             d.PortList(2).SetCurSel(0), d.BucketList(2).SetCurSel(3);
             d.GetMtcList().SetCurSel(7);
         },
         false},
    };
    for (const auto& c : cases) {
        boxes.clear();
        // A marker that none of the cases would write for row 1: item 1 is stored as 0, item 2 as
        // 1 and item 4 as 3. It is set on each pass because the cases share one registry.
        machine.WriteInt(SuiteRegistryKey, "HuiMidiChan", 9);
        CConsoleSettings dialog;
        const INT_PTR result = Run(dialog, [&](CConsoleSettings& d) {
            // Both lists go to None before the case sets its own selections. A missing MTC port
            // opens as "4", which could otherwise clash with a row the case is not about.
            d.GetPreList().SetCurSel(0);
            d.GetMtcList().SetCurSel(0);
            c.set(d);
            return IDOK;
        });
        EXPECT_EQ(result, c.refused ? IDCANCEL : IDOK) << c.name;
        EXPECT_EQ(boxes, c.refused ? std::vector<std::string>{CConsoleSettings::kShareText} : std::vector<std::string>{})
            << c.name;
        if (c.refused) {
            EXPECT_EQ(Machine("HuiMidiChan"), 9) << c.name << ": nothing written";
        }
    }
}

// The repairs are made and written while the dialog opens, so they are in the registry even though
// the poke ends with Cancel. What a bad port becomes depends on the row: row 1 falls back to port
// 0 and the others to -1.
TEST_F(ConsoleServicesTest, OpeningRepairsStoredValuesOutOfRange) {
    SetRow(0, 25, 1);
    SetRow(1, 25, 1);
    SetRow(2, 3, 12);
    machine.WriteInt(SuiteRegistryKey, "HuiMidiChanQ290", 20);
    CConsoleSettings dialog;
    int row1 = -1, row2 = -1, mtc = -1, pre = -1, bucket3 = -1;
    Run(dialog, [&](CConsoleSettings& d) {
        row1 = d.PortList(0).GetCurSel();
        row2 = d.PortList(1).GetCurSel();
        bucket3 = d.BucketList(2).GetCurSel();
        mtc = d.GetMtcList().GetCurSel();
        pre = d.GetPreList().GetCurSel();
        return IDCANCEL;
    });
    EXPECT_EQ(row1, 1) << "row 1 opens on port \"1\"";
    EXPECT_EQ(Machine("HuiMidiChan"), 0) << "and is written back";
    EXPECT_EQ(row2, 0) << "the others on None";
    EXPECT_EQ(Machine("HuiMidiChan2"), -1);
    EXPECT_EQ(bucket3, 2) << "a bucket outside 0-7 becomes r - 1 on row r";
    EXPECT_EQ(Machine("HuiMidiBucket3"), 2);
    EXPECT_EQ(mtc, 4) << "a missing MTC port (255) opens as \"4\"";
    EXPECT_EQ(Machine("HuiMidiChanMTC"), 3);
    EXPECT_EQ(pre, 0) << "port 20 is beyond the list's \"20\" (port 19)";
    EXPECT_EQ(Machine("HuiMidiChanQ290"), -1);
}

TEST_F(ConsoleServicesTest, CancelLeavesTheDawTypeAndIntervalAsTheyWere) {
    CConsoleSettings dialog;
    EXPECT_EQ(Run(dialog,
                  [](CConsoleSettings& d) {
                      d.SendMessage(WM_COMMAND, MAKEWPARAM(CConsoleSettings::LogicPro, BN_CLICKED), 0);
                      d.GetIntervalList().SetCurSel(5);
                      // The list's notification is sent as well, so the check covers a handler
                      // that might act on the change before OK.
                      d.SendMessage(WM_COMMAND, MAKEWPARAM(CConsoleSettings::IntervalList, CBN_SELCHANGE), 0);
                      return IDCANCEL;
                  }),
              IDCANCEL);
    EXPECT_EQ(Machine("DAWType"), -99) << "never written";
    EXPECT_EQ(User("KeepInteval"), -99);
    EXPECT_EQ(dialog.m_bRestartNeeded, 0);
}

TEST_F(ConsoleServicesTest, AChangedIntervalAloneNeedsARestartAndIsWrittenAtOk) {
    CConsoleSettings dialog;
    Run(dialog, [](CConsoleSettings& d) {
        // No notification is sent here: OK has to find the changed interval by reading the list
        // itself.
        d.GetIntervalList().SetCurSel(3);
        return IDOK;
    });
    EXPECT_EQ(dialog.m_bRestartNeeded, 1);
    EXPECT_EQ(User("KeepInteval"), 3);
    EXPECT_EQ(User("DisableNDAWBanking"), 1) << "the banking tick as opened";
}

// Bucket 1 holds faders 9-16 and gets port "1", but bucket 2, faders 17-24, is left without a
// port. One of the two blocks below the screen is not enough, so OK is refused and Run ends with
// IDCANCEL.
TEST_F(ConsoleServicesTest, TheBlackConsoleNeedsTheBucketsBelowTheScreen) {
    user.WriteInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, 1);
    CConsoleSettings dialog;
    EXPECT_EQ(Run(dialog,
                  [](CConsoleSettings& d) {
                      d.PortList(0).SetCurSel(1), d.BucketList(0).SetCurSel(1);
                      return IDOK;
                  }),
              IDCANCEL);
    EXPECT_EQ(boxes, (std::vector<std::string>{CConsoleSettings::BlackFadersText(9)}));
}

// The rows cover each combination: a port without a bucket on row 1 and on a later row, a full
// pair, and a bucket without a port. Only row 1 falls back to the master bucket 8; index 6 lies
// past the rows.
TEST_F(ConsoleServicesTest, ThePortMapReadsItsDefaults) {
    SetRow(0, 2, std::nullopt);
    SetRow(1, 4, 3);
    SetRow(2, -1, 5);
    SetRow(3, 6, std::nullopt);
    HuiMidiSettings settings;
    EXPECT_EQ(settings.GetBucket(0), 8) << "a port without a bucket on row 1: the master bucket";
    EXPECT_EQ(settings.GetBucket(1), 3);
    EXPECT_EQ(settings.GetBucket(2), -1) << "no port";
    // Row 3 has no port, so its bucket is reported as -1 while the stored 5 stays.
    EXPECT_EQ(Machine("HuiMidiBucket3"), 5) << "the screen's map only reads";
    EXPECT_EQ(settings.GetBucket(3), -1) << "elsewhere: none";
    EXPECT_EQ(settings.GetBucket(6), -1);
    // Here a missing MTC port stays 255, where the dialog would repair it to 3 on opening.
    EXPECT_EQ(settings.GetMtcChannel(), 255);
}

}  // namespace
