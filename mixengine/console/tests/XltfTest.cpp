/*
 * Runs the request writer on a scripted link and compares the exact bytes it sends. A request is a
 * tag byte followed by its arguments, with words low byte first and with text and data behind a
 * length word. The tests also cover what is held back: requests that a console without a disk or
 * of another type does not serve, and names or notes that are too long. Console type and registry
 * settings influence the output, so they are set up before the call they are meant to affect.
 */
#include "mixengine/console/XLTF.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "mixengine/console/FileServerError.h"
#include "mixengine/console/TransputerLink.h"
#include "testkit/consolelink/ScriptedLinkDevice.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::ConsoleTypeFor;
using testkit::ScopedSuite;
using testkit::ScriptedLinkDevice;
using Bytes = std::vector<std::uint8_t>;

// A writer on a scripted link, and the bytes it wrote.
struct Writer {
    // Points into the device that link owns. It has to be declared before link, since
    // initialisation follows declaration order and d is emptied by the move.
    ScriptedLinkDevice* device;
    CTransputerLink link;
    // Held by base pointer so that one fixture can carry either kind of writer. Declared after
    // link, it is destroyed before the link it writes to.
    std::unique_ptr<CXLTF> writer;
    explicit Writer(bool withoutDisk = false) : Writer(std::make_unique<ScriptedLinkDevice>(), withoutDisk) {}
    Writer(std::unique_ptr<ScriptedLinkDevice> d, bool withoutDisk) : device(d.get()), link(std::move(d)) {
        writer = withoutDisk ? std::make_unique<CXLTF_T>(link) : std::make_unique<CXLTF>(link);
    }
    // A view of the device's growing log and not a copy, so later requests show up in it too.
    const Bytes& bytes() const { return device->Written(); }
};

// Low byte first: 70000, which is 0x11170, becomes 70 11 01 00.
Bytes Word(std::uint32_t w) { return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                      static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(XltfTest, EveryRequestHasOneSlotAndTheLinkCheckAndFlashMaskHaveNone) {
    std::set<int> slots;
    std::set<int> tags;
    for (const XltfRequest& request : CXLTF::Requests()) {
        slots.insert(request.slot);
        tags.insert(request.tag);
    }
    // 71 distinct slots with lowest 1 and highest 71 leave no gap. As the sets drop duplicates, a
    // slot or tag shared by two requests would show as a smaller size.
    EXPECT_EQ(slots.size(), 71u);
    EXPECT_EQ(*slots.begin(), 1);
    EXPECT_EQ(*slots.rbegin(), 71);
    EXPECT_EQ(tags.size(), 71u);
    EXPECT_EQ(CXLTF::Request(65), nullptr);
    EXPECT_EQ(CXLTF::Request(67), nullptr);
    // A slot is a position of its own and does not follow from the tag.
    EXPECT_EQ(CXLTF::Request(64)->slot, 41);
}

TEST(XltfTest, RequestsGoOutAsTagAndLittleEndianArguments) {
    ScopedSuite suite;
    const ConsoleTypeFor large(3);
    struct Case {
        const char* what;
        std::function<bool(CXLTF&)> call;
        Bytes expected;
    };
    const std::uint8_t date[7] = {1, 2, 3, 4, 5, 6, 7};
    // Some layouts are easy to get wrong: RequestBytes44 sends its argument twice, a generic
    // command has a two-byte code before the length word, and -1 goes out as FFFFFFFF. CreateEntry
    // puts a length before the name and another before the note.
    const Case cases[] = {
        {"Exists", [](CXLTF& w) { return w.Exists("MIX"); }, Cat({{1}, Word(0), Word(0), Word(3), {'M', 'I', 'X'}})},
        {"Read block", [](CXLTF& w) { return w.ReadBlock(70000, 32768); }, Cat({{9}, Word(0), Word(0), Word(70000), Word(32768)})},
        {"Write block", [](CXLTF& w) { return w.WriteBlock(4, Bytes{9, 8}); }, Cat({{11}, Word(0), Word(0), Word(4), Word(2), {9, 8}})},
        {"CreateEntry", [](CXLTF& w) { return w.CreateEntry("A", "note"); },
         Cat({{14}, Word(0), Word(0), Word(1), {'A'}, Word(4), {'n', 'o', 't', 'e'}})},
        {"status", [](CXLTF& w) { return w.Status(); }, Cat({{31}, Word(0), Word(0)})},
        {"SendCommand", [](CXLTF& w) { return w.SendCommand("go"); }, Cat({{38}, Word(2), {'g', 'o'}})},
        {"RequestByte43", [](CXLTF& w) { return w.RequestByte43(-1, true); }, Cat({{43}, Word(0xFFFFFFFF), {1}})},
        {"RequestBytes44", [](CXLTF& w) { return w.RequestBytes44(6); }, Cat({{44}, Word(6), Word(6)})},
        {"SetFileTime", [&](CXLTF& w) { return w.SetFileTime(std::span<const std::uint8_t, 7>(date)); },
         Cat({{54}, Word(0), Word(0), {1, 2, 3, 4, 5, 6, 7}})},
        {"SendCode56", [](CXLTF& w) { return w.SendCode56(83, 0); }, Cat({{56}, Word(83), {0}})},
        {"Download start", [](CXLTF& w) { return w.DownloadStart(1, 300); }, Cat({{60}, {1}, Word(300)})},
        {"generic command", [](CXLTF& w) { return w.SendGenericCommand(20, Word(7)); }, Cat({{63}, {20, 0}, Word(4), Word(7)})},
        {"table 64",
         [](CXLTF& w) {
             // Eleven words make one row entry and two words one pair entry, so both lists go out
             // with a count of 1.
             const std::vector<std::int32_t> rows(11, 2);
             return w.ExchangeTable64(std::vector<std::int32_t>{1}, rows, std::vector<std::int32_t>{3, 4});
         },
         [] {
             Bytes b = Cat({{64}, Word(1), Word(1), Word(1)});
             for (int i = 0; i < 11; ++i) b = Cat({b, Word(2)});
             return Cat({b, Word(1), Word(3), Word(4)});
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh writer for each case, so the log holds this request alone.
        Writer w;
        EXPECT_TRUE(c.call(*w.writer));
        EXPECT_EQ(w.bytes(), c.expected);
    }
}

TEST(XltfTest, TheWriterWithoutADiskSendsOnlyTheRequestsSuchAConsoleServes) {
    ScopedSuite suite;
    Writer w(true);
    // A request that is not served returns false without throwing, and the empty log below shows
    // that not even its tag went out.
    EXPECT_FALSE(w.writer->Exists("MIX"));
    EXPECT_FALSE(w.writer->RootDirectory());
    EXPECT_TRUE(w.bytes().empty());
    EXPECT_TRUE(w.writer->Status());
    EXPECT_EQ(w.bytes(), Cat({{31}, Word(0), Word(0)}));
}

TEST(XltfTest, LongNamesAndNotesAreRefusedBeforeAByteIsSent) {
    ScopedSuite suite;
    const std::string name28(28, 'n');
    const std::string note40(40, 'o');
    struct Case {
        const char* what;
        std::function<bool(CXLTF&)> call;
        std::optional<std::uint32_t> refused;
    };
    // The limits are inclusive: 28 characters for a name and 40 for a note pass, one more is
    // refused.
    const Case cases[] = {
        {"name of 28, note of 40", [&](CXLTF& w) { return w.CreateEntry(name28, note40); }, std::nullopt},
        {"name of 29", [&](CXLTF& w) { return w.CreateEntry(name28 + "x", ""); }, CFileServerError::NameTooLong},
        {"note of 41", [&](CXLTF& w) { return w.CreateEntry("A", note40 + "x"); }, CFileServerError::NoteTooLong},
        {"delete a name of 29", [&](CXLTF& w) { return w.Delete(name28 + "x"); }, CFileServerError::NameTooLong},
        {"rename to a name of 29", [&](CXLTF& w) { return w.Rename("A", name28 + "x"); }, CFileServerError::NameTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer w;
        if (!c.refused) {
            EXPECT_TRUE(c.call(*w.writer));
            // Tag, two words, name length, name, note length and note: 85 bytes in all, so nothing
            // was cut off.
            EXPECT_EQ(w.bytes().size(), 1u + 4 + 4 + 4 + 28 + 4 + 40);
            continue;
        }
        try {
            c.call(*w.writer);
            // Reached only if the call did not throw.
            ADD_FAILURE() << "not refused";
        } catch (const CFileServerError& error) {
            EXPECT_EQ(error.GetKind(), *c.refused);
        }
        // For the rename this means the second name is checked before the first one is sent; half
        // a request would leave the console waiting for the rest.
        EXPECT_TRUE(w.bytes().empty());
    }
}

TEST(XltfTest, RackBytesAndFlag69FollowTheHardware) {
    ScopedSuite suite;
    const std::uint8_t block[13] = {};
    // Returns the number of bytes after the tag.
    const auto rackBytes = [&](int consoleType) {
        const ConsoleTypeFor type(consoleType);
        Writer w;
        w.writer->SendRackBytes70(1, 2, 3, 4, std::span<const std::uint8_t, 13>(block));
        return w.bytes().size() - 1;
    };
    // One engine byte, three more single bytes and the block of 13 make 17. With one engine the
    // first is left out, which gives 16.
    EXPECT_EQ(rackBytes(3), 17u) << "four engines: the engine byte comes first";
    // Has to be written before the call with type 4, which counts as one engine only in this mode.
    CLocalMachineRegistryObject().WriteInt(ConsoleConfigKey, "Max Paths Mode", 0);
    EXPECT_EQ(rackBytes(4), 16u) << "one engine";

    for (const auto& [type, sent] : {std::pair{1, true}, std::pair{6, true}, std::pair{8, false}, std::pair{3, false}}) {
        SCOPED_TRACE(type);
        const ConsoleTypeFor console(type);
        Writer w;
        // The return value tells whether the flag was sent, and a false must go with an empty log.
        EXPECT_EQ(w.writer->SendFlag69(true), sent);
        const Bytes expected = sent ? Bytes{69, 1} : Bytes{};
        EXPECT_EQ(w.bytes(), expected);
    }
}

TEST(XltfTest, TheIoDelayIsReadOnceAndKeptWithinItsRange) {
    struct Case {
        std::optional<int> setting;
        int delay;
    };
    // A value out of range becomes 40 and is not moved to the nearer bound: 5000 and -3 both give
    // 40. A missing value gives 0, the same as a stored 0.
    for (const Case& c : {Case{5000, 40}, Case{-3, 40}, Case{0, 0}, Case{std::nullopt, 0}, Case{7, 7}}) {
        SCOPED_TRACE(c.setting.value_or(-999));
        ScopedSuite suite;
        testkit::ManualTime time;
        // The delay is kept across writer objects, so without this each case would see the delay
        // of the one before.
        CXLTF::ForgetIoDelay();
        if (c.setting) CLocalMachineRegistryObject().WriteInt(CXLTF::kIoDelayKey, CXLTF::kIoDelayValue, *c.setting);
        Writer w;
        // The clock is manual, so the difference is exactly the pause the writer made.
        const std::uint64_t before = time.now();
        w.writer->IoWrite(true, {1, 2, 3, 4}, 5, Word(9));
        EXPECT_EQ(time.now() - before, static_cast<std::uint64_t>(c.delay)) << "the pause after the request";
        // Written after the first request has already read the setting; the kept value must win
        // over it.
        CLocalMachineRegistryObject().WriteInt(CXLTF::kIoDelayKey, CXLTF::kIoDelayValue, 300);
        EXPECT_EQ(CXLTF::IoDelayMs(), c.delay) << "a later change has no effect";
        EXPECT_EQ(w.bytes(), Cat({{48, 1}, Word(1), Word(2), Word(3), Word(4), Word(5), Word(4), Word(9)}));
    }
    // Drops the 7 kept from the last case, so that tests running later read their own setting.
    CXLTF::ForgetIoDelay();
}

}  // namespace
}  // namespace korvane
