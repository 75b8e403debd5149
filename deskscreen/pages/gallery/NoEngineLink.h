#pragma once
// The console link of a picture program: no DeskEngine is ever on it, so it is never open and
// takes nothing; the pages pictured show their state and send nothing.

#include <cstdint>
#include <span>

#include "deskscreen/pages/PageSink.h"

namespace korvane {

class CNoEngineLink : public CPageSink {
public:
    bool Send(std::span<const std::uint8_t>) override { return false; }
    bool IsOpen() const override { return false; }
};

}  // namespace korvane
