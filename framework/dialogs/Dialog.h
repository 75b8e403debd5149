#pragma once
// A dialog made from a template of the program's resources (DialogTemplate): the window gets
// WM_CREATE, then its controls are made in template order (each as an object of its control
// class, owned by the framework until a member takes the control over with DDX_Control),
// then WM_INITDIALOG runs OnInitDialog. DoModal shows it with its owner disabled and returns
// the value given to EndDialog; it may be called from any thread (the dialog runs on the GUI
// thread while the caller waits). Create makes it modeless. Enter presses the default button
// (IDOK unless a control is BS_DEFPUSHBUTTON), Escape and the close box send IDCANCEL, Tab
// moves between WS_TABSTOP controls. A pop-up dialog is centred when its template asks for it
// (DS_CENTER) or places it at 0,0 and it did not move itself (CheckAutoCenter).

#include <QEventLoop>

#include "framework/dialogs/DataExchange.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Font.h"
#include "framework/windows/Wnd.h"

namespace korvane {

class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    using CWnd::Create;
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG* msg) override;
    // Dialog units to pixels, by the template's font.
    void MapDialogRect(LPRECT rect) const;
    void GotoDlgCtrl(CWnd* control);
    // Whether a pop-up dialog that its template places at 0,0 and that did not place itself
    // while it initialised is centred over its owner (or the main window, or the screen).
    virtual BOOL CheckAutoCenter();

    CWnd* m_pParentWnd = nullptr;

protected:
    LRESULT HandleInitDialog(WPARAM wp, LPARAM lp);

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateDialogWindow(HWND owner);
    void CreateControl(const DialogItem& item, const DialogUnits& units);

    UINT m_templateId = 0;
    int m_baseX = 0;
    int m_baseY = 0;
    INT_PTR m_modalResult = -1;
    bool m_ended = false;
    QEventLoop* m_loop = nullptr;
    CFont m_font;
};

}  // namespace korvane
