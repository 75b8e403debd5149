#pragma once
// Where PreampLink's status records go: DeskScreen's preamp server (5510) and DeskEngine's
// (5509). The serial link sends each record to DeskScreen first, then to DeskEngine, except the
// meter records, which only DeskScreen shows. A record to a socket that is not connected is
// dropped.

#include <cstdint>
#include <span>

namespace korvane {

class CSocketComms;

class CPreampRecordSink {
public:
    enum class To { Screen, Engine };

    virtual ~CPreampRecordSink() = default;
    virtual void SendRecord(To to, std::span<const std::uint8_t> record) = 0;
};

// The console link's two sockets (not owned; either may be null).
class CPreampSocketRecords final : public CPreampRecordSink {
public:
    CPreampSocketRecords(CSocketComms* engineSocket, CSocketComms* screenSocket)
        : m_pEngineSocket(engineSocket), m_pScreenSocket(screenSocket) {}
    void SendRecord(To to, std::span<const std::uint8_t> record) override;

private:
    CSocketComms* const m_pEngineSocket;
    CSocketComms* const m_pScreenSocket;
};

}  // namespace korvane
