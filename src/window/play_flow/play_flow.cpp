/*
 * Carries a play from its start, or its wait for a preparation, to the end of its game. Each of
 * these changes ends in `hold()`, which reports to the long jobs whether anything is still held. A
 * preparation instead joins and leaves with its own ticket.
 */
#include "window/play_flow/play_flow.hpp"

namespace varneth::play_flow {

void Play::begin_launch(std::string what, bool controlled) {
    m_launching = std::move(what);
    m_control = controlled ? std::make_shared<PreLaunchJob>() : nullptr;
    hold();
}

std::shared_ptr<PreLaunchJob> Play::end_launch() {
    m_launching.reset();
    auto control = std::exchange(m_control, nullptr);
    hold();
    return control;
}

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
    // The folder is copied before the next line moves `watched` away.
    last_game_folder = watched.home;
    m_watched = std::move(watched);
    hold();
}

EndedGame Play::take_game() {
    // A moved-from optional still counts as filled, so `std::exchange` empties `m_game` before
    // `hold()` reads it.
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

void Play::hold() {
    m_jobs.hold(m_ticket, m_launching || m_control || m_after_prepare || m_game, long_jobs::Touches::DataFolder);
}

}  // namespace varneth::play_flow
