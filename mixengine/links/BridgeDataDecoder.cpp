/*
 * Unpacks a stream of blocks, each a four-byte length followed by that many bytes, and hands the
 * data on in pieces. Length and data may be split across Feed calls, since the counters last
 * between them.
 */
#include "mixengine/links/BridgeDataDecoder.h"

#include <algorithm>

namespace korvane {

void CBridgeDataDecoder::Feed(std::span<const std::uint8_t> bytes, const PassOn& passOn) {
    while (!bytes.empty()) {
        if (m_nLeft == 0) {
            m_Length[m_nHave++] = bytes.front();
            bytes = bytes.subspan(1);
            if (m_nHave < m_Length.size()) continue;
            m_nHave = 0;
            // Lowest byte first: 5, 1, 0, 0 gives 261. A zero length goes straight to the next
            // one.
            m_nLeft = std::uint32_t{m_Length[0]} | std::uint32_t{m_Length[1]} << 8 | std::uint32_t{m_Length[2]} << 16 |
                      std::uint32_t{m_Length[3]} << 24;
            continue;
        }
        const std::size_t count = std::min<std::size_t>({bytes.size(), m_nLeft, kPiece});
        passOn(bytes.first(count));
        m_nLeft -= static_cast<std::uint32_t>(count);
        bytes = bytes.subspan(count);
    }
}

std::uint32_t CBridgeDataDecoder::Wanted() const {
    return m_nLeft == 0 ? static_cast<std::uint32_t>(m_Length.size()) - m_nHave : std::min(m_nLeft, kPiece);
}

}  // namespace korvane
