// The play worker on fake services: the order of its steps, the update progress sent
// once per project, the sign-in's failure with the step in front, and a game that
// starts (the offline developer game) with its output captured and its status sent.
#include "game/launch/play_worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

namespace fs = std::filesystem;

// Keeps the messages of each kind in the order they arrive. The optional around the outcome tells
// "never sent" from "sent as a failure", which is why the tests check first that it is there and
// then what it holds.
struct Recorded : PlayMessages {
    std::vector<std::string> progress;
    std::vector<std::vector<std::string>> updates;
    std::vector<std::string> output;
    std::optional<PlayOutcome> ended;

    void play_progress(std::string const& text) override { progress.push_back(text); }
    void auto_updated(std::vector<std::string> const& list) override { updates.push_back(list); }
    // Called from the two threads that read the game's output too.
    void play_output(std::string const& line) override {
        // Only the output needs the lock, because the other messages come from the thread that
        // runs the worker. The tests read the list without it, as the reader threads have been
        // joined by then.
        std::lock_guard lock(mutex);
        output.push_back(line);
    }
    std::mutex mutex;
    void play_ended(PlayOutcome const& outcome) override {
        EXPECT_FALSE(ended) << "play_ended sent twice";
        ended = outcome;
    }
};

// The names reported as progress and the updates returned are separate lists, so a test can have a
// project looked at without being changed. The session always fails, so a play that needs a
// sign-in stops at that step.
PlayServices fakes(std::vector<std::string> const& reported, std::vector<std::string> const& made) {
    PlayServices services;
    // The lists are captured by copy, so the returned services do not depend on how long the
    // caller's arguments live.
    services.auto_update_instance_mods = [=](instances::Instance const&, bool,
                                             std::function<void(std::string const&)> const& progress) {
        for (auto const& name : reported) {
            progress(name);
        }
        return made;
    };
    services.launch_session = [](std::optional<std::string> const&) -> Result<account::LaunchSession> {
        return fail("Sign in first.");
    };
    return services;
}

// An installed version whose program prints a line and ends with status 3.
void install_version(testing::TempRoot& temp, std::string const& name) {
    // The version folder comes as a full path, while the temporary root writes to paths relative
    // to itself, so the root is taken off first.
    auto folder = versions::version_dir(name).lexically_relative(temp.path());
    temp.write(folder / ".installed", "");
    // Echoing the first argument shows that the command line reached the program, and status 3
    // cannot be mistaken for an ordinary success.
    auto client = temp.write(folder / "varneth-client", "#!/bin/bash\necho \"hello from $1\"\nexit 3\n");
    // The script can be started only once its owner may execute it.
    fs::permissions(client, fs::perms::owner_all);
    // Its resources, which the game is given and which are leased with it.
    fs::create_directories(versions::version_client_dir(name));
}

// Makes the instance "varneth" use the given version, which is what a job without an instance id
// then plays.
void select_instance_version(testing::TempRoot& temp, std::string const& name) {
    temp.write(temp.launcher_home().lexically_relative(temp.path()) / "settings.json",
               R"({"instance_versions_migrated": true})");
    temp.write(temp.launcher_home().lexically_relative(temp.path()) / "instances.json",
               R"({"instances": {"varneth": {"version": ")" + name + R"("}}})");
}

TEST(PlayWorker, StepsInOrderUntilTheSignInFails) {
    testing::TempRoot temp;
    install_version(temp, "v1.0.0");
    select_instance_version(temp, "v1.0.0");

    Recorded plain;
    play_worker({}, fakes({"a", "a", "b"}, {"a", "b"}), plain);
    // The doubled "a" shows up once, and the sign-in title is last because the failing session
    // ends the road before any later step is announced.
    EXPECT_EQ(plain.progress,
              (std::vector<std::string>{"Checking the instance…", "Choosing the version…",
                                        "Checking the game's assets…", "Updating registry mods…",
                                        "Updating registry mods: a", "Updating registry mods: b",
                                        "Reading the sign-in…"}));
    EXPECT_EQ(plain.updates, (std::vector<std::vector<std::string>>{{"a", "b"}}));
    ASSERT_TRUE(plain.ended);
    ASSERT_FALSE(*plain.ended);
    // The failure carries the step's plain name, not the title shown as progress, with the
    // session's own sentence beside it.
    EXPECT_EQ(plain.ended->error(), (base::StepFailure{"reading the sign-in", "Sign in first."}));

    Recorded nothing_changed;
    // A project is reported here but no update is made, so the message about updated mods must not
    // be sent at all.
    play_worker({}, fakes({"a"}, {}), nothing_changed);
    EXPECT_TRUE(nothing_changed.updates.empty());

    Recorded unknown;
    // An unknown instance id fails in the very first step, so neither the updates nor the sign-in
    // are reached.
    play_worker({.instance = "nobody"}, fakes({}, {}), unknown);
    ASSERT_TRUE(unknown.ended);
    ASSERT_FALSE(*unknown.ended);
    EXPECT_EQ(unknown.ended->error().step, "checking the instance");
}

TEST(PlayWorker, TheOfflineDeveloperGameStartsWithoutASignIn) {
    testing::TempRoot temp;
    temp.env().set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    install_version(temp, "developer-x");
    select_instance_version(temp, "developer-x");

    Recorded played;
    // The fake session would fail if it were asked, so a good outcome also proves that this game
    // starts without one.
    play_worker({}, fakes({}, {}), played);
    ASSERT_TRUE(played.ended);
    ASSERT_TRUE(*played.ended) << played.ended->error().text();
    // A game that ends with a non-zero status still counts as a play that worked: the 3 is carried
    // as the value, not as a failure.
    EXPECT_EQ((*played.ended)->code, 3);
    EXPECT_EQ(played.progress.back(), "Recording the play time…");
    // The lines are searched for anywhere in the output, so the test does not depend on how
    // notices and game output are interleaved.
    EXPECT_NE(std::find(played.output.begin(), played.output.end(), "hello from --resources"), played.output.end());
    EXPECT_NE(std::find(played.output.begin(), played.output.end(),
                        "Offline developer session: single-player only; no account features."),
              played.output.end());
}

}  // namespace
}  // namespace varneth::launch
