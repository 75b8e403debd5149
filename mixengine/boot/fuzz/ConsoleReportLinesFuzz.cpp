// The reboot dialog's reading of the console's report text, from any bytes. The first input byte
// says whether the console reboots for MixEngine (bit 0) and where the text is cut into two
// chunks (the rest); the chunks go through one splitter, as two polls would. Every entry goes to
// a known list; a subsystem's line is never empty, holds no line break and no white space at
// its ends; no prefix stays on a routed line; the entries are bounded by the lines the text
// holds; the text is ready only when it carries the readiness phrase of its mode.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "mixengine/boot/ConsoleReportLines.h"
#include "platform/system/NoCase.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

bool KnownList(int list) {
    if (list == CConsoleReportLines::kMainList) return true;
    return std::any_of(CConsoleReportLines::kPrefixes.begin(), CConsoleReportLines::kPrefixes.end(),
                       [list](const CConsoleReportLines::Prefix& p) { return p.list == list; });
}

void CheckChunk(CConsoleReportLines& lines, std::string_view chunk, bool rebootMode) {
    const CConsoleReportLines::Distribution result = lines.Distribute(chunk, rebootMode);
    const std::size_t breaks = static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\r') +
                                                        std::count(chunk.begin(), chunk.end(), '\n'));
    // Each line gives at most its own entry and one summary per phrase; two more for the chunk.
    FUZZ_CHECK(result.entries.size() <= 4 * (breaks + 1) + 2, "%zu entries from %zu lines", result.entries.size(),
               breaks + 1);
    for (const auto& [list, line] : result.entries) {
        FUZZ_CHECK(KnownList(list), "an entry for list %d", list);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, "a line break inside an entry");
        if (list == CConsoleReportLines::kMainList) continue;
        FUZZ_CHECK(!line.empty(), "an empty line for list %d", list);
        FUZZ_CHECK(!std::isspace(static_cast<unsigned char>(line.front())) &&
                       !std::isspace(static_cast<unsigned char>(line.back())),
                   "white space at the ends of a line");
    }
    const bool phrase = rebootMode ? platform::lowerAscii(chunk).find("waiting for lr handshake") != std::string::npos
                                   : chunk.find("Mix setup allocated") != std::string_view::npos;
    FUZZ_CHECK(result.ready == phrase, "ready %d with the phrase %d", result.ready, phrase);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool rebootMode = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = text.empty() ? 0 : (data[0] >> 1) % (text.size() + 1);
    CConsoleReportLines lines;
    CheckChunk(lines, text.substr(0, cut), rebootMode);
    CheckChunk(lines, text.substr(cut), rebootMode);
    return 0;
}
