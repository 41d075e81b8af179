#include "window/scenery/glass/glass.hpp"

namespace varneth::scenery::glass {

namespace {

struct GlassState {
    AccentSet theme = default_accent_set();
    bool light = false;
    bool flat = false;
    std::optional<std::uint32_t> flat_border;
    std::uint32_t generation = 0;
};

GlassState& state() {
    thread_local GlassState s_state;
    return s_state;
}

}  // namespace

ui::Rgba flat_fill(bool heavy) {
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

ui::Element backdrop_layer(float radius, bool heavy) {
    // Without a published backdrop the frosted picture has nothing to show, so the
    // layer is the flat fill in every look.
    return ui::div().absolute().top(0).left(0).w_full().h_full().rounded(radius).bg(flat_fill(heavy));
}

ui::Element panel(float radius) {
    return ui::div().relative().rounded(radius).border(1).border_color(border_colour()).child(backdrop_layer(radius));
}

ui::Element inset_panel(float radius) {
    return ui::div().relative().rounded(radius).border(1).border_color(border_colour()).child(
        backdrop_layer(radius, true));
}

void set_light(bool light) {
    if (state().light == light) return;
    state().light = light;
    ++state().generation;
}

void set_theme_mode(AccentSet const& accent_set) {
    if (state().theme == accent_set) return;
    state().theme = accent_set;
    ++state().generation;
}

void set_flat(bool flat, std::optional<std::uint32_t> flat_border) {
    auto& s = state();
    bool changed = s.flat != flat || (flat_border && s.flat_border != flat_border);
    if (!changed) return;
    s.flat = flat;
    if (flat_border) s.flat_border = flat_border;
    ++s.generation;
}

bool is_flat() { return state().flat; }
bool is_light() { return state().light; }
AccentSet const& accent_set() { return state().theme; }
std::uint32_t generation() { return state().generation; }

}  // namespace varneth::scenery::glass
