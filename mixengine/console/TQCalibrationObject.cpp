/*
 * Converts the calibration records between memory and the byte layout of their file. Load reads a
 * whole file and hands it to FromBytes, which accepts the older layouts; Store writes what ToBytes
 * builds, in the current layout only. Both directions size the data by GetPathCount, so a file
 * fits only a console whose path mode needs no more paths than the file holds.
 */
#include "mixengine/console/TQCalibrationObject.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "mixengine/console/PathModeFigures.h"
#include "platform/system/FileReplacement.h"

namespace korvane {

namespace {

// Lowest byte first: 3530 (0x0DCA) in four bytes becomes CA 0D 00 00.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Does no bounds check; FromBytes compares sizes before it calls this.
std::uint32_t GetLe(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    return value;
}

}  // namespace

CTQCalibrationObject::CTQCalibrationObject()
    : m_Records(kMaxRecords, Record{}), m_pMaxPathSize(std::make_unique<CMaxPathSize>()) {
    m_pMaxPathSize->Init();
}

std::size_t CTQCalibrationObject::GetPathCount() const {
    // A mode outside 0 to 2 counts as mode 0, giving 256. The cap keeps loops over the paths
    // inside m_Records.
    return std::min<std::size_t>(static_cast<std::size_t>(PathsOfPathMode(m_pMaxPathSize->GetPathMode())), kMaxRecords);
}

std::vector<std::uint8_t> CTQCalibrationObject::ToBytes() {
    // An object loaded from an older file counts as version 3 from here on.
    m_nVersion = kVersion;
    std::vector<std::uint8_t> out;
    const std::size_t paths = GetPathCount();
    out.reserve(12 + paths * 8);
    PutLe(out, static_cast<std::uint32_t>(m_nVersion), 4);
    PutLe(out, static_cast<std::uint32_t>(m_nReferenceA), 4);
    PutLe(out, static_cast<std::uint32_t>(m_nReferenceB), 4);
    for (std::size_t p = 0; p < paths; ++p)
        for (std::int16_t value : m_Records[p]) PutLe(out, static_cast<std::uint16_t>(value), 2);
    return out;
}

bool CTQCalibrationObject::FromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return false;
    const auto version = static_cast<std::int32_t>(GetLe(bytes, 0, 4));
    if (version < 1) return true;
    const std::size_t paths = GetPathCount();
    const std::size_t header = version >= 3 ? 12 : 4;
    const std::size_t perPath = version == 1 ? 4 : 8;
    // Checked before the first member changes, so a short file leaves no half-loaded object. With
    // 256 paths, version 1 needs 4 + 1024 = 1028 bytes, version 2 needs 2052 and version 3 needs
    // 2060; extra bytes are ignored.
    if (bytes.size() < header + paths * perPath) return false;
    m_nVersion = version;
    if (version >= 3) {
        m_nReferenceA = static_cast<std::int32_t>(GetLe(bytes, 4, 4));
        m_nReferenceB = static_cast<std::int32_t>(GetLe(bytes, 8, 4));
    }
    std::size_t at = header;
    for (std::size_t p = 0; p < paths; ++p) {
        Record& record = m_Records[p];
        const std::size_t values = version == 1 ? 2 : 4;
        for (std::size_t v = 0; v < values; ++v, at += 2) record[v] = static_cast<std::int16_t>(GetLe(bytes, at, 2));
        if (version == 1) record[2] = record[3] = kVersion1Filler;
    }
    return true;
}

bool CTQCalibrationObject::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return FromBytes(bytes);
}

bool CTQCalibrationObject::Store(const std::filesystem::path& file) {
    // The temporary files of a store cut short before are this file's own: nobody else makes them.
    platform::FileReplacement::removeLeftoversOf(file);
    // The write's result tests true on failure, hence the negation.
    return !platform::FileReplacement::write(file, ToBytes());
}

}  // namespace korvane
