// korvane-setting: writes one setting into the suite of KORVANE_ROOT, as an operator's settings
// page would, for scripts that start the suite with settings of their own (scripts/ardour-check).
//
//   korvane-setting machine|user <key> <value name> dword <number>|text <text>
//
// machine is the suite's machine settings (HKLM), user the suite user's (HKCU); the key is a
// path such as "Software\ZETVELK\Korvane". Prints nothing; exit code 0 when written, 1 when the
// store refused, 2 for a wrong command line.
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/process/CommandLine.h"

namespace {

bool ParseNumber(const std::string& text, std::uint32_t& number) {
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(
        argc, argv,
        "usage: korvane-setting machine|user <key> <value name> dword <number>|text <text>\n"
        "Writes one setting into the suite of $KORVANE_ROOT: machine is HKLM, user HKCU; a number is\n"
        "decimal or 0x hexadecimal, 0 to 4294967295.\n");
    if (line.helpAsked()) return line.help();
    const auto& a = line.arguments();
    if (a.empty() || (a[0] != "machine" && a[0] != "user")) return line.refuseArgument(a.empty() ? "" : a[0]);
    if (a.size() != 5) return line.refuse("takes a hive, a key, a value name, a type and a value");
    if (a[3] != "dword" && a[3] != "text") return line.refuseArgument(a[3]);
    std::uint32_t number = 0;
    if (a[3] == "dword" && !ParseNumber(a[4], number)) return line.refuse("not a number from 0 to 4294967295: " + a[4]);
    try {
        bool written = false;
        if (a[0] == "machine") {
            const korvane::CLocalMachineRegistryObject machine;
            written = a[3] == "dword" ? machine.WriteDword(a[1], a[2], number) : machine.WriteString(a[1], a[2], a[4]);
        } else {
            const korvane::CCurrentUserRegistryObject user;
            written = a[3] == "dword" ? user.WriteDword(a[1], a[2], number) : user.WriteString(a[1], a[2], a[4]);
        }
        if (!written) std::cerr << "korvane-setting: the settings store refused " << a[1] << "\\" << a[2] << '\n';
        return written ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "korvane-setting: " << error.what() << '\n';
        return 1;
    }
}
