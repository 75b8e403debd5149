#pragma once
// The one way MixEngine sends a tag message: packed by the tag catalogue and written whole under
// the device's write lock, so tags of several threads never interleave on a link. Without a
// device, or on a device that is not open, the message is dropped silently.

#include <initializer_list>
#include <span>

#include "common/wire/AutomationTags.h"
#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

// False when nothing was written (no device, or not open). Link failures are thrown as
// CGenericCommunicationsDeviceError.
bool SendTag(CGenericCommunicationsDevice* device, const AutomationTag& tag, std::span<const TagArg> args);
bool SendTag(CGenericCommunicationsDevice* device, const AutomationTag& tag, std::initializer_list<TagArg> args);
bool SendTag(CGenericCommunicationsDevice* device, ReplayTag tag, std::initializer_list<TagArg> args);
// A message already packed by the catalogue's layout, written the same way. Ahead, a memory
// channel's write returns without waiting for the reader to take the block; the next write on
// the device waits for that first (WriteAhead). Elsewhere ahead changes nothing.
bool SendPacked(CGenericCommunicationsDevice* device, std::span<const std::uint8_t> message, bool ahead = false);

}  // namespace korvane
