#pragma once
// The section that guards a shared list, link or queue. It is re-entrant: a thread that holds
// it may enter it again (a device operation under its lock calls others that take the same
// lock). It is entered and left only through CFastSingleLock.

#include "platform/sync/RecursiveLock.h"

namespace korvane {

class CFastSingleLock;

class CFastCriticalSection {
public:
    CFastCriticalSection() = default;
    virtual ~CFastCriticalSection();
    CFastCriticalSection(const CFastCriticalSection&) = delete;
    CFastCriticalSection& operator=(const CFastCriticalSection&) = delete;

private:
    friend class CFastSingleLock;
    platform::RecursiveLock m_Section;
};

}  // namespace korvane
