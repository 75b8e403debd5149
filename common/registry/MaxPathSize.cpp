/*
 * Works out how many paths, engines and parameters the console supports from its type, a stored
 * mode and the card settings. Init settles the mode at construction, and later queries use that
 * mode but ask for the console type and card settings again. Card type, WPK count and the ZPK
 * table live in the current user's hive; the stored mode, the configuration string and the
 * per-engine counts live in the local machine's.
 */
#include "common/registry/MaxPathSize.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"

namespace korvane {

namespace {

constexpr std::string_view kMaxPathsModeValue = "Max Paths Mode";
constexpr std::string_view kCardTypeKey = "Software\\ZetSettings\\ZULSERVER\\CardType";
constexpr std::string_view kMezzanineKey = "SOFTWARE\\ZETVELK\\Hardware\\Mezzanine";
constexpr std::string_view kConfigurationValue = "value";

constexpr int kModeCount = 3;
// Both tables are indexed by m_pathMode, which Init keeps within 0 to 2. A new mode needs an entry
// in each and a larger kModeCount.
constexpr std::array<int, kModeCount> kEnginesByMode{1, 1, 4};
constexpr std::array<int, kModeCount> kFileVersionByMode{18, 28, 35};

// Console types 1, 6 and 8 share one set of figures, 2, 3, 5 and 7 another.
bool IsCompactType(int type) { return type == 1 || type == 6 || type == 8; }
bool IsLargeType(int type) { return type == 2 || type == 3 || type == 5 || type == 7; }

int ConsoleType() {
    CConsoleConfig config(false);
    return GetConsoleConfiguration().BravikConsoleType;
}

// A T configuration's string holds the letter T at index 20.
bool IsTConfiguration() {
    std::string configuration;
    CLocalMachineRegistryObject().ReadString(ServerConfigurationKey, kConfigurationValue, configuration, "");
    // The size test comes first, so a short or missing string counts as not T instead of being
    // indexed past its end.
    return configuration.size() >= 21 && configuration[20] == 'T';
}

std::string EngineValueName(std::string_view base, std::size_t engine) {
    return std::string(base) + " Engine " + std::to_string(engine);
}

// Engine 0 has no prefix: its slot 3 is "ZPK 3", while engine 1 has "Engine 1 ZPK 3". The
// per-engine counts differ, as they do name engine 0. Changing either format would lose touch with
// values already stored.
std::string ZpkTableValueName(std::size_t engine, std::size_t slot) {
    if (engine == 0) return "ZPK " + std::to_string(slot);
    return "Engine " + std::to_string(engine) + " ZPK " + std::to_string(slot);
}

void ReadEngineCounts(std::string_view base, CMaxPathSize::EngineCounts& counts) {
    counts.fill(0);
    const CLocalMachineRegistryObject reg;
    for (std::size_t engine = 0; engine < counts.size(); ++engine) {
        reg.ReadInt(kCardTypeKey, EngineValueName(base, engine), counts[engine], 0);
    }
}

void WriteEngineCounts(std::string_view base, const CMaxPathSize::EngineCounts& counts) {
    const CLocalMachineRegistryObject reg;
    for (std::size_t engine = 0; engine < counts.size(); ++engine) {
        reg.WriteInt(kCardTypeKey, EngineValueName(base, engine), counts[engine]);
    }
}

}  // namespace

CMaxPathSize::CMaxPathSize() { Init(); }

CMaxPathSize::~CMaxPathSize() = default;

void CMaxPathSize::Init() {
    // For compact and large consoles the type alone decides; the stored mode is read only for the
    // rest, such as types 0 and 4.
    const int type = ConsoleType();
    if (IsCompactType(type)) {
        m_pathMode = 1;
    } else if (IsLargeType(type)) {
        m_pathMode = 2;
    } else {
        int mode = 0;
        CLocalMachineRegistryObject().ReadInt(ConsoleConfigKey, kMaxPathsModeValue, mode, 0);
        // The mode indexes tables of three entries; any other setting is the smallest console.
        m_pathMode = mode >= 0 && mode < kModeCount ? mode : 0;
    }
}

int CMaxPathSize::EnginesOfMode() const { return kEnginesByMode[static_cast<std::size_t>(m_pathMode)]; }

int CMaxPathSize::GetFileVersion() const { return kFileVersionByMode[static_cast<std::size_t>(m_pathMode)]; }

// Version 18 gives mode 0 and 28 gives mode 1, in line with the version table. From 35 on the
// answer is this object's own mode, which need not be 2.
int CMaxPathSize::ModeForVersion(int fileVersion) const {
    if (fileVersion < 19) return 0;
    if (fileVersion < 35) return 1;
    return m_pathMode;
}

int CMaxPathSize::GetCardType() const {
    int type = 2;
    CCurrentUserRegistryObject().ReadInt(kCardTypeKey, "Type", type, 2);
    return type;
}

int CMaxPathSize::GetWpkCount() const {
    // Zero tells the callers that no WPK count applies. Modes 0 and 1 have one engine and return
    // before the configuration string is read. A stored count is returned as it is, so callers
    // must cope with zero or negative numbers.
    if (EnginesOfMode() <= 1 || !IsTConfiguration()) return 0;
    int count = 1;
    CCurrentUserRegistryObject().ReadInt(kCardTypeKey, "WPK", count, 1);
    return count;
}

int CMaxPathSize::GetEngineCount() const {
    if (EnginesOfMode() == 1) return 1;
    return IsTConfiguration() ? GetWpkCount() : 1;
}

std::uint16_t CMaxPathSize::GetMaxPaths() const {
    const int type = ConsoleType();
    if (type == 0) return 128;
    // Compact and unlisted types get 96 whatever the mode. Of the types that go on to the switch,
    // only type 4 has its mode from the registry.
    if (!IsLargeType(type) && type != 4) return 96;
    switch (m_pathMode) {
        case 1: return GetCardType() == 1 ? 192 : 448;
        case 2:
            if (GetWpkCount() != 0) return 1800;
            return GetCardType() == 1 ? 192 : 448;
        default: return 192;
    }
}

// A WPK count of 4 in mode 2 gives 4 * 500 = 2000. With a count of 0 the card type decides as in
// mode 1.
int CMaxPathSize::GetEngineCapacity() const {
    const auto singleEngine = [this] { return GetCardType() == 1 ? 256 : 500; };
    switch (m_pathMode) {
        case 1: return singleEngine();
        case 2: {
            if (GetWpkCount() == 0) return singleEngine();
            // The engine count is a setting: kept within range rather than overflowing.
            const std::int64_t capacity = std::int64_t{GetEngineCount()} * 500;
            return static_cast<int>(std::clamp<std::int64_t>(capacity, std::numeric_limits<int>::min(),
                                                             std::numeric_limits<int>::max()));
        }
        default: return 256;
    }
}

int CMaxPathSize::GetRouteParamCount() { return IsCompactType(ConsoleType()) ? 1 : 48; }

int CMaxPathSize::GetCtrlParamCount() { return IsCompactType(ConsoleType()) ? 5 : 36; }

// Also refreshes the per-engine sums. The total adds the sums before they are clamped, so with
// extreme entries it can differ from the sum of m_zpkSums.
int CMaxPathSize::ReadZpkTable(ZpkTable& out) {
    m_tableRead = true;
    out.fill(0);
    const CCurrentUserRegistryObject reg;
    // Summed wide and clamped: the counts come from the settings and may be anything.
    const auto clamped = [](std::int64_t n) {
        return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    };
    std::int64_t total = 0;
    for (std::size_t engine = 0; engine < MaxEngines; ++engine) {
        std::int64_t sum = 0;
        for (std::size_t slot = 0; slot < ZpkSlots; ++slot) {
            // The table is flat, one engine after another. WriteZpkTable uses the same index, and
            // the two must change together.
            int& entry = out[engine * ZpkSlots + slot];
            reg.ReadInt(kMezzanineKey, ZpkTableValueName(engine, slot), entry, 0);
            sum += entry;
        }
        m_zpkSums[engine] = clamped(sum);
        total += sum;
    }
    return clamped(total);
}

// Writes the caller's table only; m_zpkSums keeps its figures until ReadZpkTable runs again.
void CMaxPathSize::WriteZpkTable(const ZpkTable& table) const {
    const CCurrentUserRegistryObject reg;
    for (std::size_t engine = 0; engine < MaxEngines; ++engine) {
        for (std::size_t slot = 0; slot < ZpkSlots; ++slot) {
            reg.WriteInt(kMezzanineKey, ZpkTableValueName(engine, slot), table[engine * ZpkSlots + slot]);
        }
    }
}

void CMaxPathSize::WriteWpkCount(int count) const { CCurrentUserRegistryObject().WriteInt(kCardTypeKey, "WPK", count); }

void CMaxPathSize::ReadVmCounts() { ReadEngineCounts("VMCount", m_vmCounts); }

void CMaxPathSize::ReadZpkCounts() { ReadEngineCounts("ZPKCount", m_zpkCounts); }

void CMaxPathSize::WriteVmCounts(const EngineCounts& counts) {
    m_vmCounts = counts;
    WriteEngineCounts("VMCount", m_vmCounts);
}

void CMaxPathSize::WriteZpkCounts(const EngineCounts& counts) {
    m_zpkCounts = counts;
    WriteEngineCounts("ZPKCount", m_zpkCounts);
}

void CMaxPathSize::WriteMaxPathsMode() const {
    const int type = ConsoleType();
    // Compact and large types store 1, but Init does not read the value for them, so a large
    // console still gets mode 2. Other types store the mode Init settled on: a setting of 7 is
    // written back as 0.
    const int mode = IsCompactType(type) || IsLargeType(type) ? 1 : m_pathMode;
    CLocalMachineRegistryObject().WriteInt(ConsoleConfigKey, kMaxPathsModeValue, mode);
}

}  // namespace korvane
