// The muxer's firmware exchange against the simulated boot loaders: what the engine writes on
// its to-console link reaches the boards as they expect it, and their replies come back to the
// engine as the firmware update reads them.

#include <gtest/gtest.h>

#include <vector>

#include "common/devices/OccLink.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using Octets = std::vector<std::uint8_t>;

namespace {

constexpr const char* kDesk = R"(
link 4
panel id=0 type=Channel/BP
board device="Channel Backplane"
board device=Channel version=54 mask=0xFF state=erased
)";

class QuietHost : public ConsoleMuxerHost {
public:
    void SetMainWindowTitle(std::string_view) override {}
    void PostQuit() override {}
    void EndProcess(int) override {}
    bool StopRequested() const override { return false; }
};

class MuxerBootLoaderTest : public ::testing::Test {
protected:
    MuxerBootLoaderTest() {
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        from.SetTimeout(10);
        map.Reset();
        muxer = std::make_unique<CConsoleMuxer>(&host, &map, &to, &from);
    }
    ~MuxerBootLoaderTest() override { muxer.reset(); }

    // The 9-byte replies the muxer passes on, until `count` came or a second passes without one.
    std::vector<Octets> replies(std::size_t count) {
        std::vector<Octets> got;
        while (got.size() < count) {
            ConsoleMessage message;
            if (!TimedReadMessage(from, message, 1000)) break;
            if (message.Type() < 0x6A || message.Type() > 0x6D) continue;  // not the boot loaders'
            got.emplace_back(message.data(), message.data() + message.size());
        }
        return got;
    }

    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    testkit::ConsoleSimulator console{testkit::DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    QuietHost host;
    CConsolePanelMap map;
    COccLink to{65, "ToConsoleLink"};
    COccLink from{65, "FromConsoleLink"};
    std::unique_ptr<CConsoleMuxer> muxer;
};

}  // namespace

TEST_F(MuxerBootLoaderTest, ACardsBootLoadersAnswerTheEnginesMessagesThroughTheMuxer) {
    ASSERT_EQ(map.GetPanelLink(0, 1), 4);
    // As the firmware update does: polling paused, so that the exchange has the line to itself.
    ASSERT_TRUE(SendMuxerCommand(to, 4, nullptr));

    // enBL_ReadID to the whole card: one reply per channel, each with its own bit.
    ASSERT_TRUE(SendFirmwareStart(to, 0, 1, 0x55, 0x00, 2, 0xFF));
    std::vector<Octets> expected;
    for (int k = 0; k < 8; ++k) {
        expected.push_back({9, 0x6A, 0, 1, 0x55, 0x56, 2, static_cast<std::uint8_t>(1 << k), 54});
    }
    EXPECT_EQ(replies(8), expected);

    // One record of 16 bytes to every channel, as the PIC downloader builds it: 31 bytes.
    std::array<std::uint8_t, 64> record{};
    record.fill(0xFF);
    const Octets head = {31, 0x05, 0, 1, 0, 0, 2, 0xFF, 0, 16, 0, 0x01, 0x00, 0x00};
    std::copy(head.begin(), head.end(), record.begin());
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) record[14 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 9; i <= 13 + 16; ++i) sum += record[i];
    record[8] = static_cast<std::uint8_t>(sum);
    ASSERT_TRUE(SendMessage(to, record.data(), 31));
    const std::vector<Octets> acknowledged = replies(8);
    ASSERT_EQ(acknowledged.size(), 8u);
    for (const Octets& reply : acknowledged) EXPECT_EQ(reply[1], 0x6B);

    // The end restarts every channel with this software's image version.
    ASSERT_TRUE(SendFirmwareEnd(to, 0, 1, 0, 2, 0xFF));
    ASSERT_TRUE(SendFirmwareStart(to, 0, 1, 0x55, 0x00, 2, 0x01));
    EXPECT_EQ(replies(1), (std::vector<Octets>{{9, 0x6A, 0, 1, 0x55, 0x57, 2, 0x01, 55}}));
    const auto board = console.board({0, 1}, 2, 0x80);
    ASSERT_TRUE(board);
    ASSERT_EQ(board->image.records.size(), 1u);
    EXPECT_EQ(board->image.records[0].address, 0x0100u);
    EXPECT_EQ(board->image.records[0].data.size(), 16u);
    // The backplane answers again now that no channel runs its boot loader.
    ASSERT_TRUE(SendFirmwareStart(to, 0, 1, 0x55, 0x00, 9, 0x01));
    EXPECT_EQ(replies(1), (std::vector<Octets>{{9, 0x6A, 0, 1, 0x55, 0x57, 9, 0x01, 23}}));
}
