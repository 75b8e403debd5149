// The file-server answer reader on any console bytes. The first input byte chooses what the
// request asked for (the bound of a data answer); the rest is the console's stream, read answer
// after answer until it ends or a read fails. Every answer keeps within its bounds: a data block
// no larger than asked nor than a request may be, tables of at most 2000 entries, no block
// beyond the cap; no single read asks for more than the largest table; a chain ends. The same
// bytes as a listing give names and notes side by side, none of 80 bytes or more, no name with
// a control or non-ASCII byte.

#include <exception>
#include <string>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "mixengine/console/FileServerError.h"
#include "mixengine/console/TransputerLink.h"
#include "mixengine/console/XLFF.h"
#include "testkit/consolelink/ScriptedLinkDevice.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

constexpr std::uint32_t kLargestRead = CXLFF::kMaxTableEntries * 11 * 4;

void CheckAnswer(const CXLFFResponse& answer, std::uint32_t dataLimit) {
    if (answer.type == 3 && !answer.blocks.empty()) {
        FUZZ_CHECK(answer.blocks[0].size() <= dataLimit && answer.blocks[0].size() <= CXLFF::kMaxDataBytes,
                   "a data answer of %zu bytes for a request of %u", answer.blocks[0].size(), dataLimit);
    }
    for (const auto& block : answer.blocks)
        FUZZ_CHECK(block.size() <= CXLFF::kMaxBlockBytes, "a block of %zu bytes", block.size());
    FUZZ_CHECK(answer.tableWords.size() <= 2000 && answer.tableRows.size() <= 2000 * 11 &&
                   answer.tablePairs.size() <= 2000 * 2,
               "a table beyond 2000 entries");
    FUZZ_CHECK(answer.more == 0, "a chain handed over before its end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    if (size == 0) return 0;
    const std::uint32_t dataLimit = static_cast<std::uint32_t>(data[0]) * 160;
    const std::vector<std::uint8_t> stream(data + 1, data + size);

    auto owned = std::make_unique<testkit::ScriptedLinkDevice>(stream);
    testkit::ScriptedLinkDevice& device = *owned;
    CTransputerLink link(std::move(owned));
    CXLFF reader(link);
    for (int answers = 0; device.ReadPosition() < stream.size() && answers < 1000; ++answers) {
        const std::size_t before = device.ReadPosition();
        try {
            const CXLFFResponseContainer answer = reader.ReadAnswer(dataLimit);
            CheckAnswer(*answer, dataLimit);
        } catch (const CGenericCommunicationsDeviceError&) {
            break;
        } catch (const CFileServerError& error) {
            FUZZ_CHECK(error.GetKind() == CFileServerError::ProtocolError, "file-server error of kind %u", error.GetKind());
            break;
        }
        FUZZ_CHECK(device.ReadPosition() > before, "an answer that read nothing");
    }
    FUZZ_CHECK(device.LargestRead() <= kLargestRead, "a read of %u bytes", device.LargestRead());

    std::vector<std::string> names, notes, unusable;
    CXLFF::ParseListing(stream, names, notes, unusable);
    FUZZ_CHECK(names.size() == notes.size(), "%zu names and %zu notes", names.size(), notes.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        FUZZ_CHECK(!names[i].empty() && names[i].size() < 80 && notes[i].size() < 80, "entry %zu out of bounds", i);
        for (char c : names[i]) {
            const auto byte = static_cast<std::uint8_t>(c);
            FUZZ_CHECK(byte >= 0x20 && byte < 0x80, "name %zu holds byte %u", i, byte);
        }
    }
    return 0;
}
