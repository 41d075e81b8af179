/*
 * Drives the hover transitions through a test window whose clock moves only when a test advances
 * it, so each fade can be read at an exact instant. Pointer moves, or direct calls of
 * `set_hovered`, write the hover record; the transition elements drawn in the next frame take
 * their ids from that record, and `layer` uses the same ids to find them. The order is thus always
 * the same: move the pointer, advance the clock, draw, then look. The record, the look and the
 * motion setting outlive a single window, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include "window/scenery/colour/motion.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "support/test_frame.hpp"
#include "window/kit/widgets/hover.hpp"

namespace varneth::widgets {
namespace {

using namespace std::chrono_literals;
using glass_ui::MotionToken;

// A linear token, so progress is plain time.
constexpr MotionToken k_linear{"linear", 200ms, {0, 0, 1, 1}};

// Throws, and so fails the test, when there is no background or it is not a plain colour.
float alpha_of(std::optional<ui::Background> const& background) { return std::get<ui::Rgba>(background.value()).a; }

class Transitions : public ::testing::Test {
protected:
    // Each test starts with an empty hover record and the default look, whatever the one before it
    // changed, such as the glow that `TintedSoftUnderlineAndLift` turns off.
    void SetUp() override {
        scenery::set_motion_setting(false);
        glass_ui::clear_hover_record();
        glass_ui::look() = {};
    }
    void TearDown() override {
        scenery::set_motion_setting(std::nullopt);
        glass_ui::clear_hover_record();
    }
    // A control "a" and a control "b", each with the given transition inside.
    static ui::Element controls(std::function<ui::Element(std::string const&)> const& inside) {
        auto control = [&](std::string const& id) {
            // The handler keeps its own copy of the id, because it runs on later pointer events,
            // when the string passed to `control` may be gone.
            return ui::div().id(id).relative().w(100).h(40)
                .on_hover([id](ui::HoverEvent const& e, ui::EventContext& cx) { set_hovered(id, e.hovered, cx.window()); })
                .child(inside(id));
        };
        return ui::div().id("root").flex_row().gap(20).size_full().child(control("a")).child(control("b"));
    }
    // The transition element of a control in the last frame, found by its id's start.
    static std::optional<ui::ElementInfo> layer(ui::testing::TestWindow& frame, std::string const& id,
                                                std::string const& suffix) {
        // A layer's id is made from the control's id, the suffix, the clock's origin and the
        // instant of entering or leaving, so it can't be written down beforehand. Both slots are
        // tried, as a control may stand in either one; the path searched is the control's id, "/"
        // and the transition's id.
        auto record = hover_record();
        auto origin = glass_ui::transition_origin(frame.clock.now());
        for (auto const& slot : {record.entered, record.left}) {
            if (!slot || slot->id != id) continue;
            auto found = frame.window.find(id + "/" + transition_id(id, origin, suffix, slot->at).to_string());
            if (found) return found;
        }
        return std::nullopt;
    }
};

TEST_F(Transitions, OutlinedFillFadesInAndOut) {
    ui::testing::TestWindow frame(
        [](ui::Window&) { return controls([](std::string const& id) { return glass_ui::hover_fill(id, k_linear, 2, 10, 0.5f); }); },
        {400, 100});
    // Nothing is hovered yet, so neither slot of the record names "a".
    EXPECT_FALSE(layer(frame, "a", "in"));
    frame.send(ui::MouseMoveEvent{frame.middle("a"), std::nullopt, {}});
    struct Step {
        std::chrono::milliseconds advance;
        char const* suffix;  // none: no layer
        float alpha;
    };
    // The advances add up: these are 0, 100, 200 and 700 ms after entering. With a linear token of
    // 200 ms and a full alpha of 0.5, halfway gives 0.25, and the last step shows that the fill
    // holds after the fade is over.
    Step const steps[] = {{0ms, "in", 0}, {100ms, "in", 0.25f}, {100ms, "in", 0.5f}, {500ms, "in", 0.5f}};
    auto check = [&](Step const& step) {
        SCOPED_TRACE(step.advance.count());
        frame.clock.advance(step.advance);
        frame.draw();
        auto fill = layer(frame, "a", step.suffix ? step.suffix : "in");
        // A failed assertion leaves only this lambda, so the remaining steps still run.
        ASSERT_EQ(fill.has_value(), step.suffix != nullptr);
        if (!fill) return;
        EXPECT_NEAR(alpha_of(fill->style.background), step.alpha, 1e-4);
        // The outline fades in step with the fill and reaches 0.24 when the fill reaches 0.5; at a
        // fill of 0.25 it is 0.12.
        EXPECT_NEAR(fill->style.border_color.a, 0.24f * step.alpha / 0.5f, 1e-4);
    };
    for (auto const& step : steps) check(step);
    EXPECT_FALSE(layer(frame, "b", "in"));

    // Out into empty space: a fade for the token's duration, gone after it even
    // without a frame in between.
    frame.send(ui::MouseMoveEvent{{390, 90}, std::nullopt, {}});
    // Counted from leaving, these are 0, 100, 199 and 200 ms. At 199 ms one part in 200 is left,
    // 0.5 / 200 = 0.0025; at 200 ms the layer is gone.
    Step const out[] = {{0ms, "out", 0.5f}, {100ms, "out", 0.25f}, {99ms, "out", 0.0025f}, {1ms, nullptr, 0}};
    for (auto const& step : out) check(step);
}

TEST_F(Transitions, MovingBetweenControls) {
    struct Case {
        char const* name;
        bool leave_first;
        std::chrono::milliseconds hovered_for;
        bool a_fades;
    };
    // The toolkit may report the leave of one control before or after the enter of the next, so
    // both orders are tried. The clock stands still after the hover, which makes `hovered_for` the
    // whole time since "a" was entered: 50 ms is inside the token's 200 ms, 300 ms is past it.
    Case const cases[] = {
        {"leave reported first", true, 50ms, false},
        {"enter first, short hover", false, 50ms, true},
        {"enter first, long hover", false, 300ms, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        glass_ui::clear_hover_record();
        // An empty page is enough, since `set_hovered` is called directly and the window only
        // supplies the clock.
        ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
        set_hovered("a", true, frame.window);
        frame.clock.advance(c.hovered_for);
        if (c.leave_first) set_hovered("a", false, frame.window);
        set_hovered("b", true, frame.window);
        if (!c.leave_first) set_hovered("a", false, frame.window);  // late, changes nothing
        auto record = hover_record();
        EXPECT_EQ(record.entered->id, "b");
        // "a" counts as fading only while the left slot names it and its instant is less than 200
        // ms old.
        bool fading = record.left && record.left->id == "a" && frame.clock.now() - record.left->at < k_linear.duration;
        EXPECT_EQ(fading, c.a_fades);
    }
    // Entering the entered control again keeps its instant.
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
    // The record still holds "b" as entered from the last case above, although that case's window
    // is gone.
    auto first = hover_record().entered->at;
    frame.clock.advance(10ms);
    set_hovered("b", true, frame.window);
    EXPECT_EQ(hover_record().entered->at, first);
}

TEST_F(Transitions, TintedSoftUnderlineAndLift) {
    glass_ui::look().effects.glow = false;
    ui::testing::TestWindow frame(
        [](ui::Window&) {
            // One window shows two kinds of transition: the tinted fill in "a" and the underline
            // in "b".
            return controls([](std::string const& id) {
                if (id == "a") return glass_ui::hover_fill_tinted(id, k_linear, ui::Rgba::hex(0xFF6B6B, 0.07f), 6);
                return glass_ui::nav_tab_underline(id, k_linear, 0x6B4BFF, 0xA08CFF);
            });
        },
        {400, 100});
    frame.send(ui::MouseMoveEvent{frame.middle("a"), std::nullopt, {}});
    frame.clock.advance(200ms);
    frame.draw();
    // The token's full 200 ms have passed, so the fill has reached the alpha of its own tint.
    EXPECT_FLOAT_EQ(alpha_of(layer(frame, "a", "in")->style.background), 0.07f);

    frame.send(ui::MouseMoveEvent{frame.middle("b"), std::nullopt, {}});
    frame.clock.advance(100ms);
    frame.draw();
    auto line = layer(frame, "b", "in").value();
    // Only 100 of the 200 ms have passed since "b" was entered, so the opacity is read in
    // mid-fade.
    EXPECT_FLOAT_EQ(line.style.opacity, 0.35f);
    EXPECT_FLOAT_EQ(line.bounds.size.width, 40);  // the middle 40 % of 100 px
    // Centred: (100 - 40) / 2 leaves 30 px on each side.
    EXPECT_FLOAT_EQ(line.bounds.origin.x - frame.window.find("b")->bounds.origin.x, 30);

    // A lifted card without glow rises and changes its outline, with no shadow.
    glass_ui::clear_hover_record();
    ui::testing::TestWindow cards(
        [](ui::Window&) {
            auto card = ui::div().id("card").w(100).h(60).border(1)
                .on_hover([](ui::HoverEvent const& e, ui::EventContext& cx) { set_hovered("card", e.hovered, cx.window()); });
            return ui::div().id("root").p(20).child(lift_transition("card", std::move(card), ui::Rgba::hex(0x000000, 0.1f),
                                                                    ui::Rgba::hex(0xFFFFFF, 0.5f)));
        },
        {400, 200});
    // The place before the pointer arrives, kept because the rise is measured against it.
    auto rest = cards.window.find("card").value();
    cards.send(ui::MouseMoveEvent{cards.middle("card"), std::nullopt, {}});
    // Long enough for the lift to have settled, so the values below are its end state: 3 px
    // higher, with the outline's alpha gone from 0.1 to 0.5.
    cards.clock.advance(1s);
    cards.draw();
    auto lifted = cards.window.find("card").value();
    EXPECT_FLOAT_EQ(lifted.bounds.origin.y, rest.bounds.origin.y - 3);
    EXPECT_FLOAT_EQ(lifted.style.border_color.a, 0.5f);
    EXPECT_TRUE(lifted.style.shadows.empty());
}

TEST_F(Transitions, DangerMenuItem) {
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            return ui::div().id("root").w(200).child(glass_ui::menu_item("row-menu-delete", "delete", "Delete", true, palette));
        },
        {400, 100});
    frame.send(ui::MouseMoveEvent{frame.middle("row-menu-delete"), std::nullopt, {}});
    frame.clock.advance(150ms);
    frame.draw();
    auto fill = layer(frame, "row-menu-delete", "in").value();
    EXPECT_EQ(std::get<ui::Rgba>(fill.style.background.value()), ui::Rgba::hex(0xFF6B6B, 31.0f / 255));
    // Without this flag the loop would pass unnoticed if the item drew no glyphs at all.
    bool found = false;
    for (auto const& primitive : frame.window.display_list().primitives) {
        if (auto const* run = std::get_if<ui::GlyphRun>(&primitive); run && !run->glyphs.empty()) {
            EXPECT_EQ(run->color, ui::Rgba::hex(0xFF8A8A));
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace varneth::widgets
