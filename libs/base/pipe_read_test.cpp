// Reading what a non-blocking pipe has ready.
#include "base/pipe_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace varneth::base {
namespace {

TEST(PipeRead, ReadsWhatIsReadyWithoutWaiting) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    std::string buffer;
    // An empty pipe whose writer is still open gives EAGAIN, which must not be taken for the end.
    EXPECT_EQ(read_available(ends[0], buffer).value(), false);
    EXPECT_TRUE(buffer.empty());

    // More than one call's 16384 bytes, yet within a Linux pipe's usual 64 KiB, so the write isn't
    // cut short; the second call takes the remaining 3616.
    std::string bytes(20000, 'x');
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), 20000);
    EXPECT_EQ(read_available(ends[0], buffer).value(), false);
    EXPECT_EQ(buffer.size(), 16384u);
    EXPECT_EQ(read_available(ends[0], buffer).value(), false);
    EXPECT_EQ(buffer.size(), 20000u);

    ::close(ends[1]);
    EXPECT_EQ(read_available(ends[0], buffer).value(), true);
    EXPECT_EQ(buffer.size(), 20000u);
    ::close(ends[0]);
    // Reading a closed descriptor is a failure, not an end.
    EXPECT_FALSE(read_available(ends[0], buffer).has_value());
}

}  // namespace
}  // namespace varneth::base
