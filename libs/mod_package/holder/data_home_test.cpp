// Reading a prepared command as the game will: its data home, game folder, extra mod
// folders and options; and the holder marker found across read pieces.
#include "mod_package/holder/data_home.hpp"

#include <gtest/gtest.h>

#include "mod_package/holder/holder_marker.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::holder {
namespace {

namespace fs = std::filesystem;
using OptionKind = GameOption::Kind;

// One row of the table test below. The launcher's environment and the command's own changes are
// kept apart because a command can override or remove what it would inherit. An empty `game_dir`
// marks a row that must fail, and `home` then holds the expected error text.
struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<EnvChange> env;
    std::optional<fs::path> cwd;
    std::vector<std::pair<std::string, std::optional<std::string>>> launcher_env;
    std::string home;  // or the failure text
    std::string game_dir{};
    std::vector<fs::path> dev_mods{};
    std::vector<GameOption> options{};
    bool help = false;
};

TEST(DataHome, ReadsTheCommandAsTheGameWill) {
    testing::TempRoot temp;
    auto here = fs::current_path().string();
    // Unsets the variables these rows depend on, so a value on the machine running the test can't
    // change the expected folders. With all of them gone and no `--home`, the expected data home
    // is "/tmp/varneth".
    std::vector<std::pair<std::string, std::optional<std::string>>> bare{
        {"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}, {"XDG_DATA_HOME", std::nullopt},
        {"VARNETH_HOME", std::nullopt}, {"TMPDIR", std::nullopt}};
    // The extra settings go after the unsets and the loop applies them in order, so `{"HOME",
    // "/h"}` wins over the earlier `{"HOME", nullopt}`.
    auto with = [&](std::vector<std::pair<std::string, std::optional<std::string>>> more) {
        auto all = bare;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Several rows set sources against each other. In "userprofile" the command's empty HOME
    // counts as absent, so "/u" is used. In "removed" the command drops VARNETH_HOME, so the
    // launcher's "/v" must not show through and HOME decides. In "home arg" `--home` beats the
    // variable, and the relative "g" becomes "/w/g". In "help" the `--home /x` after `--help` has
    // no effect on the expected home.
    for (auto const& each : std::vector<Case>{
             {"xdg", {}, {}, {}, with({{"XDG_DATA_HOME", "/data"}}), "/data/varneth", here},
             {"userprofile", {}, {{"HOME", ""}, {"USERPROFILE", "/u"}}, "/w", bare, "/u/.local/share/varneth", "/w"},
             {"nothing", {}, {}, "/w", bare, "/tmp/varneth", "/w"},
             {"removed", {}, {{"VARNETH_HOME", std::nullopt}}, "/w", with({{"VARNETH_HOME", "/v"}, {"HOME", "/h"}}),
              "/h/.local/share/varneth", "/w"},
             {"relative", {}, {{"VARNETH_HOME", "rel"}}, "/w", bare, "/w/rel", "/w"},
             {"home arg", {"--home", "/abs", "--game-dir", "g"}, {{"VARNETH_HOME", "rel"}}, "/w", bare, "/abs", "/w/g"},
             {"options", {"--width", "800", "--fullscreen"}, {}, "/w", bare, "/tmp/varneth", "/w", {},
              {{.kind = OptionKind::Valued, .text = "--width", .value = "800"}, {.kind = OptionKind::Flag, .text = "--fullscreen"}}},
             {"dedicated", {"--dedicated", "--port", "25565"}, {}, "/w", bare, "/tmp/varneth", "/w", {},
              {{.kind = OptionKind::Dedicated, .dedicated = {"--port", "25565"}}}},
             {"help", {"--help", "--home", "/x"}, {}, "/w", bare, "/tmp/varneth", "/w", {},
              {{.kind = OptionKind::Flag, .text = "--help"}}, true},
             {"dev mods", {"--dev-mod", "a", "--dev-mod", "/b"}, {}, "/w", bare, "/tmp/varneth", "/w", {"/w/a", "/b"}},
             {"lone dev-mod", {"--dev-mod"}, {}, "/w", bare, "missing value after --dev-mod"},
             {"lone unknown", {"--x"}, {}, "/w", bare, "missing value after --x"},
             {"empty cwd", {}, {}, fs::path(), bare, "cannot make an empty path absolute"},
             {"not utf-8", {"\xff"}, {}, "/w", bare, "game arguments must be valid UTF-8"},
         }) {
        SCOPED_TRACE(each.name);
        testing::ScopedEnv env;
        for (auto const& [name, value] : each.launcher_env) {
            value ? env.set(name, *value) : env.unset(name);
        }
        auto args = data_home({.args = each.args, .env = each.env, .cwd = each.cwd});
        // Failure rows stop here, since there is no value to compare; the checks below dereference
        // the result.
        if (each.game_dir.empty()) {
            EXPECT_EQ(args.error(), each.home);
            continue;
        }
        ASSERT_TRUE(args) << args.error();
        EXPECT_EQ(args->home, each.home);
        EXPECT_EQ(args->game_dir, each.game_dir);
        EXPECT_EQ(args->dev_mods, each.dev_mods);
        EXPECT_EQ(args->options, each.options);
        EXPECT_EQ(asks_for_help(*args), each.help);
    }
}

TEST(DataHome, HolderMarkerAcrossPieces) {
    testing::TempRoot temp;
    std::string marker(k_holder_marker);
    // The probe reads a mebibyte at a time: the marker split across the first and the
    // second boundary.
    constexpr std::size_t piece = std::size_t{1} << 20;
    // Offset 0 puts the marker at the very start and 20000 well inside the first piece. The last
    // two leave ten bytes of it before a boundary, at 1048566 and 2097142. The "tail" shows that
    // the marker need not end the file.
    for (std::size_t at : {std::size_t{0}, std::size_t{20000}, piece - 10, 2 * piece - 10}) {
        SCOPED_TRACE(at);
        auto file = temp.write("program", std::string(at, 'x') + marker + "tail");
        EXPECT_TRUE(program_has_holder_mark(file).value());
    }
    // Only the marker's first 25 bytes end this file, past the first boundary, so a partial match
    // running into the end of the file must not count.
    auto without = temp.write("plain", std::string(piece + 9000, 'x') + marker.substr(0, 25));
    EXPECT_FALSE(program_has_holder_mark(without).value());
    // A program that can't be read is a failed result, not a "no", so this tests the result itself
    // and doesn't call `value()`.
    EXPECT_FALSE(program_has_holder_mark(temp.path() / "gone"));
    EXPECT_EQ(data_home_entry("lib-1", "/h/jars"), fs::path("/h/jars/lib-1.jar"));
}

}  // namespace
}  // namespace varneth::mod_package::holder
