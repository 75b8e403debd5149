/*
 * Decodes the DAW's HUI messages into the fields of an image and passes the changes of one image
 * on to another. Lamps take two messages, one that leaves its zone in LampZone and one that sets a
 * port of that zone, so their order matters. Text messages are filed by ImageMode. The decoders
 * raise flags next to the values they store, and CopyAndClear takes values and flags over and
 * resets the flags in the source, so one copy sees each change.
 */
#include "bridges/hui/HuiStateSnapshot.h"

#include <algorithm>
#include <cctype>

#include "bridges/hui/HuiFaderLaw.h"

namespace korvane {

namespace {

constexpr std::array<std::uint8_t, 6> kHuiHeader{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00};
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kLampBit = 0x40;

// Message types after the header.
constexpr std::uint8_t kFourCharacterText = 0x10;
constexpr std::uint8_t kTimecode = 0x11;
constexpr std::uint8_t kLargeDisplay = 0x12;
// The 4-character text "strip" that is the assignment display.
constexpr std::uint8_t kAssignmentDisplay = 8;
constexpr std::size_t kFourCharacterLength = 13;  // header, type, strip, four characters, F7

bool HasHuiHeader(std::span<const std::uint8_t> m) {
    // The size test comes first, because std::equal reads six bytes of m whatever its length.
    return m.size() >= kHuiHeader.size() + 1 && std::equal(kHuiHeader.begin(), kHuiHeader.end(), m.begin());
}

std::string Characters(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

void SetBit(std::uint8_t& bits, int bit, bool on) {
    const auto mask = static_cast<std::uint8_t>(1U << bit);
    bits = static_cast<std::uint8_t>(on ? (bits | mask) : (bits & ~mask));
}

}  // namespace

CHuiStateSnapshot::CHuiStateSnapshot() {
    VselLamp.fill(kNoVpotValue);
    TimecodeDigits.fill(0);
    // Digits 0 to 11 start blank and digit 12 stays 0; DecodeTimecode builds its text from digits
    // 8 to 0.
    std::fill(TimecodeDigits.begin(), TimecodeDigits.begin() + 12, kBlankDigit);
}

void CHuiStateSnapshot::CopyAndClear(CHuiStateSnapshot& source) {
    // These are set aside before the assignment below overwrites them; the strings can be moved
    // because the assignment replaces them anyway.
    const auto keptLeft = MeterLeft;
    const auto keptRight = MeterRight;
    auto keptNames = std::move(StripNames);
    auto keptTexts = std::move(AlternateTexts);
    *this = source;
    for (int i = 0; i < kStrips; ++i) {
        // With 11 in the source and 4 here, 4 stays; a source level of 0 to 10 is taken over.
        if (source.MeterLeft[i] > kMaxMeterLevel) MeterLeft[i] = keptLeft[i];
        if (source.MeterRight[i] > kMaxMeterLevel) MeterRight[i] = keptRight[i];
    }
    // InsertSelectRequest starts at 1, so the first copy from a fresh image takes all names and
    // texts even though none is flagged.
    const bool everything = source.ModeChanged || source.SelectionChanged || source.InsertSelectRequest;
    for (int i = 0; i < kStrips; ++i) {
        if (!source.StripNameDirty[i] && !everything) StripNames[i] = std::move(keptNames[i]);
        if (!source.AlternateTextChanged[i] && !everything) AlternateTexts[i] = std::move(keptTexts[i]);
    }
    // The flags may be cleared only after the assignment and the loops above, which still read
    // them in the source.
    source.StripNameDirty.fill(0);
    source.AlternateTextChanged.fill(0);
    source.VpotDelta.fill(0);
    source.PluginCompareRequest = 0;
    source.PluginBypassRequest = 0;
    source.PluginWindowRequest = 0;
    source.PluginInsertTapRequest = 0;
    source.SendSelectRequest = 0;
    source.SelectionChanged = 0;
    source.SendMuteLampChanged = 0;
    source.TimecodeChanged = 0;
    source.ModeChanged = 0;
    source.BankScrollRequest = 0;
    source.PluginPageRequest = 0;
    source.InsertSelectRequest = 0;
}

std::int16_t CHuiStateSnapshot::FaderLevel(int strip) const {
    if (strip < 0 || strip >= kStrips) return 0;
    return FaderLevelFromPosition(FaderHigh[strip], FaderLow[strip]);
}

int CHuiStateSnapshot::DecodeChannelMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    if (status == 0xA0) {
        const std::uint8_t level = d2 & 0x0F;
        // The low four bits are the level and bit 0x10 the side: data 0x17 for strip 2 sets
        // MeterRight[2] to 7. A level of 11 to 15 or a strip above 7 stores nothing.
        if (d1 < kStrips && level <= kMaxMeterLevel) (d2 & 0x10 ? MeterRight : MeterLeft)[d1] = level;
        return kSurface;
    }
    if (status != 0xB0) return kNothing;
    if (d1 == 0x0C) {
        // Choosing a zone changes no lamp, so nothing is reported until the port message that
        // follows.
        LampZone = d2;
        return kNothing;
    }
    if (d1 == 0x2C) return DecodeLampPort(d2);
    if (d1 <= 0x07) {
        // The two halves of a fader position come in separate messages, so a copy taken between
        // them pairs the new high byte with the old low one.
        FaderHigh[d1] = d2;
        return kSurface;
    }
    if (d1 >= 0x20 && d1 <= 0x27) {
        FaderLow[d1 - 0x20] = d2;
        return kSurface;
    }
    if (d1 >= 0x10 && d1 <= 0x17) {
        VselLamp[d1 - 0x10] = d2 & 0x0F;
        return kSurface;
    }
    // Nothing is stored for these controllers, yet one with bit 0x10, such as 0x18, still counts
    // as a surface change, while 0x40 does not.
    return (d1 & 0x10) ? kSurface : kNothing;
}

int CHuiStateSnapshot::DecodeLampPort(std::uint8_t d2) {
    // The low four bits are the port and bit 0x40 is the state: in zone 2, 0x43 sets StripSolo[2]
    // to 0x40 and 0x03 sets it to 0.
    const int p = d2 & 0x0F;
    const bool lit = (d2 & kLampBit) != 0;
    const int on = lit ? kLampBit : 0;
    const int z = LampZone;
    if (z >= 0 && z < kStrips) {
        switch (p) {
            case 2: StripMute[z] = on; break;
            case 3: StripSolo[z] = on; break;
            case 4: StripAutoLamp[z] = on; break;
            case 5: StripVselect[z] = on; break;
            case 7: StripRecReady[z] = on; break;
            case 6:
                // A lamp going dark is ignored, so the old insert's lamp going out can't undo the
                // choice of a new one.
                if (lit) {
                    SelectedInsert = z;
                    InsertSelectRequest = 1;
                }
                break;
            default: break;
        }
        return kSurface;
    }
    switch (z) {
        case 0x0B:
            if (!lit) return kNothing;
            if (p >= 3 && p <= 7) {
                // The ports run against the sends: port 7 is send 0 and port 3 is send 4.
                // ImageMode 1 makes DecodeSysEx file the four-character strip texts that follow as
                // alternate texts.
                SelectedSend = 7 - p;
                ImageMode = 1;
                SelectionChanged = 1;
            }
            return kSurface;
        case 0x0C:
            // The whole byte is compared, so port 4 with another bit set, such as 0x24, changes
            // nothing.
            if (d2 == 0x04 || d2 == 0x44) {
                SendMuteLamp = lit ? 1 : 0;
                SendMuteLampChanged = 1;
            }
            return kSurface;
        case 0x0D:
        case 0x0F:
        case 0x10:
            DecodeStatusLamps(z, d2);
            return kLampsOrTimecode;
        case 0x0E:
            if (p >= 1 && p <= 5) SetBit(TransportLamps, p - 1, lit);
            return kLampsOrTimecode;
        case 0x1C:
            if (p == 7) DawStatusByte[1] = on;
            if (p == 6) DawStatusByte[0] = on;
            // CopyAndClear reads this as a call for every name and text, whichever port of the
            // zone it was.
            InsertSelectRequest = 1;
            return kSurface;
        default:
            return kNothing;
    }
}

void CHuiStateSnapshot::DecodeStatusLamps(int zone, std::uint8_t d2) {
    const int p = d2 & 0x0F;
    const bool on = (d2 & kLampBit) != 0;
    if (zone == 0x0D) {
        // ScrubShuttleLamps gathers ports of two zones, so a message may set or clear its own bit
        // alone and must leave the others.
        if (p == 5) SetBit(ScrubShuttleLamps, 0, on);
        if (p == 6) SetBit(ScrubShuttleLamps, 1, on);
    } else if (zone == 0x0F) {
        if (p == 2) SetBit(StatusLamps, 5, on);
        if (p == 3) SetBit(ScrubShuttleLamps, 2, on);
    } else if (zone == 0x10) {
        if (p <= 4) SetBit(StatusLamps, p, on);
    }
}

int CHuiStateSnapshot::DecodeSysEx(std::span<const std::uint8_t> m) {
    // Every message the DAW sends a HUI surface carries the HUI header; another dialect's text
    // on the same group is no strip name.
    if (!HasHuiHeader(m) || m.size() < 8) return kNothing;
    // At least eight bytes are certain here; whatever reads further checks the length itself.
    const std::uint8_t type = m[6];
    const std::uint8_t target = m[7];
    int kind = kNothing;
    if (type == kFourCharacterText) {
        if (m.size() < kFourCharacterLength) return kNothing;
        const std::string text = Characters(m.subspan(8, 4));
        if (target < kStrips) {
            if (ImageMode == 1) {
                AlternateTexts[target] = text;
                AlternateTextChanged[target] = 1;
            } else {
                StripNames[target] = text;
                StripNameDirty[target] = 1;
            }
            return kSurface;
        }
        if (target == kAssignmentDisplay) {
            std::string upper = text;
            for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const int before = SelectedSend;
            // PANR is tested before the prefix PAN, which it also has. The values 5 and 6 lie
            // beyond the sends 0 to 4 and mean that the DAW shows pan.
            if (upper == "PANR") {
                SelectedSend = 6;
            } else if (upper.starts_with("PAN")) {
                SelectedSend = 5;
            }
            if (SelectedSend != before) {
                SelectionChanged = 1;
                kind = kSurface;
            }
        }
        return kind;
    }
    if (type == kTimecode) return DecodeTimecode(m);
    if (type == kLargeDisplay) {
        if (target >= kStrips) return kNothing;
        // The characters between the zone byte and the closing F7.
        std::string text = m.size() > 9 ? Characters(m.subspan(8, m.size() - 9)) : std::string();
        // Leading white space is removed; a text of nothing else becomes empty.
        const auto first = text.find_first_not_of(" \t\r\n\v\f");
        text.erase(0, first == std::string::npos ? text.size() : first);
        if (ImageMode == 3) AlternateTexts[target] = text;
        AlternateTextChanged[target] = 1;
        return kSurface;
    }
    return kNothing;
}

int CHuiStateSnapshot::DecodeTimecode(std::span<const std::uint8_t> m) {
    std::size_t at = 7;
    int stored = 0;
    bool ended = false;
    while (at < m.size()) {
        // The end is tested before the digit limit, so thirteen digits followed by F7 are accepted
        // and a fourteenth digit makes the message count as unended.
        if (m[at] == kSysExEnd) {
            ended = true;
            break;
        }
        if (stored == kTimecodeDigits) break;
        // The first byte is digit 0, the last character of the text. A shorter message replaces
        // the first digits and leaves the higher ones as they were.
        TimecodeDigits[stored++] = m[at++];
    }
    if (!ended) return kNothing;
    std::string text;
    for (int digit = 8; digit >= 0; --digit) {
        const std::uint8_t d = TimecodeDigits[digit];
        if (d == kBlankDigit) {
            text += ' ';
        } else {
            text += std::to_string(d & 0x0F);
            if (d & 0xF0) text += '.';
        }
        // Leading zero groups go as the text grows: 0x0F, 0x10, 0x10, 0x05 from digit 8 down give
        // " 0.", which is erased, then "0.", erased too, then "5".
        for (;;) {
            if (text.starts_with(" 0.")) {
                text.erase(0, 3);
            } else if (text.starts_with("0.")) {
                text.erase(0, 2);
            } else {
                break;
            }
        }
    }
    // A repeated timecode that gives the same text raises no flag and no report.
    if (text == TimecodeText) return kNothing;
    TimecodeText = std::move(text);
    TimecodeChanged = 1;
    return kLampsOrTimecode;
}

}  // namespace korvane
