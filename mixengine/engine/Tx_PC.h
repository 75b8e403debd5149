#pragma once
// The sending side of the PC client link: no socket of its own, it takes the receiver's
// connection (ShareSocket). Every write is checked: one that fails, or that the client does not
// take within kWriteTimeout, closes the connection, so the receiver's next read ends it and the
// link listens for the next client; until then nothing more is sent.

#include <chrono>

#include "common/devices/SockLink.h"

namespace korvane {

class CTx_PC : public CSockLink {
public:
    static constexpr std::chrono::milliseconds kWriteTimeout{10000};

    CTx_PC();
    ~CTx_PC() override = default;

    void Write(const void* data, int length) override;
    // Writes that failed and closed the link.
    std::uint64_t FailedWrites() const { return m_nFailedWrites.load(); }

private:
    std::atomic<std::uint64_t> m_nFailedWrites{0};
};

}  // namespace korvane
