// The small pieces the instance dialog's files build with in both looks: captions and
// labelled rows, choice chips, picture and letter tiles, a kind's or a loader's art, an
// icon colour, the glass new form's labelled groups and the folder button's click.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

Element caption(std::string text, ui::Rgba colour) {
    return widgets::type_text("caption").text_color(colour).child(ui::text(std::move(text)));
}

// The details line needs both a set error and non-empty details, so `line` stands alone when the
// form has no error, even if old details remain. The zero minimum width lets a long sentence
// shrink within the row instead of pushing the buttons aside.
Element error_column(Element line, form_ns::InstanceForm const& form, palette::Palette const& palette) {
    auto column = div().flex_col().gap(2).flex_1().min_w(0).child(std::move(line));
    if (form.error && !form.error_details.empty()) column = std::move(column).child(widgets::details_line(form.error_details, palette));
    return column;
}

// The label goes through `tr` here, so callers pass the untranslated key. `chip`, `option_text`
// and the two foot buttons show their text as given and need it translated beforehand.
Element row(std::string_view label, Element body) {
    return div().flex_row().items_center().gap(12).child(
        div().w(120).flex_shrink_0().child(widgets::type_text("label").child(ui::text(std::string(tr(label))))))
        .child(std::move(body));
}

Element chip(std::string id, std::string label, bool chosen, palette::Palette const& palette,
             std::shared_ptr<ui::ImageData const> picture) {
    auto fill = chosen ? palette.accent.rgba() : palette.control.rgba();
    auto ink = chosen ? palette.on_accent.rgba() : palette.ink().rgba();
    auto body = div().id(std::move(id)).flex_shrink_0().px(10).h(28).flex().items_center().rounded(6).bg(fill)
        .text_color(ink).cursor_pointer();
    // The left padding is set after `px(10)` and replaces it on that side only: with a picture the
    // chip starts 5 px in, without one 10 px.
    if (picture) body = std::move(body).pl(5).gap(6).child(ui::img(std::move(picture)).id("logo").w(18).h(18).flex_shrink_0());
    return std::move(body).child(widgets::type_text("ui").child(ui::text(std::move(label))));
}

// The id is copied into the row, not moved, because the hover layer's id is built from it below. A
// chosen row returns before that layer is added, so its fill stays the same under the pointer.
Element option_row(std::string id, bool chosen) {
    auto out = glass_ui::hover_glow(div().id(id).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().gap(16)
                                        .px(16).rounded(12).cursor_pointer());
    if (chosen) return std::move(out).bg(glass_ui::ink(0.11f));
    return std::move(out).child(glass_ui::hover_fill(id + "-hover", glass_ui::k_quick, 0, 12, 0.05f));
}

// Unlike `option_row`, an unchosen card has a faint fill at rest, 0.04 of the ink, and the hover
// layer comes on top of it. A chosen card has the 0.12 fill alone.
Element choice_card(std::string id, bool chosen) {
    auto out = glass_ui::hover_glow(div().id(id).relative().flex().rounded(16).cursor_pointer());
    if (chosen) return std::move(out).bg(glass_ui::ink(0.12f));
    return std::move(out).bg(glass_ui::ink(0.04f)).child(glass_ui::hover_fill(id + "-hover", glass_ui::k_quick, 0, 16, 0.03f));
}

Element option_text(std::string title, std::string description) {
    auto column = div().flex_col().flex_1().min_w(0)
        .child(glass_ui::text(std::move(title), 15, ui::FontWeight::Semibold, 1).truncate());
    if (description.empty()) return column;
    return std::move(column).child(glass_ui::text(std::move(description), 13, ui::FontWeight::Normal, 0.55f)
                                       .line_height(ui::line_px(18)));
}

Element tick_slot(bool chosen, ui::Rgba colour) {
    auto slot = div().w(20).flex_grow_0().flex_shrink_0().flex().justify_center();
    if (!chosen) return slot;
    return std::move(slot).child(ui::icon("icons/glass/tick-02.svg").size(18).text_color(colour));
}

Element picture_tile(std::shared_ptr<ui::ImageData const> image, float size) {
    return div().flex_shrink_0().w(size).h(size).rounded(std::round(0.26f * size)).overflow_hidden()
        .child(ui::img(std::move(image)).w(size).h(size));
}

Element monogram_tile(ui::Rgba colour, std::string_view text, float size, ui::Rgba letter_colour) {
    // The rounded letter size also picks the font: a tile of 85 gives 39 and the heading cut, one
    // of 86 gives 40 and the display cut. The corner radius uses the same 0.26 share as
    // `picture_tile`, so both kinds of tile line up side by side.
    float letter = std::round(0.46f * size);
    return div().flex_grow_0().flex_shrink_0().w(size).h(size).rounded(std::round(0.26f * size)).bg(colour).flex()
        .items_center().justify_center()
        .child(div().id("letter").font_family(letter < 40 ? "Bricolage Grotesque Heading" : "Bricolage Grotesque Display")
                   .text_size(letter).line_height(ui::line_px(letter)).font_weight(ui::FontWeight::Semibold)
                   .text_color(letter_colour).child(ui::text(blocks::tile_letter(text))));
}

// The image must not be null, as its size is read at once. A picture larger than the box keeps its
// size and runs over the edge, since it may not shrink; a caller that needs it cut adds
// `overflow_hidden`, as the badge does.
Element pixel_picture(std::shared_ptr<ui::ImageData const> image, float size, float scale) {
    // Its own device pixels, never stretched: a picture smaller than the box (or not
    // square) sits centred in it.
    float width = scale > 0 ? static_cast<float>(image->width) / scale : size;
    // Both sides are worked out before the image is moved into the element below. At scale 2 a
    // picture 96 pixels high is drawn 48 high; a scale of zero or less falls back to the box size,
    // which avoids the division.
    float height = scale > 0 ? static_cast<float>(image->height) / scale : size;
    return div().flex_shrink_0().w(size).h(size).flex().items_center().justify_center()
        .child(ui::img(std::move(image)).w(width).h(height).flex_shrink_0());
}

Element loader_art(launcher::ViewReads const& pictures, std::uint8_t loader, float size) {
    if (auto logo = loader_logo(pictures, form_ns::loader_id(loader), size)) return picture_tile(std::move(logo), size).id("logo");
    // On the faint ink tile a white letter would vanish in the light look: it takes the ink.
    return monogram_tile(glass_ui::ink(0.08f), form_ns::loader_name(loader), size, glass_ui::ink(1)).id("monogram");
}

// `loader` counts only for the modded kind. Any kind that is neither modded nor Varneth is drawn
// as vanilla.
Element kind_art(launcher::ViewReads const& pictures, std::uint8_t kind, std::uint8_t loader, float size) {
    if (kind == form_ns::k_modded) return loader_art(pictures, loader, size);
    auto mark = builtin_mark(pictures, kind == form_ns::k_varneth ? "varneth" : "grass", size);
    if (mark) return pixel_picture(std::move(mark), size, pictures.shared.window_scale).id("mark");
    // Varneth's mark that can't be drawn leaves its place empty, as a picture would.
    if (kind == form_ns::k_varneth) return div().flex_shrink_0().w(size).h(size);
    // The letter comes from the translated word, so it can differ between languages.
    return monogram_tile(glass_ui::ink(0.08f), tr("Vanilla"), size, glass_ui::ink(1)).id("monogram");
}

ui::Rgba swatch_colour(std::string_view text) {
    std::uint32_t rgb = 0;
    // For an empty text or one of only "#" the search finds nothing, and `substr` would throw at
    // that position. Starting at the text's end gives an empty rest instead, which the length
    // check turns into black.
    auto hex = text.substr(text.find_first_not_of('#') == std::string_view::npos ? text.size() : text.find_first_not_of('#'));
    if (hex.size() != 6) return ui::Rgba{0, 0, 0, 1};
    for (char c : hex) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return ui::Rgba{0, 0, 0, 1};
        // Each digit moves the earlier ones up four bits, so six digits fill 24 bits and can't
        // overflow. "3B82F6" becomes 0x3B82F6, split below into 59, 130 and 246 and divided by
        // 255.
        rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
    }
    return ui::Rgba{((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1};
}

Element option_section(std::string_view label, Element body) {
    return div().flex_col().flex_shrink_0()
        .child(div().flex_row().items_end().justify_between().gap(16).mb(12)
                   .child(glass_ui::text(std::string(tr(label)), 13, ui::FontWeight::Medium, 0.6f)))
        .child(std::move(body));
}

Element quiet_button(std::string id, std::string label, palette::Palette const& palette) {
    auto button = div().id(std::move(id)).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().h(48).px(20)
        .rounded(12).cursor_pointer().tab_index(0).font_family("Geist").text_size(15).font_weight(ui::FontWeight::Medium)
        .text_color(glass_ui::ink(0.7f))
        .hover([fill = glass_ui::ink(0.06f), full = glass_ui::ink(1)](ui::Style& s) {
            s.background = fill;
            s.text.color = full;
        })
        .child(ui::text(std::move(label)));
    return glass_ui::focus_ring(std::move(button), palette);
}

Element accent_fill_button(std::string id, std::string label, palette::Palette const& palette) {
    auto const& accent = palette.accent_set;
    auto lit = scenery::hsl_from_rgb(accent.accent);
    // Only the lightness changes, so the hue stays that of the accent. A lightness of 0.6 becomes
    // 0.66, and one of 0.95 stops at 1 instead of passing the end of the range.
    lit.l = std::min(1.0f, lit.l * 1.1f);
    auto button = div().id(std::move(id)).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().justify_center()
        .h(48).px(32).rounded(14).cursor_pointer().tab_index(0).bg(ui::Rgba::hex(accent.accent, 1)).font_family("Geist")
        .text_size(15).font_weight(ui::FontWeight::Semibold).text_color(ui::Rgba::hex(accent.on_accent, 1))
        .hover([fill = ui::Rgba::hex(scenery::rgb_from_hsl(lit), 1)](ui::Style& s) { s.background = fill; })
        .child(ui::text(std::move(label)));
    return glass_ui::focus_ring(std::move(button), palette);
}

// The closure owns its copy of the path, and the folder is made at the click, not when the button
// is built. The error code overload keeps a failed creation from throwing out of the click
// handler; the path is handed on either way.
std::function<void(ui::ClickEvent const&, ui::EventContext&)> open_folder_click(std::filesystem::path folder) {
    return [folder = std::move(folder)](ui::ClickEvent const&, ui::EventContext&) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        glass_toast::show_opened_path(folder);
    };
}

}  // namespace varneth::instances_page::detail
