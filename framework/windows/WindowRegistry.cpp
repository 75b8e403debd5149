#include "framework/windows/WindowRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "framework/windows/Menu.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/Wnd.h"

namespace korvane::detail {

WindowData::WindowData() = default;
WindowData::~WindowData() = default;

namespace {

struct Entry {
    std::uint64_t made = 0;  // the order in which windows were made
    std::unique_ptr<WindowData> data;
};

struct Table {
    std::mutex mutex;
    // Found by number on every message a window gets: hashed, so a find touches a node or two.
    std::unordered_map<HwndNumber, Entry> live;
    std::vector<std::unique_ptr<WindowData>> graveyard;
    std::uint32_t counter = 0x100;
    std::uint64_t made = 0;
    int handlerDepth = 0;
};

// The windows that pass the filter, oldest first.
template <class Filter>
std::vector<HWND> Oldest(Table& t, Filter filter) {
    std::vector<std::pair<std::uint64_t, HWND>> found;
    for (auto& [number, entry] : t.live)
        if (filter(*entry.data)) found.emplace_back(entry.made, entry.data->hwnd);
    std::sort(found.begin(), found.end());
    std::vector<HWND> result;
    result.reserve(found.size());
    for (auto& [made, hwnd] : found) result.push_back(hwnd);
    return result;
}

Table& TheTable() {
    static Table table;
    return table;
}

HwndNumber OwnPrefix() { return static_cast<HwndNumber>(::getpid()) << 32; }

// Top-level windows between being listed and being entered in the table.
std::atomic<int> g_listing{0};

HwndNumber NextNumber(Table& t) {
    t.counter += 2;
    if (t.counter < 0x100) t.counter = 0x100;
    return OwnPrefix() | t.counter;
}

}  // namespace

bool WindowRegistry::IsOwnNumber(HWND hwnd) { return (HwndToNumber(hwnd) >> 32) == (OwnPrefix() >> 32); }

HWND WindowRegistry::Add(std::unique_ptr<WindowData> data, HwndNumber number) {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    if (number == 0 || t.live.count(number) != 0) number = NextNumber(t);
    while (t.live.count(number) != 0) number = NextNumber(t);
    data->hwnd = HwndFromNumber(number);
    HWND hwnd = data->hwnd;
    t.live.emplace(number, Entry{++t.made, std::move(data)});
    return hwnd;
}

HWND WindowRegistry::AddListed(std::unique_ptr<WindowData> data, const std::function<HwndNumber()>& list) {
    struct Listing {
        Listing() { ++g_listing; }
        ~Listing() { --g_listing; }
    } listing;
    return Add(std::move(data), list());
}

bool WindowRegistry::MayExist(HWND hwnd) {
    // The listing first: a number seen while no window is being listed belongs to a window
    // that is entered already, or to none.
    return g_listing.load() > 0 || Exists(hwnd);
}

WindowData* WindowRegistry::Find(HWND hwnd) {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.live.find(HwndToNumber(hwnd));
    return it == t.live.end() ? nullptr : it->second.data.get();
}

bool WindowRegistry::Exists(HWND hwnd) {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    return t.live.count(HwndToNumber(hwnd)) != 0;
}

void WindowRegistry::Remove(HWND hwnd) {
    std::unique_ptr<WindowData> gone;
    {
        auto& t = TheTable();
        std::lock_guard lock(t.mutex);
        auto it = t.live.find(HwndToNumber(hwnd));
        if (it == t.live.end()) return;
        gone = std::move(it->second.data);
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
    return Oldest(t, [](const WindowData& wd) { return !(wd.style & WS_CHILD); });
}

std::vector<HWND> WindowRegistry::Dependants(HWND hwnd) {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    return Oldest(t, [hwnd](const WindowData& wd) { return wd.parent == hwnd; });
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
        if (--t.handlerDepth == 0) freed.swap(t.graveyard);
    }
    // Freed outside the lock: a record may own an object whose destructor calls back in.
}

}  // namespace korvane::detail
