#pragma once
// An IP address control read and written as a dotted string. A field above 255 is refused
// rather than cut to 8 bits, so that 10.0.300.1 never quietly becomes 10.0.44.1.

#include <array>
#include <string>
#include <string_view>

#include "framework/controls/IPAddressCtrl.h"

namespace korvane {

class CXIPAddressCtrl : public CIPAddressCtrl {
public:
    static std::string FormatAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3);
    // Splits at '.', CR and LF; the first four pieces are decimal fields, missing ones 0. FALSE
    // (and four zeros) when a field is above 255.
    static BOOL ParseAddress(std::string_view text, BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3);

    // The number of non-blank fields.
    int GetAddressString(std::string& text) const;
    // FALSE, leaving the control as it was, for a text with a field above 255.
    BOOL SetAddressString(std::string_view text);
    // The application's profile: HKCU under the suite's key, section as a sub-key.
    std::string LoadFromProfile(std::string_view section, std::string_view entry, std::string_view def);
    void SaveToProfile(std::string_view section, std::string_view entry) const;
};

}  // namespace korvane
