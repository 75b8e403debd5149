/*
 * Plays the listening end of a framed TCP link: one thread accepts a console, splits its byte
 * stream into message bodies and appends each one, decoded, to a list. Test code runs on other
 * threads and polls that list or writes blocks, which all leave through Send. m_Lock guards the
 * list, the peer pointer and the hold flag, while the stop flag and the connection state are
 * atomics. The list is not cleared between connections, so an index into it keeps its meaning
 * after a reconnect.
 */
#include "testkit/pluginhost/PluginHostDouble.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

#include "kcinterface/PluginFrame.h"

namespace korvane::testkit {

using KCP::PluginFrame;
using namespace std::chrono_literals;

// Each data byte adds a space and two hex digits, so a usage record of 01 ff reads "desk usage 01
// ff". The command messages print the command number before the channel, the other messages the
// channel first.
std::string PluginHostDouble::Received::describe() const {
    std::string hex;
    for (const std::uint8_t b : data) hex += fmt::format(" {:02x}", b);
    switch (code) {
        case PluginFrame::kDeskUsage: return "desk usage" + hex;
        case PluginFrame::kParameter: return fmt::format("parameter {} {} {}", channel, parameter, value);
        case PluginFrame::kParameterTouch: return fmt::format("touch {} {} {}", channel, parameter, intValue);
        case PluginFrame::kKnobMove: return fmt::format("knob {} {} {}", channel, control, intValue);
        case PluginFrame::kCommandData: return fmt::format("command {} {}{}", parameter, channel, hex);
        case PluginFrame::kCommandValue: return fmt::format("command {} {} value {}", parameter, channel, intValue);
        default: return fmt::format("unknown {:#x}{}", code, hex);
    }
}

// The index is the channel number itself, so 65 entries cover 0 to 64. The mask stays zero.
PluginHostDouble::ChannelMap PluginHostDouble::ChannelMap::Single() {
    ChannelMap m;
    for (std::size_t c = 0; c < 65; ++c) {
        m.span[c] = 1;
        m.first[c] = static_cast<std::uint8_t>(c);
    }
    return m;
}

// The first channel of a group carries the count and the others a span of 0, while all of them
// name the first. Group(63, 2) sets bit 63 of mask[0] and bit 0 of mask[1], span[63] = 2, span[64]
// = 0 and both first entries to 63. Returning the map lets calls be chained.
PluginHostDouble::ChannelMap& PluginHostDouble::ChannelMap::Group(int firstChannel, int count) {
    for (int c = firstChannel; c < firstChannel + count && c <= 64; ++c) {
        mask[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (c % 64);
        span[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c == firstChannel ? count : 0);
        first[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(firstChannel);
    }
    return *this;
}

// The mask takes bytes 0-15, the spans 16-80 and the first channels 96-160. Bytes 81-95 and
// 161-167 are padding and stay zero. The mask words are copied in the machine's own byte order.
std::array<std::uint8_t, 168> PluginHostDouble::ChannelMap::Encode() const {
    std::array<std::uint8_t, 168> out{};
    std::memcpy(out.data(), mask.data(), 16);
    std::memcpy(out.data() + 16, span.data(), 65);
    std::memcpy(out.data() + 96, first.data(), 65);
    return out;
}

// Listening starts before the thread does, so a console can connect as soon as the constructor
// returns, and a failed listen throws with no thread left to join.
PluginHostDouble::PluginHostDouble(int basePort) {
    if (m_Server.listen(basePort) != platform::TcpServer::ListenStatus::Listening)
        throw std::runtime_error("the plug-in host double cannot listen on its port");
    m_Thread = std::thread([this] { Serve(); });
}

// The stop flag has to be set before the notify: the wait in Serve tests it along with the hold,
// so a host that is still held wakes and the join can finish.
PluginHostDouble::~PluginHostDouble() {
    m_bStop = true;
    m_Server.abort();
    {
        std::lock_guard lock(m_Lock);
        if (m_pPeer) m_pPeer->abort();
        m_Released.notify_all();
    }
    if (m_Thread.joinable()) m_Thread.join();
}

void PluginHostDouble::Serve() {
    while (!m_bStop.load()) {
        auto accepted = m_Server.accept(200ms);
        if (accepted.status != platform::TcpServer::AcceptStatus::Accepted) continue;
        // Taken before the move hands the socket to m_pPeer. The reads below use this pointer
        // without the lock, which works because no other thread resets m_pPeer; a read under the
        // lock would block Send for up to 200 ms.
        platform::TcpSocket* peer = accepted.socket.get();
        {
            std::lock_guard lock(m_Lock);
            m_pPeer = std::move(accepted.socket);
        }
        m_bConnected = true;
        ++m_nConnections;
        // A new splitter for each connection, so that half a frame left by a dropped console is
        // not joined to the next one's bytes.
        PluginFrame::Splitter splitter;
        std::array<std::uint8_t, 4096> buffer{};
        while (!m_bStop.load()) {
            {
                std::unique_lock lock(m_Lock);
                m_Released.wait(lock, [&] { return !m_bHold || m_bStop.load(); });
            }
            const auto result = peer->read(buffer, 200ms);
            // The time-out is no error: it brings the loop round to look at the stop and hold
            // flags again.
            if (result.status == platform::TcpSocket::Status::TimedOut) continue;
            if (!result.ok()) break;
            splitter.Feed(std::span(buffer.data(), result.bytes));
            while (auto body = splitter.Next()) Record(*body);
            if (splitter.IsBroken()) break;
        }
        m_bConnected = false;
        // Closing and resetting under the lock means Send and DropConnection find either a whole
        // peer or none.
        std::lock_guard lock(m_Lock);
        if (m_pPeer) m_pPeer->close();
        m_pPeer.reset();
    }
}

// A field that cannot be read becomes 0 and the message is still recorded, so a short body shows
// up in the list instead of vanishing. Decoding runs before the lock is taken, which is then held
// for the append alone.
void PluginHostDouble::Record(std::span<const std::uint8_t> body) {
    PluginFrame::Reader r(body);
    Received m;
    m.code = r.U32().value_or(0);
    switch (m.code) {
        case PluginFrame::kDeskUsage: break;
        case PluginFrame::kParameter:
            m.channel = r.I32().value_or(0);
            m.parameter = r.I32().value_or(0);
            m.value = r.F32().value_or(0.0f);
            break;
        case PluginFrame::kParameterTouch:
            m.channel = r.I32().value_or(0);
            m.parameter = r.I32().value_or(0);
            m.intValue = r.U8().value_or(0);
            break;
        case PluginFrame::kKnobMove:
            m.channel = r.I32().value_or(0);
            m.control = r.U8().value_or(0);
            m.intValue = r.I32().value_or(0);
            break;
        // Both command messages carry the command number first and the channel second, the reverse
        // of the parameter messages.
        case PluginFrame::kCommandData:
            m.parameter = r.I32().value_or(0);
            m.channel = r.I32().value_or(0);
            break;
        case PluginFrame::kCommandValue:
            m.parameter = r.I32().value_or(0);
            m.channel = r.I32().value_or(0);
            m.intValue = r.I32().value_or(0);
            break;
        default: break;
    }
    // Whatever the case above did not read ends up here: the whole record for desk usage and
    // unknown codes, the data block for command data.
    const auto rest = r.Rest();
    m.data.assign(rest.begin(), rest.end());
    std::lock_guard lock(m_Lock);
    m_Received.push_back(std::move(m));
}

std::vector<PluginHostDouble::Received> PluginHostDouble::ReceivedMessages() const {
    std::lock_guard lock(m_Lock);
    return m_Received;
}

// Taken before an action and passed to WaitFor as from, the count keeps older messages from
// matching.
std::size_t PluginHostDouble::ReceivedCount() const {
    std::lock_guard lock(m_Lock);
    return m_Received.size();
}

// Scans at least once, even with a zero time, then again about every 5 ms. The match runs with
// m_Lock held, and the mutex is not recursive, so it must not call back into methods that take the
// lock. The result is a copy.
std::optional<PluginHostDouble::Received> PluginHostDouble::WaitFor(
    const std::function<bool(const Received&)>& match, std::chrono::milliseconds within, std::size_t from) const {
    const auto deadline = std::chrono::steady_clock::now() + within;
    do {
        {
            std::lock_guard lock(m_Lock);
            for (std::size_t i = from; i < m_Received.size(); ++i)
                if (match(m_Received[i])) return m_Received[i];
        }
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// The lock is held through the write, so frames from two threads cannot mix and Serve cannot reset
// the peer meanwhile. Without a console the result is false.
bool PluginHostDouble::Send(std::span<const std::uint8_t> body) {
    const auto frame = PluginFrame::Frame(body);
    std::lock_guard lock(m_Lock);
    return m_pPeer && m_pPeer->write(frame, 1000ms).ok();
}

namespace {

// A plug-in block: data length, type, channel, parameter, the value word, the data.
std::vector<std::uint8_t> Block(std::uint32_t type, std::int32_t channel, std::int32_t parameter,
                                std::array<std::uint8_t, 4> valueWord, std::span<const std::uint8_t> data) {
    // The length counts the data alone: value and touch blocks have length 0 although the value
    // word follows.
    PluginFrame::Writer w(static_cast<std::uint32_t>(data.size()));
    w.U32(type).I32(channel).I32(parameter).Bytes(valueWord).Bytes(data);
    return w.Body();
}

}  // namespace

bool PluginHostDouble::SendValue(int channel, int parameter, float value) {
    std::array<std::uint8_t, 4> word{};
    // The word holds the float's bits, not a converted number: 1.0f gives 00 00 80 3f on a
    // little-endian machine.
    std::memcpy(word.data(), &value, 4);
    return Send(Block(PluginFrame::kValueBlock, channel, parameter, word, {}));
}

bool PluginHostDouble::SendTouch(int channel, int parameter, std::uint8_t state) {
    return Send(Block(PluginFrame::kTouchBlock, channel, parameter, {state, 0, 0, 0}, {}));
}

// textLength goes out as given and is not compared with data.size(), so a test can make the two
// disagree.
bool PluginHostDouble::SendCommand(int channel, int subCommand, std::int32_t textLength,
                                   std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 4> word{};
    std::memcpy(word.data(), &textLength, 4);
    return Send(Block(PluginFrame::kCommandBlock, channel, subCommand, word, data));
}

bool PluginHostDouble::SendChannelMap(const ChannelMap& map) { return SendChannelMapBytes(map.Encode()); }

// This block has no channel, parameter or value word; the 168 bytes follow the type directly.
bool PluginHostDouble::SendChannelMapBytes(std::span<const std::uint8_t, 168> bytes) {
    PluginFrame::Writer w(168);
    w.U32(PluginFrame::kChannelMapBlock).Bytes(bytes);
    return Send(w.Body());
}

// The body is unchecked, but Send still puts a frame around it.
bool PluginHostDouble::SendRawBody(std::span<const std::uint8_t> body) { return Send(body); }

// Takes effect before the next read: one already waiting may still deliver and record its bytes.
void PluginHostDouble::HoldReading(bool hold) {
    std::lock_guard lock(m_Lock);
    m_bHold = hold;
    m_Released.notify_all();
}

// The pointer stays set here; Serve resets it when its read loop ends.
void PluginHostDouble::DropConnection() {
    std::lock_guard lock(m_Lock);
    if (m_pPeer) m_pPeer->abort();
}

}  // namespace korvane::testkit
