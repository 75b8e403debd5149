#pragma once
// What the PPC client server needs of the automation engine's console link: a place to send
// the values clients change, and the handling of a client's path value.

#include <cstdint>

namespace korvane {

class StarConsoleLink {
public:
    virtual ~StarConsoleLink() = default;

    // A client's value of a line (type, line index, its bytes) for the console.
    virtual void SendClientValue(int type, int index, const std::uint8_t* data, int length) = 0;
    // A client's value of a path: applied to the path's automation state and passed on.
    virtual void HandleClientRecord(int path, int byteA, int byteB, int value) = 0;
};

}  // namespace korvane
