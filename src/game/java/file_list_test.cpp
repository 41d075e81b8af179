// The file-list download with a stand-in fetcher: which files are asked for, what the
// run ends with, and what it shows while it runs.
#include "game/java/file_list.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>

#include "base/files.hpp"
#include "services/downloads/jobs.hpp"
#include "support/temp_root.hpp"

namespace varneth::java {
namespace {

// Answers a URL with the URL itself as the file's bytes, so a job's size and digest follow from
// its URL alone. Workers may call it at the same time, hence the mutex; `asked` is a multiset so
// that a URL fetched twice would show.
struct StandIn {
    std::mutex mutex;
    std::multiset<std::string> asked;
    std::set<std::string> failing;

    // The fetcher points back to this object, which must outlive the run. A request is recorded
    // before it is refused, so failures count in `asked` too.
    Fetcher fetcher() {
        return [this](std::string const& url) -> Result<std::string> {
            std::lock_guard lock(mutex);
            asked.insert(url);
            if (failing.contains(url)) {
                return fail("answered 404");
            }
            return url;
        };
    }
};

std::vector<DownloadJob> jobs_in(fs::path const& folder, int count) {
    std::vector<DownloadJob> jobs;
    for (int i = 0; i < count; ++i) {
        std::string url = "u/" + std::to_string(i);
        jobs.push_back({url.size(), url, sha1_hex(url), folder / std::to_string(i)});
    }
    return jobs;
}

// Which of the three failing jobs comes first depends on how the four workers interleave, so the
// error is matched by its beginning and end only.
TEST(FileList, EveryJobTriedThenOneSentence) {
    testing::TempRoot root;
    StandIn stand_in;
    auto jobs = jobs_in(root.path(), 20);
    stand_in.failing = {"u/3", "u/7", "u/11"};
    std::atomic<bool> cancel{false};
    auto run = download_files_parallel(jobs, 4, stand_in.fetcher(), cancel, {}, false);
    ASSERT_FALSE(run);
    EXPECT_TRUE(run.error().starts_with("3 of 20 files failed, the first: u/")) << run.error();
    EXPECT_TRUE(run.error().ends_with(" answered 404")) << run.error();
    EXPECT_EQ(stand_in.asked.size(), 20u);
    EXPECT_EQ(base::read_whole_file(root.path() / "19").value(), "u/19");

    // Again: only the failed ones are asked for, the rest are in place by digest.
    stand_in.asked.clear();
    stand_in.failing.clear();
    // Zero workers still means one thread.
    ASSERT_TRUE(download_files_parallel(jobs, 0, stand_in.fetcher(), cancel, {}, false));
    EXPECT_EQ(stand_in.asked, (std::multiset<std::string>{"u/11", "u/3", "u/7"}));
}

TEST(FileList, FirstErrorAsItIsAndCancel) {
    testing::TempRoot root;
    StandIn stand_in;
    auto jobs = jobs_in(root.path(), 3);
    stand_in.failing = {"u/0"};
    std::atomic<bool> cancel{false};
    EXPECT_EQ(download_files_parallel(jobs, 1, stand_in.fetcher(), cancel, {}, true).error(), "u/0 answered 404");
    EXPECT_EQ(stand_in.asked.size(), 1u);

    stand_in.asked.clear();
    // The refused run put no file in place, so nothing could be skipped by digest here: an empty
    // `asked` comes from the cancel.
    cancel = true;
    EXPECT_EQ(download_files_parallel(jobs, 2, stand_in.fetcher(), cancel, {}, false).error(),
              downloads::kCancelledText);
    EXPECT_TRUE(stand_in.asked.empty());
}

TEST(FileList, ChecksWhatTheListGives) {
    StandIn stand_in;
    // The digest is right and only the size is wrong, 9 against the 3 bytes of "u/1". Below, the
    // size is dropped, which leaves a well-formed digest that doesn't match.
    DownloadJob job{9, "u/1", sha1_hex("u/1"), "x"};
    EXPECT_EQ(fetch_checked_file(stand_in.fetcher(), job).error(), "is 3 bytes, not the 9 Mojang lists");
    job.size.reset();
    job.sha1 = std::string(40, 'a');
    EXPECT_EQ(fetch_checked_file(stand_in.fetcher(), job).error(),
              "is not the one Varneth pins (sha1 " + sha1_hex("u/1") + ")");
}

// The count line comes from the waiting caller while a file is still on its way, and
// the downloader's progress query shows the list's counts until the run ends.
TEST(FileList, ShowsItsCountsWhileItRuns) {
    testing::TempRoot root;
    auto jobs = jobs_in(root.path(), 1);
    std::promise<void> line_seen;
    auto seen = line_seen.get_future();
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shown;
    std::vector<std::string> lines;
    // Blocks the one worker until the sink has run, so the counts are read mid-run, at 0 of 1. A
    // run that reported only after its last job would never return.
    Fetcher held = [&](std::string const& url) -> Result<std::string> {
        seen.wait();
        shown = downloads::download_progress();
        return url;
    };
    std::atomic<bool> cancel{false};
    auto sink = [&](std::string const& line) {
        // A promise takes its value once: a second line must not set it again, or set_value
        // throws.
        if (lines.empty()) {
            line_seen.set_value();
        }
        lines.push_back(line);
    };
    ASSERT_TRUE(download_files_parallel(jobs, 8, held, cancel, sink, true));
    EXPECT_EQ(lines.front(), "0 of 1 files");
    EXPECT_EQ(shown, (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
    EXPECT_FALSE(downloads::download_progress());
}

}  // namespace
}  // namespace varneth::java
