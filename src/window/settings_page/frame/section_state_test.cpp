// The sections' rules over their own part of the page's state, with no launcher: the
// storage section's size labels and its answers, the accent field following the accent,
// the "What's sent?" details, and what a page switch closes.
#include <gtest/gtest.h>

#include "base/result.hpp"
#include "window/root/launcher/storage_jobs.hpp"
#include "window/settings_page/looks/looks.hpp"
#include "window/settings_page/privacy/privacy.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/settings_page/storage/storage.hpp"

namespace varneth::settings_page {
namespace {

// A known size is shown whether or not a job runs, so 1'500'000 bytes read "1.5 MB" in both cases.
// The running job only decides which words stand in for a missing size.
TEST(SectionState, StorageSizeLabelsFollowTheCount) {
    struct Case {
        std::optional<std::uint64_t> bytes;
        bool running;
        std::string shown;
    } const cases[] = {
        {1'500'000, false, "1.5 MB"},
        {1'500'000, true, "1.5 MB"},
        {std::nullopt, true, "Calculating\u2026"},
        {std::nullopt, false, "Not counted"},
    };
    // Declared outside the loop, so the registry outlives the storage state of each case and the
    // job handle it may hold.
    long_jobs::LongJobs jobs;
    for (auto const& c : cases) {
        StorageState storage;
        if (c.running) storage.storage_job_running = jobs.join(long_jobs::Touches::DataFolder);
        EXPECT_EQ(glass_storage::size_label(storage, c.bytes), c.shown);
    }
}

// Each case plays one finished job against a state that already holds a report and a notice. The
// return value says whether a prune is still owed.
TEST(SectionState, AStorageAnswerKeepsTheLastReportBesideAnErrorAndOwesTheNextPrune) {
    auto report = [](std::uint64_t bytes) {
        storage::StorageReport made;
        made.remaining_bytes = bytes;
        return made;
    };
    struct Case {
        char const* name;
        // Empty means the job only counted. A number is the value that prune_done takes once the
        // prune succeeds.
        std::optional<std::uint32_t> prunes;  // the running job's prune count
        std::uint32_t requests;               // prunes asked for by then
        bool fails;
        // After a success, a prune is owed while requests exceed done: with 2 asked and 1 covered,
        // one more is due. A failed count leaves the asked prune owed, but a failed prune is not
        // owed again, even with 2 requests and 0 done.
        bool owed;
        std::uint32_t done;
        std::uint64_t shown;  // the report kept
    } const cases[] = {
        {"a count", std::nullopt, 0, false, false, 0, 7},
        {"a count while a prune is owed", std::nullopt, 1, false, true, 0, 7},
        {"a prune covering all asked", 1, 1, false, false, 1, 7},
        {"a prune with a lower limit asked since", 1, 2, false, true, 1, 7},
        {"a failed count", std::nullopt, 1, true, true, 0, 3},
        {"a failed prune", 1, 2, true, false, 0, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        StorageState storage;
        // The old report holds 3 and a successful answer 7, so the number kept shows which of the
        // two survived.
        storage.storage_report = report(3);
        // Set beforehand so that a success has to clear the notice and a failure has to replace
        // it.
        storage.storage_notice = "an earlier failure";
        long_jobs::LongJobs jobs;
        storage.storage_job_running = jobs.join(long_jobs::Touches::DataFolder);
        storage.storage_job_prunes = c.prunes;
        storage.prune_requests = c.requests;
        auto answer = c.fails ? Result<storage::StorageReport>(fail("The storage lock is held")) : Result<storage::StorageReport>(report(7));
        EXPECT_EQ(launcher::apply_storage_answer(storage, answer), c.owed);
        EXPECT_FALSE(storage.storage_job_running);
        EXPECT_FALSE(jobs.any_touching(long_jobs::Touches::DataFolder)) << "the answer leaves the registry";
        EXPECT_FALSE(storage.storage_job_prunes);
        EXPECT_EQ(storage.prune_done, c.done);
        // An assertion that ends the test, because the next line dereferences the report.
        ASSERT_TRUE(storage.storage_report);
        EXPECT_EQ(storage.storage_report->remaining_bytes, c.shown);
        EXPECT_EQ(storage.storage_notice, c.fails ? std::optional<std::string>("The storage lock is held") : std::nullopt);
    }
}

TEST(SectionState, TheAccentFieldShowsTheAccentInUseUnlessItIsBeingTyped) {
    LooksState looks;
    looks::sync_accent_field(looks, themes::Accent{}, false);
    EXPECT_EQ(looks.accent_field.text, "#6b4bff");
    looks.accent_field.set_text("#00");
    // The accent is the same as in the first call, so only the typing flag keeps the unfinished
    // "#00" from being overwritten.
    looks::sync_accent_field(looks, themes::Accent{}, true);
    EXPECT_EQ(looks.accent_field.text, "#00") << "what is being typed stays";
    // No hue, only an RGB value. Its leading zeros must survive as text: 0x00aaff becomes
    // "#00aaff".
    themes::Accent typed{std::nullopt, 0x00aaff};
    looks::sync_accent_field(looks, typed, false);
    EXPECT_EQ(looks.accent_field.text, "#00aaff");
}

TEST(SectionState, WhatsSentDetailsOpenAndCloseEachByItsKey) {
    PrivacyState privacy;
    privacy::toggle_sent_detail(privacy, "Crash reports");
    privacy::toggle_sent_detail(privacy, privacy::k_ping_key);
    EXPECT_EQ(privacy.sent_detail_keys, (std::vector<std::string>{"Crash reports", std::string(privacy::k_ping_key)}));
    // Closing the key opened first must leave the later one in place.
    privacy::toggle_sent_detail(privacy, "Crash reports");
    EXPECT_EQ(privacy.sent_detail_keys, (std::vector<std::string>{std::string(privacy::k_ping_key)}));
}

TEST(SectionState, APageSwitchClosesTheNativeModsQuestionAndKeepsTheCount) {
    StorageState storage;
    storage.native_turn_off = {false, 3, std::pair<std::size_t, std::size_t>(2, 1)};
    storage.native_mods_notice = "A mod couldn't be switched off.";
    // An empty report is enough, since only its presence is checked after the switch.
    storage.storage_report = storage::StorageReport{};
    close_on_page_switch(storage);
    EXPECT_FALSE(storage.native_turn_off.asking);
    EXPECT_FALSE(storage.native_turn_off.counting);
    EXPECT_FALSE(storage.native_mods_notice);
    EXPECT_TRUE(storage.storage_report);
}

}  // namespace
}  // namespace varneth::settings_page
