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

void Play::watch_game(launch::TrackedChild game) {
    m_game.emplace(std::move(game));
    hold();
}

std::optional<launch::TrackedChild> Play::take_game() {
    auto game = std::exchange(m_game, std::nullopt);
    hold();
    return game;
}

void Play::hold() {
    m_jobs.hold(m_ticket, m_launching || m_control || m_after_prepare || m_game, long_jobs::Touches::DataFolder);
}

}  // namespace varneth::play_flow
