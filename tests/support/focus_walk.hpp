// The keyboard's road through a headless window for the tests: the path of the focused
// element, Tab until a control holds the focus, and a dialog or menu opened by Enter
// that holds the keys until Escape gives them back to its opener.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
