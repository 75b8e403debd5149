/*
 * Turns the fixed-layout desk records into bytes and back. In each encode the type goes into byte
 * 0 and the fields to fixed offsets; the matching decode first has checkDeskFrame confirm type and
 * length, then reads the same offsets, and finally refuses field values outside their range where
 * a range is set. Some records start their integers at offset 4 and others pack them from offset
 * 1, so there is no common rule to derive an offset from. A layout change therefore has to be made
 * in encode, decode and kLength together.
 */
#include "common/wire/DeskRecords.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "common/wire/ByteReader.h"
#include "common/wire/DeskFrame.h"

namespace korvane {

namespace {

// Creates the record at its full length, so the put calls that follow write into existing bytes
// and may come in any order. Bytes that no put call touches stay as ByteArray(length) made them.
ByteArray startRecord(std::uint8_t type, std::size_t length) {
    ByteArray out(length);
    out.putU8(0, type);
    return out;
}

// Reads after checkDeskFrame, which has fixed the length: every offset below lies inside.
std::int32_t i32At(std::span<const std::uint8_t> bytes, std::size_t offset) { return *ByteReader(bytes).i32At(offset); }

// Copies N bytes out, so the decoded record doesn't depend on the receive buffer staying alive.
// subspan makes no bounds check of its own: offset + N must lie within the length checkDeskFrame
// has confirmed. An N that differs from the size of the member array fails to compile.
template <std::size_t N>
std::array<std::uint8_t, N> arrayAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::array<std::uint8_t, N> out{};
    const auto source = bytes.subspan(offset, N);
    std::copy(source.begin(), source.end(), out.begin());
    return out;
}

// The lower bound matters because channels arrive as signed integers: bytes FF FF FF FF read as
// -1.
bool isChannel(std::int32_t channel) { return channel >= 0 && channel < kDeskChannels; }

std::string bytesText(std::span<const std::uint8_t> bytes) { return hexBytes(bytes, 16); }

}  // namespace

// --- PageMessage

ByteArray PageMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // Bytes 1 to 3 lie between the type and the integer and carry no field.
    out.putI32(4, page);
    return out;
}

WireResult<PageMessage> PageMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "PageMessage")) return *error;
    // The page comes through as sent, negative values included, so its range is for the reader to
    // judge.
    return PageMessage{i32At(bytes, 4)};
}

std::string PageMessage::describe() const { return "PageMessage{page=" + std::to_string(page) + "}"; }

// --- SettingsMessage

bool SettingsMessage::flag(int index) const {
    if (index < 0 || index >= kFlagCount) throw std::out_of_range("SettingsMessage: flag " + std::to_string(index));
    // Flags are counted from the low bit of the first byte: index 10 falls in byte 1 (10 / 8) at
    // bit 2 (10 % 8). The three flag bytes hold 24 bits, so kFlagCount must not exceed 24.
    return (flagBytes[static_cast<std::size_t>(index / 8)] >> (index % 8)) & 1;
}

void SettingsMessage::setFlag(int index, bool on) {
    if (index < 0 || index >= kFlagCount) throw std::out_of_range("SettingsMessage: flag " + std::to_string(index));
    auto& byte = flagBytes[static_cast<std::size_t>(index / 8)];
    const auto bit = static_cast<std::uint8_t>(1u << (index % 8));
    // Changes one bit and keeps its neighbours: with byte 0x05 and index 2, off gives 0x01 and on
    // leaves 0x05. The operators work on int, hence the casts back to a byte.
    byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

ByteArray SettingsMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The four arrays follow each other without gaps: 1 + 8 = 9, 9 + 8 = 17, 17 + 3 = 20, and 20 +
    // 24 = 44, the record's length. Resizing one moves all those after it.
    out.putBytes(1, selectors);
    out.putBytes(9, switches);
    out.putBytes(17, flagBytes);
    out.putBytes(20, levels);
    return out;
}

WireResult<SettingsMessage> SettingsMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "SettingsMessage")) return *error;
    SettingsMessage m;
    m.selectors = arrayAt<8>(bytes, 1);
    m.switches = arrayAt<8>(bytes, 9);
    m.flagBytes = arrayAt<3>(bytes, 17);
    m.levels = arrayAt<24>(bytes, 20);
    return m;
}

std::string SettingsMessage::describe() const {
    return "SettingsMessage{selectors=" + bytesText(selectors) + " switches=" + bytesText(switches) +
           " flags=" + bytesText(flagBytes) + " levels=" + hexBytes(levels, 24) + "}";
}

// --- KeyMessage

ByteArray KeyMessage::encode() const { return ByteArray{kType, key, state}; }

WireResult<KeyMessage> KeyMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "KeyMessage")) return *error;
    // The frame check has fixed the length at 3, which is what makes these two plain index reads
    // valid.
    return KeyMessage{bytes[1], bytes[2]};
}

std::string KeyMessage::describe() const {
    return "KeyMessage{key=" + std::to_string(key) + " state=" + std::to_string(state) + "}";
}

// --- RoutingSelectMessage

ByteArray RoutingSelectMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    out.putI32(4, channel);
    out.putI32(8, value);
    return out;
}

WireResult<RoutingSelectMessage> RoutingSelectMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "RoutingSelectMessage")) return *error;
    const RoutingSelectMessage m{i32At(bytes, 4), i32At(bytes, 8)};
    // The bounds are one wider than the channels 0..75 on both sides, so -1 and 76 are accepted.
    // Code that uses this channel as an array index has to deal with those two values first.
    if (m.channel < -1 || m.channel > kDeskChannels)
        return deskFieldOutOfRange("RoutingSelectMessage", "channel", m.channel, "-1..76");
    return m;
}

std::string RoutingSelectMessage::describe() const {
    return "RoutingSelectMessage{channel=" + std::to_string(channel) + " value=" + std::to_string(value) + "}";
}

// --- RoutingMessage

ByteArray RoutingMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The integers are packed straight after the type byte: channel 0 is at offset 1 and channel
    // 75 at 1 + 4 * 75 = 301, ending at the record's length of 305.
    for (std::size_t c = 0; c < values.size(); ++c) out.putI32(1 + 4 * c, values[c]);
    return out;
}

WireResult<RoutingMessage> RoutingMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "RoutingMessage")) return *error;
    RoutingMessage m;
    for (std::size_t c = 0; c < m.values.size(); ++c) m.values[c] = i32At(bytes, 1 + 4 * c);
    return m;
}

std::string RoutingMessage::describe() const {
    return "RoutingMessage{ch0=" + std::to_string(values[0]) + " ch1=" + std::to_string(values[1]) + " ... ch75=" +
           std::to_string(values[75]) + "}";
}

// --- SettingsItemMessage

ByteArray SettingsItemMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    out.putI32(4, kind);
    out.putI32(8, index);
    out.putI32(12, value);
    return out;
}

WireResult<SettingsItemMessage> SettingsItemMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "SettingsItemMessage")) return *error;
    const SettingsItemMessage m{i32At(bytes, 4), i32At(bytes, 8), i32At(bytes, 12)};
    // The number of valid indexes for each kind, in the order flag, level, switch, selector. The
    // last three equal the sizes of the level, switch and selector arrays in SettingsMessage, and
    // must follow them if those change.
    static constexpr int kLimits[] = {SettingsMessage::kFlagCount, 24, 8, 8};
    // The kind has to be checked before it is used as an index into kLimits. After that, kind 1
    // with index 23 passes and with index 24 is refused as outside 0..23. The value itself is not
    // limited here.
    if (m.kind < Flag || m.kind > Selector) return deskFieldOutOfRange("SettingsItemMessage", "kind", m.kind, "0..3");
    const int limit = kLimits[m.kind];
    if (m.index < 0 || m.index >= limit)
        return deskFieldOutOfRange("SettingsItemMessage", "index", m.index, "0.." + std::to_string(limit - 1));
    return m;
}

std::string SettingsItemMessage::describe() const {
    static constexpr const char* kNames[] = {"flag", "level", "switch", "selector"};
    // A record filled in by hand can hold any kind, so the name table is indexed only within its
    // range and other kinds are shown as numbers.
    const std::string name = kind >= Flag && kind <= Selector ? kNames[kind] : std::to_string(kind);
    return "SettingsItemMessage{" + name + " " + std::to_string(index) + " = " + std::to_string(value) + "}";
}

// --- EqChannelMessage

std::int16_t EqChannelMessage::buttonState() const {
    // The last two of the 14 record bytes, low byte first, as a signed value: FF FF gives -1. In
    // the encoded message they lie at offsets 20 and 21.
    return static_cast<std::int16_t>(record[12] | (record[13] << 8));
}

ByteArray EqChannelMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The channel takes bytes 4 to 7, the 14-byte record 8 to 21 and the table byte 22. Byte 23
    // completes the length of 24 and carries no field.
    out.putI32(4, channel);
    out.putBytes(8, record);
    out.putU8(22, tableByte);
    return out;
}

WireResult<EqChannelMessage> EqChannelMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "EqChannelMessage")) return *error;
    const EqChannelMessage m{i32At(bytes, 4), arrayAt<14>(bytes, 8), bytes[22]};
    // The refusal keeps an out-of-range channel from reaching readers that index their arrays with
    // it.
    if (!isChannel(m.channel)) return deskFieldOutOfRange("EqChannelMessage", "channel", m.channel, "0..75");
    return m;
}

std::string EqChannelMessage::describe() const {
    return "EqChannelMessage{channel=" + std::to_string(channel) + " record=" + bytesText(record) +
           " table=" + std::to_string(tableByte) + "}";
}

// --- EqBlockMessage

ByteArray EqBlockMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // 76 records of 14 bytes fill offsets 1 to 1064, which is where the 1065 below comes from. The
    // table then adds one byte for each channel, giving 1065 + 76 = 1141.
    for (std::size_t c = 0; c < records.size(); ++c) out.putBytes(1 + 14 * c, records[c]);
    out.putBytes(1065, table);
    return out;
}

WireResult<EqBlockMessage> EqBlockMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "EqBlockMessage")) return *error;
    EqBlockMessage m;
    for (std::size_t c = 0; c < m.records.size(); ++c) m.records[c] = arrayAt<14>(bytes, 1 + 14 * c);
    m.table = arrayAt<kDeskChannels>(bytes, 1065);
    return m;
}

std::string EqBlockMessage::describe() const {
    return "EqBlockMessage{76 channels, ch0=" + bytesText(records[0]) + "}";
}

// --- MonitorSelectMessage

ByteArray MonitorSelectMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    out.putI32(1, entry);
    return out;
}

WireResult<MonitorSelectMessage> MonitorSelectMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "MonitorSelectMessage")) return *error;
    // Offset 1 is not aligned for a 32-bit integer; that is no obstacle, because ByteReader puts
    // the value together from single bytes.
    return MonitorSelectMessage{i32At(bytes, 1)};
}

std::string MonitorSelectMessage::describe() const {
    return "MonitorSelectMessage{entry=" + std::to_string(entry) + "}";
}

// --- TwoTrackSwitchMessage

ByteArray TwoTrackSwitchMessage::encode() const { return ByteArray{kType, switches, second}; }

WireResult<TwoTrackSwitchMessage> TwoTrackSwitchMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "TwoTrackSwitchMessage")) return *error;
    return TwoTrackSwitchMessage{bytes[1], bytes[2]};
}

std::string TwoTrackSwitchMessage::describe() const {
    return "TwoTrackSwitchMessage{switches=" + std::to_string(switches) + " second=" + std::to_string(second) + "}";
}

// --- TwoTrackLevelMessage

ByteArray TwoTrackLevelMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The fields are packed: extra at 1, the group levels at 2 to 5 and the surround levels at 6
    // to 9, which ends the 10 bytes.
    out.putU8(1, extra);
    out.putBytes(2, groupLevels);
    out.putBytes(6, surroundLevels);
    return out;
}

WireResult<TwoTrackLevelMessage> TwoTrackLevelMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "TwoTrackLevelMessage")) return *error;
    return TwoTrackLevelMessage{bytes[1], arrayAt<4>(bytes, 2), arrayAt<4>(bytes, 6)};
}

std::string TwoTrackLevelMessage::describe() const {
    return "TwoTrackLevelMessage{extra=" + std::to_string(extra) + " group=" + bytesText(groupLevels) +
           " surround=" + bytesText(surroundLevels) + "}";
}

// --- DynChannelMessage

ByteArray DynChannelMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The 24-byte record runs from 8 to 31, the view from 32 to 35, and the two table bytes follow
    // at 36 and 37. Bytes 38 and 39 carry no field.
    out.putI32(4, channel);
    out.putBytes(8, record);
    out.putI32(32, view);
    out.putU8(36, firstTableByte);
    out.putU8(37, secondTableByte);
    return out;
}

WireResult<DynChannelMessage> DynChannelMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "DynChannelMessage")) return *error;
    const DynChannelMessage m{i32At(bytes, 4), arrayAt<24>(bytes, 8), i32At(bytes, 32), bytes[36], bytes[37]};
    // The channel is the one field limited here; the view and both table bytes are passed on as
    // received.
    if (!isChannel(m.channel)) return deskFieldOutOfRange("DynChannelMessage", "channel", m.channel, "0..75");
    return m;
}

std::string DynChannelMessage::describe() const {
    return "DynChannelMessage{channel=" + std::to_string(channel) + " record=" + bytesText(record) +
           " view=" + std::to_string(view) + " tables=" + std::to_string(firstTableByte) + "," +
           std::to_string(secondTableByte) + "}";
}

// --- DynBlockMessage

ByteArray DynBlockMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The 24-byte records end at 1 + 24 * 76 = 1825, where the first table starts. The second
    // follows 76 bytes later at 1901 and ends at 1977, the record's length.
    for (std::size_t c = 0; c < records.size(); ++c) out.putBytes(1 + 24 * c, records[c]);
    out.putBytes(1825, firstTable);
    out.putBytes(1901, secondTable);
    return out;
}

WireResult<DynBlockMessage> DynBlockMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "DynBlockMessage")) return *error;
    DynBlockMessage m;
    for (std::size_t c = 0; c < m.records.size(); ++c) m.records[c] = arrayAt<24>(bytes, 1 + 24 * c);
    m.firstTable = arrayAt<kDeskChannels>(bytes, 1825);
    m.secondTable = arrayAt<kDeskChannels>(bytes, 1901);
    return m;
}

std::string DynBlockMessage::describe() const {
    return "DynBlockMessage{76 channels, ch0=" + bytesText(records[0]) + "}";
}

// --- DiagnosticsMessage

ByteArray DiagnosticsMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    out.putI32(4, request);
    out.putI32(16, detail);
    // This is the character 0, value 48, and not a zero.
    out.putU16(20, u'0');
    return out;
}

WireResult<DiagnosticsMessage> DiagnosticsMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "DiagnosticsMessage")) return *error;
    // Two integers are all that is kept of the 540 bytes, so encoding a decoded record again need
    // not reproduce the bytes that came in.
    return DiagnosticsMessage{i32At(bytes, 4), i32At(bytes, 16)};
}

std::string DiagnosticsMessage::describe() const {
    return "DiagnosticsMessage{request=" + std::to_string(request) + " detail=" + std::to_string(detail) + "}";
}

// --- RecallBlockMessage

std::int32_t RecallBlockMessage::head() const {
    // A block filled by hand can be shorter than four bytes, and that reads as 0. A result of 0
    // therefore doesn't show whether a head was present.
    const auto value = ByteReader(block).i32At(0);
    return value ? *value : 0;
}

ByteArray RecallBlockMessage::encode() const {
    // Unlike the fixed arrays of other records, the block can have any size. A wrong one is
    // stopped here, since the receiving side would refuse the record for its length.
    if (block.size() != kBlockBytes)
        throw std::invalid_argument("RecallBlockMessage: block of " + std::to_string(block.size()) + " bytes, not " +
                                    std::to_string(kBlockBytes));
    ByteArray out;
    out.u8(kType).bytes(block);
    return out;
}

WireResult<RecallBlockMessage> RecallBlockMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "RecallBlockMessage")) return *error;
    // Leaves out the type byte, so 20014 of the 20015 bytes go into the block. The frame check
    // guarantees that there is a first byte to skip.
    return RecallBlockMessage{ByteArray(bytes.subspan(1))};
}

std::string RecallBlockMessage::describe() const {
    return "RecallBlockMessage{head=" + std::to_string(head()) + ", " + std::to_string(block.size()) + " bytes}";
}

// --- RecallSectionMessage

ByteArray RecallSectionMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The strip is at 1, the 57 values fill 2 to 58, and the count closes the 60 bytes at 59.
    out.putU8(1, strip);
    out.putBytes(2, values);
    out.putU8(59, validCount);
    return out;
}

WireResult<RecallSectionMessage> RecallSectionMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "RecallSectionMessage")) return *error;
    const RecallSectionMessage m{bytes[1], arrayAt<kRecallSectionValues>(bytes, 2), bytes[59]};
    if (m.strip >= kRecallStrips) return deskFieldOutOfRange("RecallSectionMessage", "strip", m.strip, "0..68");
    // This is a count and not an index, so 57 itself is allowed, while the strip above must stay
    // below its limit.
    if (m.validCount > kRecallSectionValues)
        return deskFieldOutOfRange("RecallSectionMessage", "value count", m.validCount, "0..57");
    return m;
}

std::string RecallSectionMessage::describe() const {
    // The count is cut to the array's size because first() must not be asked for more elements
    // than exist, and a record that was not decoded may hold a count up to 255.
    return "RecallSectionMessage{strip=" + std::to_string(strip) + " valid=" + std::to_string(validCount) +
           " values=" + hexBytes(std::span(values).first(std::min<std::size_t>(validCount, values.size())), 16) + "}";
}

// --- RecallCommandMessage

std::int32_t RecallCommandMessage::argument() const { return *ByteReader(data).i32At(0); }

void RecallCommandMessage::setArgument(std::int32_t value) {
    // Stores the low byte first, as argument() reads it: 300 becomes 44, 1, 0, 0. The argument
    // shares its four bytes with the strip, control and selection that some actions keep in data,
    // so setting it overwrites those.
    for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

namespace {

// The fields of a recall command that its action gives a meaning to, checked the same way for
// what is sent and what is received.
std::optional<WireError> recallCommandFault(const RecallCommandMessage& m) {
    constexpr const char* name = "RecallCommandMessage";
    const std::uint8_t first = m.data[0];
    // The action decides how data is read. Actions 0, 1, 2 and 4 have no limit on data; any action
    // outside 0..7, negative ones included, ends in the default.
    switch (m.action) {
        case 0:
        case 1:
        case 2:
        case 4: break;
        case 3:
        case 6:
            if (first >= kRecallStrips) return deskFieldOutOfRange(name, "strip", first, "0..68");
            break;
        // Here data holds two indexes, the strip in byte 0 and the control in byte 1. The control
        // is limited by the number of values in a section, so 56 is the highest one accepted.
        case 5:
            if (first >= kRecallStrips) return deskFieldOutOfRange(name, "strip", first, "0..68");
            if (m.data[1] >= kRecallSectionValues) return deskFieldOutOfRange(name, "control", m.data[1], "0..56");
            break;
        case 7:
            // Above 63 the numbers 64, 66, 68 and 70 are accepted, so 65, 67 and 69 are refused
            // along with everything over 70.
            if (first > 63 && first != 64 && first != 66 && first != 68 && first != 70)
                return deskFieldOutOfRange(name, "selection", first, "0..63, 64, 66, 68, 70");
            break;
        default: return deskFieldOutOfRange(name, "action", m.action, "0..7");
    }
    return std::nullopt;
}

}  // namespace

ByteArray RecallCommandMessage::encode() const {
    // A fault in a record to be sent is thrown as an exception, whereas decode returns the same
    // fault as its result. Checking before any byte is written means no partly built record gets
    // out.
    if (const auto fault = recallCommandFault(*this)) throw std::invalid_argument(fault->text);
    ByteArray out = startRecord(kType, kLength);
    out.putI32(4, action);
    out.putBytes(8, data);
    return out;
}

WireResult<RecallCommandMessage> RecallCommandMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "RecallCommandMessage")) return *error;
    const RecallCommandMessage m{i32At(bytes, 4), arrayAt<4>(bytes, 8)};
    if (auto fault = recallCommandFault(m)) return *fault;
    return m;
}

std::string RecallCommandMessage::describe() const {
    return "RecallCommandMessage{action=" + std::to_string(action) + " data=" + bytesText(data) + "}";
}

// --- MonitorTableMessage

ByteArray MonitorTableMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // Eight rows of 64 bytes follow the type byte: row 7 starts at 1 + 64 * 7 = 449 and ends at
    // the record's length of 513.
    for (std::size_t r = 0; r < rows.size(); ++r) out.putBytes(1 + 64 * r, rows[r]);
    return out;
}

WireResult<MonitorTableMessage> MonitorTableMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "MonitorTableMessage")) return *error;
    MonitorTableMessage m;
    for (std::size_t r = 0; r < m.rows.size(); ++r) m.rows[r] = arrayAt<64>(bytes, 1 + 64 * r);
    return m;
}

std::string MonitorTableMessage::describe() const {
    return "MonitorTableMessage{row0=" + bytesText(rows[0]) + "}";
}

// --- MonitorTableItemMessage

ByteArray MonitorTableItemMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    out.putI32(4, row);
    out.putI32(8, index);
    out.putU8(12, value);
    return out;
}

WireResult<MonitorTableItemMessage> MonitorTableItemMessage::decode(std::span<const std::uint8_t> bytes) {
    constexpr const char* name = "MonitorTableItemMessage";
    if (auto error = checkDeskFrame(bytes, kType, kLength, name)) return *error;
    const MonitorTableItemMessage m{i32At(bytes, 4), i32At(bytes, 8), bytes[12]};
    // The row must be known to be valid before it selects a limit from kRowLimits. Each row has
    // its own limit, so an index accepted for one row can be refused for another, and the error
    // text names the range of the row in question.
    if (m.row < 0 || m.row >= static_cast<int>(kRowLimits.size())) return deskFieldOutOfRange(name, "row", m.row, "0..7");
    const int limit = kRowLimits[static_cast<std::size_t>(m.row)];
    if (m.index < 0 || m.index >= limit)
        return deskFieldOutOfRange(name, "index", m.index, "0.." + std::to_string(limit - 1));
    return m;
}

std::string MonitorTableItemMessage::describe() const {
    return "MonitorTableItemMessage{row=" + std::to_string(row) + " index=" + std::to_string(index) +
           " value=" + std::to_string(value) + "}";
}

// --- ExtMonMessage

ByteArray ExtMonMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The 19 lit bytes fill 1 to 19, so the two integers fall on 20 and 24, and the last byte on
    // 28 completes the length of 29.
    out.putBytes(1, lit);
    out.putI32(20, show);
    out.putI32(24, group);
    out.putU8(28, last);
    return out;
}

WireResult<ExtMonMessage> ExtMonMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "ExtMonMessage")) return *error;
    return ExtMonMessage{arrayAt<19>(bytes, 1), i32At(bytes, 20), i32At(bytes, 24), bytes[28]};
}

std::string ExtMonMessage::describe() const {
    return "ExtMonMessage{lit=" + hexBytes(lit, 19) + " show=" + std::to_string(show) + " group=" +
           std::to_string(group) + "}";
}

// --- ConverterConfigMessage

ByteArray ConverterConfigMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    // The 20 record bytes are all that follows the type. They are kept as one array and passed
    // through decode without a range check.
    out.putBytes(1, record);
    return out;
}

WireResult<ConverterConfigMessage> ConverterConfigMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "ConverterConfigMessage")) return *error;
    return ConverterConfigMessage{arrayAt<20>(bytes, 1)};
}

std::string ConverterConfigMessage::describe() const {
    return "ConverterConfigMessage{panel=" + std::to_string(panelId()) + " record=" + hexBytes(record, 20) + "}";
}

// --- ConverterStatusMessage

ByteArray ConverterStatusMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    out.putBytes(1, status);
    return out;
}

WireResult<ConverterStatusMessage> ConverterStatusMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "ConverterStatusMessage")) return *error;
    const ConverterStatusMessage m{arrayAt<11>(bytes, 1)};
    // card() works on the status bytes, so the record has to be filled before it can be checked.
    // The other status fields are not limited here.
    if (m.card() > 4) return deskFieldOutOfRange("ConverterStatusMessage", "card", m.card(), "0..4");
    return m;
}

std::string ConverterStatusMessage::describe() const {
    return "ConverterStatusMessage{card=" + std::to_string(card()) + " rate=" + std::to_string(rate()) +
           " lock=" + std::to_string(lock()) + " firewire=" + std::to_string(fireWire()) + " slave=" +
           std::to_string(slave()) + " madi=" + std::to_string(madi()) + " rx=" + std::to_string(madiReceive()) +
           "}";
}

// --- Eq4BandMessage

ByteArray Eq4BandMessage::encode() const {
    ByteArray out = startRecord(kType, kLength);
    out.putI32(4, channel);
    // The 24 value bytes run from 8 to 31 and the flags follow at 32. Bytes 33 to 35 fill the
    // record up to 36 and are not read back by decode.
    out.putBytes(8, values);
    out.putU8(32, flags);
    return out;
}

WireResult<Eq4BandMessage> Eq4BandMessage::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkDeskFrame(bytes, kType, kLength, "Eq4BandMessage")) return *error;
    const Eq4BandMessage m{i32At(bytes, 4), arrayAt<24>(bytes, 8), bytes[32]};
    // The same channel rule as for EqChannelMessage and DynChannelMessage: 0 to 75 pass, and -1 or
    // 76 is refused, unlike in RoutingSelectMessage.
    if (!isChannel(m.channel)) return deskFieldOutOfRange("Eq4BandMessage", "channel", m.channel, "0..75");
    return m;
}

std::string Eq4BandMessage::describe() const {
    return "Eq4BandMessage{channel=" + std::to_string(channel) + " values=" + hexBytes(values, 24) +
           " flags=" + std::to_string(flags) + "}";
}

}  // namespace korvane
