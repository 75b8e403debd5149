/*
 * Enters the section when built and leaves it when destroyed, so the section must outlive the
 * lock.
 */
#include "common/base/FastSingleLock.h"

namespace korvane {

CFastSingleLock::CFastSingleLock(CFastCriticalSection& section) : m_pSection(&section) {
    m_pSection->m_Section.lock();
}

CFastSingleLock::~CFastSingleLock() { m_pSection->m_Section.unlock(); }

}  // namespace korvane
