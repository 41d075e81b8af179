/*
 * These tests run both download functions against an in-memory fetcher and a temporary folder. The
 * first test is one sequence: files written by an early step are found in place by later ones, so
 * its steps depend on their order. Where several workers can fail at once, the checks accept
 * whichever failure was recorded first; an exact error is expected where one worker or one job
 * makes the order certain.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "base/files.hpp"
#include "services/downloads/records.hpp"
#include "game/minecraft/parallel_downloads.hpp"
#include "support/temp_root.hpp"

namespace varneth::minecraft {
namespace {

// Serves "body of {url}" for every URL but those listed as failing, counting requests.
struct FakeFiles {
    std::set<std::string> failing;
    // Several workers call the fetcher at once, and without the lock their push_back calls on
    // `asked` would race.
    std::mutex mutex;
    std::vector<std::string> asked;

    Fetcher fetcher() {
        // Captures `this`, so the FakeFiles object has to outlive the fetcher and the run that
        // uses it.
        return [this](std::string const& url) -> Result<std::string> {
            std::lock_guard lock(mutex);
            asked.push_back(url);
            if (failing.contains(url)) {
                return fail("{} answered 500", url);
            }
            return "body of " + url;
        };
    }
};

// The digest is taken from the very body FakeFiles serves for this URL, so the job passes its
// check; the size stays unset.
FileJob job_for(fs::path const& folder, std::string const& name) {
    std::string url = "https://files/" + name;
    return FileJob{std::nullopt, url, folder / name, java::sha1_hex("body of " + url)};
}

TEST(FileListDownload, WorkersFailuresCancelAndFilesInPlace) {
    testing::TempRoot root;
    std::atomic<bool> cancel{false};
    std::vector<FileJob> jobs;
    for (int i = 0; i < 20; ++i) {
        jobs.push_back(job_for(root.path(), "f" + std::to_string(i)));
    }

    // No workers wanted still runs one; the files land whole.
    FakeFiles files;
    std::vector<FileJob> two(jobs.begin(), jobs.begin() + 2);
    ASSERT_TRUE(download_files_parallel(two, 0, files.fetcher(), cancel, {}, ErrorReport::Counted));
    EXPECT_EQ(base::read_whole_file(two[0].path).value(), "body of https://files/f0");

    // Files already in place are done without a request.
    files.asked.clear();
    // 4 workers wanted for 2 jobs come down to 2 threads. Both digests match what the run before
    // wrote, so the fetcher is not called.
    ASSERT_TRUE(download_files_parallel(two, 4, files.fetcher(), cancel, {}, ErrorReport::Counted));
    EXPECT_TRUE(files.asked.empty());

    // 3 of 20 fail: every other file still comes, the sentence counts them.
    FakeFiles flaky;
    flaky.failing = {"https://files/f5", "https://files/f9", "https://files/f13"};
    auto counted = download_files_parallel(jobs, 4, flaky.fetcher(), cancel, {}, ErrorReport::Counted);
    ASSERT_FALSE(counted);
    // f5, f9 and f13 may fail in a different order on 4 threads, so the check stops at the part
    // their URLs share.
    EXPECT_TRUE(counted.error().starts_with("3 of 20 files failed, the first: https://files/f")) << counted.error();
    EXPECT_TRUE(fs::exists(jobs[19].path));
    EXPECT_FALSE(fs::exists(jobs[5].path));
    // One worker goes by index: f0 to f4 are in place, f5 fails, and the run stops at f6. The URL
    // shows twice because the run puts it before an error in which the fake names it too.
    auto first = download_files_parallel(jobs, 1, flaky.fetcher(), cancel, {}, ErrorReport::FirstAsItIs);
    EXPECT_EQ(first.error(), "https://files/f5 https://files/f5 answered 500");

    // A wrong size or digest is named by the checked fetch.
    FileJob sized = jobs[0];
    // The body is 8 characters of "body of " and 16 of URL, 24 in all. The digest is still right,
    // so the size check alone fails here.
    sized.size = 3;
    EXPECT_EQ(fetch_checked_file(files.fetcher(), sized).error(),
              "is 24 bytes, not the 3 Mojang lists");
    // With the size still set to 3 the fetch would end at the size check and not reach the digest.
    sized.size.reset();
    sized.sha1 = "00";
    EXPECT_EQ(fetch_checked_file(files.fetcher(), sized).error(),
              "is not the one Varneth pins (sha1 " + java::sha1_hex("body of https://files/f0") + ")");

    // Cancelled before it starts: the cancel sentence, nothing fetched.
    FakeFiles quiet;
    cancel = true;
    std::vector<FileJob> fresh{job_for(root.path() / "other", "x")};
    // The cancel flag is looked at before the file's digest and before the fetch, and its sentence
    // is not counted even under Counted.
    EXPECT_EQ(download_files_parallel(fresh, 2, quiet.fetcher(), cancel, {}, ErrorReport::Counted).error(),
              downloads::kCancelledText);
    EXPECT_TRUE(quiet.asked.empty());
}

TEST(LibraryDownload, PoolSizeAndFirstErrorWithEveryJobRun) {
    for (auto [items, threads] : {std::pair<std::size_t, std::size_t>{0, 0}, {3, 3}, {50, 8}}) {
        std::atomic<std::size_t> started{0};
        EXPECT_EQ(bounded_worker_scope(items, [&] { started.fetch_add(1); }), threads);
        // Can be read straight away, since the scope has joined its threads; with 0 items the
        // worker is not called.
        EXPECT_EQ(started.load(), threads);
    }

    testing::TempRoot root;
    FakeFiles files;
    files.failing = {"https://lib/a", "https://lib/b"};
    std::vector<LibraryJob> jobs = {
        {root.path() / "a.jar", "https://lib/a", std::nullopt},
        {root.path() / "b.jar", "https://lib/b", std::nullopt},
        {root.path() / "c.jar", "https://lib/c", java::sha1_hex("body of https://lib/c")},
        {root.path() / "d.jar", "https://lib/d", std::nullopt},
    };
    auto outcome = download_libraries(jobs, files.fetcher());
    ASSERT_FALSE(outcome);
    // 4 jobs get 4 threads, so either failing library may be recorded first.
    EXPECT_TRUE(outcome.error() == "https://lib/a https://lib/a answered 500" ||
                outcome.error() == "https://lib/b https://lib/b answered 500")
        << outcome.error();
    // One request per job shows that the failures of a and b did not keep c and d from being
    // tried.
    EXPECT_EQ(files.asked.size(), 4u);
    EXPECT_TRUE(fs::exists(root.path() / "c.jar"));
    EXPECT_TRUE(fs::exists(root.path() / "d.jar"));
    jobs[3].sha1 = "00";
    // Leaves d alone in the list, now with a digest that cannot match, so there is one possible
    // error. Its file from the run before does not spare the request.
    jobs.erase(jobs.begin(), jobs.begin() + 3);
    EXPECT_EQ(download_libraries(jobs, files.fetcher()).error(),
              "https://lib/d is not the one Varneth pins (sha1 " + java::sha1_hex("body of https://lib/d") + ")");
}

}  // namespace
}  // namespace varneth::minecraft
