// The automation tag reader's answers outside a frame (ReadReply) on a replay link that carries
// whatever comes: each answer takes exactly the bytes its layout measures (never more than came),
// holds one number per field of its layout, keeps at most kMaxTextAnswerBytes of a text and never
// more of any block than its length; a number without a layout reads nothing after its byte.

#include <algorithm>
#include <deque>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/AutomationTags.h"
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
    // Answers one after the other, while input is left: the first byte of each is there, so no
    // read waits for the deadline.
    const std::uint64_t deadline = platform::uptimeMs() + 60000;
    // Where the reader stands in the stream: what it took from the link less what it holds.
    const auto taken = [&] { return link.read - reader.HeldBytes(); };
    while (taken() < size) {
        const std::size_t before = taken();
        const std::uint8_t number = data[before];
        std::optional<CReplayTagReader::Fields> reply;
        try {
            reply = reader.ReadReply(deadline);
        } catch (const CGenericCommunicationsDeviceError&) {
            break;  // cut short: the caller drains the link
        }
        const std::size_t took = taken() - before;
        FUZZ_CHECK(took >= 1, "an answer took %zu bytes", took);
        const AutomationTag* layout = AutomationTags::find(TagDirection::Replay, number);
        if (!reply) {
            FUZZ_CHECK(took == 1, "tag %d without a layout took %zu bytes", number, took);
            continue;
        }
        FUZZ_CHECK(reply->tag == number, "tag %d read as %d", number, reply->tag);
        FUZZ_CHECK(layout != nullptr && layout->hasLayout(), "tag %d answered without a layout", number);
        FUZZ_CHECK(reply->numbers.size() == FieldCount(layout->format), "tag %d: %zu numbers for \"%s\"", number,
                   reply->numbers.size(), std::string(layout->format).c_str());
        for (const auto& block : reply->blocks) {
            FUZZ_CHECK(block.size() <= took, "a block of %zu bytes from %zu", block.size(), took);
            if (number == 18)
                FUZZ_CHECK(block.size() <= CReplayTagReader::kMaxTextAnswerBytes, "text of %zu bytes kept", block.size());
        }
    }
    FUZZ_CHECK(link.read <= size, "read %zu of %zu bytes", link.read, size);
    return 0;
}
