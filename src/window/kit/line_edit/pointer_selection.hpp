// The pointer bindings of a text field: a press places the caret (Shift extends the
// selection), a double press selects the word under the pointer, a third selects all,
// and a drag with the left button held extends the selection. Before the field was
// first drawn there is nothing to hit, and presses do nothing.
// Thread rule: the UI thread.
#pragma once

#include <functional>

#include "window/kit/line_edit/line_edit.hpp"
#include "ui/element.hpp"

namespace varneth::line_edit {

// `field` finds the field when the pointer acts (none once its owner is gone).
ui::Element pointer_selection(ui::Element element, std::function<LineEdit*()> field);

}  // namespace varneth::line_edit
