// The console message readers on a scripted device, framed (serial panel links) and unframed
// (the engine's links): whatever the line carries, every message and reply a reader accepts is
// one the line really carried, whole; a reply reader hands on only bytes of that reply.

#include <optional>

#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "testkit/console/PanelFrameDecoder.h"

namespace {

using namespace korvane;
using Bytes = std::vector<std::uint8_t>;

// What the line carries, read by the rules written apart from the engine's readers.
std::vector<Bytes> CarriedMessages(std::span<const std::uint8_t> line, bool framed) {
    std::vector<Bytes> messages;
    if (framed) {
        testkit::PanelFrameDecoder decoder;
        for (const std::uint8_t byte : line) {
            const auto frame = decoder.push(byte);
            if (frame && frame->status == testkit::DecodedFrame::Status::Ok) messages.push_back(frame->message);
        }
        return messages;
    }
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = line[at];
        if (length > ConsoleMessage::kMaxLength || line.size() - at - 1 < length) break;
        messages.emplace_back(line.begin() + static_cast<std::ptrdiff_t>(at + 1),
                              line.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
        at += 1 + length;
    }
    return messages;
}

// Whether the bytes are the start of a carried message at least `needed` long (the whole of
// it when needed is 0).
bool IsCarried(const std::vector<Bytes>& carried, std::span<const std::uint8_t> bytes, std::size_t needed) {
    for (const Bytes& message : carried) {
        if (needed == 0 ? message.size() != bytes.size() : message.size() < needed) continue;
        if (std::equal(bytes.begin(), bytes.end(), message.begin())) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    if (size < 1) return 0;
    const bool framed = (data[0] & 1) != 0;
    const std::uint8_t replyType = static_cast<std::uint8_t>(0x60 | (data[0] >> 4));
    const std::span<const std::uint8_t> line(data + 1, size - 1);
    const std::vector<Bytes> carried = CarriedMessages(line, framed);

    testsupport::ScriptedLink link(framed);
    link.Feed(fuzz::toVector(line));
    // Each call takes at least one byte, or the line is at its end.
    for (int call = 0; !link.input.empty() && call < 4096; ++call) {
        try {
            switch ((data[0] >> 1) & 3) {
                case 0: {
                    ConsoleMessage message;
                    if (ReadMessage(link, message))
                        FUZZ_CHECK(IsCarried(carried, message.bytes(), 0), "call %d: a message the line never carried",
                                   call);
                    break;
                }
                case 1: {
                    std::array<std::uint8_t, 8> id{};
                    if (ReadReadIdReply(link, id)) {
                        FUZZ_CHECK(id[1] == ConsoleMessageType::ReadIdReply, "call %d: type %d", call,
                                   id[1]);
                        FUZZ_CHECK(IsCarried(carried, id, id.size()),
                                   "call %d: a READ_ID reply that is not the first 8 bytes of one carried", call);
                    } else {
                        FUZZ_CHECK(std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0; }),
                                   "call %d: a refused READ_ID reply leaves bytes behind", call);
                    }
                    break;
                }
                case 2: {
                    std::array<std::uint8_t, 9> reply{};
                    reply.fill(0xEE);
                    const auto before = reply;
                    if (ReadReplyOfType(link, replyType, reply)) {
                        FUZZ_CHECK(IsCarried(carried, reply, reply.size()),
                                   "call %d: a reply that is not the first 9 bytes of one carried", call);
                    } else {
                        FUZZ_CHECK(reply == before, "call %d: a refused reply changed what the caller holds", call);
                    }
                    break;
                }
                default: {
                    ConsoleMessage reply;
                    if (ReadGenericReply(link, reply))
                        FUZZ_CHECK(IsCarried(carried, reply.bytes(), 0), "call %d: a generic reply never carried",
                                   call);
                    break;
                }
            }
        } catch (const CGenericCommunicationsDeviceError&) {
            // An unframed link that is lost throws; the caller reopens it.
            if (!framed) break;
            FUZZ_CHECK(false, "call %d: a framed read threw a device error", call);
        }
    }
    return 0;
}
