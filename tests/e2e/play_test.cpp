// `play`, `server` and `logs` as a user runs them: signed in against the loopback fake
// of Microsoft's services, with a stand-in `varneth-client` installed as a version that
// records what it was given. The game runs in the foreground; the launcher exits with
// its status after recording play time and running the post-exit command.
#include <gtest/gtest.h>
#include <httplib.h>

#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "game/game_log/game_logs.hpp"
#include "game/instances/lookup.hpp"
#include "runs/launch/play_worker.hpp"
#include "support/fake_services.hpp"
#include "support/loopback_server.hpp"
#include "mod_package/holder/run_root.hpp"
#include "support/stand_in.hpp"
#include "support/zip_maker.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

// Records its arguments, environment, working folder and whether its folder's run
// record could be taken exclusively, then plays for the seconds in `play-seconds` (none
// when it is missing) and ends as `ending` says.
constexpr char const* k_client = R"SH(#!/bin/bash
out="$VARNETH_TEST_OUT"
printf '%s\n' "$@" > "$out/args"
env > "$out/env"
pwd > "$out/cwd"
name=$(printf '%s' "$(stat -c '%d:%i' .)" | sha256sum | cut -d' ' -f1)
flock -n -x "$VARNETH_LAUNCHER_HOME/run-leases/$name" true; echo $? > "$out/flock"
echo $$ > "$out/pid.part" && mv "$out/pid.part" "$out/pid"
if [ -e "$out/play-seconds" ]; then sleep "$(cat "$out/play-seconds")"; fi
case "$(cat "$out/ending")" in
  kill) kill -9 $$ ;;
  wait) while [ ! -e "$out/release" ]; do sleep 0.05; done; exit 0 ;;
  *) exit "$(cat "$out/ending")" ;;
esac
)SH";

class Play : public ::testing::Test {
protected:
    void SetUp() override {
        fake.point_environment_here(root.env());
        root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
        root.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        root.env().set("VARNETH_TEST_OUT", out.string());
        root.env().set("VARNETH_GITHUB_TOKEN", "launcher-secret");
        fs::create_directories(out);
        auto version = root.launcher_home() / "versions" / "v1.0.0";
        root.write(version / ".installed", "");
        // Its resources, which the game is given and which are leased with it.
        fs::create_directories(version / ".local/varneth-client/26.3");
        auto client = root.write(version / "varneth-client", k_client);
        fs::permissions(client, fs::perms::owner_all);
        root.write(root.launcher_home() / "settings.json",
                   R"({"selected": "v1.0.0", "following": "v1.0.0", "instance_versions_migrated": true})");
        root.write(root.launcher_home() / "instances.json",
                   R"({"instances": {"varneth": {"version": "v1.0.0", "launch": {"post_exit": "touch \"$VARNETH_TEST_OUT/post-exit\""}}}})");
        fake.script([](auto& s) { s.minecraft_lifetime = 7200; });
        auto signed_in = launcher({"account", "sign-in"});
        ASSERT_EQ(signed_in.status.code, 0) << signed_in.stderr_text;
    }

    std::string read(std::string const& name) { return base::read_whole_file(out / name).value(); }

    std::uint64_t played() {
        auto store = nlohmann::json::parse(base::read_whole_file(root.launcher_home() / "instances.json").value());
        return store["instances"]["varneth"].value("played_secs", std::uint64_t{0});
    }

    testing::TempRoot root;
    fs::path out = root.path() / "out";
    testing::FakeServices fake;
};

TEST_F(Play, RunsTheClientInTheForeground) {
    root.write(out / "ending", "3");
    root.write(out / "play-seconds", "1");  // a second of play to record
    auto run = launcher({"play", "--arg", "--server-thread"});
    EXPECT_EQ(run.status.code, 3) << run.stderr_text;
    EXPECT_EQ(run.stdout_text, "");
    EXPECT_NE(run.stderr_text.find("Varneth: Play: reading the sign-in\u2026\n"), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("Varneth: Play: checking the game's assets\u2026\n"), std::string::npos);
    EXPECT_NE(run.stderr_text.find("Varneth: Play: applying the instance's profile\u2026\nVarneth: Play: preparing "
                                   "Java jars\u2026\n"),
              std::string::npos)
        << run.stderr_text;

    auto args = read("args");
    auto client_dir = (root.launcher_home() / "versions/v1.0.0/.local/varneth-client/26.3").string();
    EXPECT_TRUE(args.starts_with("--resources\n" + client_dir + "\n--session-file\n")) << args;
    EXPECT_TRUE(args.ends_with("--server-thread\n")) << args;
    auto env = read("env");
    EXPECT_NE(env.find("VARNETH_RUNTIME_SOURCE=" + (root.launcher_home() / "versions/v1.0.0").string() + "\n"),
              std::string::npos);
    EXPECT_NE(env.find("INST_ID=varneth\n"), std::string::npos);
    EXPECT_EQ(env.find("VARNETH_GITHUB_TOKEN"), std::string::npos);
    EXPECT_EQ(env.find("VARNETH_LAUNCHER_GAME_COMMAND"), std::string::npos);
    EXPECT_EQ(read("cwd"), root.varneth_home().string() + "\n");
    // Its folder was leased while it ran.
    EXPECT_EQ(read("flock"), "1\n");
    EXPECT_GE(played(), 1u);
    EXPECT_TRUE(fs::exists(out / "post-exit"));
    for (auto const& token : fake.issued_tokens()) {
        EXPECT_EQ(run.stderr_text.find(token), std::string::npos);
    }

    fs::remove(out / "play-seconds");
    root.write(out / "ending", "kill");
    EXPECT_EQ(launcher({"play"}).status.code, 137);
}

// A launcher killed, or whose terminal closed, while it watches: the game goes on, the
// time played so far is recorded, and the post-exit command waits for no one.
TEST_F(Play, TheGameOutlivesTheLauncherAndItsPlayIsRecorded) {
    // Running, and no zombie left for whoever adopted it.
    auto alive = [](pid_t pid) {
        auto stat = base::read_whole_file(fs::path("/proc") / std::to_string(pid) / "stat");
        auto close = stat ? stat->rfind(')') : std::string::npos;
        return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z';
    };
    root.write(out / "ending", "wait");
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove(out / "pid");
        fs::remove(out / "release");
        auto store = nlohmann::json::parse(base::read_whole_file(root.launcher_home() / "instances.json").value());
        store["instances"]["varneth"].erase("last_played");
        root.write(root.launcher_home() / "instances.json", store.dump());

        auto run = base::spawn({.program = testing::built_program("varneth-launcher"), .args = {"play"},
                                .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Null, .stderr_ = base::Stdio::Null});
        ASSERT_TRUE(run) << run.error();
        while (!fs::exists(out / "pid")) {
            ASSERT_FALSE(run->try_wait().value()) << "the launcher ended before the game started";
            ::usleep(20'000);
        }
        pid_t game = std::stoi(read("pid"));
        ASSERT_EQ(::kill(run->pid(), signal), 0);
        auto status = run->wait();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(status->code, 128 + signal);

        EXPECT_TRUE(alive(game)) << "the game ended with the launcher";
        EXPECT_FALSE(fs::exists(out / "post-exit"));
        store = nlohmann::json::parse(base::read_whole_file(root.launcher_home() / "instances.json").value());
        EXPECT_TRUE(store["instances"]["varneth"].contains("last_played")) << store.dump();

        root.write(out / "release", "");
        while (alive(game)) {
            ::usleep(20'000);
        }
    }
}

// On the road to play, a resource pack installed from Varneth's registry is brought up
// to date by itself: a copy of the old file is kept and recorded until a later start
// finds the update in place and lets the copy go.
TEST_F(Play, RegistryContentUpdatesItselfBeforeTheGame) {
    root.write(out / "ending", "0");
    auto index = root.path() / "index.json";
    root.env().set("VARNETH_MOD_INDEX", index.string());
    auto version = [&](std::string const& number) {
        auto file = root.path() / "files" / ("glass-" + number + ".zip");
        fs::create_directories(file.parent_path());
        testing::make_zip(file, {{"pack.mcmeta", R"({"pack": {"pack_format": 46, "description": ")" + number + "\"}}"}});
        return R"({"version": ")" + number + R"(", "api": "46", "game": "26.3", "file": {"name": "glass.zip", "url": "file://)" +
               file.string() + R"(", "size": )" + std::to_string(fs::file_size(file)) + R"(, "sha256": ")" +
               base::file_digest_hex(base::DigestKind::Sha256, file).value() + R"("}})";
    };
    auto publish = [&](std::string const& versions) {
        ASSERT_TRUE(base::write_file_atomic(index, R"({"schema": 1, "projects": [{"id": "glass", "kind": "resourcepack",
            "name": "Clear Glass", "summary": "s", "license": "MIT", "source": "https://example.org/g",
            "versions": [)" + versions + "]}]}"));
    };
    publish(version("1.0"));
    auto installed = launcher({"mods", "install", "glass", "--source", "varneth"});
    ASSERT_EQ(installed.status.code, 0) << installed.stderr_text;
    auto home = root.varneth_home();
    auto old_bytes = base::read_whole_file(home / "resourcepacks/glass.zip").value();
    publish(version("1.1") + ", " + version("1.0"));

    auto run = launcher({"play"});
    ASSERT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("Updated automatically: Clear Glass 1.1.\n"), std::string::npos) << run.stderr_text;
    auto listed = nlohmann::json::parse(base::read_whole_file(home / "mod-browser.json").value());
    EXPECT_NE(listed.dump().find(R"("version":"1.1")"), std::string::npos) << listed.dump();
    auto kept = nlohmann::json::parse(base::read_whole_file(home / "mod-browser/replaced.json").value());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["copy"], "mod-browser/replaced/glass");
    EXPECT_EQ(kept[0]["entry"]["version"], "1.0");
    EXPECT_EQ(base::read_whole_file(home / "mod-browser/replaced/glass").value(), old_bytes);

    // The next start finds the update in place: the copy and its record go.
    auto again = launcher({"play"});
    ASSERT_EQ(again.status.code, 0) << again.stderr_text;
    EXPECT_EQ(again.stderr_text.find("Updated automatically"), std::string::npos) << again.stderr_text;
    EXPECT_FALSE(fs::exists(home / "mod-browser/replaced.json"));
    EXPECT_FALSE(fs::exists(home / "mod-browser/replaced/glass"));
}

TEST_F(Play, WaitsForTheJavaJarsItsPackagesName) {
    root.write(out / "ending", "0");
    auto sha512 = base::digest_hex(base::DigestKind::Sha512, "lib jar");
    root.write(root.varneth_home() / "varneth-mods/on/varneth-mod.toml",
               "id = \"on\"\nname = \"N\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
               "[[jar]]\nid = \"lib\"\nversion = \"1.0\"\nsha512 = \"" + sha512 + "\"\n");
    root.write(root.varneth_home() / "varneth-mods.txt", "mod.on:true\n");
    auto cached = root.varneth_home() / "jars" / (sha512 + ".jar");
    auto refused = launcher({"play"});
    EXPECT_NE(refused.status.code, 0);
    EXPECT_NE(refused.stderr_text.find("Jar downloads were not allowed. Supply the original files at these exact "
                                       "cache paths, or pass --allow-jar-downloads:\non: lib 1.0: " +
                                       cached.string() + "\n"),
              std::string::npos)
        << refused.stderr_text;
    EXPECT_FALSE(fs::exists(out / "args"));

    // With the player's consent the jar is asked of Modrinth, which doesn't know it here.
    auto modrinth = testing::LoopbackServer::http();
    modrinth->server().Post("/version_files", [](httplib::Request const&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    root.env().set("VARNETH_ENDPOINT_MODRINTH_API", modrinth->base_url());
    auto asked = launcher({"play", "--allow-jar-downloads"});
    EXPECT_NE(asked.status.code, 0);
    EXPECT_EQ(asked.stderr_text.find("Jar downloads were not allowed"), std::string::npos) << asked.stderr_text;
    EXPECT_NE(asked.stderr_text.find("no exact file on Modrinth"), std::string::npos) << asked.stderr_text;
    EXPECT_FALSE(fs::exists(out / "args"));

    // The dedicated server's jar step takes the same consent, on a prepared version.
    root.write(root.launcher_home() / "versions/v1.0.0/.local/varneth-client/26.3/varneth-resources.json", "{}");
    auto server_dir = (root.path() / "srv").string();
    auto server_refused = launcher({"server", "--accept-eula", "--dir", server_dir});
    EXPECT_NE(server_refused.status.code, 0);
    EXPECT_NE(server_refused.stderr_text.find("Jar downloads were not allowed"), std::string::npos)
        << server_refused.stderr_text;
    auto server_asked = launcher({"server", "--accept-eula", "--dir", server_dir, "--allow-jar-downloads"});
    EXPECT_NE(server_asked.status.code, 0);
    EXPECT_EQ(server_asked.stderr_text.find("Jar downloads were not allowed"), std::string::npos)
        << server_asked.stderr_text;
    EXPECT_NE(server_asked.stderr_text.find("no exact file on Modrinth"), std::string::npos) << server_asked.stderr_text;
    EXPECT_FALSE(fs::exists(out / "args"));

    // The window's start asks the player instead, with the missing jars: no is the
    // terminal's refusal, yes asks Modrinth.
    auto instance = instances::instance_by_id("varneth").value();
    for (bool yes : {false, true}) {
        std::vector<port::jar_cache::JarRef> asked;
        auto started = launch::start_ready_game(
            {.instance = instance,
             .version = "v1.0.0",
             .readiness = {.offline = true},
             .ask_jar_downloads =
                 [&](std::vector<port::jar_cache::JarRef> const& jars) {
                     asked = jars;
                     return yes;
                 }},
            [](launch::LaunchStep const&) {}, [](std::string const&) {});
        ASSERT_FALSE(started);
        EXPECT_EQ(asked, (std::vector<port::jar_cache::JarRef>{{"lib", "1.0", sha512}}));
        auto text = started.error().text();
        EXPECT_EQ(text.find("Jar downloads were not allowed") == std::string::npos, yes) << text;
        EXPECT_EQ(text.find("no exact file on Modrinth") != std::string::npos, yes) << text;
    }
    EXPECT_FALSE(fs::exists(out / "args"));

    root.write(cached, "lib jar");
    auto run = launcher({"play"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_TRUE(fs::exists(out / "args"));
}

// Packages whose jars can't be made ready stop the start before the game runs: one
// digest named as two jars by two packages, and a package beside the program that
// can't be read.
TEST_F(Play, RefusesPackagesWhoseJarsDisagreeOrCantBeRead) {
    root.write(out / "ending", "0");
    auto sha512 = base::digest_hex(base::DigestKind::Sha512, "lib jar");
    auto package = [&](std::string const& id, std::string const& version) {
        return "id = \"" + id + "\"\nname = \"N\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
               "[[jar]]\nid = \"lib\"\nversion = \"" + version + "\"\nsha512 = \"" + sha512 + "\"\n";
    };
    root.write(root.varneth_home() / "varneth-mods/a/varneth-mod.toml", package("a", "1.0"));
    root.write(root.varneth_home() / "varneth-mods/b/varneth-mod.toml", package("b", "2.0"));
    root.write(root.varneth_home() / "varneth-mods.txt", "mod.a:true\nmod.b:true\n");
    auto clash = launcher({"play"});
    EXPECT_NE(clash.status.code, 0);
    EXPECT_NE(clash.stderr_text.find("SHA-512 " + sha512 + " names both lib 1.0 and lib 2.0."), std::string::npos)
        << clash.stderr_text;
    EXPECT_FALSE(fs::exists(out / "args"));

    fs::remove_all(root.varneth_home() / "varneth-mods/b");
    auto broken = root.write(root.launcher_home() / "versions/v1.0.0/varneth-native-mods/broken.vmod", "not a zip");
    auto unreadable = launcher({"play"});
    EXPECT_NE(unreadable.status.code, 0);
    EXPECT_NE(unreadable.stderr_text.find("error: " + broken.string() + ": "), std::string::npos)
        << unreadable.stderr_text;
    EXPECT_FALSE(fs::exists(out / "args"));
}

TEST_F(Play, StartsAHolderBuildThroughTheHandOff) {
    auto client = root.launcher_home() / "versions/v1.0.0/varneth-client";
    fs::remove(client);
    fs::copy_file(testing::built_program("stand_in_holder"), client);
    root.env().set("STAND_IN_HOLDER_REPORT", (out / "report").string());
    auto run = launcher({"play"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    auto report = read("report");
    EXPECT_TRUE(report.ends_with("\ncommitted\n")) << report;
    EXPECT_EQ(report.find("VARNETH_LAUNCHER_GAME_COMMAND"), std::string::npos);
    EXPECT_FALSE(fs::is_empty(root.launcher_home() / "run-records"));
}

TEST_F(Play, ABusyFolderStopsTheStart) {
    root.write(out / "ending", "0");
    fs::create_directories(root.varneth_home());
    auto registry = mod_package::holder::open_run_root(root.launcher_home()).value();
    auto folder = mod_package::holder::open_dir_handle(root.varneth_home()).value();
    auto cleanup = mod_package::holder::open_path_record(registry, folder.get(), base::LockMode::Exclusive);
    ASSERT_TRUE(cleanup);
    auto run = launcher({"play"});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_TRUE(run.stderr_text.ends_with(
        "error: A native build or cache cleanup is running. Try again when it finishes.\n"))
        << run.stderr_text;
    EXPECT_FALSE(fs::exists(out / "args"));
    // The game never ran: no play time, no last play and no post-exit command.
    EXPECT_FALSE(fs::exists(out / "post-exit"));
    auto store = nlohmann::json::parse(base::read_whole_file(root.launcher_home() / "instances.json").value());
    EXPECT_FALSE(store["instances"]["varneth"].contains("played_secs")) << store.dump();
    EXPECT_FALSE(store["instances"]["varneth"].contains("last_played")) << store.dump();
}

// The window's play, in this process, with the launcher's own services: the play
// worker's steps and readiness, then the start of the ready game and its end.
struct WindowPlay : launch::PlayMessages, launch::ChildMessages {
    std::vector<std::string> steps;
    std::optional<launch::PlayReadiness> ready;
    std::mutex mutex;
    std::condition_variable ended_signal;
    std::optional<std::optional<std::string>> ended;  // guarded by mutex
    void play_progress(std::string const& text) override { steps.push_back(text); }
    void auto_updated(std::vector<std::string> const&) override {}
    void play_output(std::string const&) override {}
    void play_ready(launch::PlayReadiness const& readiness) override { ready = readiness; }
    void output_line(std::string const&, launch::ChildKind, launch::OutputStream) override {}
    void child_end(std::optional<std::string> const& failure, launch::ChildKind) override {
        std::lock_guard lock(mutex);
        ended = failure;
        ended_signal.notify_all();
    }
};

// A command line as the stand-ins recorded it, one word a line, with the read-once
// session file's path (new for every launch) named by its place.
std::string without_session_path(std::string words) {
    auto at = words.find("--session-file\n");
    if (at != std::string::npos) {
        auto start = at + std::string("--session-file\n").size();
        words.replace(start, words.find('\n', start) - start, "<session file>");
    }
    return words;
}

TEST_F(Play, TheTerminalAndThePlayWorkerRunTheSameSteps) {
    // A wrapper on a private PATH that the instance's launch options name: it records
    // the whole command line it is given, then runs it without its own flag.
    testing::StandInPath bin(root.path() / "bin");
    bin.add("recording-wrapper", "printf '%s\\n' \"$@\" > \"$VARNETH_TEST_OUT/wrapped-$ROAD\"\nshift\nexec \"$@\"\n");
    bin.put_first_on_path(root.env());
    root.env().set("VARNETH_LAUNCHER_LINUX_TOOLS", "");
    root.write(root.launcher_home() / "instances.json",
               R"({"instances": {"varneth": {"version": "v1.0.0", "launch": {"wrapper": "recording-wrapper --flag",
                   "env": {"PLAYED_FROM": "either"}}}}})");
    root.write(out / "ending", "0");

    root.env().set("ROAD", "terminal");
    auto terminal = launcher({"play", "--instance", "varneth"});
    ASSERT_EQ(terminal.status.code, 0) << terminal.stderr_text;
    auto terminal_args = read("args");
    auto terminal_line = read("wrapped-terminal");

    root.env().set("ROAD", "window");
    auto window = std::make_shared<WindowPlay>();
    auto instance = instances::instance_by_id("varneth").value();
    launch::play_worker({.version = "v1.0.0", .instance = instance}, launch::default_play_services({}), *window);
    ASSERT_TRUE(window->ready);
    ASSERT_FALSE(window->ready->failure) << *window->ready->failure;
    auto started = launch::start_ready_game(
        {.instance = instance, .version = "v1.0.0", .readiness = *window->ready},
        [&](launch::LaunchStep const& step) { window->steps.emplace_back(step.title); }, [](std::string const&) {},
        [&](std::string const& step) { window->steps.push_back(step); });
    ASSERT_TRUE(started) << started.error().text();
    auto game = launch::supervise_child(launch::ChildKind::Game, std::move(started->child), window);
    {
        std::unique_lock lock(window->mutex);
        window->ended_signal.wait(lock, [&] { return window->ended.has_value(); });
    }
    EXPECT_EQ(*window->ended, std::nullopt);
    ASSERT_TRUE(game.exit_status());
    EXPECT_EQ(game.exit_status()->code, 0);
    auto window_args = read("args");
    auto window_line = read("wrapped-window");

    EXPECT_TRUE(terminal_line.starts_with("--flag\n" + (root.launcher_home() / "versions/v1.0.0/varneth-client").string() +
                                          "\n--resources\n"))
        << terminal_line;
    EXPECT_NE(terminal_line.find("--session-file\n"), std::string::npos) << terminal_line;
    EXPECT_EQ(without_session_path(window_line), without_session_path(terminal_line));
    EXPECT_EQ(without_session_path(window_args), without_session_path(terminal_args));
    EXPECT_NE(read("env").find("PLAYED_FROM=either\n"), std::string::npos);

    // Both roads walked the one table: the terminal traces its two slow steps by name,
    // the window shows the titles of the steps its worker and its start run (and
    // updates registry mods, which the terminal does not).
    std::vector<std::string> terminal_steps;
    std::string const prefix = "Varneth: Play: ";
    for (std::size_t at = 0; (at = terminal.stderr_text.find(prefix, at)) != std::string::npos;) {
        auto end = terminal.stderr_text.find("\u2026\n", at);
        terminal_steps.push_back(terminal.stderr_text.substr(at + prefix.size(), end - at - prefix.size()));
        at = end;
    }
    EXPECT_EQ(terminal_steps, (std::vector<std::string>{"checking the game's assets", "reading the sign-in",
                                                        "applying the instance's profile", "preparing Java jars"}));
    EXPECT_EQ(window->steps, (std::vector<std::string>{"Checking the game's assets…", "Updating registry mods…",
                                                      "Reading the sign-in…", "Starting the game…",
                                                      "Building the command…", "Applying the instance's profile…",
                                                      "Preparing Java jars…", "Marking the game's folders as in use…",
                                                      "Starting the game…"}));
}

// What `logs` prints of a log's end, a log of any size read only as far as its window,
// and a line of any length shown only as far as its bound.
TEST_F(Play, LogsOfEveryShape) {
    auto const window = static_cast<std::size_t>(game_log::k_log_tail_window);
    auto const bound = game_log::k_log_line_shown;
    std::string numbered;
    for (int n = 0; n < 20000; ++n) numbered += "line " + std::to_string(n) + "\n";
    std::string const long_line(window + 10, 'x');
    std::string short_lines;
    while (short_lines.size() < window + 800) short_lines += "0123456\n";
    std::string accents;
    while (accents.size() < window + 10) accents += "\u00e9";
    struct Case {
        std::string name;
        std::string log;
        std::vector<std::string> args;
        std::string printed;
    } const cases[] = {
        {"empty file", "", {"logs"}, "\n"},
        {"no final line feed", "one\ntwo", {"logs"}, "one\ntwo\n"},
        {"crlf", "one\r\ntwo\r\n", {"logs"}, "one\ntwo\n"},
        {"a lone carriage return at the end", "one\r", {"logs"}, "one\r\n"},
        {"exactly the lines asked", "a\nb\nc\n", {"logs", "--lines", "3"}, "a\nb\nc\n"},
        {"more lines than asked", numbered, {"logs", "--lines", "2"}, "line 19998\nline 19999\n"},
        {"no line asked", "one\r\ntwo\nthree\n", {"logs", "--lines", "0"}, "\n"},
        {"blank lines kept", "a\n\n\n", {"logs", "--lines", "2"}, "\n\n"},
        {"a line longer than the window", long_line, {"logs", "--lines", "5"}, "\u2026" + std::string(bound, 'x') + "\n"},
        {"a cut line among those asked", long_line + "\nlast\n", {"logs", "--lines", "2"},
         "\u2026" + std::string(bound, 'x') + "\nlast\n"},
        {"a long line between short ones", "a\n" + std::string(bound + 1, 'y') + "\nb\n", {"logs", "--lines", "3"},
         "a\n\u2026" + std::string(bound, 'y') + "\nb\n"},
        {"a line just at the bound", std::string(bound, 'z') + "\n", {"logs"}, std::string(bound, 'z') + "\n"},
        {"more lines than the window holds", short_lines, {"logs", "--lines", "18446744073709551615"},
         short_lines.substr(short_lines.size() - window)},
        {"a cut inside a character", accents + "x", {"logs"}, "\u2026" + accents.substr(accents.size() - bound + 2) + "x\n"},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        root.write(root.varneth_home() / "logs/latest.log", each.log);
        auto run = launcher(each.args);
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        EXPECT_EQ(run.stdout_text.size(), each.printed.size());
        EXPECT_TRUE(run.stdout_text == each.printed) << run.stdout_text.substr(0, 200);
    }
}

// A terminal is never handed a log's controls raw: a log a crash left full of zeros, or
// a chat line that carries an escape sequence, shows them escaped as every text does.
// Into a pipe the log goes byte for byte.
TEST_F(Play, LogsToATerminalShowTheirControlsEscaped) {
    root.write(root.varneth_home() / "logs/latest.log", std::string("chat \x1b]0;owned\x07\n", 16) + std::string(3, '\0'));
    int terminal = -1;
    int shown = -1;
    ASSERT_EQ(::openpty(&terminal, &shown, nullptr, nullptr, nullptr), 0);
    base::UniqueFd reader(terminal);
    base::UniqueFd writer(shown);
    auto child = base::spawn({.program = testing::built_program("varneth-launcher"),
                              .args = {"logs", "--lines", "2"},
                              .stdout_ = base::Stdio::File,
                              .stdout_file = writer.get()});
    ASSERT_TRUE(child) << child.error();
    writer.reset();
    ASSERT_TRUE(child->wait());
    std::string printed;
    char buffer[4096];
    for (ssize_t got; (got = ::read(reader.get(), buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(got));
    // The terminal itself turns each line feed into a carriage return and a line feed.
    EXPECT_EQ(printed, "chat \\x1b]0;owned\\x07\r\n\\x00\\x00\\x00\r\n");
    EXPECT_EQ(launcher({"logs", "--lines", "2"}).stdout_text, std::string("chat \x1b]0;owned\x07\n\0\0\0\n", 20));
}

TEST_F(Play, Logs) {
    root.write(root.varneth_home() / "logs/latest.log", "one\r\ntwo\nthree\n");
    EXPECT_EQ(launcher({"logs"}).stdout_text, "one\ntwo\nthree\n");
    auto json = nlohmann::json::parse(launcher({"logs", "--lines", "1", "--json"}).stdout_text);
    EXPECT_EQ(json["text"], "three\n");
    auto crash = launcher({"logs", "--crash"});
    EXPECT_EQ(crash.status.code, 1);
    EXPECT_EQ(crash.stderr_text,
              "error: No crash report in " + (root.varneth_home() / "crash-reports").string() + ".\n");

    // A Java instance keeps its log in its own game folder: selected, or named.
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21"}}}})");
    fs::path mc = root.varneth_home() / "instances/mc";
    root.write(mc / "logs/latest.log", "java one\njava two\n");
    root.write(mc / "crash-reports/crash-2026-01-02.txt", "newer\n");
    root.write(mc / "crash-reports/crash-2026-01-01.txt", "older\n");
    EXPECT_EQ(launcher({"logs", "--instance", "MC", "--lines", "1"}).stdout_text, "java two\n");
    EXPECT_EQ(launcher({"logs", "--instance", "MC", "--crash"}).stdout_text, "newer\n");
    ASSERT_EQ(launcher({"instance", "select", "MC"}).status.code, 0);
    EXPECT_EQ(launcher({"logs"}).stdout_text, "java one\njava two\n");
    EXPECT_EQ(launcher({"logs", "--instance", "varneth"}).stdout_text, "one\ntwo\nthree\n");
    EXPECT_EQ(launcher({"logs", "--instance", "Nope"}).stderr_text,
              "error: No instance Nope: varneth-launcher instance list shows them\n");
}

}  // namespace
}  // namespace varneth
