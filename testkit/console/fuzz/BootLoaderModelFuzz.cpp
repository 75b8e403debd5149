// The simulated boot loaders' reading of the engine's firmware messages: any run of messages to
// the boards of a small desk. Every reply is a 9-byte reply of a board the message reached, with
// the tag its kind of message takes; a data message adds exactly one record or block to each
// board that acknowledged it and nothing to any other; what a named PIC32 part keeps lies in its
// flash.
//
// The input is a run of messages, each a selector byte, a length byte and the message bytes:
// selector bits 0-2 pick a panel of the desk (bytes 2 and 3), bits 3-4 the type (start, data,
// end, or byte 1 as given), bit 5 sets the block sum as the addressed device's layout counts it,
// bit 6 byte 9 to the count the length implies. Byte 0 is always the length, as the frame
// writer sets it. The seeds are a PIC, a PIC32 and a converter download in that form.

#include <array>
#include <set>

#include "testkit/console/BoardTables.h"
#include "testkit/console/BootLoaderModel.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane::testkit;

constexpr const char* kDesk =
    "link 4\n"
    "panel id=Monitor type=Monitor\n"
    "board device=Monitor version=39\n"
    "board device=\"Monboard 1\" late=300\n"
    "panel id=0 type=Channel/BP\n"
    "board device=9\n"
    "board device=Channel version=54 mask=0xFF\n"
    "board device=\"Channel (32MZ1EFE144)\" mask=0x80 state=bootloader\n"
    "board device=Channel mask=0x40 silent=yes\n"
    "board device=Channel mask=0x20 stuck=yes\n"
    "board device=\"Channel Mezz (32MZ1EFE144)\" mask=0x0F state=erased\n"
    "board device=\"Channel Mezz (32MZ2EFG064)\" mask=0xF0 restart=9\n"
    "panel id=Keys type=Keyboard\n"
    "board device=\"Keypad 32\" state=erased\n"
    "panel id=1 type=\"AES/Firewire Panel\"\n"
    "board device=AES/FireWire\n"
    "panel id=Master type=Meters\n"
    "board device=Meters version=1\n"
    "board device=\"Meters FPGA\"\n"
    "panel id=Master type=Rev/Aux\n"
    "board device=\"Rev/Aux Backplane\" reset=no\n"
    "board device=Reverb mask=0x0F\n";

constexpr std::array<PanelAddress, 8> kPanels = {
    PanelAddress{9, 7}, PanelAddress{0, 1}, PanelAddress{10, 8}, PanelAddress{1, 11},
    PanelAddress{8, 4}, PanelAddress{8, 6}, PanelAddress{0, 1}, PanelAddress{3, 1}};

std::uint8_t Sum(const std::vector<std::uint8_t>& m, std::size_t first, std::size_t last) {
    unsigned sum = 0;
    for (std::size_t i = first; i <= last && i < m.size(); ++i) sum += m[i];
    return static_cast<std::uint8_t>(sum);
}

std::size_t Entries(const BoardStatus& board) {
    return board.image.records.size() + (board.image.bytes.empty() ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const DeskLink desk = DeskDescription::parse(kDesk).link(4);
    BootLoaderModel model(desk);
    korvane::fuzz::InputReader input(data, size);
    while (!input.empty()) {
        const std::uint8_t selector = input.byte();
        const std::size_t length = std::max<std::size_t>(1, input.byte() % (PanelMessage::kMaxSize + 1));
        std::vector<std::uint8_t> m = korvane::fuzz::toVector(input.take(length));
        m.resize(length, 0);
        const PanelAddress panel = kPanels[selector & 7];
        m[0] = static_cast<std::uint8_t>(length);
        if (m.size() > 3) {
            m[2] = panel.id;
            m[3] = panel.type;
        }
        const int kind = selector >> 3 & 3;
        if (m.size() > 1 && kind < 3) m[1] = static_cast<std::uint8_t>(0x04 + kind);
        if ((selector & 0x40) != 0 && m.size() > 9) m[9] = static_cast<std::uint8_t>(m.size() == 62 ? m[9] : m.size() - 15);
        if ((selector & 0x20) != 0 && m.size() > 9) {
            switch (LayoutOf(m[6])) {
                case BootLayout::Block: m[8] = Sum(m, 10, 9 + m[9]); break;
                case BootLayout::Pic: m[8] = Sum(m, 9, 13 + m[9]); break;
                case BootLayout::Pic32: m[8] = Sum(m, 9, 14 + m[9]); break;
            }
        }
        const PanelMessage message(m);
        const PanelAddress to = message.panel();
        const std::vector<BoardStatus> before = model.boards(to);
        const std::vector<BootLoaderModel::Reply> replies = model.handle(message);
        const std::vector<BoardStatus> after = model.boards(to);

        FUZZ_CHECK(replies.size() <= before.size(), "%zu replies from %zu boards", replies.size(), before.size());
        std::size_t written = 0;
        std::size_t refused = 0;
        for (const BootLoaderModel::Reply& reply : replies) {
            const PanelMessage& r = reply.message;
            FUZZ_CHECK(r.size() == 9 && r.at(0) == 9, "a reply of %zu bytes", r.size());
            FUZZ_CHECK(r.panel() == to, "a reply from another panel");
            const std::uint8_t tag = r.at(1);
            FUZZ_CHECK(tag == 0x6A ? message.type() == 0x04 : (tag == 0x6B || tag == 0x6D) && message.type() == 0x05,
                       "tag %02X to a message of type %02X", tag, message.type());
            written += tag == 0x6B;
            refused += tag == 0x6D;
            const std::uint8_t status = r.at(5);
            FUZZ_CHECK(status == 0x56 || status == 0x57 || (status == 0x59 && tag == 0x6A && message.at(5) == 0x58),
                       "status %02X", status);
            bool fromABoard = false;
            for (const BoardStatus& board : after) {
                const bool named = board.board.device == message.at(6) || board.board.family == message.at(6);
                const bool addressed = board.board.bit == 0 ? r.at(7) == message.at(7)
                                                            : r.at(7) == board.board.bit && (message.at(7) & board.board.bit) != 0;
                fromABoard |= named && addressed && board.board.device == r.at(6);
            }
            FUZZ_CHECK(fromABoard, "a reply no board reached by the message would give");
            FUZZ_CHECK(reply.delayMs == 0 || reply.delayMs == 300, "a delay of %u ms", reply.delayMs);
        }
        FUZZ_CHECK(before.size() == after.size(), "boards came or went");
        std::size_t grown = 0;
        std::size_t newlyRefused = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const BoardStatus& was = before[i];
            const BoardStatus& now = after[i];
            if (message.type() == 0x05) {
                FUZZ_CHECK(Entries(now) >= Entries(was) && Entries(now) <= Entries(was) + 1 &&
                               now.image.bytes.size() <= was.image.bytes.size() + 52,
                           "one data message wrote more than one record or block");
                grown += Entries(now) - Entries(was) + (was.image.bytes.empty() || now.image.bytes == was.image.bytes ? 0 : 1);
                newlyRefused += now.refused - was.refused;
            } else if (message.type() != 0x04) {
                FUZZ_CHECK(now.image == was.image, "only a start or data message changes an image");
            }
            if (now.board.part != 0 && LayoutOf(now.board.device) == BootLayout::Pic32) {
                for (const BoardRecord& record : now.image.records) {
                    FUZZ_CHECK(record.type == 0 && record.address >= kFlashStart &&
                                   record.address < FlashEndOf(now.board.part),
                               "part %d keeps %s", now.board.part, record.describe().c_str());
                }
            }
            if (now.board.silent) FUZZ_CHECK(now.image == was.image && now.board == was.board, "a silent board changed");
        }
        if (message.type() == 0x05) {
            FUZZ_CHECK(grown == written, "%zu boards wrote, %zu acknowledged", grown, written);
            FUZZ_CHECK(newlyRefused == refused, "%zu boards refused, %zu said so", newlyRefused, refused);
        }
    }
    return 0;
}
