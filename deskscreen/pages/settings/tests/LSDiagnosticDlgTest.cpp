// The "System Diagnostics" dialog in a suite of its own, with DeskEngine's end of the console
// link listening, the exit recorded instead of run, the document opener and the message boxes
// answered by the test, and the updater played by the idle helper program: what it shows at
// start, its two views, the unmapped-card warning, and what each service button does.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/panels/PanelAddress.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/settings/LSDiagnosticDlg.h"
#include "framework/drawing/ClientDC.h"
#include "deskscreen/widgets/tests/WidgetTestSupport.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/process/DesktopOpener.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using D = CLSDiagnosticDlg;
using Lines = std::vector<std::string>;


// Stands in for the real exit: each request is kept with its caller, in order, so a test can check
// the mode asked for and which dialog asked. The FALSE reply goes back to the dialog and no
// program ends.
struct Exit : CExitTarget {
    BOOL BeginExit(int action, CWnd* caller) override {
        calls.push_back({action, caller});
        return FALSE;
    }
    std::vector<std::pair<int, CWnd*>> calls;
};

// Gives the host path of a file in the suite's program folder. Tests put notes, manuals and the
// updater there before they run the dialog, so both sides have to agree on this folder.
fs::path ProgramFile(std::string_view name) { return platform::SuiteRoot::mapPath("C:\\Korvane\\" + std::string(name)); }

// Creates the parent folders first because an output stream does not. Binary mode keeps line ends
// and control bytes as given, an existing file is replaced, and the temporary stream is closed
// before the function returns, so a dialog run next reads the full content.
void WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a found-panel map from short triples. The link is passed on its own, while id and type go
// into the third and fourth of the panel's eight bytes: {4, 8, enFaders} is link 4 with bytes 0,
// 0, 8, enFaders and four zeros. A refused panel fails the test but the map is still returned, and
// an empty list gives an empty map.
CConsolePanelMap Table(std::initializer_list<std::array<int, 3>> panels) {  // link, id, type
    CConsolePanelMap map;
    for (const auto& [link, id, type] : panels)
        EXPECT_TRUE(map.AddFoundPanel(link, {0, 0, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, 0, 0, 0}));
    return map;
}

// Fixture for running the dialog modally. The sink, the recorded message boxes and the answer
// given to them are not declared here; they come from PageTest. This class adds the exit recorder,
// the document opener's hook and the Run helper.
class LSDiagnosticDlgTest : public test::PageTest {
protected:
    // The hook reads openResult when it is called, so a test can change the outcome between two
    // dialogs. It captures this fixture, which is why the destructor has to take it out again.
    LSDiagnosticDlgTest() {
        platform::DesktopOpener::setHook([this](const fs::path& file) {
            opened.push_back(file);
            return openResult;
        });
    }
    // Without this the hook would outlive the fixture it points to and a later test could write
    // into a destroyed vector.
    ~LSDiagnosticDlgTest() override { platform::DesktopOpener::setHook(nullptr); }

    // Runs the dialog; poke runs once it is open; a dialog still open after it is closed.
    INT_PTR Run(D& dialog, const std::function<void(D&)>& poke) {
        // DoModal blocks, so the work is queued first and runs from the modal loop once that loop
        // turns. Capturing by reference works because Run stays in DoModal while the lambda runs.
        QTimer::singleShot(0, [&] {
            poke(dialog);
            // Recorded after poke, so it tells whether the test's own clicks closed the dialog.
            // The handle is tested first, so that a dialog without a window is not asked whether
            // it is visible.
            stillOpen = dialog.GetSafeHwnd() != nullptr && dialog.IsWindowVisible() != FALSE;
            // Ends the modal loop, which would otherwise keep DoModal from returning. A failed
            // ASSERT inside poke returns from poke alone, so this step still runs and the test
            // does not hang.
            if (stillOpen) dialog.Click(D::Close);
        });
        return dialog.DoModal();
    }
    static Lines Rows(D& dialog) { return dialog.GetDiagnosticList().Rows(); }
    static bool Shown(D& dialog, D::Button b) { return dialog.GetButton(b).IsWindowVisible() != FALSE; }

    Exit exit;
    std::vector<fs::path> opened;
    platform::DesktopOpener::Outcome openResult = platform::DesktopOpener::Outcome::Started;
    // Written by each Run; after several runs it speaks for the last one.
    bool stillOpen = false;
};

TEST_F(LSDiagnosticDlgTest, OpensOnTheReportWithTheVersionAndWithoutNotesNoNotesButton) {
    D dialog(&sink, &exit);
    dialog.SetPanelTable(Table({{3, 0, enMeters}, {4, 8, enFaders}}));
    // An independent report from the same panels. The dialog was given a table and no earlier desk
    // setup, so its lines must equal a report built with a null second argument.
    CDiagnosticPanelReport expected;
    expected.Build(Table({{3, 0, enMeters}, {4, 8, enFaders}}), nullptr);
    Run(dialog, [&](D& d) {
        EXPECT_EQ(Rows(d), expected.Lines());
        // The list can be swapped to the notes, so the stored report lines are checked apart from
        // the rows on show.
        EXPECT_EQ(d.GetReportLines(), expected.Lines());
        EXPECT_EQ(d.GetTitle(), "System Diagnostics");
        // This test writes no notes file, and that is what keeps the button hidden.
        EXPECT_FALSE(Shown(d, D::RevisionNotes));
        EXPECT_FALSE(Shown(d, D::PanelDisplay));
        EXPECT_TRUE(Shown(d, D::Close));
        EXPECT_EQ(d.IsDlgButtonChecked(D::kShowOnRebootId), BST_CHECKED);
        EXPECT_FALSE(d.GetDlgItem(D::kShowOnRebootId)->IsWindowEnabled());
        std::string text;
        d.GetDlgItem(D::kVersionId)->GetWindowText(text);
        EXPECT_EQ(text, "3.5");
        d.GetDlgItem(D::kBuildId)->GetWindowText(text);
        EXPECT_EQ(text, "51");
        d.GetDlgItem(D::kBuildDateId)->GetWindowText(text);
        EXPECT_EQ(text, "14 Dec 2026");
        EXPECT_FALSE(d.GetDlgItem(D::kBuiltById)->IsWindowVisible());
        // The background and the active title bar.
        const QImage picture = test::Picture(d);
        // The first point lies in the body and the second in the title strip at the top; y = 7 is
        // also where the drag test grabs the dialog.
        EXPECT_EQ(test::PixelOf(picture, 300, 240), D::kBackColour);
        EXPECT_NE(test::PixelOf(picture, 300, 7), D::kBackColour);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(dialog.IsComparing());
}

// Every row's "|" stands where the other rows' do, in the font the list draws them: the longest
// names ("ExtMon Board", "AES/Firewire") end before the first tab stop.
TEST_F(LSDiagnosticDlgTest, TheReportsColumnsLineUpOnEveryRow) {
    D dialog(&sink, &exit);
    dialog.SetPanelTable(Table({{3, 8, enExtMon16}, {2, 4, enAesFirewire}, {4, 8, enFaders}, {5, 0, enChannelBP}}));
    Run(dialog, [&](D& d) {
        CDiagnosticListBox& list = d.GetDiagnosticList();
        CClientDC dc(&list);
        // Text is measured in the font selected into the device context, so the list's own font
        // has to go in before any width is taken. The previous font is put back at the end, while
        // the context still exists.
        CFont* old = dc.SelectObject(list.GetFont());
        // The x at which each "|" of a row is drawn.
        const auto bars = [&](const std::string& row) {
            std::vector<int> xs;
            for (std::size_t at = row.find('|'); at != std::string::npos; at = row.find('|', at + 1))
                xs.push_back(list.RowWidth(dc, row.substr(0, at)));
            return xs;
        };
        const std::vector<int> link = bars("Link\t|\t\t3\t|");
        // Guards the indexing of link[0] and link[1] in the loop.
        ASSERT_EQ(link.size(), 2u);
        int checked = 0;
        for (const std::string& row : Rows(d)) {
            // The rows of a name, a cell and their "|"s; the channel boards' own bars come after.
            if (row.find("\t|\t\t") == std::string::npos && row.find("\t|\t") == std::string::npos) continue;
            const std::vector<int> xs = bars(row);
            ASSERT_GE(xs.size(), 1u) << row;
            EXPECT_EQ(xs[0], link[0]) << row;
            // The second bar is comparable just where two tabs follow the first bar, as in the
            // reference row. Rows with one tab there are held to the first bar alone.
            if (row.find("\t|\t\t") != std::string::npos && xs.size() >= 2) {
                EXPECT_EQ(xs[1], link[1]) << row;
            }
            ++checked;
        }
        // Guards against an empty pass: if the row format changed and the filter skipped the rows,
        // the loop would check nothing and still succeed.
        EXPECT_GT(checked, 20);
        if (old != nullptr) dc.SelectObject(old);
    });
}

TEST_F(LSDiagnosticDlgTest, RevisionNotesAndPanelDisplaySwapTheListAndKeepTheReport) {
    // Has to exist before the dialog runs, since its presence is what brings up the notes button.
    // The text mixes a leading tab, a blank line and a last line without a line end, and all three
    // must survive into the rows.
    WriteFile(ProgramFile("Korvane Build Notes.txt"), "Korvane 3.5 build 51\r\n\tFixed the meters\r\n\r\nLast line");
    D dialog(&sink, &exit);
    dialog.SetPanelTable(Table({{2, 1, enDynamics}}));
    Run(dialog, [&](D& d) {
        const Lines report = Rows(d);
        ASSERT_TRUE(Shown(d, D::RevisionNotes));
        d.Click(D::RevisionNotes);
        EXPECT_EQ(Rows(d), (Lines{"Korvane 3.5 build 51", "\tFixed the meters", "", "Last line"}));
        EXPECT_EQ(d.GetTitle(), "Revision Notes");
        EXPECT_FALSE(Shown(d, D::RevisionNotes));
        EXPECT_TRUE(Shown(d, D::PanelDisplay));
        d.Click(D::PanelDisplay);
        EXPECT_EQ(Rows(d), report);
        // The title after switching back has no final s, while the title at opening is "System
        // Diagnostics". The two strings are checked separately, so changing one does not cover the
        // other.
        EXPECT_EQ(d.GetTitle(), "System Diagnostic");
        EXPECT_TRUE(Shown(d, D::RevisionNotes));
        EXPECT_FALSE(Shown(d, D::PanelDisplay));
        // Back and forth again: both views survive.
        d.Click(D::RevisionNotes);
        d.Click(D::PanelDisplay);
        EXPECT_EQ(Rows(d), report);
        EXPECT_GT(d.GetDiagnosticList().GetHorizontalExtent(), 100);
    });
}

TEST_F(LSDiagnosticDlgTest, LongNotesScrollSidewaysAndTheReportDoesNot) {
    // A line of 300 characters is wider than the list, while the report fits; the same list must
    // gain the sideways bar for one view and lose it for the other.
    WriteFile(ProgramFile("Korvane Build Notes.txt"), "Korvane 3.5 build 51\r\n" + std::string(300, 'x') + "\r\n");
    D dialog(&sink, &exit);
    dialog.SetPanelTable(Table({{2, 1, enDynamics}}));
    Run(dialog, [&](D& d) {
        auto* list = qobject_cast<QAbstractScrollArea*>(test::WidgetOf(d.GetDiagnosticList()));
        ASSERT_NE(list, nullptr);
        d.Click(D::RevisionNotes);
        // Lets pending events run, so that the scroll bar's visibility and range are settled
        // before they are read.
        test::Pump();
        EXPECT_TRUE(list->horizontalScrollBar()->isVisible()) << "the notes' long line";
        EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
        d.Click(D::PanelDisplay);
        test::Pump();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "the report";
    });
}

TEST_F(LSDiagnosticDlgTest, NotesAreReadAsBoundedTextLines) {
    const fs::path file = ProgramFile("notes.txt");
    // A missing file gives no value at all, whereas the empty file in the first case below gives a
    // value holding no lines. Callers can tell the two apart.
    EXPECT_FALSE(D::ReadNotes(file).has_value()) << "no file";
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const std::string longLine(D::kNotesMaxLineLength + 50, 'x');
    // A two-byte character across the bound.
    const std::string accents = std::string(D::kNotesMaxLineLength - 1, 'y') + "\xC3\xA9zz";
    // The control byte case passes a length of 8 for seven written characters, so the literal's
    // closing zero byte is part of the file and must be dropped too. Some literals are split in
    // two because a following c or 5 would otherwise be read as part of the hex escape. A lone E9
    // byte is not valid UTF-8, so it is read as Western text and comes out as C3 A9.
    const Case cases[] = {
        {"empty", "", {}},
        {"line ends", "a\r\nb\nc\r\n", {"a", "b", "c"}},
        {"a long line is cut", longLine + "\nnext", {std::string(D::kNotesMaxLineLength, 'x'), "next"}},
        {"control bytes dropped", std::string("a\0b\x07" "c\td", 8), {"abc\td"}},
        {"single-byte Western text", "Caf\xE9", {"Caf\xC3\xA9"}},
        {"the Western code page's own signs", "\x80" "5 \x93quoted\x94", {"\xE2\x82\xAC" "5 \xE2\x80\x9Cquoted\xE2\x80\x9D"}},
        {"a cut never splits a character", accents,
         {std::string(D::kNotesMaxLineLength - 1, 'y')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file, c.bytes);
        const auto lines = D::ReadNotes(file);
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, c.lines);
    }
    std::string many;
    // Ten lines more than the limit, each with its own line end; the surplus must be left out.
    for (std::size_t i = 0; i < D::kNotesMaxLines + 10; ++i) many += "n\n";
    WriteFile(file, many);
    EXPECT_EQ(D::ReadNotes(file)->size(), D::kNotesMaxLines);
    // A file longer than the byte limit and without a line end still yields one line, so reading
    // too much text is not treated as a failure.
    WriteFile(file, std::string(D::kNotesMaxBytes + 1000, 'z'));
    EXPECT_EQ(D::ReadNotes(file)->size(), 1U);
}

TEST_F(LSDiagnosticDlgTest, UnmappedConverterCardsBringTheWarningOnceAtStart) {
    CLocalMachineRegistryObject machine;
    // Card 0 is the one card with a start channel, so the other ids used below count as
    // unassigned.
    machine.WriteDword(SuiteRegistryKey, "Start Channel for CardId 00", 1);
    struct Case {
        std::vector<int> cards;
        std::string text;
    };
    // The warning numbers boards from 1 while card ids start at 0: cards 0 and 2 give "3, "
    // because 0 is mapped and 2 is shown as 3. Each number is followed by a comma, the last one
    // included.
    const Case cases[] = {
        {{0}, ""},
        {{0, 2}, "Please Assign AES/FireWire Board(s) 3, to Channels.\r\nClick Settings > FireWire Setup > Board Mapping."},
        {{1, 3}, "Please Assign AES/FireWire Board(s) 2, 4, to Channels.\r\nClick Settings > FireWire Setup > Board Mapping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.clear();
        CConsolePanelMap table;
        for (const int card : c.cards) table.AddFoundPanel(4, {0, 0, static_cast<std::uint8_t>(card), enAesFirewire, 0, 0, 0, 0});
        D dialog(&sink, &exit);
        dialog.SetPanelTable(table);
        // Nothing is clicked here, so a recorded box can come from opening or closing the dialog
        // but not from a button.
        Run(dialog, [](D&) {});
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, "Warning: AES/FireWire Board Mapping Not Assigned");
        EXPECT_EQ(boxes[0].iconId, 944U);
        EXPECT_NE(boxes[0].style & MB_TOPMOST, 0U);
    }
}

TEST_F(LSDiagnosticDlgTest, TheStoredDeskSetupAddsTheChangedColumnUntilATableComesAlone) {
    const CConsolePanelMap table = Table({{3, 0, enMeters}});
    DeskSetupRecord previous;
    previous.Init();
    // The earlier setup has the meters on link 2 and the new table has them on link 3. That
    // difference is what marks the Link row with ** in the Changed column.
    previous.Fill(Table({{2, 0, enMeters}}));
    D dialog(&sink, &exit);
    dialog.SetPanelTableAndDeskSetup(table, previous);
    Run(dialog, [](D& d) {
        EXPECT_EQ(Rows(d)[3], "Master Section\t|\t\t\t| Changed\t|");
        const Lines rows = Rows(d);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "Link\t|\t\t3\t|\t**\t|"), rows.end());
    });
    // Giving a table by itself drops the earlier setup, so the same dialog object loses the
    // Changed column on its next run.
    dialog.SetPanelTable(table);
    Run(dialog, [](D& d) {
        EXPECT_EQ(Rows(d)[3], "Master Section\t|\t\t\t|");
        EXPECT_EQ(d.GetTitle(), "System Diagnostics") << "each run starts afresh";
    });
}

TEST_F(LSDiagnosticDlgTest, ExitButtonsAskFirstAndExitOnlyOnYes) {
    struct Case {
        D::Button button;
        int mode;
        const char* caption;
        UINT icon;
        const char* textStart;
    };
    const Case cases[] = {
        {D::RestartSoftware, 1, "Restart Korvane Applications", 949, "This will Restart the Korvane Applications Software."},
        {D::RestartPc, 2, "Restart Korvane Computer", 947, "This will Restart the Korvane Computer. Are you sure?"},
        {D::TurnOff, 3, "Turn Off Console", 947, "This will Shutdown the Korvane Computer. Are you sure?\r\nNote: To Power Off"},
        {D::ExitToWindows, 4, "Exit to Windows", 947, "This will Quit the Korvane Software and exit to Windows."},
    };
    for (const Case& c : cases) {
        // Each button is tried with both replies. The box must look the same each time, and the
        // reply alone decides whether the exit target is called.
        for (const int reply : {IDNO, IDYES}) {
            SCOPED_TRACE(std::string(c.caption) + (reply == IDYES ? " yes" : " no"));
            boxes.clear();
            exit.calls.clear();
            // Has to be set before the click, because the box is answered while the click is being
            // handled.
            answer = reply;
            D dialog(&sink, &exit);
            dialog.SetPanelTable(Table({}));
            Run(dialog, [&](D& d) { d.Click(c.button); });
            ASSERT_EQ(boxes.size(), 1U);
            EXPECT_TRUE(boxes[0].text.starts_with(c.textStart)) << boxes[0].text;
            EXPECT_EQ(boxes[0].caption, c.caption);
            EXPECT_EQ(boxes[0].iconId, c.icon);
            // The low four bits of a message box style hold its button set; the other flags are
            // masked off so that icon or topmost bits do not matter.
            EXPECT_EQ(boxes[0].style & 0xF, static_cast<UINT>(MB_YESNO));
            if (reply == IDYES) {
                ASSERT_EQ(exit.calls.size(), 1U);
                EXPECT_EQ(exit.calls[0].first, c.mode);
                EXPECT_EQ(exit.calls[0].second, &dialog);
            } else {
                EXPECT_TRUE(exit.calls.empty());
            }
        }
    }
}

TEST_F(LSDiagnosticDlgTest, UpdateFirmwareAsksTheEngineAndCloseEndsTheDialog) {
    D dialog(&sink, &exit);
    dialog.SetPanelTable(Table({}));
    const INT_PTR result = Run(dialog, [](D& d) {
        d.Click(D::UpdateFirmware);
        // Closing inside poke leaves stillOpen false, so Run sends no second click and the IDOK
        // result belongs to this one.
        d.Click(D::Close);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(stillOpen);
    const auto bytes = sink.Next();
    // Stops the test on a wrong length, before the message is decoded and byte 20 is indexed.
    ASSERT_EQ(bytes.size(), DiagnosticsMessage::kLength);
    const auto message = DiagnosticsMessage::decode(bytes);
    ASSERT_TRUE(message.ok());
    EXPECT_EQ(message.value().request, 0);
    // Checks the raw byte besides the decoded record, so a change made alike to the encoder and
    // the decoder would still show.
    EXPECT_EQ(bytes[20], 48);
    EXPECT_TRUE(boxes.empty());

    // Without a socket nothing is sent, and the close box cancels.
    D alone(nullptr, nullptr);
    alone.SetPanelTable(Table({}));
    EXPECT_EQ(Run(alone, [](D& d) {
                  d.Click(D::UpdateFirmware);
                  d.Click(D::RestartSoftware);
                  d.Click(D::CloseBox);
              }),
              IDCANCEL);
}

TEST_F(LSDiagnosticDlgTest, EnterOnTheFocusedCloseButtonClosesTheDialog) {
    D dialog(&sink, &exit);
    dialog.SetPanelTable(Table({}));
    const INT_PTR result = Run(dialog, [](D& d) {
        MSG msg{};
        msg.hwnd = d.GetButton(D::Close).GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_RETURN;
        // The key message is handed straight to the dialog, addressed to the Close button as if
        // that had the focus. The call goes through the base class but runs the dialog's own
        // override, and TRUE means the key was used up there.
        EXPECT_TRUE(static_cast<CWnd&>(d).PreTranslateMessage(&msg));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(stillOpen);
}

TEST_F(LSDiagnosticDlgTest, UserManualOpensTheConsoleTypesManualOrSaysWhyNot) {
    struct Case {
        int consoleType;
        platform::DesktopOpener::Outcome outcome;
        const char* file;
        bool message;
    };
    using O = platform::DesktopOpener::Outcome;
    // NoFile: the manual is not in the program folder (the viewer is not asked).
    const Case cases[] = {
        {0, O::Started, "Korvane_User_Manual.pdf", false},
        {1, O::Started, "Korvane_Black_User_Manual.pdf", false},
        {7, O::Started, "Korvane_User_Manual.pdf", false},
        {0, O::NoFile, "Korvane_User_Manual.pdf", true},
        {1, O::NoOpener, "Korvane_Black_User_Manual.pdf", true},
    };
    CCurrentUserRegistryObject user;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        boxes.clear();
        opened.clear();
        openResult = c.outcome;
        // Both manuals are present or both are absent, so the opened path shows which one the
        // console type chose and not merely which one existed. Type 1 picks the Black manual; 0
        // and 7 share the other.
        for (const char* manual : {"Korvane_User_Manual.pdf", "Korvane_Black_User_Manual.pdf"}) {
            if (c.outcome == O::NoFile) fs::remove(ProgramFile(manual));
            else WriteFile(ProgramFile(manual), "%PDF-1.4");
        }
        user.WriteInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, c.consoleType);
        D dialog(&sink, &exit);
        dialog.SetPanelTable(Table({}));
        Run(dialog, [](D& d) { d.Click(D::UserManual); });
        // With the file gone the opener is not reached, so nothing is recorded, yet the operator
        // still gets the message.
        ASSERT_EQ(opened.size(), c.outcome == O::NoFile ? 0U : 1U);
        if (!opened.empty()) {
            EXPECT_EQ(opened[0], ProgramFile(c.file));
        }
        if (!c.message) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].caption, "Korvane User Manual");
        EXPECT_TRUE(boxes[0].text.starts_with("There was a problem opening the Korvane User Manual. \r\n"));
        EXPECT_EQ(boxes[0].iconId, 946U);
    }
}

TEST_F(LSDiagnosticDlgTest, CheckForUpdatesStartsAFreshCopyOfTheUpdater) {
    const std::string noUpdates = "No updates available at this time. Please check for updates again later.";
    D dialog(&sink, &exit);
    dialog.SetPanelTable(Table({}));

    // No updater in the program folder.
    Run(dialog, [](D& d) { d.Click(D::CheckForUpdates); });
    EXPECT_EQ(BoxTexts(), Lines{noUpdates});
    EXPECT_EQ(boxes[0].caption, "Check for Updates");
    EXPECT_EQ(boxes[0].iconId, 951U);

    // An updater, and a stale read-only copy of an older one in the copy's place.
    boxes.clear();
    // Puts the helper program in the program folder under the updater's name; an empty result
    // means it could not be installed and the rest would prove nothing.
    ASSERT_FALSE(testkit::Install("SuiteUpdater").empty());
    WriteFile(ProgramFile("SuiteUpdaterTEMP"), "old");
    // A read-only leftover has to be replaced and not started as it is. The size check below tells
    // the two apart, since the leftover holds three bytes.
    fs::permissions(ProgramFile("SuiteUpdaterTEMP"), fs::perms::owner_read);
    Run(dialog, [](D& d) { d.Click(D::CheckForUpdates); });
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(fs::file_size(ProgramFile("SuiteUpdaterTEMP")), fs::file_size(ProgramFile("SuiteUpdater")));
    // The new process may take a moment to show up in the process table, so the test waits for it
    // instead of looking once.
    EXPECT_TRUE(testkit::eventually([] { return testkit::Running("SuiteUpdaterTEMP").size() == 1; }));
    const auto running = testkit::Running("SuiteUpdaterTEMP");
    ASSERT_EQ(running.size(), 1U);
    EXPECT_EQ(testkit::ExeOf(running[0]).filename(), "SuiteUpdaterTEMP");

    // While that copy runs, the operator is sent to it and nothing else starts.
    Run(dialog, [](D& d) { d.Click(D::CheckForUpdates); });
    EXPECT_EQ(BoxTexts(), Lines{"Korvane Update is already open and running. Please navigate to the open window."});
    // The same process list as before shows that no second copy was started and that the first one
    // was not replaced.
    EXPECT_EQ(testkit::Running("SuiteUpdaterTEMP"), running);
    // Ends the helper, which would otherwise run on after the test.
    platform::ProcessTable::kill(running[0]);
}

TEST_F(LSDiagnosticDlgTest, TheTitleBarDragsTheDialogButNeverThePointerOutOfTheMainWindow) {
    D dialog(&sink, &exit);
    dialog.SetPanelTable(Table({}));
    Run(dialog, [](D& d) {
        RECT work{};
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        CRect before;
        d.GetWindowRect(&before);
        // Grabs the title strip at client point (50, 7). The move to (60, 12) is 10 right and 5
        // down, and the window must shift by exactly that.
        d.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 7));
        d.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 12));
        CRect moved;
        d.GetWindowRect(&moved);
        EXPECT_EQ(moved.left - before.left, 10);
        EXPECT_EQ(moved.top - before.top, 5);
        // Far to the left and above: the grabbed point stops 2 pixels inside the work area.
        CPoint far(-4000, -4000);
        d.ScreenToClient(&far);
        // Mouse coordinates travel as 16-bit halves, so negative values are cut to a WORD and read
        // back as signed. For a dialog whose client area starts at x = 110, -4000 on the screen
        // becomes -4110 and is sent as 0xEFF2.
        d.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(far.x), static_cast<WORD>(far.y)));
        // Turning the grabbed client point back into screen coordinates shows where the pointer
        // was held, whatever the size of the dialog.
        CPoint grabbed(50, 7);
        d.ClientToScreen(&grabbed);
        EXPECT_EQ(grabbed.x, work.left + 2);
        EXPECT_EQ(grabbed.y, work.top + 2);
        // The drag has to end here, or the moves that follow would still belong to it.
        d.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 7));
        // A press below the title bar drags nothing.
        CRect still;
        d.GetWindowRect(&still);
        // This press is in the body. If it did start a drag, the move to (340, 260) would shift
        // the window by 40 and 20, so an unchanged rectangle shows that it did not.
        d.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 240));
        d.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(340, 260));
        d.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(340, 260));
        CRect after;
        d.GetWindowRect(&after);
        EXPECT_EQ(after, still);
    });
}

}  // namespace
