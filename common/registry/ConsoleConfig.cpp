/*
 * Keeps one console configuration per process, guarded by a mutex, and moves it between memory and
 * the local machine's settings through a table of names and members. Read fills the copy,
 * GetConsoleConfiguration and SetConsoleConfiguration exchange it whole, and WriteSettings stores
 * a snapshot of it. Console type names depend on that copy, so they are meaningful only after a
 * read or a set. The pre-dub zone widths are separate: they go straight to the current user's
 * settings at each call.
 */
#include "common/registry/ConsoleConfig.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

namespace {

struct Field {
    std::string_view name;
    std::int32_t ConsoleConfiguration::*member;
};

// In the order the values are read and written.
constexpr std::array<Field, 24> kFields{{
    {"BravikConsoleType", &ConsoleConfiguration::BravikConsoleType},
    {"NumberOfFaders", &ConsoleConfiguration::NumberOfFaders},
    {"NumberOfChannelStrips", &ConsoleConfiguration::NumberOfChannelStrips},
    {"MasterBucketPos", &ConsoleConfiguration::MasterBucketPos},
    {"CutABPath", &ConsoleConfiguration::CutABPath},
    {"SideCarSize", &ConsoleConfiguration::SideCarSize},
    {"RZQ2", &ConsoleConfiguration::RZQ2},
    {"LivePXT", &ConsoleConfiguration::LivePXT},
    {"LiveDetectTV", &ConsoleConfiguration::LiveDetectTV},
    {"MuteABPath", &ConsoleConfiguration::MuteABPath},
    {"NumGroupFaders", &ConsoleConfiguration::NumGroupFaders},
    {"NumOutputFaders", &ConsoleConfiguration::NumOutputFaders},
    {"GroupFadersStartAt", &ConsoleConfiguration::GroupFadersStartAt},
    {"OutputFadersStartAt", &ConsoleConfiguration::OutputFadersStartAt},
    {"Force Copy Buffer", &ConsoleConfiguration::ForceCopyBuffer},
    {"BravikPlus", &ConsoleConfiguration::BravikPlus},
    {"VelkEQ", &ConsoleConfiguration::VelkEQ},
    {"RZQTovren", &ConsoleConfiguration::RZQTovren},
    {"K79", &ConsoleConfiguration::K79},
    {"12Stems", &ConsoleConfiguration::Stems12},
    {"HWV", &ConsoleConfiguration::HWV},
    {"KorvaneFaderPanelBits", &ConsoleConfiguration::KorvaneFaderPanelBits},
    {"Number of Partitions", &ConsoleConfiguration::NumberOfPartitions},
    {"Objects", &ConsoleConfiguration::Objects},
}};

constexpr std::int32_t kKorvaneConsoleType = 8;

// The process's copy. Threads read it while a forced re-read may replace it, so it is only
// ever handed out whole.
struct Shared {
    std::mutex mutex;
    bool read = false;
    ConsoleConfiguration values;
};

// A function-local static is built on first use, and C++ makes that safe between threads, so other
// static initialisers may call this too.
Shared& State() {
    static Shared state;
    return state;
}

// Read and SetConsoleConfiguration both derive the flag through here, so it cannot disagree with
// the console type: type 8 gives 0, type 3 gives 1.
std::int32_t NotKorvane(std::int32_t consoleType) { return consoleType != kKorvaneConsoleType ? 1 : 0; }

}  // namespace

CConsoleConfig::CConsoleConfig(bool force) { Read(force); }

void CConsoleConfig::Read(bool force) {
    Shared& state = State();
    // Held over the whole read, so threads that ask at the same time wait for the first one and
    // then find the copy filled.
    std::lock_guard guard(state.mutex);
    if (state.read && !force) return;
    state.read = true;
    const CLocalMachineRegistryObject reg;
    const ConsoleConfiguration defaults;
    // Filled aside and assigned whole at the end, so the shared copy is not left half updated if a
    // read throws.
    ConsoleConfiguration values;
    for (const Field& field : kFields) {
        reg.ReadInt(KeyPath, field.name, values.*field.member, defaults.*field.member);
    }
    values.NotKorvaneConsole = NotKorvane(values.BravikConsoleType);
    state.values = values;
}

void CConsoleConfig::WriteSettings() {
    // Works on a snapshot, so the lock is not held during the store's writes.
    const ConsoleConfiguration values = GetConsoleConfiguration();
    const CLocalMachineRegistryObject reg;
    for (const Field& field : kFields) reg.WriteInt(KeyPath, field.name, values.*field.member);
}

ConsoleConfiguration GetConsoleConfiguration() {
    Shared& state = State();
    std::lock_guard guard(state.mutex);
    return state.values;
}

// This does not mark the configuration as read, so the first unforced Read must come before it; a
// first Read that comes later replaces what was set here.
void SetConsoleConfiguration(const ConsoleConfiguration& configuration) {
    Shared& state = State();
    std::lock_guard guard(state.mutex);
    state.values = configuration;
    state.values.NotKorvaneConsole = NotKorvane(configuration.BravikConsoleType);
}

std::string_view GetConsoleTypeName(int code) {
    static constexpr std::array<std::string_view, 9> kNames{
        "Halden Series", "Trask Series", "Solvenna Music", "RZQ Series", "Solvenna Live",
        "Solvenna Post", "K77",          "PXT",            "Korvane",
    };
    // Checked before the table is indexed; -1 or 9 gives the fallback name.
    if (code < 0 || code >= static_cast<int>(kNames.size())) return "New Console";
    const ConsoleConfiguration config = GetConsoleConfiguration();
    // The first flag tested wins: type 3 with both RZQ2 and RZQTovren set is named "RZQ2". With
    // neither set, the table's name is used.
    if (code == 3) {
        if (config.RZQ2 != 0) return "RZQ2";
        if (config.RZQTovren != 0) return "RZQ Tovren";
    } else if (code == 7) {
        if (config.HWV != 0) return "HWV";
        if (config.K79 != 0) return "K79";
    }
    return kNames[static_cast<std::size_t>(code)];
}

int GetPreDubZoneWidth(int zone) {
    if (zone < 0 || zone >= PreDubZoneCount) return -1;
    int width = PreDubZoneWidthDefault;
    CCurrentUserRegistryObject().ReadInt(PreDubZonesKey, PreDubZoneWidthValueNameFor(zone), width,
                                         PreDubZoneWidthDefault);
    return width;
}

void SetPreDubZoneWidth(int zone, int width) {
    // A width out of range is dropped, not clamped, so the zone keeps the width it had.
    if (zone < 0 || zone >= PreDubZoneCount || width < 0 || width > PreDubZoneWidthMax) return;
    CCurrentUserRegistryObject().WriteInt(PreDubZonesKey, PreDubZoneWidthValueNameFor(zone), width);
}

}  // namespace korvane
