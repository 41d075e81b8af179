/*
 * Works out the scene's moving parts for a moment `t` and a sideways offset `ox`: stars and a
 * meteor as quads, clouds and the sun as runs of equal-coloured grid cells, fireflies as lit
 * cells. Each frame follows from the layout and these inputs alone, so frames can be asked for in
 * any order. Clouds and sun go cell by cell through `plot`, which hazes and merges them, and the
 * tint comes last. The overload taking a `RunCache` must give the same runs as the plain one, so a
 * change to the cloud or sun arithmetic has to reach both paths.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include "window/scenery/colour/colour.hpp"
#include "window/scenery/scene/detail.hpp"
#include "window/scenery/scene/scene.hpp"

namespace varneth::scenery::scene {

namespace {

constexpr std::uint32_t k_lavender = 0xD2C8FF;
constexpr std::uint32_t k_warm = 0xFFF3E4;
constexpr std::array<std::uint32_t, 7> k_sun_ramp{0xFFF5D2, 0xFFE4A0, 0xFFCA78, 0xFFAC5F, 0xFF8C58, 0xFB6C62, 0xEE5277};

// Clamped before the cast, since a value outside a byte's range would not convert; 0.5 gives
// 127.5, which rounds to 128.
std::uint8_t alpha_byte(double a) { return static_cast<std::uint8_t>(std::round(std::clamp(a, 0.0, 1.0) * 255)); }

// The sun's colour at `l`, its height from the top (0) to the bottom (1), along the ramp.
std::uint32_t sun_colour_at(double l) {
    double q = 6 * l;
    // At `l` = 0.45, `q` is 2.7, so the colour lies 0.7 of the way from entry 2 to entry 3. At `l`
    // = 1, `k` is 6 and `f` is 0; the `min` below then keeps the second index at 6, inside the
    // ramp.
    auto k = static_cast<std::size_t>(std::clamp(std::floor(q), 0.0, 6.0));
    double f = q - static_cast<double>(k);
    auto a = k_sun_ramp[k], b = k_sun_ramp[std::min<std::size_t>(k, 5) + 1];
    return detail::pack(detail::red(a) + (detail::red(b) - detail::red(a)) * f,
                        detail::green(a) + (detail::green(b) - detail::green(a)) * f,
                        detail::blue(a) + (detail::blue(b) - detail::blue(a)) * f);
}

// `fmod` keeps the sign of `v`, so a negative remainder is lifted into range: -3 over 4 gives 1.
// The sun's stripes need this, as their phase falls below zero with time.
double rem_euclid(double v, double m) {
    double r = std::fmod(v, m);
    return r < 0 ? r + std::abs(m) : r;
}

void add_stars(SceneLayout const& layout, double t, double ox, Tint tint, std::vector<Quad>& out) {
    double hp = layout.skyline_row * layout.cell;
    std::uint32_t lavender = tint_colour_of(k_lavender, tint.mode, tint.colour);
    std::uint32_t warm = tint_colour_of(k_warm, tint.mode, tint.colour);
    for (auto const& star : layout.stars) {
        double v = 0.5 * std::sin(star.speed * t + star.phase) + 0.5;
        // Stars fade towards the skyline along a smooth curve: full down to 0.4 of its height,
        // gone from 0.82. Halfway, at 0.61, `o` is 0.5 and the factor is 1 - 2 * 0.25 = 0.5.
        double o = std::clamp((detail::ratio(star.y, hp) - 0.4) / (0.82 - 0.4), 0.0, 1.0);
        double alpha = (0.65 * v + 0.35) * (1 - (3 - 2 * o) * o * o) * star.base;
        if (alpha < 0.04) continue;
        std::uint32_t colour = star.lavender ? lavender : warm;
        double x = star.x - 4 * ox;
        out.push_back({static_cast<float>(x - star.size / 2), static_cast<float>(star.y - star.size / 2),
                       static_cast<float>(star.size), static_cast<float>(star.size), static_cast<float>(star.size / 2),
                       colour, alpha_byte(alpha)});
        if (star.sparkle && v > 0.65) {
            // The arms grow from nothing at `v` = 0.65 to 3.5 each way at `v` = 1, so the cross
            // does not pop in at full length.
            double l = (v - 0.65) * 10;
            auto a = alpha_byte(0.45 * alpha);
            out.push_back({static_cast<float>(x - l), static_cast<float>(star.y - 0.3), static_cast<float>(2 * l), 0.6f, 0,
                           colour, a});
            out.push_back({static_cast<float>(x - 0.3), static_cast<float>(star.y - l), 0.6f, static_cast<float>(2 * l), 0,
                           colour, a});
        }
    }
}

// At most one meteor, recomputed from t: about four of every five 9-second periods
// have one, starting 1 to 6 s into the period and flying 0.9 s.
void add_meteor(SceneLayout const& layout, double t, Tint tint, std::vector<Quad>& out) {
    double period = std::floor(t / 9);
    // Converting a double outside the 64-bit range, or NaN, is undefined, so those cases are
    // settled before the cast.
    std::int64_t k = period >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                     : period <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                     : std::isnan(period) ? 0
                                          : static_cast<std::int64_t>(period);
    // The period number alone seeds the stream, so every frame of one period finds the same
    // meteor. The unsigned arithmetic wraps, which keeps negative and huge periods defined.
    std::uint32_t h = static_cast<std::uint32_t>(static_cast<std::uint64_t>(k)) * 7919u;
    detail::Stream stream{h + 13};
    // The draws are made in this order; swapping them or adding one before them changes every
    // meteor.
    double r1 = stream.next(), r2 = stream.next(), r3 = stream.next(), r4 = stream.next(), r5 = stream.next();
    double start = 1 + 5 * r1;
    double p = t - 9 * static_cast<double>(k) - start;
    // Written as a negation so that a NaN `p` also returns. The latest flight ends 6.9 s into its
    // period, so none is cut off by the next one. With `r1` = 0.3 and `t` = 12, the start is 2.5
    // and `p` is 12 - 9 - 2.5 = 0.5.
    if (!(p > 0 && p < 0.9) || r2 >= 0.8) return;
    double dir = r3 < 0.5 ? -1 : 1;
    double hp = layout.skyline_row * layout.cell;
    double x0 = (0.15 + 0.7 * r4) * layout.width;
    double y0 = (0.05 + 0.22 * r5) * hp;
    double speed = 0.5 * layout.width;
    double x = x0 + dir * 0.87 * speed * p;
    double y = y0 + 0.5 * speed * p;
    if (y >= 0.7 * hp) return;
    double envelope = std::sin(std::numbers::pi * p / 0.9);
    std::uint32_t colour = tint_colour_of(k_warm, tint.mode, tint.colour);
    for (int i = 0; i < 74; ++i) {
        double f = i / 74.0;
        // The tail's offsets 95.7 and 55 are 110 times the 0.87 and 0.5 of the head's velocity, so
        // the dots lie back along its path. Change the pairs together.
        out.push_back({static_cast<float>(x - f * dir * 95.7 - 0.75), static_cast<float>(y - f * 55 - 0.75), 1.5f, 1.5f,
                       0.75f, colour, alpha_byte((1 - f) * envelope)});
    }
}

// Haze goes on before the comparison, so cells merge only if their final colours match. Only the
// last run can grow, hence callers go left to right along a row; `x` must already be clipped to
// the grid, as it is stored unsigned.
void plot(SceneLayout const& layout, std::int32_t x, std::int32_t row, std::uint32_t colour, std::vector<Run>& runs) {
    colour = detail::hazed(layout, x, row, colour);
    if (!runs.empty()) {
        auto& last = runs.back();
        if (last.y == row && last.x + last.length == static_cast<std::uint32_t>(x) && last.colour == colour) {
            ++last.length;
            return;
        }
    }
    runs.push_back({static_cast<std::uint32_t>(x), row, 1, colour});
}

// Where a cloud's first column lies at this moment.
std::int32_t cloud_left(SceneLayout const& layout, Cloud const& cloud, double t, double ox) {
    double period = cloud.width + layout.cols + 16;
    double v = cloud.speed * t + cloud.start_x - 3 * cloud.drift * ox;
    // The double `fmod` brings negative positions into the period too. With 100 columns and a
    // width of 20, the period is 136 and the result runs from -28 to 108, so the jump happens
    // while the cloud is wholly out of view.
    return static_cast<std::int32_t>(std::floor(std::fmod(std::fmod(v, period) + period, period) + 0.5)) - cloud.width - 8;
}

void add_cloud(SceneLayout const& layout, Cloud const& cloud, std::int32_t x0, std::vector<Run>& runs) {
    for (std::int32_t i = 0; i < cloud.height; ++i) {
        std::int32_t row = cloud.row + i;
        if (row < 0 || row >= layout.rows) continue;
        for (std::int32_t j = 0; j < cloud.width; ++j) {
            // The mask is stored row by row; 0 is an empty cell, 2 and 3 shift the cloud's colour,
            // and other values keep it.
            auto kind = cloud.mask[std::size_t(i) * cloud.width + j];
            std::int32_t x = x0 + j;
            if (!kind || x < 0 || x >= layout.cols) continue;
            std::uint32_t colour = cloud.colour;
            if (kind == 2) colour = detail::toward(colour, 0xFFB27C, 0.5 * detail::glow_weight(layout, x) + cloud.light);
            if (kind == 3) colour = detail::toward(colour, 0xF3A6BD, 0.14);
            plot(layout, x, row, colour, runs);
        }
    }
}

void add_clouds(SceneLayout const& layout, double t, double ox, std::vector<Run>& runs) {
    for (auto const& cloud : layout.clouds) {
        if (cloud.height <= 0) continue;
        add_cloud(layout, cloud, cloud_left(layout, cloud, t, ox), runs);
    }
}

// Runs plotted alone (a cloud's, a row of the sun's), appended as plotting them after
// `runs` gives: the first joins the last one where plotting would have extended it.
void append_runs(std::vector<Run> const& alone, std::vector<Run>& runs) {
    auto from = alone.begin();
    if (from != alone.end() && !runs.empty()) {
        auto& last = runs.back();
        // Only this seam can need joining, because `plot` has already merged neighbours within
        // `alone`.
        if (last.y == from->y && last.x + last.length == from->x && last.colour == from->colour) {
            last.length += from->length;
            ++from;
        }
    }
    runs.insert(runs.end(), from, alone.end());
}

void add_sun(SceneLayout const& layout, double t, double ox, std::vector<Run>& runs) {
    // The offset is rounded to whole columns, so the sun's shape is the same wherever it stands,
    // and small moves of `ox` leave the cached rows valid.
    double cx = layout.sun_col + std::floor(-1.5 * ox + 0.5);
    double cy = layout.sun_row;
    double r = layout.sun_radius;
    if (r <= 0) return;
    double stripe = std::max(detail::rnd(r / 5), 4);
    auto first = static_cast<std::int32_t>(std::max(std::ceil(cy - r), 0.0));
    auto last = static_cast<std::int32_t>(std::min(std::floor(cy + r), layout.rows - 1.0));
    for (std::int32_t row = first; row <= last; ++row) {
        double u = row + 0.5 - cy;
        double w2 = r * r - u * u;
        if (w2 <= 0) continue;
        double l = (u + r) / (2 * r);
        if (l > 0.38) {
            double gap = 1 + 0.6 * stripe * (l - 0.38) / 0.62;
            // The cut part of each stripe widens downwards: with a `stripe` of 10 it is 4 rows at
            // `l` = 0.69 and 7 at `l` = 1. The phase falls as `t` grows, so the cuts travel down
            // at 2.2 rows per second.
            if (gap > rem_euclid(row - cy - 2.2 * t, stripe)) continue;
        }
        std::uint32_t colour = sun_colour_at(l);
        double w = std::sqrt(w2);
        auto from = static_cast<std::int32_t>(std::max(std::floor(cx - w + 0.5), 0.0));
        auto to = static_cast<std::int32_t>(std::min(std::floor(cx + w + 0.5), static_cast<double>(layout.cols)));
        for (std::int32_t x = from; x < to; ++x) plot(layout, x, row, colour, runs);
    }
}

}  // namespace

std::vector<Quad> frame_quads(SceneLayout const& layout, double t, double ox, Tint tint) {
    std::vector<Quad> quads;
    quads.reserve(layout.stars.size() + 80);
    add_stars(layout, t, ox, tint, quads);
    add_meteor(layout, t, tint, quads);
    return quads;
}

namespace {

// Works on its own copy of the runs, so cached colours stay untinted and a new tint needs no new
// cache.
std::vector<Run> tinted(Tint tint, std::vector<Run> runs) {
    if (tint.mode == 1) {
        for (auto& run : runs) run.colour = tint_colour_of(run.colour, 1, tint.colour);
    }
    return runs;
}

// The sun's rows about column `cx`, each plotted alone, with what decides whether a stripe cuts it.
std::vector<RunCache::SunRow> sun_rows(SceneLayout const& layout, double cx) {
    std::vector<RunCache::SunRow> rows;
    double cy = layout.sun_row;
    double r = layout.sun_radius;
    if (r <= 0) return rows;
    double stripe = std::max(detail::rnd(r / 5), 4);
    auto first = static_cast<std::int32_t>(std::max(std::ceil(cy - r), 0.0));
    auto last = static_cast<std::int32_t>(std::min(std::floor(cy + r), layout.rows - 1.0));
    for (std::int32_t row = first; row <= last; ++row) {
        double u = row + 0.5 - cy;
        double w2 = r * r - u * u;
        if (w2 <= 0) continue;
        auto& sun_row = rows.emplace_back();
        double l = (u + r) / (2 * r);
        if (l > 0.38) {
            sun_row.striped = true;
            sun_row.gap = 1 + 0.6 * stripe * (l - 0.38) / 0.62;
        }
        std::uint32_t colour = sun_colour_at(l);
        double w = std::sqrt(w2);
        auto from = static_cast<std::int32_t>(std::max(std::floor(cx - w + 0.5), 0.0));
        auto to = static_cast<std::int32_t>(std::min(std::floor(cx + w + 0.5), static_cast<double>(layout.cols)));
        for (std::int32_t x = from; x < to; ++x) plot(layout, x, row, colour, sun_row.runs);
    }
    return rows;
}

}  // namespace

// The sun is appended after the clouds, so where they share a cell, painting the runs in order
// shows the sun.
std::vector<Run> frame_runs(SceneLayout const& layout, double t, double ox, Tint tint) {
    std::vector<Run> runs;
    add_clouds(layout, t, ox, runs);
    add_sun(layout, t, ox, runs);
    return tinted(tint, std::move(runs));
}

// Only positions are compared with the cache, not the layout itself, so a cache must be used with
// the one layout it was filled from.
std::vector<Run> frame_runs(SceneLayout const& layout, double t, double ox, Tint tint, RunCache& cache) {
    cache.clouds.resize(layout.clouds.size());
    std::vector<Run> runs;
    for (std::size_t k = 0; k < layout.clouds.size(); ++k) {
        auto const& cloud = layout.clouds[k];
        if (cloud.height <= 0) continue;
        auto& kept = cache.clouds[k];
        std::int32_t left = cloud_left(layout, cloud, t, ox);
        // Haze and glow depend on the column, so a cloud that moved even one column is plotted
        // again rather than shifted.
        if (!kept.kept || kept.left != left) {
            kept.runs.clear();
            add_cloud(layout, cloud, left, kept.runs);
            kept.left = left;
            kept.kept = true;
        }
        append_runs(kept.runs, runs);
    }
    double cx = layout.sun_col + std::floor(-1.5 * ox + 0.5);
    if (!cache.sun_kept || cache.sun_centre != cx) {
        cache.sun_rows = sun_rows(layout, cx);
        cache.sun_centre = cx;
        cache.sun_kept = true;
    }
    double cy = layout.sun_row;
    double stripe = std::max(detail::rnd(layout.sun_radius / 5.0), 4);
    for (auto const& sun_row : cache.sun_rows) {
        // A row clipped away at the grid's sides has no runs, and `front()` below needs one to
        // tell the row.
        if (sun_row.runs.empty()) continue;
        if (sun_row.striped && sun_row.gap > rem_euclid(sun_row.runs.front().y - cy - 2.2 * t, stripe)) continue;
        append_runs(sun_row.runs, runs);
    }
    return tinted(tint, std::move(runs));
}

std::vector<LitFirefly> frame_fireflies(SceneLayout const& layout, double t, double ox) {
    std::vector<LitFirefly> lit;
    for (auto const& firefly : layout.fireflies) {
        // The negative half of the wave is dark, and cubing shortens the glow: a sine of 0.5 gives
        // 0.125, and below about 0.37 the firefly is left out.
        double b = std::pow(std::max(std::sin(firefly.speed * t + firefly.phase), 0.0), 3);
        if (b < 0.05) continue;
        auto x = static_cast<std::int32_t>(std::floor(firefly.x + 5 * std::sin(0.35 * t + firefly.phase) - 8 * ox + 0.5));
        auto y = static_cast<std::int32_t>(std::floor(firefly.y + 2.5 * std::sin(1.7 * firefly.phase + 0.5 * t) + 0.5));
        // Cells on the grid's border are dropped as well, so each lit cell has neighbours inside
        // the grid on every side.
        if (x <= 0 || x >= layout.cols - 1 || y <= 0 || y >= layout.rows - 1) continue;
        lit.push_back({x, y, b});
    }
    return lit;
}

}  // namespace varneth::scenery::scene
