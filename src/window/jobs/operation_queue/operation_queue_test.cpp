// The queue as a service: its ticket among the long jobs follows every change, held
// exactly while an install runs or waits or a version is being removed.
#include "window/jobs/operation_queue/operation_queue.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace varneth::operation_queue {
namespace {

Operation entry(std::string tag) {
    release_selection::ReleaseRecord record;
    record.tag = std::move(tag);
    record.asset = release_selection::ReleaseAsset{"https://example.invalid/" + record.tag, 1};
    return Operation{std::move(record)};
}

TEST(OperationQueue, HoldsTheDataFolderWhileAnythingRunsWaitsOrIsRemoved) {
    long_jobs::LongJobs jobs;
    OperationQueue queue(jobs);
    struct Step {
        char const* change;
        std::function<void()> apply;
        bool held;
    };
    std::vector<std::string> none;
    Step const steps[] = {
        {"two installs wait", [&] { queue.push(entry("v1")); queue.push(entry("v2")); }, true},
        {"the first is taken and runs", [&] { queue.set_running(queue.take_next(none)->tag()); }, true},
        {"it ends while the second waits", [&] { queue.set_running(std::nullopt); }, true},
        {"the second is taken and ends", [&] { queue.take_next(none); }, false},
        {"a removal starts", [&] { queue.begin_removal("v1"); }, true},
        {"an install of that version waits behind it", [&] { queue.push(entry("v1")); }, true},
        {"the removal ends", [&] { queue.end_removal("v1"); }, true},
        {"the install is taken, runs and ends", [&] {
             queue.set_running(queue.take_next(none)->tag());
             queue.set_running(std::nullopt);
         }, false},
    };
    EXPECT_FALSE(jobs.any_touching(long_jobs::Touches::DataFolder));
    for (auto const& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        EXPECT_EQ(jobs.any_touching(long_jobs::Touches::DataFolder), step.held);
        EXPECT_LE(jobs.count(long_jobs::Touches::DataFolder), 1u);
    }
    EXPECT_TRUE(queue.waiting().empty());
    EXPECT_FALSE(queue.installing("v1"));
}

// A removal holds back the install of its version: it stays queued, and takes its turn
// once the removal is over.
TEST(OperationQueue, ARemovalHoldsBackItsVersionsInstall) {
    long_jobs::LongJobs jobs;
    OperationQueue queue(jobs);
    queue.begin_removal("v1");
    EXPECT_TRUE(queue.removing("v1"));
    EXPECT_TRUE(queue.push(entry("v1")));
    EXPECT_FALSE(queue.push(entry("v1")));  // queued already
    std::vector<std::string> none;
    EXPECT_FALSE(queue.take_next(none));
    EXPECT_TRUE(queue.installing("v1"));
    queue.end_removal("v1");
    EXPECT_FALSE(queue.removing("v1"));
    EXPECT_EQ(queue.take_next(none)->tag(), "v1");
}

// The running install's bar glides between its last two fractions; its end hands back
// what it was started for (an update, an instance) and when, once, and holds nothing.
TEST(OperationQueue, TheRunningInstallsProgressAndWhatItWasFor) {
    long_jobs::LongJobs jobs;
    OperationQueue queue(jobs);
    auto const now = std::chrono::steady_clock::now();
    struct Case {
        char const* name;
        OperationKind kind;
        bool update;
        bool instance;
    } const cases[] = {{"the newest release", OperationKind::Plain, true, false},
                       {"for an instance", OperationKind::ForInstance, false, true},
                       {"if missing", OperationKind::IfMissing, false, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto next = entry("v2");
        next.kind = c.kind;
        if (c.instance) next.identity = instances::InstanceIdentity{};
        queue.start(next, now);
        EXPECT_EQ(queue.running(), "v2");
        EXPECT_EQ(queue.progress(), 0.0f);
        queue.progressed("v2", 0.3f);
        queue.progressed("v2", 0.5f);
        EXPECT_EQ(queue.progress(), 0.5f);
        EXPECT_EQ(queue.fractions().previous, 0.3f);
        EXPECT_EQ(queue.fractions().current, 0.5f);
        EXPECT_TRUE(jobs.any_touching(long_jobs::Touches::DataFolder));
        auto ended = queue.finish("v2");
        EXPECT_EQ(ended.update, c.update);
        EXPECT_EQ(ended.identity.has_value(), c.instance);
        EXPECT_EQ(ended.started, now);
        EXPECT_FALSE(queue.running());
        EXPECT_EQ(queue.fractions().current, 0.0f);
        EXPECT_FALSE(jobs.any_touching(long_jobs::Touches::DataFolder));
        auto again = queue.finish("v2");
        EXPECT_FALSE(again.update || again.identity || again.started);
    }
    // An install that could not start leaves nothing behind for the next one's end.
    queue.start(entry("v3"), now);
    queue.abandon();
    EXPECT_FALSE(queue.running());
    EXPECT_FALSE(queue.finish("v3").update);
}

// An update offered for an installed version is taken by its install's end; a failed
// end keeps it as the failed update, which a fresh release list forgets.
TEST(OperationQueue, AnOfferedUpdateEndsWithItsInstall) {
    long_jobs::LongJobs jobs;
    OperationQueue queue(jobs);
    auto const now = std::chrono::steady_clock::now();
    for (bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "failed" : "installed");
        queue.offer_update(entry("v2").record);
        queue.refresh_update(entry("v3").record);
        EXPECT_EQ(queue.pending_update()->tag, "v3");
        queue.start(entry("v3"), now);
        EXPECT_FALSE(queue.finish("v2", failed).offered_update);
        auto ended = queue.finish("v3", failed);
        ASSERT_TRUE(ended.offered_update);
        EXPECT_EQ(ended.offered_update->tag, "v3");
        EXPECT_FALSE(queue.pending_update());
        EXPECT_EQ(queue.failed_update().has_value(), failed);
    }
    queue.forget_failed_update();
    EXPECT_FALSE(queue.failed_update());
    // Nothing offered: a refresh offers nothing, and a drop of another tag keeps an offer.
    queue.refresh_update(entry("v4").record);
    EXPECT_FALSE(queue.pending_update());
    queue.offer_update(entry("v4").record);
    queue.drop_update("v5");
    EXPECT_TRUE(queue.pending_update());
    queue.drop_update("v4");
    EXPECT_FALSE(queue.pending_update());
}

}  // namespace
}  // namespace varneth::operation_queue
