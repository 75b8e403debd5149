#pragma once
// The remote keys link's words: the token each console key event becomes, and the frame payload
// that carries a token to the client computer (its 8-bit characters and a 0 byte).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Which table a key code is looked up in: Windows virtual-key codes (press and release) or
// keyboard scan codes (set 1) of letters (press only).
enum class RemoteKeyTable { VirtualKey, Letter };

// The client's kind ("RKLayout"): it decides the token of the keypad's "=" key.
inline constexpr int kRemoteKeysLayoutPc = 1;
inline constexpr int kRemoteKeysLayoutMac = 2;

// The token of a key event; nullopt when the table has none for it (nothing is sent). The "="
// key (187) gives an empty token for a layout that is neither PC nor Mac: a frame of one 0 byte.
std::optional<std::string> RemoteKeyToken(std::uint8_t code, bool down, RemoteKeyTable table, int layout);

// The payload of one frame on the link: the token's bytes and a terminating 0.
std::vector<std::uint8_t> RemoteKeyMessage(std::string_view token);

}  // namespace korvane
