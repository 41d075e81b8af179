/*
 * Draws a still, coarse sky into a grid of 4-unit cells, as the source of a blurred backdrop.
 * sky_backdrop has sky_snapshot fill the grid and passes it to the blur. The layers go back to
 * front as in the painted sky, with its clouds at time zero and without stars or effects.
 * Positions and sizes repeat those of paint_sky, so the two must change together.
 */
#include <cmath>

#include "window/scenery/sky/sky.hpp"

namespace varneth::scenery::sky {

namespace {

scene::Rgb cell_colour(std::uint32_t c) { return {((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0}; }

// A row index from a float, kept in 0..rows: halves away from zero, not a number 0.
std::uint32_t row_of(float v, std::uint32_t rows) {
    float r = std::round(v);
    if (!(r > 0)) return 0;
    // Compared as a float before the cast, since casting a value beyond the integer's range is
    // undefined.
    return r >= static_cast<float>(rows) ? rows : static_cast<std::uint32_t>(r);
}

}  // namespace

// Repeats the band sideways but not downwards, k units to a band pixel. Each cell takes the pixel
// under its centre: cell 3 is sampled at 14.
void blit_band_wrapped(Snapshot& grid, Pixels const& band, float k, float ox, float oy) {
    if (band.width == 0 || band.height == 0) return;
    float period = band.width * k;
    for (std::uint32_t r = 0; r < grid.rows; ++r) {
        float ly = 4.0f * r + 2 - oy;
        if (ly < 0 || ly >= band.height * k) continue;
        auto row = std::min(static_cast<std::uint32_t>(ly / k), band.height - 1);
        for (std::uint32_t c = 0; c < grid.cols; ++c) {
            float lx = std::fmod(4.0f * c + 2 - ox, period);
            // fmod keeps the sign of its input, so a centre left of ox is moved up one period. The
            // sum can round to the period itself, hence the min below.
            if (lx < 0) lx += period;
            auto col = std::min(static_cast<std::uint32_t>(lx / k), band.width - 1);
            if (band.alpha(col, row)) grid.cells[std::size_t(r) * grid.cols + c] = cell_colour(band.colour(col, row));
        }
    }
}

Snapshot sky_snapshot(ThemeBase const& theme, float width, float height) {
    // Negated so that not-a-number also becomes 0; the grid still gets one cell each way.
    if (!(width > 0)) width = 0;
    if (!(height > 0)) height = 0;
    Snapshot grid;
    grid.cols = std::max(static_cast<std::uint32_t>(std::ceil(width / 4)), 1u);
    grid.rows = std::max(static_cast<std::uint32_t>(std::ceil(height / 4)), 1u);
    grid.cells.assign(std::size_t(grid.cols) * grid.rows, {});
    auto fill_rows = [&](std::uint32_t from, std::uint32_t to, std::uint32_t colour) {
        for (std::uint32_t r = from; r < to; ++r) {
            for (std::uint32_t c = 0; c < grid.cols; ++c) grid.cells[std::size_t(r) * grid.cols + c] = cell_colour(colour);
        }
    };
    for (auto const& band : sky_bands(theme, height)) {
        // One band's end and the next one's start round alike, leaving no gap: top 10 and height
        // 10 fill rows 3 and 4, and the next band starts at 5.
        fill_rows(row_of(band.top / 4, grid.rows), row_of((band.top + band.height) / 4, grid.rows), band.colour);
    }
    if (static_cast<SkyStyle>(theme.sky_style) != SkyStyle::Plain || theme.dark) {
        constexpr float positions[3] = {0.36f, 0.52f, 0.64f};
        for (std::size_t i = 0; i < 3; ++i) {
            auto band = cloud_band_image(i, theme);
            for (std::uint32_t r = 0; r < grid.rows; ++r) {
                float ly = 4.0f * r + 2 - positions[i] * height;
                if (ly < 0 || ly >= 40) continue;
                auto row = std::min(static_cast<std::uint32_t>(ly / 4), 9u);
                for (std::uint32_t c = 0; c < grid.cols; ++c) {
                    auto col = std::min(static_cast<std::uint32_t>(std::fmod(4.0f * c + 2, 4.0f * band.width) / 4), band.width - 1);
                    if (band.alpha(col, row)) grid.cells[std::size_t(r) * grid.cols + c] = cell_colour(band.colour(col, row));
                }
            }
        }
    }
    auto sun = sun_image(theme);
    float sun_x = 0.72f * width - 90, sun_y = height - 138;
    for (std::uint32_t r = 0; r < grid.rows; ++r) {
        float ly = 4.0f * r + 2 - sun_y;
        if (ly < 0 || ly >= 90) continue;
        auto row = std::min(static_cast<std::uint32_t>(ly / 6), 14u);
        for (std::uint32_t c = 0; c < grid.cols; ++c) {
            float lx = 4.0f * c + 2 - sun_x;
            if (lx < 0 || lx >= 180) continue;
            auto col = std::min(static_cast<std::uint32_t>(lx / 6), 29u);
            // Partly transparent sun pixels are left out, whereas clouds and hills take any alpha
            // above 0.
            if (sun.alpha(col, row) == 255) grid.cells[std::size_t(r) * grid.cols + c] = cell_colour(sun.colour(col, row));
        }
    }
    blit_band_wrapped(grid, hill_band_image(Hills::Far, theme), 6, -612, height - 132);
    // A sky lower than 12 units gives a negative start, which row_of turns into 0, so the strip
    // fills the grid.
    fill_rows(row_of((height - 12) / 4, grid.rows), grid.rows, theme.far_hill_colour);
    blit_band_wrapped(grid, hill_band_image(Hills::Near, theme), 6, 0, height - 108);
    return grid;
}

scene::BlurredBackdrop sky_backdrop(ThemeBase const& theme, float width, float height, float blur) {
    auto grid = sky_snapshot(theme, width, height);
    return scene::blurred_backdrop(grid.cells, grid.cols, grid.rows, 4, blur);
}

}  // namespace varneth::scenery::sky
