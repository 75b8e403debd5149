/*
 * Edits rings of linked elements, kept as next-element entries in one link table. A key release
 * goes to LinkGesture, which holds the first element as pending and joins or unlinks later ones
 * against it, then has the host mark what changed. The walks go through Next, which turns a
 * missing table or an entry outside it into an element on its own, so no walk leaves the table.
 * Join and Unlink keep a closed ring closed.
 */
#include "deskengine/engine/PathLinkTable.h"

#include "deskengine/engine/AutomationHost.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {
bool InTable(int element) { return element >= 0 && element < CPathLinkTable::kEntries; }
}  // namespace

CPathLinkTable::CPathLinkTable(MixSetupRecord::LinkRing* table, CAutomationHost* host) : m_pRing(table), m_pHost(host) {}

int CPathLinkTable::Next(int element) const {
    if (m_pRing == nullptr || !InTable(element)) return element;
    const int next = (*m_pRing)[static_cast<std::size_t>(element)];
    // An entry outside the table leaves the element on its own.
    return InTable(next) ? next : element;
}

// Also lifts the suspend, even with no table; the pending and last-touched elements are kept.
void CPathLinkTable::Reset() {
    if (m_pRing != nullptr) MixSetupRecord::ResetLinkRing(*m_pRing);
    m_bSuspended = false;
}

void CPathLinkTable::ToggleSuspend() {
    m_bSuspended = !m_bSuspended;
    LogValue("Suspend links;", m_bSuspended);
}

bool CPathLinkTable::IsLinked(int element) const { return element != -1 && InTable(element) && !Alone(element); }

// The start counts as a member of its own ring, so a lone element is in the ring it starts. When
// the chain runs into a loop that misses start, the step limit is what ends the walk.
bool CPathLinkTable::IsInRing(int start, int element) const {
    if (!InTable(start)) return false;
    int at = start;
    for (int steps = 0; steps < kEntries; ++steps) {
        if (at == element) return true;
        at = Next(at);
        if (at == start) break;
    }
    return false;
}

void CPathLinkTable::ForEachMember(int element, const std::function<void(int)>& visit) const {
    if (!InTable(element)) return;
    int at = element;
    for (int steps = 0; steps < kEntries; ++steps) {
        visit(at);
        at = Next(at);
        if (at == element) break;
    }
}

int CPathLinkTable::GetLinkState(int path, int section) const {
    const int element = ElementOf(path, section);
    if (!IsLinked(element)) return 0;
    return section == 1 ? 1 : 4;
}

void CPathLinkTable::Join(int a, int b) {
    if (!InTable(a) || !InTable(b) || m_pRing == nullptr) return;
    auto& ring = *m_pRing;
    const bool aloneA = Alone(a);
    const bool aloneB = Alone(b);
    if (!aloneA && !aloneB) return;
    if (aloneA && aloneB) {
        ring[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(b);
        ring[static_cast<std::size_t>(b)] = static_cast<std::int16_t>(a);
        return;
    }
    // The lone element goes in right after the other, taking over its successor before the other's
    // entry is overwritten. With the ring 3, 7 and a lone 9, Join(7, 9) sets entry 9 to 3 and
    // entry 7 to 9: 3, 7, 9, back to 3.
    const int lone = aloneA ? a : b;
    const int other = aloneA ? b : a;
    ring[static_cast<std::size_t>(lone)] = static_cast<std::int16_t>(Next(other));
    ring[static_cast<std::size_t>(other)] = static_cast<std::int16_t>(lone);
}

void CPathLinkTable::Unlink(int e) {
    if (!InTable(e) || Alone(e) || m_pRing == nullptr) return;
    auto& ring = *m_pRing;
    // The element before e: the walk round e's ring meets it last.
    int before = -1;
    ForEachMember(e, [&](int member) {
        if (Next(member) == e) before = member;
    });
    if (before == -1) {
        // The ring does not come back to e (a table that was never checked): e leaves alone.
        ring[static_cast<std::size_t>(e)] = static_cast<std::int16_t>(e);
        return;
    }
    // The predecessor must skip e before e points to itself; in reverse order Next(e) would
    // already be e and the ring would stay tied to it. In a ring of two the predecessor gets its
    // own number and ends up alone as well.
    ring[static_cast<std::size_t>(before)] = static_cast<std::int16_t>(Next(e));
    ring[static_cast<std::size_t>(e)] = static_cast<std::int16_t>(e);
}

void CPathLinkTable::RefreshRing(int e) {
    if (e == -1) return;
    if (m_pHost != nullptr) m_pHost->MarkPathChanged(StripOf(e), SectionOf(e));
    if (!InTable(e) || Alone(e) || m_pHost == nullptr) return;
    // Starting after e makes e the last one marked, so the test that follows the mark ends the
    // walk with every member of a closed ring marked once.
    int at = Next(e);
    for (int steps = 0; steps < kEntries; ++steps) {
        m_pHost->MarkChanged(at < kSection1Base ? 19 : 18, StripOf(at));
        if (at == e) break;
        at = Next(at);
    }
}

void CPathLinkTable::OnLinkKey(int path, int section, bool pressed) { LinkGesture(path, section, pressed, false, -1); }

void CPathLinkTable::OnSectionLinkKey(int path, int section, bool pressed, int sectionStrip) {
    LinkGesture(path, section, pressed, true, sectionStrip);
}

void CPathLinkTable::LinkGesture(int path, int section, bool pressed, bool sectionLink, int sectionStrip) {
    if (pressed) return;
    const bool eightTrackOrRev = path >= 64 && path <= 72;
    if (section == 1 && eightTrackOrRev) return;
    const int channels = m_pHost != nullptr ? m_pHost->ChannelStripCount() : 64;
    if (path < 0 || (path >= channels && !eightTrackOrRev)) return;
    const int e = ElementOf(path, section);
    // A section's links mode shows the ring of the strip whose link key was let go last.
    if (sectionLink) NoteTouched(e);
    if (m_nPending == -1) {
        m_nPending = e;
        RefreshRing(e);
        return;
    }
    if (e == m_nPending) {
        m_nPending = -1;
        RefreshRing(e);
        return;
    }
    // The pending element stays pending after a join or unlink, so one gesture can take in
    // several: releases of 3, 5, 7, 3 build the ring 3, 7, 5 and end. An element found in some
    // other ring is only logged.
    const int p = m_nPending;
    if (Alone(e)) {
        Join(p, e);
        if (m_pHost != nullptr) {
            if (sectionLink)
                m_pHost->RefreshSectionRecord(StripOf(p));
            else
                m_pHost->CopyPathModes(StripOf(p), SectionOf(p), path, section);
        }
    } else if (IsInRing(p, e)) {
        Unlink(e);
    } else {
        LogTwoValues("LINK  UNKNOWN;", p, " x_path;", e);
    }
    if (m_pHost != nullptr) {
        m_pHost->MarkPathChanged(StripOf(p), SectionOf(p));
        m_pHost->MarkPathChanged(path, section);
        if (sectionLink) m_pHost->ShowLinkChain(sectionStrip);
    }
}

}  // namespace korvane
