/*
 * Holds the reported rack types in a fixed array: ReadFrom fetches one whole message and Assign
 * checks and copies it, while WriteTo sends the count and the types in use.
 */
#include "mixengine/engine/tag_autom_to_pc_rack_types.h"

#include <algorithm>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/TagSender.h"
#include "mixengine/engine/RecordReceiver.h"

namespace korvane::RECORD {

namespace {

const AutomationTag& Layout() { return AutomationTags::get(RecordTag::autom_to_pc_rack_types); }

}  // namespace

tag_autom_to_pc_rack_types::~tag_autom_to_pc_rack_types() = default;

void tag_autom_to_pc_rack_types::ReadFrom(CGenericCommunicationsDevice& device) {
    // The result is dropped here, so a refused count shows through IsValid.
    Assign(CRecordReceiver::ReadMessageFrom(&device, Layout(), Layout().number));
}

bool tag_autom_to_pc_rack_types::Assign(const TagMessage& message) {
    count = 0;
    types.fill(0);
    trailer = 0;
    const std::int64_t n = message.number(1);
    // Checked before the copy, which has no bound of its own: 12 fills types exactly, while 13 or
    // -1 returns with count and types already zero.
    m_bValid = n >= 0 && n <= kMaxRacks;
    if (!m_bValid) return false;
    const ByteArray& bytes = message.block(2);
    std::copy(bytes.begin(), bytes.end(), types.begin());
    count = static_cast<std::int32_t>(n);
    return true;
}

void tag_autom_to_pc_rack_types::WriteTo(CGenericCommunicationsDevice& device) {
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, kMaxRacks));
    SendTag(&device, Layout(), {count, std::span<const std::uint8_t>(types).first(n)});
}

}  // namespace korvane::RECORD
