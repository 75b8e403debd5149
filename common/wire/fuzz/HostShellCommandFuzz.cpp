// The embedded host's replies: any frame. A frame shorter than the record is no reply; an
// accepted one keeps its status and action, reads its path within the field, and a command
// made from what was read encodes to bytes that decode to the same record.

#include <algorithm>

#include "common/wire/HostShellCommand.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::span<const std::uint8_t> frame(data, size);
    const auto reply = HostShellCommand::Decode(frame);
    FUZZ_CHECK(reply.has_value() == (size >= HostShellCommand::kSize), "a %zu-byte frame", size);
    if (!reply) return 0;
    FUZZ_CHECK(reply->path.size() <= HostShellCommand::kMaxPathLength, "a path of %zu characters", reply->path.size());
    FUZZ_CHECK(static_cast<std::uint8_t>(reply->status) == data[4], "the status word's first byte");
    const HostShellCommand::Bytes again = reply->Encode();
    const auto back = HostShellCommand::Decode(again);
    FUZZ_CHECK(back && back->status == reply->status && back->action == reply->action && back->path == reply->path,
               "a record read back is not the same record");
    (void)reply->PathText();
    return 0;
}
