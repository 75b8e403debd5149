#include "platform/bus/WindowDirectory.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include "platform/process/RunTable.h"
#include "platform/sync/FdPoll.h"
#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"

namespace korvane::platform {

namespace {

// Records: "N", the next handle to try; "W", handle, owner pid, owner start time, class,
// title. A pid alone could name a later process once the owner has ended, so the owner is
// known by its pid together with its start time.
constexpr std::string_view kNextTag = "N";
constexpr std::string_view kWindowTag = "W";
constexpr WindowHandle kFirstHandle = 0x00010000;
constexpr WindowHandle kLastHandle = 0xFFFFFF00;

struct Row {
    WindowEntry entry;
    std::uint64_t ownerStart = 0;
};

RunTable table() { return RunTable(SuiteRoot::runDirectory() / "windows"); }

template <typename T>
std::optional<T> parseNumber(const std::string& text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<Row> parseRow(const RunTable::Record& record) {
    if (record.size() != 6 || record[0] != kWindowTag) return std::nullopt;
    const auto handle = parseNumber<WindowHandle>(record[1]);
    const auto pid = parseNumber<pid_t>(record[2]);
    const auto start = parseNumber<std::uint64_t>(record[3]);
    if (!handle || !pid || !start) return std::nullopt;
    return Row{WindowEntry{*handle, record[4], record[5], *pid}, *start};
}

RunTable::Record makeRecord(const Row& row) {
    return {std::string(kWindowTag), std::to_string(row.entry.handle), std::to_string(row.entry.ownerPid),
            std::to_string(row.ownerStart), row.entry.className, row.entry.title};
}

// When the process started, in clock ticks since boot; nullopt when it no longer runs (a
// zombie has ended too: it only waits for its parent to collect it). Read with one plain read:
// a broadcast looks up every owner, four times a second for the heartbeat alone.
std::optional<std::uint64_t> processStart(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, 1024> buffer{};
    ssize_t got;
    do {
        got = ::read(fd, buffer.data(), buffer.size() - 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    std::string_view text(buffer.data(), static_cast<std::size_t>(got));
    text = text.substr(0, text.find('\n'));
    // The command name in parentheses may hold blanks and parentheses itself.
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // After the name: the state, then 19 more fields up to the start time (the 22nd field).
    std::string_view rest = text.substr(close + 1);
    std::string_view field;
    for (int i = 0; i < 20; ++i) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(start);
        field = rest.substr(0, rest.find(' '));
        rest.remove_prefix(field.size());
        if (i == 0 && (field == "Z" || field == "X")) return std::nullopt;
    }
    return parseNumber<std::uint64_t>(std::string(field));
}

std::uint64_t selfStart() {
    static std::mutex mutex;
    static pid_t cachedPid = 0;
    static std::uint64_t cachedStart = 0;
    std::lock_guard guard(mutex);
    if (cachedPid != ::getpid()) {
        cachedPid = ::getpid();
        cachedStart = processStart(cachedPid).value_or(0);
    }
    return cachedStart;
}

// Whether a process descriptor says its process has ended (or can no longer say).
bool ended(const UniqueFd& process) {
    return FdPoll::until(process.get(), POLLIN, WaitDeadline(std::chrono::milliseconds(0))) != 0;
}

// Whether the process with this number and start time runs. An owner found running is kept
// with a descriptor of its process (pidfd), which becomes readable when that process ends:
// from then on its liveness costs one poll, not a read of /proc. A broadcast looks up every
// owner, four times a second for the heartbeat alone.
bool ownerRuns(pid_t pid, std::uint64_t start) {
    struct Known {
        std::uint64_t start = 0;
        UniqueFd process;
    };
    static std::mutex mutex;
    static std::map<pid_t, Known> known;
    const std::lock_guard guard(mutex);
    if (const auto it = known.find(pid); it != known.end()) {
        if (!ended(it->second.process)) return it->second.start == start;
        known.erase(it);
    }
    if (processStart(pid) != start) return false;
    UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // Without a descriptor (none left, a kernel without them) the look at /proc stands.
    if (process.get() < 0) return true;
    // The number may have passed to another process between the look and the descriptor: a
    // second look, with the descriptor held, says whether it is the owner's.
    if (processStart(pid) != start) return false;
    std::erase_if(known, [](const auto& entry) { return ended(entry.second.process); });
    known.emplace(pid, Known{start, std::move(process)});
    return true;
}

// Liveness of owners, each process looked up once per pass. This process is alive by its
// own start time, kept from the first look: its windows are listed without reading /proc.
class OwnerCheck {
public:
    bool alive(const Row& row) {
        if (row.entry.ownerPid == ::getpid()) return row.ownerStart == selfStart();
        const std::pair owner{row.entry.ownerPid, row.ownerStart};
        auto it = m_runs.find(owner);
        if (it == m_runs.end()) it = m_runs.emplace(owner, ownerRuns(owner.first, owner.second)).first;
        return it->second;
    }

private:
    std::map<std::pair<pid_t, std::uint64_t>, bool> m_runs;
};

bool isOwnRow(const Row& row) { return row.entry.ownerPid == ::getpid() && row.ownerStart == selfStart(); }

// Drops the windows of ended owners and any record that does not parse.
void dropDeadRecords(std::vector<RunTable::Record>& records, OwnerCheck& owners) {
    std::erase_if(records, [&](const RunTable::Record& record) {
        if (record[0] == kNextTag) return false;
        const auto row = parseRow(record);
        return !row || !owners.alive(*row);
    });
}

void cleanUp() {
    table().update([](std::vector<RunTable::Record>& records) {
        const std::size_t before = records.size();
        OwnerCheck owners;
        dropDeadRecords(records, owners);
        return records.size() != before;
    });
}

// The live rows that `wanted` picks, in the table's order (only the first when `firstOnly`).
// Only picked rows have their owner looked up; when one of them has ended, the dead rows are
// removed from the file.
std::vector<Row> liveRows(const std::function<bool(const Row&)>& wanted, bool firstOnly) {
    std::vector<Row> rows;
    bool sawDead = false;
    OwnerCheck owners;
    for (const RunTable::Record& record : table().read()) {
        if (record[0] == kNextTag) continue;
        const auto row = parseRow(record);
        if (!row) {
            sawDead = true;
        } else if (wanted(*row)) {
            if (!owners.alive(*row)) {
                sawDead = true;
                continue;
            }
            rows.push_back(*row);
            if (firstOnly) break;
        }
    }
    if (sawDead) cleanUp();
    return rows;
}

// Applies `change` to this process's own window `handle`; false when there is none.
bool changeOwn(WindowHandle handle, const std::function<void(std::vector<RunTable::Record>&, std::size_t)>& change) {
    return table().update([&](std::vector<RunTable::Record>& records) {
        OwnerCheck owners;
        dropDeadRecords(records, owners);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto row = parseRow(records[i]);
            if (row && row->entry.handle == handle && isOwnRow(*row)) {
                change(records, i);
                return true;
            }
        }
        return false;
    });
}

}  // namespace

WindowHandle WindowDirectory::add(std::string_view className, std::string_view title) {
    WindowHandle handle = 0;
    table().update([&](std::vector<RunTable::Record>& records) {
        OwnerCheck owners;
        dropDeadRecords(records, owners);
        std::vector<WindowHandle> used;
        WindowHandle next = kFirstHandle;
        auto counter = records.end();
        for (auto it = records.begin(); it != records.end(); ++it) {
            if ((*it)[0] == kNextTag) {
                counter = it;
                if (it->size() == 2) next = parseNumber<WindowHandle>((*it)[1]).value_or(kFirstHandle);
            } else if (const auto row = parseRow(*it)) {
                used.push_back(row->entry.handle);
            }
        }
        // Handles are not reused soon: a program may keep one of an ended window (in the
        // registry, say) and must not reach a newer window with it.
        for (;;) {
            if (next < kFirstHandle || next > kLastHandle) next = kFirstHandle;
            const WindowHandle candidate = next++;
            if (std::find(used.begin(), used.end(), candidate) == used.end()) {
                handle = candidate;
                break;
            }
        }
        if (counter != records.end()) records.erase(counter);
        records.insert(records.begin(), {std::string(kNextTag), std::to_string(next)});
        records.push_back(makeRecord(Row{WindowEntry{handle, std::string(className), std::string(title), ::getpid()},
                                         selfStart()}));
        return true;
    });
    return handle;
}

bool WindowDirectory::remove(WindowHandle handle) {
    return changeOwn(handle, [](std::vector<RunTable::Record>& records, std::size_t i) {
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
    });
}

bool WindowDirectory::setTitle(WindowHandle handle, std::string_view title) {
    return changeOwn(handle, [&](std::vector<RunTable::Record>& records, std::size_t i) {
        records[i][5] = std::string(title);
    });
}

std::optional<WindowEntry> WindowDirectory::find(std::string_view className, std::string_view title) {
    const auto rows = liveRows(
        [&](const Row& row) {
            return (className.empty() || equalsNoCase(row.entry.className, className)) &&
                   (title.empty() || equalsNoCase(row.entry.title, title));
        },
        true);
    if (rows.empty()) return std::nullopt;
    return rows.front().entry;
}

std::optional<WindowEntry> WindowDirectory::entry(WindowHandle handle) {
    const auto rows = liveRows([&](const Row& row) { return row.entry.handle == handle; }, true);
    if (rows.empty()) return std::nullopt;
    return rows.front().entry;
}

std::vector<WindowEntry> WindowDirectory::list() {
    std::vector<WindowEntry> entries;
    for (const Row& row : liveRows([](const Row&) { return true; }, false)) entries.push_back(row.entry);
    return entries;
}

}  // namespace korvane::platform
