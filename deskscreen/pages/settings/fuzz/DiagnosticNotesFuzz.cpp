// The release notes as the diagnostics dialog lists them, from any bytes: never more lines than
// the bound, each line within its length, UTF-8, and free of control characters but the tab.

#include <cstdint>
#include <string_view>

#include "deskscreen/pages/settings/LSDiagnosticDlg.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::CLSDiagnosticDlg;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto lines = CLSDiagnosticDlg::SplitNotes(bytes);
    FUZZ_CHECK(lines.size() <= CLSDiagnosticDlg::kNotesMaxLines, "the line count is bounded");
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.size() <= CLSDiagnosticDlg::kNotesMaxLineLength, "each line is bounded");
        FUZZ_CHECK(IsUtf8(line), "each line is UTF-8");
        for (const char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 || c == '\t', "no control bytes");
    }
    return 0;
}
