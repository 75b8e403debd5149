#pragma once
// The receiving side of the PC client link: listens on port 6020 + n for one client (CSockLink),
// holds the FROMPC handler table and counts the tags handled since the engine loop started. The
// engine's PC reader thread takes each tag (ReadTag) and, for a tag with a handler, its fields,
// read whole by the tag catalogue as the client's bytes come; the engine thread then takes the
// message (TakeMessage) without reading the link, so a client that sends part of a request and
// stops holds up the reader alone, never the engine's frames, and a refused request never
// leaves a byte behind.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "common/devices/SockLink.h"
#include "common/wire/TagMessage.h"

namespace korvane {

struct FromPcHandlerParts;

using FromPcHandler = void (*)(const FromPcHandlerParts& parts, const TagMessage& message);

class CRx_PC : public CSockLink {
public:
    static constexpr int kTagCount = 139;
    static constexpr int kHandled = 115;

    CRx_PC() = default;
    ~CRx_PC() override = default;

    // Clears the 139 slots and installs the handlers.
    void InstallHandlers();
    FromPcHandler Get(int tag) const {
        return tag >= 0 && tag < kTagCount ? m_Handlers[static_cast<std::size_t>(tag)] : nullptr;
    }
    int HandlerCount() const;
    // For the PC reader thread: the next tag's byte and, when the tag has a handler, the rest of
    // its message, read as its bytes come. A short read, or a layout the stream cannot be
    // followed past, throws GenericLinkError (the stream is given up); a message with a block
    // above the limit is read past here and refused by TakeMessage. An empty slot, or a number
    // beyond the table, is its tag byte alone.
    std::uint8_t ReadTag();
    // For the engine thread, once ReadTag has returned the tag byte: its message, without reading
    // the link; MessageRefused for one refused, GenericLinkError when none was read for it.
    TagMessage TakeMessage(std::uint8_t tagByte);

    // Written by the engine thread, read by the diagnostics.
    std::array<std::atomic<std::int32_t>, kTagCount> tagCounts{};

private:
    // What ReadTag read; the reader thread writes it before it hands the tag to the engine
    // thread, which takes it in TakeMessage before the reader goes on.
    struct ReadAhead {
        std::uint8_t tagByte = 0;
        std::optional<TagMessage> message;
        std::string refusal;
    };

    std::array<FromPcHandler, kTagCount> m_Handlers{};
    std::optional<ReadAhead> m_Read;
};

}  // namespace korvane
