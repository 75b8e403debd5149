#include "common/ProcessNames.h"

#include <algorithm>

namespace korvane {

namespace {

char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return foldCase(x) == foldCase(y); });
}

std::string_view withoutExe(std::string_view name) {
    constexpr std::string_view kExe = ".exe";
    if (name.size() >= kExe.size() && equalIgnoringCase(name.substr(name.size() - kExe.size()), kExe))
        name.remove_suffix(kExe.size());
    return name;
}

}  // namespace

bool IsSameProcessName(std::string_view a, std::string_view b) {
    a = withoutExe(a);
    b = withoutExe(b);
    return !a.empty() && equalIgnoringCase(a, b);
}

std::optional<SuiteProcess> FindSuiteProcess(std::string_view name) {
    for (std::size_t i = 0; i < SuiteProcessList.size(); ++i)
        if (IsSameProcessName(SuiteProcessList[i], name)) return static_cast<SuiteProcess>(i);
    return std::nullopt;
}

}  // namespace korvane
