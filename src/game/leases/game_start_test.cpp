// The recorded game command, the one starter and its launch-failure log.
#include "game/leases/game_start.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "services/data_location/paths.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::leases {
namespace {

namespace fs = std::filesystem;

TEST(GameCommand, RecordsTheGameBeforeWrapping) {
    // The expected numbers are the plain character codes: `/` is 47, `b` is 98 and `-` is 45.
    EXPECT_EQ(argv_json({"/bin/ls", "-l"}),
              R"([{"Unix":[47,98,105,110,47,108,115]},{"Unix":[45,108]}])");
    // A newline inside an argument and an empty argument both survive the round trip, which a
    // format split on lines or spaces could not promise.
    EXPECT_EQ(parse_argv_json(argv_json({"a\nb", ""})).value(), (std::vector<std::string>{"a\nb", ""}));
    EXPECT_EQ(parse_argv_json("[]").error(), "invalid data");
    // 300 does not fit a byte. It must be refused, not cut down to another character.
    EXPECT_FALSE(parse_argv_json("[{\"Unix\":[300]}]"));
    EXPECT_EQ(parse_argv_json("[{\"Unix\":[1,2").error(), "unexpected end of file in the recorded game command");
    // The bad word sits where a real argument would, so the test fails if the parser's own
    // message, which quotes its input, ever reaches the error.
    auto garbled = parse_argv_json("[{\"Unix\":[47]}, secret-token]");
    ASSERT_FALSE(garbled);
    EXPECT_EQ(garbled.error().find("secret"), std::string::npos) << garbled.error();

    GameCommand plain{.program = "/bin/game", .args = {"--x"}};
    // Without a runtime source variable the recording does nothing, so there is no direct command
    // to find either.
    record_game_argv(plain);
    EXPECT_FALSE(plain.own(k_game_command_variable));
    EXPECT_FALSE(direct_game_command(plain).value());

    GameCommand game{.program = "/v/varneth-client", .args = {"--resources", "/v/res"}, .cwd = "/w"};
    game.set_env(k_runtime_source_variable, "/v");
    record_game_argv(game);
    // Stands for a wrapper put in front after recording. The direct command must still give the
    // earlier program and arguments.
    game.program = "wrapper";
    game.args = {"--wrapped"};
    auto direct = direct_game_command(game).value();
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->program, "/v/varneth-client");
    EXPECT_EQ(direct->args, (std::vector<std::string>{"--resources", "/v/res"}));
    EXPECT_EQ(direct->cwd, fs::path("/w"));
    // The direct command carries over the whole list of changes, the record included.
    EXPECT_EQ(direct->env, game.env);
}

TEST(GameStart, StartsDirectlyWithoutTheRecord) {
    // As the launcher's start-up names its secret.
    base::withhold_from_children({"VARNETH_GITHUB_TOKEN"});
    testing::TempRoot temp;
    testing::StandInPath path(temp.path() / "bin");
    // The script writes five fields into its working folder. The form with a dash prints the
    // fallback word only for an unset variable, so one left set but empty would show as an empty
    // field and fail the comparison.
    auto program = path.add("client", "printf '%s|%s|%s|%s|%s' \"$PWD\" \"${VARNETH_LAUNCHER_GAME_COMMAND-unset}\" "
                                      "\"${VARNETH_GITHUB_TOKEN-none}\" \"${VARNETH_RUNTIME_HOLDER-none}\" "
                                      "\"${VARNETH_RUNTIME_ENTRY-none}\" "
                                      "> \"$PWD/seen\"");
    fs::create_directories(temp.path() / "work/bin");
    fs::copy_file(program, temp.path() / "work/bin/game");
    testing::ScopedEnv env;
    env.set("VARNETH_GITHUB_TOKEN", "secret");
    // One holder variable is inherited and the other is set by the command below; both have to be
    // gone in the child.
    env.set("VARNETH_RUNTIME_HOLDER", "{}");
    // A relative recorded program is found in the working folder, not the launcher's.
    GameCommand command{.program = "bin/game", .cwd = temp.path() / "work"};
    command.set_env(k_runtime_source_variable, "x");
    record_game_argv(command);
    // The program to start is now absolute while the record still says `bin/game`. The start
    // resolves the record to look for the mark, finds none, and runs this program.
    command.program = temp.path() / "work/bin/game";
    command.set_env("VARNETH_RUNTIME_ENTRY", "set by the command");
    auto child = start_game_process(command, Captured::Yes);
    ASSERT_TRUE(child) << child.error();
    EXPECT_TRUE(child->wait().value().succeeded());
    // The first field proves the working folder, and the other four are the fallbacks for
    // variables the child must not have.
    EXPECT_EQ(base::read_whole_file(temp.path() / "work/seen").value(), (temp.path() / "work").string() + "|unset|none|none|none");
}

// Checks that exactly one log was written, private to its owner and named as expected, and returns
// its text. With no log at all, `at(0)` throws and ends the test. Callers must clear the folder
// between two failures.
std::string only_log(fs::path const& logs) {
    std::vector<fs::path> found;
    for (auto const& entry : fs::directory_iterator(logs)) {
        found.push_back(entry.path());
    }
    EXPECT_EQ(found.size(), 1u);
    struct stat info {};
    ::stat(found.at(0).c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(found.at(0).filename().string().starts_with("launch-failure-"));
    return base::read_whole_file(found.at(0)).value();
}

TEST(GameStart, FailuresAreLoggedWithValuesRedacted) {
    testing::TempRoot temp;
    auto home = data_location::launcher_home();
    fs::create_directories(home);
    // Both the program and the working folder are missing, so this also settles which one the
    // error names: the folder.
    GameCommand missing{.program = home / "versions/v1/bin/varneth-client",
                        .args = {"--width", "800", "--size=4", "-v"},
                        .cwd = temp.path() / "nowhere"};
    auto started = start_game_process(missing, Captured::No);
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with("open working directory " + (temp.path() / "nowhere").string() + ": "))
        << started.error();
    EXPECT_NE(started.error().find("; diagnostic log: " + (home / "logs").string()), std::string::npos);
    auto log = only_log(home / "logs");
    // Of the four words one survives: `800` is a bare value, `--size=4` carries its value, and
    // `-v` has a single dash.
    EXPECT_NE(log.find("arguments (values redacted): [\"--width\", \"<redacted>\", \"<redacted>\", \"<redacted>\"]\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("800"), std::string::npos);
    EXPECT_NE(log.find("working directory: " + (temp.path() / "nowhere").string() + ": stat failed: "),
              std::string::npos);
    // The program lies inside the launcher's home, so the walk up from its folder starts with
    // `bin`.
    EXPECT_NE(log.find("completion marker candidate: " + (home / "versions/v1/bin/.installed").string()),
              std::string::npos);
    EXPECT_NE(log.find("control socket fallback parent: /tmp: exists=true is-dir=true"), std::string::npos);
    // Cleared so that `only_log` finds a single file again after the second failure.
    fs::remove_all(home / "logs");

    // The program itself would run without trouble. The start is refused because of the record,
    // which parses as JSON but holds no program.
    GameCommand empty{.program = "/bin/true"};
    empty.set_env(k_game_command_variable, "[]");
    auto refused = start_game_process(empty, Captured::No);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("invalid data; diagnostic log: ")) << refused.error();
    EXPECT_NE(only_log(home / "logs").find("error: invalid data\n"), std::string::npos);
}

// An installed game build that runs as the runtime holder, started as the window
// starts a game.
struct HolderGame {
    // Members are initialised in the order they are declared, and the later paths are built from
    // `home` and `temp`, so this order must stay.
    testing::TempRoot temp;
    fs::path home = data_location::launcher_home();
    fs::path program = home / "versions/v1/varneth-client";
    fs::path game = temp.path() / "instance";
    fs::path report = temp.path() / "report";

    HolderGame() {
        fs::create_directories(program.parent_path());
        fs::create_directories(game);
        fs::create_directories(temp.varneth_home());
        fs::copy_file(testing::built_program("stand_in_holder"), program);
        // The empty completion marker goes beside the copied program; a holder build without one
        // is refused, as the last test shows.
        temp.write(home.lexically_relative(temp.path()) / "versions/v1/.installed", "");
        // Put into the launcher's own environment and then named as withheld, so the tests can
        // check that it does not travel to the holder.
        temp.env().set("VARNETH_GITHUB_TOKEN", "secret-token");
        base::withhold_from_children({"VARNETH_GITHUB_TOKEN"});
    }
    GameCommand command(std::string const& mode) const {
        GameCommand command{.program = program, .args = {"--width", "800"}, .cwd = game};
        command.set_env("VARNETH_HOME", temp.varneth_home().string());
        command.set_env(k_runtime_source_variable, program.parent_path().string());
        command.set_env("STAND_IN_HOLDER_MODE", mode);
        command.set_env("STAND_IN_HOLDER_REPORT", report.string());
        // Comes after the runtime source variable is set, since recording does nothing without it.
        record_game_argv(command);
        return command;
    }
};

TEST(GameStart, HandsAMarkedGameToItsHolder) {
    HolderGame holder;
    auto child = start_game_process(holder.command("hand-off"), Captured::Yes);
    ASSERT_TRUE(child) << child.error();
    EXPECT_TRUE(child->wait().value().succeeded());
    auto report = base::read_whole_file(holder.report).value();
    EXPECT_TRUE(report.ends_with("\ncommitted\n")) << report;
    // The hello names the game's folders and environment, never the launcher's secrets
    // or the recorded command.
    EXPECT_EQ(report.find("VARNETH_LAUNCHER_GAME_COMMAND"), std::string::npos);
    // The token is searched for as a list of byte numbers, beginning 115,101,99 for `sec`, because
    // a search for the plain word would miss text passed on in that form.
    std::string token = "secret-token";
    std::string as_bytes;
    for (char c : token) {
        as_bytes += (as_bytes.empty() ? "" : ",") + std::to_string(static_cast<unsigned char>(c));
    }
    EXPECT_EQ(report.find(as_bytes), std::string::npos);
    // The record itself is private.
    std::size_t records = 0;
    // One start must leave one run record, and its file may be read by the owner alone.
    for (auto const& entry : fs::directory_iterator(holder.home / "run-records")) {
        struct stat info {};
        ::stat((entry.path() / "launch.json").c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ++records;
    }
    EXPECT_EQ(records, 1u);
}

TEST(GameStart, ASilentHolderTimesOut) {
    HolderGame holder;
    // Passes a short wait in place of the default ten seconds, so the test reaches the deadline
    // quickly.
    auto refused = start_game_process(holder.command("silent"), Captured::Yes, std::chrono::milliseconds(300));
    ASSERT_FALSE(refused);
    // The holder's own words come first in the error, and the log's path follows.
    EXPECT_TRUE(refused.error().starts_with("timed out; diagnostic log: " + (holder.home / "logs").string()))
        << refused.error();
}

TEST(GameStart, HolderBuildsAndUnwritableLogs) {
    testing::TempRoot temp;
    auto home = data_location::launcher_home();
    fs::create_directories(home);
    fs::create_directories(temp.varneth_home());
    // The marker in a shell comment is enough to send this script down the holder route, so no
    // built program is needed here.
    auto holder = temp.write("holder", "#!/bin/sh\n# " + std::string(mod_package::holder::k_holder_marker) + "\n");
    fs::permissions(holder, fs::perms::owner_all);
    GameCommand command{.program = holder};
    command.set_env(k_runtime_source_variable, "x");
    record_game_argv(command);
    // A file where the logs folder belongs: the log can't be written (tests run as any
    // user, so a read-only folder would not do).
    temp.write(home.lexically_relative(temp.path()) / "logs", "");
    // Two failures meet in one error: the refused start has to stay in front, and the reason the
    // log could not be written follows it.
    auto refused = start_game_process(command, Captured::No);
    ASSERT_FALSE(refused);
    // A holder build outside the launcher's versions needs its completion marker.
    EXPECT_TRUE(refused.error().starts_with("open installation completion marker " +
                                            (fs::canonical(temp.path()) / ".installed").string() + ": "))
        << refused.error();
    EXPECT_NE(refused.error().find("; could not write launcher diagnostic log: "), std::string::npos);
}

}  // namespace
}  // namespace varneth::leases
