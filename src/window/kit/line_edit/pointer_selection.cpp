#include "window/kit/line_edit/pointer_selection.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>

#include "ui/window.hpp"

namespace varneth::line_edit {

namespace {

// Whether character `index` of the text is one of a word (not white space); none past the end.
bool word_character(std::string_view text, std::size_t index) {
    auto one = char_window(text, index, 1);
    if (one.empty()) return false;
    auto byte = static_cast<unsigned char>(one[0]);
    char32_t c = byte;
    if (byte >= 0xF0 && one.size() >= 4) {
        c = (byte & 0x07u) << 18 | (one[1] & 0x3Fu) << 12 | (one[2] & 0x3Fu) << 6 | (one[3] & 0x3Fu);
    } else if (byte >= 0xE0 && one.size() >= 3) {
        c = (byte & 0x0Fu) << 12 | (one[1] & 0x3Fu) << 6 | (one[2] & 0x3Fu);
    } else if (byte >= 0xC0 && one.size() >= 2) {
        c = (byte & 0x1Fu) << 6 | (one[1] & 0x3Fu);
    }
    return !is_white_space(c);
}

// The word a double press at `index` selects: the word holding the character there, or
// the one that ends right at it (the pointer on a word's last letter lands after it);
// between words, the white space with the word on each side. The plain boundary walk
// would, from a word's first letter, reach back over the space into the word before.
std::pair<std::size_t, std::size_t> word_around(std::string_view text, std::size_t index) {
    if (word_character(text, index)) {
        std::size_t start = word_boundary(text, index + 1, false);
        return {start, word_boundary(text, start, true)};
    }
    if (index > 0 && word_character(text, index - 1)) return {word_boundary(text, index, false), index};
    std::size_t start = word_boundary(text, index, false);
    return {start, std::max(start, word_boundary(text, index, true))};
}

}  // namespace

ui::Element pointer_selection(ui::Element element, std::function<LineEdit*()> field) {
    return std::move(element)
        .on_mouse_down(ui::MouseButton::Left,
                       [field](ui::MouseDownEvent const& e, ui::EventContext& cx) {
                           auto* edit = field ? field() : nullptr;
                           if (!edit) return;
                           auto index = edit->char_index_at_x(cx.window(), e.position.x);
                           if (!index) return;
                           std::size_t count = edit->char_count();
                           if (e.click_count <= 1) {
                               edit->caret = std::min(*index, count);
                               if (!e.modifiers.shift) edit->anchor = edit->caret;
                           } else if (e.click_count == 2) {
                               std::tie(edit->anchor, edit->caret) = word_around(edit->text, *index);
                           } else {
                               edit->anchor = 0;
                               edit->caret = count;
                           }
                           edit->dragging = true;
                           edit->last_edit = EditKind::None;
                           cx.window().refresh();
                       })
        .on_mouse_move([field](ui::MouseMoveEvent const& e, ui::EventContext& cx) {
            auto* edit = field ? field() : nullptr;
            if (!edit) return;
            if (e.pressed_button != ui::MouseButton::Left) {
                edit->dragging = false;
                return;
            }
            if (!edit->dragging) return;
            auto index = edit->char_index_at_x(cx.window(), e.position.x);
            if (!index) return;
            edit->caret = std::min(*index, edit->char_count());
            edit->last_edit = EditKind::None;
            cx.window().refresh();
        });
}

}  // namespace varneth::line_edit
