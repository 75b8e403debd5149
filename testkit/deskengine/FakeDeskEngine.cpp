/*
 * Encodes records into link payloads on the way out and decodes logged payloads on the way in.
 * Nothing decoded is kept here: the link client holds the raw log, and a query decodes the entries
 * it looks at afresh through Decode. The typed waits narrow down to waitFor, and the event senders
 * to send. The recall senders lay out their bytes themselves and go through sendBytes, past the
 * encoder.
 */
#include "testkit/deskengine/FakeDeskEngine.h"

#include "common/base/StringConversions.h"
#include "common/wire/StoreMessage.h"

#include <algorithm>
#include <string>

namespace korvane::testkit {

bool FakeDeskEngine::send(const DeskRecord& record) { return m_Link.send(DeskMessage::encode(record).span()); }

ReceivedDeskMessage FakeDeskEngine::Decode(const LinkClient::Received& received) {
    ReceivedDeskMessage message;
    message.index = received.index;
    message.timeMs = received.timeMs;
    message.bytes = ByteArray(std::span<const std::uint8_t>(received.bytes));
    // Index, time and raw bytes are filled in before this, so a refused payload still has its
    // place in the log, with record unset and refusal saying why.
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
    // The match sees a temporary decoded copy, so the entry it picks is decoded once more for the
    // caller.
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
            // An EventMessage carries a type field of its own, so holding that record is not
            // enough: the type must be kType too.
            return event != nullptr && event->type == EventMessage::kType && event->code == code;
        },
        within, from);
    if (!found) return std::nullopt;
    return *found->as<EventMessage>();
}

bool FakeDeskEngine::waitForCount(std::size_t count, Millis within) const {
    if (count == 0) return true;
    // Indexes start at 0, so a count of 3 is reached by the entry with index 2. A count of 0 is
    // answered above, as this wait would still need one message to arrive.
    return m_Link.waitFor([count](const LinkClient::Received& r) { return r.index + 1 >= count; }, within).has_value();
}

// --- the EQ and recall pages' messages -----------------------------------------------------

bool FakeDeskEngine::sendEqLinkState(std::uint8_t kind, std::uint8_t value, std::span<const std::uint8_t> more) {
    std::vector<std::uint8_t> data = {kind, value};
    data.insert(data.end(), more.begin(), more.end());
    return send(EventMessage::withBytes(11, data));
}

bool FakeDeskEngine::sendLinkLock(bool locked) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(locked ? 1 : 0)};
    return send(EventMessage::withBytes(46, data));
}

bool FakeDeskEngine::sendStoreStatus(std::int32_t status) {
    StoreMessage message;
    message.action = status;
    return send(message);
}

bool FakeDeskEngine::sendConsoleNamedLoad(std::string_view path) {
    const std::string bytes = Utf8ToAnsiCodePage(path);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    data.push_back(0);
    // The closing zero counts towards the limit, so the longest path is kDataBytes - 1 bytes,
    // measured after the conversion to the code page.
    if (data.size() > EventMessage::kDataBytes) return false;
    return send(EventMessage::withBytes(47, data));
}

bool FakeDeskEngine::flood(const DeskRecord& record, int count) {
    const ByteArray bytes = DeskMessage::encode(record);
    for (int i = 0; i < count; ++i)
        if (!m_Link.send(bytes.span())) return false;
    return true;
}

bool FakeDeskEngine::sendRecallSection(std::uint8_t strip, std::span<const std::uint8_t> values, std::uint8_t count) {
    std::vector<std::uint8_t> payload(RecallSectionMessage::kLength, 0);
    payload[0] = RecallSectionMessage::kType;
    payload[1] = strip;
    // Values beyond kRecallSectionValues are dropped and missing ones stay zero. The count byte is
    // written as given, so it may disagree with the values.
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), kRecallSectionValues), payload.begin() + 2);
    payload[59] = count;
    return sendBytes(payload);
}

bool FakeDeskEngine::sendRecallCommand(std::int32_t action, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    // Built by hand: a test may send a command the encoder refuses, to see it refused.
    std::vector<std::uint8_t> payload(RecallCommandMessage::kLength, 0);
    payload[0] = RecallCommandMessage::kType;
    // Little-endian in bytes 4 to 7: action 258 gives 2, 1, 0, 0. Bytes 1 to 3 stay zero.
    for (std::size_t i = 0; i < 4; ++i) payload[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(action) >> (8 * i));
    payload[8] = a;
    payload[9] = b;
    payload[10] = c;
    return sendBytes(payload);
}

}  // namespace korvane::testkit
