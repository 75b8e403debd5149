// Desk description files, as the console simulator reads them: any text gives a desk or a
// DeskFileError naming a line of the text, and a desk read has every panel on a link 0-14 inside
// the grid of panel IDs and types, once per link.

#include <set>
#include <string_view>

#include "common/names/PanelNames.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/console/DeskDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    try {
        const testkit::DeskDescription desk = testkit::DeskDescription::parse(text, "fuzz");
        std::size_t panels = 0;
        for (int n = 0; n < testkit::LinkPorts::kLinkCount; ++n) {
            std::set<std::pair<int, int>> seen;
            for (const testkit::DeskPanel& panel : desk.link(n).panels) {
                const int id = panel.address.id;
                const int type = panel.address.type;
                FUZZ_CHECK(id < static_cast<int>(ChannelRangeNames.size()) &&
                               type < static_cast<int>(PanelTypeNames.size()),
                           "link %d: a panel outside the grid (%d, %d)", n, id, type);
                FUZZ_CHECK(seen.insert({id, type}).second, "link %d: panel (%d, %d) twice", n, id, type);
                FUZZ_CHECK(panel.line >= 1 && panel.line <= lines, "a panel declared on line %d of %d", panel.line,
                           lines);
                if (panel.converter) {
                    FUZZ_CHECK(n == testkit::ConverterCard::kLink && type == testkit::ConverterCard::kPanelType && id <= 4 &&
                                   panel.converter->rateIndex >= 0 && panel.converter->rateIndex <= 5 &&
                                   panel.converter->madiReceive <= 3,
                               "a converter card (%d, %d) on link %d out of its ranges", id, type, n);
                }
                ++panels;
            }
        }
        FUZZ_CHECK(panels == desk.panelCount(), "%zu panels listed, %zu counted", panels, desk.panelCount());
    } catch (const testkit::DeskFileError& error) {
        FUZZ_CHECK(error.line() >= 1 && error.line() <= lines, "an error on line %d of %d: %s", error.line(), lines,
                   error.what());
    }
    return 0;
}
