// A play under way, as a service the window holds: the version or instance being
// started, the stop control of its pre-launch work, the play that waits for a
// preparation, and the game it started. Its fields are written only by its own changes,
// so its place among the long jobs follows every change of them.
// Thread rule: the UI thread owns it; the stop control is shared with the play's worker.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runs/launch/tracked_child.hpp"
#include "window/long_jobs/long_jobs.hpp"

namespace varneth::play_flow {

// The control of a running play flow: the window's stop control raises `cancel`, and a
// game that starts after it was raised is ended at once.
struct PreLaunchJob {
    std::atomic<bool> cancel = false;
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

    // A start begins, with a fresh stop control when it runs pre-launch work.
    void begin_launch(std::string what, bool controlled);
    // The start has ended (its game started or it failed): its control, if any.
    std::shared_ptr<PreLaunchJob> end_launch();
    void wait_for_preparation(std::optional<std::pair<std::string, std::string>> play);
    std::optional<std::pair<std::string, std::string>> take_waiting();
    void watch_game(launch::TrackedChild game);
    std::optional<launch::TrackedChild> take_game();

private:
    void hold();

    long_jobs::LongJobs m_jobs;
    long_jobs::Ticket m_ticket;
    std::optional<std::string> m_launching;
    std::shared_ptr<PreLaunchJob> m_control;
    std::optional<std::pair<std::string, std::string>> m_after_prepare;
    std::optional<launch::TrackedChild> m_game;
};

}  // namespace varneth::play_flow
