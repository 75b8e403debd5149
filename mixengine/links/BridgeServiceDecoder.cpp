/*
 * Cuts the service byte stream into requests by collecting bytes up to the length the current
 * request is known to need, then handing the decoded request to a callback.
 */
#include "mixengine/links/BridgeServiceDecoder.h"

namespace korvane {

namespace {

std::uint32_t Word(const std::array<std::uint8_t, 16>& bytes, int index) {
    const std::size_t at = static_cast<std::size_t>(4 * index);
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

void CBridgeServiceDecoder::Feed(std::span<const std::uint8_t> bytes, const OnRequest& onRequest) {
    for (const std::uint8_t byte : bytes) {
        m_Bytes[m_nHave++] = byte;
        if (m_nHave < 4 * m_nWords) continue;
        const std::uint32_t code = Word(m_Bytes, 1);
        if (code == kSetTimeoutRequest && m_nWords == 2) {
            m_nWords = 4;  // the time-out request's two words follow
            continue;
        }
        Request request;
        request.code = code;
        if (m_nWords == 4) request.timeoutSeconds = Word(m_Bytes, 3);
        // Reset before the callback, so that a callback that throws still leaves the decoder at
        // the start of a request.
        m_nHave = 0;
        m_nWords = 2;
        onRequest(request);
    }
}

}  // namespace korvane
