/*
 * Holds one image of the surface's state and decodes the DAW's MIDI messages into it. Channel
 * messages set lamps, meters, faders, V-pot rings and the timecode and assignment digits, while an
 * LCD SysEx writes into a character buffer from which the two text lines are rebuilt. Change flags
 * record what was touched until CopyAndClear or the report pass takes them. The class locks
 * nothing itself, so whoever shares an image holds the lock that guards it.
 */
#include "bridges/mcu/McuStateSnapshot.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace korvane {

namespace {

constexpr const char* kInitialLine = "012345678901234567890123456789012345678901234567890123456789";
constexpr std::uint8_t kFirstTimecodeController = 0x40;
constexpr std::uint8_t kLastTimecodeController = 0x49;
// Indexed by controller - 0x40, so digits run from right to left: 0x40 goes to cell 13 and 0x49 to
// cell 3. Cell 10 belongs to no digit; the dot after the digit in cell 9 lands there.
constexpr std::array<int, 10> kBeatsPositions{13, 12, 11, 9, 8, 7, 6, 5, 4, 3};

}  // namespace

CMcuStateSnapshot::CMcuStateSnapshot() {
    VpotRing.fill(kNoVpotValue);
    // The digit filler of the two LCD lines lasts until the first LCD write, which rebuilds both
    // from LcdBuffer, blank where nothing was written.
    DisplayLines.fill(kInitialLine);
    LcdBuffer.fill(' ');
    TimecodeChars.fill(' ');
}

// Maps a display code to ASCII: 0x10 (16) gives 'A' + 15 = 'P', and 0x35 stays '5'. Code 32 and
// those above 126 give a space.
char CMcuStateSnapshot::McuDisplayChar(std::uint8_t code) {
    if (code == 0) return '@';
    if (code >= 1 && code <= 26) return static_cast<char>('A' + code - 1);
    switch (code) {
        case 27: return '[';
        case 28: return '\\';
        case 29: return ']';
        case 30: return '~';
        case 31: return '_';
        case 39: return '`';
        default: break;
    }
    if ((code >= 33 && code <= 38) || (code >= 40 && code <= 126)) return static_cast<char>(code);
    return ' ';
}

bool CMcuStateSnapshot::AssignTextHasDot() const { return DisplayLines[2].find('.') != std::string::npos; }

// The caller holds the lock that guards source. Flags and V-pot deltas are moved out, so a change
// is taken by one pass only. The decoder's working state (LCD buffer, timecode cells, assignment
// digits, SMPTE mode) is not copied and stays with the source.
void CMcuStateSnapshot::CopyAndClear(CMcuStateSnapshot& source) {
    FaderTouch = source.FaderTouch;
    FaderLsb = source.FaderLsb;
    FaderMsb = source.FaderMsb;
    VpotRing = source.VpotRing;
    StripLamps = source.StripLamps;
    for (int i = 0; i < kStrips; ++i) {
        const auto s = static_cast<std::size_t>(i);
        // A level above 15 is not taken over, and the copy keeps the one it had.
        if (source.MeterLevel[s] <= 15) MeterLevel[s] = source.MeterLevel[s];
        if (source.StripNameChanged[s]) StripNames[s] = source.StripNames[s];
    }
    TransportLamps = source.TransportLamps;
    UtilityLamps = source.UtilityLamps;
    ScrubCycleLamps = source.ScrubCycleLamps;
    TransportRequest = source.TransportRequest;
    SelectedStrip = source.SelectedStrip;
    SelectSent = source.SelectSent;
    TimecodeText = source.TimecodeText;
    ImageMode = source.ImageMode;
    BankNavigation = source.BankNavigation;
    HostQueryState = source.HostQueryState;
    FlipLamp = source.FlipLamp;
    DisplayLines = source.DisplayLines;
    // Copied but left set in the source: the report pass clears a line's flag once it has reported
    // that line, so a change made while it reports no lines stays pending.
    LineChanged = source.LineChanged;

    StripNameChanged = source.StripNameChanged;
    source.StripNameChanged.fill(0);
    TimecodeChanged = std::exchange(source.TimecodeChanged, 0);
    TransportLampsChanged = std::exchange(source.TransportLampsChanged, 0);
    ScrubCycleChanged = std::exchange(source.ScrubCycleChanged, 0);
    VpotDelta = source.VpotDelta;
    source.VpotDelta.fill(0);
    ModeChanged = std::exchange(source.ModeChanged, 0);
    BankScrollRequest = std::exchange(source.BankScrollRequest, 0);
    // Done after the copy, which thus keeps the earlier SelectSent and can show a difference from
    // SelectedStrip once.
    source.SelectSent = source.SelectedStrip;
}

int CMcuStateSnapshot::GetStripLamp(int strip, int kind) const {
    // Kind 6 is one value for the whole surface, so it is answered before the strip is checked and
    // any strip number will do. Other kinds out of range read as 0.
    if (kind == 6) return BankNavigation;
    if (strip < 0 || strip >= kStrips || kind < 0 || kind >= kLampKinds) return 0;
    return StripLamps[static_cast<std::size_t>(strip)][static_cast<std::size_t>(kind)];
}

void CMcuStateSnapshot::SetStripLamp(int strip, int kind, int value) {
    if (kind == 6) {
        BankNavigation = value;
        return;
    }
    // A strip or kind out of range is dropped without a change.
    if (strip < 0 || strip >= kStrips || kind < 0 || kind >= kLampKinds) return;
    StripLamps[static_cast<std::size_t>(strip)][static_cast<std::size_t>(kind)] = value;
}

void CMcuStateSnapshot::SetTimecodeChars(std::string_view text) {
    // Shorter text leaves blanks behind it and longer text is cut. TimecodeText is not touched, so
    // the new text shows only with the next digit decoded.
    std::fill(TimecodeChars.begin(), TimecodeChars.end(), ' ');
    std::copy_n(text.begin(), std::min(text.size(), TimecodeChars.size()), TimecodeChars.begin());
}

void CMcuStateSnapshot::DecodeChannelMessage(const CMcuVariant& variant, std::uint8_t status, std::uint8_t d1,
                                             std::uint8_t d2) {
    // Data bytes are 7-bit: a message with another byte in their place is no MIDI and changes nothing.
    if (d1 > 0x7F || d2 > 0x7F) return;
    const bool timecodeDigit = d1 >= kFirstTimecodeController && d1 <= kLastTimecodeController;
    // Comes before the branches by status: for a variant whose timecode status is 0xB0, the
    // controller branch would swallow the digits.
    if (status == variant.timecodeStatus && timecodeDigit) {
        DecodeTimecodeDigit(variant, d1, d2);
        return;
    }
    if (status == 0xB0) {
        if (d1 >= 0x30 && d1 <= 0x37) {
            // Only the low four bits are kept, so 0x56 is stored as 6.
            VpotRing[d1 - 0x30u] = d2 & 0x0F;
        } else if (d1 == 0x4A || d1 == 0x4B) {
            DecodeAssignDigit(variant, d1, d2);
        }
        return;
    }
    if (status == 0x90) {
        if (d1 >= 0x5B && d1 <= 0x5F) {
            // Note 0x5E gives 1 << 3 = 8. The changed flag is set even if the lamp was already in
            // that state.
            const int bit = 1 << (d1 - 0x5B);
            if (d2 != 0) {
                TransportLamps |= bit;
            } else {
                TransportLamps &= ~bit;
            }
            TransportLampsChanged = 1;
        } else if (d1 == 0x71) {
            // Only a lamp lit with 0x7F switches the mode. The start text is written just when the
            // mode really changes, so a repeated message does not wipe the digits on show.
            if (d2 != 0x7F) return;
            if (SmpteMode != 1) SetTimecodeChars(variant.smpteStartText);
            SmpteMode = 1;
        } else if (d1 == 0x72) {
            if (d2 != 0x7F) return;
            if (SmpteMode == 1) SetTimecodeChars(variant.beatsStartText);
            SmpteMode = 0;
        } else if (d1 <= 0x65) {
            DecodeNoteLamp(variant, d1, d2);
        }
        return;
    }
    if (status == 0xD0) {
        // One data byte carries both values: 0x3A is strip 3 at level 10. A strip or level out of
        // range changes nothing.
        const int strip = d1 >> 4;
        const int level = d1 & 0x0F;
        if (strip < kStrips && level <= kMaxMeterLevel) {
            MeterLevel[static_cast<std::size_t>(strip)] = static_cast<std::uint8_t>(level);
        }
        return;
    }
    if (status >= 0xE0 && status <= 0xE7) {
        // The strip comes from the status byte, and the position is kept raw; the report pass
        // converts it to a console level.
        FaderLsb[status - 0xE0u] = d1;
        FaderMsb[status - 0xE0u] = d2;
    }
}

void CMcuStateSnapshot::DecodeTimecodeDigit(const CMcuVariant& variant, std::uint8_t controller, std::uint8_t value) {
    const std::size_t index = controller - kFirstTimecodeController;
    if (SmpteMode == 1) {
        const int position = variant.smptePositions[index];
        // A negative position means the variant shows no such digit; it is ignored without setting
        // the changed flag.
        if (position < 0) return;
        const auto at = static_cast<std::size_t>(position);
        // Bit 0x40 asks for a separator after the digit: 0x72 becomes 0x32, shown as '2' with ':'
        // in the next cell.
        if (value >= 0x40) {
            TimecodeChars[at] = McuDisplayChar(static_cast<std::uint8_t>(value - 0x40));
            TimecodeChars[at + 1] = ':';
        } else {
            TimecodeChars[at] = McuDisplayChar(value);
        }
    } else {
        const auto at = static_cast<std::size_t>(kBeatsPositions[index]);
        const char c = McuDisplayChar(value);
        // Here the test is made on the mapped character: 0x72 maps to 'r', and 0x72 - 0x40 gives
        // '2' with '.' after it.
        if (static_cast<unsigned char>(c) >= 0x40) {
            TimecodeChars[at] = static_cast<char>(c - 0x40);
            TimecodeChars[at + 1] = '.';
        } else {
            TimecodeChars[at] = c;
        }
    }
    TimecodeText.assign(TimecodeChars.begin(), TimecodeChars.begin() + kTimecodeLength);
    TimecodeChanged = 1;
}

void CMcuStateSnapshot::DecodeAssignDigit(const CMcuVariant& variant, std::uint8_t controller, std::uint8_t value) {
    // 0x4B is the left digit and 0x4A the right. They come in separate messages, so the text is
    // rebuilt after each one, with the other digit as it last was.
    AssignDigits[controller == 0x4B ? 0 : 1] = McuDisplayChar(value);
    std::string text{AssignDigits[0], AssignDigits[1]};
    if (variant.rewritesAssignText) {
        const auto right = static_cast<unsigned char>(AssignDigits[1]);
        if (text == "PN") {
            // The raw code just received decides, as both forms map to 'N': 0x4E gives "Pn." and
            // 0x0E gives "Pn". The "SE" case below tells 0x45 from 0x05 the same way.
            text = value == 0x4E ? "Pn." : "Pn";
        } else if (text == "SE") {
            if (value == 0x45) text = "SE.";
        } else if (text == "PL") {
            text = "PL.";
        } else if (AssignDigits[0] == 'P' && right >= 0x71 && right <= 0x7A) {
            // A right digit of 0x73 gives 3 and so "P3."; the top of the range, 0x7A, gives
            // "P10.".
            text = fmt::format("P{}.", right - 0x70);
        }
    }
    DisplayLines[2] = text;
    LineChanged[2] = 1;
}

void CMcuStateSnapshot::DecodeNoteLamp(const CMcuVariant& variant, std::uint8_t note, std::uint8_t velocity) {
    if (note <= 0x1F) {
        const auto strip = static_cast<std::size_t>(note & 0x07);
        static constexpr std::array<int, 4> kKinds{kRecLamp, kSoloLamp, kMuteLamp, kSelectLamp};
        // The low three bits are the strip and the bits above them the kind: note 0x1A is strip 2,
        // index 3, a select lamp. The velocity is stored as it came.
        StripLamps[strip][static_cast<std::size_t>(kKinds[note >> 3])] = velocity;
        if (note >= 0x18) SelectedStrip = SelectSent = static_cast<int>(strip);
        return;
    }
    for (const auto& lamp : variant.automationLamps) {
        // An entry with bit 0 is empty and must not match by its note. The first match ends the
        // search, so the automation table goes before the utility table, and both before the fixed
        // notes below.
        if (lamp.bit == 0 || lamp.note != note) continue;
        int& bits = StripLamps[0][kAutomationLamps];
        bits = velocity != 0 ? (bits | lamp.bit) : (bits & ~lamp.bit);
        return;
    }
    for (const auto& lamp : variant.utilityLamps) {
        if (lamp.bit == 0 || lamp.note != note) continue;
        UtilityLamps = static_cast<std::uint8_t>(velocity != 0 ? (UtilityLamps | lamp.bit) : (UtilityLamps & ~lamp.bit));
        return;
    }
    if (note == 0x32) {
        FlipLamp = velocity != 0 ? 1 : 0;
    } else if (note == 0x65 || note == 0x56) {
        const std::uint8_t bit = note == 0x65 ? 1 : 4;
        ScrubCycleLamps = static_cast<std::uint8_t>(velocity != 0 ? (ScrubCycleLamps | bit) : (ScrubCycleLamps & ~bit));
        ScrubCycleChanged = 1;
    }
}

void CMcuStateSnapshot::ParseLcdSysEx(std::span<const std::uint8_t> message) {
    // Eight bytes is the shortest form, with no text between offset and F7. Byte 4 is not checked,
    // so any device number passes.
    if (message.size() < 8 || message[0] != 0xF0 || message[1] != 0x00 || message[2] != 0x00 || message[3] != 0x66 ||
        message[5] != 0x12 || message.back() != 0xF7)
        return;
    const std::size_t offset = message[6];
    // A write that starts beyond the display changes nothing at all.
    if (offset >= kLcdChars) return;
    // Seven leading bytes and the F7 are not text: a message of 15 bytes at offset 49 carries 7
    // characters for cells 49 to 55.
    const auto text = message.subspan(7, message.size() - 8);
    const std::size_t room = kLcdChars - offset;
    // Text that would run past the end of the display is cut there.
    std::copy_n(text.begin(), std::min(text.size(), room), LcdBuffer.begin() + static_cast<std::ptrdiff_t>(offset));
    for (int line = 0; line < 2; ++line) {
        std::string& out = DisplayLines[static_cast<std::size_t>(line)];
        out.assign(kLineLength, ' ');
        const std::size_t start = line == 0 ? 0 : kBottomLineStart;
        // Both lines are rebuilt whole, since one write can cross from the first into the second
        // and the buffer still holds what earlier writes left.
        for (std::size_t i = 0; i < kLineLength; ++i) out[i] = McuDisplayChar(LcdBuffer[start + i]);
    }
    if (offset <= 55) {
        LineChanged[0] = 1;
        for (int k = 0; k < kStrips; ++k) {
            const auto s = static_cast<std::size_t>(k);
            PreviousStripNames[s] = StripNames[s];
            // A strip's name starts at every seventh cell of the top line, so strip 3 begins at
            // cell 21.
            StripNames[s] = DisplayLines[0].substr(s * 7, kNameLength);
            // A flag not yet taken stays set: a name that changed and changed back is still reported.
            if (StripNames[s] != PreviousStripNames[s]) StripNameChanged[s] = 1;
        }
    }
    if (message.size() + offset >= 56) LineChanged[1] = 1;
}

}  // namespace korvane
