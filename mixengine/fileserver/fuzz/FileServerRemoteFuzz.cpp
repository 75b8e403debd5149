// MixEngine's file server on the console's side of the link: any bytes as the console's answers
// to two operations one after the other (the second shows the link usable after the first).
//
// Bytes 0 and 1 choose the operations, byte 2 their size (reads, writes and downloads of that
// many times 300 bytes, a table of that many entries modulo 4); the rest is the console's stream.
//
// Whatever the console sends, an operation ends with its result or with a file-server or link
// error, nothing else; no read of the link asks for more than the largest table. A read hands
// back at most what was asked and moves the position by what it hands back; a whole file holds
// no more than the size it reports; listings pair names with notes; the table's three parts
// hold whole entries of one word, eleven and two, at most 2000 each, n the pairs' count; text 28 holds letters and digits only; the disk's free space
// is its total less what is used; the fader count is 160, 24 or a positive one.

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/registry/ConsoleConfig.h"
#include "mixengine/console/FileServerError.h"
#include "mixengine/console/XLFF.h"
#include "mixengine/fileserver/FileServerLink.h"
#include "testkit/consolelink/ScriptedLinkDevice.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

constexpr std::uint32_t kLargestRead = CXLFF::kMaxTableEntries * 11 * 4;
constexpr int kOperations = 17;

void Prepare() {
    static const bool done = [] {
        fuzz::FuzzSuite();
        const CConsoleConfig read(false);
        ConsoleConfiguration configuration = GetConsoleConfiguration();
        configuration.BravikConsoleType = 3;  // a console with a disk: every operation asks it
        SetConsoleConfiguration(configuration);
        return true;
    }();
    (void)done;
}

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return data;
}

void Run(CFileServerLink& link, int operation, std::uint8_t sizeByte) {
    const std::uint32_t size = sizeByte * 300u;
    switch (operation) {
        case 0: {
            std::vector<std::uint8_t> buffer(size);
            std::uint32_t position = 1000;
            const std::uint32_t got = link.Read(buffer.data(), position, size);
            FUZZ_CHECK(got <= size && position == 1000 + got, "a read of %u gave %u and moved to %u", size, got,
                       position);
            break;
        }
        case 1: {
            std::vector<std::uint8_t> buffer;
            const std::uint32_t reported = link.ReadWholeFile(buffer);
            FUZZ_CHECK(buffer.size() <= reported, "a whole file of %zu bytes reported as %u", buffer.size(), reported);
            break;
        }
        case 2: {
            std::vector<std::string> names, notes, unusable;
            link.ListEntries(names, notes, unusable);
            FUZZ_CHECK(names.size() == notes.size(), "%zu names with %zu notes", names.size(), notes.size());
            break;
        }
        case 3: {
            std::uint32_t fileSize = 0;
            CFileServerLink::FileDate date{};
            link.GetFileSize(fileSize);
            link.GetFileTime(date);
            (void)link.GetAttributes();
            break;
        }
        case 4:
            (void)link.Exists("MIX");
            link.ChangeDirectory("Mixes");
            link.ParentDirectory();
            break;
        case 5:
            (void)link.Download(static_cast<std::uint8_t>(sizeByte & 1), Pattern(size + 1));
            break;
        case 6: {
            std::int32_t n = sizeByte % 4;
            std::vector<std::int32_t> words(static_cast<std::size_t>(n), 7), rows(11u * n, 8), pairs(2u * n, 9);
            link.ExchangeTable64(n, words, rows, pairs);
            // Each of the answer's three counts applies to its own table; n is the last one.
            FUZZ_CHECK(n >= 0 && n <= CXLFF::kMaxTableEntries && pairs.size() == 2u * static_cast<std::size_t>(n) &&
                           words.size() <= CXLFF::kMaxTableEntries && rows.size() % 11 == 0 &&
                           rows.size() <= 11u * CXLFF::kMaxTableEntries,
                       "a table of %d entries with %zu, %zu and %zu values", n, words.size(), rows.size(),
                       pairs.size());
            break;
        }
        case 7: {
            bool flag = false;
            (void)link.GetRackConfiguration(flag);
            break;
        }
        case 8: {
            const std::string text = link.RequestText28();
            FUZZ_CHECK(std::all_of(text.begin(), text.end(),
                                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }),
                       "text 28 \"%s\"", text.c_str());
            break;
        }
        case 9: {
            (void)link.RequestWords40();
            std::array<std::int32_t, 11> record{};
            std::array<std::int32_t, 2> pair{};
            link.RequestWords41(sizeByte, record, pair);
            break;
        }
        case 10: {
            std::vector<std::uint8_t> bytes;
            std::string text;
            link.RequestBytes50(bytes);
            link.RequestText58(text);
            link.RequestBytes44(sizeByte, bytes);
            (void)link.RequestByte43(sizeByte, (sizeByte & 1) != 0);
            (void)link.RequestFlag45();
            (void)link.RequestFlag57();
            break;
        }
        case 11: {
            std::vector<std::uint8_t> reply;
            link.SendCommand("LOAD MIX 1", reply);
            FUZZ_CHECK(reply.size() <= CXLFF::kMaxBlockBytes, "a command's reply of %zu bytes", reply.size());
            break;
        }
        case 12: {
            std::uint32_t used = 0, free = 0, total = 0;
            link.GetDiskSpace(used, free, total);
            FUZZ_CHECK(free == (total >= used ? total - used : 0), "%u used, %u free of %u", used, free, total);
            break;
        }
        case 13: {
            const int count = link.GetMrdFaderCount();
            FUZZ_CHECK(count == CFileServerLink::kMrdFadersMissing || count == CFileServerLink::kMrdFadersDefault ||
                           count >= 1,
                       "a fader count of %d", count);
            break;
        }
        case 14: {
            std::uint32_t position = 0;
            const std::vector<std::uint8_t> data = Pattern(size);
            FUZZ_CHECK(link.Write(data, position, (sizeByte & 1) != 0) == size && position == size,
                       "a write of %u bytes moved to %u", size, position);
            break;
        }
        case 15: {
            std::array<std::uint8_t, 2> pair{};
            std::array<std::uint8_t, 160> record{};
            link.RequestRecord49((sizeByte & 1) != 0, sizeByte, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 11, pair, record);
            break;
        }
        default: {
            std::string text;
            link.ReadWholeFileAsText(text);
            (void)link.IoWriteValue(false, {0, 1, 2, 3}, CFileServerLink::kIoValue5, sizeByte);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Prepare();
    fuzz::InputReader input(data, size);
    const int first = input.byte() % kOperations;
    const int second = input.byte() % kOperations;
    const std::uint8_t sizeByte = input.byte();
    const auto stream = fuzz::toVector(input.rest());

    auto owned = std::make_unique<testkit::ScriptedLinkDevice>(stream);
    testkit::ScriptedLinkDevice& device = *owned;
    CFileServerLink link(std::move(owned));
    for (const int operation : {first, second}) {
        try {
            Run(link, operation, sizeByte);
        } catch (const CGenericCommunicationsDeviceError&) {
        } catch (const CFileServerError&) {
        }
    }
    FUZZ_CHECK(device.LargestRead() <= kLargestRead, "a read of %u bytes", device.LargestRead());
    return 0;
}
