#pragma once
// The FireWire-wide converter values and the four whole-console bucket-pair records, read and
// written in the local machine's HKLM suite key. The configurator keeps per-card records and
// "ExternalSyncSource" instead; this object serves the programs that work on the whole console.

#include <cstdint>

#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/settings/ConverterCardConfig.h"

namespace korvane {

class CFireWireSettings : public CLocalMachineRegistryObject {
public:
    CFireWireSettings();
    ~CFireWireSettings() override;

    std::uint32_t ReadBucketsDetected() const;
    bool WriteBucketsDetected(std::uint32_t mask) const;
    int ReadClockSource() const;
    bool WriteClockSource(int value) const;
    // As a rate index 0-5 (any stored number other than the six rates reads as 0).
    int ReadSampleRate() const;
    bool WriteSampleRate(int rateIndex) const;
    // Pair 0-3; a stored text that is not 14 lowercase hex digits reads as the pair's default.
    // With overlay, W0 bits 2-4 take the sample rate and bits 6-7 and 26-27 the clock source.
    // False for a pair outside 0-3 (the record is left as it was).
    bool ReadBucketPair(int pair, ConverterCardConfig& record, bool overlay) const;
    bool WriteBucketPair(int pair, const ConverterCardConfig& record, ConverterCardConfig& copy) const;
};

}  // namespace korvane
