// Cleaning a game log before it is shared.
#include "game/game_log/log_text.hpp"

#include <gtest/gtest.h>

namespace varneth::game_log {
namespace {

// Each row is one log with its home folder and names. A home of "/" must change nothing, or the
// slashes of a path would turn into "~". The underscore in ALEX_1 and the "é" before "alex" count
// as parts of a word, so neither of those is replaced.
TEST(GameLogText, HomeFolderAndNamesAreTakenOut) {
    struct Case {
        std::string log;
        std::optional<std::filesystem::path> home;
        std::vector<std::string> names;
        std::string expected;
    };
    for (auto const& c : std::vector<Case>{
             {"at /home/alex/.minecraft/mods", "/home/alex", {}, "at ~/.minecraft/mods"},
             {"at /home/alex", "/", {}, "at /home/alex"},
             {"C:\\home\\alex\\saves", "/home/alex", {}, "C:~\\saves"},
             {"alex joined, Alexander left, ALEX_1 stays, (alex)",
              std::nullopt,
              {"Alex"},
              "<player> joined, Alexander left, ALEX_1 stays, (<player>)"},
             {"Alexander and Alex", std::nullopt, {"Alexander", "Alex"}, "<player> and <player>"},
             {"Ålex éalex", std::nullopt, {"alex"}, "Ålex éalex"},
             // "İ" lower-cases to two code points, so names go case-sensitively, inside words too.
             {"İ Alexis alex", std::nullopt, {"Alex"}, "İ <player>is alex"},
         }) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(game_log_text(c.log, c.home, c.names), c.expected);
    }
}

// A JWT needs three dotted parts and a start at a word's edge: "eyJonly.two" has two parts and
// "keyJa.b.c" starts inside a word, so both stay. A session line goes together with its line end.
TEST(GameLogText, SessionsAndTokensNeverLeave) {
    struct Case {
        std::string log;
        std::string expected;
    };
    for (auto const& c : std::vector<Case>{
             {"a\n[main/INFO]: Session ID is token:abc:def\nb\n", "a\nb\n"},
             {"Session ID is x", ""},
             {"args: --username Alex --accessToken abc.def --version 1", "args: --username Alex --accessToken <hidden> --version 1"},
             {"[--accessToken, secret, --uuid]", "[--accessToken, <hidden>, --uuid]"},
             {"--accessToken=secret\n", "--accessToken=<hidden>\n"},
             {"--accessToken", "--accessToken"},
             {"bearer eyJhbGciOi.eyJzdWIi.c2lnbmF0dXJl done", "bearer <hidden> done"},
             {"eyJonly.two", "eyJonly.two"},
             {"keyJa.b.c", "keyJa.b.c"},
         }) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(game_log_text(c.log, std::nullopt, {}), c.expected);
    }
}

TEST(GameLogText, TailKeepsTheLastLinesWithinTheLimits) {
    std::string text;
    for (int i = 0; i < 30'000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    text += "end";
    auto tail = paste_log_tail(text);
    EXPECT_TRUE(tail.starts_with("line 5000\n")) << tail.substr(0, 20);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 25'000);
    // With no line end to cut after, nothing of an oversized text is kept.
    EXPECT_EQ(paste_log_tail(std::string(11 * 1024 * 1024, 'x')), "");
    // Six bytes over the limit: the last 10 MiB begin right after the line end of "first", so all
    // of them are kept.
    std::string big = "first\n" + std::string(10 * 1024 * 1024, 'x');
    EXPECT_EQ(paste_log_tail(big).size(), 10u * 1024 * 1024);
}

}  // namespace
}  // namespace varneth::game_log
