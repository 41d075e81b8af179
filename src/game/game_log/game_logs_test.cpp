// The log's tail, crash reports and their description, crash-like exits, the renderer
// line, and the command that starts Varneth's own program.
#include "game/game_log/game_logs.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include "runs/launch/game_environment.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/data_location/paths.hpp"
#include "support/temp_root.hpp"

namespace varneth::game_log {
namespace {

namespace fs = std::filesystem;

TEST(GameLogs, TailOfTheLog) {
    testing::TempRoot temp;
    auto log = data_location::varneth_home() / "logs/latest.log";
    // A missing log is an error here, and its text is the path, a colon and the system's own
    // wording for ENOENT, so this line depends on that exact wording.
    EXPECT_EQ(collect_crash_logs(100, false).error(), log.string() + ": No such file or directory");
    struct Case {
        std::string name;
        std::string file;
        std::uint64_t lines;
        std::string text;
    };
    // These 20000 lines come to 208,890 bytes, far below the 4 MiB window, so in the "big" case
    // only the number of lines asked cuts the text.
    std::string big;
    for (int i = 0; i < 20000; ++i) {
        big += "line " + std::to_string(i) + "\n";
    }
    // UINT64_MAX guards any arithmetic on the line count against overflow. The bad UTF-8 literals
    // are split in two because a hex escape takes every hex digit that follows, so "\xffa" would
    // read as one oversized escape. A file without a final feed still gets one in the result.
    for (auto const& each : std::vector<Case>{{"three", "a\nb\nc\n", 100, "a\nb\nc\n"},
                                              {"no last feed", "a\nb\nc", 2, "b\nc\n"},
                                              {"crlf", "a\r\nb\r\n", 100, "a\nb\n"},
                                              {"no line asked: one empty line", "a\nb\n", 0, "\n"},
                                              {"empty", "", 100, "\n"},
                                              {"all of u64", "a\n", UINT64_MAX, "a\n"},
                                              {"bad utf-8", "\xff" "a\n", 1, "\xEF\xBF\xBD" "a\n"},
                                              {"big", big, 2, "line 19998\nline 19999\n"}}) {
        SCOPED_TRACE(each.name);
        temp.write(log.lexically_relative(temp.path()), each.file);
        auto got = collect_crash_logs(each.lines, false);
        // The value may only be read when the result holds one, so a failure ends the whole test
        // here, not just this case.
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->path, log);
        EXPECT_EQ(got->text, each.text);
    }
}

TEST(GameLogs, ConsoleTailKeepsWholeLinesOfTheEnd) {
    testing::TempRoot temp;
    auto log = temp.path() / "logs/latest.log";
    // Unlike `collect_crash_logs`, the console's reader gives a missing log as a value, `NoLog`,
    // and not as an error.
    EXPECT_EQ(read_log_tail(log, std::nullopt)->kind, LogTail::Kind::NoLog);
    // 10 MiB of numbered lines: the window starts inside one, which must not show.
    std::string big;
    // A line takes about 46 bytes (38 of prefix, up to 6 digits, 2 for the line end), so the 4 MiB
    // window holds some 91,000 of them and the cap of 2000 lines decides how many come back.
    for (std::size_t n = 0; big.size() < 10 * 1024 * 1024; ++n) big += "[12:00:00] [Render thread/INFO]: line " + std::to_string(n) + "\r\n";
    temp.write(log, big);
    auto tail = read_log_tail(log, std::nullopt);
    ASSERT_TRUE(tail) << tail.error();
    ASSERT_EQ(tail->kind, LogTail::Kind::Lines);
    ASSERT_EQ(tail->lines.size(), k_log_tail_lines);
    // The last "[12" starts the last line, and the piece runs to the end of the text with its
    // "\r\n". The tail drops both characters, so the next check adds them back before comparing.
    auto last = big.substr(big.rfind("[12", big.size() - 3));
    EXPECT_EQ(tail->lines.back() + "\r\n", last);
    for (auto const& line : tail->lines) ASSERT_TRUE(line.starts_with("[12:00:00] [Render thread/INFO]: line ")) << line;
    // Nothing wrote to the file since the first read, so the stamp it returned still matches and
    // the lines are not given again.
    EXPECT_EQ(read_log_tail(log, tail->stamp)->kind, LogTail::Kind::Unchanged);
    // The size falls from over 10 MiB to 6 bytes, so the old stamp differs even if the file system
    // gave both writes the same modification time.
    temp.write(log, std::string("a\n\xff b\n"));
    auto small = read_log_tail(log, tail->stamp);
    ASSERT_EQ(small->kind, LogTail::Kind::Lines);
    EXPECT_EQ(small->lines, (std::vector<std::string>{"a", "\xEF\xBF\xBD b"}));
}

TEST(GameLogs, ConsoleTailLineEdges) {
    testing::TempRoot temp;
    auto log = temp.path() / "logs/latest.log";
    // At 5 MiB this line is longer than the 4 MiB window, so reading starts inside it and the line
    // counts as cut. With "last" after it only "last" remains; alone it leaves no lines at all.
    std::string const long_line(5 * 1024 * 1024, 'x');
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> lines;
    } const cases[] = {
        {"one feed", "\n", {""}},
        {"no final feed", "a\r\nb", {"a", "b"}},
        {"empty line kept", "a\n\n", {"a", ""}},
        {"split sequence stays apart", "\xe2\x82\n\xac", {"\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD"}},
        {"cut line dropped", long_line + "\nlast\n", {"last"}},
        {"only a cut line", long_line, {}},
    };
    // In the split case the three bytes of one character have a feed between the second and third.
    // Each byte becomes its own replacement character, two on the first line and one on the
    // second, so the feed is never swallowed.
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        temp.write(log, each.text);
        auto tail = read_log_tail(log, std::nullopt);
        ASSERT_TRUE(tail) << tail.error();
        // The expected kind follows from the lines: a file holding only a cut line gives `NoLog`
        // although it isn't empty, while a lone feed is one empty line and gives `Lines`.
        EXPECT_EQ(tail->kind, each.lines.empty() ? LogTail::Kind::NoLog : LogTail::Kind::Lines);
        EXPECT_EQ(tail->lines, each.lines);
    }
}

TEST(GameLogs, CrashReports) {
    testing::TempRoot temp;
    auto reports = data_location::varneth_home() / "crash-reports";
    EXPECT_EQ(collect_crash_logs(1, true).error(), "No crash report in " + reports.string() + ".");
    // The report with the later name is written first, so choosing the last one written would give
    // "old". The order of the names decides, which works because the date in them runs from year
    // to day.
    temp.write(reports.lexically_relative(temp.path()) / "crash-2026-01-02.txt", "new");
    temp.write(reports.lexically_relative(temp.path()) / "crash-2026-01-01.txt", "old");
    EXPECT_EQ(collect_crash_logs(1, true).value().text, "new");
    // The two extremes of the clock bound the check: every write time is at or after the minimum,
    // and no report here is as late as the maximum.
    EXPECT_TRUE(crash_report_since(data_location::varneth_home(), fs::file_time_type::min()));
    EXPECT_FALSE(crash_report_since(data_location::varneth_home(), fs::file_time_type::max()));

    // The "x" on the heading's own line is not part of the result, and the blank line right after
    // it doesn't end the search. The next lines are trimmed and joined with one space until the
    // tab-indented "at game" stops them.
    EXPECT_EQ(crash_description("head\nDescription: x\n\n  Out of memory \n second\n\tat game\n"),
              "Out of memory second");
    EXPECT_FALSE(crash_description("Description:\n\n"));
    EXPECT_FALSE(crash_description("nothing"));

    // An end as the launcher's wait reports it: a code, or 128 + the signal and the signal.
    struct Exit {
        base::ExitStatus status;
        bool crash;
    };
    // Without a signal only code 1 counts, so 2 does not. With one, the signal decides: SIGSEGV
    // ends with 128 + 11 = 139 and is a crash, SIGKILL with 128 + 9 = 137 and is not. SIGHUP is
    // outside the three excluded signals and counts as well.
    for (auto const& each : std::vector<Exit>{{{.code = 1}, true},
                                              {{.code = 0}, false},
                                              {{.code = 2}, false},
                                              {{.code = 128 + SIGSEGV, .signal = SIGSEGV}, true},
                                              {{.code = 128 + SIGABRT, .signal = SIGABRT}, true},
                                              {{.code = 128 + SIGHUP, .signal = SIGHUP}, true},
                                              {{.code = 128 + SIGKILL, .signal = SIGKILL}, false},
                                              {{.code = 128 + SIGTERM, .signal = SIGTERM}, false},
                                              {{.code = 128 + SIGINT, .signal = SIGINT}, false}}) {
        SCOPED_TRACE(each.status.status_text());
        EXPECT_EQ(crash_like_exit(each.status), each.crash);
    }
    // The adapter's name has parentheses of its own, so the backend has to come from the last
    // group and not from "(Radeon)".
    EXPECT_EQ(renderer_backend("Varneth renderer: AMD (Radeon) (Vulkan, DiscreteGpu)"), "Vulkan");
    EXPECT_EQ(renderer_backend("Varneth renderer: x (Gl, Cpu)"), "Gl");
    // Parentheses and a comma are not enough: the second word must be a device kind the parser
    // knows, and "Laptop" isn't one.
    EXPECT_FALSE(renderer_backend("Varneth renderer: x (Gl, Laptop)"));
    EXPECT_FALSE(renderer_backend("Varneth renderer: x Gl, Cpu"));
}

// A home's crash reports as fixture folders: only a report of this run marks a crash,
// with the renderer its renderer line names.
TEST(GameLogs, RendererCrashMarker) {
    testing::TempRoot temp;
    auto home = temp.path() / "home";
    // Setting the start a minute back keeps a report written now clearly after it, even where file
    // times are coarser than the clock.
    auto started = fs::file_time_type::clock::now() - std::chrono::seconds(60);
    EXPECT_FALSE(renderer_crash_marker(home, started));
    auto old = temp.write("home/crash-reports/crash-2026-03-01_10.00.00-client.txt", "Description: old\n");
    // Writing the file gave it the current time, so it has to be dated back afterwards to fall
    // before `started`. The date in its name plays no part in this check.
    fs::last_write_time(old, started - std::chrono::hours(24));
    EXPECT_FALSE(renderer_crash_marker(home, started)) << "an earlier run's report";
    auto report = temp.write("home/crash-reports/crash-2026-03-02_09.00.00-client.txt",
                             "---- Varneth Crash Report ----\nDescription: Starting the renderer\n\n"
                             "  Varneth renderer: AMD Radeon (TM) Graphics (Vulkan, IntegratedGpu)\n\tat render\n");
    auto marker = renderer_crash_marker(home, started);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->report, report);
    EXPECT_EQ(marker->renderer, "Vulkan");
    // The same path is overwritten without a renderer line. The report still marks a crash, only
    // the backend is missing, so callers must handle a marker with no renderer.
    temp.write("home/crash-reports/crash-2026-03-02_09.00.00-client.txt", "Description: Ticking entity\n");
    marker = renderer_crash_marker(home, started);
    ASSERT_TRUE(marker);
    EXPECT_FALSE(marker->renderer);
}

TEST(GameLogs, CrashReportSummary) {
    // The cause is 100 characters over the summary's limit of 300, so the "long" case must end in
    // the ellipsis.
    std::string const long_cause(400, 'x');
    struct Case {
        std::string name;
        std::string report;
        std::optional<std::string> summary;
    } const cases[] = {
        {"minecraft", "---- Minecraft Crash Report ----\n// Oops.\n\nTime: 2026-03-02\nDescription: Rendering overlay\n\n"
                      "java.lang.NullPointerException: no texture\n\tat a.b(c.java:1)\n",
         "Rendering overlay: java.lang.NullPointerException: no texture"},
        {"heading only", "Description: Watching Server\n\n", "Watching Server"},
        {"cause only", "Description:\n\npanicked at 'no adapter'\n", "panicked at 'no adapter'"},
        {"crlf", "Description: Ticking\r\n\r\n  boom \r\n", "Ticking: boom"},
        {"nothing", "thread main panicked\n", std::nullopt},
        {"long", "Description:\n" + long_cause + "\n", std::string(300, 'x') + "\u2026"},
    };
    // In the "crlf" case the line holding only a carriage return must count as blank, and the
    // spaces and carriage return around "boom" must go, or they would end up in the one-line
    // summary.
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(crash_report_summary(each.report), each.summary);
    }
    // A cut never splits a character.
    std::string accents;
    for (int i = 0; i < 400; ++i) accents += "\u00e9";
    // Each accented letter takes two bytes, so the 300 characters kept are 600 bytes of the 800. A
    // limit counted in bytes would keep only 150 letters.
    auto cut = crash_report_summary("Description: " + accents + "\n");
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, accents.substr(0, 600) + "\u2026");
}

TEST(GameEnvironment, CommandOfAVersion) {
    testing::TempRoot temp;
    testing::ScopedEnv env;
    // A value the user already set wins: the command then has no entry of its own for it. Once the
    // variable is unset further down, the command supplies its default.
    env.set("PIPEWIRE_PROPS", "mine");
    auto game = launch::game_child_environment("v1.0.0");
    EXPECT_EQ(game.program, versions::version_dir("v1.0.0") / "varneth-client");
    EXPECT_EQ(game.cwd, data_location::varneth_home());
    EXPECT_TRUE(fs::is_directory(data_location::varneth_home()));
    EXPECT_EQ(game.args, (std::vector<std::string>{"--resources", versions::version_client_dir("v1.0.0").string()}));
    EXPECT_EQ(game.own_value("VARNETH_RUNTIME_SOURCE"), versions::version_dir("v1.0.0").string());
    // The outer optional is filled and the inner one empty: the command names the variable but
    // gives it no value. That differs from a variable it doesn't name, where the outer one is
    // empty.
    EXPECT_EQ(game.own("LIBGL_ALWAYS_SOFTWARE"), std::optional<std::optional<std::string>>(std::optional<std::string>()));
    EXPECT_FALSE(game.own("PIPEWIRE_PROPS"));
    EXPECT_FALSE(game.own("VARNETH_TELEMETRY_URL"));
    env.unset("PIPEWIRE_PROPS");
    EXPECT_EQ(launch::game_child_environment("v1.0.0").own_value("PIPEWIRE_PROPS"),
              R"({ application.name = "Varneth" media.role = "Game" })");

    struct Eula {
        std::string text;
        bool accepted;
    };
    // Spaces around the line and a carriage return are ignored, but the text itself must be
    // exactly "eula=true": spaces around the equals sign or capitals are not an acceptance. Other
    // lines, such as a comment, may come before it.
    for (auto const& each : std::vector<Eula>{{"  eula=true  \n", true}, {"eula = true\n", false},
                                              {"eula=TRUE\n", false}, {"#x\r\neula=true\r\n", true}}) {
        SCOPED_TRACE(each.text);
        temp.write("eula/eula.txt", each.text);
        EXPECT_EQ(launch::eula_accepted(temp.path() / "eula"), each.accepted);
    }
    EXPECT_FALSE(launch::eula_accepted(temp.path() / "none"));
    // Neither "new" nor "srv" exists yet, so writing has to create both folders. Reading the file
    // back shows that writer and reader agree on its form.
    ASSERT_TRUE(launch::write_eula(temp.path() / "new/srv"));
    EXPECT_TRUE(launch::eula_accepted(temp.path() / "new/srv"));

    // The marker file alone isn't enough, the environment variable has to be set too. With it set,
    // "developer-b" still fails, as nothing was installed under that name.
    temp.write(versions::version_dir("developer-a").lexically_relative(temp.path()) / ".installed", "");
    EXPECT_FALSE(launch::developer_offline_game("developer-a"));
    env.set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    EXPECT_TRUE(launch::developer_offline_game("developer-a"));
    EXPECT_FALSE(launch::developer_offline_game("developer-b"));
    EXPECT_FALSE(launch::developer_offline_game("v1.0.0"));
    leases::GameCommand offline{.args = {"--developer-single-player", "--server", "x"}};
    EXPECT_EQ(launch::check_offline_session(offline).error(), launch::offline_session_text());
    // The two removals take "x" and then "--server", leaving only the single-player flag, which
    // passes. Naming a server is what made the session fail.
    offline.args.pop_back();
    offline.args.pop_back();
    EXPECT_TRUE(launch::check_offline_session(offline));

    auto server = launch::server_command("v1.0.0", temp.path() / "srv");
    EXPECT_EQ(server.args.back(), "--nogui");
    EXPECT_FALSE(server.own("VARNETH_HOME"));
}

}  // namespace
}  // namespace varneth::game_log
