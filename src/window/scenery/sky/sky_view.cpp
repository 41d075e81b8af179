/*
 * Paints the animated sky and decides when it must be painted again. set_inputs stores the theme,
 * sizes and scale. render bakes the cloud, hill and sun images when their art or scale changes,
 * and returns a canvas that calls paint. paint keeps the sky clock, fills a SkyFrame for that
 * moment, hands it to paint_sky and posts one wake for the next visible change. The wake asks for
 * a repaint, which leads back to paint, so the chain lasts while the clock runs; render must have
 * baked before paint draws anything.
 */
#include <cmath>
#include <limits>

#include "ui/painter.hpp"
#include "ui/tasks.hpp"
#include "ui/window.hpp"
#include "window/scenery/art/art.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/sky/sky.hpp"

namespace varneth::scenery::sky {

namespace {

constexpr float k_cloud_positions[3] = {0.36f, 0.52f, 0.64f};
// Steps of 4 units per second: 0.5 moves a cloud band once in two seconds, 2 twice a second. The
// wake times listed in paint repeat these rates and those of the star periods, so change them
// together.
constexpr float k_cloud_speeds[3] = {0.5f, 1, 2};
constexpr float k_star_periods[4] = {4, 6, 8, 10};
constexpr float k_star_opacities[4] = {0.95f, 0.6f, 0.3f, 0.6f};

// Saturates instead of overflowing the cast: 1.25 gives 125, while zero, negative and not-a-number
// scales give 0.
std::uint32_t percent_of(float scale) {
    float v = std::round(100 * scale);
    if (!(v > 0)) return 0;
    return v >= 4294967295.0f ? 4294967295u : static_cast<std::uint32_t>(v);
}

float frac(float v) { return v - std::trunc(v); }

// Everything one frame of the sky paints, for its canvas.
struct SkyFrame {
    ThemeBase theme;
    std::vector<Band> bands;
    std::array<float, 4> group_opacity{};
    float scale = 1;
    float t = 0;
    std::array<std::shared_ptr<ui::ImageData const>, 6> images;
    KeepOutRects keep_out{};
};

void paint_sky(ui::Bounds bounds, SkyFrame const& f, ui::Painter& painter) {
    float x0 = bounds.origin.x, y0 = bounds.origin.y, w = bounds.size.width, h = bounds.size.height;
    // Rounds to a whole device pixel: at scale 1.5, 10.3 becomes 15 pixels, which is 10. The scale
    // must not be 0, which paint sees to.
    auto snapped = [&](float v) { return std::round(v * f.scale) / f.scale; };
    auto image = [&](std::shared_ptr<ui::ImageData const> const& data, float x, float y, float iw, float ih) {
        painter.image(ui::Image{{{x0 + x, y0 + y}, {iw, ih}}, data, {}, 1, false, true});
    };
    // The image tiles below start left of the bounds and run past their right edge, so the clip is
    // what cuts them off. From here on the order is back to front.
    painter.push_clip(bounds);
    for (auto const& band : f.bands) painter.quad(ui::Quad{{{x0, y0 + band.top}, {w, band.height}}, ui::Rgba::hex(band.colour)});
    for (auto const& star : star_field()) {
        float x = 4 * star.x, y = star.y * h * 0.5f;
        if (x >= w) continue;
        float side = std::max(1 / f.scale, star.big ? 2.0f : 1.0f);
        painter.quad(ui::Quad{{{x0 + snapped(x), y0 + snapped(y)}, {side, side}},
                              ui::Rgba::hex(f.theme.star_colour, f.group_opacity[star.group % 4])});
    }
    float frame_time = std::floor(12 * f.t) / 12;
    for (auto& quad : paint_effect_back(f.theme, frame_time, bounds)) painter.quad(std::move(quad));
    if (static_cast<SkyStyle>(f.theme.sky_style) != SkyStyle::Plain || f.theme.dark) {
        for (std::size_t i = 0; i < 3; ++i) {
            float period = static_cast<float>(300 + 80 * i) * 4;
            float top = snapped(k_cloud_positions[i] * h);
            // Whole cells of 4 units, so clouds jump rather than glide: speed 2 at 3.7 seconds
            // gives 7 steps, or 28. The loop starts at minus the remainder, so the left edge is
            // covered.
            float offset = std::floor(k_cloud_speeds[i] * f.t) * 4;
            for (float x = -std::fmod(offset, period); x < w; x += period) image(f.images[i], x, top, period, 40);
        }
    }
    image(f.images[5], snapped(0.72f * w - 90), h - 138, 180, 90);
    // Far hills start half a tile to the left, so their seams fall at 612 and 1836, away from the
    // near hills' seam at 960.
    for (float x = -612; x < w; x += 1224) image(f.images[3], x, h - 132, 1224, 120);
    painter.quad(ui::Quad{{{x0, y0 + h - 12}, {w, 12}}, ui::Rgba::hex(f.theme.far_hill_colour)});
    for (float x = 0; x < w; x += 960) image(f.images[4], x, h - 108, 960, 108);
    for (auto& quad : paint_effect_front(f.theme, frame_time, bounds, f.keep_out)) painter.quad(std::move(quad));
    painter.pop_clip();
}

}  // namespace

// Counts only the time the sky ran: 5 seconds running, 60 standing and 2 running give 7, so motion
// resumes where it stopped.
float SkyView::sky_time(ui::TimePoint now) const {
    auto total = m_accumulated;
    if (m_running_since) total += now - *m_running_since;
    return std::chrono::duration<float>(total).count();
}

void SkyView::set_inputs(ThemeBase const& theme, KeepOutRects const& keep_out, float width, float height, float scale) {
    if (m_theme && *m_theme == theme && keep_out == m_keep_out && width == m_width && height == m_height && scale == m_scale) return;
    m_theme = theme;
    m_keep_out = keep_out;
    m_width = width;
    m_height = height;
    m_scale = scale;
    if (m_redraw) m_redraw();
}

ui::Element SkyView::render(ui::Window& window) {
    // Images replaced by a bake wait here until the next render, after the element using their
    // successors has been returned.
    for (auto id : m_retired_images) window.release_image(id);
    m_retired_images.clear();
    if (!m_theme) return ui::div().id("sky");
    auto const& theme = *m_theme;
    // The key holds whole percents, so scales of 1.249 and 1.251 share one bake.
    auto scale_percent = percent_of(m_scale);
    if (!m_baked || !same_art(m_baked->key.theme, theme) || m_baked->key.scale_percent != scale_percent) {
        SkyBake baked{{theme, scale_percent}, {}};
        float s = m_scale > 0 ? m_scale : 1;
        for (std::size_t i = 0; i < 3; ++i) {
            auto band = cloud_band_image(i, theme);
            baked.images[i] = art::sprite_image(band.rgba, band.width, band.height, 4, s, m_max_side);
        }
        auto far = hill_band_image(Hills::Far, theme), near = hill_band_image(Hills::Near, theme), sun = sun_image(theme);
        baked.images[3] = art::sprite_image(far.rgba, far.width, far.height, 6, s, m_max_side);
        baked.images[4] = art::sprite_image(near.rgba, near.width, near.height, 6, s, m_max_side);
        baked.images[5] = art::sprite_image(sun.rgba, sun.width, sun.height, 6, s, m_max_side);
        if (m_baked) {
            for (auto const& image : m_baked->images) m_retired_images.push_back(image->id);
        }
        m_baked = std::move(baked);
        ++m_bakes;
    }

    // What moves is worked out as the canvas paints, so a twinkle paints the sky alone
    // over the rest of the window as it stands.
    return ui::div().id("sky").absolute().top(0).left(0).size_full().overflow_hidden().child(
        ui::canvas([](ui::Bounds, ui::Window&) { return 0; },
                   [self = m_self](ui::Bounds bounds, int&, ui::Painter& painter) {
                       best_effort(self.update([&](SkyView& view) { view.paint(bounds, painter); }));
                   })
            .repaint_with(m_repaint)
            .absolute().top(0).left(0).size_full());
}

void SkyView::paint(ui::Bounds bounds, ui::Painter& painter) {
    if (!m_theme || !m_baked) return;
    auto const& theme = *m_theme;
    auto& window = painter.window();
    auto now = window.now();
    // Under full motion the sky goes on for ten seconds after the window loses the
    // focus, then stands still and calls off the wake already asked for.
    if (window.active()) m_inactive_since.reset();
    else if (!m_inactive_since) m_inactive_since = now;
    auto mode = motion_mode();
    // Whole seconds are compared, so 9.9 seconds without focus still runs and 10 does not. Modes
    // other than 1 and 2 stand still.
    bool runs = mode == 2 ||
                (mode == 1 && (!m_inactive_since ||
                               std::chrono::duration_cast<std::chrono::seconds>(now - *m_inactive_since).count() < 10));
    if (runs && !m_running_since) m_running_since = now;
    if (!runs && m_running_since) {
        m_accumulated += now - *m_running_since;
        m_running_since.reset();
    }
    if (!runs && m_pending_wake && m_tasks) {
        m_tasks->cancel(m_pending_wake->task);
        m_pending_wake.reset();
    }
    float t = sky_time(now);

    SkyFrame frame;
    frame.theme = theme;
    frame.bands = sky_bands(theme, m_height);
    for (std::size_t k = 0; k < 4; ++k) {
        // Picks the quarter of the group's period, each group starting a quarter later: group 2 at
        // 6 seconds has 0.5 + 0.75, fraction 0.25, so quarter 1 and opacity 0.6.
        auto q = static_cast<std::size_t>(std::trunc(frac(k * 0.25f + t / k_star_periods[k]) * 4)) % 4;
        frame.group_opacity[k] = k_star_opacities[q];
    }
    frame.scale = m_scale > 0 ? m_scale : 1;
    frame.t = t;
    frame.images = m_baked->images;
    frame.keep_out = m_keep_out;

    if (m_running_since) {
        // Seconds until v reaches its next whole number: t / 2 at 3 seconds is 1.5, half a step
        // short of 2, so 1 second.
        auto next = [](float v, float period) { return (std::floor(v) + 1 - v) * period; };
        float d = std::numeric_limits<float>::infinity();
        // The first three are the cloud steps and the rest star quarters; the groups changing
        // every 1 and 2 seconds share entries with clouds. Whole numbers added to v do not alter
        // the wait.
        for (float candidate : {next(t / 2, 2), next(t, 1), next(2 * t, 0.5f), next(t / 1.5f + 1, 1.5f),
                                next(t / 2 + 2, 2), next(t / 2.5f + 3, 2.5f)}) {
            if (!std::isnan(candidate)) d = std::min(d, candidate);
        }
        if (static_cast<SkyEffect>(theme.sky_effect) != SkyEffect::None) d = std::min(d, next(12 * t, 1.0f / 12));
        if (mode == 1 && m_inactive_since) d = std::min(d, 10 - std::chrono::duration<float>(now - *m_inactive_since).count());
        // The extra 5 milliseconds put the wake just past the step; a wake slightly early would
        // paint the same picture again.
        auto delay = std::chrono::duration_cast<ui::Duration>(std::chrono::duration<float>(std::max(d, 0.0f) + 0.005f));
        auto deadline = now + delay;
        if (!(m_pending_wake && m_pending_wake->deadline <= deadline) && m_tasks) {
            if (m_pending_wake) m_tasks->cancel(m_pending_wake->task);
            // Recorded before posting, so a task that ran inside post_after would clear it, and
            // the check below would then leave it cleared.
            m_pending_wake = PendingWake{deadline, 0};
            auto task = m_tasks->post_after(delay, [self = m_self] {
                best_effort(self.update([](SkyView& view) {
                    view.m_pending_wake.reset();
                    view.m_repaint.ask();
                }));
            });
            if (m_pending_wake) m_pending_wake->task = task;
        }
    }
    paint_sky(bounds, frame, painter);
}

}  // namespace varneth::scenery::sky
