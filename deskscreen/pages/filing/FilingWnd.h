#pragma once
// The base window of the screen's file management (the filing page and its network explorer):
// a child window hosting file lists (CMacListBox), each showing one folder filtered by its kind,
// with one context menu (Cut, Copy, Paste, Delete, Rename, New Folder..., Refresh), Delete,
// Escape and F5 on the focused list, in-place rename and new folders. It holds the filing state
// (the user's folders), finds the USB drive, loads stores and saves snapshots through DeskEngine
// and follows its answers, and answers the console's settings backup and restore, whose copy to or
// from the stick runs on a worker while the page shows its progress.
//
// What the main dialog and its dispatcher call is the CScreenPage part and the three engine
// operations (PostStoreStatus, LoadStore, BackupRestoreSettings).

#include <deque>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "deskscreen/pages/PageSink.h"
#include "deskscreen/pages/ScreenPage.h"
#include "deskscreen/pages/filing/FileJob.h"
#include "deskscreen/pages/filing/FilingState.h"
#include "deskscreen/pages/filing/MacListBox.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/drawing/Bitmap.h"
#include "framework/windows/Wnd.h"

namespace korvane {

class CProgressWnd;
class CSaveSnapshotDlg;

class CFilingWnd : public CWnd, public CScreenPage {
public:
    // The dispatcher's commands (wParam: 0 load, 1 save, 3 finished, 4 the engine loads).
    static constexpr UINT kFilingStoreStatusMessage = 0x702;
    // The main dialog's status codes (wParam code, lParam flag), sent to the parent.
    static constexpr UINT kStatusCodeMessage = 0x701;
    static constexpr UINT kPageId = 1024;
    // The drag's picture: the item's row in this colour on the mask colour.
    static constexpr COLORREF kDragColour = 0x649600;
    static constexpr COLORREF kDragMaskColour = 0x00FF00;
    static constexpr UINT kDragPictureId = 1099;
    // The engine event of the settings backup and restore (value 1 asks, 0 answers finished).
    static constexpr int kBackupRestoreEvent = 34;
    // Icons of the filing message box.
    static constexpr UINT kFailureIcon = 944, kErrorIcon = 946, kQuestionIcon = 948, kChoiceIcon = 950,
                          kSuccessIcon = 952;
    // Operation states of a store load and a snapshot save.
    enum OperationState { Idle = 1, LoadAwaited = 2, SaveAwaited = 3, EngineLoading = 6 };
    // The wait for the engine's answer: looked at every second; it ends on a disconnect, or
    // after this long (well beyond the engine's slowest load of a whole mix setup).
    static constexpr UINT_PTR kReplyTimer = 41;
    static constexpr UINT kReplyCheckMs = 1000;
    static constexpr int kReplyTimeoutChecks = 120;

    explicit CFilingWnd(CPageSink& console);
    ~CFilingWnd() override;

    // --- CScreenPage: the page as the main dialog creates it (no state record: it makes its own)
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override;
    void Redraw() override;

    // Binds the state record first when one is given, then creates the window.
    virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, FilingState* state, void* context = nullptr);
    using CWnd::Create;

    // --- what the dispatcher calls
    virtual void PostStoreStatus(int status) { PostMessage(kFilingStoreStatusMessage, static_cast<WPARAM>(status)); }
    // The engine refused a store load or a snapshot save, with its cause in words: the wait
    // ends and the operator is told (posted, as the statuses are, so that the box never opens inside the dispatcher).
    virtual void PostStoreRefusal(std::string cause);
    // Sends a load of the store at the path; 1 when a request was sent.
    virtual int LoadStore(std::string_view path, bool ask);
    // Event 34 from the engine: the backup or restore the page asked for. Returns at once: the
    // copy runs on the worker (the window disabled, the progress window shown), and its end is
    // reported and answered on the GUI thread. While a copy or file job runs no other starts.
    virtual void BackupRestoreSettings();

    // --- the filing window's own operations (virtual slots first)
    virtual void SetFilingState(FilingState* state);
    virtual void ApplyFilingState();

    int SetViewMode(int mode);
    void RefreshList(CMacListBox* list);
    void FillFolderList(CMacListBox* list, std::string_view folder, std::string_view pattern, bool foldersOnly);
    void FillStoreList(CMacListBox* list, std::string_view folder);
    // The USB drive as its letter and a colon, or "".
    std::string FindUsbDrive() const;
    bool CreateOrRenameItem(CMacListBox* list, int item, std::string_view folder, std::string_view newName,
                            bool isFolder);
    int LoadSelectedStore();
    int SaveSnapshot();

    // Clipboard and file jobs.
    void CopySelection(CMacListBox* list);
    void CutSelection(CMacListBox* list);
    void DropItems(CMacListBox* source, CMacListBox* target, int targetItem);
    void PasteItems(CMacListBox* target, int targetItem);
    void DeleteSelection(CMacListBox* list);
    void StartDeleteJob(const std::vector<std::string>& paths, CMacListBox* list);
    // Starts dragging the list's caret item: its picture follows the pointer over the window,
    // which holds the mouse until the button is released over a list that takes the drop.
    void BeginDrag(CMacListBox* list);
    bool IsDragging() const { return m_nDragging != 0; }
    int GetDropItem() const { return m_nDropItem; }
    CMacListBox* GetDragSource() const { return m_pDragSource; }
    // The drag's picture and whether the pointer now shows that a drop is refused.
    CDoubleBufferedStatic& GetDragPicture() { return m_DragPicture; }
    bool IsDropRefused() const { return m_hShownCursor == m_hNoDropCursor; }
    // Whether a drag from a list of kind source may drop on a list of kind target, on an item
    // (or on no item) of it; the same list never takes its own drag.
    static bool DropAllowed(int targetKind, int sourceKind, int item, bool sameList);
    // A file job or a settings copy is running on the worker (the window is disabled meanwhile).
    bool IsJobRunning() const { return m_bJobRunning.load(); }
    // The worker's end of a job, on the GUI thread (lParam the job).
    static constexpr UINT kJobDoneMessage = WM_USER + 0x703;
    // The settings copy's progress (wParam: 0 to kCopyProgressEnd) and end (lParam the copy).
    static constexpr UINT kSettingsCopyProgressMessage = WM_USER + 0x704;
    static constexpr UINT kSettingsCopyDoneMessage = WM_USER + 0x705;
    static constexpr int kCopyProgressEnd = 100;
    static constexpr std::string_view kSettingsCopyThreadName = "FilingCopy";
    // The settings copy's progress window: shown while a copy runs, hidden after; null before
    // the first copy.
    CProgressWnd* GetSettingsCopyProgress() const { return m_pCopyProgress.get(); }

    // The filing message box: topmost, white on the screen's blue, with the icon of its purpose.
    static int FilingMessageBox(std::string_view text, std::string_view caption, UINT buttons, UINT icon,
                                std::string_view customButtons = {});

    FilingState* GetFilingState() const { return m_pState; }
    int GetOperationState() const { return m_nOperationState; }
    CMacListBox& GetStoreList() { return m_StoreList; }
    CMacListBox& GetSecondList() { return m_SecondList; }
    int GetClipboardCount() const { return m_nClipboardCount; }
    const std::vector<std::string>& GetClipboardNames() const { return m_ClipboardNames; }
    const std::vector<std::string>& GetClipboardOperations() const { return m_ClipboardOperations; }
    // The snapshot dialog while it runs (tests answer it).
    CSaveSnapshotDlg* GetSaveDialog() const { return m_pSaveDialog; }
    int GetBackupRestoreRequest() const { return m_nBackupRestore; }
    void SetBackupRestoreRequest(int request) { m_nBackupRestore = request; }
    BOOL PreTranslateMessage(MSG* msg) override;

    // Set by the derived page.
    int m_nClickX = -1;
    int m_nClickY = -1;
    int m_nPasteScroll = 0;
    int m_nPcList = 0;
    CStaticBitmapButton m_btnLoad;
    CStaticBitmapButton m_btnSave;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnTimer(UINT_PTR id);
    LRESULT OnEditDone(WPARAM wp, LPARAM lp);
    LRESULT OnBitmapButton(WPARAM wp, LPARAM lp);
    LRESULT OnFilingCommand(WPARAM wp, LPARAM lp);
    LRESULT OnJobDone(WPARAM wp, LPARAM lp);
    LRESULT OnSettingsCopyProgress(WPARAM shown, LPARAM lp);
    LRESULT OnSettingsCopyDone(WPARAM wp, LPARAM lp);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    // The visible filing list under a point of the screen (the deepest, so a network explorer's
    // columns count), or null.
    CMacListBox* ListAt(CPoint screenPoint) const;
    void EndDrag();
    void StartJob(std::unique_ptr<FileJob> job);
    static void FileJobThread(FileJob* job);
    struct SettingsCopy;
    static void SettingsCopyThread(SettingsCopy* copy);

    // Sends the status code to the parent (the main dialog).
    void SendStatus(int code, int flag);
    void ContextMenu(CMacListBox* list, CPoint point);
    // The request was sent: the wait for the engine's answer starts.
    void AwaitReply(int state);
    void EndReplyWait();
    // Event 34 with value 0 to the engine, when there is a link.
    void SendFinishedAnswer();
    static CMacListBox* ListOf(HWND hwnd);

    DECLARE_MESSAGE_MAP()

    std::vector<int> m_ClipboardIndexes;
    std::vector<std::string> m_ClipboardNames;
    std::vector<std::string> m_ClipboardFolders;
    std::vector<std::string> m_ClipboardOperations;
    std::vector<CMacListBox*> m_ClipboardLists;
    int m_nClipboardCount = 0;
    int m_nDropItem = -1;
    CMacListBox* m_pDragSource = nullptr;
    int m_nDragging = 0;
    FilingState* m_pState = nullptr;
    std::unique_ptr<FilingState> m_pOwnState;
    int m_nViewMode = 0;
    CPageSink& m_ConsoleSocket;
    CMacListBox m_StoreList;
    CMacListBox m_SecondList;
    int m_nOperationState = Idle;
    std::string m_strUsbDrive;
    int m_nBackupRestore = 0;
    int m_nReplyChecks = 0;
    // The causes of refusals posted and not yet shown; the store the last load or save asked
    // for, and whether it was a save.
    std::deque<std::string> m_StoreRefusals;
    std::string m_strAwaitedStore;
    bool m_bLastAskedSave = false;
    std::thread m_JobThread;
    std::atomic<bool> m_bJobRunning{false};
    std::atomic<bool> m_bSettingsCopy{false};  // the job running is a settings copy
    CSaveSnapshotDlg* m_pSaveDialog = nullptr;
    std::unique_ptr<CProgressWnd> m_pCopyProgress;
    // The drag in progress: its picture (a child kept on top), where the pointer holds it, and
    // the cursors it shows.
    CBitmap m_DragBitmap;
    CDoubleBufferedStatic m_DragPicture;
    CPoint m_ptDragHotSpot;
    HCURSOR m_hDragStartCursor = nullptr;
    HCURSOR m_hNoDropCursor = nullptr;
    HCURSOR m_hShownCursor = nullptr;
};

}  // namespace korvane
