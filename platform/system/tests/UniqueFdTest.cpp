#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

using korvane::platform::UniqueFd;

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    int fds[2]{-1, -1};
};

}  // namespace

// The descriptor is closed exactly once, by whichever owner holds it last; a released one is
// left open for its new owner.
TEST(UniqueFdTest, EachDescriptorIsClosedOnceByItsLastOwner) {
    Pipe pipe;
    const int readEnd = pipe.fds[0];
    const int writeEnd = pipe.fds[1];
    {
        UniqueFd first(readEnd);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), readEnd);
        UniqueFd third;
        third = std::move(second);
        EXPECT_TRUE(isOpen(readEnd));
    }
    EXPECT_FALSE(isOpen(readEnd));

    int handedOn = -1;
    {
        UniqueFd owner(writeEnd);
        handedOn = owner.release();
    }
    EXPECT_EQ(handedOn, writeEnd);
    EXPECT_TRUE(isOpen(writeEnd));
    ::close(writeEnd);
}

// reset closes what was held; close reports whether the close succeeded.
TEST(UniqueFdTest, ResetAndCloseEndTheHeldDescriptor) {
    Pipe pipe;
    UniqueFd owner(pipe.fds[0]);
    owner.reset(pipe.fds[1]);
    EXPECT_FALSE(isOpen(pipe.fds[0]));
    EXPECT_EQ(owner.get(), pipe.fds[1]);
    owner.reset(pipe.fds[1]);  // the same descriptor again: kept, not closed
    EXPECT_TRUE(isOpen(pipe.fds[1]));
    EXPECT_TRUE(owner.close());
    EXPECT_FALSE(isOpen(pipe.fds[1]));
    EXPECT_FALSE(owner.close());  // nothing held
    EXPECT_FALSE(UniqueFd(-1).valid());
}
