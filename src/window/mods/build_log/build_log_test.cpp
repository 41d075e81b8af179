/*
 * Pins down two parts of the build log: reading the end of a log file from disk, and the state
 * that decides when a viewer may load it. The reading tests write real files into a temporary
 * folder and compare the kept lines and the cut flag. The viewer test touches no file: it drives
 * one state through opening, loading, refreshing and closing by hand, so each step depends on what
 * the steps before it left behind.
 */
#include "window/mods/build_log/build_log.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::build_log {
namespace {

std::string numbered(std::size_t count, std::string_view end = "\n") {
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) text += "line " + std::to_string(i) + std::string(end);
    return text;
}

TEST(BuildLogTail, KeepsTheLastLinesReadFromTheEnd) {
    testing::TempRoot root;
    // Long lines put the cut across the reader's 64 KiB chunks.
    auto wide_lines = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 1; i <= count; ++i) text += std::string(100, 'x') + std::to_string(i) + "\n";
        return text;
    };
    struct Case {
        char const* name;
        std::string text;
        std::size_t lines;
        bool cut;
        std::string first;
        std::string last;
    };
    Case const cases[] = {
        {"exactly 2000", numbered(2000), 2000, false, "line 1", "line 2000"},
        {"2001", numbered(2001), 2000, true, "line 2", "line 2001"},
        {"no final line feed", numbered(2001).substr(0, numbered(2001).size() - 1), 2000, true, "line 2", "line 2001"},
        {"carriage returns", numbered(3, "\r\n"), 3, false, "line 1", "line 3"},
        {"an empty first line", "\n" + numbered(2000), 2000, true, "line 1", "line 2000"},
        {"wide lines", wide_lines(2500), 2000, true, std::string(100, 'x') + "501", std::string(100, 'x') + "2500"},
        {"empty", "", 0, false, "", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = root.path() / "build.log";
        ASSERT_TRUE(base::write_file_atomic(path, c.text).has_value());
        auto log = read_build_log_tail(path);
        auto const* loaded = std::get_if<log_state::Loaded>(&log);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->lines.size(), c.lines);
        EXPECT_EQ(loaded->cut, c.cut);
        // An empty file loads as zero lines, and front() or back() on an empty vector is
        // undefined.
        if (c.lines == 0) continue;
        EXPECT_EQ(loaded->lines.front(), c.first);
        EXPECT_EQ(loaded->lines.back(), c.last);
    }
}

TEST(BuildLogTail, MissingFilePresetAndUnreadableFile) {
    testing::TempRoot root;
    EXPECT_TRUE(std::holds_alternative<log_state::Missing>(read_build_log(std::nullopt, root.path() / "none.log")));
    // With a preset the file is never looked at: a missing one shows the preset too.
    auto preset = read_build_log(std::string("A build is running."), root.path() / "none.log");
    ASSERT_TRUE(std::holds_alternative<log_state::Failed>(preset));
    EXPECT_EQ(std::get<log_state::Failed>(preset).error, "A build is running.");
    // A folder exists but can't be read as a file, so it has to come back as Failed with the
    // system's words, not as Missing.
    auto folder = read_build_log(std::nullopt, root.path());
    ASSERT_TRUE(std::holds_alternative<log_state::Failed>(folder));
    EXPECT_EQ(std::get<log_state::Failed>(folder).error, "Is a directory");
}

TEST(BuildLogViewer, OneLoadAtATimeAndALateResultMakesWayForTheNext) {
    BuildLogState state;
    EXPECT_FALSE(begin_load(state));  // closed: nothing loads
    open_viewer(state);
    ASSERT_TRUE(begin_load(state));
    EXPECT_FALSE(begin_load(state));
    state.reload = true;  // Refresh, twice, while the first read runs
    state.reload = true;
    // The pending reload makes finish_load discard "old" and go back to Loading. Both refreshes
    // are answered by the single load that follows.
    finish_load(state, log_state::Loaded{{"old"}, false});
    EXPECT_TRUE(std::holds_alternative<log_state::Loading>(state.log));
    ASSERT_TRUE(begin_load(state));
    finish_load(state, log_state::Loaded{{"new"}, false});
    EXPECT_FALSE(begin_load(state));
    EXPECT_EQ(std::get<log_state::Loaded>(state.log).lines, std::vector<std::string>{"new"});
    state.notice = "Copied build log.";
    close_viewer(state);
    EXPECT_FALSE(state.notice);
    EXPECT_TRUE(std::holds_alternative<log_state::Loaded>(state.log));  // kept for reopening
    // Opening again while open drops the notice and reads the log afresh.
    open_viewer(state);
    state.notice = "Copied build log.";
    open_viewer(state);
    EXPECT_FALSE(state.notice);
    EXPECT_TRUE(begin_load(state));
}

}  // namespace
}  // namespace varneth::build_log
