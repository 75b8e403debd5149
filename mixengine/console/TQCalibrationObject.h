#pragma once
// The per-path calibration values the console uses, kept in calibration files and brought to
// the current format (version 3) when loaded. File layout, little-endian, no other header:
// int32 version, then (version 3 and up) int32 reference A and int32 reference B, then four
// int16 per path (two in version 1) for the paths of the running console's path mode. Older
// files keep the default references; version 1's missing values 2 and 3 become 128.
//
// Store writes the whole file beside the target, flushed, and renames it into place, so a failed or
// interrupted write never leaves a calibration file cut short; it removes what a store cut short
// left beside the file before.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "common/registry/MaxPathSize.h"

namespace korvane {

class CTQCalibrationObject {
public:
    static constexpr std::int32_t kVersion = 3;
    static constexpr std::size_t kMaxRecords = 2000;
    static constexpr std::int32_t kDefaultReferenceA = 3530;
    static constexpr std::int32_t kDefaultReferenceB = 454;
    static constexpr std::int16_t kVersion1Filler = 128;
    using Record = std::array<std::int16_t, 4>;

    CTQCalibrationObject();

    // The paths the running console's path mode uses: 256, 500 or 2000.
    std::size_t GetPathCount() const;
    std::int32_t GetVersion() const { return m_nVersion; }
    std::int32_t GetReferenceA() const { return m_nReferenceA; }
    std::int32_t GetReferenceB() const { return m_nReferenceB; }
    Record& GetRecord(std::size_t path) { return m_Records.at(path); }
    const Record& GetRecord(std::size_t path) const { return m_Records.at(path); }

    // The file's bytes in the current format.
    std::vector<std::uint8_t> ToBytes();
    // Takes a file's bytes. A version below 1 changes nothing and is taken; bytes that end
    // before the version's layout does leave the object as it was and give false.
    bool FromBytes(std::span<const std::uint8_t> bytes);
    // False when the file cannot be read or is cut short (the object is then unchanged).
    bool Load(const std::filesystem::path& file);
    // Writes a temporary file beside the target and renames it over the target; false (and the
    // old file untouched) when that fails. Temporary files an earlier store left go first.
    bool Store(const std::filesystem::path& file);

private:
    std::int32_t m_nVersion = kVersion;
    std::vector<Record> m_Records;
    std::unique_ptr<CMaxPathSize> m_pMaxPathSize;
    std::int32_t m_nReferenceA = kDefaultReferenceA;
    std::int32_t m_nReferenceB = kDefaultReferenceB;
};

}  // namespace korvane
