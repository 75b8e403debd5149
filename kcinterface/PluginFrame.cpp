/*
 * Builds and takes apart length-prefixed messages: Writer gathers a body, Frame puts its length in
 * front, Splitter holds received bytes until a body is whole, and Reader takes the fields out in
 * order. Numbers are copied in the machine's own byte order, so both ends must share it. Reader
 * only views the body, which must outlive it.
 */
#include "kcinterface/PluginFrame.h"

#include <cstring>

namespace KCP {

std::vector<std::uint8_t> PluginFrame::Frame(std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> out(4 + body.size());
    const auto n = static_cast<std::uint32_t>(body.size());
    std::memcpy(out.data(), &n, 4);
    if (!body.empty()) std::memcpy(out.data() + 4, body.data(), body.size());
    return out;
}

PluginFrame::Writer& PluginFrame::Writer::Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    m_Body.insert(m_Body.end(), b, b + n);
    return *this;
}

bool PluginFrame::Reader::Take(void* p, std::size_t n) {
    // m_nAt never passes the size, so the subtraction cannot wrap; a refused take leaves the
    // position where it was.
    if (m_Body.size() - m_nAt < n) return false;
    std::memcpy(p, m_Body.data() + m_nAt, n);
    m_nAt += n;
    return true;
}

std::optional<std::uint32_t> PluginFrame::Reader::U32() {
    std::uint32_t v = 0;
    return Take(&v, 4) ? std::optional(v) : std::nullopt;
}

std::optional<std::int32_t> PluginFrame::Reader::I32() {
    std::int32_t v = 0;
    return Take(&v, 4) ? std::optional(v) : std::nullopt;
}

std::optional<float> PluginFrame::Reader::F32() {
    float v = 0;
    return Take(&v, 4) ? std::optional(v) : std::nullopt;
}

std::optional<std::uint8_t> PluginFrame::Reader::U8() {
    std::uint8_t v = 0;
    return Take(&v, 1) ? std::optional(v) : std::nullopt;
}

void PluginFrame::Splitter::Feed(std::span<const std::uint8_t> bytes) {
    if (m_bBroken) return;
    m_Pending.insert(m_Pending.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<std::uint8_t>> PluginFrame::Splitter::Next() {
    if (m_bBroken || m_Pending.size() < 4) return std::nullopt;
    std::uint32_t n = 0;
    std::memcpy(&n, m_Pending.data(), 4);
    if (n == 0 || n > kMaxBody) {
        m_bBroken = true;
        m_Pending.clear();
        return std::nullopt;
    }
    // The length stays in m_Pending until its body is whole and is read again on the next call: 5
    // bytes of a 7-byte frame leave 1 < 3.
    if (m_Pending.size() - 4 < n) return std::nullopt;
    std::vector<std::uint8_t> body(m_Pending.begin() + 4, m_Pending.begin() + 4 + n);
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + 4 + n);
    return body;
}

}  // namespace KCP
