/*
 * Splits a table into numbered parts and hands each to the client link, choosing between two
 * routes by size. Inline parts carry their bytes in the message and are sent without waiting.
 * Buffer parts share one memory block, so each must be taken by the client before the next
 * overwrites it.
 */
#include "mixengine/events/LargeTableSender.h"

#include <algorithm>
#include <cstring>

#include "common/base/DebugPrint.h"
#include "mixengine/events/SharedBlockBuffer.h"
#include "platform/system/Clock.h"

namespace korvane {

std::int32_t CLargeTableSender::ChunkSize(std::int32_t recordSize) {
    // A record size that is zero, negative or above the limit gives plain 30,000-byte chunks.
    // Otherwise it rounds down: records of 7 bytes give 4,285 * 7 = 29,995.
    if (recordSize <= 0 || recordSize > kMaxChunk) return kMaxChunk;
    return kMaxChunk / recordSize * recordSize;
}

bool CLargeTableSender::GoesThroughBuffer(const CSharedBlockBuffer* buffer, std::size_t length,
                                          std::int32_t recordSize) {
    return buffer != nullptr && buffer->Exists() && length > static_cast<std::size_t>(ChunkSize(recordSize));
}

CLargeTableSender::Result CLargeTableSender::SendLargeTable(std::span<const std::uint8_t> data, std::int32_t kind,
                                                            std::int32_t recordSize) {
    const std::int32_t handle = m_Client.Handle();
    if (handle == 0 || !m_Client.Connected()) return Result::NoClient;
    const auto length = static_cast<std::int32_t>(data.size());
    const std::int32_t chunk = ChunkSize(recordSize);
    // Rounds up: 70,000 bytes in chunks of 29,995 make 3, the last holding 10,010. An empty table
    // gives 0, so nothing is sent and the result is still Sent.
    const std::int32_t chunks = (length + chunk - 1) / chunk;

    if (GoesThroughBuffer(m_pBuffer, data.size(), recordSize)) {
        // Pieces of whole records; their count follows from the size actually used.
        std::int32_t piece = static_cast<std::int32_t>(CSharedBlockBuffer::kSize);
        if (recordSize > 0 && recordSize <= piece) piece = piece / recordSize * recordSize;
        const std::int32_t pieces = (length + piece - 1) / piece;
        platform::NamedEvent& sync = *m_pBuffer->Sync();
        // A signal left over from an earlier transfer that timed out would otherwise count as the
        // taking of piece 0.
        sync.reset();
        for (std::int32_t number = 0; number < pieces; ++number) {
            const std::int32_t offset = number * piece;
            const std::int32_t size = std::min(piece, length - offset);
            std::memcpy(m_pBuffer->Data(), data.data() + offset, static_cast<std::size_t>(size));
            m_Client.SendAutoData(handle, kind | kBufferFlag, length, number, pieces, size, {});
            // The deadline is set anew for each piece, so a table of several pieces may take
            // longer than kPieceWait in total.
            const std::uint64_t deadline = platform::uptimeMs() + static_cast<std::uint64_t>(kPieceWait.count());
            for (;;) {
                // Waiting in steps of 100 ms lets a dropped link be noticed long before the
                // deadline. The signal is tested first, so a piece taken at the last moment still
                // counts.
                if (sync.wait(kDropPoll)) break;
                if (!m_Client.Connected()) return Result::ClientGone;
                if (platform::uptimeMs() >= deadline) {
                    DebugPrint("The PC client did not take piece %d of table %d\n", number, kind);
                    return Result::TimedOut;
                }
            }
        }
        return Result::Sent;
    }
    for (std::int32_t number = 0; number < chunks; ++number) {
        const std::int32_t offset = number * chunk;
        const std::int32_t size = std::min(chunk, length - offset);
        m_Client.SendAutoData(handle, kind, length, number, chunks, size,
                              data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
    }
    return Result::Sent;
}

}  // namespace korvane
