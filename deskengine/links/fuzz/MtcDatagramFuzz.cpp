// The MIDI timecode socket's decoder on runs of datagrams ([u8 length][bytes] pieces), feeding
// the timecode receiver as MIDI timecode: every position it reports is one a timecode can hold,
// and the receiver's state stays one of its four.

#include <vector>

#include "deskengine/links/MtcSocket.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

// Checks each position the decoder reports before handing it on, so a bad value stops at the check
// and never reaches the receiver. Hours may run to 31, not 23, because MIDI timecode carries them
// in five bits.
class CheckingSink : public CMtcSocket::Sink {
public:
    // Must be set before the first datagram goes in, as OnMtc dereferences it without a null test.
    CTimecodeReceiver* receiver = nullptr;
    void OnMtc(int quarterFrame, int hours, int minutes, int seconds, int frames, int rateIndex) override {
        FUZZ_CHECK(quarterFrame == 0 || quarterFrame == 1, "quarter-frame flag %d", quarterFrame);
        FUZZ_CHECK(hours >= 0 && hours <= 31, "hours %d", hours);
        FUZZ_CHECK(minutes >= 0 && minutes <= 59, "minutes %d", minutes);
        FUZZ_CHECK(seconds >= 0 && seconds <= 59, "seconds %d", seconds);
        FUZZ_CHECK(frames >= 0 && frames <= 29, "frames %d", frames);
        FUZZ_CHECK(rateIndex >= 0 && rateIndex <= 4, "rate index %d", rateIndex);
        receiver->OnMtc(quarterFrame, hours, minutes, seconds, frames, rateIndex);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    // Built once and kept between inputs, so where one input leaves the receiver is where the next
    // begins.
    static CTimecodeReceiver receiver([] {
        CTimecodeReceiver::Options options;
        options.serialReader = false;
        options.mtcSocket = false;
        options.dropoutWatch = false;
        return options;
    }());
    static const bool setUp = [] {
        receiver.SetLockedMode(0);
        receiver.SetFollow(true);
        return true;
    }();
    (void)setUp;
    // Sink and socket are new for each input; the sink is declared first so that it outlives the
    // socket that reports to it.
    CheckingSink sink;
    sink.receiver = &receiver;
    CMtcSocket socket(sink);
    fuzz::InputReader input(data, size);
    while (!input.empty()) {
        // Each pass uses up at least the length byte, so the loop ends; a length of 0 hands the
        // socket an empty datagram.
        const auto datagram = input.take(input.byte());
        socket.OnReceive(datagram);
    }
    const std::int32_t state = receiver.GetState();
    FUZZ_CHECK(state >= 0 && state <= 3, "receiver state %d", state);
    FUZZ_CHECK(receiver.GetCurrentFrames() >= 0, "frames %d", receiver.GetCurrentFrames());
    return 0;
}
