// The embedded host's start and stop record: its bytes on the wire, and the reply read back
// from frames of any length.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/wire/HostShellCommand.h"

namespace korvane {
namespace {

// The record is checked against a hand-built image, so a change of field order or width fails here
// even when Encode and Decode still agree with each other.
TEST(HostShellCommandTest, AStopOfTheShellMonitorHasItsBytes) {
    const auto command = HostShellCommand::ForImage("HostWatchCE.exe", HostShellCommand::kStop);
    ASSERT_TRUE(command.has_value());
    const HostShellCommand::Bytes bytes = command->Encode();
    const std::string path = "\\Hard Disk\\Korvane\\HostWatchCE.exe";
    ASSERT_EQ(path.size(), 34u);
    // The path field holds 260 two-byte units from offset 16, which end at 536; the last four of
    // the 540 bytes are expected to be zero.
    std::vector<std::uint8_t> expected(540, 0);
    expected[0] = 0x0C;
    expected[4] = 1;     // status
    expected[8] = 0;     // stop
    expected[12] = 34;   // path length
    // Each character is widened to two bytes, low byte first, and its high byte is the zero
    // already there. The last character, i = 33, lands at 82.
    for (std::size_t i = 0; i < path.size(); ++i) expected[16 + 2 * i] = static_cast<std::uint8_t>(path[i]);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(HostShellCommandTest, ARecordRoundTrips) {
    const auto command = HostShellCommand::ForImage("CMAccept.exe", HostShellCommand::kStart);
    ASSERT_TRUE(command.has_value());
    const HostShellCommand::Bytes bytes = command->Encode();
    const auto back = HostShellCommand::Decode(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->code, 12);
    EXPECT_EQ(back->status, 1);
    EXPECT_EQ(back->action, 1);
    EXPECT_EQ(back->PathText(), "\\Hard Disk\\Korvane\\CMAccept.exe");
}

TEST(HostShellCommandTest, AFrameShorterThanTheRecordIsNoReply) {
    std::vector<std::uint8_t> frame(540, 0);
    frame[4] = 1;
    EXPECT_TRUE(HostShellCommand::Decode(frame).has_value());
    for (const std::size_t length : {0u, 8u, 539u}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(HostShellCommand::Decode(std::span(frame).first(length)).has_value());
    }
    // The first 540 bytes stay as they were and 60 bytes of 0xFF follow.
    frame.resize(600, 0xFF);
    ASSERT_TRUE(HostShellCommand::Decode(frame).has_value()) << "bytes after the record are ignored";
    EXPECT_EQ(HostShellCommand::Decode(frame)->status, 1);
}

TEST(HostShellCommandTest, AReplysPathIsReadWithinItsFieldWhateverItsLengthSays) {
    std::vector<std::uint8_t> frame(540, 0);
    // All 260 units are filled and none is zero, so the size read back can come only from the
    // length field and its limits.
    for (std::size_t i = 0; i < 260; ++i) frame[16 + 2 * i] = 'x';
    for (const std::int32_t length : {-5, 0, 3, 259, 260, 100000}) {
        SCOPED_TRACE(length);
        // The length goes in low byte first, by way of an unsigned value: -5 becomes FB FF FF FF.
        for (std::size_t i = 0; i < 4; ++i) frame[12 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> (8 * i));
        const auto reply = HostShellCommand::Decode(frame);
        ASSERT_TRUE(reply.has_value());
        // A negative length reads as an empty path, and 260 and 100000 both read as 259
        // characters.
        EXPECT_EQ(reply->path.size(), static_cast<std::size_t>(std::clamp(length, 0, 259)));
    }
}

TEST(HostShellCommandTest, AnImageWhosePathDoesNotFitMakesNoCommand) {
    // This is what the folder leaves of the longest path: a name of exactly this length is taken,
    // and one character more gives no command.
    const std::size_t room = HostShellCommand::kMaxPathLength - HostShellCommand::kHostFolder.size();
    EXPECT_TRUE(HostShellCommand::ForImage(std::string(room, 'a'), 1).has_value());
    EXPECT_FALSE(HostShellCommand::ForImage(std::string(room + 1, 'a'), 1).has_value());
}

}  // namespace
}  // namespace korvane
