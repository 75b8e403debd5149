#pragma once
// An event shared by name between the programs of one suite (the named events of the memory
// channels and their attach handshake). Its state lives in a small shared block named from the
// suite root (see SharedMemory), so two suites never meet; it lives while any process has it
// open, and one that only crashed processes had is made new by the next create().
//
// No lock is held while waiting or setting: a process that dies at any point leaves the state
// consistent and blocks no one. Waits are on the clock of the waiting process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/sync/Event.h"
#include "platform/sync/SharedMemory.h"
#include "platform/sync/WaitDeadline.h"

namespace korvane::platform {

class NamedEvent {
public:
    // Opens the event of that name, or creates it with the given reset mode and initial state
    // when no process has it (createdNew() says which). An existing event keeps its own mode and
    // state. Throws std::invalid_argument for an empty name or one holding '/', and
    // std::system_error when the system refuses or the object under the name is not ours
    // (std::errc::permission_denied, logged, as SharedMemory refuses it).
    static NamedEvent create(std::string_view name, ResetMode mode, bool initiallySet);
    // Opens the event of that name; nullopt when no process has it. Throws as create() does.
    static std::optional<NamedEvent> open(std::string_view name);
    // Takes the name away at once, as SharedMemory::remove does: events open now stay usable and
    // go with their last user, even one that crashes. False when no event had the name.
    static bool remove(std::string_view name);

    bool createdNew() const { return m_block.createdNew(); }
    const std::string& name() const { return m_block.name(); }
    ResetMode mode() const;

    void set();
    void reset();
    // Looks without taking: an auto-reset event stays set.
    bool isSet() const;

    // True when the event was set within the time-out (an auto-reset event is then cleared),
    // false on time-out. kForever waits without limit.
    bool wait(std::chrono::milliseconds timeout);

    // Waits until any of the events is set and returns its index; when several are set the
    // lowest index wins and only that event is taken. nullopt on time-out. Throws
    // std::invalid_argument for an empty list, a null entry or more than
    // Event::kMaxWaitObjects, std::system_error when the kernel cannot wait on several
    // (Linux before 5.16).
    static std::optional<std::size_t> waitAny(std::span<NamedEvent* const> events,
                                              std::chrono::milliseconds timeout);

private:
    explicit NamedEvent(SharedMemory block);
    std::uint32_t* stateWord() const;
    bool take();

    SharedMemory m_block;
};

}  // namespace korvane::platform
