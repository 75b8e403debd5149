// The remote keys link's tokens: each key event of the console keypad becomes the token the client
// types, and only the events the tables name send anything.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/remotekeys/RemoteKeyTokens.h"

namespace korvane {
namespace {

// An empty optional expects no token at all, while an optional holding std::string() expects a
// token that is empty; the two compare unequal, so a case cannot confuse them.
struct TokenCase {
    std::uint8_t code;
    bool down;
    RemoteKeyTable table;
    int layout;
    std::optional<std::string> token;
};

class RemoteKeyTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(RemoteKeyTokenTest, AKeyEventGivesItsTableToken) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(RemoteKeyToken(c.code, c.down, c.table, c.layout), c.token);
}

// Constants at namespace scope, so the captureless lambda that names the cases can read VK too.
constexpr auto VK = RemoteKeyTable::VirtualKey;
constexpr auto Letter = RemoteKeyTable::Letter;

// The cases pin what each input changes. Code 16 is LShift in one table and "q" in the other; its
// release gives "LShift-up" in the first, whereas a release of 96 gives nothing. Code 187 depends
// on the layout: 2 gives "Num-equals", 1 gives "Num-enter", 0 and 3 give the empty token.
INSTANTIATE_TEST_SUITE_P(
    Tables, RemoteKeyTokenTest,
    ::testing::Values(
        TokenCase{96, true, VK, 2, "Num-0"}, TokenCase{96, false, VK, 2, std::nullopt},
        TokenCase{105, true, VK, 2, "Num-9"}, TokenCase{8, true, VK, 2, "Backspace"},
        TokenCase{111, true, VK, 2, "Num-divide"}, TokenCase{16, true, VK, 2, "LShift-down"},
        TokenCase{16, false, VK, 2, "LShift-up"}, TokenCase{91, false, VK, 2, "LWin-up"},
        TokenCase{37, false, VK, 2, std::nullopt},  // arrows send on the press only
        TokenCase{187, true, VK, 2, "Num-equals"}, TokenCase{187, true, VK, 1, "Num-enter"},
        TokenCase{187, true, VK, 0, std::string()}, TokenCase{187, true, VK, 3, std::string()},
        TokenCase{107, true, VK, 2, std::nullopt},  // not in the table
        TokenCase{30, true, Letter, 2, "a"}, TokenCase{30, false, Letter, 2, std::nullopt},
        TokenCase{16, true, Letter, 2, "q"}, TokenCase{50, true, Letter, 2, "m"},
        TokenCase{57, true, Letter, 2, "Space"}, TokenCase{26, true, Letter, 2, std::nullopt},
        TokenCase{96, true, Letter, 2, std::nullopt}),
    [](const ::testing::TestParamInfo<TokenCase>& info) {
        const TokenCase& c = info.param;
        // GoogleTest needs unique names of letters, digits and underscores, so all four inputs go
        // in: {187, true, VK, 1} becomes "Key187DownLayout1". Repeating the same four inputs would
        // clash.
        return std::string(c.table == VK ? "Key" : "Letter") + std::to_string(c.code) + (c.down ? "Down" : "Up") +
               "Layout" + std::to_string(c.layout);
    });

TEST(RemoteKeyMessageTest, ATokenTravelsWithItsZeroByte) {
    EXPECT_EQ(RemoteKeyMessage("Num-0"), (std::vector<std::uint8_t>{'N', 'u', 'm', '-', '0', 0}));
    // An empty token still makes a message of one byte, the terminator.
    EXPECT_EQ(RemoteKeyMessage(""), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(RemoteKeyMessage("ping").size(), 5u);
}

}  // namespace
}  // namespace korvane
