/*
 * Builds an event's name from link name and slot suffix: "FS_LINK" with slot 2 gives
 * "FS_LINKEventSend".
 */
#include "common/names/IoNames.h"

namespace korvane {

std::optional<std::string> SharedLinkEventName(std::string_view linkName, std::size_t slot) {
    const std::optional<std::string_view> suffix = SharedLinkEventNames.find(slot);
    if (!suffix) return std::nullopt;
    std::string name(linkName);
    name += *suffix;
    return name;
}

}  // namespace korvane
