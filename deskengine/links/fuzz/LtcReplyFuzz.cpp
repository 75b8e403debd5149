// The LTC reader box's replies, 7 bytes at a time: a reply is taken exactly when its sum checks,
// a taken reply keeps its bytes, and the timecode receiver that follows the taken ones stays in
// one of its four states with a rate index of 0 to 4.

#include <vector>

#include "deskengine/links/SerialTimecodeReply.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    fuzz::FuzzSuite();
    static CTimecodeReceiver receiver([] {
        CTimecodeReceiver::Options options;
        options.serialReader = false;
        options.mtcSocket = false;
        options.dropoutWatch = false;
        return options;
    }());
    static const bool setUp = [] {
        receiver.SetLockedMode(1);
        receiver.SetFollow(true);
        return true;
    }();
    (void)setUp;
    fuzz::InputReader input(data, size);
    while (input.remaining() >= SerialTimecodeReply::kSize) {
        const auto bytes = input.take(SerialTimecodeReply::kSize);
        const unsigned sum = bytes[0] + bytes[1] + bytes[2] + bytes[3] + bytes[4];
        const bool sums = (((bytes[6] & 7u) << 8) | bytes[5]) == sum;
        const auto reply = SerialTimecodeReply::Decode(bytes);
        FUZZ_CHECK(reply.has_value() == sums, "taken %d, sum checks %d", reply.has_value(), sums);
        if (!reply) continue;
        FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), reply->bytes.begin()), "a taken reply changed");
        const SerialTimecodeReply again =
            SerialTimecodeReply::Make(reply->Hours() % 100, reply->Minutes() % 100, reply->Seconds() % 100,
                                      reply->Frames() % 100, reply->Status());
        FUZZ_CHECK(SerialTimecodeReply::IsGood(again.bytes), "a made reply fails its own sum");
        receiver.OnSerialReply(*reply);
    }
    FUZZ_CHECK(receiver.GetState() >= 0 && receiver.GetState() <= 3, "state %d", receiver.GetState());
    FUZZ_CHECK(receiver.GetRateIndex() >= 0 && receiver.GetRateIndex() <= 4, "rate index %d", receiver.GetRateIndex());
    return 0;
}
