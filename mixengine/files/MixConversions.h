#pragma once
// Reads the per-path tables of older passes (data version 27 and below) from an open container
// and lays them out as the engine keeps them: 5 process words and 1 route word a path, 5 x 9
// ISS values and 4 ISS route values a path. The old record widths follow the console type:
// types 1, 6 and 8 wrote 5 processes and 1 route a path, the others 36 processes (31 up to data
// version 25) and 48 routes, which this engine's tables cannot hold: such a pass is refused
// with a trace rather than cut into 5-process tables.

#include <cstddef>
#include <cstdint>

namespace korvane {

class CAutomationFile;

class CMixConversions {
public:
    static constexpr int kPaths = 500;
    static constexpr int kEngineProcesses = 5, kEngineRoutes = 1, kIssControls = 9, kIssRouteValues = 4;
    static constexpr std::int32_t kFirstNewVersion = 35;

    // Binds to an open pass (not owned). consoleType < 0: the process's console configuration.
    explicit CMixConversions(CAutomationFile& pass, int consoleType = -1);
    virtual ~CMixConversions() = default;

    // Whether passes of this console type are laid out as the engine keeps them.
    static bool ConsoleFits(int consoleType);
    bool Fits() const { return ConsoleFits(m_nConsoleType); }

    // Each: false for a missing or short section, a data version of 35 or more, or a layout the
    // engine cannot hold. The tables are filled with fill first; the ISS tables keep what they
    // held when the read fails.
    bool ConvertControlTable(std::int32_t version, void* destination, std::size_t size, std::int32_t type,
                             std::uint32_t fill);
    bool ConvertRouteTable(std::int32_t version, void* destination, std::size_t size, std::int32_t type,
                           std::uint32_t fill);
    bool ConvertIssControls(std::int32_t version, void* destination, std::size_t size);
    bool ConvertIssRoutes(std::int32_t version, void* destination, std::size_t size);

private:
    bool Refuse(const char* what) const;
    // Reads section type as kPaths records of recordSize bytes and copies record i to
    // destination + i * stride (within size).
    bool TypedRead(std::int32_t type, std::size_t recordSize, void* destination, std::size_t size, std::size_t stride);

    CAutomationFile& m_Pass;
    int m_nConsoleType;
};

}  // namespace korvane
