#pragma once
// The 4-band EQ page (base of CLSEQ4BandWindow).

#include <cstdint>
#include <span>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CEQ4BandWnd : public CScreenPage {
public:
    // A type-30 record: one channel's 24 band bytes and flags.
    virtual void SetState(const Eq4BandMessage& record, int flag) = 0;
    // Event 11 while the 4-band EQ is in use: data byte 0 the item, byte 1 its value.
    virtual void SetLinkState(std::span<const std::uint8_t> data) = 0;
    // Event 46, as on the EQ module page.
    virtual void SetControlLock(bool locked) = 0;
    virtual bool GetControlLock() const = 0;
};

}  // namespace korvane
