#pragma once
// Holds a CFastCriticalSection for exactly its own scope: no time-out, no early unlock.

#include "common/base/FastCriticalSection.h"

namespace korvane {

class CFastSingleLock {
public:
    explicit CFastSingleLock(CFastCriticalSection& section);
    virtual ~CFastSingleLock();
    CFastSingleLock(const CFastSingleLock&) = delete;
    CFastSingleLock& operator=(const CFastSingleLock&) = delete;

private:
    CFastCriticalSection* m_pSection;
};

}  // namespace korvane
