// A play under way, as a service the window holds: the version or instance being
// started, the stop control of its pre-launch work, the preparation and the play that
// waits for it, and the game it started with what the window knows of it. Its fields are written only by its own changes,
// so its place among the long jobs follows every change of them.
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

#include "runs/launch/launch_options.hpp"
#include "runs/launch/tracked_child.hpp"
#include "ui/clock.hpp"
#include "window/long_jobs/long_jobs.hpp"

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

class Play {
public:
    explicit Play(long_jobs::LongJobs jobs) : m_jobs(std::move(jobs)) {}

    // The version (Varneth) or the instance id (Java) of the play under way until its
    // game has started or failed.
    std::optional<std::string> const& launching() const { return m_launching; }
    // The stop control of the start under way, when it has one.
    std::shared_ptr<PreLaunchJob> const& control() const { return m_control; }
    // The version and instance of a Play pressed while the version was being prepared.
    std::optional<std::pair<std::string, std::string>> const& after_prepare() const { return m_after_prepare; }
    // The watched game, and the same game for what is asked of it (a stop, its input):
    // none while no game runs. Only `watch_game` and `take_game` change whether one does.
    std::optional<launch::TrackedChild> const& running_game() const { return m_game; }
    launch::TrackedChild* game() { return m_game ? &*m_game : nullptr; }
    WatchedGame const& watched() const { return m_watched; }
    // Whether a preparation runs, and the version it readies.
    bool preparing() const { return bool(m_preparing); }
    std::optional<std::string> const& preparing_version() const { return m_preparing_version; }
    // Whether anything of a play is under way: a preparation, a start or a game. Another
    // start, a pack's play, a server's game or a waiting play waits while it is.
    bool busy() const { return m_preparing || m_launching || m_control || m_game; }

    // The game folder of the game started from the window last, kept after it ends: the
    // console shows that game's log, whichever instance is selected since.
    std::optional<std::filesystem::path> last_game_folder;

    // What the pages show of the play, written by the play's handlers: the line under
    // Play, the title of the current step, the preparation panel's notice, what the last
    // game left and the game's console (the last `k_game_output_lines`, and how many
    // lines it has been given).
    std::optional<std::string> play_status_line;
    std::optional<std::string> play_error;
    // What the service said of a play that failed, for the details line under
    // `play_error`; empty while `play_error` says all.
    std::string play_error_details;
    // A Minecraft: Java Edition Play pressed with no account to play online: Home asks
    // for a sign-in in Settings' accounts rather than starting a launch that must fail.
    bool play_needs_sign_in = false;
    // The preparation panel's message, and what its button offers (none: no button).
    std::optional<std::string> prepare_notice;
    // What the preparation said of its failure, for the details line under the message.
    std::string prepare_notice_details;
    std::optional<MissingVersion> missing_version;
    std::optional<CrashNotice> crash_notice;
    std::deque<std::string> launch_log;
    std::uint64_t console_count = 0;

    // What a start of Play marks on its way, written by the window's play road: the
    // instance being started, the ported pack it plays (asked for, and started), the
    // world it opens, the server it joins (address and name), the version it plays, when
    // the next press may start another, and when the last one started.
    std::optional<std::string> starting_instance;
    std::optional<std::string> pending_port;
    std::optional<std::string> started_port;
    std::optional<std::string> pending_world;
    std::optional<std::pair<std::string, std::optional<std::string>>> pending_join;
    std::optional<std::string> playing_version;
    std::optional<ui::TimePoint> play_cooldown;
    std::optional<ui::TimePoint> play_started;

    // A start begins, with a fresh stop control when it runs pre-launch work.
    void begin_launch(std::string what, bool controlled);
    // The start has ended (its game started or it failed): its control, if any.
    std::shared_ptr<PreLaunchJob> end_launch();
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

private:
    void hold();

    long_jobs::LongJobs m_jobs;
    long_jobs::Ticket m_ticket;
    std::optional<std::string> m_launching;
    std::shared_ptr<PreLaunchJob> m_control;
    std::optional<std::pair<std::string, std::string>> m_after_prepare;
    std::optional<launch::TrackedChild> m_game;
    WatchedGame m_watched;
    bool m_minimised = false;
    long_jobs::Ticket m_preparing;
    std::optional<std::string> m_preparing_version;
    std::optional<std::chrono::steady_clock::time_point> m_preparation_started;
};

}  // namespace varneth::play_flow
