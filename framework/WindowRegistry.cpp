/*
 * Owns the record of each live window in one process-wide table, keyed by handle number and
 * guarded by a mutex. Lookups lock just long enough to search or to copy handles out. A window can
 * be removed while its own handler still runs, so records removed at a handler depth above zero
 * wait in a graveyard until the outermost handler leaves. EnterHandler and LeaveHandler must
 * therefore be paired.
 */
#include "framework/WindowRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "framework/Menu.h"
#include "framework/WinConstants.h"
#include "framework/WindowBehaviour.h"
#include "framework/Wnd.h"

namespace korvane::detail {

WindowData::WindowData() = default;
WindowData::~WindowData() = default;

namespace {

struct Table {
    std::mutex mutex;
    // Ordered by handle number, which grows with each window made.
    std::map<HwndNumber, std::unique_ptr<WindowData>> live;
    std::vector<std::unique_ptr<WindowData>> graveyard;
    std::uint32_t counter = 0x100;
    int handlerDepth = 0;
};

Table& TheTable() {
    static Table table;
    return table;
}

// Joins the low 22 bits of the process id to a 24-bit counter that moves in steps of 2, so
// programs get distinct ranges. The first number for process 5 is 0x5000102. The caller holds the
// lock.
HwndNumber NextNumber(Table& t) {
    const auto pid = static_cast<HwndNumber>(::getpid()) & 0x3FFFFF;
    t.counter = (t.counter + 2) & 0xFFFFFF;
    if (t.counter < 0x100) t.counter = 0x100;
    return (pid << 24) | t.counter;
}

}  // namespace

HWND WindowRegistry::Add(std::unique_ptr<WindowData> data) {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    // After the counter wraps, a number may still belong to a live window; such numbers are passed
    // over.
    HwndNumber number = NextNumber(t);
    while (t.live.count(number) != 0) number = NextNumber(t);
    data->hwnd = HwndFromNumber(number);
    HWND hwnd = data->hwnd;
    t.live.emplace(number, std::move(data));
    return hwnd;
}

// The pointer outlasts the lock but not the record: after a Remove it holds only until the
// outermost running handler has left.
WindowData* WindowRegistry::Find(HWND hwnd) {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.live.find(HwndToNumber(hwnd));
    return it == t.live.end() ? nullptr : it->second.get();
}

bool WindowRegistry::Exists(HWND hwnd) {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    return t.live.count(HwndToNumber(hwnd)) != 0;
}

void WindowRegistry::Remove(HWND hwnd) {
    // Declared outside the locked block, so a record freed at once is destroyed after the mutex is
    // released.
    std::unique_ptr<WindowData> gone;
    {
        auto& t = TheTable();
        std::lock_guard lock(t.mutex);
        auto it = t.live.find(HwndToNumber(hwnd));
        if (it == t.live.end()) return;
        gone = std::move(it->second);
        t.live.erase(it);
        if (t.handlerDepth > 0) {
            t.graveyard.push_back(std::move(gone));
            return;
        }
    }
}

std::vector<HWND> WindowRegistry::TopLevels() {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    std::vector<HWND> result;
    for (auto& [number, data] : t.live)
        if (!(data->style & WS_CHILD)) result.push_back(data->hwnd);
    return result;
}

std::vector<HWND> WindowRegistry::Dependants(HWND hwnd) {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    std::vector<HWND> result;
    for (auto& [number, data] : t.live)
        if (data->parent == hwnd) result.push_back(data->hwnd);
    return result;
}

void WindowRegistry::EnterHandler() {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    ++t.handlerDepth;
}

void WindowRegistry::LeaveHandler() {
    std::vector<std::unique_ptr<WindowData>> freed;
    {
        auto& t = TheTable();
        std::lock_guard lock(t.mutex);
        // Nested handlers only lower the count; records may still be in use further up the stack.
        if (--t.handlerDepth == 0) freed.swap(t.graveyard);
    }
    // Freed outside the lock: a record may own an object whose destructor calls back in.
}

}  // namespace korvane::detail
