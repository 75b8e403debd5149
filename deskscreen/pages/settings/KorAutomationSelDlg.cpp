/*
 * Lets the user pick the automation type and edit two related settings, and tells the caller
 * whether a restart must follow. OnInitDialog loads the stored type into both m_nStored and
 * m_nSelected, the radio handlers change only m_nSelected, and OnOK compares the two to decide
 * whether to ask, write or just close. The direct audio check box and the plug-in address do not
 * wait for OK: each is stored by its own handler or dialog.
 */
#include "deskscreen/pages/settings/KorAutomationSelDlg.h"

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/pages/settings/IPAddressEntry.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"

namespace korvane {

namespace {

using A = CKorAutomationSelDlg;

constexpr DialogItem kItems[] = {
    GROUPBOX(" Korvane Automation ", -1, 7, 7, 171, 60),
    AUTORADIOBUTTON(" Bravik", A::Bravik, 16, 20, 150, 10, WS_GROUP),
    AUTORADIOBUTTON(" Active Faders (DAW)", A::ActiveFaders, 16, 34, 150, 10),
    AUTORADIOBUTTON(" Korvane Control Plugin", A::Plugin, 16, 48, 150, 10),
    GROUPBOX(" Korvane Control Plugin IP Address ", -1, 7, 72, 171, 30),
    LTEXT("0.0.0.0", A::AddressText, 16, 86, 80, 8, WS_GROUP),
    PUSHBUTTON("Set New IP", A::SetAddressButton, 110, 83, 60, 14, BS_OWNERDRAW),
    AUTOCHECKBOX(" Direct Audio Control", A::DirectAudioCheck, 16, 110, 150, 10),
    DEFPUSHBUTTON("OK", A::OkButton, 67, 132, 50, 16, BS_OWNERDRAW),
};

constexpr DialogTemplate kTemplate{A::IDD,
                                   DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0,
                                   0,
                                   0,
                                   185,
                                   155,
                                   A::kCaption,
                                   "MS Shell Dlg",
                                   8,
                                   kItems};

}  // namespace

// OkButton has its own id, 3877, instead of IDOK, so its click needs an entry here to reach OnOK.
BEGIN_MESSAGE_MAP(CKorAutomationSelDlg, CBGKorvaneDialog)
    ON_BN_CLICKED(CKorAutomationSelDlg::Bravik, &CKorAutomationSelDlg::OnBravik)
    ON_BN_CLICKED(CKorAutomationSelDlg::ActiveFaders, &CKorAutomationSelDlg::OnActiveFaders)
    ON_BN_CLICKED(CKorAutomationSelDlg::Plugin, &CKorAutomationSelDlg::OnPlugin)
    ON_BN_CLICKED(CKorAutomationSelDlg::DirectAudioCheck, &CKorAutomationSelDlg::OnDirectAudio)
    ON_BN_CLICKED(CKorAutomationSelDlg::SetAddressButton, &CKorAutomationSelDlg::OnSetAddress)
    ON_BN_CLICKED(CKorAutomationSelDlg::OkButton, &CKorAutomationSelDlg::OnOK)
END_MESSAGE_MAP()

CKorAutomationSelDlg::CKorAutomationSelDlg(CWnd* parent) : CBGKorvaneDialog(IDD, parent) {
    CResources::AddDialog(kTemplate);
}

CKorAutomationSelDlg::~CKorAutomationSelDlg() = default;

// The result of DoModal is ignored because OnOK ends with IDOK on each of its paths, even when the
// question was cancelled. Only the flag tells the outcomes apart.
int CKorAutomationSelDlg::Run(CWnd* parent) {
    CKorAutomationSelDlg dialog(parent);
    dialog.DoModal();
    return dialog.m_bRestartNeeded;
}

// A question is needed when the change goes to or from kBravik. Stored 0 and selected 1 names
// "Bravik", stored 1 and selected 2 names "Plugin", but stored 0 and selected 2 leaves name null
// and gives an empty string, so OnOK writes that change without asking.
std::string CKorAutomationSelDlg::QuestionFor(int selected, int stored) {
    const char* name = nullptr;
    if (selected == kBravik) name = "Bravik";
    else if (stored == kBravik && selected == kActiveFaders) name = "Active Faders (DAW)";
    else if (stored == kBravik && selected == kPlugin) name = "Plugin";
    // The equality test matters for kBravik, which gets its name above whatever the stored type
    // is.
    if (name == nullptr || selected == stored) return {};
    return std::string("Korvane Automation: ") + name + ".\r\nThe software will restart to apply the changes.";
}

void CKorAutomationSelDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, DirectAudioCheck, m_DirectAudio);
    DDX_Control(dx, OkButton, m_OK);
    DDX_Control(dx, SetAddressButton, m_SetAddress);
}

BOOL CKorAutomationSelDlg::OnInitDialog() {
    CBGKorvaneDialog::OnInitDialog();
    for (CColourButton* button : {&m_OK, &m_SetAddress}) {
        button->SetColours(kButtonText, kButtonFace);
        button->SetFontSize(-1, TRUE, FALSE);
    }
    m_bRestartNeeded = false;
    CCurrentUserRegistryObject user;
    int stored = kActiveFaders;
    user.ReadInt(SuiteRegistryKey, kTypeValue, stored, kActiveFaders);
    // Only the low byte counts, so a stored 257 is taken as 1, kBravik.
    m_nStored = stored & 0xFF;  // kept as a byte
    int direct = 0;
    user.ReadInt(SuiteRegistryKey, kDirectValue, direct, 0);
    // Maps the type to its radio button's id. A type outside the three, such as 7, gives 0, which
    // matches no button, so the loop below leaves all three unchecked.
    const int checked = m_nStored == kActiveFaders ? ActiveFaders
                        : m_nStored == kBravik     ? Bravik
                        : m_nStored == kPlugin     ? Plugin
                                                   : 0;
    for (const int radio : {Bravik, ActiveFaders, Plugin}) {
        if (auto* button = static_cast<CButton*>(GetDlgItem(radio))) {
            button->SetCheck(radio == checked ? BST_CHECKED : BST_UNCHECKED);
            button->EnableWindow(TRUE);
        }
    }
    if (CWnd* text = GetDlgItem(AddressText)) text->EnableWindow(TRUE);
    m_SetAddress.EnableWindow(TRUE);
    ShowAddress();
    // A negative stored value shows as unchecked, the same as zero.
    m_DirectAudio.SetCheck(direct > 0 ? BST_CHECKED : BST_UNCHECKED);
    // Starting from the stored type makes OK without a click count as no change, so even an
    // unknown stored type is left as it is.
    m_nSelected = m_nStored;
    return TRUE;
}

void CKorAutomationSelDlg::ShowAddress() {
    if (CWnd* text = GetDlgItem(AddressText)) text->SetWindowText(CIPAddressEntry::StoredAddress());
}

// The setting is written at the click itself, so it stays written however the question at OK is
// answered.
void CKorAutomationSelDlg::OnDirectAudio() {
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, kDirectValue, m_DirectAudio.GetCheck() == BST_CHECKED ? 1 : 0);
}

void CKorAutomationSelDlg::OnSetAddress() {
    CIPAddressEntry entry(this);
    entry.DoModal();
    // The entry dialog stores the address itself, so the text is read back from the registry
    // whatever way that dialog ended; after a cancel it simply shows the same address.
    ShowAddress();
}

void CKorAutomationSelDlg::OnOK() {
    if (m_nSelected == m_nStored) {
        EndDialog(IDOK);
        return;
    }
    // The question comes before any write, so that declining it needs nothing undone.
    const std::string question = QuestionFor(m_nSelected, m_nStored);
    if (!question.empty()) {
        // Cancel keeps everything as it was: nothing is written and nothing restarts.
        if (ScreenMessageBox(this, question, kQuestionCaption, MB_OKCANCEL, kQuestionIcon) != IDOK) {
            EndDialog(IDOK);
            return;
        }
        // Set only once the user has agreed. A change between kActiveFaders and kPlugin skips this
        // block and leaves the flag false, so Run returns 0 although the type was written.
        m_bRestartNeeded = true;
    }
    CCurrentUserRegistryObject user;
    user.WriteInt(SuiteRegistryKey, kTypeValue, m_nSelected);
    // The plug-in's own switch is written along with the type so that the two agree: type 2 stores
    // 1, types 0 and 1 store 0.
    user.WriteInt(PluginRegistryKey, PluginEnabledValueName, m_nSelected == kPlugin ? 1 : 0);
    EndDialog(IDOK);
}

}  // namespace korvane
