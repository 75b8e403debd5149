/*
 * Fills the About box's version line with the suite's version and build, formatted by VersionText,
 * when the dialog opens.
 */
#include "deskengine/shell/AboutDlg.h"

#include <fmt/printf.h>

#include "common/base/SuiteVersion.h"

namespace korvane {

std::string CAboutDlg::VersionText() {
    return fmt::sprintf("DeskEngine Version %2.1f Build %d", kSuiteVersion, kSuiteBuild);
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_VERSION, VersionText());
    return TRUE;
}

}  // namespace korvane
