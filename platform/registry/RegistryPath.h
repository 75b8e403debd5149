#pragma once
// Key paths and names of the registry store. Names compare without regard to case, as the
// programs spell one key several ways ("SOFTWARE\..." and "Software\..."), yet each keeps the
// spelling it was created with.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

class RegistryPath {
public:
    // The longest key name component and value name the store accepts.
    static constexpr std::size_t kMaxKeyNameLength = 255;
    static constexpr std::size_t kMaxValueNameLength = 16383;

    // The components of a backslash path; empty components (a leading, trailing or doubled
    // backslash) are dropped, so "" and "\" name the hive root. nullopt when a component is
    // longer than kMaxKeyNameLength or holds a zero byte.
    static std::optional<std::vector<std::string>> split(std::string_view path);

    // The form names are compared in: ASCII and Latin-1 letters in upper case, everything
    // else as it is. Upper case gives the order in which the original system lists keys.
    static std::string fold(std::string_view name);

    // fold() of each component joined with backslashes: the identity of a key within a hive.
    static std::string foldedPath(const std::vector<std::string>& components);

    // Components joined with backslashes as spelled.
    static std::string join(const std::vector<std::string>& components);

    static bool isValidValueName(std::string_view name);
};

}  // namespace korvane::platform
