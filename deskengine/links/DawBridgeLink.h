#pragma once
// The engine's link to the DAW bridges (HuiLink, LogicLink, NuendoLink) on TCP 5500. Each bridge
// serves up to six surface ports; a port shows the eight console channels of its bucket (the HUI
// MIDI port table). What a bridge reports lands in the engine's DAW state: keys become
// master-section bits, per-strip switches, fader positions, V-pots and names go into the DAW strip
// records, and each change is marked in the MDAC change sets so that the panels follow. The
// link also keeps the selected DAW channel (the first strip of the DAW fader view), restarts the
// bridge program through the DAW bridge outlet and sends the DAW page command.
//
// Every packet is read by common/'s BridgePacket: a port above 5, a text without its terminator
// or of an odd length, and a packet of the wrong size are refused and logged (once a second with
// the count of those not logged).
//
// Runs on the "MainAss" thread.

#include <array>
#include <atomic>
#include <thread>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deskengine/links/RefusedPacketLog.h"

namespace korvane {

class BridgePacket;
class CSocketComms;
class DawBridgeEngine;
class DawBridgeOutlet;
struct DawStripRecord;

class CDawBridgeLink {
public:
    static constexpr int kMaxPacketsPerPass = 25;
    static constexpr int kSelectFlags = 73;
    static constexpr int kStrips = 76;
    static constexpr int kLastFirstChannel = 64;
    static constexpr std::uint32_t kRestartPauseMs = 2000;
    // The fader ignore time after the console's own move: the Mackie Control bridges echo later.
    static constexpr std::int32_t kHuiFaderIgnoreMs = 2;
    static constexpr std::int32_t kMackieFaderIgnoreMs = 80;
    static constexpr int kNoPort = 255;
    static constexpr int kKeyboardDisplayId = 8;

    enum DawType : std::int32_t { Hui = 0, Logic = 1, Nuendo = 2 };

    // socket is the DAW bridge port the packets come from (null while it is not open), outlet the
    // way out to the bridges (the bridge program's restart); dawType is the configured bridge
    // ("DAWType").
    CDawBridgeLink(CSocketComms* socket, DawBridgeOutlet& outlet, DawBridgeEngine& view, std::int32_t dawType);

    // Served once per main-loop pass: at most kMaxPacketsPerPass packets; true when any was taken.
    bool Service();
    // One packet from the bridge; nowMs is the suite clock's time.
    void Handle(std::span<const std::uint8_t> bytes, std::uint64_t nowMs);

    // Makes the channel the selected DAW channel and tells the DAW and DeskScreen; 0 when the
    // channel lies beyond the HUI bridge's view in V-pot mode 3, else 1.
    int ApplyDawFader(int channel, bool sendKey);
    // Restarts the bridge program without holding the loop: the kills and the start run on a
    // thread of the link's own ("DawRestart"); when they are done, the next pass tells the
    // Keyboard panel ("Rebooting DAW Control"), clears the pending restart and marks the names'
    // banks, and the new bridge then has kRestartPauseMs to start, counted on the suite clock.
    // Until that time has passed the restart is under way and a new request changes nothing.
    // Meanwhile the loop goes on and the bridge's packets go as ever: no bridge is connected while
    // one goes and the next starts, so they are dropped, as for any bridge not connected.
    void RestartBridge();
    // What the restart is at.
    enum class RestartStep { None, Restarting, Starting };
    RestartStep GetRestartStep() const { return m_RestartStep; }
    // Joins the restart thread, which waits at most for the kills' time-outs.
    ~CDawBridgeLink();
    CDawBridgeLink(const CDawBridgeLink&) = delete;
    CDawBridgeLink& operator=(const CDawBridgeLink&) = delete;
    // The DAW page opened (113) or left (114), to every port.
    void SendDawPageCommand(bool on);
    // The port 0-5 whose bucket holds the selected DAW channel, 255 when no enabled port does.
    int SelectedPort() const;
    // The master control of DAW key code 4-18 (index = code - 4); 110 for index 5 and outside.
    static int KeyCodeToControl(int index);
    // The display text (32 characters, blank-padded) to a panel: ID 8 means the Keyboard panel.
    void SendDisplayText(std::string_view text, int id);

    // --- name helpers
    static bool IsVowel(char16_t c);
    // Each character's low byte, a NUL becoming a blank.
    static std::string WideToBlankedNarrow(std::u16string_view text);
    // Zeroes the name, then copies at most ten characters.
    static void SetStripName(DawStripRecord& record, std::u16string_view text);
    // Seven characters of a strip-name field to a name of at most four; none for "Volume", which
    // leaves the strip's name as it is.
    static std::optional<std::u16string> ShortenName(std::u16string_view field, bool nuendo, bool dropNandE);

    bool IsMackie() const { return m_nDawType == Logic || m_nDawType == Nuendo; }
    bool IsHui() const { return !IsMackie(); }
    std::uint64_t GetRefusedCount() const { return m_Refused.GetRefusedCount(); }

    // --- what the engine's selection parts see of the bridge
    std::int32_t DawType() const { return m_nDawType; }
    // The V-pot mode (the HUI bridge's view) and the Mackie Control bridges' code 135 (their view).
    std::uint8_t VpotMode() const { return m_nVpotMode; }
    std::int32_t MackieView() const { return m_nCode135; }
    // The first strip of the DAW fader view.
    std::int32_t SelectedChannel() const { return m_nSelectedChannel; }
    // Moves the DAW fader view to start at the strip; a strip beyond the selectable 0-71 gives 0,
    // as at the link's start.
    void SetViewStart(int strip) { m_nSelectedChannel = strip < 0 || strip > 71 ? 0 : strip; }
    // The DAW's channel selects, one flag per strip.
    std::span<const std::int32_t> DawSelectFlags() const { return m_DawSelect; }
    bool IsLogicKey108() const { return m_bLogicKey108; }
    // A restart of the bridge program is asked for and not yet done.
    bool IsRestartPending() const { return m_bRestartPending; }

    // --- the link's own packet state
    bool m_bRestartPending = false;
    std::uint8_t m_nParamMode = 0;
    std::uint8_t m_nSendParamKind = 0;
    std::int32_t m_nFaderIgnoreMs = kHuiFaderIgnoreMs;

private:
    // The first channel of the port's bucket (bucket x 8), negative for a port not in use.
    int FirstChannel(int port) const;
    DawStripRecord* Strip(int first, int offset);
    void MarkDawBanks(bool dawPort);
    void OnBankKey(int first);
    void OnDawKey(int code, int value, bool dawPort);
    void OnParameterText(int code, int first, const BridgePacket& packet, bool dawPort);
    void OnOtherCode(int code, int value, int first, bool dawPort);
    bool SurfaceAdmitsPair(int first) const;
    void SelectFlag(int channel, bool on);
    // The restart's next step, when its time has come (once per pass).
    void ServiceRestart(std::uint64_t nowMs);

    // The DAW bridge port the link serves.
    CSocketComms* m_pDawBridgeSocket;
    DawBridgeOutlet& m_Outlet;
    DawBridgeEngine& m_View;
    CRefusedPacketLog m_Refused{"DAW bridge"};

    std::uint8_t m_nVpotMode = 0;
    std::int32_t m_nCode135 = 0;
    std::int32_t m_nDawType = Hui;
    std::int32_t m_nSelectedChannel = 0;
    std::array<std::int32_t, kSelectFlags> m_DawSelect{};
    bool m_bLogicKey108 = false;

    // The restart of the bridge program, its pending step as data.
    RestartStep m_RestartStep = RestartStep::None;
    std::thread m_RestartThread;
    std::atomic<bool> m_bProgramRestarted{false};  // set by the restart thread as it ends
    std::uint64_t m_qwStartedUntil = 0;            // Starting: the new bridge's time ends then
};

}  // namespace korvane
