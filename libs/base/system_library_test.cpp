#include "base/system_library.hpp"

#include <gtest/gtest.h>

namespace varneth::base {
namespace {

TEST(SystemLibrary, AbsentLibrariesAndFunctionsAreNamedInOneSentence) {
    auto absent = SystemLibrary::open("libvarneth-absent.so.0", "the test");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error(),
              "the test needs libvarneth-absent.so.0: cannot open shared object file: No such file or directory");

    auto libc = SystemLibrary::open("libc.so.6", "the test");
    ASSERT_TRUE(libc) << libc.error();
    int (*found)(char const*) = nullptr;
    EXPECT_TRUE(libc->bind("puts", found));
    EXPECT_NE(found, nullptr);
    void (*missing)() = nullptr;
    EXPECT_FALSE(libc->bind("varneth_no_such_function", missing));
    EXPECT_EQ(missing, nullptr);
    auto failure = libc->failure().value();
    EXPECT_TRUE(failure.starts_with("the test needs ")) << failure;
    EXPECT_TRUE(failure.ends_with("libc.so.6: undefined symbol: varneth_no_such_function")) << failure;
}

}  // namespace
}  // namespace varneth::base
