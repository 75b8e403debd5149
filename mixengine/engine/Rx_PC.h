#pragma once
// The receiving side of the PC client link: listens on port 6020 + n for one client (CSockLink),
// holds the FROMPC handler table and counts the tags handled since the engine loop started. The
// engine's PC reader takes each tag byte; the handler's fields are read whole by the tag
// catalogue (ReadMessage) before the handler looks at them, so a refused request never leaves a
// byte behind.

#include <array>
#include <atomic>
#include <cstdint>

#include "common/devices/SockLink.h"
#include "common/wire/TagMessage.h"

namespace korvane {

class CAutomationEngine;

using FromPcHandler = void (*)(CAutomationEngine& engine, const TagMessage& message);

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
    // The rest of a FROMPC tag whose byte has been read; a short read, or a count no block may
    // hold, throws GenericLinkError.
    TagMessage ReadMessage(std::uint8_t tagByte);

    // Written by the engine thread, read by the diagnostics.
    std::array<std::atomic<std::int32_t>, kTagCount> tagCounts{};

private:
    std::array<FromPcHandler, kTagCount> m_Handlers{};
};

}  // namespace korvane
