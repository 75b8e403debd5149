#pragma once
// A BridgePacket: one message between a DAW bridge (HuiLink, LogicLink, NuendoLink) and the desk
// programs (DeskEngine on port 5500, DeskScreen on port 5502, where DeskScreen calls it a
// DawRecord). The console's events go to the bridge as 4 bytes [routing][code][value][extra]; the
// bridge answers in three forms whose byte 0 is its port: key [port][code][value][0xFF], pair
// [port][code][A][B], and text [port][code][n 16-bit characters][0x0000].

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

// A run of consecutive codes, one for each strip, V-pot or display line, from its first.
struct BridgeCodeRun {
    std::uint8_t first;
    std::uint8_t count;

    constexpr bool holds(int code) const { return code >= first && code < first + count; }
    // The place of a code in the run (0 for its first).
    constexpr int index(int code) const { return code - first; }
    constexpr std::uint8_t at(int index) const { return static_cast<std::uint8_t>(first + index); }
};

// Console events, DeskEngine or DeskScreen to a bridge: [routing][code][value][extra]. The value
// is 1 for a press and 0 for a release unless the code says otherwise.
namespace ConsoleCode {
inline constexpr std::uint8_t kStateKey1 = 1;  // DAW-section alternative states
inline constexpr std::uint8_t kStateKey2 = 2;
// Send A-E; in plug-in mode the plug-in window, insert, page down, page up and compare keys.
inline constexpr BridgeCodeRun kSendKeys{4, 5};
inline constexpr std::uint8_t kPluginWindowKey = 4;
inline constexpr std::uint8_t kInsertKey = 5;
inline constexpr std::uint8_t kPageDownKey = 6;
inline constexpr std::uint8_t kPageUpKey = 7;
inline constexpr std::uint8_t kCompareKey = 8;  // LogicLink and NuendoLink: flip
inline constexpr std::uint8_t kDawSectionKey = 9;
inline constexpr std::uint8_t kSendsModeKey = 10;
inline constexpr std::uint8_t kPanModeKey = 11;
inline constexpr std::uint8_t kAutomationModeKey = 12;
inline constexpr std::uint8_t kBankScrollModeKey = 13;
inline constexpr std::uint8_t kRecordReadyModeKey = 14;
inline constexpr std::uint8_t kScrollToggleKey = 15;  // bank or channel scrolling
inline constexpr std::uint8_t kDownKey = 16;          // down or left
inline constexpr std::uint8_t kUpKey = 17;            // up or right
inline constexpr std::uint8_t kPluginModeKey = 18;
inline constexpr BridgeCodeRun kMuteKeys{20, 8};
inline constexpr BridgeCodeRun kSelectKeys{28, 8};
inline constexpr BridgeCodeRun kSoloKeys{36, 8};
inline constexpr BridgeCodeRun kRecordReadyKeys{52, 8};  // console type 1
inline constexpr BridgeCodeRun kAutomationKeys{60, 8};   // console type 1
// Value the low byte and extra the high byte of the level in 1/80 dB.
inline constexpr BridgeCodeRun kFaderLevels{68, 8};
inline constexpr BridgeCodeRun kTransportKeys{92, 5};
inline constexpr std::uint8_t kRewindKey = 92;
inline constexpr std::uint8_t kFastForwardKey = 93;
inline constexpr std::uint8_t kStopKey = 94;
inline constexpr std::uint8_t kPlayKey = 95;
inline constexpr std::uint8_t kRecordKey = 96;
// The console's four V-pots: value 3 one step up, 2 one step down, 1 a push.
inline constexpr BridgeCodeRun kVpots{97, 4};
// LogicLink and NuendoLink: the V-pots of all eight strips, as kVpots.
inline constexpr BridgeCodeRun kStripVpots{105, 8};
inline constexpr std::uint8_t kNameValueKey = 113;
inline constexpr std::uint8_t kSmpteBeatsKey = 114;
// LogicLink and NuendoLink: the lower and upper V-pot half without bank navigation.
inline constexpr std::uint8_t kLowerHalfKey = 137;
inline constexpr std::uint8_t kUpperHalfKey = 138;
inline constexpr std::uint8_t kMeterReports = 147;  // value 1 on, 0 off
// Single DAW keys (console type 1); the bridges give some of them their own meaning.
inline constexpr BridgeCodeRun kDawKeys{148, 6};
inline constexpr std::uint8_t kSoloKey = 150;
inline constexpr std::uint8_t kClickKey = 151;
inline constexpr std::uint8_t kReplaceKey = 152;
inline constexpr std::uint8_t kDropKey = 153;
inline constexpr std::uint8_t kShiftKey = 155;
inline constexpr std::uint8_t kMemoryDownKey = 156;
inline constexpr std::uint8_t kMarkerKey = 157;
inline constexpr std::uint8_t kMemoryUpKey = 158;
inline constexpr std::uint8_t kScrubKey = 159;  // scrub or shuttle step
inline constexpr std::uint8_t kCycleKey = 161;
inline constexpr std::uint8_t kJog = 162;  // value - 128 steps
inline constexpr std::uint8_t kReportMutes = 165;
inline constexpr BridgeCodeRun kSetMutes{167, 8};       // value: the mute
inline constexpr BridgeCodeRun kFaderTouches{175, 8};   // value 1 touched, 0 released
inline constexpr std::uint8_t kVpotHalfSelect = 183;
inline constexpr std::uint8_t kResynchronise = 184;  // value non-zero: DAW section on
inline constexpr std::uint8_t kHoldSection = 186;    // value 0 holds, 1 releases; console type 0
inline constexpr std::uint8_t kSendMuteToggle = 240;
}  // namespace ConsoleCode

// Reports, a bridge to DeskEngine and DeskScreen, in the key, pair or text form.
namespace ReportCode {
inline constexpr BridgeCodeRun kKeyLamps{1, 18};  // the DAW section's key lamps, 1-18
inline constexpr std::uint8_t kStateLamp1 = 1;
inline constexpr std::uint8_t kStateLamp2 = 2;
inline constexpr BridgeCodeRun kSendLamps{4, 5};
inline constexpr std::uint8_t kFlipLamp = 8;  // LogicLink and NuendoLink
inline constexpr std::uint8_t kSectionLamp = 9;
inline constexpr std::uint8_t kSendsModeLamp = 10;
inline constexpr std::uint8_t kPanModeLamp = 11;
inline constexpr std::uint8_t kAutomationModeLamp = 12;
inline constexpr std::uint8_t kBankScrollLamp = 13;
inline constexpr std::uint8_t kRecordReadyModeLamp = 14;
inline constexpr std::uint8_t kBankByBankLamp = 15;
inline constexpr std::uint8_t kLowerHalfLamp = 16;
inline constexpr std::uint8_t kUpperHalfLamp = 17;
inline constexpr std::uint8_t kPluginModeLamp = 18;
inline constexpr BridgeCodeRun kMuteLamps{20, 8};
inline constexpr BridgeCodeRun kSoloLamps{36, 8};
inline constexpr BridgeCodeRun kSelectLamps{44, 8};  // LogicLink and NuendoLink
inline constexpr BridgeCodeRun kRecordReadyLamps{52, 8};
inline constexpr BridgeCodeRun kAutomationLamps{60, 8};
inline constexpr BridgeCodeRun kFaderLevels{68, 8};  // pair: the level's low and high byte
inline constexpr BridgeCodeRun kStripNames{76, 8};   // text
inline constexpr BridgeCodeRun kSendMutes{84, 8};
inline constexpr BridgeCodeRun kTransportLamps{92, 5};  // 92: HuiLink's bit mask of them all
// V-pot rings: HuiLink's for the console's four V-pots, LogicLink's for all eight strips.
inline constexpr BridgeCodeRun kConsoleVpotRings{97, 4};
inline constexpr BridgeCodeRun kVpotRings{97, 8};
inline constexpr BridgeCodeRun kParameterTexts{116, 3};  // text: LogicLink's and NuendoLink's display lines
inline constexpr BridgeCodeRun kDisplayLines{121, 8};    // text
inline constexpr std::uint8_t kTimecode = 129;           // text
inline constexpr std::uint8_t kInsertName = 130;         // text
inline constexpr std::uint8_t kDawStatusLamp6 = 131;     // the DAW's lamps of zone 0x1C ports 6 and 7
inline constexpr std::uint8_t kDawStatusLamp7 = 132;
inline constexpr std::uint8_t kInsertStrip = 133;
inline constexpr std::uint8_t kAssignMode = 134;
inline constexpr std::uint8_t kSubMode = 135;         // LogicLink and NuendoLink
inline constexpr std::uint8_t kBankNavigation = 136;  // LogicLink and NuendoLink
inline constexpr BridgeCodeRun kMeters{139, 8};       // pair: the side (0 left, 1 right) and the level
inline constexpr BridgeCodeRun kStatusLamps{148, 6};  // console type 1
inline constexpr BridgeCodeRun kScrubLamps{159, 3};
inline constexpr std::uint8_t kStarted = 184;     // [0][184][0xFF][0xFF]: the bridge has (re)started
inline constexpr std::uint8_t kLinkStatus = 185;  // 255 no ping from the DAW, else the port's MIDI channel
inline constexpr std::uint8_t kClosing = 187;
}  // namespace ReportCode

class BridgePacket {
public:
    enum class Direction : std::uint8_t { ToBridge, FromBridge };

    static constexpr std::uint8_t kPorts = 6;
    static constexpr std::uint8_t kEveryPort = 253;  // routing: every port, 0 to 5 in order
    static constexpr std::uint8_t kPortZero = 254;   // routing: port 0, for keys no port holds
    static constexpr std::size_t kMaxTextCharacters = 99;
    static constexpr std::size_t kShortLength = 4;

    // Console to bridge. The extra byte is the level's high byte for codes 68-75 and ignored by
    // the other codes (DeskEngine sends 0xFF there).
    static ByteArray consoleEvent(std::uint8_t routing, std::uint8_t code, std::uint8_t value, std::uint8_t extra = 0xFF);
    // A fader level in 1/80 dB as value (low byte) and extra (high byte).
    static ByteArray consoleLevel(std::uint8_t routing, std::uint8_t code, std::int16_t level);

    // Bridge to console.
    static ByteArray key(std::uint8_t port, std::uint8_t code, std::uint8_t value);
    static ByteArray pair(std::uint8_t port, std::uint8_t code, std::uint8_t a, std::uint8_t b);
    static ByteArray level(std::uint8_t port, std::uint8_t code, std::int16_t level);
    // Each byte of text widened to 16 bits, then the terminator. More than 99 characters, or a
    // zero inside the text, throws std::invalid_argument.
    static ByteArray text(std::uint8_t port, std::uint8_t code, std::string_view text);

    // Codes whose packets from a bridge carry a text: strip names 76-83, parameter texts 116-118,
    // display lines, timecode and insert names 121-130.
    static bool isTextCode(std::uint8_t code);

    // Exactly 4 bytes with routing 0-5, 253 or 254; anything else is refused.
    static WireResult<BridgePacket> decodeToBridge(std::span<const std::uint8_t> bytes);
    // Port 0-5. A text code needs an even length of 4 to 202 bytes ending in the terminator;
    // every other code exactly 4 bytes.
    static WireResult<BridgePacket> decodeFromBridge(std::span<const std::uint8_t> bytes);

    Direction direction() const { return m_direction; }
    // The routing byte of a packet to a bridge, the sending port of one from a bridge.
    std::uint8_t port() const { return m_bytes[0]; }
    std::uint8_t code() const { return m_bytes[1]; }
    std::uint8_t value() const { return m_bytes[2]; }
    std::uint8_t extra() const { return m_bytes[3]; }
    std::int16_t level() const { return static_cast<std::int16_t>(m_bytes[2] | (m_bytes[3] << 8)); }
    bool isText() const { return m_direction == Direction::FromBridge && isTextCode(code()); }
    // The characters up to the first zero (empty for a packet without a text).
    std::u16string text() const;
    const ByteArray& bytes() const { return m_bytes; }

    std::string describe() const;
    bool operator==(const BridgePacket&) const = default;

private:
    BridgePacket(Direction direction, ByteArray bytes) : m_direction(direction), m_bytes(std::move(bytes)) {}

    Direction m_direction;
    ByteArray m_bytes;
};

}  // namespace korvane
