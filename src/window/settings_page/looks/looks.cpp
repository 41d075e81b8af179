/*
 * Builds the settings page's rows for glass, blur, accent colour, motion and the Home picture, and
 * answers the input on them. Each row is drawn from the shared settings, and its handlers carry a
 * LooksHandles or LooksWindow through which changes go back to the window. A drag tries a value on
 * every move and saves once at its release, while a key press tries and saves in one go. Pointer
 * handlers turn a position into a value with the track bounds recorded at layout, so before a
 * first layout they change no setting. What a drag has to remember between events lives in
 * LooksState and is reached through update_part.
 */
#include "window/settings_page/looks/looks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "services/themes/accent.hpp"
#include "services/themes/background_picture.hpp"
#include "services/themes/themes.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/kit/widgets/hue_strip.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page::looks {

using ui::div;
using ui::Element;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// The knob's width in pixels. Its left edge travels over the track's width less this, 208 - 18 =
// 190 px, and look_slider, value_at and knob_centre must all reckon with the same room or the knob
// drifts from the pointer.
constexpr float k_knob = 18;
constexpr float k_track_width = 208;

// The texts are translation keys, translated as the row is drawn. The slider runs in whole steps
// from 0 to `maximum`.
struct SliderRow {
    char const* title;
    char const* description;
    int maximum;
};
// A row's place here is the slider's index, which also picks its setting in slider_value and its
// entry in the recorded bounds, so the order can't change alone.
constexpr std::array<SliderRow, 2> k_sliders{{
    {i18n::tr_key("Glass"), i18n::tr_key("How light the frosted panels and menus are."), 16},
    {i18n::tr_key("Blur"), i18n::tr_key("How frosted the panels are."), 48},
}};

// Halves go away from zero whatever the rounding mode: 2.5 gives 3.
int round_half_away(float value) { return static_cast<int>(std::lround(value)); }

// The value a pointer at x stands for on a track of those bounds, with the grab offset.
int value_at(ui::Bounds const& track, float x, float grab, int maximum) {
    // The room the knob's left edge can travel. A track no wider than the knob leaves none to
    // divide by, so it stands for 0.
    float room = track.size.width - k_knob;
    if (room <= 0) return 0;
    // Half a knob comes off because the pointer stands for the knob's centre. On a track from 100,
    // 208 wide, with no grab and a maximum of 16, x = 204 gives (204 - 100 - 9) / 190 = 0.5, so 8.
    // A pointer past either end is held to 0 or the maximum.
    float share = std::clamp((x - track.origin.x - grab - k_knob / 2) / room, 0.0f, 1.0f);
    return std::min(round_half_away(share * static_cast<float>(maximum)), maximum);
}

// The inverse of value_at: 8 of 16 on a track from 100, 208 wide, is 100 + 190 * 0.5 + 9 = 204. A
// stored value over the maximum stays at the right end.
float knob_centre(ui::Bounds const& track, int value, int maximum) {
    float share = std::min(static_cast<float>(value) / static_cast<float>(maximum), 1.0f);
    return track.origin.x + (track.size.width - k_knob) * share + k_knob / 2;
}

// Tries a value without saving it, so a drag can call this on every move; save_tried must follow
// once the value is settled. The closure answers whether it changed the settings.
void apply_value(LooksWindow const& window, std::uint8_t index, int value) {
    if (!window.try_settings) return;
    window.try_settings([index, value](settings::Settings& settings) {
        // A value the setting already stands for (an unset one reads as its default) stays.
        if (slider_value(settings, index) == value) return false;
        (index == k_glass_slider ? settings.glass : settings.blur) = static_cast<float>(value);
        return true;
    });
}

// Saves what the drags tried, as the window's settings stand.
void save_tried(LooksWindow const& window) {
    // The empty edit changes nothing: the values were already put in place by try_settings, and
    // only the saving is wanted.
    if (window.save_settings) window.save_settings({}, LookFollows::No);
}

// Where a key moves a value between 0 and `maximum`: the arrows by `step`, the page
// keys by a tenth of the way, Home and End to the ends; none for any other key.
std::optional<int> stepped_by_key(std::string_view key, int value, int step, int maximum) {
    // Never less than an arrow's step: with a maximum of 16 a page is 1, the same as an arrow;
    // with 48 it is 4; the hue strip's 359 with steps of 5 gives 35.
    int page = std::max(step, maximum / 10);
    // The result may lie outside the range, such as -1 from 0, because the callers treat the ends
    // differently: a slider clamps it and the hue strip wraps it round.
    if (key == "left" || key == "down") return value - step;
    if (key == "right" || key == "up") return value + step;
    if (key == "pagedown") return value - page;
    if (key == "pageup") return value + page;
    if (key == "home") return 0;
    if (key == "end") return maximum;
    return std::nullopt;
}

// One swatch of the accent row: 36 px with its content centred; the chosen one sits on
// a faint ink, the others show it under the pointer.
Element accent_swatch(std::string id, Element content, bool chosen, palette::Palette const& palette) {
    auto swatch = div().id(std::move(id)).size(36).rounded(palette.metrics().control_radius).flex_row().items_center().justify_center()
                      .cursor_pointer().child(std::move(content));
    // The chosen swatch returns before the hover style is added, so its stronger ink stays as it
    // is under the pointer.
    if (chosen) return std::move(swatch).bg(palette.ink().with_alpha(0.18f));
    return std::move(swatch).hover([ink = palette.ink()](ui::Style& s) { s.background = ink.with_alpha(0.08f); });
}

// Tells a preset from a colour of the user's own. An rgb colour is never a preset, an accent with
// neither rgb nor hue is one, and a hue must be in the list.
bool preset_accent(themes::Accent const& accent) {
    if (accent.rgb) return false;
    if (!accent.hue) return true;
    // Whole degrees are exact as floats, so plain equality works. A hue of 140 picked on the strip
    // counts as the preset, and 141 as custom. A preset hue absent from this list would light the
    // "any colour" swatch instead of its own.
    for (float hue : {212.0f, 176.0f, 140.0f, 36.0f, 356.0f, 322.0f}) {
        if (*accent.hue == hue) return true;
    }
    return false;
}

}  // namespace

// Where the slider stands, in its own steps: a frost of 0.08 is 8, and a blur is taken in its own
// unit. Reading through the palette's functions keeps the knob in line with the values they give
// for the same settings.
int slider_value(settings::Settings const& settings, std::uint8_t index) {
    if (index == k_glass_slider) return round_half_away(palette::glass_frost(settings.glass) * 100);
    return round_half_away(palette::glass_blur(settings.blur));
}

// Glass shows its step as the percentage, so its top end reads 16%. Blur shows its share of the
// way: 12 of 48 is 25%. The 48 here has to equal the blur row's maximum for the top end to read
// 100%.
std::string slider_text(settings::Settings const& settings, std::uint8_t index) {
    int value = slider_value(settings, index);
    int shown = index == k_glass_slider ? value : round_half_away(static_cast<float>(value) / 48.0f * 100.0f);
    return i18n::tr_with("{value}%", {{"value", std::to_string(shown)}});
}

// The reason the sliders are blocked, or none while they work; look_slider shows it in place of
// the description. Performance mode is asked first, and unset counts as off.
std::optional<std::string> slider_blocked(shared_state::Shared const& shared) {
    if (shared.settings.performance.value_or(false)) return tr("Performance mode draws solid panels, without glass or blur.");
    // Panels stay glass where the theme's glass samples the sky, or at night for the
    // plain themes; anywhere else the look draws them solid, so the sliders change nothing.
    auto const& palette = shared.palette;
    bool shows_glass = palette.accent_set.sky_glass || (palette.accent_frost && palette.dark);
    if (!shows_glass) return tr("This theme's night draws solid panels, without glass or blur.");
    return std::nullopt;
}

// Draws one slider row; `index` must be a place in k_sliders. The handlers keep the value as it
// stood at this drawing, so they need the redraw that follows each change to start from the new
// one.
Element look_slider(LooksState const& looks, shared_state::Shared const& shared, LooksHandles const& handles, std::uint8_t index) {
    auto const& palette = shared.palette;
    auto const& row = k_sliders[index];
    auto blocked = slider_blocked(shared);
    int value = slider_value(shared.settings, index);
    float share = std::min(static_cast<float>(value) / static_cast<float>(row.maximum), 1.0f);
    // The knob's left edge: 12 of 48 gives 190 * 0.25 = 47.5. The coloured bar ends half a knob
    // further on, under the knob's centre.
    float left = (k_track_width - k_knob) * share;
    auto id = "look-slider-" + std::to_string(index);
    auto track = div().id(id).relative().w(k_track_width).h(36).flex_shrink_0()
                     .child(div().absolute().left(0).right(0).top(15).h(6).rounded(3).bg(palette.ink().with_alpha(0.12f)))
                     .child(div().absolute().left(0).top(15).h(6).w(left + k_knob / 2).rounded(3).bg(palette.accent.rgba()))
                     .child(div().id("knob").absolute().left(left).top(9).size(k_knob).rounded(k_knob / 2).bg(palette.accent.rgba())
                                .border(2).border_color(palette.ink().rgba()));
    // The layout callback runs after this function has returned, so it holds its own copy of the
    // pointer. look_slider_press and look_slider_drag read the bounds it writes.
    auto bounds = looks.look_slider_bounds;
    track = std::move(track).on_layout([bounds, index](ui::Bounds b, ui::Window&) { (*bounds)[index] = b; });
    // A blocked slider gets no pointer or key handlers and no tab stop, so it can be neither
    // dragged nor reached from the keyboard, yet its bounds are still recorded.
    if (!blocked) {
        track = std::move(track).cursor_pointer()
                    .on_mouse_down(ui::MouseButton::Left,
                                   [handles, index, value](ui::MouseDownEvent const& e, ui::EventContext& c) {
                                       look_slider_press(handles, index, value, e.position.x);
                                       c.window().refresh();
                                   })
                    .on_drag_move([handles, index](ui::MouseMoveEvent const& e, ui::EventContext& c) {
                        look_slider_drag(handles, index, e.position.x);
                        c.window().refresh();
                    })
                    .tab_index(0)
                    .on_key_down([handles, index, value](ui::KeyDownEvent const& key, ui::EventContext& c) {
                        // Shortcuts with the command modifier and keys the slider has no use for
                        // return before the event is stopped, so other handlers can still take
                        // them.
                        if (key.modifiers.command() || !look_slider_key(handles, index, value, key.key)) return;
                        c.stop_propagation();
                        c.window().refresh();
                    });
    }
    auto shown = widgets::type_text("caption").w(48).text_size(13).text_color(palette.ink().rgba())
                     .child(ui::text(slider_text(shared.settings, index)).id(id + "-value"));
    auto control = div().flex_row().items_center().gap(8).child(std::move(track)).child(std::move(shown));
    auto element = widgets::setting_row(tr(row.title), blocked ? *blocked : tr(row.description), std::move(control), palette);
    return blocked ? std::move(element).opacity(0.4f) : std::move(element);
}

// Starts a drag and moves the value to the pointer at once. `stands` is the value the knob was
// drawn at, which is needed to tell whether the press landed on it.
void look_slider_press(LooksHandles const& handles, std::uint8_t index, int stands, float x) {
    if (index >= k_sliders.size()) return;
    int maximum = k_sliders[index].maximum;
    auto value = update_part(handles.state, &SettingsState::looks, [&](LooksState& looks) -> std::optional<int> {
        looks.look_slider_active = index;
        auto const& track = (*looks.look_slider_bounds)[index];
        // No bounds before the first layout, so there is no value to work out.
        if (!track) return std::nullopt;
        float centre = knob_centre(*track, stands, maximum);
        // A press on the knob keeps its distance from the centre, so the knob doesn't jump: with
        // the centre at 204, a press at 210 gives a grab of 6 and the value stays. A press
        // elsewhere on the track has no grab and brings the centre to the pointer.
        looks.look_slider_grab = std::abs(x - centre) <= k_knob / 2 ? x - centre : 0.0f;
        return value_at(*track, x, looks.look_slider_grab, maximum);
    });
    // The outer optional is empty when update_part gave no result, the inner one when the track
    // has no bounds yet. The settings are tried only after the state's update has ended.
    if (value && *value) apply_value(handles.window, index, **value);
}

void look_slider_drag(LooksHandles const& handles, std::uint8_t index, float x) {
    auto value = update_part(handles.state, &SettingsState::looks, [&](LooksState const& looks) -> std::optional<int> {
        // Only the slider that took the press follows the pointer; a move meant for another leaves
        // the settings alone.
        if (looks.look_slider_active != index) return std::nullopt;
        auto const& track = (*looks.look_slider_bounds)[index];
        if (!track) return std::nullopt;
        return value_at(*track, x, looks.look_slider_grab, k_sliders[index].maximum);
    });
    if (value && *value) apply_value(handles.window, index, **value);
}

// Answers whether the key was one of the slider's, not whether the value moved: "right" at 16 of
// 16 steps to 17, is clamped back to 16 and still returns true.
bool look_slider_key(LooksHandles const& handles, std::uint8_t index, int stands, std::string_view key) {
    if (index >= k_sliders.size()) return false;
    int maximum = k_sliders[index].maximum;
    auto value = stepped_by_key(key, stands, 1, maximum);
    if (!value) return false;
    apply_value(handles.window, index, std::clamp(*value, 0, maximum));
    save_tried(handles.window);
    return true;
}

// Ends the drag and saves what it tried. Taking the active slider and clearing it in one step
// means a release without a press, or a second one, saves nothing.
void look_slider_release(LooksHandles const& handles) {
    auto held = update_part(handles.state, &SettingsState::looks, [](LooksState& looks) {
        return std::exchange(looks.look_slider_active, k_no_slider) != k_no_slider;
    });
    if (held && *held) save_tried(handles.window);
}

void set_accent(LooksWindow const& window, themes::Accent const& accent, LookFollows follows) {
    // Replaces the whole accent, so no hue or rgb of the old one is left beside the new.
    if (window.save_settings) window.save_settings([accent](settings::Settings& settings) { settings.accent = accent; }, follows);
}

// Writes six lower-case digits from the highest four bits down, keeping leading zeros: 0x00ff80
// becomes "#00ff80". A preset or a hue is shown as the rgb it is drawn in.
std::string accent_hex(themes::Accent const& accent) {
    static constexpr char digits[] = "0123456789abcdef";
    auto rgb = palette::accent_rgb(accent);
    std::string text = "#";
    for (int shift = 20; shift >= 0; shift -= 4) text += digits[(rgb >> shift) & 0xF];
    return text;
}

// Reads the typed colour with or without its "#": any leading ones are dropped and one is put
// back. None means either that the text is no colour or that it is the current accent, so a result
// is always a change.
std::optional<themes::Accent> typed_accent(std::string_view typed, themes::Accent const& current) {
    while (!typed.empty() && typed.front() == '#') typed.remove_prefix(1);
    auto accent = themes::accent_color_from_name("#" + std::string(typed));
    if (!accent || *accent == current) return std::nullopt;
    return *accent;
}

// Brings the field in line with an accent chosen elsewhere, such as on a swatch. A focused field
// is left alone, or half-typed text would be overwritten.
void sync_accent_field(LooksState& looks, themes::Accent const& accent, bool focused) {
    if (focused) return;
    auto shown = accent_hex(accent);
    if (looks.accent_field.text != shown) looks.accent_field.set_text(shown);
}

// Lays out the preset swatches, the "any colour" swatch and the caller's hex field, with the hue
// strip under them while it is open.
Element accent_picker_row(LooksState const& looks, shared_state::Shared const& shared, LooksHandles const& handles, Element hex_field) {
    auto const& palette = shared.palette;
    auto const& current = shared.settings.accent;
    auto swatches = div().id("accent-swatches").flex_row().flex_wrap().gap(4);
    for (auto name : themes::accent_preset_names()) {
        auto preset = themes::accent_color_from_name(name);
        if (!preset) continue;
        // Two unset hues compare equal, so without the preset_accent test an rgb accent with no
        // hue would also mark a preset that has none.
        bool chosen = preset_accent(current) && current.hue == preset->hue;
        auto tile = div().size(24).rounded(palette.metrics().swatch_radius).bg(ui::Rgba::hex(palette::accent_rgb(*preset), 1));
        swatches = std::move(swatches).child(
            accent_swatch("accent-" + themes::accent_setting_text(*preset), std::move(tile), chosen, palette)
                .on_click([window = handles.window, accent = *preset](ui::ClickEvent const&) { set_accent(window, accent); }));
    }
    // Any other colour: the picker's icon while a preset is chosen, the colour itself
    // once one is picked; a click shows or hides the hue strip.
    bool custom = !preset_accent(current);
    auto inside = custom ? div().size(24).rounded(palette.metrics().swatch_radius).bg(ui::Rgba::hex(palette::accent_rgb(current), 1))
                         : ui::icon("icons/glass/color-picker.svg").size(18).text_color(palette.ink().with_alpha(0.7f));
    auto any = accent_swatch("accent-any", std::move(inside), custom, palette)
                   .on_click([handles](ui::ClickEvent const&) { toggle_hue_strip(handles); });
    swatches = std::move(swatches).child(std::move(any)).child(std::move(hex_field));
    auto control = div().flex_col().items_end().gap(8).child(std::move(swatches));
    if (looks.hue_strip_open) control = std::move(control).child(hue_strip(looks, shared, handles, 212, 24));
    // Drawn among glass rows only (the glass settings and the welcome card in either
    // look); the blocks settings page has its own swatch row.
    auto description = tr("Colours the buttons, the switches and the sky. Pick one, or type any hex colour.");
    // Below 1280 px the swatches and the field go under the text, where they have the width.
    if (shared.viewport_width < 1280) {
        return glass_ui::field_row(tr("Accent colour"), std::move(description), std::move(control).items_start());
    }
    return widgets::setting_row(tr("Accent colour"), std::move(description), std::move(control), palette);
}

// ---- Hue strip ----

void toggle_hue_strip(LooksHandles const& handles) {
    auto toggled = update_part(handles.state, &SettingsState::looks, [](LooksState& looks) { looks.hue_strip_open = !looks.hue_strip_open; });
    // Redraws only when update_part reached the state; otherwise nothing was toggled.
    if (toggled) handles.context.redraw();
}

// Draws the hue strip at the given size. It has no knob to grab, so a press and a move share
// hue_strip_drag and the hue goes straight to the pointer.
Element hue_strip(LooksState const& looks, shared_state::Shared const& shared, LooksHandles const& handles, float width, float height) {
    auto const& palette = shared.palette;
    auto const& accent = shared.settings.accent;
    // The first value is true only for an accent given as a plain hue. An accent without a hue
    // passes 0 in its place.
    widgets::hue_strip::HueStrip strip{accent.hue.has_value() && !accent.rgb, accent.hue.value_or(0), palette.ink().rgba()};
    // Nothing has to pass from the canvas's first callback to its painting, so that one returns a
    // 0 which the second ignores. The strip is captured by value because painting happens after
    // this function returns.
    auto paint = ui::canvas([](ui::Bounds, ui::Window&) { return 0; },
                            [strip](ui::Bounds bounds, int&, ui::Painter& painter) {
                                widgets::hue_strip::paint(strip, bounds, painter);
                            })
                     .size_full();
    auto bounds = looks.hue_strip_bounds;
    return div().id("hue-strip").w(width).h(height).rounded(palette.metrics().strip_radius).border(2).border_color(palette.border_ink().rgba())
        .overflow_hidden().cursor_pointer().child(std::move(paint))
        .on_layout(glass_ui::record_bounds(bounds))
        .on_mouse_down(ui::MouseButton::Left,
                       [handles](ui::MouseDownEvent const& e, ui::EventContext& c) {
                           hue_strip_drag(handles, e.position.x);
                           c.window().refresh();
                       })
        .on_drag_move([handles](ui::MouseMoveEvent const& e, ui::EventContext& c) {
            hue_strip_drag(handles, e.position.x);
            c.window().refresh();
        })
        .tab_index(0)
        .on_key_down([handles, hue = accent.hue.value_or(0)](ui::KeyDownEvent const& key, ui::EventContext& c) {
            // As on the sliders, a key that isn't used here goes on to other handlers. An accent
            // without a hue starts from 0.
            if (key.modifiers.command() || !hue_strip_key(handles, hue, key.key)) return;
            c.stop_propagation();
            c.window().refresh();
        });
}

// Moves the hue by key and saves it at once. It returns true for any key it knows, even where the
// window offers no try_settings and nothing changes.
bool hue_strip_key(LooksHandles const& handles, float stands, std::string_view key) {
    // Five degrees an arrow, a tenth of the circle a page; the hue goes round the circle.
    auto hue = stepped_by_key(key, round_half_away(stands), 5, 359);
    if (!hue || !handles.window.try_settings) return hue.has_value();
    // The remainder of a negative number is negative in C++, hence the added 360: "left" from 0
    // gives -5, then 355. "right" from 358 gives 363, then 3.
    float picked = static_cast<float>(((*hue % 360) + 360) % 360);
    handles.window.try_settings([picked](settings::Settings& settings) {
        // An rgb accent is replaced even if its stored hue is the same, since the new accent must
        // be a plain hue without rgb.
        if (!settings.accent.rgb && settings.accent.hue == picked) return false;
        settings.accent = themes::Accent{picked, std::nullopt};
        return true;
    });
    save_tried(handles.window);
    return true;
}

void hue_strip_drag(LooksHandles const& handles, float x) {
    auto hue = update_part(handles.state, &SettingsState::looks, [x](LooksState& looks) -> std::optional<float> {
        auto const& track = *looks.hue_strip_bounds;
        if (!track || track->size.width <= 0) return std::nullopt;
        // On a strip from 100, 212 wide, x = 153 gives 53 / 212 = 0.25, so 90 degrees. The right
        // end comes to 360, which the remainder turns into 0, the same hue as the left end.
        float share = std::clamp((x - track->origin.x) / track->size.width, 0.0f, 1.0f);
        // Set only once a hue can be worked out, and it is what tells hue_strip_release that there
        // is something to save.
        looks.hue_dragging = true;
        return static_cast<float>(round_half_away(share * 360) % 360);
    });
    if (!hue || !*hue || !handles.window.try_settings) return;
    handles.window.try_settings([hue = **hue](settings::Settings& settings) {
        if (!settings.accent.rgb && settings.accent.hue == hue) return false;
        settings.accent = themes::Accent{hue, std::nullopt};
        return true;
    });
}

// Saves once at the end of a drag; clearing the flag in the same step makes any further release do
// nothing.
void hue_strip_release(LooksHandles const& handles) {
    auto dragging = update_part(handles.state, &SettingsState::looks, [](LooksState& looks) { return std::exchange(looks.hue_dragging, false); });
    if (dragging && *dragging) save_tried(handles.window);
}

// ---- Motion ----

Element motion_row(shared_state::Shared const& shared, LooksWindow const& window) {
    auto const& palette = shared.palette;
    // 0 follows the computer, 1 reduces, 2 is full motion.
    std::vector<widgets::SelectOption<std::uint8_t>> options{{0, i18n::tr_key("System")}, {1, i18n::tr_key("Reduced")}, {2, i18n::tr_key("Full")}};
    auto const& stored = shared.settings.reduce_motion;
    // The setting has three states: unset is 0, true is 1 and false is 2. set_motion turns them
    // back the same way, so the two must change together.
    std::uint8_t current = !stored ? 0 : (*stored ? 1 : 2);
    auto choice = widgets::select<std::uint8_t>("reduce-motion", options, current, palette,
                                                [window](std::uint8_t const& value, ui::Window&) { set_motion(window, value); });
    return widgets::setting_row(tr("Motion"),
                                tr("Reduced stops the sky, the fades and the slides; buttons still answer at once. System "
                                   "follows your computer's setting."),
                                std::move(choice), palette);
}

// Choosing 0 clears the setting instead of storing false, because false means full motion whatever
// the computer asks for.
void set_motion(LooksWindow const& window, std::uint8_t value) {
    if (!window.save_settings) return;
    window.save_settings(
        [value](settings::Settings& settings) { settings.reduce_motion = value == 0 ? std::nullopt : std::optional<bool>(value == 1); },
        LookFollows::No);
}

// ---- Home background ----

namespace {

// What the page says of a picture it couldn't use: what to choose instead where the
// picture was the trouble; the import's own sentence, with the path, goes under it. In
// English: the row translates it as it draws, so it follows a change of language.
char const* background_refusal_text(themes::BackgroundRefusal::Kind kind) {
    using Kind = themes::BackgroundRefusal::Kind;
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // added later; until it has its own sentence it gets the general one below.
    switch (kind) {
        case Kind::WrongType: return i18n::tr_key("Choose a PNG, JPEG or WebP picture.");
        case Kind::TooLarge: return i18n::tr_key("That picture is over 40 MB: choose a smaller one.");
        case Kind::Unreadable: return i18n::tr_key("The launcher can't read that picture: choose another.");
        case Kind::TooSmall: return i18n::tr_key("That picture is too small to fill Home: choose one at least 64 pixels on each side.");
        case Kind::Other: break;
    }
    return i18n::tr_key("Couldn't use that picture.");
}

}  // namespace

// Imports the picture and keeps the outcome's notice in `looks`. The settings aren't touched: the
// caller has to store the returned value for the picture to be used.
std::optional<std::string> import_background(LooksState& looks, std::filesystem::path const& picture) {
    auto imported = themes::import_background_picture(data_location::launcher_home(), picture);
    if (!imported) {
        // The notice and its details are set together here and cleared together on success, so
        // details from an earlier failure can't appear under a newer notice.
        looks.look_notice = background_refusal_text(imported.error().kind);
        looks.look_notice_details = imported.error().text;
        return std::nullopt;
    }
    looks.look_notice.reset();
    looks.look_notice_details.reset();
    return *imported;
}

void clear_background(LooksWindow const& window) {
    // Only the setting is cleared; nothing is done here to the picture's file.
    if (window.save_settings) window.save_settings([](settings::Settings& settings) { settings.background.reset(); }, LookFollows::No);
}

Element home_background_row(LooksState const& looks, shared_state::Shared const& shared, LooksHandles const& handles) {
    auto const& palette = shared.palette;
    // Asks for the picture's name instead of whether the setting is filled, so a stored background
    // that yields no name is described as the landscape and gets no reset button.
    bool set = themes::background_picture_name(data_location::launcher_home(), shared.settings.background).has_value();
    auto controls = div().flex_row().gap(8).child(
        widgets::button("background-choose", "Choose a picture…", widgets::ButtonKind::Secondary, palette)
            .on_click([choose = handles.window.choose_background](ui::ClickEvent const&) {
                if (choose) choose();
            }));
    if (set) {
        controls = std::move(controls).child(widgets::button("background-reset", "Landscape", widgets::ButtonKind::Ghost, palette)
                                                 .on_click([window = handles.window](ui::ClickEvent const&) { clear_background(window); }));
    }
    auto row = widgets::setting_row(tr("Home background"),
                                    tr(set ? "Your picture, behind Home, cropped to fill it."
                                           : "Varneth's landscape. Pick a PNG, JPEG or WebP picture of your own."),
                                    std::move(controls), palette);
    // The notice of a failed import stays under the row on each drawing until import_background
    // succeeds and clears it. Its details are shown as the import worded them, untranslated.
    if (!looks.look_notice) return row;
    auto column = div().flex_col().child(std::move(row)).child(
        widgets::type_text("caption").text_color(palette.danger.rgba()).child(ui::text(tr(*looks.look_notice)).id("look-notice")));
    if (looks.look_notice_details) column = std::move(column).child(widgets::details_line(*looks.look_notice_details, palette));
    return column;
}

}  // namespace varneth::settings_page::looks
