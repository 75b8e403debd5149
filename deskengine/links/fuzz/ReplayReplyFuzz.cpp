// The automation tag reader's answers to a question on a replay link that carries whatever comes:
// every tag that comes while the question waits reaches its handler in order, holds one number per
// field of its layout (a number without a layout only itself), keeps at most kMaxTextAnswerBytes
// of a text and never more of any block than its length; nothing is read past what came.

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "deskengine/links/ReplayTagReader.h"
#include "platform/system/Clock.h"
#include "testkit/deskengine/engine/ReplayTagEngineLog.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

class InputDevice : public CGenericCommunicationsDevice {
public:
    std::deque<std::uint8_t> input;
    std::size_t read = 0;
    int GetHandle() override { return -1; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    void Write(const void*, int) override {}
    int BytesAvailable() override { return static_cast<int>(input.size()); }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, input.size()));
        std::copy_n(input.begin(), got, static_cast<std::uint8_t*>(buffer));
        input.erase(input.begin(), input.begin() + got);
        read += got;
    }
    // What has come, in pieces of changing sizes, so messages are split across the reader's
    // buffer in every way.
    void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        static constexpr std::uint32_t kPieces[] = {1, 5, 64, 4096, 2, 13};
        Read(buffer, std::min(length, kPieces[reads++ % std::size(kPieces)]), got);
    }
    std::size_t reads = 0;
};

// The number of fields a format string names (each letter after '%').
std::size_t FieldCount(std::string_view format) { return static_cast<std::size_t>(std::count(format.begin(), format.end(), '%')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    InputDevice link;
    link.Open(0);
    link.input.assign(data, data + size);
    testkit::ReplayTagEngineLog engine;
    CReplayTagReader reader(engine, nullptr, &link, nullptr);
    std::vector<CReplayTagReader::Fields> replies;
    bool missing = false;
    reader.Ask(ByteArray(), 0, platform::uptimeMs() + 60000, [&](const CReplayTagReader::Fields* reply) {
        if (reply == nullptr) {
            missing = true;
            return true;
        }
        replies.push_back(*reply);
        return false;  // every tag goes to this question
    });
    try {
        reader.Take();
    } catch (const CGenericCommunicationsDeviceError&) {
        // A stream that cannot be followed: the question is missing.
        FUZZ_CHECK(missing, "the question was not told missing");
    }
    std::size_t at = 0;
    for (const CReplayTagReader::Fields& reply : replies) {
        FUZZ_CHECK(at < size, "a reply beyond the input");
        const std::uint8_t number = data[at];
        FUZZ_CHECK(reply.tag == number, "tag %d read as %d", number, reply.tag);
        const AutomationTag* layout = AutomationTags::find(TagDirection::Replay, number);
        if (layout == nullptr || !layout->hasLayout()) {
            FUZZ_CHECK(reply.numbers.size() == 1, "tag %d without a layout read %zu numbers", number, reply.numbers.size());
            ++at;
            continue;
        }
        FUZZ_CHECK(reply.numbers.size() == FieldCount(layout->format), "tag %d: %zu numbers for \"%s\"", number,
                   reply.numbers.size(), std::string(layout->format).c_str());
        // The bytes the tag took: its fixed fields and each block's whole length.
        std::size_t took = 1;
        const std::string_view format = layout->format;
        std::size_t field = 1;
        for (std::size_t i = 2; i < format.size(); ++i) {
            if (format[i - 1] != '%') continue;
            const char letter = format[i];
            if (letter == 'p') took += static_cast<std::size_t>(reply.numbers.at(field));
            else if (letter == 'b') took += 1;
            else if (letter == 's') took += 2;
            else took += 4;
            ++field;
        }
        for (const auto& block : reply.blocks) {
            FUZZ_CHECK(block.size() <= took, "a block of %zu bytes from %zu", block.size(), took);
            if (number == 18)
                FUZZ_CHECK(block.size() <= CReplayTagReader::kMaxTextAnswerBytes, "text of %zu bytes kept", block.size());
        }
        at += took;
    }
    FUZZ_CHECK(at <= size, "replies took %zu of %zu bytes", at, size);
    FUZZ_CHECK(link.read <= size, "read %zu of %zu bytes", link.read, size);
    return 0;
}
