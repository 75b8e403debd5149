/*
 * Checks how registry values are encoded and decoded, and how key names and paths are normalised.
 * The first test drives the whole store: it writes a table of values through the process-wide
 * instance, flushes, and reads them back through a second store opened on the same file. The other
 * tests call the value builders, the typed readers and the path helpers directly and need no
 * store. Most cases sit in tables, and a failing row prints its own label.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/RegistryPath.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryValue.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
using Bytes = std::vector<std::uint8_t>;

TEST(RegistryStoreValueTest, EveryTypeRoundTripsThroughTheStore) {
    korvane::testkit::ScopedSuite suite;
    const auto key = RegistryStore::instance().createKey(Hive::CurrentUser, "Software\\ZETVELK\\Korvane").key;
    ASSERT_TRUE(key);
    // Zeros at both ends and a 0xFF that is not valid UTF-8: code that handled binary data as text
    // would cut or change these bytes.
    const Bytes someBytes{0x00, 0xFF, 0x41, 0x00};
    const std::vector<std::string> texts{"DeskEngine", "Grüße", "a b"};
    // The numbers have their top bit set, so a signed conversion on the way would show. OddType
    // uses a type number that has no builder; the store must hand back type and bytes as they
    // were. The empty name addresses the key's default value.
    const struct {
        const char* name;
        RegistryValue value;
    } cases[] = {
        {"String", RegistryValue::string("Zet Velk \xC3\x9F")},
        {"EmptyString", RegistryValue::string("")},
        {"Expand", RegistryValue::string("%KORVANE%\\bin", ValueType::ExpandString)},
        {"Binary", RegistryValue::binary(someBytes)},
        {"EmptyBinary", RegistryValue::binary({})},
        {"Dword", RegistryValue::dword(0xFFFFFFFFu)},
        {"Qword", RegistryValue::qword(0x8000000000000001ull)},
        {"Multi", RegistryValue::multiString(texts)},
        {"OddType", RegistryValue{static_cast<ValueType>(5), {1, 2, 3, 4}}},
        {"", RegistryValue::string("the unnamed default value")},
    };
    for (const auto& c : cases) ASSERT_EQ(key->setValue(c.name, c.value), RegistryStatus::Ok) << c.name;
    // Read through a fresh store on the same file, so nothing comes from memory.
    RegistryStore::instance().flush();
    // The second store knows only what the file holds, which is why the flush has to come first.
    RegistryStore other(RegistryStore::instance().file(), suite.root() / "run");
    const auto again = other.openKey(Hive::CurrentUser, "Software\\ZETVELK\\Korvane");
    ASSERT_TRUE(again);
    for (const auto& c : cases) {
        const auto read = again->value(c.name);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(*read, c.value) << c.name;
    }
    // The loop compared stored forms; these lines check that the typed readers decode what came
    // back. The Expand text keeps its %KORVANE% as written, since reading does not expand it.
    EXPECT_EQ(again->value("String")->asString(), "Zet Velk \xC3\x9F");
    EXPECT_EQ(again->value("Expand")->asString(), "%KORVANE%\\bin");
    EXPECT_EQ(again->value("EmptyString")->asString(), "");
    EXPECT_EQ(again->value("Dword")->asDword(), 0xFFFFFFFFu);
    EXPECT_EQ(again->value("Qword")->asQword(), 0x8000000000000001ull);
    EXPECT_EQ(again->value("Multi")->asMultiString(), texts);
    EXPECT_EQ(again->value("Binary")->data, someBytes);
}

TEST(RegistryStoreValueTest, BuildersLayOutTheStoredBytes) {
    // In a multi-string each text is followed by a zero and one more zero closes the list, so
    // {"a", "bc"} becomes a 0 b c 0 0 and an empty list is the closing zero alone.
    const struct {
        const char* what;
        RegistryValue value;
        ValueType type;
        Bytes bytes;
    } cases[] = {
        {"dword is little-endian", RegistryValue::dword(0x12345678u), ValueType::Dword, {0x78, 0x56, 0x34, 0x12}},
        {"qword is little-endian", RegistryValue::qword(0x0102030405060708ull), ValueType::Qword,
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"string has no terminator", RegistryValue::string("abc"), ValueType::String, {'a', 'b', 'c'}},
        {"multi-string ends in two zeros", RegistryValue::multiString({"a", "bc"}), ValueType::MultiString,
         {'a', 0, 'b', 'c', 0, 0}},
        {"empty multi-string is one zero", RegistryValue::multiString({}), ValueType::MultiString, {0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.type, c.type) << c.what;
        EXPECT_EQ(c.value.data, c.bytes) << c.what;
    }
    // The store's file keeps the type as a number, so a renumbered enumerator would make existing
    // files read back as another type.
    EXPECT_EQ(static_cast<int>(ValueType::String), 1);
    EXPECT_EQ(static_cast<int>(ValueType::ExpandString), 2);
    EXPECT_EQ(static_cast<int>(ValueType::Binary), 3);
    EXPECT_EQ(static_cast<int>(ValueType::Dword), 4);
    EXPECT_EQ(static_cast<int>(ValueType::MultiString), 7);
    EXPECT_EQ(static_cast<int>(ValueType::Qword), 11);
}

TEST(RegistryStoreValueTest, ReadersTakeOnlyTheirTypeAndSize) {
    // Type and length must both fit. binary4 has a dword's length but the wrong type, the next two
    // have the right type but 3 and 5 bytes, and dword8 has a qword's length under the Dword type.
    const RegistryValue binary4{ValueType::Binary, {1, 0, 0, 0}};
    const RegistryValue shortDword{ValueType::Dword, {1, 0, 0}};
    const RegistryValue longDword{ValueType::Dword, {1, 0, 0, 0, 0}};
    const RegistryValue dword8{ValueType::Dword, {1, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_FALSE(binary4.asDword());
    EXPECT_FALSE(shortDword.asDword());
    EXPECT_FALSE(longDword.asDword());
    EXPECT_FALSE(dword8.asQword());
    EXPECT_FALSE(RegistryValue::dword(7).asString());
    EXPECT_FALSE(RegistryValue::string("x").asMultiString());
    EXPECT_FALSE(RegistryValue::multiString({"x"}).asString());

    // Empty data is an empty string, not a failed read.
    const struct {
        const char* what;
        Bytes stored;
        std::optional<std::string> text;
    } strings[] = {
        {"written with a terminator", {'a', 'b', 'c', 0}, "abc"},
        {"stops at the first zero", {'a', 0, 'b'}, "a"},
        {"empty", {}, ""},
    };
    for (const auto& c : strings) {
        EXPECT_EQ((RegistryValue{ValueType::String, c.stored}.asString()), c.text) << c.what;
    }
    // In the first row "a" ends at the first zero and the text after it is empty, which closes the
    // list, so the "b" behind it is not reached.
    const struct {
        const char* what;
        Bytes stored;
        std::vector<std::string> texts;
    } multis[] = {
        {"stops at the first empty text", {'a', 0, 0, 'b', 0, 0}, {"a"}},
        {"last text without a zero", {'a', 0, 'b', 'c'}, {"a", "bc"}},
        {"no data", {}, {}},
    };
    for (const auto& c : multis) {
        EXPECT_EQ((RegistryValue{ValueType::MultiString, c.stored}.asMultiString()), c.texts) << c.what;
    }
    // An empty text would read back as the end of the list, turning {"a", "", "b"} into {"a"}, so
    // the builder throws instead.
    EXPECT_THROW(RegistryValue::multiString({"a", "", "b"}), std::invalid_argument);
}

TEST(RegistryStoreValueTest, NamesFoldAsciiAndLatinLetters) {
    // Folding works on UTF-8: ä is C3 A4 and becomes C3 84. The sign ÷ (C3 B7) lies among the
    // small letters and must be left alone. Backslashes pass through, so a whole path can be
    // folded at once.
    const struct {
        const char* name;
        const char* folded;
    } cases[] = {
        {"Software\\ZetVelk", "SOFTWARE\\ZETVELK"},
        {"\xC3\xA4rger \xC3\xBE", "\xC3\x84RGER \xC3\x9E"},  // ä -> Ä, þ -> Þ
        {"\xC3\xB7\xC3\x9F\xC3\xBF", "\xC3\xB7\xC3\x9F\xC3\xBF"},  // ÷, ß and ÿ have no capital here
        {"_x[1]", "_X[1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(RegistryPath::fold(c.name), c.folded) << c.name;
}

TEST(RegistryStoreValueTest, PathsDropEmptyComponentsAndRefuseBadNames) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(RegistryPath::split("SOFTWARE\\Zet\\Screen location\\"), (Parts{"SOFTWARE", "Zet", "Screen location"}));
    EXPECT_EQ(RegistryPath::split("\\a\\\\b"), (Parts{"a", "b"}));
    EXPECT_EQ(RegistryPath::split(""), Parts{});
    // Only the backslash separates; a forward slash is part of the name.
    EXPECT_EQ(RegistryPath::split("a/b"), Parts{"a/b"});
    // The limit holds for each component, not the path: 255 bytes pass, and 256 fail the whole
    // split even behind a good "a".
    EXPECT_TRUE(RegistryPath::split(std::string(255, 'k')));
    EXPECT_FALSE(RegistryPath::split("a\\" + std::string(256, 'k')));
    // The explicit length 3 keeps the zero byte in the string; without it the constructor would
    // stop after "a".
    EXPECT_FALSE(RegistryPath::split(std::string("a\0b", 3)));
}
