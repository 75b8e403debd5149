/*
 * Drives a BootLoaderModel with firmware messages built byte by byte, compares its replies and
 * then looks at the state of the boards behind them. A desk text is parsed into a link, the link
 * sets up the model, and the builders below make the requests and the expected replies. The boards
 * keep their state between messages, so order matters: a PIC in its application has to enter its
 * boot loader and be erased before it takes records, while a converter is entered and takes blocks
 * without an erase. An end message closes both downloads. No model is shared between tests.
 */
#include "testkit/console/BootLoaderModel.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace korvane::testkit;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr PanelAddress kMonitor{9, 7};
constexpr PanelAddress kCard{1, 1};       // channels 9-16
constexpr PanelAddress kRevAux{8, 6};
constexpr PanelAddress kConverter{2, 11};
constexpr PanelAddress kMeters{8, 4};

// The firmware messages as the engine's writers make them and the muxer frames them: byte 0
// the length, bytes 2 and 3 the panel, 6 the device, 7 the mask.
PanelMessage start(PanelAddress panel, std::uint8_t c1, std::uint8_t c2, std::uint8_t device, std::uint8_t mask) {
    // These five bytes land at 4 to 8, after the length, the tag and the panel: readId(kCard, 2,
    // 0x20) gives 9, 0x04, 1, 1, 0x55, 0, 2, 0x20, 0.
    const std::uint8_t data[] = {c1, c2, device, mask, 0};
    return PanelMessage::make(0x04, panel, data);
}
// The tests use this as their probe: it leaves the board's state alone, and byte 5 of the reply is
// 0x57 from the application and 0x56 from the boot loader.
PanelMessage readId(PanelAddress panel, std::uint8_t device, std::uint8_t mask) {
    return start(panel, 0x55, 0x00, device, mask);
}
// Sends a PIC board from its application into its boot loader. No reply comes, so a test has to
// follow with readId to see that it worked.
PanelMessage opCode(PanelAddress panel, std::uint8_t device, std::uint8_t mask) {
    return start(panel, 0xAA, 0x00, device, mask);
}
// Differs from opCode only in the second command byte. It is answered with status 0x59 once the
// board is in its boot loader, and with silence before that.
PanelMessage erase(PanelAddress panel, std::uint8_t device, std::uint8_t mask) {
    return start(panel, 0xAA, 0x58, device, mask);
}
// The end byte travels in byte 4. A converter takes it as its new version; the PIC tests pass 0
// and still expect a new version.
PanelMessage end(PanelAddress panel, std::uint8_t endByte, std::uint8_t device, std::uint8_t mask) {
    const std::uint8_t data[] = {endByte, 0, device, mask, 0};
    return PanelMessage::make(0x06, panel, data);
}

// Both ends are included and the low byte of the total is kept. A last one below first is an empty
// range and gives 0.
std::uint8_t sum(const Bytes& bytes, std::size_t first, std::size_t last) {
    return static_cast<std::uint8_t>(std::accumulate(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                                                     bytes.begin() + static_cast<std::ptrdiff_t>(last) + 1, 0u));
}

// The PIC boot loader's record: [8] sum of 9..13+LL, [9] LL, [10] extended byte, [11..12]
// address, [13] type, the data, one filler byte.
PanelMessage picRecord(PanelAddress panel, std::uint8_t device, std::uint8_t mask, std::uint8_t ext,
                       std::uint16_t address, std::uint8_t type, const Bytes& data) {
    Bytes m(15 + data.size(), 0xFF);
    m[0] = static_cast<std::uint8_t>(m.size());
    m[1] = 0x05;
    m[2] = panel.id;
    m[3] = panel.type;
    m[4] = m[5] = 0;
    m[6] = device;
    m[7] = mask;
    m[9] = static_cast<std::uint8_t>(data.size());
    m[10] = ext;
    m[11] = static_cast<std::uint8_t>(address >> 8);
    m[12] = static_cast<std::uint8_t>(address);
    m[13] = type;
    std::copy(data.begin(), data.end(), m.begin() + 14);
    // Has to come after the other fields are set, since it covers the count, the address, the type
    // and the data. With 16 data bytes it runs from 9 to 29 and leaves out the filler at 30.
    m[8] = sum(m, 9, 13 + data.size());
    return PanelMessage(m);
}

// The PIC32 boot loader's record: [9] the padded count L, [10..13] the address from its low
// byte, [14] type, the data and 0 padding up to L.
PanelMessage pic32Record(PanelAddress panel, std::uint8_t device, std::uint8_t mask, std::uint32_t address,
                         std::uint8_t type, Bytes data, std::size_t padded) {
    // Pads, but would also cut: padded must be at least the data's size or bytes are lost. Five
    // bytes with padded 8 become 1 2 3 4 5 0 0 0 and are sent with a count of 8.
    data.resize(padded, 0);
    Bytes m(15 + data.size(), 0);
    m[0] = static_cast<std::uint8_t>(m.size());
    m[1] = 0x05;
    m[2] = panel.id;
    m[3] = panel.type;
    m[6] = device;
    m[7] = mask;
    m[9] = static_cast<std::uint8_t>(data.size());
    // Low byte first, the reverse of picRecord: 0x1D0FFFF0 is sent as F0 FF 0F 1D.
    for (int i = 0; i < 4; ++i) m[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(address >> (8 * i));
    m[14] = type;
    std::copy(data.begin(), data.end(), m.begin() + 15);
    // There is no filler here, so the sum runs to the last byte of the message: 9 to 22 for 8 data
    // bytes.
    m[8] = sum(m, 9, 14 + data.size());
    return PanelMessage(m);
}

// The converter's block: 62 bytes, [8] sum of the image bytes, [9] their count, 0xFF after them.
PanelMessage block(PanelAddress panel, std::uint8_t device, const Bytes& image) {
    // The size is fixed whatever the image part holds. Ten bytes of head leave room for 52, and a
    // longer image would be copied past the end of m.
    Bytes m(62, 0xFF);
    m[0] = 62;
    m[1] = 0x05;
    m[2] = panel.id;
    m[3] = panel.type;
    m[4] = m[5] = 0;
    m[6] = device;
    m[7] = 0;
    m[9] = static_cast<std::uint8_t>(image.size());
    std::copy(image.begin(), image.end(), m.begin() + 10);
    // Starts at 10, so unlike the sums of the two record forms it does not cover the count in byte
    // 9.
    m[8] = sum(m, 10, 9 + image.size());
    return PanelMessage(m);
}

// Takes a copy, so the intact message can still be sent afterwards. Flipping the lowest bit moves
// the byte by exactly 1, and the sum is not made again to match.
PanelMessage corrupt(PanelMessage message, std::size_t at) {
    message.bytes()[at] ^= 0x01;
    return message;
}

// Keeps the order of the replies and drops their delays; a late reply is checked by its delayMs
// instead.
std::vector<Bytes> bytesOf(const std::vector<BootLoaderModel::Reply>& replies) {
    std::vector<Bytes> all;
    for (const auto& reply : replies) all.push_back(reply.message.bytes());
    return all;
}

// The tag tells the kind of answer: 0x6A to a command, 0x6B to data taken, 0x6D to data refused.
// The mask names the board that speaks, which is how the channels of one card are told apart.
Bytes replyBytes(std::uint8_t tag, PanelAddress panel, std::uint8_t byte4, std::uint8_t status, std::uint8_t device,
                 std::uint8_t mask, std::uint8_t version) {
    return {9, tag, panel.id, panel.type, byte4, status, device, mask, version};
}

// Returned by value because the parsed description is a temporary that ends with this statement.
// The text has to put its panels under link 4.
DeskLink deskLink(std::string_view text) { return DeskDescription::parse(text).link(4); }

// The tests count on the versions given here and on the defaults of boards without one, such as 9
// for the Monboard 2 and 7 for the mezzanines. Two panels share the ID Master and differ by type
// alone.
constexpr const char* kDesk =
    "link 4\n"
    "panel id=Monitor type=Monitor\n"
    "board device=Monitor version=39\n"
    "board device=\"Monboard 2\"\n"
    "panel id=9-16 type=Channel/BP\n"
    "board device=9 version=22\n"
    "board device=Channel version=54 mask=0xFF\n"
    "board device=\"Channel Mezzanine\" mask=0xFF\n"
    "panel id=Master type=Rev/Aux\n"
    "board device=\"Rev/Aux Backplane\"\n"
    "board device=Reverb version=28 mask=0x0F\n"
    "panel id=17-24 type=\"AES/Firewire Panel\"\n"
    "board device=AES/FireWire version=16\n"
    "panel id=Master type=Meters\n"
    "board device=Meters version=1\n";

}  // namespace

// A single board answers mask 0 and repeats the mask it was sent, while channel boards answer once
// for each bit that is theirs, from the lowest up. Mask 0 therefore gets a reply from the monitor
// and none from the card.
TEST(BootLoaderModelTest, BoardsAnswerReadIdByDeviceFamilyAndMask) {
    BootLoaderModel model(deskLink(kDesk));
    const auto channel = [](std::uint8_t bit) {
        return replyBytes(0x6A, kCard, 0x55, 0x57, 2, bit, 54);
    };
    // An empty list of replies stands for silence, which is how a request that reaches no board
    // shows.
    struct Case {
        const char* name;
        PanelMessage request;
        std::vector<Bytes> replies;
    };
    const Case cases[] = {
        {"a single board gives the request's mask back", readId(kMonitor, 1, 0),
         {replyBytes(0x6A, kMonitor, 0x55, 0x57, 1, 0, 39)}},
        {"also a mask of one bit", readId(kMonitor, 1, 0x01), {replyBytes(0x6A, kMonitor, 0x55, 0x57, 1, 0x01, 39)}},
        {"a board of another device on the panel", readId(kMonitor, 6, 0), {replyBytes(0x6A, kMonitor, 0x55, 0x57, 6, 0, 9)}},
        {"a device the panel does not hold", readId(kMonitor, 5, 0), {}},
        {"eight channels, one reply each with its own bit", readId(kCard, 2, 0xFF),
         {channel(0x01), channel(0x02), channel(0x04), channel(0x08), channel(0x10), channel(0x20), channel(0x40),
          channel(0x80)}},
        {"one channel of the card", readId(kCard, 2, 0x20), {channel(0x20)}},
        {"the card's mezzanines by their own device", readId(kCard, 32, 0x81),
         {replyBytes(0x6A, kCard, 0x55, 0x57, 32, 0x01, 7), replyBytes(0x6A, kCard, 0x55, 0x57, 32, 0x80, 7)}},
        {"the backplane at the mask of its card", readId(kCard, 9, 0x02), {replyBytes(0x6A, kCard, 0x55, 0x57, 9, 0x02, 22)}},
        {"reverb 3 of four", readId(kRevAux, 3, 0x04), {replyBytes(0x6A, kRevAux, 0x55, 0x57, 3, 0x04, 28)}},
        {"a channel mask with no channel of the card", readId(kCard, 2, 0), {}},
        {"another panel's address", readId({2, 1}, 2, 0xFF), {}},
        {"the read-again request stays with the muxer", start(kMonitor, 0x5B, 0x5B, 1, 0), {}},
        {"an unknown command", start(kMonitor, 0x12, 0x00, 1, 0), {}},
        {"a message too short to name a device", PanelMessage({6, 0x04, 9, 7, 0x55, 0}), {}},
    };
    // One model serves all the rows, so none of these requests may change a board: one that
    // entered a boot loader would turn the 0x57 of a later row into 0x56.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(model.handle(c.request)), c.replies);
    }
}

TEST(BootLoaderModelTest, ABoardOfTheFamilyAnswersForItAndReportsItsOwnCode) {
    // Channel 8 carries the newer part: a card of mixed parts.
    BootLoaderModel model(deskLink("link 4\npanel id=0 type=1\n"
                                   "board device=2 version=55 mask=0xFF\n"
                                   "board device=34 version=1 mask=0x80\n"));
    // 0xC0 is the bits 0x40 and 0x80, channels 7 and 8. The later desk line has put device 34 in
    // place of device 2 at channel 8, so the two replies carry different device codes.
    const auto replies = model.handle(readId({0, 1}, 2, 0xC0));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].message.bytes(), replyBytes(0x6A, {0, 1}, 0x55, 0x57, 2, 0x40, 55));
    EXPECT_EQ(replies[1].message.bytes(), replyBytes(0x6A, {0, 1}, 0x55, 0x57, 34, 0x80, 1));
    // A request for the code itself reaches only the board that carries it.
    EXPECT_EQ(model.handle(readId({0, 1}, 34, 0xFF)).size(), 1u);
    // Looking a board up by device 2 also finds the one declared as 34; its part tells it from
    // channel 7, which has part 0.
    EXPECT_EQ(model.board({0, 1}, 2, 0x80)->board.part, 4);
    EXPECT_EQ(model.board({0, 1}, 2, 0x40)->board.part, 0);
}

TEST(BootLoaderModelTest, APicDownloadEntersErasesWritesAndRestartsWithTheImageVersion) {
    BootLoaderModel model(deskLink(kDesk));
    const Bytes data16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Not in its boot loader yet: no erase, no data.
    EXPECT_TRUE(model.handle(erase(kMonitor, 1, 0)).empty());
    EXPECT_TRUE(model.handle(picRecord(kMonitor, 1, 0, 0, 0x0100, 0, data16)).empty());
    EXPECT_TRUE(model.handle(opCode(kMonitor, 1, 0)).empty()) << "the application leaves without a word";
    EXPECT_EQ(bytesOf(model.handle(readId(kMonitor, 1, 0))), std::vector<Bytes>{replyBytes(0x6A, kMonitor, 0x55, 0x56, 1, 0, 39)});
    // Data before the erase would go into unerased flash: refused.
    EXPECT_EQ(bytesOf(model.handle(picRecord(kMonitor, 1, 0, 0, 0x0100, 0, data16))),
              std::vector<Bytes>{replyBytes(0x6D, kMonitor, 0, 0x56, 1, 0, 39)});
    // From here the replies carry version 0 where they carried 39: the erase took the old image's
    // version with it.
    EXPECT_EQ(bytesOf(model.handle(erase(kMonitor, 1, 0))), std::vector<Bytes>{replyBytes(0x6A, kMonitor, 0xAA, 0x59, 1, 0, 0)});

    const PanelMessage record = picRecord(kMonitor, 1, 0, 0, 0x0100, 0, data16);
    ASSERT_EQ(record.size(), 31u) << "16 data bytes make a 31-byte message";
    // The extended byte and the 16-bit address join to 24 bits: 0x01 and 0x0000 are recorded as
    // 0x010000, and the next record's 0x01 and 0x0010 as 0x010010.
    const PanelMessage extended = picRecord(kMonitor, 1, 0, 0x01, 0x0000, 4, {0x00, 0x01});
    const PanelMessage high = picRecord(kMonitor, 1, 0, 0x01, 0x0010, 0, {0xAB, 0xCD});
    const Bytes written = replyBytes(0x6B, kMonitor, 0, 0x56, 1, 0, 0);
    const Bytes refused = replyBytes(0x6D, kMonitor, 0, 0x56, 1, 0, 0);
    struct Step {
        const char* name;
        PanelMessage message;
        Bytes reply;
    };
    // The steps run in order on one erased board. The wrong count needs a length check: byte 9
    // goes from 16 to 17, the sum then takes in the filler 0xFF as well, and 1 + 255 = 256 leaves
    // its low byte unchanged. Only the size shows it, as 17 data bytes need a message of 32 and
    // this one has 31.
    const Step steps[] = {
        {"a record of 16 bytes", record, written},
        {"its block sum one off", corrupt(record, 8), refused},
        {"a data byte changed under the sum", corrupt(record, 20), refused},
        {"a count that does not fit the message", corrupt(record, 9), refused},
        {"an extended address record", extended, written},
        {"a record above 64 K", high, written},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(bytesOf(model.handle(step.message)), std::vector<Bytes>{step.reply});
    }
    EXPECT_TRUE(model.handle(end(kMonitor, 0, 1, 0)).empty());
    EXPECT_EQ(bytesOf(model.handle(readId(kMonitor, 1, 0))), std::vector<Bytes>{replyBytes(0x6A, kMonitor, 0x55, 0x57, 1, 0, 40)})
        << "restarted with the version of the image this software carries";

    const BoardStatus board = *model.board(kMonitor, 1);
    EXPECT_EQ(board.erasures, 1u);
    EXPECT_EQ(board.restarts, 1u);
    // One refusal for the data before the erase and three for the corrupted records. The erase and
    // the record sent to the running application met silence and are not counted.
    EXPECT_EQ(board.refused, 4u);
    const std::vector<BoardRecord> records = {
        {0, 0x000100, data16}, {4, 0x010000, {0x00, 0x01}}, {0, 0x010010, {0xAB, 0xCD}}};
    EXPECT_EQ(board.image.records, records);
    const auto memory = board.image.memory();
    // 16 bytes of the first record and 2 of the high one. The extended address record is kept
    // among the records but puts no data in memory.
    EXPECT_EQ(memory.size(), 18u);
    EXPECT_EQ(memory.at(0x010011), 0xCD);
}

TEST(BootLoaderModelTest, APic32BoardTakesWholeWordsAndOnlyItsFlash) {
    // Boards that start erased take records at once, so the cases need neither opCode nor erase
    // first.
    BootLoaderModel model(deskLink("link 4\npanel id=0 type=1\n"
                                   "board device=34 mask=0x01 state=erased\n"
                                   "board device=35 mask=0x01 state=erased\n"
                                   "board device=37 mask=0x02 state=erased\n"
                                   "panel id=Keys type=Keyboard\nboard device=\"Keypad 32\" state=erased\n"));
    const PanelAddress card{0, 1};
    const PanelAddress keys{10, 8};
    const Bytes five = {1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        PanelAddress panel;
        std::uint8_t device;
        std::uint8_t mask;
        PanelMessage message;
        std::uint8_t tag;
    };
    // The flash window starts at 0x1D000000 and its end is exclusive. A 1024 part ends at
    // 0x1D100000: 16 bytes at 0x1D0FFFF0 just fit, and the next address is refused there but taken
    // by a 2048 part. The part Original has no such window and also takes the extended address
    // records that named parts refuse.
    const Case cases[] = {
        {"5 bytes padded to 8", card, 34, 1, pic32Record(card, 34, 1, 0x1D000000, 0, five, 8), 0x6B},
        {"5 bytes sent as 5", card, 34, 1, pic32Record(card, 34, 1, 0x1D000000, 0, five, 5), 0x6D},
        {"the last 16 bytes of a 1024 part's flash", card, 35, 1, pic32Record(card, 35, 1, 0x1D0FFFF0, 0, Bytes(16, 7), 16), 0x6B},
        {"beyond a 1024 part's flash", card, 35, 1, pic32Record(card, 35, 1, 0x1D100000, 0, Bytes(16, 7), 16), 0x6D},
        {"inside a 2048 part's flash", card, 37, 2, pic32Record(card, 37, 2, 0x1D100000, 0, Bytes(16, 7), 16), 0x6B},
        {"below the flash", card, 37, 2, pic32Record(card, 37, 2, 0x1CFFFFF0, 0, Bytes(16, 7), 16), 0x6D},
        {"an extended address record to a named part", card, 34, 1, pic32Record(card, 34, 1, 0, 4, {0x1D, 0x00}, 4), 0x6D},
        {"an end-of-file record to a named part", card, 34, 1, pic32Record(card, 34, 1, 0, 1, {}, 0), 0x6D},
        {"an extended address record to the part Original", keys, 19, 0, pic32Record(keys, 19, 0, 0, 4, {0x1F, 0xC0}, 4), 0x6B},
        {"a record outside any window to the part Original", keys, 19, 0, pic32Record(keys, 19, 0, 0x1FC00000, 0, five, 8), 0x6B},
        {"a sum one off", keys, 19, 0, corrupt(pic32Record(keys, 19, 0, 0x1FC00000, 0, five, 8), 8), 0x6D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto replies = model.handle(c.message);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].message.at(1), c.tag);
        EXPECT_EQ(replies[0].message.at(6), c.device);
        EXPECT_EQ(replies[0].message.at(7), c.mask);
    }
    // Of the four records sent to device 34 only the padded one is kept, and its zeros are stored
    // as data. The keypad keeps two, without the one whose sum was off.
    const BoardStatus channel = *model.board(card, 34, 1);
    ASSERT_EQ(channel.image.records.size(), 1u);
    EXPECT_EQ(channel.image.records[0], (BoardRecord{0, 0x1D000000, {1, 2, 3, 4, 5, 0, 0, 0}}));
    EXPECT_EQ(model.board(keys, 19)->image.records.size(), 2u);
}

// Entry is by a start message with both command bytes 0, answered at once, unlike the silent
// opCode of a PIC. Replies to blocks go on giving the old version 16, as nothing is erased first.
TEST(BootLoaderModelTest, AConverterTakesBlocksAndRestartsWithTheEndBytesVersion) {
    BootLoaderModel model(deskLink(kDesk));
    // The boot-loader commands mean nothing to it.
    EXPECT_TRUE(model.handle(opCode(kConverter, 24, 0)).empty());
    EXPECT_TRUE(model.handle(erase(kConverter, 24, 0)).empty());
    EXPECT_EQ(bytesOf(model.handle(block(kConverter, 24, Bytes(52, 1)))), std::vector<Bytes>{})
        << "its application takes no data";
    EXPECT_EQ(bytesOf(model.handle(start(kConverter, 0, 0, 24, 0))),
              std::vector<Bytes>{replyBytes(0x6A, kConverter, 0, 0x56, 24, 0, 16)});
    // 105 bytes split into blocks of 52, 52 and 1. The values run from 100 to 204 without
    // wrapping, so a lost, repeated or swapped block would show in the final comparison.
    Bytes image(105);
    std::iota(image.begin(), image.end(), std::uint8_t{100});
    const Bytes ok = replyBytes(0x6B, kConverter, 0, 0x56, 24, 0, 16);
    const Bytes refused = replyBytes(0x6D, kConverter, 0, 0x56, 24, 0, 16);
    // Never sent: it checks the builder itself. 52 times 255 is 13260, or 0x33CC, of which the low
    // byte is kept.
    const PanelMessage ffBlock = block(kConverter, 24, Bytes(52, 0xFF));
    EXPECT_EQ(ffBlock.at(8), 0xCC) << "52 bytes 0xFF sum to 0xCC";
    // The first block goes out with a wrong sum and is then sent again intact. A block carries no
    // address, so its place follows from the order of arrival, and a refused one must add nothing
    // or the rest would shift by 52.
    EXPECT_EQ(bytesOf(model.handle(corrupt(block(kConverter, 24, Bytes(image.begin(), image.begin() + 52)), 8))),
              std::vector<Bytes>{refused});
    EXPECT_EQ(bytesOf(model.handle(block(kConverter, 24, Bytes(image.begin(), image.begin() + 52)))), std::vector<Bytes>{ok});
    EXPECT_EQ(bytesOf(model.handle(block(kConverter, 24, Bytes(image.begin() + 52, image.begin() + 104)))),
              std::vector<Bytes>{ok});
    // One image byte is followed by 51 bytes of fill. The count in byte 9 keeps the fill out of
    // the image, which has to end at 105 bytes and not 156.
    const PanelMessage last = block(kConverter, 24, Bytes(image.begin() + 104, image.end()));
    EXPECT_EQ(last.at(9), 1);
    EXPECT_EQ(bytesOf(model.handle(last)), std::vector<Bytes>{ok});
    EXPECT_TRUE(model.handle(end(kConverter, 17, 24, 0)).empty());
    EXPECT_EQ(bytesOf(model.handle(readId(kConverter, 24, 0))),
              std::vector<Bytes>{replyBytes(0x6A, kConverter, 0x55, 0x57, 24, 0, 17)});
    const BoardStatus board = *model.board(kConverter, 24);
    EXPECT_EQ(board.image.bytes, image);
    EXPECT_EQ(board.refused, 1u);
    EXPECT_EQ(board.restarts, 1u);
}

TEST(BootLoaderModelTest, FaultsShowInTheReplies) {
    const std::string desk =
        "link 4\n"
        "panel id=0 type=1\n"
        "board device=9\n"
        "board device=2 version=54 mask=0xFF\n"
        "board device=2 mask=0xE0 silent=yes\n"
        "panel id=1 type=1\n"
        "board device=9 reset=no\n"
        "board device=2 version=54 mask=0x01 stuck=yes\n"
        "board device=2 version=54 mask=0x02 restart=60\n"
        "board device=2 version=54 mask=0x04 late=2500\n"
        "panel id=Master type=Meters\n"
        "board device=Meters version=1\n";
    // A later board line changes just the channels in its mask: on card 0 channels 6 to 8 (0xE0)
    // become silent while 1 to 5 keep version 54.
    BootLoaderModel model(deskLink(desk));
    const PanelAddress card0{0, 1};
    const PanelAddress card1{1, 1};

    // Silent channels: three of eight are not there.
    EXPECT_EQ(model.handle(readId(card0, 2, 0xFF)).size(), 5u);
    // A late board's reply comes with its delay.
    const auto late = model.handle(readId(card1, 2, 0x04));
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].delayMs, 2500u);
    // An old meter board reports its version but its boot loader cannot be entered.
    const PanelAddress meters = kMeters;
    EXPECT_EQ(bytesOf(model.handle(readId(meters, 4, 0))), std::vector<Bytes>{replyBytes(0x6A, meters, 0x55, 0x57, 4, 0, 1)});
    // The reply is not looked at, because a PIC gives none here even when it does enter; the
    // board's state is what decides.
    model.handle(opCode(meters, 4, 0));
    EXPECT_FALSE(model.board(meters, 4)->inBootLoader());

    // Card 1: channels 1 and 2 downloaded; channel 1 stays in its boot loader, channel 2
    // restarts with another version; the backplane goes quiet and, without its reset, stays so.
    EXPECT_EQ(model.handle(readId(card1, 9, 0x02)).size(), 1u);
    // 0x03 takes channels 1 and 2 into their boot loaders. One channel of a card in its boot
    // loader is enough to mute the card's backplane.
    model.handle(opCode(card1, 2, 0x03));
    EXPECT_TRUE(model.handle(readId(card1, 9, 0x02)).empty()) << "the backplane is off the line";
    EXPECT_EQ(model.handle(erase(card1, 2, 0x03)).size(), 2u);
    EXPECT_EQ(model.handle(picRecord(card1, 2, 0x03, 0, 0, 0, {1, 2})).size(), 2u);
    model.handle(end(card1, 0, 2, 0x03));
    // Channel 1 is stuck, so the end leaves it in its boot loader (0x56) with the version 0 of the
    // erase. Channel 2 starts and reports the 60 set by restart, not the image's version.
    const auto after = bytesOf(model.handle(readId(card1, 2, 0x03)));
    EXPECT_EQ(after, (std::vector<Bytes>{replyBytes(0x6A, card1, 0x55, 0x56, 2, 0x01, 0),
                                  replyBytes(0x6A, card1, 0x55, 0x57, 2, 0x02, 60)}));
    // Puts the last channel back into its application by hand, so that a channel in its boot
    // loader can no longer explain the silence and the missing reset is what remains.
    model.change(card1, 2, 0x01, [](DeskBoard& board) { board.state = BoardState::Application; });
    EXPECT_TRUE(model.handle(readId(card1, 9, 0x02)).empty()) << "a backplane without its reset";
    EXPECT_TRUE(model.board(card1, 9)->muted);

    // Card 0: its backplane answers again once the channels run their application.
    model.handle(opCode(card0, 2, 0x1F));
    EXPECT_TRUE(model.handle(readId(card0, 9, 0x01)).empty());
    model.handle(erase(card0, 2, 0x1F));
    EXPECT_EQ(model.handle(picRecord(card0, 2, 0x1F, 0, 0, 0, {9})).size(), 5u);
    // With the five channels restarted none is left in its boot loader, and this backplane, which
    // has its reset, answers with its default version 23.
    model.handle(end(card0, 0, 2, 0x1F));
    EXPECT_EQ(bytesOf(model.handle(readId(card0, 9, 0x01))), std::vector<Bytes>{replyBytes(0x6A, card0, 0x55, 0x57, 9, 0x01, 23)});
    // Visits 0x01 to 0x10, the five channels downloaded, and stops at 0x20. The test for 0 would
    // matter with a bound of 0x80, where the shift wraps the byte to 0 and the loop would not end.
    for (std::uint8_t bit = 1; bit != 0 && bit <= 0x10; bit = static_cast<std::uint8_t>(bit << 1)) {
        EXPECT_EQ(model.board(card0, 2, bit)->image.records, (std::vector<BoardRecord>{{0, 0, {9}}}));
        EXPECT_EQ(model.board(card0, 2, bit)->board.version, 55);
    }
    EXPECT_TRUE(model.board(card0, 2, 0x20)->image.empty()) << "a silent channel hears nothing";
}

// Covers both ways to have nothing to start: flash already erased, and a boot loader entered with
// no new image written. In either case the end message leaves the board where it was.
TEST(BootLoaderModelTest, AnEndWithoutAnImageStartsNoApplication) {
    BootLoaderModel model(deskLink("link 4\npanel id=Monitor type=Monitor\nboard device=1 state=erased\n"
                                   "panel id=Keys type=Keyboard\nboard device=12 state=bootloader version=4\n"));
    model.handle(end({9, 7}, 0, 1, 0));
    EXPECT_EQ(model.board({9, 7}, 1)->board.state, BoardState::Erased);
    EXPECT_EQ(bytesOf(model.handle(readId({9, 7}, 1, 0))), std::vector<Bytes>{replyBytes(0x6A, {9, 7}, 0x55, 0x56, 1, 0, 0)})
        << "an erased board holds no version";
    // A board found in its boot loader keeps its image until it is erased.
    model.handle(end({10, 8}, 0, 12, 0));
    EXPECT_TRUE(model.board({10, 8}, 12)->inBootLoader());
    EXPECT_EQ(model.handle(erase({10, 8}, 12, 0)).size(), 1u);
    EXPECT_EQ(model.handle(picRecord({10, 8}, 12, 0, 0, 0x10, 0, {1})).size(), 1u);
    // The same end message now starts the application, since an erase and a record came before it,
    // and the version moves from 4 to 5.
    model.handle(end({10, 8}, 0, 12, 0));
    EXPECT_EQ(model.board({10, 8}, 12)->board.version, 5);
}
