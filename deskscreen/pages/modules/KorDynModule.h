#pragma once
// The dynamics module page (base of CLSKorDynModule).

#include <cstdint>
#include <span>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CGlobalKnobsNLeds;

class CKorDynModule : public CScreenPage {
public:
    virtual void SetKnobHolder(CGlobalKnobsNLeds* holder) = 0;
    // A type-17 record: the channel's dynamics record, view and table bytes; the channel becomes
    // current.
    virtual void SetChannelState(const DynChannelMessage& record) = 0;
    // A type-18 record: the whole dynamics state.
    virtual void SetStateBlock(const DynBlockMessage& record) = 0;
    // Event 12: data byte 0 the item, byte 1 its value.
    virtual void OnDynamicsEvent(std::span<const std::uint8_t> data) = 0;
    // Event 32: the channel group of data byte 0 is present.
    virtual void OnDynData(std::span<const std::uint8_t> data) = 0;
    // Event 46.
    virtual void SetControlLock(bool locked) = 0;
    virtual bool GetControlLock() const = 0;
};

}  // namespace korvane
