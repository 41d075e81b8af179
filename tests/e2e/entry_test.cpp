// The executable as a user starts it: which role each argument list selects, and what
// the data location does at start-up.
#include <gtest/gtest.h>

#include "base/process.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

using testing::TempRoot;

TEST(Entry, GameArgsShowsHowTheTextSplits) {
    TempRoot root;
    auto set = launcher({"--json", "game-args", "--a 'b c'"});
    EXPECT_EQ(set.status.code, 0) << set.stderr_text;
    EXPECT_EQ(set.stdout_text.find("\"parsed\""), set.stdout_text.find("\"parsed\": [") ) << set.stdout_text;
    EXPECT_NE(set.stdout_text.find("\"--a\""), std::string::npos) << set.stdout_text;
    EXPECT_NE(set.stdout_text.find("\"b c\""), std::string::npos) << set.stdout_text;
    EXPECT_EQ(launcher({"game-args"}).stdout_text, "Game arguments: --a 'b c'\n");
    EXPECT_EQ(launcher({"game-args", ""}).stdout_text, "No extra game arguments.\n");
}

TEST(Entry, ArgumentsChooseTheRole) {
    TempRoot root;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    } cases[] = {
        {{"-V"}, 0, "varneth-launcher 0.2.108\n", ""},
        {{"--version"}, 0, "varneth-launcher 0.2.108\n", ""},
        // The data-move child: without a target it touches nothing; with both data roots
        // set by the environment the move refuses before it takes any lock. A third
        // argument other than "--restart", and "--restart" as the target, move headless.
        {{"--relocate-data"}, 1, "", "Data was not relocated: --relocate-data needs an empty destination folder\n"},
        {{"--relocate-data", "/t", "--restartx"}, 1, "",
         "Data was not relocated: Unset VARNETH_LAUNCHER_HOME and VARNETH_HOME before moving data\n"},
        {{"--relocate-data", "--restart"}, 1, "",
         "Data was not relocated: Unset VARNETH_LAUNCHER_HOME and VARNETH_HOME before moving data\n"},
        // Not the first argument, or joined to its value: the command line's, which refuses them.
        {{"x", "--relocate-data", "/t"}, 2, "", "error: unrecognized subcommand 'x'; see 'varneth-launcher --help'\n"},
        {{"--relocate-data=/t"}, 2, "",
         "error: unexpected argument '--relocate-data' found; see 'varneth-launcher --help'\n"},
        {{"apply-update"}, 2, "", "usage: varneth-launcher apply-update <tag> <staged file> [--restart [-- <arguments>]]\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto run = launcher(c.args);
        EXPECT_EQ(run.status.code, c.code);
        EXPECT_EQ(run.stdout_text, c.out);
        EXPECT_EQ(run.stderr_text, c.err);
    }
}

TEST(Entry, WithoutACommandTheWindowOpensOrSaysWhyNot) {
    TempRoot root;
    root.env().unset("DISPLAY");
    root.env().unset("WAYLAND_DISPLAY");
    root.env().set("SDL_VIDEODRIVER", "x11");
    for (auto const& args : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text.rfind("window: The window could not open: ", 0), 0u) << run.stderr_text;
    }
}

TEST(Entry, CommandLine) {
    TempRoot root;
    // A code host without the links file: `links` shows the built-in ones at once.
    testing::CannedServer code_host;
    root.env().set("VARNETH_ENDPOINT_GITHUB_RAW", code_host.base_url());
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out_start, err;
    } cases[] = {
        {{"--help"}, 0, "Installs, prepares and starts Varneth. Without a subcommand, opens the window.\n\n", ""},
        {{"instance", "--help"}, 0,
         "Instances: separate game folders, each with its own worlds, options and packs\n\n"
         "Usage: varneth-launcher instance [OPTIONS] [COMMAND]\n",
         ""},
        {{"completions", "bash"}, 0, "_varneth_launcher() {\n", ""},
        // A command that parses and fails in its runner.
        {{"instance", "java", "Main", "--memory", "4096"}, 1, "",
         "error: No instance Main: varneth-launcher instance list shows them\n"},
        // The global --json before or after the command; the links file is not there.
        {{"--json", "links"}, 0, "{\n  \"discord\": ", ""},
        {{"links", "--json"}, 0, "{\n  \"discord\": ", ""},
        // A family alone runs its default subcommand.
        {{"instance"}, 0, "* Varneth (varneth)\n", ""},
        // Refusals of the grammar: one line, status 2.
        {{"instance", "java", "Main", "--memory", "4096M"}, 2, "",
         "error: invalid value '4096M' for '--memory <MEMORY>': not a whole number; see 'varneth-launcher instance "
         "java --help'\n"},
        {{"instance", "--list", "loader", "Main", "fabric"}, 2, "",
         "error: unexpected argument '--list' found; see 'varneth-launcher instance --help'\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto run = launcher(c.args);
        EXPECT_EQ(run.status.code, c.code);
        EXPECT_TRUE(run.stdout_text.starts_with(c.out_start)) << run.stdout_text;
        EXPECT_EQ(run.stderr_text, c.err);
    }

    auto script = root.write("varneth-launcher.bash", launcher({"completions", "bash"}).stdout_text);
    auto syntax = base::run_capture({.program = "bash", .args = {"-n", script.string()}}).value();
    EXPECT_TRUE(syntax.status.succeeded()) << syntax.stderr_text;
}

// A 100 kB argument that an error quotes shows as its first 200 characters and "…",
// whichever runner words the error (and the grammar's refusals alike).
TEST(Entry, ErrorsQuoteALongArgumentShortened) {
    TempRoot root;
    std::string const ascii(100'000, 'x');
    std::string accented;
    for (int i = 0; i < 50'000; ++i) accented += "é";
    std::string const ascii_shown = std::string(200, 'x') + "…";
    std::string accented_shown;
    for (int i = 0; i < 200; ++i) accented_shown += "é";
    accented_shown += "…";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"instance", "java", ascii, "--memory", "4096"}, 1,
         "error: No instance " + ascii_shown + ": varneth-launcher instance list shows them\n"},
        {{"instance", "rename", accented, "y"}, 1,
         "error: No instance " + accented_shown + ": varneth-launcher instance list shows them\n"},
        {{"settings", "language", ascii}, 1,
         "error: " + ascii_shown + ": say system, en, fr, ru, de, zh, es, uk, pl or pt-br\n"},
        {{"mods", "remove", accented}, 1, "error: " + accented_shown + " wasn't installed by the browser.\n"},
        {{"instance", "java", "Main", "--memory", ascii}, 2,
         "error: invalid value '" + ascii_shown +
             "' for '--memory <MEMORY>': not a whole number; see 'varneth-launcher instance java --help'\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.err.substr(0, 40));
        auto run = launcher(c.args);
        EXPECT_EQ(run.status.code, c.code);
        EXPECT_EQ(run.stderr_text, c.err);
    }
}

// Only the window sets the interface language: with French chosen in the settings the
// command line, with and without --json, and the MCP server's tools still speak English.
TEST(Entry, TheCommandLineAndTheMcpServerSpeakEnglishWhateverTheLanguageSetting) {
    TempRoot root;
    root.write("launcher/settings.json", R"({"language": "fr"})");
    std::string const refused = "error: No version is installed yet. Run `varneth-launcher install latest` to get one.\n";
    for (auto const& args : {std::vector<std::string>{"prepare"}, std::vector<std::string>{"--json", "prepare"}}) {
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, refused);
    }
    auto session = base::run_capture(
        {.program = "/bin/sh",
         .args = {"-c",
                  "printf '%s\\n' "
                  "'{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":"
                  "\"2025-06-18\",\"capabilities\":{},\"clientInfo\":{\"name\":\"t\",\"version\":\"1\"}}}' "
                  "'{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}' "
                  "'{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"prepare\","
                  "\"arguments\":{}}}' | \"$0\" mcp",
                  testing::built_program("varneth-launcher").string()}});
    ASSERT_TRUE(session.has_value());
    EXPECT_NE(session->stdout_text.find("error: No version is installed yet."), std::string::npos)
        << session->stdout_text;
    EXPECT_EQ(session->stdout_text.find("Aucune"), std::string::npos) << session->stdout_text;
}

TEST(Entry, NoAiHidesAndRefusesTheAgentCommands) {
    TempRoot root;
    root.write("varneth/varneth-extras.txt", "noAi:true\n");
    auto help = launcher({"--help"});
    EXPECT_EQ(help.stdout_text.find("  mcp "), std::string::npos);
    EXPECT_EQ(help.stdout_text.find("  agent-config "), std::string::npos);
    for (auto const& command : {"mcp", "agent-config"}) {
        auto run = launcher({command});
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, "error: AI features are off: turn off No AI in the launcher's settings\n");
    }
    // The completion script still knows them.
    EXPECT_NE(launcher({"completions", "fish"}).stdout_text.find("agent-config"), std::string::npos);
}

TEST(Entry, RefusedEndpointReplacementIsToldAtStartUp) {
    TempRoot root;
    root.env().set("VARNETH_ENDPOINT_MODRINTH_API", "http://mirror.example.org");
    auto run = launcher({"--version"});
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.stderr_text,
              "VARNETH_ENDPOINT_MODRINTH_API must be an https address (or http on this computer); using "
              "https://api.modrinth.com/v2.\n");
}

TEST(Entry, DataLocationAtStartUp) {
    TempRoot root;
    root.env().unset("VARNETH_LAUNCHER_HOME");
    root.env().unset("VARNETH_HOME");
    auto lock = root.path() / "home/.config/varneth-launcher-location/migration.lock";

    // The data-move child never opens the data location of its own start-up.
    EXPECT_EQ(launcher({"--relocate-data"}).status.code, 1);
    EXPECT_FALSE(std::filesystem::exists(lock));

    // A broken location file does not stop the launcher; the lock is taken.
    root.write("home/.config/varneth-launcher-location/location.json", "{ not json");
    auto run = launcher({"--version"});
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.stderr_text, "");
    EXPECT_TRUE(std::filesystem::exists(lock));
}

}  // namespace
}  // namespace varneth
