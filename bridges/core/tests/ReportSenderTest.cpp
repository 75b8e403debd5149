/*
 * Feeds CReportSender::Send a queue of entries, each a code, a length and that many bytes, and
 * records which packets go to which destination. RouteOf stands in for a bridge's routing table,
 * and SendAll collects the packets in the order they are handed over. The tests cover the routing
 * order, entries that are too short and texts that are too long.
 */
#include "bridges/core/ReportSender.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/wire/BridgePacket.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using D = CReportSender::Destination;
using F = CReportSender::Form;
using Sent = std::vector<std::pair<D, Bytes>>;

// Codes of the test's own routes.
constexpr std::uint8_t kKeyBoth = 1;
constexpr std::uint8_t kKeyScreenFirst = 2;
constexpr std::uint8_t kPairEngine = 3;
// A real display line code, because the packets made from it are decoded by BridgePacket below.
constexpr std::uint8_t kTextScreen = ReportCode::kDisplayLines.first;
constexpr std::uint8_t kUnrouted = 9;

// The three flags say whether the engine gets the packet, whether the screen does, and whether the
// screen comes first. An unknown code gets the empty route, which sends nothing.
CReportSender::Route RouteOf(std::uint8_t code) {
    switch (code) {
        case kKeyBoth: return {F::Key, true, true, false};
        case kKeyScreenFirst: return {F::Key, true, true, true};
        case kPairEngine: return {F::Pair, true, false, false};
        case kTextScreen: return {F::Text, false, true, false};
        default: return {};
    }
}

Sent SendAll(const Bytes& queue, std::uint8_t port) {
    Sent sent;
    const int count = CReportSender::Send(queue, port, RouteOf, [&](D to, std::span<const std::uint8_t> packet) {
        // The packet is copied because the span is only a view of bytes that the sender owns.
        sent.emplace_back(to, Bytes(packet.begin(), packet.end()));
    });
    EXPECT_EQ(count, static_cast<int>(sent.size()));
    return sent;
}

TEST(ReportSender, EachEntryGoesByItsRouteInItsOrder) {
    const Bytes queue{kKeyBoth, 1, 7, kUnrouted, 1, 1, kKeyScreenFirst, 1, 3, kPairEngine, 2, 0xE0, 0xFC};
    // A key packet is the port, the code, the value and a closing FF; the pair packet below
    // carries its two bytes in the last two places.
    const Bytes both{4, kKeyBoth, 7, 0xFF};
    const Bytes screenFirst{4, kKeyScreenFirst, 3, 0xFF};
    const Sent expected{{D::Engine, both},
                        {D::Screen, both},
                        {D::Screen, screenFirst},
                        {D::Engine, screenFirst},
                        {D::Engine, Bytes{4, kPairEngine, 0xE0, 0xFC}}};
    EXPECT_EQ(SendAll(queue, 4), expected);
}

TEST(ReportSender, ShortEntriesArePassedOverAndALongTextIsCutToWhatAPacketHolds) {
    // A key without its byte and a pair with one byte of two send nothing, yet their length bytes
    // still lead the reader to the next entry.
    Bytes queue{kKeyBoth, 0, kPairEngine, 1, 5};
    queue.push_back(kTextScreen);
    queue.push_back(120);
    std::string text(120, 'x');
    // A zero inside the text must not end it: the decoded text is expected to have a space there
    // and to go on.
    text[1] = '\0';
    queue.insert(queue.end(), text.begin(), text.end());
    // A last entry that says more bytes than the queue holds goes with what there is.
    queue.insert(queue.end(), {kTextScreen, 10, 'a', 'b'});

    const Sent sent = SendAll(queue, 0);
    ASSERT_EQ(sent.size(), 2u);
    const auto longText = BridgePacket::decodeFromBridge(sent[0].second);
    ASSERT_TRUE(longText.ok());
    std::u16string want(BridgePacket::kMaxTextCharacters, u'x');
    want[1] = u' ';
    EXPECT_EQ(longText->text(), want);
    EXPECT_EQ(BridgePacket::decodeFromBridge(sent[1].second)->text(), u"ab");
}

}  // namespace
}  // namespace korvane
