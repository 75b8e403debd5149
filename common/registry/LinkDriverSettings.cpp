/*
 * Moves the driver's board count and per-board numbers between a record and the local machine's
 * hive. Both directions build the value names from the record's two patterns, so these must be set
 * before either call. Neither call reports registry failures; a missing value reads as its
 * default.
 */
#include "common/registry/LinkDriverSettings.h"

#include <algorithm>

#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

std::string LinkDriverSettings::ValueName(std::string_view pattern, std::size_t board) {
    std::string name(pattern);
    // "Port%d" with board 3 gives "Port3". A pattern without the marker comes back unchanged, so
    // the boards would then share one value.
    const std::size_t at = name.find("%d");
    if (at != std::string::npos) name.replace(at, 2, std::to_string(board));
    return name;
}

LinkDriverSettings& ReadLinkDriverSettings(LinkDriverSettings& s) {
    const CLocalMachineRegistryObject reg;
    reg.ReadDword(LinkDriverSettings::Key, "NumberBoards", s.NumberBoards, 1);
    // The count comes from outside: it sizes nothing beyond the boards the settings can hold.
    s.Boards.resize(std::min<std::size_t>(s.NumberBoards, LinkDriverSettings::MaxBoards));
    // NumberBoards keeps the stored count even above the limit: 25 stays 25 while Boards has ten
    // entries, so loops go by the size of Boards.
    for (std::size_t board = 0; board < s.Boards.size(); ++board) {
        reg.ReadDword(LinkDriverSettings::Key, LinkDriverSettings::ValueName(s.FirstValuePattern, board),
                      s.Boards[board].First, LinkDriverSettings::FirstDefault);
        reg.ReadDword(LinkDriverSettings::Key, LinkDriverSettings::ValueName(s.SecondValuePattern, board),
                      s.Boards[board].Second, LinkDriverSettings::SecondDefault);
    }
    return s;
}

void WriteLinkDriverSettings(const LinkDriverSettings& s) {
    const CLocalMachineRegistryObject reg;
    reg.WriteDword(LinkDriverSettings::Key, "NumberBoards", s.NumberBoards);
    reg.WriteDword(LinkDriverSettings::Key, "ErrorControl", 1);
    reg.WriteDword(LinkDriverSettings::Key, "Start", 1);
    reg.WriteDword(LinkDriverSettings::Key, "Type", 1);
    // With three boards, entries 0 to 2 come from the record and 3 to 9 become 0xFFFFFFFF, which
    // clears numbers left by a larger count.
    for (std::size_t board = 0; board < LinkDriverSettings::MaxBoards; ++board) {
        const LinkDriverBoard entry =
            board < s.NumberBoards && board < s.Boards.size() ? s.Boards[board] : LinkDriverBoard{};
        reg.WriteDword(LinkDriverSettings::Key, LinkDriverSettings::ValueName(s.FirstValuePattern, board),
                       entry.First);
        reg.WriteDword(LinkDriverSettings::Key, LinkDriverSettings::ValueName(s.SecondValuePattern, board),
                       entry.Second);
    }
}

}  // namespace korvane
