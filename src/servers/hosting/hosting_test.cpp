// Hosting dedicated servers against a stand-in server program: the list and its folder
// names, what a run's lines show as progress, why a run failed, creating (ports,
// arguments, a copied world) and deleting (every refusal before anything moves), and
// the panel API against a loopback fake.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "servers/hosting/panel.hpp"
#include "servers/hosting/server_lifecycle.hpp"
#include "servers/hosting/server_list.hpp"
#include "servers/hosting/server_programs.hpp"
#include "servers/hosting/server_reads.hpp"
#include "servers/hosting/server_start.hpp"
#include "servers/hosting/server_tasks.hpp"
#include "servers/hosting/server_tool.hpp"
#include "servers/hosting/started_servers.hpp"
#include "servers/hosting/test_server_stand_in.hpp"
#include "support/stand_in.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::hosting {
namespace {

namespace fs = std::filesystem;
using testing::ServerStandIn;
using testing::TempRoot;

// A file that can't be read gives "<missing>" instead of an empty text, so a comparison tells an
// absent file from an empty one and the failure message shows which it was.
std::string read(fs::path const& path) {
    return base::read_whole_file(path).value_or("<missing>");
}

// The damaged texts are a lone object, an array that isn't closed, an entry without `dir` and
// valid JSON with text after it. Each must read as an empty list, not as an error or as part of a
// list.
TEST(ServerList, DamagedListsReadEmptyAndChangesKeepOneEntry) {
    TempRoot root;
    auto home = root.launcher_home();
    root.write("launcher/servers/kept/server.toml", "");
    for (auto const* damaged : {R"({"name":"a","dir":"/x"})", R"([{"name":"a","dir":"/x"})", R"([{"name":"a"}])",
                                "[] x"}) {
        SCOPED_TRACE(damaged);
        root.write("launcher/servers.json", damaged);
        EXPECT_TRUE(load_servers_json().empty());
    }
    auto kept = (home / "servers" / "kept").string();
    // Two of the entries name a folder that isn't there. `Gone` has no host and is left out of the
    // loaded list, while `Far` names a host and stays, since its folder isn't expected on this
    // machine.
    root.write("launcher/servers.json", R"([{"name":"Gone","dir":"/no/such"},{"name":"Far","dir":"/no/such","host":"box"},)"
                                        R"({"name":"Kept","dir":")" + kept + R"("}])");
    auto listed = load_servers_json();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Far");
    EXPECT_EQ(listed[1].name, "Kept");

    // The trailing slash that `/ ""` adds must not make this a new folder: the entry is renamed in
    // place, so the list keeps two entries and their order.
    ASSERT_TRUE(register_server({"Renamed", home / "servers" / "kept" / "", std::nullopt}).has_value());
    listed = load_servers_json();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].name, "Renamed");
    ASSERT_TRUE(unregister_server(home / "servers" / "kept").has_value());
    ASSERT_TRUE(unregister_server("/no/such").has_value());  // an entry with a host stays
    // The text is compared byte by byte, so the indentation by two, the key order name, dir, host
    // and the absent newline at the end are all part of what is checked.
    EXPECT_EQ(read(home / "servers.json"), "[\n  {\n    \"name\": \"Far\",\n    \"dir\": \"/no/such\",\n    \"host\": \"box\"\n  }\n]");
    ASSERT_TRUE(save_servers_json({}).has_value());
    EXPECT_EQ(read(home / "servers.json"), "[]");
}

TEST(ServerList, FolderNames) {
    TempRoot root;
    // The first literal is split after \x9c because a hex escape takes as many hex digits as
    // follow, and the `b` and `e` of "ber" are such digits. The letter it spells isn't ASCII and
    // drops out of the folder name. A run of other characters becomes one hyphen, with none at
    // either end, and a name with nothing left becomes "server".
    for (auto const& [name, slug] : std::vector<std::pair<std::string, std::string>>{
             {"  \xC3\x9c" "ber Server!! ", "ber-server"}, {"###", "server"}, {"My server", "my-server"},
             {"A--b  c", "a-b-c"}, {"", "server"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(server_folder_slug(name), slug);
    }
    root.write("launcher/servers/my-server/x", "");
    root.write("launcher/servers/my-server-2/x", "");
    fs::create_symlink("nowhere", root.launcher_home() / "servers" / "my-server-3");
    // The link named my-server-3 leads nowhere and counts as a free name here, while the two real
    // folders are passed over.
    EXPECT_EQ(new_server_folder("My server"), root.launcher_home() / "servers" / "my-server-3");
}

// Dots, blanks and the word `Starting` are cut from the front. "Starting Starting" keeps its
// second word because a blank stands between, while "StartingStarting." is cut down to nothing. A
// line that gives an empty text has no progress to show.
TEST(ServerTool, ProgressLines) {
    for (auto const& [line, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Starting...", ""}, {"..Starting world  ", "world"}, {"Starting... done", "done"},
             {"Starting Starting", "Starting"}, {"StartingStarting.", ""}, {" . Loading chunks", "Loading chunks"}}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(progress_text(line), shown);
    }
}

TEST(ServerTool, WhyARunFailed) {
    TempRoot root;
    auto folder = root.path() / "srv";
    root.write("srv/logs/supervisor.log", "old: EULA\n");
    // Taken while the log holds only the line of an earlier run, so a later reading can start
    // after it. Without that, the old EULA line would decide every case below.
    auto position = supervisor_log_position(folder);
    struct Case {
        std::string text;
        std::string log;
        ProblemKind kind;
        std::string message;
    };
    // The run's own output and the new part of the log are both searched. A log that mentions the
    // EULA along with `eula=true` isn't taken for a missing agreement. When no known cause is
    // found, the last log line with the program's prefix is used, as in "World locked", else the
    // last output line that isn't blank, and a fixed sentence when both are empty.
    for (auto const& each : std::vector<Case>{
             {"bind: Address in use\n", "", ProblemKind::PortInUse, "Port 25565 is already used"},
             {"\n", "error: no prepared game files\n", ProblemKind::GameFiles, "The server needs the game files"},
             {"\n", "accept the EULA\n", ProblemKind::Eula, "Running a server needs your agreement"},
             {"\n", "EULA\neula=true\nthe server stopped\n", ProblemKind::DidNotStart, "The game didn't start."},
             {"x\n", "varneth-server: port busy\nvarneth-server: world locked\n", ProblemKind::Other, "World locked"},
             {"first\nlast words\n  \n", "", ProblemKind::Other, "Last words"},
             {"\n  \n", "", ProblemKind::Other, "Varneth-server failed without saying why"},
             // The first letter is raised whatever its script, even into two letters.
             {"\u00e9chec du monde\n", "", ProblemKind::Other, "\u00c9chec du monde"},
             {"\u00dfe\n", "", ProblemKind::Other, "SSe"},
         }) {
        SCOPED_TRACE(each.text + each.log);
        // The log is rewritten with the same first line, so `position` still marks where the new
        // part begins.
        root.write("srv/logs/supervisor.log", "old: EULA\n" + each.log);
        auto problem = classify_start_problem(each.text, folder, position);
        EXPECT_EQ(problem.kind, each.kind);
        EXPECT_TRUE(problem.message.starts_with(each.message)) << problem.message;
    }
    // A position past the log's end reads no log: the old EULA line is not seen.
    EXPECT_EQ(classify_start_problem("boom", folder, 1'000'000).message, "Boom");
}

struct Hosting {
    TempRoot root;
    ServerStandIn server{root};
    Hosting() {
        root.env().set("VARNETH_TEST_LOOPBACK", "1");
        root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    }

    // A request that create_server accepts as it stands, with the EULA agreed to and one valid
    // player name. A test changes just the field it is about, so a refusal can be traced to that
    // field.
    NewServer request(std::string name = "My server") const {
        NewServer asked;
        asked.name = std::move(name);
        asked.accept_eula = true;
        asked.player_names = {"Alex"};
        return asked;
    }
};

// Three failures at growing depth: the missing agreement, the missing version and a server program
// that fails during `init`. Whatever the depth, no server folder and no list entry may remain.
TEST(CreateServer, RefusalsWriteNothing) {
    Hosting hosting;
    auto servers = hosting.root.launcher_home() / "servers";
    auto no_eula = hosting.request();
    no_eula.accept_eula = false;
    auto refused = create_server(no_eula, hosting.server.version(), {});
    EXPECT_EQ(refused.error().kind, ProblemKind::Eula);
    // Without a version, creating relies on server programs set up earlier. None are here yet;
    // later tests pass nullopt only after a first server has been created.
    EXPECT_EQ(create_server(hosting.request(), std::nullopt, {}).error().message,
              "Install a Varneth version first (Versions page), then prepare it.");
    hosting.server.answer("init", "echo 'varneth-server: disk full' >&2; exit 1");
    std::vector<std::string> steps;
    auto failed = create_server(hosting.request(), hosting.server.version(),
                                [&](std::string const& step) { steps.push_back(step); });
    EXPECT_EQ(failed.error().message, "Disk full");
    // Both steps are reported before the failure, which shows that the programs were set up before
    // `init` ran.
    EXPECT_EQ(steps, (std::vector<std::string>{"Setting up the server programs from Varneth v0.3.0",
                                               "Writing the server's settings"}));
    EXPECT_FALSE(fs::exists(servers / "my-server"));
    EXPECT_TRUE(load_servers_json().empty());
    // Only the server is undone. The server programs installed on the way stay and can serve the
    // next attempt.
    EXPECT_EQ(server_runtime_version(), "v0.3.0");
}

// Minecraft's rule for a name, and a server whose player list breaks it is refused
// before the server program runs at all.
TEST(CreateServer, PlayerNamesFollowMinecraftsRule) {
    struct Case {
        std::string name;
        bool taken;
    };
    // The names sit around the limits: "abc" has 3 characters and "a_sixteen_chars_" has 16, while
    // "al" has 2 and "a_very_long_name_17" has 19. The letter Ü is refused because only ASCII
    // letters count, and the hyphen keeps out names that look like options.
    Case const cases[] = {{"Alex", true},  {"Steve_99", true},   {"abc", true},         {"a_sixteen_chars_", true},
                          {"al", false},   {"a_very_long_name_17", false}, {"x; op me", false}, {"Ünsal", false},
                          {"--offline", false}, {"-x", false},    {"", false}};
    Hosting hosting;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = check_player_name(c.name);
        EXPECT_EQ(checked.has_value(), c.taken);
        if (c.taken) continue;
        EXPECT_EQ(checked.error(),
                  base::quoted_text(c.name) + " isn't a Minecraft name. A Minecraft name has 3 to 16 letters, digits or underscores.");
        auto request = hosting.request();
        // The bad name comes second, after a valid one, so a check of the first name alone would
        // not pass this test.
        request.player_names = {"Alex", c.name};
        auto refused = create_server(request, hosting.server.version(), {});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message, checked.error());
    }
    // Asked once after the loop: none of the refused requests may have run the program or made the
    // servers folder.
    EXPECT_TRUE(hosting.server.calls().empty());
    EXPECT_FALSE(fs::exists(hosting.root.launcher_home() / "servers"));
}

// A folder without settings, empty or not, becomes a server where it stands; one with
// settings is only listed.
TEST(AddServerFolder, AFolderWithoutSettingsIsInitialisedAndAServerFolderOnlyListed) {
    Hosting hosting;
    fs::create_directories(hosting.root.path() / "empty");
    hosting.root.write("busy/photo.png", "mine");
    hosting.root.write("kept/server.toml", "[server]\nport = 25570\n");
    hosting.root.write("kept/world/level.dat", "");
    for (auto const* name : {"empty", "busy"}) {
        SCOPED_TRACE(name);
        auto added = add_server_folder(hosting.root.path() / name, name, hosting.server.version());
        ASSERT_TRUE(added.has_value()) << added.error().message;
        // The folder is passed in its canonical form. There is no `--eula` among the arguments,
        // unlike when a server is created, because adding a folder asks for no agreement.
        EXPECT_EQ(hosting.server.calls().back(), (std::vector<std::string>{"--dir", fs::canonical(hosting.root.path() / name).string(),
                                                                          "init", "--yes"}));
    }
    EXPECT_EQ(read(hosting.root.path() / "busy/photo.png"), "mine");
    auto kept = add_server_folder(hosting.root.path() / "kept", "Kept", hosting.server.version());
    ASSERT_TRUE(kept.has_value()) << kept.error().message;
    // Still the two `init` calls from the loop, so the folder with settings was listed without
    // running the program.
    EXPECT_EQ(hosting.server.calls().size(), 2u);
    EXPECT_EQ(read(hosting.root.path() / "kept/server.toml"), "[server]\nport = 25570\n");
    auto listed = load_servers_json();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, "empty");
    EXPECT_EQ(listed[1].name, "busy");
    EXPECT_EQ(listed[2].name, "Kept");
}

TEST(CreateServer, TwoServersGetTheirOwnPorts) {
    Hosting hosting;
    auto first = create_server(hosting.request(), hosting.server.version(), {});
    ASSERT_TRUE(first.has_value()) << first.error().message;
    // A name of blanks falls back to "My server" for the entry, and its folder becomes my-server-2
    // because the first server holds the plain name. The message of the day stays empty, as the
    // expected `server.motd=` shows.
    auto second_request = hosting.request("  ");
    second_request.max_players = 5000;
    second_request.player_names = {"Alex", "Sam", "Kim"};
    second_request.use_whitelist = false;
    second_request.require_online = false;
    second_request.seed_or_source = " 42 ";
    auto second = create_server(second_request, std::nullopt, {});
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_EQ(second->name, "My server");
    EXPECT_EQ(second->dir, hosting.root.launcher_home() / "servers" / "my-server-2");

    std::vector<std::vector<std::string>> writes;
    for (auto const& call : hosting.server.calls()) {
        // A call is recorded as `--dir`, the folder, then the command, so the command is at index
        // 2. Index 3 is looked at only for `config`. Calls that merely read are left out, since
        // the test is about what gets written.
        if (call[2] == "init" || (call[2] == "config" && call[3] == "set")) writes.push_back(call);
    }
    auto dir = [&](ServerEntry const& entry) { return entry.dir.string(); };
    // The second server takes the next game port, 25566 after 25565, and the next panel port, 8131
    // after 8130. Its 5000 players are cut to 1000 and the seed " 42 " loses its blanks. Of its
    // three players only the first, Alex, becomes an operator. The arguments are compared in
    // order, so a new one has to be added here in its place.
    EXPECT_EQ(writes, (std::vector<std::vector<std::string>>{
                          {"--dir", dir(*first), "init", "--yes", "--eula", "--world", "world", "--port", "25565",
                           "--whitelist", "--player=Alex", "--op=Alex"},
                          {"--dir", dir(*first), "config", "set", "world.game_mode=survival",
                           "world.difficulty=normal", "server.max_players=10", "server.motd=My server",
                           "panel.bind=127.0.0.1:8130"},
                          {"--dir", dir(*second), "init", "--yes", "--eula", "--world", "world", "--seed=42",
                           "--port", "25566", "--no-whitelist", "--offline", "--player=Alex", "--player=Sam",
                           "--player=Kim", "--op=Alex"},
                          {"--dir", dir(*second), "config", "set", "world.game_mode=survival",
                           "world.difficulty=normal", "server.max_players=1000", "server.motd=",
                           "panel.bind=127.0.0.1:8131"},
                      }));
    EXPECT_EQ(load_servers_json().size(), 2u);
}

// A copied world brings what its file links point at; a link to a folder is never
// walked into (so no loop and no other folder comes along) and, like a link that
// leads nowhere, ends the copy with a sentence naming it and leaves nothing behind.
TEST(CreateServer, ACopiedWorldFollowsItsFileLinks) {
    Hosting hosting;
    auto save = hosting.root.path() / "saves" / "My World";
    hosting.root.write("saves/My World/level.dat", "level");
    hosting.root.write("saves/My World/session.lock", "");
    hosting.root.write("saves/My World/region/r.0.0.mca", "region");
    hosting.root.write("saves/My World/region/session.lock", "");
    hosting.root.write("elsewhere/r.1.0.mca", "far region");
    // A relative target is resolved from the folder the link is in, here the save itself. The link
    // made next is absolute and leads out of the save; both must arrive as plain files with the
    // content of their targets.
    fs::create_symlink("region/r.0.0.mca", save / "inside.mca");
    fs::create_symlink(hosting.root.path() / "elsewhere/r.1.0.mca", save / "region" / "r.1.0.mca");
    auto request = hosting.request();
    request.world_choice = WorldChoice::Copy;
    request.seed_or_source = save.string();
    auto created = create_server(request, hosting.server.version(), {});
    ASSERT_TRUE(created.has_value()) << created.error().message;
    // The world's folder is named after the save, turned into "my-world" in the manner of server
    // folder names, and the same name has to reach `init` further down.
    auto world = created->dir / "my-world";
    EXPECT_EQ(read(world / "level.dat"), "level");
    EXPECT_EQ(read(world / "region/r.0.0.mca"), "region");
    EXPECT_EQ(read(world / "inside.mca"), "region");
    EXPECT_EQ(read(world / "region/r.1.0.mca"), "far region");
    EXPECT_FALSE(fs::is_symlink(world / "region/r.1.0.mca"));
    // A lock file is left behind at any depth, not just at the top of the world, so one is planted
    // in each of the two folders.
    EXPECT_FALSE(fs::exists(world / "session.lock"));
    EXPECT_FALSE(fs::exists(world / "region/session.lock"));
    auto calls = hosting.server.calls();
    auto init = *std::find_if(calls.begin(), calls.end(), [](auto const& call) { return call[2] == "init"; });
    EXPECT_NE(std::find(init.begin(), init.end(), "my-world"), init.end());

    hosting.root.write("home/.ssh/id_ed25519", "secret");
    struct Case {
        std::string link;
        fs::path target;
        std::string reason;
    };
    // The first link leads to a folder outside the save. The second, `..` seen from `region`,
    // leads back to the save itself and would make a copy that follows it run in circles. The
    // third has no target, so the system's own text is expected in the message.
    for (auto const& each : std::vector<Case>{
             {"keys", hosting.root.home() / ".ssh", " leads to a folder, which a world copy doesn't follow."},
             {"region/loop", "..", " leads to a folder, which a world copy doesn't follow."},
             {"region/gone.mca", "nowhere.mca", " can't be followed: No such file or directory"},
         }) {
        SCOPED_TRACE(each.link);
        auto link = save / each.link;
        fs::create_symlink(each.target, link);
        auto failed = create_server(request, hosting.server.version(), {});
        // Removed before the checks, so the next case meets its own link and not this one, which
        // would end the copy first.
        fs::remove(link);
        ASSERT_FALSE(failed.has_value());
        // The message names the link below the canonical save path, which can differ from the path
        // passed in when the temporary folder is itself reached through a link.
        EXPECT_EQ(failed.error().message,
                  "Couldn't copy the world: The link " + (fs::canonical(save) / each.link).string() + each.reason);
        // my-server-2 is the name this attempt would have taken, as the world copied above already
        // holds my-server.
        EXPECT_FALSE(fs::exists(hosting.root.launcher_home() / "servers" / "my-server-2"));
        EXPECT_EQ(load_servers_json().size(), 1u);
    }
    // A FIFO in the world is never opened: the copy says what it is and leaves nothing.
    ASSERT_EQ(::mkfifo((save / "region/pipe").c_str(), 0600), 0);
    // Opening a FIFO for reading waits until something opens it for writing, so a copy that tried
    // would hang the test here instead of failing it.
    auto piped = create_server(request, hosting.server.version(), {});
    ASSERT_FALSE(piped.has_value());
    EXPECT_EQ(piped.error().message,
              "Couldn't copy the world: " + (fs::canonical(save) / "region/pipe").string() + ": not a file or a folder");
    EXPECT_FALSE(fs::exists(hosting.root.launcher_home() / "servers" / "my-server-2"));
}

TEST(ServerTool, APortInUseSuggestsAFreeOne) {
    Hosting hosting;
    auto second = hosting.request("Second");
    ASSERT_TRUE(create_server(hosting.request(), hosting.server.version(), {}).has_value());
    auto created = create_server(second, std::nullopt, {});
    ASSERT_TRUE(created.has_value()) << created.error().message;
    // The system's message names no port, so the 25566 expected below has to come from the
    // server's settings, where creating put it after the first server took 25565. The suggestion
    // is the next one, 25567.
    hosting.server.answer("start", "echo 'bind: Address in use' >&2; exit 1");
    auto problem = run_server_action(created->dir, {"start"}, {}).error();
    EXPECT_EQ(problem.kind, ProblemKind::PortInUse);
    EXPECT_TRUE(problem.message.starts_with("Port 25566 is already used")) << problem.message;
    EXPECT_EQ(problem.suggested_port, 25567);
    // Settings that can't be read give the usual port, and are asked once.
    hosting.server.answer("config", "echo 'Address in use' >&2; exit 1");
    auto calls_before = hosting.server.calls().size();
    EXPECT_TRUE(run_server_action(created->dir, {"start"}, {}).error().message.starts_with("Port 25565 is"));
    // Two more calls: the start itself and a single attempt to read the settings.
    EXPECT_EQ(hosting.server.calls().size(), calls_before + 2);
}

// Each refusal is set up, checked and undone before the next, because the first one that applies
// hides the others. The trash folder is looked for only after the last refusal, which covers them
// all at once.
TEST(DeleteServer, RefusesBeforeAnythingMoves) {
    Hosting hosting;
    auto created = create_server(hosting.request(), hosting.server.version(), {});
    ASSERT_TRUE(created.has_value()) << created.error().message;
    auto folder = created->dir;
    auto trash = hosting.root.path() / "trash";

    EXPECT_EQ(delete_server(hosting.root.path() / "elsewhere").error(),
              "This server is no longer in the launcher\u2019s list.");
    fs::create_directories(folder / ".varneth");
    {
        // Holding the lock file stands in for a running server. The block's end releases the lock,
        // though the file stays, so its mere presence must not count as running.
        auto running = base::FileLock::open_locked(folder / ".varneth" / "lock", base::LockMode::Exclusive);
        ASSERT_TRUE(running.has_value());
        EXPECT_EQ(delete_server(folder).error(), "Stop the server before deleting it.");
    }
    // The unit's name carries the folder's name, my-server, which is how the background service is
    // tied to this server.
    auto unit = hosting.root.write("home/.config/systemd/user/varneth-server-my-server.service", "[Unit]\n");
    EXPECT_EQ(delete_server(folder).error(), "Turn off running in the background before deleting this server.");
    fs::remove(unit);
    auto link = hosting.root.path() / "link-to-server";
    fs::create_symlink(folder, link);
    // The link has to be registered first; otherwise the refusal would be the one for a server
    // that isn't in the list, and the check for a real folder would never be reached.
    ASSERT_TRUE(register_server({"Linked", link, std::nullopt}).has_value());
    EXPECT_EQ(delete_server(link).error(), "This is not a server folder.");
    EXPECT_FALSE(fs::exists(trash));

    auto deleted = delete_server(folder);
    ASSERT_TRUE(deleted.has_value()) << deleted.error();
    // The folder is moved as a whole under its own name, its lock file included.
    EXPECT_TRUE(fs::is_regular_file(trash / "my-server" / "server.toml"));
    EXPECT_TRUE(fs::exists(trash / "my-server" / ".varneth" / "lock"));
    auto left = load_servers_json();
    ASSERT_EQ(left.size(), 0u);  // the link's entry now leads nowhere
}

TEST(ServerReads, PlayerListsAndBackups) {
    Hosting hosting;
    auto folder = hosting.root.path() / "srv";
    hosting.root.write("srv/ops.json", R"([{"name":"Alex"},{"uuid":"u"},{"name":7},{"name":""}] )");
    hosting.root.write("srv/whitelist.json", R"([{"name":"Sam","uuid":12},{"name":"Kim","uuid":"k"}])");
    // Entries without a text for `name` drop out, but an empty name is a text and stays. A list
    // file that isn't there reads as no players.
    EXPECT_EQ(read_player_names(folder, "ops.json"), (std::vector<std::string>{"Alex", ""}));
    EXPECT_TRUE(read_player_names(folder, "banned-players.json").empty());
    // The number 12 isn't a usable `uuid`, which empties that member but keeps the player.
    EXPECT_EQ(read_whitelist(folder, "whitelist.json"),
              (std::vector<hosted_servers::ListedPlayer>{{"Sam", ""}, {"Kim", "k"}}));
    // Not a server folder: the program is not asked.
    EXPECT_FALSE(read_server_settings(folder).has_value());
    EXPECT_TRUE(hosting.server.calls().empty());
    EXPECT_EQ(list_backups(folder).error().message, std::string(k_programs_missing));
    ASSERT_TRUE(install_server_runtime(hosting.server.version()).has_value());
    hosting.server.answer("backups", R"(echo '[{"name":"b1","modified":null,"bytes":5}]'; exit 0)");
    auto backups = list_backups(folder);
    ASSERT_TRUE(backups.has_value()) << backups.error().message;
    EXPECT_EQ(*backups, (std::vector<hosted_servers::Backup>{{"b1", std::nullopt, 5}}));
    hosting.server.answer("update", "echo 'not json'; exit 0");
    // The result holds either a text saying what went wrong or the parsed answer. Output that
    // isn't JSON gives the text even though the program exits with 0.
    EXPECT_TRUE(std::holds_alternative<std::string>(check_server_update_worker(folder)));
    hosting.server.answer("update", R"(echo '{"available":"v0.4.0"}'; exit 0)");
    EXPECT_EQ(std::get<nlohmann::ordered_json>(check_server_update_worker(folder))["available"], "v0.4.0");
}

// The worlds a new server can copy: those with a level.dat, newest first.
TEST(ServerReads, VarnethSavesNewestFirst) {
    TempRoot root;
    EXPECT_TRUE(list_varneth_saves().empty());
    auto now = fs::file_time_type::clock::now();
    struct Save {
        char const* name;
        int hours_ago;
    };
    // Written in an order that is neither the expected one nor its reverse, and the expected one
    // isn't alphabetical either, so only sorting by time passes.
    for (auto const& save : {Save{"old", 5}, Save{"new", 1}, Save{"middle", 3}}) {
        auto level = root.write(root.varneth_home() / "saves" / save.name / "level.dat", "x");
        // The time is set on level.dat, not on the save's folder, so that file's age is what has
        // to decide.
        fs::last_write_time(level, now - std::chrono::hours(save.hours_ago));
    }
    root.write(root.varneth_home() / "saves/no-level/region/r.0.0.mca", "x");
    std::vector<std::string> names;
    for (auto const& world : list_varneth_saves()) {
        names.push_back(world.name);
        EXPECT_EQ(world.path, root.varneth_home() / "saves" / world.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"new", "middle", "old"}));
}

// Set to run in the background only when the program's unit line names a unit file
// that is there.
TEST(ServerReads, BackgroundServiceOnlyWithItsUnitFile) {
    Hosting hosting;
    auto folder = hosting.root.path() / "srv";
    auto unit = hosting.root.write("units/varneth-server-srv.service", "[Unit]\n");
    EXPECT_FALSE(background_service_enabled(folder));  // no server programs yet
    ASSERT_TRUE(install_server_runtime(hosting.server.version()).has_value());
    struct Case {
        std::string printed;
        bool enabled;
    };
    // The path is what follows "# " up to the end of the line, whether that is a line feed, a
    // carriage return with one, or the end of the text. An empty path, a missing blank after the
    // hash and a path without a file each count as not enabled.
    for (auto const& c : std::vector<Case>{
             {"# " + unit.string() + "\n[Unit]\n", true},
             {"# " + unit.string() + "\r\n[Unit]\r\n", true},
             {"# " + unit.string(), true},
             {"# \n[Unit]\n", false},
             {"#" + unit.string() + "\n", false},
             {"# " + (hosting.root.path() / "units/gone.service").string() + "\n", false},
         }) {
        SCOPED_TRACE(c.printed);
        hosting.root.write("printed", c.printed);
        hosting.server.answer("service", "cat " + testing::shell_quote((hosting.root.path() / "printed").string()) +
                                             "; exit 0");
        EXPECT_EQ(background_service_enabled(folder), c.enabled);
    }
    hosting.server.answer("service", "exit 3");
    EXPECT_FALSE(background_service_enabled(folder));
}

TEST(ServerPrograms, VersionsThatCannotServe) {
    TempRoot root;
    root.write("launcher/versions/v1/.installed", "");
    // The checks come in order: this version is marked as installed but has no server program.
    // Adding the program below leads to the next refusal, the missing preparation.
    EXPECT_EQ(install_server_runtime("v1").error(),
              "Varneth v1 has no server program. Install a newer version on the Versions page.");
    root.write("launcher/versions/v1/varneth-server", "");
    EXPECT_EQ(install_server_runtime("v1").error(),
              "Varneth v1 isn't prepared yet: press Prepare on the Play page (it uses your own Minecraft 26.3)");
    EXPECT_FALSE(fs::exists(server_runtime_dir()));
    fs::create_directories(server_runtime_dir());
    // A `current` link whose release is gone must count as no program and no version, rather than
    // give a path that can't be run.
    fs::create_symlink("releases/gone", server_runtime_dir() / "current");
    EXPECT_FALSE(server_program_path().has_value());
    EXPECT_FALSE(server_runtime_version().has_value());
}

TEST(ServerPrograms, ANativeBuildServesWithItsBasesGameFiles) {
    TempRoot root;
    ServerStandIn base(root);
    root.write("launcher/versions/native-x/.installed", "");
    root.write("launcher/versions/native-x/varneth-server", "native server");
    root.write("launcher/versions/native-x/native-mods.json", R"({"base": "v0.3.0", "mods": []})");
    // The base's research lock names the game version of the files the servers take.
    auto lock = root.launcher_home() / "versions/v0.3.0/research-lock.json";
    // The build names v0.3.0 as its base, and the install needs the base's lock file to learn the
    // game version. Its absence fails the install with the path in front, and no program may be in
    // place afterwards.
    EXPECT_TRUE(install_server_runtime("native-x").error().starts_with(lock.string() + ": "));
    EXPECT_FALSE(server_program_path().has_value());
    root.write(lock, R"({"minecraft": {"version": "26.3"}})");
    auto installed = install_server_runtime("native-x");
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(server_runtime_version(), "native-x");
    // The program is the build's own, while the game files come from the base, which is why both
    // are checked.
    EXPECT_EQ(read(*server_program_path()), "native server");
    EXPECT_TRUE(server_game_files_ready());
}

// A loopback panel whose four routes each show another kind of answer: a full status, a refusal
// with a JSON reason, a failure with an HTML body and a success with an empty body. Each request
// is noted with its method, path and authorization header, so tests can check what was asked.
struct FakePanel {
    std::unique_ptr<testing::LoopbackServer> server = testing::LoopbackServer::http();
    std::vector<std::string> seen;
    std::mutex mutex;

    FakePanel() {
        auto& http = server->server();
        // The handlers run on the server's threads, so the list is written under the mutex. The
        // lambda keeps `this`, which means a FakePanel has to stay where it was built; the mutex
        // member already rules out copying and moving.
        auto note = [this](httplib::Request const& request) {
            std::lock_guard lock(mutex);
            seen.push_back(request.method + " " + request.path + " " + request.get_header_value("Authorization"));
        };
        http.Get("/api/v1/status", [note](auto const& request, auto& response) {
            note(request);
            response.set_content(
                R"({"phase":"running","sample":{"game":{"tps":20,"players":[{"name":"Alex"},7]}},"update":{"last":"ok"}})",
                "application/json");
        });
        http.Post("/api/v1/command", [note](auto const& request, auto& response) {
            note(request);
            response.status = 403;
            response.set_content(R"({"error":"nope"})", "application/json");
        });
        http.Post("/api/v1/panel/login", [note](auto const& request, auto& response) {
            note(request);
            response.status = 500;
            response.set_content("<html>oops</html>", "text/html");
        });
        http.Post("/api/v1/stop", [note](auto const& request, auto& response) {
            note(request);
            response.status = 200;
            response.set_content("", "application/json");
        });
    }

    // Writes the address file by which a server folder leads to its panel. The port is the fake's
    // real one, so when a host is refused the host alone is the reason.
    void write_api(TempRoot& root, fs::path const& folder, std::string const& host) const {
        root.write(folder / ".varneth" / "api.json",
                   nlohmann::json{{"address", host + ":" + std::to_string(server->port())}, {"token", "t0ken"}}.dump());
    }
};

TEST(Panel, AnswersAndRefusals) {
    TempRoot root;
    FakePanel panel;
    auto folder = root.path() / "srv";
    // A folder without an address file gives the default status instead of an error.
    EXPECT_EQ(hosted_server_status(folder), ServerStatus{});
    // Hosts that must not get a client: a private address, a name, and an address just past the
    // end of the shared carrier-grade NAT block.
    for (auto const* host : {"10.0.0.5", "example.org", "100.128.0.1"}) {
        SCOPED_TRACE(host);
        panel.write_api(root, folder, host);
        EXPECT_FALSE(server_api_client(folder).has_value());
    }
    // The address is a number here, so the file is valid JSON but gives no client.
    root.write("srv/.varneth/api.json", R"({"address":8130,"token":"t"})");
    EXPECT_FALSE(server_api_client(folder).has_value());

    panel.write_api(root, folder, "127.0.0.1");
    auto status = hosted_server_status(folder);
    EXPECT_EQ(status.phase, "running");
    EXPECT_EQ(status.tps, 20.0);
    ASSERT_EQ(status.players.size(), 2u);
    EXPECT_EQ(status.players[0].name, "Alex");
    // The second element of `players` is the number 7. It still gives a player, with empty
    // members, so the count matches the panel's list.
    EXPECT_EQ(status.players[1], hosted_servers::StatusPlayer{});
    EXPECT_EQ(status.last, (std::pair<std::string, bool>{"ok", true}));
    EXPECT_EQ(status.crashes, 0u);

    auto client = server_api_client(folder).value();
    // A refusal with a JSON `error` is passed on in the panel's own words. The login's HTML page
    // has no such member, so a general sentence takes its place and no markup is shown.
    EXPECT_EQ(send_server_command(client, "say hi").error(), "nope");
    EXPECT_EQ(panel_login_url(client).error(), "the server refused");
    // The status is 200, but an empty body isn't an answer; stopping a server relies on this to
    // turn to the server program instead.
    EXPECT_FALSE(panel_request(client, "POST", "/api/v1/stop").has_value());
    EXPECT_EQ(panel.seen.front(), "GET /api/v1/status Bearer t0ken");
}

TEST(ServerStart, TheGameIsFoundBeforeAnythingStarts) {
    TempRoot root;
    testing::StandInPath path(root.path() / "path");
    path.put_first_on_path(root.env());
    auto folder = root.path() / "srv";
    auto program = root.write("tools/varneth-server", "");
    root.write("srv/server.toml", "[engine]\npath = \"bin\"\n");
    fs::create_directories(folder / "bin");
    // `bin` exists but is a folder, so being there isn't enough. The message repeats the path as
    // the settings spell it, not as resolved against the server folder.
    EXPECT_EQ(describe_dedicated_game(program, folder).error().message, "engine.path bin is not a file");
    // A value the server program would refuse stops the start, with the file named.
    root.write("srv/server.toml", "[anticheat.combat]\ndecay = -0.5\n");
    EXPECT_EQ(describe_dedicated_game(program, folder).error().message,
              (folder / "server.toml").string() +
                  ": anticheat.combat: setback, alert, kick and decay are numbers from 0 up");

    // Outside the server programs' layout the program's own folder is searched first,
    // but a dedicated engine anywhere wins over the client.
    root.write("srv/server.toml", "");
    root.write("tools/varneth-client", "");
    auto no_files = describe_dedicated_game(program, folder).error();
    EXPECT_EQ(no_files.kind, ProblemKind::GameFiles);
    // "Looked in:" with its line break has 11 characters, so `looked` begins at the first place
    // searched.
    auto looked = no_files.message.substr(no_files.message.find("Looked in:\n") + 11);
    EXPECT_EQ(looked.substr(0, looked.find('\n')), (folder / "resources").string());
    EXPECT_EQ(std::count(looked.begin(), looked.end(), '\n'), 4);
    // Cuts out the text between the first and second line break, the second place searched, which
    // lies beside the program and not in the server folder.
    EXPECT_EQ(looked.substr(looked.find('\n') + 1, looked.find('\n', looked.find('\n') + 1) - looked.find('\n') - 1),
              (root.path() / "tools/.local/varneth-client/26.3").string());

    // From here an engine is found on the path, although the client still stands beside the
    // program, and the server's own `resources` folder now holds the file that makes it usable.
    path.add("varneth-engine", "exit 0");
    root.write("srv/server.toml", "[engine]\nlow_memory = true\n");
    root.write("srv/resources/varneth-resources.json", "{}");
    auto game = describe_dedicated_game(program, folder);
    ASSERT_TRUE(game.has_value()) << game.error().message;
    EXPECT_EQ(game->program, path.folder() / "varneth-engine");
    // Compared as an ordered list, like the environment below it, so a change of order fails the
    // test as much as a missing argument.
    EXPECT_EQ(game->args, (std::vector<std::string>{"--resources", (folder / "resources").string(), "--control-socket",
                                                    (folder / ".varneth/engine.json").string(), "--dedicated",
                                                    "--nogui"}));
    EXPECT_EQ(game->env, (std::vector<std::pair<std::string, std::string>>{{"VARNETH_NO_AUDIO", "1"},
                                                                          {"MIMALLOC_ALLOW_THP", "0"}}));
}

TEST(ServerTasks, ThePanelFirstThenTheServerProgram) {
    Hosting hosting;
    auto created = create_server(hosting.request(), hosting.server.version(), {});
    ASSERT_TRUE(created.has_value()) << created.error().message;
    auto folder = created->dir;
    FakePanel panel;
    // Points the server folder at the fake panel, so the workers ask it first and their requests
    // can be told from calls of the server program.
    panel.write_api(hosting.root, folder, "127.0.0.1");
    // The command word of each recorded call; the two items before it are `--dir` and the folder.
    auto words = [&] {
        std::vector<std::string> said;
        for (auto const& call : hosting.server.calls()) said.push_back(call[2]);
        return said;
    };

    // A stop answered with an empty body is no answer: the server program stops it.
    ASSERT_TRUE(stop_server_worker(folder).has_value());
    EXPECT_EQ(words().back(), "stop");
    // The panel says running, so its start is not asked; the program's start runs
    // once the game is described.
    std::vector<std::string> steps;
    auto started = start_server_worker(folder, [&](std::string const& step) { steps.push_back(step); }, {});
    EXPECT_EQ(panel.seen.back(), "GET /api/v1/status Bearer t0ken");
    ASSERT_TRUE(started.has_value()) << started.error().message;
    EXPECT_EQ(words().back(), "start");
    EXPECT_EQ(steps.front(), "A new world takes a minute the first time");
    // With a panel, its refusal is the answer. The folder in the next line has no address file,
    // which is taken to mean that no server is running.
    EXPECT_EQ(run_console_command(folder, "say hi").error(), "nope");
    EXPECT_EQ(run_console_command(hosting.root.path(), "say hi").error(), "The server isn't running.");
    EXPECT_EQ(pvp_enabled(folder), std::nullopt);
}

TEST(StartedServers, QuittingStopsThoseNotRunningInTheBackground) {
    Hosting hosting;
    FakePanel panel;
    std::vector<fs::path> folders;
    for (auto const* name : {"First", "Second"}) {
        auto created = create_server(hosting.request(name), hosting.server.version(), {});
        ASSERT_TRUE(created.has_value()) << created.error().message;
        // Both servers lead to the same fake panel, so the count of stop requests alone tells how
        // many of them were stopped.
        panel.write_api(hosting.root, created->dir, "127.0.0.1");
        folders.push_back(created->dir);
    }
    // The second one was installed as a service: its unit file exists.
    hosting.root.write(hosting.root.path() / "home/.config/systemd/user" /
                           ("varneth-server-" + folders[1].filename().string() + ".service"),
                       "[Unit]\n");
    // Counted under the lock because handlers add to the list on their own threads. The blank at
    // the end of the prefix closes the path, so a longer path that begins alike isn't counted.
    auto stops = [&] {
        std::lock_guard lock(panel.mutex);
        return std::count_if(panel.seen.begin(), panel.seen.end(),
                             [](std::string const& seen) { return seen.starts_with("POST /api/v1/stop "); });
    };

    for (auto const& folder : folders) note_started_server(folder);
    // The same folder with a trailing slash must not be noted a second time, so two servers
    // remain.
    note_started_server(folders[0] / "");
    EXPECT_EQ(started_servers().size(), 2u);
    stop_hosted_server();
    // One stop for two noted servers: the first gets it, and the second is left running because
    // its unit file marks it as a background service.
    EXPECT_EQ(stops(), 1);
    EXPECT_TRUE(started_servers().empty());

    // A deleted server leaves the list; forgetting the list stops nothing.
    for (auto const& folder : folders) note_started_server(folder);
    forget_started_server(folders[1]);
    EXPECT_EQ(started_servers(), std::vector<fs::path>{folders[0]});
    forget_hosted_servers();
    stop_hosted_server();
    // The count is the total since the test began, so an unchanged 1 means that no stop was sent
    // after the list was forgotten.
    EXPECT_EQ(stops(), 1);
}

}  // namespace
}  // namespace varneth::hosting
