/*
 * Turns key events into tokens by searching small fixed tables, and tokens into zero-terminated
 * payloads. The table kind and the key's direction choose the table; the equals key is decided by
 * the layout instead. Callers must tell nullopt, meaning no token, from an empty string, which
 * still makes a payload.
 */
#include "launcher/remotekeys/RemoteKeyTokens.h"

#include <array>
#include <utility>

namespace korvane {

namespace {

using Entry = std::pair<std::uint8_t, const char*>;

// The two null entries fill the array up to 27 and never match.
constexpr std::array<Entry, 27> kVirtualKeyDown{{
    {8, "Backspace"},    {9, "Tab"},          {13, "Enter"},       {16, "LShift-down"}, {17, "LCtrl-down"},
    {18, "LAlt-down"},   {37, "Left"},        {38, "Up"},          {39, "Right"},       {40, "Down"},
    {43, "Num-enter"},   {91, "LWin-down"},   {96, "Num-0"},       {97, "Num-1"},       {98, "Num-2"},
    {99, "Num-3"},       {100, "Num-4"},      {101, "Num-5"},      {102, "Num-6"},      {103, "Num-7"},
    {104, "Num-8"},      {105, "Num-9"},      {106, "Num-multiply"}, {110, "Num-dot"},  {111, "Num-divide"},
    {0, nullptr},        {0, nullptr},
}};

constexpr std::array<Entry, 4> kVirtualKeyUp{{{16, "LShift-up"}, {17, "LCtrl-up"}, {18, "LAlt-up"}, {91, "LWin-up"}}};

// The same number can mean another key here: 17 is "w" as a scan code but left Ctrl as a virtual
// key, so the tables must stay apart.
constexpr std::array<Entry, 27> kLetters{{
    {16, "q"}, {17, "w"}, {18, "e"}, {19, "r"}, {20, "t"}, {21, "y"}, {22, "u"}, {23, "i"}, {24, "o"},
    {25, "p"}, {30, "a"}, {31, "s"}, {32, "d"}, {33, "f"}, {34, "g"}, {35, "h"}, {36, "j"}, {37, "k"},
    {38, "l"}, {44, "z"}, {45, "x"}, {46, "c"}, {47, "v"}, {48, "b"}, {49, "n"}, {50, "m"}, {57, "Space"},
}};

constexpr std::uint8_t kEqualsKey = 187;

template <std::size_t N>
std::optional<std::string> Find(const std::array<Entry, N>& table, std::uint8_t code) {
    // The null check comes first because code 0 equals the filler entries' key, and a std::string
    // must not be built from a null pointer.
    for (const auto& [key, token] : table)
        if (token != nullptr && key == code) return std::string(token);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> RemoteKeyToken(std::uint8_t code, bool down, RemoteKeyTable table, int layout) {
    if (table == RemoteKeyTable::Letter) return down ? Find(kLetters, code) : std::nullopt;
    // Releases are settled before the equals key, so releasing 187 gives no token in any layout.
    if (!down) return Find(kVirtualKeyUp, code);
    if (code == kEqualsKey) {
        if (layout == kRemoteKeysLayoutMac) return std::string("Num-equals");
        if (layout == kRemoteKeysLayoutPc) return std::string("Num-enter");
        return std::string();
    }
    return Find(kVirtualKeyDown, code);
}

std::vector<std::uint8_t> RemoteKeyMessage(std::string_view token) {
    std::vector<std::uint8_t> bytes(token.begin(), token.end());
    bytes.push_back(0);
    return bytes;
}

}  // namespace korvane
