#pragma once
// The fixed-layout DeskMessage records exchanged by DeskScreen and DeskEngine (and type 13 on the
// port-5503 link). Each record knows its type byte and its one length, encodes itself with every
// unnamed byte zero, refuses to decode bytes of another type or length or with an index out of
// range, and prints itself for traces. The larger kinds (panel list, store, event) have files of
// their own; DeskMessage ties them all together.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

inline constexpr int kDeskChannels = 76;       // channel strips 0..75
inline constexpr int kRecallStrips = 69;       // recall strips 0..68
inline constexpr int kRecallSectionValues = 57;

// Type 0: the page shown (DeskScreen) or chosen by the console (DeskEngine).
struct PageMessage {
    static constexpr std::uint8_t kType = 0;
    static constexpr std::size_t kLength = 8;
    std::int32_t page = -1;  // -1 none; page numbers are the main dialog's

    ByteArray encode() const;
    static WireResult<PageMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const PageMessage&) const = default;
};

// Type 1: the console settings record.
struct SettingsMessage {
    static constexpr std::uint8_t kType = 1;
    static constexpr std::size_t kLength = 44;
    static constexpr int kFlagCount = 23;
    std::array<std::uint8_t, 8> selectors{};
    std::array<std::uint8_t, 8> switches{};
    std::array<std::uint8_t, 3> flagBytes{};  // flag n is bit (n mod 8) of byte n div 8
    std::array<std::uint8_t, 24> levels{};

    // Flags 0..22; another index throws std::out_of_range.
    bool flag(int index) const;
    void setFlag(int index, bool on);

    ByteArray encode() const;
    static WireResult<SettingsMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const SettingsMessage&) const = default;
};

// Type 3: a console keyboard key (to DeskScreen) or a keyboard lamp (to DeskEngine).
struct KeyMessage {
    static constexpr std::uint8_t kType = 3;
    static constexpr std::size_t kLength = 3;
    std::uint8_t key = 0;
    std::uint8_t state = 0;

    ByteArray encode() const;
    static WireResult<KeyMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const KeyMessage&) const = default;
};

// Type 5: one channel's routing value.
struct RoutingSelectMessage {
    static constexpr std::uint8_t kType = 5;
    static constexpr std::size_t kLength = 12;
    // -1 the linked channel; 0..75 a channel; 72..76 also name DeskEngine's sections 64..68.
    std::int32_t channel = -1;
    std::int32_t value = 0;

    ByteArray encode() const;
    static WireResult<RoutingSelectMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const RoutingSelectMessage&) const = default;
};

// Type 6: the routing values of all channels.
struct RoutingMessage {
    static constexpr std::uint8_t kType = 6;
    static constexpr std::size_t kLength = 305;
    std::array<std::int32_t, kDeskChannels> values{};

    ByteArray encode() const;
    static WireResult<RoutingMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const RoutingMessage&) const = default;
};

// Type 8: one item of the settings record.
struct SettingsItemMessage {
    static constexpr std::uint8_t kType = 8;
    static constexpr std::size_t kLength = 16;
    enum Kind : std::int32_t { Flag = 0, Level = 1, Switch = 2, Selector = 3 };
    std::int32_t kind = Flag;
    std::int32_t index = 0;  // flags 0..22, levels 0..23, switches and selectors 0..7
    std::int32_t value = 0;  // a flag is set when value > 0; the others use the low byte

    ByteArray encode() const;
    static WireResult<SettingsItemMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const SettingsItemMessage&) const = default;
};

// Type 10: one channel's EQ record.
struct EqChannelMessage {
    static constexpr std::uint8_t kType = 10;
    static constexpr std::size_t kLength = 24;
    std::int32_t channel = 0;
    std::array<std::uint8_t, 14> record{};
    std::uint8_t tableByte = 0;  // the channel's byte of the per-channel EQ table

    std::int16_t buttonState() const;  // the record's last two bytes

    ByteArray encode() const;
    static WireResult<EqChannelMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const EqChannelMessage&) const = default;
};

// Type 11: the whole EQ state.
struct EqBlockMessage {
    static constexpr std::uint8_t kType = 11;
    static constexpr std::size_t kLength = 1141;
    std::array<std::array<std::uint8_t, 14>, kDeskChannels> records{};
    std::array<std::uint8_t, kDeskChannels> table{};

    ByteArray encode() const;
    static WireResult<EqBlockMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const EqBlockMessage&) const = default;
};

// Type 13, port 5503 only: the selected monitor entry (its int32 is not aligned).
struct MonitorSelectMessage {
    static constexpr std::uint8_t kType = 13;
    static constexpr std::size_t kLength = 5;
    std::int32_t entry = 0;

    ByteArray encode() const;
    static WireResult<MonitorSelectMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const MonitorSelectMessage&) const = default;
};

// Type 15: the 2-track mixer's switches.
struct TwoTrackSwitchMessage {
    static constexpr std::uint8_t kType = 15;
    static constexpr std::size_t kLength = 3;
    std::uint8_t switches = 0;  // bit 0: 5.1 instead of GRP, bit 1: POST instead of PRE, bit 3: a toggle
    std::uint8_t second = 0;

    ByteArray encode() const;
    static WireResult<TwoTrackSwitchMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const TwoTrackSwitchMessage&) const = default;
};

// Type 16: the 2-track mixer's knob levels.
struct TwoTrackLevelMessage {
    static constexpr std::uint8_t kType = 16;
    static constexpr std::size_t kLength = 10;
    std::uint8_t extra = 0;
    std::array<std::uint8_t, 4> groupLevels{};
    std::array<std::uint8_t, 4> surroundLevels{};

    ByteArray encode() const;
    static WireResult<TwoTrackLevelMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const TwoTrackLevelMessage&) const = default;
};

// Type 17: one channel's dynamics record.
struct DynChannelMessage {
    static constexpr std::uint8_t kType = 17;
    static constexpr std::size_t kLength = 40;
    std::int32_t channel = 0;
    std::array<std::uint8_t, 24> record{};
    std::int32_t view = 0;
    std::uint8_t firstTableByte = 0;
    std::uint8_t secondTableByte = 0;

    ByteArray encode() const;
    static WireResult<DynChannelMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const DynChannelMessage&) const = default;
};

// Type 18: the whole dynamics state.
struct DynBlockMessage {
    static constexpr std::uint8_t kType = 18;
    static constexpr std::size_t kLength = 1977;
    std::array<std::array<std::uint8_t, 24>, kDeskChannels> records{};
    std::array<std::uint8_t, kDeskChannels> firstTable{};
    std::array<std::uint8_t, kDeskChannels> secondTable{};

    ByteArray encode() const;
    static WireResult<DynBlockMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const DynBlockMessage&) const = default;
};

// Type 19: a diagnostics request; DeskEngine acts only on request 0. Bytes 20-21 always carry
// the UTF-16 digit zero.
struct DiagnosticsMessage {
    static constexpr std::uint8_t kType = 19;
    static constexpr std::size_t kLength = 540;
    std::int32_t request = 0;  // i32[4]
    std::int32_t detail = 0;   // i32[16]

    ByteArray encode() const;
    static WireResult<DiagnosticsMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const DiagnosticsMessage&) const = default;
};

// Type 20: the recall block (an int32 head, then 69 strips x 5 sections x 58 bytes).
struct RecallBlockMessage {
    static constexpr std::uint8_t kType = 20;
    static constexpr std::size_t kLength = 20015;
    static constexpr std::size_t kBlockBytes = kLength - 1;
    ByteArray block = ByteArray(kBlockBytes);  // always kBlockBytes long

    std::int32_t head() const;

    // A block of another size throws std::invalid_argument.
    ByteArray encode() const;
    static WireResult<RecallBlockMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const RecallBlockMessage&) const = default;
};

// Type 21: the live control values of one recall section.
struct RecallSectionMessage {
    static constexpr std::uint8_t kType = 21;
    static constexpr std::size_t kLength = 60;
    std::uint8_t strip = 0;  // 0..68
    std::array<std::uint8_t, kRecallSectionValues> values{};
    std::uint8_t validCount = 0;  // at most 57

    ByteArray encode() const;
    static WireResult<RecallSectionMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const RecallSectionMessage&) const = default;
};

// Type 22: a recall command. Actions to DeskEngine: 2 start (answered with type 20), 3 select
// strip (data byte 0 the strip, byte 2 a flag), 4 stop (argument -1). To DeskScreen: 0 and 1 the
// recall-enabled state, 5 a live value changed (strip, control, value), 6 a strip failed to
// verify (strip), 7 the console selected a strip (selection code 0..63, 64, 66, 68 or 70).
struct RecallCommandMessage {
    static constexpr std::uint8_t kType = 22;
    static constexpr std::size_t kLength = 12;
    std::int32_t action = 0;
    std::array<std::uint8_t, 4> data{};  // bytes 8..11

    std::int32_t argument() const;  // the data as one int32
    void setArgument(std::int32_t value);

    // A record that decode would refuse (an action above 7, a strip, control or selection code
    // outside its range) throws std::invalid_argument: what is sent is always readable.
    ByteArray encode() const;
    static WireResult<RecallCommandMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const RecallCommandMessage&) const = default;
};

// Type 23: the monitor table, 8 rows of 64 bytes.
struct MonitorTableMessage {
    static constexpr std::uint8_t kType = 23;
    static constexpr std::size_t kLength = 513;
    std::array<std::array<std::uint8_t, 64>, 8> rows{};

    ByteArray encode() const;
    static WireResult<MonitorTableMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const MonitorTableMessage&) const = default;
};

// Type 24: one item of the monitor table.
struct MonitorTableItemMessage {
    static constexpr std::uint8_t kType = 24;
    static constexpr std::size_t kLength = 16;
    static constexpr std::array<int, 8> kRowLimits{64, 64, 8, 2, 8, 6, 6, 4};
    std::int32_t row = 0;    // 0..7
    std::int32_t index = 0;  // below the row's limit
    std::uint8_t value = 0;

    ByteArray encode() const;
    static WireResult<MonitorTableItemMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const MonitorTableItemMessage&) const = default;
};

// Type 25: the external monitor page: lit source buttons, shown or hidden, which group outlined.
struct ExtMonMessage {
    static constexpr std::uint8_t kType = 25;
    static constexpr std::size_t kLength = 29;
    std::array<std::uint8_t, 19> lit{};
    std::int32_t show = 0;
    std::int32_t group = 0;
    std::uint8_t last = 0;  // byte 28, unused by DeskScreen

    ByteArray encode() const;
    static WireResult<ExtMonMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const ExtMonMessage&) const = default;
};

// Type 27: the converter configurator's record, in the form of a panel message to the converter.
struct ConverterConfigMessage {
    static constexpr std::uint8_t kType = 27;
    static constexpr std::size_t kLength = 21;
    std::array<std::uint8_t, 20> record{};  // payload bytes 1..20

    std::uint8_t panelId() const { return record[2]; }  // payload byte 3
    std::span<const std::uint8_t> firstGroup() const { return std::span(record).subspan(4, 8); }
    std::span<const std::uint8_t> secondGroup() const { return std::span(record).subspan(12, 8); }

    ByteArray encode() const;
    static WireResult<ConverterConfigMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const ConverterConfigMessage&) const = default;
};

// Type 28: a converter panel's status message as the console sent it (its bytes 0..10).
struct ConverterStatusMessage {
    static constexpr std::uint8_t kType = 28;
    static constexpr std::size_t kLength = 12;
    std::array<std::uint8_t, 11> status{};  // payload bytes 1..11

    std::uint8_t card() const { return status[2]; }         // payload byte 3: panel ID 0..4
    std::uint8_t rate() const { return status[4]; }         // payload byte 5: the card's rate index
    std::uint8_t lock() const { return status[6]; }         // payload byte 7: not 0 = clock locked
    std::uint8_t fireWire() const { return status[7]; }     // payload byte 8: 1 = FireWire detected
    std::uint8_t slave() const { return status[8]; }        // payload byte 9: 1 = has a slave board
    std::uint8_t madi() const { return status[9]; }         // payload byte 10: 1 = has MADI
    std::uint8_t madiReceive() const { return status[10]; } // payload byte 11: 0 OK, 1 Rx0, 2 Rx1, 3 both

    ByteArray encode() const;
    static WireResult<ConverterStatusMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const ConverterStatusMessage&) const = default;
};

// Type 30: one channel's 4-band EQ.
struct Eq4BandMessage {
    static constexpr std::uint8_t kType = 30;
    static constexpr std::size_t kLength = 36;
    std::int32_t channel = 0;
    std::array<std::uint8_t, 24> values{};
    std::uint8_t flags = 0;  // bit 1 toggled by a double click on the page

    ByteArray encode() const;
    static WireResult<Eq4BandMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const Eq4BandMessage&) const = default;
};

}  // namespace korvane
