#pragma once
// Console messages on any communications device. Serial panel links carry each message in a
// ConsoleFrame; every other link (the engine's in-process links, the network link to a remote
// engine) carries one length byte and the message. SendMessage and ReadMessage choose by the
// device's framed switch (ConsoleLinkSwitches), so one set of writers serves both kinds.
//
// These operations hold no lock of their own: a device has one reader at a time, and each
// message goes out in one Write, so the messages of several writers never interleave.

#include <array>
#include <cstdint>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/panellink/ConsoleMessage.h"

namespace korvane {

// Whether the boot scan has finished: until then the frame layer's failures stay out of the
// devices' own event-log entries.
bool IsConsoleBooted();
void SetConsoleBooted(bool on);

// Writes [0][type][ID][panel type] into out and returns it.
std::uint8_t* BuildHeader(std::uint8_t* out, std::uint8_t type, std::uint8_t panelId, std::uint8_t panelType);

// Framed: WriteFramed. Unframed: one Write of [length][message]; device errors reach the
// caller. A length outside 0..64 throws DataTooLargeError and writes nothing.
bool SendMessage(CGenericCommunicationsDevice& device, std::uint8_t* message, int length);
bool SendMessage(CGenericCommunicationsDevice& device, ConsoleMessage& message);
// SendMessage for a writer that waits for its message to be taken (the firmware exchanges, on a
// thread that is no real-time one): on the to-console queue its WriteTaken, which waits for room
// and returns once the reader has taken the message; on any other link SendMessage (a memory
// channel's Write waits so by itself).
bool SendMessageTaken(CGenericCommunicationsDevice& device, std::uint8_t* message, int length);
bool SendMessageTaken(CGenericCommunicationsDevice& device, ConsoleMessage& message);

// Sets byte 0 to the length and writes one frame. A length above 64 throws DataTooLargeError
// and writes nothing; a failed Write is reported and answers false.
bool WriteFramed(CGenericCommunicationsDevice& device, std::uint8_t* message, int length);

// Framed: ReadFramed. Unframed: a length byte, then that many bytes; a short read or a length
// above 64 throws GenericLinkError.
bool ReadMessage(CGenericCommunicationsDevice& device, ConsoleMessage& out);

// Reads one frame. Never throws a device error: a failure is reported and answers false, with
// what was gathered left in out.
bool ReadFramed(CGenericCommunicationsDevice& device, ConsoleMessage& out);

// One message; true only for a READ_ID reply of at least 8 bytes, whose first 8 bytes go to out
// (cleared first). A shorter one is reported as WrongSizedData and answers false.
bool ReadReadIdReply(CGenericCommunicationsDevice& device, std::array<std::uint8_t, 8>& out);
// One message; true only for a generic-command reply, which goes to out (cleared first).
bool ReadGenericReply(CGenericCommunicationsDevice& device, ConsoleMessage& out);
// One message; true only for the given type with at least 9 bytes, whose first 9 bytes go to out
// (left as it was otherwise). A shorter one is reported as WrongSizedData and answers false.
bool ReadReplyOfType(CGenericCommunicationsDevice& device, std::uint8_t type, std::array<std::uint8_t, 9>& out);

// Waits, in 1 ms steps, at most timeoutMs for bytes to wait on the device, then ReadMessage.
// False when nothing came.
bool TimedReadMessage(CGenericCommunicationsDevice& device, ConsoleMessage& out, std::uint32_t timeoutMs);

// Reads single bytes until one equals value. A closed device throws LinkNotOpened; a read that
// does not deliver a byte throws GenericLinkError.
void WaitForByte(std::uint8_t value, CGenericCommunicationsDevice& device);

// Reads exactly a count of bytes from the device it holds; fewer throw GenericLinkError.
class CLinkReader {
public:
    explicit CLinkReader(CGenericCommunicationsDevice& device) : m_Device(device) {}
    void ReadExact(void* buffer, std::uint32_t count);

private:
    CGenericCommunicationsDevice& m_Device;
};

}  // namespace korvane
