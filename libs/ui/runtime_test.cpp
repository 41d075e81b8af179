#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "ui/entity.hpp"
#include "ui/painter.hpp"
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

// A view handed an entity read only cannot write its state: `update` needs the mutable
// handle the frame's steps and the handlers hold. The weak handle a click keeps writes
// when the click runs.
template <class Handle>
concept Updatable = requires(Handle handle) { handle.update([](Counter& c) { ++c.value; }); };
static_assert(Updatable<Entity<Counter>&>);
static_assert(!Updatable<Entity<Counter> const&>);
static_assert(Updatable<WeakEntity<Counter> const&>);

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

// Jobs given to a held executor keep their order and run once it is released, or as it
// goes if it never is.
TEST(Executor, HeldJobsRunInOrderOnceReleasedOrAsItGoes) {
    ManualClock clock;
    TaskQueue queue(clock);
    for (bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "never released");
        std::mutex guard;
        std::vector<int> ran;
        {
            Executor executor(queue, 1);
            executor.hold();
            for (int job : {1, 2, 3}) {
                executor.spawn([&, job] { std::lock_guard lock(guard); ran.push_back(job); }, [] {});
            }
            if (released) executor.release();
        }
        EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
        queue.run_due();
    }
}

// A landscape that moves by itself under a page that stands: the canvas paints `shown`
// boxes at `x`, between a text and a panel the page draws over it.
struct MovingCanvas {
    RepaintHandle repaint;
    int builds = 0;
    float x = 0;
    int shown = 1;
    Window::RootFn root() {
        return [this](Window&) {
            ++builds;
            return div().id("root").relative().size_full().child(text("before").id("before")).child(
                       canvas([](Bounds, Window&) { return 0; },
                              [this](Bounds bounds, int&, Painter& painter) {
                                  for (int i = 0; i < shown; ++i) {
                                      painter.quad(Quad{{{bounds.origin.x + x + 10.0f * i, 4}, {8, 8}}, Rgba::hex(0x3070FF)});
                                  }
                              })
                           .repaint_with(repaint).absolute().top(0).left(0).size_full())
                .child(div().id("panel").absolute().top(40).left(40).w(100).h(50).bg(Rgba::hex(0x202020)))
                .child(text("after").id("after"));
        };
    }
};

TEST(Repaint, ACanvasThatAsksPaintsAloneInItsPlaceOverTheLastFrame) {
    MovingCanvas moving;
    testing::TestWindow ui(moving.root());
    EXPECT_EQ(moving.builds, 1);
    EXPECT_FALSE(ui.window.needs_frame());
    struct Step {
        char const* name;
        float x;
        int shown;
    };
    // The same number of boxes, more, then fewer: what follows the canvas stays in order.
    Step const steps[] = {{"moved", 30, 1}, {"more", 50, 3}, {"fewer", 70, 2}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        moving.x = step.x;
        moving.shown = step.shown;
        moving.repaint.ask();
        EXPECT_TRUE(ui.window.needs_frame());
        auto const& list = ui.draw();
        auto repainted = testing::frame_digest(list);
        EXPECT_EQ(moving.builds, 1);  // the page was not built again
        // What follows the canvas is marked as the whole frame's, for the renderer to keep.
        EXPECT_NE(list.still_key, 0u);
        EXPECT_EQ(list.still_from, 1u + step.shown);  // after the text and the canvas's boxes
        EXPECT_FALSE(ui.window.needs_frame());
        ui.window.refresh();
        EXPECT_EQ(testing::frame_digest(ui.draw()), repainted);  // as a whole frame draws it
        EXPECT_EQ(ui.window.display_list().still_key, 0u);
        EXPECT_EQ(moving.builds, 2);
        moving.builds = 1;
    }
    EXPECT_EQ(ui.window.repainted_frames(), 3u);
    // Anything else that wants a frame builds a whole one, repainting the canvas too.
    moving.repaint.ask();
    ui.window.refresh();
    ui.draw();
    EXPECT_EQ(moving.builds, 2);
    EXPECT_EQ(ui.window.repainted_frames(), 3u);
    EXPECT_FALSE(ui.window.needs_frame());
    EXPECT_TRUE(ui.window.find("panel"));
}

}  // namespace
}  // namespace varneth::ui
