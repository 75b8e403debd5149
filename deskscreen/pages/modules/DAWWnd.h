#pragma once
// The DAW page (base of CLSDAWWindow): the DAW bridges' six ports with their strips, texts and
// indicators. Strips are 0-75; the page ignores a strip number above 75 (a port whose bucket is
// unset addresses strips beyond the console's). Texts arrive as program text (UTF-8).

#include <cstdint>
#include <string_view>

#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CGlobalKnobsNLeds;

class CDAWWnd : public CScreenPage {
public:
    static constexpr int kStrips = 76;

    virtual void SetKnobHolder(CGlobalKnobsNLeds* holder) = 0;

    // Event 4: the port shown.
    virtual void SelectPort(int port) = 0;
    virtual void SetPortViewMode(int port, int mode, bool relayout) = 0;
    virtual void SetCounterValue(int port, bool flag) = 0;
    virtual void SetParameterText(int port, int index, std::string_view text) = 0;
    virtual void SetPortLine(int port, int line, std::string_view text) = 0;
    virtual void SetPortTitle(int port, std::string_view text) = 0;
    virtual void SetStatusText(std::string_view text) = 0;
    virtual void SetVPotValue(int port, int knob, int value) = 0;
    virtual void SetPortIndicatorA(int port, int on) = 0;
    virtual void SetPortIndicatorB(int port, int on) = 0;
    virtual void SetPortByte(int port, int value) = 0;

    virtual void SetStripFlag0(int strip, int value) = 0;
    virtual void SetStripFlag3(int strip, int value) = 0;
    virtual void SetStripFlag6(int strip, int value) = 0;
    virtual void SetStripFlag7(int strip, int value) = 0;
    virtual void SetStripWord(int strip, std::uint16_t value) = 0;
    virtual void SetStripName(int strip, std::string_view name) = 0;

    // The view-5 state of CLSDAWWindow.
    virtual void SetAutomationModes(int port, int strip, int bits) = 0;
    virtual void SetChannelRecArm(int port, int channel, int value) = 0;
    virtual void SetChannelSelect(int port, int channel, bool on) = 0;
    // Event 13: the DAW-mode check.
    virtual void SetCheck(bool on) = 0;
    // Event 19.
    virtual void SetActivePort(int port, int flag) = 0;
};

}  // namespace korvane
