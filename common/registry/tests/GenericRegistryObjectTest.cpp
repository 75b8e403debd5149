/*
 * Checks what the registry objects read, write, list and delete against the values held in the
 * settings store. Most tests either put raw values into the store and read them through an object,
 * or write through an object and look at the stored bytes, so a mistake shared by a reader and its
 * writer still shows. A reader's result and the value it hands back are checked apart, because a
 * reader can return true and still hand back the default. The last tests work on a store that
 * cannot be opened, and on one that a child process may read but not write.
 */
#include "common/registry/GenericRegistryObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/RegCU.h"
#include "common/registry/RegLM.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/NoFileOverride.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using platform::ValueType;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Korvane";
// No test may create this key: the readers' defaults are checked against its absence.
constexpr const char* kMissingKey = "Software\\ZETVELK\\Nowhere";

// Pairs a type with bytes that need not suit it, such as a dword of two bytes. The length comes
// from the view, so a zero inside the text is kept only where the view is built with an explicit
// length.
RegistryValue Raw(ValueType type, std::string_view bytes) {
    return {type, Bytes(bytes.begin(), bytes.end())};
}

// Tests on this fixture compare whole listings, such as First and Second and nothing else, so they
// count on a store that holds no values from another test.
class GenericRegistryObjectTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    CCurrentUserRegistryObject reg;

    // Values are laid down through the store itself, so the readers are checked against bytes
    // that do not come from the writers.
    void Store(std::string_view name, const RegistryValue& value, Hive hive = Hive::CurrentUser) {
        // A failed ASSERT here leaves only this helper. The failure is recorded, but the calling
        // test carries on without the value.
        const auto key = RegistryStore::instance().createKey(hive, kKey).key;
        ASSERT_TRUE(key);
        ASSERT_EQ(key->setValue(name, value), platform::RegistryStatus::Ok);
    }
    // A missing key and a missing value both give nullopt, so a caller cannot tell them apart.
    std::optional<RegistryValue> Stored(std::string_view name, Hive hive = Hive::CurrentUser) {
        const auto key = RegistryStore::instance().openKey(hive, kKey);
        return key ? key->value(name) : std::nullopt;
    }
};

}  // namespace

TEST_F(GenericRegistryObjectTest, NumberReadersTakeDwordsAndDecimalTextAndKeepTheDefaultOtherwise) {
    // Text is read as a decimal number after leading blanks and an optional sign, up to the first
    // character that is not a digit: " \t-17 5" gives -17. Text without digits gives 0, not the
    // default, and a number beyond 32 bits is held at INT_MAX or INT_MIN.
    const struct {
        const char* what;
        std::optional<RegistryValue> stored;  // nullopt: the value is missing
        int expected;
        // True does not mean that a number was found. Four binary bytes or expandable text return
        // true with the default of 77, while a missing value or an empty binary returns false.
        bool result;
    } cases[] = {
        {"missing value", std::nullopt, 77, false},
        {"dword", RegistryValue::dword(5), 5, true},
        {"dword of all ones", RegistryValue::dword(0xFFFFFFFFu), -1, true},
        {"digits then letters", Raw(ValueType::String, "42abc"), 42, true},
        {"empty text", Raw(ValueType::String, ""), 0, true},
        {"letters only", Raw(ValueType::String, "abc"), 0, true},
        {"blanks and a sign", Raw(ValueType::String, " \t-17 5"), -17, true},
        {"plus sign", Raw(ValueType::String, "+8"), 8, true},
        {"text with its terminator", Raw(ValueType::String, std::string_view("24\0" "9", 4)), 24, true},
        {"too large for 32 bits", Raw(ValueType::String, "99999999999"), INT_MAX, true},
        {"too small for 32 bits", Raw(ValueType::String, "-99999999999"), INT_MIN, true},
        {"binary of four bytes", RegistryValue::binary(Bytes{1, 2, 3, 4}), 77, true},
        {"empty binary", RegistryValue::binary(Bytes{}), 77, false},
        {"dword of two bytes", Raw(ValueType::Dword, "\x05\x00"), 77, true},
        {"expandable text", Raw(ValueType::ExpandString, "12"), 77, true},
        {"multi-string", RegistryValue::multiString({"3"}), 77, true},
    };
    for (const auto& c : cases) {
        // Each case has its own value name, so nothing stored for one case can be read by the
        // next, and the missing value is really missing.
        const std::string name = std::string("V ") + c.what;
        if (c.stored) Store(name, *c.stored);
        int out = 0;
        EXPECT_EQ(reg.ReadInt(kKey, name, out, 77), c.result) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        std::int32_t asLong = 0;
        EXPECT_EQ(reg.ReadLong(kKey, name, asLong, 77), c.result) << c.what;
        EXPECT_EQ(asLong, c.expected) << c.what;
        std::uint32_t asDword = 0;
        EXPECT_EQ(reg.ReadDword(kKey, name, asDword, 77), c.result) << c.what;
        // The dword reader gives the same 32 bits as the signed readers: -1 is compared as
        // 0xFFFFFFFF. Text that is too large therefore stops at INT_MAX here too, not at the
        // largest unsigned number.
        EXPECT_EQ(asDword, static_cast<std::uint32_t>(c.expected)) << c.what;
    }
}

TEST_F(GenericRegistryObjectTest, EveryReaderKeepsItsDefaultWhenTheKeyIsMissing) {
    // The variables in this test start with something other than the expected default, so a reader
    // that leaves its output untouched fails the check.
    int number = 0;
    EXPECT_FALSE(reg.ReadInt(kMissingKey, "V", number, 9));
    EXPECT_EQ(number, 9);
    std::uint8_t byte = 0;
    EXPECT_FALSE(reg.ReadByte(kMissingKey, "V", byte, 0x12));
    EXPECT_EQ(byte, 0x12);
    bool flag = false;
    EXPECT_FALSE(reg.ReadBool(kMissingKey, "V", flag, true));
    EXPECT_TRUE(flag);
    std::uint8_t flagByte = 0;
    EXPECT_FALSE(reg.ReadFlag(kMissingKey, "V", flagByte, 7));
    EXPECT_EQ(flagByte, 7);
    std::string text = "old";
    EXPECT_FALSE(reg.ReadString(kMissingKey, "V", text, "dflt"));
    EXPECT_EQ(text, "dflt");
    // This reader takes no default. It must empty the caller's buffer when the key is missing, or
    // old bytes would pass for stored ones; the multi-string reader below does the same with its
    // list.
    Bytes bytes{1};
    EXPECT_FALSE(reg.ReadBinary(kMissingKey, "V", bytes));
    EXPECT_TRUE(bytes.empty());
    double real = 0;
    EXPECT_FALSE(reg.ReadDouble(kMissingKey, "V", real, 2.5));
    EXPECT_EQ(real, 2.5);
    Names texts{"x"};
    EXPECT_FALSE(reg.ReadMultiString(kMissingKey, "V", texts));
    EXPECT_TRUE(texts.empty());
    Rect rect;
    EXPECT_FALSE(reg.ReadRect(kMissingKey, "Rect", rect, {1, 2, 3, 4}));
    EXPECT_EQ(rect, (Rect{1, 2, 3, 4}));
    EXPECT_FALSE(reg.KeyExists(kMissingKey));
    EXPECT_FALSE(reg.ValueExists(kMissingKey, "V"));
}

TEST_F(GenericRegistryObjectTest, SmallNumberReadersTakeTheirShareOfTheNumber) {
    Store("Wide", RegistryValue::dword(0x1234));
    Store("Two", RegistryValue::dword(2));
    Store("Zero", RegistryValue::dword(0));
    Store("Blob", RegistryValue::binary(Bytes{1}));
    std::uint8_t byte = 0;
    EXPECT_TRUE(reg.ReadByte(kKey, "Wide", byte, 0));
    // Only the low byte is kept: 0x1234 gives 0x34.
    EXPECT_EQ(byte, 0x34);
    bool flag = false;
    EXPECT_TRUE(reg.ReadBool(kKey, "Two", flag, false));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(reg.ReadBool(kKey, "Zero", flag, true));
    EXPECT_FALSE(flag);
    std::uint8_t flagByte = 9;
    EXPECT_TRUE(reg.ReadFlag(kKey, "Two", flagByte, 0));
    // A stored number other than zero becomes 1, so the 2 does not come through. The default is
    // not reduced in this way: the missing value below hands back 5 as it was given.
    EXPECT_EQ(flagByte, 1);
    EXPECT_FALSE(reg.ReadFlag(kKey, "Missing", flagByte, 5));
    EXPECT_EQ(flagByte, 5);
    EXPECT_TRUE(reg.ReadBool(kKey, "Blob", flag, true));  // has data, of a type numbers do not take
    EXPECT_TRUE(flag);
}

TEST_F(GenericRegistryObjectTest, ReadStringTakesTextAndBinaryUpToTheFirstZero) {
    // Empty text is a real value and replaces the default, whereas an empty binary returns true
    // but leaves the default. A dword or expandable text returns false here, unlike in the number
    // readers, where a type that is not taken still returns true if it has data.
    const struct {
        const char* what;
        std::optional<RegistryValue> stored;
        std::string expected;
        bool result;
    } cases[] = {
        {"missing value", std::nullopt, "dflt", false},
        {"text", Raw(ValueType::String, "abc"), "abc", true},
        {"empty text", Raw(ValueType::String, ""), "", true},
        {"text with a zero inside", Raw(ValueType::String, std::string_view("ab\0cd", 5)), "ab", true},
        {"binary", Raw(ValueType::Binary, std::string_view("hi\0x", 4)), "hi", true},
        {"empty binary", RegistryValue::binary(Bytes{}), "dflt", true},
        {"dword", RegistryValue::dword(65), "dflt", false},
        {"expandable text", Raw(ValueType::ExpandString, "%X%"), "dflt", false},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("S ") + c.what;
        if (c.stored) Store(name, *c.stored);
        // Neither the default nor an expected text, so a reader that does not set its output is
        // noticed.
        std::string out = "junk";
        EXPECT_EQ(reg.ReadString(kKey, name, out, "dflt"), c.result) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST_F(GenericRegistryObjectTest, BinaryReadersCopyTheStoredBytes) {
    Store("Six", RegistryValue::binary(Bytes{1, 2, 3, 4, 5, 6}));
    Store("Two", RegistryValue::binary(Bytes{7, 8}));
    Store("Text", Raw(ValueType::String, "AB"));
    Store("Number", RegistryValue::dword(0x01020304));

    // The size handed back is that of the stored value, not of the copy: Six fills the four bytes
    // of the buffer and still reports 6. A dword is refused and the buffer is all filler, yet its
    // size of 4 is reported.
    const struct {
        const char* name;
        bool result;
        Bytes buffer;
        std::size_t size;
    } cases[] = {
        {"Six", true, {1, 2, 3, 4}, 6},
        {"Two", true, {7, 8, 0xEE, 0xEE}, 2},
        {"Text", true, {'A', 'B', 0xEE, 0xEE}, 2},
        {"Number", false, {0xEE, 0xEE, 0xEE, 0xEE}, 4},
        {"Missing", false, {0xEE, 0xEE, 0xEE, 0xEE}, 0},
    };
    for (const auto& c : cases) {
        // Starts as zeros, so the 0xEE after a short value shows that the reader itself fills the
        // rest: Two gives 7, 8, 0xEE, 0xEE.
        Bytes buffer(4, 0);
        std::size_t size = 99;
        EXPECT_EQ(reg.ReadFixedBinary(kKey, c.name, buffer, size, 0xEE), c.result) << c.name;
        EXPECT_EQ(buffer, c.buffer) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }

    Bytes all;
    EXPECT_TRUE(reg.ReadBinary(kKey, "Number", all));  // any type
    // A dword is stored with its lowest byte first, so 0x01020304 reads as 4, 3, 2, 1.
    EXPECT_EQ(all, (Bytes{4, 3, 2, 1}));
    EXPECT_TRUE(reg.ReadBinary(kKey, "Missing", all));  // the key opened
    EXPECT_TRUE(all.empty());
}

TEST_F(GenericRegistryObjectTest, ReadMultiStringStopsAtTheFirstEmptyText) {
    Store("List", RegistryValue::multiString({"DeskEngine", "MixEngine"}));
    // The bytes are a, 0, 0, b, 0, 0. The second zero is an empty text, which ends the list, so b
    // is never reached.
    Store("Gap", Raw(ValueType::MultiString, std::string_view("a\0\0b\0\0", 6)));
    Store("Text", Raw(ValueType::String, "a"));
    Names out{"stale"};
    EXPECT_TRUE(reg.ReadMultiString(kKey, "List", out));
    EXPECT_EQ(out, (Names{"DeskEngine", "MixEngine"}));
    EXPECT_TRUE(reg.ReadMultiString(kKey, "Gap", out));
    EXPECT_EQ(out, (Names{"a"}));
    // A value of another type is no error to this reader: it returns true with an empty list, and
    // the "a" left from the read before must be gone.
    EXPECT_TRUE(reg.ReadMultiString(kKey, "Text", out));
    EXPECT_TRUE(out.empty());
}

TEST_F(GenericRegistryObjectTest, ReadRectStopsAtTheFirstMissingPart) {
    // Has no number in common with the stored parts, so each side of a result shows whether it
    // came from the store or from here.
    const Rect def{100, 100, 300, 300};
    Store("Win.X", RegistryValue::dword(10));
    Store("Win.Y", RegistryValue::dword(20));
    Store("Win.CX", RegistryValue::dword(30));
    Store("Win.CY", RegistryValue::dword(40));
    Store("NoWidth.X", RegistryValue::dword(10));
    Store("NoWidth.Y", RegistryValue::dword(20));
    // The height is stored although the width is not, to show that the reader stops at the gap:
    // the bottom stays at the default 300 instead of becoming 20 + 40 = 60.
    Store("NoWidth.CY", RegistryValue::dword(40));
    // ReadInt would take this text as 10, but a rectangle's part must be a number by type. The
    // reader stops at the first part, so the whole default is kept.
    Store("TextX.X", Raw(ValueType::String, "10"));
    Store("TextX.Y", RegistryValue::dword(20));
    Store("TextX.CX", RegistryValue::dword(30));
    Store("TextX.CY", RegistryValue::dword(40));
    // A negative position is stored as the same 32 bits and must come back signed: -50 plus the
    // width of 20 gives a right side of -30.
    Store("Left.X", RegistryValue::dword(static_cast<std::uint32_t>(-50)));
    Store("Left.Y", RegistryValue::dword(0));
    Store("Left.CX", RegistryValue::dword(20));
    Store("Left.CY", RegistryValue::dword(5));

    // X and Y are the left and top; CX and CY are a width and a height that are added to them. Win
    // gives 10 + 30 = 40 and 20 + 40 = 60. On false the parts read before the gap are kept, so a
    // caller can be left with a mix of stored and default sides.
    const struct {
        const char* stem;
        bool result;
        Rect expected;
    } cases[] = {
        {"Win", true, {10, 20, 40, 60}},
        {"NoWidth", false, {10, 20, 300, 300}},
        {"TextX", false, def},
        {"Left", true, {-50, 0, -30, 5}},
        {"Missing", false, def},
    };
    for (const auto& c : cases) {
        Rect out;
        EXPECT_EQ(reg.ReadRect(kKey, c.stem, out, def), c.result) << c.stem;
        EXPECT_EQ(out, c.expected) << c.stem;
    }
}

TEST_F(GenericRegistryObjectTest, WritesStoreTheirTypesAndBytes) {
    // Holds a zero in front, so a writer that treated the bytes as text would store nothing of it.
    const std::uint8_t blob[] = {0, 0xFF, 0x41};
    // Numbers and flags are all stored as dwords: -2 becomes 0xFFFFFFFE, true becomes 1, and a
    // byte keeps only its low eight bits, so 0x1234 becomes 0x34. Text is stored without a closing
    // zero. A double is stored as its eight raw bytes, lowest first, which for 1.0 ends in F0, 3F.
    const struct {
        const char* name;
        // The write is put off until the loop calls it. The lambdas hold references to the fixture
        // and to blob, which both outlive the loop.
        std::function<bool()> write;
        RegistryValue stored;
    } cases[] = {
        {"Text", [&] { return reg.WriteString(kKey, "Text", "abc"); }, Raw(ValueType::String, "abc")},
        {"Utf8", [&] { return reg.WriteString(kKey, "Utf8", "Gr\xC3\xBC\xC3\x9F"); },
         Raw(ValueType::String, "Gr\xC3\xBC\xC3\x9F")},
        {"Empty", [&] { return reg.WriteString(kKey, "Empty", ""); }, Raw(ValueType::String, "")},
        {"Dword", [&] { return reg.WriteDword(kKey, "Dword", 0xA1B2C3D4u); }, RegistryValue::dword(0xA1B2C3D4u)},
        {"Int", [&] { return reg.WriteInt(kKey, "Int", -2); }, RegistryValue::dword(0xFFFFFFFEu)},
        {"Long", [&] { return reg.WriteLong(kKey, "Long", 70000); }, RegistryValue::dword(70000)},
        {"Byte", [&] { return reg.WriteByte(kKey, "Byte", 0x1234); }, RegistryValue::dword(0x34)},
        {"BoolTrue", [&] { return reg.WriteBool(kKey, "BoolTrue", true); }, RegistryValue::dword(1)},
        {"BoolFalse", [&] { return reg.WriteBool(kKey, "BoolFalse", false); }, RegistryValue::dword(0)},
        {"Binary", [&] { return reg.WriteBinary(kKey, "Binary", blob); }, RegistryValue::binary(blob)},
        {"Double", [&] { return reg.WriteDouble(kKey, "Double", 1.0); },
         RegistryValue::binary(Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.write()) << c.name;
        EXPECT_EQ(Stored(c.name), c.stored) << c.name;
    }
}

TEST_F(GenericRegistryObjectTest, WhatIsWrittenReadsBack) {
    ASSERT_TRUE(reg.WriteString(kKey, "Text", "abc"));
    ASSERT_TRUE(reg.WriteString(kKey, "Empty", ""));
    ASSERT_TRUE(reg.WriteInt(kKey, "Int", -123456));
    // Above INT_MAX on purpose: a dword must come back unsigned and whole, without the limit that
    // applies to numbers read from text.
    ASSERT_TRUE(reg.WriteDword(kKey, "Dword", 4000000000u));
    ASSERT_TRUE(reg.WriteBool(kKey, "Bool", true));
    ASSERT_TRUE(reg.WriteByte(kKey, "Byte", 0xAB));
    ASSERT_TRUE(reg.WriteDouble(kKey, "Double", -1234.5678e-9));
    const std::uint8_t blob[] = {9, 0, 8};
    ASSERT_TRUE(reg.WriteBinary(kKey, "Binary", blob));
    // The negative left side makes the width larger than the right side: 310 - (-10) = 320 is
    // stored as CX and 220 - 20 = 200 as CY, which the end of this test checks.
    ASSERT_TRUE(reg.WriteRect(kKey, "Rect", {-10, 20, 310, 220}));

    std::string text;
    EXPECT_TRUE(reg.ReadString(kKey, "Text", text, "x"));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(reg.ReadString(kKey, "Empty", text, "x"));
    EXPECT_EQ(text, "");
    int number = 0;
    EXPECT_TRUE(reg.ReadInt(kKey, "Int", number, 0));
    EXPECT_EQ(number, -123456);
    std::uint32_t dword = 0;
    EXPECT_TRUE(reg.ReadDword(kKey, "Dword", dword, 0));
    EXPECT_EQ(dword, 4000000000u);
    bool flag = false;
    EXPECT_TRUE(reg.ReadBool(kKey, "Bool", flag, false));
    EXPECT_TRUE(flag);
    std::uint8_t byte = 0;
    EXPECT_TRUE(reg.ReadByte(kKey, "Byte", byte, 0));
    EXPECT_EQ(byte, 0xAB);
    double real = 0;
    EXPECT_TRUE(reg.ReadDouble(kKey, "Double", real, 0));
    // An exact comparison is right here, since the bytes of the double are stored as they are and
    // never pass through text.
    EXPECT_EQ(real, -1234.5678e-9);
    Bytes bytes;
    EXPECT_TRUE(reg.ReadBinary(kKey, "Binary", bytes));
    EXPECT_EQ(bytes, (Bytes{9, 0, 8}));
    Rect rect;
    EXPECT_TRUE(reg.ReadRect(kKey, "Rect", rect, {}));
    EXPECT_EQ(rect, (Rect{-10, 20, 310, 220}));
    EXPECT_EQ(Stored("Rect.CX"), RegistryValue::dword(320));
    EXPECT_EQ(Stored("Rect.CY"), RegistryValue::dword(200));
}

TEST_F(GenericRegistryObjectTest, MultiStringsAreNotWritten) {
    EXPECT_FALSE(reg.WriteMultiString(kKey, "List", {"a", "b"}));
    // The refusal must also leave nothing behind, neither an empty value nor a part of the list.
    EXPECT_FALSE(reg.ValueExists(kKey, "List"));
}

TEST_F(GenericRegistryObjectTest, AWriteThatCannotMakeItsKeyFails) {
    // Below a volatile key only volatile keys may be made, so the persistent key a write makes
    // cannot exist there.
    ASSERT_TRUE(RegistryStore::instance().createKey(Hive::CurrentUser, "Software\\Volatile",
                                                    platform::KeyKind::Volatile).key);
    const std::string below = "Software\\Volatile\\Below";
    EXPECT_FALSE(reg.WriteInt(below, "V", 1));
    // The rectangle is stored as several values, and its writer must report the failure just as
    // the single write does.
    EXPECT_FALSE(reg.WriteRect(below, "Rect", {1, 2, 3, 4}));
    EXPECT_FALSE(reg.KeyExists(below));
}

TEST_F(GenericRegistryObjectTest, KeysAndValuesAreListedTestedAndDeleted) {
    Store("First", RegistryValue::dword(1));
    Store("Second", RegistryValue::dword(2));
    // One write makes the missing keys on the way as well, so Plugin exists although only Deep is
    // given a value.
    ASSERT_TRUE(reg.WriteInt(std::string(kKey) + "\\Plugin\\Deep", "V", 1));
    ASSERT_TRUE(reg.WriteInt(std::string(kKey) + "\\Alpha", "V", 1));

    Names names{"stale"};
    EXPECT_TRUE(reg.EnumKeys(kKey, names));
    // Only direct children are listed, without Deep and without the parent's path. Alpha comes
    // first although Plugin was made before it.
    EXPECT_EQ(names, (Names{"Alpha", "Plugin"}));
    EXPECT_TRUE(reg.EnumValues(kKey, names));
    EXPECT_EQ(names, (Names{"First", "Second"}));
    // Alpha exists but has no keys below it, and the result is still false. A false from a listing
    // therefore does not prove that the key is missing.
    EXPECT_FALSE(reg.EnumKeys(std::string(kKey) + "\\Alpha", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(reg.EnumValues(kMissingKey, names));

    // Key names, and value names in the next check, match without regard to upper and lower case.
    EXPECT_TRUE(reg.KeyExists("software\\zetvelk\\KORVANE"));
    EXPECT_TRUE(reg.ValueExists(kKey, "first"));
    EXPECT_TRUE(reg.DeleteValue(kKey, "First"));
    EXPECT_FALSE(reg.ValueExists(kKey, "First"));
    // Deleting what is already gone returns false; the same holds for the key tree below.
    EXPECT_FALSE(reg.DeleteValue(kKey, "First"));

    // Plugin still has Deep below it, so this must remove the whole branch and leave its neighbour
    // Alpha alone.
    EXPECT_TRUE(reg.DeleteKeyTree(std::string(kKey) + "\\Plugin"));
    EXPECT_FALSE(reg.KeyExists(std::string(kKey) + "\\Plugin\\Deep"));
    EXPECT_FALSE(reg.DeleteKeyTree(std::string(kKey) + "\\Plugin"));
    EXPECT_TRUE(reg.EnumKeys(kKey, names));
    EXPECT_EQ(names, (Names{"Alpha"}));
}

TEST_F(GenericRegistryObjectTest, AnObjectWithoutAHiveDoesNothingUntilItIsGivenOne) {
    CGenericRegistryObject bare;
    int number = 0;
    EXPECT_FALSE(bare.WriteInt(kKey, "V", 5));
    EXPECT_FALSE(bare.ReadInt(kKey, "V", number, 3));
    EXPECT_EQ(number, 3);
    // Looks through another object, so a write that reported failure but still reached the current
    // user's hive would be caught.
    EXPECT_FALSE(reg.ValueExists(kKey, "V"));
    // The same object becomes usable from here on, with no need to build a new one.
    bare.SetRootKey(Hive::CurrentUser);
    EXPECT_TRUE(bare.WriteInt(kKey, "V", 5));
    EXPECT_TRUE(reg.ReadInt(kKey, "V", number, 3));
    EXPECT_EQ(number, 5);
}

TEST_F(GenericRegistryObjectTest, EachObjectReachesItsOwnHive) {
    CLocalMachineRegistryObject machine;
    // The two hives get different numbers under the same key and name, so a read from the wrong
    // hive cannot pass unnoticed.
    ASSERT_TRUE(machine.WriteInt(kKey, "DAWType", 1));
    ASSERT_TRUE(reg.WriteInt(kKey, "DAWType", 2));
    EXPECT_EQ(Stored("DAWType", Hive::LocalMachine), RegistryValue::dword(1));
    EXPECT_EQ(Stored("DAWType", Hive::CurrentUser), RegistryValue::dword(2));

    // Another computer's hive is out of reach: the object stays on this machine's.
    const struct {
        const char* machineName;
    } names[] = {{""}, {"localhost"}, {"\\\\MIXROOM-PC"}, {"10.0.0.9"}};
    // With each name the read must succeed and give 1, the local machine's number, so a caller
    // gets no sign that the named computer was not reached.
    for (const auto& n : names) {
        int number = 0;
        EXPECT_TRUE(CRegLM(n.machineName).ReadInt(kKey, "DAWType", number, 0)) << n.machineName;
        EXPECT_EQ(number, 1) << n.machineName;
    }
    int number = 0;
    EXPECT_TRUE(CRegCU(platform::RegistryView::Bits32).ReadInt(kKey, "DAWType", number, 0));
    EXPECT_EQ(number, 2);  // the views share one set of keys
}

TEST(GenericRegistryObjectFaultTest, AStoreThatCannotBeOpenedIsLoggedOnceAndReadsAsTheDefault) {
    korvane::testkit::ScopedSuite suite;
    // A folder where the database goes: the store cannot open its file at all.
    std::filesystem::create_directories(platform::SuiteRoot::path() / RegistryStore::kFileName);
    std::vector<std::string> errors;
    // The sink keeps a reference to the local list of errors, so it has to be taken out before the
    // test ends. Lines of other types are left out of the count.
    platform::EventLog::installSink([&](std::string_view, platform::EventLog::Type type, std::string_view text) {
        if (type == platform::EventLog::Type::Error) errors.emplace_back(text);
    });
    CCurrentUserRegistryObject reg;
    std::uint32_t value = 0;
    // The result is not checked here. What counts is that the caller gets its default of 7 instead
    // of the 0 it started with.
    reg.ReadDword(kKey, "KeepInteval", value, 7);
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(reg.WriteDword(kKey, "KeepInteval", 3)) << "a write that is not kept says so";
    std::string text;
    reg.ReadString(kKey, "Last Store", text, "none");
    EXPECT_EQ(text, "none");
    // Comes before the ASSERT, which may leave the test at once and would otherwise leave a sink
    // that points at a list no longer there.
    platform::EventLog::installSink({});
    ASSERT_EQ(errors.size(), 1u) << "one line for one fault, not one per read";
    EXPECT_NE(errors[0].find("settings store failed"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(RegistryStore::kFileName), std::string::npos) << errors[0];
}

namespace {

// Reads and writes the suite's settings as a program does, from a child that may not write the
// store's file; writes what it found to the report file.
KORVANE_CHILD_ROLE(readOnlySettings) {
    // Root may write a file whatever its permissions say, which would make the read-only file
    // meaningless. If that power cannot be given up, the exit code tells the parent to skip the
    // test.
    if (!testkit::leaveFileOverride()) return testkit::kNoFileOverrideExit;
    CLocalMachineRegistryObject machine;
    std::uint32_t links = 0;
    std::string text;
    const bool read = machine.ReadDword("Software\\ZETVELK\\Korvane", "NumberOfLinks", links, 0);
    // The fallbacks, 0 and "default", differ from the stored 2 and "Studio B", so the report shows
    // whether real settings were read.
    machine.ReadString("Software\\ZETVELK\\Korvane", "Name", text, "default");
    const bool written = machine.WriteDword("Software\\ZETVELK\\Korvane", "NumberOfLinks", 9);
    // The findings go back through a file, as the exit code tells only whether the role ran. The
    // parent compares the whole line, so its words and blanks must match there.
    std::ofstream(args.at(0)) << (read ? "read " : "unread ") << links << " " << text << (written ? " written" : " refused");
    return 0;
}

}  // namespace

// A settings store that can be read but not written is read: the operator's settings hold, not
// their defaults; a change is refused (and the event log said at the start that none is kept).
TEST(GenericRegistryObjectReadOnlyTest, AStoreThatCannotBeWrittenIsStillRead) {
    korvane::testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
    ASSERT_TRUE(machine.WriteDword("Software\\ZETVELK\\Korvane", "NumberOfLinks", 2));
    ASSERT_TRUE(machine.WriteString("Software\\ZETVELK\\Korvane", "Name", "Studio B"));
    // The settings are in the file before it is made read-only.
    platform::RegistryStore::instance().flush();
    const std::filesystem::path file = platform::SuiteRoot::path() / RegistryStore::kFileName;
    // Has to come after the flush, so that the file is complete, and before the child starts, so
    // that the child meets a file it may only read.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::filesystem::path report = platform::SuiteRoot::path() / "report.txt";
    testkit::ChildProcess child("readOnlySettings", {report.string()});
    const std::optional<int> code = child.wait();
    // Write access is given back as soon as the child has ended, before a check or the skip can
    // leave the test with the file still read-only.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(code);
    if (*code == testkit::kNoFileOverrideExit) GTEST_SKIP() << "this system gives root no way to leave its powers";
    ASSERT_EQ(*code, 0);
    std::ifstream in(report);
    const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // All three findings in one text: the dword was read as 2, the name came from the store, and
    // the write of 9 was refused.
    EXPECT_EQ(found, "read 2 Studio B refused");
    std::uint32_t links = 0;
    machine.ReadDword("Software\\ZETVELK\\Korvane", "NumberOfLinks", links, 0);
    // The parent still reads its own 2, so the refused 9 did not reach its settings.
    EXPECT_EQ(links, 2u);
}
