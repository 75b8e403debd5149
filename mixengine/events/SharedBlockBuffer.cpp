/*
 * Makes the shared memory and its event together or keeps neither, reporting a failure instead of
 * throwing it.
 */
#include "mixengine/events/SharedBlockBuffer.h"

#include <exception>

#include "common/base/DebugPrint.h"

namespace korvane {

CSharedBlockBuffer::CSharedBlockBuffer() {
    try {
        m_Memory.emplace(platform::SharedMemory::create(kBufferName, kSize));
        m_Sync.emplace(platform::NamedEvent::create(kSyncName, platform::ResetMode::Auto, false));
    } catch (const std::exception& error) {
        DebugPrint("The shared block buffer cannot be made: %s\n", error.what());
        // The memory may already exist when making the event fails, so both are reset.
        m_Memory.reset();
        m_Sync.reset();
    }
}

CSharedBlockBuffer::~CSharedBlockBuffer() = default;

}  // namespace korvane
