// The segmented chooser of both looks: the glass segmented control with its sliding
// pill, or a sunken row of bevelled segments in the blocks look. A click on any
// segment, the chosen one too, hands the option's value to the handler; the chosen
// value comes back in the next frame. Segment ids are the chooser's id, "-" and the
// English label, whatever the interface language.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

template <class V>
struct SelectOption {
    V value;
    std::string label;  // English; translated when drawn
};

// One segment of the blocks form.
ui::Element blocks_select_item(std::string const& id, std::string const& label, bool chosen, palette::Palette const& palette,
                               std::function<void(ui::Window&)> on_click);

template <class V>
ui::Element select(std::string const& id, std::vector<SelectOption<V>> const& options, V const& current,
                   palette::Palette const& palette, std::function<void(V const&, ui::Window&)> handler) {
    std::optional<std::size_t> chosen;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(options[i].label);
        if (!chosen && options[i].value == current) chosen = i;
    }
    if (palette.glass) {
        return glass_ui::select_positions(id, labels, chosen, palette, [options, handler](std::size_t i, ui::Window& window) {
            if (handler && i < options.size()) handler(options[i].value, window);
        });
    }
    auto border = palette.border.rgba();
    auto row = ui::div().id(id).flex_row().flex_grow_0().flex_shrink_0().gap(2).p(2).border(2).border_color(border)
                   .bg(palette.well.rgba());
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto value = options[i].value;
        row = std::move(row).child(blocks_select_item(id, options[i].label, chosen == i, palette, [handler, value](ui::Window& window) {
            if (handler) handler(value, window);
        }));
    }
    return row;
}

}  // namespace varneth::widgets
