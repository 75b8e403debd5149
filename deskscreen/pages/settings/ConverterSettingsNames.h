#pragma once
// The registry values of the digital converter system. Most live under the suite's HKLM key so
// that DeskEngine sees them too; the MADI channel choices and chains in subkeys of it; the monitor
// phase invert flag and the status display switch under HKCU. Absent values read as their
// defaults. "MADI Port %d Bucket %d ID " and "MADI Chain Port %d Bucket %d ID " end in a blank
// that is part of the name.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "common/names/RegistryNames.h"

namespace korvane::converter {

inline const std::string kMadiChannelKey = std::string(SuiteRegistryKey) + "\\MADICh";
inline const std::string kMadiChainKey = std::string(SuiteRegistryKey) + "\\MADI_Chain";

inline constexpr std::string_view kMadiSelected = "MADI Selected";
inline constexpr std::string_view kBucketsDetected = "BucketsDetected";
inline constexpr std::string_view kSampleRate = "FirewireSampleRate";
inline constexpr std::uint32_t kSampleRateDefault = 44100;
inline constexpr std::string_view kExternalSyncSource = "ExternalSyncSource";
inline constexpr std::string_view kMadiPortsCurSel = "MADI Ports Dropdown CurSel";
inline constexpr std::string_view kProductionTesting = "FWProductionTesting";
inline constexpr std::string_view kSlaveSync = "ProdTest_SlaveSync";
inline constexpr std::string_view kChannelStrips = "NumberOfChannelStrips";
inline constexpr int kChannelStripsDefault = 64;
// HKCU.
inline constexpr std::string_view kMonPhaseInv = "_FireWire_MonPhaseInv";
inline constexpr std::string_view kInfoShow = "FireWireInfoShow";

inline constexpr std::string_view kFamilySuffix[3] = {"Lo", "Mid", "Hi"};

// A card's stored configuration for a converter system (0 FireWire, 1 MADI) and rate family.
inline std::string CardConfigName(int system, int card, int family) {
    return system == 1 ? fmt::format("MADI_BucketPair{}_{}", card, kFamilySuffix[family])
                       : fmt::format("FirewireBucketPair{}_{}", card, kFamilySuffix[family]);
}
inline std::string StartChannelName(int card) { return fmt::format("Start Channel for CardId {:02d}", card); }
inline std::string SlaveStartChannelName(int card) { return fmt::format("Start Channel for Slave CardId {:02d}", card); }
inline std::string MadiPortName(int bucket) { return fmt::format("MADI Port To Bucket {} Assign", bucket); }
inline std::string BucketIdName(int port, int bucket) { return fmt::format("MADI Port {} Bucket {} ID ", port, bucket); }
inline std::string ChainName(int port, int bucket) { return fmt::format("MADI Chain Port {} Bucket {} ID ", port, bucket); }
// The MADI channel choice of a channel slot's row (0-6) or of a monitor row (0-17).
inline std::string SlotChannelName(int slot, int row, int family) {
    return fmt::format("MADI_Bucket_{}_Combo_{}_{}_MADICh", slot, row, kFamilySuffix[family]);
}
inline std::string MonitorChannelName(int row, int family) {
    return fmt::format("MADI_Bucket_Mon_Combo_{}_{}_MADICh", row, kFamilySuffix[family]);
}

}  // namespace korvane::converter
