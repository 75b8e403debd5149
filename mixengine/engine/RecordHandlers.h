#pragma once
// The RECORD handler table: 155 slots by tag number, 93 of them filled. A tag for an empty slot
// is a tag this program cannot follow, which ends it. Every tag is read whole before its handler
// looks at it; a handler refuses a count, partition or list outside the tables whole. Three tags
// (10, 11, 64) are read and dropped, as the console side expects; every other filled slot acts
// (docs/mixengine.md).

#include <array>
#include <cstdint>

#include "common/wire/TagMessage.h"

namespace korvane {

class CAutomationEngine;

using RecordHandler = void (*)(CAutomationEngine& engine, const TagMessage& message);

class CRecordHandlerTable {
public:
    static constexpr int kSlots = 155;

    // Whether a RECORD tag number has a handler.
    static bool IsHandled(int tag);
    // Clears every slot, then installs the handlers.
    void Fill();
    RecordHandler Get(int tag) const {
        return tag >= 0 && tag < kSlots ? m_Slots[static_cast<std::size_t>(tag)] : nullptr;
    }
    int Count() const;

private:
    std::array<RecordHandler, kSlots> m_Slots{};
};

}  // namespace korvane
