#pragma once
// The microphone-preamplifier page's base (of CLSQ290Window): up to sixteen Q290 racks of four
// channels, two racks (eight strips) shown at a time. It keeps the racks' presence (PreampLink's
// kind 2), their assignment to blocks of four console channels (HKLM "MicQ290KorAssign_0".."_15"),
// every channel's PreampChannelState (PreampLink's kind 4, the engine's event 22), the rack pair
// shown and the gain drag, and sends the operator's changes to the engine (events 22, 23, 24,
// 26). The screen class shows what it says and turns the mouse into its operations.
//
// Racks above 15, channels above 3 and strips above 7 are dropped, never used as indexes; an
// assignment outside 1-16 counts as none and a gain step outside its range as 0.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "deskscreen/pages/ScreenPage.h"
#include "deskscreen/pages/modules/PreampChannelState.h"

namespace korvane {

class CQ290Wnd : public CScreenPage {
public:
    static constexpr int kRacks = 16;
    static constexpr int kChannels = 4;
    static constexpr int kStrips = 8;
    static constexpr int kSwitches = 6;
    enum Switch { Phantom = 0, Pad = 1, LoZ = 2, MicLine = 3, Phase = 4, Insert = 5 };
    // The switch pictures: off, on while the rack is unassigned, on while it is assigned.
    static constexpr UINT kSwitchOff = 3380, kSwitchOn = 3381, kSwitchOnAssigned = 3382;
    static constexpr UINT kFirstKnobFrame = 3237;
    static constexpr int kMeterFull = 78;
    static constexpr int kPixelsPerStep = 12;
    // Events to the engine.
    static constexpr std::int32_t kParameterEvent = 22;
    static constexpr std::int32_t kAssignEvent = 23;
    static constexpr std::int32_t kStateEvent = 24;
    static constexpr std::int32_t kProToolsPreEvent = 26;
    static constexpr const char* kAssignValueFormat = "MicQ290KorAssign_%d";

    // What one strip shows.
    struct StripView {
        bool present = false;
        std::array<UINT, kSwitches> switches{kSwitchOff, kSwitchOff, kSwitchOff, kSwitchOff, kSwitchOff, kSwitchOff};
        UINT knobFrame = kFirstKnobFrame;
        std::string gain = "00";
        int step = 0;
        bool numbered = false;
        int channel = 0;  // the console channel, 1-64, when numbered
    };

    explicit CQ290Wnd(CPageSink& console);
    ~CQ290Wnd() override;

    // The mic knob frame of a step (0-10) and the line knob frame of a step (0-4).
    static UINT MicFrame(int step) { return kFirstKnobFrame + static_cast<UINT>(step); }
    static UINT LineFrame(int step);
    // "%d-%d" of the block's channels for an assignment 1-16, else "None".
    static std::string AssignmentLabel(int assignment);
    static bool IsAssigned(int assignment) { return assignment >= 1 && assignment <= 16; }
    // The gain step a drag of distance pixels gives (mic 0-10, line 0-4).
    static int StepOfDistance(bool mic, int distance);

    CPageSink& GetSocket() const { return m_ConsoleSocket; }

    // The console's channel count (each panel list): count / 4 blocks.
    virtual void SetChannelCount(int channels);
    // One PreampLink record: rack, kind, the data bytes after them.
    virtual void OnPreampPacket(int rack, int kind, std::span<const std::uint8_t> data);
    // Event 22 from the engine: [rack, channel, 12 state bytes].
    virtual void SetChannelState(std::span<const std::uint8_t> data);

    // The rack pair with rack k becomes the one shown.
    void ShowRackPair(int rack);
    bool IsRackShown(int rack) const { return rack >= 0 && rack < kRacks && (rack | 1) == (m_nSelectedRack | 1); }
    // Strip s (0-7) shows channel (s AND 3) of the pair's even rack (0-3) or odd rack (4-7).
    int RackOfStrip(int strip) const { return (m_nSelectedRack & ~1) + (strip >= 4 ? 1 : 0); }
    StripView ViewOf(int rack, int channel) const;
    void RedrawStrip(int rack, int channel);

    // The gain drag: a press on strip s's knob, each move (y grows downwards; keysOnlyLeft: the
    // left button is the only button or key down), the release.
    void BeginDrag(int strip, int x, int y);
    void DragTo(int x, int y, bool keysOnlyLeft);
    void EndDrag();
    bool IsDragging() const { return m_nDragStrip != 0; }
    // A click on switch w of strip s (released over it).
    void ClickSwitch(int strip, Switch which);
    // The assign dialog ended with OK: the new assignments are stored, shown and sent.
    void ApplyAssignments(const std::array<std::uint8_t, kRacks>& assignments);
    // The two check boxes.
    void ToggleAutoSelect() { m_bAutoSelect = !m_bAutoSelect; }
    void ToggleProToolsPre();

    bool IsPresent(int rack) const { return rack >= 0 && rack < kRacks && m_Present[static_cast<std::size_t>(rack)]; }
    int GetAssignment(int rack) const { return rack >= 0 && rack < kRacks ? m_Assign[static_cast<std::size_t>(rack)] : 0; }
    const std::array<std::uint8_t, kRacks>& GetAssignments() const { return m_Assign; }
    const std::array<bool, kRacks>& GetPresence() const { return m_Present; }
    const PreampChannelState& GetChannel(int rack, int channel) const;
    int GetSelectedRack() const { return m_nSelectedRack; }
    int GetBlockCount() const { return m_nBlocks; }
    bool IsAutoSelect() const { return m_bAutoSelect; }
    bool IsProToolsPre() const { return m_bProToolsPre; }
    // The meter cover's height of a level (0: the meter lit, 126 and above: dark).
    static int MeterHeight(int level);

protected:
    // Reads the sixteen assignments from the registry.
    void ReadAssignments();
    // What the screen class shows.
    virtual void ShowStrip(int, const StripView&) {}
    virtual void ShowRackLabels(int /*evenRack*/, int /*oddRack*/) {}
    virtual void ShowOffCover(int /*strip*/, bool) {}
    virtual void SetMeterCover(int /*strip*/, int /*height*/) {}
    virtual void SetRackButton(int /*rack*/, bool /*present*/) {}
    virtual void SetRackLabel(int /*rack*/, const std::string&) {}
    // Only the drag's knob and gain text (the rest of the strip stays).
    virtual void ShowDragGain(int /*strip*/, UINT /*frame*/, const std::string&) {}

    bool SendEvent(std::int32_t code, std::span<const std::uint8_t> bytes) const;
    void SendParameter(int rack, std::uint8_t parameter, int channel);
    void SendState(int rack, int channel);
    PreampChannelState& Channel(int rack, int channel);

    CPageSink& m_ConsoleSocket;
    std::array<bool, kRacks> m_Present{};
    std::array<std::uint8_t, kRacks> m_Assign{};
    std::array<std::array<PreampChannelState, kChannels>, kRacks> m_Channels{};
    int m_nSelectedRack = 0;
    int m_nBlocks = 0;
    int m_nDragStrip = 0;  // 1-8, 0 none
    int m_nLastX = -1, m_nLastY = -1;
    std::array<int, kStrips> m_Distance{};
    std::array<int, kStrips> m_ShownStep{};
    bool m_bAutoSelect = false;
    bool m_bProToolsPre = false;
};

}  // namespace korvane
