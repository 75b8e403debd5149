#include "common/base/DebugPrint.h"

#include "common/base/ProgramName.h"

namespace korvane {

void DebugPrintText(std::string_view text) {
    if (text.size() > 1) DebugOutput::write(ProgramName::current());
    DebugOutput::write(text);
}

}  // namespace korvane
