// A play under way, as a service the window holds: the version or instance being
// started, the stop control of its pre-launch work, the preparation and the play that
// waits for it, the game it started with what the window knows of it, what a press asks
// of the next start, and what the pages show of it all (the line under Play, the
// notices, the console). Its state changes only through its own operations, so its
// place among the long jobs follows every change; callers ask it questions.
// Thread rule: the UI thread owns it; the stop control is shared with the play's worker.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runs/launch/launch_options.hpp"
#include "runs/launch/tracked_child.hpp"
#include "ui/clock.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"

namespace varneth::play_flow {

// The control of a running play flow: the window's stop control raises `cancel`, and a
// game that starts after it was raised is ended at once.
struct PreLaunchJob {
    std::atomic<bool> cancel = false;
};

// What the window knows of the game it watches, from its start to its end.
struct WatchedGame {
    // The folder the game runs in (the data home of a Java game), where it leaves its
    // crash reports.
    std::optional<std::filesystem::path> home;
    // When it started, by the files' clock: a crash report written since is that game's.
    std::optional<std::filesystem::file_time_type> started_on_disk;
    // The launch hooks' environment, for the command run after the game exits.
    launch::EnvPairs hooks;
    // The instance whose game runs (for the instance lists and its play time), and when
    // it started.
    std::optional<std::string> instance;
    std::chrono::steady_clock::time_point started{};
};

// A game the watch has ended: the game, when one was watched, and what was known of it.
struct EndedGame {
    std::optional<launch::TrackedChild> game;
    WatchedGame watched;
    // Whether the window was minimised for it (and is to come back).
    bool minimised = false;
};

// A preparation that has ended: the version it readied (none for the preview's) and
// when it started.
struct EndedPreparation {
    std::optional<std::string> version;
    std::optional<std::chrono::steady_clock::time_point> started;
};

// What the last game left: its summary, its crash report, whether the notice was
// dismissed or the user stopped the game, and whether the report was copied.
struct CrashNotice {
    std::string summary;
    std::optional<std::filesystem::path> crash_report;
    bool dismissed = false;
    bool stopped_by_user = false;
    bool copied = false;
    // The game left its output in the console, so the hint points to sharing that log.
    bool share_log = false;
};

// The version Home's notice is about and what it offers: a version gone from this
// computer (Reinstall), or one whose preparation met incomplete Minecraft files
// (Download from Mojang).
struct MissingVersion {
    enum class Kind : std::uint8_t { Gone, NeedsMojang };
    Kind kind = Kind::Gone;
    std::string tag;
    bool operator==(MissingVersion const&) const = default;
};

// How many lines of a game's output the window keeps.
inline constexpr std::size_t k_game_output_lines = 2000;

// A join asked of the next start: the game's argument ("--server" or "--world") and its
// value, which the start takes once.
using Join = std::pair<std::string, std::optional<std::string>>;

class Play {
public:
    explicit Play(long_jobs::LongJobs jobs) : m_jobs(std::move(jobs)) {}

    // ---- The start, the preparation and the game

    // The version (Varneth) or the instance id (Java) of the play under way until its
    // game has started or failed, and the instance it starts (none for a version played
    // alone, as the Servers page's game files are readied).
    std::optional<std::string> const& launching() const { return m_launching; }
    std::optional<std::string> const& starting_instance() const { return m_starting_instance; }
    // The ported pack the start under way plays; none once no start is.
    std::optional<std::string> starting_port() const { return m_launching ? m_started_port : std::nullopt; }
    // The stop control of the start under way, when it has one.
    std::shared_ptr<PreLaunchJob> const& control() const { return m_control; }
    // The version and instance of a Play pressed while the version was being prepared.
    std::optional<std::pair<std::string, std::string>> const& after_prepare() const { return m_after_prepare; }
    // The watched game, and the same game for what is asked of it (a stop, its input):
    // none while no game runs. Only `watch_game` and `take_game` change whether one does.
    std::optional<launch::TrackedChild> const& running_game() const { return m_game; }
    launch::TrackedChild* game() { return m_game ? &*m_game : nullptr; }
    WatchedGame const& watched() const { return m_watched; }
    // The game folder of the game started from the window last, kept after it ends: the
    // console shows that game's log, whichever instance is selected since.
    std::optional<std::filesystem::path> const& last_game_folder() const { return m_last_game_folder; }
    // Whether a preparation runs, and the version it readies.
    bool preparing() const { return bool(m_preparing); }
    std::optional<std::string> const& preparing_version() const { return m_preparing_version; }
    // Whether anything of a play is under way: a preparation, a start or a game. Another
    // start, a pack's play, a server's game or a waiting play waits while it is.
    bool busy() const { return m_preparing || m_launching || m_control || m_game; }

    // A start begins, with a fresh stop control when it runs pre-launch work, for
    // `instance` when it starts one.
    void begin_launch(std::string what, bool controlled, std::optional<std::string> instance = std::nullopt);
    // The start has ended (its game started or it failed): its control, if any.
    std::shared_ptr<PreLaunchJob> end_launch();
    // Play starts the Minecraft: Java Edition instance `instance`, or the play worker of
    // `version`: what the last play left (its line under Play, its crash notice and the
    // console) goes, and the start is marked for the end of the game it starts
    // (`take_start`). A Java instance plays no pack; the worker takes the pack asked for
    // as the one it plays and times the game's first frame from `now`.
    void begin_java_start(std::string instance);
    void begin_worker_start(std::string version, std::optional<std::string> instance, ui::TimePoint now);
    // The thread of a start could not be started: the start, its mark and its timing go.
    void abandon_start();
    // Whether a start began since the last game ended, so the game ending now is its game
    // (whose crash at start the window looks into); taken once.
    bool take_start();
    // When the worker's start began, taken once, by the game's first frame.
    std::optional<ui::TimePoint> take_play_started();
    void wait_for_preparation(std::optional<std::pair<std::string, std::string>> play);
    std::optional<std::pair<std::string, std::string>> take_waiting();
    // The game has started: it is watched, with what is known of it.
    void watch_game(launch::TrackedChild game, WatchedGame watched = {});
    // The window was minimised for the play.
    void minimised() { m_minimised = true; }
    // The watch ends: the game and all that was known of it, taken once.
    EndedGame take_game();
    // A preparation of `version` starts (none: the preview's, with no worker), at `started`.
    void begin_preparation(std::optional<std::string> version,
                           std::optional<std::chrono::steady_clock::time_point> started);
    EndedPreparation end_preparation();

    // ---- What a press asks of the next start: a ported pack to play, a world or server
    // to join

    std::optional<std::string> const& pending_port() const { return m_pending_port; }
    std::optional<Join> const& pending_join() const { return m_pending_join; }
    void ask_port(std::string folder) { m_pending_port = std::move(folder); }
    void ask_join(std::string argument, std::string value) { m_pending_join = Join{std::move(argument), std::move(value)}; }
    void forget_port() { m_pending_port.reset(); }
    void forget_join() { m_pending_join.reset(); }
    // A play that does not start forgets the pack and the join's value; the join's
    // argument stays until its asker lets it go.
    void forget_requests();
    // The start takes the pack; the Java road takes the whole join, the worker's start
    // the join's argument and value as the game's two arguments (none once taken).
    std::optional<std::string> take_port() { return std::exchange(m_pending_port, std::nullopt); }
    std::optional<Join> take_join() { return std::exchange(m_pending_join, std::nullopt); }
    std::vector<std::string> take_join_arguments();

    // ---- What the pages show of the play, written by the play's handlers

    // The line under Play: the title of the start's current step. It goes once no start
    // is under way (the drain's end).
    std::optional<std::string> const& play_status_line() const { return m_status_line; }
    void show_step(std::optional<std::string> title) { m_status_line = std::move(title); }
    void forget_step() { m_status_line.reset(); }
    // The notice under Play, and what the service said of a play that failed, for the
    // details line beneath it (empty while the notice says all).
    std::optional<std::string> const& play_error() const { return m_play_error; }
    std::string const& play_error_details() const { return m_play_error_details; }
    void show_play_error(std::string sentence, std::string details = {});
    void clear_play_error();
    // A Minecraft: Java Edition Play pressed with no account to play online: Home asks
    // for a sign-in in Settings' accounts rather than starting a launch that must fail.
    // Asking clears the notice under Play.
    bool play_needs_sign_in() const { return m_needs_sign_in; }
    void ask_for_sign_in();
    void drop_sign_in_ask() { m_needs_sign_in = false; }
    // The preparation panel's message, what the preparation said of its failure (for the
    // details line under it) and the version its button offers to fetch again (none: no
    // button); shown and cleared together.
    std::optional<std::string> const& prepare_notice() const { return m_prepare_notice; }
    std::string const& prepare_notice_details() const { return m_prepare_notice_details; }
    std::optional<MissingVersion> const& missing_version() const { return m_missing_version; }
    void show_prepare_notice(std::string sentence, std::string details = {},
                             std::optional<MissingVersion> missing = std::nullopt);
    void clear_prepare_notice();
    // What the last game left, until the player dismisses it.
    std::optional<CrashNotice> const& crash_notice() const { return m_crash_notice; }
    void show_crash_notice(CrashNotice notice) { m_crash_notice = std::move(notice); }
    void dismiss_crash_notice() { m_crash_notice.reset(); }
    // The notice's report was copied: its button says so.
    void crash_report_copied();
    // The game's console: its last `k_game_output_lines` lines, and how many lines it has
    // been given.
    std::deque<std::string> const& launch_log() const { return m_launch_log; }
    std::uint64_t console_count() const { return m_console_count; }
    // Appends the line and counts it; the oldest line goes once the console holds more
    // than `k_game_output_lines`.
    void log_line(std::string line);
    void clear_log() { m_launch_log.clear(); }

private:
    void hold();

    long_jobs::LongJobs m_jobs;
    long_jobs::Ticket m_ticket;
    std::optional<std::string> m_launching;
    std::optional<std::string> m_starting_instance;
    std::shared_ptr<PreLaunchJob> m_control;
    std::optional<std::pair<std::string, std::string>> m_after_prepare;
    std::optional<launch::TrackedChild> m_game;
    WatchedGame m_watched;
    std::optional<std::filesystem::path> m_last_game_folder;
    bool m_minimised = false;
    long_jobs::Ticket m_preparing;
    std::optional<std::string> m_preparing_version;
    std::optional<std::chrono::steady_clock::time_point> m_preparation_started;
    // The marks of a start: the pack the worker's start plays, whether a start began
    // since the last game ended, and when the worker's start began.
    std::optional<std::string> m_started_port;
    bool m_start_begun = false;
    std::optional<ui::TimePoint> m_play_started;
    std::optional<std::string> m_pending_port;
    std::optional<Join> m_pending_join;
    std::optional<std::string> m_status_line;
    std::optional<std::string> m_play_error;
    std::string m_play_error_details;
    bool m_needs_sign_in = false;
    std::optional<std::string> m_prepare_notice;
    std::string m_prepare_notice_details;
    std::optional<MissingVersion> m_missing_version;
    std::optional<CrashNotice> m_crash_notice;
    std::deque<std::string> m_launch_log;
    std::uint64_t m_console_count = 0;
};

}  // namespace varneth::play_flow
