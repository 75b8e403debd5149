/*
 * Implements the standard button window class on Qt widgets. The style given at creation picks a
 * push button, check box, radio button or group box, and ButtonBehaviour then answers the button
 * messages by reading or changing that widget. A click in Qt travels the other way: it settles the
 * radio group, then notifies the parent with BN_CLICKED. The window record holds the plain text
 * and font, from which ShowText derives what the widget displays. CButton is a thin layer that
 * sends the messages, and it receives owner-draw requests back through OnChildNotify.
 */
#include "framework/controls/Button.h"
#include "framework/controls/ControlBehaviours.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "framework/drawing/DC.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

enum class Kind { Push, Check, Radio, Group };

// The button type is a number within the masked bits, not a set of flags, so it is compared whole.
// Default push buttons and owner-drawn ones fall through to Push.
Kind KindOf(DWORD style) {
    switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return Kind::Check;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return Kind::Radio;
        case BS_GROUPBOX: return Kind::Group;
        default: return Kind::Push;
    }
}

bool IsAuto(DWORD style) {
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// A multi-line button's text broken into lines of at most width pixels at its spaces (Qt's
// buttons draw the lines they are given, but never wrap); a word wider than that keeps a
// line of its own.
QString WrappedText(const QString& text, const QFontMetrics& metrics, int width) {
    // With room for eight equally wide characters, "Save all files" becomes "Save all" and
    // "files": the third word would make the line too long, so it starts the next one.
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        // Empty parts are skipped, so a run of spaces shrinks to one.
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        // Added even when empty, so blank lines in the text survive.
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// Check boxes and radio buttons that only the program changes (the non-automatic ones) keep
// their state when clicked.
template <class Base>
class CheckHost final : public WndHost<Base> {
public:
    using WndHost<Base>::WndHost;
    bool automatic = true;

protected:
    // Qt calls this on a click before it emits clicked. Skipping the change still lets BN_CLICKED
    // reach the parent, which can then set the state with BM_SETCHECK.
    void nextCheckState() override {
        if (automatic) Base::nextCheckState();
    }
};

class ButtonBehaviour final : public WindowBehaviour {
public:
    // The kind decides which widget is made, so it is fixed here and does not follow later style
    // changes.
    explicit ButtonBehaviour(DWORD style) : m_kind(KindOf(style)) {}

    bool QtPaints() const override { return true; }

    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        QAbstractButton* button = nullptr;
        switch (m_kind) {
            case Kind::Push: {
                auto* push = new WndHost<QPushButton>(parent);
                // Otherwise Qt makes a focused button in a dialog the default one; here the style
                // alone decides.
                push->setAutoDefault(false);
                push->setDefault((wd.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
                button = push;
                break;
            }
            case Kind::Check: {
                auto* check = new CheckHost<QCheckBox>(parent);
                check->automatic = IsAuto(wd.style);
                const DWORD type = wd.style & BS_TYPEMASK;
                check->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
                button = check;
                break;
            }
            case Kind::Radio: {
                auto* radio = new CheckHost<QRadioButton>(parent);
                radio->automatic = IsAuto(wd.style);
                // Qt would group all radio buttons under one parent and refuse to clear the
                // checked one. Groups here are bounded by WS_GROUP, which UncheckGroup handles.
                radio->setAutoExclusive(false);
                button = radio;
                break;
            }
            case Kind::Group: {
                auto* group = new WndHost<QGroupBox>(parent);
                // The frame lets mouse input through to the controls it surrounds. A QGroupBox is
                // no QAbstractButton, so it returns before the click connection below.
                group->setAttribute(Qt::WA_TransparentForMouseEvents, true);
                group->setFocusPolicy(Qt::NoFocus);
                return group;
            }
        }
        QObject::connect(button, &QAbstractButton::clicked, button, [button] {
            auto* host = dynamic_cast<WndHostBase*>(button);
            if (host == nullptr) return;
            // Looked up by handle at each click rather than captured, so the lambda holds no
            // pointer to a record that may be gone.
            WindowData* w = WindowRegistry::Find(host->hwnd);
            if (w == nullptr) return;
            // The group is settled before the parent hears of the click, so its handler reads the
            // new states.
            if ((w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) UncheckGroup(*w);
            NotifyParent(*w, BN_CLICKED);
        });
        return button;
    }

    void SetText(WindowData& wd, const std::string& text) override {
        wd.text = text;
        ShowText(wd);
    }

    void StyleChanged(WindowData& wd, DWORD, DWORD) override {
        if (auto* push = qobject_cast<QPushButton*>(wd.widget.data()))
            push->setDefault((wd.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        ShowText(wd);
        if (wd.widget) wd.widget->update();
    }

    void BeforeQtPaint(WindowData& wd) override {
        // Push buttons keep Qt's own colours; the other kinds take theirs from the answer to
        // WM_CTLCOLORSTATIC.
        if (m_kind == Kind::Push || !wd.widget) return;
        const CtlColours c = QueryCtlColours(wd, WM_CTLCOLORSTATIC);
        QPalette palette = wd.widget->palette();
        palette.setColor(QPalette::WindowText, ToQColor(c.text));
        palette.setColor(QPalette::ButtonText, ToQColor(c.text));
        // A group box draws its frame and title only: its inside shows the controls it frames,
        // whichever of them lies under it in the z-order.
        const bool fill = m_kind != Kind::Group && c.brush != nullptr && !c.brush->hollow && c.bkMode == OPAQUE;
        if (fill) palette.setColor(QPalette::Window, ToQColor(c.brush->colour));
        // Setting a palette or the fill flag schedules another paint. Doing so only on a change
        // keeps a paint from triggering the next one without end.
        if (palette != wd.widget->palette()) wd.widget->setPalette(palette);
        if (wd.widget->autoFillBackground() != fill) wd.widget->setAutoFillBackground(fill);
    }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        auto* button = qobject_cast<QAbstractButton*>(wd.widget.data());
        switch (msg) {
            case BM_GETCHECK: {
                auto* check = qobject_cast<QCheckBox*>(button);
                if (check != nullptr)
                    return check->checkState() == Qt::Checked ? BST_CHECKED
                           : check->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                                         : BST_UNCHECKED;
                // Push buttons are not checkable and a group box leaves button null, so both
                // report BST_UNCHECKED.
                return button != nullptr && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
            }
            case BM_SETCHECK:
                // Sets the state directly, not through nextCheckState, so it also works on
                // non-automatic buttons. It sends no BN_CLICKED and leaves the other radio buttons
                // of the group as they are.
                if (auto* check = qobject_cast<QCheckBox*>(button))
                    check->setCheckState(wp == BST_CHECKED ? Qt::Checked
                                         : wp == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                                   : Qt::Unchecked);
                else if (qobject_cast<QRadioButton*>(button) != nullptr)
                    button->setChecked(wp == BST_CHECKED);
                return 0;
            case BM_GETSTATE: {
                // The check state fills the low bits and the flags are added to it: checked,
                // pressed and focused gives 1 + 4 + 8 = 13.
                LRESULT state = DefProc(wd, BM_GETCHECK, 0, 0);
                if (button != nullptr && button->isDown()) state |= BST_PUSHED;
                if (wd.widget && wd.widget->hasFocus()) state |= BST_FOCUS;
                return state;
            }
            case BM_SETSTATE:
                if (button != nullptr) button->setDown(wp != 0);
                return 0;
            case BM_SETSTYLE: {
                const DWORD old = wd.style;
                // The low 16 bits hold the button's styles and are replaced whole, so BS_MULTILINE
                // or BS_NOTIFY is lost unless wp carries it. The window styles above them stay.
                wd.style = (wd.style & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFFu);
                StyleChanged(wd, old, wd.exStyle);
                return 0;
            }
            case BM_CLICK:
                // Takes the same path as a mouse click, including the state change, the radio
                // group and BN_CLICKED.
                if (button != nullptr && !(wd.style & WS_DISABLED)) button->click();
                return 0;
            // Line breaks depend on the width, so a new size means breaking the text again.
            case WM_SIZE: ShowText(wd); return WindowBehaviour::DefProc(wd, msg, wp, lp);
            case WM_SETFONT: {
                // Default handling comes first, because ShowText measures with the window's font.
                const LRESULT result = WindowBehaviour::DefProc(wd, msg, wp, lp);
                ShowText(wd);
                return result;
            }
            case WM_PAINT:
                // The parent draws the whole button through WM_DRAWITEM, so default painting is
                // skipped.
                if ((wd.style & BS_TYPEMASK) == BS_OWNERDRAW) {
                    if (Painting(wd)) PaintOwnerDrawn(wd, button);
                    return 0;
                }
                return WindowBehaviour::DefProc(wd, msg, wp, lp);
            case WM_LBUTTONDBLCLK: {
                // Handle and style are read before the event goes to Qt, since a handler may
                // destroy the window. The record is then looked up again before notifying.
                const HWND hwnd = wd.hwnd;
                const bool notify = (wd.style & BS_NOTIFY) || (wd.style & BS_TYPEMASK) == BS_OWNERDRAW;
                ForwardToQt(wd, msg);
                if (notify)
                    if (WindowData* again = WindowRegistry::Find(hwnd)) NotifyParent(*again, BN_DOUBLECLICKED);
                return 0;
            }
            default: return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

private:
    // The text on the widget: with BS_MULTILINE broken into the lines its width holds.
    void ShowText(WindowData& wd) const {
        // Starts from the stored text, not the widget's, which may already hold line breaks made
        // for another width.
        QString t = QString::fromStdString(wd.text);
        if (auto* b = qobject_cast<QAbstractButton*>(wd.widget.data())) {
            if (wd.style & BS_MULTILINE) {
                // A push button's text keeps clear of its edges; a tick box's stands beside
                // its box and runs to its right edge.
                int width = b->width();
                if (m_kind == Kind::Push)
                    width -= 8;
                else
                    width -= b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                             b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
                // The font of the window, narrowed where a word is wider than the line: the
                // words stay whole rather than lose their last letters at the edge.
                QFont font = wd.font != nullptr ? detail::QtFontOf(wd.font) : b->font();
                int widestWord = 0;
                for (const QString& word : t.split(QRegularExpression(QStringLiteral("[ \n]")), Qt::SkipEmptyParts))
                    widestWord = std::max(widestWord, QFontMetrics(font).horizontalAdvance(word));
                if (widestWord > std::max(1, width)) {
                    // An unset stretch counts as 100. If the widest word takes 50 pixels and the
                    // line holds 40, the stretch becomes 100 * 40 / 50 = 80; it goes no lower than
                    // 50. With a window font set, each call starts again from that font, so
                    // narrowing does not add up.
                    const int natural = font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
                    font.setStretch(std::max(50, natural * std::max(1, width) / widestWord));
                }
                if (b->font() != font) b->setFont(font);
                // Measured with the narrowed font, so the breaks match what is drawn.
                t = WrappedText(t, QFontMetrics(font), std::max(1, width));
            }
            if (b->text() != t) b->setText(t);
        } else if (auto* g = qobject_cast<QGroupBox*>(wd.widget.data())) {
            g->setTitle(t);
        }
    }

    static void UncheckGroup(WindowData& wd) {
        // The automatic radio buttons of one group: from the last WS_GROUP before this one
        // up to the next WS_GROUP, in creation order.
        if (wd.parent == nullptr) return;
        std::vector<WindowData*> siblings;
        // Dependants also lists owned popups, which the WS_CHILD test drops. It returns windows by
        // handle number, which gives the creation order that groups rely on.
        for (HWND h : WindowRegistry::Dependants(wd.parent))
            if (WindowData* s = WindowRegistry::Find(h); s != nullptr && (s->style & WS_CHILD)) siblings.push_back(s);
        auto self = std::find(siblings.begin(), siblings.end(), &wd);
        if (self == siblings.end()) return;
        // Walks back to the nearest WS_GROUP, or to the first child if there is none.
        auto first = self;
        while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
        // With radio buttons A, B, C, D, where A and D have WS_GROUP, a click on C starts at A,
        // clears A and B and stops at D.
        for (auto it = first; it != siblings.end(); ++it) {
            // The first button may carry WS_GROUP itself, so the test begins with the one after
            // it.
            if (it != first && ((*it)->style & WS_GROUP)) break;
            if (*it == &wd || ((*it)->style & BS_TYPEMASK) != BS_AUTORADIOBUTTON) continue;
            if (auto* radio = qobject_cast<QRadioButton*>((*it)->widget.data())) radio->setChecked(false);
        }
        // With auto-exclusion off, Qt toggles on a click, so clicking a checked radio button would
        // clear it. This checks it again.
        if (auto* radio = qobject_cast<QRadioButton*>(wd.widget.data())) radio->setChecked(true);
    }

    void PaintOwnerDrawn(WindowData& wd, QAbstractButton* button) {
        auto dc = MakeWindowDC(wd.hwnd);
        const QRect client = WindowGeometry::ClientRect(wd);
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = wd.id;
        dis.itemAction = ODA_DRAWENTIRE;
        if (button != nullptr && button->isDown()) dis.itemState |= ODS_SELECTED;
        if (wd.widget && wd.widget->hasFocus()) dis.itemState |= ODS_FOCUS;
        if (wd.style & WS_DISABLED) dis.itemState |= ODS_DISABLED;
        dis.hwndItem = wd.hwnd;
        dis.hDC = dc.get();
        dis.rcItem = RECT{0, 0, client.width(), client.height()};
        // A button without a parent gets the request itself.
        const HWND target = wd.parent != nullptr ? wd.parent : wd.hwnd;
        // The structure and its DC live only for this call, so the handler must not keep either.
        MessageRouter::Call(target, WM_DRAWITEM, wd.id, reinterpret_cast<LPARAM>(&dis));
    }

    Kind m_kind;
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeButtonBehaviour(DWORD style) { return std::make_unique<ButtonBehaviour>(style); }

}  // namespace detail

BOOL CButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_BUTTON, text, style, rect, parent, id);
}

int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
void CButton::SetState(BOOL pushed) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(pushed)); }
// Masks off the window styles and leaves the same low 16 bits that BM_SETSTYLE replaces.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFF; }

void CButton::SetButtonStyle(UINT style, BOOL redraw) {
    SendMessage(BM_SETSTYLE, style, redraw);
    if (redraw) Invalidate();
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// WM_DRAWITEM goes to the parent, which hands it back to the button here. DrawItem does nothing in
// this class, so an owner-drawn button needs a derived class that overrides it.
BOOL CButton::OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
        return TRUE;
    }
    return CWnd::OnChildNotify(msg, wp, lp, result);
}

}  // namespace korvane
