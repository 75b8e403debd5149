/*
 * Runs the boot progress window: it offers the software sets found on the boot drive, notes when
 * Enter is released and shows status lines and file names. The two Show functions take any window
 * and look its controls up by id, so they also work with windows that have only some of them.
 */
#include "mixengine/boot/BootProgressDialog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "framework/windows/WinConstants.h"
#include "mixengine/boot/ConsoleBoot.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 can be.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

// A path that cannot be mapped counts as a file that is not there.
bool FileThere(const std::string& windowsPath) {
    std::error_code error;
    try {
        return std::filesystem::is_regular_file(platform::SuiteRoot::mapPath(windowsPath), error);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

CBootProgressDialog::CBootProgressDialog() = default;

CBootProgressDialog::~CBootProgressDialog() {
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

BOOL CBootProgressDialog::CreateShown(CWnd* owner) {
    if (!Create(IDD, owner)) return FALSE;
    SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(SW_SHOW);
    return TRUE;
}

// A set is a subfolder of base holding at least one of the two .btl files. Names are appended
// directly, so base must end in a backslash. A base that cannot be mapped or opened gives an empty
// list.
std::vector<std::string> CBootProgressDialog::FindSoftwareSets(const std::string& base) {
    std::vector<std::string> sets;
    std::error_code error;
    std::filesystem::path folder;
    try {
        folder = platform::SuiteRoot::mapPath(base);
    } catch (const std::exception&) {
        return sets;
    }
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_directory(error)) continue;
        const std::string name = it->path().filename().string();
        if (FileThere(base + name + "\\bravik.btl") || FileThere(base + name + "\\bravikPC.btl"))
            sets.push_back(Upper(name));
    }
    // Directory iteration has no defined order; sorting the upper-case names keeps the chooser's
    // order stable.
    std::sort(sets.begin(), sets.end());
    return sets;
}

BOOL CBootProgressDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string base = CConsoleBoot::GetBootDrive() + "\\bravik\\Analog Boot\\";
    // The default goes in ahead of the sets found, and the selection of entry 0 below relies on
    // that order.
    SendDlgItemMessage(kChooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CConsoleBoot::kDefaultSoftware.data()));
    for (const std::string& set : FindSoftwareSets(base))
        SendDlgItemMessage(kChooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(set.c_str()));
    SendDlgItemMessage(kChooser, CB_SETCURSEL, 0);
    return TRUE;
}

// The release of Enter is caught here, before dispatch, whichever control has the focus, and is
// not passed on.
BOOL CBootProgressDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYUP && msg->wParam == static_cast<WPARAM>(VK_RETURN)) {
        m_bEnterReleased = true;
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CBootProgressDialog::ShowBootStatus(CWnd* window, std::string_view text, bool completionMark) {
    if (window == nullptr || window->GetSafeHwnd() == nullptr) return;
    const std::string line(text);
    const int listId = completionMark ? kCompletionList : kStatusList;
    if (CWnd* list = window->GetDlgItem(listId)) {
        const auto index = list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        // Selecting the line just added scrolls the list to it, so the newest status stays in
        // view.
        list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    } else if (!completionMark && window->GetDlgItem(kHeadingText) != nullptr) {
        window->SetDlgItemText(kHeadingText, line);
    }
}

void CBootProgressDialog::ShowBootFileName(CWnd* window, std::string_view name) {
    if (window == nullptr || window->GetSafeHwnd() == nullptr) return;
    window->SetDlgItemText(kFileNameText, name);
}

}  // namespace korvane
