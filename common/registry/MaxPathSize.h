#pragma once
// The size of the console the automation engine serves: how many paths a mix holds, how many
// engines and DSP cards the rack carries and how many parameters a route or control stream has
// per channel, derived from the console type, a path mode and the card counts in the settings.
// The path mode also gives each stored file its format version.

#include <array>
#include <cstdint>

namespace korvane {

class CMaxPathSize {
public:
    static constexpr std::size_t MaxEngines = 4;
    static constexpr std::size_t ZpkSlots = 16;
    using EngineCounts = std::array<int, MaxEngines>;
    using ZpkTable = std::array<int, MaxEngines * ZpkSlots>;  // engine * ZpkSlots + slot

    CMaxPathSize();
    virtual ~CMaxPathSize();

    // Takes the path mode from the console type, or from the "Max Paths Mode" setting for
    // types that do not fix it; a setting outside 0..2 counts as 0.
    void Init();

    int GetPathMode() const { return m_pathMode; }
    // The format version of files written in the current path mode.
    int GetFileVersion() const;
    // The path mode a file of the given format version was written in.
    int ModeForVersion(int fileVersion) const;

    int GetCardType() const;
    int GetWpkCount() const;
    int GetEngineCount() const;
    std::uint16_t GetMaxPaths() const;
    int GetEngineCapacity() const;

    static int GetRouteParamCount();
    static int GetCtrlParamCount();

    // Reads the ZPK slot counts of all engines into out and the per-engine sums into this
    // object; returns the total.
    int ReadZpkTable(ZpkTable& out);
    void WriteZpkTable(const ZpkTable& table) const;
    void WriteWpkCount(int count) const;
    void ReadVmCounts();
    void ReadZpkCounts();
    void WriteVmCounts(const EngineCounts& counts);
    void WriteZpkCounts(const EngineCounts& counts);
    // Stores 1 for the console types that fix their path mode, else this object's mode.
    void WriteMaxPathsMode() const;

    const EngineCounts& ZpkSums() const { return m_zpkSums; }
    const EngineCounts& VmCounts() const { return m_vmCounts; }
    const EngineCounts& ZpkCounts() const { return m_zpkCounts; }
    bool TableRead() const { return m_tableRead; }

private:
    int EnginesOfMode() const;

    int m_pathMode = 0;
    EngineCounts m_zpkSums{};
    EngineCounts m_vmCounts{};
    EngineCounts m_zpkCounts{};
    bool m_tableRead = false;
};

}  // namespace korvane
