// The input events the element layer dispatches, as plain values. The platform window
// turns its own events into these; tests make them by hand. Positions are logical
// pixels from the window's top-left corner.
// Thread rule: plain values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/display_list.hpp"

namespace varneth::ui {

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;  // the Super key
    bool function = false;
    bool operator==(Modifiers const&) const = default;
    // Control or the platform key: the chord modifier of shortcuts.
    bool command() const { return control || platform; }
};

struct MouseDownEvent {
    MouseButton button = MouseButton::Left;
    Point position{};
    Modifiers modifiers{};
    int click_count = 1;  // 1 to 3 for single, double and triple clicks
};

struct MouseUpEvent {
    MouseButton button = MouseButton::Left;
    Point position{};
    Modifiers modifiers{};
    int click_count = 1;
};

struct MouseMoveEvent {
    Point position{};
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers{};
};

// The pointer left the window.
struct MouseExitEvent {
    Point position{};
    Modifiers modifiers{};
};

enum class WheelUnit : std::uint8_t { Lines, Pixels };

// Positive y scrolls the content down into view from above (the wheel turned towards
// the user shows what is further up), as the platforms report it.
struct ScrollWheelEvent {
    Point position{};
    Point delta{};
    WheelUnit unit = WheelUnit::Lines;
    Modifiers modifiers{};
};

struct KeyDownEvent {
    std::string key;  // lower-case key name: "a", "enter", "escape", "tab", "left", "space"
    Modifiers modifiers{};
    std::optional<std::string> key_text;  // what the key types in the current layout
    bool is_repeat = false;
    // The platform's text input is on and will deliver what this key types as a
    // `TextInputEvent`: a text field types nothing for the key itself, so the text
    // arrives once.
    bool text_follows = false;
};

struct KeyUpEvent {
    std::string key;
    Modifiers modifiers{};
};

// Text committed by the input method (or typed, where the platform reports it so).
struct TextInputEvent {
    std::string text;
};

// Files dragged over the window, dropped, or the drag leaving it.
struct FileDragEvent {
    Point position{};
    std::vector<std::filesystem::path> paths;
};
struct FileDropEvent {
    Point position{};
    std::vector<std::filesystem::path> paths;
};
struct FileDragExitEvent {};

using InputEvent = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, MouseExitEvent,
                                ScrollWheelEvent, KeyDownEvent, KeyUpEvent, TextInputEvent,
                                FileDragEvent, FileDropEvent, FileDragExitEvent>;

// A press and release on the same element, or Enter or Space on the focused element.
struct ClickEvent {
    MouseDownEvent down{};
    MouseUpEvent up{};
    bool from_keyboard = false;
    int click_count() const { return up.click_count; }
};

struct HoverEvent {
    bool hovered = false;
};

// Capture runs from the root to the target, bubble from the target back to the root.
enum class DispatchPhase : std::uint8_t { Capture, Bubble };

}  // namespace varneth::ui
