#pragma once
// Sends a large table (link maps, gang map, mode tables) to the PC client as automation data:
// inline in chunks of at most 30,000 bytes (whole records), or, when the shared block buffer
// exists and more than one chunk is needed, through the buffer a piece of up to 2 MB at a time,
// waiting for the client to take each piece. That wait is bounded and ends at once when the PC
// link drops, so a client that goes away never holds the engine.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

namespace korvane {

class CSharedBlockBuffer;

// What the sender needs of the PC client link.
class PcTableClient {
public:
    virtual ~PcTableClient() = default;
    // The client's request handle; 0 while no client is attached.
    virtual std::int32_t Handle() const = 0;
    virtual bool Connected() const = 0;
    // One automation-data message: kind (| 0x8000 when the data is in the block buffer), the
    // table's whole length, the part's number and count, the part's length and its bytes
    // (empty when in the buffer).
    virtual void SendAutoData(std::int32_t handle, std::int32_t kind, std::int32_t length, std::int32_t part,
                              std::int32_t parts, std::int32_t partLength, std::span<const std::uint8_t> bytes) = 0;
};

class CLargeTableSender {
public:
    static constexpr std::int32_t kMaxChunk = 30000;
    static constexpr std::int32_t kBufferFlag = 0x8000;
    static constexpr std::chrono::milliseconds kPieceWait{30000};
    static constexpr std::chrono::milliseconds kDropPoll{100};

    // Queued: handed to a sender that sends the table on a thread of its own (CPcSender), so
    // that no caller waits for the client to take its pieces.
    enum class Result { NoClient, Sent, ClientGone, TimedOut, Queued };

    CLargeTableSender(PcTableClient& client, CSharedBlockBuffer* buffer) : m_Client(client), m_pBuffer(buffer) {}

    Result SendLargeTable(std::span<const std::uint8_t> data, std::int32_t kind, std::int32_t recordSize);

    // Whole records of at most kMaxChunk bytes.
    static std::int32_t ChunkSize(std::int32_t recordSize);
    // Whether a table of this length goes through the buffer, a piece at a time, each waited for.
    static bool GoesThroughBuffer(const CSharedBlockBuffer* buffer, std::size_t length, std::int32_t recordSize);

private:
    PcTableClient& m_Client;
    CSharedBlockBuffer* m_pBuffer;
};

}  // namespace korvane
