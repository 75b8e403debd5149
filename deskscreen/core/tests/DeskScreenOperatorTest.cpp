// DeskScreen as the operator meets it: the main dialog with every real page, in the test, on the
// real DeskEngine program and the simulated console, driven by mouse clicks that Qt delivers
// to whatever window lies under the pointer. Each page button opens its page; every control
// the page shows is the window a click at its centre reaches; the switches the operator clicks
// change; the 2-track page lies over the settings page, the preamplifier's OFF covers over
// their displays, and the timecode window is away while the recall page shows. The converter
// configurator, Console Services and the diagnostics dialog are opened from their buttons, looked
// at the same way and clicked where a click shows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/names/FolderNames.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/ScreenPageSet.h"
#include "deskscreen/core/tests/ScreenProgramTest.h"
#include "deskscreen/pages/filing/LSFilingWindow.h"
#include "deskscreen/pages/modules/LS2TMixerWindow.h"
#include "deskscreen/pages/modules/LSDAWWindow.h"
#include "deskscreen/pages/modules/LSEQ4BandWindow.h"
#include "deskscreen/pages/modules/LSKorDynModule.h"
#include "deskscreen/pages/modules/LSKorEqModule.h"
#include "deskscreen/pages/modules/LSKorExtMonModule.h"
#include "deskscreen/pages/modules/LSORDWindow.h"
#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/pages/modules/LSSelRoutingWindow.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/pages/settings/ConsoleSettings.h"
#include "deskscreen/pages/settings/FW_Configurator.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"
#include "deskscreen/pages/settings/LSDiagnosticDlg.h"
#include "deskscreen/pages/settings/LSConsoleSettingsWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/ClientDC.h"
#include "framework/drawing/Font.h"
#include "framework/windows/MonitorFit.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WindowData.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;

// The monitor on link 2; channels 1-8 with EQ and dynamics panels on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
panel id=0 type=2
panel id=0 type=3
)";

// The page buttons, the page each opens and the page's window.
struct PageButton {
    int id;
    int page;
    UINT window;
    const char* name;
};
constexpr PageButton kPageButtons[] = {
    {1025, 1, 2035, "EQ"},   {1026, 2, 2038, "DYN"},    {3176, 13, 3178, "PRE"},   {3129, 12, 3444, "ORD"},
    {1027, 4, 1161, "2-TRK"}, {1028, 3, 1116, "DAW"},   {1029, 5, 1043, "SETUP"},  {1030, 6, 1024, "FILING"},
    {1031, 7, 1154, "ROUTE"},
};

// A window's rectangle in the top-level widget's co-ordinates, as much of it as its parents show.
QRect VisibleRect(QWidget* top, QWidget* w) {
    QRect shown(w->mapTo(top, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget())
        shown &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return shown & top->rect();
}

detail::WindowData* DataOf(QWidget* w) {
    auto* host = dynamic_cast<detail::WndHostBase*>(w);
    return host != nullptr ? detail::WindowRegistry::Find(host->hwnd) : nullptr;
}

// The controls of a page that take clicks (buttons, statics with SS_NOTIFY) which a click at
// their centre does not reach, each named with its id and what the click reached instead.
std::vector<std::string> Unreachable(QWidget* top, QWidget* page) {
    std::vector<std::string> misses;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        detail::WindowData* wd = DataOf(w);
        if (wd == nullptr || !w->isVisibleTo(top) || !w->isEnabled()) continue;
        const QString cls = QString::fromStdString(wd->className);
        const bool button = cls.compare(WC_BUTTON, Qt::CaseInsensitive) == 0 && (wd->style & BS_TYPEMASK) != BS_GROUPBOX;
        const bool notifying = cls.compare(WC_STATIC, Qt::CaseInsensitive) == 0 && (wd->style & SS_NOTIFY);
        if (!button && !notifying) continue;
        const QRect shown = VisibleRect(top, w);
        if (shown.isEmpty()) continue;
        QWidget* hit = top->childAt(shown.center());
        if (hit == w || (hit != nullptr && w->isAncestorOf(hit))) continue;
        const detail::WindowData* got = hit != nullptr ? DataOf(hit) : nullptr;
        misses.push_back("control " + std::to_string(wd->id) + " at " + std::to_string(shown.center().x()) + "," +
                         std::to_string(shown.center().y()) + " reached " +
                         (got != nullptr ? "control " + std::to_string(got->id) : std::string("nothing")));
    }
    return misses;
}

// What a click on a control does where that is not "the control takes it": the page's design
// makes the control a disabled button whose click goes on to the page, or makes it inert, so
// that a click changes nothing. A control not listed takes its click when it is enabled and is
// inert when it is disabled.
enum class ClickRole { Takes, PassesToPage, Inert };
struct DesignedRole {
    UINT page;
    UINT first, last;
    ClickRole role;
    const char* what;
};
constexpr DesignedRole kDesignedRoles[] = {
    {3178, 3323, 3338, ClickRole::PassesToPage,
     "the PRE page's rack row: disabled buttons showing the rack's presence, a click shows the rack's pair"},
};

const DesignedRole* DesignedRoleOf(UINT page, UINT id) {
    for (const DesignedRole& r : kDesignedRoles)
        if (r.page == page && id >= r.first && id <= r.last) return &r;
    return nullptr;
}

// The buttons of a page the operator can click (push buttons, tick boxes, radios, the bitmap
// buttons and the statics that take clicks), enabled or not, by handle: several may share one id.
std::vector<HWND> Clickable(QWidget* top, QWidget* page) {
    std::vector<HWND> buttons;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        detail::WindowData* wd = DataOf(w);
        if (wd == nullptr || !w->isVisibleTo(top) || wd->parent != DataOf(page)->hwnd) continue;
        const bool button = QString::fromStdString(wd->className).compare(WC_BUTTON, Qt::CaseInsensitive) == 0 &&
                            (wd->style & BS_TYPEMASK) != BS_GROUPBOX;
        const bool bitmapButton = dynamic_cast<CStaticBitmapButton*>(wd->wnd) != nullptr ||
                                  dynamic_cast<CBMButton*>(wd->wnd) != nullptr;
        const bool notifying = QString::fromStdString(wd->className).compare(WC_STATIC, Qt::CaseInsensitive) == 0 &&
                               (wd->style & SS_NOTIFY);
        if ((button || bitmapButton || notifying) && !VisibleRect(top, w).isEmpty()) buttons.push_back(wd->hwnd);
    }
    return buttons;
}

// Texts whose static keeps the place and font the page's design gives it although the installed
// fonts need more room there.
struct KnownOverflow {
    const char* text;
    const char* reason;
};
constexpr KnownOverflow kKnownOverflows[] = {
    {"Ch1", "the ORD page's path-1 name: (41,80)-(103,92), 12 pixels for Tahoma 12"},
    {"Mn1", "the ORD page's path-2 name: (41,136)-(103,148), 12 pixels for Tahoma 12"},
    {"POST", "the 2-track page's label: (599,5)-(634,23)"},
    {"Copied: Ch 1", "the EQ and DYN pages' copy source: (513,114)-(582,129) in Tahoma 12"},
};

bool Known(const std::string& text) {
    for (const KnownOverflow& k : kKnownOverflows)
        if (text == k.text) return true;
    return false;
}

// A tick box or radio button whose box and one-line text, or a group box whose title, are wider
// than the control, named with its id and text; empty when it fits (or is no such control).
std::string TickBoxOverflow(QWidget* w, const detail::WindowData& wd) {
    const DWORD type = wd.style & BS_TYPEMASK;
    if (auto* group = qobject_cast<QGroupBox*>(w); group != nullptr && type == BS_GROUPBOX) {
        // The title with the frame's corners on both sides.
        const int needed = group->minimumSizeHint().width();
        if (needed <= group->width()) return {};
        return "group " + std::to_string(wd.id) + " \"" + wd.text + "\" needs " + std::to_string(needed) + ", has " +
               std::to_string(group->width());
    }
    const bool tick = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                      type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!tick || button == nullptr || (wd.style & BS_MULTILINE)) return {};
    const QStyle* style = button->style();
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    const int box = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr,
                                       button) +
                    style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                       nullptr, button);
    const int needed = box + button->fontMetrics().horizontalAdvance(button->text().remove(QLatin1Char('&')));
    if (needed <= button->width()) return {};
    return "box " + std::to_string(wd.id) + " \"" + wd.text + "\" needs " + std::to_string(needed) + ", has " +
           std::to_string(button->width());
}

// The statics and tick boxes of a page whose text the installed fonts draw wider (or, wrapped,
// taller) than the control, each named with its id and text.
std::vector<std::string> Overflowing(QWidget* top, QWidget* page) {
    std::vector<std::string> misses;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        detail::WindowData* wd = DataOf(w);
        if (wd == nullptr || !w->isVisibleTo(top) || wd->text.empty() || Known(wd->text)) continue;
        if (QString::fromStdString(wd->className).compare(WC_BUTTON, Qt::CaseInsensitive) == 0) {
            if (std::string miss = TickBoxOverflow(w, *wd); !miss.empty()) misses.push_back(miss);
            continue;
        }
        if (QString::fromStdString(wd->className).compare(WC_STATIC, Qt::CaseInsensitive) != 0) continue;
        const DWORD type = wd->style & SS_TYPEMASK;
        const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        if (!wraps && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE) continue;
        CWnd* control = CWnd::FromHandle(wd->hwnd);
        CClientDC dc(control);
        CFont* old = dc.SelectObject(
            CFont::FromHandle(wd->font != nullptr ? wd->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT))));
        CRect client;
        control->GetClientRect(&client);
        CRect needed(0, 0, client.Width(), 0);
        const bool oneLine = type == SS_SIMPLE || (wd->style & SS_CENTERIMAGE) != 0;
        dc.DrawText(wd->text, &needed,
                    DT_CALCRECT | DT_EXPANDTABS | (oneLine ? DT_SINGLELINE : 0) | (wraps && !oneLine ? DT_WORDBREAK : 0));
        if (old != nullptr) dc.SelectObject(old);
        if (needed.Width() <= client.Width() && needed.Height() <= client.Height()) continue;
        misses.push_back("static " + std::to_string(wd->id) + " \"" + wd->text + "\" needs " +
                         std::to_string(needed.Width()) + "x" + std::to_string(needed.Height()) + ", has " +
                         std::to_string(client.Width()) + "x" + std::to_string(client.Height()));
    }
    return misses;
}

// A left click at the centre of a control, given to the window under it in its top-level window.
void ClickIn(QWidget* box, CWnd& control) {
    const QPoint at = VisibleRect(box, test::WidgetOf(control)).center();
    QWidget* target = box->childAt(at);
    if (target == nullptr) target = box;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(box, at));
    test::Pump();
}

// A top-level window or box that, with the window manager's frame, reaches past the work area
// of its monitor, named with its rectangles; empty when it lies inside.
std::string OffItsMonitor(const QWidget& w) {
    const QRect framed = detail::MonitorFit::Framed(w);
    const QRect area = detail::MonitorFit::WorkArea(framed);
    if (area.contains(framed)) return {};
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    return "\"" + w.windowTitle().toStdString() + "\" framed at " + text(framed) + " reaches past its monitor's " +
           text(area);
}

// A message box answered with No or Cancel where it has one, else with its default button.
void AnswerNo(QWidget& box) {
    QAbstractButton* chosen = nullptr;
    for (auto* b : box.findChildren<QAbstractButton*>()) {
        const int answer = b->property("answer").toInt();
        if (answer == IDNO || answer == IDCANCEL) chosen = b;
        if (chosen == nullptr) {
            if (auto* push = qobject_cast<QPushButton*>(b); push != nullptr && push->isDefault()) chosen = b;
        }
    }
    if (chosen != nullptr) chosen->click();
}

std::string Listed(const std::vector<std::string>& lines) {
    std::string list;
    for (const std::string& m : lines) list += "\n  " + m;
    return list;
}

class DeskScreenOperatorTest : public test::ScreenProgramTest {
protected:
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartScreen(kDesk, pageSet.Pages()));
        ASSERT_TRUE(ServeUntil([&] { return routing.GetNumberOfChannels() == 8; })) << "the engine's panel list";
        top = test::WidgetOf(dialog);
    }
    // A left click at a point of the main dialog, given to the window under it.
    void ClickAt(QPoint at) {
        QWidget* target = top->childAt(at);
        if (target == nullptr) target = top;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, at));
        test::Pump();
    }
    void Click(CWnd& control) { ClickAt(VisibleRect(top, test::WidgetOf(control)).center()); }
    void ClickPageButton(int id) { Click(*dialog.PageButton(id)); }
    // The page its button opens; null, with the failure said, when it does not open.
    CWnd* OpenPage(const PageButton& b) {
        ClickPageButton(b.id);
        if (!ServeUntil([&] { return dialog.GetCurrentPage() == b.page || dialog.GetCurrentPage() == 10; })) {
            ADD_FAILURE() << b.name << " opens its page";
            return nullptr;
        }
        CWnd* page = dialog.GetDlgItem(b.window);
        if (page == nullptr) ADD_FAILURE() << b.name << " has its window " << b.window;
        return page;
    }
    // With KORVANE_TEST_PICTURES naming a folder, the screen as it is now goes there as name.png,
    // for a person to look at.
    void Picture(const std::string& name) {
        if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
            top->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
    // Whether a click at the point reaches the window (or one inside it).
    bool Reaches(QPoint at, CWnd& window) {
        QWidget* w = test::WidgetOf(window);
        QWidget* hit = top->childAt(at);
        return hit == w || (hit != nullptr && w->isAncestorOf(hit));
    }

    // Every page, with the dialogs the settings and PRE pages open, as the program makes them.
    CScreenPageSet pageSet{*dialog.ConsoleSink(), dialog.MonitorSink(), dialog};
    CLSKorDynModule& dyn = pageSet.DynModule();
    CLS2TMixerWindow& twoTrack = pageSet.TwoTrack();
    CLSSelRoutingWindow& routing = pageSet.Routing();
    CLSRecallWindow& recall = pageSet.Recall();
    CLSQ290Window& preamp = pageSet.Preamp();
    CLSConsoleSettingsWindow& settings = pageSet.Settings();
    CFW_Configurator& configurator = pageSet.Configurator();
    std::optional<CLSDiagnosticDlg> diagnostics;
    QWidget* top = nullptr;
};

TEST_F(DeskScreenOperatorTest, EveryPageButtonOpensItsPageAndEveryControlOnItTakesTheClickAndShowsItsText) {
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const PageButton& b : kPageButtons) {
        CWnd* page = OpenPage(b);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsWindowVisible()) << b.name;
        Picture(std::string("page-") + b.name);
        const std::vector<std::string> misses = Unreachable(top, test::WidgetOf(*page));
        std::string list;
        for (const std::string& m : misses) list += "\n  " + m;
        EXPECT_TRUE(misses.empty()) << b.name << ":" << list;
        std::string overflowing;
        for (const std::string& m : Overflowing(top, test::WidgetOf(*page))) overflowing += "\n  " + m;
        EXPECT_TRUE(overflowing.empty()) << b.name << ", texts that do not fit:" << overflowing;
        // Off again, so that the next button opens its page alone.
        ClickPageButton(b.id);
        test::Pump();
    }
}

// Every button of every page clicked in turn: after each click the page still shows, its
// controls still take their clicks and its texts still fit. A dialog or box a click opens is
// looked at the same way and cancelled. With KORVANE_TEST_PICTURES set, a picture of the screen
// after each click goes there.
TEST_F(DeskScreenOperatorTest, AfterEachButtonOfEveryPageThePageStillTakesItsClicksAndItsTextsFit) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::string opened;
    QTimer closer;
    closer.setInterval(20);
    // The boxes the clicks ask for show, to be looked at and answered no.
    CMessageBox::SetAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return std::nullopt; });
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == top || !w->isVisible()) continue;
            if (const std::string off = OffItsMonitor(*w); !off.empty()) ADD_FAILURE() << off;
            if (DataOf(w) == nullptr && qobject_cast<QDialog*>(w) != nullptr) {
                opened += " box \"" + w->windowTitle().toStdString() + "\"";
                AnswerNo(*w);
                continue;
            }
            detail::WindowData* wd = DataOf(w);
            if (wd == nullptr || wd->wnd == nullptr || wd->wnd == &configurator) continue;
            opened += " \"" + wd->text + "\"";
            const std::string misses = Listed(Unreachable(w, w)) + Listed(Overflowing(w, w));
            if (!misses.empty()) ADD_FAILURE() << "\"" << wd->text << "\":" << misses;
            if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
                w->grab().save(QString::fromStdString(std::string(folder) + "/opened-" + wd->text + ".png"));
            if (auto* box = dynamic_cast<CDialog*>(wd->wnd))
                box->EndDialog(IDCANCEL);
            else
                wd->wnd->ShowWindow(SW_HIDE);
        }
    });
    closer.start();
    for (const PageButton& b : kPageButtons) {
        CWnd* page = OpenPage(b);
        ASSERT_NE(page, nullptr);
        int n = 0;
        for (const HWND button : Clickable(top, test::WidgetOf(*page))) {
            CWnd* control = IsWindow(button) ? CWnd::FromHandle(button) : nullptr;
            if (control == nullptr || !control->IsWindowVisible()) continue;
            const UINT id = static_cast<UINT>(control->GetDlgCtrlID()) & 0xFFFF;
            const std::string name = std::string(b.name) + "-" + std::to_string(++n) + "-" + std::to_string(id);
            const DesignedRole* designed = DesignedRoleOf(b.window, id);
            const ClickRole role = designed != nullptr            ? designed->role
                                   : control->IsWindowEnabled()   ? ClickRole::Takes
                                                                  : ClickRole::Inert;
            if (designed != nullptr) {
                EXPECT_FALSE(control->IsWindowEnabled()) << name << ": " << designed->what << ", so disabled";
            }
            const QImage look = test::WidgetOf(*control)->grab().toImage();
            const int selectedRack = preamp.GetSelectedRack();
            opened.clear();
            Click(*control);
            ServeUntil([] { return true; });
            Picture("page-" + name);
            if (role != ClickRole::Takes) {
                EXPECT_TRUE(test::WidgetOf(*control)->grab().toImage() == look)
                    << name << " takes no click: its picture stays as it was";
            }
            if (role == ClickRole::PassesToPage && b.window == 3178) {
                // The page got the click: the rack's pair shows, and the lamp says only whether
                // the rack is there.
                const int rack = static_cast<int>(id - CLSQ290Window::FirstRackButton);
                EXPECT_EQ(preamp.GetSelectedRack(), rack) << name << " (before " << selectedRack << ")";
                EXPECT_EQ(preamp.GetRackButton(rack).GetState(),
                          preamp.IsPresent(rack) ? CStaticBitmapButton::On : CStaticBitmapButton::Off)
                    << name << ": the lamp follows the rack's presence";
            }
            if (!opened.empty()) std::cout << name << " opened" << opened << "\n";
            if (!page->IsWindowVisible()) {
                // A button that opens another page (ORD): the page comes back with its button.
                EXPECT_NE(dialog.GetCurrentPage(), b.page) << name << " hides its page";
                dialog.ShowPage(b.page, true);
                ASSERT_TRUE(ServeUntil([&] { return page->IsWindowVisible() != FALSE; })) << name;
            }
            EXPECT_EQ(Listed(Unreachable(top, test::WidgetOf(*page))), "") << name << opened;
            EXPECT_EQ(Listed(Overflowing(top, test::WidgetOf(*page))), "") << name << opened;
        }
        ClickPageButton(b.id);
        test::Pump();
    }
    closer.stop();
    EXPECT_EQ(OffItsMonitor(*top), "");
}

TEST_F(DeskScreenOperatorTest, ClickedSwitchesOfThePreamplifierAndDynamicsPagesChange) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickPageButton(3176);
    ASSERT_TRUE(ServeUntil([&] { return preamp.IsPageVisible(); })) << "the PRE page";
    CWnd* check = preamp.GetDlgItem(CLSQ290Window::ProToolsPreCheck);
    ASSERT_NE(check, nullptr);
    const LRESULT before = check->SendMessage(BM_GETCHECK);
    Click(*check);
    EXPECT_NE(check->SendMessage(BM_GETCHECK), before) << "the page toggles its tick box";
    Picture("pre-after-protools-tick");
    // The OFF cover of each strip lies over its gain display.
    for (int s = 0; s < 8; ++s) {
        CWnd* cover = preamp.GetDlgItem(CLSQ290Window::FirstOffCover + static_cast<UINT>(s));
        ASSERT_NE(cover, nullptr);
        if (!cover->IsWindowVisible()) continue;
        EXPECT_TRUE(Reaches(VisibleRect(top, test::WidgetOf(*cover)).center(), *cover)) << "strip " << s;
    }

    ClickPageButton(1026);
    ASSERT_TRUE(ServeUntil([&] { return dyn.IsPageVisible(); })) << "the DYN page";
    // The view button is whole: no knob window lies over its right end.
    const QRect viewButton = VisibleRect(top, test::WidgetOf(*dyn.GetButton(CLSKorDynModule::ViewButton)));
    EXPECT_TRUE(Reaches(viewButton.bottomRight() - QPoint(2, 2), *dyn.GetButton(CLSKorDynModule::ViewButton)));
    EXPECT_TRUE(Reaches(viewButton.topRight() + QPoint(-2, 2), *dyn.GetButton(CLSKorDynModule::ViewButton)));
    const int view = dyn.GetCurrentView();
    Click(*dyn.GetButton(CLSKorDynModule::ViewButton));
    EXPECT_TRUE(ServeUntil([&] { return dyn.GetCurrentView() != view; })) << "the view button brings the other view";
    Picture("dyn-after-view-button");
}

TEST_F(DeskScreenOperatorTest, TheTwoTrackPageLiesOverTheSettingsAndTheRecallPageHidesTheTimecode) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickPageButton(1029);
    ASSERT_TRUE(ServeUntil([&] { return dialog.GetCurrentPage() == 5; })) << "SETUP";
    // Where no page lies (beside the timecode window) the dialog is black.
    const QImage setup = top->grab().toImage();
    EXPECT_EQ(setup.pixelColor(10, 10), QColor(0, 0, 0));
    ClickPageButton(1027);
    ASSERT_TRUE(ServeUntil([&] { return dialog.GetCurrentPage() == 10; })) << "2-TRK over SETUP";
    EXPECT_TRUE(settings.IsPageVisible()) << "the settings page stays";
    EXPECT_TRUE(Reaches(QPoint(320, 292 + 80), twoTrack)) << "the 2-track page is on top";
    Picture("setup-then-2trk");

    ASSERT_TRUE(dialog.TimecodeWindow().IsWindowVisible());
    dialog.ShowPage(9, true);
    EXPECT_FALSE(dialog.TimecodeWindow().IsWindowVisible()) << "hidden on the recall page";
    EXPECT_TRUE(Reaches(QPoint(480, 40), recall)) << "the recall page's title, not the timecode window";
    Picture("recall");
    dialog.ShowPage(1, true);
    EXPECT_TRUE(dialog.TimecodeWindow().IsWindowVisible()) << "back with any other page";
}

TEST_F(DeskScreenOperatorTest, TheConverterConfiguratorOpensFromTheSettingsPageAndItsSectionsFollowTheClicks) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickPageButton(1029);
    ASSERT_TRUE(ServeUntil([&] { return settings.IsPageVisible(); })) << "SETUP";
    Click(*settings.GetButton(CLSConsoleSettingsWindow::ConvertersButton));
    ASSERT_TRUE(ServeUntil([&] { return configurator.IsWindowVisible() != FALSE; })) << "FireWire/MADI opens it";
    QWidget* box = test::WidgetOf(configurator);
    const auto clickIn = [&](UINT id) { ClickIn(box, *configurator.GetDlgItem(id)); };
    const auto overflowing = [&] { return Listed(Overflowing(box, box)); };
    EXPECT_EQ(Listed(Unreachable(box, box)), "");
    EXPECT_EQ(overflowing(), "") << "the channel section";
    if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
        box->grab().save(QString(folder) + "/converter-channels.png");

    // The monitor radio swaps the channel section for the monitor section.
    CWnd* direct = configurator.GetDlgItem(1021);
    CWnd* eightT = configurator.GetDlgItem(1110);
    ASSERT_TRUE(direct != nullptr && eightT != nullptr);
    ASSERT_TRUE(direct->IsWindowVisible());
    clickIn(CFW_Configurator::MonitorRadio);
    EXPECT_FALSE(direct->IsWindowVisible()) << "the channel section goes";
    EXPECT_TRUE(eightT->IsWindowVisible()) << "the monitor section comes";
    EXPECT_EQ(overflowing(), "") << "the monitor section";
    if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
        box->grab().save(QString(folder) + "/converter-monitor.png");
    // Close hides it.
    clickIn(3064);
    EXPECT_TRUE(ServeUntil([&] { return configurator.IsWindowVisible() == FALSE; })) << "Close hides it";
}

TEST_F(DeskScreenOperatorTest, TheDiagnosticsButtonOpensTheReportAndItsButtonsSwapReportAndNotes) {
    const auto notes = platform::SuiteRoot::mapPath(std::string(ProgramFolder) + std::string(BuildNotesFile));
    std::filesystem::create_directories(notes.parent_path());
    std::ofstream(notes, std::ios::binary) << "Korvane 3.5 Build 51\r\n\r\n\t- The diagnostics list the cards\r\n";
    diagnostics.emplace(dialog.ConsoleSink(), &dialog);
    dialog.SetDiagnosticsDialog(&*diagnostics);
    ASSERT_NO_FATAL_FAILURE(Start());
    // The dialog runs modal: it is looked at and clicked from the loop it runs.
    bool looked = false;
    bool notesShown = false, reportBack = false;
    std::string unreachable, overflowing;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (looked || diagnostics->GetSafeHwnd() == nullptr || !diagnostics->IsWindowVisible()) return;
        looked = true;
        QWidget* box = test::WidgetOf(*diagnostics);
        unreachable = Listed(Unreachable(box, box));
        overflowing = Listed(Overflowing(box, box));
        if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0) {
            box->grab().save(QString(folder) + "/diagnostics-report.png");
            // And further down, where the longest names stand: ExtMon Board, AES/Firewire.
            CDiagnosticListBox& list = diagnostics->GetDiagnosticList();
            const std::vector<std::string> rows = list.Rows();
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].rfind("MasterKeys", 0) == 0) list.SetTopIndex(static_cast<int>(i));
            test::Pump();
            box->grab().save(QString(folder) + "/diagnostics-report-extmon.png");
            list.SetTopIndex(0);
        }
        ClickIn(box, diagnostics->GetButton(CLSDiagnosticDlg::RevisionNotes));
        notesShown = diagnostics->IsNotesShown();
        ClickIn(box, diagnostics->GetButton(CLSDiagnosticDlg::PanelDisplay));
        reportBack = !diagnostics->IsNotesShown();
        ClickIn(box, diagnostics->GetButton(CLSDiagnosticDlg::Close));
        if (diagnostics->GetSafeHwnd() != nullptr && diagnostics->IsWindowVisible()) diagnostics->EndDialog(IDCANCEL);
    });
    look.start();
    ClickPageButton(CDeskScreenDlg::kDiagnosticsButton);
    look.stop();
    ASSERT_TRUE(looked) << "the diagnostics button runs the dialog";
    EXPECT_EQ(unreachable, "");
    EXPECT_EQ(overflowing, "");
    EXPECT_TRUE(notesShown) << "the notes button shows the release notes";
    EXPECT_TRUE(reportBack) << "clicked again it brings the report back";
    EXPECT_FALSE(diagnostics->IsWindowVisible()) << "Close ends it";
}

// PRE > USB Serial Options > Auto Install without the driver installer: the box's long text
// wraps to the 640-pixel screen and the box lies on it, title bar and all.
TEST_F(DeskScreenOperatorTest, TheAutoInstallBoxWrapsToTheScreenAndLiesOnIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CMessageBox::SetAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return std::nullopt; });
    ClickPageButton(3176);
    ASSERT_TRUE(ServeUntil([&] { return preamp.IsPageVisible(); })) << "the PRE page";
    bool clicked = false, looked = false, wraps = false;
    int boxTicks = 0;
    std::string off = "not seen";
    int width = 0;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == top) continue;
            detail::WindowData* wd = DataOf(w);
            if (wd != nullptr && wd->text == CFireWireUSBOptions::kCaption && !clicked) {
                clicked = true;
                // From the event loop: the box the click asks for runs a loop of its own, in
                // which this timer must tick again.
                CWnd* button = CWnd::FromHandle(wd->hwnd)->GetDlgItem(CFireWireUSBOptions::AutoInstallButton);
                QTimer::singleShot(0, [w, button] { ClickIn(w, *button); });
                return;
            }
            // Looked at once the box has been painted and framed.
            if (wd == nullptr && w->windowTitle() == QStringLiteral("Install USB Serial Driver") && !looked &&
                ++boxTicks > 5) {
                looked = true;
                off = OffItsMonitor(*w);
                width = detail::MonitorFit::Framed(*w).width();
                auto* label = w->findChild<QLabel*>(QStringLiteral("text"));
                wraps = label != nullptr && label->wordWrap();
                if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
                    top->screen()->grabWindow(0).save(QString(folder) + "/auto-install-box-screen.png");
                if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
                    w->grab().save(QString(folder) + "/auto-install-box.png");
                AnswerNo(*w);
                return;
            }
            if (wd != nullptr && wd->text == CFireWireUSBOptions::kCaption && looked)
                static_cast<CDialog*>(wd->wnd)->EndDialog(IDOK);
        }
    });
    look.start();
    Click(preamp.GetUsbButton());
    look.stop();
    ASSERT_TRUE(clicked) << "USB Serial Options opens its dialog";
    ASSERT_TRUE(looked) << "Auto Install asks with its box";
    EXPECT_EQ(off, "");
    EXPECT_LE(width, 640);
    EXPECT_TRUE(wraps) << "the text wraps";
}

// The settings page's Services button and the PRE page's Pre Setup button open the one dialog.
TEST_F(DeskScreenOperatorTest, TheConsoleServicesDialogOpensFromTheSettingsAndPrePagesAndItsBoxesFollowTheClicks) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Opening {
        const char* page;
        int pageButton;
        CScreenPage& shown;
        CWnd& button;
    };
    const Opening openings[] = {
        {"SETUP", 1029, settings, *settings.GetButton(CLSConsoleSettingsWindow::ServicesButton)},
        {"PRE", 3176, preamp, preamp.GetPreSetupButton()},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.page);
        ClickPageButton(opening.pageButton);
        ASSERT_TRUE(ServeUntil([&] { return opening.shown.IsPageVisible(); }));
        bool looked = false;
        std::string unreachable, overflowing;
        UINT bankingBefore = 0, bankingAfter = 0;
        bool logicChosen = false, proToolsLeft = false;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* box = nullptr;
            detail::WindowData* wd = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                detail::WindowData* d = w->isVisible() ? DataOf(w) : nullptr;
                if (d != nullptr && d->text == CConsoleSettings::kCaption) box = w, wd = d;
            }
            if (looked || wd == nullptr) return;
            looked = true;
            CWnd* services = CWnd::FromHandle(wd->hwnd);
            unreachable = Listed(Unreachable(box, box));
            overflowing = Listed(Overflowing(box, box));
            if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
                box->grab().save(QString(folder) + "/console-services-" + opening.page + ".png");
            CWnd* proTools = services->GetDlgItem(CConsoleSettings::ProTools);
            CWnd* logic = services->GetDlgItem(CConsoleSettings::LogicPro);
            CWnd* banking = services->GetDlgItem(CConsoleSettings::BankingCheck);
            if (proTools != nullptr && logic != nullptr && banking != nullptr) {
                ClickIn(box, *proTools);
                ClickIn(box, *logic);
                logicChosen = services->IsDlgButtonChecked(CConsoleSettings::LogicPro) == BST_CHECKED;
                proToolsLeft = services->IsDlgButtonChecked(CConsoleSettings::ProTools) != BST_CHECKED;
                bankingBefore = services->IsDlgButtonChecked(CConsoleSettings::BankingCheck);
                ClickIn(box, *banking);
                bankingAfter = services->IsDlgButtonChecked(CConsoleSettings::BankingCheck);
            }
            services->SendMessage(WM_COMMAND, IDCANCEL);
        });
        look.start();
        Click(opening.button);
        look.stop();
        ASSERT_TRUE(looked) << "the button runs the Console Services dialog";
        EXPECT_EQ(unreachable, "");
        EXPECT_EQ(overflowing, "");
        EXPECT_TRUE(logicChosen) << "a click on a DAW's radio chooses it";
        EXPECT_TRUE(proToolsLeft) << "and leaves the other";
        EXPECT_NE(bankingAfter, bankingBefore) << "the banking box toggles";
    }
}

}  // namespace
}  // namespace korvane
