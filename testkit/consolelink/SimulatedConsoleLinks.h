#pragma once
// The settings of a suite that runs on the simulated console, so that every program the
// console's PC runs comes up there, MixEngine included. The simulator has no link card, only TCP
// link servers: the file-server link (link 0, served by the console link simulator) and the
// automation link (which MixEngine bridges itself) are pointed at TCP when they name a card, and
// a link already set to TCP or to shared memory is kept. The simulated console carries the
// automation system: "AutomationType" 1 (HKCU) unless another automation type is chosen, and the
// older automation package's program file that DeskEngine looks for before it starts MixEngine
// is stood in for by a marker file. Without these a first start of MixEngine finds no link
// configured for TCP/IP, or DeskEngine never starts it.

#include <vector>

namespace korvane::testkit {

// Returns the link numbers the console link simulator serves for these settings (the
// file-server link's).
std::vector<int> UseSimulatedConsoleLinks();

}  // namespace korvane::testkit
