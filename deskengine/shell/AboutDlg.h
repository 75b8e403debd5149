#pragma once
// The About box the front panel's system menu opens: the application icon, the program's name
// and the suite's version and build, and OK.

#include <string>

#include "framework/dialogs/Dialog.h"

namespace korvane {

class CAboutDlg : public CDialog {
public:
    static constexpr UINT IDD = 100;
    static constexpr int IDC_VERSION = 1000;
    explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(IDD, parent) {}

    // "DeskEngine Version 3.5 Build 51".
    static std::string VersionText();

protected:
    BOOL OnInitDialog() override;
};

}  // namespace korvane
