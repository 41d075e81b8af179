/*
 * Checks what a report may carry and what the player is told about it: log text cleaned of chat
 * and server addresses, account and world names hidden, the excerpt cut to whole lines, the note
 * about a newer launcher, the preview and the errors for unusable benchmark files. Tests that need
 * files build their own temporary root and pass its home as the data folder, so they leave nothing
 * to each other. The cleaning, hiding and note tests compare whole strings, so a changed wording
 * shows up here too.
 */
#include "game/telemetry/reports.hpp"

#include <gtest/gtest.h>

#include "game/telemetry/choices.hpp"
#include "game/telemetry/outbox.hpp"
#include "support/temp_root.hpp"

namespace varneth::telemetry {
namespace {

TEST(Reports, CleansLogsOfChatAndServerAddresses) {
    struct Case {
        char const* log;
        char const* cleaned;
    };
    // A chat line goes together with its line break, CRLF becomes LF and the final line break is
    // dropped, while an empty line in the middle stays. An address with no known ending after it
    // takes the rest of its line along, as in the "without end" case.
    Case const cases[] = {
        {"Connecting to friends-box, 25565\r\n<Ann> [CHAT] hi\nok", "Connecting to <server>, 25565\nok"},
        {"Connecting to a, 1\nConnecting to b, 2", "Connecting to <server>, 1\nConnecting to <server>, 2"},
        {"Invalid server address: foo bar\nnext", "Invalid server address: <server>\nnext"},
        {"Joining world as a guest", "Joining <server> as a guest"},
        {"Unknown host mc.example.org: no address", "Unknown host <server>: no address"},
        {"reconnecting to x.example without end", "reconnecting to <server>"},
        {"ok\r\n<Ann> [CHAT] hi\r\n", "ok"},
        {"a\n\nb\n", "a\n\nb"},
        {"a [chat] b\n", "a [chat] b"},
    };
    system::Scrubber scrubber;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(clean_log_text(c.log, scrubber), c.cleaned);
    }
}

TEST(Reports, HidesAccountAndWorldNamesLongestFirst) {
    testing::TempRoot root;
    // The second account's name is only blanks and must not become a private name; its uuid still
    // does.
    root.write("launcher/accounts.json", R"({"accounts":[{"uuid":"u-1","name":"Alexander"},{"uuid":"u-2","name":"  "}]})");
    root.write("varneth/saves/Alex/level.dat", "");
    auto scrubber = report_scrubber(root.varneth_home());
    // The order matters for overlapping names: with "Alex" replaced first, "Alexander" would come
    // out as "<private>ander".
    EXPECT_EQ(scrubber.private_names(), (std::vector<std::string>{"Alexander", "Alex", "u-1", "u-2"}));
    EXPECT_EQ(system::scrub(scrubber, "Alexander met Alex"), "<private> met <private>");
}

TEST(Reports, CutsTheLogExcerptToWholeLines) {
    testing::TempRoot root;
    std::string log;
    for (int n = 1; n <= 301; ++n) log += "line " + std::to_string(n) + "\n";
    root.write("varneth/logs/latest.log", log);
    auto excerpt = game_log_excerpt(root.varneth_home()).value();
    EXPECT_TRUE(excerpt.starts_with("line 2\n"));
    // The long line is among the last 300, so here the size limit cuts. A line that no longer fits
    // whole is dropped rather than shown in part.
    root.write("varneth/logs/latest.log", std::string(300, '\n') + std::string(70'000, 'x') + "\nend\n");
    EXPECT_EQ(game_log_excerpt(root.varneth_home()), "end");
}

TEST(Reports, NotesANewerLauncherOnly) {
    EXPECT_EQ(update_first_note("0.2.108", "0.3.0"),
              "You're on launcher 0.2.108; 0.3.0 may already fix this. Update first?");
    EXPECT_EQ(update_first_note("0.2.108", "0.2.108"), std::nullopt);
    // The parts compare as numbers: 9 is below 108, though as text "0.2.9" would sort after
    // "0.2.108".
    EXPECT_EQ(update_first_note("0.2.108", "0.2.9"), std::nullopt);
    EXPECT_EQ(update_first_note("0.2.108", std::nullopt), std::nullopt);
}

TEST(Reports, ShowsWhatWaitsOrExamples) {
    testing::TempRoot root;
    auto const& folder = root.varneth_home();
    auto preview = preview_reports(folder);
    EXPECT_TRUE(preview.heading.starts_with("Nothing is waiting."));
    EXPECT_NE(preview.body.find("\"text\": \"What you write.\""), std::string::npos);
    EXPECT_NE(preview.body.find("\"gpu\": \"example: the GPU the game draws with\""), std::string::npos);
    ASSERT_TRUE(save_choices(folder, {.bugs = true}));
    auto item = bug_report_item(folder, "  it broke  ", false).value();
    ASSERT_TRUE(record_report(folder, item).value());
    EXPECT_EQ(preview_reports(folder).heading, "1 item waiting to be sent, exactly as they will leave (compressed):");
    // The same item recorded again counts as a second one, and the heading switches to the plural.
    ASSERT_TRUE(record_report(folder, item).value());
    EXPECT_TRUE(preview_reports(folder).heading.starts_with("2 items waiting"));
}

TEST(Reports, RefusesBenchmarkFilesThatAreNoReport) {
    testing::TempRoot root;
    auto array = root.write("array.json", "[1]");
    auto broken = root.write("broken.json", "{");
    EXPECT_EQ(benchmark_item(root.varneth_home(), array).error(), "a benchmark report is a JSON object");
    // Only the start is compared, because the parser's own words follow inside the brackets.
    EXPECT_TRUE(benchmark_item(root.varneth_home(), broken).error().starts_with(broken.string() + ": not a JSON report ("));
    EXPECT_TRUE(benchmark_item(root.varneth_home(), root.path() / "none.json").error().starts_with((root.path() / "none.json").string() + ": "));
}

}  // namespace
}  // namespace varneth::telemetry
