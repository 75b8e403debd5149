/*
 * Turns differences between the DAW's state and what was last reported into report entries, and
 * sends the queued entries on. A pass copies the DAW image under its own lock, then compares the
 * copy with the reported image while holding the main and report locks. Refresh requests force
 * entries even where nothing changed, and are cleared once they have been served. The queue is
 * emptied separately by SendReports, so a pass only says whether the sender or the writer should
 * be woken.
 */
#include "bridges/hui/HuiReporter.h"

#include <algorithm>
#include <vector>

#include "bridges/hui/HuiSurface.h"
#include "common/base/FastSingleLock.h"
#include "common/wire/BridgePacket.h"

namespace korvane {

// Picks the form and the destinations of an entry by its code; the first match counts. A code in
// none of the ranges gets a default Route, and so do the status lamps unless the console type is
// 1.
CHuiReporter::Route CHuiReporter::RouteOf(std::uint8_t code, int consoleType) {
    namespace R = ReportCode;
    const int c = code;
    if (R::kKeyLamps.holds(c) || R::kMuteLamps.holds(c) || R::kSoloLamps.holds(c) || c == R::kLinkStatus)
        return {Form::Key, true, true, false};
    if (R::kRecordReadyLamps.holds(c) || R::kAutomationLamps.holds(c) || R::kTransportLamps.holds(c) ||
        c == R::kInsertStrip || R::kScrubLamps.holds(c) || c == R::kClosing)
        return {Form::Key, true, false, false};
    if (R::kStatusLamps.holds(c)) return consoleType == 1 ? Route{Form::Key, true, false, false} : Route{};
    if (R::kSendMutes.holds(c) || R::kConsoleVpotRings.holds(c) || c == R::kDawStatusLamp6 || c == R::kDawStatusLamp7)
        return {Form::Key, false, true, false};
    if (c == R::kAssignMode) return {Form::Key, true, true, true};
    if (R::kFaderLevels.holds(c) || R::kMeters.holds(c)) return {Form::Pair, true, false, false};
    if (R::kStripNames.holds(c)) return {Form::Text, true, true, false};
    if (R::kDisplayLines.holds(c) || c == R::kTimecode || c == R::kInsertName) return {Form::Text, false, true, false};
    return {};
}

int CHuiReporter::SendReports(const Sink& sink) {
    // Entries are queued whole, so a whole queue holds whole entries.
    m_Surface.TakeReportQueue(m_Sending);
    // Read once and captured by value, so one batch is routed by one console type.
    const int consoleType = m_Surface.ConsoleType;
    return CReportSender::Send(m_Sending, static_cast<std::uint8_t>(m_Surface.PortIndex),
                               [consoleType](std::uint8_t code) { return RouteOf(code, consoleType); }, sink);
}

CHuiReporter::PassResult CHuiReporter::Pass() {
    CHuiSurface& s = m_Surface;
    {
        // Held for the copy only. The comparison below works on m_Copy and does not keep the DAW
        // image locked.
        CFastSingleLock daw(s.DawLock());
        m_Copy.CopyAndClear(s.DawImage);
    }
    // The order is main, then report, and further down the DAW lock inside both. Code that waits
    // for the main lock while holding the DAW lock could deadlock with this pass.
    CFastSingleLock main(s.MainLock());
    CFastSingleLock report(s.ReportLock());
    PassResult result;
    auto& requests = s.RefreshRequests;
    const int state = s.DawSectionState;
    // Outside the active and held states only the timecode and the port's lamps are reported.
    // Apart from the status request, refresh requests stay set for a later pass.
    if (state != CHuiSurface::kActive && state != CHuiSurface::kHeld) {
        bool found = false;
        if (m_Copy.TimecodeChanged) {
            s.ReportTextBlock(m_Copy.TimecodeText);
            found = true;
        }
        // ReportLamps stands on the left so that it runs even when the timecode has already set
        // found.
        found = ReportLamps(requests[CHuiSurface::kRefreshStatus] != 0) || found;
        requests[CHuiSurface::kRefreshStatus] = 0;
        result.wakeSender = found;
        return result;
    }

    auto& r = s.ReportedImage;
    // Served and cleared on its own, so it is missing from the list of requests cleared further
    // down.
    if (requests[CHuiSurface::kRefreshVpots]) {
        s.ReportVpotLamps();
        s.ReportAssignTexts();
        requests[CHuiSurface::kRefreshVpots] = 0;
    }
    if (m_Copy.InsertSelectRequest) {
        r.SelectedInsert = m_Copy.SelectedInsert;
        r.InsertSelectRequest = 0;
    }
    ReportLamps(requests[CHuiSurface::kRefreshStatus] != 0);
    ReportStrips();
    // Has to be tested before the loop below clears the fader request.
    if (m_Copy.StripNameDirty[7] || requests[CHuiSurface::kRefreshFadersAndNames]) result.wakeWriter = true;
    // Cleared only now, because ReportLamps and ReportStrips read them above.
    for (int k : {CHuiSurface::kRefreshFadersAndNames, CHuiSurface::kRefreshStripLamps, CHuiSurface::kRefreshStatus,
                  CHuiSurface::kRefreshMeters, CHuiSurface::kRefreshMutes}) {
        requests[k] = 0;
    }
    if (m_Copy.TimecodeChanged) s.ReportTextBlock(m_Copy.TimecodeText);
    if (m_Copy.SelectionChanged) {
        s.ReportAssignTexts();
        s.ReportSendLamps();
    }
    // The range check protects the index into the strip names, since the selected insert can lie
    // outside the strips.
    if (m_Copy.InsertSelectRequest && m_Copy.SelectedInsert >= 0 && m_Copy.SelectedInsert < CHuiStateSnapshot::kStrips) {
        s.InsertName = m_Copy.StripNames[m_Copy.SelectedInsert];
        {
            // The request is cleared in the live image, not in the copy, and that needs the DAW
            // lock again.
            CFastSingleLock daw(s.DawLock());
            s.DawImage.InsertSelectRequest = 0;
        }
        if (s.AssignMode == CHuiSurface::kPlugin) s.ReportPluginState();
    }
    if (m_Copy.SendMuteLampChanged) {
        s.SendMuteMode = m_Copy.SendMuteLamp;
        s.ReportAssignTexts();
    }
    result.wakeSender = true;
    return result;
}

// The result tells that a change or a refresh was seen, not that an entry was queued. On port 3 a
// status refresh returns true although neither the status nor the scrub lamps are reported there.
bool CHuiReporter::ReportLamps(bool statusRefresh) {
    CHuiSurface& s = m_Surface;
    auto& r = s.ReportedImage;
    bool found = false;
    // A status refresh does not repeat these lamps; they are reported on a change only, but by
    // every port.
    if (m_Copy.TransportLamps != r.TransportLamps) {
        r.TransportLamps = m_Copy.TransportLamps;
        s.ReportStripLamp(255, ReportCode::kTransportLamps.first, r.TransportLamps);
        found = true;
    }
    if (m_Copy.StatusLamps != r.StatusLamps || statusRefresh) {
        r.StatusLamps = m_Copy.StatusLamps;
        if (s.ConsoleType == 1 && s.PortIndex == 0)
            s.ReportStripLamp(255, ReportCode::kStatusLamps.first, r.StatusLamps);
        found = true;
    }
    if (m_Copy.ScrubShuttleLamps != r.ScrubShuttleLamps || statusRefresh) {
        r.ScrubShuttleLamps = m_Copy.ScrubShuttleLamps;
        if (s.PortIndex == 0) s.ReportStripLamp(255, ReportCode::kScrubLamps.first, r.ScrubShuttleLamps);
        found = true;
    }
    return found;
}

// Needs the locks Pass holds and must run before Pass clears the requests. Values are compared
// with the reported image, which is then brought up to date, so an unchanged strip normally adds
// nothing.
void CHuiReporter::ReportStrips() {
    CHuiSurface& s = m_Surface;
    auto& r = s.ReportedImage;
    const auto& requests = s.RefreshRequests;
    const bool faders = requests[CHuiSurface::kRefreshFadersAndNames] != 0;
    const bool lamps = requests[CHuiSurface::kRefreshStripLamps] != 0;
    const bool mutes = requests[CHuiSurface::kRefreshMutes] != 0;
    const bool meters = requests[CHuiSurface::kRefreshMeters] != 0;
    const bool typeOne = s.ConsoleType == 1;
    const int mode = s.AssignMode;
    for (int i = 0; i < CHuiStateSnapshot::kStrips; ++i) {
        if (m_Copy.StripRecReady[i] != r.StripRecReady[i] || lamps) {
            // The lamp is remembered below even when mode and console type keep it from being
            // reported. After a change of mode this loop therefore reports it again only on a new
            // change or a lamp refresh.
            if (mode == CHuiSurface::kRecReady || lamps || typeOne) s.ReportStripLamp(i, 0, m_Copy.StripRecReady[i]);
            r.StripRecReady[i] = m_Copy.StripRecReady[i];
        }
        if (m_Copy.StripAutoLamp[i] != r.StripAutoLamp[i] || lamps) {
            if (mode == CHuiSurface::kAutoMode || lamps || typeOne) s.ReportStripLamp(i, 1, m_Copy.StripAutoLamp[i]);
            r.StripAutoLamp[i] = m_Copy.StripAutoLamp[i];
        }
        if (m_Copy.StripMute[i] != r.StripMute[i] || lamps || mutes) {
            s.ReportStripLamp(i, 3, m_Copy.StripMute[i]);
            r.StripMute[i] = m_Copy.StripMute[i];
        }
        if (m_Copy.StripSolo[i] != r.StripSolo[i] || lamps) {
            s.ReportStripLamp(i, 2, m_Copy.StripSolo[i]);
            r.StripSolo[i] = m_Copy.StripSolo[i];
        }
        if (m_Copy.StripVselect[i] != r.StripVselect[i] || lamps) {
            // The lamp is reported only in sends mode with send mutes on, and a lamp refresh does
            // not override that.
            if (mode == CHuiSurface::kSends && s.SendMuteMode) s.ReportSendMuteLamp(i, m_Copy.StripVselect[i]);
            r.StripVselect[i] = m_Copy.StripVselect[i];
        }
        // The two halves form one position, so a change in either reports the whole level.
        if (m_Copy.FaderHigh[i] != r.FaderHigh[i] || m_Copy.FaderLow[i] != r.FaderLow[i] || faders) {
            s.ReportFaderPosition(i, m_Copy.FaderLevel(i));
            r.FaderHigh[i] = m_Copy.FaderHigh[i];
            r.FaderLow[i] = m_Copy.FaderLow[i];
        }
        if (m_Copy.VselLamp[i] != r.VselLamp[i] || lamps) {
            s.ReportVpotLamp(i, m_Copy.VselLamp[i]);
            r.VselLamp[i] = m_Copy.VselLamp[i];
        }
        // Names are not compared with the reported image; the dirty flag or a fader refresh
        // decides.
        if (m_Copy.StripNameDirty[i] || faders) s.ReportStripName(ReportCode::kStripNames.at(i), m_Copy.StripNames[i]);
        if (m_Copy.AlternateTextChanged[i]) {
            const auto& text = m_Copy.AlternateTexts[i];
            if (mode == CHuiSurface::kPlugin) {
                s.ReportTextLine(i, text, false);
            } else if (mode == CHuiSurface::kSends && s.SendsUpperHalf && i >= 4) {
                s.ReportTextLine(i, text, false);
            } else if (mode == CHuiSurface::kSends && !s.SendsUpperHalf && i < 4) {
                s.ReportTextLine(i + 4, text, false);
            }
        }
        if (m_Copy.MeterLeft[i] != r.MeterLeft[i] || lamps || meters) {
            s.ReportMeter(i, 0, m_Copy.MeterLeft[i]);
            // A level above the maximum is reported but not remembered, so it still differs from
            // the reported image at the next pass and is reported again.
            if (m_Copy.MeterLeft[i] <= CHuiStateSnapshot::kMaxMeterLevel) r.MeterLeft[i] = m_Copy.MeterLeft[i];
        }
        if (m_Copy.MeterRight[i] != r.MeterRight[i] || lamps || meters) {
            s.ReportMeter(i, 1, m_Copy.MeterRight[i]);
            if (m_Copy.MeterRight[i] <= CHuiStateSnapshot::kMaxMeterLevel) r.MeterRight[i] = m_Copy.MeterRight[i];
        }
    }
}

}  // namespace korvane
