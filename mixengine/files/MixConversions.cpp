/*
 * Turns tables of older passes into the engine's arrays, one record for each of 500 paths. The
 * converters first turn away newer data versions and console types with other record widths; all
 * but the route converter then go through TypedRead, which pulls a section from the container and
 * spreads its records over the destination. The pass must stay open and outlive this object, which
 * holds only a reference.
 */
#include "mixengine/files/MixConversions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/base/DebugPrint.h"
#include "common/registry/ConsoleConfig.h"
#include "mixengine/files/AutomationFile.h"

namespace korvane {

CMixConversions::CMixConversions(CAutomationFile& pass, int consoleType)
    : m_Pass(pass), m_nConsoleType(consoleType >= 0 ? consoleType : GetConsoleConfiguration().BravikConsoleType) {}

bool CMixConversions::ConsoleFits(int consoleType) {
    return consoleType == 1 || consoleType == 6 || consoleType == 8;
}

bool CMixConversions::Refuse(const char* what) const {
    DebugPrint("MIXENG: older pass refused: %s (console type %d)\n", what, m_nConsoleType);
    return false;
}

// Reads into a scratch buffer first, so a short section leaves destination untouched. The byte
// count decides, not ReadSection's result: a packed section longer than the buffer returns false
// there though every record arrived.
bool CMixConversions::TypedRead(std::int32_t type, std::size_t recordSize, void* destination, std::size_t size,
                                std::size_t stride) {
    std::vector<std::uint8_t> records(kPaths * recordSize);
    std::size_t got = 0;
    m_Pass.ReadSection(type, records.data(), records.size(), &got);
    if (got != records.size()) return false;
    auto* out = static_cast<std::uint8_t*>(destination);
    // Stops at the last whole record that fits in size; entries behind it keep their earlier
    // contents.
    for (std::size_t i = 0; i < kPaths && i * stride + recordSize <= size; ++i)
        std::memcpy(out + i * stride, records.data() + i * recordSize, recordSize);
    return true;
}

bool CMixConversions::ConvertControlTable(std::int32_t version, void* destination, std::size_t size,
                                          std::int32_t type, std::uint32_t fill) {
    auto* words = static_cast<std::uint32_t*>(destination);
    // Filling comes before the checks, so the caller has a defined table even when false is
    // returned.
    std::fill_n(words, size / 4, fill);
    if (version >= kFirstNewVersion) return false;
    // 31 or 36 process words a path do not fit a 5-process table.
    if (!Fits()) return Refuse("its process tables hold 31 or 36 processes a path");
    // Records are 5 * 4 = 20 bytes, so the section must supply 10,000 bytes; stride equals the
    // record size and leaves no gaps.
    return TypedRead(type, kEngineProcesses * 4, destination, size, kEngineProcesses * 4);
}

bool CMixConversions::ConvertRouteTable(std::int32_t version, void* destination, std::size_t size,
                                        std::int32_t, std::uint32_t fill) {
    auto* words = static_cast<std::uint32_t*>(destination);
    std::fill_n(words, size / 4, fill);
    if (version >= kFirstNewVersion) return false;
    if (!Fits()) return Refuse("its route tables hold 48 routes a path");
    // These consoles never stored routes in older passes: the table keeps its fill.
    return true;
}

bool CMixConversions::ConvertIssControls(std::int32_t version, void* destination, std::size_t size) {
    if (version >= kFirstNewVersion) return false;
    if (!Fits()) return Refuse("its ISS tables hold 31 or 36 processes a path");
    // 5 * 9 two-byte values make 90 bytes a path, 45,000 in all.
    const std::size_t pathBytes = kEngineProcesses * kIssControls * 2;
    return TypedRead(17, pathBytes, destination, size, pathBytes);
}

bool CMixConversions::ConvertIssRoutes(std::int32_t version, void* destination, std::size_t size) {
    if (version >= kFirstNewVersion) return false;
    if (!Fits()) return Refuse("its ISS route tables hold 48 routes a path");
    const std::size_t pathBytes = kEngineRoutes * kIssRouteValues * 2;
    return TypedRead(18, pathBytes, destination, size, pathBytes);
}

}  // namespace korvane
