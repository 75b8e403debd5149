/*
 * Plays the boards' side of a firmware download in memory. A Write on the to-console device drops
 * the leading length byte and calls Handle, which offers the message to the boards in m_Boards; a
 * board that is addressed changes its state, and Reply queues nine bytes for the from-console
 * device to hand out on Read. Replies of late boards wait in m_Late until a read-again message
 * moves them to that device. A board that is not of the Dice layout has to be put in its boot
 * loader and erased, in that order, before it takes data.
 */
#include "FakeFirmwareMuxer.h"

#include <algorithm>
#include <cstring>

#include "deskengine/firmware/FirmwareDevice.h"

namespace korvane::firmwaretest {

// The layout follows from the code alone and decides which bytes SumChecks adds up, whether data
// needs an erase first, and where the version comes from after an end message.
FakeBoard::Layout FakeBoard::LayoutOf() const {
    if (code == 24 || code == 25 || code == 28 || code == 29 || code == 31) return Layout::Dice;
    return IsPic32Device(code) ? Layout::Pic32 : Layout::Pic;
}

class FakeFirmwareMuxer::ToConsoleDevice final : public CGenericCommunicationsDevice {
public:
    explicit ToConsoleDevice(FakeFirmwareMuxer& muxer) : m_Muxer(muxer) { m_bOpen = true; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    int GetHandle() override { return -1; }
    void Read(void*, std::uint32_t, std::uint32_t& got) override { got = 0; }
    // One Write is [length][message], as SendMessage writes on an unframed link.
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // An empty write has no length byte to read, so it is dropped before bytes[0] is touched.
        if (length < 1) return;
        // The smaller of the stated and the actual length is used, so a length byte of 31 in a
        // write of 10 bytes hands over 9 and Handle stays inside the buffer.
        m_Muxer.Handle(bytes + 1, std::min<int>(bytes[0], length - 1));
    }

private:
    FakeFirmwareMuxer& m_Muxer;
};

class FakeFirmwareMuxer::FromConsoleDevice final : public CGenericCommunicationsDevice {
public:
    FromConsoleDevice() { m_bOpen = true; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    int GetHandle() override { return -1; }
    void Write(const void*, int) override {}
    int BytesAvailable() override { return static_cast<int>(m_Bytes.size()); }
    // Does not wait: it takes what is queued, up to length, and reports the number in got, which
    // is 0 when the queue is empty.
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, m_Bytes.size()));
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::uint32_t i = 0; i < got; ++i) {
            out[i] = m_Bytes.front();
            m_Bytes.pop_front();
        }
    }
    // Puts the length in front of the message, so a nine-byte reply takes ten bytes in the queue.
    // The length is one byte, so messages have to stay below 256 bytes.
    void Queue(const std::vector<std::uint8_t>& message) {
        m_Bytes.push_back(static_cast<std::uint8_t>(message.size()));
        m_Bytes.insert(m_Bytes.end(), message.begin(), message.end());
    }

private:
    std::deque<std::uint8_t> m_Bytes;
};

// The to-console device receives *this while the later members are not yet constructed. That works
// because its constructor just keeps the reference.
FakeFirmwareMuxer::FakeFirmwareMuxer()
    : m_pTo(std::make_unique<ToConsoleDevice>(*this)), m_pFrom(std::make_unique<FromConsoleDevice>()) {}

// Defined here because the header only declares the two device classes, and unique_ptr needs the
// complete types to delete them.
FakeFirmwareMuxer::~FakeFirmwareMuxer() = default;

// Stores a copy of the board in its own allocation, so the returned reference stays valid when
// further boards are added and m_Boards grows.
FakeBoard& FakeFirmwareMuxer::AddBoard(const FakeBoard& board) {
    m_Boards.push_back(std::make_unique<FakeBoard>(board));
    return *m_Boards.back();
}

CGenericCommunicationsDevice* FakeFirmwareMuxer::ToConsole() { return m_pTo.get(); }
CGenericCommunicationsDevice* FakeFirmwareMuxer::FromConsole() { return m_pFrom.get(); }

void FakeFirmwareMuxer::SetBootloadingMode(bool on) {
    // Counts real switches: setting the mode it already has leaves the counter alone.
    if (on != m_bBootloading) ++m_nBootloadingChanges;
    m_bBootloading = on;
}

void FakeFirmwareMuxer::CloseToConsole() { m_pTo->Close(); }

void FakeFirmwareMuxer::Inject(const std::vector<std::uint8_t>& reply) { m_pFrom->Queue(reply); }

void FakeFirmwareMuxer::InjectLate(const std::vector<std::uint8_t>& reply) { m_Late.push_back(reply); }

// Builds the nine-byte answer and applies the faults that change or hold it back. Byte 0 is the
// reply's own length, in addition to the one Queue puts in front.
void FakeFirmwareMuxer::Reply(FakeBoard& board, std::uint8_t tag, std::uint8_t status, std::uint8_t mask) {
    if (board.silent) return;
    const auto code = static_cast<std::uint8_t>(board.otherCodeInReply >= 0 ? board.otherCodeInReply : board.code);
    // A channel board answers with its own bit, so channel 3 gives 0x08 whatever mask was asked.
    // Other boards return the mask of the request.
    const std::uint8_t bits = board.channel >= 0 ? static_cast<std::uint8_t>(1 << board.channel) : mask;
    std::vector<std::uint8_t> reply = {9,
                                       tag,
                                       static_cast<std::uint8_t>(tag == 0x6B && board.ackPanelId >= 0
                                                                     ? board.ackPanelId
                                                                     : board.panelId),
                                       static_cast<std::uint8_t>(board.panelType),
                                       0,
                                       status,
                                       code,
                                       bits,
                                       static_cast<std::uint8_t>(board.version)};
    // With lateAcks just the 0x6B replies are held back; status replies of the same board still
    // arrive at once.
    if (board.late || (board.lateAcks && tag == 0x6B)) {
        m_Late.push_back(reply);
    } else {
        m_pFrom->Queue(reply);
    }
}

namespace {

// Adds up the bytes the layout covers and compares the low byte of the sum with byte 8. With the
// data count in byte 9, a Pic message of 16 bytes is summed over 9 to 29 and a Pic32 message of 8
// bytes over 9 to 22. Dice starts at 10, leaving the count out, and 52 bytes end at 61.
bool SumChecks(const FakeBoard& board, const std::uint8_t* m, int length) {
    unsigned sum = 0;
    int from = 9;
    int to = length - 2;
    switch (board.LayoutOf()) {
        case FakeBoard::Layout::Pic: to = 13 + m[9]; break;
        case FakeBoard::Layout::Pic32: to = 14 + m[9]; break;
        case FakeBoard::Layout::Dice:
            from = 10;
            to = 9 + m[9];
            break;
    }
    // A count byte that claims more data than the message holds fails here, before the loop would
    // read past the end.
    if (to >= length) return false;
    for (int i = from; i <= to; ++i) sum += m[i];
    return static_cast<std::uint8_t>(sum) == m[8];
}

}  // namespace

void FakeFirmwareMuxer::Handle(const std::uint8_t* message, int length) {
    // Recorded before the checks below, so Written() also holds messages that are too short or
    // that no board answers.
    m_Written.emplace_back(message, message + length);
    if (!m_bBootloading) ++m_nOutside;
    if (length < 8) return;
    const std::uint8_t type = message[1];
    const std::uint8_t id = message[2];
    const std::uint8_t panelType = message[3];
    const std::uint8_t device = message[6];
    const std::uint8_t mask = message[7];
    // The read-again message is for the muxer and not for a board: it releases the held replies in
    // the order they were held and goes no further.
    if (type == 0x04 && message[4] == 0x5B && message[5] == 0x5B) {
        while (!m_Late.empty()) {
            m_pFrom->Queue(m_Late.front());
            m_Late.pop_front();
        }
        return;
    }
    if (type != 0x04 && type != 0x05 && type != 0x06) return;
    // The loop does not stop at the first match, so one message with mask 0xFF can draw a separate
    // reply from each channel board of a card.
    for (auto& owned : m_Boards) {
        FakeBoard& board = *owned;
        if (board.panelId != id || board.panelType != panelType) continue;
        // A board listens to its own code and to the code of its family, so the engine can address
        // it before it knows the exact part.
        if (board.code != device && FamilyOf(board.code) != device) continue;
        if (board.channel >= 0 && ((mask >> board.channel) & 1) == 0) continue;
        if (type == 0x04) {
            const std::uint8_t c1 = message[4];
            const std::uint8_t c2 = message[5];
            if (c1 == 0x55 && c2 == 0x00) {
                // An erased board reports 0x56 as well: the status tells the application from
                // everything else.
                const std::uint8_t status = board.state == FakeBoard::State::Application ? 0x57 : 0x56;
                Reply(board, 0x6A, status, mask);
            } else if (c1 == 0xAA && c2 == 0x00) {
                ++board.opCodes;
                // There is no reply to this message, so the engine has to ask for the status to
                // see the change. It also takes an erased board back to BootLoader, after which
                // data needs a new erase.
                board.state = FakeBoard::State::BootLoader;
            } else if (c1 == 0xAA && c2 == 0x58) {
                // A running application ignores the erase without an answer; the 0xAA 0x00 message
                // has to come first.
                if (board.state == FakeBoard::State::Application) continue;
                ++board.erases;
                board.state = FakeBoard::State::Erased;
                // Blocks of an earlier attempt are dropped, so after a repeated download the list
                // holds the data since the last erase.
                board.blocks.clear();
                Reply(board, 0x6A, 0x59, mask);
            } else if (c1 == 0x00 && c2 == 0x00) {
                board.blocks.clear();
                Reply(board, 0x6A, 0x56, mask);
            }
        } else if (type == 0x05) {
            if (board.neverAcks) continue;
            // Data for a board that was not erased gets no reply at all, not even an error. Dice
            // boards take data in any state.
            if (board.LayoutOf() != FakeBoard::Layout::Dice && board.state != FakeBoard::State::Erased) continue;
            if (!SumChecks(board, message, length)) {
                Reply(board, 0x6D, 0, mask);
                continue;
            }
            // With checksumErrorsFirst at 1, the first good block is answered by 0x6D and then
            // 0x6B and is stored. With checksumErrorsOnly it gets just the 0x6D and is not stored,
            // so the sender has to repeat it.
            if (board.checksumErrorsFirst > 0) {
                --board.checksumErrorsFirst;
                Reply(board, 0x6D, 0, mask);
                if (board.checksumErrorsOnly) continue;
            }
            board.blocks.emplace_back(message, message + length);
            Reply(board, 0x6B, 0, mask);
        } else {
            ++board.ends;
            board.lastEnd.assign(message, message + length);
            // The end message has no reply of its own. Its effect shows in the next status
            // request, where a stuck board still answers 0x56.
            if (!board.stuckInBoot) board.state = FakeBoard::State::Application;
            if (board.silentAfterEnd) board.silent = true;
            if (board.versionAfterEnd >= 0) {
                board.version = board.versionAfterEnd;
            } else {
                board.version = board.LayoutOf() == FakeBoard::Layout::Dice ? message[4] : board.imageVersion;
            }
        }
    }
}

}  // namespace korvane::firmwaretest
