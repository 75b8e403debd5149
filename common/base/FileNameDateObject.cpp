/*
 * Describes a file by name, time, flag, version and value, and turns the time into text. Times are
 * ticks counted from 1 January 1601. A time read from a file is shifted to local time before it is
 * stored, and formatting takes the calendar fields without a second shift. The constructors that
 * are given values lead to a single one that fills the members.
 */
#include "common/base/FileNameDateObject.h"

#include <locale.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "common/registry/MaxPathSize.h"

namespace korvane {

namespace {

// One tick is 100 nanoseconds.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kEpochDifference = 11'644'473'600;

// Asked again for each entry that is built without a version of its own.
int CurrentModeVersion() { return CMaxPathSize().GetFileVersion(); }

std::uint32_t AttributesOf(const struct stat& info) {
    std::uint32_t bits = 0;
    // Only the owner's write permission counts, whatever the group and others may do.
    if ((info.st_mode & S_IWUSR) == 0) bits |= CFileNameDateObject::AttributeReadOnly;
    if (S_ISDIR(info.st_mode)) bits |= CFileNameDateObject::AttributeDirectory;
    // Normal is used only when no other attribute is set, never together with one.
    return bits != 0 ? bits : CFileNameDateObject::AttributeNormal;
}

// The calendar fields of a file time, taken as they are.
bool CalendarTime(CFileNameDateObject::FileTime time, std::tm& out) {
    // A larger time would turn negative in the signed arithmetic below, so it is refused.
    if (time > static_cast<CFileNameDateObject::FileTime>(std::numeric_limits<std::int64_t>::max())) return false;
    // The fraction of a second is dropped. A time of 116'444'736'000'000'000 gives 0, the start of
    // 1970, and a time of 0 gives -11'644'473'600, the start of 1601.
    const std::time_t seconds =
        static_cast<std::time_t>(static_cast<std::int64_t>(time) / kTicksPerSecond - kEpochDifference);
    return ::gmtime_r(&seconds, &out) != nullptr;
}

// The user's locale for dates and times, falling back to the C locale.
struct LocaleDeleter {
    void operator()(locale_t locale) const { ::freelocale(locale); }
};
using Locale = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter>;

Locale UserTimeLocale() {
    // The empty name selects the locale set in the environment. That fails when the environment
    // names a locale the system does not have, hence the second attempt.
    if (locale_t user = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr))) return Locale(user);
    return Locale(::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr)));
}

bool Format(CFileNameDateObject::FileTime time, const char* conversion, std::string& out) {
    std::tm calendar{};
    if (!CalendarTime(time, calendar)) return false;
    const Locale locale = UserTimeLocale();
    if (!locale) return false;
    // A length of 0 means that the text did not fit or that it is empty, and the two cannot be
    // told apart. So 64, 256, 1024 and 4096 bytes are tried before giving up.
    for (std::size_t size = 64; size <= 4096; size *= 4) {
        std::vector<char> buffer(size);
        const std::size_t length = ::strftime_l(buffer.data(), buffer.size(), conversion, &calendar, locale.get());
        if (length > 0) {
            out.assign(buffer.data(), length);
            return true;
        }
    }
    return false;
}

}  // namespace

CFileNameDateObject::CFileNameDateObject(const std::filesystem::directory_entry& entry)
    : m_name(entry.path().filename().string()), m_version(CurrentModeVersion()) {
    // stat follows symbolic links, so a link is described by its target. If it fails, as for a
    // file deleted meanwhile, the entry keeps its name and version and the other members stay as
    // they were initialised.
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0) return;
    // Local time as the clock on the wall read when the file was written.
    std::tm local{};
    const std::time_t seconds = info.st_mtim.tv_sec;
    // The offset is the one in force at the file's own time, daylight saving included. A file
    // written at 12:00 UTC where clocks are two hours ahead gets 7200 and reads 14:00.
    const std::int64_t offset = ::localtime_r(&seconds, &local) != nullptr ? local.tm_gmtoff : 0;
    m_time = FromUnixTime(info.st_mtim.tv_sec + offset, info.st_mtim.tv_nsec);
    m_flag = AttributesOf(info);
    // Keeps the low 32 bits of the size as a signed number: 5 GiB is stored as 1 GiB.
    m_value = S_ISDIR(info.st_mode) ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(info.st_size));
}

CFileNameDateObject::CFileNameDateObject(std::string name, FileTime time, bool flag)
    : CFileNameDateObject(std::move(name), time, flag, CurrentModeVersion(), 0) {}

CFileNameDateObject::CFileNameDateObject(std::string name, FileTime time, bool flag, int version)
    : CFileNameDateObject(std::move(name), time, flag, version, 0) {}

// The explicit uint32_t selects the constructor with the flag number; passing the bool itself
// would make this one call itself.
CFileNameDateObject::CFileNameDateObject(std::string name, FileTime time, bool flag, int version, std::int32_t value)
    : CFileNameDateObject(std::move(name), time, std::uint32_t{flag ? 1u : 0u}, version, value) {}

CFileNameDateObject::CFileNameDateObject(std::string name, FileTime time, std::uint32_t flagNumber, int version,
                                         std::int32_t value)
    : m_name(std::move(name)), m_time(time), m_flag(flagNumber), m_version(version), m_value(value) {}

// The second argument's type decides between this constructor and the next: true sets the flag,
// while 1 sets the value.
CFileNameDateObject::CFileNameDateObject(std::string name, bool flag)
    : CFileNameDateObject(std::move(name), Now(), flag, CurrentModeVersion(), 0) {}

CFileNameDateObject::CFileNameDateObject(std::string name, std::int32_t value)
    : CFileNameDateObject(std::move(name), Now(), false, CurrentModeVersion(), value) {}

bool CFileNameDateObject::FormatDate(std::string& out) const { return Format(m_time, "%x", out); }

bool CFileNameDateObject::FormatTime(std::string& out) const { return Format(m_time, "%X", out); }

bool CFileNameDateObject::FormatDateTime(std::string& out) const {
    std::string date;
    std::string time;
    if (!FormatDate(date) || !FormatTime(time)) return false;
    // Assigned only once both parts have succeeded, so a failure leaves the caller's text
    // untouched.
    out = date + " " + time;
    return true;
}

CFileNameDateObject::FileTime CFileNameDateObject::Now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    return FromUnixTime(seconds.count(),
                        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
}

CFileNameDateObject::FileTime CFileNameDateObject::FromUnixTime(std::int64_t seconds, std::int64_t nanoseconds) {
    // Moves the count to 1601 before scaling to ticks; what is left below 100 nanoseconds is
    // dropped, so 250 nanoseconds add 2 ticks.
    return static_cast<FileTime>((seconds + kEpochDifference) * kTicksPerSecond + nanoseconds / 100);
}

}  // namespace korvane
