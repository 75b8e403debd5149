#pragma once
// A block of memory shared by name between the programs of one suite. The object behind a name
// is /korvane-<hash of the suite root>-m-<name> in POSIX shared memory (/dev/shm), so two
// suites never meet. A name is created exclusively, mode 0600; an object already under the name
// is taken only when it is a plain object of this account that no other account may open. One
// that is not (another account's, one others may open, a link, anything but a plain object) is
// refused: the event log names it and the call throws std::system_error
// (std::errc::permission_denied), and the object is left as it is.
//
// Lifetime follows the handles, as named mappings do on the system the suite came from: the
// block lives while any SharedMemory of that name is open in any process, and the last one to
// close removes the name. Each open object holds a shared lock on the block's descriptor; the
// kernel drops the locks of a process that crashes, so a block that only crashed processes
// used counts as gone: open() does not find it and create() makes it new (zero-filled), and
// its name is removed then. Nothing else cleans up after a crash; remove() is the explicit way.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

class SharedMemory {
public:
    // Opens the block of that name, or creates it zero-filled when no process has it
    // (createdNew() says which). Only the first size bytes are mapped. Throws
    // std::system_error when an existing block is smaller than size (std::errc::invalid_argument),
    // is not ours (std::errc::permission_denied, see above) or the system refuses, std::invalid_argument for an empty name, a name holding '/' or
    // a size of 0.
    static SharedMemory create(std::string_view name, std::size_t size);
    // Opens the block of that name; nullopt when no process has it. Throws as create() does.
    static std::optional<SharedMemory> open(std::string_view name, std::size_t size);
    // Takes the name away at once: blocks open now stay usable (and are freed with their last
    // user); the next create() makes a new block. False when no block had the name.
    static bool remove(std::string_view name);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    std::byte* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool createdNew() const { return m_createdNew; }
    const std::string& name() const { return m_name; }

private:
    friend class NamedEvent;

    // Named events live in the same space under a kind of their own.
    enum class Kind : char { Mapping = 'm', Event = 'e' };
    // Runs initialise on a new block before any other process can see its contents.
    using Initialise = std::function<void(std::byte*)>;

    SharedMemory() = default;
    static std::optional<SharedMemory> attach(Kind kind, std::string_view name, std::size_t size,
                                              bool create, const Initialise& initialise);
    static std::string objectName(Kind kind, std::string_view name);
    void release() noexcept;

    std::string m_name;
    std::string m_objectName;
    int m_fd = -1;
    std::byte* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_createdNew = false;
};

}  // namespace korvane::platform
