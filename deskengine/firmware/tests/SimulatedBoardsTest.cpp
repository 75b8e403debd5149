// The firmware exchanges against the console simulator's boot loaders (testkit/console): the
// same fake of the muxer's exchange, with the simulator's boards behind it instead of the
// tests' own, so that both sides' reading of the boot loaders' handshakes is held together.
// Each board must end up holding exactly what its image file says.

#include <gtest/gtest.h>

#include <deque>

#include "FirmwareTestSupport.h"
#include "testkit/console/BootLoaderModel.h"
#include "testkit/console/ExpectedBoardImage.h"

namespace korvane::firmwaretest {
namespace {

using testkit::BootLoaderModel;

// The desk the tests run against. Its link numbers must match the list in SimulatedBoardLinks, and
// its versions are the starting points the tests count from: 39 for the monitor, 54 for the
// channels, 16 for the converter.
constexpr const char* kDesk = R"desk(
link 2
panel id=9 type=Monitor
board device=Monitor version=39
link 4
panel id=1 type=1
board device="Channel Backplane"
board device=Channel version=54 mask=0xFF
link 5
panel id=2 type=1
board device="Channel (32MZ1EFE144)" version=0 mask=0x08
board device="Backplane 32"
link 14
panel id=2 type=11
board device="AES/FireWire" version=16
)desk";

// The muxer's part: a firmware message goes to the boards of its link; what they answer within
// the muxer's wait goes on at once, a later answer when the engine asks to read again.
class SimulatedBoardLinks final : public FirmwareLinks {
public:
    explicit SimulatedBoardLinks(const testkit::DeskDescription& desk) {
        // One model for each link of kDesk. A link added to the text but not to this list would
        // have no boards behind it, and Board would not find them.
        for (int link : {2, 4, 5, 14}) models.push_back(std::make_unique<BootLoaderModel>(desk.link(link)));
    }

    CGenericCommunicationsDevice* ToConsole() override { return &m_To; }
    CGenericCommunicationsDevice* FromConsole() override { return &m_From; }
    void SetBootloadingMode(bool) override {}

    std::vector<std::unique_ptr<BootLoaderModel>> models;

private:
    class To final : public CGenericCommunicationsDevice {
    public:
        // Open does nothing in this fake, so the link has to count as open from the start.
        explicit To(SimulatedBoardLinks& links) : m_Links(links) { m_bOpen = true; }
        void Open(int) override {}
        void Close() override {}
        int GetHandle() override { return -1; }
        void Read(void*, std::uint32_t, std::uint32_t& got) override { got = 0; }
        void Write(const void* data, int length) override {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // The first byte written is left out, so that byte 1 is the message type and bytes 4
            // and 5 the command, the same places CountStarts uses. The length must therefore be at
            // least 1.
            m_Links.Handle(std::vector<std::uint8_t>(bytes + 1, bytes + length));
        }

    private:
        SimulatedBoardLinks& m_Links;
    };
    class From final : public CGenericCommunicationsDevice {
    public:
        From() { m_bOpen = true; }
        void Open(int) override {}
        void Close() override {}
        int GetHandle() override { return -1; }
        void Write(const void*, int) override {}
        int BytesAvailable() override { return static_cast<int>(bytes.size()); }
        void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
            // Hands over what is queued and does not wait for more; got may be less than length,
            // or 0 when the queue is empty.
            got = static_cast<std::uint32_t>(std::min<std::size_t>(length, bytes.size()));
            for (std::uint32_t i = 0; i < got; ++i) {
                static_cast<std::uint8_t*>(buffer)[i] = bytes.front();
                bytes.pop_front();
            }
        }
        std::deque<std::uint8_t> bytes;
    };

    void Queue(const std::vector<std::uint8_t>& reply) {
        // The muxer passes on the first nine bytes of a reply.
        const std::size_t n = std::min<std::size_t>(reply.size(), 9);
        // The length goes in front of the bytes, so the reader knows where a reply ends: a reply
        // of 12 bytes is queued as 9 and then its first nine.
        m_From.bytes.push_back(static_cast<std::uint8_t>(n));
        m_From.bytes.insert(m_From.bytes.end(), reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
    }

    // Runs inside the engine's Write, so prompt replies are already queued when Write returns. A
    // read-again request is answered here from the late replies and does not reach the models.
    void Handle(const std::vector<std::uint8_t>& message) {
        if (message.size() > 5 && message[1] == 0x04 && message[4] == 0x5B && message[5] == 0x5B) {
            // All late replies are released at once, in the order they came, and then forgotten,
            // so a second request finds nothing unless new ones have arrived.
            for (const auto& late : m_Late) Queue(late);
            m_Late.clear();
            return;
        }
        const testkit::PanelMessage panelMessage(message);
        if (!BootLoaderModel::isFirmwareMessage(panelMessage)) return;
        // Each model is offered the message, and whatever replies come back are queued in the
        // order of the models.
        for (auto& model : models) {
            for (const BootLoaderModel::Reply& reply : model->handle(panelMessage)) {
                // A reply after exactly 1333 ms still goes on at once; one after 1334 ms is held
                // until the engine asks again.
                if (reply.delayMs > 1333) {
                    m_Late.push_back(reply.message.bytes());
                } else {
                    Queue(reply.message.bytes());
                }
            }
        }
    }

    // The owner is not fully built at this point; To only stores the reference and must not call
    // into it from its constructor.
    To m_To{*this};
    From m_From;
    std::vector<std::vector<std::uint8_t>> m_Late;
};

class SimulatedBoardsTest : public ::testing::Test {
protected:
    // Asks the models in turn and returns the first status found, or nullopt when no link has the
    // board. bit picks one channel, as 1 << channel; boards without channels leave it 0.
    std::optional<testkit::BoardStatus> Board(testkit::PanelAddress panel, int device, std::uint8_t bit = 0) {
        for (auto& model : links.models)
            if (auto status = model->board(panel, device, bit)) return status;
        return std::nullopt;
    }

    FirmwareFixture f;
    SimulatedBoardLinks links{testkit::DeskDescription::parse(kDesk)};
    CFirmwareUpdate update{links, f.sink};
};

TEST_F(SimulatedBoardsTest, AMonitorBoardHoldsExactlyItsImageAndRunsItsVersion) {
    const std::string text = SmallHexImage(5, "\r\n");
    const std::string path = f.WriteImage("MonitorPanel.hex", text);
    EXPECT_EQ(update.UpdateFirmware(path, 7, 9, 1, 0), enUpdateSuccessful);
    // A PanelAddress takes the id before the type, while UpdateFirmware takes the type before the
    // id: {9, 7} here is 7, 9 in the call above.
    const auto board = Board({9, 7}, 1);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->image, testkit::ExpectedBoardImage::fromHex(text, 1));
    // kDesk starts the monitor at 39, so 40 shows that the board left its boot loader running the
    // new image.
    EXPECT_EQ(board->board.version, 40);
    EXPECT_FALSE(board->inBootLoader());
}

TEST_F(SimulatedBoardsTest, AWholeChannelCardIsWrittenChannelByChannelAndItsBackplaneAnswersAgain) {
    const std::string text = SmallHexImage(3);
    const std::string path = f.WriteImage("Channel.hex", text);
    EXPECT_EQ(update.UpdateFirmware(path, 1, 1, 2, 0xFF), enUpdateSuccessful);
    for (int k = 0; k < 8; ++k) {
        const auto board = Board({1, 1}, 2, static_cast<std::uint8_t>(1 << k));
        ASSERT_TRUE(board) << k;
        EXPECT_EQ(board->image, testkit::ExpectedBoardImage::fromHex(text, 2)) << k;
        EXPECT_EQ(board->board.version, 55) << k;
    }
    bool boot = false;
    // Device 9 is the backplane, asked through the bit of channel 1. It has to answer once the
    // whole card has been written.
    std::int32_t version = 0, device = 9, mask = 1 << 1;
    EXPECT_TRUE(update.IdentifyPanel(boot, version, 1, 1, device, mask));
}

TEST_F(SimulatedBoardsTest, APic32ChannelGetsOnlyTheRecordsInsideItsFlash) {
    f.WriteImage("Channel.hex", SmallHexImage(1));
    // The type 4 records set the upper half of the address, so the data lands at 0x1D0FFFF0 and at
    // 0x1D100000. The second address is the first one past 1 MB counted from 0x1D000000, so only
    // one record may reach the board.
    const std::string text = HexLine(4, 0, {0x1D, 0x0F}) + "\n" + HexLine(0, 0xFFF0, {1, 2, 3, 4, 5}) + "\n" +
                             HexLine(4, 0, {0x1D, 0x10}) + "\n" + HexLine(0, 0x0000, {6, 7, 8, 9}) + "\n" +
                             HexLine(1, 0, {}) + "\n";
    f.WriteImage("Ch32_PIC32MZ1024EFE144.hex", text);
    const int result =
        update.UpdateFirmware(std::string(FirmwareFolder) + "Channel.hex", 1, 2, 2, 0x08);
    EXPECT_EQ(result, enUpdateSuccessful);
    // The call named Channel.hex and device 2, but the board on this channel reports 34, and what
    // it must hold is the content of the Ch32 file.
    const auto board = Board({2, 1}, 34, 0x08);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->image, testkit::ExpectedBoardImage::fromHex(text, 34));
    EXPECT_EQ(board->image.records.size(), 1u);
}

TEST_F(SimulatedBoardsTest, TheConverterHoldsTheImageBytesAndRestartsWithTheEndVersion) {
    std::string image(130, '\0');
    // The bytes run from 255 down to 126, all different, so a lost, doubled or swapped byte would
    // show. The length of 130 is no multiple of 16 or 64, so a transfer in such blocks ends with a
    // short one.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(255 - i);
    const std::string path = f.WriteImage("AESFireWire.bin", image);
    EXPECT_EQ(update.UpdateDICE(path, 11, 2, 24, 0), enUpdateSuccessful);
    const auto board = Board({2, 11}, 24);
    ASSERT_TRUE(board);
    // The chars are converted back to unsigned bytes here, so the first one compares as 255 even
    // where char is signed.
    EXPECT_EQ(board->image.bytes, std::vector<std::uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(board->board.version, 17);
}

}  // namespace
}  // namespace korvane::firmwaretest
