/*
 * Wraps the two kinds of platform event behind one handle, a variant whose empty state means
 * closed. The factories fill the variant; set, reset and isSet ask which kind it holds and pass
 * the call on. waitAny sorts a mixed-type list of handles back into one plain pointer list, since
 * each platform wait accepts its own kind.
 */
#include "common/devices/DeviceEvent.h"

#include <array>
#include <stdexcept>

namespace korvane {

DeviceEvent DeviceEvent::unnamed(platform::ResetMode mode, bool initiallySet) {
    DeviceEvent event;
    event.m_event = std::make_unique<platform::Event>(mode, initiallySet);
    return event;
}

DeviceEvent DeviceEvent::named(std::string_view name, platform::ResetMode mode, bool initiallySet) {
    DeviceEvent event;
    event.m_event = platform::NamedEvent::create(name, mode, initiallySet);
    return event;
}

bool DeviceEvent::set() {
    if (auto* local = std::get_if<std::unique_ptr<platform::Event>>(&m_event)) {
        (*local)->set();
        return true;
    }
    if (auto* shared = std::get_if<platform::NamedEvent>(&m_event)) {
        shared->set();
        return true;
    }
    // Reached in the closed state alone, when the variant holds neither kind.
    return false;
}

bool DeviceEvent::reset() {
    if (auto* local = std::get_if<std::unique_ptr<platform::Event>>(&m_event)) {
        (*local)->reset();
        return true;
    }
    if (auto* shared = std::get_if<platform::NamedEvent>(&m_event)) {
        shared->reset();
        return true;
    }
    return false;
}

bool DeviceEvent::isSet() const {
    if (const auto* local = std::get_if<std::unique_ptr<platform::Event>>(&m_event)) return (*local)->isSet();
    if (const auto* shared = std::get_if<platform::NamedEvent>(&m_event)) return shared->isSet();
    return false;
}

std::optional<std::size_t> DeviceEvent::waitAny(std::span<DeviceEvent* const> events,
                                                std::chrono::milliseconds timeout) {
    // The upper bound also keeps the two fixed arrays below from overflowing.
    if (events.empty() || events.size() > platform::Event::kMaxWaitObjects) {
        throw std::invalid_argument("DeviceEvent::waitAny needs 1 to 64 events");
    }
    std::array<platform::Event*, platform::Event::kMaxWaitObjects> locals{};
    std::array<platform::NamedEvent*, platform::Event::kMaxWaitObjects> shareds{};
    std::size_t localCount = 0;
    std::size_t sharedCount = 0;
    for (DeviceEvent* event : events) {
        // Checked before the kind is asked: an open handle that is not local must be named, so
        // std::get below cannot throw.
        if (event == nullptr || !event->isOpen()) throw std::invalid_argument("waiting on a closed device event");
        if (auto* local = std::get_if<std::unique_ptr<platform::Event>>(&event->m_event)) {
            locals[localCount++] = local->get();
        } else {
            shareds[sharedCount++] = &std::get<platform::NamedEvent>(event->m_event);
        }
    }
    // When one kind fills its whole list, the list has the order of events, so the platform's
    // index needs no translation: index 2 of three named events is events[2].
    if (localCount == events.size()) return platform::Event::waitAny(std::span(locals.data(), localCount), timeout);
    if (sharedCount == events.size()) {
        return platform::NamedEvent::waitAny(std::span(shareds.data(), sharedCount), timeout);
    }
    throw std::invalid_argument("one wait cannot mix named and unnamed device events");
}

}  // namespace korvane
