#pragma once
// The processing-order page (base of CLSORDWindow).

#include <cstdint>
#include <span>

#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CORDWnd : public CScreenPage {
public:
    // Event 18: one row (the event's data bytes).
    virtual void SetRowData(std::span<const std::uint8_t> data) = 0;
    // Event 33: the tables.
    virtual void SetTableData(std::span<const std::uint8_t> data) = 0;
};

}  // namespace korvane
