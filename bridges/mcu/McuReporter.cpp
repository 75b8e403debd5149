#include "bridges/mcu/McuReporter.h"

#include <algorithm>
#include <string>

#include "bridges/mcu/McuFaderLaw.h"
#include "bridges/mcu/McuSurface.h"
#include "common/base/FastSingleLock.h"
#include "common/wire/BridgePacket.h"

namespace korvane {

namespace {

bool InRange(int code, int first, int last) { return code >= first && code <= last; }

}  // namespace

CMcuReporter::Route CMcuReporter::RouteOf(std::uint8_t code) const {
    const CMcuSurface& s = m_Surface;
    const int c = code;
    const bool typeOne = s.ConsoleType == 1;
    if (c == 8) return {Form::Key, true, true, false};
    if (InRange(c, 1, 18) || InRange(c, 20, 27) || InRange(c, 36, 43)) return {Form::Key, true, false, false};
    if (InRange(c, 44, 51)) return {Form::Key, true, true, false};
    if (InRange(c, 52, 59)) {
        const bool engine = s.SubMode == CMcuSurface::kRecReadySelect || typeOne;
        return {Form::Key, engine, true, false};
    }
    if (InRange(c, 60, 67)) return {Form::Key, false, true, false};
    if (InRange(c, 68, 75) || InRange(c, 139, 146)) return {Form::Pair, true, false, false};
    if (InRange(c, 76, 83)) return s.Variant.reportsStripNames ? Route{Form::Text, true, false, false} : Route{};
    if (InRange(c, 92, 96) || InRange(c, 97, 104) || c == 135 || c == 136 || InRange(c, 159, 161) || c == 185 ||
        c == 187)
        return {Form::Key, true, false, false};
    if (InRange(c, 116, 118)) return {Form::Text, true, true, true};
    if (c == 129 || c == 130) return {Form::Text, false, true, false};
    if (c == 134) return {Form::Key, true, true, true};
    if (InRange(c, 148, 153)) return typeOne ? Route{Form::Key, true, false, false} : Route{};
    return {};
}

int CMcuReporter::SendReports(const Sink& sink) {
    CMcuSurface& surface = m_Surface;
    int sent = 0;
    const auto port = static_cast<std::uint8_t>(surface.PortIndex);
    // Entries are queued whole, so a whole queue holds whole entries.
    surface.TakeReportQueue(m_Sending);
    const auto& queue = m_Sending;
    std::vector<std::uint8_t> data;
    for (std::size_t at = 0; at + 2 <= queue.size();) {
        const std::uint8_t code = queue[at];
        const std::size_t length = queue[at + 1];
        const auto first = queue.begin() + static_cast<std::ptrdiff_t>(at + 2);
        const std::size_t available = std::min(length, queue.size() - at - 2);
        data.assign(first, first + static_cast<std::ptrdiff_t>(available));
        at += 2 + length;
        Route route;
        {
            CFastSingleLock main(surface.MainLock());
            route = RouteOf(code);
        }
        ByteArray packet;
        switch (route.form) {
            case Form::None: continue;
            case Form::Key:
                if (data.empty()) continue;
                packet = BridgePacket::key(port, code, data[0]);
                break;
            case Form::Pair:
                if (data.size() < 2) continue;
                packet = BridgePacket::pair(port, code, data[0], data[1]);
                break;
            case Form::Text: {
                // A zero would end the text early on the console: it shows as a blank.
                std::string text(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(data.size(), CMcuSurface::kMaxReportText)));
                std::replace(text.begin(), text.end(), '\0', ' ');
                packet = BridgePacket::text(port, code, text);
                break;
            }
        }
        const auto send = [&](Destination to) {
            sink(to, packet.span());
            ++sent;
        };
        if (route.screenFirst && route.toScreen) send(Destination::Screen);
        if (route.toEngine) send(Destination::Engine);
        if (!route.screenFirst && route.toScreen) send(Destination::Screen);
    }
    return sent;
}

void CMcuReporter::ReportLamps(bool keyLampRefresh) {
    CMcuSurface& s = m_Surface;
    CMcuStateSnapshot& r = s.ReportedImage;
    if (m_Copy.TransportLamps != r.TransportLamps) {
        r.TransportLamps = m_Copy.TransportLamps;
        s.ReportStripLamp(0, 92, m_Copy.TransportLamps);
    }
    if (m_Copy.UtilityLamps != r.UtilityLamps || keyLampRefresh) {
        r.UtilityLamps = m_Copy.UtilityLamps;
        if (s.ConsoleType == 1 && s.PortIndex == 0) s.ReportStripLamp(0, 148, m_Copy.UtilityLamps);
    }
    if (m_Copy.ScrubCycleLamps != r.ScrubCycleLamps || keyLampRefresh) {
        r.ScrubCycleLamps = m_Copy.ScrubCycleLamps;
        if (s.PortIndex == 0) s.ReportStripLamp(0, 159, m_Copy.ScrubCycleLamps);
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
        const auto lamp = [&](int kind, bool refresh) {
            const auto at = static_cast<std::size_t>(kind);
            if (lamps[at] == reported[at] && !refresh) return;
            reported[at] = lamps[at];
            s.ReportStripLamp(i, kind, lamps[at]);
        };
        lamp(CMcuStateSnapshot::kMuteLamp, all || q[CMcuSurface::kRefreshMutes] != 0);
        lamp(CMcuStateSnapshot::kSoloLamp, all);
        lamp(CMcuStateSnapshot::kRecLamp, all || q[CMcuSurface::kRefreshRecLamps] != 0);
        if (i == 0) lamp(CMcuStateSnapshot::kAutomationLamps, all);
        lamp(CMcuStateSnapshot::kSelectLamp, all);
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
        if (m_Copy.StripNameChanged[k] && s.Variant.reportsStripNames) {
            r.StripNames[k] = m_Copy.StripNames[k];
            s.ReportStripName(static_cast<std::uint8_t>(76 + i), m_Copy.StripNames[k]);
        }
    }
}

void CMcuReporter::Pass() {
    CMcuSurface& s = m_Surface;
    {
        CFastSingleLock daw(s.DawLock());
        m_Copy.CopyAndClear(s.DawImage);
    }
    CFastSingleLock main(s.MainLock());
    CFastSingleLock report(s.ReportLock());
    auto& q = s.RefreshRequests;
    CMcuStateSnapshot& r = s.ReportedImage;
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
    ReportLamps(q[CMcuSurface::kRefreshKeyLamps] != 0);
    ReportStrips();
    if (m_Copy.TimecodeChanged) s.ReportTimecodeText(m_Copy.TimecodeText);
    if (m_Copy.FlipLamp != r.FlipLamp) {
        r.FlipLamp = m_Copy.FlipLamp;
        s.ReportStripLamp(0, 8, m_Copy.FlipLamp);
    }
    for (int line : {2, 1, 0}) {
        const auto l = static_cast<std::size_t>(line);
        if (!m_Copy.LineChanged[l] && !q[CMcuSurface::kRefreshFadersAndLines]) continue;
        s.ReportDisplayLine(line, m_Copy.DisplayLines[l]);
        r.DisplayLines[l] = m_Copy.DisplayLines[l];
        CFastSingleLock daw(s.DawLock());
        s.DawImage.LineChanged[l] = 0;
    }
    for (int refresh : {CMcuSurface::kRefreshRecLamps, CMcuSurface::kRefreshMeters, CMcuSurface::kRefreshAllStrip,
                        CMcuSurface::kRefreshFadersAndLines, CMcuSurface::kRefreshKeyLamps, CMcuSurface::kRefreshMutes})
        q[static_cast<std::size_t>(refresh)] = 0;
}

}  // namespace korvane
