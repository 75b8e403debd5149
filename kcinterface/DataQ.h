#pragma once
// The data block of a generic command: bytes appended in order, read back in order. The buffer
// grows in whole blocks as it fills.

#include <cstdint>
#include <memory>
#include <span>

class DataQ {
public:
    static constexpr std::uint32_t kBlockSize = 128;

    DataQ();
    virtual ~DataQ();
    DataQ(const DataQ&) = delete;
    DataQ& operator=(const DataQ&) = delete;

    void Append(const void* bytes, std::uint32_t count);
    // False (nothing copied) when fewer than count bytes are left to read.
    bool Read(void* destination, std::uint32_t count);

    template <typename T>
    void AppendValue(T value) { Append(&value, sizeof(T)); }
    template <typename T>
    bool ReadValue(T& value) { return Read(&value, sizeof(T)); }

    std::span<const std::uint8_t> Bytes() const { return {m_pData.get(), m_nWritePos}; }
    std::uint32_t Capacity() const { return m_nCapacity; }
    std::uint32_t FreeSpace() const { return m_nFree; }
    std::uint32_t ReadPosition() const { return m_nReadPos; }

private:
    std::uint32_t m_nBlockSize = kBlockSize;
    std::unique_ptr<std::uint8_t[]> m_pData;
    std::uint32_t m_nCapacity = 256;
    std::uint32_t m_nFree = 256;
    std::uint32_t m_nWritePos = 0;
    std::uint32_t m_nReadPos = 0;
};
