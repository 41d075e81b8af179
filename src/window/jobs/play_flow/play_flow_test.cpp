// Play as a service: its place among the long jobs follows the preparation and the
// watched game, and what it knows of a game or a preparation is handed back once, at
// its end.
#include "window/jobs/play_flow/play_flow.hpp"

#include <gtest/gtest.h>

namespace varneth::play_flow {
namespace {

// Discards what the child reports, because these tests look only at the state Play keeps.
struct Quiet : launch::ChildMessages {
    void output_line(std::string const&, launch::ChildKind, launch::OutputStream) override {}
    void child_end(std::optional<std::string> const&, launch::ChildKind) override {}
};

TEST(PlayFlow, AWatchedGameIsKnownUntilItsEndAndItsFolderAfter) {
    long_jobs::LongJobs jobs;
    // Play stores its own copy of jobs, yet the checks below ask this one, so they also rely on
    // copies sharing one record of what is held.
    Play play(jobs);
    leases::GameCommand command;
    // Run without arguments, cat reads its standard input until that ends, which makes it a simple
    // long-running child in place of a game.
    command.program = "/bin/cat";
    auto child = launch::spawn_tracked_child(launch::ChildKind::Game, command, std::make_shared<Quiet>());
    ASSERT_TRUE(child.has_value()) << child.error();
    auto const started = std::chrono::steady_clock::now();
    // Set before the game is watched: watch_game() leaves the flag as it is, and only take_game()
    // hands it back and lowers it.
    play.minimised();
    play.watch_game(std::move(*child), WatchedGame{"/games/survival", std::filesystem::file_time_type::clock::now(),
                                                   {{"HOOK", "1"}}, "survival", started});
    EXPECT_TRUE(play.running_game());
    EXPECT_TRUE(play.busy());
    EXPECT_EQ(play.watched().instance, "survival");
    EXPECT_TRUE(jobs.any_touching(long_jobs::Touches::DataFolder));
    // Stopping the child leaves m_game engaged; it is take_game() that ends the watch and lets the
    // data folder go.
    play.game()->stop();
    auto ended = play.take_game();
    ASSERT_TRUE(ended.game);
    EXPECT_TRUE(ended.minimised);
    EXPECT_EQ(ended.watched.instance, "survival");
    EXPECT_EQ(ended.watched.started, started);
    EXPECT_EQ(ended.watched.hooks.size(), 1u);
    EXPECT_FALSE(jobs.any_touching(long_jobs::Touches::DataFolder));
    EXPECT_FALSE(play.busy());
    // The console still shows the ended game's log; nothing else of it is left.
    EXPECT_EQ(play.last_game_folder(), std::filesystem::path("/games/survival"));
    // The watched record is back to its defaults, although last_game_folder() above still answers
    // from its separate copy.
    EXPECT_FALSE(play.watched().instance);
    // A second take must find an empty game, a lowered flag and a default record, so one game's
    // end cannot be handled twice.
    auto again = play.take_game();
    EXPECT_FALSE(again.game || again.minimised || again.watched.instance || again.watched.started_on_disk);
}

TEST(PlayFlow, APreparationHoldsTheDataFolderAndHandsBackItsVersion) {
    long_jobs::LongJobs jobs;
    Play play(jobs);
    struct Case {
        char const* name;
        std::optional<std::string> version;
        bool timed;
    } const cases[] = {{"a version's, timed", "v1", true}, {"the preview's, with no worker", std::nullopt, false}};
    // Both cases run on the same Play, so the second, which has no version and no start time,
    // would show anything the first left behind.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const now = std::chrono::steady_clock::now();
        play.begin_preparation(c.version, c.timed ? std::optional(now) : std::nullopt);
        EXPECT_TRUE(play.preparing());
        EXPECT_TRUE(play.busy());
        EXPECT_EQ(play.preparing_version(), c.version);
        // No start, waiting play or game exists here, so the hold comes from the preparation's own
        // ticket.
        EXPECT_TRUE(jobs.any_touching(long_jobs::Touches::DataFolder));
        auto ended = play.end_preparation();
        EXPECT_EQ(ended.version, c.version);
        // An untimed preparation must come back without a time, not with a default one.
        EXPECT_EQ(ended.started.has_value(), c.timed);
        EXPECT_FALSE(play.preparing());
        EXPECT_FALSE(play.busy());
        EXPECT_FALSE(play.preparing_version());
        EXPECT_FALSE(jobs.any_touching(long_jobs::Touches::DataFolder));
    }
}

// A start clears what the last play left, takes what a press asked for once, and marks
// the game it starts; a start whose thread could not start leaves no mark.
TEST(PlayFlow, AStartClearsWhatTheLastPlayLeftAndTakesWhatWasAskedOnce) {
    long_jobs::LongJobs jobs;
    Play play(jobs);
    play.show_play_error("Couldn't start the game.", "building the command: no Java");
    play.show_crash_notice(CrashNotice{"Exited with 1", std::nullopt, false, false, false, false});
    play.log_line("the last game's line");
    play.ask_port("/packs/cobble");
    play.ask_join("--world", "Home");
    auto const now = std::chrono::steady_clock::now();
    // This start is uncontrolled, so busy() below rests on m_launching alone.
    play.begin_worker_start("v1", "cobble", now);
    EXPECT_FALSE(play.play_error());
    EXPECT_TRUE(play.play_error_details().empty());
    EXPECT_FALSE(play.crash_notice());
    EXPECT_TRUE(play.launch_log().empty());
    EXPECT_EQ(play.launching(), "v1");
    EXPECT_EQ(play.starting_instance(), "cobble");
    // The start copied the pack, so starting_port() reports it while the request stays pending
    // until take_port() a few lines down.
    EXPECT_EQ(play.starting_port(), "/packs/cobble");
    EXPECT_TRUE(play.busy());
    EXPECT_EQ(play.take_join_arguments(), (std::vector<std::string>{"--world", "Home"}));
    // The "--world" argument is still stored, but its value was taken, and without a value the
    // result is empty.
    EXPECT_TRUE(play.take_join_arguments().empty());
    EXPECT_EQ(play.take_port(), "/packs/cobble");
    EXPECT_FALSE(play.take_port());
    EXPECT_EQ(play.take_play_started(), now);
    // The pack is still stored after this, but starting_port() hides it once m_launching is empty.
    play.end_launch();
    EXPECT_FALSE(play.starting_instance());
    EXPECT_FALSE(play.starting_port());
    EXPECT_FALSE(play.busy());
    // The mark outlives end_launch(), because it is meant for the end of the game that the start
    // led to.
    EXPECT_TRUE(play.take_start());
    EXPECT_FALSE(play.take_start());

    play.begin_java_start("old");
    EXPECT_EQ(play.starting_instance(), "old");
    // Unlike end_launch(), this also lowers the mark that begin_java_start() raised, so
    // take_start() finds nothing.
    play.abandon_start();
    EXPECT_FALSE(play.launching());
    EXPECT_FALSE(play.take_start());
    // The join's leftover argument is still pending here; requests for a next start do not hold
    // the data folder.
    EXPECT_FALSE(jobs.any_touching(long_jobs::Touches::DataFolder));
}

}  // namespace
}  // namespace varneth::play_flow
