// The screenshots tab: the instance's shots as thumbnails that open the viewer (the
// first ones until all are asked for), with the folder and, in the glass look, the
// privacy blur.
#include <algorithm>
#include <cmath>

#include "game/instances/screenshots.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/instance_tabs/tab_look.hpp"
#include "window/root/launcher/gpu_probe.hpp"
#include "window/kit/widgets/notices.hpp"

namespace varneth::instance_tabs::detail {

namespace {

constexpr std::size_t k_shots_at_first = 8;

// A shot's thumbnail: the whole picture scaled down to fill its tile, which has a
// screen's shape; an empty tile until it is decoded. The picture is made at the tile's
// size in device pixels as last laid out, so it is neither enlarged nor cut to a strip.
// Blurred for privacy, it is the shot's soft backdrop drawn over the tile instead.
Element shot_thumbnail(TabLook const& look, fs::path const& file, std::size_t i) {
    constexpr float k_shape = 16.0f / 9.0f;
    auto id = "screenshot-thumb-" + std::to_string(i);
    auto tile = div().id(id).w_full().aspect_ratio(k_shape).rounded(look.palette.metrics().thumbnail_radius)
                    .overflow_hidden().bg(look.palette.thumbnail_fill.rgba());
    auto laid_out = look.window.find(id);
    picture_store::Picture picture;
    if (look.glass && look.tabs.screenshots_blurred) {
        picture = file_backdrop_picture(look.tabs, look.asks, file);
    } else if (laid_out && laid_out->bounds.size.width >= 1) {
        auto size = laid_out->bounds.size;
        picture = file_cover_picture(look.tabs, look.asks, file, device_side(look, size.width), device_side(look, size.height));
    }
    if (!picture) return tile;
    return std::move(tile).child(ui::img(std::move(picture)).w_full().h_full());
}

// "Show all {count}" past the first shots, "Show fewer" once all show (for the instance listed).
Element show_all_button(TabLook const& look, std::size_t count) {
    auto label = look.tabs.screenshots.show_all ? tr("Show fewer") : i18n::tr_with("Show all {count}", {{"count", std::to_string(count)}});
    return look.toolbar_button("screenshots-all", label, false, [](TabsState& tabs) { tabs.screenshots.show_all = !tabs.screenshots.show_all; });
}

// One thumbnail of the blocks look, a screen's shape; the picture covers it once it is
// decoded. A click opens the viewer on this shot with a clean slate.
Element screenshot_tile(std::size_t index, picture_store::Picture picture, palette::Palette const& palette,
                        TabsLink const& link) {
    auto tile = div().id("screenshot-" + std::to_string(index)).w(196).h(110.25f).flex_shrink_0().overflow_hidden().cursor_pointer()
                    .border(2).border_color(palette.border.rgba()).bg(palette.well.rgba())
                    .on_click(tabs_click(link, [index](TabsState& tabs) {
                        tabs.screenshots.index = index;
                        tabs.screenshots.confirm_trash = false;
                        tabs.screenshots.status.reset();
                    }));
    if (picture) tile = std::move(tile).child(ui::img(std::move(picture)).w(ui::pct(100)).h(ui::pct(100)));
    return tile;
}

// The blocks look's tab: a toolbar (the Show all toggle from nine shots, the folder),
// a failed trash's sentence once the viewer is closed, and the tiles, at most eight
// until all are asked for. With no shot the tab is not offered and draws nothing.
Element blocks_screenshots(TabLook const& look, fs::path const& game_folder) {
    auto const& tabs = look.tabs;
    auto const& shots = tabs.screenshots.screenshots;
    auto count = shots.size();
    if (count == 0) return div();
    bool all = tabs.screenshots.show_all;
    std::size_t shown = all ? count : std::min(count, k_shots_at_first);
    auto toolbar = div().flex_row().items_center().gap(8);
    if (count > k_shots_at_first) toolbar = std::move(toolbar).child(show_all_button(look, count));
    toolbar = std::move(toolbar).child(look.toolbar_button("screenshots-folder", "Open folder", false,
                                                           open_folder_action(instances::screenshots_dir(game_folder))));
    auto column = div().flex_col().gap(8).w_full().child(std::move(toolbar));
    auto const& status = tabs.screenshots.status;
    if (!tabs.screenshots.index && status && status->kind == screenshot_viewer::StatusLine::Kind::Error) {
        column = std::move(column).child(widgets::info_box(status->text, look.palette));
    }
    // Asked for at 360 px by the scale, in steps of 256, never the full picture; in the
    // tile's shape, so a shot of another shape is cut to fit rather than stretched.
    auto side = screenshot_viewer::thumbnail_side(look.shared.window_scale, launcher::max_picture_side());
    auto height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(side * 9.0 / 16.0)));
    auto grid = div().id("screenshots").flex_row().flex_wrap().gap(10).w_full();
    for (std::size_t i = 0; i < shown; ++i) {
        auto picture = file_cover_picture(look.tabs, look.asks, shots[i].path, side, height);
        grid = std::move(grid).child(screenshot_tile(i, std::move(picture), look.palette, look.link));
    }
    return std::move(column).child(std::move(grid));
}

}  // namespace

// The tab in either look; the glass one: how many there are, the privacy blur and the
// folder over a grid of captioned thumbnails.
Element screenshots_content(TabLook const& look, fs::path const& game_folder) {
    if (!look.glass) return blocks_screenshots(look, game_folder);
    auto const& tabs = look.tabs;
    auto const& shots = tabs.screenshots.screenshots;
    auto count = shots.size();
    if (count == 0) return look.empty(tr("No screenshots yet. Press F2 in the game."));
    bool blurred = tabs.screenshots_blurred;
    auto folder = instances::screenshots_dir(game_folder);
    auto header = div().flex_row().items_center().gap(8).h(32)
                      .child(div().flex_1().min_w(0).child(look.caption(count == 1 ? tr("1 screenshot")
                                                                                   : i18n::tr_with("{count} screenshots",
                                                                                                   {{"count", std::to_string(count)}}))))
                      .child(glass_ui::icon_button("shots-privacy", blurred ? "view-off-slash" : "view", blurred, look.palette, 32, 17, 10)
                                 .tooltip(glass_ui::Tip{std::string(tr(blurred ? i18n::tr_key("Show the screenshots") : i18n::tr_key("Blur the screenshots")))})
                                 .on_click(tabs_click(look.link, [](TabsState& tabs) {
                                     tabs.screenshots_blurred = !tabs.screenshots_blurred;
                                 })))
                      .child(glass_ui::icon_button("screenshots-folder", "folder-01", false, look.palette, 32, 17, 10)
                                 .tooltip(glass_ui::Tip{std::string(tr("Open the screenshots folder"))})
                                 .on_click(tabs_click(look.link, open_folder_action(folder))));
    bool all = tabs.screenshots.show_all;
    std::size_t shown = all ? count : std::min(count, k_shots_at_first);
    std::size_t columns = look.shared.viewport_width >= 1280 ? 4 : 2;
    auto grid = div().id("screenshots").flex_col().gap(16).w_full();
    for (std::size_t start = 0; start < shown; start += columns) {
        auto line = div().flex_row().gap(12).w_full();
        for (std::size_t i = start; i < start + columns; ++i) {
            if (i >= shown) {
                line = std::move(line).child(div().flex_1());
                continue;
            }
            auto tile = div().id("screenshot-" + std::to_string(i)).flex_1().min_w(0).flex_col().gap(8).cursor_pointer()
                            .on_click(tabs_click(look.link, [i](TabsState& tabs) {
                                tabs.screenshots.index = i;
                                tabs.screenshots.confirm_trash = false;
                                tabs.screenshots.status.reset();
                            }))
                            .child(shot_thumbnail(look, shots[i].path, i))
                            .child(glass_ui::text(shots[i].name, 12, FontWeight::Normal, 0.6f).line_height(ui::line_px(18)).truncate());
            line = std::move(line).child(std::move(tile));
        }
        grid = std::move(grid).child(std::move(line));
    }
    auto column = div().flex_col().gap(12).w_full().child(std::move(header)).child(std::move(grid));
    if (count > k_shots_at_first) column = std::move(column).child(show_all_button(look, count));
    auto const& status = tabs.screenshots.status;
    if (status && status->kind == screenshot_viewer::StatusLine::Kind::Error && !tabs.screenshots.index) {
        column = std::move(column).child(look.danger(status->text));
    }
    return column;
}

}  // namespace varneth::instance_tabs::detail
