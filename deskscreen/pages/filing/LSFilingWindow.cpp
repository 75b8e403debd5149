/*
 * Runs the filing page as two five-column browsers, one over the PC's folders and one over the USB
 * stick's, with a switchable view in the upper half. A selection change arrives by control id, is
 * routed to a handler for its group and column, and that handler refills the columns to the right
 * and writes the browser's folder into the shared FilingState record. Navigate reaches a given
 * path by selecting one name per column and running those same handlers from left to right,
 * because each column's list and path come from the one before it. SelectView swaps the picture,
 * the USB browser and the network explorer, while a timer follows the stick's coming and going.
 * The record's root folders have to be set before a browser is navigated, since the Client
 * column's list and the fixed rows' folders are built from them.
 */
#include "deskscreen/pages/filing/LSFilingWindow.h"

#include <QCoreApplication>

#include <filesystem>
#include <system_error>

#include "common/names/FilingNames.h"
#include "common/names/FolderNames.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"
#include "deskscreen/pages/filing/FilingPaths.h"
#include "deskscreen/res/FilingPictureIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"

namespace korvane {

namespace {

// Navigate inserts these three rows at indexes 0, 1 and 2 of a Client column, and the folder
// columns get the first one at index 0. The handlers recognise them by text, while Navigate,
// OnCreate and OnUsbButton select them by index, so text and order have to stay in step.
constexpr std::string_view kNewRow = NewEntry;
constexpr std::string_view kMixesRow = MixesEntry;
constexpr std::string_view kStoresRow = StoresEntry;
constexpr const char* kDashes = "---";
// The closing backslash is part of both names: they are appended to a base folder to give a
// complete folder path, and Navigate compares them with the end of such a path.
constexpr std::string_view kGeneralMixes = "General Mixes\\";
constexpr std::string_view kSnapshots = "Snapshots\\";

// The column rectangles' x ranges, left to right; rows 225-321 (PC) and 47-143 (USB).
constexpr int kColumnX[6] = {14, 136, 258, 380, 502, 624};
// Both groups share the x edges and differ in height alone: the USB rows lie inside the upper
// panel (0 to 178), the PC rows inside the lower one (178 to 356).
constexpr int kLocalTop = 225, kLocalBottom = 321, kUsbTop = 47, kUsbBottom = 143;

// The size test comes first because the subtraction is unsigned and would wrap for a tail longer
// than the string.
bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// This marks the row and no more. Callers run the column's selection handler themselves
// afterwards, and without that the columns to the right and the current folder would still belong
// to the earlier selection.
void SelectItem(CMacListBox& list, int item) {
    list.SetSel(item, TRUE);
}

}  // namespace

// The control range runs from 1006 to 1015 and so takes in both browsers: the USB ids 1010 to 1014
// lie between the local Client id and the local Stores id. OnColumnSelChange sorts them out again.
BEGIN_MESSAGE_MAP(CLSFilingWindow, CFilingWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_CONTROL_RANGE(LBN_SELCHANGE, kLocalClientId, kLocalStoresId, &CLSFilingWindow::OnColumnSelChange)
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSFilingWindow::OnPageButton)
END_MESSAGE_MAP()

CLSFilingWindow::CLSFilingWindow(CPageSink& console) : CFilingWnd(console), m_NetworkExplorer(console) {
    CCurrentUserRegistryObject registry;
    // The type starts at 0, and a value of 1 is what selects the other picture; every other value
    // shows the standard one.
    std::uint32_t consoleType = 0;
    registry.ReadDword(SuiteRegistryKey, ConsoleTypeSettingsValueName, consoleType, 0);
    m_hPagePicture = LoadBitmap(consoleType == 1 ? 992 : 897);
    m_hLowerPanel = LoadBitmap(res::IDB_FILING_PC_PANEL);
    m_hUsbPanel = LoadBitmap(res::IDB_FILING_USB_PANEL);
}

CLSFilingWindow::~CLSFilingWindow() {
    // A job's last step reaches the page's lists: they stay until it is done.
    while (IsJobRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The window goes before the bitmaps, since its panels were given these handles and may still
    // draw with them.
    if (m_hWnd != nullptr) DestroyWindow();
    for (HBITMAP bitmap : {m_hPagePicture, m_hLowerPanel, m_hUsbPanel})
        if (bitmap != nullptr) DeleteObject(bitmap);
}

// The Stores lists are separate members, so the arrays hold just Client to Mix, indexes 0 to 3. A
// column outside 0 to 4 makes at() throw, and a group other than Local is taken as the USB one.
CMacListBox& CLSFilingWindow::GetColumn(int group, int column) {
    if (column == Stores) return group == Local ? m_StoreList : m_SecondList;
    auto& columns = group == Local ? m_LocalColumns : m_UsbColumns;
    return columns.at(static_cast<std::size_t>(column));
}

// Lists are told apart by address, so one that belongs to neither browser, such as a list inside
// the network explorer, gives -1.
int CLSFilingWindow::GroupOf(const CMacListBox* list) const {
    if (list == nullptr) return -1;
    if (list == &m_StoreList) return Local;
    if (list == &m_SecondList) return Usb;
    for (const auto& c : m_LocalColumns)
        if (&c == list) return Local;
    for (const auto& c : m_UsbColumns)
        if (&c == list) return Usb;
    return -1;
}

// --- the shared record --------------------------------------------------------------------------

void CLSFilingWindow::SetFilingState(FilingState* state) {
    CFilingWnd::SetFilingState(state);
    // The explorer is handed m_pState after the base class has taken the new record, so that page
    // and explorer work on the same one.
    m_NetworkExplorer.SetFilingState(m_pState);
}

void CLSFilingWindow::ApplyFilingState() {
    if (m_pState == nullptr) return;
    SelectView(m_pState->nViewMode);
    NavigateLocal(m_pState->strStoreFolder, false);
    NavigateUsb(m_pState->strUsbFolder, false);
    m_NetworkExplorer.NavigateTo(m_pState->strNetworkRoot, true);
}

std::string CLSFilingWindow::GetNetworkFolder() const {
    const FilingState* state = m_NetworkExplorer.GetFilingState();
    return state != nullptr ? state->strNetworkRoot : std::string();
}

// The result is a reference into the shared record, so an assignment in a selection handler moves
// the browser's folder for everyone who reads the record. Without a record the writes land in a
// static string, which spares the handlers a null test.
std::string& CLSFilingWindow::CurrentFolder(int group) {
    static std::string none;
    if (m_pState == nullptr) return none;
    return group == Local ? m_pState->strStoreFolder : m_pState->strUsbFolder;
}

// The folder that holds "Snapshots\" and "General Mixes\". On the PC it is a different record
// field from the folder the Client column lists (see ClientFolder); on the stick both are the USB
// root.
std::string CLSFilingWindow::Base(int group) const {
    if (m_pState == nullptr) return {};
    return group == Local ? m_pState->strUserFolder : m_pState->strUsbRoot;
}

std::string CLSFilingWindow::ClientFolder(int group) const {
    if (m_pState == nullptr) return {};
    return group == Local ? m_pState->strPassesFolder : m_pState->strUsbRoot;
}

// --- creation -----------------------------------------------------------------------------------

int CLSFilingWindow::OnCreate(LPCREATESTRUCT cs) {
    // The base class creates its part first, and a -1 from it is passed on, which makes the
    // creation of the window fail.
    if (CFilingWnd::OnCreate(cs) == -1) return -1;
    for (int group : {Usb, Local}) {
        const bool local = group == Local;
        const DWORD style = WS_CHILD | WS_TABSTOP | (local ? WS_VISIBLE : 0);
        const int top = local ? kLocalTop : kUsbTop;
        const int bottom = local ? kLocalBottom : kUsbBottom;
        for (int column = Client; column <= Stores; ++column) {
            // The Stores ids stand outside the run of the other four, so they are chosen apart;
            // the rest are the group's first id plus the column. USB Mix, for example, is 1010 + 3
            // = 1013.
            const UINT id = column == Stores ? (local ? kLocalStoresId : kUsbStoresId)
                                             : (local ? kLocalClientId : kUsbClientId) + static_cast<UINT>(column);
            CMacListBox& list = GetColumn(group, column);
            // Six x edges bound five columns, so column + 1 stays in range: Stores, column 4, runs
            // from 502 to 624.
            list.Create(style, CRect(kColumnX[column], top, kColumnX[column + 1], bottom), this, id);
            list.m_nListKind = column + 1;
            if (!local) list.ShowList(SW_HIDE);
        }
    }
    // The Client handler falls back on m_strFolder when no single row is selected, so the folder
    // is put in place before the first selection is made.
    GetColumn(Local, Client).m_strFolder = ClientFolder(Local);

    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | SS_BITMAP;
    m_btnBackup.Create("", buttonStyle, CRect(20, 325, 141, 348), this, kBackupButtonId);
    m_btnBackup.LoadBitmaps(res::IDB_FILING_BACKUP, res::IDB_FILING_BACKUP_PRESSED, 0, 0,
                            res::IDB_FILING_BACKUP_DISABLED);
    m_btnRefresh.Create("", buttonStyle, CRect(330, 325, 383, 348), this, kRefreshButtonId);
    m_btnRefresh.LoadBitmaps(res::IDB_FILING_REFRESH, res::IDB_FILING_REFRESH_PRESSED);
    m_btnNetwork.Create("", buttonStyle, CRect(390, 325, 443, 346), this, kNetworkButtonId);
    m_btnNetwork.LoadBitmaps(res::IDB_FILING_NETWORK, res::IDB_FILING_NETWORK_PRESSED, res::IDB_FILING_NETWORK_ON,
                             res::IDB_FILING_NETWORK_PRESSED, res::IDB_FILING_NETWORK_DISABLED);
    m_btnNetwork.SetState(CStaticBitmapButton::Disabled);
    m_btnNetwork.EnableWindow(FALSE);
    m_btnUsb.Create("", buttonStyle, CRect(450, 325, 503, 346), this, kUsbButtonId);
    m_btnUsb.LoadBitmaps(res::IDB_FILING_USB, res::IDB_FILING_USB_PRESSED, res::IDB_FILING_USB_ON,
                         res::IDB_FILING_USB_PRESSED, res::IDB_FILING_USB_DISABLED);
    m_btnLoad.Create("", buttonStyle, CRect(510, 325, 563, 346), this, kLoadButtonId);
    m_btnLoad.LoadBitmaps(res::IDB_FILING_LOAD, res::IDB_FILING_LOAD_PRESSED, 0, 0, res::IDB_FILING_LOAD_DISABLED);
    m_btnSave.Create("", buttonStyle, CRect(570, 325, 623, 346), this, kSaveButtonId);
    m_btnSave.LoadBitmaps(res::IDB_FILING_SAVE, res::IDB_FILING_SAVE_PRESSED, 0, 0, res::IDB_FILING_SAVE_DISABLED);

    // The pictures lie behind the columns and buttons.
    m_LowerPanel.Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_BITMAP, CRect(0, 178, 640, 356), this,
                        kLowerPanelId);
    m_LowerPanel.SetBitmap(m_hLowerPanel);
    // This changes the stacking order alone, as position and size are kept. Each picture in turn
    // goes to the very bottom, so the page picture, sent there last, ends up beneath both panels
    // and all the controls.
    m_LowerPanel.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The explorer covers the same rectangle as the USB panel and is created without WS_VISIBLE,
    // so it stays hidden until SelectView shows it.
    m_NetworkExplorer.Create(nullptr, "", WS_CHILD, CRect(0, 0, 640, 178), this, kNetworkExplorerId, m_pState);
    if (m_pState != nullptr) m_NetworkExplorer.NavigateTo(m_pState->strUncPrefix, true);
    m_UsbPanel.Create("", WS_CHILD | WS_CLIPSIBLINGS | SS_BITMAP, CRect(0, 0, 640, 178), this, kUsbPanelId);
    m_UsbPanel.SetBitmap(m_hUsbPanel);
    m_UsbPanel.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_PagePicture.Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_BITMAP, CRect(0, -97, 640, 480), this,
                         kPagePictureId);
    m_PagePicture.SetBitmap(m_hPagePicture);
    m_PagePicture.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // The navigation fills the Client column, and row 2 can be selected only once that is done.
    // The handler then makes the base folder's "Snapshots\" the current one, so the page opens on
    // the general snapshots.
    if (m_pState != nullptr) NavigateLocal(m_pState->strUserFolder, true);
    CMacListBox& client = GetColumn(Local, Client);
    SelectItem(client, 2);
    OnClientSelChange(Local);
    SetTimer(kUsbWatchTimer, kUsbWatchMs);
    return 0;
}

void CLSFilingWindow::OnDestroy() {
    KillTimer(kUsbWatchTimer);
    CFilingWnd::OnDestroy();
}

// --- columns ------------------------------------------------------------------------------------

void CLSFilingWindow::DisableWithDashes(CMacListBox& list) {
    // A list without a window has no rows to reset, so it is left alone.
    if (list.m_hWnd == nullptr) return;
    list.ResetContent();
    list.EnableWindow(FALSE);
    list.AddItem(kDashes, 0);
}

// Empties the columns to the right without changing whether they are enabled; after Title (2), for
// instance, Mix and Stores are emptied. The caller then fills, opens or dashes them.
void CLSFilingWindow::ClearFollowing(int group, int column) {
    for (int c = column + 1; c <= Stores; ++c)
        if (GetColumn(group, c).m_hWnd != nullptr) GetColumn(group, c).ResetContent();
}

void CLSFilingWindow::EnableLoadSave(bool enable) {
    for (CStaticBitmapButton* button : {&m_btnLoad, &m_btnSave})
        if (button->m_hWnd != nullptr) button->EnableWindow(enable ? TRUE : FALSE);
}

// The two Stores ids are tested before the ranges because they do not follow the column numbering.
// In the ranges the column is the distance from the group's Client id: 1012 - 1010 = 2, the USB
// Title column.
void CLSFilingWindow::OnColumnSelChange(UINT id) {
    if (id == kLocalStoresId) OnStoresSelChange(Local);
    else if (id == kUsbStoresId) OnStoresSelChange(Usb);
    else if (id == kLocalClientId) OnClientSelChange(Local);
    else if (id == kUsbClientId) OnClientSelChange(Usb);
    else if (id > kLocalClientId && id < kUsbClientId) OnFolderColumnSelChange(Local, static_cast<int>(id - kLocalClientId));
    else if (id > kUsbClientId && id < kUsbStoresId) OnFolderColumnSelChange(Usb, static_cast<int>(id - kUsbClientId));
}

// Exactly one selected row opens the columns to the right; none or several close them all and put
// the current folder back to the one the Client column lists. The row's text decides between the
// three fixed rows and an ordinary folder, so the fixed rows are tested first.
void CLSFilingWindow::OnClientSelChange(int group) {
    CMacListBox& client = GetColumn(group, Client);
    CMacListBox& project = GetColumn(group, Project);
    CMacListBox& title = GetColumn(group, Title);
    CMacListBox& mix = GetColumn(group, Mix);
    CMacListBox& stores = GetColumn(group, Stores);
    std::string& current = CurrentFolder(group);
    const bool local = group == Local;
    if (client.GetSelCount() == 1) {
        const int i = client.GetCaretIndex();
        ClearFollowing(group, Client);
        if (i == -1) {
            current = client.m_strFolder;
        } else {
            const std::string t = client.GetItemText(i);
            const std::string base = Base(group);
            if (t == kStoresRow) {
                for (CMacListBox* list : {&project, &title, &mix}) DisableWithDashes(*list);
                // An earlier selection may have left this column disabled with dashes, so it has
                // to be enabled again as well as filled.
                stores.EnableWindow(TRUE);
                // The general snapshots are found under Base, not under the folder the Client
                // column lists.
                client.m_strSelectedPath = base + std::string(kSnapshots);
                FillStoreList(&stores, client.m_strSelectedPath);
                current = client.m_strSelectedPath;
                if (local) EnableLoadSave(true);
            } else if (t == kMixesRow) {
                DisableWithDashes(project);
                DisableWithDashes(title);
                mix.EnableWindow(TRUE);
                DisableWithDashes(stores);
                client.m_strSelectedPath = base + std::string(kGeneralMixes);
                current = client.m_strSelectedPath;
                if (local) EnableLoadSave(false);
            } else if (t == kNewRow) {
                for (CMacListBox* list : {&project, &title, &mix, &stores}) DisableWithDashes(*list);
                // The new-entry row names no folder yet, so no selected path is kept and the
                // current folder becomes the one in which the column's entries lie.
                client.m_strSelectedPath.clear();
                current = client.m_strFolder;
                if (local) EnableLoadSave(false);
            } else {
                project.EnableWindow(TRUE);
                DisableWithDashes(title);
                DisableWithDashes(mix);
                stores.EnableWindow(TRUE);
                // The closing backslash is needed by the next column, which appends its own name
                // directly: "D:\P\" and "A" give "D:\P\A\", and a project "B" then gives
                // "D:\P\A\B\". Navigate also compares whole paths in this form.
                const std::string p = client.m_strFolder + t + "\\";
                client.m_strSelectedPath = p;
                FillFolderList(&project, p, "*.*", true);
                // The row goes in after the fill, so that it stands above the folders just listed.
                project.InsertItem(0, kNewRow, 0);
                FillStoreList(&stores, p);
                current = p;
                if (local) EnableLoadSave(true);
            }
        }
        client.m_nCurrentItem = i;
    } else {
        ClearFollowing(group, Client);
        client.m_nCurrentItem = -1;
        current = client.m_strFolder;
        for (CMacListBox* list : {&project, &title, &mix, &stores}) DisableWithDashes(*list);
        if (local) EnableLoadSave(false);
    }
    // The columns to the right forget their remembered row. Their lists now belong to another
    // folder, so a click on the same index as before has to count as a changed selection.
    for (CMacListBox* list : {&project, &title, &mix, &stores}) list->m_nCurrentItem = -1;
    // This comes last and overrides the branches above: Load and Save are disabled whenever the
    // selection was made in the USB browser.
    if (!local) EnableLoadSave(false);
}

// Fills the next folder column and the Stores column from p, the folder just selected. With
// changed false the columns are already open from the first selection, so they are refilled
// without being enabled again.
void CLSFilingWindow::FolderColumnSteps(int group, int column, const std::string& p, bool changed) {
    CMacListBox& title = GetColumn(group, Title);
    CMacListBox& mix = GetColumn(group, Mix);
    CMacListBox& stores = GetColumn(group, Stores);
    switch (column) {
        case Project:
            if (changed) {
                title.EnableWindow(TRUE);
                stores.EnableWindow(TRUE);
            }
            FillFolderList(&title, p, "*.*", true);
            title.InsertItem(0, kNewRow, 0);
            FillStoreList(&stores, p);
            // Mix has nothing to list until a title is chosen, so a project selection closes it.
            DisableWithDashes(mix);
            break;
        case Title:
            if (changed) {
                mix.EnableWindow(TRUE);
                stores.EnableWindow(TRUE);
            }
            FillFolderList(&mix, p, "*.*", true);
            mix.InsertItem(0, kNewRow, 0);
            FillStoreList(&stores, p);
            break;
        case Mix:
            if (changed) stores.EnableWindow(TRUE);
            FillStoreList(&stores, p);
            break;
        default: break;
    }
}

// The path is built on the selected path of the column to the left, so that column's handler must
// have run first. As in the Client column, anything but exactly one selected row closes the
// columns further right and returns to this column's own folder.
void CLSFilingWindow::OnFolderColumnSelChange(int group, int column) {
    CMacListBox& k = GetColumn(group, column);
    CMacListBox& left = GetColumn(group, column - 1);
    std::string& current = CurrentFolder(group);
    if (k.GetSelCount() == 1) {
        const int i = k.GetCaretIndex();
        const std::string t = k.GetItemText(i);
        // A new row, or m_nPasteScroll being set, rebuilds the columns to the right. The same row
        // again takes the branch further down, which rereads its folders and stores; for the
        // new-entry row a repeat does nothing.
        if (i != k.m_nCurrentItem || m_nPasteScroll) {
            ClearFollowing(group, column);
            if (i == -1) {
                current = k.m_strFolder;
            } else if (t == kNewRow) {
                for (int c = column + 1; c <= Stores; ++c) DisableWithDashes(GetColumn(group, c));
                k.m_strSelectedPath.clear();
                current = k.m_strFolder;
            } else {
                const std::string p = left.m_strSelectedPath + t + "\\";
                k.m_strSelectedPath = p;
                FolderColumnSteps(group, column, p, true);
                current = p;
            }
            k.m_nCurrentItem = i;
        } else if (t != kNewRow) {
            const std::string p = left.m_strSelectedPath + t + "\\";
            k.m_strSelectedPath = p;
            FolderColumnSteps(group, column, p, false);
            current = p;
        }
    } else {
        ClearFollowing(group, column);
        k.m_nCurrentItem = -1;
        current = k.m_strFolder;
        for (int c = column + 1; c <= Stores; ++c) DisableWithDashes(GetColumn(group, c));
    }
    for (int c = column + 1; c <= Stores; ++c) GetColumn(group, c).m_nCurrentItem = -1;
    EnableLoadSave(group == Local);
}

void CLSFilingWindow::OnStoresSelChange(int group) {
    CMacListBox& stores = GetColumn(group, Stores);
    // With none or several stores selected there is no single current item, and -1 stands for
    // that.
    stores.m_nCurrentItem = stores.GetSelCount() == 1 ? stores.GetCaretIndex() : -1;
    EnableLoadSave(group == Local);
}

// --- navigation ---------------------------------------------------------------------------------

void CLSFilingWindow::NavigateLocal(std::string_view path, bool force) { Navigate(Local, path, force); }

void CLSFilingWindow::NavigateUsb(std::string_view path, bool force) { Navigate(Usb, path, force); }

// Rebuilds the Client column and then selects one name per column along the path. Beyond the early
// return the browser is reset even if nothing on the path is found, so it then shows the Client
// folder with no selection.
void CLSFilingWindow::Navigate(int group, std::string_view pathView, bool force) {
    // A copy is taken because the view may point into the record's own folder strings, which the
    // selection handlers rewrite during the walk.
    const std::string path(pathView);
    if (!force && (path.empty() || path == CurrentFolder(group))) return;
    for (int c = Client; c <= Stores; ++c) GetColumn(group, c).m_nCurrentItem = -1;
    CMacListBox& client = GetColumn(group, Client);
    const std::string clientFolder = ClientFolder(group);
    FillFolderList(&client, clientFolder, "*.*", true);
    client.InsertItem(0, kNewRow, 0);
    client.InsertItem(1, kMixesRow, 0);
    client.InsertItem(2, kStoresRow, 0);
    // An index of -1 addresses all rows, so this clears the whole selection.
    client.SetSel(-1, FALSE);
    // The two fixed folders are rows of the Client column, not names along a path, so they are
    // selected directly and no walk follows.
    if (EndsWith(path, kGeneralMixes) || EndsWith(path, kSnapshots)) {
        SelectItem(client, EndsWith(path, kGeneralMixes) ? 1 : 2);
        OnClientSelChange(group);
        return;
    }
    // The names after the Client column's folder, one per column; the USB browser's Client
    // column lists the USB root itself, so its walk starts there as the PC's does.
    std::size_t pos = clientFolder.size();
    // Only the length of clientFolder is used, so path is expected to lie below it. With "D:\P\"
    // (5 characters) and "D:\P\A\B\", the first pass finds the backslash at 6, takes "A" and moves
    // pos to 7; the second finds it at 8 and takes "B". The current folder then equals path and
    // the walk ends.
    for (int column = Client; column <= Mix; ++column) {
        std::string name;
        if (pos <= path.size()) {
            const std::size_t end = path.find('\\', pos);
            if (end != std::string::npos) {
                name = path.substr(pos, end - pos);
                pos = end + 1;
            } else {
                // A last part without a closing backslash is not taken as a folder name. Moving
                // pos past the end leaves the name empty in this pass and any later one.
                pos = path.size() + 1;
            }
        }
        CMacListBox& list = GetColumn(group, column);
        const int found = name.empty() ? LB_ERR : list.FindStringExact(-1, name.c_str());
        if (found >= 0) {
            SelectItem(list, found);
            list.EnsureItemVisible(found);
        }
        // The handler fills the next column, which the next pass searches, so it has to run within
        // the loop and not once at the end.
        if (column == Client) OnClientSelChange(group);
        else OnFolderColumnSelChange(group, column);
        // A name not found ends the walk at that column's folder: the columns further right hold
        // folders of an earlier selection, which must never become where snapshots are saved.
        if (found < 0 || path == CurrentFolder(group)) break;
    }
}

// --- views --------------------------------------------------------------------------------------

bool CLSFilingWindow::IsOn(const CStaticBitmapButton& button) {
    return button.GetState() == CStaticBitmapButton::On || button.GetState() == CStaticBitmapButton::OnPressed;
}

// Hides what belonged to the old view before showing the new one, since the three share the upper
// half. The buttons are set here too, so they match the view when the change came from elsewhere,
// such as the USB watch.
int CLSFilingWindow::SelectView(int mode) {
    // What is shown is the window's own view; the shared record may already name the new one.
    const int old = m_nViewMode;
    if (SetViewMode(mode) == 0) return 0;
    switch (old) {
        case 0: m_PagePicture.ShowWindow(SW_HIDE); break;
        case 1:
            m_UsbPanel.ShowWindow(SW_HIDE);
            // The lists are children of the page and not of the USB panel, so hiding the panel
            // would leave them on show.
            for (int c = Client; c <= Stores; ++c) GetColumn(Usb, c).ShowList(SW_HIDE);
            if (IsOn(m_btnUsb)) m_btnUsb.SetCheck(FALSE);
            break;
        case 2:
            m_NetworkExplorer.ShowWindow(SW_HIDE);
            if (IsOn(m_btnNetwork)) m_btnNetwork.SetCheck(FALSE);
            break;
        default: break;
    }
    switch (mode) {
        case 0: m_PagePicture.ShowWindow(SW_SHOW); break;
        case 1:
            for (int c = Client; c <= Stores; ++c) GetColumn(Usb, c).ShowList(SW_SHOW);
            m_UsbPanel.ShowWindow(SW_SHOW);
            if (!IsOn(m_btnUsb)) m_btnUsb.SetCheck(TRUE);
            break;
        case 2:
            m_NetworkExplorer.ShowWindow(SW_SHOW);
            if (!IsOn(m_btnNetwork)) m_btnNetwork.SetCheck(TRUE);
            break;
        default: break;
    }
    return 1;
}

// --- buttons and the USB watch ----------------------------------------------------------------

LRESULT CLSFilingWindow::OnPageButton(WPARAM wp, LPARAM lp) {
    // The message carries the button's address in lp and, for Network and USB, the new on or off
    // state in wp. Those two exclude each other, so the other one is switched off before the view
    // changes.
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lp);
    if (button == &m_btnUsb && IsOn(m_btnNetwork)) m_btnNetwork.SetCheck(FALSE);
    if (button == &m_btnNetwork && IsOn(m_btnUsb)) m_btnUsb.SetCheck(FALSE);
    if (button == &m_btnNetwork) {
        SelectView(wp == 1 ? 2 : 0);
    } else if (button == &m_btnUsb) {
        OnUsbButton(static_cast<BOOL>(wp));
    } else if (button == &m_btnRefresh) {
        if (m_pState != nullptr) NavigateLocal(m_pState->strUserFolder, true);
        // After the refill the selection is cleared and the handler run, so Refresh leaves the
        // browser at the Client column's folder with the columns to the right closed.
        GetColumn(Local, Client).SetSel(-1, FALSE);
        OnClientSelChange(Local);
    } else if (button == &m_btnBackup) {
        BackupSettingsButton();
    } else {
        // Load, Save and any further button are left to the base class.
        return OnBitmapButton(wp, lp);
    }
    return 1;
}

// Nothing is copied here: the choice is noted in m_nBackupRestore (1 backup, 2 restore) and an
// event is sent to the console. The choice is stored before sending, so it is in place for
// whatever the event sets off.
void CLSFilingWindow::BackupSettingsButton() {
    if (FindUsbDrive().empty()) {
        FilingMessageBox("USB drive/stick not found. Backups are saved to the USB drive/stick.\r\n"
                         "Connect a USB drive/stick then try again.",
                         "Backup Settings", MB_OK, kFailureIcon);
        return;
    }
    const int answer = FilingMessageBox(
        "Do you want to backup or recover the default settings file?\r\n"
        "Warning: Previous file and settings will be overwritten.",
        "Backup/Restore Default Settings File", MB_OK, kChoiceIcon, "Backup Settings\nRestore Settings\nCancel");
    // Cancel and any other way of leaving the box clear an earlier choice, and no event is sent.
    if (answer != IDCUSTOM1 && answer != IDCUSTOM2) {
        m_nBackupRestore = 0;
        return;
    }
    m_nBackupRestore = answer == IDCUSTOM1 ? 1 : 2;
    m_ConsoleSocket.Send(EventMessage::withValue(kBackupRestoreEvent, 1).encode());
}

// Prepares the stick's folders, points the record at them, fills the browser and then shows it, so
// the columns appear already filled.
void CLSFilingWindow::OnUsbButton(BOOL on) {
    if (!on) {
        SelectView(0);
        return;
    }
    const std::string drive = FindUsbDrive();
    if (drive.empty()) {
        // The stick went between the watch and the click: nothing is created anywhere.
        m_btnUsb.SetCheck(FALSE);
        FilingMessageBox("USB drive/stick not found.\r\nConnect a USB drive/stick then try again.", "USB", MB_OK,
                         kFailureIcon);
        return;
    }
    const std::string d = drive + "\\";
    const std::string suiteFolder = d + std::string(KorvaneFilesFolderName);
    const std::string oldFolder = d + std::string(AutomationPassesFolderName) + "\\";
    std::error_code ec;
    try {
        // An older stick's folder becomes the suite's, unless the suite's is there already.
        if (PathExists(oldFolder) && !PathExists(suiteFolder))
            std::filesystem::rename(MapFilingPath(oldFolder), MapFilingPath(suiteFolder), ec);
        // The suite folder is made along with "Snapshots" when it is missing, and folders already
        // there are no error. Failures go into ec and are ignored.
        std::filesystem::create_directories(MapFilingPath(suiteFolder + "\\Snapshots"), ec);
    } catch (const std::exception&) {
        // Missing folders show as empty columns.
    }
    // The root is set before navigating because Base and ClientFolder read it for the USB group;
    // otherwise the columns would list the previous root.
    if (m_pState != nullptr) m_pState->strUsbRoot = suiteFolder + "\\";
    NavigateUsb(suiteFolder + "\\", true);
    SelectItem(GetColumn(Usb, Client), 2);
    OnClientSelChange(Usb);
    SelectView(1);
}

void CLSFilingWindow::OnTimer(UINT_PTR id) {
    if (id != kUsbWatchTimer) {
        CFilingWnd::OnTimer(id);
        return;
    }
    if (!FindUsbDrive().empty()) {
        // Just the resting states are touched: On stays On, while Off and Disabled become Off. A
        // button held down when the timer fires keeps its pressed look.
        const int state = m_btnUsb.GetState();
        if (state == CStaticBitmapButton::On || state == CStaticBitmapButton::Off ||
            state == CStaticBitmapButton::Disabled)
            m_btnUsb.SetState(state == CStaticBitmapButton::On ? CStaticBitmapButton::On : CStaticBitmapButton::Off);
        if (!m_btnUsb.IsWindowEnabled()) m_btnUsb.EnableWindow(TRUE);
    } else {
        m_btnUsb.SetState(CStaticBitmapButton::Disabled);
        if (m_btnUsb.IsWindowEnabled()) m_btnUsb.EnableWindow(FALSE);
        SelectView(0);
    }
}

// --- the start of a drag ------------------------------------------------------------------------

BOOL CLSFilingWindow::PreTranslateMessage(MSG* msg) {
    CMacListBox* list = ListOf(msg->hwnd);
    const int group = GroupOf(list);
    // The comparison is exact, so a move with Ctrl, Shift or another mouse button held starts no
    // drag.
    if (list != nullptr && msg->message == WM_MOUSEMOVE && msg->wParam == MK_LBUTTON && !m_nDragging) {
        const CPoint point(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
        // Windows can send a mouse move although the pointer has not moved, so the position must
        // differ from the one last noted before a drag is considered.
        if (!list->IsBandActive() && (point.x != m_nClickX || point.y != m_nClickY)) {
            m_nClickX = point.x;
            m_nClickY = point.y;
            if (list->GetCount() > 0) {
                BOOL outside = FALSE;
                const int item = static_cast<int>(list->ItemFromPoint(point, outside));
                // A drag starts on a selected row alone. The test is for more than 0 because
                // GetSel reports an error as -1, which would otherwise count as true. The
                // new-entry row is refused, as no file or folder stands behind it.
                if (!outside && list->GetSel(item) > 0 && list->GetItemText(item) != kNewRow) {
                    BeginDrag(list);
                }
            }
        }
    }
    // A key or a click on a list says where its items are, so that a delete knows whether the
    // trash can take them: the PC's columns, or the stick's and the network's.
    if (list != nullptr && (msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN ||
                            msg->message == WM_RBUTTONUP || msg->message == WM_KEYDOWN))
        m_nPcList = group == Local ? 1 : 0;
    // The message is passed on in every case, also after a drag has begun, so the base class still
    // gets to see it.
    return CFilingWnd::PreTranslateMessage(msg);
}

}  // namespace korvane
