/*
 * Builds dialogs from templates declared as constants and checks their layout, contents, reports,
 * modal ending, stacking and fit on a monitor. Most tests share one settings dialog, which
 * registers its template when constructed, moves its members to and from the controls in its data
 * exchange, and logs control notifications as strings. Dialogs opened with Create are examined
 * directly. Modal ones block the test, so their clicks and keys are queued on a zero timer first
 * and run inside the dialog's own event loop. The message box answerer and the monitor layout are
 * shared by the whole process, so small guard objects set them and put them back when a test ends.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/controls/Button.h"
#include "framework/controls/ComboBox.h"
#include "framework/dialogs/Dialog.h"
#include "framework/controls/Edit.h"
#include "framework/controls/ListBox.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/ClientDC.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"
#include "framework/controls/Static.h"
#include "framework/windows/MonitorFit.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WindowScroller.h"
#include "framework/windows/tests/WindowPicture.h"

using namespace korvane;
using korvane::test::Pump;
using korvane::test::PumpUntil;
using korvane::test::WidgetOf;

namespace {

// The ids tie three places together: the template's items, the data exchange and the message map.
// A control whose id changes in one place and not the others is no longer found.
constexpr UINT kDialogId = 500;
constexpr int kName = 101;
constexpr int kRemember = 102;
constexpr int kList = 103;
constexpr int kBaud = 104;
constexpr int kApply = 105;
constexpr int kCount = 106;

// Positions and sizes are in dialog units, not pixels. Everything ends inside the 160 by 100
// template: Cancel, for instance, reaches 115 + 40 = 155 across and 80 + 14 = 94 down.
constexpr DialogItem kItems[] = {
    LTEXT("Name", IDC_STATIC, 7, 9, 30, 8),
    EDITTEXT(kName, 40, 7, 60, 14, ES_AUTOHSCROLL),
    AUTOCHECKBOX("Remember", kRemember, 7, 26, 60, 10),
    LISTBOX(kList, 7, 40, 60, 40, WS_VSCROLL, "one\ntwo\nthree"),
    COMBOBOX(kBaud, 70, 40, 50, 60, CBS_DROPDOWNLIST | WS_VSCROLL, "9600\n19200"),
    EDITTEXT(kCount, 125, 40, 30, 14),
    DEFPUSHBUTTON("OK", IDOK, 70, 80, 40, 14),
    PUSHBUTTON("Cancel", IDCANCEL, 115, 80, 40, 14),
    PUSHBUTTON("Apply", kApply, 115, 60, 40, 14),
};
// The position 0, 0 matters: it is what lets the framework centre the dialog over its owner.
// Without WS_VISIBLE, a test that needs the dialog on screen after Create calls ShowWindow itself.
constexpr DialogTemplate kDialog{kDialogId, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 160, 100,
                                 "Settings", "MS Shell Dlg", 8, kItems};

class SettingsDialog : public CDialog {
public:
    // The base class gets just the id, so the template has to be registered before Create or
    // DoModal looks it up. Doing it here lets each test begin with the dialog object and no other
    // setup.
    SettingsDialog() : CDialog(kDialogId) { CResources::AddDialog(kDialog); }

    // The starting values differ from those of untouched controls, so a test can tell that they
    // were moved in: index 1 selects "19200", and 5 lies within the accepted range of 1 to 10.
    std::string m_name = "first";
    int m_remember = 0;
    int m_baud = 1;
    int m_count = 5;
    std::vector<std::string> events;
    bool initialised = false;
    // Becomes true only if OnCreate ran and found no name control yet, so one flag covers both the
    // call and its timing.
    bool created = false;

protected:
    // Reached through ON_WM_CREATE in the message map, not as a virtual override; without that
    // entry it would not run. The base class's result is passed on because it decides whether
    // creation goes ahead.
    int OnCreate(LPCREATESTRUCT cs) {
        // The window exists before its controls.
        created = GetDlgItem(kName) == nullptr;
        return CDialog::OnCreate(cs);
    }
    // The base class call does the first data exchange, from the members into the controls.
    // Leaving it out would open the dialog with its fields unfilled.
    BOOL OnInitDialog() override {
        initialised = true;
        return CDialog::OnInitDialog();
    }
    // One function serves both directions; the exchange object says which. The range check has to
    // follow the transfer of m_count directly, since it tests the value just read and reports
    // against the control last exchanged. On OK, "11" is read as 11 and refused, while "7" passes.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kName, m_name);
        DDX_Check(dx, kRemember, m_remember);
        DDX_CBIndex(dx, kBaud, m_baud);
        DDX_Text(dx, kCount, m_count);
        DDV_MinMaxInt(dx, m_count, 1, 10);
    }
    // The handlers just log a word, so that a test can count how often a notification arrived as
    // well as whether it did.
    void OnApply() { events.push_back("apply"); }
    void OnRemember() { events.push_back("remember"); }
    void OnNameChange() { events.push_back("name"); }
    void OnListChange() { events.push_back("list"); }
    void OnBaudChange() { events.push_back("baud"); }

    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SettingsDialog, CDialog)
    ON_WM_CREATE()
    ON_BN_CLICKED(kApply, &SettingsDialog::OnApply)
    ON_BN_CLICKED(kRemember, &SettingsDialog::OnRemember)
    ON_EN_CHANGE(kName, &SettingsDialog::OnNameChange)
    ON_LBN_SELCHANGE(kList, &SettingsDialog::OnListChange)
    ON_CBN_SELCHANGE(kBaud, &SettingsDialog::OnBaudChange)
END_MESSAGE_MAP()

CRect ClientRectOf(CWnd* parent, CWnd* child) {
    // GetWindowRect answers in screen coordinates, so the rectangle is moved into the parent's
    // client area, where template positions are measured. The result then doesn't depend on where
    // the dialog stands.
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

std::size_t Count(const std::vector<std::string>& events, const std::string& what) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), what));
}

// Answers every message box and remembers what it asked.
struct BoxRecorder {
    std::vector<std::string> texts;
    BoxRecorder() {
        // Answering IDOK keeps the box from being shown, so a validation message cannot stop a
        // test that has nobody to press its button.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            texts.push_back(r.text);
            return IDOK;
        });
    }
    // The answerer holds a pointer to this recorder, so it has to be removed before the recorder
    // goes. Otherwise the next message box would write into a destroyed object.
    ~BoxRecorder() { CMessageBox::SetAnswerer(nullptr); }
};

}  // namespace

// Expected pixels come from the same font's base units. By the Win32 rule, x units are multiplied
// by the base width and divided by 4, y units by the base height and divided by 8: a base of 8 by
// 16 would turn 160 by 100 units into 320 by 200 pixels.
TEST(DialogTest, TheTemplateIsLaidOutInDialogUnitsOfItsFont) {
    SettingsDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialogId));
    EXPECT_TRUE(dialog.created);
    EXPECT_TRUE(dialog.initialised);
    const DialogUnits units("MS Shell Dlg", 8);
    // Lower bounds on the base units keep the comparisons below meaningful: with a base of zero
    // each expected size would be zero too, and an empty layout could pass.
    EXPECT_GT(units.BaseX(), 3);
    EXPECT_GT(units.BaseY(), 8);
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client.Width(), units.X(160));
    EXPECT_EQ(client.Height(), units.Y(100));
    for (const DialogItem& item : kItems) {
        // Labels share IDC_STATIC, so the id doesn't single out one control to look up.
        if (item.id == IDC_STATIC) continue;
        CWnd* control = dialog.GetDlgItem(item.id);
        ASSERT_NE(control, nullptr) << item.id;
        const CRect r = ClientRectOf(&dialog, control);
        const QRect expected = units.ToPixels(item.x, item.y, item.cx, item.cy);
        EXPECT_EQ(r.left, expected.x()) << item.id;
        EXPECT_EQ(r.top, expected.y()) << item.id;
        EXPECT_EQ(r.Width(), expected.width()) << item.id;
        // A combo box is as high as its edit part; the template's height is its open list.
        if (item.id != kBaud) {
            EXPECT_EQ(r.Height(), expected.height()) << item.id;
        }
    }
    // The rectangle starts at the origin and has the template's size, so its mapped right and
    // bottom edges must equal the client area's width and height.
    RECT mapped{0, 0, 160, 100};
    dialog.MapDialogRect(&mapped);
    EXPECT_EQ(mapped.right, client.right);
    EXPECT_EQ(mapped.bottom, client.bottom);
}

TEST(DialogTest, ControlsAreObjectsOfTheirClassesWithTheTemplatesContents) {
    SettingsDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialogId));
    // The casts check the class of the C++ object behind each handle; a plain CWnd wrapper would
    // give null here.
    EXPECT_NE(dynamic_cast<CButton*>(dialog.GetDlgItem(IDOK)), nullptr);
    EXPECT_NE(dynamic_cast<CEdit*>(dialog.GetDlgItem(kName)), nullptr);
    auto* list = dynamic_cast<CListBox*>(dialog.GetDlgItem(kList));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 3);
    std::string text;
    // Indices count from zero, so 2 is the last of the three lines that the template gives as one
    // string split at '\n'.
    list->GetText(2, text);
    EXPECT_EQ(text, "three");
    auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(kBaud));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 2);
    // OnInitDialog moved the members into the controls.
    EXPECT_EQ(combo->GetCurSel(), 1);
    dialog.GetDlgItemText(kName, text);
    EXPECT_EQ(text, "first");
    EXPECT_EQ(dialog.GetDlgItemInt(kCount), 5u);
}

TEST(DialogTest, ClicksAndTypingReportToTheDialog) {
    SettingsDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialogId));
    dialog.ShowWindow(SW_SHOW);
    Pump();
    // Filling the controls during creation can itself raise change notifications, so the log is
    // emptied to make the counts below start at zero.
    dialog.events.clear();

    QTest::mouseClick(WidgetOf(dialog.GetDlgItem(kApply)->m_hWnd), Qt::LeftButton);
    EXPECT_EQ(Count(dialog.events, "apply"), 1u);

    QTest::mouseClick(WidgetOf(dialog.GetDlgItem(kRemember)->m_hWnd), Qt::LeftButton);
    EXPECT_EQ(Count(dialog.events, "remember"), 1u);
    // The check box toggles itself on a click: it started unchecked from m_remember = 0, so one
    // click leaves it checked.
    EXPECT_EQ(dialog.IsDlgButtonChecked(kRemember), static_cast<UINT>(BST_CHECKED));

    QWidget* name = WidgetOf(dialog.GetDlgItem(kName)->m_hWnd);
    name->setFocus();
    // Each key is a change of its own, so three letters give three reports. The SetDlgItemText
    // below replaces the whole text at once and adds one more, making four.
    QTest::keyClicks(name, "abc");
    EXPECT_EQ(Count(dialog.events, "name"), 3u);
    dialog.SetDlgItemText(kName, "set by program");
    EXPECT_EQ(Count(dialog.events, "name"), 4u);

    auto* list = dynamic_cast<CListBox*>(dialog.GetDlgItem(kList));
    // Selecting row 0 first makes the later click on row 1 a true change of selection, and shows
    // that the one report comes from the click.
    list->SetCurSel(0);
    EXPECT_EQ(Count(dialog.events, "list"), 0u) << "a program's selection is not reported";
    CRect item;
    list->GetItemRect(1, &item);
    // The item rectangle is relative to the list's client area, so the click goes to the widget
    // that stands for that area and not to the list's outer frame.
    QTest::mouseClick(test::ClientOf(list->m_hWnd), Qt::LeftButton, {}, QPoint(item.CenterPoint().x, item.CenterPoint().y));
    EXPECT_EQ(Count(dialog.events, "list"), 1u);
    EXPECT_EQ(list->GetCurSel(), 1);
}

TEST(DialogTest, EnterAndEscapeEndAModalDialog) {
    struct Case {
        Qt::Key key;
        INT_PTR result;
        const char* name;
    };
    // Both runs type the same text and differ only in the key. Return ends with IDOK and leaves
    // "typed" in m_name; Escape ends with IDCANCEL and leaves "first".
    for (const Case c : {Case{Qt::Key_Return, IDOK, "typed"}, Case{Qt::Key_Escape, IDCANCEL, "first"}}) {
        SettingsDialog dialog;
        // DoModal doesn't return until the dialog ends, so the input is queued beforehand. The
        // timer fires in the dialog's loop, when its window and controls exist.
        QTimer::singleShot(0, [&] {
            QWidget* edit = WidgetOf(dialog.GetDlgItem(kName)->m_hWnd);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            dialog.SetDlgItemText(kName, "typed");
            // The key goes to the edit control and not to the dialog, so the test also covers its
            // way from the focused control to the default or cancel button.
            QTest::keyClick(edit, c.key);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        EXPECT_EQ(dialog.m_name, c.name) << "OK saves the controls into the members, Cancel does not";
    }
    Pump();
}

TEST(DialogTest, AModalDialogTakesClicksWhileItsOwnerIsDisabled) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr));
    // Opened from a second modal dialog too: each owns the next.
    SettingsDialog first;
    SettingsDialog second;
    first.m_pParentWnd = &owner;
    second.m_pParentWnd = &first;
    bool ownerDisabled = false;
    bool firstDisabled = false;
    // The steps nest. The first dialog's loop runs this function, which queues the inner one and
    // then blocks in the second DoModal; that loop runs the inner function, whose OK click ends
    // the second dialog. Only then does control come back here to click Cancel in the first.
    QTimer::singleShot(0, [&] {
        ownerDisabled = !owner.IsWindowEnabled();
        QTimer::singleShot(0, [&] {
            firstDisabled = !first.IsWindowEnabled();
            // The operator's clicks, as Qt delivers them.
            QTest::mouseClick(WidgetOf(second.GetDlgItem(kRemember)->m_hWnd), Qt::LeftButton);
            QTest::mouseClick(WidgetOf(second.GetDlgItem(IDOK)->m_hWnd), Qt::LeftButton);
        });
        EXPECT_EQ(second.DoModal(), IDOK);
        // This click can work only if the first dialog was enabled again when the second ended. If
        // it stayed disabled, the click would be ignored and the first DoModal would go on
        // waiting.
        QTest::mouseClick(WidgetOf(first.GetDlgItem(IDCANCEL)->m_hWnd), Qt::LeftButton);
    });
    EXPECT_EQ(first.DoModal(), IDCANCEL) << "the first dialog took the click after the second ended";
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(firstDisabled) << "the second dialog's owner";
    EXPECT_EQ(second.m_remember, 1) << "the check box took the click";
    EXPECT_TRUE(owner.IsWindowEnabled()) << "enabled again at the end";
    owner.DestroyWindow();
    Pump();
}

TEST(DialogTest, ABadValueKeepsTheDialogOpenWithTheStandardMessage) {
    BoxRecorder boxes;
    SettingsDialog dialog;
    int presses = 0;
    std::function<void()> press;
    // The function is declared before it is assigned so that it can capture itself by reference
    // and queue its own next run. Press 1 enters "abc" and is refused as no integer, press 2
    // enters 11 and is refused as out of range, and press 3 enters 7 and closes the dialog.
    press = [&] {
        if (dialog.m_hWnd == nullptr) return;
        ++presses;
        if (presses == 1) dialog.SetDlgItemText(kCount, "abc");
        if (presses == 2) dialog.SetDlgItemText(kCount, "11");
        if (presses == 3) dialog.SetDlgItemText(kCount, "7");
        // Sends what a click on OK would send. SendMessage returns after the handler has finished,
        // so validation and the answered message box are over before the next press is queued.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (presses < 3) QTimer::singleShot(0, press);
    };
    QTimer::singleShot(0, press);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(presses, 3);
    // Comparing the whole list also shows that the third press raised no message and that neither
    // refusal was reported twice.
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Please enter an integer.",
                                                     "Please enter an integer between 1 and 10."}));
    EXPECT_EQ(dialog.m_count, 7);
    Pump();
}

TEST(DialogTest, ADialogControlCanBeTakenOverByAMember) {
    SettingsDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialogId));
    CButton apply;
    CDataExchange dx(&dialog, FALSE);
    // The control already has an object made from the template. DDX_Control attaches the member to
    // the same window, so looking up the handle must now give the member.
    DDX_Control(&dx, kApply, apply);
    EXPECT_EQ(CWnd::FromHandle(apply.m_hWnd), &apply);
    EXPECT_EQ(apply.GetDlgCtrlID(), kApply);
    // Taking the control over must not cut its link to the dialog: the click still has to arrive
    // as a command through the message map.
    apply.SendMessage(BM_CLICK);
    EXPECT_EQ(Count(dialog.events, "apply"), 1u);
}

namespace {
// A dialog that places itself while it initialises.
class PlacedDialog : public SettingsDialog {
protected:
    BOOL OnInitDialog() override {
        // The base class runs first, so the controls are filled before the move. SWP_NOSIZE makes
        // the two zeros for width and height ignored.
        SettingsDialog::OnInitDialog();
        SetWindowPos(nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
};
}  // namespace

TEST(DialogTest, APopUpAtTheTemplatesOriginIsCentredOverItsOwnerUnlessItPlacedItself) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 100, 80, 400, 300, nullptr,
                               nullptr));
    SettingsDialog centred;
    ASSERT_TRUE(centred.Create(kDialogId, &owner));
    CRect r;
    centred.GetWindowRect(&r);
    // The owner's centre is 100 + 400 / 2 = 300 across and 80 + 300 / 2 = 230 down. Halving odd
    // sizes can shift the dialog's centre by a pixel, so a total deviation of 2 is allowed.
    EXPECT_LE(std::abs(r.CenterPoint().x - 300) + std::abs(r.CenterPoint().y - 230), 2)
        << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
    PlacedDialog placed;
    ASSERT_TRUE(placed.Create(kDialogId, &owner));
    placed.GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(5, 6));
    centred.DestroyWindow();
    placed.DestroyWindow();
    owner.DestroyWindow();
}

namespace {
// The templates registered under this id are built inside the tests, with differing fonts and
// styles, so it is kept apart from the settings dialog's id.
constexpr UINT kFontDialogId = 510;
constexpr int kLine = 201;
constexpr int kFrame = 202;
constexpr int kFramed = 203;
constexpr DialogItem kLineItems[] = {
    AUTOCHECKBOX("Framed", kFramed, 12, 12, 60, 10),
    LTEXT("Baud Rate Ag", kLine, 12, 30, 120, 8),
    // Listed after the box it frames, so it lies under it.
    GROUPBOX("Frame", kFrame, 4, 2, 150, 26),
};
}  // namespace

// The usual template heights (8 units for a line of text) hold the line the control draws, in
// each font the programs' templates use.
TEST(DialogTest, EightDialogUnitsHoldALineAsTheControlsDrawIt) {
    const struct {
        const char* face;
        int points;
    } fonts[] = {{"MS Shell Dlg", 8}, {"MS Sans Serif", 8}, {"Tahoma", 8}, {"Tahoma", 10}, {"Arial", 14}};
    for (const auto& f : fonts) {
        const DialogTemplate t{kFontDialogId, DS_SETFONT | WS_POPUP, 0, 0, 0, 160, 60, "Line", f.face, f.points,
                               kLineItems};
        // Each round registers its template under the same id, so the newest has to be the one
        // Create finds. The exact height check at the end of the round would fail if an earlier
        // font's template were used.
        CResources::AddDialog(t);
        CDialog dialog(kFontDialogId);
        ASSERT_TRUE(dialog.Create(kFontDialogId)) << f.face;
        CWnd* line = dialog.GetDlgItem(kLine);
        ASSERT_NE(line, nullptr);
        CClientDC dc(line);
        // A new device context doesn't start with the control's font, so that font is selected
        // before measuring; otherwise the height would belong to another font.
        CFont* old = dc.SelectObject(line->GetFont());
        CRect needed(0, 0, 1000, 0);
        // DT_CALCRECT measures without drawing and writes the needed size into the rectangle,
        // which is why it can start with no height.
        dc.DrawText("Baud Rate Ag", &needed, DT_CALCRECT | DT_SINGLELINE);
        if (old != nullptr) dc.SelectObject(old);
        CRect client;
        line->GetClientRect(&client);
        EXPECT_LE(needed.Height(), client.Height()) << f.face << " " << f.points;
        // Eight vertical units are one base height, since 8 * base / 8 = base. The control must
        // have exactly that height, with nothing lost to rounding or a border.
        EXPECT_EQ(client.Height(), DialogUnits(f.face, f.points).Y(8)) << f.face << " " << f.points;
        dialog.DestroyWindow();
    }
}

// Template controls: the first lies on top (a group box listed after the box it frames lies
// under it) and the tab order is the template's. A child made later by code lies over the ones
// before it yet comes last in the tab order; one that clips its siblings lies under them.
TEST(DialogTest, TemplateControlsStackFirstOnTopAndLaterChildrenLieOverThem) {
    // Hit tests with Qt's childAt pass over hidden widgets, so this template carries WS_VISIBLE,
    // unlike the one in the font test.
    const DialogTemplate t{kFontDialogId, DS_SETFONT | WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 60, "Stack",
                           "MS Shell Dlg", 8, kLineItems};
    CResources::AddDialog(t);
    CDialog dialog(kFontDialogId);
    ASSERT_TRUE(dialog.Create(kFontDialogId));
    QWidget* top = WidgetOf(dialog);
    CWnd* framed = dialog.GetDlgItem(kFramed);
    ASSERT_NE(framed, nullptr);
    const auto centreOf = [&](CWnd& w) {
        QWidget* widget = WidgetOf(w);
        return widget->mapTo(top, widget->rect().center());
    };
    // Qt returns the deepest widget at a point, which may be an inner part of a control. Walking
    // up through the parents finds the control it belongs to, or null where none of the three
    // lies.
    const auto hitAt = [&](QPoint at) -> CWnd* {
        for (QWidget* hit = top->childAt(at); hit != nullptr; hit = hit->parentWidget())
            for (CWnd* w : {framed, dialog.GetDlgItem(kLine), dialog.GetDlgItem(kFrame)})
                if (w != nullptr && WidgetOf(*w) == hit) return w;
        return nullptr;
    };
    EXPECT_EQ(hitAt(centreOf(*framed)), framed) << "the box lies over the group box listed after it";
    EXPECT_EQ(dialog.GetWindow(GW_CHILD), framed);
    EXPECT_EQ(framed->GetWindow(GW_HWNDNEXT), dialog.GetDlgItem(kLine));

    // A cover made later over the tick box lies over it and is last in the z-order list.
    CRect place;
    framed->GetWindowRect(&place);
    dialog.ScreenToClient(&place);
    CStatic cover;
    ASSERT_TRUE(cover.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, place, &dialog, 301));
    CStatic behind;
    // Made last and in the same place as the cover, so creation order alone would put it on top.
    // WS_CLIPSIBLINGS is the one difference between them, and it has to put this one underneath.
    ASSERT_TRUE(behind.Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_NOTIFY, place, &dialog, 302));
    Pump();
    QWidget* hit = top->childAt(centreOf(cover));
    EXPECT_EQ(hit, WidgetOf(cover)) << "a later child lies over the ones before it; one that clips its siblings under";
    // The group box is the template's last item, so the cover must come directly after it in the
    // list even though it is drawn above the template's controls.
    EXPECT_EQ(dialog.GetDlgItem(kFrame)->GetWindow(GW_HWNDNEXT), &cover) << "tab order: after the template's controls";
    EXPECT_EQ(cover.GetWindow(GW_HWNDNEXT), &behind);
    // The move changes both orders: the cover drops below the tick box on screen and goes behind
    // its sibling in the list, which then ends with behind, cover.
    cover.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(top->childAt(centreOf(cover)), WidgetOf(*framed)) << "sent to the bottom it lies under the box";
    EXPECT_EQ(behind.GetWindow(GW_HWNDNEXT), &cover);
    cover.DestroyWindow();
    EXPECT_EQ(behind.GetWindow(GW_HWNDNEXT), nullptr) << "a destroyed child leaves the z-order";
    behind.DestroyWindow();
    dialog.DestroyWindow();
}

namespace {
constexpr UINT kGroupDialogId = 520;
constexpr int kGroupButton = 1201, kGroupEdit = 1202, kGroupTick = 1203;
// A group box listed before the controls it frames lies over them in the z-order.
constexpr DialogItem kGroupItems[] = {
    GROUPBOX(" Advanced ", IDC_STATIC, 4, 4, 150, 50),
    PUSHBUTTON("Select Panel", kGroupButton, 10, 16, 60, 14),
    EDITTEXT(kGroupEdit, 80, 16, 60, 14),
    AUTOCHECKBOX("Force", kGroupTick, 10, 36, 60, 10),
};
constexpr DialogTemplate kGroupDialog{kGroupDialogId, DS_SETFONT | WS_POPUP, 0, 0, 0, 160, 60, "Group",
                                      "MS Shell Dlg", 8, kGroupItems};

// A dialog that gives every control its own background, as the engineering windows do.
class ColouredDialog : public CDialog {
public:
    // The brush is made once and kept as a member because OnCtlColor hands out its handle, which
    // has to stay valid after the handler returns.
    ColouredDialog() : CDialog(kGroupDialogId) {
        CResources::AddDialog(kGroupDialog);
        m_brush.CreateSolidBrush(RGB(49, 56, 57));
    }

protected:
    // The control and its type are ignored, so each one that asks gets the same background. The
    // text background is set to the brush's colour as well, or text would stand on a differently
    // coloured strip.
    HBRUSH OnCtlColor(CDC* dc, CWnd*, UINT) {
        if (dc != nullptr) dc->SetBkColor(RGB(49, 56, 57));
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    CBrush m_brush;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ColouredDialog, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()
}  // namespace

// A group box draws its frame and title only, so the controls it frames show through it however
// they lie in the z-order, also once it has painted with its parent's colours.
TEST(DialogTest, AGroupBoxListedBeforeItsControlsLeavesThemDrawn) {
    ColouredDialog dialog;
    ASSERT_TRUE(dialog.Create(kGroupDialogId));
    dialog.ShowWindow(SW_SHOW);
    Pump();
    const test::WindowPicture picture(dialog);
    EXPECT_EQ(picture.Faults(), std::vector<std::string>{});
    // A group box that filled its inside would paint over the controls listed after it, so each
    // control's own area is checked for something drawn.
    for (int id : {kGroupButton, kGroupEdit, kGroupTick}) {
        const CRect r = ClientRectOf(&dialog, dialog.GetDlgItem(id));
        EXPECT_FALSE(picture.Blank(QRect(r.left, r.top, r.Width(), r.Height()))) << id;
    }
    dialog.DestroyWindow();
}

namespace {
// Two monitors of 640 by 480 side by side, the second starting at x = 640. The destructor takes
// the layout away even when a failed ASSERT leaves the test early, so later tests don't inherit
// it.
struct TwoScreens {
    TwoScreens() { CMonitors::Install(MonitorLayout::Several({RECT{0, 0, 640, 480}, RECT{640, 0, 1280, 480}})); }
    ~TwoScreens() { CMonitors::Uninstall(); }
};
}  // namespace

// A window shown lies inside the monitor it is shown on, its title bar counted: moved in as far
// as it lay out, and where it does not fit with its title bar, cut to the monitor under it (the
// title bar and its close box stay).
TEST(DialogTest, AWindowShownLiesInsideItsMonitorWithItsTitleBar) {
    TwoScreens screens;
    struct Case {
        const char* what;
        DWORD style;
        QRect asked;
        QRect monitor;
        bool titleBar;
        QSize size;
    };
    const QRect first(0, 0, 640, 480), second(640, 0, 640, 480);
    // The client height left on a monitor once the title bar and the frame above and below are
    // taken off. With a caption of 23 and a frame of 3 it would be 480 - 23 - 6 = 451.
    const int underTitle = 480 - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CXDLGFRAME);
    // The first four asked positions cross a monitor's edge or come too near it for the title bar.
    // The first spans x 400 to 700 and so touches both monitors, but 240 of its 300 pixels lie on
    // the first, where it has to stay. A size changes only in the direction that does not fit: the
    // 800 wide window keeps its height of 300.
    const Case cases[] = {
        {"past the first's bottom", WS_CAPTION, QRect(400, 400, 300, 200), first, true, QSize(300, 200)},
        {"past the second's right", WS_CAPTION, QRect(1200, 100, 300, 200), second, true, QSize(300, 200)},
        {"above the first's top", WS_CAPTION, QRect(100, -50, 300, 200), first, true, QSize(300, 200)},
        {"too tall for a title bar", WS_CAPTION, QRect(700, 10, 300, 470), second, true, QSize(300, underTitle)},
        {"taller than the monitor", WS_CAPTION, QRect(100, 10, 300, 520), first, true, QSize(300, underTitle)},
        {"wider than the monitor", WS_CAPTION, QRect(700, 10, 800, 300), second, true,
         QSize(640 - 2 * GetSystemMetrics(SM_CXDLGFRAME), 300)},
        {"without a caption, at the edge", 0, QRect(0, 0, 640, 480), first, false, QSize(640, 480)},
    };
    for (const Case& c : cases) {
        CWnd window;
        ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), c.what, WS_POPUP | c.style, c.asked.x(), c.asked.y(),
                                    c.asked.width(), c.asked.height(), nullptr, nullptr));
        window.ShowWindow(SW_SHOW);
        Pump();
        QWidget* w = WidgetOf(window);
        const QRect framed = detail::MonitorFit::Framed(*w);
        // Containment is checked on the framed rectangle because Qt's size() leaves out the title
        // bar and border; a window could pass by its client area and still have its title cut off.
        EXPECT_TRUE(c.monitor.contains(framed)) << c.what << ": " << framed.x() << "," << framed.y() << " "
                                                << framed.width() << "x" << framed.height();
        EXPECT_EQ(!(w->windowFlags() & Qt::FramelessWindowHint), c.titleBar) << c.what;
        EXPECT_EQ(w->size(), c.size) << c.what;
        window.DestroyWindow();
    }
}

// A window too tall for its title bar is cut under it; it scrolls as far as its controls reach,
// those it has hidden counted, and a margin past the last of them is cut without a scroll bar.
TEST(DialogTest, AWindowCutUnderItsTitleBarScrollsAsFarAsItsControlsReach) {
    TwoScreens screens;
    struct Case {
        const char* what;
        CRect control;
        bool hidden;
        bool scrolls;
    };
    // The window asks for a height of 470, which together with a title bar exceeds 480, so it is
    // cut in all three cases. A button ending at 40 stays clear of the cut; one ending at 465 does
    // not, whether visible or hidden.
    const Case cases[] = {
        {"controls clear of the cut", CRect(10, 10, 100, 40), false, false},
        {"a control in the cut", CRect(10, 430, 100, 465), false, true},
        {"a hidden control in the cut", CRect(10, 430, 100, 465), true, true},
    };
    for (const Case& c : cases) {
        CWnd window;
        ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), c.what, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300,
                                    470, nullptr, nullptr));
        CButton button;
        ASSERT_TRUE(button.Create("Exit", WS_CHILD | (c.hidden ? 0 : WS_VISIBLE) | BS_PUSHBUTTON, c.control, &window, 7));
        window.ShowWindow(SW_SHOW);
        Pump();
        QWidget* w = WidgetOf(window);
        EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint) << c.what;
        const QRect framed = detail::MonitorFit::Framed(*w);
        EXPECT_TRUE(QRect(0, 0, 640, 480).contains(framed))
            << c.what << ": " << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
        detail::WindowScroller* scroller = detail::WindowScroller::Of(*w);
        ASSERT_EQ(scroller != nullptr, c.scrolls) << c.what;
        // The scroller had to exist while the button was still hidden. Showing it now checks that
        // a control revealed later can be reached.
        if (c.hidden) button.ShowWindow(SW_SHOW);
        EXPECT_EQ(test::WindowPicture::OutOfReach(window), std::vector<std::string>{}) << c.what;
        if (scroller != nullptr) {
            // The width is the window's own 300. The height is 465, the button's bottom edge, and
            // not 470: the last 5 pixels hold no control and are not scrolled to.
            EXPECT_EQ(scroller->Contents(), QSize(300, 465)) << c.what;
        }
        window.DestroyWindow();
    }
}

// A window larger than its monitor, even without a title bar, is cut to the monitor and scrolls
// over the rest: every control can be brought into view, and the bars are not the program's.
TEST(DialogTest, AWindowLargerThanItsMonitorScrollsOverWhatIsCut) {
    TwoScreens screens;
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "wide", WS_POPUP | WS_CAPTION, 0, 0, 900, 600, nullptr,
                                nullptr));
    CButton corner;
    // The button ends at 890 across and 590 down, beyond the monitor in both directions, so
    // reaching it takes both scroll bars.
    ASSERT_TRUE(corner.Create("Exit", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(820, 560, 890, 590), &window, 77));
    window.ShowWindow(SW_SHOW);
    Pump();
    QWidget* w = WidgetOf(window);
    const QRect framed = detail::MonitorFit::Framed(*w);
    EXPECT_TRUE(QRect(0, 0, 640, 480).contains(framed))
        << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    detail::WindowScroller* scroller = detail::WindowScroller::Of(*w);
    ASSERT_NE(scroller, nullptr);
    EXPECT_GE(scroller->Contents().width(), 890) << "the window's own size, Exit's corner included";
    EXPECT_GE(scroller->Contents().height(), 590);
    // Looking at direct children only keeps out scroll bars that belong to controls inside the
    // window.
    const auto bars = w->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bars.size(), 2);
    for (QScrollBar* bar : bars) EXPECT_TRUE(bar->isVisibleTo(w));
    // The bars are Qt children of the window but must stay out of its child list; a program
    // walking that list would otherwise meet windows it never made.
    EXPECT_EQ(window.GetWindow(GW_CHILD), &corner) << "the bars are no windows of the program";
    EXPECT_EQ(corner.GetWindow(GW_HWNDNEXT), nullptr);

    QWidget* exit = WidgetOf(corner);
    EXPECT_FALSE(w->rect().contains(QRect(exit->mapTo(w, QPoint(0, 0)), exit->size()))) << "cut off at first";
    // The rectangle is the button's place in the uncut window, 890 - 820 = 70 wide and 590 - 560 =
    // 30 high, and not its present place on screen. Mapping the button into the window again
    // afterwards shows whether the contents really moved.
    scroller->EnsureVisible(QRect(820, 560, 70, 30));
    Pump();
    EXPECT_TRUE(w->rect().contains(QRect(exit->mapTo(w, QPoint(0, 0)), exit->size()))) << "scrolled into view";
    window.DestroyWindow();
}
