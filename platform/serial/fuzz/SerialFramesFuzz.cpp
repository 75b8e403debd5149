// The simulated serial line's frames from any bytes on its socket, read in any budgets: the
// reader hands on exactly the whole frames the stream holds, in order, each with its kind and
// payload, and nothing of a frame cut at the end; a refused frame ends the stream with the ones
// before it passed on. A payload that a reader of its kind accepts builds again to bytes that
// read back the same.
//
// Input: byte 0 picks the budgets, byte 1 the frame the handler refuses (0: none), the rest is
// the stream.

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/serial/SerialFrame.h"
#include "platform/serial/SerialFrameReader.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;
using namespace korvane::platform;
using Bytes = std::vector<std::uint8_t>;

struct Frame {
    SerialFrameKind kind;
    Bytes payload;
    bool operator==(const Frame&) const = default;
};

// A payload a reader accepts builds again to bytes that read back to the same: what the
// builders send is read as it was meant (a reader may pass over bits and fields it does not know).
template <class Read, class Build>
void CheckReadsBack(std::span<const std::uint8_t> payload, Read read, Build build) {
    const auto first = read(payload);
    if (!first) return;
    const Bytes built = build(*first);
    const auto again = read(built);
    FUZZ_CHECK(again.has_value() && build(*again) == built, "a payload does not read back as built");
}

Bytes One(std::uint8_t byte) { return Bytes{byte}; }

void CheckRoundTrip(const Frame& f) {
    const std::span<const std::uint8_t> p = f.payload;
    switch (f.kind) {
        case SerialFrameKind::Settings: CheckReadsBack(p, SerialFrame::readSettings, SerialFrame::settings); break;
        case SerialFrameKind::Hello: CheckReadsBack(p, SerialFrame::readHello, SerialFrame::hello); break;
        case SerialFrameKind::OutputLines:
            CheckReadsBack(p, SerialFrame::readOutputLines,
                           [](const std::pair<bool, bool>& l) { return One(SerialFrame::outputLines(l.first, l.second)); });
            break;
        case SerialFrameKind::InputLines:
            CheckReadsBack(p, SerialFrame::readInputLines, [](const ModemLines& l) { return One(SerialFrame::inputLines(l)); });
            break;
        case SerialFrameKind::Flush:
            CheckReadsBack(p, SerialFrame::readFlush, [](SerialQueue q) { return One(SerialFrame::flush(q)); });
            break;
        case SerialFrameKind::DirectionControl:
            CheckReadsBack(p, SerialFrame::readDirection,
                           [](const SerialDirection& d) { return One(SerialFrame::direction(d)); });
            break;
        case SerialFrameKind::Handled: CheckReadsBack(p, SerialFrame::readHandled, SerialFrame::handled); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t budgets = data[0];
    const std::size_t refuse = data[1];
    const std::span<const std::uint8_t> stream(data + 2, size - 2);

    // The frames the stream holds, as the format says.
    std::vector<Frame> expected;
    for (std::size_t at = 0; stream.size() - at >= SerialFrame::kHeaderSize;) {
        const std::size_t length = stream[at + 1] | stream[at + 2] << 8;
        if (stream.size() - at - SerialFrame::kHeaderSize < length) break;
        const auto first = stream.begin() + static_cast<std::ptrdiff_t>(at + SerialFrame::kHeaderSize);
        expected.push_back({static_cast<SerialFrameKind>(stream[at]), Bytes(first, first + static_cast<std::ptrdiff_t>(length))});
        at += SerialFrame::kHeaderSize + length;
    }

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    std::size_t sent = 0;
    while (sent < stream.size()) {
        const ssize_t n = ::write(fds[1], stream.data() + sent, stream.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);

    std::vector<Frame> got;
    SerialFrameReader reader;
    const auto handler = [&](SerialFrameKind kind, std::span<const std::uint8_t> payload) {
        got.push_back({kind, Bytes(payload.begin(), payload.end())});
        return got.size() != refuse;
    };
    int rounds = 0;
    std::size_t budget = 1 + budgets % 7;
    while (reader.receive(fds[0], budget, handler) == SerialFrameReader::Result::Open && ++rounds < 100000)
        budget = budgets & 0x80 ? 1 + (budget * 7 + 3) % 4099 : budget;
    ::close(fds[0]);
    FUZZ_CHECK(rounds < 100000, "the reader never ended a closed stream");

    const std::size_t handed = refuse != 0 && refuse <= expected.size() ? refuse : expected.size();
    FUZZ_CHECK(got.size() == handed, "%zu frames handed of %zu", got.size(), handed);
    for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        FUZZ_CHECK(got[i] == expected[i], "frame %zu differs", i);
        CheckRoundTrip(got[i]);
    }
    return 0;
}
