// The console settings page on its own, with DeskEngine's end of the console link and the
// monitor-select link taking what it sends: the surface's areas and what a click on each
// changes and sends, the trims of the four speaker sets, the calibration table and its value
// field, the 8T groups rules, the registry switches and the utility buttons; records and items
// from the engine, good and bad.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/modules/HuiMidiSettings.h"
#include "deskscreen/pages/settings/LSConsoleSettingsWindow.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "deskscreen/res/SettingsPictureIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Page = CLSConsoleSettingsWindow;
using Area = SettingsArea;
using Surface = CSettingsBkgndWindow;


// Packs a point the way mouse messages carry it, x in the low word and y in the high word. The
// casts to WORD keep a negative x from spilling into y.
LPARAM At(CPoint p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// The middle of an area's hit rectangle.
CPoint Centre(const Area& area) {
    // EXPECT_NE reports an unknown area but does not stop the function, so the null case is
    // handled again before the pointer is used.
    const Surface::Place* place = Surface::Find(area);
    EXPECT_NE(place, nullptr);
    return place == nullptr ? CPoint(0, 0) : place->hit.CenterPoint();
}

TEST(SettingsSurfaceLayout, ClicksLandOnTheirAreaAndEdgesAndGapsOnNone) {
    struct Case {
        int x, y;
        std::optional<Area> area;
    };
    // The rectangles include their left and top edges and exclude the right and bottom ones, hence
    // the pairs of points one pixel apart. Monitor cells count across six speakers and then down,
    // so 47 is 6 * 7 + 5, the last cell of the eighth row. Calibration buttons repeat every 23
    // pixels.
    const Case cases[] = {
        {48, 59, Area{Area::MonitorCell, 0}},     // the first cell's corner
        {71, 72, Area{Area::MonitorCell, 0}},     // its last pixel
        {72, 65, std::nullopt},                   // the gap between L and R
        {73, 65, Area{Area::MonitorCell, 1}},
        {48, 73, std::nullopt},                   // below row 0: the 1-pixel gap
        {175, 170, Area{Area::MonitorCell, 47}},  // 8T8, RS
        {59, 195, Area{Area::Flag, 0}},
        {67, 195, std::nullopt},                  // right edge of flag 0 is outside
        {59, 203, std::nullopt},                  // bottom edge
        {80, 245, Area{Area::Flag, 10}},
        {120, 270, Area{Area::Flag, 13}},
        {190, 290, Area{Area::SpeakerSet, 3}},
        {340, 105, Area{Area::Selector, 2}},
        {340, 220, Area{Area::PowerUp, 3}},
        {605, 220, Area{Area::Selector, 7}},
        {605, 165, Area{Area::Flag, 17}},
        {391 + 23 * 5, 290, Area{Area::CalSection, 5}},
        {391 + 23 * 7 + 15, 339, Area{Area::CalEntry, 7}},
        {391 + 23 * 7 + 16, 339, std::nullopt},
        {340, 255, Area{Area::AutoTalkback, 0}},
        {340, 275, Area{Area::LatchTalkback, 0}},
        {340, 295, Area{Area::TalkbackOutput, 0}},
        {340, 315, Area{Area::LockMonitor, 0}},
        {340, 335, Area{Area::DLine, 0}},
        {470, 150, Area{Area::FncBravik, 0}},
        {477, 173, Area{Area::FncQ290, 0}},
        {478, 173, std::nullopt},
        {465, 210, Area{Area::GroupsEnable, 0}},
        {465, 230, Area{Area::GroupsSuspend, 0}},
        {605, 50, Area{Area::ConsoleKorvane, 0}},
        {605, 70, Area{Area::ConsoleBlack, 0}},
        {5, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto hit = Surface::HitTest(CPoint(c.x, c.y));
        EXPECT_EQ(hit.has_value(), c.area.has_value()) << c.x << "," << c.y;
        // Kind and index are compared only when both sides have an area; a hit on one side alone
        // has already failed the check above.
        if (hit && c.area) {
            EXPECT_EQ(hit->kind, c.area->kind) << c.x << "," << c.y;
            EXPECT_EQ(hit->index, c.area->index) << c.x << "," << c.y;
        }
    }
    // Right clicks count on the calibration buttons only.
    EXPECT_FALSE(Surface::HitTest(CPoint(59, 195), true));
    EXPECT_TRUE(Surface::HitTest(CPoint(395, 330), true));
    // The areas never overlap.
    const auto& places = Surface::Places();
    // Each pair is tried once, as b starts after a. Without overlaps a point belongs to one area
    // at most, so the order of the list cannot decide which area a click hits.
    for (std::size_t a = 0; a < places.size(); ++a)
        for (std::size_t b = a + 1; b < places.size(); ++b) {
            CRect both;
            EXPECT_FALSE(both.IntersectRect(&places[a].hit, &places[b].hit)) << a << " and " << b;
        }
}

// A step is 0.05 and 100 stands for 0.00, so "+1.00" gives 100 + 20 and "-1.35" gives 100 - 27.
// "+0.15" guards the rounding: 0.15 / 0.05 comes out just under 3 in doubles, and cutting it off
// would give 102. Text that is no number gives 100.
TEST(SettingsCalibration, TheValueFieldsTextBecomesAnEntryValue) {
    const std::pair<const char*, int> cases[] = {
        {"0.00", 100}, {"-0.05", 99}, {"+4.95", 199}, {"-4.95", 1}, {"+1.00", 120}, {"+0.15", 103},
        {"-1.35", 73}, {"", 100},     {"junk", 100},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(CConsoleSettingsWnd::CalibrationValueOf(text), value) << text;
    // Rounds down to the first fader of a block of eight: for 12, (12 - 1) / 8 is 1 in whole
    // numbers, and 1 * 8 + 1 is 9. 48 is the last fader of its block and gives 41, while 49 begins
    // the next one.
    EXPECT_EQ(CConsoleSettingsWnd::FirstFaderOf(12), 9);
    EXPECT_EQ(CConsoleSettingsWnd::FirstFaderOf(49), 49);
    EXPECT_EQ(CConsoleSettingsWnd::FirstFaderOf(1), 1);
    EXPECT_EQ(CConsoleSettingsWnd::FirstFaderOf(48), 41);
}

class ConsoleSettingsPageTest : public test::PageTest {
protected:
    ConsoleSettingsPageTest() {
        OpenMain(main);
    }

    // Kept out of the constructor so that a test can write registry values before the page is
    // created, as the calibration test does with the number of channel strips.
    void Open() {
        page.Create("", 0, CRect(0, 97, 640, 453), &main, CConsoleSettingsWnd::kPageId);
        page.Show(SW_SHOW);
    }
    // The message goes to the surface as a button release at the middle of the area, so a click
    // passes through the same hit test as a user's.
    void Click(const Area& area, bool right = false) {
        page.GetSurface().SendMessage(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, At(Centre(area)));
    }
    // Sends the notification a spin control gives before it moves: iPos holds the present position
    // and iDelta the step wanted. The delta is relative, so a test that wants a certain position
    // passes the target minus Position(). It goes straight to the page and therefore works on a
    // disabled control too.
    void Step(CKorvaneSpinButtonCtrl& spin, int delta) {
        NMUPDOWN nm;
        nm.hdr.hwndFrom = spin.m_hWnd;
        nm.hdr.idFrom = static_cast<UINT_PTR>(spin.GetDlgCtrlID());
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = spin.Position();
        nm.iDelta = delta;
        page.SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    }
    std::optional<SettingsItemMessage> NextItem() { return Next<SettingsItemMessage>(); }
    std::optional<EventMessage> NextEvent() { return Next<EventMessage>(); }
    int User(std::string_view name, int def = -99) const {
        int value = def;
        CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, name, value, def);
        return value;
    }
    // The set on show is kept under the local machine root, not with the user's switches. -99
    // means that it was never written.
    int ShownSet() const {
        int value = -99;
        CLocalMachineRegistryObject().ReadInt(CConsoleSettingsWnd::kMonitorSettingsKey,
                                              CConsoleSettingsWnd::kSpeakerSetValue, value, -99);
        return value;
    }
    // Gives all 24 levels different values, from -40 up to 52 in steps of 4, so a level shown from
    // the wrong place is noticed. Set A gets -40 to -20. Negative levels sit in the unsigned bytes
    // as two's complement, so -40 is stored as 216.
    static SettingsMessage Levels() {
        SettingsMessage record;
        for (int i = 0; i < 24; ++i) record.levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 4 - 40);
        return record;
    }
    QImage Picture() {
        // Lets pending messages run first, so the picture shows the state after the last click.
        test::Pump();
        return test::WidgetOf(page.GetSurface())->grab().toImage();
    }

    // The page on the console link and the monitor-select link (5503); its utility dialogs
    // answer what a test sets, and the exits it asks for are kept.
    CConsoleSettingsWnd::Collaborators Collaborators() {
        CConsoleSettingsWnd::Collaborators collaborators{sink, monitor};
        // The lambdas read the fixture's members when a button is pressed, not when the page is
        // built, so a test can change services or restart between two presses.
        collaborators.services = [this](CWnd*) { return services; };
        collaborators.automation = [this](CWnd*) { return restart; };
        collaborators.talkback = [this](CWnd*) { ++talkbackRuns; };
        collaborators.exit = [this](int mode) { exits.push_back(mode); };
        return collaborators;
    }

    CWnd main;
    test::CMemoryPageSink monitor;
    // The first number asks for a restart, the second is the value that goes out with event 43.
    CConsoleSettingsWnd::ServicesResult services{0, 1};
    int restart = 0;
    int talkbackRuns = 0;
    std::vector<int> exits;
    // Has to stay the last member. Its initialiser calls Collaborators(), which uses monitor, so
    // that must already be constructed. Being last, it is also destroyed first, while main and the
    // links still exist.
    Page page{Collaborators()};
};

// The speaker sets' labels stand inside the left section: between the section's right edge and
// the next section only the page's background shows.
TEST_F(ConsoleSettingsPageTest, TheSpeakerSetLabelsStayInsideTheirSection) {
    Open();
    const QImage picture = Picture();
    // The reference pixel comes from the same narrow gap, higher up beside no speaker set label,
    // so the test does not depend on a fixed background colour.
    const QColor background = picture.pixelColor(208, 30);
    for (int y = 205; y < 305; ++y)
        for (int x = 207; x < 210; ++x) EXPECT_EQ(picture.pixelColor(x, y), background) << x << "," << y;
}

TEST_F(ConsoleSettingsPageTest, ARecordFromTheEngineShowsWithoutSwitchingTheSetOrSendingItBack) {
    Open();
    ASSERT_EQ(page.GetRecord()->selectors[4], 1) << "the default record: power-up As Was";
    EXPECT_EQ(page.GetRecord()->selectors[5], 1);
    // Written after the page has opened, so the 2 can appear in the page's switches only if the
    // arriving record makes it read the registry again.
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, CConsoleSettingsWnd::kTalkbackValue, 2);
    page.SetSettingsRecord(Levels());

    EXPECT_EQ(page.GetSpeakerSet(), 0) << "set A stays on show";
    EXPECT_EQ(ShownSet(), -99) << "LSSelTrim untouched";
    // Set A holds the first six levels, so control k shows k * 4 - 40. The fields show tenths: -40
    // reads "-4.0".
    for (int k = 0; k < 6; ++k) EXPECT_EQ(page.GetTrimSpin(k).Position(), k * 4 - 40);
    EXPECT_EQ(page.FieldText(page.GetTrimField(0)), "-4.0");
    EXPECT_EQ(page.GetSwitches().talkback, 2);
    // Only the registry switches are announced again, in order; D-line is not available.
    for (const int code : {6, 25, 10, 17, 39, 44}) {
        const auto event = NextEvent();
        ASSERT_TRUE(event) << code;
        EXPECT_EQ(event->code, code);
        EXPECT_EQ(event->argument, 0);
    }
    // If the page answered the engine's record with items of its own, the two ends would keep
    // echoing each other.
    EXPECT_TRUE(NothingSent()) << "no item of the record goes back";
    EXPECT_TRUE(monitor.Empty()) << "no speaker set selected";
}

TEST_F(ConsoleSettingsPageTest, ALevelOutsideTheShownSetSwitchesToItsSet) {
    Open();
    page.SetSettingsRecord(Levels());
    // Takes away the switch announcements that the record caused, so that the items read further
    // down are those of the set change.
    while (NextEvent()) {
        if (NothingSent()) break;
    }
    // Index 8 is 6 * 1 + 2: set B, third control. The cast turns -17 into the byte 239, which the
    // page must read back as negative.
    page.SetLevel(8, static_cast<std::uint8_t>(-17));
    EXPECT_EQ(page.GetSpeakerSet(), 1);
    EXPECT_EQ(page.GetTrimSpin(2).Position(), -17) << "the R trim of set B";
    EXPECT_EQ(page.FieldText(page.GetTrimField(2)), "-1.7");
    EXPECT_EQ(ShownSet(), 1);
    // The switch goes out on the monitor-select link as well as into the registry, here with set
    // index 1.
    const auto selected = test::NextSent<MonitorSelectMessage>(monitor);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->entry, 1);
    // Loading the set reports its six controls.
    for (int k = 0; k < 6; ++k) {
        const auto item = NextItem();
        ASSERT_TRUE(item) << k;
        // Loading set B reports its whole block, indexes 6 to 11, in order.
        EXPECT_EQ(item->kind, SettingsItemMessage::Level);
        EXPECT_EQ(item->index, 6 + k);
    }
    // A level of the shown set only shows.
    page.SetLevel(6, 33);
    EXPECT_EQ(page.GetTrimSpin(0).Position(), 33);
    EXPECT_TRUE(NothingSent());
}

TEST_F(ConsoleSettingsPageTest, TrimsOfEachSpeakerSetAndTheStereoSets) {
    Open();
    Click({Area::SpeakerSet, 2});  // M1
    ASSERT_EQ(page.GetSpeakerSet(), 2);
    // M1 owns indexes 12 to 17. As a stereo set it uses only controls 0 and 2, so items 12 and 14
    // go out and the other four controls are disabled.
    for (const int k : {0, 2}) {
        const auto item = NextItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->index, 12 + k) << "only L and R of a stereo set report";
    }
    EXPECT_TRUE(NothingSent());
    for (const int k : {1, 3, 4, 5}) EXPECT_FALSE(page.GetTrimSpin(k).IsWindowEnabled()) << k;
    EXPECT_TRUE(page.GetTrimSpin(0).IsWindowEnabled());
    Step(page.GetTrimSpin(0), 5);
    auto item = NextItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->index, 12);
    EXPECT_EQ(item->value, 5);
    // Index 13 is 12 + 1. The control is disabled, but Step notifies the page directly, which
    // shows that the rule against sending lies in the page and not just in the control's state.
    Step(page.GetTrimSpin(1), -3);  // the C control of M1: stored, never sent
    EXPECT_EQ(static_cast<std::int8_t>(page.GetRecord()->levels[13]), -3);
    EXPECT_TRUE(NothingSent());
    // Back to A: all six enabled and reported; negative trims go sign-extended.
    Click({Area::SpeakerSet, 0});
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(NextItem());
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(page.GetTrimSpin(k).IsWindowEnabled()) << k;
    // The byte for -100 is 156; the item has to carry -100, so the level must be widened with its
    // sign.
    Step(page.GetTrimSpin(5), -100);
    item = NextItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->index, 5);
    EXPECT_EQ(item->value, -100);
    EXPECT_EQ(page.FieldText(page.GetTrimField(5)), "-10.0");
    Click({Area::SpeakerSet, 0});  // already shown: nothing
    EXPECT_TRUE(NothingSent());
    // Only the two real changes are expected, in the order in which they were clicked.
    for (const int set : {2, 0}) {
        const auto selected = test::NextSent<MonitorSelectMessage>(monitor);
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->entry, set) << "each switch announced on 5503";
    }
}

TEST_F(ConsoleSettingsPageTest, ItemsAndIndexesOutsideTheRecordAreRefused) {
    Open();
    // A copy, because GetRecord points at the page's live record, and comparing that with itself
    // would prove nothing.
    const SettingsMessage before = *page.GetRecord();
    // The indexes lie just past the end or below zero. Levels, for instance, number 24, so 24 is
    // the first one refused; without the check these calls would write outside the record.
    page.SetBitFlag(23, true);
    page.SetBitFlag(-1, true);
    page.SetLevel(24, 9);
    page.SetLevel(-1, 9);
    page.SetSwitch(8, 0xFF);
    page.SetSwitch(-3, 0xFF);
    page.SetSelector(8, 1);
    // Areas the page keeps as received.
    for (const Area area : {Area{Area::Flag, 8}, Area{Area::Flag, 9}, Area{Area::Flag, 18}, Area{Area::Flag, 22},
                            Area{Area::Selector, 3}, Area{Area::Selector, 5}, Area{Area::MonitorCell, 48},
                            Area{Area::PowerUp, 4}, Area{Area::CalSection, 8}, Area{Area::CalEntry, -1}})
        page.OnArea(area, false);
    EXPECT_EQ(*page.GetRecord(), before);
    EXPECT_TRUE(NothingSent());
    // A speaker set outside 0-3 shows set 0, lights no set area, and its trims edit set 0.
    page.SetMonitorSelection(7);
    for (int s = 0; s < 4; ++s) EXPECT_FALSE(page.IsLit({Area::SpeakerSet, s}));
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(NextItem()) << "set 0's controls report";
    Step(page.GetTrimSpin(0), 2);
    const auto item = NextItem();
    ASSERT_TRUE(item);
    // Index 0 shows that the edit is based on the set on show; taken from the requested set 7 it
    // would have been 42.
    EXPECT_EQ(item->index, 0);
    EXPECT_EQ(page.GetRecord()->levels[0], 2);
}

TEST_F(ConsoleSettingsPageTest, RecordAreasChangeTheRecordSendTheirItemAndLight) {
    Open();
    // Cells count six to a row, so 6 * 3 + 4 is the fourth row's fifth speaker. The item names the
    // row, 3, and the speaker becomes bit 4, 0x10.
    Click({Area::MonitorCell, 6 * 3 + 4});  // 8T4 to LS
    auto item = NextItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, SettingsItemMessage::Switch);
    EXPECT_EQ(item->index, 3);
    EXPECT_EQ(item->value, 0x10);
    Click({Area::MonitorCell, 6 * 3 + 0});
    item = NextItem();
    ASSERT_TRUE(item);
    // Speaker 0 adds bit 0 to the 0x10 already set. The engine gets the full row each time, so it
    // need not know which single cell was clicked.
    EXPECT_EQ(item->value, 0x11) << "the row's whole byte";
    const QImage lit = Picture();
    const CRect cell = Surface::Find({Area::MonitorCell, 18})->highlight;
    EXPECT_EQ(lit.pixelColor(cell.left + 5, cell.top + 5), QColor(60, 220, 70)) << "the lit cell's highlight";
    // Cell 19 is the neighbour of lit cell 18 and has not been clicked, so its highlight must not
    // show.
    const CRect dark = Surface::Find({Area::MonitorCell, 19})->highlight;
    EXPECT_NE(lit.pixelColor(dark.left + 5, dark.top + 5), QColor(60, 220, 70));

    struct Case {
        Area area;
        SettingsItemMessage::Kind kind;
        int index, value;
    };
    // The cases run on one page, each on what the one before left: flag 1 goes on and then off
    // again. The four power-up areas share selector 4, so area 3 sends index 4 with value 3.
    const Case cases[] = {
        {{Area::Flag, 1}, SettingsItemMessage::Flag, 1, 1},
        {{Area::Flag, 1}, SettingsItemMessage::Flag, 1, 0},
        {{Area::Flag, 15}, SettingsItemMessage::Flag, 15, 1},
        {{Area::Selector, 0}, SettingsItemMessage::Selector, 0, 1},
        {{Area::Selector, 7}, SettingsItemMessage::Selector, 7, 1},
        {{Area::PowerUp, 3}, SettingsItemMessage::Selector, 4, 3},
        {{Area::Flag, 17}, SettingsItemMessage::Flag, 17, 1},
    };
    for (const Case& c : cases) {
        Click(c.area);
        item = NextItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kind, c.kind);
        EXPECT_EQ(item->index, c.index);
        EXPECT_EQ(item->value, c.value);
    }
    // Power-up modes exclude each other: choosing 3 puts out mode 1, the default.
    EXPECT_TRUE(page.IsLit({Area::PowerUp, 3}));
    EXPECT_FALSE(page.IsLit({Area::PowerUp, 1}));
    Click({Area::PowerUp, 3});  // the mode already
    EXPECT_TRUE(NothingSent());
    // Items from the engine change what lights, and send nothing.
    page.SetBitFlag(1, true);
    page.SetSelector(4, 2);
    EXPECT_TRUE(page.IsLit({Area::Flag, 1}));
    EXPECT_TRUE(page.IsLit({Area::PowerUp, 2}));
    EXPECT_TRUE(NothingSent());
}

TEST_F(ConsoleSettingsPageTest, CalibrationSectionsPagesEntriesAndTheirValues) {
    // Written before Open. 24 strips in pages of eight give the three pages checked below.
    CLocalMachineRegistryObject().WriteInt(ConsoleConfigKey, "NumberOfChannelStrips", 24);
    Open();
    MonitorTableMessage table;
    // 100 stands for 0.00, so only the two entries changed below have an offset.
    for (auto& section : table.rows) section.fill(100);
    table.rows[0][13] = 120;  // CH 14: +1.00
    // Ten steps below 100, shown as -0.50 once "MIX" is selected.
    table.rows[3][0] = 90;
    page.SetMonitorRecord(table);
    EXPECT_EQ(page.GetCalPages(), 3);
    // Page 0 of the channel section takes the first of the channel label pictures.
    EXPECT_EQ(Surface::EntryLabelPicture(0, 0), res::IDB_SETTINGS_CAL_CHANNELS[0]);

    // "CH" again: 9 to 16, 17 to 24, 1 to 8; the labels above the entries follow the page.
    const QRect labels(Surface::kEntryLabelsAt.x, Surface::kEntryLabelsAt.y, 179, 10);
    const QImage firstPage = Picture().copy(labels);
    Click({Area::CalSection, 0});
    EXPECT_EQ(page.GetCalPage(), 1);
    EXPECT_NE(Picture().copy(labels), firstPage) << "the labels of 9 to 16";
    // On page 1 entry 5 is index 8 + 5 = 13, the channel set to 120 above.
    Click({Area::CalEntry, 5});
    EXPECT_EQ(page.FieldText(page.GetCalibrationField()), "+1.00");
    // From page 1 the two clicks go to page 2 and round to page 0.
    Click({Area::CalSection, 0});
    Click({Area::CalSection, 0});
    EXPECT_EQ(page.GetCalPage(), 0);
    Click({Area::CalSection, 0});
    Click({Area::CalSection, 1});
    // Page and entry survive a change to a section that is long enough for them; only a section
    // too short for them, such as "MIX", resets both.
    EXPECT_EQ(page.GetCalPage(), 1) << "MON keeps the page";
    EXPECT_EQ(page.GetCalEntry(), 5);
    // "MIX": only L and R; entry 5 becomes entry 0.
    const QImage channelLabels = Picture().copy(labels);
    Click({Area::CalSection, 3});
    EXPECT_NE(Picture().copy(labels), channelLabels) << "the labels of MIX";
    EXPECT_EQ(page.GetCalPage(), 0);
    EXPECT_EQ(page.GetCalEntry(), 0);
    EXPECT_EQ(page.FieldText(page.GetCalibrationField()), "-0.50");
    // "MIX" has entries 0 and 1 only, so the click on entry 2 must not move the selection.
    Click({Area::CalEntry, 2});
    EXPECT_EQ(page.GetCalEntry(), 0) << "beyond the section's count";
    const QImage picture = Picture();
    const CRect section = Surface::Find({Area::CalSection, 3})->hit;
    EXPECT_EQ(picture.pixelColor(section.left + 3, section.top + 3), QColor(200, 5, 24));
    const CRect entry = Surface::Find({Area::CalEntry, 0})->hit;
    EXPECT_EQ(picture.pixelColor(entry.left + 3, entry.top + 3), QColor(82, 138, 181));
    EXPECT_TRUE(NothingSent()) << "selecting sends nothing";

    // The value control: -0.05 stores and sends 99 from 100.
    Click({Area::CalSection, 4});
    Step(page.GetCalibrationSpin(), -1);
    auto sent = Next<MonitorTableItemMessage>();
    ASSERT_TRUE(sent);
    // The item carries row, entry and the new value. Entry 0 is still selected from "MIX", and its
    // value was 100, so one step down gives 99.
    EXPECT_EQ(sent->row, 4);
    EXPECT_EQ(sent->index, 0);
    EXPECT_EQ(sent->value, 99);
    // A right click on an entry at 0.00 sends nothing; on +1.00 it sends 100.
    Click({Area::CalEntry, 1}, true);
    EXPECT_TRUE(NothingSent());
    // The first click only comes back to the channel section, on page 0; the second, on the
    // section already shown, turns to page 1.
    Click({Area::CalSection, 0});
    Click({Area::CalSection, 0});
    EXPECT_EQ(page.GetCalPage(), 1);
    // The right click selects the entry and resets it in one go: index 13 goes from 120 to 100.
    // Entry 1 above was at 100 already, so there was no change to send.
    Click({Area::CalEntry, 5}, true);
    sent = Next<MonitorTableItemMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->row, 0);
    EXPECT_EQ(sent->index, 13);
    EXPECT_EQ(sent->value, 100);
    EXPECT_EQ(page.FieldText(page.GetCalibrationField()), "0.00");
    Click({Area::CalSection, 0}, true);  // a right click on a section does nothing
    EXPECT_EQ(page.GetCalPage(), 1);
}

TEST_F(ConsoleSettingsPageTest, EightTrackGroupsRules) {
    Open();
    EXPECT_FALSE(page.IsGroupsTitleShown());
    EXPECT_TRUE(page.IsCoverShown(0));
    EXPECT_TRUE(page.IsCoverShown(1));
    // Without a DAW mode the button does nothing at all, not even show a notice. The later steps
    // add one condition at a time, so each refusal has a single cause.
    Click({Area::GroupsEnable, 0});
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(NothingSent()) << "no automation: nothing";

    page.SetDawMode(1);
    EXPECT_TRUE(page.IsGroupsTitleShown());
    EXPECT_FALSE(page.IsCoverShown(0));
    // The DAW mode alone is not enough: while option 16 is set the click shows a notice and sends
    // nothing.
    page.SetOption16(1);
    Click({Area::GroupsEnable, 0});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back().text, CConsoleSettingsWnd::kDawModeText);
    page.SetOption16(0);
    // Option 16 is cleared first, so this second box can come only from the locked mode.
    page.SetLockedMode(true);
    Click({Area::GroupsEnable, 0});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes.back().caption, CConsoleSettingsWnd::kMixLoadedCaption);
    EXPECT_TRUE(NothingSent());
    page.SetLockedMode(false);

    Click({Area::GroupsEnable, 0});
    auto event = NextEvent();
    ASSERT_TRUE(event);
    // Event 40 carries the groups state in four bytes, and the argument gives their number. The
    // first byte is enable and the second suspend, so switching on sends 1, 0, 0, 0.
    EXPECT_EQ(event->code, 40);
    EXPECT_EQ(event->argument, 4);
    EXPECT_EQ(std::vector<int>(event->data.begin(), event->data.begin() + 4), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_FALSE(page.IsCoverShown(1));
    Click({Area::GroupsSuspend, 0});
    event = NextEvent();
    ASSERT_TRUE(event);
    // Suspend goes out together with enable, as the event holds the full state and not just what
    // changed.
    EXPECT_EQ(std::vector<int>(event->data.begin(), event->data.begin() + 4), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(User(CConsoleSettingsWnd::kGroupsSuspendValue), 1);

    // Leaving: Cancel changes nothing; "8T Audio (Current)" with the tick sends 0, 0, 3, 1.
    answer = IDCUSTOM1 + 2;
    Click({Area::GroupsEnable, 0});
    EXPECT_EQ(boxes.back().caption, CConsoleSettingsWnd::kGroupsCaption);
    EXPECT_EQ(boxes.back().checkBoxText, CConsoleSettingsWnd::kGroupsCheckText);
    // The answers follow the order of these buttons from IDCUSTOM1 up, so IDCUSTOM1 + 2 is
    // "Cancel".
    EXPECT_EQ(boxes.back().buttonTexts, (std::vector<std::string>{"Groups/Gangs", "8T Audio (Current)", "Cancel"}));
    EXPECT_TRUE(NothingSent());
    EXPECT_TRUE(page.IsLit({Area::GroupsEnable, 0}));
    // The tick comes back as a flag in the same number as the button, so the page has to separate
    // the two. The button is the second, "8T Audio (Current)".
    answer = (IDCUSTOM1 + 1) | MB_TICKBOX_CHECKED;
    Click({Area::GroupsEnable, 0});
    event = NextEvent();
    ASSERT_TRUE(event);
    // Suspend was on before, so its 0 shows that leaving the groups clears it along with enable.
    EXPECT_EQ(std::vector<int>(event->data.begin(), event->data.begin() + 4), (std::vector<int>{0, 0, 3, 1}));
    EXPECT_EQ(User(CConsoleSettingsWnd::kGroupsEnableValue), 0);
    EXPECT_TRUE(page.IsCoverShown(1));
    // Suspend while off: stays off, nothing sent. The engine's 0, 1 stores suspend 0.
    Click({Area::GroupsSuspend, 0});
    EXPECT_TRUE(NothingSent());
    // Enable 0 with suspend 1 is a state the page does not keep: suspend has no meaning without
    // the groups, so it is stored as 0.
    const std::uint8_t groups[] = {0, 1};
    page.Set8TGroups(groups);
    EXPECT_EQ(page.GetSwitches().groupsSuspend, 0);
    EXPECT_EQ(User(CConsoleSettingsWnd::kGroupsSuspendValue), 0);
}

TEST_F(ConsoleSettingsPageTest, RegistrySwitchesWriteThenAnnounce) {
    Open();
    struct Case {
        Area area;
        std::string_view value;
        int stored, code;
    };
    // Auto and latch share one registry value, so latch replaces the 1 of auto with 2, and a
    // second click on latch gives 0. The function buttons choose instead of toggling: Q290 clicked
    // twice stays at 1, yet is written and announced both times.
    const Case cases[] = {
        {{Area::AutoTalkback, 0}, CConsoleSettingsWnd::kTalkbackValue, 1, 6},
        {{Area::LatchTalkback, 0}, CConsoleSettingsWnd::kTalkbackValue, 2, 6},
        {{Area::LatchTalkback, 0}, CConsoleSettingsWnd::kTalkbackValue, 0, 6},
        {{Area::TalkbackOutput, 0}, CConsoleSettingsWnd::kTalkbackOutputValue, 1, 17},
        {{Area::LockMonitor, 0}, CConsoleSettingsWnd::kLockMonitorValue, 1, 10},
        {{Area::FncQ290, 0}, CConsoleSettingsWnd::kFncValue, 1, 25},
        {{Area::FncQ290, 0}, CConsoleSettingsWnd::kFncValue, 1, 25},
        {{Area::FncBravik, 0}, CConsoleSettingsWnd::kFncValue, 0, 25},
    };
    for (const Case& c : cases) {
        Click(c.area);
        EXPECT_EQ(User(c.value), c.stored) << c.value;
        const auto event = NextEvent();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->code, c.code);
    }
    // D-line: ignored while unavailable; the engine's "unavailable" writes 0 and answers.
    Click({Area::DLine, 0});
    EXPECT_TRUE(NothingSent());
    // The engine has to report D-line as available before a click on it counts.
    page.SetDLine(true);
    Click({Area::DLine, 0});
    EXPECT_EQ(User(CConsoleSettingsWnd::kDLineValue), 1);
    ASSERT_TRUE(NextEvent());
    EXPECT_TRUE(page.IsLit({Area::DLine, 0}));
    page.SetDLine(false);
    // Losing availability also clears the stored choice, so D-line does not come back on by itself
    // when it is available again.
    EXPECT_EQ(User(CConsoleSettingsWnd::kDLineValue), 0);
    const auto event = NextEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 14);
    EXPECT_FALSE(page.IsLit({Area::DLine, 0}));
    // The delay control writes its position.
    Step(page.GetDelaySpin(), 7);
    // The stored value is the position itself, 7; the field shows it in tenths.
    EXPECT_EQ(User(CConsoleSettingsWnd::kDelayValue), 7);
    EXPECT_EQ(page.FieldText(page.GetDelayField()), "0.7");
}

TEST_F(ConsoleSettingsPageTest, ConsoleTypesRewriteTheDawPortMap) {
    Open();
    CLocalMachineRegistryObject machine;
    // Each call makes a new HuiMidiSettings, so the values come from the registry as it is now and
    // not from a map read before the click.
    const auto port = [&](int row) { return HuiMidiSettings().GetMidiChannel(row); };
    const auto bucket = [&](int row) { return HuiMidiSettings().GetStoredBucket(row); };
    // The first fader moves nothing while the console is a Korvane.
    Step(page.GetFirstFaderSpin(), 3);
    EXPECT_EQ(User(CConsoleSettingsWnd::kFirstFaderValue), -99);

    Click({Area::ConsoleBlack, 0});
    EXPECT_EQ(User(CConsoleSettingsWnd::kConsoleTypeValue), 1);
    EXPECT_EQ(boxes.back().text, CConsoleSettingsWnd::kBlackText);
    EXPECT_EQ(port(0), 0);
    EXPECT_EQ(port(1), 1);
    // Buckets count blocks of eight faders from 0, so first fader 9 gives (9 - 1) / 8 = 1, and the
    // second port takes the next bucket. The rows after them are cleared, and so is the MTC port.
    EXPECT_EQ(bucket(0), 1) << "fader 9";
    EXPECT_EQ(bucket(1), 2);
    EXPECT_EQ(port(2), -1);
    EXPECT_EQ(HuiMidiSettings().GetMtcChannel(), -1);
    // Fader control at 12 stores 9; at 49 stores 49, buckets 6 and 7.
    Step(page.GetFirstFaderSpin(), 12 - page.GetFirstFaderSpin().Position());
    EXPECT_EQ(User(CConsoleSettingsWnd::kFirstFaderValue), 9);
    Step(page.GetFirstFaderSpin(), 49 - page.GetFirstFaderSpin().Position());
    EXPECT_EQ(User(CConsoleSettingsWnd::kFirstFaderValue), 49);
    // (49 - 1) / 8 is 6, so the two ports take buckets 6 and 7, the last two below the master's 8.
    EXPECT_EQ(bucket(0), 6);
    EXPECT_EQ(bucket(1), 7);
    EXPECT_EQ(page.GetFirstFaderSpin().Position(), 49);

    // "Korvane" again and again: the master on port 1, the notice each time.
    const std::size_t shown = boxes.size();
    // The second click finds the console type already set, yet must rewrite the map and show the
    // notice again, hence two more boxes.
    Click({Area::ConsoleKorvane, 0});
    Click({Area::ConsoleKorvane, 0});
    EXPECT_EQ(boxes.size(), shown + 2);
    EXPECT_EQ(boxes.back().text, CConsoleSettingsWnd::kKorvaneText);
    EXPECT_EQ(port(0), 0);
    // Only row 1 remains, on the master bucket 8; the second row left from the black console must
    // be cleared, port and bucket alike.
    EXPECT_EQ(bucket(0), 8);
    EXPECT_EQ(port(1), -1);
    EXPECT_EQ(bucket(1), -1);
    EXPECT_TRUE(NothingSent()) << "no event: a restart applies it";
}

TEST_F(ConsoleSettingsPageTest, UtilityButtonsRunTheirDialogsAndTellTheEngine) {
    Open();
    const auto press = [&](UINT id) {
        // Sends what a pressed bitmap button sends to its parent, with the button object itself in
        // LPARAM.
        page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(page.GetButton(id)));
    };
    press(Page::ServicesButton);
    auto event = NextEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 43);
    EXPECT_EQ(event->argument, 4);
    EXPECT_EQ(event->value(), 1);
    // The dialog now asks for a restart. Event 43 still goes out first, then the question is
    // shown, and the Yes set below leads to the exit with mode 1.
    services = {1, 0};
    answer = IDYES;
    press(Page::ServicesButton);
    ASSERT_TRUE(NextEvent());
    EXPECT_EQ(boxes.back().caption, CConsoleSettingsWnd::kRestartQuestionCaption);
    EXPECT_EQ(exits, std::vector<int>{1});

    press(Page::TalkbackButton);
    event = NextEvent();
    ASSERT_TRUE(event);
    // Event 39 follows the talkback dialog, whose single run is counted beside it.
    EXPECT_EQ(event->code, 39);
    EXPECT_EQ(talkbackRuns, 1);
    press(Page::AutomationButton);
    event = NextEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 44);
    restart = 1;
    press(Page::AutomationButton);
    // The list keeps the exit from the services dialog, so the automation restart adds the second
    // 1.
    EXPECT_EQ(exits, (std::vector<int>{1, 1}));
    EXPECT_TRUE(NothingSent()) << "a restart instead of event 44";
}

}  // namespace
