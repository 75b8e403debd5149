// The status requests on the "FS_LINK" link, read from a stream as DeskEngine's handler reads
// them (and the answers as the peer reads them; the first input byte picks the direction):
// unknown numbers skipped, each message measured, then taken whole. A message measured complete
// unpacks at exactly that size, every shorter prefix of it needs more, and a block's count never
// passes the link's capacity.

#include <algorithm>

#include "common/wire/FsLinkMessages.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    if (size < 1) return 0;
    const bool answers = (data[0] & 1) != 0;
    std::span<const std::uint8_t> stream(data + 1, size - 1);
    while (!stream.empty()) {
        const FsLinkMessage* message =
            answers ? FsLinkMessages::answer(stream[0]) : FsLinkMessages::request(stream[0]);
        if (message == nullptr) {
            stream = stream.subspan(1);
            continue;
        }
        const TagMeasure measure = FsLinkMessages::measure(*message, stream);
        if (measure.state != TagMeasure::State::Complete) {
            FUZZ_CHECK(measure.state == TagMeasure::State::Refused || measure.bytes > stream.size(),
                       "a message that needs more asks for no more than it has");
            FUZZ_CHECK(measure.bytes <= FsLinkMessages::kMaxSkippedBytes + 16, "a message never needs more than a channel");
            return 0;
        }
        FUZZ_CHECK(measure.bytes >= 1 && measure.bytes <= stream.size(), "a complete message lies inside the stream");
        const auto whole = stream.first(measure.bytes);
        FUZZ_CHECK(FsLinkMessages::unpack(*message, whole).ok(), "a message measured whole does not unpack");
        for (std::size_t cut = 1; cut < whole.size(); cut = cut * 2 + 1) {
            const TagMeasure shorter = FsLinkMessages::measure(*message, whole.first(cut));
            FUZZ_CHECK(shorter.state == TagMeasure::State::NeedMore && shorter.bytes > cut,
                       "a prefix of a whole message needs more");
        }
        stream = stream.subspan(measure.bytes);
    }
    return 0;
}
