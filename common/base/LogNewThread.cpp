#include "common/base/LogNewThread.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "common/base/DebugOutput.h"
#include "platform/process/Thread.h"

namespace korvane {

void LogNewThread(std::string_view name) {
    if (DebugOutput::active()) {
        const unsigned long id = static_cast<unsigned long>(::gettid());
        char numbers[48];
        std::snprintf(numbers, sizeof numbers, " ID:%lu x:%lx\n", id, id);
        DebugOutput::write("New Thread:" + std::string(name) + numbers);
    }
    try {
        platform::Thread::setCurrentName(name);
    } catch (const std::system_error&) {
        // A thread without a name runs the same; the name only helps whoever reads a trace.
    }
}

}  // namespace korvane
