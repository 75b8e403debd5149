/*
 * Runs the link adaptor against an in-memory card, so that its byte order, buffering, retries and
 * time-outs can be checked without hardware. CardLink replaces the driver calls beneath the
 * adaptor: a test fills its card or sets its failures, calls the adaptor's public operations, then
 * compares what CardLink recorded. Two tests use the plain adaptor instead, to see how it fails
 * when no handle can be had. Tests that measure waiting read a ManualTime clock, which makes exact
 * millisecond comparisons possible.
 */
#include "common/devices/VornLinkAdaptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/base/tests/DebugCapture.h"
#include "common/base/tests/EventLogCapture.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CVornLinkAdaptor;
using korvane::testkit::ManualTime;
using korvane::testkit::readBytes;
using korvane::testkit::ScopedSuite;
using korvane::testkit::thrownCode;
using korvane::testsupport::DebugCapture;
using korvane::testsupport::EventLogCapture;
using Code = korvane::CGenericCommunicationsDeviceError::ErrorCode;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Matches a whole trace line, not a part of one. The texts are held in a local first because both
// iterators must come from the same container.
bool traced(const DebugCapture& capture, const std::string& text) {
    const auto texts = capture.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The adaptor over a card made for the test: the bytes it holds, the controls it was given,
// the reads it was asked for and writes that fail a given number of times.
class CardLink : public CVornLinkAdaptor {
public:
    struct Control {
        std::uint32_t code;
        Bytes input;
        // Lets whole lists of controls be compared at once, so order, code and input bytes all
        // have to agree.
        bool operator==(const Control&) const = default;
    };

    std::deque<std::uint8_t> card;
    std::vector<Control> controls;
    std::vector<std::uint32_t> readRequests;
    // Holds the writes the card accepted; a write made to fail leaves nothing here.
    std::vector<Bytes> written;
    int failingWrites = 0;
    bool startFails = false;
    int cancels = 0;
    // Empty until OpenDriver is called, so a test can tell device 0 from no call at all.
    std::optional<int> openedDevice;

    void SetReadAvailableMode(bool on) { m_bReadAvailable = on; }

protected:
    std::optional<int> OpenDriver(int deviceNumber) override {
        openedDevice = deviceNumber;
        // An arbitrary handle, different from the -1 of a closed link; the tests look for this
        // same number in GetHandle.
        return 7;
    }
    // Records each control before deciding its result, so even a start that is made to fail shows
    // up in the list.
    bool DriverControl(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override {
        controls.push_back({code, Bytes(input.begin(), input.end())});
        if (code == kBytesWaitingCode) {
            const auto count = static_cast<std::uint32_t>(card.size());
            // The count goes out with its lowest byte first: 10 waiting bytes become 10, 0, 0, 0.
            // The bound on output.size() keeps a shorter buffer from being overrun.
            for (std::size_t i = 0; i < output.size() && i < 4; ++i) output[i] = static_cast<std::uint8_t>(count >> (8 * i));
        }
        return !(code == kStartLinkCode && startFails);
    }
    // Hands over what is there without waiting. An empty card gives a successful read of 0 bytes,
    // not an empty optional, so the adaptor sees a quiet card and not a broken driver.
    std::optional<std::uint32_t> DriverRead(std::uint8_t* buffer, std::uint32_t length) override {
        readRequests.push_back(length);
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(length, card.size()));
        std::copy_n(card.begin(), count, buffer);
        // Bytes handed over leave the card, so a later request or count sees only the remainder.
        card.erase(card.begin(), card.begin() + count);
        return count;
    }
    bool DriverWrite(const std::uint8_t* data, std::uint32_t length) override {
        // Counts down one failure per call, so a value of 3 makes three writes fail and lets the
        // fourth through.
        if (failingWrites > 0) {
            --failingWrites;
            return false;
        }
        written.emplace_back(data, data + length);
        return true;
    }
    void DriverCancel() override { ++cancels; }
};

}  // namespace

TEST(VornLinkAdaptorTest, WithoutTheCardsDriverOpenFailsWithALinkErrorAndSaysSo) {
    ScopedSuite suite;
    DebugCapture trace;
    EventLogCapture log;
    CVornLinkAdaptor link;
    EXPECT_EQ(thrownCode([&] { link.Open(0); }), Code::GenericLinkError);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.GetHandle(), -1);
    EXPECT_TRUE(traced(trace, "Cannot get a handle to the Vorn driver."));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, korvane::platform::EventLog::Type::Error);
    EXPECT_NE(entries[0].text.find("Cannot get a handle to the Vorn driver."), std::string::npos);
    // Open was given 0, yet the log entry names card 1: the operator's numbering starts one higher
    // than the caller's.
    EXPECT_NE(entries[0].text.find("card 1"), std::string::npos);
}

TEST(VornLinkAdaptorTest, EveryOperationOnTheCardNeedsAHandle) {
    ScopedSuite suite;
    CVornLinkAdaptor link;
    const Bytes data(4, 0);
    std::uint8_t buffer[4] = {};
    std::uint32_t got = 0;
    // Each operation carries its name so that a failure in the loop below says which one did not
    // throw.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"Read", [&] { link.Read(buffer, 4, got); }},
        {"Write", [&] { link.Write(data.data(), 4); }},
        {"WriteBlock", [&] { link.WriteBlock(data.data(), 4); }},
        {"BytesAvailable", [&] { (void)link.BytesAvailable(); }},
        {"SetTimeout", [&] { link.SetTimeout(5); }},
        {"LinkControl0", [&] { link.LinkControl0(); }},
        {"LinkControl1", [&] { link.LinkControl1(); }},
        {"LinkControl2", [&] { link.LinkControl2(); }},
    };
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(thrownCode(operation), Code::GenericLinkError) << name;
    }
}

TEST(VornLinkAdaptorTest, OpenStartsTheCardsLinkAndControlsGoToTheCard) {
    ScopedSuite suite;
    struct Case {
        bool startFails;
        const char* trace;
    };
    // A start control that fails does not make Open fail: both cases expect an open link with
    // handle 7, and only the trace text differs.
    for (const Case c : {Case{false, "PCI Link Started"}, Case{true, "PCI Link NOT Started"}}) {
        DebugCapture trace;
        CardLink link;
        link.startFails = c.startFails;
        link.Open(2);
        EXPECT_EQ(link.openedDevice, 3) << "the driver numbers cards from 1";
        EXPECT_TRUE(link.IsOpen());
        EXPECT_EQ(link.GetHandle(), 7);
        EXPECT_TRUE(traced(trace, c.trace));
        // Stops the test here if nothing was recorded, since the next check reads the first
        // element.
        ASSERT_FALSE(link.controls.empty());
        EXPECT_EQ(link.controls[0], (CardLink::Control{CVornLinkAdaptor::kStartLinkCode, {20, 0, 0, 0}}));

        // Drops what Open sent, so the list compared below holds just the five calls that follow.
        link.controls.clear();
        link.SetTimeout(30);
        link.SetTimeout(-1);
        link.LinkControl0();
        link.LinkControl1();
        link.LinkControl2();
        // Time-outs are multiplied by 1000 and sent lowest byte first: 30 becomes 30000, or
        // 0x7530, hence 0x30, 0x75. The negative time-out goes to the card as 0, while
        // GetReadTimeout still answers the -1 that was set.
        const std::vector<CardLink::Control> expected{
            {CVornLinkAdaptor::kSetTimeoutCode, {0x30, 0x75, 0, 0}},
            {CVornLinkAdaptor::kSetTimeoutCode, {0, 0, 0, 0}},
            {CVornLinkAdaptor::kLinkControl0Code, {0}},
            {CVornLinkAdaptor::kLinkControl1Code, {0}},
            {CVornLinkAdaptor::kLinkControl2Code, {0}},
        };
        EXPECT_EQ(link.controls, expected);
        EXPECT_EQ(link.GetReadTimeout(), -1);

        link.Close();
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.GetHandle(), -1);
        EXPECT_EQ(link.GetLinkNumber(), -1);
    }
}

TEST(VornLinkAdaptorTest, ReadsTakeWhatTheyAskForAndKeepWhatTheCardGaveBeyondIt) {
    ScopedSuite suite;
    ManualTime time;
    struct Case {
        bool readAvailable;
        std::vector<std::uint32_t> requests;
    };
    // Read-available mode asks for all the card holds and keeps the rest for the next read.
    for (const Case& c : {Case{false, {4, 6}}, Case{true, {10}}}) {
        CardLink link;
        link.Open(0);
        link.SetReadAvailableMode(c.readAvailable);
        link.card = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        EXPECT_EQ(readBytes(link, 4), (Bytes{1, 2, 3, 4}));
        const std::uint64_t before = time.now();
        EXPECT_EQ(readBytes(link, 6), (Bytes{5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(time.now(), before) << "bytes at hand are not kept waiting for the card";
        // Without read-available mode the two reads ask the driver for 4 and then 6 bytes. With
        // it, the first read asks for all 10, and the second is served from the 6 left in the
        // buffer without another request.
        EXPECT_EQ(link.readRequests, c.requests);
        EXPECT_EQ(link.GetBufferedCount(), 0u);
    }
}

TEST(VornLinkAdaptorTest, AnEmptyCardEndsTheReadAtTheTimeOutAndAFailedWriteIsTriedTwentyTimes) {
    ScopedSuite suite;
    ManualTime time;
    CardLink link;
    link.Open(0);
    link.card = {1, 2};
    std::uint8_t buffer[4] = {};
    std::uint32_t got = 0;
    std::uint64_t start = time.now();
    EXPECT_EQ(thrownCode([&] { link.Read(buffer, 4, got); }), Code::ReadTimeout);
    // The two bytes that did arrive are still reported when the read throws, so a caller can tell
    // a partial read from an empty one.
    EXPECT_EQ(got, 2u);
    // No time-out was set, so this is the adaptor's default of 3000 ms; the extra 10 ms leaves
    // room for the last polling step.
    EXPECT_GE(time.now() - start, 3000u);
    EXPECT_LE(time.now() - start, 3010u);
    EXPECT_EQ(link.cancels, 1);

    struct Case {
        int failures;
        std::optional<int> code;
        std::uint64_t pausesMs;
    };
    const Bytes data{9, 9, 9};
    // Each failed try but the twentieth is followed by a 100 ms pause. Three failures cost 300 ms
    // and 19 cost 1900 ms before the last try succeeds; 20 also cost 1900 ms, because the write
    // gives up without pausing again.
    for (const Case c : {Case{0, std::nullopt, 0}, Case{3, std::nullopt, 300}, Case{19, std::nullopt, 1900},
                         Case{20, Code::WriteTimeout, 1900}}) {
        link.failingWrites = c.failures;
        link.written.clear();
        start = time.now();
        EXPECT_EQ(thrownCode([&] { link.Write(data.data(), 3); }), c.code) << c.failures;
        EXPECT_EQ(time.now() - start, c.pausesMs) << c.failures;
        EXPECT_EQ(link.written.size(), c.code ? 0u : 1u) << c.failures;
    }
}

TEST(VornLinkAdaptorTest, WriteBlockGoesToTheCardInPiecesEndingWithAShortOne) {
    ScopedSuite suite;
    struct Case {
        std::uint32_t length;
        std::vector<std::size_t> pieces;
    };
    // Pieces hold at most 32768 bytes, and one shorter than that marks the end: 70000 leaves 4464
    // for the last. A length that divides evenly, such as 65536, therefore needs an empty piece
    // after the two full ones.
    for (const Case& c : {Case{70000, {32768, 32768, 4464}}, Case{65536, {32768, 32768, 0}}, Case{10, {10}}}) {
        CardLink link;
        link.Open(0);
        const Bytes block(c.length, 3);
        link.WriteBlock(block.data(), c.length);
        std::vector<std::size_t> pieces;
        for (const Bytes& piece : link.written) pieces.push_back(piece.size());
        EXPECT_EQ(pieces, c.pieces) << c.length;
    }
}
