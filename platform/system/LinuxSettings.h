#pragma once
// The machine settings that exist only because the suite runs on Linux (the power command,
// the multicast interface). They sit under one HKLM key beside the suite's own settings.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

class LinuxSettings {
public:
    static constexpr std::string_view kKey = "Software\\ZETVELK\\Korvane\\Linux";

    // The text of a value under kKey; nullopt when the key or value is missing, not text, or
    // empty.
    static std::optional<std::string> read(std::string_view valueName);
};

}  // namespace korvane::platform
