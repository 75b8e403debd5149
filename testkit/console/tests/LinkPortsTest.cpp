/*
 * Checks which COM port each console link gets from the registry settings, along with the fixed
 * name, baud rate and CTS tables and the refusal of numbers out of range. Each case writes its
 * settings under the user's key, reads them through LinkPorts, compares four links, and then looks
 * at the key again to see that reading added nothing.
 */
#include "testkit/console/LinkPorts.h"

#include <gtest/gtest.h>

#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::Hive;
using korvane::platform::RegistryStore;
using korvane::platform::RegistryValue;
using korvane::testkit::LinkPorts;
using korvane::testkit::ScopedSuite;

namespace {

struct Setting {
    const char* name;
    RegistryValue value;
};

}  // namespace

TEST(LinkPortsTest, FollowsTheEnginesReadingOfThePortSettings) {
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        int link0, link8, link13, link14;
    };
    // Links 0, 8 and 13 start from 11, 3 and 8 and share the ComPort offset, which counts only
    // when NewComPort1 is present and 0: an offset of 2 gives 13, 5 and 10. Link 14 ignores the
    // offset and takes FireWireUSBCOMPort, with 0 and 255 both read as 1.
    const Case cases[] = {
        {"a fresh registry", {}, 11, 3, 8, 1},
        {"an offset counts only once the engine has reset it",
         {{"ComPort", RegistryValue::dword(2)}}, 11, 3, 8, 1},
        {"an offset before the reset", {{"NewComPort1", RegistryValue::dword(1)}, {"ComPort", RegistryValue::dword(2)}},
         11, 3, 8, 1},
        {"an offset after the reset", {{"NewComPort1", RegistryValue::dword(0)}, {"ComPort", RegistryValue::dword(2)}},
         13, 5, 10, 1},
        {"an offset written as text", {{"NewComPort1", RegistryValue::dword(0)}, {"ComPort", RegistryValue::string("3")}},
         14, 6, 11, 1},
        {"a negative offset", {{"NewComPort1", RegistryValue::dword(0)}, {"ComPort", RegistryValue::dword(0xFFFFFFFF)}},
         11, 3, 8, 1},
        {"the converter's own port", {{"FireWireUSBCOMPort", RegistryValue::dword(9)}}, 11, 3, 8, 9},
        {"the converter's port 0 is COM 1", {{"FireWireUSBCOMPort", RegistryValue::dword(0)}}, 11, 3, 8, 1},
        {"the converter's port 255 is COM 1", {{"FireWireUSBCOMPort", RegistryValue::dword(255)}}, 11, 3, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case. The value count checked below holds only if nothing written by
        // the previous case is left.
        ScopedSuite suite;
        // A case without settings does not even create the key, so the check after reading can
        // tell whether LinkPorts created it.
        if (!c.settings.empty()) {
            const auto key = RegistryStore::instance().createKey(Hive::CurrentUser, "Software\\ZETVELK\\Korvane").key;
            ASSERT_TRUE(key);
            for (const Setting& setting : c.settings) key->setValue(setting.name, setting.value);
        }
        const LinkPorts ports = LinkPorts::fromRegistry();
        EXPECT_EQ(ports.comNumber(0), c.link0);
        EXPECT_EQ(ports.comNumber(8), c.link8);
        EXPECT_EQ(ports.comNumber(13), c.link13);
        EXPECT_EQ(ports.comNumber(14), c.link14);
        // Reading leaves the settings as they were.
        const auto key = RegistryStore::instance().openKey(Hive::CurrentUser, "Software\\ZETVELK\\Korvane");
        EXPECT_EQ(key.has_value(), !c.settings.empty());
        if (key) {
            EXPECT_EQ(key->valueNames().size(), c.settings.size());
        }
    }
}

TEST(LinkPortsTest, KnowsEachLinksNameRateAndCts) {
    // Names are padded with spaces to a common width, 13 characters in both of these, and the
    // padding is part of the expected value.
    EXPECT_EQ(LinkPorts::name(0), "Ch Left / Mtr");
    EXPECT_EQ(LinkPorts::name(14), "FireWire     ");
    EXPECT_EQ(LinkPorts::defaultBaud(2), 115200u);
    EXPECT_EQ(LinkPorts::defaultBaud(3), 921600u);
    EXPECT_EQ(LinkPorts::defaultBaud(14), 19200u);
    EXPECT_TRUE(LinkPorts::ctsReady(13));
    EXPECT_FALSE(LinkPorts::ctsReady(14));
    // Links run from 0 to 14; the number just outside each end is tried. Lookups throw
    // out_of_range, while the constructor reports unusable arguments as invalid_argument.
    EXPECT_THROW(LinkPorts::name(-1), std::out_of_range);
    EXPECT_THROW(LinkPorts::defaultBaud(15), std::out_of_range);
    EXPECT_THROW(LinkPorts(250, 1), std::invalid_argument);
}
