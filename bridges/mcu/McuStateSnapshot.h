#pragma once
// One image of a Mackie Control surface. A port keeps four: what the console wants the DAW to see
// (ConsoleImage), what was last sent to the DAW (SentImage), what the DAW's messages say
// (DawImage) and what was last reported to the console (ReportedImage). The decoders of the DAW's
// Mackie Control messages write an image; CopyAndClear hands each one-shot member to exactly one
// pass.
//
// A plain record: whoever shares an image guards it with its own lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bridges/mcu/McuVariant.h"

namespace korvane {

class CMcuStateSnapshot {
public:
    static constexpr int kStrips = 8;
    static constexpr std::uint8_t kNoVpotValue = 255;
    static constexpr std::uint8_t kMaxMeterLevel = 14;
    // LCD characters 0-55 are the top line, 56-111 the bottom line.
    static constexpr std::size_t kLcdChars = 112;
    static constexpr std::size_t kLcdBufferSize = 120;
    static constexpr std::size_t kLineLength = 55;
    static constexpr std::size_t kBottomLineStart = 56;
    static constexpr std::size_t kTimecodeLength = 14;
    static constexpr std::size_t kNameLength = 6;

    // StripLamps kinds.
    enum LampKind : int { kRecLamp = 0, kAutomationLamps = 1, kSoloLamp = 2, kMuteLamp = 3, kSelectLamp = 4, kLampKinds = 5 };
    // Assignments an image stands for. No key chooses any other, so no V-pot rule, lamp or
    // assignment key serves another.
    enum Mode : int { kNoMode = -1, kPan = 1, kSend = 4, kPlugin = 5 };
    // TransportLamps bits.
    static constexpr int kRewindBit = 1, kFastForwardBit = 2, kStopBit = 4, kPlayBit = 8, kRecordBit = 16;
    // TransportRequest values.
    static constexpr int kNoTransport = -1;

    CMcuStateSnapshot();

    void CopyAndClear(CMcuStateSnapshot& source);

    int GetStripLamp(int strip, int kind) const;
    void SetStripLamp(int strip, int kind, int value);

    // One channel message of the DAW (2 or 3 bytes; data2 0 for a 2-byte one); one whose data
    // bytes are not 7-bit changes nothing.
    void DecodeChannelMessage(const CMcuVariant& variant, std::uint8_t status, std::uint8_t d1, std::uint8_t d2);
    void DecodeNoteLamp(const CMcuVariant& variant, std::uint8_t note, std::uint8_t velocity);
    // A SysEx F0 ... F7 of the DAW; only the LCD text (F0 00 00 66 xx 12 offset chars F7) is taken.
    void ParseLcdSysEx(std::span<const std::uint8_t> message);

    // A Mackie Control display code as the character it shows.
    static char McuDisplayChar(std::uint8_t code);
    bool AssignTextHasDot() const;

    std::array<int, kStrips> FaderTouch{};
    std::array<int, kStrips> FaderLsb{};
    std::array<int, kStrips> FaderMsb{};
    std::array<std::uint8_t, kStrips> VpotRing{};
    std::array<std::array<int, kLampKinds>, kStrips> StripLamps{};
    std::array<std::uint8_t, kStrips> MeterLevel{};
    int TransportLamps = 0;
    int TransportRequest = 0;  // so the first writer pass presses stop
    std::uint8_t UtilityLamps = 0;
    std::uint8_t ScrubCycleLamps = 0;
    int SmpteMode = 0;
    std::array<std::string, 3> DisplayLines;
    std::array<std::string, kStrips> StripNames;
    std::array<std::string, kStrips> PreviousStripNames;
    std::array<std::uint8_t, kLcdBufferSize> LcdBuffer{};
    std::array<int, kStrips> StripNameChanged{};
    std::array<int, 3> LineChanged{};
    std::string TimecodeText;
    std::array<char, 20> TimecodeChars{};
    int TimecodeChanged = 0;
    int TransportLampsChanged = 0;
    int ScrubCycleChanged = 0;
    std::array<int, kStrips> VpotDelta{};
    int ImageMode = 0;
    int ModeChanged = 0;
    int BankNavigation = 0;
    int BankScrollRequest = 0;
    int SelectedStrip = 0;
    int SelectSent = 0;
    std::array<char, 2> AssignDigits{' ', ' '};
    int HostQueryState = 0;
    int FlipLamp = 0;

private:
    void DecodeTimecodeDigit(const CMcuVariant& variant, std::uint8_t controller, std::uint8_t value);
    void DecodeAssignDigit(const CMcuVariant& variant, std::uint8_t controller, std::uint8_t value);
    void SetTimecodeChars(std::string_view text);
};

}  // namespace korvane
