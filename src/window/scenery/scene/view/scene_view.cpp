#include "window/scenery/scene/view/scene_view.hpp"

#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "ui/painter.hpp"
#include "ui/tasks.hpp"
#include "ui/window.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"

namespace varneth::scenery {

namespace {

using namespace std::chrono_literals;

constexpr ui::Duration k_tick = 31ms;
constexpr ui::Rgba k_night = ui::Rgba::hex(0x0A0919);

double seconds(ui::Duration d) { return std::chrono::duration<double>(d).count(); }

// The glow's opacity pulsing at t, held to eight bits as a GPU holds an alpha (within
// 1/510 of the pulse): its cells change only in the frames that take a step, about
// half of them, where an opacity of each frame's own changed a few of them scattered
// over the whole glow in every frame, all to be drawn again.
float glow_pulse(double t) { return std::round(static_cast<float>(0.9 + 0.1 * std::sin(0.9 * t)) * 255) / 255; }

// Layers baked ahead, with the sky and glow of their cells at the size they were baked
// for, which the first frame's painting works out next.
struct BakedAhead {
    scene::BakedLayers layers;
    scene::CellSky cells;
};

// The bake made ahead for the process's first one, and where each is: the first bake
// takes it or goes on without it, once.
struct BakeAhead {
    std::mutex mutex;
    std::condition_variable done;
    bool baking = false;
    bool first_gone = false;
    std::optional<BakeInputs> inputs;
    std::optional<BakedAhead> baked;
};

BakeAhead& bake_ahead_slot() {
    static BakeAhead s_slot;
    return s_slot;
}

// The layers made ahead for the first bake, when they are of `inputs`; waits for a bake
// ahead under way. Every later bake finds none.
std::optional<BakedAhead> take_bake_ahead(BakeInputs const& inputs) {
    auto& slot = bake_ahead_slot();
    std::unique_lock lock(slot.mutex);
    if (slot.first_gone) return std::nullopt;
    slot.first_gone = true;
    slot.done.wait(lock, [&] { return !slot.baking; });
    std::optional<BakedAhead> taken;
    if (slot.baked && slot.inputs == inputs) taken = std::move(slot.baked);
    slot.baked.reset();
    return taken;
}

}  // namespace

void bake_ahead(BakeInputs inputs) {
    auto& slot = bake_ahead_slot();
    {
        std::lock_guard lock(slot.mutex);
        if (slot.first_gone || slot.baking || slot.baked) return;
        slot.baking = true;
    }
    std::optional<BakedAhead> baked;
    try {
        auto layers = scene::bake_layers(inputs.tint, inputs.coarse, inputs.width, inputs.height, inputs.scale, inputs.max_side);
        auto cells = scene::cell_sky(layers, inputs.width, inputs.height);
        baked = BakedAhead{std::move(layers), std::move(cells)};
    } catch (std::exception const&) {
        // The first bake makes its own.
    }
    {
        std::lock_guard lock(slot.mutex);
        slot.baking = false;
        slot.inputs = inputs;
        slot.baked = std::move(baked);
    }
    slot.done.notify_all();
}

// Everything one frame paints, copied out of the Scene for the canvas.
struct Scene::Frame {
    std::shared_ptr<ui::ImageData const> sky, glow;
    ui::Bounds glow_rect;
    float glow_opacity = 1;
    std::vector<scene::Quad> quads;
    std::vector<scene::Run> runs;
    struct Ridge {
        std::shared_ptr<ui::ImageData const> image;
        ui::Bounds bounds;
    };
    std::vector<Ridge> ridges;
    std::vector<scene::LitFirefly> fireflies;
    std::uint32_t firefly_colour = scene::k_firefly_colour;
    float cell = 1;
    // Where the frame is drawn at one pixel per cell: the sky, glow, runs and ridges in
    // one picture, the cells under the runs and ridges marked; else empty.
    std::shared_ptr<ui::ImageData const> cells;
    std::int32_t cols = 0, rows = 0;
    std::vector<std::uint8_t> const* covered = nullptr;
};

namespace {

using Frame = Scene::Frame;

ui::Rgba rgba_of(std::uint32_t colour, float alpha) { return ui::Rgba::hex(colour, alpha); }

// A star or a meteor's dot over the frame drawn in cells: where a run or a ridge fills
// a cell it touches, only its parts in the open cells, each clipped to its cell, as
// drawing it under the runs and ridges shows it.
void paint_behind_cells(ui::Quad shape, Frame const& frame, ui::Point origin, ui::Painter& painter) {
    float c = frame.cell;
    auto const& covered = *frame.covered;
    float left = shape.bounds.origin.x - origin.x, top = shape.bounds.origin.y - origin.y;
    auto first = [c](float v) { return static_cast<std::int32_t>(std::floor(v / c)); };
    std::int32_t c0 = first(left), c1 = first(std::nextafter(left + shape.bounds.size.width, left));
    std::int32_t r0 = first(top), r1 = first(std::nextafter(top + shape.bounds.size.height, top));
    auto open = [&](std::int32_t col, std::int32_t row) {
        return col < 0 || row < 0 || col >= frame.cols || row >= frame.rows ||
               !covered[std::size_t(row) * std::size_t(frame.cols) + std::size_t(col)];
    };
    bool all_open = true, none_open = true;
    for (auto row = r0; row <= r1; ++row) {
        for (auto col = c0; col <= c1; ++col) (open(col, row) ? none_open : all_open) = false;
    }
    if (all_open) return painter.quad(std::move(shape));
    if (none_open) return;
    for (auto row = r0; row <= r1; ++row) {
        for (auto col = c0; col <= c1; ++col) {
            if (!open(col, row)) continue;
            painter.push_clip({{origin.x + col * c, origin.y + row * c}, {c, c}});
            painter.quad(shape);
            painter.pop_clip();
        }
    }
}

// Every layer at the view's size, one after another: where the ridges can't be one
// picture.
void paint_layers(ui::Bounds bounds, Frame const& frame, ui::Painter& painter) {
    float x0 = bounds.origin.x, y0 = bounds.origin.y;
    painter.quad(ui::Quad{bounds, k_night});
    if (frame.sky) painter.image(ui::Image{bounds, frame.sky});
    if (frame.glow) {
        ui::Bounds glow{{x0 + frame.glow_rect.origin.x, y0 + frame.glow_rect.origin.y}, frame.glow_rect.size};
        painter.image(ui::Image{glow, frame.glow, {}, frame.glow_opacity});
    }
    for (auto const& q : frame.quads) {
        painter.quad(ui::Quad{{{x0 + q.left, y0 + q.top}, {q.width, q.height}},
                              rgba_of(q.colour, q.alpha / 255.0f),
                              {q.radius, q.radius, q.radius, q.radius}});
    }
    float c = frame.cell;
    for (auto const& run : frame.runs) {
        painter.quad(ui::Quad{{{x0 + run.x * c, y0 + run.y * c}, {run.length * c, c}}, rgba_of(run.colour, 1)});
    }
    for (auto const& ridge : frame.ridges) {
        ui::Bounds at{{x0 + ridge.bounds.origin.x, y0 + ridge.bounds.origin.y}, ridge.bounds.size};
        painter.image(ui::Image{at, ridge.image, {}, 1, false, true});
    }
}

void paint_frame(ui::Bounds bounds, Frame const& frame, ui::Painter& painter) {
    float x0 = bounds.origin.x, y0 = bounds.origin.y;
    painter.push_clip(bounds);
    if (frame.cells) {
        float c = frame.cell;
        painter.image(ui::Image{{bounds.origin, {frame.cols * c, frame.rows * c}}, frame.cells, {}, 1, false, true});
        for (auto const& q : frame.quads) {
            paint_behind_cells(ui::Quad{{{x0 + q.left, y0 + q.top}, {q.width, q.height}}, rgba_of(q.colour, q.alpha / 255.0f),
                                        {q.radius, q.radius, q.radius, q.radius}},
                               frame, bounds.origin, painter);
        }
    } else {
        paint_layers(bounds, frame, painter);
    }
    float c = frame.cell;
    for (auto const& fly : frame.fireflies) {
        auto cell_at = [&](std::int32_t col, std::int32_t row, double alpha) {
            painter.quad(ui::Quad{{{x0 + col * c, y0 + row * c}, {c, c}},
                                  rgba_of(frame.firefly_colour, static_cast<float>(alpha))});
        };
        cell_at(fly.column, fly.row, fly.brightness);
        for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) cell_at(fly.column + dx, fly.row + dy, 0.25 * fly.brightness);
    }
    painter.pop_clip();
}

}  // namespace

Scene::Scene(SceneServices services) : m_services(std::move(services)) {}

void Scene::set_self(ui::WeakEntity<Scene> self) { m_self = std::move(self); }
void Scene::set_max_image_side(std::uint32_t side) { m_max_side = side > 0 ? side : art::k_default_max_side; }

double Scene::scene_time(ui::TimePoint now) const {
    auto total = m_accumulated;
    if (m_running_since) total += now - *m_running_since;
    return seconds(total);
}

void Scene::set_performance_mode(bool on) {
    if (on == m_performance_mode) return;
    m_performance_mode = on;
    m_republish = 2;
    if (m_services.redraw) m_services.redraw();
}

void Scene::set_tint(std::uint32_t mode, std::uint32_t colour, float blur) {
    bool same_tint = mode == m_tint_mode && (mode != 1 || colour == m_tint_colour);
    if (same_tint && blur == m_glass_blur) return;
    if (!same_tint) glass::retint_scene_backdrop(mode, colour);
    m_tint_mode = mode;
    m_tint_colour = colour;
    m_glass_blur = blur;
    if (m_services.redraw) m_services.redraw();
}

void Scene::pointer_moved(float x, float y, float width, float height) {
    if (motion_mode() == 0) return;
    m_offset_target[0] = 2.0 * x / std::max(width, 1.0f) - 1;
    m_offset_target[1] = 2.0 * y / std::max(height, 1.0f) - 1;
    if (m_performance_mode && m_tick_pending) return;
    if (m_services.redraw) m_services.redraw();
}

bool Scene::tint_differs(scene::Tint tint) const {
    return tint.mode != m_tint_mode || (m_tint_mode == 1 && tint.colour != m_tint_colour);
}

void Scene::replace_baked(scene::BakedLayers baked) {
    if (m_baked) {
        auto ids = m_baked->image_ids();
        m_retired_images.insert(m_retired_images.end(), ids.begin(), ids.end());
    }
    if (m_shifted_ridges && m_shifted_ridges->image) m_retired_images.push_back(m_shifted_ridges->image->id);
    m_shifted_ridges.reset();
    if (m_cell_picture) m_retired_images.push_back(m_cell_picture->id);
    m_cell_picture.reset();
    m_cell_sky.reset();
    m_runs = {};
    m_baked = std::move(baked);
}

void Scene::keep_layers_current(scene::BakeKey key, float width, float height, float scale) {
    m_wanted_key = key;
    scene::Tint tint{m_tint_mode, m_tint_colour};
    auto bake_now = [&](bool coarse) {
        if (auto ahead = take_bake_ahead({tint, coarse, width, height, scale, m_max_side})) {
            replace_baked(std::move(ahead->layers));
            if (m_baked->sky) m_cell_sky = CellSkyFor{std::move(ahead->cells), m_baked->sky->id, ui::Size{width, height}};
            return;
        }
        replace_baked(scene::bake_layers(tint, coarse, width, height, scale, m_max_side));
    };
    if (!m_baked) return bake_now(m_performance_mode);
    if (!m_performance_mode && m_baked->key != key) return bake_now(false);
    if (m_performance_mode && (tint_differs(m_baked->tint) || !m_baked->coarse)) return bake_now(true);
    bool stale = m_baked->key != key || tint_differs(m_baked->tint) || m_baked->coarse != m_performance_mode;
    if (!stale || m_bake_pending) return;
    m_bake_pending = true;
    bool coarse = m_performance_mode;
    std::uint32_t max_side = m_max_side;
    auto work = [=]() -> std::optional<scene::BakedLayers> {
        try {
            return scene::bake_layers(tint, coarse, width, height, scale, max_side);
        } catch (std::exception const&) {
            return std::nullopt;  // the last picture stays
        }
    };
    auto land = [this](std::optional<scene::BakedLayers> baked) {
        m_bake_pending = false;
        if (baked) replace_baked(std::move(*baked));
        if (m_services.redraw) m_services.redraw();
    };
    if (!m_services.executor) return land(work());
    m_services.executor->spawn(std::move(work), [self = m_self](std::optional<scene::BakedLayers> baked) {
        best_effort(self.update([&](Scene& scene) {
            scene.m_bake_pending = false;
            // A bake for a size, tint or detail no longer wanted is dropped; the redraw
            // asks for the current one.
            bool current = baked && baked->key == scene.m_wanted_key && !scene.tint_differs(baked->tint) &&
                           baked->coarse == scene.m_performance_mode;
            if (current) scene.replace_baked(std::move(*baked));
            if (scene.m_services.redraw) scene.m_services.redraw();
        }));
    });
}

void Scene::publish(scene::BlurredBackdrop backdrop, PublishedKey key) {
    scene::attach_tint(backdrop, {m_tint_mode, m_tint_colour});
    glass::publish_scene_backdrop(std::move(backdrop));
    m_published_key = key;
    m_republish = 0;
}

void Scene::keep_backdrop_current(scene::BakeKey key) {
    PublishedKey wanted{key, m_glass_blur};
    auto layout = m_baked->layout;
    if (m_republish == 2) return publish(scene::compose_still(*layout, m_glass_blur), wanted);
    if (m_republish == 0 && m_published_key == wanted) return;
    if (m_blur_pending) return;
    m_blur_pending = true;
    float blur = m_glass_blur;
    auto work = [layout, blur]() -> std::optional<scene::BlurredBackdrop> {
        try {
            return scene::compose_still(*layout, blur);
        } catch (std::exception const&) {
            return std::nullopt;
        }
    };
    if (!m_services.executor) {
        m_blur_pending = false;
        if (auto backdrop = work()) publish(std::move(*backdrop), wanted);
        return;
    }
    m_services.executor->spawn(std::move(work), [self = m_self, wanted](std::optional<scene::BlurredBackdrop> backdrop) {
        best_effort(self.update([&](Scene& scene) {
            scene.m_blur_pending = false;
            // A picture of a size or blur no longer wanted is dropped; the next render
            // asks for the current one.
            bool current = scene.m_baked && scene.m_baked->key == wanted.key && scene.m_glass_blur == wanted.blur;
            if (backdrop && current && !scene.m_performance_mode) scene.publish(std::move(*backdrop), wanted);
            if (scene.m_services.redraw) scene.m_services.redraw();
        }));
    });
}

ui::Element Scene::render(ui::Window& window) {
    for (auto id : m_retired_images) window.release_image(id);
    m_retired_images.clear();

    auto size = window.viewport();
    float scale = window.scale_factor();
    auto key = scene::bake_key(size.width, size.height, scale);
    keep_layers_current(key, size.width, size.height, scale);
    if (!m_performance_mode) keep_backdrop_current(key);
    // The moving pieces are worked out as the canvas paints, so the frames in which
    // only the landscape moves paint it alone over the rest of the window as it stands.
    return ui::div().id("scene").absolute().top(0).left(0).size_full().overflow_hidden().child(
        ui::canvas([](ui::Bounds, ui::Window&) { return 0; },
                   [self = m_self](ui::Bounds bounds, int&, ui::Painter& painter) {
                       best_effort(self.update([&](Scene& scene) { scene.paint(bounds, painter); }));
                   })
            .repaint_with(m_repaint)
            .absolute().top(0).left(0).size_full());
}

// A software rasteriser shades each pixel of the window once for the picture below the
// stars instead of once per layer over it: the sky and the glow where each cell's centre
// shows them, the runs and the ridges as the cells they are.
void Scene::paint_cells(ui::Bounds bounds, Frame& frame, scene::RidgeStack const& ridges,
                        float glow_opacity) {
    auto const& baked = *m_baked;
    if (!baked.sky || !(bounds.size.width > 0) || !(bounds.size.height > 0)) return;
    if (!m_cell_sky || m_cell_sky->sky != baked.sky->id || m_cell_sky->size != bounds.size) {
        m_cell_sky = CellSkyFor{scene::cell_sky(baked, bounds.size.width, bounds.size.height), baked.sky->id, bounds.size};
    }
    auto& cells = m_cell_sky->cells;
    if (cells.cols <= 0 || cells.rows <= 0 || std::uint32_t(std::max(cells.cols, cells.rows)) > m_max_side) return;
    scene::paint_cells(cells, glow_opacity, frame.runs, ridges);
    auto const& bytes = cells.painted.bgra;
    // One picture for as long as the grid keeps its size: a changed cell writes over its
    // pixels (a new revision of the same picture), so no image is made in a frame.
    if (!m_cell_picture || m_cell_picture->width != std::uint32_t(cells.cols) ||
        m_cell_picture->height != std::uint32_t(cells.rows)) {
        if (m_cell_picture) m_retired_images.push_back(m_cell_picture->id);
        auto picture = std::make_shared<ui::ImageData>();
        picture->id = ui::next_image_id();
        picture->format = ui::PixelFormat::BgraPremultiplied;
        picture->width = std::uint32_t(cells.cols);
        picture->height = std::uint32_t(cells.rows);
        picture->rgba = bytes;
        m_cell_picture = std::move(picture);
    } else if (m_cell_picture->rgba != bytes) {
        auto picture = std::make_shared<ui::ImageData>();
        picture->id = m_cell_picture->id;
        picture->format = m_cell_picture->format;
        picture->width = m_cell_picture->width;
        picture->height = m_cell_picture->height;
        picture->rgba = bytes;
        picture->revision = m_cell_picture->revision + 1;
        m_cell_picture = std::move(picture);
    }
    frame.cells = m_cell_picture;
    frame.cols = cells.cols;
    frame.rows = cells.rows;
    frame.covered = &cells.painted.covered;
}

void Scene::paint(ui::Bounds bounds, ui::Painter& painter) {
    if (!m_baked) return;
    auto& window = painter.window();
    auto now = window.now();
    if (window.active()) m_inactive_since.reset();
    else if (!m_inactive_since) m_inactive_since = now;
    auto mode = motion_mode();
    bool animates = mode == 2 ||
                    (mode == 1 && (!m_inactive_since ||
                                   std::chrono::duration_cast<std::chrono::seconds>(now - *m_inactive_since).count() < 10));
    if (animates && !m_running_since) m_running_since = now;
    if (!animates && m_running_since) {
        m_accumulated += now - *m_running_since;
        m_running_since.reset();
    }

    double k = 0;
    if (m_last_frame) k = std::min(std::min(seconds(now - *m_last_frame), 0.1) * 3, 1.0);
    for (int i = 0; i < 2; ++i) m_offset[i] += k * (m_offset_target[i] - m_offset[i]);
    m_last_frame = animates ? std::optional(now) : std::nullopt;
    double t = scene_time(now);

    if (animates && !m_tick_pending && m_services.tasks) {
        m_tick_pending = true;
        m_services.tasks->post_after(k_tick, [self = m_self] {
            best_effort(self.update([](Scene& scene) {
                scene.m_tick_pending = false;
                scene.m_repaint.ask();
            }));
        });
    }

    auto const& baked = *m_baked;
    auto const& layout = *baked.layout;
    scene::Tint tint{m_tint_mode, m_tint_colour};
    double ox = m_offset[0], oy = m_offset[1];
    Frame frame;
    frame.sky = baked.sky;
    frame.glow = baked.glow;
    frame.glow_rect = baked.glow_rect;
    frame.glow_opacity = glow_pulse(t);
    frame.quads = scene::frame_quads(layout, t, ox, tint);
    frame.runs = scene::frame_runs(layout, t, ox, tint, m_runs);
    frame.fireflies = scene::frame_fireflies(layout, t, ox);
    frame.firefly_colour = tint_colour_of(scene::k_firefly_colour, tint.mode, tint.colour);
    frame.cell = static_cast<float>(layout.cell);
    std::vector<std::array<std::int32_t, 2>> shifts;
    for (std::size_t i = 0; i < baked.ridges.size() && i < layout.ridges.size(); ++i) {
        auto const& ridge = baked.ridges[i];
        double p = layout.ridges[i].parallax;
        double shift_x = std::floor(-ox * p * 8 + 0.5), shift_y = std::floor(0.5 - oy * p * 2);
        shifts.push_back({static_cast<std::int32_t>(shift_x), static_cast<std::int32_t>(shift_y)});
        float c = frame.cell;
        frame.ridges.push_back({ridge.image,
                                {{static_cast<float>((shift_x - 20) * c), static_cast<float>((ridge.top + shift_y) * c)},
                                 {ridge.width * c, ridge.height * c}}});
    }
    // The ridges as one picture where they can be: at rest the bake's, else one made
    // for these shifts and kept while they last. A picture of shifts left behind is
    // released with the next frame, which no longer draws it.
    if (shifts.size() == baked.ridges.size()) {
        scene::RidgeStack const* stack = nullptr;
        if (baked.ridge_stack.image && baked.ridge_stack.shifts == shifts) {
            stack = &baked.ridge_stack;
        } else {
            if (!m_shifted_ridges || m_shifted_ridges->shifts != shifts) {
                if (m_shifted_ridges && m_shifted_ridges->image) window.release_image(m_shifted_ridges->image->id);
                m_shifted_ridges = scene::stack_ridges(baked.ridges, shifts, m_max_side);
            }
            if (m_shifted_ridges->image) stack = &*m_shifted_ridges;
        }
        m_ridges_painted = stack ? stack->image->id : 0;
        if (stack) {
            float c = frame.cell;
            frame.ridges.assign(1, {stack->image,
                                    {{stack->left * c, stack->top * c}, {stack->width * c, stack->height * c}}});
            paint_cells(bounds, frame, *stack, frame.glow_opacity);
        }
    }
    paint_frame(bounds, frame, painter);
}

}  // namespace varneth::scenery
