// The two field builders and hit-testing over what they record.
#include <algorithm>
#include <cmath>

#include "window/kit/line_edit/line_edit.hpp"
#include "ui/painter.hpp"
#include "ui/window.hpp"

namespace varneth::line_edit {

namespace {

constexpr float k_caret_height = 14;
constexpr float k_selection_alpha = 0.22f;

std::string masked(std::string_view run) {
    std::string out;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if ((static_cast<unsigned char>(run[i]) & 0xC0) != 0x80 || i == 0) out += "\u2022";
    }
    return out;
}

// The caret bar. A focused field asks for the platform's text input at it.
ui::Element caret_bar(palette::Palette const& palette) {
    return ui::div().w(1).h(k_caret_height).flex_grow_0().flex_shrink_0().bg(palette.ink().rgba())
        .on_layout([](ui::Bounds bounds, ui::Window& window) { window.request_text_input(bounds); });
}

// One line like the typed text: a placeholder longer than its field ends in "…" rather
// than wrapping onto a second line the field has no room for.
ui::Element placeholder_text(palette::Palette const& palette, std::string const& placeholder) {
    // Dimmer than typed text in both looks, so an empty field never reads as filled in.
    return ui::div().min_w(0).text_color(palette.placeholder_ink.rgba()).whitespace_nowrap().overflow_hidden().truncate().child(ui::text(placeholder));
}

// The x of the first glyph at or after a byte offset, else the line's end.
float x_at_byte(ui::TextLine const& line, std::size_t offset) {
    for (auto const& glyph : line.glyphs) {
        if (glyph.index >= offset) return glyph.position.x;
    }
    return line.width;
}

// The boundary of a shaped line closest to x, as the byte of the glyph that starts
// there; a tie goes to the earlier boundary, past the last glyph the line's end.
std::size_t closest_boundary(ui::TextLine const& line, float x, std::size_t text_end) {
    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
        auto const& glyph = line.glyphs[i];
        if (glyph.position.x >= x) {
            if (i == 0) return glyph.index;
            auto const& before = line.glyphs[i - 1];
            return glyph.position.x - x < x - before.position.x ? glyph.index : before.index;
        }
    }
    if (line.glyphs.empty()) return text_end;
    // Past the last glyph's start the nearer of it and the line's end, as elsewhere: its left half lands before it.
    auto const& last = line.glyphs.back();
    return line.width - x < x - last.position.x ? text_end : last.index;
}

struct ScrollingLine {
    float caret_x = 0;
    float line_height = 0;
};

// The windowed field's recording step: what hit-testing needs to shape the shown
// characters again as they were drawn.
void record_field_style(FieldLayout& cell, bool secret, ui::Bounds bounds, ui::Window& window) {
    auto font = window.canvas_text_style();
    cell.state = FieldLayout::State::Styled;
    cell.secret = secret;
    cell.font_size = font.size;
    cell.bounds = bounds;
    cell.font = std::move(font);
    cell.line = {};
}

// The scrolling field's prepaint: shapes the shown text, scrolls it so the caret stays
// 1 px inside the box and keeps the shaped line for painting and hit-testing.
ScrollingLine layout_scrolling_line(FieldLayout& cell, std::string const& shown, std::size_t caret, ui::Bounds bounds,
                                    ui::Window& window) {
    auto style = window.canvas_text_style();
    style.wrap = false;
    auto laid = window.text_system().layout(shown, style, std::nullopt);
    ui::TextLine line = laid.lines.empty() ? ui::TextLine{} : std::move(laid.lines.front());
    float caret_x = x_at_byte(line, caret);
    float room = std::max(0.0f, bounds.size.width - 1);
    float most = std::max(0.0f, line.width - room);
    float scroll = cell.state == FieldLayout::State::Shaped ? cell.scroll : 0;
    scroll = std::min(scroll, most);
    scroll = std::min(scroll, caret_x);
    scroll = std::max(scroll, caret_x - room);
    float line_height = style.line_height > 0 ? style.line_height : style.size * 1.3f;
    cell = FieldLayout{};
    cell.state = FieldLayout::State::Shaped;
    cell.scroll = scroll;
    cell.bounds = bounds;
    cell.line = std::move(line);
    window.request_text_input({{bounds.origin.x + caret_x - scroll, bounds.origin.y}, {1, bounds.size.height}});
    return ScrollingLine{caret_x, line_height};
}

// What the scrolling field paints besides its shaped line: the selection's byte range,
// the caret shown or not, and the two colours.
struct ScrollingPaint {
    std::size_t start = 0;
    std::size_t end = 0;
    bool focused = false;
    ui::Rgba ink{};
    ui::Rgba selection{};
};

// The scrolling field's paint: the selection, the line and the caret, clipped to the box.
void paint_scrolling_line(FieldLayout const& cell, ScrollingPaint const& paint, ui::Bounds bounds,
                          ScrollingLine const& shaped, ui::Painter& painter) {
    if (cell.state != FieldLayout::State::Shaped) return;
    painter.push_clip(bounds);
    float centre = bounds.origin.y + bounds.size.height * 0.5f;
    float top = centre - shaped.line_height * 0.5f;
    float left = bounds.origin.x - cell.scroll;
    if (paint.start != paint.end) {
        float x1 = x_at_byte(cell.line, paint.start);
        float x2 = x_at_byte(cell.line, paint.end);
        ui::Quad quad;
        quad.bounds = {{left + std::min(x1, x2), top}, {std::abs(x2 - x1), shaped.line_height}};
        quad.background = paint.selection;
        quad.corners = {2, 2, 2, 2};
        painter.quad(std::move(quad));
    }
    // Glyph positions already carry the baseline within the line's box.
    painter.text_line(cell.line, {left, top}, paint.ink);
    if (paint.focused) {
        ui::Quad bar;
        bar.bounds = {{left + shaped.caret_x, centre - k_caret_height / 2}, {1, k_caret_height}};
        bar.background = paint.ink;
        painter.quad(std::move(bar));
    }
    painter.pop_clip();
}

}  // namespace

ui::Element segment(bool secret, std::string_view run) {
    return ui::div().flex_grow_0().flex_shrink_0().whitespace_nowrap()
        .child(ui::text(secret ? masked(run) : std::string(run)));
}

ui::Element field(LineEdit const& edit, palette::Palette const& palette, bool focused, SelectAllShown select_all,
                  Secret secret, std::string const& placeholder, std::optional<CharWindow> shown) {
    bool empty = edit.text.empty();
    if (empty && !focused) return placeholder_text(palette, placeholder);
    if (empty && palette.glass) {
        return ui::div().flex().items_center().child(caret_bar(palette)).child(placeholder_text(palette, placeholder));
    }
    bool all = select_all == SelectAllShown::Yes;
    bool is_secret = secret == Secret::Yes;
    std::size_t s = all ? 0 : edit.selection_start();
    std::size_t e = all ? edit.char_count() : edit.selection_end();
    auto chars = shown.value_or(CharWindow{edit.scroll, edit.visible_chars});
    std::size_t w0 = chars.scroll;
    std::size_t w1 = chars.scroll + chars.visible;
    auto span = [](std::size_t from, std::size_t to) { return to > from ? to - from : 0; };
    // The three pieces are cut from the text from the window's start on, found once:
    // a long field scrolled to its end walks its head once, not three times.
    std::string_view shown_tail = std::string_view(edit.text).substr(byte_offset(edit.text, w0));
    std::string before = char_window(shown_tail, 0, span(w0, std::min(s, w1)));
    std::string selected = char_window(shown_tail, std::max(w0, s) - w0, span(std::max(w0, s), std::min(e, w1)));
    std::string after = char_window(shown_tail, std::max(w0, e) - w0, span(std::max(w0, e), w1));

    auto row = ui::div().relative().flex().items_center().text_color(palette.ink().rgba());
    row = std::move(row).child(segment(is_secret, before));
    if (focused && edit.caret == s) row = std::move(row).child(caret_bar(palette));
    if (!selected.empty()) {
        auto run = segment(is_secret, selected).bg(palette.accent_ink().with_alpha(k_selection_alpha));
        run = std::move(run).rounded(palette.metrics().selection_radius);
        row = std::move(row).child(std::move(run));
    }
    if (focused && edit.caret != s) row = std::move(row).child(caret_bar(palette));
    row = std::move(row).child(segment(is_secret, after));
    auto cell = edit.layout;
    auto record = ui::canvas(
        [cell, is_secret](ui::Bounds bounds, ui::Window& window) {
            record_field_style(*cell, is_secret, bounds, window);
            return 0;
        },
        [](ui::Bounds, int&, ui::Painter&) {});
    return std::move(row).child(std::move(record).absolute().top(0).left(0).size_full());
}

ui::Element scrolling_field(LineEdit const& edit, palette::Palette const& palette, bool focused,
                            std::string const& placeholder) {
    if (edit.text.empty()) {
        *edit.layout = FieldLayout{};
        return field(edit, palette, focused, SelectAllShown::No, Secret::No, placeholder);
    }
    std::string shown = edit.text;
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    std::size_t start = byte_offset(shown, edit.selection_start());
    std::size_t end = byte_offset(shown, edit.selection_end());
    std::size_t caret = byte_offset(shown, edit.caret);
    auto cell = edit.layout;
    ScrollingPaint paint{start, end, focused, palette.ink().rgba(), palette.accent_ink().with_alpha(k_selection_alpha)};
    auto surface = ui::canvas(
        [cell, shown, caret](ui::Bounds bounds, ui::Window& window) {
            return layout_scrolling_line(*cell, shown, caret, bounds, window);
        },
        [cell, paint](ui::Bounds bounds, ScrollingLine& shaped, ui::Painter& painter) {
            paint_scrolling_line(*cell, paint, bounds, shaped, painter);
        });
    return ui::div().w_full().h_full().child(std::move(surface).w_full().h_full());
}

std::optional<std::size_t> LineEdit::char_index_at_x(ui::Window& window, float x) const {
    auto const& cell = *layout;
    switch (cell.state) {
        case FieldLayout::State::Empty: return std::nullopt;
        case FieldLayout::State::Styled: {
            std::string shown = char_window(text, scroll, visible_chars);
            if (cell.secret) shown = masked(shown);
            auto style = cell.font;
            style.size = cell.font_size;
            style.wrap = false;
            auto laid = window.text_system().layout(shown, style, std::nullopt);
            if (laid.lines.empty()) return scroll;
            std::size_t byte = closest_boundary(laid.lines.front(), x - cell.bounds.origin.x, shown.size());
            return scroll + count_chars(std::string_view(shown).substr(0, byte));
        }
        case FieldLayout::State::Shaped: {
            float local = std::clamp(x - cell.bounds.origin.x, 0.0f, cell.bounds.size.width) + cell.scroll;
            std::string shown = text;
            std::replace(shown.begin(), shown.end(), '\n', ' ');
            std::size_t byte = closest_boundary(cell.line, local, shown.size());
            return std::min(count_chars(std::string_view(shown).substr(0, byte)), char_count());
        }
    }
    return std::nullopt;
}

}  // namespace varneth::line_edit
