/*
 * Plays a byte vector to its reader through a moving position and collects writes in a second
 * vector. Neither affects the other, so a reply must already be in the script or be added with
 * Append().
 */
#include "testkit/consolelink/ScriptedLinkDevice.h"

#include <algorithm>
#include <cstring>

namespace korvane::testkit {

ScriptedLinkDevice::ScriptedLinkDevice(std::vector<std::uint8_t> script) : m_script(std::move(script)) {
    m_bOpen = true;
}

void ScriptedLinkDevice::Write(const void* data, int length) {
    if (length <= 0) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_written.insert(m_written.end(), bytes, bytes + length);
}

void ScriptedLinkDevice::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    m_largestRead = std::max(m_largestRead, length);
    const std::size_t left = m_script.size() - m_position;
    // With 3 bytes left and 8 asked for, got is 3; at the end it is 0.
    got = static_cast<std::uint32_t>(std::min<std::size_t>(length, left));
    if (got > 0) std::memcpy(buffer, m_script.data() + m_position, got);
    m_position += got;
}

}  // namespace korvane::testkit
