#pragma once
// The input of a reader that takes a stream of small messages off one device: each time it runs
// short it takes what the device holds in one call (ReadAvailable) and hands the bytes out from
// there, so a burst of messages costs one read of the device rather than one per field. What is
// held belongs to the stream: every read of that stream goes through the same buffer, and it is
// emptied when the stream is given up (Clear). A request larger than the buffer is read past it,
// straight into its destination.
//
// A read comes back whole or throws: what the device throws passes on; a device that ends the
// stream (a read that brings nothing) throws GenericLinkError, as a short Read does. A request
// the buffer can take is gathered whole before it is handed out, so a read that fails leaves
// what was held in place. A reader with a capacity of 0 holds nothing and reads every request
// from the device as it comes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

class CGenericCommunicationsDevice;

class CLinkReadBuffer {
public:
    static constexpr std::uint32_t kDefaultCapacity = 4096;

    explicit CLinkReadBuffer(std::uint32_t capacity = kDefaultCapacity);

    // Fills into with count bytes of the stream.
    void ReadExact(CGenericCommunicationsDevice& device, void* into, std::uint32_t count);
    // Reads past count bytes of the stream.
    void Skip(CGenericCommunicationsDevice& device, std::size_t count);
    // Waits for the device, as a read does, when nothing is held; then holds what it brought.
    void Fill(CGenericCommunicationsDevice& device);

    // What is held and not yet handed out, in stream order.
    std::span<const std::uint8_t> Held() const;
    // Hands out count held bytes (at most what is held) without copying them.
    void Consume(std::size_t count);
    // Throws away what is held.
    void Clear();

private:
    // Takes what the device holds into the room after what is held.
    void Refill(CGenericCommunicationsDevice& device);

    std::vector<std::uint8_t> m_Bytes;
    std::size_t m_nBegin = 0;
    std::size_t m_nEnd = 0;
};

}  // namespace korvane
