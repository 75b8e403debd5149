#pragma once
// One path-link table: rings of linked fader sections in one of the mix setup record's link
// tables (A links the faders: their cut keys, touches and knob switches act together; B, D and
// C the three-band EQ, four-band EQ and dynamics sections). Entry i is the next element of i's
// ring; i is alone when entry i = i. The link keys build the rings by a gesture: the first
// release makes its element pending, each further release joins or unlinks another element
// against it, a release of the pending element ends the gesture.
//
// A ring read from a file or changed by hand may not close: every walk ends after as many
// steps as the table has entries, and an entry outside the table ends it.
//
// Runs on the "MainAss" thread only.

#include <cstdint>
#include <functional>

#include "deskengine/base/MixSetupRecord.h"

namespace korvane {

class CAutomationHost;

class CPathLinkTable {
public:
    static constexpr int kEntries = MixSetupRecord::kLinkEntries;
    static constexpr int kSection1Base = 132;
    static constexpr int kElements = 264;

    // Over one of the live record's tables, or a table of a test's or tool's own; host: what the
    // table marks and asks (null: nothing is marked, 64 channel strips).
    CPathLinkTable(MixSetupRecord::LinkRing* table, CAutomationHost* host);

    void Reset();
    void ToggleSuspend();
    bool IsLinked(int element) const;
    bool IsInRing(int start, int element) const;
    int GetLinkState(int path, int section) const;
    void Join(int a, int b);
    void Unlink(int element);
    void RefreshRing(int element);
    void OnLinkKey(int path, int section, bool pressed);
    void OnSectionLinkKey(int path, int section, bool pressed, int sectionStrip);
    // Calls visit with every member of the element's ring, the element first; a lone element
    // visits only itself. Bounded as every walk.
    void ForEachMember(int element, const std::function<void(int member)>& visit) const;

    static int ElementOf(int path, int section) {
        return section == 0 ? path : section == 1 ? path + kSection1Base : 0;
    }
    static int StripOf(int element) { return element < kSection1Base ? element : element - kSection1Base; }
    static int SectionOf(int element) { return element < kSection1Base ? 0 : 1; }

    // The suspend (a desk change): while it is on, the faders' ring members follow no touch,
    // cut or knob switch of one another.
    bool IsSuspended() const { return m_bSuspended; }
    void SetSuspended(bool on) { m_bSuspended = on; }
    // The table's last-touched element, -1 none, as after every key-mode change: a touch of a
    // fader in one of table A's rings, or a section link key of a ring table, notes its element;
    // the select keys show that element's ring.
    int LastTouched() const { return m_nLastTouched; }
    void NoteTouched(int element) { m_nLastTouched = element; }
    void ForgetLastTouched() { m_nLastTouched = -1; }

    // The element the link gesture holds pending; -1 none. Only the table writes it.
    std::int32_t m_nPending = -1;
    // Written through NoteTouched and ForgetLastTouched; tests set it to show the rings a touched
    // element draws.
    std::int32_t m_nLastTouched = -1;

private:
    int Next(int element) const;
    bool Alone(int element) const { return Next(element) == element; }
    void LinkGesture(int path, int section, bool pressed, bool sectionLink, int sectionStrip);

    MixSetupRecord::LinkRing* m_pRing;
    CAutomationHost* m_pHost;
    bool m_bSuspended = false;
};

}  // namespace korvane
