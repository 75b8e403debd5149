/*
 * Moves values between a dialog's controls and variables, in the direction m_bSaveAndValidate
 * gives: set, controls are read into variables; clear, variables are written to controls.
 * Exchanging a value first prepares its control, which CDataExchange remembers as the last one. A
 * range or length check that fails returns the focus to that control, so it has to follow the
 * exchange of the same field directly. A failure shows a message and throws DataExchangeFailure,
 * so later exchanges do not run while earlier variables keep their new values.
 */
#include "framework/dialogs/DataExchange.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/dialogs/MessageBox.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

// Text made up of only spaces and tabs becomes empty.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Accepts a whole decimal number within the limits, both included; on failure out is left
// untouched.
bool ParseInteger(const std::string& text, long long minimum, long long maximum, long long& out) {
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would spoil
    // the test below.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // The check on *end refuses trailing characters: "12a" stops at the "a".
    if (errno != 0 || end == nullptr || *end != '\0' || v < minimum || v > maximum) return false;
    out = v;
    return true;
}

std::string ItemText(CDataExchange* dx, int id) {
    std::string text;
    dx->m_pDlgWnd->GetDlgItemText(id, text);
    return text;
}

// The limits are checked in long long before the cast, so narrowing cannot change the number: for
// a BYTE, 256 is refused and does not turn into 0.
template <class T>
void IntegerText(CDataExchange* dx, int id, T& value, long long minimum, long long maximum, const char* message) {
    dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        long long parsed = 0;
        if (!ParseInteger(ItemText(dx, id), minimum, maximum, parsed)) {
            AfxMessageBox(message, MB_ICONEXCLAMATION);
            // Fail throws, so value keeps its old content when the text is refused.
            dx->Fail();
        }
        value = static_cast<T>(parsed);
    } else {
        // A BYTE or short is promoted to int here, so a BYTE of 65 is shown as "65" and not as a
        // letter.
        dx->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
    }
}

}  // namespace

CDataExchange::CDataExchange(CWnd* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

// The control may be null if the dialog has no such id; Fail then skips the focus.
HWND CDataExchange::PrepareCtrl(int id) {
    m_lastControl = GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_lastIsEdit = false;
    return m_lastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND control = PrepareCtrl(id);
    // Set after PrepareCtrl, which clears the flag.
    m_lastIsEdit = true;
    return control;
}

// Does not return, in either direction. When saving, it first focuses the last control and selects
// an edit's whole text (0 to -1) so that typing replaces it.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_lastControl != nullptr) {
        if (CWnd* control = CWnd::FromHandle(m_lastControl)) {
            control->SetFocus();
            if (m_lastIsEdit) control->SendMessage(EM_SETSEL, 0, -1);
        }
    }
    throw DataExchangeFailure{};
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // Already attached by an earlier exchange; subclassing is done once.
    if (control.m_hWnd != nullptr) return;
    if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) dx->Fail();
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = ItemText(dx, id);
    else
        dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    IntegerText(dx, id, value, INT_MIN, INT_MAX, "Please enter an integer.");
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    IntegerText(dx, id, value, 0, UINT_MAX, "Please enter a positive integer.");
}
void DDX_Text(CDataExchange* dx, int id, short& value) {
    IntegerText(dx, id, value, SHRT_MIN, SHRT_MAX, "Please enter an integer.");
}
void DDX_Text(CDataExchange* dx, int id, BYTE& value) {
    IntegerText(dx, id, value, 0, 255, "Please enter an integer between 0 and 255.");
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
    dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        const std::string t = Trimmed(ItemText(dx, id));
        char* end = nullptr;
        errno = 0;
        const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
        // Empty text is refused and not read as 0; a number too large for a double, such as 1e999,
        // is caught through errno.
        if (t.empty() || errno != 0 || end == nullptr || *end != '\0') {
            AfxMessageBox("Please enter a number.", MB_ICONEXCLAMATION);
            dx->Fail();
        }
        value = v;
    } else {
        char buffer[64];
        // Fifteen significant digits show 0.1 as "0.1"; seventeen would bring out the rounding of
        // the binary value.
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
        dx->m_pDlgWnd->SetDlgItemText(id, buffer);
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0));
    else
        SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// value is the zero-based place of the checked button in its group, or -1 if none is checked. The
// walk starts at id, which must be the group's first button, and follows the window order.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (control == nullptr) return;
    CWnd* button = CWnd::FromHandle(control);
    if (dx->m_bSaveAndValidate) value = -1;
    for (int index = 0; button != nullptr; ++index) {
        if (dx->m_bSaveAndValidate) {
            if (button->SendMessage(BM_GETCHECK) == BST_CHECKED) value = index;
        } else {
            button->SendMessage(BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
        }
        button = button->GetWindow(GW_HWNDNEXT);
        // The next WS_GROUP ends the walk, so the control after the last button has to carry that
        // style or it is counted too.
        if (button == nullptr || (button->GetStyle() & WS_GROUP)) break;
    }
}

// With nothing selected the index is -1, and writing -1 clears the selection.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(SendMessage(control, CB_GETCURSEL, 0, 0));
    else
        SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(SendMessage(control, LB_GETCURSEL, 0, 0));
    else
        SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Both limits are allowed, and nothing is checked while the dialog is being filled.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
    char message[128];
    std::snprintf(message, sizeof message, "Please enter an integer between %d and %d.", minimum, maximum);
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minimum, UINT maximum) {
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
    char message[128];
    std::snprintf(message, sizeof message, "Please enter an integer between %u and %u.", minimum, maximum);
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->Fail();
}

// The length is counted in chars, so a character encoded in several bytes counts more than once.
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
    if (!dx->m_bSaveAndValidate || static_cast<int>(value.size()) <= count) return;
    char message[128];
    std::snprintf(message, sizeof message, "Please enter no more than %d characters.", count);
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->Fail();
}

}  // namespace korvane
