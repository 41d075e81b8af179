/*
 * Builds the offer's headline and discount chip as UI elements. `headline_text` joins sentence and
 * phrase and records where the phrase landed; `offer_headline` turns that range into the one
 * coloured run, so translations may put the phrase anywhere.
 */
#include "window/partner/partner.hpp"

#include "services/i18n/i18n.hpp"

namespace varneth::partner {

Headline headline_text(std::string_view sentence, std::string_view phrase) {
    constexpr std::string_view k_place = "{online}";
    auto at = sentence.find(k_place);
    if (at == std::string_view::npos) {
        // The phrase starts where the sentence ends; no space is added, so the phrase must bring
        // its own.
        return {std::string(sentence) + std::string(phrase), sentence.size(), sentence.size() + phrase.size()};
    }
    auto text = std::string(sentence.substr(0, at)) + std::string(phrase) + std::string(sentence.substr(at + k_place.size()));
    // In "Your Minecraft server, {online}." the placeholder is at byte 23, so "24/7 online", 11
    // bytes long, gives the range 23 to 34.
    return {std::move(text), at, at + phrase.size()};
}

ui::Element offer_headline() {
    auto headline = headline_text(i18n::tr("Your Minecraft server, {online}."), i18n::tr("24/7 online"));
    ui::TextRun highlight;
    highlight.start = headline.start;
    highlight.end = headline.end;
    highlight.color = ui::Rgba::hex(k_highlight, 1);
    return ui::styled_text(std::move(headline.text), {highlight}).id("partner-headline");
}

ui::Element discount_chip(bool rounded, float code_size, float height) {
    return ui::div().id("partner-chip").flex_row().items_center().gap(6).px(8).h(height).border(1)
        .border_color(ui::Rgba::hex(k_highlight, 0.7f)).rounded(rounded ? 6 : 0)
        .child(ui::div().font_family("Geist Mono").text_size(code_size).font_weight(ui::FontWeight::Semibold)
                   .text_color(ui::Rgba::hex(0xF1F5F9, 1)).child(ui::text(k_discount_code).id("code")))
        .child(ui::div().text_color(ui::Rgba::hex(0x9AA6B2, 1)).child(ui::text("\u00B7")))
        .child(ui::div().text_color(ui::Rgba::hex(k_highlight, 1)).child(ui::text(std::string(i18n::tr("15% off"))).id("discount")));
}

}  // namespace varneth::partner
