#include "bridges/hui/HuiReporter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bridges/hui/HuiSurface.h"
#include "common/base/FastSingleLock.h"
#include "common/wire/BridgePacket.h"

namespace korvane {

namespace {

bool InRange(int code, int first, int last) { return code >= first && code <= last; }

}  // namespace

CHuiReporter::Route CHuiReporter::RouteOf(std::uint8_t code, int consoleType) {
    const int c = code;
    if (InRange(c, 1, 18) || InRange(c, 20, 27) || InRange(c, 36, 43) || c == 185) return {Form::Key, true, true, false};
    if (InRange(c, 52, 67) || InRange(c, 92, 96) || c == 133 || InRange(c, 159, 161) || c == 187)
        return {Form::Key, true, false, false};
    if (InRange(c, 148, 153)) return consoleType == 1 ? Route{Form::Key, true, false, false} : Route{};
    if (InRange(c, 84, 91) || InRange(c, 97, 100) || c == 131 || c == 132) return {Form::Key, false, true, false};
    if (c == 134) return {Form::Key, true, true, true};
    if (InRange(c, 68, 75) || InRange(c, 139, 146)) return {Form::Pair, true, false, false};
    if (InRange(c, 76, 83)) return {Form::Text, true, true, false};
    if (InRange(c, 121, 130)) return {Form::Text, false, true, false};
    return {};
}

int CHuiReporter::SendReports(const Sink& sink) {
    CHuiSurface& surface = m_Surface;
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
        const Route route = RouteOf(code, surface.ConsoleType);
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
                // A zero from the DAW would end the text early on the console: it shows as a blank.
                std::string text(data.begin(), data.end());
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

CHuiReporter::PassResult CHuiReporter::Pass() {
    CHuiSurface& s = m_Surface;
    {
        CFastSingleLock daw(s.DawLock());
        m_Copy.CopyAndClear(s.DawImage);
    }
    CFastSingleLock main(s.MainLock());
    CFastSingleLock report(s.ReportLock());
    PassResult result;
    auto& requests = s.RefreshRequests;
    const int state = s.DawSectionState;
    if (state != CHuiSurface::kActive && state != CHuiSurface::kHeld) {
        bool found = false;
        if (m_Copy.TimecodeChanged) {
            s.ReportTextBlock(m_Copy.TimecodeText);
            found = true;
        }
        found = ReportLamps(requests[CHuiSurface::kRefreshStatus] != 0) || found;
        requests[CHuiSurface::kRefreshStatus] = 0;
        result.wakeSender = found;
        return result;
    }

    auto& r = s.ReportedImage;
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
    if (m_Copy.StripNameDirty[7] || requests[CHuiSurface::kRefreshFadersAndNames]) result.wakeWriter = true;
    for (int k : {CHuiSurface::kRefreshFadersAndNames, CHuiSurface::kRefreshStripLamps, CHuiSurface::kRefreshStatus,
                  CHuiSurface::kRefreshMeters, CHuiSurface::kRefreshMutes}) {
        requests[k] = 0;
    }
    if (m_Copy.TimecodeChanged) s.ReportTextBlock(m_Copy.TimecodeText);
    if (m_Copy.SelectionChanged) {
        s.ReportAssignTexts();
        s.ReportSendLamps();
    }
    if (m_Copy.InsertSelectRequest && m_Copy.SelectedInsert >= 0 && m_Copy.SelectedInsert < CHuiStateSnapshot::kStrips) {
        s.InsertName = m_Copy.StripNames[m_Copy.SelectedInsert];
        {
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

bool CHuiReporter::ReportLamps(bool statusRefresh) {
    CHuiSurface& s = m_Surface;
    auto& r = s.ReportedImage;
    bool found = false;
    if (m_Copy.TransportLamps != r.TransportLamps) {
        r.TransportLamps = m_Copy.TransportLamps;
        s.ReportStripLamp(255, 92, r.TransportLamps);
        found = true;
    }
    if (m_Copy.StatusLamps != r.StatusLamps || statusRefresh) {
        r.StatusLamps = m_Copy.StatusLamps;
        if (s.ConsoleType == 1 && s.PortIndex == 0) s.ReportStripLamp(255, 148, r.StatusLamps);
        found = true;
    }
    if (m_Copy.ScrubShuttleLamps != r.ScrubShuttleLamps || statusRefresh) {
        r.ScrubShuttleLamps = m_Copy.ScrubShuttleLamps;
        if (s.PortIndex == 0) s.ReportStripLamp(255, 159, r.ScrubShuttleLamps);
        found = true;
    }
    return found;
}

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
            if (mode == CHuiSurface::kSends && s.SendMuteMode) s.ReportSendMuteLamp(i, m_Copy.StripVselect[i]);
            r.StripVselect[i] = m_Copy.StripVselect[i];
        }
        if (m_Copy.FaderHigh[i] != r.FaderHigh[i] || m_Copy.FaderLow[i] != r.FaderLow[i] || faders) {
            s.ReportFaderPosition(i, m_Copy.FaderLevel(i));
            r.FaderHigh[i] = m_Copy.FaderHigh[i];
            r.FaderLow[i] = m_Copy.FaderLow[i];
        }
        if (m_Copy.VselLamp[i] != r.VselLamp[i] || lamps) {
            s.ReportVpotLamp(i, m_Copy.VselLamp[i]);
            r.VselLamp[i] = m_Copy.VselLamp[i];
        }
        if (m_Copy.StripNameDirty[i] || faders) s.ReportStripName(static_cast<std::uint8_t>(76 + i), m_Copy.StripNames[i]);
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
            if (m_Copy.MeterLeft[i] <= CHuiStateSnapshot::kMaxMeterLevel) r.MeterLeft[i] = m_Copy.MeterLeft[i];
        }
        if (m_Copy.MeterRight[i] != r.MeterRight[i] || lamps || meters) {
            s.ReportMeter(i, 1, m_Copy.MeterRight[i]);
            if (m_Copy.MeterRight[i] <= CHuiStateSnapshot::kMaxMeterLevel) r.MeterRight[i] = m_Copy.MeterRight[i];
        }
    }
}

}  // namespace korvane
