/*
 * Turns fixed tables and a theme's colours into the parts of the sky: small pictures of clouds,
 * hills and sun, the bands of the gradient, the star table and the keep-out rectangles. A picture
 * starts fully transparent from `blank`, and `put` then sets single opaque pixels, so later steps
 * overwrite earlier ones and alpha tells drawn from empty. The theme's style changes the hills and
 * the sun, and for a light plain theme the gradient. `same_art` decides whether two themes give
 * the same art, so its word counts must follow what the painters read.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include "window/scenery/sky/sky.hpp"

namespace varneth::scenery::sky {

namespace {

// Shares of the height for the stretches between neighbouring stops. They add up to 0.85, and the
// last colour fills the remaining 15 %.
constexpr std::array<double, 5> k_band_fractions{0.2, 0.18, 0.17, 0.15, 0.15};

// `#` is the cloud's body, `=` its shaded edge and `-` its underside; other characters stay
// transparent. Rows not given are empty views, which the drawing loop passes over.
struct Shape {
    std::array<std::string_view, 7> rows;
};
// A, B, C and D.
constexpr std::array<Shape, 4> k_cloud_shapes{{
    {{"......##################......", "=============================="}},
    {{"..............############..................", "......##########################............",
      "..##########################################", "============================================",
      ".....----------------------------------....."}},
    {{"............##########........................................",
      "......##########################........##############........",
      "..##################################..########################",
      "====================================..========================",
      "......-------------------------.........---------------......."}},
    {{"......................##############............................",
      "..............##################################................",
      "....############################################################",
      "==============================================================..",
      "..........------------------------------------------............",
      "..............................#################.................",
      "..............................=================................."}},
}};

struct Placement {
    std::uint32_t x, y;
    Shape const* shape;
};
// Only the first `count` placements are read, so the null shape that fills up the last layer is
// never followed.
struct CloudLayer {
    std::uint32_t width;
    std::array<Placement, 3> placements;
    std::size_t count;
};
constexpr std::array<CloudLayer, 3> k_cloud_layers{{
    {300, {{{20, 0, &k_cloud_shapes[0]}, {140, 3, &k_cloud_shapes[1]}, {230, 1, &k_cloud_shapes[0]}}}, 3},
    {380, {{{30, 1, &k_cloud_shapes[2]}, {200, 0, &k_cloud_shapes[1]}, {300, 4, &k_cloud_shapes[0]}}}, 3},
    {460, {{{60, 0, &k_cloud_shapes[3]}, {290, 2, &k_cloud_shapes[1]}, {0, 0, nullptr}}}, 2},
}};

// The first `height` rows must all be as wide as row 0, because the drawing loop indexes each of
// them up to that width.
struct Sprite {
    std::array<std::string_view, 9> rows;
    std::uint32_t height;
};
constexpr Sprite k_tower{{"#.#", "###", "###", "###", "###", "###", "###"}, 7};
constexpr Sprite k_pine{{"..#..", ".###.", "..#..", ".###.", "#####", "..#.."}, 6};
constexpr Sprite k_round_tree{{".###.", "#####", "#####", ".###.", "..#..", "..#.."}, 6};
constexpr Sprite k_sapling{{".#.", "###", ".#.", ".#.", ".#."}, 5};
constexpr Sprite k_tall_pine{{"..#..", "..#..", ".###.", "..#..", ".###.", "#####", ".###.", "#####", "..#.."}, 9};

// A stretch of hill, its height counted up from the bottom. It must be at least 1 and at most the
// band's rows: the top row is found by unsigned subtraction and is itself written to.
struct Run {
    std::uint32_t width, height;
};
struct Tree {
    std::uint32_t x;
    Sprite const* sprite;
};
struct HillBand {
    std::uint32_t rows;
    std::vector<Run> profile;
    std::vector<Tree> trees;
};
// The tables are built on the first call and shared afterwards; the language makes that first call
// safe from several threads. The run widths add up to the picture's width, 204 for the far band
// and 160 for the near one.
HillBand const& hill_band(Hills band) {
    static HillBand const k_far_hills{20,
                              {{18, 8}, {10, 10}, {6, 13}, {14, 11}, {22, 9}, {8, 12}, {12, 14}, {16, 11}, {20, 8},
                               {10, 10}, {14, 12}, {24, 9}, {12, 11}, {18, 8}},
                              {{32, &k_tower}, {118, &k_pine}, {176, &k_tower}}};
    static HillBand const k_near_hills{18,
                               {{12, 7}, {6, 9}, {10, 8}, {4, 11}, {14, 10}, {8, 8}, {6, 6}, {16, 7}, {5, 10}, {9, 12},
                                {7, 9}, {12, 7}, {10, 8}, {6, 11}, {11, 9}, {9, 7}, {15, 7}},
                               {{5, &k_round_tree}, {36, &k_sapling}, {60, &k_pine}, {95, &k_round_tree},
                                {124, &k_sapling}, {139, &k_round_tree}}};
    return band == Hills::Far ? k_far_hills : k_near_hills;
}

Pixels blank(std::uint32_t width, std::uint32_t height) {
    return {std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0), width, height};
}
// There is no bounds check, so callers must keep `x` and `y` inside the picture.
void put(Pixels& p, std::uint32_t x, std::uint32_t y, std::uint32_t colour) {
    auto* at = p.rgba.data() + (std::size_t(y) * p.width + x) * 4;
    at[0] = static_cast<std::uint8_t>(colour >> 16);
    at[1] = static_cast<std::uint8_t>(colour >> 8);
    at[2] = static_cast<std::uint8_t>(colour);
    at[3] = 255;
}

SkyStyle style_of(ThemeBase const& theme) { return static_cast<SkyStyle>(theme.sky_style); }

}  // namespace

// Alpha is left out, so an empty pixel reads as 0 just like a black one; ask `alpha` to tell them
// apart.
std::uint32_t Pixels::colour(std::uint32_t x, std::uint32_t y) const {
    auto const* at = rgba.data() + (std::size_t(y) * width + x) * 4;
    return (std::uint32_t(at[0]) << 16) | (std::uint32_t(at[1]) << 8) | at[2];
}

KeepOutRects keep_out_rects(float width, float height, bool home_page) {
    // 400 is where the two cards end (102 + 298). On other pages the page area starts right under
    // the top bar and covers the cards' place too.
    float top = home_page ? 400 : 102;
    return {{
        {{0, 0}, {width, 102}},
        {{0, 0}, {94, height}},
        {{94, 102}, {std::min(width - 94, 640.0f), 298}},
        {{94, top}, {width - 94, std::max(height - top, 0.0f)}},
        {{std::max(width - 360, 94.0f), 102}, {360, 298}},
    }};
}

std::vector<Band> sky_bands(ThemeBase const& theme, float height) {
    // Written this way round, the test also turns NaN into 0.
    if (!(height > 0)) height = 0;
    double rows = std::ceil(height / 4.0);
    bool washed = style_of(theme) == SkyStyle::Plain && !theme.dark;
    // The third argument is the weight of the first colour, so the wash is 55 % white: a black
    // stop becomes 140 (0x8C) in each channel.
    auto wash = [&](std::uint32_t c) { return washed ? lerp_rgb(0xFFFFFF, c, 0.55f) : c; };
    auto const& stops = theme.sky_stops;
    std::vector<Band> bands;
    double y = 0;
    double h = std::max(std::round(0.2 * rows), 4.0);
    std::uint32_t prev = stops[0];
    for (std::size_t i = 0; i < 5; ++i) {
        std::uint32_t next = stops[i + 1];
        // Neighbouring bands share rounded edges, so rounding leaves no gap or overlap. From `y` =
        // 20 with `h` = 18 the edges are 20, 25, 29, 34 and 38, which makes bands of 5, 4, 5 and 4
        // rows.
        double b[5] = {y, std::round(y + h / 4), std::round(y + h / 2), std::round(y + 3 * h / 4), y + h};
        for (int k = 0; k < 4; ++k) {
            // The first of the four bands is the pure previous stop and each later one takes a
            // quarter more of the next, whose pure colour opens the next stretch.
            bands.push_back({static_cast<float>(4 * b[k]), static_cast<float>(4 * (b[k + 1] - b[k])),
                             wash(lerp_rgb(next, prev, k / 4.0f))});
        }
        y += h;
        prev = next;
        // After the fifth stretch there is no further share to read. The minimum of 4 rows leaves
        // one row for each of the four bands.
        if (i < 4) h = std::max(std::round(k_band_fractions[i + 1] * rows), 4.0);
    }
    // Measured to the exact height rather than to whole rows. At height 400 the stretches end at
    // row 85, so 15 rows or 60 pixels remain; in a very low view the minimum of 4 rows runs past
    // the bottom.
    bands.push_back({static_cast<float>(4 * y), static_cast<float>(4 * std::max(height / 4.0 - y, 4.0)), wash(stops[5])});
    return bands;
}

Pixels cloud_band_image(std::size_t index, ThemeBase const& theme) {
    auto const& layer = k_cloud_layers[index % 3];
    auto pixels = blank(layer.width, 10);
    std::uint32_t body = theme.cloud_body[index % 3], shade = theme.cloud_shade[index % 3], under = theme.cloud_under;
    for (std::size_t p = 0; p < layer.count; ++p) {
        auto const& place = layer.placements[p];
        for (std::uint32_t r = 0; r < place.shape->rows.size(); ++r) {
            auto row = place.shape->rows[r];
            if (place.y + r > 9) continue;
            for (std::uint32_t j = 0; j < row.size(); ++j) {
                // 0x1000000 lies outside the 24-bit colours and marks an empty cell, so black
                // remains a colour that can be drawn.
                std::uint32_t colour = row[j] == '#' ? body : row[j] == '=' ? shade : row[j] == '-' ? under : 0x1000000;
                // Columns wrap round, so a shape that crosses the right edge goes on at column 0
                // and the band repeats without a seam.
                if (colour != 0x1000000) put(pixels, (place.x + j) % layer.width, place.y + r, colour);
            }
        }
    }
    return pixels;
}

Pixels hill_band_image(Hills which, ThemeBase const& theme) {
    auto const& band = hill_band(which);
    bool near = which == Hills::Near;
    std::uint32_t width = 0;
    for (auto const& run : band.profile) width += run.width;
    auto pixels = blank(width, band.rows);
    std::vector<std::uint32_t> tops;
    // One entry per column: the topmost filled row. A run 8 high in the 20-row band starts at row
    // 12.
    for (auto const& run : band.profile) tops.insert(tops.end(), run.width, band.rows - run.height);
    std::uint32_t colour = (near ? theme.near_hill_colour : theme.far_hill_colour);
    for (std::uint32_t x = 0; x < width; ++x) {
        for (std::uint32_t y = tops[x]; y < band.rows; ++y) put(pixels, x, y, colour);
    }
    auto style = style_of(theme);
    if (style == SkyStyle::Blocky) {
        for (std::uint32_t x = 0; x < width; ++x) put(pixels, x, tops[x], theme.sky_style_colours[near ? 2 : 1]);
    }
    std::vector<Tree> trees = band.trees;
    if (style == SkyStyle::Forest) {
        std::uint32_t step = near ? 6 : 4;
        // This is (width - 5) / step rounded up, so the last five-wide pine still fits: 50 pines
        // in the far band, the last at column 196, and 26 in the near band, the last at column
        // 150.
        std::uint32_t count = (std::max<std::int64_t>(std::int64_t(width) - 5, 0) + 3 + (near ? 2 : 0)) / step;
        trees.clear();
        for (std::uint32_t i = 0; i < count; ++i) trees.push_back({i * step, &k_tall_pine});
    }
    std::uint32_t tree_colour = style == SkyStyle::Blocky ? theme.sky_style_colours[0] : colour;
    for (auto const& tree : trees) {
        auto w = static_cast<std::uint32_t>(tree.sprite->rows[0].size());
        std::uint32_t m = band.rows;
        // Rows count downwards, so the smallest top is the highest ground under the tree. The far
        // tower at column 32 spans tops 7 and 9 and stands on 7, filling rows 0 to 6.
        for (std::uint32_t x = tree.x; x < tree.x + w && x < width; ++x) m = std::min(m, tops[x]);
        // A tree taller than the room above it starts at row 0 and overlaps the hill; without the
        // test the unsigned subtraction would wrap.
        std::uint32_t base = m > tree.sprite->height ? m - tree.sprite->height : 0;
        for (std::uint32_t r = 0; r < tree.sprite->height; ++r) {
            for (std::uint32_t j = 0; j < w; ++j) {
                if (tree.sprite->rows[r][j] == '#' && base + r < band.rows) put(pixels, (tree.x + j) % width, base + r, tree_colour);
            }
        }
    }
    // This must come after the trees: the scan down each column recolours the first opaque pixel,
    // which may be a treetop instead of the hill.
    if (style == SkyStyle::Rimmed || style == SkyStyle::Forest) {
        std::uint32_t rim = theme.sky_style_colours[near ? 1 : 0];
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t y = 0; y < band.rows; ++y) {
                if (pixels.alpha(x, y)) {
                    put(pixels, x, y, rim);
                    break;
                }
            }
        }
    }
    return pixels;
}

Pixels sun_image(ThemeBase const& theme) {
    auto pixels = blank(30, 15);
    auto const& sun = theme.sun_colours;
    if (style_of(theme) == SkyStyle::Blocky) {
        // Three nested squares with sides of 14, 12 and 10 pixels.
        for (std::uint32_t y = 1; y <= 14; ++y) {
            for (std::uint32_t x = 8; x <= 21; ++x) {
                bool core = x >= 10 && x <= 19 && y >= 3 && y <= 12;
                bool inner = x >= 9 && x <= 20 && y >= 2 && y <= 13;
                put(pixels, x, y, core ? sun[2] : inner ? sun[1] : sun[0]);
            }
        }
        return pixels;
    }
    for (std::uint32_t i = 0; i < 15; ++i) {
        double l = i / 15.0;
        // For these values `i ^ 15` equals 15 - `i`, so the rows left out are 9 and 12.
        if (l > 0.5 && (i ^ 15u) % 3 == 0) continue;  // the setting sun's two stripes
        double a = 14.5 - i;
        // Half the width of a disc of radius 15 at the middle of this row. Row 0 gives the root of
        // 14.75, rounded to 4, so columns 11 to 18; the last row spans all 30.
        auto n = static_cast<std::uint32_t>(std::round(std::sqrt(225 - a * a)));
        std::uint32_t colour = l < 0.4 ? sun[0] : l < 0.7 ? sun[1] : sun[2];
        for (std::uint32_t x = 15 - n; x <= 14 + n; ++x) put(pixels, x, i, colour);
    }
    return pixels;
}

std::vector<SkyStar> const& star_field() {
    static std::vector<SkyStar> const s_stars = [] {
        // The seed is fixed, so each run gets the same stars. It must not be 0, since shifts and
        // XORs would then yield 0 for ever.
        std::uint32_t x = 0x2545F491u;
        auto unit = [&] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
        };
        std::vector<SkyStar> stars;
        for (std::uint32_t i = 0; i < 240; ++i) {
            // All four numbers are drawn even for a star that is then dropped, and their order
            // matters: changing either would move the stars that follow.
            float u1 = unit(), u2 = unit(), u3 = unit(), u4 = unit();
            // Stars thin out downwards: at `u2` = 0.5 about three quarters are kept, near 1 hardly
            // any. The group comes from the draw's index, so dropped stars leave the groups
            // uneven.
            if (u3 > u2 * u2) stars.push_back({i % 4, std::floor(u1 * 960), u2, u4 < 0.08f});
        }
        return stars;
    }();
    return s_stars;
}

bool same_art(ThemeBase const& a, ThemeBase const& b) {
    // How many style colours the hills use: the rimmed and forest styles take one rim colour per
    // band, and the blocky one takes a tree colour and two hilltop colours. An unknown style
    // compares all three.
    auto style_words = [](ThemeBase const& t) -> std::size_t {
        switch (static_cast<SkyStyle>(t.sky_style)) {
            case SkyStyle::Plain: return 0;
            case SkyStyle::Rimmed: case SkyStyle::Forest: return 2;
            default: return 3;
        }
    };
    // The same for the effect painters. A count that is too low would let a changed colour pass as
    // the same art.
    auto effect_words = [](ThemeBase const& t) -> std::size_t {
        switch (static_cast<SkyEffect>(t.sky_effect)) {
            case SkyEffect::None: return 0;
            case SkyEffect::Petals: case SkyEffect::Neon: case SkyEffect::Snow: return 2;
            default: return 3;
        }
    };
    // Once the tags are equal, the counts taken from `a` hold for `b` as well.
    if (a.sky_style != b.sky_style || a.sky_effect != b.sky_effect) return false;
    for (std::size_t i = 0; i < style_words(a); ++i) {
        if (a.sky_style_colours[i] != b.sky_style_colours[i]) return false;
    }
    for (std::size_t i = 0; i < effect_words(a); ++i) {
        if (a.sky_effect_colours[i] != b.sky_effect_colours[i]) return false;
    }
    // `sky_stops` and `dark` are not compared; of the art here only `sky_bands` reads them.
    return a.sun_colours == b.sun_colours && a.far_hill_colour == b.far_hill_colour &&
           a.near_hill_colour == b.near_hill_colour && a.cloud_body == b.cloud_body && a.cloud_shade == b.cloud_shade &&
           a.cloud_under == b.cloud_under && a.star_colour == b.star_colour;
}

}  // namespace varneth::scenery::sky
