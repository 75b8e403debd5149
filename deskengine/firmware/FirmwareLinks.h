#pragma once
// What a firmware exchange needs of the engine: its two in-process links to the console muxer
// and its bootloading mode. The exchanges write download messages on the to-console link; the
// muxer handles them synchronously (send to the board, read its replies) and writes the replies
// on the from-console link. In bootloading mode the muxer does not poll the panels and the
// engine's decoder leaves the from-console link to the exchange.

namespace korvane {

class CGenericCommunicationsDevice;

class FirmwareLinks {
public:
    virtual ~FirmwareLinks() = default;

    // Either may be missing (nullptr): the exchanges then end as for a closed link.
    virtual CGenericCommunicationsDevice* ToConsole() = 0;
    virtual CGenericCommunicationsDevice* FromConsole() = 0;
    virtual void SetBootloadingMode(bool on) = 0;
};

}  // namespace korvane
