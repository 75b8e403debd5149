#pragma once
// What a file list keeps beside each entry's text: the width the entry was last drawn with (the
// hit area of clicks and bands), whether it was cut (drawn pale until the list is refilled) and
// whether it is a folder.

#include <cstdint>

namespace korvane {

struct ListItemData {
    std::int32_t textWidth = 0;  // drawn width of the text + 4 pixels
    std::int32_t cutMark = 0;
    std::int32_t folderFlag = 0;
};

}  // namespace korvane
