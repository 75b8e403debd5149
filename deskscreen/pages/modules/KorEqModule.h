#pragma once
// The EQ module page (one channel's EQ section, base of CLSKorEqModule).

#include <cstdint>
#include <span>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CGlobalKnobsNLeds;

class CKorEqModule : public CScreenPage {
public:
    // The shared widget set whose knobs and LEDs the page borrows while it shows.
    virtual void SetKnobHolder(CGlobalKnobsNLeds* holder) = 0;
    // A type-10 record: the channel's EQ record and table byte; the channel becomes current.
    virtual void SetChannelState(const EqChannelMessage& record) = 0;
    // A type-11 record: every channel's EQ record and table byte.
    virtual void SetStateBlock(const EqBlockMessage& record) = 0;
    // Event 11 (the data bytes of the event): data byte 0 the item, byte 1 its value.
    virtual void OnEqEvent(std::span<const std::uint8_t> data) = 0;
    // Event 46: while set, the page's timer disables its link controls.
    virtual void SetControlLock(bool locked) = 0;
    virtual bool GetControlLock() const = 0;
};

}  // namespace korvane
