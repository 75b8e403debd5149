/*
 * Edits five on/off flags through check boxes while keeping their combination within the exclusion
 * rules. m_Flags holds the working state: OnInitDialog fills it from the registry, OnBox updates
 * it at each click, Show copies it back to the boxes, and OnOK writes it out. Two forms of the
 * rules are used: Exclude settles a whole set by fixed priority, while OnBox lets the box just
 * clicked win.
 */
#include "deskscreen/pages/settings/KorExtTBDlg.h"

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"

namespace korvane {

namespace {

using T = CKorExtTBDlg;

constexpr DialogItem kItems[] = {
    GROUPBOX("INPUTS", -1, 7, 6, 52, 60),
    AUTOCHECKBOX("CUE 1", 3863, 14, 18, 40, 10),
    AUTOCHECKBOX("CUE 2", 3864, 14, 30, 40, 10),
    AUTOCHECKBOX("TB", 3865, 14, 42, 40, 10),
    AUTOCHECKBOX("TB ALL", 3866, 14, 54, 40, 10),
    GROUPBOX("OUTPUTS", -1, 63, 6, 59, 60),
    AUTOCHECKBOX("SPARE BTN", 3867, 67, 18, 55, 10),
    DEFPUSHBUTTON("OK", T::OkButton, 40, 69, 50, 14, BS_OWNERDRAW),
};

constexpr DialogTemplate kTemplate{T::IDD,
                                   DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0,
                                   0,
                                   0,
                                   129,
                                   87,
                                   T::kCaption,
                                   "MS Shell Dlg",
                                   8,
                                   kItems};

}  // namespace

BEGIN_MESSAGE_MAP(CKorExtTBDlg, CBGKorvaneDialog)
    ON_CONTROL_RANGE(BN_CLICKED, 3863, 3867, &CKorExtTBDlg::OnBox)
    ON_BN_CLICKED(CKorExtTBDlg::OkButton, &CKorExtTBDlg::OnOK)
END_MESSAGE_MAP()

CKorExtTBDlg::CKorExtTBDlg(CWnd* parent) : CBGKorvaneDialog(IDD, parent) { CResources::AddDialog(kTemplate); }

CKorExtTBDlg::~CKorExtTBDlg() = default;

void CKorExtTBDlg::Run(CWnd* parent) {
    CKorExtTBDlg dialog(parent);
    dialog.DoModal();
}

// Works on its own copy and returns it. With all five flags set only Spare remains; with Cue1 and
// TbAll set only TbAll remains; Cue1 with Tb passes unchanged.
std::array<bool, CKorExtTBDlg::kFlags> CKorExtTBDlg::Exclude(std::array<bool, kFlags> flags) {
    if (flags[Spare]) {
        flags[Cue1] = flags[Cue2] = flags[Tb] = flags[TbAll] = false;
    } else if (flags[TbAll]) {
        flags[Cue1] = flags[Cue2] = flags[Tb] = false;
    }
    return flags;
}

void CKorExtTBDlg::DoDataExchange(CDataExchange* dx) {
    // Box f is bound to kBoxes[f], and kValues is indexed the same way, so both arrays must keep
    // the order of the Flag enum.
    for (int f = 0; f < kFlags; ++f) DDX_Control(dx, kBoxes[static_cast<std::size_t>(f)], Box(f));
    DDX_Control(dx, OkButton, m_OK);
}

BOOL CKorExtTBDlg::OnInitDialog() {
    CBGKorvaneDialog::OnInitDialog();
    m_OK.SetColours(kButtonText, kButtonFace);
    m_OK.SetFontSize(-1, TRUE, FALSE);
    CLocalMachineRegistryObject machine;
    for (int f = 0; f < kFlags; ++f) {
        int value = 0;
        machine.ReadInt(SuiteRegistryKey, kValues[static_cast<std::size_t>(f)], value, 0);
        m_Flags[static_cast<std::size_t>(f)] = value != 0;
    }
    // The registry can hold a combination the boxes would not allow, so it is reduced before it is
    // shown.
    m_Flags = Exclude(m_Flags);
    Show();
    return TRUE;
}

void CKorExtTBDlg::Show() {
    // All the boxes are set again, since one click can clear several others.
    for (int f = 0; f < kFlags; ++f) Box(f).SetCheck(m_Flags[static_cast<std::size_t>(f)] ? BST_CHECKED : BST_UNCHECKED);
}

// Exclude would not serve here: with Spare on, a click on CUE 1 would be cleared at once, because
// Spare has priority there. Here the new choice stays and Spare is cleared instead. Switching a
// box off changes no other flag.
void CKorExtTBDlg::OnBox(UINT id) {
    int flag = -1;
    for (int f = 0; f < kFlags; ++f)
        if (kBoxes[static_cast<std::size_t>(f)] == static_cast<int>(id)) flag = f;
    if (flag < 0) return;
    const bool on = Box(flag).GetCheck() == BST_CHECKED;
    auto& flags = m_Flags;
    flags[static_cast<std::size_t>(flag)] = on;
    if (on) {
        if (flag == Spare) {
            flags[Cue1] = flags[Cue2] = flags[Tb] = flags[TbAll] = false;
        } else if (flag == TbAll) {
            flags[Spare] = false;
            flags[Cue1] = flags[Cue2] = flags[Tb] = false;
        } else {
            // An input that combines clears only the two exclusive flags, so CUE 1 stays on when
            // TB is added.
            flags[Spare] = false;
            flags[TbAll] = false;
        }
    }
    Show();
}

void CKorExtTBDlg::OnOK() {
    m_Flags = Exclude(m_Flags);
    CLocalMachineRegistryObject machine;
    // Each flag is written, the cleared ones as 0, so that an earlier 1 does not remain in the
    // registry beside the new choice.
    for (int f = 0; f < kFlags; ++f)
        machine.WriteInt(SuiteRegistryKey, kValues[static_cast<std::size_t>(f)], m_Flags[static_cast<std::size_t>(f)] ? 1 : 0);
    EndDialog(IDOK);
}

}  // namespace korvane
