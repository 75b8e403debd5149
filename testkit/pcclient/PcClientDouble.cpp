/*
 * Acts as a client that moves bytes only while a test calls it: there is no thread and no lock, so
 * one caller at a time must use it. Requests are encoded by send or sendAutoData and leave through
 * write, which adds the bridge's framing where needed. Answers come in through waitFor and next,
 * which read one whole tag, feed automation data into its table and keep the message. A buffer
 * piece is therefore copied and acknowledged only when the test reads its tag.
 */
#include "testkit/pcclient/PcClientDouble.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/wire/ByteReader.h"
#include "platform/sync/NamedEvent.h"
#include "platform/sync/SharedMemory.h"

namespace korvane::testkit {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBufferSize = 0x200000;
constexpr const char* kBufferName = "SharedZULServerBuffer";
constexpr const char* kSyncName = "SharedZULServerSync";

// Gives at least 1 ms, so a deadline already 300 ms past still yields a valid, very short timeout
// instead of a negative one.
std::chrono::milliseconds Left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(1));
}

}  // namespace

PcClientDouble::PcClientDouble(Options options) : m_Options(options) {}

PcClientDouble::~PcClientDouble() { disconnect(); }

// Drops the old connection first, even if no new one is made. The members are set only when the
// whole route stands, so a half-made bridge connection is let go at the end of its pass. The
// deadline is checked between passes, so a pass under way can run past it.
bool PcClientDouble::connect(std::chrono::milliseconds within) {
    disconnect();
    const auto deadline = Clock::now() + within;
    const int n = m_Options.linkNumber;
    while (Clock::now() < deadline) {
        auto data = std::make_unique<platform::TcpSocket>();
        // Link 1 gives port 6021 directly, or 1002 for the bridge's data and 1003 for its service.
        const int port = m_Options.route == Route::Direct ? kPcBasePort + n : kBridgeBasePort + 2 * n;
        if (data->connect("127.0.0.1", port, std::chrono::milliseconds(1000)) == platform::TcpSocket::ConnectStatus::Connected) {
            if (m_Options.route == Route::Direct) {
                m_pData = std::move(data);
                return true;
            }
            auto service = std::make_unique<platform::TcpSocket>();
            if (service->connect("127.0.0.1", port + 1, std::chrono::milliseconds(1000)) ==
                platform::TcpSocket::ConnectStatus::Connected) {
                std::uint8_t greeting = 0;
                // The greeting has to be taken off the stream here, or the first read of a tag
                // would take it for a tag number.
                const bool read = data->readExact({&greeting, 1}, Left(deadline)).ok();
                if (read && greeting == kBridgeGreeting) {
                    m_pData = std::move(data);
                    m_pService = std::move(service);
                    return true;
                }
                // A greeting that never came is not counted, only a byte that came and was
                // different.
                if (read) ++m_nWrongGreetings;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Received messages and tables are kept, so a test can still look at a transfer it left halfway.
void PcClientDouble::disconnect() {
    if (m_pData) m_pData->close();
    if (m_pService) m_pService->close();
    m_pData.reset();
    m_pService.reset();
}

// Tells whether connect succeeded and disconnect has not been called since; a link closed by the
// other end still counts as connected.
bool PcClientDouble::connected() const { return m_pData != nullptr; }

bool PcClientDouble::write(std::span<const std::uint8_t> bytes) {
    if (!m_pData) return false;
    if (m_Options.route == Route::Bridge) {
        // The bridge's data port takes blocks of a u32 length and that many bytes.
        ByteArray block;
        // The length leaves itself out: a request of 5 bytes goes out as 9. Each call makes one
        // block, sent in a single write.
        block.u32(static_cast<std::uint32_t>(bytes.size()));
        block.bytes(bytes);
        return m_pData->write(block.span(), std::chrono::seconds(10)).ok();
    }
    return m_pData->write(bytes, std::chrono::seconds(10)).ok();
}

bool PcClientDouble::send(FromPcTag tag, std::initializer_list<TagArg> args) {
    return write(AutomationTags::encode(tag, args).span());
}

bool PcClientDouble::sendBytes(std::span<const std::uint8_t> bytes) { return write(bytes); }

// The deadline is a point in time, so the several reads of one tag share it instead of each
// getting the full wait.
bool PcClientDouble::readExact(std::uint8_t* into, std::size_t count, Clock::time_point deadline) {
    if (!m_pData || count == 0) return m_pData != nullptr;
    return m_pData->readExact({into, count}, Left(deadline)).ok();
}

std::optional<TagMessage> PcClientDouble::readTopcTag(const ReadExact& readExact) {
    std::vector<std::uint8_t> bytes(1);
    if (!readExact(bytes.data(), 1)) return std::nullopt;
    for (;;) {
        const TagMeasure measure = AutomationTags::measure(TagDirection::ToPc, bytes);
        if (measure.state == TagMeasure::State::Complete) break;
        // A measure that asks for no more than is already held would repeat the loop forever, and
        // the subtraction below would wrap to a huge count, so the tag is given up.
        if (measure.state == TagMeasure::State::Refused || measure.bytes <= bytes.size()) return std::nullopt;
        const std::size_t have = bytes.size();
        bytes.resize(measure.bytes);
        if (!readExact(bytes.data() + have, measure.bytes - have)) return std::nullopt;
    }
    WireResult<TagMessage> message = AutomationTags::decode(TagDirection::ToPc, bytes);
    if (!message) return std::nullopt;
    return std::move(message).value();
}

std::optional<TagMessage> PcClientDouble::next(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    // readTopcTag gives nullopt both for a failed read and for bytes the catalogue refuses. This
    // flag separates them, so a timeout or an ended link is not counted as unreadable.
    bool ended = false;
    std::optional<TagMessage> message = readTopcTag([&](std::uint8_t* into, std::size_t count) {
        const bool ok = readExact(into, count, deadline);
        ended = !ok;
        return ok;
    });
    if (!message) {
        if (!ended) ++m_nUnreadable;
        return std::nullopt;
    }
    if (message->tag() == static_cast<std::uint8_t>(TopcTag::ACS_auto_data)) takeAutoData(*message);
    m_Received.push_back(*message);
    return message;
}

void PcClientDouble::takeAutoData(const TagMessage& m) {
    // handle, kind, length, part, parts, part length, bytes
    const auto kindField = static_cast<std::int32_t>(m.number(2));
    // The flag shares the field with the kind: 0x8003 is kind 3 sent through the buffer.
    const bool buffered = (kindField & kBufferFlag) != 0;
    const std::int32_t kind = kindField & ~kBufferFlag;
    const auto length = static_cast<std::int32_t>(m.number(3));
    const auto part = static_cast<std::int32_t>(m.number(4));
    const auto parts = static_cast<std::int32_t>(m.number(5));
    const auto partLength = static_cast<std::int32_t>(m.number(6));
    Table& table = m_Tables[kind];
    // Part 0 starts the table afresh, so a second transfer of a kind replaces the first. Later
    // parts are appended in the order they come. If part 0 was missed, parts stays 0 and the table
    // never counts as complete.
    if (part == 0) table = Table{kind, length, parts, 0, buffered, {}};
    std::span<const std::uint8_t> bytes = m.block(7).span();
    // Declared outside the branch because bytes may point into it until the insert below.
    std::vector<std::uint8_t> piece;
    if (buffered) {
        ++m_nBufferPieces;
        if (auto memory = platform::SharedMemory::open(kBufferName, kBufferSize)) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(memory->data());
            // The clamp keeps the copy inside the mapped memory: a length of -5 copies nothing,
            // and one above 0x200000 copies 0x200000 bytes.
            piece.assign(data, data + std::clamp<std::int32_t>(partLength, 0, static_cast<std::int32_t>(kBufferSize)));
        }
        bytes = piece;
        // The event is set only after the copy, since the sender may then put the next piece into
        // the same buffer. When it is withheld, the piece still goes into its table.
        if (!m_bWithholdSync)
            if (auto sync = platform::NamedEvent::open(kSyncName)) sync->set();
    }
    table.bytes.insert(table.bytes.end(), bytes.begin(), bytes.end());
    ++table.partsReceived;
}

// The time covers the whole search, not each tag. Tags passed over are still kept in received and
// tables. The first nullopt from next ends the search, even if time is left.
std::optional<TagMessage> PcClientDouble::waitFor(const std::function<bool(const TagMessage&)>& wanted,
                                                  std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        std::optional<TagMessage> message = next(Left(deadline));
        if (!message) return std::nullopt;
        if (wanted(*message)) return message;
    }
    return std::nullopt;
}

std::optional<TagMessage> PcClientDouble::waitFor(TopcTag tag, std::chrono::milliseconds within) {
    return waitFor([tag](const TagMessage& m) { return m.tag() == static_cast<std::uint8_t>(tag); }, within);
}

bool PcClientDouble::sendAutoData(std::int32_t a, std::int32_t type, std::int32_t total, std::int32_t chunk,
                                  std::int32_t chunks, std::span<const std::uint8_t> data) {
    // The part length is taken from the data itself; the other fields go out as given, so a test
    // can send numbers that do not fit together.
    return send(FromPcTag::ACS_recv_auto_data,
                {a, type, total, chunk, chunks, static_cast<std::int32_t>(data.size()), data});
}

bool PcClientDouble::sendMix(std::int32_t handle,
                             const std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>& tables) {
    for (const auto& [type, bytes] : tables) {
        const auto size = static_cast<std::int32_t>(bytes.size());
        // Rounds up: 65,000 bytes make three chunks of 30,000, 30,000 and 5,000. An empty table
        // still sends one chunk without bytes.
        const std::int32_t chunks = std::max<std::int32_t>(1, (size + kChunk - 1) / kChunk);
        // An event takes 16 bytes, so 160 bytes are announced as 10. Each chunk repeats the total
        // of its whole table.
        const std::int32_t total = type == 1 ? size / 16 : size;
        for (std::int32_t chunk = 0; chunk < chunks; ++chunk) {
            const std::int32_t offset = chunk * kChunk;
            const std::int32_t length = std::min(kChunk, size - offset);
            if (!sendAutoData(handle, type, total, chunk, chunks,
                              std::span(bytes).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length))))
                return false;
        }
    }
    // Reached only if every chunk was sent; after a failed send the transfer is left without its
    // end.
    return sendAutoData(handle, 0, 0, 0, 1, {});
}

bool PcClientDouble::requestPassLoad(std::int32_t handle, std::int32_t flags, const std::string& path) {
    ByteArray block;
    block.i32(flags);
    // The path follows the four flag bytes with no terminator, so its length shows only in the
    // part length: a path of 5 characters gives 9.
    block.bytes(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    return sendAutoData(handle, 100, 0, 0, 1, block.span());
}

}  // namespace korvane::testkit
