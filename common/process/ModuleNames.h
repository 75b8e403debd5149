#pragma once
// The running program's own names: its full path, its title (the file name without
// extension) and the title written with capitals at the start of each word.

#include <string>
#include <string_view>

namespace korvane {

// The full path of the running program as it is stored on disk.
std::string GetModulePathExactCase();
// The program's file name without folder and extension.
std::string GetModuleTitle();
// The title in lower case, then upper case at its start and after every character that is no
// letter or digit ("MIX-ENGINE" gives "Mix-Engine").
std::string CapitaliseTitle(std::string_view title);
std::string GetModuleTitleCapitalised();

}  // namespace korvane
