// Host names and addresses from the settings and from peers: the address parser that every
// link and server goes through before it would ask the resolver, and the settings store's
// test of a machine name.
//  - an address is given for the local names ("", "localhost" in any case) as the loopback,
//    for four dotted numbers of 0-255 as exactly those, and its text parses back to the same;
//    nothing else with a NUL byte is ever taken;
//  - a machine name reaches the store only when it names this machine (with or without a
//    leading "\\", its domain or the case), "." or the local names.
//
// Input: byte 0 picks the check, four bytes of an address, then the text.

#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/net/SocketAddress.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/NoCase.h"
#include "testkit/fixtures/FuzzCheck.h"

using namespace korvane::platform;

namespace {

std::string ThisHost() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvane::fuzz::InputReader input(data, size);
    const std::uint8_t pick = input.byte();
    const std::uint32_t parts = input.u32();
    const auto rest = input.rest();
    const std::string text(rest.begin(), rest.end());
    const std::uint16_t port = static_cast<std::uint16_t>(parts);

    if (pick % 2 == 0) {
        std::string dotted;
        for (int shift = 24; shift >= 0; shift -= 8) dotted += (dotted.empty() ? "" : ".") + std::to_string((parts >> shift) & 0xFF);
        const auto built = SocketAddress::parse(dotted, port);
        FUZZ_CHECK(built && built->address() == parts && built->port() == port, "%s not taken as itself", dotted.c_str());

        const auto parsed = SocketAddress::parse(text, port);
        const bool local = text.empty() || equalsNoCase(text, "localhost");
        if (local) FUZZ_CHECK(parsed && parsed->address() == 0x7F000001u, "a local name not the loopback");
        if (text.find('\0') != std::string::npos) FUZZ_CHECK(!parsed, "an address with a NUL byte taken");
        if (parsed) {
            FUZZ_CHECK(parsed->port() == port, "the port moved");
            const auto again = SocketAddress::parse(parsed->addressText(), port);
            FUZZ_CHECK(again && again->address() == parsed->address(), "%s does not read back", parsed->addressText().c_str());
            if (!local) {
                std::size_t dots = 0;
                for (const char c : text) {
                    FUZZ_CHECK(c == '.' || (c >= '0' && c <= '9'), "an address from %s", text.c_str());
                    dots += c == '.';
                }
                FUZZ_CHECK(dots == 3, "an address of %zu dots", dots);
            }
        }
        return 0;
    }
    const std::string host = ThisHost();
    std::string_view name = text;
    if (name.starts_with("\\\\")) name.remove_prefix(2);
    const bool ours = name.empty() || name == "." || equalsNoCase(name, "localhost") ||
                      (!host.empty() && (equalsNoCase(name, host) || equalsNoCase(name, host.substr(0, host.find('.')))));
    FUZZ_CHECK((RegistryStore::connect(text) == RegistryStatus::Ok) == ours, "%s %s", text.c_str(),
               ours ? "refused" : "reached as this machine");
    if (!host.empty()) FUZZ_CHECK(RegistryStore::connect("\\\\" + host) == RegistryStatus::Ok, "this machine refused");
    return 0;
}
