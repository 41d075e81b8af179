/*
 * Carries a play through its stages: a start, perhaps a wait behind a preparation, then a watched
 * game. Operations that change the launch, its control, the waiting play or the game finish
 * through hold(), directly or by way of begin_launch and end_launch, so one ticket follows them
 * while a second covers the preparation. The take operations empty a field as they return it, so a
 * second call gets nothing.
 */
#include "window/jobs/play_flow/play_flow.hpp"

namespace varneth::play_flow {

void Play::begin_launch(std::string what, bool controlled, std::optional<std::string> instance) {
    m_launching = std::move(what);
    m_starting_instance = std::move(instance);
    // Each controlled start gets a new object, so a cancel raised for an earlier start cannot stop
    // this one.
    m_control = controlled ? std::make_shared<PreLaunchJob>() : nullptr;
    hold();
}

// Leaves m_start_begun and m_play_started set, since they are taken later, by the game's end and
// its first frame. The control is cleared before hold() runs, because a live control alone would
// keep the ticket held.
std::shared_ptr<PreLaunchJob> Play::end_launch() {
    m_launching.reset();
    m_starting_instance.reset();
    auto control = std::exchange(m_control, nullptr);
    hold();
    return control;
}

void Play::begin_java_start(std::string instance) {
    m_pending_port.reset();
    clear_play_error();
    m_crash_notice.reset();
    m_launch_log.clear();
    m_start_begun = true;
    // Copied first because the order in which the call's parameters are built is not fixed:
    // reading instance in the same call that moves it could yield an emptied name.
    auto what = instance;
    begin_launch(std::move(what), true, std::move(instance));
}

void Play::begin_worker_start(std::string version, std::optional<std::string> instance, ui::TimePoint now) {
    // A copy, so the request is still there for take_port().
    m_started_port = m_pending_port;
    clear_play_error();
    m_crash_notice.reset();
    m_launch_log.clear();
    m_start_begun = true;
    begin_launch(std::move(version), false, std::move(instance));
    m_play_started = now;
}

void Play::abandon_start() {
    end_launch();
    m_play_started.reset();
    m_start_begun = false;
}

bool Play::take_start() { return std::exchange(m_start_begun, false); }

std::optional<ui::TimePoint> Play::take_play_started() { return std::exchange(m_play_started, std::nullopt); }

void Play::wait_for_preparation(std::optional<std::pair<std::string, std::string>> play) {
    m_after_prepare = std::move(play);
    hold();
}

std::optional<std::pair<std::string, std::string>> Play::take_waiting() {
    auto waiting = std::exchange(m_after_prepare, std::nullopt);
    hold();
    return waiting;
}

void Play::watch_game(launch::TrackedChild game, WatchedGame watched) {
    m_game.emplace(std::move(game));
    // Copied before the move below empties watched; take_game() leaves this field alone.
    m_last_game_folder = watched.home;
    m_watched = std::move(watched);
    hold();
}

EndedGame Play::take_game() {
    // A plain move would leave the optional engaged, and m_game would go on counting as a running
    // game.
    EndedGame ended{std::exchange(m_game, std::nullopt), std::exchange(m_watched, {}), std::exchange(m_minimised, false)};
    hold();
    return ended;
}

void Play::begin_preparation(std::optional<std::string> version,
                             std::optional<std::chrono::steady_clock::time_point> started) {
    m_preparing = m_jobs.join(long_jobs::Touches::DataFolder);
    m_preparing_version = std::move(version);
    m_preparation_started = started;
}

EndedPreparation Play::end_preparation() {
    m_preparing.leave();
    return {std::exchange(m_preparing_version, std::nullopt), std::exchange(m_preparation_started, std::nullopt)};
}

void Play::forget_requests() {
    m_pending_port.reset();
    // Only the inner value goes: take_join_arguments() then returns nothing, while pending_join()
    // still names the argument.
    if (m_pending_join) m_pending_join->second.reset();
}

std::vector<std::string> Play::take_join_arguments() {
    if (!m_pending_join || !m_pending_join->second) return {};
    return {m_pending_join->first, *std::exchange(m_pending_join->second, std::nullopt)};
}

void Play::show_play_error(std::string sentence, std::string details) {
    m_play_error = std::move(sentence);
    m_play_error_details = std::move(details);
}

void Play::clear_play_error() {
    m_play_error.reset();
    m_play_error_details.clear();
}

void Play::ask_for_sign_in() {
    m_needs_sign_in = true;
    clear_play_error();
}

void Play::show_prepare_notice(std::string sentence, std::string details, std::optional<MissingVersion> missing) {
    m_prepare_notice = std::move(sentence);
    m_prepare_notice_details = std::move(details);
    m_missing_version = std::move(missing);
}

void Play::clear_prepare_notice() {
    m_prepare_notice.reset();
    m_prepare_notice_details.clear();
    m_missing_version.reset();
}

void Play::crash_report_copied() {
    if (m_crash_notice) m_crash_notice->copied = true;
}

void Play::log_line(std::string line) {
    m_launch_log.push_back(std::move(line));
    ++m_console_count;
    // One line comes in per call, so dropping one is enough: the 2001st line of an uncleared log
    // brings the size to 2001, the pop returns it to 2000, and m_console_count stays at 2001.
    if (m_launch_log.size() > k_game_output_lines) m_launch_log.pop_front();
}

void Play::hold() {
    // The preparation is absent here because m_preparing is a ticket of its own.
    m_jobs.hold(m_ticket, m_launching || m_control || m_after_prepare || m_game, long_jobs::Touches::DataFolder);
}

}  // namespace varneth::play_flow
