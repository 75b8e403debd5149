/*
 * Stands in for the engine by keeping plain state and a log of calls. Methods that change state
 * and are also logged store the new value first, then append an entry with a kind and its
 * arguments as bytes, low byte first where a value takes several. Tests read the log back through
 * Of, which filters it by kind and keeps the order. Entries are only ever appended here, so a
 * caller that wants a fresh start clears the public vector itself.
 */
#include "deskengine/shell/gallery/StillFrontPanelEngine.h"

namespace korvane {

namespace {

// Copies the bytes, since a span does not own them and the log outlives the call.
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

void CStillFrontPanelEngine::ToEngine(std::span<const std::uint8_t> message) { calls.push_back({"engine", Bytes(message)}); }

void CStillFrontPanelEngine::FaderIn(int panelId, int panelType, std::uint8_t mask,
                                     const std::array<std::uint16_t, 8>& positions) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType), mask};
    // Only faders whose mask bit is set add a position, so an entry has 3 bytes plus 2 for each
    // set bit. With mask 0x05, positions 0x0123 at 0 and 0x0FFF at 2 add 23 01 FF 0F.
    for (int i = 0; i < 8; ++i)
        if ((mask >> i & 1) != 0) {
            bytes.push_back(static_cast<std::uint8_t>(positions[static_cast<std::size_t>(i)] & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(positions[static_cast<std::size_t>(i)] >> 8));
        }
    calls.push_back({"fader", bytes});
}

void CStillFrontPanelEngine::SetMasterFunctionBits(std::uint16_t bits, bool apply) {
    // The bits are stored whether or not they are to be applied; the flag only selects the kind of
    // the entry.
    masterBits = bits;
    calls.push_back({apply ? "applyBits" : "bits",
                     {static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)}});
}

void CStillFrontPanelEngine::ToConsole(std::span<const std::uint8_t> message) { calls.push_back({"console", Bytes(message)}); }

void CStillFrontPanelEngine::GenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) {
    // Three header bytes come first and the data follows unchanged. Each number keeps only its low
    // 8 bits.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType),
                                    static_cast<std::uint8_t>(command)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    calls.push_back({"generic", bytes});
}

void CStillFrontPanelEngine::MonitorCommand(int command, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(command)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    calls.push_back({"monitor", bytes});
}

void CStillFrontPanelEngine::ToScreen(std::span<const std::uint8_t> bytes) { calls.push_back({"screen", Bytes(bytes)}); }

void CStillFrontPanelEngine::MarkBankChanged(int b) { calls.push_back({"markBank", {static_cast<std::uint8_t>(b)}}); }

void CStillFrontPanelEngine::MarkChanged(int changeSet, int path) {
    // Both numbers are cut to one byte, so a path of -1 would be logged as 255.
    calls.push_back({"mark", {static_cast<std::uint8_t>(changeSet), static_cast<std::uint8_t>(path)}});
}

void CStillFrontPanelEngine::MarkAllChanged(int changeSet) { calls.push_back({"markAll", {static_cast<std::uint8_t>(changeSet)}}); }

void CStillFrontPanelEngine::SetFrontPanelTouch(int path, bool touched) {
    calls.push_back({"touch", {static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(touched ? 1 : 0)}});
}

void CStillFrontPanelEngine::ToggleExtMonSum() { calls.push_back({"emsum", {}}); }

std::int32_t CStillFrontPanelEngine::GetTrimSum(int path) const {
    // A path outside 0 to kPaths - 1 reads as 0 instead of indexing past the array.
    return path >= 0 && path < kPaths ? trimSums[static_cast<std::size_t>(path)] : 0;
}

void CStillFrontPanelEngine::SetFaderLevel(int path, std::int16_t level) {
    // Changes state without a log entry, so a test checks faderLevels instead. A path out of range
    // is ignored.
    if (path >= 0 && path < kPaths) faderLevels[static_cast<std::size_t>(path)] = level;
}

void CStillFrontPanelEngine::SendLinkTiming(const LinkTiming& t) {
    timing = t;
    // Four header bytes and four 32-bit values make a 20-byte message. It is logged as "console",
    // so Of("console") returns it among the ToConsole messages.
    std::vector<std::uint8_t> message{0, 0x15, 0xFF, 0xFF};
    for (const std::int32_t value : {t.rtsDelay, t.comPortTimeout, t.writeDelay, t.blockSize})
        for (int k = 0; k < 4; ++k) message.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k)));
    calls.push_back({"console", message});
}

bool CStillFrontPanelEngine::ToggleAutomationMode() {
    automationMode = !automationMode;
    // The mode has already been flipped, so the entry and the result both carry the new one.
    calls.push_back({"autoMode", {static_cast<std::uint8_t>(automationMode ? 1 : 0)}});
    return automationMode;
}

void CStillFrontPanelEngine::SetLocateTime(std::int32_t time) {
    locateTime = time;
    const auto bits = static_cast<std::uint32_t>(time);
    calls.push_back({"locate", {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}});
}

void CStillFrontPanelEngine::HoldDeskMode(std::uint32_t ms) {
    // Nothing is timed or stored here; the entry is the only trace. A hold of 500 ms is logged as
    // F4 01 00 00.
    calls.push_back({"deskModeHold", {static_cast<std::uint8_t>(ms), static_cast<std::uint8_t>(ms >> 8),
                                      static_cast<std::uint8_t>(ms >> 16), static_cast<std::uint8_t>(ms >> 24)}});
}

void CStillFrontPanelEngine::SetAllChannelsAutomation(bool on) {
    for (std::size_t p = 0; p < channelAutomation.size(); ++p) {
        // Channels that already have the wanted value are skipped, so the log holds one entry per
        // real change. From all zeros, switching on adds 64 entries, and switching on again adds
        // none.
        if (channelAutomation[p] == (on ? 1 : 0)) continue;
        channelAutomation[p] = on ? 1 : 0;
        calls.push_back({"channelAutomation", {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(on ? 1 : 0)}});
    }
}

void CStillFrontPanelEngine::SetAutomationLock(bool on) {
    automationLock = on;
    calls.push_back({"lock", {static_cast<std::uint8_t>(on ? 1 : 0)}});
}

void CStillFrontPanelEngine::SaveMixSetupInBackground() { calls.push_back({"save", {}}); }

CFrontPanelEngine::PathView CStillFrontPanelEngine::GetPathView(int path) const {
    // An out-of-range path gives a default view, and a valid one gives a copy, so later changes to
    // paths do not reach a view already handed out.
    return path >= 0 && path < kPaths ? paths[static_cast<std::size_t>(path)] : PathView{};
}

std::vector<std::vector<std::uint8_t>> CStillFrontPanelEngine::Of(const std::string& kind) const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const Call& call : calls)
        if (call.kind == kind) out.push_back(call.bytes);
    return out;
}

}  // namespace korvane
