#pragma once
// The name a program goes by in its traces and event-log entries: its executable's file name
// without folder and extension ("MixEngine").

#include <string>

namespace korvane {

class ProgramName {
public:
    // Safe from any thread.
    static std::string current();
    // Makes the process go by another name from now on (a test standing in for one of the
    // programs); an empty name returns to the executable's.
    static void set(std::string name);
};

}  // namespace korvane
