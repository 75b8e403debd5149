/*
 * Implements the edit control on one of two Qt widgets: a QLineEdit for a single line or a
 * QPlainTextEdit for ES_MULTILINE, chosen once at construction. CEdit methods send EM_ messages,
 * and EditBehaviour carries them out on whichever widget exists. Text changes come back through
 * Changed as EN_UPDATE followed by EN_CHANGE, whether the user or the program made them. The style
 * bits in WindowData decide read-only state and alignment, and are applied again when they change.
 * Colours are asked for before painting and put into the widget's palette.
 */
#include "framework/controls/Edit.h"
#include "framework/controls/ControlBehaviours.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QTextCursor>

#include "framework/drawing/DC.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

// Initial limit in characters, applied to the single-line widget and reported by EM_GETLIMITTEXT
// until EM_LIMITTEXT replaces it.
constexpr int kDefaultLimit = 30000;

// Exactly one of m_line and m_plain is set by CreateWidget, according to m_multiLine, so each
// method must test that flag before touching a widget.
class EditBehaviour final : public WindowBehaviour {
public:
    explicit EditBehaviour(DWORD style) : m_multiLine((style & ES_MULTILINE) != 0) {}

    bool QtPaints() const override { return true; }

    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        // The signal handlers capture the handle, not the WindowData, and look the window up when
        // they run, since it may be gone by then.
        const HWND self = wd.hwnd;
        if (m_multiLine) {
            auto* edit = new ScrollHost<QPlainTextEdit>(parent);
            // Text wraps at the widget's width unless the style asks for horizontal scrolling, by
            // either of the two flags.
            edit->setLineWrapMode((wd.style & (ES_AUTOHSCROLL | WS_HSCROLL)) ? QPlainTextEdit::NoWrap
                                                                              : QPlainTextEdit::WidgetWidth);
            // Bars follow the style bits alone; Qt's default would show and hide them as the text
            // grows.
            edit->setVerticalScrollBarPolicy((wd.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy((wd.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            edit->setFrameShape((wd.style & WS_BORDER) || (wd.exStyle & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel
                                                                                          : QFrame::NoFrame);
            QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [self] { Changed(self); });
            m_plain = edit;
        } else {
            auto* edit = new WndHost<QLineEdit>(parent);
            edit->setFrame((wd.style & WS_BORDER) || (wd.exStyle & WS_EX_CLIENTEDGE));
            edit->setMaxLength(kDefaultLimit);
            if (wd.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
            // The pattern also accepts the empty string, so the user can clear the field. The edit
            // is the validator's parent and deletes it.
            if (wd.style & ES_NUMBER)
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            QObject::connect(edit, &QLineEdit::textChanged, edit, [self] { Changed(self); });
            m_line = edit;
        }
        // Has to follow the assignment of m_plain or m_line, which it uses.
        ApplyStyle(wd);
        return m_multiLine ? static_cast<QWidget*>(m_plain) : static_cast<QWidget*>(m_line);
    }

    void StyleChanged(WindowData& wd, DWORD, DWORD) override { ApplyStyle(wd); }

    std::string Text(WindowData&) override {
        return (m_multiLine ? m_plain->toPlainText() : m_line->text()).toStdString();
    }

    void SetText(WindowData& wd, const std::string& text) override {
        wd.text = text;
        const QString t = QString::fromStdString(text);
        if (m_multiLine) {
            // Setting equal text again would move the caret and, in the multi-line widget, emit
            // textChanged. The comparison also ends the recursion when an EN_CHANGE handler writes
            // the same text back.
            if (m_plain->toPlainText() != t) m_plain->setPlainText(t);
        } else if (m_line->text() != t) {
            m_line->setText(t);
        }
    }

    // Asks for the control's colours and transfers them to the palette. Read-only and disabled
    // edits ask with WM_CTLCOLORSTATIC, as Windows does, so a parent that colours its edits must
    // handle both messages.
    void BeforeQtPaint(WindowData& wd) override {
        const bool quiet = (wd.style & (ES_READONLY | WS_DISABLED)) != 0;
        const CtlColours c = QueryCtlColours(wd, quiet ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
        QWidget* w = wd.widget;
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, ToQColor(c.text));
        // Without a solid brush the base is transparent, which lets the background behind the
        // control show through.
        if (c.brush == nullptr || c.brush->hollow)
            palette.setColor(QPalette::Base, Qt::transparent);
        else
            palette.setColor(QPalette::Base, ToQColor(c.brush->colour));
        // A palette change makes Qt schedule another paint; setting it unconditionally here would
        // keep the control repainting forever.
        if (palette != w->palette()) w->setPalette(palette);
    }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case EM_SETSEL: {
                // Both ends are read as signed 32-bit numbers so that -1 survives the trip through
                // WPARAM and LPARAM.
                const int start = static_cast<int>(static_cast<std::int32_t>(wp));
                const int end = static_cast<int>(static_cast<std::int32_t>(lp));
                SetSelection(start, end);
                return 0;
            }
            case EM_GETSEL: {
                auto [start, end] = Selection();
                // Either pointer may be null. The packed return value has 16 bits for each end, so
                // positions above 65535 come through intact by pointer but not in the result.
                if (wp != 0) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(start);
                if (lp != 0) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(end);
                return MAKELRESULT(static_cast<DWORD>(start), static_cast<DWORD>(end));
            }
            case EM_REPLACESEL: {
                // Both insert calls below replace the selected text, or insert at the caret when
                // nothing is selected. A null pointer counts as empty text and so deletes the
                // selection.
                const QString t = lp != 0 ? QString::fromUtf8(reinterpret_cast<const char*>(lp)) : QString();
                if (m_multiLine)
                    m_plain->insertPlainText(t);
                else
                    m_line->insert(t);
                return 0;
            }
            case EM_SETREADONLY: {
                const DWORD old = wd.style;
                if (wp)
                    wd.style |= ES_READONLY;
                else
                    wd.style &= ~ES_READONLY;
                // The style bit has to be changed first, because ApplyStyle reads the new state
                // from wd.style; BeforeQtPaint uses the same bit to choose the colour message.
                StyleChanged(wd, old, wd.exStyle);
                return TRUE;
            }
            case EM_LIMITTEXT: {
                // Zero asks for the largest limit, not for an empty field.
                m_limit = wp == 0 ? 0x7FFFFFFE : static_cast<int>(wp);
                if (!m_multiLine) m_line->setMaxLength(m_limit);
                return 0;
            }
            case EM_GETLIMITTEXT: return m_limit;
            case EM_SCROLLCARET:
                if (m_multiLine) m_plain->ensureCursorVisible();
                return TRUE;
            case EM_GETLINECOUNT: return m_multiLine ? m_plain->document()->blockCount() : 1;
            case EM_GETMODIFY:
                return m_multiLine ? (m_plain->document()->isModified() ? TRUE : FALSE) : (m_line->isModified() ? TRUE : FALSE);
            case EM_SETMODIFY:
                if (m_multiLine)
                    m_plain->document()->setModified(wp != 0);
                else
                    m_line->setModified(wp != 0);
                return 0;
            case WM_SETFOCUS:
            case WM_KILLFOCUS: {
                // Copied before the forwarding, which can run code that destroys the window; wd
                // must not be used after it. The parent is told last, once the widget has handled
                // the focus change.
                const HWND hwnd = wd.hwnd;
                ForwardToQt(wd, msg);
                if (WindowData* again = WindowRegistry::Find(hwnd))
                    NotifyParent(*again, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
                return 0;
            }
            default: return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

private:
    // Connected to textChanged, which Qt also emits for changes made by code, so SetText with new
    // text notifies the parent too.
    static void Changed(HWND hwnd) {
        WindowData* wd = WindowRegistry::Find(hwnd);
        if (wd == nullptr) return;
        NotifyParent(*wd, EN_UPDATE);
        // The EN_UPDATE handler may have destroyed the window, so EN_CHANGE is sent only if the
        // handle is still registered.
        if ((wd = WindowRegistry::Find(hwnd)) != nullptr) NotifyParent(*wd, EN_CHANGE);
    }

    // Safe to repeat: it derives the widget's settings from wd.style each time and keeps nothing
    // from the previous style.
    void ApplyStyle(WindowData& wd) {
        const bool readOnly = (wd.style & ES_READONLY) != 0;
        Qt::Alignment align = Qt::AlignLeft;
        if (wd.style & ES_CENTER) align = Qt::AlignHCenter;
        // Tested after ES_CENTER, so right alignment wins if both bits are set.
        if (wd.style & ES_RIGHT) align = Qt::AlignRight;
        if (m_multiLine) {
            m_plain->setReadOnly(readOnly);
        } else {
            m_line->setReadOnly(readOnly);
            m_line->setAlignment(align | Qt::AlignVCenter);
        }
    }

    // Selects from start to end; a start of -1 removes the selection, and an end that is negative
    // or too large means the end of the text. For "hello", (0, -1) selects 0 to 5, (2, 99) selects
    // 2 to 5, and (4, 1) selects 1 to 4 with the caret at 1. Positions count UTF-16 units, so "é"
    // is one position although Text returns two bytes for it.
    void SetSelection(int start, int end) {
        if (m_multiLine) {
            QTextCursor cursor = m_plain->textCursor();
            // Qt counts the final paragraph separator as a character, so an empty document reports
            // 1 and has length 0.
            const int length = m_plain->document()->characterCount() - 1;
            if (start == -1) {
                cursor.clearSelection();
            } else {
                if (end < 0 || end > length) end = length;
                start = std::clamp(start, 0, length);
                cursor.setPosition(start);
                // KeepAnchor leaves the anchor at start and moves just the caret, which creates
                // the selection.
                cursor.setPosition(end, QTextCursor::KeepAnchor);
            }
            // textCursor returned a copy; nothing changes in the widget until it is set back.
            m_plain->setTextCursor(cursor);
            return;
        }
        const int length = static_cast<int>(m_line->text().size());
        if (start == -1) {
            m_line->deselect();
            return;
        }
        if (end < 0 || end > length) end = length;
        start = std::clamp(start, 0, length);
        if (start == 0 && end == length)
            m_line->selectAll();
        else
            m_line->setSelection(start, end - start);
    }

    // Returns start and end with start not above end; without a selection both are the caret
    // position.
    std::pair<int, int> Selection() const {
        if (m_multiLine) {
            const QTextCursor cursor = m_plain->textCursor();
            return {cursor.selectionStart(), cursor.selectionEnd()};
        }
        // QLineEdit gives -1 as selection start when nothing is selected, so the caret position is
        // used instead. QTextCursor needs no such case: both its ends then equal the caret.
        if (!m_line->hasSelectedText()) return {m_line->cursorPosition(), m_line->cursorPosition()};
        const int start = m_line->selectionStart();
        return {start, start + static_cast<int>(m_line->selectedText().size())};
    }

    bool m_multiLine;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    int m_limit = kDefaultLimit;
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeEditBehaviour(DWORD style) { return std::make_unique<EditBehaviour>(style); }

}  // namespace detail

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_EDIT, "", style, rect, parent, id);
}

// Going through DWORD turns -1 into 0xFFFFFFFF, which the handler's 32-bit cast turns back into
// -1.
void CEdit::SetSel(int start, int end, BOOL) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<DWORD>(start)), static_cast<LPARAM>(end));
}

void CEdit::SetSel(DWORD selection, BOOL noScroll) {
    // Start is in the low word and end in the high word. The signed casts widen 0xFFFF to -1, so
    // 0xFFFF0000 means start 0, end -1 and selects the whole text.
    SetSel(static_cast<std::int16_t>(LOWORD(selection)), static_cast<std::int16_t>(HIWORD(selection)), noScroll);
}

// Receives the ends through pointers, which avoids the 16-bit halves of the packed overload below.
void CEdit::GetSel(int& start, int& end) const {
    DWORD s = 0;
    DWORD e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

DWORD CEdit::GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }

void CEdit::ReplaceSel(const char* text, BOOL canUndo) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
}

BOOL CEdit::SetReadOnly(BOOL readOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
// A maximum of 0 lifts the limit to 0x7FFFFFFE.
void CEdit::LimitText(int maximum) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(maximum)); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
int CEdit::GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
void CEdit::SetModify(BOOL modified) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }

}  // namespace korvane
