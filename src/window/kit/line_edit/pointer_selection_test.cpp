/*
 * Sends mouse events to a drawn field wrapped by pointer_selection and checks the anchor and caret
 * they leave. Positions are given in characters of 6 px from the field's left side, which works
 * because the whole text fits and nothing is scrolled. The field keeps its state from one event to
 * the next, so the order of the presses matters.
 */
#include "window/kit/line_edit/pointer_selection.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"

namespace varneth::line_edit {
namespace {

TEST(PointerSelection, PressesAndDrags) {
    settings::Settings look;
    look.theme = "nord";
    auto palette = palette::build_palette(look, palette::WindowAppearance::Dark);
    // The words lie at 0..3, 5..8 and 9..14, with two spaces after the first.
    line_edit::LineEdit edit("one  two three", 80, 40);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            return ui::div().id("root").p(10).child(pointer_selection(
                ui::div().id("field").w(300).text_size(10).child(
                    line_edit::field(edit, palette, true, line_edit::SelectAllShown::No, line_edit::Secret::No, "")),
                [&edit] { return &edit; }));
        },
        {400, 100});
    float x0 = frame.window.find("field")->bounds.origin.x;
    float y = frame.middle("field").y;
    auto press = [&](float chars, int count, ui::Modifiers modifiers = {}) {
        frame.send(ui::MouseDownEvent{ui::MouseButton::Left, {x0 + chars * 6, y}, modifiers, count});
        frame.send(ui::MouseUpEvent{ui::MouseButton::Left, {x0 + chars * 6, y}, modifiers, count});
    };
    struct Case {
        char const* name;
        float at;  // in characters of 6 px
        int count;
        bool shift;
        std::size_t anchor, caret;
    };
    // The Shift case needs the anchor at 2 from the case before it. A double press at 4 has white
    // space on both sides and takes the words around it, 0..8. At 3 the character before is a
    // letter, so the word ending there wins, and 14 selects the last word in the same way.
    Case const cases[] = {
        {"a press places the caret", 2, 1, false, 2, 2},
        {"shift extends from the anchor", 8, 1, true, 2, 8},
        {"a double press on a word", 6, 2, false, 5, 8},
        {"a double press on white space", 4, 2, false, 0, 8},
        {"a double press just after a word's last letter", 3, 2, false, 0, 3},
        {"a double press on a word's first letter", 5, 2, false, 5, 8},
        {"a double press on a one-word end", 14, 2, false, 9, 14},
        {"a third press selects all", 1, 3, false, 0, 14},
        {"past the end", 40, 1, false, 14, 14},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.at, c.count, ui::Modifiers{.shift = c.shift});
        EXPECT_EQ(edit.anchor, c.anchor);
        EXPECT_EQ(edit.caret, c.caret);
    }

    // A drag extends the selection; a move without a button ends it.
    frame.send(ui::MouseDownEvent{ui::MouseButton::Left, {x0 + 12, y}, {}, 1});
    // 30 px is character 5; the anchor stays where the press put it.
    frame.send(ui::MouseMoveEvent{{x0 + 30, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(edit.anchor, 2u);
    EXPECT_EQ(edit.caret, 5u);
    frame.send(ui::MouseUpEvent{ui::MouseButton::Left, {x0 + 30, y}, {}, 1});
    // The release has no handler of its own; this move without a button is what ends the drag.
    frame.send(ui::MouseMoveEvent{{x0 + 36, y}, std::nullopt, {}});
    EXPECT_FALSE(edit.dragging);
    // The button is down again but no press began on the field, so the caret stays at 5 and does
    // not go to 8.
    frame.send(ui::MouseMoveEvent{{x0 + 48, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(edit.caret, 5u);
}

TEST(PointerSelection, NothingBeforeTheFirstDrawing) {
    line_edit::LineEdit edit("abc", 80, 40);
    edit.caret = edit.anchor = 1;
    ui::testing::TestWindow frame(
        [&](ui::Window&) { return ui::div().id("root").child(pointer_selection(ui::div().id("field").size(100), [&edit] { return &edit; })); },
        {400, 200});
    // The element is there but the field's text was never drawn, so no index is found and the
    // handler returns before it touches the caret or starts a drag.
    frame.send(ui::MouseDownEvent{ui::MouseButton::Left, frame.middle("field"), {}, 1});
    EXPECT_EQ(edit.caret, 1u);
    EXPECT_FALSE(edit.dragging);
}

}  // namespace
}  // namespace varneth::line_edit
