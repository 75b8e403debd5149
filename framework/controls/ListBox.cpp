/*
 * Implements the list box as a QListWidget driven by window messages. CListBox methods pack their
 * arguments into LB_ messages, and ListBehaviour::DefProc carries them out on the widget, which
 * holds the texts, item data and selection. The user's selection changes travel the other way,
 * from a Qt signal to LBN_SELCHANGE at the parent; m_quiet separates them from changes made by
 * messages. RowDelegate takes row sizes from ListBehaviour and passes the painting of owner-drawn
 * rows to the parent. CListBox::OnChildNotify turns such parent messages into calls of DrawItem,
 * MeasureItem and VKeyToItem.
 */
#include "framework/controls/ListBox.h"
#include "framework/controls/ControlBehaviours.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>

#include "framework/drawing/DC.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

// The caller's value for a row is stored in the Qt item under this role, so it moves and dies with
// the row.
constexpr int kDataRole = Qt::UserRole + 1;

// Sorted insertion and the exact search share this, so both treat "Abc" and "abc" as equal.
int CompareNoCase(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }

// Declared early because the delegate holds a pointer to it, while the delegate's methods need the
// full class and so are defined after it.
class ListBehaviour;

// Sizes every row to the list's item height and draws owner-drawn rows through the parent.
class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(ListBehaviour* list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Not owned. The delegate itself is a child of the Qt list and asks here for height, extent
    // and drawing mode at each call, so it keeps no copies that could go stale.
    ListBehaviour* m_list;
};

// Translates between list box messages and the Qt list. It keeps beside the widget only what Qt
// has no matching place for: style bits, one row height shared by all rows, horizontal extent,
// anchor and the quiet counter.
class ListBehaviour final : public WindowBehaviour {
public:
    bool QtPaints() const override { return true; }

    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        m_hwnd = wd.hwnd;
        m_style = wd.style;
        auto* list = new ScrollHost<QListWidget>(parent);
        m_list = list;
        // Lets Qt take one row's size for all of them, which holds because the delegate gives
        // every row the same height and the same minimum width.
        list->setUniformItemSizes(true);
        // Scrolling per item makes the scroll bar's value a row index. TopIndex, LB_SETTOPINDEX
        // and WM_VSCROLL rely on this; with per-pixel scrolling their numbers would be wrong.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // LBS_DISABLENOSCROLL matters only together with WS_VSCROLL: without the latter the bar
        // stays off.
        list->setVerticalScrollBarPolicy(!(wd.style & WS_VSCROLL)        ? Qt::ScrollBarAlwaysOff
                                         : (wd.style & LBS_DISABLENOSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                           : Qt::ScrollBarAsNeeded);
        list->setFrameShape((wd.style & WS_BORDER) || (wd.exStyle & WS_EX_CLIENTEDGE) ? QFrame::Box : QFrame::NoFrame);
        // The first matching style wins, so LBS_NOSEL beats the others and LBS_MULTIPLESEL beats
        // LBS_EXTENDEDSEL.
        list->setSelectionMode((wd.style & LBS_NOSEL)          ? QAbstractItemView::NoSelection
                               : (wd.style & LBS_MULTIPLESEL)  ? QAbstractItemView::MultiSelection
                               : (wd.style & LBS_EXTENDEDSEL)  ? QAbstractItemView::ExtendedSelection
                                                               : QAbstractItemView::SingleSelection);
        // Together with the transparent Base colour set in BeforeQtPaint, this keeps Qt from
        // filling the area behind the rows.
        list->viewport()->setAutoFillBackground(false);
        list->setItemDelegate(new RowDelegate(this, list));
        // A starting height only: WM_CREATE lets the parent of an owner-drawn list change it, and
        // WM_SETFONT measures again for the other lists.
        m_itemHeight = QFontMetrics(list->font()).height();
        const HWND hwnd = wd.hwnd;
        // Qt raises this signal for changes by code as well as by the user. Only those arriving
        // while m_quiet is 0, in a list with LBS_NOTIFY, reach the parent.
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, hwnd] {
            if (m_quiet > 0 || !(m_style & LBS_NOTIFY)) return;
            if (WindowData* w = WindowRegistry::Find(hwnd)) NotifyParent(*w, LBN_SELCHANGE);
        });
        return list;
    }

    bool OwnerDrawn() const { return (m_style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
    int ItemHeight() const { return m_itemHeight; }
    HWND Hwnd() const { return m_hwnd; }

    void StyleChanged(WindowData& wd, DWORD, DWORD) override {
        // Later style tests read this copy rather than wd, so it has to be refreshed before the
        // extent is applied, which tests WS_HSCROLL.
        m_style = wd.style;
        ApplyHorizontalExtent();
    }
    int Extent() const { return m_extent; }

    void BeforeQtPaint(WindowData& wd) override {
        const CtlColours c = QueryCtlColours(wd, WM_CTLCOLORLISTBOX);
        QPalette palette = m_list->palette();
        palette.setColor(QPalette::Text, ToQColor(c.text));
        palette.setColor(QPalette::Base, Qt::transparent);
        // Setting a palette asks Qt for a repaint, so doing it before each paint would keep the
        // list repainting; it is set only when a colour differs.
        if (palette != m_list->palette()) m_list->setPalette(palette);
    }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        // Silences selection reports for the whole message. The cases that stand for user input
        // set m_quiet back to 0 themselves before they touch the list.
        Quiet quiet(*this);
        const int count = m_list->count();
        // A negative index arrives as a huge WPARAM; the cast to int makes it negative again, so
        // it is refused.
        auto valid = [count](WPARAM index) { return static_cast<int>(index) >= 0 && static_cast<int>(index) < count; };
        switch (msg) {
            case WM_CREATE:
                if (OwnerDrawn() && wd.parent != nullptr) {
                    // The current height goes in as the default, so a parent that leaves
                    // itemHeight alone keeps it. The parent is asked once, and its answer applies
                    // to all rows.
                    MEASUREITEMSTRUCT mis;
                    mis.CtlType = ODT_LISTBOX;
                    mis.CtlID = wd.id;
                    mis.itemHeight = static_cast<UINT>(m_itemHeight);
                    MessageRouter::Call(wd.parent, WM_MEASUREITEM, wd.id, reinterpret_cast<LPARAM>(&mis));
                    SetHeight(static_cast<int>(mis.itemHeight));
                }
                return 0;
            case WM_SETFONT: {
                const LRESULT r = WindowBehaviour::DefProc(wd, msg, wp, lp);
                // The font is read after the base class has handled the message. Owner-drawn lists
                // keep the height their parent chose.
                if (!OwnerDrawn()) SetHeight(QFontMetrics(m_list->font()).height());
                return r;
            }
            // The index -1 appends, unless LBS_SORT makes Insert choose the place by text.
            // LB_INSERTSTRING ignores the sort order and takes the caller's index.
            case LB_ADDSTRING: return Insert(-1, Str(lp), (m_style & LBS_SORT) != 0);
            case LB_INSERTSTRING: return Insert(static_cast<int>(static_cast<std::int32_t>(wp)), Str(lp), false);
            case LB_DELETESTRING:
                if (!valid(wp)) return LB_ERR;
                // takeItem removes the row and hands over its ownership, so it must be deleted
                // here. The result is the number of rows left.
                delete m_list->takeItem(static_cast<int>(wp));
                return m_list->count();
            case LB_RESETCONTENT: m_list->clear(); return 0;
            case LB_GETCOUNT: return count;
            case LB_GETTEXT: {
                if (!valid(wp) || lp == 0) return LB_ERR;
                const std::string text = m_list->item(static_cast<int>(wp))->text().toStdString();
                // Copies the terminating zero too, so the caller's buffer needs one byte more than
                // LB_GETTEXTLEN reports.
                std::memcpy(reinterpret_cast<char*>(lp), text.c_str(), text.size() + 1);
                return static_cast<LRESULT>(text.size());
            }
            case LB_GETTEXTLEN:
                if (!valid(wp)) return LB_ERR;
                // Counts UTF-8 bytes, not characters, to match what LB_GETTEXT copies: "é" has
                // length 2.
                return static_cast<LRESULT>(m_list->item(static_cast<int>(wp))->text().toStdString().size());
            case LB_SETITEMDATA:
                if (!valid(wp)) return LB_ERR;
                m_list->item(static_cast<int>(wp))->setData(kDataRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lp)));
                return LB_OKAY;
            case LB_GETITEMDATA:
                if (!valid(wp)) return LB_ERR;
                return static_cast<LRESULT>(m_list->item(static_cast<int>(wp))->data(kDataRole).toULongLong());
            case LB_SETCURSEL: {
                const int index = static_cast<int>(static_cast<std::int32_t>(wp));
                if (Multiple()) return LB_ERR;
                // An index outside the list, -1 included, removes the selection and the caret;
                // LB_ERR is then the normal answer to a wanted deselection.
                if (index < 0 || index >= count) {
                    m_list->clearSelection();
                    m_list->setCurrentRow(-1);
                    return LB_ERR;
                }
                m_list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
                m_list->scrollToItem(m_list->item(index));
                return index;
            }
            case LB_GETCURSEL: {
                // With multiple selection the answer is the caret row. Otherwise the selected row
                // is asked for, not the current one, because LB_SETCARETINDEX can move the current
                // row without selecting it.
                if (Multiple()) return m_list->currentRow();
                const auto selected = m_list->selectedItems();
                return selected.isEmpty() ? LB_ERR : m_list->row(selected.front());
            }
            case LB_SETSEL: {
                if (!Multiple()) return LB_ERR;
                // Here the row is in lp and the on/off flag in wp; row -1 means every row.
                const int index = static_cast<int>(static_cast<std::int32_t>(lp));
                if (index == -1) {
                    for (int i = 0; i < count; ++i) m_list->item(i)->setSelected(wp != 0);
                    return LB_OKAY;
                }
                if (index < 0 || index >= count) return LB_ERR;
                m_list->item(index)->setSelected(wp != 0);
                // Selecting an item moves the caret to it, as the list's owners expect.
                if (wp != 0) m_list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
                return LB_OKAY;
            }
            case LB_GETSEL:
                if (!valid(wp)) return LB_ERR;
                return m_list->item(static_cast<int>(wp))->isSelected() ? 1 : 0;
            case LB_GETSELCOUNT: return Multiple() ? static_cast<LRESULT>(m_list->selectedItems().size()) : LB_ERR;
            case LB_GETSELITEMS: {
                if (!Multiple()) return LB_ERR;
                auto* out = reinterpret_cast<int*>(lp);
                int n = 0;
                // Writes the selected rows in ascending order and stops at wp entries, the room in
                // the caller's array.
                for (int i = 0; i < count && n < static_cast<int>(wp); ++i)
                    if (m_list->item(i)->isSelected()) out[n++] = i;
                return n;
            }
            case LB_SELITEMRANGEEX: {
                if (!Multiple()) return LB_ERR;
                const int first = static_cast<int>(static_cast<std::int32_t>(wp));
                const int last = static_cast<int>(static_cast<std::int32_t>(lp));
                // The order of the ends tells what to do: 2 to 5 selects rows 2 through 5, while 5
                // to 2 deselects the same rows. Equal ends select, and rows outside the list are
                // skipped.
                const bool select = first <= last;
                for (int i = std::min(first, last); i <= std::max(first, last); ++i)
                    if (i >= 0 && i < count) m_list->item(i)->setSelected(select);
                return LB_OKAY;
            }
            case LB_SELITEMRANGE: {
                if (!Multiple()) return LB_ERR;
                // Both ends are 16-bit halves of lp, low word first, and wp holds the flag; the
                // end is cut off at the last row.
                for (int i = LOWORD(lp); i <= HIWORD(lp) && i < count; ++i) m_list->item(i)->setSelected(wp != 0);
                return LB_OKAY;
            }
            case LB_GETTOPINDEX: return TopIndex();
            case LB_SETTOPINDEX:
                // Index 0 is accepted for an empty list, so scrolling to the top succeeds there
                // too.
                if (!valid(wp) && !(wp == 0 && count == 0)) return LB_ERR;
                // The scroll range follows new lines only at the next layout: lay them out now, so
                // that a line just added can be scrolled to.
                m_list->doItemsLayout();
                m_list->verticalScrollBar()->setValue(static_cast<int>(wp));
                return LB_OKAY;
            case LB_GETITEMRECT: {
                if (!valid(wp) || lp == 0) return LB_ERR;
                const QRect r = ItemRect(static_cast<int>(wp));
                *reinterpret_cast<RECT*>(lp) = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
                return LB_OKAY;
            }
            case LB_SETITEMHEIGHT:
                // Heights from 1 to 255 are accepted; wp is not read, since all rows share one
                // height.
                if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
                SetHeight(LOWORD(lp));
                return LB_OKAY;
            case LB_GETITEMHEIGHT: return m_itemHeight;
            case LB_SETHORIZONTALEXTENT:
                m_extent = std::max(0, static_cast<int>(wp));
                ApplyHorizontalExtent();
                return 0;
            case LB_GETHORIZONTALEXTENT: return m_extent;
            case LB_ITEMFROMPOINT: {
                const int y = GET_Y_LPARAM(lp);
                const int x = GET_X_LPARAM(lp);
                // With no rows there is nothing to clamp to: index 0 with the outside flag set.
                if (count == 0) return MAKELRESULT(0, 1);
                const QSize client = m_list->viewport()->size();
                // Counts rows down from the top one: with top row 4 and height 13, y 30 gives 4 +
                // 30 / 13 = 6. A negative y gives the row above the top, as plain division would
                // round -5 / 13 to 0.
                int index = TopIndex() + (m_itemHeight > 0 ? (y >= 0 ? y / m_itemHeight : -1) : 0);
                bool outside = x < 0 || y < 0 || x >= client.width() || y >= client.height() || index >= count || index < 0;
                // Done after the outside test, so a point below the last row still yields that row
                // but with the flag set.
                index = std::clamp(index, 0, count - 1);
                return MAKELRESULT(static_cast<DWORD>(index), outside ? 1 : 0);
            }
            case LB_FINDSTRING:
            case LB_FINDSTRINGEXACT:
            case LB_SELECTSTRING: {
                const QString wanted = Str(lp);
                const int start = static_cast<int>(static_cast<std::int32_t>(wp));
                for (int n = 0; n < count; ++n) {
                    // The search begins after start, wraps round and tests start itself last: with
                    // 5 rows and start 3 the order is 4, 0, 1, 2, 3. A start of -1 begins at row
                    // 0. An empty list never gets here, so there is no division by zero.
                    const int i = (start + 1 + n + count) % count;
                    const QString t = m_list->item(i)->text();
                    const bool match = msg == LB_FINDSTRINGEXACT ? CompareNoCase(t, wanted) == 0
                                                                 : t.startsWith(wanted, Qt::CaseInsensitive);
                    if (!match) continue;
                    // Only LB_SELECTSTRING on a single-selection list changes the selection;
                    // otherwise the match is just returned.
                    if (msg == LB_SELECTSTRING && !Multiple()) m_list->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
                    return i;
                }
                return LB_ERR;
            }
            case LB_SETCARETINDEX:
                if (!valid(wp)) return LB_ERR;
                // NoUpdate moves the caret and leaves the selection as it is.
                m_list->setCurrentRow(static_cast<int>(wp), QItemSelectionModel::NoUpdate);
                return LB_OKAY;
            case LB_GETCARETINDEX: return m_list->currentRow() < 0 ? 0 : m_list->currentRow();
            case LB_SETANCHORINDEX: m_anchor = static_cast<int>(wp); return LB_OKAY;
            case LB_GETANCHORINDEX: return m_anchor;
            case WM_VSCROLL: {
                const int top = TopIndex();
                // A page is the number of whole rows in view, at least 1 so that paging always
                // moves: 135 pixels at height 13 make 10 rows.
                const int page = std::max(1, m_itemHeight > 0 ? m_list->viewport()->height() / m_itemHeight : 1);
                int target = top;
                switch (LOWORD(wp)) {
                    case SB_LINEUP: target = top - 1; break;
                    case SB_LINEDOWN: target = top + 1; break;
                    case SB_PAGEUP: target = top - page; break;
                    case SB_PAGEDOWN: target = top + page; break;
                    case SB_THUMBPOSITION:
                    case SB_THUMBTRACK: target = static_cast<std::int16_t>(HIWORD(wp)); break;
                    case SB_TOP: target = 0; break;
                    case SB_BOTTOM: target = count; break;
                    default: return 0;
                }
                // Targets above the first row are raised to 0 here; those past the end, such as
                // count for SB_BOTTOM, are cut to the maximum by the scroll bar itself.
                m_list->verticalScrollBar()->setValue(std::max(0, target));
                return 0;
            }
            case WM_LBUTTONDBLCLK: {
                const HWND hwnd = wd.hwnd;
                // The click comes from the user, so a selection change that Qt makes while
                // handling it must be reported. The double click itself is reported after that,
                // and only when it hit a row.
                m_quiet = 0;
                ForwardToQt(wd, msg);
                const bool onItem = m_list->itemAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)) != nullptr;
                if (onItem && (m_style & LBS_NOTIFY))
                    if (WindowData* w = WindowRegistry::Find(hwnd)) NotifyParent(*w, LBN_DBLCLK);
                return 0;
            }
            case WM_KEYDOWN: {
                // Keys are user input, so selection changes from here on are reported, including
                // the one made for the parent's answer below.
                m_quiet = 0;
                if ((m_style & LBS_WANTKEYBOARDINPUT) && wd.parent != nullptr) {
                    const int caret = std::max(0, m_list->currentRow());
                    // The parent receives the key in the low word and the caret row in the high
                    // word. An answer of -2 means it has dealt with the key, a valid row moves the
                    // caret there, and anything else, such as -1, leaves the key to Qt.
                    const auto answer = static_cast<int>(MessageRouter::Call(
                        wd.parent, WM_VKEYTOITEM, MAKEWPARAM(static_cast<DWORD>(wp), static_cast<DWORD>(caret)),
                        reinterpret_cast<LPARAM>(wd.hwnd)));
                    if (answer == -2) return 0;
                    if (answer >= 0 && answer < m_list->count()) {
                        m_list->setCurrentRow(answer, Multiple() ? QItemSelectionModel::NoUpdate
                                                                 : QItemSelectionModel::ClearAndSelect);
                        return 0;
                    }
                }
                ForwardToQt(wd, msg);
                return 0;
            }
            case WM_SETFOCUS:
            case WM_KILLFOCUS: {
                // The handle is copied before the forward and looked up again after it, so the
                // notification does not depend on wd still being valid.
                const HWND hwnd = wd.hwnd;
                ForwardToQt(wd, msg);
                if (m_style & LBS_NOTIFY)
                    if (WindowData* w = WindowRegistry::Find(hwnd))
                        NotifyParent(*w, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
                return 0;
            }
            default:
                // Input forwarded to Qt is the user's doing: its selection changes are reported.
                m_quiet = 0;
                return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

private:
    // Selection changes made by messages are not the user's and are not reported.
    class Quiet {
    public:
        // Saves the old value instead of counting down at the end, because a message may set
        // m_quiet to 0 in between; a plain decrement would then leave -1. It also lets messages
        // nest: an inner one restores the outer one's silence.
        explicit Quiet(ListBehaviour& l) : m_l(l), m_saved(l.m_quiet) { ++m_l.m_quiet; }
        ~Quiet() { m_l.m_quiet = m_saved; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        ListBehaviour& m_l;
        int m_saved;
    };

    // A null pointer gives an empty string; other text is read as UTF-8.
    static QString Str(LPARAM lp) { return lp != 0 ? QString::fromUtf8(reinterpret_cast<const char*>(lp)) : QString(); }
    bool Multiple() const { return (m_style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    int TopIndex() const { return m_list->count() == 0 ? 0 : m_list->verticalScrollBar()->value(); }

    // Positions count from the top row: with top row 3 and height 13, row 5 starts at y 26 and row
    // 2 at -13, above the view.
    QRect ItemRect(int index) const {
        const int top = TopIndex();
        return QRect(0, (index - top) * m_itemHeight, m_list->viewport()->width(), m_itemHeight);
    }

    // The rows are as wide as the horizontal extent; with WS_HSCROLL the list scrolls sideways
    // over the part the window does not show.
    void ApplyHorizontalExtent() {
        // A style change may come before CreateWidget has made the list.
        if (m_list == nullptr) return;
        m_list->setHorizontalScrollBarPolicy((m_style & WS_HSCROLL) && m_extent > 0 ? Qt::ScrollBarAsNeeded
                                                                                  : Qt::ScrollBarAlwaysOff);
        // The row width comes from the delegate's size hint, which Qt asks for again only when it
        // lays the rows out.
        m_list->doItemsLayout();
        m_list->viewport()->update();
    }

    void SetHeight(int height) {
        // At least 1, so rows never collapse and the divisions by the height stay valid.
        m_itemHeight = std::max(1, height);
        m_list->doItemsLayout();
        m_list->viewport()->update();
    }

    // Returns the row's final index. Sorted insertion goes before the first greater text, so equal
    // texts keep their order of arrival: "b" added to a, b, c lands at 2. Unsorted, a negative
    // index appends, the index count appends too, and a larger one fails with LB_ERR.
    LRESULT Insert(int index, const QString& text, bool sorted) {
        const int count = m_list->count();
        if (sorted) {
            index = count;
            for (int i = 0; i < count; ++i)
                if (CompareNoCase(m_list->item(i)->text(), text) > 0) {
                    index = i;
                    break;
                }
        } else if (index < 0 || index > count) {
            if (index > count) return LB_ERR;
            index = count;
        }
        auto* item = new QListWidgetItem(text);
        // A new row's data is 0 until LB_SETITEMDATA sets it.
        item->setData(kDataRole, QVariant::fromValue<qulonglong>(0));
        // Replaces Qt's default flags, which would also allow the row to be dragged.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_list->insertItem(index, item);
        return index;
    }

    friend class RowDelegate;
    QListWidget* m_list = nullptr;
    HWND m_hwnd = nullptr;
    DWORD m_style = 0;
    int m_itemHeight = 13;
    int m_extent = 0;
    // Only stored and handed back; -1 until a caller sets it.
    int m_anchor = -1;
    // Above 0 while a message is changing the list; selection changes are then not reported.
    int m_quiet = 0;
};

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // A row fills the space offered to it, or the horizontal extent if that is wider, which gives
    // the list something to scroll sideways.
    return QSize(std::max(option.rect.width(), m_list->Extent()), m_list->ItemHeight());
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!m_list->OwnerDrawn()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    WindowData* wd = WindowRegistry::Find(m_list->Hwnd());
    if (wd == nullptr || wd->parent == nullptr) return;
    // The device context wraps Qt's painter and lives until this method returns, so the parent has
    // to finish drawing within the WM_DRAWITEM call.
    auto dc = MakePainterDC(painter, wd->hwnd);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = wd->id;
    dis.itemID = static_cast<UINT>(index.row());
    dis.itemAction = ODA_DRAWENTIRE;
    if (option.state & QStyle::State_Selected) dis.itemState |= ODS_SELECTED;
    // The focus mark needs both states, so it goes away when the window is not active.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active)) dis.itemState |= ODS_FOCUS;
    if (wd->style & WS_DISABLED) dis.itemState |= ODS_DISABLED;
    dis.hwndItem = wd->hwnd;
    dis.hDC = dc.get();
    const QRect r = option.rect;
    // The right and bottom edges of a RECT lie one past the last pixel, while QRect's right() and
    // bottom() are the last pixel; hence left plus width.
    dis.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    dis.itemData = static_cast<ULONG_PTR>(index.data(kDataRole).toULongLong());
    MessageRouter::Call(wd->parent, WM_DRAWITEM, wd->id, reinterpret_cast<LPARAM>(&dis));
}

}  // namespace

std::unique_ptr<WindowBehaviour> MakeListBoxBehaviour() { return std::make_unique<ListBehaviour>(); }

}  // namespace detail

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_LISTBOX, "", style, rect, parent, id);
}

int CListBox::AddString(const char* text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
int CListBox::InsertString(int index, const char* text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }

// Asks for the length first to size the buffer, with one extra byte for the zero LB_GETTEXT
// writes, and then trims that byte off. A bad index empties text and returns LB_ERR.
int CListBox::GetText(int index, std::string& text) const {
    const int length = GetTextLen(index);
    if (length < 0) {
        text.clear();
        return LB_ERR;
    }
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(length));
    text = std::move(buffer);
    return length;
}

int CListBox::GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
int CListBox::GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
int CListBox::SetSel(int index, BOOL select) { return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(select), index)); }
int CListBox::GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
int CListBox::GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
int CListBox::GetSelItems(int maximum, int* indexes) const {
    return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(maximum), reinterpret_cast<LPARAM>(indexes)));
}
// The flag is carried by the order of the ends: SelItemRange(FALSE, 2, 5) sends 5 and 2, which
// deselects.
int CListBox::SelItemRange(BOOL select, int first, int last) {
    return static_cast<int>(select ? SendMessage(LB_SELITEMRANGEEX, static_cast<WPARAM>(first), last)
                                   : SendMessage(LB_SELITEMRANGEEX, static_cast<WPARAM>(last), first));
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
DWORD_PTR CListBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CListBox::GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
void CListBox::SetHorizontalExtent(int extent) { SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent)); }
int CListBox::GetHorizontalExtent() const { return static_cast<int>(SendMessage(LB_GETHORIZONTALEXTENT)); }
int CListBox::SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
int CListBox::GetItemRect(int index, LPRECT rect) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}
int CListBox::SetItemHeight(int index, UINT height) {
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0)));
}
int CListBox::GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }

UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const {
    // Each coordinate is packed into 16 bits and read back as signed, so points left of or above
    // the list stay negative.
    const auto r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(static_cast<DWORD>(point.x), static_cast<DWORD>(point.y))));
    outside = HIWORD(r) != 0 ? TRUE : FALSE;
    return LOWORD(r);
}

int CListBox::FindString(int startAfter, const char* text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}
int CListBox::FindStringExact(int startAfter, const char* text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}
int CListBox::SelectString(int startAfter, const char* text) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}
int CListBox::SetCaretIndex(int index, BOOL scroll) {
    return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index), scroll));
}
int CListBox::GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
void CListBox::SetAnchorIndex(int index) { SendMessage(LB_SETANCHORINDEX, static_cast<WPARAM>(index)); }
int CListBox::GetAnchorIndex() const { return static_cast<int>(SendMessage(LB_GETANCHORINDEX)); }

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
// -1 asks WM_KEYDOWN for the usual handling; a derived list returns a row to move to, or -2 when
// it has handled the key.
int CListBox::VKeyToItem(UINT, UINT) { return -1; }

// Lets a derived list draw, measure and handle keys in its own class instead of in the parent.
// Returning TRUE marks the message as handled; WM_VKEYTOITEM without LBS_WANTKEYBOARDINPUT goes on
// to the base class like any other message.
BOOL CListBox::OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    switch (msg) {
        case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp)); return TRUE;
        case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lp)); return TRUE;
        case WM_VKEYTOITEM:
            if (!(GetStyle() & LBS_WANTKEYBOARDINPUT)) break;
            if (result != nullptr) *result = VKeyToItem(LOWORD(wp), HIWORD(wp));
            return TRUE;
        default: break;
    }
    return CWnd::OnChildNotify(msg, wp, lp, result);
}

}  // namespace korvane
