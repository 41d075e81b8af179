// A single-line text field of the window drawn from the text fields' state, in either
// look: what a page needs to show one without the window's root. Its keys, typing and
// pointer write the fields' entity through the page context's handle; Enter and Escape
// ask the window (`PageContext::submit_field`, `cancel_field`).
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/element.hpp"
#include "ui/window.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::launcher {

// The room the invite field keeps at its right for its "Join" button, by the length of
// the word as translated: at least 84 px.
float invite_join_space();

// How many characters a field of `width` px shows: (width − 24) / 7.5, none below.
std::size_t visible_chars_for_width(float width);
// Keeps the caret inside the field's window of visible characters.
void follow_caret(line_edit::LineEdit& edit, std::size_t visible);

// The field element of `id` ("field-{number}"), `width` px wide; the placeholder is
// translated here. A field not made yet draws empty; its layout makes it with what it
// was drawn with.
ui::Element text_input(line_edit::TextFields const& fields, palette::Palette const& palette, PageContext const& page,
                       line_edit::Field id, std::string const& placeholder, ui::Window& window, float width);

}  // namespace varneth::launcher
