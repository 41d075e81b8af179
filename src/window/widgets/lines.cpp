/*
 * Builds styled text elements from plain strings on top of `type_text`; an empty list of lines
 * gives an empty vector.
 */
#include "window/widgets/lines.hpp"

#include "window/widgets/widgets.hpp"

namespace varneth::widgets {

std::vector<ui::Element> log_tail(std::vector<std::string> const& lines, palette::Palette const& palette) {
    std::vector<ui::Element> out;
    // The size is tested first because the subtraction is unsigned and would wrap for short logs:
    // 10 lines start at index 4, 3 lines at index 0.
    std::size_t first = lines.size() > 6 ? lines.size() - 6 : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        out.push_back(type_text("caption").font_family("Geist Mono").text_color(palette.text_secondary.rgba())
                          .whitespace_nowrap().overflow_hidden().child(ui::text(lines[i])));
    }
    return out;
}

std::vector<ui::Element> headed_lines(std::vector<std::string> const& lines, ui::Rgba first, ui::Rgba other) {
    std::vector<ui::Element> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.push_back(type_text(i == 0 ? "ui" : "caption").text_color(i == 0 ? first : other).child(ui::text(lines[i])));
    }
    return out;
}

ui::Element capped_caption(std::string line, ui::Rgba colour) {
    return type_text("caption").text_color(colour).max_w(720).child(ui::text(std::move(line)));
}

}  // namespace varneth::widgets
