/*
 * Derives the program's names from the /proc/self/exe link, so they follow the file being run and
 * not the name it was called by.
 */
#include "common/process/ModuleNames.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace korvane {

namespace {

std::filesystem::path ModulePath() {
    std::error_code error;
    // With an error_code nothing is thrown: an unreadable link gives an empty path, and empty
    // names.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace

std::string GetModulePathExactCase() { return ModulePath().string(); }

std::string GetModuleTitle() { return ModulePath().stem().string(); }

std::string CapitaliseTitle(std::string_view title) {
    std::string out(title);
    bool startOfWord = true;
    for (char& c : out) {
        // toupper and tolower are undefined for negative char values.
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(startOfWord ? std::toupper(byte) : std::tolower(byte));
        startOfWord = !std::isalnum(byte);
    }
    return out;
}

std::string GetModuleTitleCapitalised() { return CapitaliseTitle(GetModuleTitle()); }

}  // namespace korvane
