// The keyboard's road through a headless window for the tests: the path of the focused
// element, Tab until a control holds the focus, a dialog or menu opened by Enter that
// holds the keys until Escape gives them back to its opener, and whether the focus ring
// a frame drew around a control is whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/test_frame.hpp"

namespace varneth::ui::testing {

inline bool path_matches_end(std::string const& path, std::string_view id) {
    return path == id || (path.size() > id.size() && path.ends_with(id) && path[path.size() - id.size() - 1] == '/');
}

// The id path of the element holding the keyboard focus, empty for none.
inline std::string focused_path(TestWindow& window) {
    auto focused = window.window.find_focused();
    return focused ? focused->path : std::string();
}

// What cuts the focus ring `list` draws around the box `control`: empty when each of
// the ring's shadows (`ring`, the control's style while it wears it) is drawn whole
// inside the window and every clip around it, as far as the renderer paints it (1.5
// blur radii past its spread); a ring drawn inside the control (inset) counts as whole
// where the control is.
inline std::string ring_cut(DisplayList const& list, Bounds control, std::vector<BoxShadow> const& ring) {
    auto meet = [](Bounds a, Bounds b) {
        float x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
        float x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
        float y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
        return Bounds{{x0, y0}, {std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
    };
    auto of_ring = [&](Shadow const& shadow) {
        return shadow.bounds == control && std::any_of(ring.begin(), ring.end(), [&](BoxShadow const& r) {
                   return r.color == shadow.color && r.spread == shadow.spread && r.blur_radius == shadow.blur_radius &&
                          r.inset == shadow.inset;
               });
    };
    std::vector<Bounds> clips{{{0, 0}, list.viewport}};
    std::size_t drawn = 0;
    for (auto const& primitive : list.primitives) {
        if (auto const* push = std::get_if<PushClip>(&primitive)) {
            clips.push_back(meet(clips.back(), push->bounds));
            continue;
        }
        if (std::holds_alternative<PopClip>(primitive)) {
            if (clips.size() > 1) clips.pop_back();
            continue;
        }
        auto const* shadow = std::get_if<Shadow>(&primitive);
        if (!shadow || !of_ring(*shadow)) continue;
        ++drawn;
        float reach = shadow->inset ? 0 : std::max(0.0f, shadow->spread) + 1.5f * shadow->blur_radius;
        Bounds extent{{control.origin.x + shadow->offset.x - reach, control.origin.y + shadow->offset.y - reach},
                      {control.size.width + 2 * reach, control.size.height + 2 * reach}};
        auto const& clip = clips.back();
        bool whole = extent.origin.x >= clip.origin.x - 0.01f && extent.origin.y >= clip.origin.y - 0.01f &&
                     extent.origin.x + extent.size.width <= clip.origin.x + clip.size.width + 0.01f &&
                     extent.origin.y + extent.size.height <= clip.origin.y + clip.size.height + 0.01f;
        if (!whole) {
            auto box = [](Bounds b) {
                return std::to_string(int(b.origin.x)) + "," + std::to_string(int(b.origin.y)) + " " +
                       std::to_string(int(b.size.width)) + "x" + std::to_string(int(b.size.height));
            };
            return "the ring at " + box(extent) + " is cut by the clip at " + box(clip);
        }
    }
    return drawn >= ring.size() && drawn > 0 ? std::string() : std::string("the ring is not drawn");
}

inline bool inside(std::string const& path, std::string_view id) {
    return ("/" + path + "/").find("/" + std::string(id) + "/") != std::string::npos;
}

// Tab, then Shift+Tab, a dozen times each: every control reached lies inside `id`.
inline void expect_tab_stays_inside(TestWindow& window, std::string_view id) {
    for (bool back : {false, true}) {
        for (int i = 0; i < 12; ++i) {
            window.key("tab", {.shift = back});
            auto path = focused_path(window);
            EXPECT_TRUE(inside(path, id)) << (back ? "Shift+Tab " : "Tab ") << i << ": " << path;
        }
    }
}

// Tabs until the control `id` holds the focus; false when a round of the window's
// controls never reaches it.
inline bool tab_to(TestWindow& window, std::string_view id) {
    for (int i = 0; i < 80; ++i) {
        if (path_matches_end(focused_path(window), id)) return true;
        window.key("tab");
    }
    return false;
}

// Opened by Enter on `opener`, reached by Tab: `held` has the focus and holds the keys,
// Tab and Shift+Tab going round its controls only, until Escape closes it and gives
// the focus back to the opener.
inline void expect_keyboard_held(TestWindow& window, std::string const& opener, std::string_view held) {
    SCOPED_TRACE(held);
    ASSERT_TRUE(tab_to(window, opener));
    window.key("enter");
    window.draw();
    ASSERT_TRUE(window.window.find(held));
    EXPECT_TRUE(inside(focused_path(window), held)) << focused_path(window);
    expect_tab_stays_inside(window, held);
    window.key("escape");
    window.draw();
    EXPECT_FALSE(window.window.find(held));
    EXPECT_TRUE(path_matches_end(focused_path(window), opener)) << focused_path(window);
}

}  // namespace varneth::ui::testing
