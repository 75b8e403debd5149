#pragma once
// The state of one emulated HUI surface and the console's side of it: what each console event
// (a BridgePacket from DeskEngine) does to the surface's control state and images, and the
// report operations that queue lamps, values and texts for the console. The port's threads
// (CHuiPort) drive it: the apply thread calls ApplyConsoleEvent, the writer (CHuiWriter) turns
// ConsoleImage into HUI messages, the reader decodes the DAW's messages into DawImage and the
// report thread (CHuiReporter) queues what changed.
//
// Locks, always taken in this order: the main lock (control state, ConsoleImage, SentImage),
// the report lock (the report queue, ReportedImage), the DAW lock (DawImage). All are
// re-entrant.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridges/hui/HuiStateSnapshot.h"
#include "common/base/FastCriticalSection.h"

namespace korvane {

class CHuiSurface {
public:
    static constexpr int kStrips = CHuiStateSnapshot::kStrips;
    static constexpr std::uint8_t kNoStrip = 255;
    static constexpr std::uint8_t kReportQueueEmpty = 255;
    static constexpr int kMaxMemoryLocation = 999;
    static constexpr int kMaxJogSteps = 15;
    static constexpr int kTextLineLength = 20;
    // A report entry's text never holds more, whatever the DAW sends.
    static constexpr std::size_t kMaxReportText = 99;

    // The surface's state towards the DAW section of the console.
    enum SectionState : int { kHeld = -1, kOff = 0, kAlternative1 = 1, kAlternative2 = 2, kActive = 3 };
    // AssignMode: -1 unset, 0 none, 1 sends, 2 pan, 3 plug-in, 4 bank scroll, 5 record-ready,
    // 6 automation mode.
    enum Mode : int { kUnset = -1, kNone = 0, kSends = 1, kPan = 2, kPlugin = 3, kBankScroll = 4, kRecReady = 5, kAutoMode = 6 };

    // The one-shot single key presses and the two memory-location typings.
    enum PendingKey : int {
        kRewindShifted, kFastForwardShifted, kRecordShifted, kKey153, kKey161,
        kKey148, kKey149, kKey150, kKey151, kKey152, kKey153Shifted, kKey157, kKey157Shifted,
        kMemoryDown, kMemoryUp, kPendingKeyCount
    };
    // What the report thread is asked to report again.
    enum Refresh : int { kRefreshVpots, kRefreshFadersAndNames, kRefreshStripLamps, kRefreshStatus, kRefreshMeters, kRefreshMutes, kRefreshCount };

    struct Wakes {
        bool writer = false;
        bool reporter = false;
    };

    // consoleType: HKCU "ConsoleType_Settings"; jogBoard: HKLM "JogBoardPresent".
    CHuiSurface(int portIndex, int consoleType, int jogBoard);

    // One console event [port][code][value][extra]: the surface's state machine. Says whom to
    // wake; only the apply thread calls it.
    Wakes ApplyConsoleEvent(std::uint8_t code, std::uint8_t value, std::uint8_t extra);

    // The DAW's messages, as the network socket split them: 3-byte channel messages and whole
    // system exclusive messages. True when the report thread is to run.
    bool DecodeDawMessage(std::span<const std::uint8_t> message);

    // Takes the oldest entry [code][n][n bytes]; nullopt when none waits.
    std::optional<std::vector<std::uint8_t>> PopReportEntry();
    // Takes every waiting entry at once, whole, oldest first, into queue (emptied first; its
    // room is kept for the next take).
    void TakeReportQueue(std::vector<std::uint8_t>& queue);
    std::size_t ReportQueueSize() const;

    // Report operations: each queues entries [code][n][n bytes] for the console.
    void ReportModeLamps();
    void ReportStripLamp(int strip, int kind, int value);
    void ReportMeter(int strip, int side, int level);
    void ReportVpotLamp(int strip, int value);
    void ReportSendLamps();
    void ReportSendMuteLamp(int strip, int value);
    void ReportVpotLamps();
    void BlankVpotLamps();
    void ReportFaderPosition(int strip, std::int16_t position);
    void ReportAssignMode();
    void ReportStripName(std::uint8_t code, std::string_view text);
    // The DAW link state: 255 no ping from the DAW, else the port's MIDI channel.
    void ReportDawStatus(std::uint8_t value);
    void ReportPluginState();
    void ReportTextBlock(std::string_view text);
    void ReportTextLine(int line, std::string_view text, bool force);
    void ReportAssignTexts();

    // The images; see the lock order above.
    CHuiStateSnapshot ConsoleImage;
    CHuiStateSnapshot SentImage;
    CHuiStateSnapshot DawImage;
    CHuiStateSnapshot ReportedImage;

    // Control state, under the main lock (DawSectionState is also read by the reader).
    const int PortIndex;
    std::atomic<int> DawSectionState{kOff};
    int AssignMode = kUnset;
    const int ConsoleType;
    const int JogBoardPresent;
    int MeterReportEnable = 1;
    int BankByBank = 0;
    int SendsUpperHalf = 0;
    int PanUpperHalf = 0;
    int SendMuteMode = 0;
    int SendMuteToggleRequest = 0;
    int RecArmRequest = 0;
    int RecArmStrip = 0;
    int AutoModeRequest = 0;
    int AutoModeStrip = 0;
    std::array<int, kPendingKeyCount> PendingKeyPresses{};
    int ScrubShuttleStepRequest = 0;
    int ShiftHeld = 0;
    int PluginShiftHeld = 0;
    int VpotHalfSelectHeld = 0;
    int MemoryLocation = 1;
    int JogDelta = 0;
    int JogRequest = 0;
    std::uint8_t LastTouchedStrip = kNoStrip;
    std::array<int, kRefreshCount> RefreshRequests{};
    // The name of the DAW's selected insert, under the report lock.
    std::string InsertName;

    CFastCriticalSection& MainLock() const { return m_MainLock; }
    CFastCriticalSection& ReportLock() const { return m_ReportLock; }
    CFastCriticalSection& DawLock() const { return m_DawLock; }

private:
    // How a console event's handler leaves it: taken; taken by nobody, so the mode lamps go to the
    // console unless the section is held; or with the hold changed, so they go in any case.
    enum class EventEnd { kTaken, kUntaken, kHoldChanged };

    // ApplyByCode hands an event to the handler of its code's range (in the order of the codes);
    // each runs under the main lock.
    EventEnd ApplyByCode(std::uint8_t code, std::uint8_t value, std::uint8_t extra, Wakes& wakes);
    EventEnd ApplyStateKey(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd ApplySendKey(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd ApplyDawSectionKey(std::uint8_t value, Wakes& wakes);
    EventEnd ApplyScrollToggleKey(std::uint8_t value);
    EventEnd ApplyModeKey(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd ApplyStripKey(std::uint8_t code, std::uint8_t value, std::uint8_t extra, Wakes& wakes);
    EventEnd ApplySelectKey(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd ApplyTransportKey(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd ApplyVpot(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd ApplyMeterReportsKey(std::uint8_t value);
    EventEnd ApplySingleKey(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd ApplyJog(std::uint8_t value, Wakes& wakes);
    EventEnd ApplyReportMutes(Wakes& wakes);
    EventEnd ApplyMuteSet(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd ApplyFaderTouch(std::uint8_t code, std::uint8_t value, Wakes& wakes);
    EventEnd Resynchronise(std::uint8_t value, Wakes& wakes);
    EventEnd ApplyHoldKey(std::uint8_t value);
    EventEnd ApplySendMuteToggle(std::uint8_t value, Wakes& wakes);
    // What a pressed mode key does to the mode (the report lock held).
    void ActOnModeKey(std::uint8_t code, Wakes& wakes);

    void Queue(std::uint8_t code, std::span<const std::uint8_t> data);
    void QueueValue(std::uint8_t code, std::uint8_t value);
    void QueueText(std::uint8_t code, std::string_view text);
    void SelectMode(int mode);
    void BlankVpotValues();
    void MarkStripNamesDirty();
    void ResynchroniseTypeOne(std::uint8_t value);
    bool ActiveAndVisible(int strip) const;

    mutable CFastCriticalSection m_MainLock;
    mutable CFastCriticalSection m_ReportLock;
    mutable CFastCriticalSection m_DawLock;
    std::vector<std::uint8_t> m_ReportQueue;
};

}  // namespace korvane
