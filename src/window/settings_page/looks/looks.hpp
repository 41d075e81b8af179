// The look rows of the settings page's Appearance section, in both looks: the Motion
// choice, the Glass and Blur sliders, the accent colour's swatches and the picture
// behind Home. A slider applies its value while it is
// dragged (the palette follows on the next frame) and saves once when the press ends;
// a swatch saves at once. The rows read the shared records and their own state; the
// handlers write that state through the page's handle, and ask the window for what is
// beyond it: the settings tried and saved, the file chooser (`LooksWindow`).
// Thread rule: the UI thread, during a frame; a handler finishes its update of the
// page's state before it asks the window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/settings/settings.hpp"
#include "services/themes/accent.hpp"
#include "ui/element.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::settings_page::looks {

// How the window's look follows a change of the settings: not at all, with the palette
// built anew on the next frame, or at once.
enum class LookFollows : std::uint8_t { No, NextFrame, Now };

// What the look rows ask of the window beyond their own state; the render root binds it.
struct LooksWindow {
    // Runs `change` on the window's settings without saving them; when it says it
    // changed them, the palette is built anew on the next frame (a drag's steps).
    std::function<void(std::function<bool(settings::Settings&)> const& change)> try_settings;
    // Runs `change` on the window's settings (none: the ones tried stand) and saves
    // them; the look follows as `follows` says.
    std::function<void(std::function<void(settings::Settings&)> const& change, LookFollows follows)> save_settings;
    // "Choose a picture…": the window's file chooser, whose picture `import_background`
    // takes in.
    std::function<void()> choose_background;
};

// What the rows' handlers hold: the page's state, what the window lends, what it is asked.
struct LooksHandles {
    SettingsHandle state;
    launcher::PageContext context;
    LooksWindow window;
};

// 0 Glass (whole percent 0-16), 1 Blur (whole px 0-48).
inline constexpr std::uint8_t k_glass_slider = 0;
inline constexpr std::uint8_t k_blur_slider = 1;
inline constexpr std::uint8_t k_no_slider = 2;

// The value the slider stands at and the text beside it ("6%", or "50%" for a blur of 24).
int slider_value(settings::Settings const& settings, std::uint8_t index);
std::string slider_text(settings::Settings const& settings, std::uint8_t index);
// The sentence that replaces the slider's description while it can't be moved, or none.
std::optional<std::string> slider_blocked(shared_state::Shared const& shared);

// One slider row, "look-slider-0" or "look-slider-1".
ui::Element look_slider(LooksState const& looks, shared_state::Shared const& shared, LooksHandles const& handles, std::uint8_t index);
// A press on the track at pointer x, the slider standing at `stands`: grabs the knob
// when it is under the pointer (the value stays), else moves the value there. Nothing is
// saved until the release.
void look_slider_press(LooksHandles const& handles, std::uint8_t index, int stands, float x);
void look_slider_drag(LooksHandles const& handles, std::uint8_t index, float x);
// The end of a press anywhere on the page: saves the value the drag left.
void look_slider_release(LooksHandles const& handles);
// A key on the focused slider standing at `stands`: the arrows step it by one, the page
// keys by a tenth, Home and End go to its ends; the value is applied and saved at once.
// False for a key that moves nothing.
bool look_slider_key(LooksHandles const& handles, std::uint8_t index, int stands, std::string_view key);

// The accent colour row: the seven preset swatches ("accent-violet" … "accent-pink"),
// the chosen one marked, and the hex field the caller builds.
ui::Element accent_picker_row(LooksState const& looks, shared_state::Shared const& shared, LooksHandles const& handles,
                              ui::Element hex_field);
// Saves the accent; the palette follows on the next frame, or at once with `LookFollows::Now`.
void set_accent(LooksWindow const& window, themes::Accent const& accent, LookFollows follows = LookFollows::NextFrame);
// "#" and the accent's colour as six lower-case hex digits.
std::string accent_hex(themes::Accent const& accent);
// The hex field's text after an edit, with one "#" in front of whatever leading ones it
// has: the accent it reads as when that differs from `current`; other text is none.
std::optional<themes::Accent> typed_accent(std::string_view text, themes::Accent const& current);
// While the field is not focused it shows the accent in use.
void sync_accent_field(LooksState& looks, themes::Accent const& accent, bool focused);

// The hue strip under the accent row, `width` × `height`: a press or a drag picks the hue
// under the pointer (`hue_strip_drag`; the palette follows on the next frame); the
// release saves it.
ui::Element hue_strip(LooksState const& looks, shared_state::Shared const& shared, LooksHandles const& handles, float width,
                      float height);
void toggle_hue_strip(LooksHandles const& handles);
// A key on the focused hue strip at hue `stands`: the arrows turn it by 5 degrees, the
// page keys by 35, Home to 0, End to 359, round the circle; saved at once. False for a
// key that turns nothing.
bool hue_strip_key(LooksHandles const& handles, float stands, std::string_view key);
void hue_strip_drag(LooksHandles const& handles, float x);
void hue_strip_release(LooksHandles const& handles);

// The Motion row ("reduce-motion": System, Reduced, Full); a choice is saved at once.
ui::Element motion_row(shared_state::Shared const& shared, LooksWindow const& window);
// 0 follows the computer's setting, 1 reduces motion, 2 keeps it full.
void set_motion(LooksWindow const& window, std::uint8_t value);

// The Home background row: "Choose a picture…" asks the file chooser for one file and
// copies it into the launcher's data folder; "Landscape" goes back to the scenery. A
// picture that can't be used leaves the setting as it was and says why under the row.
ui::Element home_background_row(LooksState const& looks, shared_state::Shared const& shared, LooksHandles const& handles);
// The chosen picture copied into the launcher's data folder: the setting's new value,
// or none with the refusal as the row's notice.
std::optional<std::string> import_background(LooksState& looks, std::filesystem::path const& picture);
void clear_background(LooksWindow const& window);

}  // namespace varneth::settings_page::looks
