// Launch options on a game command, the probes of the machine, the hook variables,
// the post-exit command, the word splitter and stopping a game's whole group.
#include "runs/launch/launch_options.hpp"

#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "runs/launch/game_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

namespace fs = std::filesystem;
using leases::GameCommand;
using Words = std::vector<std::string>;

// Each row pins one quoting rule. An empty pair of quotes still makes a word, while blanks alone
// make none. Inside double quotes a backslash escapes the quote; inside single quotes it stays, so
// 'x\"y' gives the four characters x, \, " and y. A quote left open takes the rest of the text.
TEST(LaunchOptions, SplitsWordsAndAssignments) {
    struct Case {
        std::string text;
        Words words;
    };
    for (auto const& each : std::vector<Case>{{"a \"b c\" 'd e'", {"a", "b c", "d e"}},
                                              {"\"\"", {""}},
                                              {"   ", {}},
                                              {R"("x\"y")", {"x\"y"}},
                                              {R"('x\"y')", {"x\\\"y"}},
                                              {"\"abc", {"abc"}},
                                              {"one\\ word", {"one word"}},
                                              {"run --dir '/a b/c' -v", {"run", "--dir", "/a b/c", "-v"}}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(launch::split_command_words(each.text), each.words);
    }
    // The later of two assignments to a name wins, and only the first = divides name from value,
    // so B==x gives B the value =x.
    auto pairs = launch::parse_env_assignments("A=1 A=2 B==x").value();
    EXPECT_EQ(pairs, (std::map<std::string, std::string>{{"A", "2"}, {"B", "=x"}}));
    EXPECT_EQ(launch::parse_env_assignments("1A=x").error(),
              "1A: a variable's name is letters, digits and _, not starting with a digit");
    // An error begins with the refused name, so an empty name leaves the sentence starting at its
    // colon.
    EXPECT_EQ(launch::parse_env_assignments("=x").error(),
              ": a variable's name is letters, digits and _, not starting with a digit");
    EXPECT_EQ(launch::parse_env_assignments("A").error(), "A: write it as NAME=value");
}

TEST(LaunchOptions, ProbesTheMachine) {
    testing::TempRoot temp;
    testing::ScopedEnv env;
    // Set but empty is an answer of its own: no tools, whatever the machine running the test has.
    env.set("VARNETH_LAUNCHER_LINUX_TOOLS", "");
    EXPECT_EQ(launch_linux_tools(), LinuxTools{});
    // Entries are trimmed and blank ones skipped. Case counts, so NVIDIA leaves the nvidia flag at
    // its default.
    env.set("VARNETH_LAUNCHER_LINUX_TOOLS", " mangohud , ,gpu,NVIDIA");
    EXPECT_EQ(launch_linux_tools(), (LinuxTools{.mangohud = true, .gpu = true}));
    // The override has to go before the calls below, which are to read the temporary root and PATH
    // instead.
    env.unset("VARNETH_LAUNCHER_LINUX_TOOLS");

    MachineRoot machine{temp.path()};
    // Two cards, card0 and card1, stand among connector, render node and bare card entries. The
    // gpu flag is expected from this folder alone, which is why it survives the removal of PATH
    // further down.
    for (auto const* name : {"card0", "card0-eDP-1", "card1", "card1-HDMI-A-1", "renderD128", "card"}) {
        fs::create_directories(temp.path() / "sys/class/drm" / name);
    }
    testing::StandInPath path(temp.path() / "bin");
    path.add("gamemoderun", "exit 0");
    // A file of the right name that can't be executed must not count, so mangohud stays false
    // while gamemoderun is found.
    temp.write("bin/mangohud", "not executable");
    path.put_first_on_path(env);
    EXPECT_EQ(launch_linux_tools(machine), (LinuxTools{.gamemode = true, .gpu = true}));
    // Without a PATH there is nowhere a tool could be found.
    env.unset("PATH");
    EXPECT_EQ(launch_linux_tools(machine), (LinuxTools{.gpu = true}));

    // No proc/meminfo has been written yet, so this is the fallback of 65536 MiB, which the
    // unreadable values below must give as well.
    EXPECT_EQ(total_memory_mb(machine), 65536u);
    struct Memory {
        char const* meminfo;
        std::uint32_t mib;
    };
    // Kilobytes become MiB by dividing by 1024 and rounding down: 16385023 / 1024 is 16000.99, so
    // 16000. The largest 64-bit value gives 2^54 - 1, whose low 32 bits are 4294967295; one more
    // no longer fits and falls back.
    for (auto const& c : {
             Memory{"MemFree: 1 kB\nMemTotal:       16385023 kB\n", 16000},
             Memory{"MemTotal: +4096 kB\n", 4},
             // Twenty digits that still fit in 64 bits; only the low 32 bits of the MiB stay.
             Memory{"MemTotal: 18446744073709551615 kB\n", 4294967295u},
             Memory{"MemTotal: 18446744073709551616 kB\n", 65536},
             Memory{"MemTotal: 4398046511104 kB\n", 65536},  // 2^32 MiB: low bits 0
             Memory{"MemTotal: + kB\n", 65536},
             Memory{"MemTotal: -1 kB\n", 65536},
             Memory{"MemTotal: 12a kB\n", 65536},
         }) {
        SCOPED_TRACE(c.meminfo);
        temp.write("proc/meminfo", c.meminfo);
        EXPECT_EQ(total_memory_mb(machine), c.mib);
    }

    instances::Launch gpu{.dedicated_gpu = true};
    // The launch asks for the dedicated GPU each time, yet the machine's tools decide: no
    // variables without gpu, DRI_PRIME alone with it, three pairs with nvidia too.
    EXPECT_TRUE(dedicated_gpu_env(gpu, {.gpu = false}).empty());
    EXPECT_EQ(dedicated_gpu_env(gpu, {.gpu = true}), (EnvPairs{{"DRI_PRIME", "1"}}));
    EXPECT_EQ(dedicated_gpu_env(gpu, {.gpu = true, .nvidia = true}).size(), 3u);
}

TEST(LaunchOptions, AppliesToTheCommand) {
    testing::TempRoot temp;
    testing::ScopedEnv env;
    // Naming the tools here keeps the expected command the same on every machine that runs the
    // test.
    env.set("VARNETH_LAUNCHER_LINUX_TOOLS", "gamemode,mangohud,gpu");
    GameCommand game{.program = "/v/varneth-client", .args = {"--resources", "/v/r"}, .cwd = "/w"};
    game.set_env(leases::k_runtime_source_variable, "/v");
    game.remove_env("GONE");

    // Without options the program and arguments stay as they were, but the command still gains the
    // record of the game, which the test never set itself.
    auto same = apply_launch_options(game, {});
    EXPECT_EQ(same.program, game.program);
    EXPECT_EQ(same.args, game.args);
    EXPECT_TRUE(same.own_value(leases::k_game_command_variable));

    instances::Launch launch{.wrapper = "run --dir '/a b/c' -v", .env = {{"DRI_PRIME", "0"}, {"GONE", "back"}},
                           .gamemode = true, .mangohud = true, .dedicated_gpu = true};
    // From the outside in the order is gamemoderun, mangohud, the wrapper's words, then the client
    // with its own arguments.
    auto wrapped = apply_launch_options(game, launch);
    EXPECT_EQ(wrapped.program, "gamemoderun");
    EXPECT_EQ(wrapped.args, (Words{"mangohud", "run", "--dir", "/a b/c", "-v", "/v/varneth-client", "--resources",
                                   "/v/r"}));
    EXPECT_EQ(wrapped.cwd, fs::path("/w"));
    // The player's variables come last: 0 beats the 1 that dedicated_gpu would give DRI_PRIME, and
    // GONE returns although the command had removed it.
    EXPECT_EQ(wrapped.own_value("DRI_PRIME"), "0");
    EXPECT_EQ(wrapped.own_value("GONE"), "back");
    // The recorded game is the client itself, not the wrapper.
    auto direct = leases::direct_game_command(wrapped).value();
    EXPECT_EQ(direct->program, "/v/varneth-client");

    // A pre-launch text of blanks counts as none, so no shell is put in front of the game.
    auto blank = apply_launch_options(game, {.pre_launch = "  "});
    EXPECT_EQ(blank.program, game.program);
    EXPECT_EQ(blank.args, game.args);
}

TEST(LaunchOptions, PreLaunchFailureStopsTheGame) {
    testing::TempRoot temp;
    // The game is a touch of this file, so the file's existence tells whether the game ran.
    auto marker = temp.path() / "game-ran";
    GameCommand game{.program = "/bin/touch", .args = {marker.string()}};
    auto command = apply_launch_options(game, {.pre_launch = "exit 3"});
    auto run = base::run_capture(leases::child_spec(command, leases::Captured::No)).value();
    // The pre-launch command's own status becomes that of the whole run.
    EXPECT_EQ(run.status.code, 3);
    EXPECT_EQ(run.stderr_text, "The pre-launch command failed (exit 3), so the game did not start.\n");
    EXPECT_FALSE(fs::exists(marker));

    command = apply_launch_options(game, {.pre_launch = "true"});
    EXPECT_TRUE(base::run_capture(leases::child_spec(command, leases::Captured::No)).value().status.succeeded());
    EXPECT_TRUE(fs::exists(marker));
}

TEST(LaunchOptions, HooksAndPostExit) {
    testing::TempRoot temp;
    instances::Instance instance{.id = "a", .name = "A", .folder = temp.path()};
    auto pairs = instance_hook_env(instance, "/usr/bin/java");
    EXPECT_EQ(pairs, (EnvPairs{{"INST_NAME", "A"}, {"INST_ID", "a"}, {"INST_DIR", temp.path().string()},
                               {"INST_MC_DIR", temp.path().string()}}));
    instance.java = instances::JavaGame{.minecraft = "1.21"};
    // The Java path was passed in the first call too, but INST_JAVA appears only once the instance
    // has its java part, and then as the last pair.
    EXPECT_EQ(instance_hook_env(instance, "/usr/bin/java").back(), (std::pair<std::string, std::string>{"INST_JAVA", "/usr/bin/java"}));

    EXPECT_FALSE(post_exit_command({.post_exit = "  "}, temp.path(), pairs));
    // The options' own variables beat the hook pairs, so INST_NAME is mine and not A. The relative
    // name out also shows that the hook runs in the folder it was given.
    auto hook = post_exit_command({.post_exit = "printf %s \"$INST_NAME\" > out", .env = {{"INST_NAME", "mine"}}},
                                  temp.path(), pairs);
    ASSERT_TRUE(hook);
    EXPECT_TRUE(base::spawn(*hook).value().wait().value().succeeded());
    EXPECT_EQ(base::read_whole_file(temp.path() / "out").value(), "mine");

    // The window's hook runs in the background: the call is back while the hook still
    // waits for the test, and the hook's output goes nowhere.
    start_post_exit_command({.post_exit = "echo said; echo also >&2; while [ ! -e go ]; do sleep 0.01; done; touch done"},
                            temp.path(), pairs);
    // This can't race: the hook touches done only after it has seen go, which is written on the
    // next line.
    EXPECT_FALSE(fs::exists(temp.path() / "done"));
    temp.write("go", "");
    // Waits up to about ten seconds, 1000 turns of 10 ms, and leaves as soon as the file appears.
    for (int waits = 0; waits < 1000 && !fs::exists(temp.path() / "done"); ++waits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(temp.path() / "done"));

    // A hook that can't start (its instance folder is gone) says so on standard error.
    ::testing::internal::CaptureStderr();
    start_post_exit_command({.post_exit = "true"}, temp.path() / "gone", pairs);
    auto said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.starts_with("The post-exit command didn't run: ")) << said;
}

}  // namespace
}  // namespace varneth::launch
