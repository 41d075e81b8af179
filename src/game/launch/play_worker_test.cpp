// The play worker on fake services: the order of its steps, the update progress sent
// once per project, and the sign-in outcome it hands back.
#include "game/launch/play_worker.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

struct Recorded : PlayMessages {
    std::vector<std::string> progress;
    std::vector<std::vector<std::string>> updates;
    std::optional<PlayReady> ready;

    void play_progress(std::string const& text) override { progress.push_back(text); }
    void auto_updated(std::vector<std::string> const& list) override { updates.push_back(list); }
    void play_ready(PlayReady outcome) override { ready = std::move(outcome); }
};

PlayServices fakes(std::vector<std::string> const& reported, std::vector<std::string> const& made) {
    PlayServices services;
    services.prepare_version_data = [](std::string const&) {};
    services.auto_update_instance_mods = [=](instances::Instance const&, bool,
                                             std::function<void(std::string const&)> const& progress) {
        for (auto const& name : reported) {
            progress(name);
        }
        return made;
    };
    services.developer_offline_game = [](std::string const& version) { return version == "developer-x"; };
    services.launch_session = []() -> Result<account::LaunchSession> { return fail("Sign in first."); };
    return services;
}

TEST(PlayWorker, StepsInOrder) {
    testing::TempRoot temp;
    Recorded plain;
    play_worker({.version = "v1"}, fakes({}, {}), plain);
    EXPECT_EQ(plain.progress, (std::vector<std::string>{"Checking the game's assets…", "Reading the sign-in…",
                                                        "Starting the game…"}));
    ASSERT_TRUE(plain.ready);
    EXPECT_EQ(std::get<std::string>(*plain.ready), "Sign in first.");
    EXPECT_TRUE(plain.updates.empty());

    Recorded updated;
    play_worker({.instance = instances::Instance{.id = "a"}, .version = "developer-x"}, fakes({"a", "a", "b"}, {"a", "b"}),
                updated);
    EXPECT_EQ(updated.progress,
              (std::vector<std::string>{"Checking the game's assets…", "Updating registry mods…",
                                        "Updating registry mods: a", "Updating registry mods: b",
                                        "Reading the sign-in…", "Starting the game…"}));
    EXPECT_EQ(updated.updates, (std::vector<std::vector<std::string>>{{"a", "b"}}));
    EXPECT_TRUE(std::holds_alternative<NoSession>(*updated.ready));

    Recorded nothing_changed;
    play_worker({.instance = instances::Instance{.id = "a"}, .version = "v1"}, fakes({"a"}, {}), nothing_changed);
    EXPECT_TRUE(nothing_changed.updates.empty());
}

}  // namespace
}  // namespace varneth::launch
