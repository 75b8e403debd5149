#pragma once
// The engine as the engineering front panel reaches it. Every call that changes engine state
// is made under the engine lock (the real engine's CEngineFrontPanel), so the "MainAss" loop
// never sees a front-panel action half done; every read gives a copy taken under the same lock,
// so the window never reads the live record while the loop writes it. Tests and the picture
// program put a recording engine in its place.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace korvane {

class CFrontPanelEngine {
public:
    static constexpr int kPaths = 76;
    static constexpr int kMasterPath = 72;

    // What the front panel shows of one path, copied from the engine at once.
    struct PathView {
        bool dawFader = false;          // IsDawFader (path, -1)
        bool valueZero[2] = {};         // IsPathValueZero (path, section, 0) for sections 0 and 1
        std::int32_t selState[2] = {};  // GetPathSelState (path, 0 / 1)
        std::int32_t flag40 = 0;        // IsPathFlag40
        bool touchSwap = false;
        bool faderSwap = false;
        bool inDawMode = false;
        bool faderTouched = false;      // section 0 of the path's fader touch
        std::array<std::uint8_t, 4> dawStrip{};
        std::array<std::array<std::int16_t, 9>, 5> mixValues{};
        std::string name;               // the first four characters of the path's name slot
    };

    // The link-timing values behind the 20-byte link-timing message.
    struct LinkTiming {
        std::int32_t rtsDelay = 0;
        std::int32_t comPortTimeout = 0;
        std::int32_t writeDelay = 0;
        std::int32_t blockSize = 0;
    };

    virtual ~CFrontPanelEngine() = default;

    // --- console messages played into the engine, as a panel would send them ---
    // CC_BUTTON (0x67), CC_DAW_NOB (0x69) and the commands message (0x73), byte 0 the length 0.
    virtual void ToEngine(std::span<const std::uint8_t> message) = 0;
    // CC_FADER as the fader input takes it: up to eight positions, 0 bottom to 4095 top.
    virtual void FaderIn(int panelId, int panelType, std::uint8_t mask, const std::array<std::uint16_t, 8>& positions) = 0;
    // The master-function switches: the engine's 16-bit set becomes bits; apply hands them to
    // the engine's master switch handler as the console's button-states message would.
    virtual void SetMasterFunctionBits(std::uint16_t bits, bool apply) = 0;
    virtual std::uint16_t GetMasterFunctionBits() const = 0;

    // --- writes to the console panels and to the screen program ---
    virtual void ToConsole(std::span<const std::uint8_t> message) = 0;
    virtual void GenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) = 0;
    virtual void MonitorCommand(int command, std::span<const std::uint8_t> data) = 0;
    virtual void ToScreen(std::span<const std::uint8_t> bytes) = 0;

    // --- the front panel's bank, touch and the panel refresh's change sets ---
    virtual int GetBank() const = 0;
    virtual void SetBank(int bank) = 0;
    // The bank marked in every change set.
    virtual void MarkBankChanged(int bank) = 0;
    virtual void MarkChanged(int changeSet, int path) = 0;
    virtual void MarkAllChanged(int changeSet) = 0;
    // The path's front-panel touch, in the section its touch swap names.
    virtual void SetFrontPanelTouch(int path, bool touched) = 0;

    // --- the console as found ---
    virtual int ChannelCount() const = 0;
    virtual int FaderCount() const = 0;
    virtual bool IsPanelPresent(int panelId, int panelType) const = 0;

    // --- engine state the tools set or read ---
    virtual void ToggleExtMonSum() = 0;
    virtual std::int32_t GetTrimSum(int path) const = 0;
    virtual void SetFaderLevel(int path, std::int16_t level) = 0;
    virtual LinkTiming GetLinkTiming() const = 0;
    // Stores the values only (a trackbar being dragged; the timer sends them).
    virtual void SetLinkTimingValues(const LinkTiming& timing) = 0;
    // Stores the values and sends the link-timing message to the console link manager.
    virtual void SendLinkTiming(const LinkTiming& timing) = 0;
    virtual void SetAutomationLock(bool on) = 0;
    virtual void SetCalibrationDebug(bool on) = 0;
    virtual void SetFireWireDebug(bool on) = 0;
    virtual void SaveMixSetupInBackground() = 0;
    // The snapshot store answers a recall that gets no answer itself while this is on.
    virtual void SetRecallLoopback(bool on) = 0;
    virtual std::string RunState() const = 0;  // "Run : Auto:%d Running:%d\n"
    // Switches the automation mode as the keyboard's shift and run keys do (the keyboard lamps
    // 0-4 follow); the mode now.
    virtual bool ToggleAutomationMode() = 0;
    // The locate time, in the units of the engine's timecode position.
    virtual std::int32_t GetLocateTime() const = 0;
    virtual void SetLocateTime(std::int32_t time) = 0;
    // So many hours of timecode at the engine's current frame rate, in the same units.
    virtual std::int32_t TimecodeHours(int hours) const = 0;
    // The periodic desk-mode message waits until ms from now, then keeps its period.
    virtual void HoldDeskMode(std::uint32_t ms) = 0;
    // The automation switch of channels 0-63 (mix value section 2, parameter 8): each channel
    // whose switch differs takes on and is recorded on the automation link (tag 13).
    virtual void SetAllChannelsAutomation(bool on) = 0;

    // --- what the display updates show ---
    virtual PathView GetPathView(int path) const = 0;
    // The lamps of monitor buttons 94-111, bit i for button 94 + i.
    virtual std::uint32_t GetMasterLamps() const = 0;
    // The external monitor's mode flag and its second flag (the page open and its side).
    virtual std::array<std::int32_t, 2> GetExtMonFlags() const = 0;
};

}  // namespace korvane
