// Record writes killed at random moments: the record stays whole, and the temporaries
// the killed writes left are cleared by a later write once they are old.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// Goes by the name alone: any regular file with "tmp" in it counts, whichever record it was
// written for. The record and the .lock files are left out, as they are meant to stay. The folder
// must exist, or the iterator throws.
std::vector<std::string> temporaries(fs::path const& folder, std::string_view record) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (entry.is_regular_file() && name != record && !name.ends_with(".lock") && name.find("tmp") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(CrashedWrites, LeaveTheRecordWholeAndTheirTemporariesAreCleared) {
    struct Case {
        std::string record;
        // Makes the arguments from a number, so that successive runs ask for different content: 6
        // gives 7 versions to keep, 7 gives 1.
        std::function<std::vector<std::string>(int)> args;
    } cases[] = {
        {"settings.json", [](int i) { return std::vector<std::string>{"settings", "keep-versions", std::to_string(i % 7 + 1)}; }},
        {"instances.json", [](int i) { return std::vector<std::string>{"instance", "create", "world " + std::to_string(i)}; }},
    };
    // The fixed seed repeats the same delays on each run of the test; what a kill interrupts still
    // varies with the machine.
    std::mt19937 random(12345);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.record);
        TempRoot root;
        auto folder = root.launcher_home();
        // One run is left to finish, so the record exists before the first kill. Without it an
        // early kill would leave no file to read below.
        auto first = base::run_capture({.program = testing::built_program("varneth-launcher"), .args = c.args(1000)}).value();
        ASSERT_EQ(first.status.code, 0) << first.stderr_text;
        for (int i = 0; i < 100; ++i) {
            auto child = base::spawn({.program = testing::built_program("varneth-launcher"),
                                      .args = c.args(i),
                                      .stdin_ = base::Stdio::Null,
                                      .stdout_ = base::Stdio::Null,
                                      .stderr_ = base::Stdio::Null})
                             .value();
            // The kill lands anywhere from start-up to the end of the write.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 60'000));
            // SIGKILL can't be caught, so the launcher gets no chance to tidy up. The wait then
            // makes sure it is gone before the record is read.
            child.kill_group(SIGKILL);
            (void)child.wait();
            // Old or new content will both do; a half-written or empty file is not valid JSON and
            // fails.
            ASSERT_TRUE(nlohmann::json::accept(base::read_whole_file(folder / c.record).value()));
        }
        // What the killed writes left is cleared by the next write once it is old.
        for (auto const& name : temporaries(folder, c.record)) {
            // Sets the files' times two minutes back instead of waiting for them to age.
            fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
        }
        // 2000 was not used by any earlier run, so the instance name is new and this run has
        // something to write.
        auto last = base::run_capture({.program = testing::built_program("varneth-launcher"), .args = c.args(2000)}).value();
        ASSERT_EQ(last.status.code, 0) << last.stderr_text;
        EXPECT_LE(temporaries(folder, c.record).size(), 1u) << ::testing::PrintToString(temporaries(folder, c.record));
        EXPECT_TRUE(nlohmann::json::accept(base::read_whole_file(folder / c.record).value()));
    }
}

}  // namespace
}  // namespace varneth
