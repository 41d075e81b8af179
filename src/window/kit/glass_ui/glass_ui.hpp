// The glass look's building blocks: its ink at an alpha, the scrim, text in Geist,
// entrance animations by motion token, the dialog panel, the text button of three
// kinds with its hover fill and sheen, rows, switches, page headers and section
// labels. Each builder returns one element for one frame and keeps no state; hover
// and press come from the element layer's styles, keyed by the control's id path.
// Thread rule: the UI thread, during a frame (they read the per-thread look).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "window/kit/palette/palette.hpp"
#include "ui/animation.hpp"
#include "ui/element.hpp"

namespace varneth::glass_ui {

// 0x100A1F in the light look, white in the dark look, at that alpha.
ui::Rgba ink(float alpha);
ui::Rgba scrim_colour();
ui::Rgba danger_ink();

struct MotionToken {
    std::string_view name;
    std::chrono::milliseconds duration;
    ui::CubicBezier curve;
};
inline constexpr MotionToken k_quick{"quick", std::chrono::milliseconds(150), {0.4f, 0, 0.2f, 1}};
inline constexpr MotionToken k_pop{"pop", std::chrono::milliseconds(200), {0.2f, 0.7f, 0.2f, 1}};
inline constexpr MotionToken k_page{"page", std::chrono::milliseconds(260), {0.2f, 0.7f, 0.2f, 1}};
inline constexpr MotionToken k_slide{"slide", std::chrono::milliseconds(200), {0.4f, 0, 0.2f, 1}};
inline constexpr MotionToken k_sheen{"sheen", std::chrono::milliseconds(750), {0.3f, 0.7f, 0.2f, 1}};
inline constexpr MotionToken k_move{"move", std::chrono::milliseconds(240), {0.23f, 1, 0.32f, 1}};
// The three that overshoot: their eased value rises above 1 before it settles at 1.
inline constexpr MotionToken k_spring{"spring", std::chrono::milliseconds(260), {0.22f, 0.9f, 0.3f, 1.24f}};
inline constexpr MotionToken k_rail{"rail", std::chrono::milliseconds(320), {0.22f, 0.9f, 0.3f, 1.08f}};

// An animation of the glass look: the caller's easing, or with motion off the end
// state from the first frame on (`motion_off_curve`), keeping the duration.
ui::Animation motion_animation(ui::Duration duration, ui::Easing easing);

// Plays the token's entrance once per id: fading in and rising 6 px.
ui::Element enter_animation(ui::Element element, ui::ElementId id, MotionToken const& token);

// An icon of the glass set (`icons/glass/<name>.svg`), `size` px square, in `colour`.
ui::Element icon(std::string const& name, float size, ui::Rgba colour);

// Text in "Geist" at the size and weight, line height round(1.4 × size), ink at alpha.
ui::Element text(float size, ui::FontWeight weight, float alpha);
ui::Element text(std::string content, float size, ui::FontWeight weight, float alpha);

// The two-layer shadow that lifts a glass element off the page: a tight contact
// shadow under a wide soft one.
ui::Element elevation(ui::Element element);

// The panel of sheets and dialogs: the glass layer, a veil of 0x07050F over it and a
// film of ink at 0.06 over both.
ui::Element dialog_panel(float radius);
// A 2 px outline in the accent's lighter variant over the whole of its parent, put
// behind a field to mark it.
ui::Element surface_tile(float radius);
// A thin 4 px track with its share `fraction` (held to 0..1) filled in `colour`.
ui::Element progress_track(std::uint32_t colour, float fraction);

// The last laid-out width of named boxes, written while a frame is painted and read
// by the next frame's builders (a box is only measured once it has been laid out).
using WidthCache = std::shared_ptr<std::map<std::string, float>>;
// An invisible layer over its parent's box that records the box's width under `key`.
ui::Element record_width(std::string key, WidthCache cache);
// Whether `content`, one line in that face, is wider than the box last recorded under
// `key` by more than 0.5 px; false while no width is recorded.
bool text_overflows(ui::Window& window, WidthCache const& cache, std::string const& key, std::string_view content,
                    float size, ui::FontWeight weight, std::string const& family);

enum class ButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2 };

// The buttons, tiles and menu rows below claim no Tab stop of their own: the window makes
// one of each while it shows the pointing hand and hears a press, so a control greyed
// out (no click, the arrow cursor) is never reached by Tab, on any page.
ui::Element button(std::string const& id, std::string label, ButtonKind kind, palette::Palette const& palette);
// A translucent button with an optional leading icon; heights 32 to 48 px.
ui::Element soft_button(std::string const& id, std::optional<std::string> icon, std::string label, float height,
                        palette::Palette const& palette);
// A square button holding one icon; an active one is filled and outlined.
ui::Element icon_button(std::string const& id, std::string const& icon, bool active, palette::Palette const& palette,
                        float size, float icon_size, float radius);
// A solid button in the accent colour with the label in the ink drawn on the accent.
ui::Element accent_button(std::string const& id, std::string label, palette::Palette const& palette, float height,
                          float radius);
// A 56 × 56 px tile holding one icon; its hover back lights the tile.
ui::Element tile_button(std::string const& id, std::string const& icon, palette::Palette const& palette);
// The keyboard focus ring: the accent outline with a gap in the background colour,
// shown while the control has the focus after a Tab press, not after a click.
ui::Element focus_ring(ui::Element element, palette::Palette const& palette);
// The same ring as a style, for the window's tab stops that draw none of their own.
ui::StyleFn focus_ring_style(palette::Palette const& palette);
// The ring of a control filled with the accent, in the ink colour: an accent outline
// would read as the fill grown by a few pixels.
ui::Element accent_fill_focus_ring(ui::Element element, palette::Palette const& palette);
// Two thin rings in the look's accent and its soft shade round the element while the
// pointer is over it; only in the glass look, and only while its glow effect is on.
ui::Element hover_glow(ui::Element element);

// ---- Strips with a sliding pill ----

inline constexpr MotionToken k_seg_slide{"seg-slide", std::chrono::milliseconds(280), {0.22f, 0.9f, 0.3f, 1.12f}};

// The strip's top-left corner in window coordinates, once laid out this frame.
using OriginCell = std::shared_ptr<std::optional<ui::Point>>;
// Where a laid-out box ended up, kept for the pointer handlers and the next frame.
using BoundsCell = std::shared_ptr<std::optional<ui::Bounds>>;
// The laid-out box of each instance row of the side list, by instance id.
using RowBoundsMap = std::shared_ptr<std::map<std::string, ui::Bounds>>;
// The layout hook that keeps an element's laid-out box in `cell`, replacing the last.
std::function<void(ui::Bounds, ui::Window&)> record_bounds(BoundsCell cell);
ui::Element origin_marker(OriginCell cell);
// Records the option's box (left from the strip's origin, width) for the next frame.
ui::Element option_measurer(std::string const& id, std::size_t position, OriginCell cell);
ui::Element tab_pill(float top, float height);
ui::Element select_pill();
// The pill of strip `id` under option `selected`, sliding from the last target; none
// before the option was measured.
std::optional<ui::Element> placed_pill(std::string const& id, std::size_t selected, ui::Element pill);

// A tab strip: the caller's row and tabs with a neutral pill under the chosen tab. The
// row's first two children are the pill and a marker, so tab `i` is its child
// `i + k_tabs_before`.
inline constexpr std::size_t k_tabs_before = 2;
ui::Element tabs(std::string const& id, std::size_t selected, ui::Element row, std::vector<ui::Element> tab_elements,
                 float pill_height, float pill_top);
// One tab's container; the caller adds its label and click handler.
ui::Element tab(std::string const& id, bool selected, palette::Palette const& palette, float height);
// The segmented control: segments "id-Label" and an accent pill under the chosen one.
// `chosen` is the position of the current value (position 0 when it matches none,
// with no label drawn as chosen); a click runs `on_choose` with the position.
ui::Element select_positions(std::string const& id, std::vector<std::string> const& labels,
                             std::optional<std::size_t> chosen, palette::Palette const& palette,
                             std::function<void(std::size_t, ui::Window&)> on_choose);
// The accent pill alone, for a track the caller builds.
std::optional<ui::Element> edition_switch(std::string const& id, std::size_t selected);

// One page tab of the glass frame, with its accent underline when chosen and a
// growing underline on hover when not.
ui::Element nav_tab(std::string const& id, std::string label, bool selected, palette::Palette const& palette);
// The outlined card base that lifts on hover; it reports the pointer under its id (the
// caller adds the lift).
ui::Element lift_card(std::string const& id, palette::Palette const& palette, float radius);

// ---- Entries, cards and tips ----

// One entry of an instance's lists (mods, worlds, servers, packs): a hover fill, or an
// outlined layer while selected and not under the pointer. `on_hover` hears each change
// of the pointer's hover after the hover record does.
ui::Element list_entry(std::string const& id, bool selected, std::function<void(bool)> on_hover,
                       palette::Palette const& palette);
// One entry of the navigation rail and the side list, accent-tinted when selected.
ui::Element rail_item(std::string const& id, bool selected, palette::Palette const& palette, float right_padding);
// A choice with a title and a one-line description; a disabled one is dim and inert.
ui::Element option_card(std::string const& id, std::string title, std::string description, bool disabled,
                        palette::Palette const& palette);
// The body of a control's tooltip.
ui::Element tip_body(std::string text);

// A control's tooltip view: `element.tooltip(Tip{"…"})`.
struct Tip {
    std::string text;
    ui::Element operator()(ui::Window&) const { return tip_body(text); }
};

// ---- Menus and pickers ----

// One pop-up menu entry; a danger entry (delete, remove) is drawn in the danger colour.
ui::Element menu_item(std::string const& id, std::string const& icon, std::string label, bool danger,
                      palette::Palette const& palette);
// One picker row, with a tick on the chosen one.
ui::Element choice_row(std::string const& id, std::string label, bool chosen, palette::Palette const& palette);

// ---- Small pieces of the glass pages ----

// A settings field's box: at most 560 px wide, brighter with an accent outline while focused.
ui::Element field_box(ui::Element field, bool focused);
// The width a pop-up menu needs for its labels: the widest in Geist 14, rounded up,
// plus 65 px of icon, gap and padding.
float menu_width(ui::Window& window, std::vector<std::string> const& labels);
// A message in the colour on at most two lines.
ui::Element message_line(std::string text, ui::Rgba colour);
// The "page" easing of an entrance that waits for the first `delay` of its length
// (0 <= delay < 1): 0 until then, the page curve over the rest.
float delayed_page_ease(float delay, float t);
// Parts coming in one after another: 40 ms later per place (at most 8), then rising
// 12 px into place while fading in on the "page" curve.
ui::Element staggered_entrance(ui::ElementId id, std::size_t position, ui::Element element);

// A list or settings row: the title over its description, a trailing control beside
// them that wraps 12 px below when the row is too narrow; lit by its hover back.
ui::Element row(std::string title, std::optional<std::string> description, std::optional<ui::Element> trailing);
// The title element inherits the title's font and colour.
ui::Element row(ui::Element title, std::optional<std::string> description, std::optional<ui::Element> trailing);
// The description element inherits the description's font and colour, and so does a
// `foot`, on a line of its own under the description and after the trailing control.
ui::Element described_row(ui::Element title, std::optional<ui::Element> description, std::optional<ui::Element> trailing,
                          std::optional<ui::Element> foot = std::nullopt);
// A labelled form field: title and description, the control below at full width.
ui::Element field_row(std::string title, std::optional<std::string> description, ui::Element control);
// The same with a description the caller styled (a line that turns into an error).
ui::Element field_row(std::string title, ui::Element description, ui::Element control);
// The box a single-line field is drawn in; the caller adds the field as children.
// Invalid (red) wins over focused (accent outline).
ui::Element input_frame(bool focused, bool invalid);
// A switch is a Tab stop even without a click of its own, which often belongs to the row
// around it: a greyed one takes `no_tab_stop` from its caller.
ui::Element switch_(std::string const& id, bool on, std::uint32_t accent, std::uint32_t accent_ink);
ui::Element page_header(std::string title, std::string subtitle);
ui::Element section_label(std::string label);
ui::Element hint(std::string text);
// The two-line text block of a list entry, each line cut with "…".
ui::Element meta_line(std::string title, std::string meta);
// A link-styled text, underlined while hovered; the caller attaches the click.
ui::Element text_link(std::string const& id, std::string label);
// An entry of a side list of sections, as the settings page's: its icon, its title
// and an optional second line; the selected one tinted with the accent and marked at
// its left edge. `wide` gives the roomier entry of a side column.
ui::Element settings_section(std::string const& id, std::string_view icon, std::string title,
                             std::optional<std::string> second, bool selected, bool wide);

// The dot of a status line: 0 success, 1 and 2 warning, 3 the given colour, 4 ink
// at 0.35; a kind past 4 draws as 4.
enum class StatusKind : std::uint32_t { Success = 0, Warning = 1, Busy = 2, Given = 3, Idle = 4 };
ui::Element status_dot(StatusKind kind, std::uint32_t colour);
struct ItemStatus {
    std::uint32_t kind = 4;
    std::uint32_t colour = 0;  // 0xRRGGBB, for the given-colour kind
    std::string text;          // translated by the caller
};
// A title line over a status line (dot and text), each cut with "…" on one line;
// never wider than its parent.
ui::Element name_with_status(std::string title, ItemStatus status);

// When the pointer last entered a control, for its sheen; kept per thread, one entry per
// control ever entered.
void note_hover_start(std::string const& id);

}  // namespace varneth::glass_ui
