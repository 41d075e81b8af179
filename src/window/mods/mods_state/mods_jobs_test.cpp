#include "window/mods/mods_state/mods_jobs.hpp"
#include "window/mods/mods_state/pack_jobs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/shader_api/game_shader_api.hpp"
#include "support/temp_root.hpp"

namespace {

using namespace varneth;
using mods_state::ModsPageState;

// A window that keeps what the page's jobs send and starts no thread, so a rule is
// checked on the page's state alone.
struct QuietWindow {
    std::vector<mods_state::ModsMessage> sent;
    mods_state::ModsContext context() {
        mods_state::ModsContext made;
        made.window.send = [this](mods_state::ModsMessage message) {
            sent.push_back(std::move(message));
            return true;
        };
        made.window.start = [](std::function<void()>) -> Result<void> { return fail("no threads here"); };
        made.target = {"varneth", "Varneth", {}, std::nullopt};
        return made;
    }
};

mods_state::ModsApplied apply(ModsPageState& mods, mods_state::ModsMessage message) {
    QuietWindow window;
    return mods_state::apply(mods, window.context(), std::move(message), std::chrono::steady_clock::now());
}

// What the updates at window start did is said on the mods page, whose list is read
// again; an empty report says nothing and leaves the list as it is.
TEST(ModsAnswers, AutomaticUpdatesAreSaidOnThePage) {
    ModsPageState mods;
    mods.installed_loaded = true;
    apply(mods, mods_state::ModsAutoUpdated{{"Updated automatically: Sodium.", "1 update waits for the game to close."}});
    EXPECT_EQ(mods.page_message, "Updated automatically: Sodium.\n1 update waits for the game to close.");
    EXPECT_FALSE(mods.installed_loaded);

    mods.page_message.reset();
    mods.installed_loaded = true;
    mods_state::show_mod_auto_updates(mods, {});
    EXPECT_EQ(mods.page_message, std::nullopt);
    EXPECT_TRUE(mods.installed_loaded);
}

// A first page that fails empties the list; a later page that fails keeps its rows. An
// answer of an older search is dropped.
TEST(ModsAnswers, AFailedFirstPageEmptiesTheResultsAndALaterOneKeepsThem) {
    for (std::uint64_t offset : {20u, 0u}) {
        SCOPED_TRACE(offset);
        ModsPageState mods;
        mods.search_generation = 3;
        mods.results.assign(2, mod_browser::sources::SourceProject{});
        mods.next_offset = 20;
        apply(mods, mods_state::ModsResults{2, offset, fail("{}", "an older search")});
        EXPECT_FALSE(mods.error);
        apply(mods, mods_state::ModsResults{3, offset, fail("{}", "Modrinth answered 503")});
        EXPECT_EQ(mods.error, "Modrinth answered 503");
        EXPECT_EQ(mods.results.size(), offset == 0 ? 0u : 2u);
        EXPECT_EQ(mods.next_offset.has_value(), offset != 0);
    }
}

// Checks made before the game told its shader API are made again once it has; one still
// running keeps its place.
TEST(ModsAnswers, ANewShaderApiAnswerResetsTheFinishedChecks) {
    varneth::testing::TempRoot root;
    using State = mods_state::JarCheck::State;
    QuietWindow window;
    ModsPageState mods;
    mods_state::reset_check_marks(mods, window.context());
    mods.jar_checks[{0, "done"}] = mods_state::JarCheck{State::Failed, {}, "no answer"};
    mods.jar_checks[{0, "running"}] = mods_state::JarCheck{};
    EXPECT_FALSE(mods_state::reset_check_marks(mods, window.context()));
    EXPECT_EQ(mods.jar_checks.size(), 2u) << "nothing changed, nothing is reset";
    game_shader_api::store_shader_api(game_shader_api::installed_version_stamp("v0.9.1"),
                                      std::vector<std::string>{"0.2", std::to_string(mods.check_cache_generation)});
    EXPECT_TRUE(mods_state::reset_check_marks(mods, window.context()));
    EXPECT_FALSE(mods.jar_checks.contains({0, "done"}));
    EXPECT_TRUE(mods.jar_checks.contains({0, "running"}));
}

TEST(PackJobs, APackOperationThatThrowsEndsWithASentenceNotTheProgram) {
    std::optional<std::string> outcome;
    auto on_crash = [&](Result<int> crashed) { outcome = crashed.error(); };
    mods_state::guard_operation([] { throw std::runtime_error("vector::_M_range_check"); }, on_crash);
    EXPECT_EQ(outcome, "Something went wrong.");
    outcome.reset();
    mods_state::guard_operation([] {}, on_crash);
    EXPECT_FALSE(outcome);
}

}  // namespace
