// The look rows of the settings page's Appearance section, in both looks: the Motion
// choice, the Glass and Blur sliders, the accent colour's swatches and the picture
// behind Home. A slider applies its value while it is
// dragged (the palette follows on the next frame) and saves once when the press ends;
// a swatch saves at once.
// Thread rule: the UI thread, during a frame; handlers reach the `Launcher` through its
// weak handle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"
#include "window/settings_page/state/settings_state.hpp"

namespace varneth::settings_page::looks {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// 0 Glass (whole percent 0-16), 1 Blur (whole px 0-48).
inline constexpr std::uint8_t k_glass_slider = 0;
inline constexpr std::uint8_t k_blur_slider = 1;
inline constexpr std::uint8_t k_no_slider = 2;

// The value the slider stands at and the text beside it ("6%", or "50%" for a blur of 24).
int slider_value(settings::Settings const& settings, std::uint8_t index);
std::string slider_text(settings::Settings const& settings, std::uint8_t index);
// The sentence that replaces the slider's description while it can't be moved, or none.
std::optional<std::string> slider_blocked(Launcher const& launcher);

// One slider row, "look-slider-0" or "look-slider-1".
ui::Element look_slider(LooksState const& looks, Launcher const& launcher, LauncherHandle const& handle, std::uint8_t index);
// A press on the track at pointer x: grabs the knob when it is under the pointer (the
// value stays), else moves the value there. Nothing is saved until the release.
void look_slider_press(Launcher& launcher, std::uint8_t index, float x);
void look_slider_drag(Launcher& launcher, std::uint8_t index, float x);
// The end of a press anywhere on the page: saves the value the drag left.
void look_slider_release(Launcher& launcher);

// The accent colour row: the seven preset swatches ("accent-violet" … "accent-pink"),
// the chosen one marked, and the hex field the caller builds.
ui::Element accent_picker_row(LooksState const& looks, Launcher const& launcher, LauncherHandle const& handle, ui::Element hex_field);
void set_accent(Launcher& launcher, themes::Accent const& accent);
// The same, with the palette rebuilt at once rather than on the next frame.
void set_accent_now(Launcher& launcher, themes::Accent const& accent);
// "#" and the accent's colour as six lower-case hex digits.
std::string accent_hex(themes::Accent const& accent);
// The hex field after an edit: its text, with one "#" in front of whatever leading ones
// it has, becomes the accent when it reads as one and differs; other text changes nothing.
void apply_typed_accent(Launcher& launcher);
// While the field is not focused it shows the accent in use.
void sync_accent_field(LooksState& looks, themes::Accent const& accent, bool focused);

// The hue strip under the accent row, `width` × `height`: a press or a drag picks the hue
// under the pointer (`hue_strip_drag`; the palette follows on the next frame); the
// release saves it.
ui::Element hue_strip(LooksState const& looks, Launcher const& launcher, LauncherHandle const& handle, float width, float height);
void toggle_hue_strip(Launcher& launcher);
void hue_strip_drag(Launcher& launcher, float x);
void hue_strip_release(Launcher& launcher);

// The Motion row ("reduce-motion": System, Reduced, Full); a choice is saved at once.
ui::Element motion_row(Launcher const& launcher, LauncherHandle const& handle);
// 0 follows the computer's setting, 1 reduces motion, 2 keeps it full.
void set_motion(Launcher& launcher, std::uint8_t value);

// The Home background row: "Choose a picture…" asks the file chooser for one file and
// copies it into the launcher's data folder; "Landscape" goes back to the scenery. A
// picture that can't be used leaves the setting as it was and says why under the row.
ui::Element home_background_row(LooksState const& looks, Launcher const& launcher, LauncherHandle const& handle);
void choose_background(Launcher& launcher);
void apply_background(Launcher& launcher, std::filesystem::path const& picture);
void clear_background(Launcher& launcher);

}  // namespace varneth::settings_page::looks
