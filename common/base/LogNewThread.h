#pragma once
// Announces the calling thread on the debugger output ("New Thread:<name> ID:<id> x:<id in
// hex>") and gives it the name, which debuggers, top -H and crash logs then show. The system
// keeps 15 bytes of a thread name.

#include <string_view>

namespace korvane {

void LogNewThread(std::string_view name);

}  // namespace korvane
