// Small controls that pages of both looks share, built every frame from the `Launcher`.
// Thread rule: the UI thread, during a frame; handlers reach the `Launcher` through
// its weak handle and do nothing once the window has gone.
#pragma once

#include <string>

#include "ui/element.hpp"
#include "ui/entity.hpp"

namespace varneth::launcher {

struct Launcher;

// The on/off switch of the online "I'm playing" ping under the caller's element id:
// on while `settings.ping_off` is false; a click flips it and writes the settings.
ui::Element ping_switch(Launcher const& launcher, std::string const& id, ui::WeakEntity<Launcher> handle);

}  // namespace varneth::launcher
