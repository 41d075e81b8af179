/*
 * Lets the mouse place the caret and select text in a line field. A press sets `caret` and
 * `anchor` and turns `dragging` on; moves with the left button held then shift the caret while the
 * anchor stays. Both handlers ask `field` for the edit on each event and do nothing when it gives
 * none.
 */
#include "window/line_edit/pointer_selection.hpp"

#include <algorithm>

#include "ui/window.hpp"

namespace varneth::line_edit {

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
                               // With Shift the old anchor stays: anchor 2 and a press at 7 select
                               // from 2 to 7.
                               if (!e.modifiers.shift) edit->anchor = edit->caret;
                           } else if (e.click_count == 2) {
                               edit->anchor = word_boundary(edit->text, *index, false);
                               // The maximum keeps the caret from landing before the anchor.
                               edit->caret = std::max(edit->anchor, word_boundary(edit->text, *index, true));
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
            // No release handler exists here, so a drag ends at the first move without the left
            // button, before the caret can follow.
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
