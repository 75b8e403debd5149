#include "testkit/deskengine/FakeDeskEngine.h"

#include <string>

namespace korvane::testkit {

bool FakeDeskEngine::send(const DeskRecord& record) { return m_Link.send(DeskMessage::encode(record).span()); }

ReceivedDeskMessage FakeDeskEngine::Decode(const LinkClient::Received& received) {
    ReceivedDeskMessage message;
    message.index = received.index;
    message.timeMs = received.timeMs;
    message.bytes = ByteArray(std::span<const std::uint8_t>(received.bytes));
    WireResult<DeskRecord> decoded = DeskMessage::decode(received.bytes);
    if (decoded) {
        message.record = std::move(decoded).value();
    } else {
        message.refusal = std::string(wireFaultName(decoded.error().fault)) + ": " + decoded.error().text;
    }
    return message;
}

std::vector<ReceivedDeskMessage> FakeDeskEngine::received() const {
    std::vector<ReceivedDeskMessage> out;
    for (const LinkClient::Received& r : m_Link.received()) out.push_back(Decode(r));
    return out;
}

std::optional<ReceivedDeskMessage> FakeDeskEngine::waitFor(const Match& match, Millis within, std::size_t from) const {
    const auto found = m_Link.waitFor([&](const LinkClient::Received& r) { return match(Decode(r)); }, within, from);
    if (!found) return std::nullopt;
    return Decode(*found);
}

std::optional<ReceivedDeskMessage> FakeDeskEngine::waitForType(int type, Millis within, std::size_t from) const {
    return waitFor([type](const ReceivedDeskMessage& m) { return m.type() == type; }, within, from);
}

std::optional<EventMessage> FakeDeskEngine::waitForEvent(std::int32_t code, Millis within, std::size_t from) const {
    const auto found = waitFor(
        [code](const ReceivedDeskMessage& m) {
            const EventMessage* event = m.as<EventMessage>();
            return event != nullptr && event->type == EventMessage::kType && event->code == code;
        },
        within, from);
    if (!found) return std::nullopt;
    return *found->as<EventMessage>();
}

bool FakeDeskEngine::waitForCount(std::size_t count, Millis within) const {
    if (count == 0) return true;
    return m_Link.waitFor([count](const LinkClient::Received& r) { return r.index + 1 >= count; }, within).has_value();
}

}  // namespace korvane::testkit
