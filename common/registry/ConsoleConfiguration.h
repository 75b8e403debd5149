#pragma once
// The console configuration: which console the suite drives, its fader and strip counts and its
// option flags. One copy lives in each process (see CConsoleConfig); the member initialisers are
// the values a missing setting reads as.

#include <cstdint>

namespace korvane {

struct ConsoleConfiguration {
    std::int32_t BravikConsoleType = 3;  // the console type code, see GetConsoleTypeName
    std::int32_t NumberOfFaders = 0;
    std::int32_t NumberOfChannelStrips = 0;
    std::int32_t MasterBucketPos = 0;
    std::int32_t CutABPath = 128;
    std::int32_t SideCarSize = 0;
    std::int32_t RZQ2 = 0;       // model variant of console type 3
    std::int32_t RZQTovren = 0;  // model variant of console type 3
    std::int32_t LivePXT = 0;
    std::int32_t LiveDetectTV = 1;
    std::int32_t MuteABPath = 0;
    std::int32_t NumGroupFaders = 0;
    std::int32_t GroupFadersStartAt = 0;
    std::int32_t NumOutputFaders = 0;
    std::int32_t OutputFadersStartAt = 0;
    std::int32_t ForceCopyBuffer = 0;
    std::int32_t BravikPlus = 1;
    std::int32_t VelkEQ = 0;
    std::int32_t K79 = 0;  // model variant of console type 7
    std::int32_t Stems12 = 0;
    std::int32_t HWV = 0;  // model variant of console type 7
    std::int32_t KorvaneFaderPanelBits = 0;
    std::int32_t NumberOfPartitions = 1;
    std::int32_t Objects = 0;
    // Derived, never stored: 0 only for console type 8, this system's own console.
    std::int32_t NotKorvaneConsole = 1;

    bool operator==(const ConsoleConfiguration&) const = default;
};

}  // namespace korvane
