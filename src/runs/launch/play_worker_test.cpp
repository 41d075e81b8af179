// The play worker on fake services: the order of its steps, the update progress sent
// once per project, the sign-in's failure with the step in front, a pack's play without
// registry mods, and a ready game (the offline developer game) started and watched.
#include "runs/launch/play_worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <condition_variable>
#include <mutex>

#include "game/instances/lookup.hpp"
#include "services/account/accounts.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

namespace fs = std::filesystem;

// Keeps what play_worker sends, one list for each kind of message, so order can be checked within
// a kind but not between kinds. It needs no lock because play_worker calls its messages on the
// thread that called it.
struct Recorded : PlayMessages {
    std::vector<std::string> progress;
    std::vector<std::vector<std::string>> updates;
    std::vector<std::string> output;
    std::optional<PlayReadiness> ready;

    void play_progress(std::string const& text) override { progress.push_back(text); }
    void auto_updated(std::vector<std::string> const& list) override { updates.push_back(list); }
    void play_output(std::string const& line) override { output.push_back(line); }
    void play_ready(PlayReadiness const& readiness) override {
        // An earlier readiness still being here means a second one was sent. A fresh Recorded is
        // therefore needed for each play.
        EXPECT_FALSE(ready) << "play_ready sent twice";
        ready = readiness;
    }
};

// The watched game's lines and its end.
struct Watched : ChildMessages {
    // Guards lines and end, which the supervised game's messages fill while the test waits for
    // them.
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::string> lines;
    // The outer optional says whether the game has ended, the inner one holds the failure text if
    // there is one. Unset means still running; a game that exits with 3 gives "Exited with exit
    // status: 3".
    std::optional<std::optional<std::string>> end;
    void output_line(std::string const& line, ChildKind, OutputStream) override {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    void child_end(std::optional<std::string> const& failure, ChildKind) override {
        std::lock_guard lock(mutex);
        // Set under the lock before the notification, so a waiter that tests end under the same
        // lock can't miss it.
        end = failure;
        ended.notify_all();
    }
};

// `reported` is what the fake update names through progress, `made` is what it returns as updated.
// They are separate so a test can name a project that ends up with no update.
PlayServices fakes(std::vector<std::string> const& reported, std::vector<std::string> const& made) {
    PlayServices services;
    // Captures copies of both lists, because the callers pass temporaries that are gone before the
    // worker calls this.
    services.auto_update_instance_mods = [=](instances::Instance const&, bool,
                                             std::function<void(std::string const&)> const& progress) {
        for (auto const& name : reported) {
            progress(name);
        }
        return made;
    };
    // Fails on each call, so a play that ends without "Sign in first." shows that no session was
    // asked for.
    services.launch_session = [](std::optional<std::string> const&) -> Result<account::LaunchSession> {
        return fail("Sign in first.");
    };
    return services;
}

// An installed version whose program prints a line and ends with status 3.
// What a developer game says to "--launch-api": whether it offers offline single-player.
std::string launch_api_answer(bool offers_offline) {
    // Both answers name the option. The entry with a "value" doesn't count as offering offline
    // play, which is what the developer-y test relies on.
    std::string options = offers_offline ? R"([{"name": "--developer-single-player"}])"
                                         : R"([{"name": "--developer-single-player", "value": "world"}])";
    // Exits at once when the first argument is --launch-api, so the greeting and status 3 that
    // follow in the script belong to a real start.
    return "if [ \"$1\" = --launch-api ]; then echo '{\"content\": {\"shader\": {\"api\": [\"1\"]}}, \"options\": " +
           options + "}'; exit 0; fi\n";
}

void install_version(testing::TempRoot& temp, std::string const& name, bool offers_offline = true) {
    // temp.write is given paths relative to the root, so the version's folder is converted first.
    auto folder = versions::version_dir(name).lexically_relative(temp.path());
    temp.write(folder / ".installed", "");
    // printf repeats its format for each argument, so every argument gets a line of its own and
    // one with a space stays whole: "two words" prints as "arg:two words". The nonzero status lets
    // a test tell this exit from an ordinary success.
    auto client = temp.write(folder / "varneth-client", "#!/bin/bash\n" + launch_api_answer(offers_offline) +
                                                             "echo \"hello from $1\"\nprintf 'arg:%s\\n' \"$@\"\nexit 3\n");
    // The script is started as a program, so it needs execute permission on top of its contents.
    fs::permissions(client, fs::perms::owner_all);
    // Its resources, which the game is given and which are leased with it.
    fs::create_directories(versions::version_client_dir(name));
}

// Writes settings.json whole. A test that wants further settings writes the file again afterwards
// and repeats the migrated flag, as the developer-x test does.
void select_instance_version(testing::TempRoot& temp, std::string const& name) {
    temp.write(temp.launcher_home().lexically_relative(temp.path()) / "settings.json",
               R"({"instance_versions_migrated": true})");
    // The name goes into the JSON unescaped, so it must hold no quotes or backslashes.
    temp.write(temp.launcher_home().lexically_relative(temp.path()) / "instances.json",
               R"({"instances": {"varneth": {"version": ")" + name + R"("}}})");
}

// Reads the instance from disk, so select_instance_version has to run first. If the lookup fails,
// the expectation is recorded and an empty instance returned, which avoids dereferencing a failed
// result.
instances::Instance main_instance() {
    auto found = instances::find_instance_strict(std::nullopt);
    EXPECT_TRUE(found) << found.error();
    return found ? *found : instances::Instance{};
}

TEST(PlayWorker, StepsInOrderThenTheReadiness) {
    testing::TempRoot temp;
    install_version(temp, "v1.0.0");
    select_instance_version(temp, "v1.0.0");

    // With no account chosen the game is ready to play offline, and says why.
    Recorded offline;
    // The fake session service would fail if asked, so a readiness without a failure shows that it
    // is not reached while no account is chosen.
    play_worker({.version = "v1.0.0", .instance = main_instance()}, fakes({"a"}, {}), offline);
    ASSERT_TRUE(offline.ready);
    EXPECT_FALSE(offline.ready->failure);
    EXPECT_FALSE(offline.ready->session);
    EXPECT_EQ(offline.ready->offline_reason, "no Microsoft account is chosen.");

    // A chosen account's session is asked for; its failure is the play's.
    account::records::Accounts accounts;
    accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
    // The selection is the account's uuid; with it set, the road goes on to ask the session
    // service.
    accounts.selected = accounts.accounts[0].uuid;
    ASSERT_TRUE(account::save_accounts(accounts));
    Recorded plain;
    play_worker({.version = "v1.0.0", .instance = main_instance()}, fakes({"a", "a", "b"}, {"a", "b"}), plain);
    // The names a, a, b give two lines, since the reporter drops a name equal to the one just
    // before it; a, b, a would give three. "Starting the game…" comes last even though the sign-in
    // failed, because play_worker announces it after either outcome.
    EXPECT_EQ(plain.progress,
              (std::vector<std::string>{"Checking the game's assets…", "Updating registry mods…",
                                        "Updating registry mods: a", "Updating registry mods: b",
                                        "Reading the sign-in…", "Starting the game…"}));
    EXPECT_EQ(plain.updates, (std::vector<std::vector<std::string>>{{"a", "b"}}));
    ASSERT_TRUE(plain.ready);
    // The step's name and the service's sentence are joined with a colon.
    EXPECT_EQ(plain.ready->failure, "reading the sign-in: Sign in first.");

    Recorded nothing_changed;
    // Project a is named in the progress but the returned list is empty, so auto_updated must not
    // be called.
    play_worker({.version = "v1.0.0", .instance = main_instance()}, fakes({"a"}, {}), nothing_changed);
    EXPECT_TRUE(nothing_changed.updates.empty());

    // A pack's play has no instance copy: no registry mods, three steps.
    Recorded pack;
    // The fake would name and return a if it were called, but without an instance play_worker
    // leaves update_mods empty.
    play_worker({.version = "v1.0.0"}, fakes({"a"}, {"a"}), pack);
    EXPECT_EQ(pack.progress, (std::vector<std::string>{"Checking the game's assets…", "Reading the sign-in…",
                                                       "Starting the game…"}));
    EXPECT_TRUE(pack.updates.empty());
    EXPECT_TRUE(pack.ready);
}

TEST(PlayWorker, ADeveloperGameWithoutOfflineSinglePlayerIsNotStartedOffline) {
    testing::TempRoot temp;
    temp.env().set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    // With false, the version's answer lists the option as one that takes a value.
    install_version(temp, "developer-y", false);
    select_instance_version(temp, "developer-y");

    Recorded played;
    play_worker({.version = "developer-y", .instance = main_instance()}, fakes({}, {}), played);
    ASSERT_TRUE(played.ready);
    ASSERT_TRUE(played.ready->failure);
    // Searched for rather than compared whole, because the failure text has the name of its step
    // in front.
    EXPECT_NE(played.ready->failure->find(
                  "developer-y doesn't offer offline single-player: its --launch-api answer lists no "
                  "--developer-single-player. Sign in to play it, or install a newer developer build."),
              std::string::npos)
        << *played.ready->failure;
}

TEST(PlayWorker, TheOfflineDeveloperGameIsReadyWithoutASignInAndStarts) {
    testing::TempRoot temp;
    temp.env().set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    install_version(temp, "developer-x");
    select_instance_version(temp, "developer-x");
    // The arguments the player set for every game come after the launcher's own.
    temp.write(temp.launcher_home().lexically_relative(temp.path()) / "settings.json",
               R"({"instance_versions_migrated": true, "game_args": "--fast \"two words\""})");

    Recorded played;
    play_worker({.version = "developer-x", .instance = main_instance()}, fakes({}, {}), played);
    ASSERT_TRUE(played.ready);
    EXPECT_FALSE(played.ready->failure) << *played.ready->failure;
    // start_ready_game copies this flag into its own context, so the start below depends on it
    // being set here.
    EXPECT_TRUE(played.ready->offline);
    EXPECT_FALSE(played.ready->session);

    // Cancel pressed while the launch was being built: no game starts, its leases go,
    // and the next start is free to run.
    auto cancelled = start_ready_game({.instance = main_instance(), .version = "developer-x", .readiness = *played.ready,
                                       .stop = std::make_shared<std::atomic<bool>>(true)},
                                      [](LaunchStep const&) {}, [](std::string const&) {});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().sentence, "The pre-launch command was stopped, so the game did not start.");

    std::vector<std::string> notices;
    // Uses the same instance and version as the cancelled start, so a lease left over from that
    // one would show here.
    auto started = start_ready_game({.instance = main_instance(), .version = "developer-x", .readiness = *played.ready},
                                    [](LaunchStep const&) {}, [&](std::string const& line) { notices.push_back(line); });
    ASSERT_TRUE(started) << started.error().text();
    EXPECT_NE(std::find(notices.begin(), notices.end(),
                        "Offline developer session: single-player only; no account features."),
              notices.end());
    auto watched = std::make_shared<Watched>();
    auto child = supervise_child(ChildKind::Game, std::move(started->child), watched);
    // The lock is held to the end of the test, which covers the reads of lines and end below.
    // Waiting on the condition also works if the game has ended before the wait begins.
    std::unique_lock lock(watched->mutex);
    watched->ended.wait(lock, [&] { return watched->end.has_value(); });
    EXPECT_EQ(*watched->end, "Exited with exit status: 3");
    EXPECT_NE(std::find(watched->lines.begin(), watched->lines.end(), "hello from --resources"), watched->lines.end());
    auto first_arg = std::find(watched->lines.begin(), watched->lines.end(), "arg:--developer-single-player");
    ASSERT_NE(first_arg, watched->lines.end());
    // Compares everything after the launcher's last argument, so both order and splitting are
    // checked: --fast "two words" must arrive as exactly two arguments.
    EXPECT_EQ(std::vector<std::string>(first_arg + 1, watched->lines.end()),
              (std::vector<std::string>{"arg:--fast", "arg:two words"}));
    ASSERT_TRUE(child.exit_status());
    EXPECT_EQ(child.exit_status()->code, 3);
    // The script ended by itself with status 3, which must not be taken for a stop by the player.
    EXPECT_FALSE(child.stopped_by_user());
}

}  // namespace
}  // namespace varneth::launch
