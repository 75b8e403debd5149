// The status requests on the "FS_LINK" shared link: the engine's waiting end served by the
// handler, the automation side's end played by the peer double.

#include "deskengine/links/StatusLinkHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/SharedLinkAdaptor.h"
#include "common/names/IoNames.h"
#include "common/wire/FsLinkMessages.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fslink/FsLinkPeer.h"

namespace korvane {
namespace {

using testkit::eventually;
using testkit::FsLinkPeer;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using Error = CGenericCommunicationsDeviceError;
using M = FsLinkMessages;

// Time limit handed to the peer's waiting calls. A wait that runs out comes back false or empty,
// which the tests turn into a failure.
constexpr auto kWithin = 20s;

// Flattens an answer to bytes so that a table row can hold it as a plain list. A block field adds
// its whole content, any other field a single byte, so a number above 255 would be compared by its
// low byte alone.
Bytes Fields(const TagMessage& message) {
    Bytes out;
    for (const TagMessage::Field& field : message.fields()) {
        if (field.letter == 'p') {
            out.insert(out.end(), field.block.begin(), field.block.end());
        } else {
            out.push_back(static_cast<std::uint8_t>(field.number));
        }
    }
    return out;
}

// Holds both ends of one link for each test. Requests go in through the peer, Serve runs one pass
// over what has arrived, and answers are read back at the peer. The handler's state lives in the
// fixture, so a request cut short in one pass can be finished in the next.
class StatusLinkHandlerTest : public testing::Test {
protected:
    // Both ends must be attached before a test sends anything. The checks are EXPECT because a
    // fatal gtest assertion cannot be used in a constructor.
    StatusLinkHandlerTest() {
        EXPECT_TRUE(peer.attach(kWithin));
        EXPECT_TRUE(eventually([&] { return engine.IsAttached(); }));
    }

    // The peer's bytes have all arrived at the engine's end.
    bool Arrived(std::size_t count) {
        // Counts what lies unread at the engine's end, not what came since the last call. Serving
        // without this wait could meet half a request and end the pass early.
        return eventually([&] { return engine.BytesAvailable() >= static_cast<int>(count); });
    }
    // Runs one pass on the test's own thread, writing answers straight to the link. True means the
    // pass ended because nothing more waited; false comes back with automation off or when a
    // request is not fully there.
    bool Serve(bool automation = true) {
        return CStatusLinkHandler::Service(
            &engine, automation,
            [this](std::int32_t code, std::uint8_t value) {
                // Kept as text, so code 322 with value 7 is compared as "322=7".
                options.push_back(std::to_string(code) + "=" + std::to_string(value));
            },
            [this](const ByteArray& answer) { CStatusLinkHandler::WriteAnswer(engine, answer); }, state);
    }
    // "Nothing else was answered" checked by what comes next: a build request served now is
    // answered first, since anything the link had sent before would have arrived before it.
    void ExpectTheBuildAnswerNext() {
        peer.sendBytes(Bytes{M::kBuildRequest});
        // A fatal failure here leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(Arrived(1));
        EXPECT_TRUE(Serve());
        const auto next = peer.readAnswer(kWithin);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->tag(), M::kBuildAnswer) << "something was answered before it";
    }

    // Members are built in this order and destroyed in reverse, so the suite is there before
    // either end of the link and outlives both.
    testkit::ScopedSuite suite;
    CSharedLinkAdaptor engine{CSharedLinkAdaptor::kClientChannelSize, true, FileServerLinkName};
    FsLinkPeer peer;
    // Carries the bytes of an unfinished request, the count still to be skipped and the number of
    // refusals from one pass to the next.
    CStatusLinkHandler::State state;
    std::vector<std::string> options;
};

// Sends one request at a time and checks its answer, its effect on the options and that the link
// is left empty. Integers go low byte first: the option code 0x42, 0x01, 0, 0 is 0x142, or 322.
// The dropped block is two bytes, the count 3 and then three bytes.
TEST_F(StatusLinkHandlerTest, EachRequestIsAnsweredAsItsNumberSays) {
    const std::string build = "Build:51, Built on 15/5/23 ";
    struct Case {
        const char* what;
        Bytes request;
        std::optional<Bytes> answer;  // the answer's fields, the tag first
        std::vector<std::string> options;
    } cases[] = {
        {"status", {31, 1, 0, 0, 0, 2, 0, 0, 0}, Bytes{4, 1, 1, 1, 1}, {}},
        {"flag", {43, 9, 0, 0, 0, 1}, Bytes{20, 0}, {}},
        {"option: code and value go to the engine", {56, 0x42, 0x01, 0, 0, 7}, std::nullopt, {"322=7"}},
        {"build", {58}, [&] {
             // 21 is the answer's tag; 27 equals the length of the text, its trailing space
             // counted.
             Bytes b{21, 27};
             b.insert(b.end(), build.begin(), build.end());
             return b;
         }(), {}},
        {"a block, read and dropped", {63, 1, 2, 3, 0, 0, 0, 0xA, 0xB, 0xC}, std::nullopt, {}},
        {"presence", {65}, Bytes{24}, {}},
        {"an unknown number is skipped, the next byte read as a request", {99, 65}, Bytes{24}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by the rows, so an option left from an earlier row would spoil the
        // comparison below.
        options.clear();
        peer.sendBytes(c.request);
        ASSERT_TRUE(Arrived(c.request.size()));
        EXPECT_TRUE(Serve()) << "stopped because nothing more waited";
        // Shows that the request took exactly its own bytes. A block whose content was not
        // consumed would leave some here or have them read as requests.
        EXPECT_EQ(engine.BytesAvailable(), 0);
        if (c.answer) {
            const auto answer = peer.readAnswer(kWithin);
            ASSERT_TRUE(answer);
            EXPECT_EQ(Fields(*answer), *c.answer);
        }
        EXPECT_EQ(options, c.options);
        ASSERT_NO_FATAL_FAILURE(ExpectTheBuildAnswerNext()) << "nothing more";
    }
    EXPECT_EQ(CStatusLinkHandler::BuildText(), build);
}

TEST_F(StatusLinkHandlerTest, WithAutomationOffNothingIsRead) {
    peer.sendBytes(Bytes{65});
    ASSERT_TRUE(Arrived(1));
    EXPECT_FALSE(Serve(false));
    // The request is still in the channel: a refused pass must not consume it, or it would be lost
    // once automation is switched on.
    EXPECT_EQ(engine.BytesAvailable(), 1);
    // Served with automation on, the same request is the first thing answered.
    EXPECT_TRUE(Serve());
    const auto presence = peer.readAnswer(kWithin);
    ASSERT_TRUE(presence);
    EXPECT_EQ(presence->tag(), M::kPresenceAnswer);
}

// The status request is nine bytes: its number and two int32 values. Five come first, so the pass
// must keep them and answer nothing; the next four complete the request.
TEST_F(StatusLinkHandlerTest, ARequestNotFullyThereEndsThePassUnansweredAndIsReadOnWhenTheRestComes) {
    peer.sendBytes(Bytes{31, 1, 0, 0, 0});
    ASSERT_TRUE(Arrived(5));
    EXPECT_FALSE(Serve()) << "one int32 of two: the link error";
    EXPECT_TRUE(peer.waitUntilSent(kWithin)) << "the peer's write was taken all the same";
    // The 65 behind the completed request shows that reading goes on in step after the join.
    peer.sendBytes(Bytes{2, 0, 0, 0, 65});
    ASSERT_TRUE(Arrived(5));
    EXPECT_TRUE(Serve());
    const auto status = peer.readAnswer(kWithin);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->tag(), M::kStatusAnswer) << "the first answer: none for the half request";
    const auto presence = peer.readAnswer(kWithin);
    ASSERT_TRUE(presence);
    EXPECT_EQ(presence->tag(), M::kPresenceAnswer);
}

TEST_F(StatusLinkHandlerTest, ABlockCountTheLinkCannotHoldRefusesThatRequestAloneAndTheOthersAreServed) {
    testkit::EventLogCapture log;
    // Builds the seven bytes before a block's content: the number, two bytes and the count, low
    // byte first. A count of -1 becomes four bytes of 0xFF.
    const auto head = [](std::int32_t count) {
        Bytes request{M::kSkippedBlock, 1, 2};
        for (int shift = 0; shift < 32; shift += 8) request.push_back(static_cast<std::uint8_t>(count >> shift));
        return request;
    };
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    constexpr std::size_t kTooMany = M::kMaxSkippedBytes + 1;
    // Must stay below kTooMany, since the second write is sized by an unsigned subtraction.
    // Splitting the block makes the skipping span two passes.
    constexpr std::size_t kFirstPiece = 0x10000;
    struct Case {
        const char* what;
        std::vector<Bytes> blocks;  // each one write of the peer, served before the next
        int presenceAnswers;
    } cases[] = {
        {"a negative count names no bytes: the head alone is skipped", {join({head(-1), {65}})}, 1},
        {"valid requests before and after a refused one in the same block", {join({{65}, head(-1), {65, 65}})}, 3},
        {"a count above a channel: the bytes it names are dropped as they come, then the next request",
         {join({head(static_cast<std::int32_t>(kTooMany)), Bytes(kFirstPiece, 0xAB)}),
          join({Bytes(kTooMany - kFirstPiece, 0xCD), {65}})},
         1},
        {"the largest count a field holds: only its head has come yet", {join({head(0x7FFFFFFF), {65, 65}})}, 0},
    };
    // Runs on across the rows because the state is never reset: each row adds exactly one refusal,
    // even the one served in two passes.
    std::uint64_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Bytes& block : c.blocks) {
            peer.sendBytes(block);
            ASSERT_TRUE(Arrived(block.size()));
            EXPECT_TRUE(Serve());
            EXPECT_EQ(engine.BytesAvailable(), 0);
            EXPECT_TRUE(state.pending.empty()) << "nothing of a refused request is kept";
        }
        EXPECT_EQ(state.refused.GetRefusedCount(), ++refused);
        for (int k = 0; k < c.presenceAnswers; ++k) {
            const auto presence = peer.readAnswer(kWithin);
            ASSERT_TRUE(presence);
            EXPECT_EQ(presence->tag(), M::kPresenceAnswer);
        }
        // The last row names 2147483647 bytes and sends two, so a build request now would be
        // swallowed as part of the block. That row has to stay last for the same reason.
        if (state.skipping == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectTheBuildAnswerNext()) << "in step again";
        }
    }
    EXPECT_TRUE(log.contains("Refused a packet on the FS_LINK link: "));
    EXPECT_GT(state.skipping, 0u) << "the last request's bytes are still awaited";
}

// The handler the loop serves, with its writer, against a peer that stops reading. The link
// here has no time-out: an answer written on the passing thread would wait for ever.
TEST_F(StatusLinkHandlerTest, APeerThatStopsReadingHoldsUpNoPassAndGetsEveryAnswerInOrderOnceItReads) {
    CStatusLinkHandler handler(&engine, [] { return true; }, {});

    peer.holdReading(true);
    const Bytes requests[] = {{31, 1, 0, 0, 0, 2, 0, 0, 0}, {M::kBuildRequest}, {65}};
    for (const Bytes& request : requests) {
        peer.sendBytes(request);
        ASSERT_TRUE(eventually([&] { return engine.BytesAvailable() > 0; }));
        // The pass has to return although the peer takes nothing, so the answer cannot be waited
        // for here.
        EXPECT_TRUE(handler.Service());
    }
    EXPECT_TRUE(peer.nothingWithin(0ms)) << "the peer has read nothing";

    // Reading starts only now, so the three answers must have been kept meanwhile, and in the
    // order of their requests.
    peer.holdReading(false);
    std::vector<int> tags;
    for (int i = 0; i < 3; ++i) {
        const auto answer = peer.readAnswer(kWithin);
        ASSERT_TRUE(answer) << i;
        tags.push_back(answer->tag());
    }
    EXPECT_EQ(tags, (std::vector<int>{M::kStatusAnswer, M::kBuildAnswer, M::kPresenceAnswer}));
}

// Five codes have a text of their own, two of them ending in a colon; GenericLinkError and
// LinkReadAborted share the fall-back.
TEST(StatusLinkHandlerErrorTest, ALinkErrorsTextGetsItsSuffix) {
    const std::pair<int, const char*> cases[] = {
        {Error::ReadTimeout, " ->ReadTimeout"},
        {Error::SerialPackingError, " ->SerialPackingError:"},
        {Error::SerialPackingCheckSumFailed, " ->SerialPackingCheckSumFailed:"},
        {Error::DataTooLargeError, " ->DataTooLargeError"},
        {Error::WrongSizedData, " ->WrongSizedData"},
        {Error::GenericLinkError, " ->DEFUALT"},
        {Error::LinkReadAborted, " ->DEFUALT"},
    };
    for (const auto& [code, suffix] : cases) EXPECT_EQ(CStatusLinkHandler::ErrorSuffix(code), suffix) << code;
}

}  // namespace
}  // namespace korvane
