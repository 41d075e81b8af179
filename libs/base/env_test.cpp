// The environment under change: a worker reading variables while another thread adds and
// removes enough of them that the C library moves its table must neither crash nor read
// a half-changed value.
#include "base/env.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace varneth::base {
namespace {

TEST(Environment, ReadsStayWholeWhileAnotherThreadChangesIt) {
    set_env("VARNETH_ENV_TEST_STEADY", "steady");
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (env_value("VARNETH_ENV_TEST_STEADY") != "steady") ++wrong;
        }
    });
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 40; ++i) {
            auto name = "VARNETH_ENV_TEST_" + std::to_string(i);
            set_env(name.c_str(), std::string(64, 'x').c_str());
        }
        for (int i = 0; i < 40; ++i) unset_env(("VARNETH_ENV_TEST_" + std::to_string(i)).c_str());
    }
    done = true;
    reader.join();
    unset_env("VARNETH_ENV_TEST_STEADY");
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(env_raw("VARNETH_ENV_TEST_STEADY"));
    // Without overwriting, a value already there stays.
    set_env("VARNETH_ENV_TEST_KEPT", "first");
    set_env("VARNETH_ENV_TEST_KEPT", "second", false);
    EXPECT_EQ(env_value("VARNETH_ENV_TEST_KEPT"), "first");
    unset_env("VARNETH_ENV_TEST_KEPT");
}

}  // namespace
}  // namespace varneth::base
