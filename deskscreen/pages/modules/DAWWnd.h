#pragma once
// The DAW page's base (of CLSDAWWindow): the state of the DAW bridge's six ports (eight strips
// each) as the bridge reports it on 5502, applied record by record, and the few settings the
// page sends the engine. It keeps the state block (DawState), the select and record-arm tables,
// the shown port and the view modes, and says what to show through a few operations the screen
// class implements (labels, knobs, indicators, redraws).
//
// Every index a record brings is bounded before it is used: ports 0-5, channels 0-72, knobs 0-3,
// parameter texts 0-7, port lines 0-2; anything else changes nothing. Texts arrive as program text
// (UTF-8); their lengths count characters. The DAW's per-strip mute, solo, fader, meter and name
// records and its status text have no view on this page, so the page keeps none of them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "deskscreen/pages/ScreenPage.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

class CGlobalKnobsNLeds;

struct DawState {
    static constexpr int kPorts = 6;
    static constexpr int kParameters = 8;
    static constexpr int kLines = 3;
    static constexpr int kKnobs = 4;
    // The V-pot tables by view mode: default, aux (1), pan (2), plug-in (3).
    enum Table { DefaultTable = 0, AuxTable = 1, PanTable = 2, PluginTable = 3 };

    std::string titleText;
    std::array<std::array<std::string, kParameters>, kPorts> parameterTexts{};
    std::array<std::array<std::array<std::uint8_t, kKnobs>, kPorts>, 4> vpots{};
    std::array<std::uint8_t, kPorts> viewModes{255, 255, 255, 255, 255, 255};
    std::array<std::int32_t, kPorts> indicatorA{};
    std::array<std::int32_t, kPorts> indicatorB{};
    std::array<std::uint8_t, kPorts> connection{255, 255, 255, 255, 255, 255};
    std::array<std::array<std::string, kLines>, kPorts> portLines{};

    static constexpr Table TableOfMode(int mode) {
        return mode == 1 ? AuxTable : mode == 2 ? PanTable : mode == 3 ? PluginTable : DefaultTable;
    }
};

class CDAWWnd : public CScreenPage {
public:
    static constexpr int kPorts = DawState::kPorts;
    static constexpr int kChannels = 73;
    static constexpr int kNoChannel = 255;
    static constexpr std::size_t kMaxText = 99;
    // What the page sends.
    static constexpr std::int32_t kNameValueCode = 1;     // type 29
    static constexpr std::int32_t kBarsBeatsCode = 0;     // type 29
    static constexpr std::int32_t kMetersEvent = 13;
    static constexpr std::int32_t kVPotSelectEvent = 15;
    // The indicators of view mode 3.
    enum Indicator { BypassIndicator = 0, CompareIndicator = 1 };

    explicit CDAWWnd(CPageSink& console);
    ~CDAWWnd() override;

    // HKLM "DAWType": 1 or 2 when it is 1 or 2, else 0.
    static int GetDAWType();
    // The number of characters of a UTF-8 text.
    static std::size_t TextLength(std::string_view text);
    // The text without leading and trailing white space.
    static std::string Trimmed(std::string_view text);

    // Binds a state block the page does not own (none: the page makes its own).
    void BindState(DawState* state) { m_pState = state != nullptr ? state : &m_OwnState; }
    CPageSink& GetSocket() const { return m_ConsoleSocket; }
    // The shared widget set; a new one is stored and borrowed from at once (Refresh).
    virtual void SetKnobHolder(CGlobalKnobsNLeds* holder);
    CGlobalKnobsNLeds* GetKnobHolder() const { return m_pHolder; }
    // Borrows the aux and pan knobs from the holder.
    virtual void Refresh() = 0;

    // Event 4: the port shown; a port outside 0-5 is dropped.
    virtual void SelectPort(int port);
    // Returns whether the display changed (the shown port's new mode).
    virtual bool SetPortViewMode(int port, int mode, bool allPorts);
    // Record 8, taken from port 0 only.
    virtual void SetFlipState(int port, bool on);
    virtual void SetParameterText(int port, int index, std::string_view text);
    virtual void SetPortLine(int port, int line, std::string_view text);
    virtual void SetPortTitle(int port, std::string_view text);
    virtual void SetVPotValue(int port, int knob, int value);
    virtual void SetPortIndicatorA(int port, int on);
    virtual void SetPortIndicatorB(int port, int on);
    virtual void SetPortByte(int port, int value);

    virtual void SetAutomationModes(int port, int strip, int bits);
    virtual void SetChannelRecArm(int port, int channel, int value);
    virtual void SetChannelSelect(int port, int channel, bool on);
    // Event 13: the "DAW Meters" check (pages of DAW types 1 and 2).
    virtual void SetCheck(bool on) = 0;
    // Event 19.
    virtual void SetActivePort(int port, int half);

    // What the operator's controls send (nothing goes out while the link is closed).
    bool SendNameValue() const;
    bool SendBarsBeats() const;
    bool SendMetersCheck(bool on) const;
    bool SendVPotSelectCheck(bool on) const;

    const DawState& GetState() const { return *m_pState; }
    int GetDawType() const { return m_nDawType; }
    int GetShownPort() const { return m_nShownPort; }
    int GetShownChannel() const { return m_nShownChannel; }
    bool GetFlipState() const { return m_bFlip; }
    int GetActivePort() const { return m_nActivePort; }
    int GetActiveHalf() const { return m_nActiveHalf; }
    int GetAutomationModes() const { return m_nAutomationModes; }
    int GetRecArm(int channel) const;
    bool GetSelect(int channel) const;
    // Only pages of DAW types 1 and 2 keep the show state; a type-0 page never counts as shown.
    bool IsShownForRecords() const { return m_nShowState == SW_SHOW; }

protected:
    // What the screen class shows; the base decides when.
    virtual void ShowParameterLabel(int, const std::string&) {}
    virtual void MoveKnob(bool /*pan*/, int /*knob*/, int /*frame*/) {}
    virtual void SetPanRightMode(bool) {}
    // The shown port's view mode changed to mode: knob windows and plug-in labels follow.
    virtual void ApplyViewMode(int) {}
    virtual void ShowTitle(const std::string&) {}
    virtual void LightIndicator(Indicator, bool) {}
    // The page's whole picture again.
    virtual void RedrawPage() {}
    void RememberShowState(int showCommand) {
        if (m_nDawType == 1 || m_nDawType == 2) m_nShowState = showCommand;
    }
    static bool IsPort(int port) { return port >= 0 && port < kPorts; }
    void RecomputeShownChannel();

    DawState m_OwnState;
    DawState* m_pState = &m_OwnState;
    CPageSink& m_ConsoleSocket;
    CGlobalKnobsNLeds* m_pHolder = nullptr;
    int m_nDawType = 0;
    int m_nShowState = 0;
    int m_nShownPort = 0;
    int m_nShownChannel = kNoChannel;
    bool m_bFlip = false;
    int m_nActivePort = 0;
    int m_nActiveHalf = 0;
    int m_nAutomationModes = 0;
    std::array<std::int32_t, kChannels> m_Select{};
    std::array<std::int32_t, kChannels> m_RecArm{};
};

}  // namespace korvane
