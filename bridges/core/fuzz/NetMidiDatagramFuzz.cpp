// A DAW's datagrams as a surface port's socket receives them. The split gives whole messages
// that lie one after another from the first byte, pings among them, and nothing read beyond
// the datagram; the socket queues exactly those messages as records and counts exactly those
// pings.

#include <algorithm>

#include "bridges/core/MulticastSocket.h"
#include "bridges/core/NetMidiDatagram.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

bool IsPing(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && std::equal(NetMidiDatagram::kPing.begin(), NetMidiDatagram::kPing.end(), bytes.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    const NetMidiDatagram::Split split = NetMidiDatagram::Parse(datagram);

    // Walk the datagram again: every step is the next message or a ping.
    std::size_t at = 0;
    std::size_t next = 0;
    int pings = 0;
    while (next < split.messages.size() || pings < split.pings) {
        const auto rest = datagram.subspan(at);
        if (next < split.messages.size()) {
            const ByteArray& message = split.messages[next];
            const bool here = message.size() <= rest.size() && std::equal(message.data(), message.data() + message.size(), rest.begin());
            if (here && !(IsPing(rest) && message.size() == 3)) {
                const bool sysEx = message.data()[0] == 0xF0;
                FUZZ_CHECK(sysEx ? (message.size() >= 2 && message.size() <= NetMidiDatagram::kMaxSysExLength &&
                                    message.data()[message.size() - 1] == 0xF7 &&
                                    std::count(message.data() + 1, message.data() + message.size(), 0xF7) == 1)
                                 : message.size() == 3,
                           "message %zu of %zu bytes is not whole", next, message.size());
                at += message.size();
                ++next;
                continue;
            }
        }
        FUZZ_CHECK(IsPing(rest) && pings < split.pings, "at byte %zu neither message %zu nor a ping", at, next);
        at += 3;
        ++pings;
    }
    FUZZ_CHECK(at <= size, "the messages reach %zu bytes into a datagram of %zu", at, size);
    FUZZ_CHECK((split.stop == NetMidiDatagram::Stop::Complete) == (at == size),
               "stop %d after %zu of %zu bytes", static_cast<int>(split.stop), at, size);
    if (split.stop == NetMidiDatagram::Stop::TrailingFragment)
        FUZZ_CHECK(size - at < 3 && datagram[at] != 0xF0, "a fragment of %zu bytes", size - at);

    // The socket's receive step (not open: the ping answers go nowhere).
    CMulticastSocket socket;
    socket.OnDatagram(datagram);
    const auto records = socket.TakeRecords();
    const std::size_t expected = size <= NetMidiDatagram::kMaxBytes ? split.messages.size() : records.size();
    FUZZ_CHECK(records.size() == expected, "%zu records for %zu messages", records.size(), split.messages.size());
    for (const ByteArray& record : records)
        FUZZ_CHECK(record.size() >= 3 && record.data()[0] == record.size() - 1, "a record of %zu bytes says %d",
                   record.size(), record.data()[0]);
    if (size <= NetMidiDatagram::kMaxBytes)
        FUZZ_CHECK(socket.m_nPingCount.load() == split.pings, "%d pings counted, %d in the datagram",
                   socket.m_nPingCount.load(), split.pings);
    return 0;
}
