#pragma once
// One band of the EQ module page (low shelf, mid bell or high shelf): a window on the page that
// borrows the band's knob and LED row from the shared widget set, is bound to the current
// channel's record in the page's block, and sends that record (type 10) when the operator drags
// the knob (new gain) or double-clicks it (next frequency selection). CEqKnobLP, CEqKnobMb and
// CEqKnobHP are its three shapes.

#include <array>
#include <cstdint>
#include <span>

#include "deskscreen/pages/PageSink.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"

namespace korvane {

class CGlobalKnobsNLeds;
class CStaticEQKnob;
class CStaticLeds;

class CEqBandWnd : public CDoubleBufferedStatic {
public:
    enum Band { Low = 0, Mid = 1, High = 2 };
    static constexpr int kMaxLeds = 7;
    struct At {
        int x;
        int y;
    };
    static constexpr At kKnobPosition{34, 33};
    static constexpr int kKnobStep = 2;

    struct Shape {
        int gainWord;
        int selectWord;
        int leds;
        std::array<At, kMaxLeds> ledPositions;
        UINT picture;
    };
    static const Shape& ShapeOf(Band band);

    CEqBandWnd(Band band, CPageSink& socket);
    ~CEqBandWnd() override;

    BOOL CreateBand(const RECT& rect, CWnd* parent, UINT id);
    // Borrows the band's knob and LEDs from holder (none: forgets them).
    void SetHolder(CGlobalKnobsNLeds* holder);

    // Binds the window to a channel's record (14 bytes in the page's block) and bypass byte; the
    // knob and the LEDs show the record (a selection out of range leaves the LEDs).
    void Bind(std::span<std::uint8_t, 14> record, int channel, std::uint8_t bypass);
    bool IsBound() const { return m_pRecord != nullptr; }

    // What is shown only (nothing is sent): LED n (within the band's range) lit, the next LED,
    // the knob at a value, the knob one step up or down.
    void SelectLed(int n);
    void NextLed();
    void ShowGain(int value);
    void StepGain(bool up);
    int GetSelected() const { return m_nSelected; }
    int GetLedCount() const { return m_Shape.leds; }
    CStaticEQKnob* GetKnob() const { return m_pKnob; }
    CStaticLeds* GetLed(int n) const;

    virtual void Show(int showCommand);

protected:
    LRESULT OnKnobChanged(WPARAM value, LPARAM);
    LRESULT OnKnobDoubleClick(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    std::uint16_t Word(int word) const;
    void SetWord(int word, std::uint16_t value);
    void SendBound();

    Band m_Band;
    const Shape& m_Shape;
    HBITMAP m_hPicture = nullptr;
    CGlobalKnobsNLeds* m_pHolder = nullptr;
    CPageSink& m_Socket;
    std::uint8_t* m_pRecord = nullptr;
    int m_nChannel = 0;
    std::uint8_t m_nBypass = 0;
    CStaticEQKnob* m_pKnob = nullptr;
    CStaticLeds* m_pLeds = nullptr;
    int m_nSelected = -1;
};

}  // namespace korvane
