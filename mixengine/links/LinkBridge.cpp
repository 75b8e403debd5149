#include "mixengine/links/LinkBridge.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <limits>
#include <span>

#include <unistd.h>

#include "common/base/DebugPrint.h"
#include "platform/system/EventLog.h"
#include "common/devices/GenericSocketAdaptor.h"
#include "common/devices/ServerSocketAdaptor.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/links/BridgeDataDecoder.h"
#include "mixengine/links/BridgeServiceDecoder.h"
#include "platform/system/SuiteRoot.h"
#include "platform/net/TcpSocket.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// What has arrived of up to buffer.size() bytes, at least one; the connection's end or failure
// is thrown as the device error it stands for.
std::uint32_t ReadSome(CGenericSocketAdaptor& socket, std::span<std::uint8_t> buffer) {
    const CGenericSocketAdaptor::Socket connection = socket.GetSocket();
    if (!connection) throw Error(Error::SocketClosedError);
    const platform::TcpSocket::Result result = connection->read(buffer, platform::kForever);
    switch (result.status) {
        case platform::TcpSocket::Status::Ok:
            if (result.bytes > 0) return static_cast<std::uint32_t>(result.bytes);
            throw Error(Error::SocketClosedError);
        case platform::TcpSocket::Status::Reset: throw Error(Error::SocketResetError);
        case platform::TcpSocket::Status::Aborted: throw Error(Error::LinkReadAborted);
        default: throw Error(Error::SocketClosedError);
    }
}

// Errors that mean the client has gone (or the bridge was told to end).
// The thread id the traces name.
unsigned ThreadId() { return static_cast<unsigned>(::gettid()); }

bool EndsConnection(int code) {
    return code == Error::SocketResetError || code == Error::SocketClosedError || code == Error::LinkReadAborted;
}

}  // namespace

CLinkBridge::CLinkBridge(int link) : m_nLink(link) {}

CLinkBridge::~CLinkBridge() { Stop(); }

bool CLinkBridge::Stopping() const { return m_bStop.load() || Flags().LinkStop.load(); }

void CLinkBridge::Stop() {
    m_bStop = true;
    m_Stopped.set();
    std::lock_guard lock(m_ClientMutex);
    if (m_pPcLink) m_pPcLink->Abort();
    if (m_pDataListener) m_pDataListener->Abort();
    if (m_pServiceListener) m_pServiceListener->Abort();
    if (m_pDataClient) m_pDataClient->Abort();
    if (m_pServiceClient) m_pServiceClient->Abort();
}

bool CLinkBridge::Run(int retries) {
    DebugPrint("Started thread for link %d\n", m_nLink);
    auto pcLink = std::make_shared<CGenericSocketAdaptor>();
    {
        std::lock_guard lock(m_ClientMutex);
        m_pPcLink = pcLink;
    }
    pcLink->Open(kPcLinkBasePort + m_nLink);
    for (int attempt = 0; !pcLink->IsOpen() && attempt < retries && !m_bStop; ++attempt) {
        if (m_Stopped.wait(std::chrono::milliseconds(kConnectPauseMs))) break;
        pcLink->Open(kPcLinkBasePort + m_nLink);
    }
    const bool served = pcLink->IsOpen() && !m_bStop;
    if (served) {
        pcLink->SetTimeout(-1);
        {
            std::lock_guard lock(m_ClientMutex);
            m_pDataListener = std::make_unique<CServerSocketAdaptor>();
            m_pServiceListener = std::make_unique<CServerSocketAdaptor>();
        }
        if (m_bStop) {
            // Stop came before the listeners existed: nothing is served.
        } else {
            // The PC side is read from the start, so MixEngine's writer to it never waits for a
            // front end: what comes before one is there belongs to no session and is let go.
            std::thread forwarder([this] { ForwardThread(); });
            std::thread service([this] { ServiceThread(); });
            std::thread data([this] { DataThread(); });
            data.join();
            service.join();
            pcLink->Abort();
            forwarder.join();
            // Closed once the forwarder, which may be writing to it, has ended.
            std::lock_guard lock(m_ClientMutex);
            m_pForwardTo.reset();
            if (m_pDataClient) m_pDataClient->Close();
        }
    } else if (!m_bStop) {
        DebugPrint("ERROR : can not attach to link %d : Is MixEng Thread/Server Running ?\n", m_nLink);
        // The front ends of this link find nobody on its console-link ports until the next try.
        platform::EventLog(program_invocation_short_name)
            .warning("The console-link bridge of link " + std::to_string(m_nLink) +
                     " cannot reach the PC-client port " + std::to_string(kPcLinkBasePort + m_nLink) +
                     " of the \"Echo Server\" host: it is started again");
    }
    pcLink->Close();
    DebugPrint("Deleted thread for link %d\n", m_nLink);
    return served;
}

void CLinkBridge::ServiceThread() {
    platform::Thread::setCurrentName("MixEngService");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::BelowNormal);
    DebugPrint("threadLinkService\n");
    if (!m_pServiceListener->Listen(kServicePortBase + 2 * m_nLink)) return;
    if (const auto address = m_pServiceListener->ListenAddress()) m_nServicePort = address->port();
    const CServerSocketAdaptor::Socket socket = m_pServiceListener->Accept();
    m_pServiceListener->CloseListener();
    if (!socket || m_bStop) return;
    auto client = std::make_shared<CGenericSocketAdaptor>(socket, true);
    client->SetTimeout(-1);
    {
        std::lock_guard lock(m_ClientMutex);
        m_pServiceClient = client;
        if (m_bStop || m_bDataEnded) client->Abort();
    }
    DebugPrint("MIXENGINE:Connected Service On %d in thread %x\n", m_nLink, ThreadId());
    CBridgeServiceDecoder requests;
    std::array<std::uint8_t, 16> buffer{};
    const auto serve = [&](const CBridgeServiceDecoder::Request& request) {
        DebugPrint("Service %d IOCTL %x\n", m_nLink, request.code);
        if (request.code == kSetTimeoutRequest) {
            // A time-out from the client stays a time-out: never read as "wait for ever".
            const auto seconds = std::min<std::uint32_t>(request.timeoutSeconds, std::numeric_limits<int>::max());
            m_pPcLink->SetTimeout(static_cast<int>(seconds));
        } else if (request.code != kResetRequest && request.code != kPurgeRequest) {
            DebugPrint("You forgot to process the following IOCTL %u\n", request.code);
        }
        client->Write(&kServiceAnswer, 1);
    };
    while (!m_bStop && !m_bDataEnded) {
        try {
            const std::uint32_t got = ReadSome(*client, std::span<std::uint8_t>(buffer.data(), requests.Wanted()));
            requests.Feed(std::span<const std::uint8_t>(buffer.data(), got), serve);
        } catch (const Error& error) {
            DebugPrint("Error in service for link %d : 0x%x\n", m_nLink, error.GetErrorCode());
            if (EndsConnection(error.GetErrorCode()) || m_bStop) {
                DebugPrint("MIXENGINE:Socket error causes service to close\n");
                DebugPrint("Service %d Connection closed\n", m_nLink);
                break;
            }
        }
    }
    DebugPrint("Service thread for link %d terminates : %x\n", m_nLink, ThreadId());
    client->Close();
}

void CLinkBridge::DataThread() {
    platform::Thread::setCurrentName("MixEngData");
    DebugPrint("threadLinkData\n");
    auto endService = [this] {
        m_bDataEnded = true;
        std::lock_guard lock(m_ClientMutex);
        m_pServiceListener->Abort();
        if (m_pServiceClient) m_pServiceClient->Abort();
    };
    if (!m_pDataListener->Listen(kDataPortBase + 2 * m_nLink)) {
        endService();
        return;
    }
    if (const auto address = m_pDataListener->ListenAddress()) m_nDataPort = address->port();
    const CServerSocketAdaptor::Socket socket = m_pDataListener->Accept();
    m_pDataListener->CloseListener();
    if (!socket || Stopping()) {
        endService();
        return;
    }
    auto client = std::make_shared<CGenericSocketAdaptor>(socket, true);
    client->SetTimeout(-1);
    {
        std::lock_guard lock(m_ClientMutex);
        m_pDataClient = client;
        if (Stopping()) client->Abort();
    }
    DebugPrint("MIXENGINE:Connected Data On %d Thread %x\n", m_nLink, ThreadId());
    std::array<std::uint8_t, kPiece> piece{};
    CBridgeDataDecoder blocks;
    // Whatever of a block has arrived goes on at once, a piece at a time: the length word says
    // how much to pass on, never how much to hold.
    const auto passOn = [this](std::span<const std::uint8_t> bytes) {
        m_pPcLink->Write(bytes.data(), static_cast<int>(bytes.size()));
    };
    try {
        // The greeting is the first byte the front end gets, and what the PC side sends from then
        // on reaches it: both in one step under the lock the forwarder takes for each piece, so
        // no piece is let go after the greeting nor passed on before it. (One byte to a socket
        // just accepted never waits.)
        {
            std::lock_guard lock(m_ClientMutex);
            client->Write(&kGreeting, 1);
            m_pForwardTo = client;
        }
        while (!Stopping()) {
            try {
                const std::uint32_t got = ReadSome(*client, std::span<std::uint8_t>(piece.data(), blocks.Wanted()));
                blocks.Feed(std::span<const std::uint8_t>(piece.data(), got), passOn);
            } catch (const Error& error) {
                DebugPrint("Error in data thread for link %d : 0x%x\n", m_nLink, error.GetErrorCode());
                if (EndsConnection(error.GetErrorCode()) || Stopping()) throw;
            }
        }
    } catch (const Error&) {
        DebugPrint("MIXENGINE:Socket error causes data to close\n");
    }
    Flags().LinkStop = true;
    m_pPcLink->Abort();
    client->Abort();
    endService();
}

void CLinkBridge::ForwardThread() {
    platform::Thread::setCurrentName("MixEngForward");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::AboveNormal);
    const CGenericSocketAdaptor::Socket pc = m_pPcLink->GetSocket();
    std::array<std::uint8_t, kPiece> buffer{};
    while (pc && !Stopping()) {
        const platform::TcpSocket::Result result = pc->read(buffer, platform::kForever);
        // A closed, reset or failed PC side ends the forwarder: nothing false is passed on.
        if (!result.ok() || result.bytes == 0) break;
        std::shared_ptr<CGenericSocketAdaptor> client;
        {
            std::lock_guard lock(m_ClientMutex);
            client = m_pForwardTo;
        }
        if (!client) {
            if (m_nUnclaimedBytes.fetch_add(result.bytes) == 0)
                DebugPrint("Link %d: the PC side sent before a front end came: let go\n", m_nLink);
            continue;
        }
        try {
            client->Write(buffer.data(), static_cast<int>(result.bytes));
        } catch (const Error&) {
            break;
        }
    }
    // Without its PC side the bridge serves nobody: it ends, waiting for a front end or not, and
    // the supervisor connects the next one.
    Flags().LinkStop = true;
    std::lock_guard lock(m_ClientMutex);
    if (m_pDataListener) m_pDataListener->Abort();
    if (m_pDataClient) m_pDataClient->Abort();
}

}  // namespace korvane
