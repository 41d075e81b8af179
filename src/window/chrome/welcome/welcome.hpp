// The first run of the window, one overlay after another once the opening reveal is
// done: the welcome card (look, the "I'm playing" ping, fewer effects, Continue), the
// data-collection question, and then the Microsoft sign-in panel while no account
// plays and the start-up gate is not passed.
// Thread rule: the UI thread, during a frame; handlers change the settings page's state
// through its weak handle and ask the window for the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/telemetry/consent.hpp"
#include "window/root/launcher/first_run.hpp"
#include "window/jobs/operation_queue/operation_queue.hpp"
#include "window/settings_page/frame/settings_page.hpp"
#include "window/root/shared_state/shared_state.hpp"
#include "ui/element.hpp"

namespace varneth::welcome {

enum class FirstRun : std::uint8_t { None, Welcome, Question, SignIn };

// What the overlays read of the window.
struct WelcomeReads {
    shared_state::Shared const& shared;
    launcher::FirstRunState const& first_run;
    settings_page::SettingsState const& page;
    operation_queue::OperationQueue const& operations;
    // The window's count of page visits, for the privacy section's outbox count.
    std::uint32_t page_requests = 0;
};

// What the overlays' buttons ask of the window.
struct WelcomeWindow {
    // Continue on the card: the welcome is saved as done.
    std::function<void()> continue_welcome;
    // "Fewer effects": glow, gradients and shine off, saved, the look rebuilt.
    std::function<void()> fewer_effects;
    // The ping's "What's sent?" opened or closed.
    std::function<void()> toggle_ping_details;
    // A report's switch on the question, shown `shown`: the prompt's working choice
    // becomes the opposite (even from a stale frame).
    std::function<void(bool telemetry::Choices::*flag, bool shown)> flip_report;
    // "Turn everything off": the ping off and saved, every report off.
    std::function<void()> turn_everything_off;
    // "Save choices": the prompt's working choices answer the question.
    std::function<void()> save_choices;
};

// Which overlay shows now (none before the reveal is done).
FirstRun first_run(shared_state::Shared const& shared, launcher::FirstRunState const& first_run);
// The ping's "What's sent?": shows or hides what the ping holds.
void toggle_ping_details(launcher::FirstRunState& first_run);
// "Installing Varneth… {percent}%" with the progress clamped to 0..1.
std::string install_line(double progress);

ui::Element welcome_overlay(WelcomeReads const& reads, settings_page::FrameLink const& link, WelcomeWindow const& window,
                            ui::Window& ui_window);
ui::Element consent_overlay(WelcomeReads const& reads, settings_page::FrameLink const& link, WelcomeWindow const& window);

}  // namespace varneth::welcome
