/*
 * Checks the byte framing of the panel line in both directions: 0xC8 starts a frame, 0xC9 ends it,
 * and 0xCA escapes the byte after it. Encoding is compared byte for byte. Decoding pushes one byte
 * at a time and collects a result whenever the decoder hands one back, with its status, the noise
 * skipped before it and the number of restarts. A round trip and a reset in mid-frame complete the
 * picture.
 */
#include "testkit/console/PanelFrame.h"

#include <gtest/gtest.h>

#include "testkit/console/PanelFrameDecoder.h"

using korvane::testkit::DecodedFrame;
using korvane::testkit::PanelFrame;
using korvane::testkit::PanelFrameDecoder;
using Bytes = std::vector<std::uint8_t>;
using Status = DecodedFrame::Status;

namespace {

// The decoder belongs to the caller and keeps its state between calls, so a frame may be left half
// read here and continued or reset afterwards. Bytes that finish no frame add nothing to the
// result.
std::vector<DecodedFrame> decodeAll(PanelFrameDecoder& decoder, const Bytes& wire) {
    std::vector<DecodedFrame> frames;
    for (const std::uint8_t byte : wire) {
        if (auto frame = decoder.push(byte)) frames.push_back(std::move(*frame));
    }
    return frames;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(PanelFrameTest, EncodesWithEscapesAndLeavesTheLengthByteAlone) {
    struct Case {
        const char* name;
        Bytes message;
        Bytes frame;
    };
    // The length byte counts itself and the rest of the message, without escapes or frame marks: 4
    // for the poll. The encoder does not correct it. Only 0xC8, 0xC9 and 0xCA get an escape; 0xC7
    // next to them does not.
    const Case cases[] = {
        {"a poll", {0x04, 0x00, 0x09, 0x07}, {0xC8, 0x04, 0x00, 0x09, 0x07, 0xC9}},
        {"start, end and escape bytes in the message",
         {0x06, 0x0D, 0xC8, 0xC9, 0xCA, 0xC7},
         {0xC8, 0x06, 0x0D, 0xCA, 0xC8, 0xCA, 0xC9, 0xCA, 0xCA, 0xC7, 0xC9}},
        {"a length byte that is wrong goes out as it is", {0x09, 0x01}, {0xC8, 0x09, 0x01, 0xC9}},
        {"an empty message", {}, {0xC8, 0xC9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelFrame::encode(c.message), c.frame);
    }
    // The largest message in its worst case: 64 bytes, each with an escape, plus start and end
    // make 2 * 64 + 2 = 130. The first byte is escaped like the others.
    EXPECT_EQ(PanelFrame::encode(Bytes(64, 0xC9)).size(), 130u);
    EXPECT_THROW(PanelFrame::encode(Bytes(65, 0)), std::length_error);
}

TEST(PanelFrameTest, DecodesWhatTheLineCarries) {
    struct Expected {
        Status status;
        Bytes message;
        std::size_t noise = 0;
        unsigned restarts = 0;
    };
    Bytes sixtyFour(64, 0x11);
    // The first byte has to equal the message size for the frame to be Ok. The 65-byte message
    // needs no such care, since it is given up as too long before its length is compared.
    sixtyFour[0] = 64;
    Bytes sixtyFive(65, 0x11);
    struct Case {
        const char* name;
        Bytes wire;
        std::vector<Expected> frames;
    };
    // Outside a frame, end and escape bytes have no meaning and count as noise, hence 3 in the
    // second case. In the overlong case the frame is reported at its 65th byte, so the 0x22 and
    // 0xC9 that follow are the 2 noise bytes of the next frame. A restart drops what was collected
    // and does not count it as noise.
    const Case cases[] = {
        {"one frame", {0xC8, 0x04, 0x01, 0x09, 0x07, 0xC9}, {{Status::Ok, {0x04, 0x01, 0x09, 0x07}}}},
        {"noise before the start byte is counted",
         {0x00, 0xC9, 0xCA, 0xC8, 0x04, 0x01, 0x09, 0x07, 0xC9},
         {{Status::Ok, {0x04, 0x01, 0x09, 0x07}, 3}}},
        {"an escaped end byte does not end the frame",
         {0xC8, 0x04, 0x74, 0xCA, 0xC9, 0x00, 0xC9},
         {{Status::Ok, {0x04, 0x74, 0xC9, 0x00}}}},
        {"an escaped byte may be any value", {0xC8, 0x03, 0xCA, 0x41, 0x00, 0xC9}, {{Status::Ok, {0x03, 0x41, 0x00}}}},
        {"a start byte inside a frame begins it again",
         {0xC8, 0x04, 0x01, 0xC8, 0x04, 0x00, 0x09, 0x07, 0xC9},
         {{Status::Ok, {0x04, 0x00, 0x09, 0x07}, 0, 1}}},
        {"a length byte that does not match", {0xC8, 0x05, 0x01, 0x09, 0x07, 0xC9},
         {{Status::WrongLength, {0x05, 0x01, 0x09, 0x07}}}},
        {"an empty frame has no length at all", {0xC8, 0xC9}, {{Status::WrongLength, {}}}},
        {"64 message bytes fit", concat({{0xC8}, sixtyFour, {0xC9}}), {{Status::Ok, sixtyFour}}},
        {"the 65th gives the frame up; its rest is noise before the next",
         concat({{0xC8}, sixtyFive, {0x22, 0xC9}, {0xC8, 0x04, 0x00, 0x01, 0x02, 0xC9}}),
         {{Status::TooLong, sixtyFive}, {Status::Ok, {0x04, 0x00, 0x01, 0x02}, 2}}},
        {"frames back to back",
         {0xC8, 0x04, 0x65, 0x00, 0x00, 0xC9, 0xC8, 0x04, 0x65, 0x01, 0x00, 0xC9},
         {{Status::Ok, {0x04, 0x65, 0x00, 0x00}}, {Status::Ok, {0x04, 0x65, 0x01, 0x00}}}},
        {"a frame without its end gives nothing yet", {0xC8, 0x04, 0x01, 0x09}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFrameDecoder decoder;
        const std::vector<DecodedFrame> frames = decodeAll(decoder, c.wire);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same position.
        ASSERT_EQ(frames.size(), c.frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].status, c.frames[i].status) << i;
            EXPECT_EQ(frames[i].message, c.frames[i].message) << i;
            EXPECT_EQ(frames[i].noiseBefore, c.frames[i].noise) << i;
            EXPECT_EQ(frames[i].restarts, c.frames[i].restarts) << i;
        }
    }
}

TEST(PanelFrameTest, EveryByteValueSurvivesTheRoundTrip) {
    for (int first = 0; first < 256; first += 4) {
        Bytes message(64);
        // The cast wraps at 256, so the block from 252 runs on to 0 and up. Index 0 is then
        // overwritten by the length, but steps of 4 make the blocks overlap: a value lost there
        // appears at index 4 of the block before.
        for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(first + i);
        message[0] = 64;
        PanelFrameDecoder decoder;
        const std::vector<DecodedFrame> frames = decodeAll(decoder, PanelFrame::encode(message));
        ASSERT_EQ(frames.size(), 1u) << first;
        EXPECT_EQ(frames[0].status, Status::Ok) << first;
        EXPECT_EQ(frames[0].message, message) << first;
    }
}

TEST(PanelFrameTest, AResetForgetsAFrameInProgress) {
    PanelFrameDecoder decoder;
    decodeAll(decoder, {0x13, 0xC8, 0x04, 0x01});
    EXPECT_TRUE(decoder.inFrame());
    decoder.reset();
    EXPECT_FALSE(decoder.inFrame());
    // After the reset, the rest of the old frame is noise: 0x09, 0x07 and 0xC9 make 3. The 0x13
    // pushed before the reset is no longer counted.
    const std::vector<DecodedFrame> frames = decodeAll(decoder, {0x09, 0x07, 0xC9, 0xC8, 0x04, 0x01, 0x09, 0x07, 0xC9});
    ASSERT_EQ(frames.size(), 1u);
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(frames[0].message, (Bytes{0x04, 0x01, 0x09, 0x07}));
    EXPECT_EQ(frames[0].noiseBefore, 3u);
}
