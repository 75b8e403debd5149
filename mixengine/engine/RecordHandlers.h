#pragma once
// The RECORD handler table: 155 slots by tag number, 93 of them filled. A tag for an empty slot
// is a tag this program cannot follow, which ends it. Every tag is read whole before its handler
// looks at it; a handler refuses a count, partition or list outside the tables whole. Slots whose
// automation is not built yet hold a stand-in that changes nothing (docs/mixengine.md lists
// them); the start-frame stand-in answers with the end of the frame.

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
