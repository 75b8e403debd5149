#pragma once
// The console link driver's service settings: how many link boards there are and two numbers
// per board, under value names the record's owner gives as patterns in which "%d" stands for
// the board index.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct LinkDriverBoard {
    std::uint32_t First = 0xFFFFFFFF;
    std::uint32_t Second = 0xFFFFFFFF;

    bool operator==(const LinkDriverBoard&) const = default;
};

struct LinkDriverSettings {
    static constexpr std::string_view Key = "SYSTEM\\CurrentControlSet\\Services\\ZetLinkDrv";
    // The driver's settings hold room for this many boards.
    static constexpr std::size_t MaxBoards = 10;
    static constexpr std::uint32_t FirstDefault = 7;
    static constexpr std::uint32_t SecondDefault = 512;

    std::uint32_t NumberBoards = 0;
    std::vector<LinkDriverBoard> Boards;
    std::string FirstValuePattern;
    std::string SecondValuePattern;

    // A pattern with its first "%d" replaced by the board index.
    static std::string ValueName(std::string_view pattern, std::size_t board);
};

// Reads the board count (default 1) and, for each board up to MaxBoards, its two numbers
// (defaults FirstDefault and SecondDefault). The array keeps its entries and grows with new
// ones of -1, -1.
LinkDriverSettings& ReadLinkDriverSettings(LinkDriverSettings& settings);
// Writes the count, the service's fixed settings and all MaxBoards entries, -1, -1 past the
// count.
void WriteLinkDriverSettings(const LinkDriverSettings& settings);

}  // namespace korvane
