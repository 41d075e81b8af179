/*
 * Runs the downloader against loopback HTTP and HTTPS servers and checks what lands on disk, which
 * error comes back and how many requests were made. A typical test registers handlers, builds its
 * own context with short waits and small ranges, passes artifacts or a URL to one of the download
 * calls, then reads the destination, the counters and the part files. Handlers run on the server's
 * threads, so what they share with the test body is atomic or locked. Handlers that wait for a
 * release flag need it set before the test may return. The limits, retry and plan arithmetic is
 * checked without a server.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "services/http/proxy_choice.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/jobs.hpp"
#include "services/downloads/request.hpp"
#include "services/downloads/transfer.hpp"
#include "services/downloads/version_files.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::downloads {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempRoot;

// Hex text of 40 characters, the form an artifact's digest must have; transfer_artifact refuses 39
// characters before it sends a request.
std::string sha1_of(std::string const& bytes) {
    return base::digest_hex(base::DigestKind::Sha1, bytes);
}

// Repeatable content whose pieces can't be swapped unnoticed by the digest check.
std::string blob(std::size_t size, char seed = 'a') {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The i * 7 term alone would repeat every 26 bytes, so a range written at the wrong
        // multiple of 26 would look right. Adding i / 251 shifts the pattern every 251 bytes and
        // stretches the period to 26 * 251 = 6526. With seed 'a', index 0 gives 'a', index 1 gives
        // 'h', and index 251 gives (1757 + 1) % 26 = 16, which is 'q'.
        bytes[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
    }
    return bytes;
}

// Settings that keep tests quick: short retry waits, small ranges. The time-outs keep
// their defaults: sanitised tests on a busy machine can go quiet for seconds.
DownloadSettings quick_settings() {
    // A file of a few kilobytes is enough to be fetched in ranges with these values. 10,000 bytes
    // pass the 4096 threshold, and 4 segments times four gives 16 ranges of 625 bytes, still above
    // the 512 minimum.
    DownloadSettings settings;
    settings.backoff_unit = 1ms;
    settings.threshold = 4096;
    settings.minimum_segment = 512;
    settings.segments = 4;
    return settings;
}

// Every call builds separate permits, locks and cached clients. The process-wide
// download_context() would not do here: it is built once, so the settings of one test would stay
// for the next.
DownloadContext quick_context(DownloadSettings settings = quick_settings()) {
    return build_download_context(settings).value();
}

// Looks in the folder itself and not below it. The error code makes a missing folder yield an
// empty list instead of an exception, so an empty result alone does not show that the folder
// exists.
std::vector<fs::path> part_files(fs::path const& folder) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (auto const& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with(".varneth-download-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Counts requests per path.
struct Counter {
    // Handlers can run on several server threads at once while the test body reads the counts, so
    // each access to the map or the set takes this lock.
    std::mutex mutex;
    std::map<std::string, int> hits;
    // The Accept-Encoding of every request, as the server saw it.
    std::set<std::string> encodings;
    void hit(std::string const& path, httplib::Request const& request) {
        std::lock_guard lock(mutex);
        ++hits[path];
        // A request without the header adds an empty entry, so a single one that left it out would
        // break a comparison with exactly {"identity"}.
        encodings.insert(request.get_header_value("Accept-Encoding"));
    }
    void hit(std::string const& path) {
        std::lock_guard lock(mutex);
        ++hits[path];
    }
    int of(std::string const& path) {
        std::lock_guard lock(mutex);
        // The look-up inserts a zero for a path that was not requested yet, so such a path reads
        // as 0 and needs no special case.
        return hits[path];
    }
};

// Fixture for the tests that transfer over loopback or touch the disk: a folder of their own, the
// test certificate authority, and no proxy inherited from the machine.
class DownloadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::trust_test_ca(root.env());
        // A proxy variable left over from the shell would carry loopback requests away from the
        // test server. Both spellings of each name are cleared for that reason, and the proxy test
        // sets HTTP_PROXY again by itself.
        for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                                 "NO_PROXY", "no_proxy"}) {
            root.env().unset(name);
        }
        // The environment is one source of a proxy and this configured value is another, so both
        // have to be emptied.
        http::set_configured_proxy(std::nullopt);
    }
    TempRoot root;
};

// The one parallel loop: at most `workers` items at once, every item tried unless a
// failure stops the list, and the first failure in time comes back.
TEST(ParallelLoop, BoundedThreadsFirstFailureAndStopping) {
    // The triples are item count, workers and the highest allowed peak. No items must mean no
    // calls; 3 items can't use more than 3 of 8 workers; 50 items must stay within 8.
    for (auto [count, workers, most] : {std::tuple<std::size_t, std::size_t, std::size_t>{0, 8, 0}, {3, 8, 3}, {50, 8, 8}}) {
        std::atomic<std::size_t> running{0};
        std::atomic<std::size_t> peak{0};
        std::atomic<std::size_t> tried{0};
        std::atomic<bool> stop{false};
        auto failed = run_in_parallel(count, workers, false, stop, [&](std::size_t) -> std::optional<std::string> {
            auto now = running.fetch_add(1) + 1;
            // Raises the peak to `now` without a lock. A failed exchange reloads `seen`, so the
            // loop either tries again or finds a higher peak and ends: with peak 2 and now 3,
            // another thread storing 4 makes the exchange fail, and 3 > 4 is then false.
            for (auto seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
            }
            // Keeps the item running long enough to overlap with others; without the pause each
            // could end before the next began and a broken bound would go unseen.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            running.fetch_sub(1);
            tried.fetch_add(1);
            return std::nullopt;
        });
        EXPECT_EQ(failed, std::nullopt);
        EXPECT_EQ(tried.load(), count);
        // An upper bound and not an exact value, since the scheduler may keep fewer items running
        // together than the loop permits.
        EXPECT_LE(peak.load(), most);
    }

    auto failing_list = [](bool stop_at_first, std::atomic<std::size_t>& tried) {
        std::atomic<bool> stop{false};
        // One worker takes the items in order, which makes item 3 the first failure in time.
        // Without stopping, all 20 are tried and item 7's failure must not replace item 3's; with
        // stopping, items 0 to 3 run and the count is 4.
        return run_in_parallel(20, 1, stop_at_first, stop, [&](std::size_t index) -> std::optional<std::string> {
            tried.fetch_add(1);
            if (index == 3 || index == 7) {
                return "item " + std::to_string(index) + " failed";
            }
            return std::nullopt;
        });
    };
    std::atomic<std::size_t> every{0};
    EXPECT_EQ(failing_list(false, every), "item 3 failed");
    EXPECT_EQ(every.load(), 20u);
    std::atomic<std::size_t> until_first{0};
    EXPECT_EQ(failing_list(true, until_first), "item 3 failed");
    EXPECT_EQ(until_first.load(), 4u);
}

TEST(DownloadLimits, EnvironmentValuesAndRanges) {
    struct Case {
        char const* variable;
        char const* value;
        // A pointer to member lets one table cover limits held in different fields; the check
        // reads the field through `.*`.
        std::uint64_t DownloadSettings::*field;
        std::uint64_t expected;
    };
    // Two outcomes are told apart here. A well-formed number out of range moves to the nearest
    // bound, so "0" files becomes 1 and "5000" becomes 1024. Text that isn't a plain number gives
    // the default 16, and that includes a minus sign, a space on either side, a suffix and nothing
    // at all. A threshold of 0 is in range and stays, while a minimum segment of 0 becomes 1.
    for (Case const& c : {Case{"VARNETH_DOWNLOAD_FILES", "0", &DownloadSettings::files, 1},
                          Case{"VARNETH_DOWNLOAD_FILES", "5000", &DownloadSettings::files, 1024},
                          Case{"VARNETH_DOWNLOAD_FILES", "+7", &DownloadSettings::files, 7},
                          Case{"VARNETH_DOWNLOAD_FILES", "-1", &DownloadSettings::files, 16},
                          Case{"VARNETH_DOWNLOAD_FILES", " 5", &DownloadSettings::files, 16},
                          Case{"VARNETH_DOWNLOAD_FILES", "5 ", &DownloadSettings::files, 16},
                          Case{"VARNETH_DOWNLOAD_FILES", "5k", &DownloadSettings::files, 16},
                          Case{"VARNETH_DOWNLOAD_FILES", "", &DownloadSettings::files, 16},
                          Case{"VARNETH_DOWNLOAD_CONNECTIONS", "2000", &DownloadSettings::connections, 1024},
                          Case{"VARNETH_DOWNLOAD_SEGMENTS", "64", &DownloadSettings::segments, 16},
                          Case{"VARNETH_DOWNLOAD_BUFFER", "1", &DownloadSettings::buffer, 65'536},
                          Case{"VARNETH_DOWNLOAD_BUFFER", "1048576", &DownloadSettings::buffer, 262'144},
                          Case{"VARNETH_DOWNLOAD_THRESHOLD", "0", &DownloadSettings::threshold, 0},
                          Case{"VARNETH_DOWNLOAD_MINIMUM_SEGMENT", "0", &DownloadSettings::minimum_segment, 1}}) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // Lives for one case. The defaults checked after the loop need the variables gone again,
        // since the last cases set the threshold and the minimum segment to "0".
        ScopedEnv env;
        env.set(c.variable, c.value);
        EXPECT_EQ(bounded_settings(download_settings()).*c.field, c.expected);
    }
    ScopedEnv env;
    DownloadSettings defaults = bounded_settings(download_settings());
    EXPECT_EQ(defaults.connect_timeout, 10s);
    EXPECT_EQ(defaults.read_timeout, 30s);
    EXPECT_EQ(defaults.per_host, 16u);
    EXPECT_EQ(defaults.threshold, 33'554'432u);
    EXPECT_EQ(defaults.minimum_segment, 4'194'304u);
    EXPECT_EQ(defaults.retries, 5u);
    env.set("VARNETH_DOWNLOAD_CONNECT_TIMEOUT", "0");
    // 4294967296 is 2^32, one more than the 32-bit retry field holds. It has to count as malformed
    // and give 5; cut down to 32 bits it would silently become 0, which is a valid setting of its
    // own, as the last check shows.
    env.set("VARNETH_DOWNLOAD_RETRIES", "4294967296");
    // Read without bounded_settings, so the one-second minimum for the connect time-out is already
    // applied while the environment is read.
    EXPECT_EQ(download_settings().connect_timeout, 1s);
    EXPECT_EQ(download_settings().retries, 5u);
    env.set("VARNETH_DOWNLOAD_RETRIES", "0");
    EXPECT_EQ(download_settings().retries, 0u);
}

TEST(DownloadClient, ProxyTextsAndClientCache) {
    EXPECT_EQ(normalize_proxy_url("proxy:3128"), "http://proxy:3128");
    EXPECT_EQ(normalize_proxy_url("socks://p:1080"), "socks5h://p:1080");
    EXPECT_EQ(normalize_proxy_url("socks5://u:p@p"), "socks5h://u:p@p");
    EXPECT_EQ(normalize_proxy_url("socks4://p"), "socks4://p");
    // The scheme is matched in lower case only, so this text passes through unchanged and the
    // proxy-side name look-up of socks5h is not chosen for it.
    EXPECT_EQ(normalize_proxy_url("SOCKS5://p"), "SOCKS5://p");
    DownloadContext context = quick_context();
    EXPECT_EQ(client_for_proxy(context, std::string("ftp://p:21")).error().message, "Unsupported proxy scheme");
    auto first = client_for_proxy(context, std::string("http://p:3128")).value();
    // Comparing the shared pointers checks identity: the second call must return the cached client
    // itself, not an equal one built anew.
    EXPECT_EQ(client_for_proxy(context, std::string("http://p:3128")).value(), first);
    EXPECT_EQ(client_for_proxy(context, std::nullopt).value(), context.clients->direct);
}

TEST(SegmentPlan, WorkedValues) {
    DownloadSettings settings;
    struct Case {
        std::uint64_t size, length, count;
    };
    // The lengths equal size / (4 * 8 segments) rounded up, or the 4 MiB minimum when that is
    // larger. 100 MiB / 32 is 3,276,800, so the minimum applies and 25 ranges cover the file.
    // 209,715,205 / 32 is just over 6,553,600, so the length rounds up to 6,553,601; rounding down
    // would leave a few bytes for a 33rd range.
    for (Case c : {Case{33'554'432, 4'194'304, 8}, Case{104'857'600, 4'194'304, 25}, Case{209'715'205, 6'553'601, 32},
                   Case{1'073'741'824, 33'554'432, 32}, Case{1'073'741'825, 33'554'433, 32}}) {
        SCOPED_TRACE(c.size);
        SegmentPlan plan = segment_plan(c.size, settings);
        EXPECT_EQ(plan.segment_length, c.length);
        EXPECT_EQ(plan.segment_count, c.count);
    }
}

TEST(RetryRules, RetryAfterBackoffAndEtag) {
    auto now = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        char const* text;
        std::chrono::nanoseconds wait;
    };
    // Seconds are capped at 60, so "120" waits 60 s, while a number too large to hold counts as
    // unreadable and waits 0 s instead of the cap. Dates are taken relative to `now`: 08:49:47
    // less 08:49:37 is 10 s, and a date in the past gives 0. The three readable dates use the
    // three HTTP date forms.
    for (Case c : {Case{"5", 5s}, Case{"+5", 5s}, Case{"120", 60s}, Case{"-5", 0s}, Case{"+", 0s}, Case{"", 0s},
                   Case{"99999999999999999999999", 0s}, Case{"Sun, 06 Nov 1994 08:49:47 GMT", 10s},
                   Case{"Sunday, 06-Nov-94 08:49:40 GMT", 3s}, Case{"Sun Nov  6 08:49:39 1994", 2s},
                   Case{"Sun, 06 Nov 1994 08:00:00 GMT", 0s}, Case{"soon", 0s}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_retry_after(c.text, now), c.wait);
    }
    EXPECT_EQ(retry_wait(250ms, 0, 0s, 0), 250ms);
    // The first wait doubles per attempt and the last argument is added in milliseconds: 250 * 4 +
    // 250 = 1250. Attempt 9 would be 250 * 512 + 100 = 128,100 ms and is cut to 30 s, with the
    // addition inside the cap. A wait asked for by the server has its own, higher cap of 60 s.
    EXPECT_EQ(retry_wait(250ms, 2, 0s, 250), 1250ms);
    EXPECT_EQ(retry_wait(250ms, 9, 0s, 100), 30000ms);
    EXPECT_EQ(retry_wait(250ms, 0, 120s, 0), 60000ms);
    http::ResponseHead head;
    // A weak tag doesn't promise identical bytes, so it can't tie separately fetched ranges to one
    // file. The second head spells the name in lower case to show that header names match
    // regardless of case, and the returned tag keeps its quotes.
    head.headers = {{"ETag", "W/\"weak\""}};
    EXPECT_EQ(strong_etag(head), std::nullopt);
    head.headers = {{"etag", "\"strong\""}};
    EXPECT_EQ(strong_etag(head), "\"strong\"");
}

TEST_F(DownloadsTest, RedirectsAreHttpsOnlyAndAtMostTen) {
    auto server = testing::LoopbackServer::https();
    auto plain = testing::LoopbackServer::http();
    std::string base = server->base_url();
    server->server().Get(R"(/hop/(\d+))", [](httplib::Request const& request, httplib::Response& response) {
        // The number in the path is the count of redirects still to come, so /hop/10 takes exactly
        // ten before its 200 and /hop/11 needs one too many.
        int left = std::stoi(request.matches[1]);
        if (left == 0) {
            response.set_content("done", "text/plain");
        } else {
            response.set_redirect("/hop/" + std::to_string(left - 1));
        }
    });
    // The plain server has no handler for this path, as the refusal must come from the scheme of
    // the Location and not from an answer. The rule concerns redirect targets: other tests fetch
    // plain HTTP addresses directly.
    std::string plain_url = plain->base_url() + "/x";
    server->server().Get("/to-http", [&](httplib::Request const&, httplib::Response& response) {
        response.set_redirect(plain_url);
    });
    server->server().Get("/not-modified", [](httplib::Request const&, httplib::Response& response) {
        // A status in the 300s without a Location, which the client has to report as an error
        // instead of handing it on as a response.
        response.status = 304;
    });
    DownloadContext context = quick_context();
    StopFlags stop;
    struct Case {
        std::string path;
        std::optional<std::string> error;
    };
    for (Case const& c : {Case{"/hop/10", std::nullopt}, Case{"/hop/11", "Too many redirects"},
                          Case{"/to-http", "Redirect target must use HTTPS"},
                          Case{"/not-modified", "Redirect has no Location"}}) {
        SCOPED_TRACE(c.path);
        auto response = send_download_request(context, base + c.path, false, 0, 0, std::nullopt, stop);
        if (c.error) {
            ASSERT_FALSE(response);
            EXPECT_EQ(response.error().message, *c.error);
            // The same request would meet the same redirect again, so none of these failures may
            // use up retries.
            EXPECT_FALSE(response.error().retryable);
        } else {
            ASSERT_TRUE(response) << response.error().message;
            EXPECT_EQ(response->head.status, 200);
        }
    }
}

TEST_F(DownloadsTest, StatusFailuresSayWhetherToRetry) {
    auto server = testing::LoopbackServer::http();
    server->server().Get(R"(/status/(\d+))", [](httplib::Request const& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        response.set_header("Retry-After", "120");
    });
    DownloadContext context = quick_context();
    struct Case {
        int status;
        bool ranged, retryable, restart;
    };
    // 408, 429 and 503 may pass with time, so they are retryable; 404 is final. With a range, 416
    // and 400 ask for a restart of the file, since the server may be refusing the range and not
    // the file. The last case shows that 416 without a range asks for neither.
    for (Case c : {Case{404, false, false, false}, Case{408, false, true, false}, Case{429, false, true, false},
                   Case{503, false, true, false}, Case{416, true, false, true}, Case{400, true, false, true},
                   Case{416, false, false, false}}) {
        SCOPED_TRACE(c.status);
        std::string url = server->base_url() + "/status/" + std::to_string(c.status);
        auto response = send_download_request(context, url, c.ranged, 0, 9, std::nullopt, StopFlags{});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().retryable, c.retryable);
        EXPECT_EQ(response.error().restart, c.restart);
        // The header says 120 and is capped at 60 s. It is carried on every failure here, even on
        // those that are not retried.
        EXPECT_EQ(response.error().retry_after, 60s);
        if (c.status == 404) {
            EXPECT_EQ(response.error().message, url + " answered 404 Not Found");
        }
    }
}

// Serves `bytes` at /file with range support and a strong ETag, counting requests.
void serve_file(httplib::Server& server, std::string const& path, std::string const& bytes, Counter& counter,
                std::string etag = "\"v1\"") {
    // The body, tag and path are copied into the handler, but the counter is held by reference and
    // must stay alive while requests can arrive. The handler doesn't look at Range: httplib cuts
    // the body to the range asked for and answers 206.
    server.Get(path, [&counter, bytes, etag, path](httplib::Request const& request, httplib::Response& response) {
        counter.hit(path, request);
        response.set_header("ETag", etag);
        response.set_content(bytes, "application/octet-stream");
    });
}

TEST_F(DownloadsTest, FilesArriveWholeOrRangedAndAreSkippedWhenInPlace) {
    auto server = testing::LoopbackServer::https();
    Counter counter;
    // 1000 bytes stay under the 4096 threshold and come in one request; the 10,000 below pass it
    // and are probed and fetched in ranges.
    std::string small = blob(1000);
    std::string large = blob(10'000, 'b');
    serve_file(server->server(), "/small", small, counter);
    serve_file(server->server(), "/large", large, counter);
    DownloadContext context = with_fresh_progress(quick_context());
    std::vector<Artifact> artifacts = {
        {small.size(), server->base_url() + "/small", root.path() / "out/small.bin", sha1_of(small)},
        {large.size(), server->base_url() + "/large", root.path() / "out/deep/large.bin", sha1_of(large)}};
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(download_artifacts(context, artifacts, cancel, {}));
    EXPECT_EQ(base::read_whole_file(artifacts[0].path).value(), small);
    EXPECT_EQ(base::read_whole_file(artifacts[1].path).value(), large);
    EXPECT_EQ(counter.of("/small"), 1);
    // The probe and the 16 ranges of 625 bytes (four per range allowed at once).
    EXPECT_EQ(counter.of("/large"), 17);
    // Every request, probe and ranges alike, asks for the bytes as stored, so that
    // sizes, ranges and digests are those of the file itself.
    EXPECT_EQ(counter.encodings, std::set<std::string>{"identity"});
    EXPECT_TRUE(part_files(root.path() / "out").empty());
    EXPECT_EQ(context.progress->completed.load(), 2u);
    EXPECT_EQ(context.progress->finished_bytes.load(), 11'000u);

    // With both files in place and matching, the second run adds no request, not even a probe, so
    // the counts stay at 1 and 17.
    ASSERT_TRUE(download_artifacts(context, artifacts, cancel, {}));
    EXPECT_EQ(counter.of("/small"), 1);
    EXPECT_EQ(counter.of("/large"), 17);
}

// Many files at once, as a game's assets come: bodies that end before their caller has
// looked at the headers, bodies of one read's worth and bodies past it, and empty ones,
// all land whole under their names, each fetched once, on handles used again and again.
TEST_F(DownloadsTest, ManySmallFilesAtOnceArriveWhole) {
    auto server = testing::LoopbackServer::http();
    Counter counter;
    DownloadSettings settings = quick_settings();
    // Puts every size below on the single-stream path. With the quick threshold of 4096, the
    // larger files would be probed and split, and the check for one request per file would fail.
    settings.threshold = 33'554'432;
    DownloadContext context = with_fresh_progress(quick_context(settings));
    // The sizes sit around the default read buffer of 131,072 bytes: nothing, far less, exactly
    // one buffer, one byte more and several buffers.
    std::size_t const sizes[] = {0, 1, 1000, 70'000, 131'072, 131'073, 400'000};
    std::vector<Artifact> artifacts;
    std::vector<std::string> bodies;
    for (std::size_t i = 0; i < 70; ++i) {
        std::string path = "/asset/" + std::to_string(i);
        // Size repeats every 7 files and seed every 26, so the pair would recur only after 182.
        // Among 70 files no two non-empty bodies are equal, and content written under another
        // file's name can't pass.
        bodies.push_back(blob(sizes[i % std::size(sizes)], static_cast<char>('a' + i % 26)));
        serve_file(server->server(), path, bodies.back(), counter);
        artifacts.push_back({bodies.back().size(), server->base_url() + path,
                             root.path() / "assets" / std::to_string(i % 5) / std::to_string(i), sha1_of(bodies.back())});
    }
    std::atomic<bool> cancel{false};
    auto done = download_artifacts(context, artifacts, cancel, {});
    ASSERT_TRUE(done) << done.error();
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(base::read_whole_file(artifacts[i].path).value(), bodies[i]);
        EXPECT_EQ(counter.of("/asset/" + std::to_string(i)), 1);
        EXPECT_TRUE(part_files(artifacts[i].path.parent_path()).empty());
    }
    EXPECT_EQ(context.progress->completed.load(), artifacts.size());
}

TEST_F(DownloadsTest, UntrustworthyRangesFallBackToOneStream) {
    auto server = testing::LoopbackServer::http();
    // 8192 bytes is above the threshold, so both addresses are first tried in ranges.
    std::string bytes = blob(8192);
    std::atomic<int> requests{0};
    // Ignores ranges: the probe gets 200 and the whole file.
    server->server().Get("/ignores", [&](httplib::Request const&, httplib::Response& response) {
        ++requests;
        // Streamed without a length, so the server answers 200 whatever was asked.
        response.set_chunked_content_provider("application/octet-stream",
                                              [&](std::size_t offset, httplib::DataSink& sink) {
                                                  // The offset is the number of bytes sent so far. The
                                                  // first call sends the whole body at 0, and the
                                                  // second arrives with 8192 and ends the stream.
                                                  if (offset < bytes.size()) {
                                                      sink.write(bytes.data(), bytes.size());
                                                  } else {
                                                      sink.done();
                                                  }
                                                  return true;
                                              });
    });
    // A new ETag on every answer: the ranges see the resource change.
    std::atomic<int> version{0};
    server->server().Get("/changing", [&](httplib::Request const&, httplib::Response& response) {
        // The body stays the same, so the tag is the one sign of a change; joining ranges under
        // different tags must be refused even when the bytes happen to fit.
        response.set_header("ETag", "\"" + std::to_string(++version) + "\"");
        response.set_content(bytes, "application/octet-stream");
    });
    DownloadContext context = quick_context();
    for (std::string path : {"/ignores", "/changing"}) {
        SCOPED_TRACE(path);
        Artifact artifact{bytes.size(), server->base_url() + path, root.path() / ("got" + path), sha1_of(bytes)};
        auto result = transfer_artifact(context, artifact, StopFlags{});
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(base::read_whole_file(artifact.path).value(), bytes);
    }
    // Counts /ignores alone: the probe that was answered with 200, then the single stream that
    // fetched the file.
    EXPECT_EQ(requests.load(), 2);

    // Asked directly, a ranged attempt answered 200 is refused and restarts the file.
    std::uint64_t written = 0;
    std::optional<std::string> validator;
    fs::path part = root.path() / "part";
    // The open below has no O_CREAT, so the part file has to exist first.
    ASSERT_TRUE(base::write_file_atomic(part, ""));
    base::UniqueFd part_fd(::open(part.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(part_fd);
    Artifact artifact{bytes.size(), server->base_url() + "/ignores", part, sha1_of(bytes)};
    // Called beneath transfer_artifact, which recovers from this failure by falling back to one
    // stream and so would hide the error text and the restart flag.
    auto once = fetch_once(context, artifact, part_fd.get(), true, 0, written, 99, validator, bytes.size(), StopFlags{});
    ASSERT_FALSE(once);
    EXPECT_EQ(once.error().message, "Server ignored or changed the requested byte range");
    EXPECT_TRUE(once.error().restart);
}

TEST_F(DownloadsTest, TruncatedBodyIsRetriedFromWhereItStopped) {
    std::string const bytes = blob(300'000);
    std::string altered = bytes;
    // Byte 225,000 lies in the second half, and the XOR with a non-zero value is sure to change
    // it. The length and the first 150,000 bytes stay right, so only a digest over both attempts
    // can notice.
    altered[bytes.size() * 3 / 4] ^= 0x5a;
    struct Case {
        char const* name;
        bool size_known;
        // What the server holds for the second attempt.
        std::string const* second;
        // The second attempt's Range header.
        char const* range;
        bool placed;
    };
    Case const cases[] = {
        // Without the size the second attempt starts again from byte 0.
        {"size unknown", false, &bytes, "", true},
        {"size known", true, &bytes, "bytes=150000-299999", true},
        // The bytes of the resumed attempt are checked together with the first half.
        {"resumed bytes altered", true, &altered, "bytes=150000-299999", false},
    };
    // One stream per file: the file is not fetched in ranges.
    DownloadSettings settings = quick_settings();
    settings.segments = 1;
    DownloadContext context = quick_context(settings);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and counter per case, so that request number 1 is again the one cut
        // short.
        auto server = testing::LoopbackServer::http();
        std::atomic<int> requests{0};
        std::vector<std::string> ranges;
        std::mutex ranges_mutex;
        server->server().Get("/flaky", [&](httplib::Request const& request, httplib::Response& response) {
            int number = ++requests;
            {
                std::lock_guard lock(ranges_mutex);
                ranges.push_back(request.get_header_value("Range"));
            }
            // The tag is the same on both answers, even for the altered body, so the resume is
            // accepted and the digest has to catch the difference.
            response.set_header("ETag", "\"same\"");
            if (number == 1) {
                // Announces the whole length, sends half, then drops the connection.
                response.set_content_provider(bytes.size(), "application/octet-stream",
                                              [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                  // The first call sends 150,000 bytes at offset 0.
                                                  // The next arrives with offset 150,000, and
                                                  // returning false drops the connection short of the
                                                  // announced 300,000.
                                                  if (offset >= bytes.size() / 2) {
                                                      return false;
                                                  }
                                                  sink.write(bytes.data(), bytes.size() / 2);
                                                  return true;
                                              });
                return;
            }
            response.set_content(*c.second, "application/octet-stream");
        });
        // The destination already holds text, which shows whether a failed transfer leaves it
        // alone. The pointer difference is the case's index and gives each case its own file.
        fs::path destination = root.write("flaky-" + std::to_string(&c - cases) + ".bin", "previous");
        Artifact artifact{c.size_known ? std::optional<std::uint64_t>(bytes.size()) : std::nullopt,
                          server->base_url() + "/flaky", destination, sha1_of(bytes)};
        auto result = transfer_artifact(context, artifact, StopFlags{});
        if (c.placed) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(base::read_whole_file(destination).value(), bytes);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, "Downloaded size or SHA-1 does not match the manifest");
            EXPECT_EQ(base::read_whole_file(destination).value(), "previous");
        }
        EXPECT_TRUE(part_files(destination.parent_path()).empty());
        // Must stop the test on a mismatch, as the next line reads the second element. In the
        // altered case it also shows that a digest mismatch is not followed by a third request.
        ASSERT_EQ(requests.load(), 2);
        EXPECT_EQ(ranges[1], c.range);
    }
}

TEST_F(DownloadsTest, WrongBytesLeaveThePreviousFileAndNoPartFile) {
    auto server = testing::LoopbackServer::http();
    Counter counter;
    serve_file(server->server(), "/evil", "not what the manifest says", counter);
    fs::path destination = root.write("game/lib.jar", "previous");
    DownloadContext context = with_fresh_progress(quick_context());
    std::string url = server->base_url() + "/evil";
    std::atomic<bool> cancel{false};
    // No size is given, so the digest is all that can reveal the wrong content.
    auto result = download_artifacts(context, {{std::nullopt, url, destination, sha1_of("expected")}}, cancel, {});
    ASSERT_FALSE(result);
    // The batch call puts the address before the transfer's message and the elapsed seconds after
    // it; the pattern leaves the time open because it differs from run to run.
    EXPECT_THAT(result.error(), ::testing::MatchesRegex(
                                    url + ": Downloaded size or SHA-1 does not match the manifest \\(after [0-9]+\\.[0-9]{2}s\\)"));
    EXPECT_EQ(base::read_whole_file(destination).value(), "previous");
    EXPECT_TRUE(part_files(destination.parent_path()).empty());
    // A failed file has to leave the pending count as a finished one does, or progress would go on
    // showing work that nobody is doing.
    EXPECT_EQ(context.progress->pending(), 0u);

    // A bad digest is refused before anything is fetched.
    auto bad = transfer_artifact(context, Artifact{std::nullopt, url, destination, std::string(39, 'a')}, StopFlags{});
    EXPECT_EQ(bad.error().message, "Artifact requires a 40-character SHA-1");
    // Still the one request of the first call: the mismatch was not retried although five retries
    // are allowed, and the 39-character digest sent nothing.
    EXPECT_EQ(counter.of("/evil"), 1);
}

// The sounds (the extra list) get three tries each, at once and whatever went wrong;
// the game's own files (the main list) stop at their first failure.
TEST_F(DownloadsTest, EachSoundIsTriedThreeTimes) {
    auto server = testing::LoopbackServer::http();
    Counter counter;
    std::string const sound = "a sound";
    serve_file(server->server(), "/jar", "the game", counter);
    server->server().Get("/flaky", [&](httplib::Request const&, httplib::Response& response) {
        counter.hit("/flaky");
        // The hit is counted before the body is chosen, so requests 1 and 2 get the wrong bytes
        // and request 3 gets the sound, on the last try it has.
        response.set_content(counter.of("/flaky") < 3 ? std::string("garbled") : sound, "application/octet-stream");
    });
    serve_file(server->server(), "/broken", "never the sound", counter);
    DownloadContext context = with_fresh_progress(quick_context());
    std::atomic<bool> cancel{false};
    std::vector<Artifact> main{{std::nullopt, server->base_url() + "/jar", root.path() / "game.jar", sha1_of("the game")}};
    auto flaky = root.path() / "sounds/flaky.ogg";
    std::vector<Artifact> extra{{std::nullopt, server->base_url() + "/flaky", flaky, sha1_of(sound)},
                                {std::nullopt, server->base_url() + "/broken", root.path() / "sounds/broken.ogg",
                                 sha1_of(sound)}};
    auto result = download_main_and_extra(context, main, extra, cancel, {});
    ASSERT_TRUE(result) << result.error();
    // Success and failure sit on two levels: the call succeeds because the main list did, while
    // the optional inside carries the failure of an extra file.
    ASSERT_TRUE(*result);
    EXPECT_TRUE(result->value().starts_with(server->base_url() + "/broken: ")) << result->value();
    EXPECT_EQ(base::read_whole_file(flaky).value(), sound);
    EXPECT_EQ(counter.of("/flaky"), 3);
    EXPECT_EQ(counter.of("/broken"), 3);
    EXPECT_EQ(counter.of("/jar"), 1);
    EXPECT_EQ(context.progress->pending(), 0u);
}

TEST_F(DownloadsTest, CancelEndsEveryJobWithTheCancelText) {
    auto server = testing::LoopbackServer::http();
    std::atomic<bool> release{false};
    // Sends a little, then nothing until the test ends.
    server->server().Get(R"(/slow/(\d+))", [&](httplib::Request const&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [&](std::size_t offset, httplib::DataSink& sink) {
                                                  if (offset == 0) {
                                                      sink.write("x", 1);
                                                      return true;
                                                  }
                                                  while (!release) {
                                                      std::this_thread::sleep_for(5ms);
                                                  }
                                                  return false;
                                              });
    });
    DownloadContext context = with_fresh_progress(quick_context());
    std::vector<Artifact> artifacts;
    for (int i = 0; i < 3; ++i) {
        // The digest has the right shape to pass the check made before fetching; it is never
        // compared, since no body comes to its end.
        artifacts.push_back({std::nullopt, server->base_url() + "/slow/" + std::to_string(i),
                             root.path() / "slow" / std::to_string(i), std::string(40, 'a')});
    }
    std::atomic<bool> cancel{false};
    Result<void> batch = {};
    Result<void> single = {};
    {
        // Both threads join at the closing brace, so the two results are fully written before they
        // are read.
        std::jthread batch_thread([&] { batch = download_artifacts(context, artifacts, cancel, {}); });
        // Uses the same destination as the batch's first file, so one of the two transfers may be
        // waiting for the other's lock. Cancelling has to end that wait as well as a transfer in
        // mid-body.
        std::jthread single_thread([&] { single = download_artifact(context, artifacts[0], cancel); });
        // Two bytes received mean that at least two bodies are under way, as each sends one byte
        // and stalls. Cancelling earlier might test nothing but the check made before a request.
        while (context.progress->received.load() < 2) {
            std::this_thread::sleep_for(5ms);
        }
        cancel = true;
    }
    // Comes after the join, so the transfers must have ended by the flag and not because the
    // server let go. It comes before the assertions, since an early return would leave the
    // handlers looping.
    release = true;
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error(), kCancelledText);
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error(), kCancelledText);
    EXPECT_TRUE(part_files(root.path() / "slow").empty());
    EXPECT_EQ(context.progress->pending(), 0u);

    // A flag already set ends the job before any request.
    auto again = download_artifacts(context, artifacts, cancel, {});
    EXPECT_EQ(again.error(), kCancelledText);
}

TEST_F(DownloadsTest, StalledServerTimesOut) {
    auto server = testing::LoopbackServer::http();
    std::atomic<bool> release{false};
    server->server().Get("/stalled", [&](httplib::Request const&, httplib::Response& response) {
        while (!release) {
            std::this_thread::sleep_for(5ms);
        }
        response.set_content("late", "text/plain");
    });
    DownloadSettings settings = quick_settings();
    settings.read_timeout = 200ms;
    // One attempt is enough to see the time-out; retries would repeat the 200 ms wait.
    settings.retries = 0;
    DownloadContext context = quick_context(settings);
    std::atomic<bool> cancel{false};
    auto fetched = fetch_bytes(context, server->base_url() + "/stalled", cancel);
    // Set before the assertion can return, so the handler's loop ends whatever the result was.
    release = true;
    ASSERT_FALSE(fetched);
    EXPECT_THAT(fetched.error(), ::testing::HasSubstr("timed out"));
}

TEST_F(DownloadsTest, MetadataFetchLimitsAndStatus) {
    auto server = testing::LoopbackServer::http();
    // Exactly 16 * 1024 * 1024 bytes, the largest body accepted; /over adds one byte and must be
    // refused.
    std::string exact(16'777'216, 'm');
    server->server().Get("/exact", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content(exact, "application/json");
    });
    server->server().Get("/over", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content(exact + "!", "application/json");
    });
    server->server().Get("/partial", [&](httplib::Request const&, httplib::Response& response) {
        // No range was asked for, so a 206 may hold just a piece of the document and can't be
        // taken as the whole.
        response.status = 206;
        response.set_content("{}", "application/json");
    });
    DownloadContext context = quick_context();
    std::atomic<bool> cancel{false};
    EXPECT_EQ(fetch_bytes(context, server->base_url() + "/exact", cancel).value().size(), exact.size());
    EXPECT_EQ(fetch_bytes(context, server->base_url() + "/over", cancel).error(), "Metadata exceeds 16 MiB");
    EXPECT_EQ(fetch_bytes(context, server->base_url() + "/partial", cancel).error(),
              "Unexpected partial metadata response");
}

TEST_F(DownloadsTest, ProxyFromEnvironmentCarriesUnresolvableNames) {
    auto proxy = testing::LoopbackServer::http();
    std::string bytes = blob(2048);
    std::mutex seen_mutex;
    std::string seen_host;
    proxy->server().Get(".*", [&](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard lock(seen_mutex);
        seen_host = request.get_header_value("Host");
        response.set_content(bytes, "application/octet-stream");
    });
    root.env().set("HTTP_PROXY", "127.0.0.1:" + std::to_string(proxy->port()));
    DownloadContext context = quick_context();
    // Names under .invalid do not resolve, so the transfer can only succeed if the name goes to
    // the proxy unresolved. Plain HTTP lets the proxy answer the request itself instead of opening
    // a tunnel.
    Artifact artifact{bytes.size(), "http://files.invalid/pack.bin", root.path() / "pack.bin", sha1_of(bytes)};
    auto result = transfer_artifact(context, artifact, StopFlags{});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(seen_host, "files.invalid");
    EXPECT_EQ(base::read_whole_file(artifact.path).value(), bytes);
}

TEST_F(DownloadsTest, SweepRemovesOnlyDeadLaunchersPartFiles) {
    fs::path folder = root.path() / "sweep";
    // Carries the id of the running test process, so its owner is alive and the file may still be
    // in use.
    std::string live = ".varneth-download-" + std::to_string(::getpid()) + "-ab.part";
    // Process 0x7ffffff0 does not run; the others are not part files of ours.
    std::vector<std::pair<std::string, bool>> entries = {
        {".varneth-download-2147483632-1f.part", false}, {live, true},
        {".varneth-download-5000000000-1f.part", true},  {".varneth-download-0-1f.part", true},
        {".varneth-download-2147483632-.part", true},    {".varneth-download-2147483632-xyz.part", true}};
    for (auto const& [name, stays] : entries) {
        root.write(fs::path("sweep") / name, "x");
    }
    // The name fits a dead process in every respect, so being a symbolic link is what must spare
    // it.
    fs::create_symlink("missing", folder / ".varneth-download-2147483631-aa.part");
    sweep_stale_part_files(folder);
    for (auto const& [name, stays] : entries) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::exists(folder / name), stays);
    }
    // The target doesn't exist, and fs::exists follows links and would report false for a link
    // that is still there; is_symlink looks at the link itself.
    EXPECT_TRUE(fs::is_symlink(folder / ".varneth-download-2147483631-aa.part"));
}

TEST(DownloadProgressReport, SpeedAndClampedPending) {
    DownloadProgress progress;
    progress.queued = 3;
    progress.completed = 2;
    progress.active_files = 1;
    progress.failed = 1;
    progress.received = 1'048'576;
    progress.finished_bytes = 10;
    progress.expected = 30;
    // 3 queued less 2 completed, 1 active and 1 failed would be -1, which as an unsigned number
    // would be enormous; it is held at 0.
    EXPECT_EQ(progress.pending(), 0u);
    // Speed comes from the bytes received, 1 MiB in 0.5 s, while the byte pair shows finished
    // against expected bytes.
    EXPECT_EQ(progress_report(progress, 0.5), "2 files complete, 1 active, 0 pending; 2.00 MiB/s; 10/30 bytes");
    // Zero seconds must not divide by zero. The expected 1000 MiB/s equals 1 MiB over a shortest
    // time of one millisecond.
    EXPECT_EQ(progress_report(progress, 0.0), "2 files complete, 1 active, 0 pending; 1000.00 MiB/s; 10/30 bytes");
}

}  // namespace
}  // namespace varneth::downloads
