#pragma once
// The 4-band EQ page's base: one channel's four-band EQ as the engine's 36-byte record (type 30):
// four bands (LO, MID1, MID2, HI) of a gain and a frequency word each, the high-pass filter the
// low knob can take over, the Lo Peak and Hi Peak switches and the bypass. The page keeps the
// record it shows (the current state) and a working copy that each edit starts from, and sends
// the whole record after every edit. The screen class (CLSEQ4BandWindow) draws and edits it.

#include <cstdint>
#include <span>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CEQ4BandWnd : public CScreenPage {
public:
    // The record's 16-bit words (bytes 8-31); the bypass is byte 32 (the record's `flags` field).
    enum Word {
        LoGain = 0, Mid1Gain = 1, Mid2Gain = 2, HiGain = 3,
        LoFreq = 4, Mid1Freq = 5, Mid2Freq = 6, HiFreq = 7,
        HpFreq = 8, Flags = 9, LoPeak = 10, HiPeak = 11,
    };
    static constexpr int kHpModeBit = 0x0002;
    static constexpr int kNeutral = 127;
    static constexpr int kLinkEvent = 11;

    explicit CEQ4BandWnd(CPageSink& console);
    ~CEQ4BandWnd() override;

    static int GetWord(const Eq4BandMessage& record, int word);
    static void SetWord(Eq4BandMessage& record, int word, int value);
    // The neutral state: gains and frequencies 127, everything else 0.
    static Eq4BandMessage NeutralState(int channel);

    // A type-30 record; own is 1 for the page's own edits, 0 from the dispatcher.
    virtual void SetState(const Eq4BandMessage& record, int own) = 0;
    // Event 11's data: [kind, value, ...].
    virtual void SetLinkState(std::span<const std::uint8_t> data) = 0;
    // Event 46: while set, the page's lock timer disables its link controls.
    void SetControlLock(bool locked) { m_bLinkLock = locked; }
    bool GetControlLock() const { return m_bLinkLock; }
    CPageSink& GetSocket() const { return m_ConsoleSocket; }

    const Eq4BandMessage& GetCurrentState() const { return m_Current; }
    const Eq4BandMessage& GetWorkingCopy() const { return m_Working; }

protected:
    // The working copy goes out as a type-30 record (nothing goes out while the link is closed).
    bool SendWorkingCopy();
    bool SendLinkCommand(std::int32_t command);
    bool SendLinkSetting(std::uint8_t setting, std::uint8_t value);

    Eq4BandMessage m_Current;
    Eq4BandMessage m_Working;
    CPageSink& m_ConsoleSocket;
    bool m_bLinkLock = false;
};

}  // namespace korvane
