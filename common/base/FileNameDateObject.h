#pragma once
// One entry of a list of stored files: a file name with a time stamp, a flag, the file format
// version and a number (normally the file size). Times are 64-bit file times: 100 ns steps
// since 1 January 1601. An entry from a directory search holds its file's last-write time in
// local time; one made without a time holds the current time in UTC.

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvane {

class CFileNameDateObject {
public:
    using FileTime = std::uint64_t;

    // Attribute bits of an entry from a directory search.
    static constexpr std::uint32_t AttributeReadOnly = 0x01;
    static constexpr std::uint32_t AttributeDirectory = 0x10;
    static constexpr std::uint32_t AttributeNormal = 0x80;  // neither of the above

    // The file's name, local last-write time, attribute bits and the low 32 bits of its size.
    explicit CFileNameDateObject(const std::filesystem::directory_entry& entry);
    // A boolean flag is kept as 1 or 0; a flag number as it is. The version defaults to that of
    // the current path mode.
    CFileNameDateObject(std::string name, FileTime time, bool flag);
    CFileNameDateObject(std::string name, FileTime time, bool flag, int version);
    CFileNameDateObject(std::string name, FileTime time, bool flag, int version, std::int32_t value);
    CFileNameDateObject(std::string name, FileTime time, std::uint32_t flagNumber, int version, std::int32_t value);
    // Stamped now (UTC).
    CFileNameDateObject(std::string name, bool flag);
    CFileNameDateObject(std::string name, std::int32_t value);

    const std::string& Name() const { return m_name; }
    FileTime Time() const { return m_time; }
    std::uint32_t Flag() const { return m_flag; }
    int Version() const { return m_version; }
    std::int32_t Value() const { return m_value; }

    // The time as it is (no time-zone conversion) in the user's short date or time format (the
    // C locale's when the user's cannot be loaded). False, with out unchanged, when the time
    // cannot be converted.
    bool FormatDate(std::string& out) const;
    bool FormatTime(std::string& out) const;
    // The date, a blank and the time.
    bool FormatDateTime(std::string& out) const;

    // The current time in UTC, and a time in seconds and nanoseconds since 1970 (UTC).
    static FileTime Now();
    static FileTime FromUnixTime(std::int64_t seconds, std::int64_t nanoseconds = 0);

private:
    std::string m_name;
    FileTime m_time = 0;
    std::uint32_t m_flag = 0;
    int m_version = 0;
    std::int32_t m_value = 0;
};

}  // namespace korvane
