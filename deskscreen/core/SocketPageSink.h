#pragma once
// The pages' sink on one of the program's TCP links: each message goes out as one frame of the
// link, exactly as the link's own Send writes it.

#include "common/devices/SocketComms.h"
#include "deskscreen/pages/PageSink.h"

namespace korvane {

class CSocketPageSink : public CPageSink {
public:
    explicit CSocketPageSink(CSocketComms& socket) : m_Socket(socket) {}

    bool Send(std::span<const std::uint8_t> payload) override { return m_Socket.Send(payload); }
    bool IsOpen() const override { return m_Socket.IsOpen(); }

private:
    CSocketComms& m_Socket;
};

}  // namespace korvane
