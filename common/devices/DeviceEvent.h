#pragma once
// One event of a communications device: unnamed, between the threads of one program, or named
// and shared by the two programs of a memory channel. An empty DeviceEvent is a closed handle:
// setting or resetting it does nothing and answers false.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "platform/sync/Event.h"
#include "platform/sync/NamedEvent.h"

namespace korvane {

class DeviceEvent {
public:
    DeviceEvent() = default;
    static DeviceEvent unnamed(platform::ResetMode mode, bool initiallySet = false);
    // Opens the suite's event of that name, or creates it as given when no program has it.
    static DeviceEvent named(std::string_view name, platform::ResetMode mode, bool initiallySet);

    bool isOpen() const { return !std::holds_alternative<std::monostate>(m_event); }
    bool isNamed() const { return std::holds_alternative<platform::NamedEvent>(m_event); }

    bool set();
    bool reset();
    // Looks without taking; false for a closed handle.
    bool isSet() const;
    void close() { m_event = std::monostate{}; }

    // Waits until any of the events is set and returns its index (the lowest when several
    // are); nullopt on time-out; kForever waits without limit. The events must be open and all
    // of one kind (std::invalid_argument otherwise); a failing system wait throws.
    static std::optional<std::size_t> waitAny(std::span<DeviceEvent* const> events,
                                              std::chrono::milliseconds timeout);

private:
    std::variant<std::monostate, std::unique_ptr<platform::Event>, platform::NamedEvent> m_event;
};

}  // namespace korvane
