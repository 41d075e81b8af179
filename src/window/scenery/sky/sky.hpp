// The themed pixel-art sky behind the window: the banded gradient, three layers of
// drifting clouds, a sun, two bands of hills with their trees, four groups of
// twinkling stars and, in some themes, an effect (light shafts and bubbles, leaves,
// petals, aurora, a neon floor, snow). The art is drawn from fixed tables and the
// theme's colours; the still snapshot of the sky at time 0 is what glass panels are
// frosted with in those themes. `SkyView` bakes its pictures once per theme and scale
// and wakes only when the picture visibly changes.
// Guarantees: pure functions and a star table made once per process; a size of 0 gives
// a 1 × 1 snapshot.
// Thread rule: the art and snapshot from any thread; `SkyView` on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/clock.hpp"
#include "ui/display_list.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "window/scenery/art/art.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/scenery/scene/scene.hpp"

namespace varneth::ui {
class TaskQueue;
class Window;
}  // namespace varneth::ui

namespace varneth::scenery::sky {

// Five rectangles in window coordinates where the rain and the sky's front effect draw
// nothing: the top bar, the rail, the first card, the page area and the side card.
using KeepOutRects = std::array<ui::Bounds, 5>;
// The window's rectangles for a window of `width` × `height`; the home page's page
// area starts lower.
KeepOutRects keep_out_rects(float width, float height, bool home_page);

enum class SkyStyle : std::uint32_t { Plain = 0, Rimmed = 1, Blocky = 2, Forest = 3 };
enum class SkyEffect : std::uint32_t { None = 0, LightShafts = 1, Leaves = 2, Petals = 3, Aurora = 4, Neon = 5, Snow = 6 };

struct Band {
    float top = 0, height = 0;
    std::uint32_t colour = 0;
    bool operator==(Band const&) const = default;
};
// The 21 bands of the gradient for a view `height` pixels high, top to bottom.
std::vector<Band> sky_bands(ThemeBase const& theme, float height);

struct Pixels {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0, height = 0;
    std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const { return rgba[(std::size_t(y) * width + x) * 4 + 3]; }
    std::uint32_t colour(std::uint32_t x, std::uint32_t y) const;
};
Pixels cloud_band_image(std::size_t layer, ThemeBase const& theme);  // 300, 380 or 460 × 10
enum class Hills : std::uint8_t { Far = 0, Near = 1 };
Pixels hill_band_image(Hills band, ThemeBase const& theme);  // 204 × 20 or 160 × 18
Pixels sun_image(ThemeBase const& theme);                     // 30 × 15

struct SkyStar {
    std::uint32_t group = 0;
    float x = 0;  // mask columns
    float y = 0;  // fraction of half the view height
    bool big = false;
};
std::vector<SkyStar> const& star_field();

// The effect layers' quads over `bounds` at frame time `f`.
std::vector<ui::Quad> paint_effect_back(ThemeBase const& theme, float f, ui::Bounds bounds);
std::vector<ui::Quad> paint_effect_front(ThemeBase const& theme, float f, ui::Bounds bounds, KeepOutRects const& keep_out);

// One cell of the snapshot: red, green and blue in 0..1.
using SkyCell = scene::Rgb;
// The sky at time 0, one cell per 4 × 4 logical pixels.
struct Snapshot {
    std::vector<SkyCell> cells;
    std::uint32_t cols = 0, rows = 0;
};
Snapshot sky_snapshot(ThemeBase const& theme, float width, float height);
void blit_band_wrapped(Snapshot& grid, Pixels const& band, float k, float ox, float oy);
// The snapshot blurred at both strengths, as the glass samples it.
scene::BlurredBackdrop sky_backdrop(ThemeBase const& theme, float width, float height, float blur);

// Words 0-20 of the theme (the art's colours), compared by what each tag uses.
bool same_art(ThemeBase const& a, ThemeBase const& b);

class SkyView {
public:
    SkyView(ui::TaskQueue* tasks, std::function<void()> redraw) : m_tasks(tasks), m_redraw(std::move(redraw)) {}
    void set_self(ui::WeakEntity<SkyView> self) { m_self = std::move(self); }
    // The largest picture side the window's GPU takes; a band wider than that at a
    // large scale is made at that side rather than failing to upload.
    void set_max_image_side(std::uint32_t side) { m_max_side = side > 0 ? side : art::k_default_max_side; }
    void set_inputs(ThemeBase const& theme, KeepOutRects const& keep_out, float width, float height, float scale);
    ui::Element render(ui::Window& window);
    // The sky at the window's time; a wake asks for a frame that paints it alone.
    void paint(ui::Bounds bounds, ui::Painter& painter);

    // What tests read.
    float sky_time(ui::TimePoint now) const;
    std::optional<ui::TimePoint> wake_at() const {
        return m_pending_wake ? std::optional(m_pending_wake->deadline) : std::nullopt;
    }
    std::uint32_t bakes() const { return m_bakes; }

private:
    // What a bake depends on: the art's colours of the theme and the scale in hundredths.
    struct SkyBakeKey {
        ThemeBase theme;
        std::uint32_t scale_percent = 0;
    };
    struct SkyBake {
        SkyBakeKey key;
        std::array<std::shared_ptr<ui::ImageData const>, 6> images;  // clouds 0-2, far, near, sun
    };
    // The wake asked for: its deadline and the task that waits for it.
    struct PendingWake {
        ui::TimePoint deadline;
        std::uint64_t task = 0;
    };
    ui::TaskQueue* m_tasks = nullptr;
    std::function<void()> m_redraw;
    ui::WeakEntity<SkyView> m_self;
    ui::RepaintHandle m_repaint;
    std::vector<std::uint64_t> m_retired_images;
    std::optional<SkyBake> m_baked;
    std::optional<ui::TimePoint> m_running_since;
    ui::Duration m_accumulated{};
    std::optional<ui::TimePoint> m_inactive_since;
    std::optional<PendingWake> m_pending_wake;
    std::optional<ThemeBase> m_theme;
    float m_width = 0, m_height = 0, m_scale = 1;
    KeepOutRects m_keep_out{};
    std::uint32_t m_bakes = 0;
    std::uint32_t m_max_side = art::k_default_max_side;
};

}  // namespace varneth::scenery::sky
