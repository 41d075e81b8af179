// The dusk landscape behind the window, as plain data and pixels: the layout generated
// from the window size (every random draw from fixed seeds, so one size always gives
// one landscape), the moving parts of any moment (stars, meteor, sun, clouds,
// fireflies) as shapes and runs of cells, the baked sky, glow and ridge pictures, and
// the still, blurred copy of the scene that the glass panels sample.
// Guarantees: pure functions of their inputs, no shared state; sizes that are 0, below
// 0 or not a number count as 0 and still give pictures of at least 1 × 1.
// Thread rule: any thread; the view bakes on the background executor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/display_list.hpp"
#include "window/scenery/art/art.hpp"

namespace varneth::scenery::scene {

struct Star {
    double x = 0, y = 0, size = 0, base = 0, phase = 0, speed = 0;
    bool sparkle = false, lavender = false;
    bool operator==(Star const&) const = default;
};

// Mask bytes: 0 empty, 1 body, 2 underside, 3 top edge.
struct Cloud {
    std::vector<std::uint8_t> mask;
    double start_x = 0, speed = 0, drift = 0, light = 0;
    std::int32_t row = 0, width = 0, height = 0;
    std::uint32_t colour = 0;
    bool operator==(Cloud const&) const = default;
};

struct Tree {
    std::int32_t column = 0;  // in ridge-strip columns
    std::uint32_t kind = 0;   // 0 broadleaf, 1 pine, 2 bush
    bool operator==(Tree const&) const = default;
};

// A strip `cols` + 40 wide, starting 20 columns left of the window.
struct Ridge {
    std::vector<std::int32_t> heights;  // top row per strip column
    std::vector<Tree> trees;
    double parallax = 0, rim_strength = 0;
    std::uint32_t body = 0, rim = 0;
    bool operator==(Ridge const&) const = default;
};

struct Firefly {
    double x = 0, y = 0, phase = 0, speed = 0;  // x, y in cells
    bool operator==(Firefly const&) const = default;
};

struct SceneLayout {
    std::vector<double> glow_weights;  // per column: how much it faces the sun
    std::vector<Star> stars;
    std::vector<Cloud> clouds;  // 3 large, then 5 small
    std::vector<Ridge> ridges;  // farthest first
    std::vector<Firefly> fireflies;
    double width = 0;
    double cell = 0;
    std::int32_t cols = 0, rows = 0;
    std::int32_t skyline_row = 0, haze_top = 0, haze_bottom = 0;
    std::int32_t sun_col = 0, sun_row = 0, sun_radius = 0;
    bool operator==(SceneLayout const&) const = default;
};

SceneLayout generate_layout(double width, double height);

// ---- One moment ----

struct Tint {
    std::uint32_t mode = 0;  // 1 recolours with `colour`
    std::uint32_t colour = 0;
    bool operator==(Tint const&) const = default;
};

// A shape in logical pixels from the view's origin.
struct Quad {
    float left = 0, top = 0, width = 0, height = 0, radius = 0;
    std::uint32_t colour = 0;
    std::uint8_t alpha = 0;
    bool operator==(Quad const&) const = default;
};
// Cells x .. x + length − 1 of row y, opaque.
struct Run {
    std::uint32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t length = 0;
    std::uint32_t colour = 0;
    bool operator==(Run const&) const = default;
};
struct LitFirefly {
    std::int32_t column = 0, row = 0;
    double brightness = 0;
    bool operator==(LitFirefly const&) const = default;
};

inline constexpr std::uint32_t k_firefly_colour = 0xFFD98C;

// The stars (with their sparkles), then the meteor's dots.
std::vector<Quad> frame_quads(SceneLayout const& layout, double t, double ox, Tint tint);
// The cloud runs, then the sun's; at t 0 and ox 0 without tint, the still picture's.
std::vector<Run> frame_runs(SceneLayout const& layout, double t, double ox, Tint tint);
// What frames in a row keep of their runs: a cloud moves a cell every dozen frames or
// more, and its runs stand while it stays on the same cells; the sun's rows stand while
// the pointer leaves it in place, its stripes only choosing which show. For one layout only.
struct RunCache {
    struct Cloud {
        bool kept = false;
        std::int32_t left = 0;  // the cloud's first column
        std::vector<Run> runs;  // plotted alone, from an empty list
    };
    std::vector<Cloud> clouds;
    struct SunRow {
        bool striped = false;  // a stripe may cut it: shown while `gap` ≤ its place in the stripe
        double gap = 0;
        std::vector<Run> runs;  // plotted alone
    };
    bool sun_kept = false;
    double sun_centre = 0;  // the column the sun's rows were plotted about
    std::vector<SunRow> sun_rows;
};
// The same runs as the pure form, each cloud's and the sun's rows taken from `cache`
// where they stand where they stood in the frame before.
std::vector<Run> frame_runs(SceneLayout const& layout, double t, double ox, Tint tint, RunCache& cache);
std::vector<LitFirefly> frame_fireflies(SceneLayout const& layout, double t, double ox);

// ---- Pictures ----

struct GradientStop {
    double position = 0;
    std::uint32_t colour = 0;
    double alpha = 0;
};
struct Rgba64 {
    double r = 0, g = 0, b = 0, a = 0;
};
// 2 to 4 stops in rising order.
Rgba64 gradient_at(std::vector<GradientStop> const& stops, double x);
struct Rgb {
    double r = 0, g = 0, b = 0;
    bool operator==(Rgb const&) const = default;
};
Rgb sky_colour(SceneLayout const& layout, double x, double y);

struct RidgePixels {
    std::vector<std::uint8_t> rgba;
    std::int32_t width = 0, height = 0, top = 0;
};
RidgePixels bake_ridge(SceneLayout const& layout, std::size_t ridge, std::int32_t extra_rows);

// Viewport size in logical pixels and scale × 100, each rounded and clamped to u32.
struct BakeKey {
    std::uint32_t width = 0, height = 0, scale_percent = 0;
    bool operator==(BakeKey const&) const = default;
};
BakeKey bake_key(float width, float height, float scale);

struct RidgeImage {
    std::shared_ptr<ui::ImageData const> image;
    std::int32_t width = 0, height = 0, top = 0;  // cells
};
// The ridges drawn over one another as one picture, one pixel per cell: each cell the
// nearest ridge's that covers it, clear where none does. Drawn with nearest sampling at
// `left`, `top` (cells), it paints what the ridges drawn one after another paint, while
// the pixels a nearer ridge hides are shaded once, not once per ridge.
struct RidgeStack {
    std::shared_ptr<ui::ImageData const> image;
    std::int32_t left = 0, top = 0, width = 0, height = 0;  // cells
    std::vector<std::array<std::int32_t, 2>> shifts;        // each ridge's, in cells
};
struct BakedLayers {
    std::vector<RidgeImage> ridges;
    RidgeStack ridge_stack;  // at rest: no ridge shifted
    Tint tint;
    std::shared_ptr<SceneLayout const> layout;
    std::shared_ptr<ui::ImageData const> sky;
    std::shared_ptr<ui::ImageData const> glow;
    ui::Bounds glow_rect;  // logical pixels
    BakeKey key;
    bool coarse = false;  // sky sampled every 4 pixels instead of 2
    // Every picture, to be released when the layers are replaced: sky, glow, ridges and
    // their stack.
    std::vector<std::uint64_t> image_ids() const;
};
BakedLayers bake_layers(Tint tint, bool coarse, float width, float height, float scale,
                        std::uint32_t max_side = art::k_default_max_side);
// The ridges with each shifted by its `shifts` (x, y in cells, one per ridge). No
// picture when a ridge's picture isn't one pixel per cell or holds a partly clear
// pixel, or the stack would pass `max_side`: then the ridges are drawn one by one.
RidgeStack stack_ridges(std::vector<RidgeImage> const& ridges, std::vector<std::array<std::int32_t, 2>> shifts,
                        std::uint32_t max_side = art::k_default_max_side);

// ---- One frame at one picture pixel per cell ----

// The sky and the glow as the baked pictures stretched over a view of `width` ×
// `height` show them at each cell's centre: premultiplied BGRA bytes per cell, row after
// row, the sky opaque and the glow as its own picture gives it (clear where it has none).
struct CellSky {
    std::int32_t cols = 0, rows = 0;
    std::vector<std::uint8_t> sky, glow;
    // Kept by `paint_cells` while the ridges stand where they stood: the sky with the
    // ridges over it, the cells they fill, and the cells between where the glow shows.
    struct UnderRidges {
        std::uint64_t image = 0;  // the ridges' picture; 0: none
        std::int32_t left = 0, top = 0;
        std::vector<std::uint8_t> bgra, covered;
        std::vector<std::uint32_t> glow_cells;
        // Of the glow's cells in turn, eight at a time: the glow's alpha, then the sky's
        // and the glow's first, second and third channels, each plane `glow_room` long;
        // and the three channels a frame gives them.
        std::size_t glow_room = 0;
        std::vector<std::uint8_t> glow_planes, glow_painted;
    };
    UnderRidges under_ridges;
    // The last frame `paint_cells` painted: its premultiplied BGRA pixel per cell, 1 in
    // `covered` for each cell a run or a ridge fills, and the cells its runs filled; and
    // below its runs, the sky under the ridges with the glow over it at `glow_opacity`.
    // The next frame over the same sky under the same ridges differs from that only in
    // the runs' cells, and in the glow's where its opacity changed, so only those are
    // painted again.
    struct Painted {
        std::vector<std::uint8_t> bgra, covered, glowed;
        std::vector<std::uint32_t> run_cells;
        float glow_opacity = 0;
        bool valid = false;
    };
    Painted painted;
};
CellSky cell_sky(BakedLayers const& baked, float width, float height);
// What a frame shows below its stars, into `sky.painted`: the sky, the glow over it at
// `glow_opacity`, the runs, then the ridges, one premultiplied BGRA pixel per cell, and
// the cells a run or a ridge fills, which hide the stars behind them. What stays while
// the ridges stay is kept in `sky` from one frame to the next.
void paint_cells(CellSky& sky, float glow_opacity, std::vector<Run> const& runs, RidgeStack const& ridges);

// ---- The still, blurred scene the glass samples ----

struct BlurredBackdrop {
    std::uint64_t tint_flag = 0;
    Rgb tint_colour;  // channels / 255
    std::vector<std::array<float, 3>> light;  // cols × rows, row-major
    std::vector<std::array<float, 3>> heavy;  // blurred 24 px more
    std::uint64_t cols = 0, rows = 0;
    double cell = 0;
    bool nearest = false;  // blur 0: samples take the nearest cell
};

// A grid of cols × rows colours blurred by `blur` pixels (Gaussian, edges repeated).
std::vector<Rgb> blur_grid(std::vector<Rgb> const& grid, std::size_t cols, std::size_t rows, double cell, double blur);
// Both strengths of a still grid, untinted.
BlurredBackdrop blurred_backdrop(std::vector<Rgb> const& still, std::size_t cols, std::size_t rows, double cell,
                                 double blur);
BlurredBackdrop compose_still(SceneLayout const& layout, double blur);
// The colour a panel shows at window pixel (x, y): tinted, saturated, darker if heavy.
std::array<float, 3> sample_backdrop(BlurredBackdrop const& backdrop, bool heavy, double x, double y);
// Attaches the scene's tint: under mode 1 the colour's channels / 255.
void attach_tint(BlurredBackdrop& backdrop, Tint tint);

}  // namespace varneth::scenery::scene
