// The serial panel link's frame decoder, byte by byte against the console simulator's own
// receiver (written apart, from the line's description): for every byte both say the same
// about where a frame ends and what it held, and a finished message never carries bytes of an
// earlier frame. Whatever the engine encodes, both decode to the message sent.

#include "deskengine/panellink/ConsoleFrame.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/console/PanelFrameDecoder.h"

namespace {

using namespace korvane;
using Result = ConsoleFrame::Decoder::Result;
using Status = testkit::DecodedFrame::Status;

bool Same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// One engine decoder and one simulator decoder live through the whole stream, so anything a broken
// frame leaves behind in either shows up as a difference in the frames after it.
void CompareOnStream(std::span<const std::uint8_t> stream) {
    ConsoleFrame::Decoder engine;
    testkit::PanelFrameDecoder simulator;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const Result result = engine.Feed(stream[i]);
        const std::optional<testkit::DecodedFrame> frame = simulator.push(stream[i]);
        // These three results close a frame, good or bad. For any other result the simulator must
        // return nothing for that byte.
        const bool ends = result == Result::Complete || result == Result::WrongSize || result == Result::TooLarge;
        FUZZ_CHECK(ends == frame.has_value(), "byte %zu: the engine says %d, the simulator %s", i,
                   static_cast<int>(result), frame ? "a frame ended" : "nothing ended");
        if (!frame) continue;
        const std::span<const std::uint8_t> gathered = engine.Gathered();
        switch (result) {
            case Result::Complete: {
                FUZZ_CHECK(frame->status == Status::Ok, "byte %zu: complete, the simulator says %s", i,
                           testkit::DecodedFrame::toString(frame->status).c_str());
                FUZZ_CHECK(Same(gathered, frame->message), "byte %zu: the message bytes differ", i);
                const ConsoleMessage& message = engine.Message();
                FUZZ_CHECK(Same(message.bytes(), frame->message), "byte %zu: the message differs", i);
                const auto& stored = message.storage();
                // Comparing bytes() is not enough, since it stops at size(). When a 10-byte
                // message follows a 40-byte one, storage bytes 10 to 39 must be zero again.
                FUZZ_CHECK(std::all_of(stored.begin() + static_cast<std::ptrdiff_t>(message.size()), stored.end(),
                                       [](std::uint8_t b) { return b == 0; }),
                           "byte %zu: the message buffer holds bytes of an earlier frame", i);
                break;
            }
            case Result::WrongSize:
                FUZZ_CHECK(frame->status == Status::WrongLength, "byte %zu: wrong size, the simulator says %s", i,
                           testkit::DecodedFrame::toString(frame->status).c_str());
                FUZZ_CHECK(Same(gathered, frame->message), "byte %zu: the gathered bytes differ", i);
                break;
            // Only TooLarge gets here: the other two endings have their own cases, and a byte that
            // ended nothing has already moved on to the next.
            default:
                FUZZ_CHECK(frame->status == Status::TooLong, "byte %zu: too large, the simulator says %s", i,
                           testkit::DecodedFrame::toString(frame->status).c_str());
                // The engine stops gathering at kMaxMessage bytes while the simulator's copy may
                // run on, so only the common start is compared. first() requires the simulator to
                // have kept at least that many bytes.
                FUZZ_CHECK(gathered.size() == ConsoleFrame::kMaxMessage &&
                               Same(gathered, std::span(frame->message).first(ConsoleFrame::kMaxMessage)),
                           "byte %zu: the first 64 bytes of an overlong frame differ", i);
                break;
        }
    }
}

void CompareOnEncoded(std::span<const std::uint8_t> bytes) {
    // An empty input has no byte 0 to hold the length, and one over kMaxMessage does not fit a
    // frame, so neither can make the round trip.
    if (bytes.empty() || bytes.size() > ConsoleFrame::kMaxMessage) return;
    std::vector<std::uint8_t> message = fuzz::toVector(bytes);
    // Byte 0 of a message is its own length: a 5-byte input gets 5 there, whatever it held before.
    message[0] = static_cast<std::uint8_t>(message.size());
    ConsoleFrame::Buffer frame;
    const std::size_t length = ConsoleFrame::Encode(message, frame);
    ConsoleFrame::Decoder engine;
    testkit::PanelFrameDecoder simulator;
    std::optional<testkit::DecodedFrame> decoded;
    for (std::size_t i = 0; i < length; ++i) {
        const Result result = engine.Feed(frame[i]);
        decoded = simulator.push(frame[i]);
        // Complete must come on the last byte and on no earlier one.
        FUZZ_CHECK((i + 1 == length) == (result == Result::Complete), "the engine's own frame ends at byte %zu", i);
    }
    FUZZ_CHECK(Same(engine.Message().bytes(), message), "the engine's own frame decodes to another message");
    // decoded keeps only what the last push returned, so it has a value only if the final byte
    // ended the frame for the simulator too.
    FUZZ_CHECK(decoded && decoded->status == Status::Ok && Same(decoded->message, message),
               "the simulator reads the engine's frame otherwise");
}

}  // namespace

// The same input serves twice, as raw line bytes and as a message to encode, so well-formed frames
// are tried even when the bytes themselves contain none.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CompareOnStream(bytes);
    CompareOnEncoded(bytes);
    return 0;
}
