#include "platform/net/PeerAllowList.h"

#include <algorithm>
#include <cerrno>

#include "platform/system/EventLog.h"
#include "platform/system/LinuxSettings.h"

namespace korvane::platform {

PeerAllowList::Parsed PeerAllowList::parse(std::string_view text) {
    Parsed parsed;
    constexpr std::string_view kSeparators = ",; \t\r\n";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
        const std::string_view entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        // parse() also takes "LocalHost" and ""; an allow-list names computers by address only.
        const std::optional<SocketAddress> address =
            entry.find_first_not_of("0123456789.") == std::string_view::npos ? SocketAddress::parse(entry, 0)
                                                                            : std::nullopt;
        if (address) parsed.addresses.insert(address->address());
        else parsed.rejected.emplace_back(entry);
    }
    return parsed;
}

PeerAllowList PeerAllowList::thisComputerAndConfigured() {
    Parsed parsed = parse(LinuxSettings::read(kSettingValue).value_or(std::string()));
    for (const std::string& entry : parsed.rejected) {
        EventLog(program_invocation_short_name)
            .warning("The setting \"" + std::string(kSettingValue) + "\" holds \"" + entry +
                     "\", which is no IPv4 address: it lets no computer in");
    }
    parsed.addresses.insert(SocketAddress::loopback(0).address());
    return PeerAllowList(std::move(parsed.addresses));
}

std::string PeerAllowList::describe() const {
    std::string text;
    for (const std::uint32_t address : m_addresses) {
        if (!text.empty()) text += ", ";
        text += SocketAddress(address, 0).addressText();
    }
    return text.empty() ? "nobody" : text;
}

}  // namespace korvane::platform
