/*
 * Tests the outbox and the upload against real files in a temporary folder and a test telemetry
 * service. The outbox tests fix the gate, the daily limits, the pruning order and what reading
 * deletes. The upload tests fix the batch size, the wait after failures, the deletion request, the
 * choice of endpoint and the wording of outcomes. Time is passed in as k_noon plus an offset where
 * limits or waits depend on it, so those results do not hang on the clock.
 */
#include "game/telemetry/outbox.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "game/telemetry/choices.hpp"
#include "game/telemetry/test_telemetry_service.hpp"
#include "game/telemetry/upload.hpp"
#include "support/temp_root.hpp"

namespace varneth::telemetry {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t k_day = 20436;
// 20436 * 86400 + 43200 = 1,765,713,600. The middle of the day leaves room for the offsets of a
// few minutes used below without crossing into another day.
constexpr std::uint64_t k_noon = k_day * 86400 + 43200;

// The key for the text depends on the kind: "text" for a bug, "note" for a benchmark, "error"
// otherwise. The item's day is k_day whatever time it is recorded at.
Item report(ReportKind kind, std::string text = "words") {
    Json data = kind == ReportKind::Bug ? Json{{"text", text}} : Json{{"error", text}};
    if (kind == ReportKind::Benchmark) data = Json{{"note", text}};
    return make_item(static_cast<std::uint32_t>(k_day), Source::Game, "v1", kind, data).value();
}

std::size_t files_in(fs::path const& folder) {
    return list_outbox_files(outbox_dir(folder)).size();
}

TEST(Outbox, RecordsWithinTheGateAndTheDailyLimits) {
    testing::TempRoot root;
    auto const& folder = root.path();
    // No choices are saved yet, so the gate is closed; the next line shows that such a call does
    // not even create the folder.
    EXPECT_EQ(record_report(folder, report(ReportKind::Crash), k_noon), false);
    EXPECT_FALSE(fs::exists(outbox_dir(folder)));
    ASSERT_TRUE(save_choices(folder, {.crashes = true, .bugs = true}));
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(record_report(folder, report(ReportKind::Crash), k_noon), true);
    EXPECT_EQ(record_report(folder, report(ReportKind::Crash), k_noon), false);
    EXPECT_EQ(record_report(folder, report(ReportKind::Crash), k_noon + 86400), true);
    // The call a day later reset the five crashes of day 20436 and counted one for day 20437, in
    // the second place because crash has index 1.
    EXPECT_EQ(base::read_whole_file(kept_path(folder)).value(), R"({"day":20437,"counts":[0,1,0,0]})");
    // The bug gate is open, so the blank text reaches the content check, and the answer is an
    // error rather than false.
    auto refused = record_report(folder, report(ReportKind::Bug, "  "), k_noon);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "a bug report needs text");
    auto names = list_outbox_files(outbox_dir(folder));
    // Five files from the first day and one from the next. The sixth is also named 020436, because
    // the name takes the item's day and not the time of recording.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_TRUE(names.front().first.filename().string().starts_with("020436-crash-"));
}

TEST(Outbox, PrunesTheOldestAndDropsWhatCannotBeSent) {
    testing::TempRoot root;
    auto const& folder = root.path();
    ASSERT_TRUE(save_choices(folder, {.crashes = true, .bugs = true}));
    auto outbox = outbox_dir(folder);
    ASSERT_TRUE(base::create_folders(outbox));
    auto crash = item_compact(report(ReportKind::Crash));
    // Written directly, since record_report would stop at five crashes a day.
    for (int i = 0; i < 200; ++i) root.write(outbox / fmt::format("{:06}-crash-{:012}.json", 1, i), crash);
    root.write(outbox / "notes.txt", "mine");
    // "000000" sorts before "000001", so pruning reaches this file first, without looking at its
    // contents.
    root.write(outbox / "000000-bug-broken.json", "{not json");
    ASSERT_EQ(record_report(folder, report(ReportKind::Bug), k_noon), true);
    // 201 JSON files were there; the broken one and the first crash went, leaving 199, and the bug
    // report made 200.
    EXPECT_EQ(files_in(folder), 200u);
    EXPECT_FALSE(fs::exists(outbox / "000000-bug-broken.json"));
    EXPECT_TRUE(fs::exists(outbox / "notes.txt"));
    EXPECT_EQ(read_outbox(folder).size(), 200u);

    // Saving choices without bugs closes that gate, so waiting_items drops the one bug report and
    // 199 crashes remain. read_outbox above does not ask the gate and returned all 200.
    ASSERT_TRUE(save_choices(folder, {.crashes = true}));
    auto waiting = waiting_items(folder);
    EXPECT_EQ(waiting.size(), 199u);
    EXPECT_TRUE(std::all_of(waiting.begin(), waiting.end(), [](auto const& w) { return w.second.kind == ReportKind::Crash; }));
    ASSERT_TRUE(clear_outbox(folder));
    // The folder is already gone; clearing again still succeeds.
    ASSERT_TRUE(clear_outbox(folder));
}

TEST(Upload, SendsBatchesOfSixtyFourCompressed) {
    testing::TempRoot root;
    auto const& folder = root.path();
    ASSERT_TRUE(save_choices(folder, {.crashes = true}));
    auto crash = item_compact(report(ReportKind::Crash));
    // 130 reports make two full batches of 64 and a last one of 2.
    for (int i = 0; i < 130; ++i) root.write(outbox_dir(folder) / fmt::format("{:06}-crash-{:012}.json", 1, i), crash);
    TestTelemetryService service;
    auto outcome = upload_waiting(folder, service.url(), k_noon);
    EXPECT_EQ(outcome_words(outcome), "Sent { items: 130, batches: 3 }");
    ASSERT_EQ(service.batches.size(), 3u);
    EXPECT_EQ(service.batches[0]["items"].size(), 64u);
    EXPECT_EQ(service.batches[1]["items"].size(), 64u);
    EXPECT_EQ(service.batches[2]["items"].size(), 2u);
    EXPECT_EQ(service.batches[0]["install_id"], read_consent(folder).install_id);
    EXPECT_EQ(service.encodings[0], "zstd");
    EXPECT_EQ(files_in(folder), 0u);
    // The sent files were deleted, so a second upload finds nothing to do.
    EXPECT_EQ(outcome_words(upload_waiting(folder, service.url(), k_noon)), "Nothing");
}

TEST(Upload, BacksOffAfterFailuresAndDropsRefusedBatches) {
    testing::TempRoot root;
    auto const& folder = root.path();
    ASSERT_TRUE(save_choices(folder, {.crashes = true}));
    ASSERT_TRUE(record_report(folder, report(ReportKind::Crash), k_noon).value());
    // Starts from two earlier failures, so the 503 below is the third: the wait becomes 240
    // seconds, the batch count stays at 1 and the report stays in the outbox.
    save_upload_state({.day = k_day, .batches = 1, .failures = 2, .retry_at = 0}, folder);
    TestTelemetryService service;
    service.statuses = {503};
    auto outcome = upload_waiting(folder, service.url(), k_noon);
    ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
    EXPECT_EQ(read_upload_state(folder), (UploadState{.day = k_day, .batches = 1, .failures = 3, .retry_at = k_noon + 240}));
    EXPECT_EQ(files_in(folder), 1u);
    // One second before retry_at nothing is tried yet.
    EXPECT_EQ(outcome_words(upload_waiting(folder, service.url(), k_noon + 239)), "Later");

    // At retry_at itself the upload is tried again. A 413 refuses the batch for good: its file is
    // deleted and it counts towards the day's batches, unlike the 503.
    service.statuses = {413};
    EXPECT_EQ(outcome_words(upload_waiting(folder, service.url(), k_noon + 240)), "Later");
    EXPECT_EQ(files_in(folder), 0u);
    EXPECT_EQ(read_upload_state(folder).batches, 2u);
}

TEST(Upload, DeletesByInstallIdAndCountsPlayers) {
    TestTelemetryService service;
    // Capital letters do not make an install ID, so this is refused locally; the list checked
    // below holds only the lowercase one.
    EXPECT_EQ(request_deletion(service.url(), std::string(32, 'A')).error(), "no install ID: nothing was sent");
    ASSERT_TRUE(request_deletion(service.url(), std::string(32, 'a')));
    EXPECT_EQ(service.deleted, std::vector<std::string>{std::string(32, 'a')});
    auto count = fetch_live_count(service.url());
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(count->playing, 3u);
    EXPECT_EQ(count->lan, 0u);
    EXPECT_TRUE(count->platforms.empty());
}

TEST(Upload, ChoosesTheEndpointFromTheEnvironment) {
    testing::TempRoot root;
    struct Case {
        char const* value;
        std::optional<std::string> endpoint;
    };
    // Surrounding spaces are ignored and all trailing slashes go. The words that turn sending off
    // are case-sensitive, so "OFF" is taken as an address, and a blank value gives the default.
    Case const cases[] = {
        {" off ", std::nullopt},
        {"none", std::nullopt},
        {"0", std::nullopt},
        {"OFF", "OFF"},
        {"http://example.org/", "http://example.org"},
        {"https://t.example.org//", "https://t.example.org"},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
        {"   ", "https://telemetry.varneth.dev"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        root.env().set("VARNETH_TELEMETRY_URL", c.value);
        EXPECT_EQ(telemetry_endpoint(), c.endpoint);
    }
    struct Words {
        SendOutcome outcome;
        std::string_view words;
    };
    // The last case passes a length of 7 because the text contains a null: one byte each for x,
    // null and escape, two each for the accent mark and the letter. The mark on its own is
    // escaped, the letter is not.
    Words const words[] = {
        {Nothing{}, "Nothing"},
        {Later{}, "Later"},
        {Sent{3, 1}, "Sent { items: 3, batches: 1 }"},
        {Failed{"a \"b\"\nc\\\t\r"}, R"(Failed("a \"b\"\nc\\\t\r"))"},
        {Failed{std::string("x\0\x1b\u0301\u00e9", 7)}, R"(Failed("x\0\u{1b}\u{301}é"))"},
    };
    for (auto const& w : words) EXPECT_EQ(outcome_words(w.outcome), w.words);
}

}  // namespace
}  // namespace varneth::telemetry
