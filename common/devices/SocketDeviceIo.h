#pragma once
// How the suite's TCP transports move bytes and report failures, written once for the socket
// adaptors and the console-link adaptor over TCP: every way a read or write can end that is
// not success becomes one CGenericCommunicationsDeviceError, so no outcome is ever taken for
// success and no loop spins on a failure that repeats.

#include <cstdint>
#include <span>

#include "platform/net/TcpSocket.h"

namespace korvane {

class SocketDeviceIo {
public:
    // Time-outs are milliseconds; any negative value waits without limit.
    //
    // Fills the whole buffer. Each wait for more bytes lasts at most timeoutMs, so a peer that
    // keeps sending never times out. got counts the bytes read, also when the read throws:
    // SocketClosedError when the peer has closed or there is no connection, SocketResetError
    // when the connection broke, LinkReadAborted after abort(), GenericLinkError on a time-out
    // and on anything else.
    static void Read(platform::TcpSocket* socket, std::span<std::uint8_t> buffer, int timeoutMs,
                     std::uint32_t& got);
    // The same, but returns after the first receive that brings anything.
    static void ReadAvailable(platform::TcpSocket* socket, std::span<std::uint8_t> buffer, int timeoutMs,
                              std::uint32_t& got);
    // Sends every byte within timeoutMs; any other outcome, a missing connection included,
    // throws GenericLinkError. A write cut short is never repeated: the peer would see the
    // start of the block twice.
    static void Write(platform::TcpSocket* socket, std::span<const std::uint8_t> data, int timeoutMs);
    // Bytes received and not read; SocketClosedError without a connection or when the system
    // cannot tell.
    static int BytesAvailable(const platform::TcpSocket* socket);

    // The error code a read that ended with this status reports (status Ok: none, -1).
    static int ReadErrorOf(platform::TcpSocket::Status status);

    // A number that names one connection in traces and GetHandle, unique within the process.
    static int NextSocketId();
};

}  // namespace korvane
