#include "mixengine/engine/RecordHandlers.h"

#include <algorithm>
#include <utility>

#include "mixengine/engine/AutomationEngine.h"

namespace korvane {

namespace {

// Tag ranges with a handler (both ends included).
constexpr std::pair<int, int> kHandled[] = {
    {0, 16},   {18, 18},   {26, 29},   {64, 64},   {69, 73},   {77, 85},   {87, 91},  {93, 108},
    {113, 113}, {116, 119}, {121, 136}, {140, 140}, {142, 154},
};

// Takes the arguments (already read by the dispatcher) and changes nothing.
void StandIn(CAutomationEngine&, const TagMessage&) {}

void RecordStartFrame(CAutomationEngine& engine, const TagMessage&) { engine.EndFrame(); }

}  // namespace

bool CRecordHandlerTable::IsHandled(int tag) {
    return std::any_of(std::begin(kHandled), std::end(kHandled),
                       [tag](const auto& range) { return tag >= range.first && tag <= range.second; });
}

void CRecordHandlerTable::Fill() {
    m_Slots.fill(nullptr);
    for (int tag = 0; tag < kSlots; ++tag)
        if (IsHandled(tag)) m_Slots[static_cast<std::size_t>(tag)] = &StandIn;
    m_Slots[12] = &RecordStartFrame;
}

int CRecordHandlerTable::Count() const {
    return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](RecordHandler h) { return h != nullptr; }));
}

}  // namespace korvane
