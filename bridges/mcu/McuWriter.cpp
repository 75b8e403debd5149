/*
 * Turns what the console wants into the Mackie Control messages that bring the DAW to the same
 * state. Pass copies ConsoleImage under the main lock, and the steps compare that copy with
 * SentImage or take one-shot requests from the surface, appending notes, messages and pauses to
 * the sequence. What has been appended is recorded in SentImage or its request is cleared, so the
 * next pass doesn't repeat it. The helpers that touch this shared state rely on the lock Pass
 * holds, and the order of steps is the order in which the DAW gets the messages.
 */
#include "bridges/mcu/McuWriter.h"

#include <algorithm>

#include "bridges/mcu/McuSurface.h"
#include "common/base/FastSingleLock.h"

namespace korvane {

namespace {

constexpr std::uint8_t kMarker = 0x54;
constexpr std::uint8_t kShift = 0x46;
constexpr std::uint8_t kNuendoShift = 0x53;
constexpr std::uint8_t kFlip = 0x32;
constexpr int kKeyGapMs = 50;
constexpr int kAssignPauseMs = 300;

// Modifier held around a key: modifier down, 50 ms, key down, 50 ms, key up, 50 ms, modifier
// up, 50 ms.
void ModifiedKey(CMcuSequence& out, std::uint8_t modifier, std::uint8_t key) {
    out.Note(modifier, true);
    out.Pause(kKeyGapMs);
    out.Note(key, true);
    out.Pause(kKeyGapMs);
    out.Note(key, false);
    out.Pause(kKeyGapMs);
    // The modifier goes up last, so both edges of the key fall while it is held.
    out.Note(modifier, false);
    out.Pause(kKeyGapMs);
}

}  // namespace

// Masking the index keeps the last byte within 0x10-0x1F, a valid SysEx data byte: port 2 gives
// 0x12.
std::array<std::uint8_t, 4> CMcuWriter::HandshakeCode(int portIndex) {
    return {0x4B, 0x6F, 0x72, static_cast<std::uint8_t>(0x10 + (portIndex & 0x0F))};
}

// Builds 18 bytes between F0 and F7. Port 1, for example, has 0x15 as its fifth byte, then the
// variant's prefix, '2', and a handshake code ending in 0x11.
ByteArray CMcuWriter::HostQuery(const CMcuVariant& variant, int portIndex) {
    ByteArray query{0xF0, 0x00, 0x00, 0x66, static_cast<std::uint8_t>(portIndex == 0 ? 0x14 : 0x15), 0x01};
    query.bytes(variant.serialPrefix);
    query.u8(static_cast<std::uint8_t>('1' + portIndex));
    query.bytes(HandshakeCode(portIndex));
    query.u8(0xF7);
    return query;
}

// Chooses the next key from the lamps now lit, using the bits of the variant's automationLamps.
// For LogicLink the first match wins in the order 1, 4, 8, 2, so bits 4 give 0x4E and no lamp
// gives 0x4D. For NuendoLink, if each key toggles its own lamp, repeated requests run through bits
// 0, 1, 3, 2 and back to 0.
std::uint8_t CMcuWriter::AutoModeKeyFor(bool nuendo, int bits) {
    if (nuendo) {
        const bool read = (bits & 1) != 0;
        const bool write = (bits & 2) != 0;
        if (read && write) return 0x4A;
        if (read || write) return 0x4B;
        return 0x4A;
    }
    if (bits & 1) return 0x4A;
    if (bits & 4) return 0x4E;
    if (bits & 8) return 0x4B;
    if (bits & 2) return 0x4A;
    return 0x4D;
}

std::uint8_t CMcuWriter::AutoModeKey() const {
    int bits = 0;
    {
        // The lock covers just the read of strip 0's lamps. It comes after the main lock in the
        // locking order, so a caller may already hold that one.
        CFastSingleLock report(m_Surface.ReportLock());
        bits = m_Surface.ReportedImage.StripLamps[0][CMcuStateSnapshot::kAutomationLamps];
    }
    return AutoModeKeyFor(m_Surface.Variant.IsNuendo(), bits);
}

void CMcuWriter::Strips(CMcuSequence& out) {
    CMcuStateSnapshot& c = m_Copy;
    CMcuStateSnapshot& s = m_Surface.SentImage;
    for (std::size_t i = 0; i < CMcuStateSnapshot::kStrips; ++i) {
        const auto strip = static_cast<std::uint8_t>(i);
        auto& cMute = c.StripLamps[i][CMcuStateSnapshot::kMuteLamp];
        auto& sMute = s.StripLamps[i][CMcuStateSnapshot::kMuteLamp];
        // The press carries no target value: going from 0 to 1 and from 1 to 0 both send the same
        // key. SentImage must therefore follow at once, or the next pass would press again and
        // undo the change.
        if (cMute != sMute) {
            out.Press(static_cast<std::uint8_t>(0x10 + strip), 10);
            sMute = cMute;
        }
        auto& cSolo = c.StripLamps[i][CMcuStateSnapshot::kSoloLamp];
        auto& sSolo = s.StripLamps[i][CMcuStateSnapshot::kSoloLamp];
        if (cSolo != sSolo) {
            out.Press(static_cast<std::uint8_t>(0x08 + strip), 10);
            sSolo = cSolo;
        }
        // A DAW move updates SentImage too, and ConsoleImage unless a console move is waiting, so
        // it makes no difference here and isn't echoed back.
        if (c.FaderLsb[i] != s.FaderLsb[i] || c.FaderMsb[i] != s.FaderMsb[i]) {
            // A move is always sent as touched. If the console reports no touch, the comparison
            // below then finds 0 against 1 and releases the fader in the same pass: touch on,
            // position, touch off.
            if (s.FaderTouch[i] != 1) {
                out.Note(static_cast<std::uint8_t>(0x68 + strip), true);
                s.FaderTouch[i] = 1;
            }
            out.Message({static_cast<std::uint8_t>(0xE0 + strip), static_cast<std::uint8_t>(c.FaderLsb[i]),
                         static_cast<std::uint8_t>(c.FaderMsb[i])});
            s.FaderLsb[i] = c.FaderLsb[i];
            s.FaderMsb[i] = c.FaderMsb[i];
        }
        if (c.FaderTouch[i] != s.FaderTouch[i]) {
            out.Note(static_cast<std::uint8_t>(0x68 + strip), c.FaderTouch[i] != 0);
            s.FaderTouch[i] = c.FaderTouch[i];
        }
    }
}

// Sends at most one group per pass, in the order markers, drop, cycle, single keys, shifted keys.
// A group that isn't reached keeps its flags for a later pass.
void CMcuWriter::KeyGroupLogic(CMcuSequence& out) {
    auto& keys = m_Surface.PendingKeyPresses;
    using S = CMcuSurface;
    static constexpr std::array<std::pair<int, std::uint8_t>, 4> kMarkers{
        {{S::kPreviousMarker, 0x5B}, {S::kNextMarker, 0x5C}, {S::kMarkerAlternative1, 0x25}, {S::kMarkerAlternative2, 0x27}}};
    for (const auto& [key, note] : kMarkers) {
        if (!keys[static_cast<std::size_t>(key)]) continue;
        ModifiedKey(out, kMarker, note);
        // The whole group is cleared, so other markers waiting with this one are dropped, not sent
        // later.
        for (const auto& marker : kMarkers) keys[static_cast<std::size_t>(marker.first)] = 0;
        return;
    }
    if (keys[S::kDropKeyChange]) {
        // Sends one edge, taken from the held state at this moment: note on while DropHeld is set,
        // note off otherwise.
        out.Note(0x57, m_Surface.DropHeld != 0);
        keys[S::kDropKeyChange] = 0;
        return;
    }
    if (keys[S::kCycleKeyChange]) {
        out.Note(0x56, m_Surface.CycleHeld != 0);
        keys[S::kCycleKeyChange] = 0;
        return;
    }
    static constexpr std::array<std::pair<int, std::uint8_t>, 4> kSingles{
        {{S::kSoloKey, 0x5A}, {S::kClickKey, 0x59}, {S::kReplaceKey, 0x58}, {S::kScrubKey, 0x65}}};
    for (const auto& [key, note] : kSingles) {
        if (!keys[static_cast<std::size_t>(key)]) continue;
        out.Press(note, kKeyGapMs);
        for (const auto& single : kSingles) keys[static_cast<std::size_t>(single.first)] = 0;
        return;
    }
    if (keys[S::kShiftedSoloKey] || keys[S::kShiftedClickKey]) {
        ModifiedKey(out, kShift, keys[S::kShiftedSoloKey] ? 0x5A : 0x59);
        keys[S::kShiftedSoloKey] = keys[S::kShiftedClickKey] = 0;
    }
}

// The first flag in table order wins and clears its whole array: with entries 0 and 3 set, 0x58 is
// pressed and 0x54 is dropped. Shifted keys wait until a pass finds no plain key.
void CMcuWriter::KeyGroupNuendo(CMcuSequence& out) {
    auto& keys = m_Surface.NuendoKeyPresses;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i]) continue;
        out.Press(CMcuSurface::NuendoKeys[i], kKeyGapMs);
        keys.fill(0);
        return;
    }
    auto& shifted = m_Surface.NuendoShiftedKeyPresses;
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        if (!shifted[i]) continue;
        ModifiedKey(out, kNuendoShift, CMcuSurface::NuendoShiftedKeys[i]);
        shifted.fill(0);
        return;
    }
}

void CMcuWriter::Assignment(CMcuSequence& out) {
    if (!m_Copy.ModeChanged) return;
    CMcuSurface& s = m_Surface;
    s.ReportAssignMode();
    const int mode = m_Copy.ImageMode;
    if (s.Variant.IsNuendo()) {
        // Any mode other than send and plug-in, including those without a key of their own,
        // presses 0x2A.
        std::uint8_t note = 0x2A;
        if (mode == CMcuStateSnapshot::kSend) note = 0x2D;
        if (mode == CMcuStateSnapshot::kPlugin) note = 0x2B;
        out.Press(note, kAssignPauseMs);
        return;
    }
    const auto keyOf = [](int imageMode) -> int {
        switch (imageMode) {
            case CMcuStateSnapshot::kPan: return 0x2A;
            case CMcuStateSnapshot::kSend: return 0x29;
            case CMcuStateSnapshot::kPlugin: return 0x2B;
            default: return -1;
        }
    };
    if (const int key = keyOf(mode); key >= 0) {
        out.Press(static_cast<std::uint8_t>(key), kAssignPauseMs);
        return;
    }
    bool dot = false;
    {
        // The DAW lock is last in the locking order, so it may be taken with the main lock held;
        // it is released before any key is queued.
        CFastSingleLock daw(s.DawLock());
        dot = s.DawImage.AssignTextHasDot();
    }
    if (!dot) return;
    // An image mode without its own key falls back on the saved mode's key, and only while the
    // DAW's assignment text has a dot. The pause follows even if the saved mode has no key either.
    if (const int key = keyOf(s.SavedImageMode); key >= 0) out.Press(static_cast<std::uint8_t>(key));
    out.Pause(200);
}

void CMcuWriter::Transport(CMcuSequence& out) {
    CMcuSurface& s = m_Surface;
    const int request = m_Copy.TransportRequest;
    if (request == CMcuStateSnapshot::kNoTransport) return;
    const bool wind = request == 2 || request == 3;
    // NuendoLink gets rewind and fast forward as separate press and release edges; LogicLink gets
    // a complete press for each request.
    if (s.Variant.IsNuendo() && wind) {
        out.Note(request == 2 ? 0x5B : 0x5C, s.WindHeld != 0);
    } else {
        std::uint8_t note = 0;
        switch (request) {
            case 0: note = 0x5D; break;
            case 1: note = 0x5E; break;
            case 2: note = 0x5B; break;
            case 3: note = 0x5C; break;
            case 5: note = 0x5F; break;
            default: break;
        }
        if (note != 0) out.Press(note);
    }
    s.WindHeld = 0;
    // Cleared in the live image, since the copy is replaced on the next pass. A request with no
    // note, such as 4, is used up here as well.
    s.ConsoleImage.TransportRequest = CMcuStateSnapshot::kNoTransport;
}

void CMcuWriter::Pass(CMcuSequence& out) {
    CMcuSurface& s = m_Surface;
    // Held for the whole pass, so a request cleared further down is the one just handled and not a
    // newer one from the apply thread.
    CFastSingleLock main(s.MainLock());
    m_Copy.CopyAndClear(s.ConsoleImage);
    const bool typeOne = s.ConsoleType == 1;

    // 2. Strips.
    Strips(out);

    // 3. Selection.
    if (m_Copy.SelectedStrip != m_Copy.SelectSent && m_Copy.SelectedStrip >= 0 &&
        m_Copy.SelectedStrip < CMcuStateSnapshot::kStrips) {
        out.Press(static_cast<std::uint8_t>(0x18 + m_Copy.SelectedStrip));
        // Gives the DAW time to act on the selection. With the 250 ms of step 10, an automation
        // key in the same pass follows at least 450 ms after the select key.
        if (s.SubMode == CMcuSurface::kAutoModeSelect || typeOne) out.Pause(200);
    }

    // 4. Jog.
    if (s.JogRequest) {
        // Only the direction is sent, one tick per request: a JogDelta of 5 still gives a single
        // 0x01.
        out.Message({0xB0, 0x3C, static_cast<std::uint8_t>(s.JogDelta > 0 ? 0x01 : 0x41)});
        s.JogRequest = 0;
    }

    // 5. One key group.
    if (s.Variant.IsNuendo()) {
        KeyGroupNuendo(out);
    } else {
        KeyGroupLogic(out);
    }

    // 6. Assignment.
    Assignment(out);

    // 7. Cursor key.
    if (s.ArrowRequest) {
        if (s.ArrowKey == 4) {
            out.Press(kFlip);
        } else if (s.ArrowKey < 4) {
            out.Press(s.Variant.arrowNotes[s.ArrowKey]);
        }
        s.ArrowRequest = 0;
    }

    // 8. Display keys.
    auto& keys = s.PendingKeyPresses;
    if (keys[CMcuSurface::kSmpteBeatsKey]) {
        out.Press(0x35, 100);
        keys[CMcuSurface::kSmpteBeatsKey] = 0;
    }
    if (keys[CMcuSurface::kNameValueKey]) {
        out.Press(0x34, 100);
        keys[CMcuSurface::kNameValueKey] = 0;
    }

    // 9. Record ready.
    if (s.RecArmRequest) {
        if (s.SubMode == CMcuSurface::kRecReadySelect || typeOne)
            out.Press(static_cast<std::uint8_t>(s.RecArmStrip & 0x07), 100);
        s.RecArmRequest = 0;
    }

    // 10. Automation mode: the key is chosen after the pause, from what the console was told.
    if (s.AutoModeRequest) {
        if (s.SubMode == CMcuSurface::kAutoModeSelect || typeOne) {
            out.Pause(250);
            out.AutoModeKey();
        }
        s.AutoModeRequest = 0;
    }

    // 11. V-pots.
    const int mode = m_Copy.ImageMode;
    if (mode == CMcuStateSnapshot::kPlugin || mode == CMcuStateSnapshot::kSend || mode == CMcuStateSnapshot::kPan) {
        for (std::size_t i = 0; i < CMcuStateSnapshot::kStrips; ++i) {
            const auto strip = static_cast<std::uint8_t>(i);
            switch (m_Copy.VpotDelta[i]) {
                case 1: out.Message({0xB0, static_cast<std::uint8_t>(0x10 + strip), 0x01}); break;
                case -1: out.Message({0xB0, static_cast<std::uint8_t>(0x10 + strip), 0x41}); break;
                case 2: out.Press(static_cast<std::uint8_t>(0x20 + strip), 100); break;
                default: break;
            }
        }
    }

    // 12. Bank step.
    if (m_Copy.BankScrollRequest != 0) {
        const bool right = m_Copy.BankScrollRequest > 0;
        if (s.BankByBank) {
            out.Press(right ? 0x2F : 0x2E);
        } else {
            out.Press(right ? 0x31 : 0x30);
        }
    }

    // 13. Transport.
    Transport(out);

    // 14. Host connection query.
    if (m_Copy.HostQueryState == 1) {
        out.Message(HostQuery(s.Variant, s.PortIndex));
        s.ConsoleImage.HostQueryState = 2;
    }
}

}  // namespace korvane
