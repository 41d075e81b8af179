/*
 * Turns paths, sizes, counts and texts into what the pages show, and wraps a menu so that Escape
 * closes it. The text functions work on their arguments alone, save that `display_path` looks up
 * the home folder and `megabytes` takes its words from the current translation. The element
 * builders return new elements; the caller places them in its own tree.
 */
#include "window/kit/widgets/small_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "ui/window.hpp"

namespace varneth::widgets {

namespace fs = std::filesystem;

namespace {

// The components of a path without the empty one a trailing separator leaves.
std::vector<fs::path> components(fs::path const& path) {
    // Iterating "/home/ann/" gives "/", "home", "ann" and an empty last part; dropping that one
    // lets a folder match whether or not it ends in a separator.
    std::vector<fs::path> parts;
    for (auto const& part : path) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

}  // namespace

std::string display_path_under(fs::path const& path, std::optional<fs::path> const& home) {
    // An empty home has no components, and an empty range equals the start of any path, so without
    // this check "/srv/data" would be shown under "~/".
    if (home && !home->empty()) {
        auto home_parts = components(*home);
        auto path_parts = components(path);
        // The size test comes first because `std::equal` reads as many parts of the path as the
        // home has. Whole parts are compared, so "/home/anna" does not match "/home/ann".
        if (path_parts.size() >= home_parts.size() && std::equal(home_parts.begin(), home_parts.end(), path_parts.begin())) {
            // Stays empty when the path is the home folder itself, which is then shown as "~/".
            fs::path rest;
            for (auto part = path_parts.begin() + static_cast<std::ptrdiff_t>(home_parts.size()); part != path_parts.end(); ++part) {
                rest /= *part;
            }
            return "~/" + base::utf8_lossy(rest.string());
        }
    }
    return base::utf8_lossy(path.string());
}

std::string display_path(fs::path const& path) { return display_path_under(path, base::home_folder()); }

std::string megabytes(std::uint64_t bytes) {
    if (bytes < 1'000'000) return std::string(i18n::tr("under 1 MB"));
    // The early return keeps this at 1 or more; 2,600,000 bytes are 2.6 and round to 3.
    auto count = std::llround(static_cast<double>(bytes) / 1'000'000.0);
    return i18n::tr_with("{count} MB", {{"count", std::to_string(count)}});
}

std::string group_digits(std::uint64_t count) {
    auto digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three: in "1234567" at index 1 (six left) and 4 (three left). Index 0 is left out so
        // that "999" gets no leading comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::optional<std::string> toggle_open_id(std::optional<std::string> open, std::string const& clicked) {
    if (open && *open == clicked) return std::nullopt;
    return clicked;
}

std::string trimmed(std::string text) { return std::string(base::trim_white_space(text)); }

ui::Element logo_mark(float size, palette::Palette const& palette) {
    struct Bar {
        float left, top, width, height;
        ui::Rgba fill;
    };
    auto ink = palette.ink().rgba();
    auto faded = ink;
    faded.a *= 0.36f;
    // Left, top, width and height on a grid of 16 units. The accent line fills row 7, between the
    // ink bars (rows 3 to 6) and the faded ones (8 to 11).
    Bar const bars[] = {
        {4, 3, 2, 4, ink}, {10, 3, 2, 4, ink}, {4, 8, 2, 4, faded}, {10, 8, 2, 4, faded},
        {1, 7, 14, 1, palette.accent_ink().rgba()},
    };
    float unit = size / 16;
    auto mark = ui::div().relative().w(size).h(size).flex_grow_0().flex_shrink_0();
    for (auto const& bar : bars) {
        mark = std::move(mark).child(ui::div().absolute().left(bar.left * unit).top(bar.top * unit).w(bar.width * unit)
                                         .h(bar.height * unit).bg(bar.fill));
    }
    return mark;
}

std::vector<ui::Element> text_line_blocks(std::string_view text) {
    std::vector<ui::Element> blocks;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        // At the last line `end` is npos and `substr` cuts the length to what remains. The block
        // is added before the return, so an empty text still gives one block.
        blocks.push_back(ui::div().child(ui::text(std::string(text.substr(start, end - start)))));
        if (end == std::string_view::npos) return blocks;
        start = end + 1;
    }
}

ui::Element keyboard_menu(ui::Element menu, std::function<void()> close) {
    return std::move(menu).focus_trap().on_key_down([close = std::move(close)](ui::KeyDownEvent const& key, ui::EventContext& context) {
        // Other keys travel on untouched, since only Escape reaches `stop_propagation`.
        if (key.key != "escape") return;
        close();
        context.stop_propagation();
        context.window().refresh();
    });
}

}  // namespace varneth::widgets
