#pragma once
// The one owner of a file descriptor: closes it when it goes, moves but never copies, and can
// hand it on (release) or close it early to see whether the close succeeded. Every class that
// keeps a descriptor, and every step that may fail between opening one and handing it on,
// holds it in one of these, so no path leaks a descriptor.

namespace korvane::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes the held descriptor (if any) and holds fd instead.
    void reset(int fd = -1) noexcept;
    // Closes now; false when the close reported an error (a late write error shows here) or
    // nothing was held.
    bool close() noexcept;

private:
    int m_fd = -1;
};

}  // namespace korvane::platform
