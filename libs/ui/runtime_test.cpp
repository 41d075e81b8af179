#include <gtest/gtest.h>

#include <atomic>

#include "ui/entity.hpp"
#include "ui/tasks.hpp"
#include "support/test_frame.hpp"

namespace varneth::ui {
namespace {

using namespace std::chrono_literals;

struct Counter {
    int value = 0;
    Element render(Window&) { return text(std::to_string(value)).id("count"); }
};

TEST(Entity, WeakUpdatesFailWithEntityReleasedOnceTheStateIsGone) {
    WeakEntity<Counter> weak;
    {
        auto counter = Entity<Counter>::make();
        weak = counter.downgrade();
        auto result = weak.update([](Counter& c) { return ++c.value; });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, 1);
        EXPECT_EQ(counter.read().value, 1);
    }
    auto result = weak.update([](Counter& c) { ++c.value; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "entity released");
    EXPECT_FALSE(weak.upgrade());
}

TEST(Entity, AViewRendersAsAChildElement) {
    auto counter = Entity<Counter>::make();
    counter.update([](Counter& c) { c.value = 7; });
    testing::TestWindow ui([&](Window&) { return div().id("root").child(view(counter)); });
    EXPECT_EQ(ui.window.find("count")->text, "7");
}

TEST(TaskQueue, TimersRunByTheInjectedClock) {
    ManualClock clock;
    TaskQueue queue(clock);
    std::vector<std::string> ran;
    queue.post_after(80ms, [&] { ran.push_back("80ms"); });
    queue.post_after(10s, [&] { ran.push_back("10s"); });
    int pumps = 0;
    queue.post_every(80ms, [&] {
        ran.push_back("pump");
        return ++pumps < 2;
    });
    queue.post([&] { ran.push_back("now"); });
    queue.run_due();
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
    EXPECT_EQ(queue.next_deadline(), clock.now() + 80ms);
    clock.advance(80ms);
    queue.run_due();
    clock.advance(80ms);
    queue.run_due();
    clock.advance(80ms);
    queue.run_due();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "80ms", "pump", "pump"}));
    auto id = queue.post_after(1s, [&] { ran.push_back("cancelled"); });
    queue.cancel(id);
    clock.advance(10s);
    queue.run_due();
    EXPECT_EQ(ran.back(), "10s");
}

TEST(Executor, ResultsComeBackOnTheThreadThatDrainsTheQueue) {
    ManualClock clock;
    TaskQueue queue(clock);
    std::atomic<int> posted{0};
    queue.set_wake([&] { ++posted; });
    std::optional<int> result;
    std::thread::id done_on;
    {
        Executor executor(queue, 2);
        executor.spawn([] { return 6 * 7; }, [&](int value) {
            result = value;
            done_on = std::this_thread::get_id();
        });
    }  // joins: the job has run and posted its completion
    EXPECT_FALSE(result);
    EXPECT_EQ(posted.load(), 1);
    queue.run_due();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(done_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace varneth::ui
