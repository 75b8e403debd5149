/*
 * Simulates the boot loaders of a desk's boards: handle finds the boards a message reaches,
 * respond and write change their state and collect the image, and end starts the new application.
 * A HEX board must get the boot command, then the erase, then data, then the end message; a block
 * board needs only a start with two zero command bytes before its data. After each message or edit
 * updateBackplanes works out which backplanes are muted. The public calls that touch m_boards hold
 * m_mutex, and the private helpers rely on that.
 */
#include "testkit/console/BootLoaderModel.h"

#include <algorithm>
#include <numeric>

#include "testkit/console/BoardTables.h"

namespace korvane::testkit {

namespace {

constexpr std::uint8_t kStart = 0x04;
constexpr std::uint8_t kData = 0x05;
constexpr std::uint8_t kEnd = 0x06;

// Bytes 4 and 5 of a start message.
constexpr std::uint8_t kReadId = 0x55;
constexpr std::uint8_t kBootCommand = 0xAA;
constexpr std::uint8_t kEraseCommand = 0x58;
constexpr std::uint8_t kReadAgain = 0x5B;

// A request names its device in byte 6 and its mask in byte 7.
constexpr std::size_t kRequestSize = 8;

// Both HEX layouts come to 15: a PIC record has 14 bytes before its data and one filler after, a
// PIC32 record has 15 before and none after.
constexpr std::size_t kPicOverhead = 15;      // bytes of a data message besides the record's
// Ten bytes of header and room for 52 of data. A shorter block is still sent at this full size.
constexpr std::size_t kBlockMessageSize = 62;
constexpr std::size_t kBlockBytes = 52;

// Backplanes, and the families of the boards behind them whose boot loaders take the backplane
// off the line.
bool IsBackplane(int family) { return family == 9 || family == 11; }
bool IsBehindBackplane(int family) { return family == 2 || family == 3; }

// Adds the bytes from first to last, both included, and keeps the low 8 bits. The caller must have
// checked that last lies inside the message.
std::uint8_t SumOf(const std::vector<std::uint8_t>& bytes, std::size_t first, std::size_t last) {
    unsigned sum = 0;
    for (std::size_t i = first; i <= last; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

// A board answers to its own code or its family's. One with bit 0 has no place in the mask and is
// reached whatever the mask says.
bool Reaches(const DeskBoard& board, int device, std::uint8_t mask) {
    const bool named = board.device == device || board.family == device;
    return named && (board.bit == 0 || (mask & board.bit) != 0);
}

}  // namespace

BootLoaderModel::BootLoaderModel(const DeskLink& link) {
    for (const DeskPanel& panel : link.panels) {
        for (const DeskBoard& board : panel.boards) {
            Held held;
            held.status.panel = panel.address;
            held.status.board = board;
            m_boards.push_back(std::move(held));
        }
        // Run once the panel's boards are all in, since a board may start in its boot loader and
        // so mute a backplane from the outset.
        updateBackplanes(panel.address);
    }
}

bool BootLoaderModel::isFirmwareMessage(const PanelMessage& message) {
    return message.type() == kStart || message.type() == kData || message.type() == kEnd;
}

std::vector<BootLoaderModel::Reply> BootLoaderModel::handle(const PanelMessage& message) {
    // The size check covers the bytes read below and in respond, up to the mask in byte 7.
    if (!isFirmwareMessage(message) || message.size() < kRequestSize) return {};
    std::lock_guard lock(m_mutex);
    const PanelAddress panel = message.panel();
    std::vector<std::size_t> reached;
    for (std::size_t i = 0; i < m_boards.size(); ++i) {
        if (m_boards[i].status.panel == panel && Reaches(m_boards[i].status.board, message.at(6), message.at(7))) {
            reached.push_back(i);
        }
    }
    // Replies go out in order of mask bit, and boards with equal bits keep the order they were
    // added in.
    std::ranges::stable_sort(reached, {}, [&](std::size_t i) { return m_boards[i].status.board.bit; });
    std::vector<Reply> replies;
    for (const std::size_t i : reached) {
        Held& held = m_boards[i];
        // A board off the line hears nothing and says nothing.
        if (held.status.board.silent || held.status.muted) continue;
        if (auto answer = respond(held, message)) replies.push_back({std::move(*answer), held.status.board.lateMs});
    }
    // Done after the loop, so muting caused by this message takes effect from the next one.
    updateBackplanes(panel);
    return replies;
}

std::optional<PanelMessage> BootLoaderModel::respond(Held& held, const PanelMessage& message) {
    DeskBoard& board = held.status.board;
    const BootLayout layout = LayoutOf(board.device);
    const bool bootLoaderRuns = board.state != BoardState::Application;
    // Taken before the message changes anything, so an identity request reports the state the
    // board was in.
    const std::uint8_t status = bootLoaderRuns ? BootReply::BootLoaderRuns : BootReply::ApplicationRuns;
    switch (message.type()) {
        case kStart: {
            const std::uint8_t command1 = message.at(4);
            const std::uint8_t command2 = message.at(5);
            if (command1 == kReadAgain || command2 == kReadAgain) return std::nullopt;  // for the muxer alone
            // Answered for every layout and in either state, and ahead of the old meter check, so
            // a board that cannot enter its boot loader still reports its version.
            if (command1 == kReadId && command2 == 0) return reply(held, message, BootReply::Start, status);
            if (layout == BootLayout::Block) {
                if (command1 != 0 || command2 != 0) return std::nullopt;  // no boot-loader commands here
                // A start is accepted from any state and throws away a partly received image. The
                // version stays as it was until the end message.
                board.state = BoardState::BootLoader;
                held.status.image = {};
                held.written = 0;
                held.downloading = true;
                return reply(held, message, BootReply::Start, BootReply::BootLoaderRuns);
            }
            if (IsOldMeter(board.device, board.version)) return std::nullopt;  // its boot loader cannot be entered
            if (command1 == kBootCommand && command2 == 0) {
                // A board already erased stays erased. Since no reply comes either way, the sender
                // has to ask for the identity to learn that the boot loader runs.
                if (!bootLoaderRuns) board.state = BoardState::BootLoader;
                return std::nullopt;  // the application leaves without a word
            }
            // The erase needs the boot loader to be running before this message, and may be
            // repeated. The version is cleared before reply reads it, so the answer carries
            // version 0.
            if (command1 == kBootCommand && command2 == kEraseCommand && bootLoaderRuns) {
                board.state = BoardState::Erased;
                board.version = 0;
                held.status.image = {};
                held.written = 0;
                ++held.status.erasures;
                return reply(held, message, BootReply::Start, BootReply::Erased);
            }
            return std::nullopt;
        }
        case kData:
            return write(held, message);
        case kEnd:
            end(held, message);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Checks one data message against the board's layout, then stores it and counts it, or refuses it.
// A refusal leaves the image and the written count alone, so the sender can try the same message
// again.
std::optional<PanelMessage> BootLoaderModel::write(Held& held, const PanelMessage& message) {
    DeskBoard& board = held.status.board;
    if (board.state == BoardState::Application) return std::nullopt;  // the application takes no data
    const std::vector<std::uint8_t>& m = message.bytes();
    const auto refuse = [&] {
        ++held.status.refused;
        return reply(held, message, BootReply::Refused, BootReply::BootLoaderRuns);
    };
    const auto written = [&] {
        ++held.written;
        return reply(held, message, BootReply::Written, BootReply::BootLoaderRuns);
    };
    switch (LayoutOf(board.device)) {
        case BootLayout::Block: {
            // [8] sum of the block's bytes, [9] their count, [10..] the bytes, 0xFF after them.
            if (!held.downloading || m.size() != kBlockMessageSize) return refuse();
            const std::size_t count = m[9];
            if (count < 1 || count > kBlockBytes || SumOf(m, 10, 9 + count) != m[8]) return refuse();
            held.status.image.bytes.insert(held.status.image.bytes.end(), m.begin() + 10,
                                           m.begin() + 10 + static_cast<std::ptrdiff_t>(count));
            return written();
        }
        case BootLayout::Pic: {
            // [8] sum of bytes 9 to 13 + LL, [9] LL, [10] extended address byte, [11..12] the
            // address, [13] the record type, [14..] the data, one filler byte.
            if (board.state != BoardState::Erased || m.size() < kPicOverhead) return refuse();
            const std::size_t count = m[9];
            if (m.size() != count + kPicOverhead || SumOf(m, 9, 13 + count) != m[8]) return refuse();
            BoardRecord record;
            record.type = m[13];
            // High byte first: 01, 20, 40 give 0x012040.
            record.address = static_cast<std::uint32_t>(m[10] << 16 | m[11] << 8 | m[12]);
            record.data.assign(m.begin() + 14, m.begin() + 14 + static_cast<std::ptrdiff_t>(count));
            held.status.image.records.push_back(std::move(record));
            return written();
        }
        case BootLayout::Pic32: {
            // [8] sum of bytes 9 to 14 + L, [9] L (whole words below 16), [10..13] the 32-bit
            // address from its low byte, [14] the record type, [15..] the data and its padding.
            if (board.state != BoardState::Erased || m.size() < kPicOverhead) return refuse();
            const std::size_t count = m[9];
            // Below 16 the count must be a multiple of 4: 8 data bytes in a 23-byte message pass,
            // 10 in a 25-byte one are refused. From 16 up only the length and the sum are checked.
            if (m.size() != count + kPicOverhead || (count < 16 && count % 4 != 0) ||
                SumOf(m, 9, 14 + count) != m[8]) {
                return refuse();
            }
            BoardRecord record;
            record.type = m[14];
            // Low byte first, the reverse of the PIC layout: 00, 10, 00, 1D give 0x1D001000.
            record.address = static_cast<std::uint32_t>(m[10]) | static_cast<std::uint32_t>(m[11]) << 8 |
                             static_cast<std::uint32_t>(m[12]) << 16 | static_cast<std::uint32_t>(m[13]) << 24;
            // A named part's boot loader writes data into its flash and nothing else.
            if (board.part != 0 &&
                (record.type != 0 || record.address < kFlashStart || record.address >= FlashEndOf(board.part))) {
                return refuse();
            }
            record.data.assign(m.begin() + 15, m.begin() + 15 + static_cast<std::ptrdiff_t>(count));
            held.status.image.records.push_back(std::move(record));
            return written();
        }
    }
    return std::nullopt;
}

void BootLoaderModel::end(Held& held, const PanelMessage& message) {
    DeskBoard& board = held.status.board;
    const bool block = LayoutOf(board.device) == BootLayout::Block;
    // Cleared before the early return, so a block board that stays in its boot loader refuses more
    // data until a new start.
    held.downloading = false;
    // Without a new image there is no application to start.
    if (board.state == BoardState::Application || held.written == 0 || board.stuck) return;
    board.state = BoardState::Application;
    // A version set for the restart wins. Otherwise a block board takes byte 4 of the end message,
    // and a HEX board the table's entry: device 2 comes back as 55.
    board.version = board.restartVersion.value_or(block ? message.at(4) : ImageVersionOf(board.device));
    ++held.status.restarts;
}

// Recomputes muting for one panel in two passes, because a single board behind the backplanes in
// its boot loader mutes all the backplanes of that panel, whatever their order in m_boards.
void BootLoaderModel::updateBackplanes(PanelAddress panel) {
    bool behindInBootLoader = false;
    for (const Held& held : m_boards) {
        if (held.status.panel == panel && IsBehindBackplane(held.status.board.family) && held.status.inBootLoader()) {
            behindInBootLoader = true;
        }
    }
    for (Held& held : m_boards) {
        if (held.status.panel != panel || !IsBackplane(held.status.board.family)) continue;
        // Remembers that the backplane was once taken off the line. When the boards behind it have
        // left their boot loaders, it speaks again only if backplaneReset is set; otherwise it
        // stays muted.
        if (behindInBootLoader) held.silenced = true;
        held.status.muted = behindInBootLoader || (held.silenced && !held.status.board.backplaneReset);
    }
}

PanelMessage BootLoaderModel::reply(const Held& held, const PanelMessage& request, std::uint8_t tag,
                                    std::uint8_t status) {
    const DeskBoard& board = held.status.board;
    // A board without a bit of its own echoes the mask it was asked with. The device code sent is
    // the board's own, even when the request named its family.
    const std::uint8_t mask = board.bit != 0 ? board.bit : request.at(7);
    const std::uint8_t data[] = {request.at(4), status, board.device, mask, board.version};
    return PanelMessage::make(tag, held.status.panel, data);
}

// Returns the first match. Unlike Reaches, the bit must be equal, so a board with bit 0 is found
// only by asking for 0. The pointer leads into m_boards and is to be used under the lock.
BootLoaderModel::Held* BootLoaderModel::find(PanelAddress panel, int device, std::uint8_t bit) {
    for (Held& held : m_boards) {
        const DeskBoard& board = held.status.board;
        if (held.status.panel == panel && (board.device == device || board.family == device) && board.bit == bit) {
            return &held;
        }
    }
    return nullptr;
}

// Hands out copies, so the caller can read them without the lock while messages go on changing the
// boards.
std::vector<BoardStatus> BootLoaderModel::boards(PanelAddress panel) const {
    std::lock_guard lock(m_mutex);
    std::vector<BoardStatus> found;
    for (const Held& held : m_boards) {
        if (held.status.panel == panel) found.push_back(held.status);
    }
    return found;
}

std::optional<BoardStatus> BootLoaderModel::board(PanelAddress panel, int device, std::uint8_t bit) const {
    std::lock_guard lock(m_mutex);
    // The cast is needed because find is not const; the board is only read and copied here.
    const Held* held = const_cast<BootLoaderModel*>(this)->find(panel, device, bit);
    if (held == nullptr) return std::nullopt;
    return held->status;
}

bool BootLoaderModel::change(PanelAddress panel, int device, std::uint8_t bit,
                             const std::function<void(DeskBoard&)>& edit) {
    std::lock_guard lock(m_mutex);
    Held* held = find(panel, device, bit);
    if (held == nullptr) return false;
    // The edit runs under the lock, so no message sees it half done. Backplanes are worked out
    // afterwards because it may change a board's state or backplaneReset.
    edit(held->status.board);
    updateBackplanes(panel);
    return true;
}

}  // namespace korvane::testkit
