/*
 * Reads and writes the clock source, sample rate, detected mask and pair records as separate
 * values under one suite registry key, using the inherited helpers. Nothing is cached here: a
 * getter goes back to the registry on each call, starting from the default it also hands to the
 * helper. Reading a pair with overlay combines three of these values into one record.
 */
#include "deskscreen/pages/settings/FireWireSettings.h"

#include <string>

#include "common/names/RegistryNames.h"
#include "deskscreen/pages/settings/ConverterSettingsNames.h"

namespace korvane {

namespace n = converter;

CFireWireSettings::CFireWireSettings() : CLocalMachineRegistryObject() {}

CFireWireSettings::~CFireWireSettings() = default;

std::uint32_t CFireWireSettings::ReadBucketsDetected() const {
    std::uint32_t mask = 0;
    ReadDword(SuiteRegistryKey, n::kBucketsDetected, mask, 0);
    return mask;
}

bool CFireWireSettings::WriteBucketsDetected(std::uint32_t mask) const {
    return WriteDword(SuiteRegistryKey, n::kBucketsDetected, mask);
}

int CFireWireSettings::ReadClockSource() const {
    int value = 0;
    ReadInt(SuiteRegistryKey, n::kClockSource, value, 0);
    return value;
}

bool CFireWireSettings::WriteClockSource(int value) const { return WriteInt(SuiteRegistryKey, n::kClockSource, value); }

// The registry holds hertz while callers work with an index, so this conversion and the one in
// WriteSampleRate must stay each other's inverse.
int CFireWireSettings::ReadSampleRate() const {
    std::uint32_t hz = n::kSampleRateDefault;
    ReadDword(SuiteRegistryKey, n::kSampleRate, hz, n::kSampleRateDefault);
    return ConverterRateIndexFromHz(hz);
}

bool CFireWireSettings::WriteSampleRate(int rateIndex) const {
    return WriteDword(SuiteRegistryKey, n::kSampleRate, ConverterRateHz(rateIndex));
}

bool CFireWireSettings::ReadBucketPair(int pair, ConverterCardConfig& record, bool overlay) const {
    if (pair < 0 || pair > 3) return false;
    const auto p = static_cast<std::size_t>(pair);
    std::string text;
    ReadString(SuiteRegistryKey, n::kBucketPairNames[p], text, n::kBucketPairDefault[p]);
    if (!record.ReadText(text)) record.ReadText(n::kBucketPairDefault[p]);
    if (overlay) {
        const auto clock = static_cast<std::uint32_t>(ReadClockSource());
        // With rate index 3 and clock source 2, bits 2-4 become 0x0C, bits 6-7 become 0x80 and
        // bits 26-27 become 0x08000000.
        ConverterCardConfig::SetField(record.W0, 2, 3, static_cast<std::uint32_t>(ReadSampleRate()));
        ConverterCardConfig::SetField(record.W0, 6, 2, clock);
        ConverterCardConfig::SetField(record.W0, 26, 2, clock);
    }
    return true;
}

bool CFireWireSettings::WriteBucketPair(int pair, const ConverterCardConfig& record, ConverterCardConfig& copy) const {
    if (pair < 0 || pair > 3) return false;
    // Set before the write, so copy holds the record even when the registry write returns false; a
    // pair out of range leaves it untouched.
    copy = record;
    return WriteString(SuiteRegistryKey, n::kBucketPairNames[static_cast<std::size_t>(pair)], record.ToText(false));
}

}  // namespace korvane
