#pragma once
// What tells LogicLink's Mackie Control surface from NuendoLink's. One port implementation serves
// both programs; everything in which the two differ is a row of this table (key layouts, the
// connection query's serial, the timecode channel and display positions, lamp notes), and the
// few rules that differ in shape, not in value, branch on kind.

#include <array>
#include <cstdint>
#include <string_view>

namespace korvane {

struct CMcuVariant {
    enum class Kind { Logic, Nuendo };
    // A DAW note that sets or clears one bit of a lamp byte.
    struct LampBit {
        std::uint8_t note;
        std::uint8_t bit;
    };

    Kind kind;
    std::string_view programName;
    // Pressed and released in this order when the port starts.
    std::array<std::uint8_t, 10> startNotes;
    // The 7-byte serial of the host connection query without its last byte ('1' + port index).
    std::array<std::uint8_t, 6> serialPrefix;
    // The DAW's connection reply: LogicLink takes only the reply that names one of its serials
    // (and swallows it); NuendoLink takes any Mackie Control SysEx of the DAW (and queues it).
    bool replyNamesSerial;
    // Control-change status of the timecode digits (channel 1 or channel 16).
    std::uint8_t timecodeStatus;
    // SMPTE mode: display position of controllers 0x40-0x49; -1 ignores the controller.
    std::array<int, 10> smptePositions;
    // The display after the SMPTE lamp (positions 3-13) and after the beats lamp (4-13).
    std::string_view smpteStartText;
    std::string_view beatsStartText;
    // "PN" -> "Pn"/"Pn.", "SE." ... on the assignment display.
    bool rewritesAssignText;
    // Strip 0's automation lamps, 0 ending the list.
    std::array<LampBit, 4> automationLamps;
    std::array<LampBit, 4> utilityLamps;
    bool reportsStripNames;
    // Console cursor codes 4-7 give these ArrowKey values; ArrowKey 0-3 press these notes.
    std::array<std::uint8_t, 4> arrowForCode;
    std::array<std::uint8_t, 4> arrowNotes;
    // ReportAssignMode's mode number for ImageMode -1.
    std::uint8_t noImageModeNumber;

    static const CMcuVariant& Logic();
    static const CMcuVariant& Nuendo();
    bool IsNuendo() const { return kind == Kind::Nuendo; }
};

}  // namespace korvane
