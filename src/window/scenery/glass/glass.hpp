// The glass panels of the glass look and the per-thread glass state that the render
// root feeds every frame (light or dark, the accent set and its frost, flat or not).
// A panel is frosted with what lies behind the window's pages: the still, blurred
// scene the Scene view publishes (or, where the theme's glass samples the sky, the sky
// backdrop), turned into one quarter-resolution picture of the whole window per weight
// that the toolkit stretches, and so smooths, behind every panel; frosting costs the
// same for one panel or fifty. Flat looks (the light look, Performance mode, themes
// with solid panels at night) fill panels plainly and build no picture. Until a
// backdrop is published, a frosted panel shows its flat fill.
// Pictures replaced (a new accent, size or backdrop) are released one frame later,
// never while a frame may still draw them.
// Thread rule: the UI thread; the state is per thread.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/element.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/scenery/scene/scene.hpp"

namespace varneth::ui {
class Painter;
class Window;
}  // namespace varneth::ui

namespace varneth::scenery::glass {

// A rounded block with a 1 px border and the glass layer behind its children.
ui::Element panel(float radius);
// The same with the denser fill of inset panels (toasts, the render root's plates).
ui::Element inset_panel(float radius);
// The absolute, full-size glass layer with that corner radius.
ui::Element backdrop_layer(float radius, bool heavy = false);
// What the glass layer paints over `bounds`.
void paint_backdrop(ui::Bounds bounds, bool heavy, ui::Corners corners, ui::Painter& painter);

ui::Rgba flat_fill(bool heavy = false);
ui::Rgba border_colour();
// While panels are drawn flat: the frost tint, opaque; otherwise nothing.
std::optional<ui::Rgba> solid_fill();

void set_light(bool light);
void set_theme_mode(AccentSet const& accent_set);
void set_flat(bool flat, std::optional<std::uint32_t> flat_border = std::nullopt);
bool is_flat();
bool is_light();
AccentSet const& accent_set();
// Counts every change of the state: panels cached by it are drawn again.
std::uint32_t generation();

// The Scene's still, blurred picture; it replaces the one held.
void publish_scene_backdrop(scene::BlurredBackdrop backdrop);
// A new scene tint on the held backdrop, in place, without blurring again.
void retint_scene_backdrop(std::uint32_t mode, std::uint32_t colour);
bool has_scene_backdrop();

// What a sky backdrop was made for: the theme, the window size in whole pixels and the blur.
struct SkyKey {
    ThemeBase theme;
    std::int32_t width = 0, height = 0;
    float blur = 0;
    bool operator==(SkyKey const&) const = default;
};
// Called every frame with the theme and the window size, while the glass samples the
// sky: the first backdrop is made at once; when the key changes later, the new key is
// returned once for the caller to make in the background, and the old backdrop stays
// in use until that is published.
std::optional<SkyKey> request_sky_backdrop(ThemeBase const& theme, float width, float height);
// Kept only while the theme's glass samples the sky; the pending request is cleared.
void publish_sky_backdrop(SkyKey const& key, scene::BlurredBackdrop backdrop);
bool has_sky_backdrop();
// A background make that failed: the next frame may ask again.
void forget_sky_request();

// Once per frame, before any panel paints: advances the frame and hands the pictures
// no longer drawn to the window for release.
void release_retired_images(ui::Window& window);
// The window-size pictures made since the thread started (for tests and the bench).
std::uint64_t built_images();

}  // namespace varneth::scenery::glass
