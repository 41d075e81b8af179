/*
 * Builds the partner offer as elements and decides when its clock ticks and saves. `offer_card`
 * makes the caption and an empty body, has the compact or the full form fill that body, and wraps
 * both in one clickable card; the two forms share the logo, title, artwork and chip. Hover effects
 * follow a group named after the card's id, so the pointer anywhere on a card changes its parts
 * together. Clicks on the cards and the picture end in `open_referral`. Nothing is remembered here
 * between calls: the caller carries the seconds seen from one tick to the next.
 */
#include "window/chrome/partner/partner.hpp"

#include <algorithm>

#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/pictures.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::partner {

// From 50 the tick gives 60 and saves; from 60 it gives 70 and doesn't. At 180 there is no tick,
// so the caller has nothing more to count.
std::optional<ClockTick> clock_tick(std::uint64_t seen, bool hidden) {
    if (seen >= k_hide_after_secs || hidden) return std::nullopt;
    ClockTick tick{.seen = seen + k_clock_step_secs};
    // The second test makes sure the mark itself is saved even off a full minute: 175 goes to 185,
    // which is no multiple of 60, and no later tick would come to save it.
    tick.save = tick.seen % 60 == 0 || tick.seen >= k_hide_after_secs;
    return tick;
}

using ui::div;
using ui::Element;
using ui::Rgba;

namespace {

// These colours are fixed and not taken from the palette, so the card's body keeps its colours
// under any palette.
constexpr std::uint32_t k_body = 0x0B0D12;
constexpr std::uint32_t k_title = 0xF1F5F9;
constexpr std::uint32_t k_subtitle = 0x9AA6B2;
constexpr std::uint32_t k_button_hover = 0x8FE3FD;
constexpr std::uint32_t k_button_label = 0x062330;

// A built-in picture at the given size; a picture that could not be decoded leaves
// its place empty rather than stopping the frame.
Element picture(std::shared_ptr<ui::ImageData const> const& image, float width, float height) {
    if (!image) return div().w(width).h(height).flex_shrink_0();
    // Without this a tight row could squeeze the picture and spoil its proportions.
    return ui::img(image).w(width).h(height).flex_shrink_0();
}

// The partner's pictures come with round corners drawn in. A square look shows a
// picture `cut` px larger on each side inside a box of its size, whose edges cut those
// corners off.
constexpr float k_corner_cut = 4;  // beyond the see-through part of the drawn corners
Element square_picture(std::shared_ptr<ui::ImageData const> const& image, float width, float height,
                       float cut = k_corner_cut) {
    // The scale comes from the shorter side, so that side loses exactly `cut` px at each end and
    // the longer one more, with the proportions kept. At 600 × 220.5 and a cut of 4 it is about
    // 1.036: the picture is drawn 621.8 × 228.5 and loses 4 px above and below and 10.9 px left
    // and right. Both sides must be above 0.
    float scale = 1 + 2 * cut / std::min(width, height);
    float drawn_width = width * scale, drawn_height = height * scale;
    // The offsets come out negative, about -10.9 and -4 in that example, which centres the larger
    // picture so that all four corners fall outside the box.
    return div().relative().w(width).h(height).flex_shrink_0().overflow_hidden()
        .child(picture(image, drawn_width, drawn_height).absolute().left((width - drawn_width) / 2).top((height - drawn_height) / 2));
}

// The card's art as the look shows drawn corners: as they are, or cut off by its record's cut.
Element artwork(float width, float height, float cut) {
    auto image = glass_ui::partner_card_art();
    // A cut of 0 would scale by 1, so the plain picture does without the clipping box.
    return cut > 0 ? square_picture(image, width, height, cut) : picture(image, width, height);
}

Element logo(float height) {
    // The width follows from the wordmark's own proportions, so callers give only a height and
    // can't stretch it.
    float width = height * static_cast<float>(glass_ui::k_wordmark_width) / static_cast<float>(glass_ui::k_wordmark_height);
    return picture(glass_ui::partner_wordmark(), width, height);
}

Element title(float size, float line) {
    return div().text_size(size).line_height(ui::line_px(line)).font_weight(ui::FontWeight::Semibold)
        .text_color(Rgba::hex(k_title, 1)).child(offer_headline());
}

Element compact_body(Element body, palette::Palette const& palette) {
    // A basis and a least width of 0 let the column take just the room the artwork leaves; the
    // headline then wraps instead of pushing the artwork out.
    auto text = div().flex_col().flex_1().basis(0).min_w(0).gap(8).pt(12).pl(12).child(logo(13)).child(title(15, 19));
    return std::move(body).flex_col()
        .child(div().flex_row().items_end().child(std::move(text)).child(artwork(104, 83.02f, palette.metrics().drawn_corner_cut)))
        .child(div().flex_row().pt(6).px(12).pb(12).child(discount_chip(palette.metrics(), 11, 26).flex_1()));
}

Element full_body(Element body, float width, palette::Palette const& palette, std::string const& group) {
    float art_height = width * static_cast<float>(glass_ui::k_card_art_height) / static_cast<float>(glass_ui::k_card_art_width);
    // The button has no click of its own: the click belongs to the card around it. It also lights
    // with the card's `group`, not only under the pointer.
    auto button = div().id("partner-get").flex_row().items_center().justify_center().h(36).rounded(palette.metrics().button_radius)
                      .bg(Rgba::hex(k_highlight, 1))
                      .group_hover(group, [](ui::Style& s) { s.background = Rgba::hex(k_button_hover, 1); })
                      .child(div().text_size(14).font_weight(ui::FontWeight::Semibold).text_color(Rgba::hex(k_button_label, 1))
                                 .child(ui::text(std::string(i18n::tr("Get my server")))));
    // The artwork is placed absolutely and takes no room, so this padding keeps the column clear
    // of it. The artwork starts 11 px above the body and so ends at `art_height - 11`; the column
    // starts at `art_height - 25`, which lets the logo overlap its last 14 px.
    auto column = div().flex_col().pt(art_height - 25).px(16).pb(16)
                      .child(logo(16))
                      .child(title(19, 23).mt(12))
                      .child(div().mt(6).text_size(13).line_height(ui::line_px(18)).text_color(Rgba::hex(k_subtitle, 1))
                                 .child(ui::text(std::string(i18n::tr("Ready in under a minute")))))
                      .child(div().mt(16).child(std::move(button)))
                      .child(div().flex_row().mt(8).child(discount_chip(palette.metrics(), 12, 30).flex_1()));
    // The margin of 11 px makes room for the part of the artwork that rises above the body, which
    // would otherwise run into the caption. The column is added after the artwork so that the logo
    // is drawn over it.
    return std::move(body).mt(11).flex_col()
        .child(div().absolute().top(-11).left(0).child(artwork(width, art_height, palette.metrics().drawn_corner_cut)))
        .child(std::move(column));
}

}  // namespace

Headline headline_text(std::string_view sentence, std::string_view phrase) {
    constexpr std::string_view k_place = "{online}";
    auto at = sentence.find(k_place);
    // No space is put between the two, so a phrase for such a sentence brings its own: "Dein
    // Server." and " rund um die Uhr" give the range 12 to 28.
    if (at == std::string_view::npos) {
        return {std::string(sentence) + std::string(phrase), sentence.size(), sentence.size() + phrase.size()};
    }
    // Only the first "{online}" is replaced. In "Your Minecraft server, {online}." it stands at
    // byte 23, so "24/7 online" with its 11 bytes covers 23 to 34.
    auto text = std::string(sentence.substr(0, at)) + std::string(phrase) + std::string(sentence.substr(at + k_place.size()));
    return {std::move(text), at, at + phrase.size()};
}

ui::Element offer_headline() {
    // Sentence and phrase are translated apart, so a language can put the phrase wherever its
    // grammar wants it, and the colour follows.
    auto headline = headline_text(i18n::tr("Your Minecraft server, {online}."), i18n::tr("24/7 online"));
    ui::TextRun highlight;
    highlight.start = headline.start;
    highlight.end = headline.end;
    highlight.color = ui::Rgba::hex(k_highlight, 1);
    return ui::styled_text(std::move(headline.text), {highlight}).id("partner-headline");
}

// The discount is translated and the code is not. Keeping the line from wrapping matters because
// the height is fixed: a longer translation would otherwise break into a second line.
ui::Element discount_chip(palette::Metrics const& metrics, float label_size, float height) {
    // One line in the mono face: the code, the dot and the discount in three colours.
    return ui::div().id("partner-chip").flex_row().items_center().justify_center().gap(6).px(10).h(height).border(1)
        .border_color(ui::Rgba::hex(k_highlight, 0.7f)).rounded(metrics.strip_radius)
        .font_family("Geist Mono").text_size(label_size).whitespace_nowrap()
        .child(ui::div().font_weight(ui::FontWeight::Semibold).text_color(ui::Rgba::hex(k_title, 1))
                   .child(ui::text(k_discount_code).id("code")))
        .child(ui::div().text_color(ui::Rgba::hex(k_subtitle, 1)).child(ui::text("\u00B7")))
        .child(ui::div().text_color(ui::Rgba::hex(k_highlight, 1)).child(ui::text(std::string(i18n::tr("15% off"))).id("discount")));
}

Element offer_card(std::string const& id, bool compact, float width, palette::Palette const& palette) {
    auto secondary = palette.ink().with_alpha(0.55f);
    auto full = palette.ink().rgba();
    auto label = widgets::type_text("micro").text_color(secondary)
                     .group_hover(id, [full](ui::Style& s) { s.text.color = full; })
                     .child(ui::text(std::string(i18n::tr("PARTNER"))));
    // The body is placed relatively, so the hover inset of -2 lifts it by 2 px without moving
    // anything around it.
    auto body = div().relative().flex_grow_0().flex_shrink_0().w(width).bg(Rgba::hex(k_body, 1)).rounded(palette.metrics().control_radius)
                    .group_hover(id, [](ui::Style& s) { s.inset.top = ui::Length(-2); });
    // The form gets the styled body and hands it back filled, so the lift, colour and corners set
    // above stay on it. Only the full form needs the id, for its button's hover.
    body = compact ? compact_body(std::move(body), palette) : full_body(std::move(body), width, palette, id);
    auto card = div().id(id).group(id).flex_col().gap(8).w(width).cursor_pointer().tab_index(0)
                    .child(std::move(label)).child(std::move(body))
                    .on_click([](ui::ClickEvent const&) { open_referral(); });
    return glass_ui::focus_ring(std::move(card), palette);
}

Element banner_card(std::string const& id, float width, palette::Palette const& palette) {
    // The banner is 1200 × 441.
    float height = width * 441.0f / 1200.0f;
    // The closures below keep the colour itself and not a reference to the palette, so they stay
    // valid if they run after this call has returned.
    auto full = palette.ink().rgba();
    auto card = div().id(id).group(id).flex_col().gap(8).w(width).flex_shrink_0().cursor_pointer().tab_index(0)
                    .child(widgets::type_text("micro").id("caption").text_color(palette.ink_muted().rgba())
                               .group_hover(id, [full](ui::Style& s) { s.text.color = full; })
                               .child(ui::text(std::string(i18n::tr("PARTNER")))))
                    .child(div().id("banner").relative().w(width).h(height)
                               .group_hover(id, [](ui::Style& s) { s.inset.top = ui::Length(-2); })
                               .child(square_picture(glass_ui::partner_banner(), width, height).id("picture")))
                    .on_click([](ui::ClickEvent const&) { open_referral(); });
    // Two shadows make the focus ring: the accent one reaches out 4 px and the surface one 1.5 px,
    // which leaves a gap between the card and the ring.
    auto ring = palette.accent_ink().rgba(), gap = palette.surface.rgba();
    return std::move(card).focus_visible([ring, gap](ui::Style& s) {
        s.shadows = {ui::BoxShadow{ring, {}, 0.5f, 4, false}, ui::BoxShadow{gap, {}, 0.5f, 1.5f, false}};
    });
}

// Told apart from the helper above by its first argument, an id instead of an image. A width of
// 300 gives a height of 110.25.
Element picture(std::string const& id, float width, palette::Palette const& palette) {
    (void)palette;
    // The picture is 1200 × 441.
    float height = width * 441.0f / 1200.0f;
    return glass_ui::elevation(div().id(id).w(width).h(height).flex_shrink_0().cursor_pointer().rounded(16).overflow_hidden()
                                   .child(ui::img(glass_ui::partner_banner()).id("picture").w(width).h(height))
                                   .on_click([](ui::ClickEvent const&) { open_referral(); }));
}

// The hover sits on the word itself and not on a card's group, so it brightens only under the
// pointer.
Element hide_button(std::string const& id, palette::Palette const& palette) {
    auto full = palette.ink().rgba();
    return glass_ui::focus_ring(
        div().id(id).absolute().top(0).right(0).cursor_pointer().tab_index(0)
            .child(widgets::type_text("micro").text_color(palette.ink().with_alpha(0.55f))
                       .hover([full](ui::Style& s) { s.text.color = full; })
                       .child(ui::text(std::string(i18n::tr("HIDE"))))),
        palette);
}

// Only a failure is announced; when the browser opens, no toast is posted.
void open_referral() {
    if (auto opened = desktop::open_link(k_referral_url); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()));
}

}  // namespace varneth::partner
