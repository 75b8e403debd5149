/*
 * Turns differences between the DAW's state and what the console was last told into queued report
 * entries, and later sends those entries by route. Pass copies DawImage under the DAW lock, then
 * compares the copy with ReportedImage under the main and report locks, updating ReportedImage as
 * it queues. Refresh requests force entries for values that did not change. SendReports runs on
 * another thread and meets Pass only at the surface's report queue.
 */
#include "bridges/mcu/McuReporter.h"

#include <algorithm>
#include <string>

#include "bridges/mcu/McuFaderLaw.h"
#include "bridges/mcu/McuSurface.h"
#include "common/base/FastSingleLock.h"
#include "common/wire/BridgePacket.h"

namespace korvane {

// The tests run in order and the first match decides; a code that matches none gets a default
// Route. Part of the answer depends on the sub-mode, so the caller holds the main lock.
CMcuReporter::Route CMcuReporter::RouteOf(std::uint8_t code) const {
    namespace R = ReportCode;
    const CMcuSurface& s = m_Surface;
    const int c = code;
    const bool typeOne = s.ConsoleType == 1;
    if (c == R::kFlipLamp) return {Form::Key, true, true, false};
    if (R::kKeyLamps.holds(c) || R::kMuteLamps.holds(c) || R::kSoloLamps.holds(c))
        return {Form::Key, true, false, false};
    if (R::kSelectLamps.holds(c)) return {Form::Key, true, true, false};
    if (R::kRecordReadyLamps.holds(c)) {
        // The record-ready lamps go to the engine only in the record-ready select sub-mode or on a
        // console of type 1.
        const bool engine = s.SubMode == CMcuSurface::kRecReadySelect || typeOne;
        return {Form::Key, engine, true, false};
    }
    if (R::kAutomationLamps.holds(c)) return {Form::Key, false, true, false};
    if (R::kFaderLevels.holds(c) || R::kMeters.holds(c)) return {Form::Pair, true, false, false};
    if (R::kStripNames.holds(c)) return s.Variant.reportsStripNames ? Route{Form::Text, true, false, false} : Route{};
    if (R::kTransportLamps.holds(c) || R::kVpotRings.holds(c) || c == R::kSubMode || c == R::kBankNavigation ||
        R::kScrubLamps.holds(c) || c == R::kLinkStatus || c == R::kClosing)
        return {Form::Key, true, false, false};
    if (R::kParameterTexts.holds(c)) return {Form::Text, true, true, true};
    if (c == R::kTimecode || c == R::kInsertName) return {Form::Text, false, true, false};
    if (c == R::kAssignMode) return {Form::Key, true, true, true};
    if (R::kStatusLamps.holds(c)) return typeOne ? Route{Form::Key, true, false, false} : Route{};
    return {};
}

int CMcuReporter::SendReports(const Sink& sink) {
    // Entries are queued whole, so a whole queue holds whole entries.
    m_Surface.TakeReportQueue(m_Sending);
    // The route follows the sub-mode, which the apply thread changes under the main lock.
    return CReportSender::Send(m_Sending, static_cast<std::uint8_t>(m_Surface.PortIndex),
                               [this](std::uint8_t code) {
                                   // Held for the lookup of one route and released on return, so
                                   // the apply thread is not kept waiting by the sink.
                                   CFastSingleLock main(m_Surface.MainLock());
                                   return RouteOf(code);
                               },
                               sink);
}

// Called with the main and report locks held. The refresh forces the utility and scrub lamps, but
// transport lamps are queued only when they differ.
void CMcuReporter::ReportLamps(bool keyLampRefresh) {
    CMcuSurface& s = m_Surface;
    CMcuStateSnapshot& r = s.ReportedImage;
    if (m_Copy.TransportLamps != r.TransportLamps) {
        r.TransportLamps = m_Copy.TransportLamps;
        s.ReportStripLamp(0, ReportCode::kTransportLamps.first, m_Copy.TransportLamps);
    }
    if (m_Copy.UtilityLamps != r.UtilityLamps || keyLampRefresh) {
        // Stored even where the console type or port keeps the entry from being queued, so the
        // same difference is not found again on the next pass.
        r.UtilityLamps = m_Copy.UtilityLamps;
        if (s.ConsoleType == 1 && s.PortIndex == 0)
            s.ReportStripLamp(0, ReportCode::kStatusLamps.first, m_Copy.UtilityLamps);
    }
    if (m_Copy.ScrubCycleLamps != r.ScrubCycleLamps || keyLampRefresh) {
        r.ScrubCycleLamps = m_Copy.ScrubCycleLamps;
        if (s.PortIndex == 0) s.ReportStripLamp(0, ReportCode::kScrubLamps.first, m_Copy.ScrubCycleLamps);
    }
}

void CMcuReporter::ReportStrips() {
    CMcuSurface& s = m_Surface;
    CMcuStateSnapshot& r = s.ReportedImage;
    const auto& q = s.RefreshRequests;
    const bool all = q[CMcuSurface::kRefreshAllStrip] != 0;
    for (int i = 0; i < CMcuStateSnapshot::kStrips; ++i) {
        const auto k = static_cast<std::size_t>(i);
        auto& lamps = m_Copy.StripLamps[k];
        auto& reported = r.StripLamps[k];
        // Queues one lamp of this strip when it differs from the reported value or a refresh asks
        // for it, and records it as reported.
        const auto lamp = [&](int kind, bool refresh) {
            const auto at = static_cast<std::size_t>(kind);
            if (lamps[at] == reported[at] && !refresh) return;
            reported[at] = lamps[at];
            s.ReportStripLamp(i, kind, lamps[at]);
        };
        lamp(CMcuStateSnapshot::kMuteLamp, all || q[CMcuSurface::kRefreshMutes] != 0);
        lamp(CMcuStateSnapshot::kSoloLamp, all);
        lamp(CMcuStateSnapshot::kRecLamp, all || q[CMcuSurface::kRefreshRecLamps] != 0);
        // The automation bits are kept for the whole surface in strip 0's slot, so the other
        // strips have none to report.
        if (i == 0) lamp(CMcuStateSnapshot::kAutomationLamps, all);
        lamp(CMcuStateSnapshot::kSelectLamp, all);
        // The raw position bytes are compared, and the console level is worked out only for an
        // entry that is queued. Faders follow their own refresh request, not the one for all strip
        // values.
        if (m_Copy.FaderLsb[k] != r.FaderLsb[k] || m_Copy.FaderMsb[k] != r.FaderMsb[k] ||
            q[CMcuSurface::kRefreshFadersAndLines] != 0) {
            r.FaderLsb[k] = m_Copy.FaderLsb[k];
            r.FaderMsb[k] = m_Copy.FaderMsb[k];
            s.ReportFaderPosition(i, PitchBendToConsoleLevel(static_cast<std::uint8_t>(m_Copy.FaderLsb[k]),
                                                             static_cast<std::uint8_t>(m_Copy.FaderMsb[k])));
        }
        if (m_Copy.VpotRing[k] != r.VpotRing[k] || all) {
            r.VpotRing[k] = m_Copy.VpotRing[k];
            s.ReportVpotRing(i, m_Copy.VpotRing[k]);
        }
        if (m_Copy.MeterLevel[k] != r.MeterLevel[k] || all || q[CMcuSurface::kRefreshMeters] != 0) {
            r.MeterLevel[k] = m_Copy.MeterLevel[k];
            s.ReportMeter(i, m_Copy.MeterLevel[k]);
        }
        // Goes by the flag instead of a comparison, because CopyAndClear takes a name over only
        // when its flag is set and clears the flag in DawImage.
        if (m_Copy.StripNameChanged[k] && s.Variant.reportsStripNames) {
            r.StripNames[k] = m_Copy.StripNames[k];
            s.ReportStripName(ReportCode::kStripNames.at(i), m_Copy.StripNames[k]);
        }
    }
}

void CMcuReporter::Pass() {
    CMcuSurface& s = m_Surface;
    {
        // The DAW lock is held just for the copy, so the reader can go on decoding while the
        // entries are queued.
        CFastSingleLock daw(s.DawLock());
        m_Copy.CopyAndClear(s.DawImage);
    }
    // The order is main, report, then the DAW lock for the line flags below. Code that takes more
    // than one of them has to keep to it.
    CFastSingleLock main(s.MainLock());
    CFastSingleLock report(s.ReportLock());
    auto& q = s.RefreshRequests;
    CMcuStateSnapshot& r = s.ReportedImage;
    // While the section is not active only the shared lamps and the timecode are reported. The
    // other refresh requests stay set and are served by the first active pass.
    if (s.DawSectionState != CMcuSurface::kActive) {
        ReportLamps(q[CMcuSurface::kRefreshKeyLamps] != 0);
        q[CMcuSurface::kRefreshKeyLamps] = 0;
        if (m_Copy.TimecodeChanged) s.ReportTimecodeText(m_Copy.TimecodeText);
        return;
    }
    if (q[CMcuSurface::kRefreshVpots]) {
        s.ReportVpotRings();
        q[CMcuSurface::kRefreshVpots] = 0;
    }
    // The V-pot rings were queued above when asked for; these calls still compare each value on
    // its own.
    ReportLamps(q[CMcuSurface::kRefreshKeyLamps] != 0);
    ReportStrips();
    if (m_Copy.TimecodeChanged) s.ReportTimecodeText(m_Copy.TimecodeText);
    if (m_Copy.FlipLamp != r.FlipLamp) {
        r.FlipLamp = m_Copy.FlipLamp;
        s.ReportStripLamp(0, 8, m_Copy.FlipLamp);
    }
    for (int line : {2, 1, 0}) {
        const auto l = static_cast<std::size_t>(line);
        // The request that forces the faders in ReportStrips forces all three lines here as well.
        if (!m_Copy.LineChanged[l] && !q[CMcuSurface::kRefreshFadersAndLines]) continue;
        s.ReportDisplayLine(line, m_Copy.DisplayLines[l]);
        r.DisplayLines[l] = m_Copy.DisplayLines[l];
        CFastSingleLock daw(s.DawLock());
        s.DawImage.LineChanged[l] = 0;
    }
    // Cleared only at the end, because ReportStrips and the line loop both read these requests;
    // clearing the shared one earlier would leave the lines out.
    for (int refresh : {CMcuSurface::kRefreshRecLamps, CMcuSurface::kRefreshMeters, CMcuSurface::kRefreshAllStrip,
                        CMcuSurface::kRefreshFadersAndLines, CMcuSurface::kRefreshKeyLamps, CMcuSurface::kRefreshMutes})
        q[static_cast<std::size_t>(refresh)] = 0;
}

}  // namespace korvane
