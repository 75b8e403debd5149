#pragma once
// The About box the front panel's system menu opens: the application icon, the program's name
// and version, and OK.

#include "framework/dialogs/Dialog.h"

namespace korvane {

class CAboutDlg : public CDialog {
public:
    static constexpr UINT IDD = 100;
    explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
};

}  // namespace korvane
