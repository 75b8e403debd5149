#pragma once
// A DeskMessage: one record on the DeskScreen-DeskEngine link (and type 13 on the port-5503
// link). Byte 0 of the payload is the type 0..30 and each type has one fixed length. This is the
// one catalogue of those records for both programs: decode refuses anything of an unknown type,
// of the wrong length or with an index out of range, so a reader never applies it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/wire/ByteArray.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "common/wire/StoreMessage.h"
#include "common/wire/WireResult.h"

namespace korvane {

using DeskRecord =
    std::variant<PageMessage, SettingsMessage, PanelListMessage, KeyMessage, RoutingSelectMessage, RoutingMessage,
                 SettingsItemMessage, EqChannelMessage, EqBlockMessage, MonitorSelectMessage, StoreMessage,
                 TwoTrackSwitchMessage, TwoTrackLevelMessage, DynChannelMessage, DynBlockMessage, DiagnosticsMessage,
                 RecallBlockMessage, RecallSectionMessage, RecallCommandMessage, MonitorTableMessage,
                 MonitorTableItemMessage, ExtMonMessage, EventMessage, ConverterConfigMessage, ConverterStatusMessage,
                 Eq4BandMessage>;

// One line of the type table: who sends the type and who reads it.
struct DeskMessageType {
    std::uint8_t type;
    std::string_view name;  // empty for the numbers no record uses (4, 7, 9, 12)
    std::size_t length;     // 0 for those numbers
    bool screenSends;
    bool engineSends;
    bool screenReads;
    bool engineReads;
};

class DeskMessage {
public:
    static constexpr int kTypeCount = 31;

    static std::span<const DeskMessageType> catalogue();  // types 0..30 in order
    static const DeskMessageType* find(int type);           // nullptr for unused or unknown numbers

    static WireResult<DeskRecord> decode(std::span<const std::uint8_t> bytes);
    static ByteArray encode(const DeskRecord& record);
    static std::uint8_t typeOf(const DeskRecord& record);
    static std::string describe(const DeskRecord& record);
};

}  // namespace korvane
