#pragma once
// Reads the console configuration from the local machine's settings into the process's copy,
// once per process unless a re-read is forced, and writes that copy back. Readers take a
// consistent snapshot with GetConsoleConfiguration, even while another thread re-reads.

#include <string_view>

#include "common/registry/ConsoleConfiguration.h"
#include "common/names/RegistryNames.h"

namespace korvane {

class CConsoleConfig {
public:
    static constexpr std::string_view KeyPath = ConsoleConfigKey;
    // Carried with the other names of the key, never read or written.
    static constexpr std::string_view NewMcsValueName = "NewMCS";

    explicit CConsoleConfig(bool force = false);

    // Fills the process's configuration from the settings, unless it was read before and force
    // is false. Missing settings read as their defaults.
    void Read(bool force);
    // Writes the process's configuration back, every value as a REG_DWORD; the key is created
    // when it is missing.
    void WriteSettings();
};

ConsoleConfiguration GetConsoleConfiguration();
// Replaces the process's configuration (NotKorvaneConsole follows the console type); used by
// the program that learns the console from its panels before it calls WriteSettings.
void SetConsoleConfiguration(const ConsoleConfiguration& configuration);

// The name of a console type; types 3 and 7 are named by the model flags of the process's
// configuration.
std::string_view GetConsoleTypeName(int code);

// The operator's width of pre-dub zone 0..2 (default 8); -1 for any other zone.
int GetPreDubZoneWidth(int zone);
// Stores a width of 0..8 for zone 0..2; anything else is not stored.
void SetPreDubZoneWidth(int zone, int width);

}  // namespace korvane
