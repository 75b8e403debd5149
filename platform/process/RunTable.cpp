/*
 * Loads and rewrites a table file of escaped, tab-separated fields. read() gathers the whole file
 * before cutting it into lines, and parseLine undoes what escape did to a field, so those two must
 * change together. update() takes the lock, gets the records through read(), hands them to the
 * callback and writes the result to a temporary file that then takes the table's name. A failed
 * open, read, write, lock or rename throws std::system_error, except that a missing table reads as
 * empty.
 */
#include "platform/process/RunTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvane::platform {

namespace {

// Copying is deleted because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::string escape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

RunTable::Record parseLine(std::string_view line) {
    // Starts with one empty field so that back() is valid at once; a line ending in a tab ends in
    // an empty field.
    RunTable::Record record(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            record.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            // Taking the pair in one step keeps an escaped backslash followed by the letter t from
            // turning into a tab.
            const char next = line[++i];
            record.back().push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next);
        } else {
            record.back().push_back(c);
        }
    }
    return record;
}

void writeAll(int fd, const std::string& text, const std::string& what) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may accept only part of the text, so the next round goes on from done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(what);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

RunTable::RunTable(std::filesystem::path file) : m_file(std::move(file)) {}

std::vector<RunTable::Record> RunTable::read() const {
    std::vector<Record> records;
    FileDescriptor fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return records;
        throwErrno("open " + m_file.string());
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno("read " + m_file.string());
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // Blank lines give no record, and text after the last line end is left out.
        if (end > start) records.push_back(parseLine(std::string_view(text).substr(start, end - start)));
    }
    return records;
}

bool RunTable::update(const std::function<bool(std::vector<Record>&)>& change) {
    const std::string lockName = m_file.string() + ".lock";
    FileDescriptor lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) throwErrno("open " + lockName);
    // The lock belongs to this call's own open of the file, so threads of one process exclude each
    // other too. It cannot sit on the table itself, which the rename replaces.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) throwErrno("flock " + lockName);
    }
    std::vector<Record> records = read();
    if (!change(records)) return false;

    std::string text;
    for (const Record& record : records) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (i > 0) text.push_back('\t');
            text += escape(record[i]);
        }
        text.push_back('\n');
    }
    const std::string tmpName = m_file.string() + ".tmp";
    {
        // The lock lets one fixed name serve all writers, and O_TRUNC drops what an interrupted
        // update left.
        FileDescriptor tmp(::open(tmpName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (tmp.get() < 0) throwErrno("open " + tmpName);
        writeAll(tmp.get(), text, "write " + tmpName);
    }
    if (::rename(tmpName.c_str(), m_file.c_str()) != 0) throwErrno("rename " + tmpName);
    return true;
}

}  // namespace korvane::platform
