/*
 * Reports and aborts.
 */
#include "testkit/GiveUp.h"

#include <cstdio>
#include <cstdlib>

namespace korvane::testkit {

void giveUp(std::string_view what) {
    // A string_view need not end in a null, so its length is passed.
    std::fprintf(stderr, "test gave up: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace korvane::testkit
