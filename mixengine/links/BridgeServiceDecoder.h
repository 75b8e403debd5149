#pragma once
// The console-link service stream a bridge client sends: requests of a u32 size (not looked
// at) and a u32 request code, little-endian; the read time-out request carries two more words,
// the second the time-out in seconds. The decoder takes the bytes in whatever pieces they
// arrive and reports each whole request once.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace korvane {

class CBridgeServiceDecoder {
public:
    static constexpr std::uint32_t kSetTimeoutRequest = 0x222820;

    struct Request {
        std::uint32_t code = 0;
        // Only for the time-out request.
        std::uint32_t timeoutSeconds = 0;
    };
    using OnRequest = std::function<void(const Request& request)>;

    void Feed(std::span<const std::uint8_t> bytes, const OnRequest& onRequest);
    // How many bytes the current request still needs.
    std::uint32_t Wanted() const { return 4 * m_nWords - m_nHave; }

private:
    std::array<std::uint8_t, 16> m_Bytes{};
    std::uint32_t m_nHave = 0;
    std::uint32_t m_nWords = 2;
};

}  // namespace korvane
