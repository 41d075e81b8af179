// `Scene`, the animated dusk landscape behind the window: the baked sky, glow and
// ridges with the moving stars, meteor, sun, clouds and fireflies over them, a slow
// parallax after the pointer, and the still, blurred copy of itself that it publishes
// to the glass panels. Bakes happen on a size, scale, tint or Performance-mode change:
// at once when nothing fits (so no frame shows a stretched landscape in normal mode),
// else on the background executor while the old pictures stay up. While it animates
// it asks every 31 ms for a frame that paints the landscape alone (the rest of the
// window stands as it was drawn); with motion reduced, or 10 s after the window lost
// the focus under full motion, its clock stops and it costs nothing.
// Guarantees: a replaced picture is released with the next render, never while a
// frame may still draw it; a background bake or blur whose Scene is gone is dropped;
// a failed background bake keeps the last picture.
// Thread rule: the UI thread; bakes and blurs run on the executor with copied inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/clock.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "window/scenery/scene/scene.hpp"

namespace varneth::ui {
class Painter;
class TaskQueue;
class Executor;
class Window;
}  // namespace varneth::ui

namespace varneth::scenery {

// What the Scene reaches of the window's loop; absent parts run their work at once.
struct SceneServices {
    ui::TaskQueue* tasks = nullptr;      // the 31 ms redraw timer
    ui::Executor* executor = nullptr;    // background bakes and blurs
    std::function<void()> redraw;        // asks the window for a frame
};

struct PublishedKey {
    scene::BakeKey key;
    float blur = 0;
    bool operator==(PublishedKey const&) const = default;
};

// The inputs of a bake: what `scene::bake_layers` is given.
struct BakeInputs {
    scene::Tint tint;
    bool coarse = false;
    float width = 0, height = 0, scale = 1;
    std::uint32_t max_side = 0;
    bool operator==(BakeInputs const&) const = default;
};

// Bakes the layers of `inputs` on the calling thread, with the sky and glow of their
// cells at that size, for the process's first Scene to take when its first bake asks
// for the same inputs: the window's start bakes its landscape while the window opens,
// rather than in its first frame. Does nothing once that first bake went by; a first
// bake that finds this one under way waits for it.
// Thread rule: any thread; one call per process.
void bake_ahead(BakeInputs inputs);

class Scene {
public:
    explicit Scene(SceneServices services = {});
    // The Scene's own weak handle, for the results of its tasks.
    void set_self(ui::WeakEntity<Scene> self);
    // The largest picture side the window's GPU takes.
    void set_max_image_side(std::uint32_t side);

    ui::Element render(ui::Window& window);
    // The landscape at the window's time: what moves, over the baked layers.
    void paint(ui::Bounds bounds, ui::Painter& painter);
    void set_performance_mode(bool on);
    void set_tint(std::uint32_t mode, std::uint32_t colour, float blur);
    void pointer_moved(float x, float y, float width, float height);

    // What the window's tests and the bench read.
    bool has_baked() const { return m_baked.has_value(); }
    scene::BakedLayers const* baked() const { return m_baked ? &*m_baked : nullptr; }
    std::uint8_t republish() const { return m_republish; }
    std::optional<PublishedKey> published_key() const { return m_published_key; }
    double scene_time(ui::TimePoint now) const;
    bool tick_pending() const { return m_tick_pending; }
    bool bake_pending() const { return m_bake_pending; }
    bool blur_pending() const { return m_blur_pending; }
    double offset_x() const { return m_offset[0]; }
    // The id of the ridges' picture the last frame showed (as one picture, at rest or
    // shifted), 0 when it showed them one by one.
    std::uint64_t ridges_painted() const { return m_ridges_painted; }

    struct Frame;

private:
    void paint_cells(ui::Bounds bounds, Frame& frame, scene::RidgeStack const& ridges,
                     float glow_opacity);
    void replace_baked(scene::BakedLayers baked);
    void keep_layers_current(scene::BakeKey key, float width, float height, float scale);
    void keep_backdrop_current(scene::BakeKey key);
    void publish(scene::BlurredBackdrop backdrop, PublishedKey key);
    bool tint_differs(scene::Tint tint) const;

    SceneServices m_services;
    // The 31 ms tick asks for a frame that paints the landscape alone.
    ui::RepaintHandle m_repaint;
    ui::WeakEntity<Scene> m_self;
    std::uint32_t m_max_side = 8192;
    std::vector<std::uint64_t> m_retired_images;
    std::optional<scene::BakedLayers> m_baked;
    // The ridges as one picture at the shifts the pointer last gave them.
    std::optional<scene::RidgeStack> m_shifted_ridges;
    // The runs of the last frame, for the layout baked.
    scene::RunCache m_runs;
    // The sky and glow per cell for the baked sky at the view's size, with the last
    // frame's cells below the stars and the cells it fills, and that frame's picture.
    struct CellSkyFor {
        scene::CellSky cells;
        std::uint64_t sky = 0;
        ui::Size size;
    };
    std::optional<CellSkyFor> m_cell_sky;
    std::shared_ptr<ui::ImageData> m_cell_picture;
    std::uint64_t m_ridges_painted = 0;
    std::uint32_t m_tint_mode = 0;
    std::uint32_t m_tint_colour = 0;
    std::optional<ui::TimePoint> m_running_since;
    ui::Duration m_accumulated{};
    std::optional<ui::TimePoint> m_inactive_since;
    std::optional<ui::TimePoint> m_last_frame;
    double m_offset[2] = {0, 0};
    double m_offset_target[2] = {0, 0};
    std::optional<PublishedKey> m_published_key;
    std::uint8_t m_republish = 0;
    float m_glass_blur = 0;
    bool m_tick_pending = false;
    bool m_bake_pending = false;
    // The size the last render asked the layers for.
    scene::BakeKey m_wanted_key{};
    bool m_blur_pending = false;
    bool m_performance_mode = false;
};

}  // namespace varneth::scenery
