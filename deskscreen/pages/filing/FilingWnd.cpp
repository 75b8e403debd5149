/*
 * Runs the filing page: it lists folders and snapshot files, asks the console engine to load or
 * save a store, and copies, moves, deletes, backs up and restores files. A load or save is sent
 * through the page sink, and m_nOperationState then waits, guarded by a timer, for a status
 * message. File work goes to the single worker thread m_JobThread while the window is disabled.
 * m_bJobRunning keeps a second job out, and the worker hands its result back with SendMessage, so
 * that lists and boxes are touched on the GUI thread.
 */
#include "deskscreen/pages/filing/FilingWnd.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "common/base/StringConversions.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"
#include "common/wire/StoreMessage.h"
#include "common/names/FilingNames.h"
#include "common/names/FolderNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/gui/ProgressWnd.h"
#include "deskscreen/pages/filing/FilingPaths.h"
#include "deskscreen/pages/filing/SaveSnapshotDlg.h"
#include "deskscreen/widgets/KorvaneMenu.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/DC.h"
#include "framework/windows/InputState.h"
#include "platform/process/Thread.h"
#include "platform/system/UsbDrive.h"

namespace korvane {

namespace {

// The fixed rows are recognised by their text, so these strings are not only shown but also
// compared with row texts in ContextMenu, PasteItems and DeleteSelection.
constexpr std::string_view kNewRow = NewEntry;
constexpr std::string_view kMixesRow = MixesEntry;
constexpr std::string_view kStoresRow = StoresEntry;
// Registry values under SuiteRegistryKey that hold full store paths. A path equal to the custom
// store is not also written as the last one; see LoadStore and SaveSnapshot.
constexpr std::string_view kCustomStore = "Custom Store";
constexpr std::string_view kLastStore = "Last Store";

// TrackPopupMenu returns the chosen id, or 0 when the menu is closed without a choice, so 0 must
// stay unused here.
enum MenuCommand : UINT { kCut = 2, kCopy = 3, kPaste = 4, kDelete = 5, kRename = 6, kRefresh = 7 };

// Both sides are decoded from UTF-8 first, so letters outside ASCII fold too: "É.rcl" equals
// "é.rcl", which a comparison byte by byte would miss.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// Creates missing parents as well, and a folder that exists is no error. Failures are swallowed
// here; SetFilingState asks IsFolder afterwards about the two folders it depends on.
void MakeFolder(std::string_view path) {
    std::error_code ec;
    try {
        std::filesystem::create_directories(MapFilingPath(path), ec);
    } catch (const std::exception&) {
    }
}

}  // namespace

// The worker's results enter here as messages, so their handlers run on the GUI thread and may use
// windows.
BEGIN_MESSAGE_MAP(CFilingWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_MESSAGE(CMacListBox::kEditDoneMessage, &CFilingWnd::OnEditDone)
    ON_MESSAGE(WM_BITMAPBUTTON, &CFilingWnd::OnBitmapButton)
    ON_MESSAGE(kFilingStoreStatusMessage, &CFilingWnd::OnFilingCommand)
    ON_MESSAGE(kJobDoneMessage, &CFilingWnd::OnJobDone)
    ON_MESSAGE(kSettingsCopyProgressMessage, &CFilingWnd::OnSettingsCopyProgress)
    ON_MESSAGE(kSettingsCopyDoneMessage, &CFilingWnd::OnSettingsCopyDone)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CFilingWnd::CFilingWnd(CPageSink& console) : m_ConsoleSocket(console), m_hNoDropCursor(LoadCursor(IDC_NO)) {}

// The order matters: the worker holds a raw pointer to this window and sends it a last message, so
// the job must end before the thread is joined and the window destroyed. Joining first would block
// the GUI thread that the worker's SendMessage is waiting for.
CFilingWnd::~CFilingWnd() {
    // The worker's last step waits for the GUI thread: serve it until the job is done.
    while (m_bJobRunning.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The thread object stays joinable after its function has returned, and destroying a joinable
    // std::thread calls std::terminate.
    if (m_JobThread.joinable()) m_JobThread.join();
    m_pCopyProgress.reset();
    // Destroyed while the members still exist, because messages sent during the destruction can
    // reach this class's handlers.
    if (m_hWnd != nullptr) DestroyWindow();
}

int CFilingWnd::FilingMessageBox(std::string_view text, std::string_view caption, UINT buttons, UINT icon,
                                 std::string_view customButtons) {
    // Returns the id of the button pressed, such as IDOK or IDYES, which the callers compare.
    return ScreenMessageBox(nullptr, text, caption, buttons, icon, customButtons);
}

// --- the page ----------------------------------------------------------------------------------

BOOL CFilingWnd::Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    // WS_CLIPCHILDREN keeps the black fill of OnEraseBkgnd off the child windows. The null state
    // makes OnCreate give the page a FilingState of its own.
    return Create(nullptr, text, style | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id, static_cast<FilingState*>(nullptr));
}

BOOL CFilingWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, FilingState* state, void* context) {
    // Must come before the window is created: OnCreate runs inside CWnd::Create and would
    // otherwise find no state and make a private one.
    if (state != nullptr) SetFilingState(state);
    return CWnd::Create(className, windowName, style, rect, parent, id, context);
}

void CFilingWnd::Show(int showCommand) { ShowWindow(showCommand); }

bool CFilingWnd::IsPageVisible() const { return m_hWnd != nullptr && IsWindowVisible(); }

void CFilingWnd::Redraw() {
    if (m_hWnd != nullptr) Invalidate();
}

int CFilingWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // m_pOwnState owns the private state, while m_pState only points at whichever state is in use.
    // A state passed in from outside must therefore outlive the page's use of it.
    if (m_pState == nullptr) {
        m_pOwnState = std::make_unique<FilingState>();
        SetFilingState(m_pOwnState.get());
    }
    m_strUsbDrive = FindUsbDrive();
    return 0;
}

BOOL CFilingWnd::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(0, 0, 0));
    // TRUE says that the background is done, so no default erase follows.
    return TRUE;
}

// Fills in the folder paths only for the first state the page gets. Once a state is set, another
// pointer, or null, is merely swapped in and its paths are taken as they are.
void CFilingWnd::SetFilingState(FilingState* state) {
    if (state == m_pState) return;
    if (m_pState != nullptr || state == nullptr) {
        m_pState = state;
        return;
    }
    const std::string drive = GetSystemDriveLetter() + ":\\";
    const std::string user = GetLoginName();
    state->strUserFolder = drive + "users\\" + user + "\\";
    state->strUncPrefix = "\\\\";
    MakeFolder(drive + "users");
    MakeFolder(drive + "users\\" + user);
    MakeFolder(state->strUserFolder + "Automation Passes");
    MakeFolder(state->strUserFolder + "Snapshots");
    const std::string snapshots = state->strUserFolder + "Snapshots\\";
    const std::string passes = state->strUserFolder + "Automation Passes\\";
    // When a subfolder could not be made, the user's own folder takes its place.
    state->strStoreFolder = IsFolder(snapshots) ? snapshots : state->strUserFolder;
    state->strPassesFolder = IsFolder(passes) ? passes : state->strUserFolder;
    // No clients' machine is configured: the network explorer starts at the UNC prefix.
    state->strNetworkRoot = state->strUncPrefix;
    m_pState = state;
}

// Takes over the view mode that another window sharing the state may have set.
void CFilingWnd::ApplyFilingState() {
    if (m_pState != nullptr) SetViewMode(m_pState->nViewMode);
}

// Returns 1 when the mode changed and 0 when it was set already. The new mode is written back to
// the shared state, where ApplyFilingState of another page can pick it up.
int CFilingWnd::SetViewMode(int mode) {
    if (mode == m_nViewMode) return 0;
    m_nViewMode = mode;
    if (m_pState != nullptr) m_pState->nViewMode = mode;
    return 1;
}

// Sent and not posted, so the parent has handled it before the next step runs. The flag is 1 when
// work begins and 0 when it ends. Code 2 goes with a load, 3 with a save and 5 with file work; (5,
// 0) also follows a load or save that was refused or got no answer.
void CFilingWnd::SendStatus(int code, int flag) {
    if (CWnd* parent = GetParent()) parent->SendMessage(kStatusCodeMessage, static_cast<WPARAM>(code), flag);
}

// --- lists -------------------------------------------------------------------------------------

void CFilingWnd::RefreshList(CMacListBox* list) {
    if (list == nullptr || list->m_hWnd == nullptr) return;
    list->ResetContent();
    // ResetContent drops the selection without a notification, so the window is told by hand;
    // whatever follows this list's selection would otherwise keep showing the old choice.
    SendMessage(WM_COMMAND, MAKEWPARAM(list->GetDlgCtrlID(), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
    const std::string folder = list->m_strFolder;
    // Kind 5 holds store files, kind 0 files and folders without fixed rows, and the other kinds
    // folders below kNewRow. The fixed rows go in after the filling so that they end up on top:
    // two folders in a kind 1 list come after kNewRow, kMixesRow and kStoresRow, at rows 3 and 4.
    if (list->m_nListKind == 5) {
        FillStoreList(list, folder);
    } else {
        FillFolderList(list, folder, "*.*", list->m_nListKind != 0);
        if (list->m_nListKind != 0) list->InsertItem(0, kNewRow, 0);
        if (list->m_nListKind == 1) {
            list->InsertItem(1, kMixesRow, 0);
            list->InsertItem(2, kStoresRow, 0);
        }
    }
    list->EnableWindow(TRUE);
}

void CFilingWnd::FillFolderList(CMacListBox* list, std::string_view folder, std::string_view pattern,
                                bool foldersOnly) {
    if (list == nullptr) return;
    // The folder is remembered even when the list has no window yet, so a later RefreshList can
    // fill it.
    list->m_strFolder = std::string(folder);
    if (list->m_hWnd == nullptr) return;
    list->ResetContent();
    const bool all = pattern == "*.*" || pattern == "*";
    std::error_code ec;
    try {
        // With an error code, a folder that cannot be opened gives an empty range. Stepping to the
        // next entry can still throw; the catch absorbs that, and the rows added so far stay.
        for (const auto& entry : std::filesystem::directory_iterator(MapFilingPath(folder), ec)) {
            const std::string name = entry.path().filename().string();
            const bool isDir = entry.is_directory(ec);
            if (foldersOnly && !isDir) continue;
            // Of the pattern only the extension counts: "*.rcl" is reduced to ".rcl" and compared
            // exactly, and the part before the dot is not looked at.
            if (!all && GetFileExtension(name) != GetFileExtension(pattern)) continue;
            // The name of the store folder that SetFilingState makes inside the user's folder. It
            // is left out in whichever folder it occurs.
            if (name == "Snapshots") continue;
            list->AddItem(name, isDir ? 1 : 0);
        }
    } catch (const std::exception&) {
        // A folder that cannot be listed gives an empty list.
    }
}

// Lists the regular files with the store extension. Folders are skipped, so even a folder named
// "x.rcl" does not appear.
void CFilingWnd::FillStoreList(CMacListBox* list, std::string_view folder) {
    if (list == nullptr) return;
    list->m_strFolder = std::string(folder);
    if (list->m_hWnd == nullptr) return;
    list->ResetContent();
    std::error_code ec;
    try {
        for (const auto& entry : std::filesystem::directory_iterator(MapFilingPath(folder), ec)) {
            const std::string name = entry.path().filename().string();
            // Windows matches "*.rcl" without regard to case.
            if (!entry.is_regular_file(ec) || !EqualNoCase(GetFileExtension(name), ".rcl")) continue;
            list->AddItem(name, 0);
        }
    } catch (const std::exception&) {
    }
}

// Null for a handle without a permanent window object as well as for a window of another class,
// since dynamic_cast passes null through.
CMacListBox* CFilingWnd::ListOf(HWND hwnd) { return dynamic_cast<CMacListBox*>(CWnd::FromHandlePermanent(hwnd)); }

// Sees messages before they are dispatched to the lists. Escape and the right button's release are
// consumed here; Delete and F5 are acted on and then still passed to the base class.
BOOL CFilingWnd::PreTranslateMessage(MSG* msg) {
    CMacListBox* list = ListOf(msg->hwnd);
    // Only this window's own lists: a window inside it (the network explorer) serves its own,
    // so a key is never acted on twice.
    if (list != nullptr && list->GetParent() != this) list = nullptr;
    if (list != nullptr && msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_DELETE) DeleteSelection(list);
        if (msg->wParam == VK_ESCAPE) {
            list->OnEscape();
            return TRUE;
        }
        if (msg->wParam == VK_F5) RefreshList(list);
    }
    if (msg->message == WM_LBUTTONDOWN) {
        CWnd* clicked = CWnd::FromHandle(msg->hwnd);
        if (clicked != nullptr && (clicked == this || IsChild(clicked))) {
            // Client coordinates of the window that was clicked, not of the page. BeginDrag uses
            // them as a position in the dragged list when the cursor has already left the row.
            m_nClickX = GET_X_LPARAM(msg->lParam);
            m_nClickY = GET_Y_LPARAM(msg->lParam);
        }
    }
    if (list != nullptr && msg->message == WM_RBUTTONUP) {
        ContextMenu(list, CPoint(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)));
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

// Offers what suits the row under the pointer, waits for the choice and runs it. Empty space gets
// Paste and Refresh, kNewRow gets New Folder and Refresh, and the other fixed rows of a kind 1
// list offer no Cut, Copy, Delete or Rename.
void CFilingWnd::ContextMenu(CMacListBox* list, CPoint point) {
    int item = -1;
    if (list->GetCount() > 0) {
        BOOL outside = FALSE;
        const int nearest = static_cast<int>(list->ItemFromPoint(point, outside));
        CRect r;
        // ItemFromPoint gives the nearest row even for a point below the last one, so the row's
        // rectangle decides whether the pointer is really on it.
        if (!outside && list->GetItemRect(nearest, &r) != LB_ERR && PtInRect(&r, point)) item = nearest;
    }
    list->SetFocus();
    if (item >= 0) list->SetSel(item, TRUE);
    const std::string text = item >= 0 ? list->GetItemText(item) : std::string();
    const bool fixedRow = list->m_nListKind == 1 && (text == kMixesRow || text == kStoresRow);
    // Paste stays visible but grey while nothing has been copied or cut.
    const UINT paste = MF_STRING | (m_nClipboardCount < 1 ? MF_GRAYED : 0);
    CKorvaneMenu menu;
    menu.CreatePopupMenu();
    if (item < 0) {
        menu.AppendMenu(paste, kPaste, "Paste");
    } else if (item == 0 && text == kNewRow) {
        // Creating shares the rename command: the label edit starts on the fixed row, and
        // OnEditDone passes the typed text to CreateOrRenameItem, which tells the two cases apart
        // by m_nRenaming.
        menu.AppendMenu(MF_STRING, kRename, "New Folder...");
    } else {
        if (!fixedRow) {
            menu.AppendMenu(MF_STRING, kCut, "Cut");
            menu.AppendMenu(MF_STRING, kCopy, "Copy");
        }
        menu.AppendMenu(paste, kPaste, "Paste");
        if (!fixedRow) {
            menu.AppendMenu(MF_SEPARATOR);
            menu.AppendMenu(MF_STRING, kDelete, "Delete");
            menu.AppendMenu(MF_STRING, kRename, "Rename");
        }
    }
    menu.AppendMenu(MF_STRING, kRefresh, "Refresh");
    CPoint at = point;
    list->ClientToScreen(&at);
    // The menu is placed at the pointer: the desktop keeps a popup on the screen by itself.
    const UINT command = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD, at.x, at.y, this));
    switch (command) {
        case kCut:
            SendStatus(5, 1);
            CutSelection(list);
            SendStatus(5, 0);
            break;
        case kCopy:
            SendStatus(5, 1);
            CopySelection(list);
            SendStatus(5, 0);
            break;
        case kPaste: PasteItems(list, item); break;
        case kDelete: DeleteSelection(list); break;
        case kRename:
            if (item >= 0) list->StartLabelEdit(item);
            break;
        case kRefresh: RefreshList(list); break;
        default: list->Invalidate(); break;
    }
}

// Returns 0 only when CreateOrRenameItem refuses the name. An unchanged name, an empty one and a
// failed file operation return 1.
LRESULT CFilingWnd::OnEditDone(WPARAM wp, LPARAM lp) {
    // The message carries a heap string whose ownership passes to this handler, so it is taken
    // before the first return.
    std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(wp));
    auto* list = reinterpret_cast<CMacListBox*>(lp);
    if (!name || list == nullptr) return 1;
    // The item under the edit (the caret need not be on it after a right click).
    const int item = list->GetEditedItem() >= 0 ? list->GetEditedItem() : list->GetCaretIndex();
    if (*name == list->GetItemText(item)) return 1;
    return CreateOrRenameItem(list, item, list->m_strFolder, *name, true) ? 1 : 0;
}

// Renames the row's file or folder, or creates a folder, depending on list->m_nRenaming. False
// means that the typed name was refused or is taken. True covers success, an empty name, and a
// rename or creation that failed after the name was accepted, which the operator has already been
// told about.
bool CFilingWnd::CreateOrRenameItem(CMacListBox* list, int item, std::string_view folder, std::string_view newName,
                                    bool isFolder) {
    if (newName.empty() || list == nullptr) return true;
    const std::string verb = list->m_nRenaming ? "rename " : "create ";
    const std::string noun = isFolder ? "folder " : "file ";
    const std::string name(newName);
    // A typed name never becomes more than one path component.
    if (const auto refusal = CheckTypedName(name)) {
        FilingMessageBox("Cannot " + verb + noun + name + ": " + *refusal, "Error", MB_OK, kErrorIcon);
        return false;
    }
    const std::string dir(folder);
    // The folder has to end in "\", because the name is appended to it as it is.
    if (PathExists(dir + name)) {
        FilingMessageBox("Cannot " + verb + noun + name + ": A " + noun + "with the name you specified already exists. " +
                             "Please choose a different " + noun + "name.",
                         "Error", MB_OK, kErrorIcon);
        return false;
    }
    std::error_code ec;
    if (list->m_nRenaming) {
        const std::string old = list->GetItemText(item);
        // A name typed without an extension keeps the old one: "Show.rcl" renamed to "Gala"
        // becomes "Gala.rcl", while "Gala.bak" is taken as typed.
        const std::string target = dir + name + (GetFileExtension(name).empty() ? GetFileExtension(old) : "");
        // Checked again because the added extension can make a different path: "Gala" may be free
        // while "Gala.rcl" exists, and a rename on Linux replaces an existing file without asking.
        if (PathExists(target)) {
            FilingMessageBox("Cannot rename " + old + ": " + target + " already exists.", "Error", MB_OK, kErrorIcon);
            return true;
        }
        try {
            std::filesystem::rename(MapFilingPath(dir + old), MapFilingPath(target), ec);
        } catch (const std::exception&) {
            // An exception is turned into an error code, so both kinds of failure reach the same
            // message below.
            ec = std::make_error_code(std::errc::invalid_argument);
        }
        if (ec) {
            FilingMessageBox("Cannot rename " + old + ": " + ec.message(), "Error", MB_OK, kErrorIcon);
            return true;
        }
        RefreshList(list);
        return true;
    }
    try {
        std::filesystem::create_directory(MapFilingPath(dir + name), ec);
    } catch (const std::exception&) {
        ec = std::make_error_code(std::errc::invalid_argument);
    }
    if (ec) {
        FilingMessageBox("Cannot create folder " + name + ": " + ec.message(), "Error", MB_OK, kErrorIcon);
        return true;
    }
    const int added = list->AddItem(name, 0);
    // -1 clears the selection of the whole list, which leaves the new folder as the only selected
    // row.
    list->SetSel(-1, FALSE);
    list->SetSel(added, TRUE);
    return true;
}

// --- store load and snapshot save ---------------------------------------------------------------

LRESULT CFilingWnd::OnBitmapButton(WPARAM, LPARAM lp) {
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lp);
    if (button != nullptr && button->m_hWnd != nullptr) {
        // The message carries the button object, and its handle tells which of the two buttons it
        // is; another button is ignored.
        if (button->m_hWnd == m_btnLoad.m_hWnd) LoadSelectedStore();
        else if (button->m_hWnd == m_btnSave.m_hWnd) SaveSnapshot();
    }
    return 1;
}

// Takes both the requests to load or save and the engine's reports on them. kEnded finishes
// whichever operation was under way, kEngineLoading marks the engine's own load, and kRefused
// reports the cause queued by PostStoreRefusal.
LRESULT CFilingWnd::OnFilingCommand(WPARAM wp, LPARAM) {
    switch (static_cast<int>(wp)) {
        case StoreMessage::kLoadAsked: LoadSelectedStore(); break;
        case StoreMessage::kSaveAsked: SaveSnapshot(); break;
        case StoreMessage::kEnded: {
            // Read before the reset below, since it is also the code with which the parent's
            // status is ended.
            const int state = m_nOperationState;
            EndReplyWait();
            SendStatus(state, 0);
            m_nOperationState = Idle;
            // A finished save may have added a file to the store folder.
            RefreshList(&m_StoreList);
            break;
        }
        case StoreMessage::kEngineLoading:
            m_nOperationState = EngineLoading;
            SendStatus(2, 1);
            break;
        case StoreMessage::kRefused: {
            // Loads and saves are possible again at once; the status window goes and the
            // operator reads why.
            std::string cause;
            // The queue may be empty; a refusal that came without a text gets the general wording
            // below.
            if (!m_StoreRefusals.empty()) {
                cause = std::move(m_StoreRefusals.front());
                m_StoreRefusals.pop_front();
            }
            if (cause.empty()) cause = "the console engine refused it";
            // A load or a save asked for here ends now. The engine's own load at start-up goes on
            // with the default store and ends with its status 3 ("Console Restored Successfully").
            const int state = m_nOperationState;
            const bool asked = state == LoadAwaited || state == SaveAwaited;
            // What was refused: the operation awaited, else the last one asked for (a refusal
            // that comes after its wait gave up), else the engine's own load.
            const bool save = state == SaveAwaited || (state == Idle && m_bLastAskedSave);
            // Only an awaited operation has a timer and a status to take back. In any other state
            // the refusal is just reported and the state left alone, so an engine load under way
            // still ends with kEnded.
            if (asked) {
                EndReplyWait();
                m_nOperationState = Idle;
                SendStatus(5, 0);
            }
            const std::string name = state != EngineLoading && !m_strAwaitedStore.empty()
                                         ? "'" + GetFileTitle(m_strAwaitedStore) + "'"
                                         : std::string(save ? "The snapshot" : "The store");
            if (save)
                FilingMessageBox(name + " was not saved: " + cause + ".", "Save Snapshot", MB_OK, kErrorIcon);
            else
                FilingMessageBox(name + " was not loaded: " + cause + ".", "Load Store", MB_OK, kErrorIcon);
            break;
        }
        default: break;
    }
    return 0;
}

// The text is queued before the status is posted, so the kRefused handler finds it. Several
// refusals in a row keep their order, one text for one status.
void CFilingWnd::PostStoreRefusal(std::string cause) {
    m_StoreRefusals.push_back(std::move(cause));
    PostStoreStatus(StoreMessage::kRefused);
}

int CFilingWnd::LoadSelectedStore() { return LoadStore(m_StoreList.GetSelectedPath(), true); }

// Checks the path, asks if told to, sends the request and starts the wait for the engine's status.
// Returns 1 only when the request went out. 0 covers a wait already under way, a missing file, a
// declined question, a path that is too long and a link that is down.
int CFilingWnd::LoadStore(std::string_view pathView, bool ask) {
    if (m_nOperationState == LoadAwaited || m_nOperationState == SaveAwaited) return 0;
    // Claimed before the question is shown, so that a second request arriving while the box is
    // open is turned away by the test above. This is why the early returns below put the state
    // back to Idle.
    m_nOperationState = LoadAwaited;
    const std::string path(pathView);
    const std::string question = "Do you wish to load: " + GetFileTitle(path) + " ?";
    if (path.empty() || !PathExists(path)) {
        m_nOperationState = Idle;
        return 0;
    }
    if (ask && FilingMessageBox(question, "Load Store", MB_OKCANCEL, kQuestionIcon) != IDOK) {
        m_nOperationState = Idle;
        return 0;
    }
    StoreMessage message;
    message.action = StoreMessage::kLoad;
    // The limit is checked on the wide form, the one that is sent, because its length can differ
    // from that of the narrow text.
    message.path = AnsiToWide(path);
    if (message.path.size() > StoreMessage::kMaxPath) {
        FilingMessageBox("The store's path is longer than 259 characters and cannot be loaded:\r\n" + path, "Load Store",
                         MB_OK, kErrorIcon);
        m_nOperationState = Idle;
        return 0;
    }
    // Send can still fail after IsOpen said yes, if the link breaks in between; both cases end in
    // the same message.
    if (!m_ConsoleSocket.IsOpen() || !m_ConsoleSocket.Send(message.encode())) {
        FilingMessageBox("The console engine is not connected: the store was not loaded.", "Load Store", MB_OK,
                         kErrorIcon);
        m_nOperationState = Idle;
        return 0;
    }
    CCurrentUserRegistryObject registry;
    std::string custom;
    registry.ReadString(SuiteRegistryKey, kCustomStore, custom, "");
    // Written once the request is out, without waiting for the engine to confirm it. Loading the
    // custom store leaves the last store as it was.
    if (!EqualNoCase(path, custom)) registry.WriteString(SuiteRegistryKey, kLastStore, path);
    SendStatus(2, 1);
    m_strAwaitedStore = path;
    m_bLastAskedSave = false;
    AwaitReply(LoadAwaited);
    return 1;
}

// Asks for a name, builds the target path and sends the save. Returns 0 only when a load or save
// is already awaited; a cancelled dialog, a refused name and a failed send return 1, as a request
// that went out does.
int CFilingWnd::SaveSnapshot() {
    if (m_nOperationState == LoadAwaited || m_nOperationState == SaveAwaited) return 0;
    m_nOperationState = SaveAwaited;
    CSaveSnapshotDlg dialog(this);
    dialog.m_strName = GetFileTitle(m_StoreList.GetSelectedPath());
    // Points at a local object, so it is valid only while the dialog is open and must be cleared
    // as soon as DoModal returns.
    m_pSaveDialog = &dialog;
    const INT_PTR result = dialog.DoModal();
    m_pSaveDialog = nullptr;
    if (result != IDOK) {
        m_nOperationState = Idle;
        return 1;
    }
    const std::string typed = dialog.m_strName;
    if (typed == "Custom" || typed == "custom") {
        FilingMessageBox("Cannot use 'Custom' as Snapshot name.\r\nPlease try again with a different Snapshot name.",
                         "Error", MB_OK, kErrorIcon);
        m_nOperationState = Idle;
        return 1;
    }
    // The typed name stays one file of the store folder.
    if (const auto refusal = CheckTypedName(typed)) {
        FilingMessageBox("Cannot use '" + typed + "' as Snapshot name: " + *refusal +
                             "\r\nPlease try again with a different Snapshot name.",
                         "Error", MB_OK, kErrorIcon);
        m_nOperationState = Idle;
        return 1;
    }
    const std::string folder = m_pState != nullptr ? m_pState->strStoreFolder : std::string();
    // The extension goes on before the cleaning, which lets the dot through: "Gala*1" becomes
    // "Gala_1.rcl". A zero character would cut the extension off, but CheckTypedName has already
    // refused it.
    const std::string target = folder + CleanSnapshotName(typed + ".rcl");
    StoreMessage message;
    message.action = StoreMessage::kSave;
    message.path = AnsiToWide(target);
    if (message.path.size() > StoreMessage::kMaxPath) {
        FilingMessageBox("The snapshot's path would be longer than 259 characters:\r\n" + target +
                             "\r\nPlease try again with a shorter Snapshot name.",
                         "Error", MB_OK, kErrorIcon);
        m_nOperationState = Idle;
        return 1;
    }
    // Looks for the cleaned name. "Gala*1" and "Gala?1" lead to the same file, so saving the
    // second after the first asks here.
    if (PathExists(target) &&
        FilingMessageBox("'" + typed + "' already exists. Do you wish to overwrite?", "Warning!!", MB_YESNO,
                         kQuestionIcon) != IDYES) {
        m_nOperationState = Idle;
        return 1;
    }
    // Asked before the saving status is shown. A Send that fails after that has to take the status
    // back itself.
    if (!m_ConsoleSocket.IsOpen()) {
        FilingMessageBox("The console engine is not connected: the snapshot was not saved.", "Save Snapshot", MB_OK,
                         kErrorIcon);
        m_nOperationState = Idle;
        return 1;
    }
    SendStatus(3, 1);
    if (!m_ConsoleSocket.Send(message.encode())) {
        SendStatus(5, 0);
        FilingMessageBox("The console engine is not connected: the snapshot was not saved.", "Save Snapshot", MB_OK,
                         kErrorIcon);
        m_nOperationState = Idle;
        return 1;
    }
    CCurrentUserRegistryObject registry;
    // A snapshot saved as the custom store changes kCustomStore only. Any other becomes the last
    // store, unless it overwrites the file that is the custom store.
    if (dialog.m_nSetAsCustom) {
        registry.WriteString(SuiteRegistryKey, kCustomStore, target);
    } else {
        std::string custom;
        registry.ReadString(SuiteRegistryKey, kCustomStore, custom, "");
        if (!EqualNoCase(target, custom)) registry.WriteString(SuiteRegistryKey, kLastStore, target);
    }
    // Kept for the message OnFilingCommand shows if the engine refuses. m_bLastAskedSave lets a
    // refusal that arrives after the wait gave up still be worded as a save.
    m_strAwaitedStore = target;
    m_bLastAskedSave = true;
    AwaitReply(SaveAwaited);
    return 1;
}

// Starts the wait that OnFilingCommand ends when kEnded or kRefused arrives, and that OnTimer ends
// when the link closes or the checks run out.
void CFilingWnd::AwaitReply(int state) {
    m_nOperationState = state;
    m_nReplyChecks = 0;
    if (m_hWnd != nullptr) SetTimer(kReplyTimer, kReplyCheckMs);
}

// Leaves m_nOperationState alone; the callers change it themselves.
void CFilingWnd::EndReplyWait() {
    if (m_hWnd != nullptr) KillTimer(kReplyTimer);
    m_nReplyChecks = 0;
}

void CFilingWnd::OnTimer(UINT_PTR id) {
    if (id != kReplyTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // The state can move on while the timer runs, for example when kEngineLoading arrives during
    // an awaited load. The next tick then stops the timer without a message.
    if (m_nOperationState != LoadAwaited && m_nOperationState != SaveAwaited) {
        EndReplyWait();
        return;
    }
    const bool lost = !m_ConsoleSocket.IsOpen();
    // A closed link ends the wait at once. Otherwise each tick counts one, and the wait gives up
    // at tick kReplyTimeoutChecks, about that many times kReplyCheckMs milliseconds after
    // AwaitReply. With a limit of 3, ticks 1 and 2 would return here.
    if (!lost && ++m_nReplyChecks < kReplyTimeoutChecks) return;
    // The engine went away or never answered: loads and saves are possible again.
    const bool load = m_nOperationState == LoadAwaited;
    EndReplyWait();
    // Timer and state are reset before the box opens; ticks arriving while it is open would
    // otherwise report the same loss again.
    m_nOperationState = Idle;
    SendStatus(5, 0);
    FilingMessageBox(std::string(lost ? "The console engine disconnected" : "The console engine did not answer") +
                         (load ? " before the store was loaded." : " before the snapshot was saved."),
                     load ? "Load Store" : "Save Snapshot", MB_OK, kFailureIcon);
}

// --- clipboard and file jobs ---------------------------------------------------------------------

void CFilingWnd::CopySelection(CMacListBox* list) {
    // The clipboard is a set of parallel vectors in which position i describes one item, so they
    // are cleared and filled together. A null list leaves the earlier contents in place.
    if (list == nullptr) return;
    m_ClipboardNames.clear();
    m_ClipboardFolders.clear();
    m_ClipboardOperations.clear();
    m_ClipboardLists.clear();
    m_ClipboardIndexes = list->GetSelectedItems();
    m_nClipboardCount = static_cast<int>(m_ClipboardIndexes.size());
    for (int i : m_ClipboardIndexes) {
        m_ClipboardNames.push_back(list->GetItemText(i));
        m_ClipboardFolders.push_back(list->m_strFolder);
        m_ClipboardOperations.push_back("COPY");
        m_ClipboardLists.push_back(list);
    }
}

void CFilingWnd::CutSelection(CMacListBox* list) {
    // Cutting is a copy whose operation is changed to "CUT". The files stay where they are until
    // PasteItems reads that word.
    if (list == nullptr) return;
    CopySelection(list);
    std::fill(m_ClipboardOperations.begin(), m_ClipboardOperations.end(), "CUT");
    for (auto it = m_ClipboardIndexes.rbegin(); it != m_ClipboardIndexes.rend(); ++it)
        if (ListItemData* data = list->GetListItemData(*it)) data->cutMark = 1;
    list->Invalidate();
}

// Dragging goes through the clipboard, so it replaces what was copied or cut before. It always
// copies, since CopySelection marks the items "COPY".
void CFilingWnd::DropItems(CMacListBox* source, CMacListBox* target, int targetItem) {
    CopySelection(source);
    PasteItems(target, targetItem);
}

// a is the kind of the target list and b that of the source. Row 0 takes a drop only in kinds 4
// and 5. After that, a kind 0 list exchanges with any other list. Between the other kinds, empty
// space takes items from another list of the same kind, and a row takes items from the next higher
// kind: source 2 may go onto a row of target 1, source 1 onto no row. Sources 4 and 5 both go onto
// rows of kind 3.
bool CFilingWnd::DropAllowed(int a, int b, int item, bool sameList) {
    if (item == 0 && a != 4 && a != 5) return false;
    if (a == 0 || b == 0) return !sameList;
    if (item < 0) return a == b && !sameList;
    switch (b) {
        case 1: return false;
        case 2: return a == 1;
        case 3: return a == 2;
        case 4:
        case 5: return a == 3;
        default: return true;
    }
}

// --- drag and drop ---------------------------------------------------------------------------------

void CFilingWnd::BeginDrag(CMacListBox* list) {
    if (list == nullptr || list->m_hWnd == nullptr || m_hWnd == nullptr || m_nDragging) return;
    list->SetFocus();
    const int item = list->GetCaretIndex();
    CRect r;
    // An empty rectangle is turned away because the bitmap needs a size and std::clamp below needs
    // an upper bound that is not less than 0.
    if (item < 0 || list->GetItemRect(item, &r) == LB_ERR || r.Width() <= 0 || r.Height() <= 0) return;
    const std::string text = list->GetItemText(item);
    // The picture: the item's row in the drag colour, its name in white, a white strip at the left.
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    // The member bitmap is used for one drag after another, so an earlier picture is released
    // before the new one is created.
    m_DragBitmap.DeleteObject();
    m_DragBitmap.CreateCompatibleBitmap(&memory, r.Width(), r.Height());
    CBitmap* previous = memory.SelectObject(&m_DragBitmap);
    const CRect area(0, 0, r.Width(), r.Height());
    memory.FillSolidRect(&area, kDragMaskColour);
    memory.FillSolidRect(&area, kDragColour);
    CFont* previousFont = memory.SelectObject(list->GetFont());
    memory.SetTextColor(RGB(255, 255, 255));
    memory.SetBkMode(TRANSPARENT);
    CRect textArea(2, 0, r.Width() - 2, r.Height());
    memory.DrawText(text, &textArea, DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP | DT_NOPREFIX);
    memory.FillSolidRect(0, 0, 2, r.Height(), RGB(255, 255, 255));
    memory.SelectObject(previousFont);
    // The old bitmap is put back so that m_DragBitmap is no longer selected in the memory context
    // when m_DragPicture shows it.
    memory.SelectObject(previous);

    // The picture is held where the pointer holds the item: at the cursor, else at the last
    // move the page noted, else at the item's middle.
    CPoint inList;
    GetCursorPos(&inList);
    list->ScreenToClient(&inList);
    if (!r.PtInRect(inList)) inList = CPoint(m_nClickX, m_nClickY);
    if (!r.PtInRect(inList)) inList = CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    // The pointer's offset inside the row, which OnMouseMove subtracts again. For a row that
    // starts at x 10 and a pointer at x 40 it is 30; the clamp keeps it within the picture.
    m_ptDragHotSpot = CPoint(std::clamp<long>(inList.x - r.left, 0, r.Width() - 1),
                             std::clamp<long>(inList.y - r.top, 0, r.Height() - 1));
    m_nDropItem = -1;
    m_pDragSource = list;
    m_nDragging = 1;
    // The picture is a child of this window kept above the lists; it starts over the item.
    CRect at = r;
    // The rectangle goes from list to screen to page coordinates, since the picture is a child of
    // the page and not of the list.
    list->ClientToScreen(&at);
    ScreenToClient(&at);
    if (m_DragPicture.m_hWnd == nullptr)
        m_DragPicture.Create("", WS_CHILD | SS_BITMAP, at, this, kDragPictureId);
    m_DragPicture.SetBitmap(static_cast<HBITMAP>(m_DragBitmap));
    m_DragPicture.SetWindowPos(&CWnd::wndTop, at.left, at.top, r.Width(), r.Height(), SWP_SHOWWINDOW);
    // SetCursor returns the cursor shown until now. It serves twice: OnMouseMove shows it where a
    // drop is allowed, and EndDrag puts it back.
    m_hDragStartCursor = ::korvane::SetCursor(m_hNoDropCursor);
    if (m_hDragStartCursor == nullptr) m_hDragStartCursor = LoadCursor(IDC_ARROW);
    // Also the verdict that OnLButtonUp reads. It starts as the no-drop cursor, so a release
    // without a move drops nothing.
    m_hShownCursor = m_hNoDropCursor;
    // With the capture, moves and the button's release come to this window even while the pointer
    // is over a list.
    SetCapture();
}

// Finds the visible list under a point and looks into nested filing windows too. Screen
// coordinates are used because they mean the same in each of these windows.
CMacListBox* CFilingWnd::ListAt(CPoint screenPoint) const {
    CMacListBox* found = nullptr;
    for (CWnd* child = GetWindow(GW_CHILD); child != nullptr; child = child->GetNextWindow(GW_HWNDNEXT)) {
        // During a drag the picture lies under the pointer and would hide the list below it.
        if (child == &m_DragPicture || !child->IsWindowVisible()) continue;
        CRect r;
        child->GetWindowRect(&r);
        if (!r.PtInRect(screenPoint)) continue;
        if (auto* list = dynamic_cast<CMacListBox*>(child)) return list;
        if (auto* inner = dynamic_cast<CFilingWnd*>(child)) found = inner->ListAt(screenPoint);
        if (found != nullptr) return found;
    }
    return nullptr;
}

void CFilingWnd::OnMouseMove(UINT flags, CPoint point) {
    if (!m_nDragging || !(flags & MK_LBUTTON)) return;
    // With a hot spot of 30, a pointer at x 200 puts the picture's left edge at 170. SWP_NOSIZE
    // makes the two zero sizes count for nothing.
    m_DragPicture.SetWindowPos(&CWnd::wndTop, point.x - m_ptDragHotSpot.x, point.y - m_ptDragHotSpot.y, 0, 0,
                               SWP_NOSIZE | SWP_SHOWWINDOW);
    CPoint screen = point;
    ClientToScreen(&screen);
    CMacListBox* list = ListAt(screen);
    bool allowed = false;
    int item = -1;
    if (list != nullptr && m_pDragSource != nullptr) {
        const int a = list->m_nListKind;
        const int b = m_pDragSource->m_nListKind;
        CPoint inList = screen;
        list->ScreenToClient(&inList);
        if (list->GetCount() > 0) {
            BOOL outside = FALSE;
            item = static_cast<int>(list->ItemFromPoint(inList, outside));
            CRect r;
            const bool onClipboard =
                std::find(m_ClipboardIndexes.begin(), m_ClipboardIndexes.end(), item) != m_ClipboardIndexes.end();
            if (outside || onClipboard || list->GetItemRect(item, &r) == LB_ERR || !r.PtInRect(inList)) item = -1;
        }
        // The target's kind goes first and the source's second, as DropAllowed expects; an item of
        // -1 stands for no row.
        allowed = DropAllowed(a, b, item, list == m_pDragSource);
    }
    if (allowed) {
        m_hShownCursor = m_hDragStartCursor;
        ::korvane::SetCursor(m_hShownCursor);
        // The list is redrawn only when the row changes, not on each move within one row.
        if (item != m_nDropItem) {
            // The item under the drag lights up; the one it left goes dark again.
            if (m_nDropItem >= 0 && list->GetSel(m_nDropItem) > 0) list->SetSel(m_nDropItem, FALSE);
            if (item >= 0 && list->GetSel(item) <= 0) list->SetSel(item, TRUE);
            list->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        m_nDropItem = item;
    } else {
        m_hShownCursor = m_hNoDropCursor;
        ::korvane::SetCursor(m_hShownCursor);
    }
}

void CFilingWnd::EndDrag() {
    ReleaseCapture();
    if (m_DragPicture.m_hWnd != nullptr) m_DragPicture.DestroyWindow();
    // Released only after the window that shows it is gone.
    m_DragBitmap.DeleteObject();
    if (m_hDragStartCursor != nullptr) ::korvane::SetCursor(m_hDragStartCursor);
}

// Ends the drag in any case, and drops only if the last move allowed it. The drag state is cleared
// before the drop, because PasteItems may open a box, during which more mouse messages can arrive.
void CFilingWnd::OnLButtonUp(UINT, CPoint point) {
    if (!m_nDragging) return;
    const bool refused = m_hShownCursor == m_hNoDropCursor;
    EndDrag();
    CMacListBox* source = m_pDragSource;
    m_nDragging = 0;
    m_pDragSource = nullptr;
    if (refused || source == nullptr) return;
    CPoint screen = point;
    ClientToScreen(&screen);
    CMacListBox* target = ListAt(screen);
    if (target == nullptr) return;
    SendStatus(5, 1);
    DropItems(source, target, m_nDropItem);
    // When a job was started, OnJobDone ends the status. Otherwise it is ended here, for example
    // after a cancelled paste.
    if (!m_bJobRunning.load()) SendStatus(5, 0);
}

// Turns the clipboard into one FileJob, asking about existing targets on the way, and starts it if
// at least one item was accepted. The loop only looks at the file system; the copying and moving
// are left to the worker.
void CFilingWnd::PasteItems(CMacListBox* target, int targetItem) {
    if (target == nullptr || m_bJobRunning.load()) return;
    auto job = std::make_unique<FileJob>();
    job->pOwner = this;
    bool ask = true;
    bool confirmed = false;
    bool go = false;
    for (std::size_t i = 0; i < m_ClipboardIndexes.size() && i < m_ClipboardNames.size(); ++i) {
        std::string name = m_ClipboardNames[i];
        // The fixed row stands for the folder itself: with an empty name the source is the list's
        // own folder path, which already ends in "\".
        if (name == kNewRow) name.clear();
        const std::string source = m_ClipboardFolders[i] + name;
        std::string destination = target->m_strFolder + name;
        CMacListBox* from = m_ClipboardLists[i];
        const bool folder = IsFolder(source.empty() || source.back() == '\\' ? source : source + "\\");
        int answerGiven = 0;
        if (folder) {
            if (target->m_nListKind == 5) {
                FilingMessageBox("Only Snapshot files can be in the Stores column", "Copy or Move not allowed", MB_OK,
                                 kErrorIcon);
                RefreshList(m_ClipboardLists.front());
                // Leaves the loop, but items accepted before this one still go into the job.
                break;
            }
            const std::string sourceFolder = source.back() == '\\' ? source : source + "\\";
            const std::string targetFolder = destination + "\\";
            std::error_code ec;
            const auto s = std::filesystem::weakly_canonical(MapFilingPath(sourceFolder), ec);
            const auto t = std::filesystem::weakly_canonical(MapFilingPath(targetFolder), ec);
            // The target lies inside the source when it begins with all of the source's path
            // components. Pasting "C:\A\" into "C:\A\B\" would make "C:\A\B\A\" and is refused.
            // Whole components are compared, so "C:\AB\" is not taken for a part of "C:\A\".
            const bool inside = std::mismatch(s.begin(), s.end(), t.begin(), t.end()).first == s.end();
            // A folder pasted onto its own path passes this test; FileJobThread then skips an item
            // whose source and destination are equal.
            if (inside && s != t) {
                FilingMessageBox("Cannot paste the folder '" + (name.empty() ? sourceFolder : name) +
                                     "' into itself or one of its own folders.",
                                 "Copy or Move not allowed", MB_OK, kErrorIcon);
                continue;
            }
            if (ask && PathExists(destination)) {
                answerGiven = FilingMessageBox("Folder '" + name + "' already exists. " +
                                                   "Do you want to replace the folder and all its contents?",
                                               "Confirm Folder Replace", MB_YESNOCANCEL | MB_YESTOALL, kQuestionIcon);
            }
            // Added after the question, so that the existence test looks at the plain name and not
            // only at folders.
            destination += "\\";
        } else {
            if (target->m_nListKind != 5) {
                FilingMessageBox("Snapshot files can only be in the Stores column", "Copy or Move not allowed", MB_OK,
                                 kErrorIcon);
                RefreshList(m_ClipboardLists.front());
                break;
            }
            if (ask && PathExists(destination)) {
                answerGiven = FilingMessageBox("File '" + name + "' already exists. " + "Do you want to replace it?",
                                               "Confirm File Replace", MB_YESNOCANCEL | MB_YESTOALL, kQuestionIcon);
            }
        }
        // An item that needed no question is accepted. Yes accepts this one, Yes to All also
        // switches off later questions through ask, and No skips this item alone.
        bool accepted = true;
        if (answerGiven != 0) {
            switch (answerGiven) {
                case IDYES: confirmed = true; break;
                case IDYESTOALL:
                    confirmed = true;
                    ask = false;
                    break;
                case IDNO:
                    accepted = false;
                    confirmed = false;
                    break;
                case IDCANCEL: return;  // nothing of this paste is done
                default: accepted = confirmed; break;
            }
        }
        if (!accepted) continue;
        go = true;
        job->destinations.push_back(destination);
        // The closing "\" is what tells FileJobThread to treat the item as a folder.
        job->sources.push_back(folder && (source.empty() || source.back() != '\\') ? source + "\\" : source);
        const bool cut = m_ClipboardOperations[i] == "CUT";
        job->nKind = cut ? FileJob::Move : FileJob::Copy;
        // The list OnJobDone refreshes besides the store list: a copied folder appears in the
        // target, while a cut folder disappears from its source.
        job->pListToRefresh = folder && !cut ? target : from;
        if (targetItem == -1) {
            // The row is shown at once, before the file work is done. Nothing is added when the
            // list already has the name, which would give a duplicate row.
            if (!confirmed && target->FindStringExact(-1, name.c_str()) < 0 && !name.empty()) {
                const int added = target->AddItem(name, folder ? 1 : 0);
                if (folder) {
                    target->SetFocus();
                    target->SetSel(added, TRUE);
                }
            }
        } else if (targetItem > 0) {
            m_nPasteScroll = 1;
            target->EnsureItemVisible(targetItem);
            m_nPasteScroll = 0;
        }
    }
    if (!go) return;
    SendStatus(5, 1);
    StartJob(std::move(job));
}

// Asks, collects the paths of the selected rows and hands them to a delete job. Several items are
// confirmed by one question up front, a single one by its name inside the loop.
void CFilingWnd::DeleteSelection(CMacListBox* list) {
    if (list == nullptr || m_bJobRunning.load()) return;
    const std::vector<int> selected = list->GetSelectedItems();
    const int n = static_cast<int>(selected.size());
    // The same test sets bToTrash in StartDeleteJob, so the warning and what the job is told
    // agree.
    const std::string note = m_nPcList == 1 ? "" : "\nNB:Items deleted from USB aren't moved to the Recycle Bin";
    if (n == 0) return;
    if (n > 1) {
        const int answer = FilingMessageBox("Are you sure you want to delete these " + std::to_string(n) + " items?" +
                                                note,
                                            "Confirm Multiple Delete", MB_YESNO, kQuestionIcon);
        Invalidate();
        if (answer != IDYES) return;
    }
    SendStatus(5, 1);
    std::vector<std::string> paths;
    for (int item : selected) {
        const std::string text = list->GetItemText(item);
        // Fixed rows are turned down one at a time and the rest goes on: of three selected rows
        // with one fixed, two paths remain.
        if (text == kStoresRow || text == kMixesRow || text == kNewRow) {
            FilingMessageBox(text + " is a required item, and cannot be deleted", "System Folder", MB_OK, kErrorIcon);
            Invalidate();
            continue;
        }
        const std::string path = list->m_strFolder + text;
        if (IsFolder(path + "\\")) {
            if (n == 1 &&
                FilingMessageBox("Are you sure you want to remove the folder '" + text + "' and all its contents?" + note,
                                 "Confirm Folder Delete", MB_YESNO, kQuestionIcon) != IDYES)
                continue;
            paths.push_back(path + "\\");
        } else {
            if (n == 1 && FilingMessageBox("Are you sure you want to remove the file '" + text + "'?" + note,
                                           "Confirm File Delete", MB_YESNO, kQuestionIcon) != IDYES)
                continue;
            paths.push_back(path);
        }
    }
    // No path is left, so no job will run to end the status; it is ended here.
    if (paths.empty()) {
        SendStatus(5, 0);
        return;
    }
    // The current row is about to disappear. The selection is cleared and reported by hand, so
    // that whatever depends on it is told before the delete starts.
    if (list->m_nCurrentItem >= 0 && list->GetSel(list->m_nCurrentItem) > 0) {
        list->SetSel(-1, FALSE);
        SendMessage(WM_COMMAND, MAKEWPARAM(list->GetDlgCtrlID(), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
    }
    StartDeleteJob(paths, list);
}

// The destination is only a placeholder, since FileJobThread does not read it for a delete.
void CFilingWnd::StartDeleteJob(const std::vector<std::string>& paths, CMacListBox* list) {
    auto job = std::make_unique<FileJob>();
    job->pOwner = this;
    job->sources = paths;
    job->destinations = {"N/A"};
    job->nKind = FileJob::Delete;
    job->pListToRefresh = list;
    job->bToTrash = m_nPcList == 1;
    StartJob(std::move(job));
}

// Takes the job over and starts the worker; the callers have already checked m_bJobRunning. The
// flag is set before the thread exists, because setting it afterwards could overwrite the false
// that a quick job leaves at its end.
void CFilingWnd::StartJob(std::unique_ptr<FileJob> job) {
    // Assigning to a std::thread that is still joinable calls std::terminate, so the previous one
    // is joined first.
    if (m_JobThread.joinable()) m_JobThread.join();
    EnableWindow(FALSE);
    m_bJobRunning = true;
    // The thread gets the job as a raw pointer. OnJobDone takes it over at the end, or the worker
    // deletes it when no window does.
    m_JobThread = std::thread(&CFilingWnd::FileJobThread, job.release());
}

// Runs on the worker. Failures are added to job->failures and the loop goes on, so one bad item
// does not stop the rest.
void CFilingWnd::FileJobThread(FileJob* job) {
    auto append = [job](FileFailures more) {
        job->failures.insert(job->failures.end(), more.begin(), more.end());
    };
    if (job->nKind == FileJob::Copy || job->nKind == FileJob::Move) {
        const bool copy = job->nKind == FileJob::Copy;
        for (std::size_t i = 0; i < job->sources.size() && i < job->destinations.size(); ++i) {
            const std::string& source = job->sources[i];
            if (source == job->destinations[i]) continue;
            // The closing "\" that PasteItems puts on folders chooses between the two routines.
            if (!source.empty() && source.back() == '\\') append(CopyOrMoveFolder(source, job->destinations[i], copy));
            else append(CopyOrMoveFile(source, job->destinations[i], copy));
        }
    } else {
        for (const std::string& path : job->sources) append(DeletePath(path, job->bToTrash));
    }
    // Windows only through SendMessage: the GUI thread refreshes, reports and enables. A window
    // already gone takes nothing: the job ends here.
    CFilingWnd* owner = job->pOwner;
    // SendMessage waits until OnJobDone has returned. After a 1 the job has been freed there and
    // must not be touched, which is why owner was read from it beforehand.
    if (owner->SendMessage(kJobDoneMessage, 0, reinterpret_cast<LPARAM>(job)) != 1) {
        delete job;
        owner->m_bJobRunning = false;
    }
}

LRESULT CFilingWnd::OnJobDone(WPARAM, LPARAM lp) {
    // Owns the job from here and frees it on return.
    std::unique_ptr<FileJob> job(reinterpret_cast<FileJob*>(lp));
    SendStatus(5, 0);
    RefreshList(&m_StoreList);
    if (job->pListToRefresh != nullptr && job->pListToRefresh != &m_StoreList) RefreshList(job->pListToRefresh);
    EnableWindow(TRUE);
    m_bJobRunning = false;
    if (!job->failures.empty()) {
        const char* what = job->nKind == FileJob::Copy ? "copied" : job->nKind == FileJob::Move ? "moved" : "deleted";
        std::string text = std::string("These items could not be ") + what + ":";
        // At most ten items are named: with 14 failures the text ends in "... and 4 more".
        const std::size_t shown = std::min<std::size_t>(job->failures.size(), 10);
        for (std::size_t i = 0; i < shown; ++i) text += "\r\n" + job->failures[i];
        if (job->failures.size() > shown)
            text += "\r\n... and " + std::to_string(job->failures.size() - shown) + " more";
        FilingMessageBox(text, "File Operation Failed", MB_OK, kFailureIcon);
    }
    // 1 tells the worker that the job was taken; with any other value it would delete the job a
    // second time.
    return 1;
}

// --- settings backup and restore -------------------------------------------------------------------

std::string CFilingWnd::FindUsbDrive() const {
    const char letter = platform::UsbDrive::driveLetter();
    // The letter 'E' gives "E:" without a backslash. No drive gives an empty string, which
    // BackupRestoreSettings tests for.
    return letter == '\0' ? std::string() : std::string(1, letter) + ":";
}

namespace {

// The settings file is about half a megabyte; a stick's file far beyond it is no backup of ours
// and is not copied.
constexpr std::uintmax_t kLargestSettingsFile = 64u * 1024 * 1024;

}  // namespace

// One settings backup or restore, made on the GUI thread and handed whole to the worker, which
// does the stick's file work and fills in how it ended; the GUI thread tells the operator.
struct CFilingWnd::SettingsCopy {
    // Set by the worker and turned into the operator's message by OnSettingsCopyDone.
    enum class Outcome { BackedUp, BackupFailed, NoBackup, Restored, RestoreFailed, Faulted };
    CFilingWnd* pOwner = nullptr;
    HWND hOwner = nullptr;
    int nRequest = 0;  // 1 backup, 2 restore
    std::string strUsb;
    // Counts as a fault until the worker has set another result.
    Outcome outcome = Outcome::Faulted;
    std::string strReason;  // the system's words for a failure
};

// Sent for each outcome of a settings copy except a finished restore, which asks for a restart
// instead.
void CFilingWnd::SendFinishedAnswer() {
    m_ConsoleSocket.Send(EventMessage::withValue(kBackupRestoreEvent, 0).encode());
}

void CFilingWnd::BackupRestoreSettings() {
    if (m_bJobRunning.load()) {
        // One copy at a time on the page. The engine's hold on the settings file ends with the
        // answer: a settings copy under way answers at its end, a file job never does.
        FilingMessageBox("Another file operation is still running. Please try again once it has finished.",
                         m_nBackupRestore == 2 ? "Restore Settings" : "Backup Settings", MB_OK, kFailureIcon);
        m_nBackupRestore = 0;
        if (!m_bSettingsCopy) SendFinishedAnswer();
        return;
    }
    const std::string usb = FindUsbDrive();
    if (usb.empty()) {
        FilingMessageBox("There was a problem accessing the USB drive/stick.\r\nIs the USB drive/stick connected to the "
                         "computer? Please try again.",
                         "Backup Settings", MB_OK, kFailureIcon);
        SendFinishedAnswer();
        return;
    }
    // Takes the request and clears it in one step, so the same request is not run again by a later
    // call.
    const int request = std::exchange(m_nBackupRestore, 0);
    if (request != 1 && request != 2) return;
    // The stick is slow, or may hang: its file work runs on the worker while the page shows the
    // copy's progress and stays disabled, as it is for a file job.
    auto copy = std::make_unique<SettingsCopy>();
    copy->pOwner = this;
    copy->hOwner = m_hWnd;
    copy->nRequest = request;
    copy->strUsb = usb;
    if (!m_pCopyProgress) m_pCopyProgress = std::make_unique<CProgressWnd>();
    // The object can outlive its window, so the two are checked separately.
    if (m_pCopyProgress->GetSafeHwnd() == nullptr) m_pCopyProgress->Create(this, "Velk Korvane", TRUE);
    m_pCopyProgress->SetRange(0, kCopyProgressEnd);
    m_pCopyProgress->SetText(request == 1 ? "Backing up the settings to the USB drive/stick.\nPlease Wait..."
                                          : "Restoring the settings from the USB drive/stick.\nPlease Wait...");
    m_pCopyProgress->SetPos(0);
    m_pCopyProgress->Show();
    // The thread object is shared with the file jobs, so an earlier thread is joined first, as in
    // StartJob.
    if (m_JobThread.joinable()) m_JobThread.join();
    EnableWindow(FALSE);
    m_bJobRunning = true;
    m_bSettingsCopy = true;
    m_JobThread = std::thread(&CFilingWnd::SettingsCopyThread, copy.release());
}

// Runs on the worker. It turns file errors and exceptions into an outcome and a reason, and leaves
// the boxes to OnSettingsCopyDone.
void CFilingWnd::SettingsCopyThread(SettingsCopy* copy) {
    using Outcome = SettingsCopy::Outcome;
    platform::Thread::setCurrentName(kSettingsCopyThreadName);
    // The bar follows the bytes copied; its end comes once the copy is renamed into place.
    const HWND owner = copy->hOwner;
    const CopyProgress progress = [owner](std::uintmax_t done, std::uintmax_t total) {
        // Scales the bytes to at most kCopyProgressEnd - 1, which keeps the full value for the
        // end. Half of the bytes give half of that, rounded down. A total of 0 would divide by
        // zero and is shown as 0.
        const auto shown = total == 0 ? 0 : static_cast<WPARAM>(done * (kCopyProgressEnd - 1) / total);
        ::korvane::PostMessage(owner, kSettingsCopyProgressMessage, shown, 0);
    };
    const std::string root = copy->strUsb + "\\";
    const std::string suiteFolder = root + std::string(KorvaneFilesFolderName);
    const std::string backupFolder = suiteFolder + "\\_DefaultStoreBackup_";
    const std::string backupCopy = backupFolder + "\\default.rcl";
    const std::string defaultStore = std::string(ProgramFolder) + "default.rcl";
    std::error_code ec;
    std::string why;
    try {
        const std::string oldFolder = root + std::string(AutomationPassesFolderName) + "\\";
        // A stick that has only the old folder gets it renamed, so a backup inside it is found
        // under the new path. If both exist, neither is touched. A failed rename is not reported,
        // and the steps below go on with the new path.
        if (PathExists(oldFolder) && !PathExists(suiteFolder))
            std::filesystem::rename(MapFilingPath(oldFolder), MapFilingPath(suiteFolder), ec);
        // Both ends are reached without a link (a stick may carry one where the backup's folder
        // or file should be); the copy makes the backup's folder.
        if (copy->nRequest == 1) {
            // An empty text means success, here and in the restore below.
            why = CopyFileWithoutLinks(MapFilingPath(defaultStore), MapFilingPath(backupCopy), kLargestSettingsFile,
                                       progress);
            copy->outcome = !why.empty() ? Outcome::BackupFailed : Outcome::BackedUp;
        } else if (!std::filesystem::exists(std::filesystem::symlink_status(MapFilingPath(backupCopy), ec))) {
            // The test looks at the entry itself and not at what it may point to, so a link in the
            // backup's place counts as present and is left to CopyFileWithoutLinks.
            copy->outcome = Outcome::NoBackup;
        } else {
            // The backup comes in under a temporary name; the previous default store is kept as
            // "default.rcl.previous" and replaced by a rename.
            const auto target = MapFilingPath(defaultStore);
            // Lies in the same folder as the default store, so the last step is a rename within
            // one folder and the store is never seen half written.
            const auto incoming = target.parent_path() / "default.rcl.restoring";
            why = CopyFileWithoutLinks(MapFilingPath(backupCopy), incoming, kLargestSettingsFile, progress);
            // The current store is set aside only if there is one. If setting it aside fails, the
            // rename below does not happen and the store stays as it was.
            if (why.empty() && std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
                why = CopyFileWithoutLinks(target, target.parent_path() / "default.rcl.previous", kLargestSettingsFile, {});
            if (why.empty()) std::filesystem::rename(incoming, target, ec);
            // rename clears ec when it succeeds, so an error left by the status query for a
            // missing store does not count here.
            if (why.empty() && ec) why = ec.message();
            if (!why.empty()) {
                std::error_code ignored;
                // No incoming file is meant to stay after a failure. The removal has its own error
                // code, and the first reason is the one reported.
                std::filesystem::remove(incoming, ignored);
            }
            copy->outcome = !why.empty() ? Outcome::RestoreFailed : Outcome::Restored;
        }
        copy->strReason = why;
    } catch (const std::exception& e) {
        // An exception that left the thread's function would end the program, so it becomes an
        // outcome here.
        copy->outcome = Outcome::Faulted;
        copy->strReason = e.what();
    }
    ::korvane::PostMessage(owner, kSettingsCopyProgressMessage, kCopyProgressEnd, 0);
    // Windows only through messages: the GUI thread reports, answers and enables. A window
    // already gone takes nothing: the copy ends here.
    CFilingWnd* window = copy->pOwner;
    // The same handover as in FileJobThread: after a 1 the copy has been freed by
    // OnSettingsCopyDone, so window was read from it before.
    if (window->SendMessage(kSettingsCopyDoneMessage, 0, reinterpret_cast<LPARAM>(copy)) != 1) {
        delete copy;
        // OnSettingsCopyDone did not run in this case, so the flags are cleared here; the
        // destructor waits for m_bJobRunning.
        window->m_bSettingsCopy = false;
        window->m_bJobRunning = false;
    }
}

LRESULT CFilingWnd::OnSettingsCopyProgress(WPARAM shown, LPARAM) {
    // Progress is posted, so it can arrive when the progress window is no longer there.
    if (m_pCopyProgress && m_pCopyProgress->GetSafeHwnd() != nullptr) m_pCopyProgress->SetPos(static_cast<int>(shown));
    return 0;
}

LRESULT CFilingWnd::OnSettingsCopyDone(WPARAM, LPARAM lp) {
    using Outcome = SettingsCopy::Outcome;
    // Owns the copy until the return, since the messages below still read strReason.
    std::unique_ptr<SettingsCopy> copy(reinterpret_cast<SettingsCopy*>(lp));
    if (m_pCopyProgress && m_pCopyProgress->GetSafeHwnd() != nullptr) m_pCopyProgress->Hide();
    EnableWindow(TRUE);
    m_bSettingsCopy = false;
    m_bJobRunning = false;
    switch (copy->outcome) {
        case Outcome::BackedUp:
            FilingMessageBox("Settings backup completed successfully.", "Backup Settings", MB_OK, kSuccessIcon);
            SendFinishedAnswer();
            break;
        case Outcome::BackupFailed:
            FilingMessageBox("There was a problem backing up the default settings file. Please try again.\r\n(" +
                                 copy->strReason + ")",
                             "Backup Settings", MB_OK, kFailureIcon);
            SendFinishedAnswer();
            break;
        case Outcome::NoBackup:
            FilingMessageBox("No backup file found. Please create a backup before restoring.", "Restore Settings", MB_OK,
                             kFailureIcon);
            SendFinishedAnswer();
            break;
        case Outcome::RestoreFailed:
            FilingMessageBox("There was a problem restoring the default settings file. Please try again.\r\n(" +
                                 copy->strReason + ")",
                             "Restore Settings", MB_OK, kFailureIcon);
            SendFinishedAnswer();
            break;
        case Outcome::Restored: {
            FilingMessageBox("Settings restored successfully.\r\nKorvane Software will now restart, click OK to "
                             "continue.",
                             "Restore Settings", MB_OK, kSuccessIcon);
            // Sent after the operator has pressed OK. RegisterWindowMessage gives the same number
            // to each program that registers this name, so the broadcast is understood by other
            // processes too.
            const UINT serviceControl = RegisterWindowMessage(MessageName::msgServiceControl);
            ::korvane::PostMessage(HWND_BROADCAST, serviceControl, 0, 0);
            break;
        }
        case Outcome::Faulted:
            FilingMessageBox("There was a problem with the default settings file: " + copy->strReason, "Backup Settings",
                             MB_OK, kFailureIcon);
            SendFinishedAnswer();
            break;
    }
    // 1 tells the worker that the copy was taken, so it does not delete it again.
    return 1;
}

}  // namespace korvane
