#pragma once
// Names by which the suite's programs find one another and the console's outside equipment,
// the event names of a shared-memory link, and vocabulary tables of the console configuration.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/names/NameTable.h"

namespace korvane {

// The host under which one program of this PC reaches another.
inline constexpr std::string_view LocalHostName = "LocalHost";

// The embedded console computer on the console's private network, where a console has one
// ("NewComputer" 0): DeskEngine's link on TCP 5507, SuiteLauncher's shell commands on 5508.
// This computer until an operator sets the host's address: no default sends to another machine.
inline constexpr std::string_view EmbeddedHostDefaultAddress = "127.0.0.1";
static_assert(EmbeddedHostDefaultAddress.size() <= 15);
// Its hard-disk share, which SuiteLauncher maps to EmbeddedHostDrive.
inline constexpr std::string_view EmbeddedHostShare = "\\\\KorvaneCE\\Hard Disk";
inline constexpr std::string_view EmbeddedHostDrive = "N:";
// The suite's folder on that computer: a program there is this folder + its file name.
inline constexpr std::string_view EmbeddedHostProgramFolder = "\\Hard Disk\\Korvane\\";
// Its starter program; nothing in the suite reads it.
inline constexpr std::string_view EmbeddedHostStarter = "CEBootstrap.exe";

// Suffixes of the named events of a shared-memory link, by event slot.
inline constexpr auto SharedLinkEventNames = MakeNameTable("EventRead", "EventAbort", "EventSend", "EventAck");
static_assert(SharedLinkEventNames.size() == 4);

// The name of event slot `slot` of the shared-memory link `linkName`, the same in every program
// that opens the link; nullopt for a slot outside 0..3.
std::optional<std::string> SharedLinkEventName(std::string_view linkName, std::size_t slot);

// The older filing program's named event; nothing in the suite creates or opens it.
inline constexpr std::string_view FileKeeperNamedEvent = "FileKeeperNamedEvent";
// The shared link of the status requests between DeskEngine and the automation side.
inline constexpr std::string_view FileServerLinkName = "FS_LINK";

// Vocabulary of the console configuration; nothing in the suite reads these tables.
inline constexpr auto IoSystemNames =
    MakeNameTable("MADI56", "ZOBX", "AES731", "AES73", "Hoplinked IOS", "Self Booting IOS", "Quillabar", "Tapevault",
                  "Undefined", "MADI64", "MADI56 (96K Mode)", "MADI64 (96K Mode)");
static_assert(IoSystemNames.size() == 12);
inline constexpr auto SurroundFormatNames =
    MakeNameTable("Mono", "Stereo", "LCRS", "5.1", "6.1", "7.1", "5.1 (8 Films)", "6.1 (8 Films)");
static_assert(SurroundFormatNames.size() == 8);
inline constexpr auto ConsoleFunctionNames = MakeNameTable("Links", "Gangs", "Undo", "DTrim", "PreArm", "", "Run");
static_assert(ConsoleFunctionNames.size() == 7);

}  // namespace korvane
