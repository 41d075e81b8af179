/*
 * Checks the job count rule, the ordered map, the one-thread-per-task run and the preparation
 * thread. The concurrent cases force their interleaving with flags and condition variables instead
 * of sleeps, so the order of events under test does not depend on timing. Cases with a job count
 * of 1 run on the calling thread and record the order in plain vectors without a lock.
 */
#include "prepare/pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <set>
#include <stdexcept>

namespace varneth::prepare::pool {
namespace {

namespace fs = std::filesystem;

TEST(PrepareJobs, ReadsTheVariableOrFallsBackToTheProcessors) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<unsigned> processors;
        std::size_t jobs;
    } cases[] = {
        {std::nullopt, 16, 8}, {std::nullopt, 3, 3}, {std::nullopt, std::nullopt, 1},
        {" 4\t", 16, 4},       {"+4", 16, 4},        {"4", 2, 4},
        {"100", 2, 100},       {"0", 3, 3},          {"-4", 3, 3},
        {"4x", 3, 3},          {"", 3, 3},           {"+", 3, 3},
        {"++4", 3, 3},         {"99999999999999999999", 3, 3}, {"\u00a04\u2003", 3, 4},
    };
    // The variable is not limited by the processors: "4" on 2 gives 4. Unusable texts such as
    // "4x", "++4" or "0" fall back to the 3 processors, and the last case shows that Unicode
    // spaces are trimmed too.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        EXPECT_EQ(jobs_from(c.variable, c.processors), c.jobs);
    }
    EXPECT_GE(jobs(), 1u);
}

Result<int> fail_on(int item, std::set<int> const& failing) {
    if (failing.contains(item)) {
        return fail("item {} failed", item);
    }
    return item * 10;
}

TEST(PrepareMap, GivesValuesInOrderAndTheLowestFailure) {
    std::vector<int> items = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto values = map(items, [](int item) { return fail_on(item, {}); }, 4).value();
    EXPECT_EQ(values, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));

    // Item 7 fails first in time; item 3's error still wins.
    std::atomic<bool> seven_failed = false;
    auto error = map(items, [&](int item) -> Result<int> {
        // Items are handed out in rising order, so item 3 is already running when item 7 is taken.
        // It holds one of the four workers until then, and the other three carry on to item 7.
        // With a single worker this wait would never end.
        if (item == 3) {
            while (!seven_failed) {
                std::this_thread::yield();
            }
        }
        if (item == 7) {
            seven_failed = true;
        }
        return fail_on(item, {3, 7});
    }, 4);
    EXPECT_EQ(error.error(), "item 3 failed");

    std::vector<int> ran;
    // One job means no threads, so `ran` needs no guard and the run ends at the first failure,
    // leaving items 3 to 9 untouched.
    EXPECT_EQ(map(items, [&](int item) { ran.push_back(item); return fail_on(item, {2}); }, 1).error(),
              "item 2 failed");
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    // No items means min(4, 0) = 0 workers, which takes the inline path and gives an empty list.
    EXPECT_TRUE(map(std::vector<int>{}, [](int item) { return fail_on(item, {}); }, 4)->empty());
}

// A thrown exception ends just the worker it escaped from and does not set the stop flag, unlike
// an error result. The other two workers take the remaining items, so the count reaches 6 before
// the rethrow.
TEST(PrepareMap, AFaultStopsNoOneAndIsRethrownAtTheEnd) {
    std::vector<int> items = {0, 1, 2, 3, 4, 5};
    std::atomic<int> ran = 0;
    EXPECT_THROW((void)map(items, [&](int item) -> Result<int> {
        ++ran;
        if (item == 1) {
            throw std::runtime_error("bug");
        }
        return item;
    }, 3), std::runtime_error);
    EXPECT_EQ(ran, 6);
}

TEST(PrepareRunAll, StartsOneThreadPerTaskWhateverTheJobCount) {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::vector<std::function<Result<int>()>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back([&, i]() -> Result<int> {
            std::unique_lock lock(mutex);
            ++running;
            changed.notify_all();
            // Each task waits until all five have started, which a pool limited to the job count
            // of 2 could not satisfy. `running` is never lowered, so a task that wakes late still
            // sees 5. The time limit turns a would-be hang into a failure.
            if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return running == 5; })) {
                return fail("task {} ran without the others", i);
            }
            if (i == 1 || i == 3) {
                return fail("task {} failed", i);
            }
            return i;
        });
    }
    // Tasks 1 and 3 both fail, and the earlier one in task order is reported whichever ended
    // first.
    EXPECT_EQ(run_all(tasks, 2).error(), "task 1 failed");

    std::vector<int> order;
    std::vector<std::function<Result<int>()>> in_order;
    for (int i = 0; i < 5; ++i) {
        in_order.push_back([&, i]() -> Result<int> {
            order.push_back(i);
            return i == 2 ? Result<int>(fail("task 2 failed")) : Result<int>(i);
        });
    }
    EXPECT_EQ(run_all(in_order, 1).error(), "task 2 failed");
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    std::vector<std::function<Result<int>()>> faulty = {
        []() -> Result<int> { return 1; }, []() -> Result<int> { throw std::runtime_error("bug"); }};
    EXPECT_EQ(run_all(faulty, 4).error(), "A preparation step stopped unexpectedly");
}

struct Inputs {
    // The body takes its inputs by value, so this sending end is dropped when the body returns or
    // throws, which lets the relay finish.
    MessageSender sender;
    bool fault;
};

TEST(PreparationThread, RelaysMessagesAndTurnsAFaultIntoASentence) {
    for (bool fault : {false, true}) {
        SCOPED_TRACE(fault);
        auto [sender, receiver] = message_channel();
        std::vector<std::string> lines;
        std::vector<float> fractions;
        std::function<Result<fs::path>(Inputs)> body = [](Inputs inputs) -> Result<fs::path> {
            inputs.sender.log("working");
            inputs.sender.tick();
            inputs.sender.tick();
            if (inputs.fault) {
                throw std::runtime_error("bug");
            }
            return fs::path("/out");
        };
        auto result = run_preparation_thread<Inputs>(
            body, Inputs{std::move(sender), fault}, receiver, [&](std::string const& line) { lines.push_back(line); },
            [&](float fraction) { fractions.push_back(fraction); });
        // The line was sent before the exception, so it arrives in both runs. The callbacks run on
        // this thread, so the vectors need no lock.
        EXPECT_EQ(lines, std::vector<std::string>{"working"});
        // Two ticks report two fractions, starting at 0.
        EXPECT_EQ(fractions, (std::vector<float>{0.0f, 1.0f / 19.0f}));
        if (fault) {
            EXPECT_EQ(result.error(), "The preparation stopped unexpectedly");
        } else {
            EXPECT_EQ(result.value(), fs::path("/out"));
        }
    }
}

}  // namespace
}  // namespace varneth::prepare::pool
