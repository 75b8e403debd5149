#pragma once
// The console link through a console link server over TCP. Link n has two connections to the
// server named by the "Echo Server" setting: data on port 1000 + 2n (each Write goes as a
// uint32 length and the bytes; the server sends raw link bytes back, and one greeting byte
// first) and service on port 1001 + 2n (requests of a code and optional data, each answered
// by one byte).
//
// The adaptor takes none of the device's locks; its owner serialises access. Abort() ends a
// blocked read on either connection; Close() from another thread ends it too.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/devices/GenericLinkAdaptor.h"
#include "platform/net/TcpSocket.h"

#include "common/names/RegistryNames.h"

namespace korvane {

class CSocketLinkAdaptor : public CGenericLinkAdaptor {
public:
    static constexpr int kDataPortBase = 1000;     // + 2n
    static constexpr int kServicePortBase = 1001;  // + 2n
    static int DataPortOf(int link) { return kDataPortBase + 2 * link; }
    static int ServicePortOf(int link) { return kServicePortBase + 2 * link; }

    // Service request codes.
    static constexpr std::uint32_t kLinkControl1Request = 0x222810;
    static constexpr std::uint32_t kSetTimeoutRequest = 0x222820;
    static constexpr std::uint32_t kLinkControl0Request = 0x222828;

    static constexpr int kDefaultReadTimeoutMs = 60000;
    // Connecting: retries a quarter of a second apart, fewer for an owner that retries itself;
    // each attempt waits this long for a server on another computer.
    static constexpr int kRetriesWithOwnerRetry = 2;
    static constexpr int kRetries = 8;
    static constexpr std::uint32_t kRetryPauseMs = 250;
    static constexpr int kConnectTimeoutMs = 5000;
    // A write waits this long for the server to take the data.
    static constexpr int kWriteTimeoutMs = 20 * 1000;
    // LinkControl0 drops what the link still carries, up to this much for this long.
    static constexpr std::uint32_t kDrainBytes = 128;
    static constexpr int kDrainTimeoutMs = 500;
    static constexpr std::uint32_t kClosePauseMs = 500;

    // Whether Nagle's algorithm is off on the data connection (HKCU, number, default 1).
    static constexpr std::string_view kNoDelayKey = TcpIpSettingsKey;
    static constexpr std::string_view kNoDelayValue = NoDelayValueName;

    // retry: the owner retries a failed Open itself, so Open gives up sooner.
    explicit CSocketLinkAdaptor(bool retry);
    ~CSocketLinkAdaptor() override;

    // Connects both connections of link n and takes the greeting. When the host names nothing
    // or a connection or the greeting fails, the adaptor stays closed; no error is thrown.
    void Open(int link) override;
    // Ends both connections, then pauses so the server sees them go before a new Open.
    void Close() override;
    // Exactly length bytes from the data connection.
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // One message on the data connection: the length as a uint32, then the bytes.
    void Write(const void* data, int length) override;
    int BytesAvailable() override;
    int GetHandle() override { return -1; }
    // Asks the server to use the time-out too; negative seconds wait without limit.
    void SetTimeout(int seconds) override;
    void LinkControl0() override;
    void LinkControl1() override;
    bool Abort() override;
    bool ResetAbort() override;

    bool GetRetry() const { return m_bRetry; }
    int GetDataTimeout() const { return m_nDataTimeout; }
    int GetServiceTimeout() const { return m_nServiceTimeout; }

private:
    // Sends one request and takes its one-byte answer.
    void ServiceRequest(std::uint32_t code, std::span<const std::uint8_t> data = {});
    bool ConnectWithRetries(platform::TcpSocket& socket, int basePort, std::string_view host, bool data);
    void CloseSockets();

    platform::TcpSocket m_DataSocket;
    platform::TcpSocket m_ServiceSocket;
    int m_nDataTimeout = kDefaultReadTimeoutMs;
    int m_nServiceTimeout = kDefaultReadTimeoutMs;
    bool m_bRetry;
};

}  // namespace korvane
