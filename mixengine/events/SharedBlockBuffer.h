#pragma once
// The block buffer a PC client takes large tables from: the shared memory "SharedZULServerBuffer"
// (0x200000 bytes) and the auto-reset event "SharedZULServerSync" the client sets once it has
// taken a piece. Made at each engine start, gone at its stop; without it tables go inline.

#include <cstddef>
#include <optional>

#include "platform/sync/NamedEvent.h"
#include "platform/sync/SharedMemory.h"

namespace korvane {

class CSharedBlockBuffer {
public:
    static constexpr std::size_t kSize = 0x200000;
    static constexpr const char* kBufferName = "SharedZULServerBuffer";
    static constexpr const char* kSyncName = "SharedZULServerSync";

    // Makes both; Exists() is false when either cannot be made.
    CSharedBlockBuffer();
    ~CSharedBlockBuffer();
    CSharedBlockBuffer(const CSharedBlockBuffer&) = delete;
    CSharedBlockBuffer& operator=(const CSharedBlockBuffer&) = delete;

    bool Exists() const { return m_Memory.has_value() && m_Sync.has_value(); }
    std::byte* Data() { return m_Memory ? m_Memory->data() : nullptr; }
    platform::NamedEvent* Sync() { return m_Sync ? &*m_Sync : nullptr; }

private:
    std::optional<platform::SharedMemory> m_Memory;
    std::optional<platform::NamedEvent> m_Sync;
};

}  // namespace korvane
