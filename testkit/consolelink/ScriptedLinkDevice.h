#pragma once
// The console link as a scripted byte stream, for code that reads and writes a console link
// without a link server: reads deliver the script's bytes in order and come up short (as a
// timed-out link read does) when it runs out; writes are kept in order. Single-threaded.

#include <cstdint>
#include <span>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane::testkit {

class ScriptedLinkDevice : public CGenericCommunicationsDevice {
public:
    explicit ScriptedLinkDevice(std::vector<std::uint8_t> script = {});

    void Append(std::span<const std::uint8_t> bytes) { m_script.insert(m_script.end(), bytes.begin(), bytes.end()); }
    const std::vector<std::uint8_t>& Written() const { return m_written; }
    std::size_t ReadPosition() const { return m_position; }
    // The largest single read asked for so far.
    std::uint32_t LargestRead() const { return m_largestRead; }

    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    void Write(const void* data, int length) override;
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    int BytesAvailable() override { return static_cast<int>(m_script.size() - m_position); }
    int GetHandle() override { return -1; }

private:
    std::vector<std::uint8_t> m_script;
    std::size_t m_position = 0;
    std::vector<std::uint8_t> m_written;
    std::uint32_t m_largestRead = 0;
};

}  // namespace korvane::testkit
