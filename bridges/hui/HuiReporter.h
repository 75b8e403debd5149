#pragma once
// The DAW-to-console half of a HUI port, after the reader has decoded the DAW's messages into
// the surface's DawImage: a report pass compares a copy of DawImage with ReportedImage and
// queues report entries for what changed (lamps, faders, V-pot rings, meters, names, texts,
// timecode); a send pass turns the queued entries into BridgePackets for DeskEngine and
// DeskScreen, each by its code's route.

#include <cstdint>
#include <vector>

#include "bridges/core/ReportSender.h"
#include "bridges/hui/HuiStateSnapshot.h"

namespace korvane {

class CHuiSurface;

class CHuiReporter {
public:
    using Form = CReportSender::Form;
    using Route = CReportSender::Route;
    using Destination = CReportSender::Destination;
    using Sink = CReportSender::Sink;

    struct PassResult {
        bool wakeSender = false;
        bool wakeWriter = false;
    };

    explicit CHuiReporter(CHuiSurface& surface) : m_Surface(surface) {}

    // One pass of the report thread.
    PassResult Pass();

    // The route of a report code on a console of this type.
    static Route RouteOf(std::uint8_t code, int consoleType);

    // Sends every waiting entry of the surface's report queue; returns how many packets went.
    // Only the sender thread calls it.
    int SendReports(const Sink& sink);

private:
    bool ReportLamps(bool statusRefresh);
    void ReportStrips();

    CHuiSurface& m_Surface;
    // The report thread's own copy of DawImage, taken each pass.
    CHuiStateSnapshot m_Copy;
    // The sender thread's entries being sent.
    std::vector<std::uint8_t> m_Sending;
};

}  // namespace korvane
