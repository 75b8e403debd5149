/*
 * Routes each record to the socket its destination names and passes over a destination whose
 * pointer is null.
 */
#include "bridges/preamp/PreampRecordSink.h"

#include "common/devices/SocketComms.h"

namespace korvane {

void CPreampSocketRecords::SendRecord(To to, std::span<const std::uint8_t> record) {
    CSocketComms* socket = to == To::Screen ? m_pScreenSocket : m_pEngineSocket;
    if (socket != nullptr) socket->Send(record);
}

}  // namespace korvane
