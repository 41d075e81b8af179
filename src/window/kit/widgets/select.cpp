/*
 * Draws one segment of the blocks chooser and passes its click on. It remembers nothing: `chosen`
 * only changes the look, and the caller decides it anew for each frame.
 */
#include "window/kit/widgets/select.hpp"

#include "window/kit/blocks/blocks.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::widgets {

ui::Element blocks_select_item(std::string const& id, std::string const& label, bool chosen, palette::Palette const& palette,
                               std::function<void(ui::Window&)> on_click) {
    // The id uses the English label, so it stays the same in every language; only the text drawn
    // below is translated.
    auto segment = ui::div().id(id + "-" + label).relative().flex_row().items_center().h(28).px(14).pb(2)
                       .font_family("Bricolage Grotesque").text_size(14).font_weight(ui::FontWeight::Medium)
                       .cursor_pointer().tab_index(0)
                       .on_click([on_click](ui::ClickEvent const&, ui::EventContext& cx) {
                           // Calling an empty `std::function` would throw, so a segment without a
                           // handler ignores its click.
                           if (on_click) on_click(cx.window());
                       });
    if (chosen) {
        auto [light, dark] = blocks::bevel(palette.bevel_light.rgba(), palette.bevel_shadow.rgba(), 3);
        segment = std::move(segment).bg(palette.control_raised.rgba()).text_color(palette.text.rgba())
                      .child(std::move(light)).child(std::move(dark));
    } else {
        // The hover callback holds its own copy of the colour and so does not depend on the
        // palette reference after this call.
        auto hovered = palette.text.rgba();
        segment = std::move(segment).text_color(palette.text_muted.rgba())
                      .hover([hovered](ui::Style& s) { s.text.color = hovered; });
    }
    segment = std::move(segment).child(ui::div().relative().child(ui::text(std::string(i18n::tr(label)))));
    return glass_ui::focus_ring(std::move(segment), palette);
}

}  // namespace varneth::widgets
