// Which control the pointer is on, and which it left last and when: the hover record
// behind the fading hover layers of both looks. It is the glass components' record,
// so there is one per process; controls report under their own id, so a layer only
// ever lights for the control that owns it.
// Thread rule: any thread; one process-wide mutex, held for single reads and writes.
#pragma once

#include "window/kit/glass_ui/transitions.hpp"

namespace varneth::widgets {

using glass_ui::HoverRecord;
using glass_ui::hover_record;
using glass_ui::hover_transition;
using glass_ui::is_hovered;
using glass_ui::lift_transition;
using glass_ui::move_transition_id;
using glass_ui::set_hovered;
using glass_ui::transition_id;
// The name the controls' own code uses for the same report.
inline void record_hover(std::string const& id, bool over, ui::Window& window) { set_hovered(id, over, window); }

}  // namespace varneth::widgets
