/*
 * Turns the surface's control state and console image into one ordered run of HUI messages for the
 * DAW. Pass copies the console image, and Strips then compares that copy with SentImage, which
 * records what the DAW was last told, so strip messages go out only for differences. The remaining
 * steps serve one-shot requests, some held in the copy and some directly on the surface, where
 * they are cleared as they are handled. Step order matters, because scrub or shuttle has to be off
 * before keypad typing, and ModeChange can raise a request that a later step serves.
 */
#include "bridges/hui/HuiWriter.h"

#include "bridges/hui/HuiSurface.h"
#include "common/base/FastSingleLock.h"

namespace korvane {

namespace {

constexpr std::uint8_t kSendZone = 0x0B;
constexpr std::uint8_t kSendMuteZone = 0x0C;
constexpr std::uint8_t kScrubZone = 0x0D;
constexpr std::uint8_t kScrubPort = 5;
constexpr std::uint8_t kShuttlePort = 6;
constexpr std::uint8_t kTransportZone = 0x0E;
constexpr std::uint8_t kAutoModeZone = 0x18;
constexpr std::uint8_t kBankZone = 0x0A;
constexpr std::uint8_t kPluginZone = 0x1C;
constexpr std::uint8_t kWindowZone = 0x09;
// From here to kPluginPageKnob the values are controller numbers for Control, not zones for Press
// or Tap, which is why kJogWheel and kScrubZone can both be 0x0D.
constexpr std::uint8_t kJogWheel = 0x0D;
constexpr std::uint8_t kVpotBase = 0x40;
constexpr std::uint8_t kPluginKnobBase = 0x48;
constexpr std::uint8_t kPluginPageKnob = 0x4C;
// Bits of ReportedImage.ScrubShuttleLamps.
constexpr std::uint8_t kScrubLit = 0x01;
constexpr std::uint8_t kShuttleLit = 0x02;

// Narrows without a range check, so an index taken from a request must pass IsStrip first; loop
// counters are already in range.
std::uint8_t Strip(int s) { return static_cast<std::uint8_t>(s); }
bool IsStrip(int s) { return s >= 0 && s < CHuiStateSnapshot::kStrips; }

}  // namespace

// Cycles 0, 1, 2, 3, 4 and back to 0; a larger stored value, such as 255, also restarts at 0.
int CHuiWriter::NextAutoModeStep(int n) { return n < 4 ? n + 1 : 0; }

std::uint8_t CHuiWriter::AutoModePort(int step) {
    static constexpr std::array<std::uint8_t, 5> kPorts{3, 2, 5, 1, 4};
    return kPorts[static_cast<std::size_t>(step) % kPorts.size()];
}

// The main lock is held for the whole pass, so a console event can't slip in between reading a
// request on the surface and clearing it.
void CHuiWriter::Pass(CHuiSequence& out) {
    CHuiSurface& s = m_Surface;
    CFastSingleLock main(s.MainLock());
    // Later steps read m_Copy, so a change they make to m_Copy acts within this pass, while one
    // made to s.ConsoleImage is seen by the next.
    m_Copy.CopyAndClear(s.ConsoleImage);
    // The transport key is served once; one pressed meanwhile waits for the next pass.
    s.ConsoleImage.TransportRequest = -1;
    auto& sent = s.SentImage;

    Strips(out);

    // 3. The DAW's send-mute assignment key.
    if (s.SendMuteToggleRequest) {
        out.Press(kSendMuteZone, 4);
        s.SendMuteToggleRequest = 0;
    }
    // 4. Record-ready.
    if (s.RecArmRequest && IsStrip(s.RecArmStrip) && (m_Copy.ImageMode == CHuiSurface::kRecReady || s.ConsoleType == 1)) {
        out.Press(Strip(s.RecArmStrip), kRecReadyPort);
    }
    // Cleared even when the condition above refused it; otherwise a press made in another mode
    // would fire once record-ready mode is entered. The automation request below follows the same
    // rule.
    s.RecArmRequest = 0;
    // 5. One automation-mode step on the strip: hold its automation key, press the step's key.
    if (s.AutoModeRequest && IsStrip(s.AutoModeStrip) && (m_Copy.ImageMode == CHuiSurface::kAutoMode || s.ConsoleType == 1)) {
        const auto strip = Strip(s.AutoModeStrip);
        out.Press(strip, kAutoPort);
        // Steps on from the mode last recorded as sent, and the record is advanced afterwards so
        // that repeated presses walk the cycle. With 1 recorded, the step is 2 and the port is 5.
        const int step = NextAutoModeStep(sent.StripAutoMode[strip]);
        const std::uint8_t port = AutoModePort(step);
        out.Press(kAutoModeZone, port);
        out.Pause(100);
        out.Release(kAutoModeZone, port);
        out.Pause(100);
        out.Release(strip, kAutoPort);
        sent.StripAutoMode[strip] = static_cast<std::uint8_t>(step);
    }
    s.AutoModeRequest = 0;

    // 6. Jog, and scrub or shuttle switched off around keypad typing.
    bool restoreDue = false;
    std::uint8_t savedLamps = 0;
    if (s.JogBoardPresent) {
        if (s.JogRequest) {
            const int delta = s.JogDelta;
            // Bit 0x40 marks a positive turn and the bits below it hold the step count: 3 gives
            // 0x43, -3 gives 0x03.
            out.Control(kJogWheel, static_cast<std::uint8_t>(delta < 1 ? -delta : delta + 0x40));
            s.JogRequest = 0;
        }
        {
            // The report lock nests inside the main lock, as the lock order demands, and is held
            // just long enough to copy the lamp byte.
            CFastSingleLock report(s.ReportLock());
            savedLamps = s.ReportedImage.ScrubShuttleLamps;
        }
        const auto& keys = s.PendingKeyPresses;
        const bool memory = keys[CHuiSurface::kMemoryDown] || keys[CHuiSurface::kMemoryUp];
        const bool key157 = keys[CHuiSurface::kKey157] || keys[CHuiSurface::kKey157Shifted];
        const bool lit = (savedLamps & (kScrubLit | kShuttleLit)) != 0;
        std::uint8_t stepPort = 0;
        if (lit && (memory || key157)) {
            stepPort = (savedLamps & kScrubLit) ? kScrubPort : kShuttlePort;
            // kKey157 on its own switches the lit function off and leaves it off; memory typing
            // and kKey157Shifted get it back in step 8.
            restoreDue = memory || keys[CHuiSurface::kKey157Shifted];
        } else if (s.ScrubShuttleStepRequest) {
            // From no lamp lit the key steps scrub on, then shuttle, then off.
            stepPort = lit ? kShuttlePort : kScrubPort;
        }
        if (stepPort) {
            out.Tap(kScrubZone, stepPort);
            out.Pause(restoreDue ? 100 : 10);
        }
        // A step request arriving in the same pass as a switch-off for typing is dropped here, not
        // carried over.
        s.ScrubShuttleStepRequest = 0;
    }

    // 7. Keypad typing and single keys; 8. scrub or shuttle back on.
    SingleKeys(out, restoreDue, savedLamps);
    if (restoreDue) {
        out.Pause(50);
        out.Tap(kScrubZone, (savedLamps & kShuttleLit) ? kShuttlePort : kScrubPort);
    }

    // Has to stay ahead of step 14, which reads the PluginInsertTapRequest that this call may set
    // in m_Copy.
    ModeChange(out);

    // 10. V-pot turns and pushes.
    const int mode = m_Copy.ImageMode;
    // This is still the mode the pass started with, even if ModeChange has just set the live image
    // to kPan, so V-pots send nothing in that pass.
    if (mode == CHuiSurface::kSends || mode == CHuiSurface::kPan || mode == CHuiSurface::kPlugin) {
        const std::uint8_t base = mode == CHuiSurface::kPlugin ? kPluginKnobBase : kVpotBase;
        for (int strip = 0; strip < CHuiStateSnapshot::kStrips; ++strip) {
            const int delta = m_Copy.VpotDelta[strip];
            // VpotDelta holds a code, not a count: 1 and -1 are one step either way, 2 is a push.
            // A turn goes to a controller that depends on the mode (strip 2 is 0x42, or 0x4A for
            // plug-ins), but a push goes to the strip's own zone in all three modes.
            if (delta == 1) out.Control(static_cast<std::uint8_t>(base + strip), 0x41);
            if (delta == -1) out.Control(static_cast<std::uint8_t>(base + strip), 0x01);
            if (delta == 2) out.Press(Strip(strip), kVpotPushPort);
        }
    }
    // 11. Bank scroll.
    if (m_Copy.BankScrollRequest) {
        // Gives ports 0 to 3: a negative request without BankByBank is 0, a positive one with it
        // is 2 + 1 = 3.
        const std::uint8_t port = (m_Copy.BankScrollRequest > 0 ? 2 : 0) + (s.BankByBank ? 1 : 0);
        out.Press(kBankZone, port);
    }
    // 12. Insert select: the insert key twice.
    if (m_Copy.InsertSelectRequest && IsStrip(m_Copy.SelectedInsert)) {
        const auto strip = Strip(m_Copy.SelectedInsert);
        out.Press(strip, kInsertPort);
        out.Pause(25);
        out.Release(strip, kInsertPort);
        out.Pause(25);
        out.Press(strip, kInsertPort);
        out.Pause(25);
        out.Release(strip, kInsertPort);
    }
    // 13. The plug-in window key.
    if (m_Copy.PluginWindowRequest) out.Press(kWindowZone, 5);
    // 14. The insert key of the DAW's selected insert, twice.
    if (m_Copy.PluginInsertTapRequest) {
        int insert = 0;
        {
            CFastSingleLock daw(s.DawLock());
            // The mask turns a negative value such as -1 into 255, which IsStrip then refuses, so
            // no key is pressed.
            insert = s.DawImage.SelectedInsert & 0xFF;
        }
        if (IsStrip(insert)) {
            const auto strip = Strip(insert);
            out.Press(strip, kInsertPort);
            out.Pause(10);
            out.Release(strip, kInsertPort);
            out.Pause(10);
            out.Press(strip, kInsertPort);
            out.Pause(10);
            out.Release(strip, kInsertPort);
        }
    }
    // 15. Plug-in page.
    if (m_Copy.PluginPageRequest) out.Control(kPluginPageKnob, m_Copy.PluginPageRequest < 0 ? 0x0A : 0x4A);
    // 16. Plug-in bypass: press and release at once.
    if (m_Copy.PluginBypassRequest) {
        out.Press(kPluginZone, 6);
        out.Release(kPluginZone, 6);
    }
    // 17. Plug-in compare.
    if (m_Copy.PluginCompareRequest) out.Press(kPluginZone, 7);
    // 18. Send select.
    if (m_Copy.SendSelectRequest && m_Copy.SelectedSend >= 0 && m_Copy.SelectedSend <= 4) {
        // Sends run downwards from port 7: send 0 is port 7 and send 4 is port 3.
        out.Press(kSendZone, static_cast<std::uint8_t>(7 - m_Copy.SelectedSend));
    }
    // 19. Transport.
    static constexpr std::array<int, 6> kTransportPorts{3, 4, 1, 2, -1, 5};
    // Request 0 presses port 3; request 4 has -1 in the table and presses nothing, as does the
    // idle value -1.
    if (m_Copy.TransportRequest >= 0 && m_Copy.TransportRequest <= 5 && kTransportPorts[m_Copy.TransportRequest] >= 0) {
        out.Press(kTransportZone, static_cast<std::uint8_t>(kTransportPorts[m_Copy.TransportRequest]));
    }
}

void CHuiWriter::Strips(CHuiSequence& out) {
    CHuiSurface& s = m_Surface;
    auto& sent = s.SentImage;
    for (int i = 0; i < CHuiStateSnapshot::kStrips; ++i) {
        const auto strip = Strip(i);
        // A tap carries no on or off value, so the result is right only while SentImage agrees
        // with the DAW's own mute state. Solo works the same way.
        if (m_Copy.StripMute[i] != sent.StripMute[i]) {
            out.Tap(strip, kMutePort);
            sent.StripMute[i] = m_Copy.StripMute[i];
        }
        if (m_Copy.StripSolo[i] != sent.StripSolo[i]) {
            out.Tap(strip, kSoloPort);
            sent.StripSolo[i] = m_Copy.StripSolo[i];
        }
        if (m_Copy.FaderTouch[i] != sent.FaderTouch[i]) {
            // The zone select must come first, because the port message applies to the zone last
            // selected.
            out.Control(CHuiSequence::kZoneSelect, strip);
            out.Pause(10);
            out.Control(CHuiSequence::kPortMessage, m_Copy.FaderTouch[i] ? 0x40 : 0x00);
            sent.FaderTouch[i] = m_Copy.FaderTouch[i];
        }
        if (m_Copy.FaderHigh[i] != sent.FaderHigh[i] || m_Copy.FaderLow[i] != sent.FaderLow[i]) {
            // The DAW moves a fader only while it is touched.
            if (!(s.LastTouchedStrip == strip && sent.FaderTouch[i] == 1)) {
                out.Press(strip, kTouchPort);
                s.LastTouchedStrip = strip;
                // Recording the touch avoids pressing again for each move. If the console image
                // has this fader untouched, the next pass sees the difference and sends the
                // release.
                sent.FaderTouch[i] = 1;
            }
            // Both halves go out even if only one changed, high part first: strip 2 uses
            // controllers 0x02 and 0x22. The masks keep each value within MIDI's seven data bits.
            out.Control(strip, static_cast<std::uint8_t>(m_Copy.FaderHigh[i] & 0x7F));
            out.Control(static_cast<std::uint8_t>(0x20 + i), static_cast<std::uint8_t>(m_Copy.FaderLow[i] & 0x7F));
            sent.FaderHigh[i] = m_Copy.FaderHigh[i];
            sent.FaderLow[i] = m_Copy.FaderLow[i];
            out.Pause(1);
        }
    }
}

// Types the number between two decimal points without leading zeros but with inner ones: 7 is
// typed as .7. and 205 as .205. The comparisons with 99 and 9 are what keep those inner zeros.
void CHuiWriter::TypeMemoryLocation(CHuiSequence& out, int gapMs) {
    const int number = m_Surface.MemoryLocation;
    out.Tap(kDecimalPoint.zone, kDecimalPoint.port);
    out.Pause(gapMs);
    const int hundreds = number / 100 % 10;
    const int tens = number / 10 % 10;
    const int units = number % 10;
    const auto digit = [&](int d) {
        out.Tap(HuiDigitKeys[d].zone, HuiDigitKeys[d].port);
        out.Pause(gapMs);
    };
    if (hundreds != 0) digit(hundreds);
    if (tens != 0 || number > 99) digit(tens);
    if (units != 0 || number > 9) digit(units);
    out.Tap(kDecimalPoint.zone, kDecimalPoint.port);
}

// Memory typing goes first and returns, leaving single keys pending for a later pass. Otherwise at
// most one tap is sent.
void CHuiWriter::SingleKeys(CHuiSequence& out, bool restoreDue, std::uint8_t /*savedLamps*/) {
    CHuiSurface& s = m_Surface;
    auto& keys = s.PendingKeyPresses;
    if (keys[CHuiSurface::kMemoryDown] || keys[CHuiSurface::kMemoryUp]) {
        TypeMemoryLocation(out, restoreDue ? 50 : 10);
        keys[CHuiSurface::kMemoryDown] = keys[CHuiSurface::kMemoryUp] = 0;
        return;
    }
    bool any = false;
    // Relies on the enum order: single keys come before kMemoryDown, so one added after it would
    // be neither noticed nor cleared here.
    for (int k = 0; k < CHuiSurface::kMemoryDown; ++k) any = any || keys[k];
    if (!any) return;
    const auto pending = [&](CHuiSurface::PendingKey key) { return keys[key] != 0; };
    using P = CHuiSurface;
    std::uint8_t zone = 0;
    if (pending(P::kRewindShifted) || pending(P::kFastForwardShifted) || pending(P::kRecordShifted) ||
        pending(P::kKey153) || pending(P::kKey161)) {
        zone = 0x0F;
    } else if (pending(P::kKey148) || pending(P::kKey149) || pending(P::kKey150) || pending(P::kKey151) ||
               pending(P::kKey152)) {
        zone = 0x10;
    } else if (pending(P::kKey157Shifted)) {
        zone = 0x09;
    } else if (pending(P::kKey153Shifted)) {
        zone = 0x0C;
    } else {
        zone = 0x14;
    }
    // Zone and port come from separate chains, so a new key needs a place in both. kKey151 gives
    // zone 0x10, port 3; kRecordShifted and kKey152 reach port 4 through the final else.
    std::uint8_t port = 0;
    if (pending(P::kKey148) || pending(P::kRewindShifted) || pending(P::kKey157)) {
        port = 0;
    } else if (pending(P::kFastForwardShifted) || pending(P::kKey149)) {
        port = 1;
    } else if (pending(P::kKey153) || pending(P::kKey150) || pending(P::kKey153Shifted)) {
        port = 2;
    } else if (pending(P::kKey161) || pending(P::kKey151) || pending(P::kKey157Shifted)) {
        port = 3;
    } else {
        port = 4;
    }
    out.Tap(zone, port);
    for (int k = 0; k < CHuiSurface::kMemoryDown; ++k) keys[k] = 0;
}

void CHuiWriter::ModeChange(CHuiSequence& out) {
    CHuiSurface& s = m_Surface;
    if (!m_Copy.ModeChanged) return;
    const int mode = m_Copy.ImageMode;
    if (mode == CHuiSurface::kPlugin) {
        // Every entry into plug-in mode double-taps the insert key (step 14).
        m_Copy.PluginInsertTapRequest = 1;
    } else if (mode == CHuiSurface::kBankScroll && m_Copy.PreviousImageMode == CHuiSurface::kSends) {
        out.Press(kSendZone, 2);
        out.Pause(120);
        out.Press(kSendZone, 2);
        // Written to the live image, so the next pass starts from pan, while m_Copy keeps bank
        // scroll for the rest of this one.
        s.ConsoleImage.ImageMode = CHuiSurface::kPan;
    } else if (mode == CHuiSurface::kSends || mode == CHuiSurface::kPan) {
        // Sends 0 to 4 map to ports 7 to 3, and a selection outside that range ends up at port 2.
        // Going from sends to pan with send 1 selected presses port 6, then port 2; pan to pan
        // presses port 2 once.
        std::uint8_t port = m_Copy.SelectedSend > 4 ? 2 : static_cast<std::uint8_t>(7 - m_Copy.SelectedSend);
        if (mode == CHuiSurface::kPan && m_Copy.PreviousImageMode == CHuiSurface::kPan) port = 2;
        if (m_Copy.SelectedSend < 0) port = 2;
        out.Press(kSendZone, port);
        if (mode == CHuiSurface::kPan && m_Copy.PreviousImageMode != CHuiSurface::kPan) out.Press(kSendZone, 2);
    }
}

}  // namespace korvane
