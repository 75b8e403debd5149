/*
 * Encodes tags and writes them to a device. The SendTag overloads narrow down to the span version,
 * which packs the message and passes it to SendPacked, where the open check, locking and writing
 * happen.
 */
#include "mixengine/base/TagSender.h"

#include "common/base/FastSingleLock.h"

namespace korvane {

bool SendTag(CGenericCommunicationsDevice* device, const AutomationTag& tag, std::span<const TagArg> args) {
    const ByteArray message = AutomationTags::encode(tag, args);
    return SendPacked(device, message.span());
}

bool SendPacked(CGenericCommunicationsDevice* device, std::span<const std::uint8_t> message, bool ahead) {
    if (device == nullptr || !device->IsOpen()) return false;
    // Held until the return, so the flush also belongs to this message and no other sender using
    // this lock can write between the two.
    CFastSingleLock lock(device->GetWriteLock());
    if (ahead) device->WriteAhead(message.data(), static_cast<int>(message.size()));
    else device->Write(message.data(), static_cast<int>(message.size()));
    device->Flush();
    return true;
}

bool SendTag(CGenericCommunicationsDevice* device, const AutomationTag& tag, std::initializer_list<TagArg> args) {
    return SendTag(device, tag, std::span<const TagArg>(args.begin(), args.size()));
}

bool SendTag(CGenericCommunicationsDevice* device, ReplayTag tag, std::initializer_list<TagArg> args) {
    return SendTag(device, AutomationTags::get(tag), args);
}

}  // namespace korvane
