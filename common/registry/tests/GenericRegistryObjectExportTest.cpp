/*
 * Checks, character for character, the text that the registry objects export as a .reg file. The
 * fixture makes the target folder and lays down a small key tree in the current user's hive
 * through the store. A test then exports through a registry object and compares the whole file, or
 * expects the export to fail. The last argument of an export is the mode: "a" adds to the file and
 * "w" starts it again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using platform::ValueType;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Export";
// The export is given a Windows path, while the tests look for the file under the suite's root,
// where drive C: is the folder "C".
constexpr const char* kFile = "C:\\Korvane\\Settings.reg";

// Byte i holds i, so a lost or repeated byte shows in the hex text. The sizes used sit at a line
// break: the first line takes 21 bytes and the next 20, so 41 bytes end on a full line with no
// trailing backslash, and the 42nd, 29 in hex, needs a third line.
Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

RegistryValue Raw(ValueType type, std::string_view bytes) { return {type, Bytes(bytes.begin(), bytes.end())}; }

class GenericRegistryObjectExportTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    // Must stay below suite: members are initialised in the order they are declared, and this one
    // calls suite.root().
    std::filesystem::path file = suite.root() / "C" / "Korvane" / "Settings.reg";

    GenericRegistryObjectExportTest() {
        std::filesystem::create_directories(file.parent_path());
        RegistryStore& store = RegistryStore::instance();
        const auto top = store.createKey(Hive::CurrentUser, kKey).key;
        top->setValue("", RegistryValue::string("top"));
        // Backslashes and quotes come out escaped, while the line feed and the two bytes of the
        // UTF-8 letter are left out of the exported text.
        top->setValue("Name", RegistryValue::string("C:\\Korvane \"x\"\n\xC3\xA9!"));
        top->setValue("Count", RegistryValue::dword(0x1234ABCD));
        top->setValue("Blob", RegistryValue::binary(Counting(41)));
        top->setValue("Multi", RegistryValue::multiString({"ab", "c"}));
        top->setValue("Path", Raw(ValueType::ExpandString, "%P%"));
        top->setValue("Nothing", Raw(ValueType::None, ""));
        top->setValue("Big", RegistryValue::qword(1));
        top->setValue("Odd\"Name", RegistryValue::dword(1));
        store.createKey(Hive::CurrentUser, std::string(kKey) + "\\Sub").key->setValue(
            "Blob42", RegistryValue::binary(Counting(42)));
        store.createKey(Hive::CurrentUser, std::string(kKey) + "\\Sub\\Deep");
        // Made after Sub but exported before it, so keys do not come out in the order they were
        // made; the values do come out in the order they were set.
        store.createKey(Hive::CurrentUser, std::string(kKey) + "\\Alpha").key->setValue("A",
                                                                                      RegistryValue::string("a"));
    }

    std::string Written() const { return korvane::testkit::fileText(file); }
};

}  // namespace

TEST_F(GenericRegistryObjectExportTest, ASubtreeIsWrittenDepthFirstInRegedit4Form) {
    CCurrentUserRegistryObject reg;
    ASSERT_TRUE(reg.ExportCurrentUser(kFile, kKey, "a"));
    EXPECT_EQ(Written(),
              "REGEDIT4\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\ZETVELK\\Export]\n"
              "@=\"top\"\n"
              "\"Name\"=\"C:\\\\Korvane \\\"x\\\"!\"\n"
              "\"Count\"=dword:1234abcd\n"
              "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n"
              "15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28\n"
              "\"Multi\"=hex(7):61,62,00,63,00,00\n"
              "\"Path\"=hex(2):25,50,25\n"
              "\"Nothing\"=hex(0):\n"
              "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
              "\"Odd\\\"Name\"=dword:00000001\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\ZETVELK\\Export\\Alpha]\n"
              "\"A\"=\"a\"\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\ZETVELK\\Export\\Sub]\n"
              "\"Blob42\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n"
              "15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,\\\n"
              "29\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\ZETVELK\\Export\\Sub\\Deep]\n"
              "\n");
}

TEST_F(GenericRegistryObjectExportTest, AppendedExportsShareOneHeaderAndNameTheVariantsHive) {
    CCurrentUserRegistryObject reg;
    // With four arguments the third names a single value to export. The data are the current
    // user's, although the key line names the local machine's hive.
    ASSERT_TRUE(reg.ExportLocalMachine(kFile, kKey, "Count", "a"));
    ASSERT_TRUE(reg.ExportCurrentUser(kFile, std::string(kKey) + "\\Alpha", "a"));
    // A missing value, like the missing key after it, counts as success and adds nothing, not even
    // a key line.
    ASSERT_TRUE(reg.ExportCurrentUser(kFile, kKey, "Missing", "a"));
    ASSERT_TRUE(reg.ExportCurrentUser(kFile, "Software\\Nowhere", "a"));
    EXPECT_EQ(Written(),
              "REGEDIT4\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\ZETVELK\\Export]\n"
              "\"Count\"=dword:1234abcd\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\ZETVELK\\Export\\Alpha]\n"
              "\"A\"=\"a\"\n"
              "\n");

    // The data always come from the object's own hive.
    CLocalMachineRegistryObject machine;
    // The tree was made in the current user's hive alone, so this object finds no key: "w" drops
    // the earlier text and only the header is left.
    ASSERT_TRUE(machine.ExportCurrentUser(kFile, kKey, "w"));
    EXPECT_EQ(Written(), "REGEDIT4\n\n");
}

TEST_F(GenericRegistryObjectExportTest, AFileThatCannotBeOpenedFails) {
    CCurrentUserRegistryObject reg;
    EXPECT_FALSE(reg.ExportCurrentUser("C:\\No Such Folder\\Settings.reg", kKey, "a"));
    EXPECT_FALSE(std::filesystem::exists(suite.root() / "C" / "No Such Folder"));
}
