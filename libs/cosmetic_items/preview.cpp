// The preview's drawing, in order:
//   bytes and row bounds: `to_byte`, `Target`, `RowBounds`;
//   lanes: `Wide`, `lane_bits`, `to_bytes`;
//   one triangle: `Fragment`, `Triangle`, `texel_lanes`, `draw_rows`, `prepare_triangle`;
//   a picture: `add_part`, `BandPool`, `Gathering`, `Bands`, then `render_preview`;
//   the camera and the outfit's parts: `camera_matrix` to `outfit_scene`.
#include "cosmetic_items/preview.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace varneth::cosmetic_items {

namespace {


// Rounded half away from zero, then clamped to 0..255. Clamping first gives the same
// byte, and for 0..255 the fraction after truncation is exact, so no library call is
// needed in the pixel loop.
[[gnu::always_inline]] inline std::uint8_t to_byte(float value) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    auto whole = static_cast<std::uint32_t>(value);
    return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

struct Corner {
    float x, y, z, u, v;
};

// The depth buffer's rows are longer than the picture's by a group of lanes, so the
// last lanes of a row read its own spare floats and never a row another band draws.
// Beside each depth, the opaque triangle last drawn there (its place in the picture's
// list plus one, 0 for none yet) and the texel it drew, whose colour is put in once
// every opaque triangle is drawn: most pixels are drawn over several times.
struct Target {
    std::uint8_t* image;
    float* depth;
    std::uint32_t* winner;
    std::uint32_t* winner_texel;
    std::size_t width;
    std::size_t depth_stride;
};

// A triangle's three edges as lines in the row's coordinate: the column where each
// corner's weight changes sign is linear in the row, so it is solved once per triangle
// in double precision. `span` gives the columns of a row that may hold a pixel inside,
// widened by two columns on each side; every pixel kept is still tested exactly, so
// this only skips pixels that lie outside for certain. An edge nearly parallel to the
// row narrows nothing.
struct RowBounds {
    struct Edge {
        double at_zero, per_row;
        bool lower;  // the bound is the first column kept, else the end
        bool used;
    };
    // The edges that bound a row's first column, and those that bound its end; the
    // places no edge takes narrow nothing (a line at minus or plus infinity).
    struct Line {
        double at_zero, per_row;
    };
    std::array<Line, 3> lower{}, upper{};

    RowBounds() = default;
    RowBounds(Corner const& a, Corner const& b, Corner const& c, float area) {
        double sign = area > 0 ? 1 : -1;
        // The weight of the corner facing the edge (p, q), times the area with its
        // sign, is k(y) + px * slope with k linear in y; px = column + 0.5.
        auto edge = [&](Corner const& p, Corner const& q) {
            double slope = (double(p.y) - double(q.y)) * sign;
            if (std::fabs(slope) < 0.05) return Edge{0, 0, false, false};
            double k0 = (double(p.x) * double(q.y) - double(q.x) * double(p.y)) * sign;
            double k1 = (double(q.x) - double(p.x)) * sign;
            Edge found{-k0 / slope - 0.5, -k1 / slope, slope > 0, true};
            // A bound that is not a number narrows nothing.
            found.used = std::isfinite(found.at_zero) && std::isfinite(found.per_row);
            return found;
        };
        std::size_t lowers = 0, uppers = 0;
        for (Edge const& e : {edge(b, c), edge(c, a), edge(a, b)}) {
            if (!e.used) continue;
            (e.lower ? lower[lowers++] : upper[uppers++]) = {e.at_zero, e.per_row};
        }
        while (lowers < 3) lower[lowers++] = {-std::numeric_limits<double>::infinity(), 0};
        while (uppers < 3) upper[uppers++] = {std::numeric_limits<double>::infinity(), 0};
    }

    // Truncating a bound gives at most its ceiling and at least its floor, so the span
    // only widens; the bounds are held inside the picture's range first. Holding and
    // truncating never reverse an order, so the first column kept by the farthest of
    // the lower edges is the farthest of theirs, and the same for the ends.
    std::pair<std::int64_t, std::int64_t> span(double py, std::int64_t first, std::int64_t last) const {
        double const low_end = static_cast<double>(first) - 4, high_end = static_cast<double>(last) + 4;
        auto at = [py](Line const& line) { return line.at_zero + line.per_row * py; };
        double low = std::max(std::max(at(lower[0]), at(lower[1])), at(lower[2]));
        double high = std::min(std::min(at(upper[0]), at(upper[1])), at(upper[2]));
        std::int64_t lo = std::max(first, static_cast<std::int64_t>(std::min(std::max(low, low_end), high_end)) - 2);
        std::int64_t hi = std::min(last, static_cast<std::int64_t>(std::min(std::max(high, low_end), high_end)) + 3);
        if (!(lo < hi)) return {first, first};
        return {lo, hi};
    }
};

// Four or eight lanes of single-precision floats and their comparison masks, in the
// compiler's own vector types: each lane does exactly what the scalar code does, so the
// bytes drawn are the same. Everything that handles eight is inlined into the function
// built for processors that have them.
template <int N>
struct Wide;
template <>
struct Wide<4> {
    using Floats = float __attribute__((vector_size(16)));
    using Lanes = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct Wide<8> {
    using Floats = float __attribute__((vector_size(32)));
    using Lanes = std::int32_t __attribute__((vector_size(32)));
};

// One bit per lane whose mask is set, lane 0 lowest; eight lanes are taken as two
// fours, and the mask is passed by reference, so that no call passes eight lanes.
template <int N>
[[gnu::always_inline]] inline unsigned lane_bits(typename Wide<N>::Lanes const& mask) {
    if constexpr (N == 8) {
        return lane_bits<4>(__builtin_shufflevector(mask, mask, 0, 1, 2, 3)) |
               lane_bits<4>(__builtin_shufflevector(mask, mask, 4, 5, 6, 7)) << 4;
    } else {
#if defined(__SSE__)
        return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<Wide<4>::Floats>(mask)));
#else
        unsigned found = 0;
        for (int lane = 0; lane < 4; ++lane) found |= mask[lane] ? 1u << lane : 0u;
        return found;
#endif
    }
}

using Floats = Wide<4>::Floats;
[[gnu::always_inline]] inline Floats splat(float value) { return Floats{} + value; }
using Lanes = Wide<4>::Lanes;
constexpr std::int64_t k_most_lanes = 8;

// `to_byte` of four values at once, lane by lane the same steps.
[[gnu::always_inline]] inline Lanes to_bytes(Floats value) {
    value = reinterpret_cast<Floats>(reinterpret_cast<Lanes>(value) & (value > 0));
    Lanes top = value >= 255;
    value = reinterpret_cast<Floats>((reinterpret_cast<Lanes>(value) & ~top) | (reinterpret_cast<Lanes>(splat(255)) & top));
    Lanes whole = __builtin_convertvector(value, Lanes);
    return whole - (value - __builtin_convertvector(whole, Floats) >= 0.5f);
}

// Corners this close to the picture keep every weight's numerator, when not zero, far
// above the smallest float, so its sign is the sign of the weight itself.
constexpr float k_trusted_side = 1048576.0f;

// What a pixel inside the triangle and nearer than what is stored draws.
struct Fragment {
    Target const& target;
    Corner const& a;
    Corner const& b;
    Corner const& c;
    Texture const& texture;
    float shade;
    float alpha;
    bool opaque;

    // Inlined where it is called, so it is built for the same lanes as its caller.
    [[gnu::always_inline]] void operator()(std::size_t pixel, std::size_t depth_at, float wa, float wb, float wc,
                                           float d) const {
        auto texel_at = [](float value, std::uint32_t size) {
            auto truncated = static_cast<std::int64_t>(value);
            return static_cast<std::size_t>(std::clamp<std::int64_t>(truncated, 0, std::int64_t(size) - 1));
        };
        auto tex_w = static_cast<float>(texture.width), tex_h = static_cast<float>(texture.height);
        std::size_t s = texel_at((wa * a.u + wb * b.u + wc * c.u) * tex_w, texture.width);
        std::size_t t = texel_at((wa * a.v + wb * b.v + wc * c.v) * tex_h, texture.height);
        std::uint8_t const* texel = texture.rgba.data() + (t * texture.width + s) * 4;
        if (texel[3] < 128) {
            return;
        }
        std::uint8_t* out = target.image + pixel * 4;
        if (opaque) {
            target.depth[depth_at] = d;
            target.winner[depth_at] = 0;
            Lanes bytes = to_bytes(Floats{float(texel[0]), float(texel[1]), float(texel[2]), 0} * shade);
            for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(bytes[i]);
            out[3] = 255;
            return;
        }
        float sa = texel[3] * alpha / 255, da = out[3] / 255.0f;
        float total = sa + (1 - sa) * da;
        for (int i = 0; i < 3; ++i) {
            out[i] = to_byte((sa * texel[i] * shade + (1 - sa) * da * out[i]) / std::max(total, 0.000001f));
        }
        out[3] = to_byte(255 * total);
    }
};

// A triangle's rows, ready to be weighed.
struct Rows {
    std::int64_t row_start, row_end, column_start, column_end;
    float area, inverse;
    // Not a number when nothing may be dropped early; see `prepare_triangle`.
    float never, weight_margin, depth_margin;
    // The nearest corner's depth less the margin: a pixel whose stored depth is no
    // farther is nearer than any of the triangle's can be.
    float nearest;
};

// A triangle as it is drawn: its corners and face found in the picture's order, its
// rows bounded once (see `prepare_triangle`), then drawn row by row by every band its
// rows cross.
struct Triangle {
    Corner a, b, c;
    Texture const* texture;
    float shade;
    float alpha;
    bool opaque;
    Rows rows{};
    RowBounds bounds{};
    // Opaque, with a texture small enough that its texel's place fits 32 bits and its
    // last column and row are exact as floats: its colour waits for the last opaque
    // triangle. Any other opaque triangle puts its colour in at once.
    bool deferred = false;
};

// `texel_at` of `Fragment` for every lane, as the same steps would give it: the column
// of a value past the 64-bit integers (or not a number) is 0, a value past the last
// column is the last, below 0 is 0, else the value truncated. Lanes are passed by
// reference, as in `lane_bits`.
template <int N>
[[gnu::always_inline]] inline void texel_lanes(typename Wide<N>::Floats const& value, std::uint32_t size,
                                               typename Wide<N>::Lanes& column) {
    using F = typename Wide<N>::Floats;
    using L = typename Wide<N>::Lanes;
    F const last = F{} + static_cast<float>(size - 1);
    L in_range = value < 9223372036854775808.0f;
    F held = reinterpret_cast<F>(reinterpret_cast<L>(value) & (value > 0));
    L below_last = held < last;
    held = reinterpret_cast<F>((reinterpret_cast<L>(held) & below_last) | (reinterpret_cast<L>(last) & ~below_last));
    column = __builtin_convertvector(held, L) & in_range;
}

// The rows a triangle may draw, apart from the rest so that a band finds the triangles
// crossing it in a short list; none for a triangle that draws nothing.
struct RowRange {
    std::int64_t start = 0, end = 0;
};

// The weights of a pixel are two numerators over the area, and the third is what the
// two leave of 1. Dividing is what costs, and most pixels weighed are outside or behind
// what is drawn already: those are told apart without dividing. With a reciprocal taken
// once, the first two weights keep their signs exactly, and the third weight and the
// depth come within far less than the margins used here, so a pixel is dropped only
// when its exact weights would drop it too. The pixels left are weighed exactly as one
// pixel at a time, by division.
template <int N, bool Deferred>
[[gnu::always_inline]] inline void draw_rows(Target const& target, Triangle const& triangle, std::uint32_t id,
                                             std::int64_t row_from, std::int64_t row_to) {
    Corner const &a = triangle.a, &b = triangle.b, &c = triangle.c;
    Rows const& rows = triangle.rows;
    Fragment const fragment{target, a, b, c, *triangle.texture, triangle.shade, triangle.alpha, triangle.opaque};
    using F = typename Wide<N>::Floats;
    using L = typename Wide<N>::Lanes;
    constexpr unsigned all = (1u << N) - 1;
    F const never = F{} + (rows.never), weight_margin = F{} + (rows.weight_margin),
            depth_margin = F{} + (rows.depth_margin), nearest = F{} + (rows.nearest);
    F const ax = F{} + (a.x), bx = F{} + (b.x), cx = F{} + (c.x);
    F const az = F{} + (a.z), bz = F{} + (b.z), cz = F{} + (c.z);
    F lane_offsets{};
    for (int lane = 0; lane < N; ++lane) lane_offsets[lane] = static_cast<float>(lane) + 0.5f;
    // Below this column a lane's centre, the column plus its lane plus a half, is the
    // same float however it is summed.
    constexpr std::int64_t k_exact_columns = 1 << 22;

    for (std::int64_t row = row_from; row < row_to; ++row) {
        float py = static_cast<float>(row) + 0.5f;
        auto [first, last] = triangle.bounds.span(py, rows.column_start, rows.column_end);
        std::size_t row_pixel = static_cast<std::size_t>(row) * target.width;
        std::size_t row_depth = static_cast<std::size_t>(row) * target.depth_stride;
        F const ay = F{} + (a.y - py), by = F{} + (b.y - py), cy = F{} + (c.y - py);
        F const row_end_column = F{} + (static_cast<float>(last));
        for (std::int64_t column = first; column < last; column += N) {
            F px = F{} + (static_cast<float>(column)) + lane_offsets;
            L beyond = px >= row_end_column;
            if (column >= k_exact_columns) [[unlikely]] {
                for (int lane = 0; lane < N; ++lane) {
                    px[lane] = static_cast<float>(column + lane) + 0.5f;
                    beyond[lane] = column + lane >= last ? -1 : 0;
                }
            }
            F stored;
            std::memcpy(&stored, target.depth + row_depth + static_cast<std::size_t>(column), sizeof stored);
            if (lane_bits<N>((nearest >= stored) | beyond) == all) continue;
            F na = (bx - px) * cy - (cx - px) * by;
            F nb = (cx - px) * ay - (ax - px) * cy;
            F qa = na * rows.inverse, qb = nb * rows.inverse;
            F qc = 1 - qa - qb;
            F qd = qa * az + qb * bz + qc * cz;
            // The depth's margin holds for lanes whose weights pass: they sum to about 1.
            L outside = (qa < never) | (qb < never) | (qc < weight_margin) | (qd - depth_margin >= stored) | beyond;
            if (lane_bits<N>(outside) == all) continue;
            F wa = na / rows.area;
            F wb = nb / rows.area;
            F wc = 1 - wa - wb;
            F d = wa * az + wb * bz + wc * cz;
            // A weight that is not a number counts as inside.
            unsigned drawn = lane_bits<N>(~(outside | (wa < 0) | (wb < 0) | (wc < 0)) & (d < stored));
            if constexpr (Deferred) {
                if (drawn == 0) continue;
                Texture const& texture = *triangle.texture;
                F const tex_w = F{} + static_cast<float>(texture.width), tex_h = F{} + static_cast<float>(texture.height);
                L s, t;
                texel_lanes<N>((wa * a.u + wb * b.u + wc * c.u) * tex_w, texture.width, s);
                texel_lanes<N>((wa * a.v + wb * b.v + wc * c.v) * tex_h, texture.height, t);
                L const texel = t * static_cast<std::int32_t>(texture.width) + s;
                std::uint8_t const* rgba = texture.rgba.data();
                for (; drawn != 0; drawn &= drawn - 1) {
                    int lane = __builtin_ctz(drawn);
                    auto place = static_cast<std::uint32_t>(texel[lane]);
                    if (rgba[std::size_t(place) * 4 + 3] < 128) continue;
                    std::size_t at = row_depth + static_cast<std::size_t>(column + lane);
                    target.depth[at] = d[lane];
                    target.winner[at] = id;
                    target.winner_texel[at] = place;
                }
            } else {
                for (; drawn != 0; drawn &= drawn - 1) {
                    int lane = __builtin_ctz(drawn);
                    auto at = static_cast<std::size_t>(column + lane);
                    fragment(row_pixel + at, row_depth + at, wa[lane], wb[lane], wc[lane], d[lane]);
                }
            }
        }
    }
}

using DrawRows = void (*)(Target const&, Triangle const&, std::uint32_t, std::int64_t, std::int64_t);

template <bool Deferred>
void draw_rows_4(Target const& target, Triangle const& triangle, std::uint32_t id, std::int64_t row_from,
                 std::int64_t row_to) {
    draw_rows<4, Deferred>(target, triangle, id, row_from, row_to);
}

#if defined(__x86_64__)
// Eight lanes where the processor has them. The vector instructions round exactly as
// the four-lane ones; fused multiply-adds, which would not, stay off.
template <bool Deferred>
[[gnu::target("avx2")]] void draw_rows_8(Target const& target, Triangle const& triangle, std::uint32_t id,
                                         std::int64_t row_from, std::int64_t row_to) {
    draw_rows<8, Deferred>(target, triangle, id, row_from, row_to);
}

bool const k_eight_lanes = __builtin_cpu_supports("avx2");
#endif

// A triangle that can draw no pixel (too thin, or wholly off the picture) gets no rows;
// the rows of the others are bounded here, once.
RowRange prepare_triangle(Triangle& triangle, std::uint32_t width, std::uint32_t height) {
    Corner const &a = triangle.a, &b = triangle.b, &c = triangle.c;
    float area = (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 0.000001f) {
        return {};
    }
    Rows& rows = triangle.rows;
    rows.column_start = static_cast<std::int64_t>(std::max(0.0f, std::floor(std::min({a.x, b.x, c.x}))));
    rows.column_end = std::min<std::int64_t>(width, static_cast<std::int64_t>(std::max(0.0f, std::ceil(std::max({a.x, b.x, c.x})))));
    rows.row_start = static_cast<std::int64_t>(std::max(0.0f, std::floor(std::min({a.y, b.y, c.y}))));
    rows.row_end = std::min<std::int64_t>(height, static_cast<std::int64_t>(std::max(0.0f, std::ceil(std::max({a.y, b.y, c.y})))));
    if (!(rows.row_start < rows.row_end) || !(rows.column_start < rows.column_end)) {
        return {};
    }
    rows.area = area;
    rows.inverse = 1 / area;

    bool trusted = true;
    float z_most = 0;
    for (Corner const* corner : {&a, &b, &c}) {
        trusted = trusted && std::fabs(corner->x) <= k_trusted_side && std::fabs(corner->y) <= k_trusted_side &&
                  std::isfinite(corner->z);
        z_most = std::max(z_most, std::fabs(corner->z));
    }
    // An untrusted triangle drops nothing early: bounds no value passes.
    rows.never = trusted ? 0.0f : std::numeric_limits<float>::quiet_NaN();
    rows.weight_margin = -0.00004f + rows.never;
    rows.depth_margin = 0.00002f * (z_most + 1) + rows.never;
    // A drawn pixel's weights are at least 0 and sum to 1 within a few roundings, so its
    // depth is the nearest corner's within far less than the margin.
    rows.nearest = std::min({a.z, b.z, c.z}) - rows.depth_margin;
    triangle.bounds = RowBounds(a, b, c, area);
    constexpr std::uint32_t k_exact_side = 1u << 24;
    Texture const& texture = *triangle.texture;
    triangle.deferred = triangle.opaque && texture.width <= k_exact_side && texture.height <= k_exact_side &&
                        std::uint64_t(texture.width) * texture.height <= (1u << 28);
    return {rows.row_start, rows.row_end};
}

struct Pending {
    ModelNode const* node;
    Mat4 parent;
};

void add_part(std::vector<Triangle>& triangles, std::vector<Pending>& stack, PreviewPart const& part, Mat4 const& view,
              bool opaque) {
    Texture const& texture = *part.texture;
    if (texture.width == 0 || texture.height == 0 || texture.rgba.size() < std::size_t(texture.width) * texture.height * 4) {
        return;
    }
    stack.assign(1, {&part.tree(), part.matrix});
    while (!stack.empty()) {
        Pending entry = stack.back();
        stack.pop_back();
        Mat4 world = entry.parent * posed_matrix(*entry.node, part.pose);
        Mat4 final_matrix = view * world;
        for (Face const& face : entry.node->faces) {
            Vec3 n = final_matrix.apply_direction(face.normal);
            float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            float inverse = 1 / length;
            float shade = 0.55f;
            bool valid = std::isfinite(inverse) && inverse > 0;
            if (valid) {
                n = {n[0] * inverse, n[1] * inverse, n[2] * inverse};
                shade = std::min(1.0f, 0.55f + 0.25f * std::max(0.0f, -n[1]) + 0.2f * std::max(0.0f, -n[2]));
            }
            if (!opaque && valid && n[2] > 0) {
                continue;
            }
            std::array<Corner, 4> corners{};
            for (std::size_t i = 0; i < 4; ++i) {
                Vertex const& v = face.vertices[i];
                Vec3 p = final_matrix.apply({v.x / 16, v.y / 16, v.z / 16});
                corners[i] = {p[0], p[1], p[2], v.u, v.v};
            }
            triangles.push_back({corners[0], corners[1], corners[2], &texture, shade, part.alpha, opaque});
            triangles.push_back({corners[0], corners[2], corners[3], &texture, shade, part.alpha, opaque});
        }
        for (ModelNode const& child : entry.node->children) {
            stack.push_back({&child, world});
        }
    }
}

// A few threads kept for the life of the program that share out a picture's bands of
// rows with the thread asking for it. The asking thread draws bands too, so a picture
// is finished even when no helper wakes; a second picture asked for while one is being
// shared is drawn by its own thread alone. What a band throws (running out of memory)
// reaches the asking thread once every band is done.
class BandPool {
public:
    struct Job {
        void (*draw)(void* context, int band);
        void* context;
        int bands;
        std::atomic<int> next{0};
        int finished = 0;  // guarded by the pool's mutex
        int helpers = 0;   // guarded by the pool's mutex
        std::exception_ptr failure{};  // the first, guarded by the pool's mutex
    };

    explicit BandPool(unsigned helpers) {
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                m_threads.emplace_back([this] { help(); });
            } catch (std::system_error const&) {
                break;  // fewer helpers; the asking thread still draws every band left
            }
        }
    }
    ~BandPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }
    BandPool(BandPool const&) = delete;
    BandPool& operator=(BandPool const&) = delete;

    bool has_helpers() const { return !m_threads.empty(); }

    void run(Job& job) {
        bool shared = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_job == nullptr && !m_threads.empty()) {
                m_job = &job;
                ++m_serial;
                shared = true;
            }
        }
        if (shared) m_wake.notify_all();
        int drawn = draw_bands(job);
        std::unique_lock lock(m_mutex);
        if (shared) {
            m_job = nullptr;
            job.finished += drawn;
            m_done.wait(lock, [&] { return job.finished == job.bands && job.helpers == 0; });
        }
        if (job.failure) std::rethrow_exception(job.failure);
    }

private:
    int draw_bands(Job& job) {
        int drawn = 0;
        for (int band = job.next.fetch_add(1); band < job.bands; band = job.next.fetch_add(1)) {
            try {
                job.draw(job.context, band);
            } catch (...) {
                std::lock_guard lock(m_mutex);
                if (!job.failure) job.failure = std::current_exception();
            }
            ++drawn;
        }
        return drawn;
    }

    void help() {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || (m_job != nullptr && m_serial != seen); });
            if (m_stop) return;
            seen = m_serial;
            Job& job = *m_job;
            ++job.helpers;
            lock.unlock();
            int drawn = draw_bands(job);
            lock.lock();
            job.finished += drawn;
            --job.helpers;
            if (job.finished == job.bands && job.helpers == 0) m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    Job* m_job = nullptr;
    std::uint64_t m_serial = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// Up to three helpers beside the asking thread: the preview is one small picture among
// the window's work, and more threads buy little on a busy machine.
BandPool& band_pool() {
    static BandPool pool(std::min(3u, std::max(1u, std::thread::hardware_concurrency()) - 1));
    return pool;
}

// A part's triangles, gathered and bounded on whichever thread takes the part.
struct PartTriangles {
    std::vector<Triangle> triangles;
    std::vector<RowRange> ranges;
    std::vector<Pending> stack;
};

// What a render keeps between pictures on the thread that asks for them.
struct Scratch {
    std::vector<PreviewPart const*> order;
    std::vector<PartTriangles> parts;
    std::vector<Triangle const*> triangles;
    std::vector<RowRange> ranges;
    std::vector<std::vector<std::uint32_t>> bands;
    std::vector<float> depth;
    std::vector<std::uint32_t> winner;
    std::vector<std::uint32_t> winner_texel;
};

struct Gathering {
    std::span<PreviewPart const* const> order;  // opaque parts first
    std::size_t opaque_parts;
    std::span<PartTriangles> parts;
    Mat4 const& view;
    std::uint32_t width, height;

    static void gather_part(void* context, int at) {
        auto const& work = *static_cast<Gathering const*>(context);
        auto index = static_cast<std::size_t>(at);
        PartTriangles& part = work.parts[index];
        part.triangles.clear();
        add_part(part.triangles, part.stack, *work.order[index], work.view, index < work.opaque_parts);
        part.ranges.resize(part.triangles.size());
        for (std::size_t i = 0; i < part.triangles.size(); ++i) {
            part.ranges[i] = prepare_triangle(part.triangles[i], work.width, work.height);
        }
    }
};

struct Bands {
    Target target;
    std::span<Triangle const* const> triangles;
    std::span<RowRange const> ranges;
    std::span<std::vector<std::uint32_t> const> crossing;  // by band, the triangles crossing it in order
    std::size_t opaque;  // the opaque triangles come first
    std::uint32_t height;
    int count;
    DrawRows draw;
    DrawRows draw_deferred;

    std::int64_t first_row(int band) const { return std::int64_t(height) * band / count; }

    int band_of(std::int64_t row) const {
        auto band = static_cast<int>(row * count / std::int64_t(height));
        while (band + 1 < count && first_row(band + 1) <= row) ++band;
        while (band > 0 && first_row(band) > row) --band;
        return band;
    }

    // The colour of the texel each pixel's last opaque triangle drew, as `Fragment` puts it.
    void put_colours(std::int64_t from, std::int64_t to) const {
        for (std::int64_t row = from; row < to; ++row) {
            std::size_t row_depth = std::size_t(row) * target.depth_stride;
            std::uint8_t* out = target.image + std::size_t(row) * target.width * 4;
            for (std::size_t column = 0; column < target.width; ++column, out += 4) {
                std::uint32_t id = target.winner[row_depth + column];
                if (id == 0) continue;
                Triangle const& triangle = *triangles[id - 1];
                std::uint8_t const* texel = triangle.texture->rgba.data() + std::size_t(target.winner_texel[row_depth + column]) * 4;
                Lanes bytes = to_bytes(Floats{float(texel[0]), float(texel[1]), float(texel[2]), 0} * triangle.shade);
                for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(bytes[i]);
                out[3] = 255;
            }
        }
    }

    // Each band clears its own rows and then draws every triangle that crosses them, in
    // the picture's order, so every pixel sees the same triangles in the same order as
    // when the picture is drawn in one piece.
    static void draw_band(void* context, int band) {
        auto const& bands = *static_cast<Bands const*>(context);
        std::int64_t from = bands.first_row(band), to = bands.first_row(band + 1);
        Target const& target = bands.target;
        std::fill(target.depth + from * target.depth_stride, target.depth + to * target.depth_stride,
                  std::numeric_limits<float>::infinity());
        std::fill(target.winner + from * target.depth_stride, target.winner + to * target.depth_stride, 0u);
        auto draw = [&](std::size_t i) {
            std::int64_t row_from = std::max(from, bands.ranges[i].start), row_to = std::min(to, bands.ranges[i].end);
            if (row_from >= row_to) return;
            Triangle const& triangle = *bands.triangles[i];
            (triangle.deferred ? bands.draw_deferred : bands.draw)(target, triangle, static_cast<std::uint32_t>(i + 1),
                                                                   row_from, row_to);
        };
        bool coloured = false;
        for (std::uint32_t i : bands.crossing[static_cast<std::size_t>(band)]) {
            if (i >= bands.opaque && !coloured) {
                bands.put_colours(from, to);
                coloured = true;
            }
            draw(i);
        }
        if (!coloured) bands.put_colours(from, to);
    }
};

// Rows in a band when the split is left to the picture: enough that setting up a band
// costs little beside drawing it, few enough that the helpers share the work evenly.
constexpr std::uint32_t k_band_rows = 24;
constexpr int k_most_bands = 16;

Mat4 rotation_x(float a) { return rotation_from_euler(a, 0, 0); }
Mat4 rotation_y(float a) { return rotation_from_euler(0, a, 0); }

}  // namespace

std::vector<std::uint8_t> render_preview(std::span<PreviewPart const> parts, std::uint32_t width, std::uint32_t height,
                                         Mat4 const& view) {
    return render_preview(parts, width, height, view, PreviewSplit{});
}

std::vector<std::uint8_t> render_preview(std::span<PreviewPart const> parts, std::uint32_t width, std::uint32_t height,
                                         Mat4 const& view, PreviewSplit split) {
    std::size_t pixels = std::size_t(width) * height;
    std::vector<std::uint8_t> image(pixels * 4, 0);
    if (pixels == 0) return image;
    thread_local Scratch scratch;
    scratch.order.clear();
    for (PreviewPart const& part : parts) {
        if (part.alpha >= 1) scratch.order.push_back(&part);
    }
    std::size_t opaque_parts = scratch.order.size();
    for (PreviewPart const& part : parts) {
        if (part.alpha < 1) scratch.order.push_back(&part);
    }
    if (scratch.parts.size() < scratch.order.size()) scratch.parts.resize(scratch.order.size());
    Gathering gathering{scratch.order, opaque_parts, scratch.parts, view, width, height};
    auto part_count = static_cast<int>(scratch.order.size());
    bool pooled = split.bands != 1 && band_pool().has_helpers();
    if (part_count > 1 && pooled) {
        BandPool::Job job{&Gathering::gather_part, &gathering, part_count};
        band_pool().run(job);
    } else {
        for (int at = 0; at < part_count; ++at) Gathering::gather_part(&gathering, at);
    }
    // Only triangles with rows to draw are listed, the opaque ones first.
    scratch.triangles.clear();
    scratch.ranges.clear();
    std::size_t opaque = 0;
    for (std::size_t at = 0; at < scratch.order.size(); ++at) {
        PartTriangles const& part = scratch.parts[at];
        for (std::size_t i = 0; i < part.triangles.size(); ++i) {
            if (!(part.ranges[i].start < part.ranges[i].end)) continue;
            scratch.triangles.push_back(&part.triangles[i]);
            scratch.ranges.push_back(part.ranges[i]);
        }
        if (at + 1 == opaque_parts) opaque = scratch.triangles.size();
    }

    std::size_t depth_stride = std::size_t(width) + k_most_lanes;
    if (scratch.depth.size() < depth_stride * height) {
        scratch.depth.resize(depth_stride * height);
        scratch.winner.resize(depth_stride * height);
        scratch.winner_texel.resize(depth_stride * height);
    }

    int count = split.bands > 0 ? split.bands : static_cast<int>(std::clamp<std::uint32_t>(height / k_band_rows, 1, k_most_bands));
    count = std::min<int>(count, static_cast<int>(height));
    if (split.bands == 0 && !band_pool().has_helpers()) count = 1;
    DrawRows draw = &draw_rows_4<false>, draw_deferred = &draw_rows_4<true>;
#if defined(__x86_64__)
    if (k_eight_lanes && split.lanes != 4) {
        draw = &draw_rows_8<false>;
        draw_deferred = &draw_rows_8<true>;
    }
#endif
    Target target{image.data(), scratch.depth.data(), scratch.winner.data(), scratch.winner_texel.data(), width, depth_stride};
    if (scratch.bands.size() < std::size_t(count)) scratch.bands.resize(std::size_t(count));
    for (int band = 0; band < count; ++band) scratch.bands[std::size_t(band)].clear();
    Bands bands{target, scratch.triangles, scratch.ranges, std::span(scratch.bands).first(std::size_t(count)), opaque, height,
                count, draw, draw_deferred};
    for (std::size_t i = 0; i < scratch.ranges.size(); ++i) {
        for (int band = bands.band_of(scratch.ranges[i].start), end = bands.band_of(scratch.ranges[i].end - 1); band <= end; ++band) {
            scratch.bands[std::size_t(band)].push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (count == 1) {
        Bands::draw_band(&bands, 0);
    } else {
        BandPool::Job job{&Bands::draw_band, &bands, count};
        band_pool().run(job);
    }
    return image;
}

Mat4 camera_matrix(std::uint32_t width, std::uint32_t height, ViewerCamera const& camera) {
    auto w = static_cast<float>(width), h = static_cast<float>(height);
    float s = h / 3 * camera.zoom;
    float e = 0.4f - 0.65f * std::clamp((camera.zoom - 1) * 0.5f, 0.0f, 1.0f);
    return Mat4::translation(w / 2, h / 2, 0) * Mat4::scaling(s, s, s) * rotation_x(camera.pitch * k_degree) *
           rotation_y(camera.yaw * k_degree) * Mat4::translation(0, -e, 0);
}

std::vector<std::uint8_t> preview_camera(std::span<PreviewPart const> parts, std::uint32_t width, std::uint32_t height,
                                         ViewerCamera const& camera) {
    return render_preview(parts, width, height, camera_matrix(width, height, camera));
}

std::optional<Mat4> bone_matrix(ModelNode const& node, Mat4 const& parent, std::string const& name,
                                std::span<PoseEntry const> pose) {
    Mat4 world = parent * posed_matrix(node, pose);
    if (node.name == name) {
        return world;
    }
    for (ModelNode const& child : node.children) {
        if (auto found = bone_matrix(child, world, name, pose)) {
            return found;
        }
    }
    return std::nullopt;
}

ModelNode trail_node(CheckedTrail const& trail) {
    ModelNode node;
    node.name = "trail";
    float sprites = static_cast<float>(std::max<std::uint32_t>(trail.sprites, 1));
    float lifetime = static_cast<float>(trail.lifetime);
    float spacing = std::min(16 / trail.rate, 2.2f);
    float start = trail.from == EffectSpot::Feet ? 22.4f : 9.6f;
    for (std::uint32_t i = 0; i < 14; ++i) {
        std::uint32_t h = i * 3635633u;
        std::uint32_t r1 = ((h + 8672215u) >> 8) & 65535u;
        std::uint32_t r2 = (h >> 8) & 65535u;
        auto fi = static_cast<float>(i);
        float age = (fi + 0.5f) / 14 * lifetime;
        float size = trail.size[0] + (trail.size[1] - trail.size[0]) * static_cast<float>(r1) / 65535;
        if (trail.fade) {
            size *= std::min(1.0f, std::max(0.2f, 3 * (1 - age / lifetime)));
        }
        float y = std::min(start + trail.gravity * 0.5f * age * age * 16, 24.0f);
        float side = 2 + 3 * static_cast<float>(r2) / 65535;
        if (i % 2 == 1) {
            side = -side;
        }
        float x = std::sin(0.2f * age + fi) * trail.drift + side;
        float z = 3 + spacing * fi;
        float frame = static_cast<float>(i % static_cast<std::uint32_t>(sprites));
        float half = size / 2;
        Face face;
        face.vertices = {{{x + half, y - half, z, (frame + 1) / sprites, 0},
                          {x - half, y - half, z, frame / sprites, 0},
                          {x - half, y + half, z, frame / sprites, 1},
                          {x + half, y + half, z, (frame + 1) / sprites, 1}}};
        face.normal = {0, 0, -1};
        node.faces.push_back(face);
    }
    return node;
}

std::vector<PreviewPart> item_preview_parts(ItemModel const& item, ModelNode const& player,
                                            std::span<PoseEntry const> player_pose, float t) {
    std::vector<PreviewPart> parts;
    std::vector<PoseEntry> pose = animated_pose(item, t);
    switch (item.slot) {
        case Slot::Companion: {
            Vec3 anchor = item.companion ? item.companion->anchor : Vec3{0, 0, 0};
            parts.push_back({Mat4::translation(anchor[0] / 16, anchor[1] / 16, anchor[2] / 16), &item.main_root, nullptr,
                             &item.texture, pose, 1});
            break;
        }
        case Slot::Trail:
            if (item.trail) {
                parts.push_back({Mat4{}, nullptr, std::make_shared<ModelNode const>(trail_node(*item.trail)), &item.texture, {}, 1});
            }
            break;
        case Slot::Aura:
            parts.push_back({Mat4::translation(0, 1.5f, 0), &item.main_root, nullptr, &item.texture, pose,
                             item.aura ? item.aura->alpha : 1.0f});
            break;
        default: {
            auto add = [&](ModelNode const& root, Bone bone) {
                if (auto matrix = bone_matrix(player, Mat4{}, std::string(bone_word(bone)), player_pose)) {
                    parts.push_back({*matrix, &root, nullptr, &item.texture, pose, 1});
                }
            };
            add(item.main_root, item.bone);
            for (BoneRoot const& group : item.bone_roots) {
                add(group.root, group.bone);
            }
            break;
        }
    }
    return parts;
}

std::vector<PreviewPart> outfit_scene(ModelNode const& player, Texture const& skin,
                                      std::span<std::shared_ptr<ItemModel const> const> items, float t) {
    std::vector<PreviewPart> parts{{Mat4{}, &player, nullptr, &skin, {}, 1}};
    for (auto const& item : items) {
        auto item_parts = item_preview_parts(*item, player, {}, t);
        std::move(item_parts.begin(), item_parts.end(), std::back_inserter(parts));
    }
    return parts;
}

}  // namespace varneth::cosmetic_items
