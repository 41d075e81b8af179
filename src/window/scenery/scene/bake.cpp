#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "window/scenery/colour/colour.hpp"
#include "window/scenery/scene/detail.hpp"
#include "window/scenery/scene/scene.hpp"

namespace varneth::scenery::scene {

using detail::ratio;

namespace {

// The sky ramp's twelve night-to-dusk colours sit on the curve (k / 11)^(1 / 2.3),
// the same that colours the clouds.
std::array<double, 12> const& sky_stops() {
    static auto const s_stops = [] {
        std::array<double, 12> stops{};
        for (int k = 0; k < 12; ++k) stops[std::size_t(k)] = std::pow(k / 11.0, 1 / 2.3);
        return stops;
    }();
    return s_stops;
}

std::vector<GradientStop> const k_halo{{0, 0xF89D62, 0.9}, {0.3, 0xEF7C63, 0.55}, {0.65, 0xDE5F6A, 0.18},
                                       {1, 0xDE5F6A, 0}};
std::vector<GradientStop> const k_glow{{0, 0xFF8D6A, 0.5}, {0.45, 0xFF8D6A, 0.15}, {1, 0xFF8D6A, 0}};
// The live glow's alphas at the glow layer's mean opacity 0.9.
std::vector<GradientStop> const k_still_glow{{0, 0xFF8D6A, 0.45}, {0.45, 0xFF8D6A, 0.135}, {1, 0xFF8D6A, 0}};

// i / 255 for every byte, looked up rather than divided in the bake's inner loops.
std::array<double, 256> const& byte_fractions() {
    static auto const s_fractions = [] {
        std::array<double, 256> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(i) / 255;
        return out;
    }();
    return s_fractions;
}

Rgb channels(std::uint32_t c) {
    auto const& f = byte_fractions();
    return {f[(c >> 16) & 0xff], f[(c >> 8) & 0xff], f[c & 0xff]};
}
Rgb lerp(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb blend(Rgb c, Rgba64 over) { return lerp(c, {over.r, over.g, over.b}, over.a); }

Rgb tinted(Rgb c, Tint tint) {
    if (tint.mode != 1) return c;
    auto out = tint_channels({c.r, c.g, c.b}, channels_of(tint.colour));
    return {out.r, out.g, out.b};
}

// v in 0..1 as a byte, halves rounded up as std::round does for these non-negative
// values, without its library call: millions of pixels pass through here per bake.
std::uint8_t byte_of(double v) {
    double scaled = std::clamp(v, 0.0, 1.0) * 255;
    if (!(scaled > 0)) return 0;
    auto whole = static_cast<std::uint32_t>(scaled);
    return static_cast<std::uint8_t>(whole + (scaled - whole >= 0.5 ? 1 : 0));
}

void put_bytes(std::uint8_t* at, Rgb c, double alpha) {
    at[0] = byte_of(c.r);
    at[1] = byte_of(c.g);
    at[2] = byte_of(c.b);
    at[3] = byte_of(alpha);
}


constexpr std::array<std::array<std::string_view, 8>, 3> k_tree_sprites{{
    {"..###..", ".#####.", "#######", "#######", ".#####.", "...#...", "...#...", ""},
    {"..#..", "..#..", ".###.", "..#..", ".###.", "#####", "..#..", "..#.."},
    {".###.", "#####", "#####", "..#..", "..#..", "", "", ""},
}};

std::int32_t sprite_rows(std::uint32_t kind) {
    std::int32_t rows = 0;
    for (auto row : k_tree_sprites[kind % 3]) rows += row.empty() ? 0 : 1;
    return rows;
}

// Runs the jobs at once, the first on this thread and each other one on a thread of
// its own; a job whose thread cannot start runs here after the first. What a job
// throws is thrown here once all have ended, as if they had run one after another.
void in_parallel(std::vector<std::function<void()>> const& jobs) {
    std::vector<std::exception_ptr> failures(jobs.size());
    auto run = [&](std::size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> here;
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (std::system_error const&) {
            here.push_back(i);
        }
    }
    if (!jobs.empty()) run(0);
    for (auto i : here) run(i);
    for (auto& thread : threads) thread.join();
    for (auto const& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

std::uint32_t to_u32(float v) {
    if (!(v > 0)) return 0;
    float r = std::round(v);
    return r >= 4294967295.0f ? 4294967295u : static_cast<std::uint32_t>(r);
}

}  // namespace

Rgba64 gradient_at(std::vector<GradientStop> const& stops, double x) {
    if (stops.empty()) return {};
    if (stops.size() == 1) return {detail::red(stops[0].colour) / 255, detail::green(stops[0].colour) / 255,
                                   detail::blue(stops[0].colour) / 255, stops[0].alpha};
    std::size_t a = 0;
    if (stops.size() >= 3 && x > stops[1].position) a = 1;
    if (stops.size() >= 4 && x > stops[2].position) a = 2;
    auto const& from = stops[a];
    auto const& to = stops[a + 1];
    double t = std::clamp(ratio(x - from.position, to.position - from.position), 0.0, 1.0);
    auto c = lerp(channels(from.colour), channels(to.colour), t);
    return {c.r, c.g, c.b, from.alpha + (to.alpha - from.alpha) * t};
}

namespace {

// What the sky's colour at a height shares along its row: the ramp's colour and how
// much haze lies over it. Only the halo around the sun depends on x.
struct SkyRow {
    Rgb base;
    double haze = 0;
};

SkyRow sky_row(SceneLayout const& layout, double y) {
    double hp = layout.skyline_row * layout.cell;
    double g = std::clamp(ratio(y, hp), 0.0, 1.0);
    auto const& stops = sky_stops();
    std::size_t k = 11;
    for (std::size_t i = 1; i < 12; ++i) {
        if (g <= stops[i]) {
            k = i;
            break;
        }
    }
    auto const& ramp = detail::k_sky_ramp;
    SkyRow row;
    row.base = lerp(channels(ramp[k - 1]), channels(ramp[k]), std::clamp((g - stops[k - 1]) / (stops[k] - stops[k - 1]), 0.0, 1.0));
    double t0 = layout.haze_top * layout.cell;
    if (y >= t0) row.haze = 0.3 * std::clamp(ratio(y - t0, hp - t0), 0.0, 1.0);
    return row;
}

// Whether the halo can colour any of the row at height y. Where |y − horizon| ≥ f the
// distance below is at least f for every x, since rounding keeps sums, squares and
// roots in order and √(f·f) is f, so the halo's test fails across the whole row.
bool halo_reaches(SceneLayout const& layout, double y) {
    double hp = layout.skyline_row * layout.cell;
    double f = 0.32 * hp;
    return f > 0 && std::abs(y - hp) < f;
}

// How far (x, y) lies from the horizon under the sun, in halo radii: under 1 inside
// the halo. 2 where there is no halo at all.
double halo_distance(SceneLayout const& layout, double x, double y) {
    double hp = layout.skyline_row * layout.cell;
    double f = 0.32 * hp;
    if (!(f > 0)) return 2;
    double across = ratio((x - layout.sun_col * layout.cell) * f, 0.6 * layout.width);
    return ratio(std::sqrt((y - hp) * (y - hp) + across * across), f);
}

// The sky's colour in a row at `d` halo radii from the horizon under the sun.
Rgb sky_at_distance(SkyRow const& row, double d) {
    Rgb colour = row.base;
    if (d < 1) colour = blend(colour, gradient_at(k_halo, d));
    if (row.haze > 0) colour = lerp(colour, channels(detail::k_haze), row.haze);
    return colour;
}

Rgb sky_in_row(SceneLayout const& layout, SkyRow const& row, double x, double y, bool halo = true) {
    return sky_at_distance(row, halo ? halo_distance(layout, x, y) : 2);
}

}  // namespace

Rgb sky_colour(SceneLayout const& layout, double x, double y) { return sky_in_row(layout, sky_row(layout, y), x, y); }

RidgePixels bake_ridge(SceneLayout const& layout, std::size_t index, std::int32_t extra_rows) {
    auto const& ridge = layout.ridges[index];
    RidgePixels out;
    out.width = static_cast<std::int32_t>(ridge.heights.size());
    if (out.width == 0) return out;
    std::int32_t tallest_tree = 0;
    for (auto const& tree : ridge.trees) tallest_tree = std::max(tallest_tree, sprite_rows(tree.kind));
    out.top = *std::min_element(ridge.heights.begin(), ridge.heights.end()) - tallest_tree;
    std::int32_t bottom = layout.rows + extra_rows;
    out.height = std::max(bottom - out.top, 0);
    out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);
    auto set = [&](std::int32_t column, std::int32_t row, std::uint32_t colour) {
        auto at = (std::size_t(row - out.top) * out.width + column) * 4;
        out.rgba[at] = static_cast<std::uint8_t>(colour >> 16);
        out.rgba[at + 1] = static_cast<std::uint8_t>(colour >> 8);
        out.rgba[at + 2] = static_cast<std::uint8_t>(colour);
        out.rgba[at + 3] = 255;
    };
    auto height_at = [&](std::int32_t c) { return ridge.heights[std::size_t(std::clamp(c, 0, out.width - 1))]; };
    for (std::int32_t c = 0; c < out.width; ++c) {
        std::int32_t hc = height_at(c);
        double weight = detail::glow_weight(layout, c - 20);
        auto rim = detail::pack(detail::red(ridge.body) + (detail::red(ridge.rim) - detail::red(ridge.body)) * weight * ridge.rim_strength,
                                detail::green(ridge.body) + (detail::green(ridge.rim) - detail::green(ridge.body)) * weight * ridge.rim_strength,
                                detail::blue(ridge.body) + (detail::blue(ridge.rim) - detail::blue(ridge.body)) * weight * ridge.rim_strength);
        for (std::int32_t j = std::max(out.top, hc); j < bottom; ++j) {
            bool edge = j == hc || j < height_at(c - 1) || j < height_at(c + 1);
            std::uint32_t colour = edge ? rim : ridge.body;
            if (index == 0) colour = detail::hazed(layout, c - 20, j, colour);
            set(c, j, colour);
        }
    }
    for (auto const& tree : ridge.trees) {
        auto const& sprite = k_tree_sprites[tree.kind % 3];
        std::int32_t rows = sprite_rows(tree.kind);
        auto bottom_row = sprite[std::size_t(rows - 1)];
        auto trunk = bottom_row.find('#');
        std::int32_t b = trunk == std::string_view::npos ? 0 : static_cast<std::int32_t>(trunk);
        std::int32_t base = height_at(tree.column);
        for (std::int32_t k = 0; k < rows; ++k) {
            std::int32_t row = base - rows + k;
            if (row < out.top || row >= bottom) continue;
            auto line = sprite[std::size_t(k)];
            for (std::size_t q = 0; q < line.size(); ++q) {
                std::int32_t column = tree.column - b + static_cast<std::int32_t>(q);
                if (line[q] == '#' && column >= 0 && column < out.width) set(column, row, ridge.body);
            }
        }
    }
    return out;
}

BakeKey bake_key(float width, float height, float scale) {
    return {to_u32(width), to_u32(height), to_u32(scale * 100)};
}

std::vector<std::uint64_t> BakedLayers::image_ids() const {
    std::vector<std::uint64_t> ids;
    if (sky) ids.push_back(sky->id);
    if (glow) ids.push_back(glow->id);
    for (auto const& ridge : ridges) {
        if (ridge.image) ids.push_back(ridge.image->id);
    }
    if (ridge_stack.image) ids.push_back(ridge_stack.image->id);
    return ids;
}

RidgeStack stack_ridges(std::vector<RidgeImage> const& ridges, std::vector<std::array<std::int32_t, 2>> shifts,
                        std::uint32_t max_side) {
    RidgeStack stack;
    stack.shifts = std::move(shifts);
    if (ridges.empty() || stack.shifts.size() != ridges.size()) return stack;
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (std::size_t i = 0; i < ridges.size(); ++i) {
        auto const& ridge = ridges[i];
        auto const* image = ridge.image.get();
        if (!image || ridge.width <= 0 || ridge.height <= 0 || image->width != std::uint32_t(ridge.width) ||
            image->height != std::uint32_t(ridge.height) || image->format != ui::PixelFormat::BgraPremultiplied ||
            image->rgba.size() != std::size_t(ridge.width) * std::size_t(ridge.height) * 4) {
            return stack;
        }
        for (std::size_t p = 3; p < image->rgba.size(); p += 4) {
            if (image->rgba[p] != 0 && image->rgba[p] != 255) return stack;
        }
        // A strip starts 20 columns left of the window.
        std::int64_t x = std::int64_t{stack.shifts[i][0]} - 20, y = std::int64_t{ridge.top} + stack.shifts[i][1];
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + ridge.width);
        bottom = std::max(bottom, y + ridge.height);
    }
    if (right - left > std::int64_t{max_side} || bottom - top > std::int64_t{max_side}) return stack;
    auto width = std::size_t(right - left), height = std::size_t(bottom - top);
    auto image = std::make_shared<ui::ImageData>();
    image->id = ui::next_image_id();
    image->format = ui::PixelFormat::BgraPremultiplied;
    image->width = std::uint32_t(width);
    image->height = std::uint32_t(height);
    image->rgba.assign(width * height * 4, 0);
    // Farthest first, each opaque pixel over what lies under it, as drawing them does.
    for (std::size_t i = 0; i < ridges.size(); ++i) {
        auto const& ridge = ridges[i];
        auto const& from = ridge.image->rgba;
        auto x = std::size_t(std::int64_t{stack.shifts[i][0]} - 20 - left);
        auto y = std::size_t(std::int64_t{ridge.top} + stack.shifts[i][1] - top);
        for (std::size_t row = 0; row < std::size_t(ridge.height); ++row) {
            auto const* in = from.data() + row * std::size_t(ridge.width) * 4;
            auto* out = image->rgba.data() + ((y + row) * width + x) * 4;
            for (std::size_t col = 0; col < std::size_t(ridge.width); ++col, in += 4, out += 4) {
                if (in[3] == 255) std::memcpy(out, in, 4);
            }
        }
    }
    stack.image = std::move(image);
    stack.left = std::int32_t(left);
    stack.top = std::int32_t(top);
    stack.width = std::int32_t(width);
    stack.height = std::int32_t(height);
    return stack;
}

BakedLayers bake_layers(Tint tint, bool coarse, float width, float height, float scale, std::uint32_t max_side) {
    if (!(width > 0)) width = 0;
    if (!(height > 0)) height = 0;
    if (!(scale > 0)) scale = 1;
    BakedLayers baked;
    auto layout = std::make_shared<SceneLayout const>(generate_layout(width, height));
    baked.layout = layout;
    baked.tint = tint;
    baked.key = bake_key(width, height, scale);
    baked.coarse = coarse;

    int step = coarse ? 4 : 2;
    auto cw = std::max(static_cast<std::int64_t>(std::ceil(width / step)), std::int64_t{1});
    auto ch = std::max(static_cast<std::int64_t>(std::ceil(height / step)), std::int64_t{1});
    // The sky is opaque, so where the picture keeps its size its bytes are the
    // picture's own once red and blue trade places: the bands write them so directly.
    bool sky_as_is = cw + 2 <= std::int64_t{max_side} && ch + 2 <= std::int64_t{max_side};
    std::vector<std::uint8_t> sky(std::size_t(cw + 2) * (ch + 2) * 4);
    auto put_sky = [sky_as_is](std::uint8_t* at, Rgb c) {
        put_bytes(at, c, 1);
        if (sky_as_is) std::swap(at[0], at[2]);
    };
    // A pixel of the halo depends on its column only through its distance from the
    // sun's column, so a column at the same distance as one before it (the mirror
    // image across the sun, or the repeated edge) copies that one's bytes: the same
    // inputs through the same code give the same bytes.
    std::vector<std::int64_t> same_as(std::size_t(cw + 2), -1);
    {
        double sun_x = layout->sun_col * layout->cell;
        std::unordered_map<double, std::int64_t> first_at;
        for (std::int64_t i = 0; i < cw + 2; ++i) {
            double x = (static_cast<double>(std::clamp<std::int64_t>(i, 1, cw)) - 0.5) * step;
            auto [it, fresh] = first_at.try_emplace(std::abs(x - sun_x), i);
            if (!fresh) same_as[std::size_t(i)] = it->second;
        }
    }
    auto sky_rows = [&](std::int64_t first, std::int64_t stride) {
        for (std::int64_t j = first; j < ch + 2; j += stride) {
            double y = (static_cast<double>(std::clamp<std::int64_t>(j, 1, ch)) - 0.5) * step;
            auto row = sky_row(*layout, y);
            // A row is one colour but where the sun's halo reaches, so that colour is
            // worked out once and only the halo's pixels one by one.
            std::array<std::uint8_t, 4> plain{};
            put_sky(plain.data(), tinted(sky_in_row(*layout, row, 0, y, false), tint));
            bool halo = halo_reaches(*layout, y);
            auto* line = &sky[std::size_t(j * (cw + 2)) * 4];
            for (std::int64_t i = 0; i < cw + 2; ++i) {
                auto* at = line + std::size_t(i) * 4;
                if (!halo) {
                    std::memcpy(at, plain.data(), 4);
                    continue;
                }
                if (auto k = same_as[std::size_t(i)]; k >= 0) {
                    std::memcpy(at, line + std::size_t(k) * 4, 4);
                    continue;
                }
                double x = (static_cast<double>(std::clamp<std::int64_t>(i, 1, cw)) - 0.5) * step;
                double d = halo_distance(*layout, x, y);
                if (d < 1) {
                    put_sky(at, tinted(sky_at_distance(row, d), tint));
                } else {
                    std::memcpy(at, plain.data(), 4);
                }
            }
        }
    };
    double radius = layout->sun_radius * 2.4 * layout->cell;
    auto n = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(radius)), 1);
    std::vector<std::uint8_t> glow(std::size_t(n + 2) * (n + 2) * 4);
    auto glow_pixels = [&] {
        std::array<std::uint8_t, 4> rim{};
        {
            auto c = gradient_at(k_glow, 1.0);
            put_bytes(rim.data(), tinted({c.r, c.g, c.b}, tint), c.a);
        }
        for (std::int64_t j = 0; j < n + 2; ++j) {
            double dy = (static_cast<double>(std::clamp<std::int64_t>(j, 1, n)) - 0.5) * 2 - radius;
            for (std::int64_t i = 0; i < n + 2; ++i) {
                double dx = (static_cast<double>(std::clamp<std::int64_t>(i, 1, n)) - 0.5) * 2 - radius;
                double d = radius > 0 ? std::min(std::sqrt(dx * dx + dy * dy) / radius, 1.0) : 1.0;
                auto* at = &glow[std::size_t(j * (n + 2) + i) * 4];
                if (d == 1) {
                    // Past the rim every pixel is the ramp's end.
                    std::memcpy(at, rim.data(), 4);
                    continue;
                }
                auto c = gradient_at(k_glow, d);
                put_bytes(at, tinted({c.r, c.g, c.b}, tint), c.a);
            }
        }
    };

    std::vector<RidgePixels> ridges(layout->ridges.size());
    auto ridge_pixels = [&](std::size_t i) {
        auto pixels = bake_ridge(*layout, i, 4);
        if (tint.mode == 1) {
            for (std::size_t p = 0; p + 3 < pixels.rgba.size(); p += 4) {
                if (pixels.rgba[p + 3] != 255) continue;
                auto c = tint_colour_of((std::uint32_t(pixels.rgba[p]) << 16) | (std::uint32_t(pixels.rgba[p + 1]) << 8) |
                                            pixels.rgba[p + 2],
                                        1, tint.colour);
                pixels.rgba[p] = static_cast<std::uint8_t>(c >> 16);
                pixels.rgba[p + 1] = static_cast<std::uint8_t>(c >> 8);
                pixels.rgba[p + 2] = static_cast<std::uint8_t>(c);
            }
        }
        ridges[i] = std::move(pixels);
    };

    // The sky's rows in bands, the glow and each ridge are independent of one another:
    // each is made on a thread of its own where one starts, by the same code as alone.
    std::vector<std::function<void()>> jobs;
    // The rows are dealt out in turn, so every band gets its share of the halo's rows.
    constexpr std::int64_t k_sky_bands = 4;
    for (std::int64_t band = 0; band < k_sky_bands; ++band) jobs.push_back([&, band] { sky_rows(band, k_sky_bands); });
    jobs.push_back(glow_pixels);
    for (std::size_t i = 0; i < ridges.size(); ++i) jobs.push_back([&, i] { ridge_pixels(i); });
    in_parallel(jobs);

    // The pictures are made in one order, so their ids rise sky, glow, ridges.
    if (sky_as_is) {
        auto image = std::make_shared<ui::ImageData>();
        image->id = ui::next_image_id();
        image->format = ui::PixelFormat::BgraPremultiplied;
        image->width = std::uint32_t(cw + 2);
        image->height = std::uint32_t(ch + 2);
        image->rgba = std::move(sky);
        baked.sky = std::move(image);
    } else {
        baked.sky = art::sprite_image(sky, std::uint32_t(cw + 2), std::uint32_t(ch + 2), 1, 1, max_side);
    }
    baked.glow = art::sprite_image(glow, std::uint32_t(n + 2), std::uint32_t(n + 2), 1, 1, max_side);
    baked.glow_rect = {{static_cast<float>(layout->sun_col * layout->cell - radius),
                        static_cast<float>(layout->sun_row * layout->cell - radius)},
                       {static_cast<float>(2 * n), static_cast<float>(2 * n)}};
    for (auto const& pixels : ridges) {
        // One picture pixel per cell: the view draws it with nearest sampling, which keeps
        // the cells' edges as hard as a picture made at device size would, without its
        // tens of megabytes at large windows.
        auto image = art::sprite_image(pixels.rgba, std::uint32_t(pixels.width), std::uint32_t(pixels.height), 1, 1,
                                       max_side);
        baked.ridges.push_back({std::move(image), pixels.width, pixels.height, pixels.top});
    }
    baked.ridge_stack = stack_ridges(baked.ridges, std::vector<std::array<std::int32_t, 2>>(baked.ridges.size()), max_side);
    return baked;
}

namespace {

// A filtering sampler's reading of a premultiplied picture stretched over `box` at the
// view's point (x, y), its edges repeated; none outside the box.
std::optional<std::array<float, 4>> sampled(ui::ImageData const& picture, ui::Bounds box, double x, double y) {
    auto w = static_cast<std::int64_t>(picture.width), h = static_cast<std::int64_t>(picture.height);
    if (w == 0 || h == 0 || !(box.size.width > 0) || !(box.size.height > 0)) return std::nullopt;
    if (x < box.origin.x || y < box.origin.y || x >= box.origin.x + box.size.width || y >= box.origin.y + box.size.height) {
        return std::nullopt;
    }
    double u = (x - box.origin.x) / box.size.width * static_cast<double>(w) - 0.5;
    double v = (y - box.origin.y) / box.size.height * static_cast<double>(h) - 0.5;
    double uf = std::floor(u), vf = std::floor(v);
    auto fx = static_cast<float>(u - uf), fy = static_cast<float>(v - vf);
    auto gx = static_cast<std::int64_t>(uf), gy = static_cast<std::int64_t>(vf);
    auto texel = [&](std::int64_t tx, std::int64_t ty, int c) {
        tx = std::clamp<std::int64_t>(tx, 0, w - 1);
        ty = std::clamp<std::int64_t>(ty, 0, h - 1);
        return static_cast<float>(picture.rgba[std::size_t(ty * w + tx) * 4 + std::size_t(c)]);
    };
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        float top = texel(gx, gy, c) * (1 - fx) + texel(gx + 1, gy, c) * fx;
        float bottom = texel(gx, gy + 1, c) * (1 - fx) + texel(gx + 1, gy + 1, c) * fx;
        out[std::size_t(c)] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

// v rounded to a byte, halves up as std::round gives them, without its library call:
// the landscape's cells pass through here every frame.
std::uint8_t byte_of(float v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    auto whole = static_cast<std::uint32_t>(v);
    return static_cast<std::uint8_t>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

constexpr std::size_t k_glow_lanes = 8;

using GlowFloats = float __attribute__((vector_size(32)));
using GlowInts = std::int32_t __attribute__((vector_size(32)));
using GlowBytes = std::uint8_t __attribute__((vector_size(8)));

// The glow over the sky at opacity `o`, premultiplied, eight cells at a time from the
// planes `paint_cells` keeps (`room` cells each, a multiple of eight): for each channel
// byte_of(sky · (1 − alpha · o / 255) + glow · o), into three planes of `out`. The same
// sums in the same order as one cell at a time, and byte_of's rounding with a
// comparison for each branch, so each byte is the one byte_of gives. Built for AVX2
// and for the plain instruction set, picked when the program loads; neither fuses the
// multiply into the add.
__attribute__((target_clones("avx2", "default")))
void glow_over_sky(std::uint8_t const* planes, std::size_t room, float o, std::uint8_t* out) {
    GlowFloats const zero{}, top = zero + 255;
    for (std::size_t i = 0; i < room; i += k_glow_lanes) {
        GlowBytes bytes;
        std::memcpy(&bytes, planes + i, sizeof bytes);
        GlowFloats keep = 1 - __builtin_convertvector(bytes, GlowFloats) * o / 255;
        for (std::size_t c = 0; c < 3; ++c) {
            GlowBytes sky_bytes, glow_bytes;
            std::memcpy(&sky_bytes, planes + (1 + 2 * c) * room + i, sizeof sky_bytes);
            std::memcpy(&glow_bytes, planes + (2 + 2 * c) * room + i, sizeof glow_bytes);
            GlowFloats v = __builtin_convertvector(sky_bytes, GlowFloats) * keep +
                           __builtin_convertvector(glow_bytes, GlowFloats) * o;
            GlowFloats k = v > 0 ? v : zero;  // NaN too gives 0
            k = k < 255 ? k : top;
            GlowInts whole = __builtin_convertvector(k, GlowInts);
            // A true comparison is −1 in every bit.
            GlowInts rounded = whole - (k - __builtin_convertvector(whole, GlowFloats) >= 0.5f);
            auto result = __builtin_convertvector(rounded, GlowBytes);
            std::memcpy(out + c * room + i, &result, sizeof result);
        }
    }
}

}  // namespace

CellSky cell_sky(BakedLayers const& baked, float width, float height) {
    CellSky cells;
    if (!baked.layout) return cells;
    auto const& layout = *baked.layout;
    cells.cols = std::max(layout.cols, 0);
    cells.rows = std::max(layout.rows, 0);
    auto count = std::size_t(cells.cols) * std::size_t(cells.rows);
    cells.sky.assign(count * 4, 0);
    cells.glow.assign(count * 4, 0);
    ui::Bounds view{{0, 0}, {std::max(width, 0.0f), std::max(height, 0.0f)}};
    for (std::int32_t row = 0; row < cells.rows; ++row) {
        for (std::int32_t col = 0; col < cells.cols; ++col) {
            double x = (col + 0.5) * layout.cell, y = (row + 0.5) * layout.cell;
            auto at = (std::size_t(row) * std::size_t(cells.cols) + std::size_t(col)) * 4;
            // A cell past the view's edge (the last column or row may stick out) takes
            // the edge's colour, as the stretched sky's repeated edge gives it.
            double sx = std::min(x, std::nextafter(static_cast<double>(view.size.width), 0.0));
            double sy = std::min(y, std::nextafter(static_cast<double>(view.size.height), 0.0));
            if (baked.sky) {
                if (auto s = sampled(*baked.sky, view, sx, sy)) {
                    for (int c = 0; c < 3; ++c) cells.sky[at + std::size_t(c)] = byte_of((*s)[std::size_t(c)]);
                }
            }
            cells.sky[at + 3] = 255;
            if (baked.glow) {
                if (auto g = sampled(*baked.glow, baked.glow_rect, x, y)) {
                    for (int c = 0; c < 4; ++c) cells.glow[at + std::size_t(c)] = byte_of((*g)[std::size_t(c)]);
                }
            }
        }
    }
    return cells;
}

void paint_cells(CellSky& sky, float glow_opacity, std::vector<Run> const& runs, RidgeStack const& ridges) {
    auto cols = std::size_t(std::max(sky.cols, 0)), rows = std::size_t(std::max(sky.rows, 0));
    // The ridges go over everything else, and they stand still but for the pointer's
    // parallax: the sky with them over it is made once for where they stand, with the
    // cells they leave for the glow, which changes every frame.
    auto& under = sky.under_ridges;
    auto& painted = sky.painted;
    std::uint64_t image = ridges.image ? ridges.image->id : 0;
    if (under.image != image || under.left != ridges.left || under.top != ridges.top || under.bgra.size() != sky.sky.size()) {
        under.image = image;
        under.left = ridges.left;
        under.top = ridges.top;
        under.bgra = sky.sky;
        under.covered.assign(cols * rows, 0);
        if (ridges.image) {
            auto const& stack = *ridges.image;
            for (std::int64_t j = 0; j < std::int64_t(stack.height); ++j) {
                std::int64_t row = ridges.top + j;
                if (row < 0 || row >= std::int64_t(rows)) continue;
                for (std::int64_t i = 0; i < std::int64_t(stack.width); ++i) {
                    std::int64_t col = ridges.left + i;
                    auto const* p = stack.rgba.data() + std::size_t(j * std::int64_t(stack.width) + i) * 4;
                    if (col < 0 || col >= std::int64_t(cols) || p[3] != 255) continue;
                    auto cell = std::size_t(row) * cols + std::size_t(col);
                    std::memcpy(&under.bgra[cell * 4], p, 4);
                    under.covered[cell] = 1;
                }
            }
        }
        under.glow_cells.clear();
        for (std::size_t cell = 0; cell * 4 + 3 < sky.glow.size() && cell < under.covered.size(); ++cell) {
            if (sky.glow[cell * 4 + 3] != 0 && !under.covered[cell]) under.glow_cells.push_back(std::uint32_t(cell));
        }
        auto room = (under.glow_cells.size() + k_glow_lanes - 1) / k_glow_lanes * k_glow_lanes;
        under.glow_room = room;
        under.glow_planes.assign(7 * room, 0);
        under.glow_painted.assign(3 * room, 0);
        for (std::size_t i = 0; i < under.glow_cells.size(); ++i) {
            std::size_t at = std::size_t(under.glow_cells[i]) * 4;
            under.glow_planes[i] = sky.glow[at + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                under.glow_planes[(1 + 2 * c) * room + i] = sky.sky[at + c];
                under.glow_planes[(2 + 2 * c) * room + i] = sky.glow[at + c];
            }
        }
        painted.valid = false;
    }
    // The last frame differs from the sky under the ridges with the glow over it only in
    // its runs' cells, put back here, and the glow's cells where its opacity changed,
    // painted again below: a frame repaints what moves, not the whole sky, and the glow
    // only when its pulse moved it.
    float o = std::clamp(glow_opacity, 0.0f, 1.0f);
    bool glow_stands = painted.valid && painted.glow_opacity == o;
    if (!painted.valid || painted.bgra.size() != under.bgra.size() || painted.covered.size() != under.covered.size()) {
        painted.bgra = under.bgra;
        painted.glowed = under.bgra;
        painted.covered = under.covered;
        painted.valid = true;
        glow_stands = false;
    } else {
        for (auto cell : painted.run_cells) {
            std::memcpy(&painted.bgra[std::size_t(cell) * 4], &painted.glowed[std::size_t(cell) * 4], 4);
            painted.covered[cell] = under.covered[cell];
        }
    }
    painted.run_cells.clear();
    auto& bgra = painted.bgra;
    auto& covered = painted.covered;
    if (!glow_stands) {
        glow_over_sky(under.glow_planes.data(), under.glow_room, o, under.glow_painted.data());
        for (std::size_t i = 0; i < under.glow_cells.size(); ++i) {
            auto at = std::size_t(under.glow_cells[i]) * 4;
            for (std::size_t c = 0; c < 3; ++c) bgra[at + c] = painted.glowed[at + c] = under.glow_painted[c * under.glow_room + i];
        }
        painted.glow_opacity = o;
    }
    for (auto const& run : runs) {
        if (run.y < 0 || std::size_t(run.y) >= rows) continue;
        std::array<std::uint8_t, 4> colour{static_cast<std::uint8_t>(run.colour), static_cast<std::uint8_t>(run.colour >> 8),
                                           static_cast<std::uint8_t>(run.colour >> 16), 255};
        for (std::size_t x = run.x; x < std::size_t(run.x) + run.length && x < cols; ++x) {
            auto cell = std::size_t(run.y) * cols + x;
            // A ridge over the run's cell shows instead.
            if (under.covered[cell]) continue;
            std::memcpy(&bgra[cell * 4], colour.data(), 4);
            covered[cell] = 1;
            painted.run_cells.push_back(std::uint32_t(cell));
        }
    }
}

namespace {

using Floats = float __attribute__((vector_size(32)));

// out[p] = Σ taps[i] · lines[i][p], summed in tap order for every output, so eight
// outputs at a time give the same sums as one at a time. Built twice, for AVX2 and for
// the plain instruction set, and picked when the program loads; neither fuses the
// multiply into the add, so both give the same bits.
__attribute__((target_clones("avx2", "default")))
void weigh_lines(float const* const* lines, float const* taps, std::size_t tap_count, std::size_t count, float* out) {
    std::size_t p = 0;
    // Four vectors at once: each sum is a chain of additions, and four chains keep the
    // adder busy where one would wait on itself.
    for (; p + 32 <= count; p += 32) {
        Floats a{}, b{}, c{}, d{};
        for (std::size_t i = 0; i < tap_count; ++i) {
            float const* l = lines[i] + p;
            Floats la, lb, lc, ld;
            std::memcpy(&la, l, sizeof la);
            std::memcpy(&lb, l + 8, sizeof lb);
            std::memcpy(&lc, l + 16, sizeof lc);
            std::memcpy(&ld, l + 24, sizeof ld);
            float t = taps[i];
            a += t * la;
            b += t * lb;
            c += t * lc;
            d += t * ld;
        }
        std::memcpy(out + p, &a, sizeof a);
        std::memcpy(out + p + 8, &b, sizeof b);
        std::memcpy(out + p + 16, &c, sizeof c);
        std::memcpy(out + p + 24, &d, sizeof d);
    }
    for (; p + 8 <= count; p += 8) {
        Floats acc{};
        for (std::size_t i = 0; i < tap_count; ++i) {
            Floats l;
            std::memcpy(&l, lines[i] + p, sizeof l);
            acc += taps[i] * l;
        }
        std::memcpy(out + p, &acc, sizeof acc);
    }
    for (; p < count; ++p) {
        float acc = 0;
        for (std::size_t i = 0; i < tap_count; ++i) acc += taps[i] * lines[i][p];
        out[p] = acc;
    }
}

}  // namespace

std::vector<Rgb> blur_grid(std::vector<Rgb> const& grid, std::size_t cols, std::size_t rows, double cell, double blur) {
    double sigma = ratio(blur, cell);
    if (!(sigma > 0) || cols == 0 || rows == 0) return grid;
    auto radius = static_cast<std::size_t>(std::ceil(3 * sigma));
    std::vector<double> weights(2 * radius + 1);
    double sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        double d = static_cast<double>(i) - static_cast<double>(radius);
        weights[i] = std::exp(-d * d / (2 * sigma * sigma));
        sum += weights[i];
    }
    for (auto& w : weights) w /= sum;
    std::vector<float> taps(weights.begin(), weights.end());
    // Channel by channel. Along a row, through a buffer with the edge value repeated
    // `radius` times on each side, so the taps need no bounds checks; down the columns,
    // whole rows at a time with the edge rows repeated, so the sums run along memory.
    std::array<std::vector<float>, 3> planes;
    for (auto& plane : planes) plane.resize(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) {
        planes[0][i] = static_cast<float>(grid[i].r);
        planes[1][i] = static_cast<float>(grid[i].g);
        planes[2][i] = static_cast<float>(grid[i].b);
    }
    // Each channel is blurred apart from the others, on threads of its own where they
    // start; one that cannot start leaves its channel to this thread. Each output is
    // the same sum wherever it is made.
    auto blur_plane = [&](std::vector<float>& plane) {
        std::vector<float> along_rows(grid.size());
        std::vector<float> padded(cols + 2 * radius);
        std::vector<float const*> lines(taps.size());
        for (std::size_t row = 0; row < rows; ++row) {
            float const* source = plane.data() + row * cols;
            std::fill_n(padded.begin(), radius, source[0]);
            std::copy_n(source, cols, padded.begin() + std::ptrdiff_t(radius));
            std::fill_n(padded.begin() + std::ptrdiff_t(radius + cols), radius, source[cols - 1]);
            for (std::size_t i = 0; i < taps.size(); ++i) lines[i] = padded.data() + i;
            weigh_lines(lines.data(), taps.data(), taps.size(), cols, along_rows.data() + row * cols);
        }
        // The plane is read in full above, so the column sums can go back into it.
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t i = 0; i < taps.size(); ++i) {
                std::size_t p = row + i;
                std::size_t source = p < radius ? 0 : std::min(p - radius, rows - 1);
                lines[i] = along_rows.data() + source * cols;
            }
            weigh_lines(lines.data(), taps.data(), taps.size(), cols, plane.data() + row * cols);
        }
    };
    in_parallel({[&] { blur_plane(planes[0]); }, [&] { blur_plane(planes[1]); }, [&] { blur_plane(planes[2]); }});
    std::vector<Rgb> out(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) out[i] = {planes[0][i], planes[1][i], planes[2][i]};
    return out;
}

BlurredBackdrop blurred_backdrop(std::vector<Rgb> const& still, std::size_t cols, std::size_t rows, double cell,
                                 double blur) {
    BlurredBackdrop backdrop;
    backdrop.cols = cols;
    backdrop.rows = rows;
    backdrop.cell = cell;
    backdrop.nearest = !(blur > 0);
    auto to_f32 = [](std::vector<Rgb> const& grid) {
        std::vector<std::array<float, 3>> out(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i) {
            out[i] = {static_cast<float>(grid[i].r), static_cast<float>(grid[i].g), static_cast<float>(grid[i].b)};
        }
        return out;
    };
    in_parallel({[&] { backdrop.light = to_f32(blur_grid(still, cols, rows, cell, blur)); },
                 [&] { backdrop.heavy = to_f32(blur_grid(still, cols, rows, cell, blur > 0 ? blur + 24 : 0)); }});
    return backdrop;
}

BlurredBackdrop compose_still(SceneLayout const& layout, double blur) {
    auto cols = std::size_t(std::max(layout.cols, 0));
    auto rows = std::size_t(std::max(layout.rows, 0));
    double cell = layout.cell;
    std::vector<Rgb> still(cols * rows);
    double sun_x = layout.sun_col * cell, sun_y = layout.sun_row * cell;
    double glow_radius = 2.4 * layout.sun_radius * cell;
    // Rows dealt out in turn to threads of their own; each cell is worked out alone.
    auto still_rows = [&](std::size_t first, std::size_t stride) {
        for (std::size_t row = first; row < rows; row += stride) {
            for (std::size_t col = 0; col < cols; ++col) {
                double x = (col + 0.5) * cell, y = (row + 0.5) * cell;
                double d = glow_radius > 0 ? std::min(std::hypot(x - sun_x, y - sun_y) / glow_radius, 1.0) : 1.0;
                still[row * cols + col] = blend(sky_colour(layout, x, y), gradient_at(k_still_glow, d));
            }
        }
    };
    constexpr std::size_t k_bands = 4;
    std::vector<std::function<void()>> jobs;
    for (std::size_t band = 0; band < k_bands; ++band) jobs.push_back([&, band] { still_rows(band, k_bands); });
    in_parallel(jobs);
    for (auto const& run : frame_runs(layout, 0, 0, {})) {
        if (run.y < 0 || std::size_t(run.y) >= rows) continue;
        for (std::uint32_t x = run.x; x < run.x + run.length && x < cols; ++x) still[std::size_t(run.y) * cols + x] = channels(run.colour);
    }
    for (std::size_t i = 0; i < layout.ridges.size(); ++i) {
        auto ridge = bake_ridge(layout, i, 0);
        for (std::int32_t j = 0; j < ridge.height; ++j) {
            std::int64_t row = ridge.top + j;
            if (row < 0 || row >= std::int64_t(rows)) continue;
            for (std::int32_t v = 0; v < ridge.width; ++v) {
                std::int64_t col = v - 20;
                auto const* p = ridge.rgba.data() + (std::size_t(j) * ridge.width + v) * 4;
                if (col < 0 || col >= std::int64_t(cols) || p[3] == 0) continue;
                still[std::size_t(row) * cols + std::size_t(col)] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
            }
        }
    }
    return blurred_backdrop(still, cols, rows, cell, blur);
}

std::array<float, 3> sample_backdrop(BlurredBackdrop const& backdrop, bool heavy, double x, double y) {
    auto const& grid = heavy ? backdrop.heavy : backdrop.light;
    if (backdrop.cols == 0 || backdrop.rows == 0 || grid.size() < backdrop.cols * backdrop.rows) return {0, 0, 0};
    double cell = backdrop.cell > 0 ? backdrop.cell : 1;
    auto last_col = static_cast<double>(backdrop.cols - 1), last_row = static_cast<double>(backdrop.rows - 1);
    auto at = [&](double col, double row) { return grid[std::size_t(row) * backdrop.cols + std::size_t(col)]; };
    Rgb c;
    if (backdrop.nearest) {
        auto s = at(std::clamp(std::floor(x / cell), 0.0, last_col), std::clamp(std::floor(y / cell), 0.0, last_row));
        c = {s[0], s[1], s[2]};
    } else {
        double fx = std::clamp(x / cell - 0.5, 0.0, last_col), fy = std::clamp(y / cell - 0.5, 0.0, last_row);
        double x0 = std::floor(fx), y0 = std::floor(fy);
        double x1 = std::min(x0 + 1, last_col), y1 = std::min(y0 + 1, last_row);
        double tx = fx - x0, ty = fy - y0;
        for (int k = 0; k < 3; ++k) {
            double top = at(x0, y0)[k] * (1 - tx) + at(x1, y0)[k] * tx;
            double bottom = at(x0, y1)[k] * (1 - tx) + at(x1, y1)[k] * tx;
            (k == 0 ? c.r : k == 1 ? c.g : c.b) = top * (1 - ty) + bottom * ty;
        }
    }
    if (backdrop.tint_flag) {
        auto t = tint_channels({c.r, c.g, c.b}, {backdrop.tint_colour.r, backdrop.tint_colour.g, backdrop.tint_colour.b});
        c = {t.r, t.g, t.b};
    }
    // Saturated by 1.4, as CSS's saturate() filter does.
    double r = 1.3148 * c.r - 0.2860 * c.g - 0.0288 * c.b;
    double g = -0.0852 * c.r + 1.1140 * c.g - 0.0288 * c.b;
    double b = -0.0852 * c.r - 0.2860 * c.g + 1.3712 * c.b;
    double darken = heavy ? 0.62 : 1;
    return {static_cast<float>(std::clamp(r, 0.0, 1.0) * darken), static_cast<float>(std::clamp(g, 0.0, 1.0) * darken),
            static_cast<float>(std::clamp(b, 0.0, 1.0) * darken)};
}

void attach_tint(BlurredBackdrop& backdrop, Tint tint) {
    backdrop.tint_flag = tint.mode == 1 ? 1 : 0;
    backdrop.tint_colour = tint.mode == 1 ? channels(tint.colour) : Rgb{};
}

}  // namespace varneth::scenery::scene
