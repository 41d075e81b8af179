// The `servers` command as a new user meets it: nothing listed, the refusals that write
// nothing, then with a stand-in server program set up: creating two servers (their
// own ports), listing them, running a server-program command whose failure becomes
// the command's, and taking a server off the list while its folder stays.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/text.hpp"
#include "servers/hosting/test_server_stand_in.hpp"
#include "support/temp_root.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

TEST(ServersCommand, ANewUserCreatesListsRunsAndForgets) {
    TempRoot root;
    root.env().set("VARNETH_TEST_LOOPBACK", "1");
    auto servers = root.launcher_home() / "servers";

    auto empty = launcher({"servers"});
    EXPECT_EQ(empty.stdout_text, "No server yet: varneth-launcher servers create --accept-eula\n") << empty.stderr_text;
    EXPECT_EQ(launcher({"--json", "servers"}).stdout_text, "[]\n");
    auto no_eula = launcher({"servers", "create"});
    EXPECT_EQ(no_eula.status.code, 1);
    EXPECT_EQ(no_eula.stderr_text, "error: Running a server needs your agreement to the Minecraft EULA.\n");
    auto no_programs = launcher({"servers", "create", "--accept-eula"});
    EXPECT_EQ(no_programs.stderr_text, "error: Install a Varneth version first (Versions page), then prepare it.\n");
    EXPECT_FALSE(fs::exists(servers));
    EXPECT_FALSE(fs::exists(root.launcher_home() / "servers.json"));

    testing::ServerStandIn program(root);
    auto set_up = launcher({"--json", "servers", "set-up"});
    EXPECT_EQ(set_up.stdout_text, "Servers run Varneth v0.3.0\n") << set_up.stderr_text;
    // A name the game would refuse, one that reads as an option above all, is refused
    // before the server program runs, and nothing is left behind.
    for (auto const* player : {"--offline", "-x", "x; op me"}) {
        SCOPED_TRACE(player);
        auto refused_name = launcher({"servers", "create", "--accept-eula", std::string("--player=") + player});
        EXPECT_EQ(refused_name.status.code, 1);
        EXPECT_EQ(refused_name.stderr_text, "error: " + base::quoted_text(player) +
                                                " isn't a Minecraft name. A Minecraft name has 3 to 16 letters, digits or underscores.\n");
    }
    EXPECT_TRUE(program.calls().empty());
    EXPECT_FALSE(fs::exists(servers / "my-server"));
    EXPECT_FALSE(fs::exists(root.launcher_home() / "servers.json"));

    auto created = launcher({"servers", "create", "--accept-eula", "--player", "Alex"});
    EXPECT_EQ(created.stdout_text, "Created My server in " + (servers / "my-server").string() + "\n")
        << created.stderr_text;
    EXPECT_EQ(created.stderr_text, "Writing the server's settings\n");
    auto second = launcher({"--json", "servers", "create", "--accept-eula", "--name", "Creative"});
    EXPECT_EQ(nlohmann::json::parse(second.stdout_text),
              (nlohmann::json{{"name", "Creative"}, {"dir", (servers / "creative").string()}}));
    auto calls = program.calls();
    ASSERT_EQ(calls.size(), 5u);  // init and config set of each, and the first's ports asked by the second
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--dir", (servers / "my-server").string(), "init", "--yes", "--eula",
                                                  "--world", "world", "--port", "25565", "--whitelist",
                                                  "--player=Alex", "--op=Alex"}));
    EXPECT_EQ(calls[1].back(), "panel.bind=127.0.0.1:8130");
    EXPECT_EQ(calls[2], (std::vector<std::string>{"--dir", (servers / "my-server").string(), "config", "--json"}));
    EXPECT_EQ(calls[3][8], "25566");
    EXPECT_EQ(calls[4][8], "panel.bind=127.0.0.1:8131");

    auto listed = launcher({"servers", "list"});
    EXPECT_EQ(listed.stdout_text, "My server  (" + (servers / "my-server").string() + "): stopped\nCreative  (" +
                                      (servers / "creative").string() + "): stopped\n");

    program.answer("status", "echo 'stopped' ; exit 3");
    auto run = launcher({"servers", "run", "My server", "--", "status"});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.stdout_text, "stopped\n");
    EXPECT_EQ(run.stderr_text, "error: varneth-server exited with exit status: 3\n");
    EXPECT_EQ(program.calls().back(), (std::vector<std::string>{"--dir", (servers / "my-server").string(), "status"}));
    EXPECT_EQ(launcher({"servers", "run", "Nobody", "--", "status"}).stderr_text,
              "error: No server called Nobody: `varneth-launcher servers` lists them\n");

    auto forgot = launcher({"servers", "forget", (servers / "my-server").string() + "/"});
    EXPECT_EQ(forgot.stdout_text,
              "My server is off the list; its folder stays in " + (servers / "my-server").string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(servers / "my-server" / "server.toml"));
    auto json = nlohmann::json::parse(launcher({"--json", "servers"}).stdout_text);
    EXPECT_EQ(json, (nlohmann::json::array({{{"name", "Creative"}, {"dir", (servers / "creative").string()},
                                             {"phase", "stopped"}}})));
}

}  // namespace
}  // namespace varneth
