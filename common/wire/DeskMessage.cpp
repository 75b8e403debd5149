/*
 * Maps between raw bytes and the DeskRecord variant, using a table with one row for each type
 * number. Decoding picks the record class from byte 0, lets that class check and read the bytes,
 * and wraps the outcome in the variant; encoding, naming and type lookup go the other way by
 * visiting it. Compile-time checks tie the table to its row numbers and to the record lengths. A
 * new type needs a table row, a place in the variant, a case in decode and a line in the length
 * assertion.
 */
#include "common/wire/DeskMessage.h"

namespace korvane {

namespace {

// Both are plain bools, so a flag's position in the row alone decides which of the four directions
// it sets.
constexpr bool yes = true;
constexpr bool no = false;

// DeskScreen sends, DeskEngine sends, DeskScreen reads, DeskEngine reads.
constexpr DeskMessageType kTypes[] = {
    {0, "PageMessage", 8, yes, yes, yes, yes},
    {1, "SettingsMessage", 44, no, yes, yes, yes},
    {2, "PanelListMessage", 1160, no, yes, yes, no},
    {3, "KeyMessage", 3, yes, yes, yes, yes},
    {4, "", 0, no, no, no, no},
    {5, "RoutingSelectMessage", 12, yes, yes, yes, yes},
    {6, "RoutingMessage", 305, yes, yes, yes, yes},
    {7, "", 0, no, no, no, no},
    {8, "SettingsItemMessage", 16, yes, yes, yes, yes},
    {9, "", 0, no, no, no, no},
    {10, "EqChannelMessage", 24, yes, yes, yes, yes},
    {11, "EqBlockMessage", 1141, no, yes, yes, no},
    {12, "", 0, no, no, no, no},
    {13, "MonitorSelectMessage", 5, yes, no, yes, no},
    {14, "StoreMessage", 532, yes, yes, yes, yes},
    {15, "TwoTrackSwitchMessage", 3, yes, yes, yes, yes},
    {16, "TwoTrackLevelMessage", 10, yes, yes, yes, yes},
    {17, "DynChannelMessage", 40, yes, yes, yes, yes},
    {18, "DynBlockMessage", 1977, no, yes, yes, no},
    {19, "DiagnosticsMessage", 540, yes, no, no, yes},
    {20, "RecallBlockMessage", 20015, no, yes, yes, no},
    {21, "RecallSectionMessage", 60, no, yes, yes, no},
    {22, "RecallCommandMessage", 12, yes, yes, yes, yes},
    {23, "MonitorTableMessage", 513, no, yes, yes, yes},
    {24, "MonitorTableItemMessage", 16, yes, no, no, yes},
    {25, "ExtMonMessage", 29, no, yes, yes, no},
    {26, "EventMessage", 272, yes, yes, yes, yes},
    {27, "ConverterConfigMessage", 21, yes, no, no, yes},
    {28, "ConverterStatusMessage", 12, no, yes, yes, no},
    {29, "EventMessage", 272, yes, no, no, yes},
    {30, "Eq4BandMessage", 36, yes, yes, yes, yes},
};

// Proves that row i describes type i, which find and recordLengthMatches rely on when they use a
// type number as an index. It also requires length 0 and an empty name to go together: row 4 has
// both and row 3 has neither, so testing the length is enough to spot an unused number.
constexpr bool typesAreInOrder() {
    if (std::size(kTypes) != static_cast<std::size_t>(DeskMessage::kTypeCount)) return false;
    for (std::size_t i = 0; i < std::size(kTypes); ++i)
        if (kTypes[i].type != i || (kTypes[i].length == 0) != kTypes[i].name.empty()) return false;
    return true;
}
static_assert(typesAreInOrder(), "the DeskMessage type table is out of order");

// Widens one record's result to the variant's result. An error passes through unchanged, and a
// value is handed on as an rvalue so that a large record can be moved instead of copied.
template <class Record>
WireResult<DeskRecord> lift(WireResult<Record> result) {
    if (!result) return result.error();
    return DeskRecord(std::move(result).value());
}

// Compares the length a record class uses in its own encode and decode with the row for its type.
// The row is picked by kType, so EventMessage is compared under that number and not under
// kDawPageType.
template <class Record>
constexpr bool recordLengthMatches() {
    return kTypes[Record::kType].length == Record::kLength;
}
// The list is kept by hand: a record class left out of it still compiles, with its length
// unchecked against the table.
static_assert(recordLengthMatches<PageMessage>() && recordLengthMatches<SettingsMessage>() &&
              recordLengthMatches<PanelListMessage>() && recordLengthMatches<KeyMessage>() &&
              recordLengthMatches<RoutingSelectMessage>() && recordLengthMatches<RoutingMessage>() &&
              recordLengthMatches<SettingsItemMessage>() && recordLengthMatches<EqChannelMessage>() &&
              recordLengthMatches<EqBlockMessage>() && recordLengthMatches<MonitorSelectMessage>() &&
              recordLengthMatches<StoreMessage>() && recordLengthMatches<TwoTrackSwitchMessage>() &&
              recordLengthMatches<TwoTrackLevelMessage>() && recordLengthMatches<DynChannelMessage>() &&
              recordLengthMatches<DynBlockMessage>() && recordLengthMatches<DiagnosticsMessage>() &&
              recordLengthMatches<RecallBlockMessage>() && recordLengthMatches<RecallSectionMessage>() &&
              recordLengthMatches<RecallCommandMessage>() && recordLengthMatches<MonitorTableMessage>() &&
              recordLengthMatches<MonitorTableItemMessage>() && recordLengthMatches<ExtMonMessage>() &&
              recordLengthMatches<EventMessage>() && recordLengthMatches<ConverterConfigMessage>() &&
              recordLengthMatches<ConverterStatusMessage>() && recordLengthMatches<Eq4BandMessage>(),
              "a record's length differs from the type table");

}  // namespace

// The span includes the rows of unused numbers, so a caller walking it has to skip those with
// length 0. It refers to a static table and stays valid for the whole run.
std::span<const DeskMessageType> DeskMessage::catalogue() { return kTypes; }

const DeskMessageType* DeskMessage::find(int type) {
    // The range is tested before the table is indexed. Taking an int lets a value such as 256 be
    // refused here, where a byte parameter would have turned it into type 0. Thus find(3) gives
    // the KeyMessage row, while find(4), find(-1) and find(31) give nullptr.
    if (type < 0 || type >= kTypeCount || kTypes[type].length == 0) return nullptr;
    return &kTypes[type];
}

WireResult<DeskRecord> DeskMessage::decode(std::span<const std::uint8_t> bytes) {
    // Byte 0 is read next to choose the record class, so an empty span has to be turned away
    // first. The length is left to the class chosen.
    if (bytes.empty()) return WireError{WireFault::TooShort, "DeskMessage: no bytes"};
    switch (bytes[0]) {
        case PageMessage::kType: return lift(PageMessage::decode(bytes));
        case SettingsMessage::kType: return lift(SettingsMessage::decode(bytes));
        case PanelListMessage::kType: return lift(PanelListMessage::decode(bytes));
        case KeyMessage::kType: return lift(KeyMessage::decode(bytes));
        case RoutingSelectMessage::kType: return lift(RoutingSelectMessage::decode(bytes));
        case RoutingMessage::kType: return lift(RoutingMessage::decode(bytes));
        case SettingsItemMessage::kType: return lift(SettingsItemMessage::decode(bytes));
        case EqChannelMessage::kType: return lift(EqChannelMessage::decode(bytes));
        case EqBlockMessage::kType: return lift(EqBlockMessage::decode(bytes));
        case MonitorSelectMessage::kType: return lift(MonitorSelectMessage::decode(bytes));
        case StoreMessage::kType: return lift(StoreMessage::decode(bytes));
        case TwoTrackSwitchMessage::kType: return lift(TwoTrackSwitchMessage::decode(bytes));
        case TwoTrackLevelMessage::kType: return lift(TwoTrackLevelMessage::decode(bytes));
        case DynChannelMessage::kType: return lift(DynChannelMessage::decode(bytes));
        case DynBlockMessage::kType: return lift(DynBlockMessage::decode(bytes));
        case DiagnosticsMessage::kType: return lift(DiagnosticsMessage::decode(bytes));
        case RecallBlockMessage::kType: return lift(RecallBlockMessage::decode(bytes));
        case RecallSectionMessage::kType: return lift(RecallSectionMessage::decode(bytes));
        case RecallCommandMessage::kType: return lift(RecallCommandMessage::decode(bytes));
        case MonitorTableMessage::kType: return lift(MonitorTableMessage::decode(bytes));
        case MonitorTableItemMessage::kType: return lift(MonitorTableItemMessage::decode(bytes));
        case ExtMonMessage::kType: return lift(ExtMonMessage::decode(bytes));
        // One class serves two type numbers, so both lead to the same decode and the record keeps
        // which one it was in its type field, where typeOf finds it.
        case EventMessage::kType:
        case EventMessage::kDawPageType: return lift(EventMessage::decode(bytes));
        case ConverterConfigMessage::kType: return lift(ConverterConfigMessage::decode(bytes));
        case ConverterStatusMessage::kType: return lift(ConverterStatusMessage::decode(bytes));
        case Eq4BandMessage::kType: return lift(Eq4BandMessage::decode(bytes));
        // Reached by the unused numbers 4, 7, 9 and 12 and by everything above 30. A type that has
        // a table row but no case would end here too.
        default:
            return WireError{WireFault::UnknownType,
                             "DeskMessage: unknown type " + std::to_string(bytes[0]) + " (" +
                                 std::to_string(bytes.size()) + " bytes)"};
    }
}

ByteArray DeskMessage::encode(const DeskRecord& record) {
    // The generic lambda is compiled for every alternative, so each record class must offer
    // encode(). Some of these throw std::invalid_argument for contents they won't send, for
    // example RecallBlockMessage with a block of the wrong size, and the exception passes through
    // to the caller.
    return std::visit([](const auto& r) { return r.encode(); }, record);
}

std::uint8_t DeskMessage::typeOf(const DeskRecord& record) {
    return std::visit(
        [](const auto& r) -> std::uint8_t {
            // EventMessage can carry either of two numbers, so its type comes from the object and
            // not from a constant. The decay is needed because r is a const reference and would
            // never compare equal to the plain class. With if constexpr the untaken branch is not
            // instantiated, so the other records need no type member.
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, EventMessage>)
                return r.type;
            else
                return std::decay_t<decltype(r)>::kType;
        },
        record);
}

std::string DeskMessage::describe(const DeskRecord& record) {
    return std::visit([](const auto& r) { return r.describe(); }, record);
}

}  // namespace korvane
