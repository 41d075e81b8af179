// The environment under change: a worker reading variables while another thread adds and
// removes enough of them that the C library moves its table must neither crash nor read
// a half-changed value; and the time zone a program names for itself alone.
#include "base/env.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/process.hpp"

extern char** environ;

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


// Each test of this suite runs in a process of its own: the name stays for the life of
// the process.
class LocalTimeZone : public ::testing::Test {
protected:
    // What a program started now finds in `TZ`: its value, or "none".
    static std::string childs_time_zone(std::optional<std::vector<std::string>> env = std::nullopt) {
        auto run = run_capture({.program = "/bin/sh",
                                .args = {"-c", "printf %s \"${TZ-none}\""},
                                .env = std::move(env),
                                .stdout_ = Stdio::Pipe});
        EXPECT_TRUE(run) << (run ? "" : run.error());
        return run ? run->stdout_text : "";
    }
};

TEST_F(LocalTimeZone, IsNamedForThisProcessAloneAndKeepsItsTimes) {
    if (env_raw("TZ")) GTEST_SKIP() << "TZ is set for this test already";
    // New Year, a summer day and the small hours of the last Sunday of March, when many
    // zones skip an hour: the local times as the C library converts them.
    std::vector<std::tm> moments(3);
    moments[0].tm_year = 124, moments[0].tm_mday = 1;
    moments[1].tm_year = 124, moments[1].tm_mon = 6, moments[1].tm_mday = 15, moments[1].tm_hour = 12;
    moments[2].tm_year = 124, moments[2].tm_mon = 2, moments[2].tm_mday = 31, moments[2].tm_hour = 2, moments[2].tm_min = 30;
    auto convert = [&] {
        std::vector<std::time_t> times;
        for (auto moment : moments) {
            moment.tm_isdst = -1;
            times.push_back(std::mktime(&moment));
        }
        return times;
    };
    auto before = convert();
    name_local_time_zone();
    EXPECT_EQ(env_raw("TZ"), ":/etc/localtime");
    EXPECT_EQ(convert(), before);
    // Neither the environment handed on nor one built from the process's own table
    // (as the compiler wrapper builds its own) carries it.
    EXPECT_EQ(childs_time_zone(), "none");
    for (auto const& entry : current_environment()) EXPECT_FALSE(entry.starts_with("TZ=")) << entry;
    std::vector<std::string> own;
    for (char** entry = environ; *entry != nullptr; ++entry) own.emplace_back(*entry);
    EXPECT_EQ(childs_time_zone(own), "none");
}

TEST_F(LocalTimeZone, TheUsersOwnStaysAndReachesThePrograms) {
    set_env("TZ", "UTC0");
    name_local_time_zone();
    EXPECT_EQ(env_raw("TZ"), "UTC0");
    EXPECT_EQ(childs_time_zone(), "UTC0");
    set_env("TZ", ":/etc/localtime");  // the same text, set by the user this time
    EXPECT_EQ(childs_time_zone(), ":/etc/localtime");
    unset_env("TZ");
}

}  // namespace
}  // namespace varneth::base
