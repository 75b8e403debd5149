/*
 * Keeps, for each path, a curve plotter and the list of meters that show it, and computes pictures
 * in batches rather than at each change. AssignMeter and ValueChanged lead to MarkDirty, which
 * puts a path on the EQ or dynamics ring, or its meters on the send list when it has no such
 * picture. Service later takes paths off a ring, reads the engine's current settings through
 * Record and computes. Rebuild has to follow a change of the allocated paths, since only it makes
 * and drops plotters.
 */
#include "mixengine/meters/TFTMeters.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr std::int32_t kEqTypes[] = {3, 4, 5, 6, 32, 33, 34, 35, 1, 2};
constexpr std::int32_t kDynamicsTypes[] = {26, 8, 9, 10};

bool Holds(std::span<const std::int32_t> words, std::span<const std::int32_t> types) {
    return std::any_of(words.begin(), words.end(),
                       [types](std::int32_t w) { return std::find(types.begin(), types.end(), w) != types.end(); });
}

}  // namespace

void CTFTMeters::Ring::Push(int path) {
    // Head equals tail both when empty and when full, so count tells the two apart. The queued
    // flags keep a path from entering twice, so kPaths places are enough.
    if (count >= kPaths) return;
    paths[static_cast<std::size_t>(tail)] = static_cast<std::int16_t>(path);
    tail = (tail + 1) % kPaths;
    ++count;
}

int CTFTMeters::Ring::Pop() {
    if (count == 0) return -1;
    const int path = paths[static_cast<std::size_t>(head)];
    head = (head + 1) % kPaths;
    --count;
    return path;
}

CTFTMeters::CTFTMeters(EngineState state, int consoleType) : m_State(std::move(state)), m_nConsoleType(consoleType) {
    const bool small = consoleType == 3;
    m_nPoints = m_nHeight = m_nWidth = small ? 80 : 100;
    m_nDynHeight = small ? 81 : 101;
    // The header fills this with 0, which is a real path: without -1, a first assignment to path 0
    // would look already done and return early.
    m_MeterPath.fill(-1);
}

CTFTMeters::~CTFTMeters() = default;

std::span<const std::int32_t> CTFTMeters::Description(int path) const {
    const std::size_t at = static_cast<std::size_t>(path) * CCurvePlotter::kDescriptionWords;
    // For path -1 the unsigned sum wraps round to 0 and would pass the size test, so the sign test
    // is what rejects it.
    if (path < 0 || at + CCurvePlotter::kDescriptionWords > m_State.descriptions.size()) return {};
    return m_State.descriptions.subspan(at, CCurvePlotter::kDescriptionWords);
}

bool CTFTMeters::HasEqTypes(int path) const { return Holds(Description(path), kEqTypes); }
bool CTFTMeters::HasDynamicsTypes(int path) const { return Holds(Description(path), kDynamicsTypes); }

const CCurvePlotter* CTFTMeters::Plotter(int path) const {
    return path >= 0 && path < kPaths ? m_Paths[static_cast<std::size_t>(path)].plotter.get() : nullptr;
}

void CTFTMeters::Note() {
    if (m_State.pendingWork != nullptr) *m_State.pendingWork = 1;
}

void CTFTMeters::AssignMeter(int meter, std::int16_t path) {
    if (meter < 0 || meter >= kMeters) return;
    const int shown = path < 0 ? -1 : path;
    if (shown >= kPaths) return;  // no such path
    int& current = m_MeterPath[static_cast<std::size_t>(meter)];
    if (current == shown) return;
    // The old path may stay queued with no meters left; Service then skips it.
    if (current >= 0) std::erase(m_Paths[static_cast<std::size_t>(current)].meters, meter);
    current = shown;
    if (shown < 0) {
        m_EqSend.push_back(meter);
        m_DynamicsSend.push_back(meter);
        Note();
        return;
    }
    std::vector<int>& meters = m_Paths[static_cast<std::size_t>(shown)].meters;
    if (std::find(meters.begin(), meters.end(), meter) == meters.end()) meters.push_back(meter);
    // Marking comes after the meter has joined the list, because MarkDirty queues nothing for a
    // path without meters.
    MarkEqDirty(shown);
    MarkDynamicsDirty(shown);
}

void CTFTMeters::MarkDirty(int path, bool eq) {
    if (path < 0 || path >= kPaths) return;
    PathSlot& slot = m_Paths[static_cast<std::size_t>(path)];
    if (!(eq ? HasEqTypes(path) : HasDynamicsTypes(path))) {
        // Nothing to draw: the meters hear at once.
        std::vector<int>& send = eq ? m_EqSend : m_DynamicsSend;
        send.insert(send.end(), slot.meters.begin(), slot.meters.end());
        Note();
        return;
    }
    bool& queued = eq ? slot.eqQueued : slot.dynamicsQueued;
    // A queued path needs no second place: Service reads the settings when it computes, so ten
    // changes before then cost one picture.
    if (slot.meters.empty() || queued) return;
    (eq ? m_Eq : m_Dynamics).Push(path);
    queued = true;
    Note();
    if (m_State.signal) m_State.signal();
}

void CTFTMeters::MarkEqDirty(int path) { MarkDirty(path, true); }
void CTFTMeters::MarkDynamicsDirty(int path) { MarkDirty(path, false); }

void CTFTMeters::ValueChanged(int path, int row, int control, std::int16_t value) {
    if (path < 0 || path >= kPaths) return;
    CCurvePlotter* plotter = m_Paths[static_cast<std::size_t>(path)].plotter.get();
    if (plotter == nullptr) return;
    switch (plotter->SetValue(row, control, value)) {
        case 1: MarkEqDirty(path); break;
        case 2: MarkDynamicsDirty(path); break;
        default: break;
    }
}

void CTFTMeters::Record(int path) {
    CCurvePlotter* plotter = m_Paths[static_cast<std::size_t>(path)].plotter.get();
    if (plotter == nullptr) return;
    static constexpr std::array<std::int32_t, 2> kModes{0, 1};
    const std::size_t at = static_cast<std::size_t>(path);
    plotter->Update(Description(path), at < m_State.sectionModes.size() ? m_State.sectionModes[at] : kModes);
    if (at < m_State.records.size()) plotter->SetRecord(m_State.records[at]);
}

void CTFTMeters::Rebuild() {
    // The larger count is walked so that paths beyond the allocated ones lose their plotters: with
    // 41 paths and 10 allocated, 10 to 40 are reset.
    const int paths = std::clamp(std::max(m_State.pathCount ? *m_State.pathCount : 0,
                                          m_State.allocatedCount ? *m_State.allocatedCount : 0), 0, kPaths);
    const int allocated = m_State.allocatedCount ? *m_State.allocatedCount : 0;
    for (int path = 0; path < paths; ++path) {
        PathSlot& slot = m_Paths[static_cast<std::size_t>(path)];
        const bool eq = HasEqTypes(path), dynamics = HasDynamicsTypes(path);
        if (path >= allocated || !(eq || dynamics)) {
            slot.plotter.reset();
            continue;
        }
        if (!slot.plotter) {
            slot.plotter = std::make_unique<CCurvePlotter>(m_nConsoleType);
            slot.plotter->Setup(m_nPoints, m_nHeight, m_nWidth, m_nDynHeight);
        }
        Record(path);
        if (eq) slot.plotter->ComputeEq();
        if (dynamics) slot.plotter->ComputeDynamics();
    }
    ResetQueues();
}

void CTFTMeters::ResetQueues() {
    m_Eq.Clear();
    m_Dynamics.Clear();
    for (PathSlot& slot : m_Paths) slot.eqQueued = slot.dynamicsQueued = false;
    for (int path = 0; path < kPaths; ++path) {
        if (!(HasEqTypes(path) || HasDynamicsTypes(path))) continue;
        Record(path);
        MarkEqDirty(path);
        MarkDynamicsDirty(path);
    }
    // A path with only one kind of picture has just put its meters on the other kind's send list;
    // this drops them, with whatever was listed before.
    m_EqSend.clear();
    m_DynamicsSend.clear();
}

bool CTFTMeters::Service(bool eq) {
    (eq ? m_EqSend : m_DynamicsSend).clear();
    Ring& ring = eq ? m_Eq : m_Dynamics;
    // Read before anything is taken: 20 queued gives true and leaves 4, and the next call gives
    // false and empties the ring. Exactly 16 also gives true, though none are left.
    const bool more = ring.count > kServiceBatch - 1;
    for (int n = 0; n < kServiceBatch && ring.count > 0; ++n) {
        const int path = ring.Pop();
        PathSlot& slot = m_Paths[static_cast<std::size_t>(path)];
        (eq ? slot.eqQueued : slot.dynamicsQueued) = false;
        // Since it was queued, the path may have lost its meters, its plotter or its types. A
        // skipped path still uses one of the sixteen turns.
        if (slot.meters.empty() || !slot.plotter || !(eq ? HasEqTypes(path) : HasDynamicsTypes(path))) continue;
        Record(path);
        if (eq) slot.plotter->ComputeEq(), ++eqComputed;
        else slot.plotter->ComputeDynamics(), ++dynamicsComputed;
    }
    return more;
}

bool CTFTMeters::ServiceEq() { return Service(true); }
bool CTFTMeters::ServiceDynamics() { return Service(false); }

}  // namespace korvane
