// Small controls that pages of both looks share, built every frame from the shared
// records; what a click does beyond the control the caller passes in, as the render
// root binds it.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <functional>
#include <string>

#include "ui/element.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::launcher {

// The on/off switch of the online "I'm playing" ping under the caller's element id:
// on while `settings.ping_off` is false; a click runs `flip`, which flips it and writes
// the settings.
ui::Element ping_switch(shared_state::Shared const& shared, std::string const& id, std::function<void()> flip);

}  // namespace varneth::launcher
