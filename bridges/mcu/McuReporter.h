#pragma once
// The DAW-to-console half of a Mackie Control port, after the reader has decoded the DAW's
// messages into DawImage: a report pass compares a copy of DawImage with ReportedImage and
// queues report entries for what changed (lamps, faders, V-pot rings, meters, strip names,
// timecode, display lines); the sender turns the queued entries into BridgePackets for
// DeskEngine and DeskScreen, each by its code's route.

#include <cstdint>
#include <vector>

#include "bridges/core/ReportSender.h"
#include "bridges/mcu/McuStateSnapshot.h"

namespace korvane {

class CMcuSurface;

class CMcuReporter {
public:
    using Form = CReportSender::Form;
    using Route = CReportSender::Route;
    using Destination = CReportSender::Destination;
    using Sink = CReportSender::Sink;

    explicit CMcuReporter(CMcuSurface& surface) : m_Surface(surface) {}

    // One pass of the report thread; the sender is to be woken after it.
    void Pass();

    // The route of a report code on this port (its variant, console type and sub-mode).
    Route RouteOf(std::uint8_t code) const;

    // Sends every waiting entry; returns how many packets went. Only the sender thread calls it.
    int SendReports(const Sink& sink);

private:
    void ReportLamps(bool keyLampRefresh);
    void ReportStrips();

    CMcuSurface& m_Surface;
    CMcuStateSnapshot m_Copy;
    std::vector<std::uint8_t> m_Sending;
};

}  // namespace korvane
