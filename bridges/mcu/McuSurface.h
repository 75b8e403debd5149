#pragma once
// The state of one emulated Mackie Control surface and the console's side of it: what each
// console event (a BridgePacket from DeskEngine, or the engineering panel) does to the control
// state and ConsoleImage, and the report operations that queue entries [code][n][n bytes] for
// the console. The port's threads drive it: the apply thread calls ApplyConsoleEvent, the
// writer (CMcuWriter) turns ConsoleImage into Mackie Control messages, the reader decodes the
// DAW's messages into DawImage, and the report thread (CMcuReporter) queues what changed.
//
// Locks, always in this order: the main lock (control state, ConsoleImage, SentImage), the
// report lock (the report queue, ReportedImage), the DAW lock (DawImage). All are re-entrant.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bridges/mcu/McuFaderLaw.h"
#include "bridges/mcu/McuStateSnapshot.h"
#include "bridges/mcu/McuVariant.h"
#include "common/base/FastCriticalSection.h"

namespace korvane {

class CMcuSurface {
public:
    static constexpr int kStrips = CMcuStateSnapshot::kStrips;
    static constexpr std::uint8_t kReportQueueEmpty = 255;
    // A report entry's text never holds more, whatever the DAW sends.
    static constexpr std::size_t kMaxReportText = 99;
    static constexpr std::uint8_t kNoArrow = 255;

    enum SectionState : int { kOff = 0, kAlternative1 = 1, kAlternative2 = 2, kActive = 3 };
    enum SubModes : int { kNoSubMode = 0, kRecReadySelect = 7, kAutoModeSelect = 8 };
    // RefreshRequests: what the report thread is asked to report again.
    enum Refresh : int {
        kRefreshFadersAndLines, kRefreshAllStrip, kRefreshMeters, kRefreshKeyLamps, kRefreshMutes, kRefreshVpots,
        kRefreshRecLamps, kRefreshCount
    };
    // LogicLink's single key presses (NuendoLink's are NuendoKeys below).
    enum PendingKey : int {
        kPreviousMarker, kNextMarker, kMarkerAlternative1, kMarkerAlternative2, kSoloKey, kClickKey, kReplaceKey,
        kScrubKey, kShiftedSoloKey, kShiftedClickKey, kDropKeyChange, kCycleKeyChange, kSmpteBeatsKey, kNameValueKey,
        kPendingKeyCount
    };
    // NuendoLink's single keys in the writer's order, and its modifier (shift) keys.
    static constexpr std::array<std::uint8_t, 9> NuendoKeys{0x58, 0x59, 0x5A, 0x54, 0x55, 0x56, 0x57, 0x65, 0x52};
    static constexpr std::array<std::uint8_t, 3> NuendoShiftedKeys{0x54, 0x55, 0x52};

    struct Wakes {
        bool writer = false;
        bool reporter = false;
        bool sender = false;
    };

    CMcuSurface(const CMcuVariant& variant, int portIndex, int consoleType);

    // One console event [port][code][value][extra]; says whom to wake. Only the apply thread
    // calls it.
    Wakes ApplyConsoleEvent(std::uint8_t code, std::uint8_t value, std::uint8_t extra);
    // One DAW message as the socket queued it (2 or 3 bytes: a channel message; else a SysEx),
    // decoded into DawImage under the DAW lock; a fader move also updates SentImage (and
    // ConsoleImage, see FollowDawFader) under the main lock. True when it counts for the report
    // thread.
    bool DecodeDawMessage(std::span<const std::uint8_t> message);

    // The report queue: entries are appended whole; PopReportByte takes the oldest byte (255
    // when empty).
    std::uint8_t PopReportByte();
    // Every waiting entry at once, oldest first, into queue (emptied first).
    void TakeReportQueue(std::vector<std::uint8_t>& queue);
    std::size_t ReportQueueSize() const;

    // Report operations.
    void ReportModeLamps();
    void ReportAssignMode();
    void ReportStripLamp(int strip, int kind, int value);
    void ReportMeter(int strip, int level);
    void ReportVpotRing(int strip, int value);
    void ReportVpotRings();
    void ReportFaderPosition(int strip, std::int16_t level);
    void ReportStripName(std::uint8_t code, std::string_view text);
    void ReportTimecodeText(std::string_view text);
    void ReportDisplayLine(int line, std::string_view text);
    void ReportDawStatus(std::uint8_t value);
    // [187][1][0]: the port is closing.
    void ReportClosing();

    // The V-pot half flag of an image mode (5, 4, 1, 3); null for other modes.
    int* UpperHalfOf(int imageMode);
    // The mode number ReportAssignMode gives for an image mode.
    int AssignModeNumber(int imageMode) const;

    CMcuStateSnapshot ConsoleImage;
    CMcuStateSnapshot SentImage;
    CMcuStateSnapshot DawImage;
    CMcuStateSnapshot ReportedImage;

    const CMcuVariant& Variant;
    const int PortIndex;
    const int ConsoleType;
    std::atomic<int> DawSectionState{kOff};
    int SubMode = kNoSubMode;
    int BankByBank = 0;
    // Images 5, 4 and 1 (plug-in, send, pan).
    std::array<int, 3> VpotUpperHalf{};
    int SavedImageMode = 0;
    std::uint8_t ArrowKey = kNoArrow;
    int ArrowRequest = 0;
    int MeterReportEnable = 1;
    std::array<int, kRefreshCount> RefreshRequests{};
    std::array<int, kPendingKeyCount> PendingKeyPresses{};
    std::array<int, NuendoKeys.size()> NuendoKeyPresses{};
    std::array<int, NuendoShiftedKeys.size()> NuendoShiftedKeyPresses{};
    int ShiftHeld = 0;
    int MarkerAlternativeHeld = 0;
    int DropHeld = 0;
    int CycleHeld = 0;
    int WindHeld = 0;  // NuendoLink: rewind or fast forward held
    int RecArmRequest = 0;
    int RecArmStrip = 0;
    int AutoModeRequest = 0;
    int AutoModeStrip = 0;
    int JogDelta = 0;
    int JogRequest = 0;

    CFastCriticalSection& MainLock() const { return m_MainLock; }
    CFastCriticalSection& ReportLock() const { return m_ReportLock; }
    CFastCriticalSection& DawLock() const { return m_DawLock; }

private:
    void Queue(std::uint8_t code, std::span<const std::uint8_t> data);
    void QueueValue(std::uint8_t code, std::uint8_t value);
    void QueueText(std::uint8_t code, std::string_view text);
    bool ApplyModeKey(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    void ApplyStripKey(std::uint8_t code, std::uint8_t value, std::uint8_t extra, Wakes& wakes, bool& done);
    void ApplyOtherKeys(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    void Resynchronise(std::uint8_t value, Wakes& wakes);
    bool DawAssignTextHasDot() const;
    void ClearPendingKeys();
    // After a DAW fader move (main and DAW locks held): SentImage takes the DAW's position, and
    // ConsoleImage too unless a console move waits for the writer.
    void FollowDawFader(std::size_t strip);

    mutable CFastCriticalSection m_MainLock;
    mutable CFastCriticalSection m_ReportLock;
    mutable CFastCriticalSection m_DawLock;
    std::vector<std::uint8_t> m_ReportQueue;
    std::size_t m_ReportHead = 0;
};

}  // namespace korvane
