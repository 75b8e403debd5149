#pragma once
// The console's side of the control interface to a DAW plug-in host: static operations, one
// connection per process, every call from one thread (the engine's loop). The transport (a TCP
// connection to the host's port, kHostPort moved by the suite's port offset) is described in
// README.md.

#include <cstdint>
#include <memory>

#include "kcinterface/Commands.h"
#include "kcinterface/CommsBlock.h"
#include "kcinterface/DataQ.h"
#include "kcinterface/DeskUsage.h"
#include "kcinterface/KorControls.h"

namespace korvane::platform {
class WakeSignal;
}

namespace KCP {

inline constexpr int kHostPort = 5520;

class com {
public:
    // Starts reaching the host at the address (text of at most 31 characters and its zero);
    // a connection held before is dropped first. The outcome shows in isConnected.
    static void connect(const char* address);
    static void disconnect();
    static bool isConnected();
    // Kept for the next connections: sent to the host first on each.
    static void setDeskUsage(const DeskUsage& usage);
    // True when a block was waiting; it is placed in the pointer.
    static bool getData(std::shared_ptr<CommsBlock>& block);
    static bool setKorCommand(kCommands command, int channel, DataQ& data);
    static bool setKorCommand(kCommands command, int channel, int value);
    static bool setParameter(int channel, KorControls parameter, float value);
    static bool setParameterTouch(int channel, KorControls parameter, bool touched);
    static bool setKnobMoves(int channel, unsigned char control, int value);

    // Signalled when the connection comes or goes and when blocks arrive, so a loop waiting for
    // input wakes for the host too (none: nothing is signalled).
    static void setArrivalSignal(std::shared_ptr<korvane::platform::WakeSignal> signal);
    // Whether a block waits (without taking it).
    static bool hasData();
};

}  // namespace KCP
