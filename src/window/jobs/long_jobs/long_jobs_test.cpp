// The registry of long jobs alone: a ticket counts from its join to its drop, a moved
// ticket counts once, and a ticket outliving its registry is harmless.
#include "window/jobs/long_jobs/long_jobs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace varneth::long_jobs {
namespace {

TEST(LongJobs, TicketHoldsTheDataFolderFromJoinToLeave) {
    LongJobs jobs;
    EXPECT_FALSE(jobs.any_touching(Touches::DataFolder));
    {
        auto first = jobs.join(Touches::DataFolder);
        auto second = jobs.join(Touches::DataFolder);
        EXPECT_TRUE(first);
        EXPECT_EQ(jobs.count(Touches::DataFolder), 2u);
        first.leave();
        first.leave();  // a second leave is no second departure
        EXPECT_FALSE(first);
        EXPECT_EQ(jobs.count(Touches::DataFolder), 1u);
    }
    EXPECT_FALSE(jobs.any_touching(Touches::DataFolder));
}

TEST(LongJobs, MovedAndReplacedTicketsCountOnce) {
    LongJobs jobs;
    Ticket held;
    EXPECT_FALSE(held);
    held = jobs.join(Touches::DataFolder);
    Ticket moved = std::move(held);
    EXPECT_EQ(jobs.count(Touches::DataFolder), 1u);
    moved = jobs.join(Touches::DataFolder);  // the old job ends as the new one starts
    EXPECT_EQ(jobs.count(Touches::DataFolder), 1u);
    moved = Ticket{};
    EXPECT_FALSE(jobs.any_touching(Touches::DataFolder));
}

TEST(LongJobs, TicketsDroppedOnWorkersAllLeave) {
    LongJobs jobs;
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([ticket = jobs.join(Touches::DataFolder)]() mutable { ticket.leave(); });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_FALSE(jobs.any_touching(Touches::DataFolder));
}

TEST(LongJobs, TicketOutlivingItsRegistryIsHarmless) {
    Ticket kept;
    {
        LongJobs jobs;
        kept = jobs.join(Touches::DataFolder);
    }
    kept.leave();
    EXPECT_FALSE(kept);
}

}  // namespace
}  // namespace varneth::long_jobs
