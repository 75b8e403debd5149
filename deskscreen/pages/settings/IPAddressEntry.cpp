/*
 * Shows a small dialog with one address field and writes its text to the registry as the plug-in's
 * address. StoredAddress is the single reader of that value, used both to fill the field here and,
 * being static, by callers that want the address without opening the dialog.
 */
#include "deskscreen/pages/settings/IPAddressEntry.h"

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"

namespace korvane {

namespace {

using E = CIPAddressEntry;
constexpr const char* kDefaultAddress = "127.0.0.1";

constexpr DialogItem kItems[] = {
    CONTROL("", E::AddressControl, WC_IPADDRESS, WS_TABSTOP, 7, 8, 80, 14),
    COMBOBOX(E::UnusedList, 7, 8, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL),
    DEFPUSHBUTTON("OK", IDOK, 95, 8, 44, 14, BS_OWNERDRAW),
};

constexpr DialogTemplate kTemplate{E::IDD,
                                   DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0,
                                   0,
                                   0,
                                   146,
                                   30,
                                   E::kCaption,
                                   "Microsoft Sans Serif",
                                   10,
                                   kItems};

}  // namespace

// The template is registered here so that it is in place before a caller can reach DoModal.
CIPAddressEntry::CIPAddressEntry(CWnd* parent) : CBGKorvaneDialog(IDD, parent) { CResources::AddDialog(kTemplate); }

CIPAddressEntry::~CIPAddressEntry() = default;

std::string CIPAddressEntry::StoredAddress() {
    std::string address;
    CCurrentUserRegistryObject().ReadString(PluginRegistryKey, DawIpValueName, address, kDefaultAddress);
    return address;
}

void CIPAddressEntry::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, AddressControl, m_Address);
    DDX_Control(dx, IDOK, m_OK);
}

BOOL CIPAddressEntry::OnInitDialog() {
    // The base call comes first because it runs the data exchange that binds m_Address and m_OK,
    // which the lines below use.
    CBGKorvaneDialog::OnInitDialog();
    m_OK.SetColours(RGB(49, 57, 57), RGB(181, 199, 214));
    m_OK.SetFontSize(-1, TRUE, FALSE);
    // A stored text that is no address (a field above 255) shows the default.
    if (!m_Address.SetAddressString(StoredAddress())) m_Address.SetAddressString(kDefaultAddress);
    // The list sits at the same corner (7, 8) and width as the address field, so left visible it
    // would overlap it.
    if (CWnd* list = GetDlgItem(UnusedList)) list->ShowWindow(SW_HIDE);
    return TRUE;
}

void CIPAddressEntry::OnOK() {
    std::string address;
    m_Address.GetAddressString(address);
    CCurrentUserRegistryObject().WriteString(PluginRegistryKey, DawIpValueName, address);
    EndDialog(IDOK);
}

}  // namespace korvane
