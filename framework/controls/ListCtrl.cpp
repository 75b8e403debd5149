/*
 * Presents a report-mode list view on a flat Qt tree widget, in which each row is a top-level
 * item. The behaviour object builds the widget from the window styles and keeps extended style,
 * image list and column formats beside it. The control's methods here hold no state: they find the
 * widget by window handle on the GUI thread, work on it there and return a fallback if it is gone.
 * Column formats and the image list are read when a row is inserted, so set them before adding
 * rows.
 */
#include "framework/controls/ListCtrl.h"
#include "framework/controls/ControlBehaviours.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

#include "framework/drawing/DC.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/GuiThread.h"
#include "framework/controls/ImageList.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

class ListViewBehaviour final : public WindowBehaviour {
public:
    bool QtPaints() const override { return true; }

    DWORD extendedStyle = 0;
    // Not owned: the caller keeps the list alive while it is set here, since InsertItem uses the
    // pointer for rows with an image.
    CImageList* images = nullptr;
    // LVCFMT_ values by column index, which InsertColumn and DeleteColumn keep in step so that a
    // new row can take its alignments from here.
    std::vector<int> formats;

    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        auto* tree = new ScrollHost<QTreeWidget>(parent);
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        // Qt measures one row and uses its height for the others, so rows must all be equally
        // high.
        tree->setUniformRowHeights(true);
        // A QTreeWidget starts with one column; from zero, the list has just the columns that
        // InsertColumn adds.
        tree->setColumnCount(0);
        tree->setHeaderHidden((wd.style & LVS_NOCOLUMNHEADER) != 0);
        tree->header()->setSectionsClickable(!(wd.style & LVS_NOSORTHEADER));
        // Otherwise Qt widens the last column to fill the window, and a width given to
        // SetColumnWidth would not hold.
        tree->header()->setStretchLastSection(false);
        tree->setSelectionMode((wd.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
        tree->setSelectionBehavior(QAbstractItemView::SelectItems);
        tree->setFrameShape((wd.style & WS_BORDER) || (wd.exStyle & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel
                                                                                      : QFrame::NoFrame);
        return tree;
    }
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeListViewBehaviour() { return std::make_unique<ListViewBehaviour>(); }

// Gets from the Qt widget back to its behaviour through the window handle stored in the host. The
// tree must have been made by ListViewBehaviour::CreateWidget and its window must still be
// registered, which WithTree has just established for its callbacks.
ListViewBehaviour& StateOf(QTreeWidget* tree) {
    auto* host = dynamic_cast<WndHostBase*>(tree);
    WindowData* wd = WindowRegistry::Find(host->hwnd);
    return *static_cast<ListViewBehaviour*>(wd->behaviour.get());
}

}  // namespace detail

using detail::StateOf;
// Item data lives under this role in column 0, apart from the roles Qt uses for text, icon and
// alignment.
constexpr int kDataRole = Qt::UserRole + 1;

namespace {

// Runs fn with the control's tree on the GUI thread; fallback when the window is gone.
template <class F, class R = std::invoke_result_t<F, QTreeWidget*>>
R WithTree(HWND hwnd, F fn, R fallback = R{}) {
    return CGuiThread::Call([&]() -> R {
        // Looked up afresh on each call instead of keeping a pointer, so a destroyed window or a
        // widget of another type gives the fallback. Where the caller names none, that is R{}: 0,
        // FALSE or an empty string.
        detail::WindowData* wd = detail::WindowRegistry::Find(hwnd);
        auto* tree = wd != nullptr ? qobject_cast<QTreeWidget*>(wd->widget.data()) : nullptr;
        if (tree == nullptr) return fallback;
        return fn(tree);
    });
}

// The low two bits hold the justification, so other LVCFMT_ flags are masked off before the
// comparison.
Qt::Alignment Alignment(int format) {
    switch (format & 3) {
        case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_LISTVIEW, "", style, rect, parent, id);
}

// A column outside 0 to the column count is clamped: with three columns, 9 appends and -2 goes
// first. Returns the index used, or -1 if the window is gone. The last argument has no effect.
int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) {
        const int count = tree->columnCount();
        const int at = std::clamp(column, 0, count);
        QTreeWidgetItem* header = tree->headerItem();
        QStringList labels;
        for (int i = 0; i < count; ++i) labels << header->text(i);
        labels.insert(at, QString::fromUtf8(heading != nullptr ? heading : ""));
        tree->setColumnCount(count + 1);
        tree->setHeaderLabels(labels);
        // Existing rows shift their texts right of the new column.
        for (int r = 0; r < tree->topLevelItemCount(); ++r) {
            QTreeWidgetItem* item = tree->topLevelItem(r);
            // Runs from the right so that no text is overwritten before it has moved: inserting at
            // 1 into three columns copies 2 to 3, then 1 to 2, and column 1 is blanked afterwards.
            for (int c = count; c > at; --c) item->setText(c, item->text(c - 1));
            item->setText(at, QString());
        }
        tree->headerItem()->setTextAlignment(at, Alignment(format));
        auto& formats = StateOf(tree).formats;
        formats.insert(formats.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(formats.size())), format);
        // A negative width, such as the default -1, leaves the width Qt chose.
        if (width >= 0) tree->setColumnWidth(at, width);
        return at;
    }, -1);
}

BOOL CListCtrl::DeleteColumn(int column) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        const int count = tree->columnCount();
        if (column < 0 || column >= count) return FALSE;
        QStringList labels;
        for (int i = 0; i < count; ++i)
            if (i != column) labels << tree->headerItem()->text(i);
        for (int r = 0; r < tree->topLevelItemCount(); ++r) {
            QTreeWidgetItem* item = tree->topLevelItem(r);
            // Runs from the left, the reverse of InsertColumn: deleting 0 of three columns copies
            // 1 to 0, then 2 to 1. That leaves the last column spare, and the smaller column count
            // removes it.
            for (int c = column; c + 1 < count; ++c) item->setText(c, item->text(c + 1));
        }
        tree->setColumnCount(count - 1);
        tree->setHeaderLabels(labels);
        auto& formats = StateOf(tree).formats;
        if (column < static_cast<int>(formats.size())) formats.erase(formats.begin() + column);
        return TRUE;
    });
}

int CListCtrl::GetColumnCount() const {
    return WithTree(m_hWnd, [](QTreeWidget* tree) { return tree->columnCount(); });
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        if (column < 0 || column >= tree->columnCount()) return FALSE;
        // Both constants are negative numbers, so they are tested before width is taken as pixels.
        if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
            tree->resizeColumnToContents(column);
            if (width == LVSCW_AUTOSIZE_USEHEADER) {
                const int header = tree->header()->sectionSizeHint(column);
                // The wider one wins: contents of 80 pixels under a heading of 120 give 120.
                tree->setColumnWidth(column, std::max(tree->columnWidth(column), header));
            }
        } else {
            tree->setColumnWidth(column, width);
        }
        return TRUE;
    });
}

int CListCtrl::GetColumnWidth(int column) const {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) { return tree->columnWidth(column); });
}

int CListCtrl::InsertItem(int item, const char* text, int image) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) {
        const int count = tree->topLevelItemCount();
        // A negative or too large index appends: with three rows, -1 and 9 both give 3.
        const int at = item < 0 || item > count ? count : item;
        auto* row = new QTreeWidgetItem;
        row->setText(0, QString::fromUtf8(text != nullptr ? text : ""));
        row->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
        auto& state = StateOf(tree);
        for (int c = 0; c < tree->columnCount() && c < static_cast<int>(state.formats.size()); ++c)
            row->setTextAlignment(c, Alignment(state.formats[static_cast<std::size_t>(c)]));
        if (image >= 0 && state.images != nullptr) {
            // The handle is needed just long enough to copy its image into a pixmap, so it is
            // destroyed here, and the row depends on neither the handle nor the image list
            // afterwards.
            HICON icon = state.images->ExtractIcon(image);
            if (icon != nullptr) {
                row->setIcon(0, QIcon(QPixmap::fromImage(icon->image)));
                DestroyIcon(icon);
            }
        }
        // From here the tree owns the row and deletes it, unless DeleteItem takes it out again.
        tree->insertTopLevelItem(at, row);
        return at;
    }, -1);
}

BOOL CListCtrl::SetItemText(int item, int subItem, const char* text) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        QTreeWidgetItem* row = tree->topLevelItem(item);
        // Column 0 counts as present even before the first InsertColumn, matching InsertItem,
        // which stores its text there regardless.
        if (row == nullptr || subItem < 0 || subItem >= std::max(1, tree->columnCount())) return FALSE;
        row->setText(subItem, QString::fromUtf8(text != nullptr ? text : ""));
        return TRUE;
    });
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) {
        QTreeWidgetItem* row = tree->topLevelItem(item);
        // A missing row also gives an empty string, so the result alone does not tell it from a
        // blank cell.
        return row == nullptr ? std::string() : row->text(subItem).toStdString();
    });
}

BOOL CListCtrl::DeleteItem(int item) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        // Taking the row out hands its ownership to this method, so it has to be deleted here. A
        // bad index gives null, on which delete does nothing, and the result is FALSE.
        QTreeWidgetItem* row = tree->takeTopLevelItem(item);
        delete row;
        return row != nullptr ? TRUE : FALSE;
    });
}

BOOL CListCtrl::DeleteAllItems() {
    return WithTree(m_hWnd, [](QTreeWidget* tree) -> BOOL {
        // Deletes the rows; columns, headings and formats stay.
        tree->clear();
        return TRUE;
    });
}

int CListCtrl::GetItemCount() const {
    return WithTree(m_hWnd, [](QTreeWidget* tree) { return tree->topLevelItemCount(); });
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        QTreeWidgetItem* row = tree->topLevelItem(item);
        if (row == nullptr) return FALSE;
        row->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
        return TRUE;
    });
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> DWORD_PTR {
        QTreeWidgetItem* row = tree->topLevelItem(item);
        return row == nullptr ? 0 : static_cast<DWORD_PTR>(row->data(0, kDataRole).toULongLong());
    });
}

// Changes just the bits named in mask: state 0 with mask LVIS_SELECTED deselects. An item of -1
// means every row, and the result is then TRUE even for an empty list.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        auto apply = [&](QTreeWidgetItem* row) {
            if (mask & LVIS_SELECTED) row->setSelected((state & LVIS_SELECTED) != 0);
            // Focus is Qt's current item, so it can be moved to a row but is not cleared here.
            // NoUpdate leaves the selection alone while focus moves.
            if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) tree->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        };
        if (item == -1) {
            for (int r = 0; r < tree->topLevelItemCount(); ++r) apply(tree->topLevelItem(r));
            return TRUE;
        }
        QTreeWidgetItem* row = tree->topLevelItem(item);
        if (row == nullptr) return FALSE;
        apply(row);
        return TRUE;
    });
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> UINT {
        QTreeWidgetItem* row = tree->topLevelItem(item);
        if (row == nullptr) return 0;
        UINT state = 0;
        if (row->isSelected()) state |= LVIS_SELECTED;
        if (tree->currentItem() == row) state |= LVIS_FOCUSED;
        return state & mask;
    });
}

// A row must pass each flag given; with neither flag the next row matches. With rows 1 and 3 of
// five selected, LVNI_SELECTED from -1 gives 1, from 1 gives 3 and from 3 gives -1, so feeding the
// result back in walks the selection.
int CListCtrl::GetNextItem(int start, int flags) const {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) {
        for (int r = start + 1; r < tree->topLevelItemCount(); ++r) {
            QTreeWidgetItem* row = tree->topLevelItem(r);
            if ((flags & LVNI_SELECTED) && !row->isSelected()) continue;
            if ((flags & LVNI_FOCUSED) && tree->currentItem() != row) continue;
            return r;
        }
        return -1;
    }, -1);
}

UINT CListCtrl::GetSelectedCount() const {
    return WithTree(m_hWnd, [](QTreeWidget* tree) { return static_cast<UINT>(tree->selectedItems().size()); });
}

BOOL CListCtrl::EnsureVisible(int item, BOOL) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        QTreeWidgetItem* row = tree->topLevelItem(item);
        if (row == nullptr) return FALSE;
        tree->scrollToItem(row);
        return TRUE;
    });
}

int CListCtrl::GetTopIndex() const {
    return WithTree(m_hWnd, [](QTreeWidget* tree) {
        // Finds the row under the viewport's top left corner; an empty list has none, which gives
        // 0.
        QTreeWidgetItem* top = tree->itemAt(0, 0);
        return top == nullptr ? 0 : tree->indexOfTopLevelItem(top);
    });
}

int CListCtrl::GetCountPerPage() const {
    return WithTree(m_hWnd, [](QTreeWidget* tree) {
        // An estimate from the font height, not a measured row: a 16-pixel font in a 200-pixel
        // viewport gives 200 / 18 = 11. The minimum of 1 rules out a division by zero.
        const int row = std::max(1, tree->fontMetrics().height() + 2);
        return tree->viewport()->height() / row;
    });
}

// Replaces the whole set rather than merging, so to add one style, combine it with
// GetExtendedStyle() first. Bits other than the two tested here are stored and reported back but
// change nothing in the widget. Returns the previous set.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) {
        auto& state = StateOf(tree);
        const DWORD old = std::exchange(state.extendedStyle, style);
        tree->setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                                  : QAbstractItemView::SelectItems);
        tree->setStyleSheet((style & LVS_EX_GRIDLINES) ? QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }")
                                                       : QString());
        return old;
    });
}

DWORD CListCtrl::GetExtendedStyle() const {
    return WithTree(m_hWnd, [](QTreeWidget* tree) { return StateOf(tree).extendedStyle; });
}

BOOL CListCtrl::SetBkColor(COLORREF colour) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        QPalette palette = tree->palette();
        palette.setColor(QPalette::Base, detail::ToQColor(colour));
        tree->setPalette(palette);
        return TRUE;
    });
}

BOOL CListCtrl::SetTextColor(COLORREF colour) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        QPalette palette = tree->palette();
        palette.setColor(QPalette::Text, detail::ToQColor(colour));
        tree->setPalette(palette);
        return TRUE;
    });
}

BOOL CListCtrl::SetTextBkColor(COLORREF colour) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) -> BOOL {
        QPalette palette = tree->palette();
        palette.setColor(QPalette::AlternateBase, detail::ToQColor(colour));
        tree->setPalette(palette);
        return TRUE;
    });
}

// Swaps the pointer and returns the previous one, deleting neither. Rows already inserted keep
// their icons, and after null new rows get none. The second argument has no effect, so a control
// has one list.
CImageList* CListCtrl::SetImageList(CImageList* images, int) {
    return WithTree(m_hWnd, [&](QTreeWidget* tree) { return std::exchange(StateOf(tree).images, images); });
}

}  // namespace korvane
