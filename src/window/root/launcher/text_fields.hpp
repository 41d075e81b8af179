// The window's single-line text fields, each named by a `line_edit::Field`. The
// `Launcher` keeps each field's editing state and focus handle under its name in its
// `text_fields` entity (`line_edit::TextFields`) from the first drawing on, so a field
// keeps its text, caret and selection from frame to frame and the pages only read its
// text when they act on it. `text_input` draws any of them in either look and writes
// nothing: the field's handlers and the render root's step before a frame do; what
// Enter (and a page's Save or Send button) does with a field's text is the page's
// (`PageContext::submit_field`).
// Thread rule: the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "window/root/launcher/text_input.hpp"
#include "ui/element.hpp"
#include "ui/input.hpp"
#include "ui/window.hpp"
#include "window/kit/line_edit/line_edit.hpp"

namespace varneth::launcher {

// A key in field `id`: any key but Enter clears the field's refusal; a field marked
// for select-all selects its whole text first; Escape lets the field go. Tab is the
// window's (Ignored). What Enter submits and Escape closes is the field handler's
// (`text_input`): Enter submits (the instance's name and group excepted), Escape closes the delete
// confirmation.
line_edit::KeyOutcome text_field_key(line_edit::TextFields& fields, line_edit::Field id, ui::KeyDownEvent const& key,
                                     ui::WindowOps& ops);
bool text_field_typed(line_edit::TextFields& fields, line_edit::Field id, std::string const& typed);

}  // namespace varneth::launcher
