/*
 * Drives the dialog by window messages against a simulated serial card and checks its texts, its
 * stored settings and the bytes the card heard. A test calls Start with a wiring text, sets
 * controls, sends Command and reads back with Text and Lines. Time is manual: a test either steps
 * the timers with AdvanceTimers or lets a background thread move the clock, which waits and
 * time-outs need in order to end. Texts from the dialog's threads arrive as posted work, so tests
 * wait for them with PumpUntil, which keeps the messages running.
 */
#include "porttester/dialog/ComPortProbeDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <array>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/RegCU.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/serialcard/SerialCard.h"

using namespace korvane;
namespace fs = std::filesystem;

namespace {

// Control ids of the dialog, written as numbers; they have to agree with the ids its handlers
// answer to.
constexpr int kComStart = 1063;
constexpr int kTestChars = 1007;
constexpr int kSameChar = 1005;
constexpr int kBaud = 1071;
constexpr int kRecreate = 1004;
constexpr int kWriteAll = 1012;
// The clock moves 5 ms every few real milliseconds while the tests' lines carry data: a good
// block always arrives well inside its 1000 ms time-out, and a missing cable times out soon.
constexpr std::chrono::milliseconds kClockStep{5};

// A wiring text that does not parse fails the test with the parser's message, and an empty wiring
// is returned so that the empty optional is not dereferenced.
testkit::SerialCardWiring Wiring(const std::string& text) {
    std::string error;
    auto wiring = testkit::SerialCardWiring::Parse(text, error);
    EXPECT_TRUE(wiring) << error;
    return wiring ? *wiring : testkit::SerialCardWiring{};
}

// Reads back what the dialog stored under the suite's key. The default "(none)" tells a value that
// was not written from one stored as an empty text.
std::string RegString(std::string_view value, std::string_view def = "(none)") {
    std::string text;
    CRegCU().ReadString(SuiteRegistryKey, value, text, def);
    return text;
}

// The default -99 marks a value that was not written; no test here stores that number.
int RegInt(std::string_view value, int def = -99) {
    int number = 0;
    CRegCU().ReadInt(SuiteRegistryKey, value, number, def);
    return number;
}

std::vector<std::string> Lines(CListBox& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i) {
        std::string line;
        list.GetText(i, line);
        lines.push_back(line);
    }
    return lines;
}

// The tester on a simulated card in a suite of its own: only the suite's dev/ ports are found,
// and its timers run on the test's clock.
class TesterTest : public ::testing::Test {
protected:
    // Members are destroyed from the last to the first: the dialog, then the card, then the thread
    // that moves the clock, then the clock itself, and the suite last. Moving a member up or down
    // changes what is still alive while the dialog's threads end.
    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    // Set by the tests whose lines carry data; it outlives the card and the dialog, so that
    // their threads' waits end as they close.
    std::jthread moving;
    std::vector<std::string> boxes;
    // What every message box is answered with.
    int answer = IDOK;
    std::unique_ptr<testkit::SerialCard> card;
    std::unique_ptr<CComPortProbeDlg> dialog;

    TesterTest() {
        // The answerer is shared by all message boxes and holds this fixture's address, so the
        // destructor has to take it away again. Without an answer from here a box would wait for a
        // person.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            boxes.push_back(request.text);
            return answer;
        });
    }
    ~TesterTest() override {
        // The window is destroyed while every member is still alive, and the answerer is removed
        // after it, so a box raised during closing is still recorded and answered.
        if (dialog && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
        dialog.reset();
        CMessageBox::SetAnswerer(nullptr);
    }

    void Start(const std::string& wiring) {
        // The card comes before the dialog because the dialog looks for its ports as it is
        // created.
        card = std::make_unique<testkit::SerialCard>(Wiring(wiring));
        dialog = std::make_unique<CComPortProbeDlg>();
        const fs::path dev = suite.root() / "dev";
        const fs::path noSystemPorts = suite.root() / "no-sys";
        // An empty folder stands in for the system's device list, so serial ports of the machine
        // that runs the tests are not found.
        fs::create_directories(noSystemPorts);
        dialog->SetPortSource([dev, noSystemPorts] { return platform::SerialPortList::ports(dev, noSystemPorts, "/dev"); });
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(dialog->Create(CComPortProbeDlg::IDD));
    }

    // Ends the dialog and takes the card away, for a test that starts again on another card.
    void Stop() {
        // The reverse of Start: the dialog gives up its ports and threads before the card they use
        // goes away.
        if (dialog && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
        dialog.reset();
        card.reset();
    }
    // Turns a COM number into its slot in the port tables: with ports 3, 4 and 10 found, 10 gives
    // 2. A port that was not found gives the table's size, for which WritePort answers null.
    std::size_t IndexOf(std::uint32_t com) {
        const auto& ports = dialog->PortNumbers();
        return static_cast<std::size_t>(std::find(ports.begin(), ports.end(), com) - ports.begin());
    }

    // Sends what a control sends its parent: the id in the low word, the notification code in the
    // high word and the control's handle as LPARAM. CheckDlgButton only changes the tick and
    // reports no click, so tests set the tick first and then call this.
    void Command(int id, UINT code = BN_CLICKED) {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<DWORD>(id), code),
                            reinterpret_cast<LPARAM>(dialog->GetDlgItem(id)->GetSafeHwnd()));
    }
    std::string Text(int id) {
        std::string text;
        dialog->GetDlgItemText(id, text);
        return text;
    }
    // The labels in the order of kRowIds, which is not the order of the port numbers: with start
    // 3, row 0 is 15->16 and row 2 is 03->04.
    std::vector<std::string> RowLabels() {
        std::vector<std::string> labels;
        for (const auto& row : CComPortProbeDlg::kRowIds) labels.push_back(Text(row.box));
        return labels;
    }
    // Draws the dialog into an image and saves it as a file too. The returned image is what the
    // tests check; without the variable the file goes into the suite's own folder.
    QImage Picture(const std::string& name) {
        const QImage image = test::WidgetOf(*dialog)->grab().toImage();
        // KORVANE_TEST_PICTURES keeps the pictures for a person to look at.
        const char* keep = std::getenv("KORVANE_TEST_PICTURES");
        const fs::path folder = keep != nullptr ? fs::path(keep) : suite.root() / "pictures";
        fs::create_directories(folder);
        image.save(QString::fromStdString((folder / (name + ".png")).string()));
        return image;
    }
};

}  // namespace

// With nothing stored, the dialog has to come up with its own defaults, find the three ports of
// the card and open them without a click.
TEST_F(TesterTest, AFirstStartShowsTheDefaultsOpensEveryPortAndLabelsTheRows) {
    Start("pair 3 4\nopen 10\n");
    EXPECT_EQ(Text(kTestChars), "0");
    EXPECT_EQ(dialog->IsDlgButtonChecked(kSameChar), 0u);
    EXPECT_EQ(Text(kComStart), "3");
    auto* baud = static_cast<CComboBox*>(dialog->GetDlgItem(kBaud));
    EXPECT_EQ(baud->GetCount(), 4);
    EXPECT_EQ(baud->GetCurSel(), 0) << "9600";
    EXPECT_EQ(dialog->SelectedBaudRate(), 9600u);
    // The labels come from the start, 3: row 2 is start + 0, row 5 start + 8, row 0 start + 12 and
    // row 8 start + 18. Ports 9 and 10 are in no row, since start + 6 is the LTC reader's port and
    // start + 7 the MIDI test's.
    EXPECT_EQ(RowLabels(), (std::vector<std::string>{"15->16", "17->18", "03->04", "05->06", "07->08", "11->12", "13->14",
                                                    "19->20", "21->22"}));
    for (const auto& row : CComPortProbeDlg::kRowIds) {
        EXPECT_EQ(Text(row.data), "Click to Start R/W Test");
        EXPECT_EQ(Text(row.status), "-");
        EXPECT_FALSE(dialog->GetDlgItem(row.a)->IsWindowVisible());
        EXPECT_FALSE(dialog->GetDlgItem(row.rowButton)->IsWindowVisible());
    }
    EXPECT_EQ(dialog->PortNumbers(), (std::vector<std::uint32_t>{3, 4, 10}));
    EXPECT_EQ(Lines(dialog->ResultList()),
              (std::vector<std::string>{"FOUND: simulated 3", "FOUND: simulated 4", "FOUND: simulated 10"}));
    // The first ports open before the baud list is filled: at 115200.
    EXPECT_TRUE(card->Peer(10)->waitFor([](const testkit::SerialPeerState& s) { return s.settings.baudRate == 115200; },
                                        std::chrono::seconds(5)));
    std::string title;
    dialog->GetWindowText(title);
    // Only the beginning is compared, because the rest is the date of the build.
    EXPECT_EQ(title.rfind("Korvane PCI/PCIe Serial Port Tester [V3.5 B51, ", 0), 0u) << title;
    // __DATE__ pads a one-digit day with a blank, which must not reach the title: "Jun  7 2026"
    // becomes "7 June 2026". June is written in full while December stays "Dec".
    EXPECT_EQ(CComPortProbeDlg::TitleFor("Jun  7 2026"), "Korvane PCI/PCIe Serial Port Tester [V3.5 B51, 7 June 2026]");
    EXPECT_EQ(CComPortProbeDlg::TitleFor("Dec 18 2009"), "Korvane PCI/PCIe Serial Port Tester [V3.5 B51, 18 Dec 2009]");

    const QImage picture = Picture("first-start");
    // pixelColor gives an invalid colour outside an image, so this holds once the picture is at
    // least three pixels wide and two high.
    EXPECT_EQ(picture.pixelColor(2, picture.height() - 2).isValid(), true);
}

// The two-line "Same Char" box shows each of its words whole, each line within the room
// beside its box.
TEST_F(TesterTest, TheSameCharBoxShowsItsWordsWhole) {
    Start("open 3\n");
    auto* box = qobject_cast<QCheckBox*>(test::WidgetOf(*dialog->GetDlgItem(kSameChar)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Same\nChar"));
    // The width left for the words once the tick square and the gap beside it are taken off. Both
    // come from the style, so the check fits whichever style draws the box.
    const int room = box->width() - box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) -
                     box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    for (const QString& line : box->text().split(QLatin1Char('\n')))
        EXPECT_LE(box->fontMetrics().horizontalAdvance(line), room) << line.toStdString();
    EXPECT_LE(2 * box->fontMetrics().lineSpacing(), box->height() + 2) << "two lines in its height";
}

// The setting and the start in use part here: the typed number is stored unchanged, while the
// pairs use it held to the range 3 to 236. So "100000" is stored as 100000, but the start is 236
// and row 2 reads 236->237.
TEST_F(TesterTest, TheComPortStartIsStoredAsTypedAndClampedForThePairs) {
    Start("open 3\n");
    const struct {
        const char* typed;
        int stored;
        int start;
        const char* row2;
        const char* row7;
    } cases[] = {
        {"1", 1, 3, "03->04", "19->20"},
        {"5", 5, 5, "05->06", "21->22"},
        {"-4", -4, 3, "03->04", "19->20"},
        {"100000", 100000, 236, "236->237", "252->253"},
    };
    for (const auto& c : cases) {
        dialog->SetDlgItemText(kComStart, c.typed);
        Command(kComStart, EN_CHANGE);
        EXPECT_EQ(RegInt("ComPortTest"), c.stored) << c.typed;
        EXPECT_EQ(dialog->ComPortStart(), c.start) << c.typed;
        EXPECT_EQ(Text(kComStart), c.typed) << "the edit keeps what was typed";
        EXPECT_EQ(Text(CComPortProbeDlg::kRowIds[2].box), c.row2) << c.typed;
        EXPECT_EQ(Text(CComPortProbeDlg::kRowIds[7].box), c.row7) << c.typed;
        // Row 8's second port is the highest of the table, start + 19. With the largest start it
        // is 236 + 19 = 255.
        EXPECT_EQ(dialog->PortPair(8, 1), c.start + 19);
    }
}

// A port's character is its number as one digit that runs on into the letters: 9 gives "9", 10
// gives "A", 15 gives "F" and 22 gives "M", twelve letters after "A".
TEST_F(TesterTest, EachPortHasItsTestCharacterUnlessSameCharIsTicked) {
    Start("open 3\n");
    const struct {
        std::uint32_t port;
        const char* text;
    } cases[] = {{3, "3"}, {9, "9"}, {10, "A"}, {11, "B"}, {15, "F"}, {22, "M"}};
    for (const auto& c : cases) {
        EXPECT_EQ(dialog->GetTestCharText(c.port), c.text) << c.port;
        EXPECT_EQ(dialog->GetTestChar(c.port), static_cast<std::uint8_t>(c.text[0])) << c.port;
    }
    dialog->CheckDlgButton(kSameChar, 1);
    dialog->SetDlgItemText(kTestChars, "xyz");
    // Changing the controls alone is not what is tested: "Recreate" is sent so that the dialog
    // takes the tick and the text over before GetTestChar is asked. With the tick set, every port
    // asked gets the first character of "xyz".
    Command(kRecreate);
    EXPECT_EQ(dialog->GetTestChar(3), 'x');
    EXPECT_EQ(dialog->GetTestChar(22), 'x');
    dialog->SetDlgItemText(kTestChars, "");
    Command(kRecreate);
    // With the tick set and no text there is no first character, and the answer is 0 rather than
    // the port's own "9".
    EXPECT_EQ(dialog->GetTestChar(9), 0);
}

// The two ways out differ: the "Exit" button leaves the stored settings alone, while the close box
// writes them. Both halves make the same changes, so only the way out can explain the result.
TEST_F(TesterTest, ClosingSavesTheSettingsAndExitDoesNot) {
    Start("open 3\n");
    dialog->CheckDlgButton(kSameChar, 1);
    dialog->SetDlgItemText(kTestChars, "Q");
    Command(IDOK);  // "Exit"
    dialog->DestroyWindow();
    // The defaults of the two readers come back, which means that nothing was written under these
    // names.
    EXPECT_EQ(RegString("TestChar"), "(none)");
    EXPECT_EQ(RegInt("TestSameChar"), -99);

    // The old dialog goes before Start, which replaces the card first and would otherwise take it
    // from under a dialog that still exists.
    dialog.reset();
    Start("");
    dialog->CheckDlgButton(kSameChar, 1);
    dialog->SetDlgItemText(kTestChars, "Q");
    dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);  // the close box
    dialog->DestroyWindow();
    EXPECT_EQ(RegString("TestChar"), "Q");
    EXPECT_EQ(RegInt("TestSameChar"), 1);
    // These two were not touched by the test; closing writes them as well, with the values they
    // have on a first start.
    EXPECT_EQ(RegInt("TestSwapRTS"), 1);
    EXPECT_EQ(RegInt("TestIgnoreRTS"), 0);

    // The next start takes them; an out-of-range baud setting falls back to 9600.
    ASSERT_TRUE(CRegCU().WriteInt(SuiteRegistryKey, "TestBaudRate Value", 7));
    dialog.reset();
    Start("");
    EXPECT_EQ(Text(kTestChars), "Q");
    EXPECT_EQ(dialog->IsDlgButtonChecked(kSameChar), 1u);
    EXPECT_EQ(static_cast<CComboBox*>(dialog->GetDlgItem(kBaud))->GetCurSel(), 0);
}

// A slot counts as running by its event alone. Setting the event by hand therefore gives a running
// test without any thread or cable.
TEST_F(TesterTest, PortButtonsRefuseWhileATestRunsAndABaudChangeStillSavesItsIndex) {
    Start("open 3\n");
    dialog->RunningEvent(4).set();
    Command(kRecreate);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Stop any tests first"}));
    // The list is emptied and the line written even though the rebuild is refused: the "FOUND"
    // line of the start is gone, but the port stays open.
    EXPECT_EQ(Lines(dialog->ResultList()), (std::vector<std::string>{"Creating Ports............."}));
    EXPECT_EQ(dialog->WritePortCount(), 1u) << "the ports stay as they were";

    static_cast<CComboBox*>(dialog->GetDlgItem(kBaud))->SetCurSel(3);
    Command(kBaud, CBN_SELCHANGE);
    EXPECT_EQ(boxes.size(), 2u);
    // The refusal covers the ports only. The new index is stored all the same, so the next start
    // would use it.
    EXPECT_EQ(RegInt("TestBaudRate Value"), 3);

    Command(kWriteAll);
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(dialog->WriteAllState(), 0);

    dialog->RunningEvent(4).reset();
    // The same message again, now with the slot idle: no further box, and the port is opened anew
    // at the rate of index 3, 921600.
    Command(kBaud, CBN_SELCHANGE);
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(card->Peer(3)->waitFor([](const testkit::SerialPeerState& s) { return s.settings.baudRate == 921600; },
                                       std::chrono::seconds(5)));
}

// The write-all timer runs on the test's clock, so the test decides how many ticks take place.
TEST_F(TesterTest, WriteToAllPortsSendsEachPortsCharacterEveryTenMilliseconds) {
    Start("open 3\nopen 10\n");
    card->Peer(10)->disconnect();  // the port is taken again at the rebuild below
    Command(kWriteAll);
    EXPECT_EQ(dialog->WriteAllState(), 1);
    const std::vector<std::string> lines = Lines(dialog->ResultList());
    ASSERT_GE(lines.size(), 2u);
    // The last two lines name each port with its character: 3 for port 3 and A for port 10.
    EXPECT_EQ(lines[lines.size() - 2], "simulated 3 (3 -> 10mS)");
    EXPECT_EQ(lines.back(), "simulated 10 (A -> 10mS)");

    // Three ticks of 10 ms, each of which writes one character to each port. The bytes reach the
    // card on their own time, hence the wait that follows.
    for (int tick = 0; tick < 3; ++tick) test::AdvanceTimers(time, 10);
    EXPECT_TRUE(testkit::eventually([&] { return card->HeardFrom(10).size() >= 3 && card->HeardFrom(3).size() >= 3; }));
    // Compared with a row of the same length made of "A" only, so a single wrong byte fails
    // whatever number has arrived.
    EXPECT_EQ(card->HeardFrom(10), std::vector<std::uint8_t>(card->HeardFrom(10).size(), 'A'));
    EXPECT_EQ(card->HeardFrom(3), std::vector<std::uint8_t>(card->HeardFrom(3).size(), '3'));
}

// Sixty ports are more than a fixed table of fifty could hold. The last slot, 59, has to be open
// and the last line has to name port 60.
TEST_F(TesterTest, MoreThanFiftyPortsAreAllOpened) {
    std::string wiring;
    for (int com = 1; com <= 60; ++com) wiring += "open " + std::to_string(com) + "\n";
    Start(wiring);
    EXPECT_EQ(dialog->PortNumbers().size(), 60u);
    ASSERT_EQ(dialog->WritePortCount(), 60u);
    EXPECT_TRUE(dialog->WritePort(59)->IsOpen());
    EXPECT_EQ(Lines(dialog->ResultList()).back(), "FOUND: simulated 60");
}

TEST_F(TesterTest, IndicatorsShowTheLineStatesInTheirColours) {
    Start("open 3\n");
    // The indicators are hidden while no row runs, so they are shown by hand here; no thread is
    // needed for the refresh.
    for (int row = 0; row < CComPortProbeDlg::kRows; ++row) {
        for (const char which : {'A', 'B', 'C', 'D'}) dialog->Indicator(row, which).ShowWindow(SW_SHOW);
    }
    // Row 3 (ports 5 and 6): the writer's DTR up and CTS up, the reader's both down.
    dialog->SetLineStates(3, 0, 1, 1);
    dialog->SetLineStates(3, 1, 0, 0);
    // The 10 ms step runs the refresh timer, which turns the line states into colours. The pump
    // afterwards lets the buttons paint before the picture is taken.
    test::AdvanceTimers(time, 10);
    test::Pump();
    // A and B show DTR and CTS of the pair's first port, C and D those of the second. The colours
    // run opposite ways: DTR on is red, but CTS on is green.
    EXPECT_EQ(dialog->Indicator(3, 'A').FaceColour(), CComPortProbeDlg::kRed) << "DTR on shows red";
    EXPECT_EQ(dialog->Indicator(3, 'C').FaceColour(), CComPortProbeDlg::kGreen);
    EXPECT_EQ(dialog->Indicator(3, 'B').FaceColour(), CComPortProbeDlg::kGreen) << "CTS on shows green";
    EXPECT_EQ(dialog->Indicator(3, 'D').FaceColour(), CComPortProbeDlg::kRed);
    // Row 5's ports have no DTR of their own: its DTR indicators follow row 3's.
    EXPECT_EQ(dialog->Indicator(5, 'A').FaceColour(), CComPortProbeDlg::kRed);
    EXPECT_EQ(dialog->Indicator(5, 'C').FaceColour(), CComPortProbeDlg::kGreen);

    const QImage picture = Picture("indicators");
    QWidget* a = test::WidgetOf(dialog->Indicator(3, 'A'));
    const QPoint centre = a->mapTo(test::WidgetOf(*dialog), a->rect().center());
    // rgb() carries the alpha in its top byte; the mask keeps red, green and blue only.
    EXPECT_EQ(picture.pixelColor(centre).rgb() & 0xFFFFFF, 0xFF0000u) << "a red square";
    QWidget* b = test::WidgetOf(dialog->Indicator(3, 'B'));
    const QPoint centreB = b->mapTo(test::WidgetOf(*dialog), b->rect().center());
    EXPECT_EQ(picture.pixelColor(centreB).rgb() & 0xFFFFFF, 0x00FF00u) << "a green square";
}

// One card with each kind of result, so that the line for a good, a cut, a corrupted and a missing
// pair can be compared in one run, together with the final count.
TEST_F(TesterTest, QuickTestSendsOneBlockEachWayOverEveryPairAndCountsTheErrors) {
    constexpr int kQuickTest = 1057;
    constexpr int kDetectOrder = 1119;
    // Every pair of the default start cabled, but: 5-6 cut, 7's third byte corrupted, 21 and 22 missing.
    Start("pair 15 16\npair 17 18\npair 3 4\ncut 5 6\npair 7 8\ncorrupt 7 3\npair 11 12\npair 13 14\npair 19 20\n");
    Command(1003);  // "Clear"
    // The clock stands still: the test waits on the cut pair's line while the window runs on,
    // disabled, and refuses what needs every test stopped.
    Command(kQuickTest);
    // Rows 0, 1 and 2 are cabled and give two lines each, which makes six. Row 3 is the cut pair,
    // whose read cannot time out while the clock stands still, so the list stays at six.
    EXPECT_TRUE(test::PumpUntil([&] { return Lines(dialog->ResultList()).size() == 6; }, 20000));
    EXPECT_FALSE(dialog->IsWindowEnabled()) << "nothing else starts while it runs";
    // A disabled window takes no input from the user, but a sent message still reaches the
    // handler. The refusal therefore comes from the handler's own check.
    Command(kDetectOrder);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Stop any tests first"}));
    // From here the time-outs of the cut pair can run down and the test goes on to its end. Eight
    // pairs found give 16 lines, the missing pair one and the count one: 18.
    moving = time.moveInBackground(kClockStep);
    EXPECT_TRUE(test::PumpUntil([&] { return Lines(dialog->ResultList()).size() == 18; }, 20000));
    EXPECT_TRUE(dialog->IsWindowEnabled());
    const std::vector<std::string> lines = Lines(dialog->ResultList());
    // The four errors are 5 to 6, 6 to 5, 7 to 8 and the missing pair 21 and 22, which counts
    // once. The corruption belongs to what port 7 sends, so the way from 8 to 7 stays good.
    const std::vector<std::string> expected{
        "Write Port:15 Read Port:16 Data Good read:64 written:64 ",
        "Write Port:16 Read Port:15 Data Good read:64 written:64 ",
        "Write Port:17 Read Port:18 Data Good read:64 written:64 ",
        "Write Port:18 Read Port:17 Data Good read:64 written:64 ",
        "Write Port:3 Read Port:4 Data Good read:64 written:64 ",
        "Write Port:4 Read Port:3 Data Good read:64 written:64 ",
        "ERROR: Write Port:5 Read Port:6 -> ReadTimeout",
        "ERROR: Write Port:6 Read Port:5 -> ReadTimeout",
        "Write Port:7 Read Port:8 BAD read:64 written:64 ",
        "Write Port:8 Read Port:7 Data Good read:64 written:64 ",
        "Write Port:11 Read Port:12 Data Good read:64 written:64 ",
        "Write Port:12 Read Port:11 Data Good read:64 written:64 ",
        "Write Port:13 Read Port:14 Data Good read:64 written:64 ",
        "Write Port:14 Read Port:13 Data Good read:64 written:64 ",
        "Write Port:19 Read Port:20 Data Good read:64 written:64 ",
        "Write Port:20 Read Port:19 Data Good read:64 written:64 ",
        "Error Connecting 21  22 ",
        "There were 4 errors",
    };
    EXPECT_EQ(lines, expected);
    // The block is 64 bytes of 0x7F, and port 15 sends it once.
    EXPECT_EQ(card->HeardFrom(15), std::vector<std::uint8_t>(64, 0x7F));
    EXPECT_EQ(dialog->WritePortCount(), 0u) << "the write-all ports were closed first";
}

// The clock is left standing: on a full set of cables no read has to time out for the test to
// reach its end.
TEST_F(TesterTest, QuickTestOnAFullyCabledCardPasses) {
    constexpr int kQuickTest = 1057;
    Start("pair 15 16\npair 17 18\npair 3 4\npair 5 6\npair 7 8\npair 11 12\npair 13 14\npair 19 20\npair 21 22\n");
    Command(kQuickTest);
    EXPECT_TRUE(test::PumpUntil(
        [&] {
            const std::vector<std::string> lines = Lines(dialog->ResultList());
            // The list is asked for being empty first, since back() on an empty vector is
            // undefined.
            return !lines.empty() && lines.back() == "All Loopback Ports passed Write/Read Tests";
        },
        20000));
}

namespace {
// rfind with position 0 compares at the very beginning only and does not search the rest of the
// text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

TEST_F(TesterTest, PairRowsCountTheDataShowTheLinesAndStopWhenUnticked) {
    // Started before the dialog, because the pair threads wait on this clock between their steps
    // and for their time-outs.
    moving = time.moveInBackground(kClockStep);
    // Row 2 (3 -> 4) cabled, row 3 (5 -> 6) with its cable missing, row 0 (15, 16) not on the card.
    Start("pair 3 4\ncut 5 6\n");
    const auto& good = CComPortProbeDlg::kRowIds[2];
    const auto& cut = CComPortProbeDlg::kRowIds[3];
    const auto& absent = CComPortProbeDlg::kRowIds[0];
    // All three run side by side, so a failing row must not disturb the good one.
    for (const auto* row : {&good, &cut, &absent}) {
        dialog->CheckDlgButton(row->box, 1);
        Command(row->box);
    }
    // Starting a pair puts the write-all state to 2, where the write-all button itself gives 1.
    EXPECT_EQ(dialog->WriteAllState(), 2);
    EXPECT_EQ(dialog->WritePortCount(), 0u) << "the write-all ports give the pairs their lines";

    // The cable joins DTR of one port to CTS of the other, so DTR raised on port 3 is read as CTS
    // on port 4. The second line is the same for the opposite way.
    EXPECT_TRUE(test::PumpUntil([&] { return Text(good.line1) == "DTR(03):1 CTS(04):1"; }, 20000)) << Text(good.line1);
    EXPECT_EQ(Text(good.line2), "DTR(04):1 CTS(03):1");
    // Having been seen as 1 above, the lines must also be seen as 0, which shows that the thread
    // switches them and that they do not just rest at one level.
    EXPECT_TRUE(test::PumpUntil([&] { return Text(good.line1) == "DTR(03):0 CTS(04):0"; }, 20000)) << "DTR toggles";
    // "Good:0, Bad:0" is excluded so that the wait lasts until at least one block has been
    // counted.
    EXPECT_TRUE(test::PumpUntil([&] {
        const std::string data = Text(good.data);
        return StartsWith(data, " Good:") && data != " Good:0, Bad:0";
    }, 20000)) << Text(good.data);
    EXPECT_TRUE(StartsWith(Text(good.data), " Good:")) << Text(good.data);
    EXPECT_NE(Text(good.data).find(", Bad:0"), std::string::npos) << Text(good.data);
    EXPECT_EQ(Text(good.status), "Ports Opened OK");
    EXPECT_EQ(card->HeardFrom(3).front(), '3');
    EXPECT_TRUE(dialog->Indicator(2, 'A').IsWindowVisible());

    // Only the beginning is compared, because the number of bad blocks goes on growing with each
    // time-out.
    EXPECT_TRUE(test::PumpUntil([&] { return StartsWith(Text(cut.data), "ReadTimeout Good:0, Bad:"); }, 20000))
        << Text(cut.data);
    EXPECT_EQ(Text(cut.status), "ReadTimeout");
    EXPECT_EQ(Text(cut.line1), "DTR(05):0 CTS(06):0") << "no cable, no lines";

    EXPECT_TRUE(test::PumpUntil([&] { return Text(absent.data) == "Stopped"; }, 20000)) << Text(absent.data);
    EXPECT_EQ(Text(absent.status), "Failed");
    // The row clears its own tick when its ports do not open, so the box does not claim a running
    // test.
    EXPECT_EQ(dialog->IsDlgButtonChecked(absent.box), 0u);

    dialog->CheckDlgButton(good.box, 0);
    Command(good.box);
    // The click only asks the thread to stop and shows this text at once; "Stopped" follows when
    // the thread has ended its pass.
    EXPECT_EQ(Text(good.data), "Waiting to stop");
    EXPECT_TRUE(test::PumpUntil([&] { return Text(good.data) == "Stopped"; }, 20000));
    EXPECT_FALSE(dialog->Indicator(2, 'A').IsWindowVisible());
    EXPECT_FALSE(dialog->RunningEvent(2).isSet());

    // A running row refuses the port buttons.
    Command(kRecreate);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Stop any tests first"}));
    // The window goes while row 3 still runs. The clock is still moving then, so that thread's
    // wait can end and closing does not hang on it.
    dialog->DestroyWindow();
    dialog.reset();
}

TEST_F(TesterTest, SwitchDirStopsEveryRowAndRestartsAllOfThemReversedThreeSecondsLater) {
    moving = time.moveInBackground(kClockStep);
    Start("pair 3 4\n");
    Command(1040);  // "Switch Dir"
    EXPECT_TRUE(dialog->Reverse());
    // The arrows turn at once, before any row has started again.
    EXPECT_EQ(RowLabels(), (std::vector<std::string>{"15<-16", "17<-18", "03<-04", "05<-06", "07<-08", "11<-12", "13<-14",
                                                    "19<-20", "21<-22"}));
    // The window stays disabled for the three seconds between stop and restart, so nobody can
    // start a row in between.
    EXPECT_FALSE(dialog->IsWindowEnabled());
    test::AdvanceTimers(time, 3000);
    EXPECT_TRUE(dialog->IsWindowEnabled());
    // All nine rows were started, but only row 2 has its ports on the card. The wait lasts until
    // each row shows something later than its starting text.
    for (const auto& row : CComPortProbeDlg::kRowIds) {
        EXPECT_TRUE(test::PumpUntil([&] { return Text(row.data) != "R/W Test running"; }, 20000));
    }
    const auto& cabled = CComPortProbeDlg::kRowIds[2];
    EXPECT_EQ(dialog->IsDlgButtonChecked(cabled.box), 1u);
    // The first line names the writer's port first, so reversed it begins with DTR of port 4
    // instead of port 3.
    EXPECT_TRUE(test::PumpUntil([&] { return StartsWith(Text(cabled.line1), "DTR(04):"); }, 20000))
        << "the second port writes: " << Text(cabled.line1);
    // At least one whole block of 64 bytes has come from port 4, and it carries that port's own
    // character.
    EXPECT_TRUE(test::PumpUntil([&] { return card->HeardFrom(4).size() >= 64; }, 20000));
    EXPECT_EQ(card->HeardFrom(4).front(), '4');

    Command(1039);  // "All Ports": on (they are)
    // The button keeps its own on and off state, which "Switch Dir" leaves alone; this is why the
    // first click means on although the rows run already. After the second click even the rows
    // that had failed read "Stopped".
    Command(1039);  // and off: every row stops
    for (const auto& row : CComPortProbeDlg::kRowIds) {
        EXPECT_TRUE(test::PumpUntil([&] { return Text(row.data) == "Stopped"; }, 20000)) << Text(row.data);
    }
    dialog->DestroyWindow();
    dialog.reset();
}

TEST_F(TesterTest, TheLtcReaderShowsGoodRepliesAndStopsWhenUnticked) {
    constexpr int kLtcBox = 1061;
    moving = time.moveInBackground(kClockStep);
    Start("ltc 9\n");
    dialog->CheckDlgButton(kLtcBox, 1);
    Command(kLtcBox);
    EXPECT_EQ(dialog->WriteAllState(), 2);
    EXPECT_EQ(Text(1117), "EXT Relay shared with LTC - Turn off LTC to test EXT.");
    EXPECT_FALSE(dialog->GetDlgItem(1116)->IsWindowEnabled()) << "the relay shares the reader's port";
    // Waits for a shown reply with all status bits clear. The time in front of it moves on and
    // cannot be compared.
    EXPECT_TRUE(test::PumpUntil([&] { return Text(1027).find(" + status:00000000") != std::string::npos; }, 20000))
        << Text(1027);
    // So only the length is checked: 11 characters of time, 10 for " + status:" and 8 status bits,
    // 29 in all.
    EXPECT_EQ(Text(1027).size(), std::string("00:00:00:00 + status:00000000").size()) << Text(1027);
    EXPECT_TRUE(test::PumpUntil([&] { return card->Ltc()->PollsAnswered() >= 3; }, 20000));

    dialog->CheckDlgButton(kLtcBox, 0);
    Command(kLtcBox);
    EXPECT_TRUE(test::PumpUntil([&] { return Text(1027) == "Stopped"; }, 20000)) << Text(1027);
    EXPECT_EQ(dialog->WriteAllState(), 0);
    EXPECT_TRUE(dialog->GetDlgItem(1116)->IsWindowEnabled());
    // The reader posts "Stopped" before it closes its port and clears its event. The relay uses
    // the same port, so the test waits for the event and not just for the text.
    EXPECT_TRUE(test::PumpUntil([&] { return !dialog->RunningEvent(9).isSet(); }, 20000));

    // Each click of the relay box sends the toggle, ticked or not.
    Command(1116);
    Command(1116);
    EXPECT_TRUE(test::PumpUntil([&] { return card->Ltc()->RelayToggles() == 2; }, 20000));
    EXPECT_EQ(Text(1117), "EXT Relay tickbox toggles relay state...");
    // Here the state is 1, the value the write-all button gives, and not the 2 of a running
    // reader.
    EXPECT_EQ(dialog->WriteAllState(), 1);
    dialog->DestroyWindow();
    dialog.reset();
}

// Two failures of different kinds: a box whose sum is wrong keeps the test running and counting,
// while a port that does not open ends it.
TEST_F(TesterTest, AReaderBoxWithABadSumIsCountedAndAMissingOneFailsTheTest) {
    constexpr int kLtcBox = 1061;
    moving = time.moveInBackground(kClockStep);
    Start("ltc 9\nltc-fault bad-sum\n");
    dialog->CheckDlgButton(kLtcBox, 1);
    Command(kLtcBox);
    // The bad count grows with each poll, so only the part up to it is compared. Good has to stay
    // 0, as each reply has a wrong sum.
    EXPECT_TRUE(test::PumpUntil([&] { return Text(1036).rfind("CheckSum Falied: Good:0 Bad:", 0) == 0; }, 20000))
        << Text(1036);
    // Needs no wait of its own: the reader posts this text before the status line seen above, and
    // posted work has already run by then.
    EXPECT_EQ(Text(1027), "CheckSum Falied");
    dialog->CheckDlgButton(kLtcBox, 0);
    Command(kLtcBox);
    EXPECT_TRUE(test::PumpUntil([&] { return Text(1027) == "Stopped"; }, 20000)) << Text(1027);
    dialog->DestroyWindow();
    dialog.reset();

    // No box on the card: the test ends as failed instead of polling a closed port.
    Start("open 3\n");
    dialog->CheckDlgButton(kLtcBox, 1);
    Command(kLtcBox);
    // The status is the last thing the reader posts when its port does not open, so the text and
    // the cleared tick below are in place once it is seen.
    EXPECT_TRUE(test::PumpUntil([&] { return Text(1036) == "Failed"; }, 20000)) << Text(1036);
    EXPECT_EQ(Text(1027), "Port 9 failed to open");
    EXPECT_EQ(dialog->IsDlgButtonChecked(kLtcBox), 0u);
    EXPECT_FALSE(dialog->RunningEvent(9).isSet());
    // The relay sits on the same port 9, which this card does not have, so it fails with the same
    // words.
    Command(1116);
    EXPECT_EQ(Text(1117), "Port 9 failed to open");
    EXPECT_EQ(Text(1118), "Failed");
    dialog->DestroyWindow();
    dialog.reset();
}

namespace {
constexpr int kMidiBox = 1062;
constexpr int kMidiText = 1058;
constexpr int kMidiStatus = 1059;
constexpr int kMaxCpu = 1030;
constexpr int kDetectOrder = 1119;

// "GOOD:g, BAD:b" with at least `good` good passes and exactly `bad` bad ones.
bool CountsReach(const std::string& text, int good, int bad) {
    int g = -1;
    int b = -1;
    return std::sscanf(text.c_str(), "GOOD:%d, BAD:%d", &g, &b) == 2 && g >= good && b == bad;
}
}  // namespace

TEST_F(TesterTest, TheMidiTestIsRefusedAt921600AndCountsItsLoopBackAt115200) {
    moving = time.moveInBackground(kClockStep);
    Start("open 3\nmidi 10\n");
    auto* baud = static_cast<CComboBox*>(dialog->GetDlgItem(kBaud));
    // Index 3 is 921600, above the 115200 that the MIDI test accepts.
    baud->SetCurSel(3);
    dialog->CheckDlgButton(kMidiBox, 1);
    Command(kMidiBox);
    EXPECT_EQ(boxes, (std::vector<std::string>{"MIDI test requires Baud Rate to be set at 115200 or below.\n"
                                               "Stop any running tests then change/reselect slower Baud Rate."}));
    EXPECT_EQ(dialog->IsDlgButtonChecked(kMidiBox), 0u);
    EXPECT_EQ(Text(kMidiText), "....");
    EXPECT_EQ(dialog->WriteAllState(), 0) << "a refused test changes nothing";
    EXPECT_TRUE(dialog->WritePort(IndexOf(10))->IsOpen());
    // The box as the picture shows it: clear now, ticked while the test runs below.
    QWidget* box = test::WidgetOf(*dialog->GetDlgItem(kMidiBox));
    // The box's place in the dialog's own coordinates, so that the same piece can be cut from both
    // pictures.
    const QRect boxRect(box->mapTo(test::WidgetOf(*dialog), QPoint(0, 0)), box->size());
    const QImage refused = Picture("midi-refused").copy(boxRect);

    // Index 2 is 115200, the highest rate allowed, and the same click now starts the test.
    baud->SetCurSel(2);
    dialog->CheckDlgButton(kMidiBox, 1);
    Command(kMidiBox);
    EXPECT_EQ(Text(kMidiText), "R/W Test running");
    EXPECT_EQ(dialog->WriteAllState(), 2);
    // The slot is emptied but not removed, so IndexOf still gives the right place for the other
    // ports.
    EXPECT_EQ(dialog->WritePort(IndexOf(10)), nullptr) << "the MIDI port's own write-all port is closed";
    EXPECT_TRUE(dialog->WritePort(IndexOf(3))->IsOpen()) << "the others stay";
    EXPECT_TRUE(test::PumpUntil([&] { return CountsReach(Text(kMidiText), 3, 0); }, 20000)) << Text(kMidiText);
    EXPECT_TRUE(dialog->RunningEvent(CComPortProbeDlg::kMidiSlot).isSet());
    EXPECT_TRUE(dialog->MidiActive());
    const std::vector<std::uint8_t> heard = card->HeardFrom(10);
    // Asserted because the next lines take the first eight bytes, which would run past the end of
    // a shorter vector.
    ASSERT_GE(heard.size(), 8u);
    // Two passes of four bytes each: 0F 00 00 00 is sent again after the first one has come back.
    EXPECT_EQ(std::vector<std::uint8_t>(heard.begin(), heard.begin() + 8),
              (std::vector<std::uint8_t>{0x0F, 0, 0, 0, 0x0F, 0, 0, 0}));
    EXPECT_EQ(card->Peer(10)->state().settings.baudRate, 115200u);
    EXPECT_EQ(Text(kMidiStatus), "-");
    EXPECT_NE(Picture("midi-running").copy(boxRect), refused) << "the box is drawn ticked";

    // A rate changed to 921600 meanwhile does not keep the running test from being stopped.
    baud->SetCurSel(3);
    dialog->CheckDlgButton(kMidiBox, 0);
    Command(kMidiBox);
    EXPECT_EQ(boxes.size(), 1u) << "no second refusal";
    EXPECT_EQ(Text(kMidiText), "Waiting to stop");
    EXPECT_TRUE(test::PumpUntil([&] { return Text(kMidiText) == "Stopped"; }, 20000)) << Text(kMidiText);
    EXPECT_FALSE(dialog->MidiActive());
    EXPECT_TRUE(testkit::eventually([&] { return !dialog->RunningEvent(CComPortProbeDlg::kMidiSlot).isSet(); }));
    // The ended run leaves the slot's stop event clear, ready for the next start.
    EXPECT_FALSE(dialog->StopEvent(CComPortProbeDlg::kMidiSlot).isSet());
}

TEST_F(TesterTest, MidiFaultsCountAsBadPassesAndAMissingPortFailsTheTest) {
    moving = time.moveInBackground(kClockStep);
    const struct {
        const char* wiring;
        const char* comStart;
        int good;  // at least
        int bad;   // exactly, once the good ones are there
        const char* status;
    } cases[] = {
        {"midi 10\ncorrupt 10 2\n", "3", 3, 1, "-"},  // the first pass comes back changed
        {"open 10\n", "3", 0, 2, "ReadTimeout"},       // no cable: each pass times out
        {"midi 12\n", "5", 3, 0, "-"},                 // the MIDI port follows the COM port start
    };
    // Each case has a card and a dialog of its own, taken down by Stop at the end of the round, so
    // counts and faults do not carry over.
    for (const auto& c : cases) {
        Start(c.wiring);
        dialog->SetDlgItemText(kComStart, c.comStart);
        Command(kComStart, EN_CHANGE);
        static_cast<CComboBox*>(dialog->GetDlgItem(kBaud))->SetCurSel(2);
        dialog->CheckDlgButton(kMidiBox, 1);
        Command(kMidiBox);
        // In the first case the second byte of port 10 is changed once, so one bad pass is
        // followed by good ones. In the second no pass can be good and the wait ends at two bad
        // ones. In the third, start 5 puts the MIDI port at 5 + 7 = 12.
        EXPECT_TRUE(test::PumpUntil([&] { return CountsReach(Text(kMidiText), c.good, c.bad); }, 20000))
            << c.wiring << ": " << Text(kMidiText);
        EXPECT_EQ(Text(kMidiStatus), c.status) << c.wiring;
        Stop();
    }

    // No port at start + 7: the test ends as failed, whatever the number.
    Start("midi 10\n");
    // Start 5 asks for port 12, while the card only has its loop-back on 10.
    dialog->SetDlgItemText(kComStart, "5");
    Command(kComStart, EN_CHANGE);
    dialog->CheckDlgButton(kMidiBox, 1);
    Command(kMidiBox);
    EXPECT_TRUE(test::PumpUntil([&] { return Text(kMidiStatus) == "Failed"; }, 20000)) << Text(kMidiStatus);
    EXPECT_EQ(Text(kMidiText), "Port 10 failed to open");
    EXPECT_EQ(dialog->IsDlgButtonChecked(kMidiBox), 0u);
    EXPECT_FALSE(dialog->RunningEvent(CComPortProbeDlg::kMidiSlot).isSet());
    EXPECT_TRUE(testkit::eventually([&] { return !dialog->MidiActive(); }));
    // Port 10 is on the card but was not the one asked for, so nothing may have been sent to it.
    EXPECT_EQ(card->BytesFrom(10), 0u);
}

TEST_F(TesterTest, TheProcessorLoadAsksFirstAndTheNextClickStopsIt) {
    // The clock stands still: the load thread makes its million passes and then waits in its
    // pause, so the test keeps no processor busy for long.
    Start("open 3\n");
    // The box is recorded and answered with No first, so the load must not start.
    answer = IDNO;
    Command(kMaxCpu);
    EXPECT_EQ(boxes, (std::vector<std::string>{"This will Max out the CPU for testing. Sure?"}));
    EXPECT_FALSE(dialog->CpuRunningEvent().isSet());

    answer = IDYES;
    Command(kMaxCpu);
    // The event is looked at without a wait, so it has to be set by the time the click's handler
    // returns.
    EXPECT_TRUE(dialog->CpuRunningEvent().isSet());
    Command(kMaxCpu);
    EXPECT_EQ(boxes.size(), 2u) << "a running load stops without a question";
    EXPECT_TRUE(testkit::eventually([&] { return !dialog->CpuRunningEvent().isSet(); }));

    // A load that runs when the dialog goes ends with it.
    Command(kMaxCpu);
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(dialog->CpuRunningEvent().isSet());
    // Closing waits for the load thread to end, which is why the event can be checked right
    // afterwards without a wait.
    dialog->DestroyWindow();
    EXPECT_FALSE(dialog->CpuRunningEvent().isSet());
}

TEST_F(TesterTest, DetectOrderListsWhatEachPortHearsForEveryPortFound) {
    moving = time.moveInBackground(kClockStep);
    // A crossed cable, a loop-back plug, an open port, a plug that changes the first byte (a
    // value that names no port), then more ports than the old table of 50 held, the last plugged.
    std::string wiring = "pair 3 4\nloop 5\nopen 6\nloop 7\ncorrupt 7 1\n";
    // Ports 3 to 55 make 53 in all; 8 to 54 are open and can hear nothing.
    for (int com = 8; com <= 54; ++com) wiring += "open " + std::to_string(com) + "\n";
    wiring += "loop 55\n";
    Start(wiring);
    Command(kDetectOrder);
    std::vector<std::string> expected;
    for (int com = 3; com <= 55; ++com) expected.push_back("FOUND: simulated " + std::to_string(com));
    // A port that hears something gets a line and an open one gets none. The plug on 7 returns a
    // changed first byte, 248, which is 255 - 7; the number is listed as heard, although no such
    // port exists.
    for (const char* line : {"Connected: 3-->4\t", "Connected: 4-->3\t", "Connected: 5-->5\t", "Connected: 7-->248\t",
                             "Connected: 55-->55\t"}) {
        expected.push_back(line);
    }
    // Both conditions are needed, because the dialog is enabled again only after the last line is
    // in the list.
    EXPECT_TRUE(test::PumpUntil(
        [&] { return Lines(dialog->ResultList()).size() == expected.size() && dialog->IsWindowEnabled(); }, 20000));
    EXPECT_EQ(Lines(dialog->ResultList()), expected);
    Picture("detect-order");
    CRect newest;
    CRect client;
    // The index of the last item is the count less one. A failed call would leave the rectangle
    // useless for the checks below, hence the assert.
    ASSERT_EQ(dialog->ResultList().GetItemRect(static_cast<int>(expected.size()) - 1, &newest), LB_OKAY);
    dialog->ResultList().GetClientRect(&client);
    EXPECT_GE(newest.top, 0);
    EXPECT_LE(newest.bottom, client.bottom) << "the list shows its newest line";
    // Each port sends its own number as four bytes, the lowest first: port 5 sends 5, 0, 0, 0.
    EXPECT_EQ(card->HeardFrom(5), (std::vector<std::uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(card->HeardFrom(6), (std::vector<std::uint8_t>{6, 0, 0, 0})) << "an open port sends its turn too";
    ASSERT_EQ(dialog->WritePortCount(), 53u);
    EXPECT_TRUE(dialog->WritePort(IndexOf(6))->IsOpen()) << "the ports stay open as the write-all ports";
    EXPECT_EQ(dialog->WritePort(IndexOf(6))->GetTimeout(), 500u);
}

TEST_F(TesterTest, DetectOrderWaitsForStoppedTestsAndListsNothingWithoutPorts) {
    Start("");
    dialog->AddListLine("kept");
    // The reader's slot is marked busy by hand, which is enough for the refusal, and the list
    // keeps its line.
    dialog->RunningEvent(CComPortProbeDlg::kLtcSlot).set();
    Command(kDetectOrder);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Stop any tests first"}));
    EXPECT_EQ(Lines(dialog->ResultList()), (std::vector<std::string>{"kept"}));
    dialog->RunningEvent(CComPortProbeDlg::kLtcSlot).reset();
    Command(kDetectOrder);
    // Accepted this time: the old line is cleared, and with no ports found nothing takes its
    // place.
    EXPECT_EQ(Lines(dialog->ResultList()), std::vector<std::string>{});
}

TEST_F(TesterTest, ATestWhosePreviousThreadDoesNotEndStaysTickedWithoutAThread) {
    // The handler waits for the old thread inside the click, in steps of this clock, up to 2000
    // ms. With a clock that stands still, Command would not come back.
    moving = time.moveInBackground(kClockStep);
    Start("pair 3 4\nmidi 10\n");
    static_cast<CComboBox*>(dialog->GetDlgItem(kBaud))->SetCurSel(2);
    const struct {
        int box;
        int slot;
        int text;
        const char* message;
        const char* textBefore;
    } cases[] = {
        {CComPortProbeDlg::kRowIds[2].box, 2, CComPortProbeDlg::kRowIds[2].data, "Could Not stop thread!!!",
         "Click to Start R/W Test"},
        {kMidiBox, CComPortProbeDlg::kMidiSlot, kMidiText, "Could MIDI Not stop thread!!!", "...."},
    };
    for (const auto& c : cases) {
        boxes.clear();
        dialog->RunningEvent(c.slot).set();  // a thread that does not end
        dialog->CheckDlgButton(c.box, 1);
        const std::uint64_t before = time.now();
        Command(c.box);
        // The whole waiting time has to pass on the test's clock before the handler gives up and
        // shows its box.
        EXPECT_GE(time.now() - before, 2000u) << c.message;
        EXPECT_EQ(boxes, (std::vector<std::string>{c.message}));
        EXPECT_EQ(dialog->IsDlgButtonChecked(c.box), 1u) << c.message;
        EXPECT_EQ(Text(c.text), c.textBefore) << "no thread started";
        // Cleared so that the next case and the closing of the dialog find the slot idle.
        dialog->RunningEvent(c.slot).reset();
    }
    // Neither port sent a byte, so neither case started a thread in spite of the tick.
    EXPECT_EQ(card->BytesFrom(3) + card->BytesFrom(10), 0u);
}

TEST_F(TesterTest, APairWhoseBlockComesBackChangedShowsADataReadError) {
    moving = time.moveInBackground(kClockStep);
    // The tenth byte sent by port 3 is changed, which lies in the first block of 64. That block
    // counts as bad and the later ones as good.
    Start("pair 3 4\ncorrupt 3 10\n");
    const auto& row = CComPortProbeDlg::kRowIds[2];
    dialog->CheckDlgButton(row.box, 1);
    Command(row.box);
    EXPECT_TRUE(test::PumpUntil([&] {
        int good = 0;
        int bad = 0;
        // Good blocks must have followed the bad one, so the status below is read after the error
        // has passed.
        return std::sscanf(Text(row.data).c_str(), " Good:%d, Bad:%d", &good, &bad) == 2 && good > 0 && bad == 1;
    }, 20000)) << Text(row.data);
    EXPECT_EQ(Text(row.status), "DATA Read Error") << "it stays until another text replaces it";
    Stop();
}

TEST_F(TesterTest, AWriteAllPortThatFailsIsReportedOnceAndLeftOut) {
    Start("open 3\nopen 10\n");
    Command(kWriteAll);
    // One tick with both ports whole comes first, so the later failure is known to come from the
    // pulled cable.
    test::AdvanceTimers(time, 10);
    EXPECT_TRUE(testkit::eventually([&] { return card->HeardFrom(10).size() == 1; }));
    card->Peer(10)->disconnect();  // the cable is pulled
    // Three more ticks: the first that fails reports port 10 and closes it, and the others pass it
    // over. Three errors here would mean that it is tried again each time.
    for (int tick = 0; tick < 3; ++tick) test::AdvanceTimers(time, 10);
    std::vector<std::string> errors;
    for (const std::string& line : Lines(dialog->ResultList())) {
        if (StartsWith(line, "Write Error Port:")) errors.push_back(line);
    }
    ASSERT_EQ(errors.size(), 1u);
    // The text after "lerr:" comes from the system's error and is not compared.
    EXPECT_TRUE(StartsWith(errors[0], "Write Error Port:10 simulated lerr:")) << errors[0];
    EXPECT_FALSE(dialog->WritePort(IndexOf(10))->IsOpen());
    // One character from the first tick and three from the later ones make four.
    EXPECT_TRUE(testkit::eventually([&] { return card->HeardFrom(3).size() == 4; })) << "the other port writes on";
}

TEST_F(TesterTest, TheLtcReaderShowsARepeatedReplyOnceAndANewRunShowsItsFirstAgain) {
    constexpr int kLtcBox = 1061;
    constexpr int kLtcText = 1027;
    moving = time.moveInBackground(kClockStep);
    Start("ltc 9\n");
    card->Ltc()->Hold(true);  // the same reply to every poll
    const auto run = [&](bool on) {
        dialog->CheckDlgButton(kLtcBox, on ? 1 : 0);
        Command(kLtcBox);
    };
    run(true);
    EXPECT_TRUE(test::PumpUntil([&] { return Text(kLtcText).find(" + status:") != std::string::npos; }, 20000))
        << Text(kLtcText);
    const std::string shown = Text(kLtcText);
    // Whatever the line shows now stays while the box repeats itself.
    dialog->SetDlgItemText(kLtcText, "marker");
    const std::uint64_t polls = card->Ltc()->PollsAnswered();
    // Waits for five further polls, so that the reader has had repeats to leave out.
    EXPECT_TRUE(test::PumpUntil([&] { return card->Ltc()->PollsAnswered() >= polls + 5; }, 20000));
    // Texts still queued are let through before the check; a wrongly posted repeat would replace
    // the marker here.
    test::Pump();
    EXPECT_EQ(Text(kLtcText), "marker");

    // A reply that differs is shown.
    card->Ltc()->Jump(1);
    EXPECT_TRUE(test::PumpUntil([&] { return Text(kLtcText) != "marker"; }, 20000));
    EXPECT_NE(Text(kLtcText), shown);
    const std::string moved = Text(kLtcText);

    // A new run shows its first good reply even when it equals the last one shown.
    run(false);
    EXPECT_TRUE(test::PumpUntil([&] { return Text(kLtcText) == "Stopped"; }, 20000));
    // A new run may start only when the old one has ended, and the event is cleared after
    // "Stopped" has been posted.
    EXPECT_TRUE(test::PumpUntil([&] { return !dialog->RunningEvent(CComPortProbeDlg::kLtcSlot).isSet(); }, 20000));
    run(true);
    // The context outlives the run and still remembers this reply, so only the new run's
    // first-reply rule can bring it back over "Stopped".
    EXPECT_TRUE(test::PumpUntil([&] { return Text(kLtcText) == moved; }, 20000)) << Text(kLtcText);
    Stop();
}
