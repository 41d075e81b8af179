/*
 * Sends made-up input events to a window and checks how its elements answer: which one is hit, how
 * styles follow the pointer, in what order listeners run, where Tab takes the focus, and what the
 * wheel, a resting pointer or a drag does. Most tests give `TestWindow` a callback that builds the
 * element tree from captured locals, so changing a local and drawing again changes the tree.
 * Results are read from what listeners recorded, or from the elements looked up by id or by the
 * end of their path. Steps within a test share one window and build on the state the step before
 * left behind.
 */
#include <gtest/gtest.h>

#include "support/focus_walk.hpp"
#include "support/test_frame.hpp"

namespace varneth::ui {
namespace {

using testing::TestWindow;

// Three different colours, so that the background found on an element tells which of its styles
// won.
Rgba const kPlain = Rgba::hex(0x101010);
Rgba const kHover = Rgba::hex(0x202020);
Rgba const kPressed = Rgba::hex(0x303030);

// Gives a default `Rgba` when the element is not in the frame or has no background. A background
// that holds something other than a plain colour makes `std::get` throw, which fails the test.
Rgba background_of(Window const& window, std::string_view id) {
    auto info = window.find(id);
    if (!info || !info->style.background) return {};
    return std::get<Rgba>(*info->style.background);
}

TEST(HitTesting, FindsTheTopmostElementHonouringClipsOverlaysAndModals) {
    struct Case {
        char const* name;
        bool modal;
        Point at;
        char const* expected;  // "" when nothing takes the press
    };
    // The points follow from the boxes below. The child is 100 wide inside a clip of 50, so x = 80
    // is in its box but cut away. "under" covers 200 to 220 and "top" 205 to 225 across, so (210,
    // 10) lies in both and the later one wins. The menu starts at (300, 200) and reaches 20
    // further each way.
    std::vector<Case> cases = {
        {"inside the child", false, {20, 20}, "child"},
        {"child overflows its clipping parent there", false, {80, 20}, "root"},
        {"later sibling paints above", false, {210, 10}, "top"},
        {"the overlay is above everything", false, {305, 205}, "menu"},
        {"a modal swallows the press below it", true, {20, 20}, ""},
        {"a modal's own content still takes it", true, {200, 150}, "dialog"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pressed;
        // Makes the press listener for one element. It stops propagation, so an ancestor does not
        // hear the same press, and the first name recorded is kept. `pressed` is declared before
        // the window and so outlives the listeners that refer to it.
        auto record = [&pressed](char const* id) {
            return [&pressed, id](MouseDownEvent const&, EventContext& context) {
                if (pressed.empty()) pressed = id;
                context.stop_propagation();
            };
        };
        TestWindow ui([&](Window&) {
            Element root = div().id("root").relative().on_any_mouse_down(record("root"))
                .child(div().id("clip").w(50).h(50).overflow_hidden()
                           .child(div().id("child").w(100).h(40).on_any_mouse_down(record("child"))))
                .child(div().id("under").absolute().left(200).top(0).size(20).on_any_mouse_down(record("under")))
                .child(div().id("top").absolute().left(205).top(5).size(20).on_any_mouse_down(record("top")))
                .child(overlay(div().id("menu").size(20).on_any_mouse_down(record("menu"))).window_position({300, 200}));
            // The layer fills the window but has no listener of its own, so a press beside the
            // dialog leaves `pressed` untouched, although the child would have taken it at that
            // point without the modal.
            if (c.modal) {
                root = std::move(root).child(modal(div().id("layer").size_full().flex().items_center().justify_center()
                                                       .child(div().id("dialog").size(20).on_any_mouse_down(record("dialog")))));
            }
            return root;
        });
        ui.send(MouseDownEvent{MouseButton::Left, c.at, {}, 1});
        EXPECT_EQ(pressed, c.expected);
    }
}

TEST(Input, HoverAndPressedStylesFollowThePointerAndRelease) {
    TestWindow ui([](Window&) {
        // The pressed style also sets `inset.top`, so the test sees a style change reach the
        // layout: the button's top goes from 0 to 1 while it is held.
        return div().id("root").child(div().id("button").w(100).h(40).bg(kPlain)
                                          .hover([](Style& s) { s.background = kHover; })
                                          .active([](Style& s) { s.background = kPressed; s.inset.top = 1; }));
    });
    struct Step {
        char const* name;
        InputEvent event;
        Rgba background;
        float top;
    };
    // Order matters, as all steps run on one window. The press wins over the hover style although
    // the pointer is still over the button, and the release falls back to hover, not to plain, for
    // the same reason.
    std::vector<Step> steps = {
        {"pointer away", MouseMoveEvent{{200, 200}, std::nullopt, {}}, kPlain, 0},
        {"pointer over", MouseMoveEvent{{50, 20}, std::nullopt, {}}, kHover, 0},
        {"pressed moves it down one pixel", MouseDownEvent{MouseButton::Left, {50, 20}, {}, 1}, kPressed, 1},
        {"released", MouseUpEvent{MouseButton::Left, {50, 20}, {}, 1}, kHover, 0},
        {"pointer leaves the window", MouseExitEvent{}, kPlain, 0},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        ui.send(step.event);
        EXPECT_EQ(background_of(ui.window, "button"), step.background);
        EXPECT_EQ(ui.window.find("button")->bounds.origin.y, step.top);
    }
}

TEST(Input, GroupHoverStylesAChildWhileItsGroupIsHovered) {
    TestWindow ui([](Window&) {
        return div().id("root").child(div().id("row").group("row").w(100).h(20)
                                          .child(div().id("close").size(10).bg(kPlain)
                                                     .group_hover("row", [](Style& s) { s.background = kHover; })));
    });
    EXPECT_EQ(background_of(ui.window, "close"), kPlain);
    // The point (90, 15) is inside the 100 × 20 row but well outside the 10 × 10 child, so the
    // child can have its hover colour from the group alone.
    ui.send(MouseMoveEvent{{90, 15}, std::nullopt, {}});
    EXPECT_EQ(background_of(ui.window, "close"), kHover);
}

TEST(Input, HoverListenersHearEnterAndLeaveOnce) {
    std::vector<bool> heard;
    TestWindow ui([&](Window&) {
        return div().id("root").child(div().id("a").size(50).on_hover([&](HoverEvent const& e) { heard.push_back(e.hovered); }));
    });
    // The first two moves both land inside the 50-pixel box, and the second must add nothing; the
    // third lands outside and brings the leave.
    ui.send(MouseMoveEvent{{10, 10}, std::nullopt, {}});
    ui.send(MouseMoveEvent{{20, 20}, std::nullopt, {}});
    ui.send(MouseMoveEvent{{100, 100}, std::nullopt, {}});
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// A pointer that stands still still leaves an element when a layer opens over it, and
// the element hears nothing more once the layer closes with the pointer beside it.
TEST(Input, AHoverListenerHearsTheLeaveWhenALayerOpensOverAStillPointer) {
    std::vector<bool> heard;
    bool covered = false;
    TestWindow ui([&](Window&) {
        auto root = div().id("root").relative().size(200)
                        .child(div().id("a").size(50).on_hover([&](HoverEvent const& e) { heard.push_back(e.hovered); }));
        // The layer covers the whole root, the hover element included, and hears nothing itself.
        if (covered) root = std::move(root).child(div().id("layer").absolute().top(0).left(0).size(200));
        return root;
    });
    ui.send(MouseMoveEvent{{10, 10}, std::nullopt, {}});
    covered = true;
    // No event is sent between opening the layer and this draw, so the leave has to come from the
    // new frame finding another element under the pointer.
    ui.draw();
    // Moves the pointer to a spot on the layer that is not above "a". When the layer then closes,
    // the pointer is beside the element, so neither a second enter nor a second leave may follow.
    ui.send(MouseMoveEvent{{100, 100}, std::nullopt, {}});
    covered = false;
    ui.draw();
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// An element can leave the frame under a pointer that stands still: its page is built
// anew under another id, or it is gone. It hears the pointer leave all the same, before
// its namesake on the new path hears it come in when that one is under the pointer.
TEST(Input, AHoverListenerWhoseElementGoesHearsTheLeave) {
    // `shown_again` and `top_again` describe the second page: whether it is built at all, and how
    // far down it stands.
    struct Case {
        char const* name;
        bool shown_again;
        float top_again;
        std::vector<bool> expected;
    };
    for (auto const& c : std::vector<Case>{
             {"page built anew away from the pointer", true, 200, {true, false}},
             {"page built anew under the pointer", true, 0, {true, false, true}},
             {"element gone", false, 0, {true, false}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<bool> heard;
        int page = 1;
        bool shown = true;
        float top = 0;
        TestWindow ui([&](Window&) {
            auto root = div().id("root").relative().size(400);
            if (!shown) return root;
            // The page number is part of the id, so raising it changes the path of the tab inside.
            // The window then sees one element go and another come, though both are called "tab"
            // and share a listener.
            return std::move(root).child(
                div().id(ElementId("page", static_cast<std::uint64_t>(page))).absolute().top(top).left(0).size(400)
                    .child(div().id("tab").size(50).on_hover([&](HoverEvent const& e) { heard.push_back(e.hovered); })));
        });
        ui.send(MouseMoveEvent{{10, 10}, std::nullopt, {}});
        page = 2;
        shown = c.shown_again;
        // With the page at 200 the new tab spans 200 to 250 down and misses the pointer at y = 10;
        // with the page at 0 it spans 0 to 50 and is under it, which adds the second enter.
        top = c.top_again;
        // Two frames with no event around them: the reports must come from drawing alone, and one
        // repeated in the second frame would break the exact comparison.
        ui.draw();
        ui.draw();
        EXPECT_EQ(heard, c.expected);
    }
}

TEST(Input, CaptureRunsRootFirstBubbleTargetFirstAndStopEndsTheWalk) {
    struct Case {
        char const* name;
        std::string stop_at;
        std::vector<std::string> expected;
    };
    // The whole walk passes the window first and last, with the elements between them. A stop in
    // the capture phase keeps the target from hearing the event at all; a stop at the target still
    // comes after the full capture run.
    std::vector<Case> cases = {
        {"no stop", "", {"window-capture", "outer-capture", "inner-capture", "inner", "outer", "window-bubble"}},
        {"stopped in capture", "outer-capture", {"window-capture", "outer-capture"}},
        {"stopped at the target", "inner", {"window-capture", "outer-capture", "inner-capture", "inner"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order;
        auto note = [&](std::string name) {
            // `name` is copied into the listener because `note` has returned by the time it runs;
            // `order` and `c` outlive the window and are held by reference.
            return [&order, &c, name](ScrollWheelEvent const&, EventContext& context) {
                order.push_back(name);
                if (name == c.stop_at) context.stop_propagation();
            };
        };
        TestWindow ui([&](Window& window) {
            // One window listener hears both phases and tells them apart by the `phase` argument,
            // whereas elements register a separate listener for capture and for bubble.
            window.on_event<ScrollWheelEvent>([&order](ScrollWheelEvent const&, DispatchPhase phase, Window&) {
                order.push_back(phase == DispatchPhase::Capture ? "window-capture" : "window-bubble");
            });
            return div().id("outer").capture_scroll_wheel(note("outer-capture")).on_scroll_wheel(note("outer"))
                .child(div().id("inner").size(50).capture_scroll_wheel(note("inner-capture")).on_scroll_wheel(note("inner")));
        });
        ui.window.dispatch(ScrollWheelEvent{{10, 10}, {0, -1}, WheelUnit::Lines, {}});
        EXPECT_EQ(order, c.expected);
    }
}

TEST(Input, ClickNeedsPressAndReleaseOnTheSameElement) {
    int clicks = 0;
    int outside = 0;
    TestWindow ui([&](Window&) {
        return div().id("root").flex().child(div().id("ok").size(40).on_click([&](ClickEvent const&) { ++clicks; })
                                                 .on_mouse_down_out([&](MouseDownEvent const&) { ++outside; }))
            .child(div().id("other").size(40));
    });
    ui.click("ok");
    EXPECT_EQ(clicks, 1);
    // Pressed on "ok" and released on "other": neither half is a click by itself, so the count
    // stays at 1.
    ui.send(MouseDownEvent{MouseButton::Left, ui.middle("ok"), {}, 1});
    ui.send(MouseUpEvent{MouseButton::Left, ui.middle("other"), {}, 1});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(outside, 0);  // a release elsewhere is no press outside
    // This press starts on "other", which is outside "ok", so "ok" hears it through its outside
    // listener while its click count does not change.
    ui.click("other");
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(clicks, 1);
}

TEST(Focus, TabWalksTabStopsByIndexThenTreeOrderAndSetsKeyboardNavigation) {
    // `none` belongs to an element that can hold the focus but has no tab index and no click or
    // press listener, so Tab should step over it.
    FocusHandle a = FocusHandle::make(), b = FocusHandle::make(), c = FocusHandle::make(), none = FocusHandle::make();
    TestWindow ui([&](Window&) {
        return div().id("root").flex()
            .child(div().id("a").size(10).track_focus(a).tab_index(0).focus([](Style& s) { s.opacity = 0.5f; }))
            .child(div().id("skip").size(10).track_focus(none))  // focusable but no tab stop
            .child(div().id("b").size(10).track_focus(b).tab_index(0))
            .child(div().id("c").size(10).track_focus(c).tab_index(-1));
    });
    struct Step {
        char const* name;
        bool shift;
        FocusHandle expected;
    };
    // The stops in order are c (index -1), then a and b (both 0, told apart by their place in the
    // tree). Forward gives c, a, b and round to c; Shift+Tab from c wraps back to b and then goes
    // to a.
    std::vector<Step> steps = {{"first tab: lowest index", false, c}, {"next", false, a}, {"then tree order", false, b},
                               {"wraps", false, c}, {"shift goes back and wraps", true, b}, {"back again", true, a}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        Modifiers modifiers;
        modifiers.shift = step.shift;
        ui.key("tab", modifiers);
        EXPECT_EQ(ui.window.focused(), step.expected);
        EXPECT_TRUE(ui.window.keyboard_navigation());
    }
    EXPECT_TRUE(a.is_focused(ui.window));
    EXPECT_EQ(ui.window.find("a")->style.opacity, 0.5f);
    // A press moves the focus as well, but turns keyboard navigation off, which is what tells it
    // from a move by Tab.
    ui.click("b");
    EXPECT_FALSE(ui.window.keyboard_navigation());
    EXPECT_TRUE(b.is_focused(ui.window));
}

TEST(Focus, IdAndTabIndexMakeATabStopWhoseVisibleFocusNeedsTab) {
    TestWindow ui([&](Window&) {
        return div().id("root").flex()
            .child(div().id("plain").size(10).tab_index(0).focus_visible([](Style& s) { s.opacity = 0.5f; }))
            .child(div().size(10).tab_index(0));  // no id: nothing to keep a handle by
    });
    ui.key("tab");
    // The test made no handle for this element: its id together with its tab index is enough for
    // the window to focus it.
    EXPECT_TRUE(ui.window.find("plain")->focused);
    EXPECT_EQ(ui.window.find("plain")->style.opacity, 0.5f);
    ui.key("tab");  // the only tab stop: focus stays
    EXPECT_TRUE(ui.window.find("plain")->focused);
    ui.click("plain");
    EXPECT_FALSE(ui.window.keyboard_navigation());
    EXPECT_EQ(ui.window.find("plain")->style.opacity, 1);  // after a press: no visible focus
    // A handle keyed by an element's path must not compare equal to one freshly made.
    EXPECT_NE(FocusHandle::keyed("root/plain"), FocusHandle::make());
}

// A ring hugs its control from outside: a tab flush with the strip that scrolls it, or
// a row flush with its list's sides, shows its ring whole and over the neighbours
// painted after it; a row scrolled out of its list shows none.
TEST(Focus, TheRingShowsWholeWhereverItsControlStands) {
    // Lives outside the callback, so the test can scroll the list between frames with
    // `set_offset`.
    ScrollHandle list;
    auto ring = [](Style& s) { s.shadows = {BoxShadow{Rgba::hex(0xff0000), {}, 0.5f, 4, false}, BoxShadow{Rgba::hex(0xffffff), {}, 0.5f, 1.5f, false}}; };
    TestWindow ui([&](Window&) {
        // The tabs are as high as the strip (30) and the rows as wide as the list (200), so a ring
        // around them falls outside the scrolling box that clips its content.
        auto strip = div().id("strip").flex_row().h(30).overflow_x_scroll();
        for (char const* id : {"tab-a", "tab-b", "tab-c"}) strip = std::move(strip).child(div().id(id).w(60).h(30).flex_shrink_0().tab_index(0).focus_visible(ring));
        auto rows = div().id("list").flex_col().w(200).h(100).overflow_y_scroll().track_scroll(list);
        for (char const* id : {"row-a", "row-b", "row-c", "row-d", "row-e"}) rows = std::move(rows).child(div().id(id).w_full().h(40).flex_shrink_0().tab_index(0).focus_visible(ring));
        return div().id("root").flex_col().p(20).gap(20).child(std::move(strip)).child(std::move(rows))
            .child(div().id("after").w(100).h(20).bg(Rgba::hex(0x00ff00)));
    });
    // The stops share index 0, so Tab meets them in tree order: the strip first, then the list. In
    // the unscrolled list row-c would span 80 to 120 of 100 visible pixels, so its ring can be
    // whole only with the list scrolled at least 20 further.
    for (char const* id : {"tab-a", "tab-b", "tab-c", "row-a", "row-b", "row-c"}) {
        SCOPED_TRACE(id);
        ui.key("tab");
        ASSERT_TRUE(testing::path_matches_end(testing::focused_path(ui), id));
        auto const& frame = ui.draw();
        EXPECT_EQ(testing::ring_cut(frame, ui.window.find(id)->bounds, ui.window.find(id)->style.shadows), "");
        // Over what is painted after its control.
        auto painted = [&](auto const& test) {
            return std::find_if(frame.primitives.begin(), frame.primitives.end(), test) - frame.primitives.begin();
        };
        auto box = ui.window.find(id)->bounds;
        auto ring_at = painted([&](Primitive const& p) { auto const* s = std::get_if<Shadow>(&p); return s && s->bounds == box; });
        // The green box comes after both scrolling boxes in the tree and is found by its colour. A
        // ring painted along with its control would come before it.
        auto after_at = painted([](Primitive const& p) { auto const* q = std::get_if<Quad>(&p); return q && q->background == Background{Rgba::hex(0x00ff00)}; });
        EXPECT_GT(ring_at, after_at);
    }
    // The focused row scrolled out of its list: its ring goes with it.
    ui.key("tab", {.shift = true});
    ui.key("tab", {.shift = true});
    ASSERT_TRUE(testing::path_matches_end(testing::focused_path(ui), "row-a"));
    // Row-a spans 0 to 40 in the list; moved up by 100 it ends 60 above the list's top edge. It
    // keeps the focus, but its ring must not float outside the list.
    list.set_offset({0, -100});
    auto const& scrolled = ui.draw();
    auto row = ui.window.find("row-a").value();
    EXPECT_EQ(testing::ring_cut(scrolled, row.bounds, row.style.shadows), "the ring is not drawn");
}

// What the pointer can click is reached by Tab without asking: an element with an id
// that shows the pointing hand or has a focus handle of its own, and hears a click or a
// press; not one the pointer passes through. Enter on it is its click, or its press where it hears no click; a stop with no
// ring of its own wears the window's.
TEST(Focus, WhatAClickReachesIsATabStopAndEnterActsOnIt) {
    std::vector<std::string> heard;
    FocusHandle field = FocusHandle::make();
    // The listener takes any event type, so the same helper serves clicks and presses.
    auto hear = [&](std::string what) { return [&heard, what](auto const&) { heard.push_back(what); }; };
    TestWindow ui([&](Window& w) {
        // The window's ring and the ring of "ringed" use different opacities, so the value found
        // shows which one was applied.
        w.set_focus_ring([](Style& s) { s.opacity = 0.5f; });
        // Four of the nine children are stops. The others each miss by one thing: no id, no
        // pointing hand, a listener for drag moves, an explicit `no_tab_stop`, or being
        // transparent to the pointer. "field" has no pointing hand but qualifies through its own
        // focus handle.
        return div().id("root").flex()
            .child(div().id("clicked").size(10).cursor_pointer().on_click(hear("clicked")))
            .child(div().size(10).cursor_pointer().on_click(hear("no id")))
            .child(div().id("no-hand").size(10).on_click(hear("no hand")))
            .child(div().id("pressed").size(10).cursor_pointer().on_mouse_down(MouseButton::Left, hear("pressed")))
            .child(div().id("dragged").size(10).cursor_pointer().on_mouse_down(MouseButton::Left, hear("dragged"))
                       .on_drag_move([](MouseMoveEvent const&) {}))
            .child(div().id("refused").size(10).cursor_pointer().no_tab_stop().on_click(hear("refused")))
            .child(div().id("passed-through").size(10).cursor_pointer().pointer_transparent().on_click(hear("passed through")))
            .child(div().id("field").size(10).track_focus(field).on_mouse_down(MouseButton::Left, hear("field")))
            .child(div().id("ringed").size(10).cursor_pointer().focus_visible([](Style& s) { s.opacity = 0.25f; })
                       .on_click(hear("ringed")));
    });
    std::vector<std::string> stops;
    // One Tab more than there are stops, so the last round shows the wrap to "clicked".
    for (int i = 0; i < 5; ++i) {
        ui.key("tab");
        auto focused = ui.window.find_focused();
        ASSERT_TRUE(focused);
        // Keeps the last part of the path: "root/clicked" gives "clicked". Without a slash, `npos
        // + 1` is 0 and the whole path is kept.
        stops.push_back(focused->path.substr(focused->path.rfind('/') + 1));
        EXPECT_EQ(focused->style.opacity, stops.back() == "ringed" ? 0.25f : 0.5f) << stops.back();
        ui.key("enter");
    }
    // "field" is among the stops but missing from `heard`: Enter on it does not run its press
    // listener, while Enter on "pressed" does.
    EXPECT_EQ(stops, (std::vector<std::string>{"clicked", "pressed", "field", "ringed", "clicked"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"clicked", "pressed", "ringed", "clicked"}));  // a field's press places its caret
}

// An inert group (controls faded until they have something to act on) is out of reach:
// Tab passes over its stops, and a click on it lands on what lies beneath.
TEST(Focus, AnInertGroupIsReachedNeitherByTabNorByThePointer) {
    std::vector<std::string> heard;
    FocusHandle field = FocusHandle::make();
    auto hear = [&](std::string what) { return [&heard, what](auto const&) { heard.push_back(what); }; };
    TestWindow ui([&](Window&) {
        // "beneath" fills the root, and the row is laid over it. The row lets the pointer through,
        // so what takes a click there is one of its controls or else "beneath". "beneath" shows no
        // pointing hand, so it is not a tab stop.
        return div().id("root").relative().size(100)
            .child(div().id("beneath").absolute().top(0).left(0).size(100).on_click(hear("beneath")))
            .child(div().id("row").flex().pointer_transparent()
                       .child(div().id("before").size(10).cursor_pointer().on_click(hear("before")))
                       .child(div().id("group").inert().flex()
                                  .child(div().id("inside").size(10).cursor_pointer().on_click(hear("inside")))
                                  .child(div().id("field").size(10).track_focus(field)
                                             .on_mouse_down(MouseButton::Left, hear("field"))))
                       .child(div().id("after").size(10).cursor_pointer().on_click(hear("after"))));
    });
    // Returns the full path, so an answer from inside the group could not be mistaken for one
    // beside it; an empty string means that nothing has the focus.
    auto next_stop = [&] {
        ui.key("tab");
        auto focused = ui.window.find_focused();
        return focused ? focused->path : std::string();
    };
    EXPECT_EQ(next_stop(), "root/row/before");
    EXPECT_EQ(next_stop(), "root/row/after");
    EXPECT_EQ(next_stop(), "root/row/before");
    // Both clicks aim at controls in the inert group, and both must arrive at "beneath". The
    // field's handle must not receive the focus either, as checked last.
    ui.click("inside");
    ui.click("field");
    EXPECT_EQ(heard, (std::vector<std::string>{"beneath", "beneath"}));
    EXPECT_FALSE(field.is_focused(ui.window));
}

// A dialog opens on the stop it names first; an element that takes the focus as it
// comes (a page shown in place of another) gives it to its first stop without holding
// Tab inside.
TEST(Focus, ADialogOpensOnItsNamedStopAndAPageTakesTheFocusAsItComes) {
    int page = 0;
    bool dialog = false;
    TestWindow ui([&](Window&) {
        auto root = div().id("root").flex().child(div().id("bar").size(10).tab_index(0));
        // A new page number makes a new path, so the window treats the page as just arrived and
        // `focus_on_arrival` acts again.
        root = std::move(root).child(div().id(ElementId("page", page)).focus_on_arrival().flex()
                                         .child(div().id("first").size(10).tab_index(0))
                                         .child(div().id("second").size(10).tab_index(0)));
        // "a" comes first in the tree, so the focus landing on "chosen" shows that `focus_first`
        // overrides tree order.
        if (dialog) {
            root = std::move(root).child(div().id("dialog").focus_trap().flex()
                                             .child(div().id("a").size(10).tab_index(0))
                                             .child(div().id("chosen").size(10).tab_index(0).focus_first()));
        }
        return root;
    });
    auto focused = [&](char const* id) { return ui.window.find(id) && ui.window.find(id)->focused; };
    // No key has been sent yet: the page took the focus when it first appeared, passing over
    // "bar", which stands earlier in the tree.
    EXPECT_TRUE(focused("page#0/first"));
    // From "first", Tab goes to "second" and then wraps to "bar", outside the page.
    ui.key("tab");
    ui.key("tab");
    EXPECT_TRUE(focused("bar"));  // Tab leaves the page: it holds nothing
    page = 1;
    ui.draw();
    ui.draw();
    EXPECT_TRUE(focused("page#1/first"));
    dialog = true;
    ui.draw();
    ui.draw();
    EXPECT_TRUE(focused("chosen"));
}

TEST(Focus, AKeyedTabStopThatGoesAwayGivesTheFocusBack) {
    bool shown = true;
    TestWindow ui([&](Window&) {
        auto root = div().id("root").flex();
        if (shown) root = std::move(root).child(div().id("close").size(10).tab_index(0).on_click([&](ClickEvent const&) { shown = false; }));
        return root;
    });
    ui.key("tab");
    EXPECT_TRUE(ui.window.find("close")->focused);
    // Enter clicks the focused element, whose listener removes that same element from the next
    // tree. The focus must then be empty, not stay with a stop that is gone.
    ui.key("enter");
    EXPECT_FALSE(ui.window.find("close"));
    EXPECT_FALSE(ui.window.focused());
}

// A dialog holds the keyboard: its first control takes the focus when it opens, Tab
// and Shift+Tab go round its controls only, a menu over it holds them in turn, and
// when each closes the focus goes back to the control that opened it.
TEST(Focus, ATrapHoldsTabInsideAndGivesTheFocusBackToItsOpener) {
    bool dialog = false, menu = false;
    TestWindow ui([&](Window&) {
        // Escape closes one layer at a time, the menu before the dialog. The root can hear it
        // because the key bubbles up from the focused control, and both layers are built inside
        // the root.
        auto root = div().id("root").flex().on_key_down([&](KeyDownEvent const& e) {
            if (e.key != "escape") return;
            if (menu) menu = false;
            else dialog = false;
        });
        root = std::move(root).child(div().id("page-a").size(10).tab_index(0))
                   .child(div().id("open").size(10).tab_index(0).on_click([&](ClickEvent const&) { dialog = true; }));
        if (dialog) {
            auto card = div().id("dialog").focus_trap().flex()
                            .child(div().id("x").size(10).tab_index(0).on_click([&](ClickEvent const&) { menu = true; }))
                            .child(div().id("y").size(10).tab_index(0));
            // The menu is a child of the dialog, so one trap sits inside another and the inner one
            // must win while it is there.
            if (menu) card = std::move(card).child(div().id("menu").focus_trap().child(div().id("m").size(10).tab_index(0)));
            root = std::move(root).child(std::move(card));
        }
        return root;
    });
    auto focused = [&](char const* id) { return ui.window.find(id) && ui.window.find(id)->focused; };
    ui.key("tab");
    ui.key("tab");
    // Asserted because the Enter that follows opens the dialog only if "open" has the focus; it is
    // also the control the focus must return to at the end.
    ASSERT_TRUE(focused("open"));
    ui.key("enter");
    ui.draw();
    EXPECT_TRUE(focused("x"));
    Modifiers shift;
    shift.shift = true;
    struct Step {
        char const* name;
        bool back;
        char const* expected;
    };
    // From x the walk is y, x, then backwards y, x. "page-a" and "open" are still in the tree
    // throughout, so reaching either would show that the trap leaks.
    std::vector<Step> steps = {{"next", false, "y"}, {"wraps inside", false, "x"}, {"back wraps inside", true, "y"}, {"back", true, "x"}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        ui.key("tab", step.back ? shift : Modifiers{});
        EXPECT_TRUE(focused(step.expected));
    }
    ui.key("enter");  // x opens the menu over the dialog
    ui.draw();
    EXPECT_TRUE(focused("m"));
    // The menu has a single stop, so Tab wraps onto it and does not fall through to x or y in the
    // dialog around it.
    ui.key("tab");
    EXPECT_TRUE(focused("m"));
    // Closes the menu alone; the focus goes back to x, which opened it, and not to "open", which
    // opened the dialog.
    ui.key("escape");
    ui.draw();
    EXPECT_TRUE(focused("x"));
    ui.key("escape");
    ui.draw();
    EXPECT_FALSE(ui.window.find("dialog"));
    EXPECT_TRUE(focused("open"));
    ui.key("tab");
    EXPECT_TRUE(focused("page-a"));  // the page's controls are in reach again
}

TEST(Focus, KeysGoToTheFocusedElementAndEnterClicksIt) {
    FocusHandle field = FocusHandle::make();
    std::vector<std::string> keys;
    int clicks = 0;
    TestWindow ui([&](Window&) {
        return div().id("root").on_key_down([&](KeyDownEvent const& e) { keys.push_back("root:" + e.key); })
            .child(div().id("field").size(10).track_focus(field).tab_index(0)
                       .on_key_down([&](KeyDownEvent const& e, EventContext& context) {
                           keys.push_back("field:" + e.key);
                           if (e.key == "x") context.stop_propagation();
                       })
                       .on_click([&](ClickEvent const& e) { clicks += e.from_keyboard; }));
    });
    // Nothing has the focus yet, so the key goes to the root.
    ui.key("a");
    field.focus(ui.window);
    ui.key("x");
    ui.key("enter");
    // "x" is stopped at the field and never reaches the root. "enter" is heard by both, and still
    // clicks the field afterwards.
    EXPECT_EQ(keys, (std::vector<std::string>{"root:a", "field:x", "field:enter", "root:enter"}));
    EXPECT_EQ(clicks, 1);
}

TEST(Scrolling, TheInnermostScrollBoxTakesTheWheelAndClamps) {
    // Builds a scrolling column of 20-pixel rows. `flex_shrink_0` keeps the rows at their height;
    // otherwise the layout could squeeze them into the box and leave nothing to scroll.
    auto list = [](char const* id, float height, int rows) {
        std::vector<Element> children;
        for (int i = 0; i < rows; ++i) children.push_back(div().id(ElementId("row", i)).h(20).flex_shrink_0());
        return div().id(id).flex_col().h(height).overflow_y_scroll().children(std::move(children));
    };
    TestWindow ui([&](Window&) {
        std::vector<Element> rows;
        for (int i = 0; i < 10; ++i) rows.push_back(div().id(ElementId("row", i)).h(20).flex_shrink_0());
        // The outer box shows 100 of 240 pixels (the inner list's 40 and ten rows of 20), so it
        // can scroll by 140. The inner list shows 40 of 80 and can scroll by 40.
        return div().id("root").child(div().id("outer").flex_col().h(100).overflow_y_scroll()
                                          .child(list("inner", 40, 4).flex_shrink_0())
                                          .children(std::move(rows)));
    });
    struct Step {
        char const* name;
        Point at;
        float lines;
        float outer_y, inner_y;  // the first row of each, in window coordinates
    };
    // A line moves 20 pixels here. The outer list's first row starts at 40, below the inner list.
    // In the third step two lines lift the outer content by 40: its row goes to 0, and the inner
    // row, already at -40, to -80. The last step asks for 200 back but gets the 40 there are.
    std::vector<Step> steps = {
        {"wheel over the inner list moves only it", {10, 10}, -1, 40, -20},
        {"and stops at its end", {10, 10}, -5, 40, -40},
        {"wheel over the outer list moves it", {10, 60}, -2, 0, -80},
        {"up past the top clamps at 0", {10, 60}, 10, 40, -40},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        ui.send(ScrollWheelEvent{step.at, {0, step.lines}, WheelUnit::Lines, {}});
        // Both lists name their rows alike, so the lookup includes the parent's id to tell them
        // apart.
        EXPECT_EQ(ui.window.find("outer/row#0")->bounds.origin.y, step.outer_y);
        EXPECT_EQ(ui.window.find("inner/row#0")->bounds.origin.y, step.inner_y);
    }
}

// A wheel line set on a box holds for the scrolling boxes inside it that set none,
// so one setting at the root moves every pane of a window alike; a box's own wins.
TEST(Scrolling, AWheelLineSetAboveHoldsForTheBoxesInsideIt) {
    auto list = [](char const* id) {
        std::vector<Element> rows;
        for (int i = 0; i < 20; ++i) rows.push_back(div().id(ElementId("row", i)).h(20).flex_shrink_0());
        // Twenty rows make 400 pixels in a box of 100, which leaves 300 to scroll, so neither 60
        // nor 7 runs into the end.
        return div().id(id).flex_col().w(50).h(100).overflow_y_scroll().children(std::move(rows));
    };
    TestWindow ui([&](Window&) {
        return div().id("root").flex().wheel_line(60).child(list("inherits")).child(list("own").wheel_line(7));
    });
    ui.send(ScrollWheelEvent{{10, 10}, {0, -1}, WheelUnit::Lines, {}});
    EXPECT_EQ(ui.window.find("inherits/row#0")->bounds.origin.y, -60);
    // The lists are 50 wide and stand side by side, so x = 60 is over the second one.
    ui.send(ScrollWheelEvent{{60, 10}, {0, -1}, WheelUnit::Lines, {}});
    EXPECT_EQ(ui.window.find("own/row#0")->bounds.origin.y, -7);
}

TEST(Tooltips, ShowAfterThePointerRestsAndGoOnPress) {
    TestWindow ui([](Window&) {
        return div().id("root").child(div().id("icon").size(20).tooltip([](Window&) {
            return div().id("tip").child(text("Delete").text_size(10));
        }));
    });
    ui.send(MouseMoveEvent{{10, 10}, std::nullopt, {}});
    EXPECT_FALSE(ui.window.find("tip"));
    // The window announces when it next needs waking; without that, a pointer at rest sends no
    // event that could bring the tooltip up.
    ASSERT_TRUE(ui.window.next_deadline());
    // The clock is moved by hand, so the edge can be tested exactly: nothing after 499
    // milliseconds, a frame wanted at 500.
    ui.clock.advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(ui.window.needs_frame());
    ui.clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(ui.window.needs_frame());
    ui.draw();
    auto tip = ui.window.find("tip");
    ASSERT_TRUE(tip);
    // The tip's corner is 20 pixels straight below the resting pointer at (10, 10).
    EXPECT_EQ(tip->bounds.origin, (Point{10, 30}));
    ui.send(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1});
    EXPECT_FALSE(ui.window.find("tip"));
}

TEST(Input, DragMoveFollowsThePressAnywhereAndFileDropsReachTheTarget) {
    std::vector<float> xs;
    std::vector<std::filesystem::path> dropped;
    TestWindow ui([&](Window&) {
        return div().id("root").flex()
            .child(div().id("slider").size(20).on_drag_move([&](MouseMoveEvent const& e) { xs.push_back(e.position.x); }))
            .child(div().id("target").size(20).bg(kPlain).drag_over([](Style& s) { s.background = kHover; })
                       .on_drop([&](FileDropEvent const& e) { dropped = e.paths; }));
    });
    // The press on the slider starts the drag. The move to x = 300 is far outside its 20 pixels
    // and is still heard; the move after the release is not, which leaves one entry.
    ui.send(MouseDownEvent{MouseButton::Left, {5, 5}, {}, 1});
    ui.send(MouseMoveEvent{{300, 5}, MouseButton::Left, {}});
    ui.send(MouseUpEvent{MouseButton::Left, {300, 5}, {}, 1});
    ui.send(MouseMoveEvent{{310, 5}, std::nullopt, {}});
    EXPECT_EQ(xs, (std::vector<float>{300}));

    // The target spans 20 to 40 across, right after the slider, so x = 25 is over it.
    ui.send(FileDragEvent{{25, 5}, {"/tmp/a.zip"}});
    EXPECT_EQ(background_of(ui.window, "target"), kHover);
    ui.send(FileDropEvent{{25, 5}, {"/tmp/a.zip"}});
    EXPECT_EQ(dropped, (std::vector<std::filesystem::path>{"/tmp/a.zip"}));
    // The drop ends the drag as well, so the `drag_over` style must go without a separate exit
    // event.
    EXPECT_EQ(background_of(ui.window, "target"), kPlain);
}

// A text system that cuts a wrapping text every three bytes, inside words too, as a
// real one does with a word wider than its line.
class CuttingTextSystem final : public TextSystem {
public:
    // `max_width` only switches the cutting on; its value is not used. "words" becomes bytes 0 to
    // 3 and 3 to 5, with widths 18 and 12 and a height of 20. Text that does not wrap is one line.
    TextLayout layout(std::string_view text, TextStyle const& style, std::optional<float> max_width) override {
        TextLayout out;
        std::size_t step = style.wrap && max_width ? 3 : std::max<std::size_t>(text.size(), 1);
        // The test for an empty list lets an empty text through once, so it still gets one line,
        // of zero width.
        for (std::size_t at = 0; at < text.size() || out.lines.empty(); at += step) {
            TextLine line;
            line.start = at;
            line.end = std::min(text.size(), at + step);
            line.width = 6.0f * float(line.end - line.start);
            out.size.width = std::max(out.size.width, line.width);
            out.lines.push_back(line);
        }
        out.size.height = 10.0f * float(out.lines.size());
        return out;
    }
};

// The window's queries over a frame: texts by their content, and the texts that could
// not show whole though nothing cut them: clipped below one line by a box, or broken
// inside a word. A text scrolled partly out of a scrolling box is neither.
TEST(Queries, TextsByContentAndTheSqueezedOnes) {
    // The text system and the clock are passed to the window as pointers, so they are declared
    // before it and destroyed after it.
    CuttingTextSystem cutting;
    ManualClock clock;
    WindowOptions options;
    options.viewport = {400, 300};
    options.text_system = &cutting;
    options.clock = &clock;
    Window window(options);
    // A line is 10 high. The box of 4 hides part of it, while the box of 6 scrolls and so does not
    // count. "words" is cut as "wor" and "ds", inside a word; "ab cd" is cut after its space,
    // which is an ordinary wrap.
    window.draw([](Window&) {
        return div().id("root").flex_col()
            .child(div().id("squeezed").h(4).flex_shrink_0().overflow_hidden().whitespace_nowrap().child(text("one line")))
            .child(div().id("scrolled").h(6).flex_shrink_0().overflow_y_scroll().whitespace_nowrap().child(text("one line")))
            .child(div().id("narrow").w(20).child(text("words")))
            .child(div().id("spaced").w(20).child(text("ab cd")))
            .child(div().id("whole").whitespace_nowrap().child(text("one line")));
    });
    std::vector<std::string> found;
    // Cuts the text's own part off the path to leave its box. Three boxes hold this text, and
    // being clipped or scrolled does not hide it from the query.
    for (auto const& info : window.find_texts("one line")) found.push_back(info.path.substr(0, info.path.rfind('/')));
    EXPECT_EQ(found.size(), 3u);
    std::vector<std::pair<std::string, bool>> squeezed;
    for (auto const& s : window.squeezed_texts()) squeezed.emplace_back(s.near, s.broken_word);
    // The flag tells the two kinds apart: false for the text clipped by its box, true for the
    // broken word. The comparison also fixes the order, which is that of the tree.
    EXPECT_EQ(squeezed, (std::vector<std::pair<std::string, bool>>{{"root/squeezed", false}, {"root/narrow", true}}));
}

}  // namespace
}  // namespace varneth::ui
