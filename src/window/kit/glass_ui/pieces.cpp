// The glass field box, menu width, message line, staggered entrance and side-list
// entry.
#include <algorithm>
#include <cmath>

#include "window/scenery/colour/motion.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "ui/window.hpp"

namespace varneth::glass_ui {

using ui::div;
using ui::Element;

// Focus changes only the fill strength and adds the tile, whose radius must match the box's 12.
// The size is the same in both states, so focusing does not move the layout.
Element field_box(Element field, bool focused) {
    auto out = std::move(field).w_full().max_w(560).h(44).px(16).border(0).rounded(12).bg(ink(focused ? 0.11f : 0.07f))
                   .font_family("Geist").text_size(14).relative();
    if (focused) out = std::move(out).child(surface_tile(12));
    return out;
}

// Measures each label unwrapped in the menu's font, which must match the font the menu draws with.
// A widest label of 120.3 gives 121 + 65 = 186; an empty list gives 65.
float menu_width(ui::Window& window, std::vector<std::string> const& labels) {
    ui::TextStyle style;
    style.family = "Geist";
    style.size = 14;
    style.wrap = false;
    float widest = 0;
    for (auto const& label : labels) widest = std::max(widest, window.text_system().layout(label, style, std::nullopt).size.width);
    return std::ceil(widest) + 65;
}

Element message_line(std::string content, ui::Rgba colour) {
    return text(13, ui::FontWeight::Normal, 1).text_color(colour).w_full().line_clamp(2).overflow_hidden()
        .child(ui::text(std::move(content)));
}

// Holds at 0 until `delay`, a fraction of the whole run, then stretches the rest over the full
// page curve. With delay 0.5, t = 0.75 eases at 0.5. The early return also keeps a delay of 1 from
// dividing by zero for t up to 1.
float delayed_page_ease(float delay, float t) {
    if (t <= delay) return 0.0f;
    return k_page.curve.ease((t - delay) / (1 - delay));
}

Element staggered_entrance(ui::ElementId id, std::size_t position, Element element) {
    if (scenery::motion_mode() == 0) return std::move(element).relative();
    // Every element moves for 260 ms after a wait of 40 ms per position. Position 3 runs 380 ms in
    // all and waits 120 / 380, about 0.32 of it; from position 8 on the wait stays at 320 ms, so
    // long lists do not keep growing slower.
    float k = static_cast<float>(std::min<std::size_t>(position, 8));
    float total = 260 + 40 * k;
    float delay = 40 * k / total;
    ui::Easing easing = [delay](float t) { return delayed_page_ease(delay, t); };
    ui::Animation animation{std::chrono::milliseconds(static_cast<int>(total)), ui::Repeat::Once, std::move(easing)};
    // Starts clear and 12 below its place: at x = 0.25 the opacity is 0.25 and the offset 9.
    return ui::animate(std::move(element).relative(), std::move(id), animation,
                       [](Element e, float x) { return std::move(e).opacity(x).top((1 - x) * 12); });
}

}  // namespace varneth::glass_ui

namespace varneth::glass_ui {

Element hint(std::string content) {
    return text(13, ui::FontWeight::Normal, 0.55f).line_height(ui::line_px(19.5f)).child(ui::text(std::move(content)));
}

Element meta_line(std::string title, std::string meta) {
    // The zero minimum width lets the column shrink below its text's width, without which the two
    // lines would push their neighbours instead of being truncated.
    return div().relative().flex_col().flex_1().min_w(0)
        .child(text(14, ui::FontWeight::Medium, 1).line_height(ui::line_px(21)).overflow_hidden().truncate()
                   .child(ui::text(std::move(title))))
        .child(text(13, ui::FontWeight::Normal, 0.55f).line_height(ui::line_px(19.5f)).overflow_hidden().truncate()
                   .child(ui::text(std::move(meta))));
}

Element text_link(std::string const& id, std::string label) {
    return div().id(id).font_weight(ui::FontWeight::Medium).text_color(ink(1)).cursor_pointer()
        .hover([](ui::Style& s) { s.text.underline = true; })
        .child(ui::text(std::move(label)));
}

Element settings_section(std::string const& id, std::string_view icon, std::string title, std::optional<std::string> second,
                         bool selected, bool wide) {
    auto accent = look().look_accent.accent;
    auto lines = div().flex_col().min_w(0)
        .child(text(14, ui::FontWeight::Medium, selected ? 1.0f : 0.7f).child(ui::text(std::move(title)).id("label")));
    // The second line also brings the vertical padding below, since two lines can outgrow the
    // minimum height.
    if (second) lines = std::move(lines).child(text(*second, 12, ui::FontWeight::Normal, 0.55f));
    auto item = div().id(id).relative().flex_row().flex_shrink_0().items_center().gap(wide ? 12 : 8).px(wide ? 12 : 10)
                    .min_h(wide ? 40 : 34).rounded(12).border(1).cursor_pointer()
                    .child(ui::icon("icons/glass/" + std::string(icon) + ".svg").size(17)
                               .text_color(selected ? ui::Rgba::hex(accent, 1) : ink(0.65f)))
                    .child(std::move(lines));
    if (second) item = std::move(item).py(6);
    if (selected) {
        return std::move(item).bg(ui::Rgba::hex(accent, 0.16f)).border_color(ui::Rgba::hex(accent, 0.5f))
            .child(div().absolute().left(0).top(8).bottom(8).w(3).rounded(2).bg(ui::Rgba::hex(accent, 1)));
    }
    // The border stays 1 wide but transparent, so selecting the entry colours it without shifting
    // the content.
    return std::move(item).border_color(ui::Rgba{}).hover([](ui::Style& s) { s.background = ink(0.06f); });
}

}  // namespace varneth::glass_ui
