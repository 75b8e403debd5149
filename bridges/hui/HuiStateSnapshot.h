#pragma once
// One image of a HUI surface's state. A port keeps four: what the console wants the DAW to see
// (ConsoleImage), what was last sent to the DAW (SentImage), what the DAW's messages say
// (DawImage) and what was last reported to the console (ReportedImage); each side sends only
// the differences between two of them. The decoders of the DAW's HUI messages write an image.
//
// A plain record: whoever shares an image guards it with its own lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvane {

class CHuiStateSnapshot {
public:
    static constexpr int kStrips = 8;
    static constexpr std::uint8_t kNoVpotValue = 255;
    static constexpr std::uint8_t kBlankDigit = 15;
    static constexpr int kTimecodeDigits = 13;
    static constexpr std::uint8_t kMaxMeterLevel = 10;
    // The longest system exclusive message a datagram can carry to a port.
    static constexpr std::size_t kMaxSysEx = 22;

    // What a decoded message changed: nothing, the surface's state, or lamps or timecode, which
    // are reported even while the console's DAW section is off.
    enum Change : int { kNothing = 0, kSurface = 1, kLampsOrTimecode = 2 };

    CHuiStateSnapshot();

    // Copies every member of source, but keeps this image's meter of a level above 10 and its
    // strip names and alternate texts unless they changed in source (or source's mode,
    // selection or insert selection asks for them again); the change flags and the one-shot
    // requests move: they are copied and cleared in source.
    void CopyAndClear(CHuiStateSnapshot& source);

    // The console level of the DAW's fader position of a strip 0-7.
    std::int16_t FaderLevel(int strip) const;

    // The DAW-to-surface messages. Each returns the Change it made.
    int DecodeChannelMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void DecodeStatusLamps(int zone, std::uint8_t data2);
    // A system exclusive message F0 ... F7, whole; nothing is read beyond its bytes.
    int DecodeSysEx(std::span<const std::uint8_t> message);

    std::array<int, kStrips> FaderTouch{};
    std::array<int, kStrips> FaderHigh{};
    std::array<int, kStrips> FaderLow{};
    std::array<std::uint8_t, kStrips> VselLamp{};
    // The strip lamps: record-ready, automation, solo, mute and V-select. In DawImage each is 0
    // or 0x40 (the DAW's lamp bit); in ConsoleImage solo and mute are the console's wish.
    std::array<int, kStrips> StripRecReady{};
    std::array<int, kStrips> StripAutoLamp{};
    std::array<int, kStrips> StripSolo{};
    std::array<int, kStrips> StripMute{};
    std::array<int, kStrips> StripVselect{};
    std::array<std::uint8_t, kStrips> MeterLeft{};
    std::array<std::uint8_t, kStrips> MeterRight{};
    std::array<std::uint8_t, kStrips> StripAutoMode{};
    std::uint8_t TransportLamps = 0;     // bits 0-4: zone 0x0E ports 1-5
    std::uint8_t StatusLamps = 0;        // bits 0-4: zone 0x10 ports 0-4; bit 5: zone 0x0F port 2
    std::uint8_t ScrubShuttleLamps = 0;  // bit 0: scrub, bit 1: shuttle, bit 2: zone 0x0F port 3
    int LampZone = 0;
    std::array<std::string, kStrips> StripNames;
    std::array<std::string, kStrips> AlternateTexts;
    int TransportRequest = -1;
    std::array<int, kStrips> StripNameDirty{};
    std::array<int, kStrips> AlternateTextChanged{};
    int SelectedSend = 0;
    int SelectionChanged = 0;
    int SendMuteLamp = 0;
    int SendMuteLampChanged = 0;
    int PluginCompareRequest = 0;
    int PluginBypassRequest = 0;
    int PluginWindowRequest = 0;
    int PluginInsertTapRequest = 0;
    int SendSelectRequest = 0;
    std::string TimecodeText;
    std::array<std::uint8_t, kTimecodeDigits> TimecodeDigits{};
    int TimecodeChanged = 0;
    std::array<int, 2> DawStatusByte{};
    std::array<int, kStrips> VpotDelta{};
    int ImageMode = 0;
    int PreviousImageMode = 0;
    int ModeChanged = 0;
    int BankScrollRequest = 0;
    int PluginPageRequest = 0;
    int SelectedInsert = 0;
    int InsertSelectRequest = 1;

private:
    int DecodeLampPort(std::uint8_t data2);
    int DecodeTimecode(std::span<const std::uint8_t> message);
};

}  // namespace korvane
