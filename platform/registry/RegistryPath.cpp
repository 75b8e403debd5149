/*
 * Turns backslash paths into components and back, and folds names so that spellings differing only
 * in case yield one lookup string.
 */
#include "platform/registry/RegistryPath.h"

namespace korvane::platform {

std::optional<std::vector<std::string>> RegistryPath::split(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // The bound includes path.size(), so "A\" takes a last pass at start 2, whose empty part is
    // dropped; ending at the path's end sets start to size + 1 and stops the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty()) {
            if (part.size() > kMaxKeyNameLength || part.find('\0') != std::string_view::npos) {
                return std::nullopt;
            }
            components.emplace_back(part);
        }
        start = end + 1;
    }
    return components;
}

std::string RegistryPath::fold(std::string_view name) {
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // Plain char may be signed, and 0xC3 would then never match.
        const auto c = static_cast<unsigned char>(folded[i]);
        if (c >= 'a' && c <= 'z') {
            folded[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            // UTF-8 of U+00E0..U+00FE: the Latin-1 small letters, but the division sign
            // U+00F7, have their capitals 0x20 below.
            const auto next = static_cast<unsigned char>(folded[i + 1]);
            // For example, C3 A9 becomes C3 89; the length never changes.
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
                folded[i + 1] = static_cast<char>(next - 0x20);
            }
            ++i;
        }
    }
    return folded;
}

std::string RegistryPath::foldedPath(const std::vector<std::string>& components) {
    // Folding leaves backslashes alone, so this equals joining folded components, as createKey
    // does step by step.
    return fold(join(components));
}

std::string RegistryPath::join(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& component : components) {
        // Relies on components being non-empty, as split returns them.
        if (!path.empty()) path.push_back('\\');
        path += component;
    }
    return path;
}

bool RegistryPath::isValidValueName(std::string_view name) {
    // The limit counts bytes, and an empty name passes.
    return name.size() <= kMaxValueNameLength && name.find('\0') == std::string_view::npos;
}

}  // namespace korvane::platform
