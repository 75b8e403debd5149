// The console diagnostics dialog on an engine of the test's own: a crafted snapshot file opened,
// printed channel by channel, edited and saved back; the order rule; the meter tools' messages; the
// log's export as UTF-16LE to the desktop's viewer and the clipboard; the layouts, the save hold
// and its lasting warning; closing.

#include "framework/windows/Monitors.h"
#include "deskengine/dialogs/Diagnostics.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/panels/PanelAddress.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/DebugTrace.h"
#include "FakeDialogEngine.h"
#include "framework/controls/ComboBox.h"
#include "framework/dialogs/FileDialog.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Menu.h"
#include "framework/windows/MonitorFit.h"
#include "framework/windows/WindowScroller.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/windows/tests/WindowPicture.h"
#include "platform/process/DesktopOpener.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using dialogtest::FakeDialogEngine;
using D = CDiagnostics;
namespace fs = std::filesystem;

constexpr const char* kSnapshot = "C:\\Users\\Korvane\\Snapshots\\Evening.rcl";

// A channel whose two parts are present, with recognisable bytes.
void MakeValid(MixSetupRecord& record, int channel) {
    auto& p0 = record.snapshotParts[static_cast<std::size_t>(channel)][0];
    auto& p1 = record.snapshotParts[static_cast<std::size_t>(channel)][1];
    // Clearing also wipes the count byte behind the data, so the counts must be written after
    // this.
    p0.fill(0);
    p1.fill(0);
    p0[0] = 0b1000'0101;  // 48V, Pad, DYN
    p0[4] = 0b0010'1010;  // Swap, MonCut, ChCut
    // Item 5 of the mic level list: (45 - 20) / 5.
    p0[5] = 45;
    p0[6] = 0xA6;  // bytes 6-8 are never edited
    // Four two-bit selectors, lowest pair first: IP TRIM 0, AUX5_6 1, AUX4 2, AUX3 3. Using a
    // different value for each shows up any swapped pair.
    p0[9] = 0b11'10'01'00;
    p0[10] = 0b00'01'10'11;
    p0[11] = 0b1001'0110;  // bits 0-1 = 2, IP2 1, encoder 1, DAW 0, bit 7 set
    p0[12] = 4;
    // Two slots share a byte, the earlier one in the low nibble: 0x21 is 1 (DYN) in slot 1 and 2
    // (EQ) in slot 2.
    p0[13] = 0x21;  // channel slots 1, 2: DYN, EQ
    p0[14] = 0x00;
    p0[15] = 0x03;  // monitor slot 1: INS1
    p0[16] = 0x00;
    // A channel counts as valid only with exactly these counts, 17 here and 12 for the second
    // part; the first test lowers one of each to break a channel.
    p0[MixSetupRecord::kSnapshotDataBytes] = 17;
    // Gives 21, 31 and so on up to 131, so each pot can be recognised by its value: pot 10 prints
    // as 121.
    for (std::size_t i = 0; i < 12; ++i) p1[i] = static_cast<std::uint8_t>(21 + 10 * i);
    p1[MixSetupRecord::kSnapshotDataBytes] = 12;
    record.mixValues[static_cast<std::size_t>(channel)][0][0] = -8192;
    // Byte 0 holds the channel's 8T outputs (bits 0 and 7 are 1 and 8), byte 1 the mix (ChL and
    // MonL), byte 2 the monitor's 8T outputs (bit 6 is 7) and byte 3 the LCR bits (bit 1 is
    // MonLCR).
    record.routing[static_cast<std::size_t>(channel)] = {0b1000'0001, 0b0000'0101, 0b0100'0000, 0b10};
    // The loader packs the insert orders into p0[13..16]: the same order.
    record.insertOrder[static_cast<std::size_t>(channel)] = {1, 2, 0, 0, 3, 0, 0, 0};
}

// Runs the dialog against a fake engine with the modal questions, the file choice and the desktop
// viewer all replaced by hooks that record or answer. The hooks capture this fixture, so the
// destructor has to clear them. Tests call Open, usually OpenSnapshot, and then act through
// Command and SelectChannel as a user would.
class DiagnosticsTest : public ::testing::Test {
protected:
    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    // Declared before dialog, which keeps its address, so it is still alive when the dialog goes.
    FakeDialogEngine engine;
    std::vector<std::string> boxes;
    std::vector<int> answers;  // answered in turn; IDYES when none is left
    // What the next file dialog returns. OpenSnapshot sets it; a test that needs another file
    // assigns it directly.
    std::optional<std::string> chosenFile;
    std::vector<fs::path> opened;
    platform::DesktopOpener::Outcome openerOutcome = platform::DesktopOpener::Outcome::Started;
    std::unique_ptr<CDiagnostics> dialog;

    DiagnosticsTest() {
        // A screen that holds the expanded form: a window never reaches past its monitor.
        CMonitors::Install(MonitorLayout::Single(1920, 1080));
        // Records the question first, so boxes also holds the ones answered by default, then takes
        // the oldest queued answer.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            boxes.push_back(request.text);
            if (answers.empty()) return IDYES;
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
        CFileDialog::SetAnswerer([this](const FileDialogRequest&) { return chosenFile; });
        platform::DesktopOpener::setHook([this](const fs::path& file) {
            opened.push_back(file);
            return openerOutcome;
        });
        // The debug switch is global, so it is put in a known state here and again in the
        // destructor to keep tests independent.
        SetDebugSwitch(false);
    }
    ~DiagnosticsTest() override {
        // The window goes while the engine and hooks still exist; the tests that already destroyed
        // theirs are skipped by the handle check.
        if (dialog && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
        dialog.reset();
        platform::DesktopOpener::setHook(nullptr);
        CFileDialog::SetAnswerer(nullptr);
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
        SetDebugSwitch(false);
    }

    // Replaces any earlier dialog, which lets one test open several in turn. The ASSERT returns
    // only from this helper, not from the calling test.
    void Open(bool expanded = true) {
        dialog = std::make_unique<CDiagnostics>();
        dialog->SetEngineHost(&engine);
        ASSERT_TRUE(dialog->Create(D::IDD));
        dialog->Show(expanded);
    }
    // Writes the crafted file and opens it through "Select Snapshot".
    void OpenSnapshot(const MixSetupRecord& file) {
        fs::create_directories(platform::SuiteRoot::mapPath(kSnapshot).parent_path());
    ASSERT_TRUE(MixSetupFile::Write(kSnapshot, file));
        chosenFile = platform::SuiteRoot::mapPath(kSnapshot).string();
        Command(D::IDC_SELECT_SNAPSHOT);
    }
    // Sends what the control itself would send: id in the low word, notification code in the high
    // word, control handle as the second parameter. SendMessage returns after the handler has run,
    // so the result can be checked at once.
    void Command(int id, UINT code = BN_CLICKED) {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<DWORD>(id), code),
                            reinterpret_cast<LPARAM>(dialog->GetDlgItem(id)->GetSafeHwnd()));
    }
    // The cast is unchecked, so the id must belong to a combo box.
    CComboBox& Combo(int id) { return *static_cast<CComboBox*>(dialog->GetDlgItem(id)); }
    void SelectChannel(int channel) {
        // Setting the selection in code raises no notification, so CBN_SELCHANGE is sent
        // separately; without it the dialog would not react.
        Combo(D::IDC_CHANNEL_LIST).SetCurSel(channel);
        Command(D::IDC_CHANNEL_LIST, CBN_SELCHANGE);
    }
    bool Checked(int id) { return dialog->IsDlgButtonChecked(id) == BST_CHECKED; }
    void Check(int id, bool on) { dialog->CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
    // The lines of the last printed channel block (from its underscore line).
    std::vector<std::string> LastBlock() {
        const std::vector<std::string> lines = dialog->LogLines();
        const std::string rule = " " + std::string(84, '_');
        // Searching backwards finds the newest block. The base of a reverse iterator lies one past
        // its element, so base() - 1 is the underscore line itself.
        const auto start = std::find(lines.rbegin(), lines.rend(), rule);
        EXPECT_NE(start, lines.rend());
        return {start.base() - 1, lines.end()};
    }
    bool Has(const std::vector<std::string>& lines, const std::string& line) {
        // The log puts a space in front of each line, so it is added here and the tests can give
        // the bare text. The whole line must match.
        return std::find(lines.begin(), lines.end(), " " + line) != lines.end();
    }
    std::unique_ptr<MixSetupRecord> Saved() {
        // Reads the file from disk into a new record, independent of the engine's live one.
        auto saved = MixSetupRecord::CreateNew();
        EXPECT_EQ(MixSetupFile::Read(kSnapshot, *saved).outcome, MixSetupFile::Outcome::Taken);
        return saved;
    }
};

TEST_F(DiagnosticsTest, OpeningASnapshotPrintsEveryChannelAndOnlyCompleteOnesCanBeEdited) {
    Open();
    auto file = MixSetupRecord::CreateNew();
    // All channels start complete, so the two damaged below are the only ones that may be refused.
    for (int c = 0; c < 64; ++c) MakeValid(*file, c);
    file->snapshotParts[5][0][MixSetupRecord::kSnapshotDataBytes] = 0;   // part 0 empty
    file->snapshotParts[9][1][MixSetupRecord::kSnapshotDataBytes] = 11;  // part 1 cut short
    OpenSnapshot(*file);

    ASSERT_EQ(engine.loads.size(), 1u);
    const std::vector<std::string> lines = dialog->LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " " + std::string(84, '_')), 64);
    // An exact comparison, so channel 9 is not counted: its message carries the time in front.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " *** NO VALID CHANNEL DATA ***"), 1) << "channel 5's block";
    EXPECT_EQ(Combo(D::IDC_CHANNEL_LIST).GetCount(), 64);
    for (int c = 0; c < 64; ++c) EXPECT_EQ(dialog->IsChannelValid(c), c != 5 && c != 9) << c;
    EXPECT_TRUE(Has(lines, "Snapshot File: " + *chosenFile + " [MixSetupVer: 8]"));

    SelectChannel(5);
    EXPECT_TRUE(Has(LastBlock(), "*** NO VALID CHANNEL DATA ***"));
    // Edit on an incomplete channel must leave edit mode off and explain itself in a message box.
    Command(D::IDC_EDIT);
    EXPECT_FALSE(dialog->IsEditMode());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Select a valid Snapshot file/channel first !!");

    // Part 0 is complete here and only part 1 is short by a byte, so the block prints the first
    // part's lines before it ends in the message.
    SelectChannel(9);
    const auto block = LastBlock();
    EXPECT_TRUE(Has(block, "Ch Order #1  = \t DYN")) << "part 0 is printed";
    EXPECT_NE(block.back().find("*** NO VALID CHANNEL DATA ***"), std::string::npos) << "with the time, last";
    EXPECT_EQ(block.back().find(" ["), 0u) << block.back();
}

TEST_F(DiagnosticsTest, AChannelPrintsItsSwitchesSelectorsOrdersPotsFaderAndRouting) {
    Open();
    auto file = MixSetupRecord::CreateNew();
    MakeValid(*file, 0);
    OpenSnapshot(*file);
    SelectChannel(0);
    const std::vector<std::string> block = LastBlock();
    // The lines trace back to MakeValid. For example p0[11] = 0b1001'0110 gives INPUT2 from bits
    // 2-3 = 1, ENCODER from bits 4-5 = 1 and DAW from bit 6 = 0, and the level -8192 prints as
    // -INF.
    for (const char* line : {
             "---  SELECTED CHANNEL: 1  ---", "48V  = \t 1", "HiZ  = \t 0", "Pad  = \t 1", "DYN  = \t 1", "Swap  = \t 1",
             "MonCut  = \t 1", "ChCut  = \t 1", "MonPan  = \t 0", "CH MIC LEVEL  = \t 45", "IP TRIM Select  = \t 0",
             "AUX5_6_LEVEL_SW_Select  = \t 1", "AUX4_LEVEL_SW_Select  = \t 2", "AUX3_LEVEL_SW_Select  = \t 3",
             "AUX2_LEVEL_SW_Select  = \t 3", "ISO_SW_Select  = \t 0", "INPUT2_SW_Select  = \t 1",
             "ENCODER_SW_Select  = \t 1", "DAW_SW_Select  = \t 0", "DIR_OP_SW_Select  = \t 4", "Ch Order #1  = \t DYN",
             "Ch Order #2  = \t EQ", "Ch Order #3  = \t ---", "Ch Order #4  = \t ---", "Mon Order #1  = \t INS1",
             "----- POTS -----    [~Min=21/Mid=128/Max=234]", "IP_TRIM_POT  = \t 21", "MON_PAN_POT  = \t 121",
             "CH FADER  = \t -INF  dB", "----- ROUTING -----", "MIX  = \t ChL MonL ", "LCR  = \t MonLCR ",
             "Ch 8T  = \t 1 8 ", "Mon 8T  = \t 7 "})
        EXPECT_TRUE(Has(block, line)) << line;
    // No stored value may fall back to the not-available text.
    EXPECT_FALSE(std::any_of(block.begin(), block.end(), [](const std::string& l) { return l.find("[N/A]") != std::string::npos; }));
    // The controls follow the bytes.
    EXPECT_TRUE(Checked(D::IDC_FIRST_SWITCH + 0));   // 48V
    EXPECT_FALSE(Checked(D::IDC_FIRST_SWITCH + 1));  // HiZ
    EXPECT_TRUE(Checked(D::IDC_FIRST_SWITCH + 6));   // DYN
    EXPECT_TRUE(Checked(D::IDC_LAST_SWITCH));        // Swap, the last box: the cuts have none
    // Item 5 is 45, and the selector at 1529 is the top pair of p0[9], which is 3.
    EXPECT_EQ(Combo(D::IDC_MIC_LEVEL).GetCurSel(), 5);
    EXPECT_EQ(Combo(1529).GetCurSel(), 3);
    EXPECT_EQ(Combo(D::IDC_DIR_SEL).GetCurSel(), 4);
    // Ids 1538 to 1545 are the eight order slots, four for the channel and four for the monitor,
    // and the item index is the stored nibble. Id 1542 is therefore monitor slot 1, holding 3
    // (INS1).
    EXPECT_EQ(Combo(1538).GetCurSel(), 1);
    EXPECT_EQ(Combo(1539).GetCurSel(), 2);
    EXPECT_EQ(Combo(1542).GetCurSel(), 3);
    // Pot items begin at 21, so a stored 121 is item 100.
    EXPECT_EQ(Combo(1561).GetCurSel(), 100);
    EXPECT_EQ(Combo(D::IDC_FADER).GetCurSel(), 8);
    // The routing boxes mirror the set bits: 1585 is Ch Mix L, 1596 Ch 8T 8, 1598 Mon LCR and 1605
    // Mon 8T 7. Id 1586, Ch Mix R, is clear because bit 1 of byte 1 is.
    EXPECT_TRUE(Checked(1585));
    EXPECT_FALSE(Checked(1586));
    EXPECT_TRUE(Checked(1598));
    EXPECT_TRUE(Checked(1596));
    EXPECT_TRUE(Checked(1605));
}

TEST_F(DiagnosticsTest, FaderLevelsAndBadOrdersPrintAsTheirRulesSay) {
    // Levels are in eightieths of a dB and the printed number drops the fraction: 1000 / 80 = 12.5
    // prints 12, and -79 / 80 prints 0. Both match no list item and show item 2, the same as 0 dB.
    struct Case {
        const char* name;
        std::int16_t level;
        std::uint8_t monitorOrder;
        const char* faderLine;
        int faderItem;
        bool badOrder;
    } cases[] = {
        {"off", -8192, 0x03, "CH FADER  = \t -INF  dB", 8, false},
        {"between the items", 1000, 0x03, "CH FADER  = \t 12  dB", 2, false},
        {"-20 dB", -1600, 0x03, "CH FADER  = \t -20  dB", 5, false},
        {"just under 0 dB truncates toward zero", -79, 0x03, "CH FADER  = \t 0  dB", 2, false},
        {"a nibble above 4", 0, 0x07, "CH FADER  = \t 0  dB", 2, true},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = MixSetupRecord::CreateNew();
        MakeValid(*file, 0);
        file->mixValues[0][0][0] = c.level;
        // Loading resets the live record, so the bad order byte has to be put in after this and
        // before the channel is selected.
        OpenSnapshot(*file);
        // The loader repacks the order bytes from the insert orders: a bad nibble can only be
        // met in the live record.
        engine.WithMixSetup([&](MixSetupRecord& record) { record.snapshotParts[0][0][15] = c.monitorOrder; });
        SelectChannel(0);
        const auto block = LastBlock();
        EXPECT_TRUE(Has(block, c.faderLine));
        EXPECT_EQ(Combo(D::IDC_FADER).GetCurSel(), c.faderItem);
        EXPECT_EQ(Has(block, "*** CH/MON ORDER INCORRECT !!\t "), c.badOrder);
        // One bad nibble in the monitor's byte suppresses the order lines of the channel as well,
        // although its own byte is fine.
        EXPECT_EQ(Has(block, "Ch Order #1  = \t DYN"), !c.badOrder);
        EXPECT_TRUE(Has(block, "IP_TRIM_POT  = \t 21")) << "the pots are printed all the same";
        if (c.badOrder) {
            // With a bad order the eight combos fall back to item 0 instead of showing part of it.
            for (int id = D::IDC_FIRST_ORDER; id <= D::IDC_LAST_ORDER; ++id) EXPECT_EQ(Combo(id).GetCurSel(), 0) << id;
        }
    }
}

TEST_F(DiagnosticsTest, AnEditedChannelIsWrittenIntoTheFileAndTheBytesItDoesNotShowStay) {
    Open();
    auto file = MixSetupRecord::CreateNew();
    MakeValid(*file, 3);
    file->insertOrder[3] = {1, 2, 0, 0, 3, 0, 0, 0};
    OpenSnapshot(*file);
    SelectChannel(3);
    Command(D::IDC_EDIT);
    ASSERT_TRUE(dialog->IsEditMode());
    // Edit mode unlocks the value controls and locks the channel list, so the edited channel
    // cannot change underneath the controls.
    EXPECT_TRUE(dialog->GetDlgItem(D::IDC_MIC_LEVEL)->IsWindowEnabled());
    EXPECT_FALSE(dialog->GetDlgItem(D::IDC_CHANNEL_LIST)->IsWindowEnabled());

    Check(D::IDC_FIRST_SWITCH + 1, true);   // HiZ on
    Check(D::IDC_FIRST_SWITCH + 0, false);  // 48V off
    Combo(D::IDC_MIC_LEVEL).SetCurSel(10);  // 70
    // Id 1527 is the second pair of p0[9] and 1536 the DAW selector in bit 6 of p0[11]; the
    // expected bytes below show both.
    Combo(1527).SetCurSel(3);
    Combo(1536).SetCurSel(1);
    Combo(D::IDC_DIR_SEL).SetCurSel(2);
    Combo(1551).SetCurSel(0);    // 21
    Combo(1561).SetCurSel(213);  // 234
    Combo(D::IDC_FADER).SetCurSel(0);  // +10, but fader changes are not allowed
    Check(1586, true);                 // Ch Mix R
    Check(1589, false);                // Ch 8T1 off
    Check(1597, true);                 // Ch LCR
    Command(D::IDC_SAVE);

    ASSERT_EQ(engine.saves, std::vector<std::string>{*chosenFile});
    auto saved = Saved();
    const auto& p0 = saved->snapshotParts[3][0];
    // From 0b1000'0101: bit 0 (48V) is cleared and bit 1 (HiZ) set, while Pad and DYN stay.
    EXPECT_EQ(p0[0], 0b1000'0110);
    EXPECT_EQ(p0[4], 0b0010'1010) << "the cut bits have no box and stay";
    EXPECT_EQ(p0[5], 70);
    EXPECT_EQ(p0[6], 0xA6) << "bytes 6-8 stay";
    // Only the second pair changes, from 01 to 11.
    EXPECT_EQ(p0[9], 0b11'10'11'00);
    // From 0b1001'0110: the DAW selector sets bit 6, bit 7 is cleared, and the lower six bits are
    // unchanged.
    EXPECT_EQ(p0[11], 0b0101'0110) << "bits 0-1 kept, the selectors, bit 7 clear";
    EXPECT_EQ(p0[12], 2);
    EXPECT_EQ(p0[13], 0x21);
    EXPECT_EQ(p0[MixSetupRecord::kSnapshotDataBytes], 17);
    EXPECT_EQ(saved->snapshotParts[3][1][0], 21);
    EXPECT_EQ(saved->snapshotParts[3][1][10], 234);
    EXPECT_EQ(saved->snapshotParts[3][1][11], 21 + 110) << "byte 11 stays";
    EXPECT_EQ(saved->mixValues[3][0][0], -8192) << "Allow Fader Changes is clear";
    // Unticking 8T1 clears bit 0 of byte 0, Ch Mix R sets bit 1 of byte 1 and Ch LCR sets bit 0 of
    // byte 3; the monitor's 8T byte is untouched.
    EXPECT_EQ(saved->routing[3], (std::array<std::uint8_t, 4>{0b1000'0000, 0b0000'0111, 0b0100'0000, 0b11}));
    EXPECT_EQ(saved->insertOrder[3], (std::array<std::uint8_t, 8>{1, 2, 0, 0, 3, 0, 0, 0}));

    // The same save writes the level once the box is ticked: item 6 is -30 dB, stored as -30 * 80
    // = -2400.
    Check(D::IDC_ALLOW_FADER, true);
    Combo(D::IDC_FADER).SetCurSel(6);
    Command(D::IDC_SAVE);
    EXPECT_EQ(Saved()->mixValues[3][0][0], -2400);

    // Leaving after a save offers a reload; No leaves the log as it is.
    answers = {IDNO};
    // Comparing the line count around the command shows that declining the reload prints nothing.
    const std::size_t lines = dialog->LogLines().size();
    Command(D::IDC_EDIT);
    EXPECT_FALSE(dialog->IsEditMode());
    EXPECT_EQ(boxes.back(), "Reload saved/edited snapshot file/channel ?");
    EXPECT_EQ(dialog->LogLines().size(), lines);
    EXPECT_TRUE(dialog->GetDlgItem(D::IDC_CHANNEL_LIST)->IsWindowEnabled());
}

TEST_F(DiagnosticsTest, AStoredValueNoItemShowsIsKeptBySave) {
    Open();
    auto file = MixSetupRecord::CreateNew();
    MakeValid(*file, 0);
    // The list runs from 20 to 70 in steps of 5, so 3 matches no item. Save must treat the missing
    // selection as no change and leave the byte, and likewise for the pot at 250, above the last
    // item's 234.
    file->snapshotParts[0][0][5] = 3;   // no mic level item
    file->snapshotParts[0][1][2] = 250;  // beyond the pots' items
    OpenSnapshot(*file);
    SelectChannel(0);
    Command(D::IDC_EDIT);
    Command(D::IDC_SAVE);
    auto saved = Saved();
    EXPECT_EQ(saved->snapshotParts[0][0][5], 3);
    EXPECT_EQ(saved->snapshotParts[0][1][2], 250);
}

TEST_F(DiagnosticsTest, CopyToAllWritesEveryValidChannelAndTheFileOnceEach) {
    Open();
    auto file = MixSetupRecord::CreateNew();
    // Makes channels 0, 3, 6 and so on to 27 valid, ten in all, which is the number of saves
    // expected below.
    for (int c = 0; c < 10; ++c) MakeValid(*file, c * 3);
    OpenSnapshot(*file);
    SelectChannel(6);
    Command(D::IDC_EDIT);
    Combo(D::IDC_MIC_LEVEL).SetCurSel(0);
    Command(D::IDC_SAVE_COPY_ALL);
    EXPECT_EQ(engine.saves.size(), 10u);
    std::string text;
    dialog->GetDlgItem(D::IDC_SAVE_COPY_ALL)->GetWindowText(text);
    // The doubled ampersand is how a button caption shows a single one.
    EXPECT_EQ(text, "Save && Copy To All");
    auto saved = Saved();
    // Item 0 is 20. The valid channels must all hold it, and the rest must keep their 0, since the
    // copy skips channels without complete data.
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(saved->snapshotParts[static_cast<std::size_t>(c)][0][5], c % 3 == 0 && c < 30 ? 20 : 0) << c;

    // Leaving after the copy reloads and prints every channel.
    answers = {IDYES, IDNO};
    const std::size_t before = dialog->LogLines().size();
    Command(D::IDC_EDIT);
    const std::vector<std::string> lines = dialog->LogLines();
    // Counts only underscore lines added after the command, one for each printed channel.
    EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), " " + std::string(84, '_')), 64);
}

TEST_F(DiagnosticsTest, LeavingEditWithoutASaveOffersOne) {
    Open();
    auto file = MixSetupRecord::CreateNew();
    MakeValid(*file, 0);
    OpenSnapshot(*file);
    SelectChannel(0);
    Command(D::IDC_EDIT);
    Combo(D::IDC_MIC_LEVEL).SetCurSel(1);
    // The first answer accepts the save and the second declines the reload; the order of the two
    // questions is part of the check.
    answers = {IDYES, IDNO};
    Command(D::IDC_EDIT);
    EXPECT_EQ(boxes[boxes.size() - 2], "Exited before saving snapshot. Save now ?");
    EXPECT_EQ(boxes.back(), "Reload snapshot file/channel ?");
    // Item 1 is 20 + 5 = 25, so the edit reached the file even though Save was not pressed.
    EXPECT_EQ(Saved()->snapshotParts[0][0][5], 25);
}

// Checks the order rule as a static function, without a window. Slots 0 to 3 are the channel's and
// 4 to 7 the monitor's. The changed slot wins over an earlier holder of the same item, both lists
// close their gaps, and an item left without a slot goes to the end of the channel list.
TEST(DiagnosticsOrderTest, TheOrderSlotsStayOneOfEachAndCompact) {
    struct Case {
        const char* name;
        std::array<int, 8> before;
        int changed;
        std::array<int, 8> after;
    } cases[] = {
        {"INS1 into monitor slot 1", {1, 2, 0, 0, 3, 0, 0, 0}, 4, {1, 2, 4, 0, 3, 0, 0, 0}},
        {"EQ into channel slot 1", {2, 2, 3, 4, 0, 0, 0, 0}, 0, {2, 3, 4, 1, 0, 0, 0, 0}},
        {"None in the middle compacts", {1, 0, 3, 4, 0, 0, 0, 0}, 1, {1, 3, 4, 2, 0, 0, 0, 0}},
        {"the monitor list compacts too", {1, 2, 0, 0, 0, 4, 0, 0}, 5, {1, 2, 3, 0, 4, 0, 0, 0}},
        {"a slot out of range changes nothing", {1, 1, 1, 1, 1, 1, 1, 1}, 8, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // In the second case slot 0 keeps its 2, the other 2 is dropped, 3 and 4 move up, and the
    // missing 1 is added last: 2, 3, 4, 1. Index 8 is past the last slot, so the final case
    // returns its input.
    for (const Case& c : cases) EXPECT_EQ(CDiagnostics::NormaliseOrderItems(c.before, c.changed), c.after) << c.name;
}

TEST_F(DiagnosticsTest, ChoosingAnOrderItemNormalisesTheEightCombos) {
    Open();
    auto file = MixSetupRecord::CreateNew();
    MakeValid(*file, 0);
    file->insertOrder[0] = {1, 2, 0, 0, 0, 0, 0, 0};
    OpenSnapshot(*file);
    SelectChannel(0);
    Command(D::IDC_EDIT);
    // Id 1542 is slot index 4, so the eight items become 1, 2, 0, 0, 3, 0, 0, 0 before the rule
    // runs. Item 4 is then in neither list and is added after the 2.
    Combo(1542).SetCurSel(3);
    Command(1542, CBN_SELCHANGE);
    std::array<int, 8> items{};
    for (int k = 0; k < 8; ++k) items[static_cast<std::size_t>(k)] = Combo(1538 + k).GetCurSel();
    EXPECT_EQ(items, (std::array<int, 8>{1, 2, 4, 0, 3, 0, 0, 0}));
}

TEST_F(DiagnosticsTest, MetersModeTestAlternatesFullScaleAndZeroOnThePresentMeterPanels) {
    // The channel backplane is there to show that panels of another type get neither a message nor
    // a log line.
    engine.panels = {{0, enMeters}, {8, enMeters}, {3, enChannelBP}};
    Open(false);
    // Both rounds press the same button of the same dialog: the first press sends 22 and the next
    // 0, so the dialog has to remember its last state.
    for (const auto& [value, text] : {std::pair{22, "All set to full scale/max"}, std::pair{0, "All zero/cleared"}}) {
        engine.console.clear();
        const std::size_t from = dialog->LogLines().size();
        Command(D::IDC_METERS_MODE_TEST);
        const std::vector<std::string> lines = dialog->LogLines();
        // One heading and one line for each of the two meter panels.
        ASSERT_EQ(lines.size(), from + 3);
        EXPECT_NE(lines[from].find(std::string("Meters mode test: ") + text), std::string::npos) << lines[from];
        EXPECT_NE(lines[from + 1].find("Meter present on boot: 1-8"), std::string::npos);
        EXPECT_NE(lines[from + 2].find("Meter present on boot: Master"), std::string::npos);
        ASSERT_EQ(engine.console.size(), 2u);
        // Seventeen data bytes: 0xFF first, then sixteen copies of the value.
        std::vector<std::uint8_t> data(17, static_cast<std::uint8_t>(value));
        data[0] = 0xFF;
        for (const auto& send : engine.console) {
            EXPECT_EQ(send.kind, "generic");
            EXPECT_EQ(send.command, 32);
            EXPECT_EQ(send.panelType, enMeters);
            EXPECT_EQ(send.data, data);
        }
        EXPECT_EQ(engine.console[0].panelId, 0);
        EXPECT_EQ(engine.console[1].panelId, 8);
    }
}

TEST_F(DiagnosticsTest, TheMeterModeButtonsSendTheDawModeThenTheValues) {
    engine.panels = {{2, enMeters}};
    Open(false);
    struct Case {
        int button;
        int on;
        std::uint8_t value;
        const char* line;
    } cases[] = {{D::IDC_DAW_METERS, 3, 22, "Setting all meters to DAW Mode"},
                 {D::IDC_ANALOG_METERS, 0, 0, "Setting all meters to Analog"}};
    for (const Case& c : cases) {
        engine.console.clear();
        Command(c.button);
        // One meter panel gives two messages, and their order matters: the mode comes first, then
        // the values that should show in it.
        ASSERT_EQ(engine.console.size(), 2u);
        EXPECT_EQ(engine.console[0].kind, "daw");
        EXPECT_EQ(engine.console[0].panelId, 2);
        EXPECT_EQ(engine.console[0].command, c.on);
        EXPECT_EQ(engine.console[0].data, std::vector<std::uint8_t>{0});
        // Index 1 is the first value, behind the leading 0xFF.
        EXPECT_EQ(engine.console[1].data[1], c.value);
        // The heading is second to last because a line for the panel follows it.
        EXPECT_NE(dialog->LogLines()[dialog->LogLines().size() - 2].find(c.line), std::string::npos);
    }
    // Only the DAW mode is switched on in the fake, so the two lines must come from separate
    // queries: one reports DAW and the other still Analog.
    engine.dawMode = true;
    Command(D::IDC_GET_METERS_MODE);
    const auto lines = dialog->LogLines();
    EXPECT_NE(lines[lines.size() - 2].find("We are currently in DAW Mode"), std::string::npos);
    EXPECT_NE(lines.back().find("Meters are set to Analog Mode"), std::string::npos);
}

TEST_F(DiagnosticsTest, TheExportIsTheLogAsUtf16LeOnTheClipboardAndInTheViewer) {
    Open(false);
    dialog->AddLogLine("Schöne Grüße");
    dialog->AddLogLine("second");
    Command(D::IDC_EXPORT_LOG);
    const fs::path file = platform::SuiteRoot::mapPath(D::kExportFile);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Each log line is exported with its leading space and a carriage return and line feed.
    const std::u16string expected = u" Schöne Grüße\r\n second\r\n";
    ASSERT_EQ(bytes.size(), expected.size() * 2) << "two bytes a character, no byte-order mark";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The low byte comes first: the letter ö, U+00F6, is stored as F6 00.
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[2 * i]), expected[i] & 0xFF) << i;
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[2 * i + 1]), expected[i] >> 8) << i;
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf16(expected.data(), static_cast<qsizetype>(expected.size())));
    EXPECT_EQ(opened, std::vector<fs::path>{file});
    EXPECT_EQ(dialog->LogLines().size(), 2u) << "no error line";
}

TEST_F(DiagnosticsTest, AnEmptyLogExportsAnEmptyFileLeavesTheClipboardAndStillOpensTheViewer) {
    Open(false);
    // Placed there beforehand so that a clipboard overwritten with empty text would be noticed.
    QGuiApplication::clipboard()->setText("before");
    Command(D::IDC_EXPORT_LOG);
    const fs::path file = platform::SuiteRoot::mapPath(D::kExportFile);
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DiagnosticsTest, AViewerThatCannotStartOrAFileThatCannotBeWrittenIsReported) {
    Open(false);
    // The hook still records the call but reports failure, so the export itself succeeds and a
    // single error line is expected.
    openerOutcome = platform::DesktopOpener::Outcome::NoOpener;
    Command(D::IDC_EXPORT_LOG);
    ASSERT_EQ(dialog->LogLines().size(), 1u);
    EXPECT_NE(dialog->LogLines()[0].find("Error: There was a a problem opening/exporting the log file"), std::string::npos);

    // A folder in the file's place: nothing can be written, and no viewer is started.
    const fs::path file = platform::SuiteRoot::mapPath(D::kExportFile);
    // The first export left a file at this path; it has to go before a folder of the same name can
    // be created.
    fs::remove(file);
    fs::create_directories(file);
    opened.clear();
    Command(D::IDC_EXPORT_LOG);
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(dialog->LogLines().back().find("Error: There was a a problem"), std::string::npos);
}

TEST_F(DiagnosticsTest, TheTwoFormsSizeTheWindowAndTheLogAndOnlyTheExpandedOneHoldsTheSaves) {
    struct Case {
        bool expanded;
        int width, height, logHeight;
        bool editShown;
        bool hold;
    } cases[] = {{false, 637, 470, 270, false, false}, {true, 1400, 715, 512, true, true}};
    for (const Case& c : cases) {
        // Cleared for each form, so that the hold checked below was set by this Open.
        engine.saveHold = false;
        Open(c.expanded);
        // The size MoveWindow gave (the window rectangle adds the platform's frame once shown).
        EXPECT_EQ(test::WidgetOf(*dialog)->width(), c.width);
        EXPECT_EQ(test::WidgetOf(*dialog)->height(), c.height);
        RECT log{};
        dialog->GetDlgItem(D::IDC_DIAG_LOG)->GetWindowRect(&log);
        // GetWindowRect gives screen coordinates; converting them makes the position comparable
        // with the layout inside the dialog.
        dialog->ScreenToClient(&log);
        EXPECT_EQ(log.left, 7);
        EXPECT_EQ(log.top, 167);
        EXPECT_EQ(log.right - log.left, 618);
        EXPECT_EQ(log.bottom - log.top, c.logHeight);
        EXPECT_EQ(dialog->GetDlgItem(D::IDC_EDIT)->IsWindowVisible() != FALSE, c.editShown);
        EXPECT_EQ(dialog->GetDlgItem(D::IDC_SAVE)->IsWindowVisible() != FALSE, c.editShown);
        EXPECT_EQ(engine.saveHold, c.hold);
        std::string title;
        dialog->GetWindowText(title);
        EXPECT_EQ(title, "Korvane Console Diagnostics    [ V3.5 B51  |  MixVer: 8  |  15/05/23 ]");
        dialog->DestroyWindow();
    }
}

// On the console's 640 x 480 monitor: the compact form (637 x 470) keeps its title bar with
// the close box and is cut to the monitor under it, every control drawn and each one brought
// into view by the scroll, its window menu keeping Close; the expanded form (1400 x 715) is cut
// to the monitor and scrolls the same way, so Save can be brought into view.
TEST_F(DiagnosticsTest, OnTheConsolesMonitorEveryControlCanBeSeenAndTheWindowClosed) {
    // Replaces the large monitor of the fixture and has to come before Open, because the window is
    // fitted to the monitor when it is created and shown.
    CMonitors::Install(MonitorLayout::Single(640, 480));
    Open(false);
    dialog->ShowWindow(SW_SHOW);
    test::Pump();
    QWidget* window = test::WidgetOf(*dialog);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint) << "the title bar and its close box stay";
    EXPECT_TRUE(dialog->GetStyle() & WS_SYSMENU);
    EXPECT_TRUE(QRect(0, 0, 640, 480).contains(detail::MonitorFit::Framed(*window)));
    EXPECT_EQ(test::WindowPicture(*dialog).Faults(), std::vector<std::string>{});
    // Two separate checks: the picture must show no drawing faults, and no control may be beyond
    // the reach of the scroll.
    EXPECT_EQ(test::WindowPicture::OutOfReach(*dialog), std::vector<std::string>{});
    CMenu* menu = dialog->GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    std::string close;
    EXPECT_GT(menu->GetMenuString(SC_CLOSE, close, MF_BYCOMMAND), 0) << "the window menu closes it";
    dialog->DestroyWindow();

    // Shown first and then made larger (the expanded form's MoveWindow), as Show does.
    Open(true);
    test::Pump();
    window = test::WidgetOf(*dialog);
    EXPECT_TRUE(QRect(0, 0, 640, 480).contains(detail::MonitorFit::Framed(*window)));
    detail::WindowScroller* scroller = detail::WindowScroller::Of(*window);
    ASSERT_NE(scroller, nullptr);
    QWidget* save = test::WidgetOf(dialog->GetDlgItem(D::IDC_SAVE)->m_hWnd);
    // mapTo gives the place as currently scrolled; adding the scroll offset turns it into a place
    // in the full, unscrolled form, which is what EnsureVisible is given.
    const QRect place(save->mapTo(window, QPoint(0, 0)) + scroller->Offset(), save->size());
    scroller->EnsureVisible(place);
    test::Pump();
    // Mapped anew after the scroll, the whole button must lie inside the window.
    EXPECT_TRUE(window->rect().contains(QRect(save->mapTo(window, QPoint(0, 0)), save->size())));
    EXPECT_EQ(test::WindowPicture::OutOfReach(*dialog), std::vector<std::string>{});
    dialog->DestroyWindow();
}

TEST_F(DiagnosticsTest, ALoadIntoTheLiveRecordShowsALastingWarningWhileTheSavesAreHeld) {
    Open(true);
    EXPECT_FALSE(dialog->IsLiveWarningShown()) << "nothing loaded yet";
    // A file that is no record is not taken: the live record stays and is printed as it stands.
    const fs::path broken = platform::SuiteRoot::mapPath("C:\\Users\\Korvane\\Snapshots\\Broken.rcl");
    fs::create_directories(broken.parent_path());
    std::ofstream(broken) << "abc";
    chosenFile = broken.string();
    Command(D::IDC_SELECT_SNAPSHOT);
    EXPECT_FALSE(dialog->IsLiveWarningShown());
    // Even after a refused load the channels are printed from the live record, and more than four
    // lines apiece proves it.
    EXPECT_EQ(dialog->LogLines().size() > 64u * 4, true) << "all 64 channels printed all the same";
    auto file = MixSetupRecord::CreateNew();
    MakeValid(*file, 0);
    OpenSnapshot(*file);
    EXPECT_TRUE(dialog->IsLiveWarningShown());
    EXPECT_TRUE(dialog->GetDlgItem(D::IDC_LIVE_WARNING)->IsWindowVisible());
    Command(D::IDC_CLEAR_LOG);
    EXPECT_TRUE(dialog->IsLiveWarningShown()) << "clearing the log leaves it";
    // The desk reset clears the hold: the warning goes with it at the next look.
    engine.saveHold = false;
    // The warning is looked at again on a timer, so the manual clock has to be advanced by one
    // period before the change shows.
    test::AdvanceTimers(time, CDiagnostics::kWarningPeriodMs);
    EXPECT_FALSE(dialog->IsLiveWarningShown());
    // With the hold back the warning returns without another load: the dialog still remembers that
    // a snapshot went into the live record.
    engine.saveHold = true;
    test::AdvanceTimers(time, CDiagnostics::kWarningPeriodMs);
    EXPECT_TRUE(dialog->IsLiveWarningShown());
}

TEST_F(DiagnosticsTest, ClosingAsksForTheRestartAndHidesTheDialog) {
    struct Case {
        bool expanded;
        std::vector<int> answers;
        std::vector<std::string> texts;
        int restarts;
    } cases[] = {
        {false, {IDOK}, {"Please restart the Korvane software after Diagnostics exits."}, 0},
        {true, {IDYES}, {"You must restart the Korvane software.\nRestart the Korvane Software now ?"}, 1},
        {true,
         {IDNO, IDOK},
         {"You must restart the Korvane software.\nRestart the Korvane Software now ?",
          "Please restart the Korvane software before continuing to use the console !!"},
         0},
    };
    // The collapsed form only gives a notice. The expanded form asks first: Yes requests the
    // restart, and No leads to a second box with a warning.
    for (const Case& c : cases) {
        engine.restarts = 0;
        boxes.clear();
        answers = c.answers;
        Open(c.expanded);
        // Switched on so that the check below proves closing switches it off.
        SetDebugSwitch(true);
        dialog->SendMessage(WM_CLOSE);
        EXPECT_EQ(boxes, c.texts);
        EXPECT_EQ(engine.restarts, c.restarts);
        EXPECT_FALSE(IsDebugSwitchOn());
        EXPECT_FALSE(dialog->IsWindowVisible());
        EXPECT_NE(dialog->GetSafeHwnd(), nullptr) << "hidden, not destroyed";
        // Escape and Enter leave it open.
        dialog->ShowWindow(SW_SHOW);
        // The window is shown again first, because the close has hidden it and the visibility
        // check would otherwise prove nothing.
        dialog->SendMessage(WM_COMMAND, IDCANCEL);
        dialog->SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(dialog->IsWindowVisible());
        dialog->DestroyWindow();
    }
}

TEST_F(DiagnosticsTest, TheConsoleDebugLogButtonSwitchesTheDebugLog) {
    Open(false);
    // The button is a toggle: the first press turns on the global switch that the fixture cleared,
    // and the second turns it off again.
    Command(D::IDC_CONSOLE_DEBUG_LOG);
    EXPECT_TRUE(IsDebugSwitchOn());
    EXPECT_NE(dialog->LogLines().back().find("Console Debug Log is now visible"), std::string::npos);
    Command(D::IDC_CONSOLE_DEBUG_LOG);
    EXPECT_FALSE(IsDebugSwitchOn());
    EXPECT_NE(dialog->LogLines().back().find("Console Debug Log is now hidden"), std::string::npos);
}

}  // namespace
}  // namespace korvane
