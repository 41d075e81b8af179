// The first run of the window, one overlay after another once the opening reveal is
// done: the welcome card (look, the "I'm playing" ping, fewer effects, Continue), the
// data-collection question, and then the Microsoft sign-in panel while no account
// plays and the start-up gate is not passed.
// Thread rule: the UI thread, during a frame; handlers reach the `Launcher` through
// its weak handle and do nothing once the window has gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "window/launcher/launcher.hpp"
#include "window/settings_page/looks/looks.hpp"
#include "ui/element.hpp"

namespace varneth::welcome {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

enum class FirstRun : std::uint8_t { None, Welcome, Question, SignIn };

// Which overlay shows now (none before the reveal is done).
FirstRun first_run(Launcher const& launcher);
// Escape while the question is unanswered: Continue on the card, every report off on
// the question (the ping stays as it is). False when neither shows.
bool escape_first_run(Launcher& launcher);
// "Installing Varneth… {percent}%" with the progress clamped to 0..1.
std::string install_line(double progress);

// `flip_ping`: the "I'm playing" ping switch clicked, as the render root binds it.
ui::Element welcome_overlay(Launcher const& launcher, LauncherHandle handle, ui::Window& window,
                            settings_page::looks::LooksWindow const& looks_window, std::function<void()> const& flip_ping);
ui::Element consent_overlay(Launcher const& launcher, LauncherHandle handle, std::function<void()> const& flip_ping);

}  // namespace varneth::welcome
