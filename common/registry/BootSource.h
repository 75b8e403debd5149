#pragma once
// Where the console boots from, kept under the server key of the local machine's settings.
// The member initialisers are what a read gives for missing settings.

#include <cstdint>

namespace korvane {

struct BootSource {
    std::int32_t ControlCard = 1;
    std::int32_t BootFromWhat = 0;

    bool operator==(const BootSource&) const = default;
};

BootSource& ReadBootSource(BootSource& source);
void WriteBootSource(const BootSource& source);

}  // namespace korvane
