/*
 * Implements a combo box as a window whose state lives in a QComboBox. CComboBox methods send CB_
 * messages, ComboBehaviour translates them into calls on the widget, and user actions travel back
 * to the parent as CBN_ notifications in WM_COMMAND. The counter m_quiet separates the two
 * directions: while a message is being handled, selection changes stay silent unless the message
 * is input passed on to Qt. Strings cross the message boundary as UTF-8 pointers, and item data is
 * kept in the widget's items under a role of its own.
 */
#include "framework/controls/ComboBox.h"
#include "framework/controls/ControlBehaviours.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstring>

#include "framework/windows/MessageRouter.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

// Kept apart from Qt::UserRole, which QComboBox::insertItem fills with its own user data argument.
constexpr int kDataRole = Qt::UserRole + 1;

// Qt opens and closes the list through these virtual methods, so overriding them catches the
// user's clicks as well as CB_SHOWDROPDOWN.
class ComboHost final : public WndHost<QComboBox> {
public:
    using WndHost<QComboBox>::WndHost;
    // True from showPopup until the matching hidePopup; CB_GETDROPPEDSTATE answers from it.
    bool dropped = false;

    void showPopup() override {
        // Sent before the list opens, so a parent that fills the list in its handler has the new
        // items shown at once. During that handler the dropped state is still false.
        Notify(CBN_DROPDOWN);
        dropped = true;
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        // Qt may call hidePopup when no list is open; the flag limits CBN_CLOSEUP to one per
        // opening. It is cleared before the notification so that a handler asking for the dropped
        // state gets FALSE, and a nested hide reports nothing.
        if (dropped) {
            dropped = false;
            Notify(CBN_CLOSEUP);
        }
    }

private:
    void Notify(UINT code) {
        // Looked up on each call because the window may already be gone from the registry when Qt
        // closes the list; without a parent there is nobody to tell.
        WindowData* wd = WindowRegistry::Find(hwnd);
        if (wd == nullptr || wd->parent == nullptr) return;
        MessageRouter::Call(wd->parent, WM_COMMAND, MAKEWPARAM(wd->id, code), reinterpret_cast<LPARAM>(hwnd));
    }
};

// Translates between CB_ messages and the QComboBox it creates. CreateWidget must run before the
// other methods, which use m_combo without a null check.
class ComboBehaviour final : public WindowBehaviour {
public:
    explicit ComboBehaviour(DWORD style) : m_style(style) {}

    bool QtPaints() const override { return true; }

    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        auto* combo = new ComboHost(parent);
        m_combo = combo;
        // The two low style bits hold the combo box kind as a number, not as separate flags, so
        // they are compared as a whole: CBS_DROPDOWNLIST (3) contains the bits of CBS_SIMPLE (1)
        // and CBS_DROPDOWN (2).
        combo->setEditable((wd.style & 3) != CBS_DROPDOWNLIST);
        // Otherwise Enter in the edit field would add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(30);
        const HWND hwnd = wd.hwnd;
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this, hwnd](int) {
            // Qt emits this signal for changes made by code too; a positive count means a CB_
            // message caused the change, which the parent must not hear about.
            if (m_quiet > 0) return;
            if (WindowData* w = WindowRegistry::Find(hwnd)) NotifyParent(*w, CBN_SELCHANGE);
        });
        // Qt emits activated just for a choice by the user, even of the item already selected, so
        // m_quiet is not consulted here.
        QObject::connect(combo, &QComboBox::activated, combo, [hwnd](int) {
            if (WindowData* w = WindowRegistry::Find(hwnd)) NotifyParent(*w, CBN_SELENDOK);
        });
        // A drop-down list has no line edit. textEdited, unlike textChanged, does not fire for
        // setEditText, so SetText causes no edit notifications.
        if (QLineEdit* edit = combo->lineEdit())
            QObject::connect(edit, &QLineEdit::textEdited, combo, [hwnd](const QString&) {
                if (WindowData* w = WindowRegistry::Find(hwnd)) {
                    NotifyParent(*w, CBN_EDITUPDATE);
                    // The parent may destroy the window while handling CBN_EDITUPDATE, so the
                    // pointer is fetched again before its second use.
                    if ((w = WindowRegistry::Find(hwnd)) != nullptr) NotifyParent(*w, CBN_EDITCHANGE);
                }
            });
        return combo;
    }

    std::string Text(WindowData&) override { return m_combo->currentText().toStdString(); }

    void SetText(WindowData& wd, const std::string& text) override {
        wd.text = text;
        // A drop-down list keeps its selection; the new text is then recorded in wd.text alone,
        // while Text still returns the selected item.
        if (m_combo->isEditable()) m_combo->setEditText(QString::fromStdString(text));
    }

    // Silences selection changes for the length of one message. The old value is saved rather than
    // decremented because Handle may set the counter to 0. Example: a forwarded click runs at 0
    // and reports CBN_SELCHANGE; if the parent answers with CB_SETCURSEL, that nested call saves
    // 0, runs at 1 in silence and restores 0 for the rest of the click.
    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        const int saved = m_quiet;
        ++m_quiet;
        const LRESULT r = Handle(wd, msg, wp, lp);
        m_quiet = saved;
        return r;
    }

private:
    LRESULT Handle(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) {
        const int count = m_combo->count();
        // The cast to int keeps the low 32 bits, so a -1 passed as WPARAM comes out negative and
        // is refused.
        auto valid = [count](WPARAM index) { return static_cast<int>(index) >= 0 && static_cast<int>(index) < count; };
        switch (msg) {
            case WM_CREATE:
            case WM_SETFONT: {
                const LRESULT r = WindowBehaviour::DefProc(wd, msg, wp, lp);
                // Runs after the base handling, because the size hint depends on the font then in
                // use.
                FitHeight(wd);
                return r;
            }
            case CB_ADDSTRING: return Insert(-1, Str(lp), (m_style & CBS_SORT) != 0);
            // An explicit position overrides CBS_SORT; -1 appends.
            case CB_INSERTSTRING: return Insert(static_cast<int>(static_cast<std::int32_t>(wp)), Str(lp), false);
            case CB_DELETESTRING:
                if (!valid(wp)) return CB_ERR;
                m_combo->removeItem(static_cast<int>(wp));
                return m_combo->count();
            case CB_RESETCONTENT: m_combo->clear(); return CB_OKAY;
            case CB_GETCOUNT: return count;
            case CB_SETCURSEL: {
                const int index = static_cast<int>(static_cast<std::int32_t>(wp));
                // An index outside the list, -1 included, clears the selection and still returns
                // CB_ERR, so a caller clearing on purpose gets the error value too.
                if (index < 0 || index >= count) {
                    m_combo->setCurrentIndex(-1);
                    return CB_ERR;
                }
                m_combo->setCurrentIndex(index);
                return index;
            }
            case CB_GETCURSEL: return m_combo->currentIndex();
            case CB_GETLBTEXT: {
                if (!valid(wp) || lp == 0) return CB_ERR;
                const std::string text = m_combo->itemText(static_cast<int>(wp)).toStdString();
                // The caller's buffer must hold the CB_GETLBTEXTLEN result plus one byte for the
                // terminator. Lengths are UTF-8 bytes, not characters: "né" needs 3 + 1.
                std::memcpy(reinterpret_cast<char*>(lp), text.c_str(), text.size() + 1);
                return static_cast<LRESULT>(text.size());
            }
            case CB_GETLBTEXTLEN:
                if (!valid(wp)) return CB_ERR;
                return static_cast<LRESULT>(m_combo->itemText(static_cast<int>(wp)).toStdString().size());
            case CB_SETITEMDATA:
                if (!valid(wp)) return CB_ERR;
                m_combo->setItemData(static_cast<int>(wp), QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lp)), kDataRole);
                return CB_OKAY;
            case CB_GETITEMDATA:
                if (!valid(wp)) return CB_ERR;
                return static_cast<LRESULT>(m_combo->itemData(static_cast<int>(wp), kDataRole).toULongLong());
            case CB_FINDSTRING:
            case CB_FINDSTRINGEXACT:
            case CB_SELECTSTRING: {
                const QString wanted = Str(lp);
                const int start = static_cast<int>(static_cast<std::int32_t>(wp));
                for (int n = 0; n < count; ++n) {
                    // Starts after the given item and wraps, testing that item last: with 5 items
                    // and start 2 the order is 3, 4, 0, 1, 2, and start -1 gives 0 to 4. An empty
                    // list never enters the loop, so there is no division by zero.
                    const int i = (start + 1 + n + count) % count;
                    const QString t = m_combo->itemText(i);
                    const bool match = msg == CB_FINDSTRINGEXACT ? QString::compare(t, wanted, Qt::CaseInsensitive) == 0
                                                                 : t.startsWith(wanted, Qt::CaseInsensitive);
                    if (!match) continue;
                    if (msg == CB_SELECTSTRING) m_combo->setCurrentIndex(i);
                    return i;
                }
                return CB_ERR;
            }
            case CB_SHOWDROPDOWN:
                if (wp)
                    m_combo->showPopup();
                else
                    m_combo->hidePopup();
                return TRUE;
            // The cast holds because CreateWidget creates no other widget type for m_combo.
            case CB_GETDROPPEDSTATE: return static_cast<ComboHost*>(m_combo)->dropped ? TRUE : FALSE;
            case CB_SETITEMHEIGHT: return CB_OKAY;
            case CB_GETITEMHEIGHT: return m_combo->fontMetrics().height();
            case CB_GETDROPPEDWIDTH: return std::max(m_combo->width(), 1);
            default:
                // Input forwarded to Qt is the user's doing: its selection changes are reported.
                m_quiet = 0;
                return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

    static QString Str(LPARAM lp) { return lp != 0 ? QString::fromUtf8(reinterpret_cast<const char*>(lp)) : QString(); }

    // Shrinks or grows the window to the height of the edit part, keeping its top left corner and
    // width. A window created 120 high with a hint of 24 becomes 24 high.
    void FitHeight(WindowData& wd) {
        const QRect r = WindowGeometry::WindowRect(wd);
        const int height = m_combo->sizeHint().height();
        if (r.height() != height) WindowGeometry::Place(wd, QRect(r.topLeft(), QSize(r.width(), height)));
    }

    // Returns the index the item ended up at, or CB_ERR when index is beyond the end; index equal
    // to the count appends.
    LRESULT Insert(int index, const QString& text, bool sorted) {
        const int count = m_combo->count();
        if (sorted) {
            index = count;
            // Finds the first item that sorts after the text, so an equal item stays ahead of the
            // new one. Adding "banana" to "apple", "Cherry" stops at index 1. This relies on the
            // list being in order already, which CB_INSERTSTRING can upset.
            for (int i = 0; i < count; ++i)
                if (QString::compare(m_combo->itemText(i), text, Qt::CaseInsensitive) > 0) {
                    index = i;
                    break;
                }
        } else if (index < 0) {
            index = count;
        } else if (index > count) {
            return CB_ERR;
        }
        m_combo->insertItem(index, text, QVariant::fromValue<qulonglong>(0));
        // Makes CB_GETITEMDATA return 0 until the caller sets something.
        m_combo->setItemData(index, QVariant::fromValue<qulonglong>(0), kDataRole);
        // A new first item does not become the selection, as in the original.
        if (count == 0) m_combo->setCurrentIndex(-1);
        return index;
    }

    DWORD m_style;
    QComboBox* m_combo = nullptr;
    // Above 0 while a message from code is being handled; selection changes are then not reported.
    int m_quiet = 0;
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeComboBoxBehaviour(DWORD style) { return std::make_unique<ComboBehaviour>(style); }

}  // namespace detail

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_COMBOBOX, "", style, rect, parent, id);
}

int CComboBox::AddString(const char* text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
int CComboBox::InsertString(int index, const char* text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
int CComboBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }

// On a bad index text is emptied and CB_ERR returned; otherwise the result is the length in bytes.
int CComboBox::GetLBText(int index, std::string& text) const {
    const int length = GetLBTextLen(index);
    if (length < 0) {
        text.clear();
        return CB_ERR;
    }
    // One byte more than the text, since the message writes a terminator; the resize below drops
    // it again.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(length));
    text = std::move(buffer);
    return length;
}

int CComboBox::GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
// A bad index yields CB_ERR converted to DWORD_PTR, which cannot be told apart from stored data of
// the same value.
DWORD_PTR CComboBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
// Matches a prefix regardless of case; startAfter -1 searches from the first item.
int CComboBox::FindString(int startAfter, const char* text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}
int CComboBox::FindStringExact(int startAfter, const char* text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}
int CComboBox::SelectString(int startAfter, const char* text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}
void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }

}  // namespace korvane
