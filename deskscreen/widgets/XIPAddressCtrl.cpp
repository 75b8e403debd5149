/*
 * Converts between dotted text, four bytes and the control's packed address, and keeps the text in
 * the registry. Both directions go through ParseAddress and FormatAddress, so loading from the
 * profile applies the same field check as setting a string.
 */
#include "deskscreen/widgets/XIPAddressCtrl.h"

#include <fmt/printf.h>

#include <vector>

#include "common/registry/RegCU.h"
#include "common/names/RegistryNames.h"

namespace korvane {

std::string CXIPAddressCtrl::FormatAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
    return fmt::sprintf("%u.%u.%u.%u", f0 & 0xFFU, f1 & 0xFFU, f2 & 0xFFU, f3 & 0xFFU);
}

BOOL CXIPAddressCtrl::ParseAddress(std::string_view text, BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) {
    std::array<unsigned long, 4> fields{};
    std::size_t field = 0;
    std::string piece;
    bool tooLarge = false;
    auto take = [&] {
        if (field < fields.size()) {
            const unsigned long value = std::strtoul(piece.c_str(), nullptr, 10);
            // The length test also refuses a small number padded to more than ten characters.
            // Pieces after the fourth are counted but not checked.
            if (value > 255 || piece.size() > 10) tooLarge = true;
            fields[field] = value;
        }
        ++field;
        piece.clear();
    };
    for (char c : text) {
        // Each separator ends a piece even when nothing precedes it: "10..1" reads as 10, 0, 1, 0.
        if (c == '.' || c == '\r' || c == '\n') take();
        else piece += c;
    }
    // The last piece has no separator after it.
    take();
    if (tooLarge) fields = {};
    f0 = static_cast<BYTE>(fields[0]);
    f1 = static_cast<BYTE>(fields[1]);
    f2 = static_cast<BYTE>(fields[2]);
    f3 = static_cast<BYTE>(fields[3]);
    return tooLarge ? FALSE : TRUE;
}

int CXIPAddressCtrl::GetAddressString(std::string& text) const {
    BYTE f[4] = {};
    const int count = GetAddress(f[0], f[1], f[2], f[3]);
    text = FormatAddress(f[0], f[1], f[2], f[3]);
    return count;
}

BOOL CXIPAddressCtrl::SetAddressString(std::string_view text) {
    BYTE f[4] = {};
    if (!ParseAddress(text, f[0], f[1], f[2], f[3])) return FALSE;
    const DWORD address = (static_cast<DWORD>(f[0]) << 24) | (static_cast<DWORD>(f[1]) << 16) |
                          (static_cast<DWORD>(f[2]) << 8) | f[3];
    SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
    return TRUE;
}

std::string CXIPAddressCtrl::LoadFromProfile(std::string_view section, std::string_view entry,
                                             std::string_view def) {
    std::string text;
    CRegCU().ReadString(std::string(SuiteRegistryKey) + "\\" + std::string(section), entry, text, def);
    // The text read is returned even when the control refuses it.
    if (m_hWnd != nullptr) SetAddressString(text);
    return text;
}

void CXIPAddressCtrl::SaveToProfile(std::string_view section, std::string_view entry) const {
    std::string text;
    if (m_hWnd != nullptr) GetAddressString(text);
    CRegCU().WriteString(std::string(SuiteRegistryKey) + "\\" + std::string(section), entry, text);
}

}  // namespace korvane
