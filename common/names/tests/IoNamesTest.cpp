/*
 * Checks that a shared link's event name is the link text followed directly by the suffix of its
 * slot. Slots 0 to 3 have a suffix, slot 4 gives no name, and an empty link leaves the bare
 * suffix.
 */
#include "common/names/IoNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

using korvane::SharedLinkEventName;

namespace {

TEST(IoNames, SharedLinkEventNamesAppendTheSlotSuffix) {
    const struct {
        std::string_view link;
        std::size_t slot;
        std::optional<std::string> name;
    } cases[] = {
        {"MixLink", 0, "MixLinkEventRead"},
        {"MixLink", 1, "MixLinkEventAbort"},
        {"MixLink", 2, "MixLinkEventSend"},
        {"MixLink", 3, "MixLinkEventAck"},
        {"MixLink", 4, std::nullopt},
        {"", 1, "EventAbort"},
        {"Link 2", 3, "Link 2EventAck"},
    };
    for (const auto& c : cases) EXPECT_EQ(SharedLinkEventName(c.link, c.slot), c.name) << c.link << ' ' << c.slot;
}

}  // namespace
