/*
 * Carries one path's route between the wire and the fields; both Assign overloads end in the same
 * field copy, whether the route came as a tag of its own or embedded in a larger report.
 */
#include "mixengine/engine/tag_autom_to_pc_io_route.h"

#include "common/wire/AutomationTags.h"
#include "mixengine/base/TagSender.h"
#include "mixengine/engine/RecordReceiver.h"

namespace korvane::RECORD {

namespace {

const AutomationTag& Layout() { return AutomationTags::get(RecordTag::autom_to_pc_io_route); }

}  // namespace

tag_autom_to_pc_io_route::~tag_autom_to_pc_io_route() = default;

void tag_autom_to_pc_io_route::ReadFrom(CGenericCommunicationsDevice& device) {
    Assign(CRecordReceiver::ReadMessageFrom(&device, Layout(), Layout().number));
}

void tag_autom_to_pc_io_route::WriteTo(CGenericCommunicationsDevice& device) {
    SendTag(&device, Layout(), {path, slot, value});
}

void tag_autom_to_pc_io_route::Assign(const TagMessage& message) {
    path = static_cast<std::int16_t>(message.number(1));
    slot = static_cast<std::uint8_t>(message.number(2));
    value = static_cast<std::int32_t>(message.number(3));
    // Not in the message, so cleared here lest a reused object keep old values.
    entry = 0;
    flag = 0;
}

bool tag_autom_to_pc_io_route::Assign(std::span<const std::uint8_t> record) {
    if (record.size() != kRecordBytes) return false;
    // Unpacked by the same layout as a tag of its own; the fields are set only once this has
    // succeeded.
    const WireResult<TagMessage> message = TagMessage::unpack(Layout().format, record, Layout().blockSizes());
    if (!message) return false;
    Assign(message.value());
    return true;
}

}  // namespace korvane::RECORD
