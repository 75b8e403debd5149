/*
 * Checks the flash mask, the calibration file and the desk setup restore against registry values
 * and files written for the purpose. Each test opens a ScopedSuite first and then writes what the
 * code under test is to read. The calibration tests build their files byte by byte with PutLe and
 * compare raw bytes after a store, so they pin the layout on disk as well as the loaded values.
 * The restore test replaces the message box with a scripted answer and counts the questions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "framework/dialogs/MessageBox.h"
#include "mixengine/console/FlashSettings.h"
#include "mixengine/console/TQCalibrationObject.h"
#include "mixengine/console/TraskSeriesDeskSetupDaemonSettings.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::ConsoleTypeFor;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
using Desk = CTraskSeriesDeskSetupDaemonSettings;

// Appends the low bytes of value, least significant first. Negative numbers come in through a cast
// to unsigned, which keeps their two's complement form: -499 is 0xFFFFFE0D, and its two low bytes
// go out as 0D FE.
void PutLe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Stream buffer iterators skip no white space, so the bytes arrive as stored. A file that cannot
// be opened gives an empty vector.
Bytes FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream closes on return, so the bytes are written out
// before the caller loads the file.
void WriteBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ConsoleSettingsTest, FlashMaskGivesBootStoreAndBit7) {
    struct Case {
        int mask;
        int bootStore;
        int bit7;
    };
    // In these cases the boot store is the low two bits less one, and bit 7 is read separately:
    // 0x86 has low bits 2 and bit 7 set, giving 1 and 1, while 0x7D has low bits 1 and bit 7
    // clear, giving 0 and 0.
    for (const Case& c : {Case{2, 1, 0}, Case{3, 2, 0}, Case{1, 0, 0}, Case{0x86, 1, 1}, Case{0x7D, 0, 0}}) {
        SCOPED_TRACE(c.mask);
        ScopedSuite suite;
        const CLocalMachineRegistryObject registry;
        registry.WriteInt(CFlashSettings::kKey, "Mask", c.mask);
        registry.WriteInt(CFlashSettings::kKey, "Use SRAM", 1);
        const CFlashSettings flash;
        EXPECT_EQ(flash.GetMask(), c.mask);
        EXPECT_EQ(flash.GetBootStore(), c.bootStore);
        EXPECT_EQ(flash.GetBit7(), c.bit7);
        EXPECT_EQ(flash.GetUseSram(), 1);
        EXPECT_EQ(flash.GetUseFlash(), 0) << "absent values read 0";
    }
}

TEST(ConsoleSettingsTest, AVersion1CalibrationFileIsBroughtToVersion3) {
    ScopedSuite suite;
    const ConsoleTypeFor compact(1);  // 500 paths
    Bytes file;
    // Version 1 is a four-byte version and two 16-bit values for each path, 4 + 500 * 4 = 2004
    // bytes, with no references. Path p holds p and -p, so a swapped pair or a shifted path would
    // show.
    PutLe(file, 1, 4);
    for (int p = 0; p < 500; ++p) {
        PutLe(file, static_cast<std::uint32_t>(p), 2);
        PutLe(file, static_cast<std::uint32_t>(-p), 2);
    }
    const auto path = suite.root() / "calibration.dat";
    WriteBytes(path, file);

    CTQCalibrationObject calibration;
    // The file above fits 500 paths only, so the test stops here if the console type gives another
    // count.
    ASSERT_EQ(calibration.GetPathCount(), 500u);
    ASSERT_TRUE(calibration.Load(path));
    // The last path is right only if the whole file was read in step. Its two 128s are not in the
    // file; loading has to supply them.
    EXPECT_EQ(calibration.GetRecord(499), (CTQCalibrationObject::Record{499, -499, 128, 128}));
    // The name has the prefix that the last loop looks for, so Store must clear away an older
    // temporary file as well as its own.
    const auto leftover = suite.root() / ".calibration.dat.a1B2c3";  // of a store cut short before
    WriteBytes(leftover, {1, 2});
    ASSERT_TRUE(calibration.Store(path));

    // Version 3 takes 12 + 500 * 8 = 4012 bytes. The version 1 file carried no references, so 3530
    // and 454 are what the calibration object holds without one.
    Bytes expected;
    PutLe(expected, 3, 4);
    PutLe(expected, 3530, 4);
    PutLe(expected, 454, 4);
    for (int p = 0; p < 500; ++p) {
        PutLe(expected, static_cast<std::uint32_t>(p), 2);
        PutLe(expected, static_cast<std::uint32_t>(-p), 2);
        PutLe(expected, 128, 2);
        PutLe(expected, 128, 2);
    }
    EXPECT_EQ(FileBytes(path), expected);
    for (const auto& entry : std::filesystem::directory_iterator(suite.root()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".calibration.dat."))
            << "no temporary file is left: " << entry.path();
}

TEST(ConsoleSettingsTest, ACalibrationFileCutShortChangesNothing) {
    ScopedSuite suite;
    const ConsoleTypeFor compact(1);
    Bytes file;
    // The header is complete and gives references 1000 and 2000, so a reader that kept them before
    // finding the paths short would fail the reference check below.
    PutLe(file, 3, 4);
    PutLe(file, 1000, 4);
    PutLe(file, 2000, 4);
    // Zeros fill the file up to 4004 bytes, where 500 paths need 4012.
    file.resize(12 + 499 * 8);  // one path short
    const auto path = suite.root() / "calibration.dat";
    WriteBytes(path, file);
    CTQCalibrationObject calibration;
    EXPECT_FALSE(calibration.Load(path));
    EXPECT_EQ(calibration.GetReferenceA(), CTQCalibrationObject::kDefaultReferenceA);

    // The version word alone is enough for a version 0 file to be accepted. The object still
    // reports version 3 afterwards, not the 0 it read.
    Bytes old;
    PutLe(old, 0, 4);
    WriteBytes(path, old);
    EXPECT_TRUE(calibration.Load(path)) << "a version below 1 is taken and changes nothing";
    EXPECT_EQ(calibration.GetVersion(), 3);

    EXPECT_FALSE(calibration.Store(suite.root() / "missing" / "calibration.dat")) << "no folder to write in";
}

TEST(ConsoleSettingsTest, DeskSetupRestoreFollowsTheOperatorOrTheSetting) {
    // An empty ask, atRestart or mask is left out of the registry. An empty answer means that no
    // question may appear, and an empty restored that nothing is to be restored.
    struct Case {
        const char* what;
        std::optional<int> ask;
        std::optional<int> answer;  // the operator's, when asked
        std::optional<int> atRestart;
        std::optional<std::uint32_t> mask;
        std::optional<std::uint32_t> restored;
    };
    // The first two cases set the restart value against the operator's answer, so they show which
    // one wins. The last leaves the ask value out, which counts as not asking.
    const Case cases[] = {
        {"asked, No wins over the setting", 1, IDNO, 1, std::nullopt, std::nullopt},
        {"asked, Yes, no mask: everything", 1, IDYES, 0, std::nullopt, 0xFFFFFFFFu},
        {"not asked, setting 0", 0, std::nullopt, 0, 0x0Fu, std::nullopt},
        {"not asked, setting 1 with its mask", std::nullopt, std::nullopt, 1, 0x0Fu, 0x0Fu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, because some cases depend on a value being absent and not left
        // over from the case before.
        ScopedSuite suite;
        const CLocalMachineRegistryObject registry;
        if (c.ask) registry.WriteInt(Desk::kKey, Desk::kAskValue, *c.ask);
        if (c.atRestart) registry.WriteInt(Desk::kKey, Desk::kAtRestartValue, *c.atRestart);
        if (c.mask) registry.WriteDword(Desk::kKey, Desk::kLoadMaskValue, *c.mask);
        std::vector<MessageBoxRequest> asked;
        // A question that no case expects gets IDCANCEL, but it is still recorded, so the count
        // below catches it.
        CMessageBox::SetAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
            asked.push_back(request);
            return c.answer.value_or(IDCANCEL);
        });
        EXPECT_EQ(Desk().DecideRestore(), c.restored);
        // The answerer refers to locals of this loop, and a failed ASSERT returns at once, so it
        // is taken out before the first ASSERT.
        CMessageBox::SetAnswerer(nullptr);
        ASSERT_EQ(asked.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(asked[0].text, Desk::kQuestionText);
            EXPECT_EQ(asked[0].caption, Desk::kQuestionCaption);
        }
    }
}

}  // namespace
}  // namespace korvane
