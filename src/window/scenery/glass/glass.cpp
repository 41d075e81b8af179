/*
 * Frosts panels by sampling a blurred backdrop into one small picture of the whole window and
 * letting each panel draw its own cut of it. Setters and publishers change one per-thread state
 * and raise its generation; the next frosted paint compares generation and window size with those
 * of the held pictures, retires stale ones and builds the weight it needs. Retired ids wait in the
 * state for the release step of a later frame. Looks without frost, and paints that find no
 * backdrop, take the flat fill instead.
 */
#include "window/scenery/glass/glass.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "ui/painter.hpp"
#include "ui/window.hpp"
#include "window/scenery/sky/sky.hpp"

namespace varneth::scenery::glass {

namespace {

struct SkyBackdrop {
    SkyKey key;
    scene::BlurredBackdrop backdrop;
};

struct GlassState {
    AccentSet theme = default_accent_set();
    bool light = false;
    bool flat = false;
    std::optional<std::uint32_t> flat_border;
    std::uint32_t generation = 0;
    std::optional<scene::BlurredBackdrop> scene_backdrop;
    std::optional<SkyBackdrop> sky_backdrop;
    // The key handed out and not yet answered; while it is set, no other is handed out.
    std::optional<SkyKey> sky_request;
    // One window-size picture per weight (normal, heavy), for this generation and size.
    std::array<std::shared_ptr<ui::ImageData const>, 2> window_images;
    std::uint32_t images_generation = 0;
    ui::Size images_size{};
    std::uint64_t frame = 0;
    std::uint64_t built = 0;
    std::vector<std::uint64_t> retired;
};

GlassState& state() {
    thread_local GlassState s_state;
    return s_state;
}

// Sky glass wins over both flags: a light or flat look whose theme samples the sky is still
// frosted.
bool plain(GlassState const& s) { return (s.light || s.flat) && !s.theme.sky_glass; }

// The pointer aims into the state, so it must be used before the next publish or theme change. Sky
// glass without a sky backdrop gives null rather than the scene's picture.
scene::BlurredBackdrop const* backdrop_in_use(GlassState const& s) {
    if (s.theme.sky_glass) return s.sky_backdrop ? &s.sky_backdrop->backdrop : nullptr;
    return s.scene_backdrop ? &*s.scene_backdrop : nullptr;
}

void retire_window_images(GlassState& s) {
    for (auto& image : s.window_images) {
        // The id has to be noted before the reset, which drops the state's hold on the picture.
        if (image) s.retired.push_back(image->id);
        image.reset();
    }
}

// The whole window at one cell per 4 × 4 pixels, with a cell of margin on every side:
// each cell the sampled backdrop under the theme's frost.
std::shared_ptr<ui::ImageData const> window_image(GlassState const& s, scene::BlurredBackdrop const& backdrop,
                                                  bool heavy, ui::Size size) {
    // Rounding up keeps a cell at 4 pixels or less, and its size is then fitted so that whole
    // cells span the window: 402 pixels give 101 cells of about 3.98, and with both margins a
    // picture 103 wide.
    auto qw = std::max(1.0f, std::ceil(size.width / 4)), qh = std::max(1.0f, std::ceil(size.height / 4));
    float cw = size.width / qw, ch = size.height / qh;
    auto width = static_cast<std::uint32_t>(qw) + 2, height = static_cast<std::uint32_t>(qh) + 2;
    auto image = std::make_shared<ui::ImageData>();
    image->id = ui::next_image_id();
    image->format = ui::PixelFormat::BgraPremultiplied;
    image->width = width;
    image->height = height;
    image->rgba.resize(std::size_t(width) * height * 4);
    float alpha = s.theme.frost_alpha;
    auto tint = channels_of(s.theme.frost_tint);
    auto frost = [&](float sample, double tint_channel) {
        // A sample of 0.5 under a tint of 1 at alpha 0.06 gives 255 × 0.53, rounded to 135. The
        // clamp keeps a sample outside 0 to 1 within the byte.
        return static_cast<std::uint8_t>(std::clamp(std::round(255 * (sample * (1 - alpha) + tint_channel * alpha)), 0.0, 255.0));
    };
    auto* out = image->rgba.data();
    for (std::uint32_t j = 0; j < height; ++j) {
        for (std::uint32_t i = 0; i < width; ++i, out += 4) {
            // Samples lie at cell centres: column 0 is half a cell left of the window, column 1
            // half a cell inside it.
            auto c = scene::sample_backdrop(backdrop, heavy, (i - 0.5) * cw, (j - 0.5) * ch);
            // The sample is red first and the picture blue first; with alpha at 255,
            // premultiplying would change nothing.
            out[0] = frost(c[2], tint.b);
            out[1] = frost(c[1], tint.g);
            out[2] = frost(c[0], tint.r);
            out[3] = 255;
        }
    }
    return image;
}

void paint_flat(ui::Bounds bounds, bool heavy, ui::Corners corners, ui::Painter& painter) {
    auto const& s = state();
    ui::Quad quad{bounds, flat_fill(heavy), corners};
    if (!s.light && s.flat_border) {
        quad.border_widths = {1, 1, 1, 1};
        quad.border_color = ui::Rgba::hex(*s.flat_border);
    }
    painter.quad(quad);
}

}  // namespace

ui::Rgba flat_fill(bool heavy) {
    // The weight counts only in the light look; otherwise both weights get the same tint.
    if (state().light) return ui::Rgba::hex(0xFFFFFF, heavy ? 0.94f : 0.84f);
    return ui::Rgba::hex(state().theme.frost_tint);
}

ui::Rgba border_colour() {
    auto const& s = state();
    if (!s.light && s.flat_border) return ui::Rgba::hex(*s.flat_border);
    if (s.light) return ui::Rgba::hex(0x100A1F, 0.1f);
    return ui::Rgba::hex(0xFFFFFF, 0.09f);
}

std::optional<ui::Rgba> solid_fill() {
    if (!state().flat) return std::nullopt;
    return ui::Rgba::hex(state().theme.frost_tint);
}

void paint_backdrop(ui::Bounds bounds, bool heavy, ui::Corners corners, ui::Painter& painter) {
    auto& s = state();
    if (plain(s)) return paint_flat(bounds, heavy, corners, painter);
    auto size = painter.window().viewport();
    // Written as negations so that a NaN size is turned away along with zero and negative ones.
    if (!(size.width > 0) || !(size.height > 0)) return;
    // Both weights are retired together, but only the one asked for is built again, so a window
    // without heavy panels makes no heavy picture.
    if (s.images_generation != s.generation || s.images_size != size) {
        retire_window_images(s);
        s.images_generation = s.generation;
        s.images_size = size;
    }
    auto& image = s.window_images[heavy ? 1 : 0];
    if (!image) {
        auto const* backdrop = backdrop_in_use(s);
        // Until the scene (or the sky) has published its picture, the panel stands on its
        // flat fill rather than on nothing.
        if (!backdrop) return paint_flat(bounds, heavy, corners, painter);
        image = window_image(s, *backdrop, heavy, size);
        ++s.built;
    }
    // The picture spans the window with a cell of margin on every side; a panel draws
    // only its own part of it, with its corners.
    float cw = size.width / std::max(1.0f, std::ceil(size.width / 4));
    float ch = size.height / std::max(1.0f, std::ceil(size.height / 4));
    float full_w = size.width + 2 * cw, full_h = size.height + 2 * ch;
    auto u = [&](float x) { return (x + cw) / full_w; };
    auto v = [&](float y) { return (y + ch) / full_h; };
    ui::Image part{bounds, image, corners};
    part.source = {u(bounds.origin.x), v(bounds.origin.y), u(bounds.origin.x + bounds.size.width),
                   v(bounds.origin.y + bounds.size.height)};
    painter.image(part);
}

ui::Element backdrop_layer(float radius, bool heavy) {
    auto layer = ui::div().absolute().top(0).left(0).w_full().h_full().rounded(radius);
    // Chosen as the element is built; on the canvas path `paint_backdrop` chooses again at paint
    // time, from the state as it is then.
    if (plain(state())) return std::move(layer).bg(flat_fill(heavy));
    ui::Corners corners{radius, radius, radius, radius};
    return std::move(layer).child(ui::canvas([](ui::Bounds, ui::Window&) { return 0; },
                                             [heavy, corners](ui::Bounds bounds, int&, ui::Painter& painter) {
                                                 paint_backdrop(bounds, heavy, corners, painter);
                                             })
                                      .absolute().top(0).left(0).size_full());
}

ui::Element panel(float radius) {
    return ui::div().relative().rounded(radius).border(1).border_color(border_colour()).child(backdrop_layer(radius));
}

ui::Element inset_panel(float radius) {
    return ui::div().relative().rounded(radius).border(1).border_color(border_colour()).child(
        backdrop_layer(radius, true));
}

void set_light(bool light) {
    // Repeating the same value must not raise the generation, or feeding it every frame would
    // rebuild the pictures every frame.
    if (state().light == light) return;
    state().light = light;
    ++state().generation;
}

void set_theme_mode(AccentSet const& accent_set) {
    auto& s = state();
    if (s.theme == accent_set) return;
    s.theme = accent_set;
    if (!accent_set.sky_glass) s.sky_backdrop.reset();
    ++s.generation;
}

void set_flat(bool flat, std::optional<std::uint32_t> flat_border) {
    auto& s = state();
    // An absent `flat_border` means no change, so a colour set earlier stays; it can be replaced
    // here but not removed.
    bool changed = s.flat != flat || (flat_border && s.flat_border != flat_border);
    if (!changed) return;
    s.flat = flat;
    if (flat_border) s.flat_border = flat_border;
    ++s.generation;
}

bool is_flat() { return state().flat; }
bool is_light() { return state().light; }
// Refers to the live state: a caller that needs the old set after `set_theme_mode` must copy it.
AccentSet const& accent_set() { return state().theme; }
std::uint32_t generation() { return state().generation; }

// Raises the generation without comparing, so each call makes the next frosted paint build its
// picture again.
void publish_scene_backdrop(scene::BlurredBackdrop backdrop) {
    state().scene_backdrop = std::move(backdrop);
    ++state().generation;
}

// A new colour counts as a change even with the flag off; the same tint again leaves the pictures
// alone.
void retint_scene_backdrop(std::uint32_t mode, std::uint32_t colour) {
    auto& s = state();
    if (!s.scene_backdrop) return;
    auto before_flag = s.scene_backdrop->tint_flag;
    auto before_colour = s.scene_backdrop->tint_colour;
    s.scene_backdrop->tint_flag = mode == 1 ? 1 : 0;
    auto c = channels_of(colour);
    s.scene_backdrop->tint_colour = {c.r, c.g, c.b};
    if (s.scene_backdrop->tint_flag != before_flag || !(s.scene_backdrop->tint_colour == before_colour)) ++s.generation;
}

bool has_scene_backdrop() { return state().scene_backdrop.has_value(); }

// The caller must answer each returned key with `publish_sky_backdrop` or `forget_sky_request`, as
// nothing more is asked until then. If the width goes from 800 to 1000 and then 1200 meanwhile,
// 1200 is asked for only after 1000 is answered.
std::optional<SkyKey> request_sky_backdrop(ThemeBase const& theme, float width, float height) {
    auto& s = state();
    if (!s.theme.sky_glass) return std::nullopt;
    auto whole = [](float v) {
        float r = std::round(v);
        // NaN fails the comparison and becomes 0. The upper limit below rounds to 2147483648 as a
        // float, so no value that would overflow reaches the cast.
        if (!(r > -2147483648.0f)) return std::int32_t{0};
        return r >= 2147483647.0f ? std::int32_t{2147483647} : static_cast<std::int32_t>(r);
    };
    SkyKey key{theme, whole(width), whole(height), s.theme.blur};
    if (!s.sky_backdrop && !s.sky_request) {
        s.sky_backdrop = SkyBackdrop{key, sky::sky_backdrop(theme, width, height, key.blur)};
        ++s.generation;
        return std::nullopt;
    }
    if (s.sky_backdrop && !(s.sky_backdrop->key == key) && !s.sky_request) {
        s.sky_request = key;
        return key;
    }
    return std::nullopt;
}

void publish_sky_backdrop(SkyKey const& key, scene::BlurredBackdrop backdrop) {
    auto& s = state();
    // Cleared before the theme check, so a result dropped because sky glass went off does not
    // block later requests.
    s.sky_request.reset();
    if (!s.theme.sky_glass) return;
    s.sky_backdrop = SkyBackdrop{key, std::move(backdrop)};
    ++s.generation;
}

bool has_sky_backdrop() { return state().sky_backdrop.has_value(); }
void forget_sky_request() { state().sky_request.reset(); }

// Ids found here come from earlier paints; run after a paint in the same frame, it would release
// pictures that paint had just retired.
void release_retired_images(ui::Window& window) {
    auto& s = state();
    ++s.frame;
    for (auto id : s.retired) window.release_image(id);
    s.retired.clear();
}

std::uint64_t built_images() { return state().built; }

}  // namespace varneth::scenery::glass
