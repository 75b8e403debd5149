#include "common/devices/OccLink.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "common/wire/ByteArray.h"
#include "common/base/FastSingleLock.h"
#include "platform/sync/WaitDeadline.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {
using Error = CGenericCommunicationsDeviceError;
}  // namespace

COccLink::COccLink(std::uint32_t size, std::string_view name) { InitChannel(size, name); }

COccLink::COccLink() : COccLink(kDefaultSize, "Unknown") {}

COccLink::COccLink(Uninitialised) {}

COccLink::~COccLink() = default;

void COccLink::InitChannel(std::uint32_t size, std::string_view name) {
    m_nSize = size;
    m_nReadPosition = 0;
    m_pBuffer = nullptr;
    m_pCount = nullptr;
    m_strName = name;
    for (DeviceEvent& event : m_hEvents) event.close();
    m_hClosed = DeviceEvent::unnamed(platform::ResetMode::Manual);
    CreateEvents();
    SetTimeout(-1);
    MapBuffer();
}

void COccLink::CreateEvents() {
    using platform::ResetMode;
    m_hEvents[SpareEvent] = DeviceEvent::unnamed(ResetMode::Auto);
    // Manual, so that an abort ends every wait (the reader's and the writer's) until ResetAbort.
    m_hEvents[AbortEvent] = DeviceEvent::unnamed(ResetMode::Manual);
    m_hEvents[DataEvent] = DeviceEvent::unnamed(ResetMode::Manual);
    m_hEvents[AckEvent] = DeviceEvent::unnamed(ResetMode::Auto);
}

void COccLink::MapBuffer() {
    m_PrivateBuffer.assign(std::size_t{m_nSize} + kCountWordSize, std::byte{0});
    m_pBuffer = m_PrivateBuffer.data();
    m_pCount = m_pBuffer + m_nSize;
    m_bOpen = true;
    m_bPrivate = true;
}

void COccLink::Open(int) {
    m_hClosed.reset();
    m_bWrittenAhead = false;
    BeginSession();
}

void COccLink::BeginSession() {
    std::lock_guard session(m_SessionLock);
    ++m_nSession;
    m_bOpen = true;
}

void COccLink::WriteInSession(std::uint64_t session, const void* data, int length) {
    CFastSingleLock lock(m_WriteLock);
    // A shared channel's attach makes its session under the write lock: a session seen here
    // stays until this write is over (a close ends the write's wait).
    if (m_nSession.load() != session) ThrowError(Error::GenericLinkError);
    Write(data, length);
}

void COccLink::CloseSession(std::uint64_t session) {
    std::lock_guard lock(m_SessionLock);
    if (m_nSession.load() == session && IsOpen()) Close();
}

void COccLink::Close() {
    m_bOpen = false;
    m_bWrittenAhead = false;
    // Readers and writers blocked on the private channel learn at once that it closed.
    m_hClosed.set();
}

void COccLink::SetTimeout(int seconds) {
    if (seconds == -1) {
        m_nTimeout = -1;
        return;
    }
    m_nTimeout = static_cast<int>(std::clamp<long long>(seconds * 1000LL, INT_MIN, INT_MAX));
}

std::uint32_t COccLink::ReadCount() {
    std::uint8_t bytes[kCountWordSize];
    std::memcpy(bytes, m_pCount, kCountWordSize);
    const std::uint32_t count = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    // Only a broken or foreign peer writes a count the block area cannot hold: reading it
    // would run past the buffer.
    if (count > m_nSize) ThrowError(Error::GenericLinkError);
    return count;
}

void COccLink::StoreCount(std::uint32_t count) {
    const ByteArray bytes = ByteArray().u32(count);
    std::memcpy(m_pCount, bytes.data(), kCountWordSize);
}

void COccLink::WaitForEvent(int index) {
    // The awaited event comes first: a block taken (or written) just before the peer closed
    // counts as done rather than as aborted. The abort ends the wait only when nothing came.
    // A private channel's Close ends the wait too (a shared one's sets the abort event).
    std::array<DeviceEvent*, 3> events{&m_hEvents[index], nullptr, nullptr};
    std::size_t watched = 1;
    std::optional<std::size_t> abortAt;
    if (m_hEvents[AbortEvent].isOpen()) {
        abortAt = watched;
        events[watched++] = &m_hEvents[AbortEvent];
    }
    if (!m_hEvents[index].isNamed() && m_hClosed.isOpen()) events[watched++] = &m_hClosed;
    const std::span<DeviceEvent* const> awaited(events.data(), watched);
    const std::chrono::milliseconds timeout(m_nTimeout.load());
    std::optional<std::size_t> which;
    if (!WatchesPeer()) {
        which = DeviceEvent::waitAny(awaited, timeout);
    } else {
        // A peer that ended without closing sets no event: it is looked for between slices,
        // so it costs one slice rather than the whole time-out.
        const platform::WaitDeadline deadline(timeout);
        for (;;) {
            std::chrono::milliseconds slice = kPeerCheckSlice;
            if (!deadline.isForever()) {
                const std::uint64_t now = platform::uptimeMs();
                const std::uint64_t left = deadline.atMs() > now ? deadline.atMs() - now : 0;
                slice = std::min(slice, std::chrono::milliseconds(left));
            }
            which = DeviceEvent::waitAny(awaited, slice);
            if (which) break;
            // Looked at once more when the time is up, so that a peer that went in the last slice
            // ends the wait as gone, not as a time-out.
            if (!IsPeerPresent()) {
                Close();
                ThrowError(Error::GenericLinkError);
            }
            if (deadline.passed()) break;
        }
    }
    if (!which) ThrowError(index == DataEvent ? Error::WriteTimeout : Error::ReadTimeout);
    if (*which == abortAt) ThrowError(Error::LinkReadAborted);
    if (*which != 0) ThrowError(Error::GenericLinkError);
}

COccLink::BlockWait COccLink::WaitForBlock() {
    if (!IsOpen() || WatchesPeer()) return BlockWait::Ended;
    // The data event is manual-reset: waiting for it leaves it to the reader.
    std::array<DeviceEvent*, 3> events{&m_hEvents[DataEvent], nullptr, nullptr};
    std::size_t watched = 1;
    if (m_hEvents[AbortEvent].isOpen()) events[watched++] = &m_hEvents[AbortEvent];
    if (!m_hEvents[DataEvent].isNamed() && m_hClosed.isOpen()) events[watched++] = &m_hClosed;
    const std::optional<std::size_t> which =
        DeviceEvent::waitAny(std::span<DeviceEvent* const>(events.data(), watched),
                             std::chrono::milliseconds(m_nTimeout.load()));
    if (!which) return BlockWait::TimedOut;
    return *which == 0 ? BlockWait::Ready : BlockWait::Ended;
}

void COccLink::WaitForWrittenAhead() {
    if (!m_bWrittenAhead.exchange(false)) return;
    WaitForEvent(AckEvent);
}

bool COccLink::Publish(const void* data, int length) {
    if (!IsOpen()) ThrowError(Error::GenericLinkError);
    if (length == 0 || data == nullptr) return false;
    if (length < 0) ThrowError(Error::WrongSizedData);
    if (static_cast<std::uint32_t>(length) > m_nSize) ThrowError(Error::DataTooLargeError);
    WaitForWrittenAhead();
    // An acknowledgement still set belongs to an earlier block (its writer gave up waiting);
    // it must not pass for this block's.
    m_hEvents[AckEvent].reset();
    std::memcpy(m_pBuffer, data, static_cast<std::size_t>(length));
    StoreCount(static_cast<std::uint32_t>(length));
    return true;
}

void COccLink::WriteAhead(const void* data, int length) {
    CFastSingleLock lock(m_WriteLock);
    if (!Publish(data, length)) return;
    m_bWrittenAhead = true;
    m_hEvents[DataEvent].set();
    SignalArrival();
}

void COccLink::Write(const void* data, int length) {
    CFastSingleLock lock(m_WriteLock);
    if (!Publish(data, length)) return;
    m_hEvents[DataEvent].set();
    SignalArrival();
    WaitForEvent(AckEvent);
}

bool COccLink::IsWriteTaken() { return !m_bWrittenAhead.load() || m_hEvents[AckEvent].isSet(); }

std::uint32_t COccLink::TakePiece(std::byte* out, std::uint32_t length) {
    if (!IsOpen()) ThrowError(Error::GenericLinkError);
    if (m_nReadPosition == 0) WaitForEvent(DataEvent);
    const std::uint32_t count = ReadCount();
    const std::uint32_t position = m_nReadPosition.load();
    if (position > count) {
        // The block changed under a partial read: what is left of it is lost.
        m_nReadPosition = 0;
        ThrowError(Error::GenericLinkError);
    }
    const std::uint32_t piece = std::min(length, count - position);
    std::memcpy(out, m_pBuffer + position, piece);
    m_nReadPosition = position + piece;
    if (position + piece == count) {
        m_nReadPosition = 0;
        m_hEvents[DataEvent].reset();
        m_hEvents[AckEvent].set();
    }
    return piece;
}

void COccLink::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    CFastSingleLock lock(m_ReadLock);
    got = 0;
    auto* out = static_cast<std::byte*>(buffer);
    while (got < length) got += TakePiece(out + got, length - got);
}

void COccLink::ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) {
    CFastSingleLock lock(m_ReadLock);
    got = 0;
    if (length > 0) got = TakePiece(static_cast<std::byte*>(buffer), length);
}

int COccLink::BytesAvailable() {
    if (!m_hEvents[DataEvent].isSet()) return 0;
    return static_cast<int>(ReadCount());
}

}  // namespace korvane
