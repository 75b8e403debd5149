// The diagnostics report against a stored desk setup read from any bytes (the desk-setup file is
// whatever the disk holds): the report always has its key and master section, never more than ten
// blocks, and, comparing, a Changed column.

#include <algorithm>
#include <cstdint>
#include <span>

#include "common/panels/ConsolePanelMap.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "deskscreen/pages/settings/DiagnosticPanelReport.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    DeskSetupRecord stored;
    stored.Init();
    stored.OverlayBytes(std::span<const std::uint8_t>(data, size));
    // Raw counts as a record in memory could hold them, past what the file reader allows.
    if (size >= 8) {
        stored.nPanelCount = static_cast<std::int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24));
        stored.nChannelCount = static_cast<std::int32_t>(data[4] | (data[5] << 8) | (data[6] << 16) | (data[7] << 24));
    }
    const CConsolePanelMap live;
    CDiagnosticPanelReport report;
    report.Build(live, &stored);
    const auto& lines = report.Lines();
    const auto blocks = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Channels\t|"); });
    FUZZ_CHECK(blocks <= CDiagnosticPanelReport::kBlocks, "at most ten blocks");
    FUZZ_CHECK(lines.size() == 30U + 18U * static_cast<std::size_t>(blocks) + (lines[0].starts_with("Number") ? 1U : 0U),
               "the report's shape is fixed");
    FUZZ_CHECK(std::find(lines.begin(), lines.end(), "Master Section\t|\t\t\t| Changed\t|") != lines.end(),
               "comparing shows the Changed column");
    FUZZ_CHECK(report.UnmappedCards() == 0, "the stored setup places no converter card");
    return 0;
}
