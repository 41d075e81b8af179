// The chrome's cost per frame: one frame (build, layout and an off-screen paint) of
// each look with 200 instances and 20 hosted servers while the glass rail opens and
// shuts, the median of 200 frames. Target (release build): under 4 ms, a quarter of a
// 60 Hz frame. The paint is left out, and said so, where no off-screen renderer starts.
// `window_chrome glass N` (or `blocks N`) runs only that look for N frames, for a
// profiler to see its steady frames rather than the start.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/window.hpp"
#include "window/root/launcher_render/render.hpp"

namespace {

using namespace varneth;
using Clock = std::chrono::steady_clock;

// The process's processor time, the rasteriser's threads too: steadier than the wall
// clock on a shared machine.
double cpu_ms() {
    // The divisors are floating point, so parts of a millisecond survive: 2 s and 500,000 ns give
    // 2000.5.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The launcher reads and writes its folders under a private root, never the user's.
std::filesystem::path private_root() {
    // Kept as a string because mkdtemp writes the final name into its buffer; the path is taken
    // from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "varneth-chrome-bench-XXXXXX").string();
    // An empty path is the sign of failure, which main tests before going on.
    if (!mkdtemp(pattern.data())) return {};
    std::filesystem::path root = pattern;
    std::error_code ignored;
    std::filesystem::create_directories(root / "home/.cache", ignored);
    // The environment belongs to the whole process, so this has to happen before the first
    // launcher is created. Inherited values are replaced.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "home/.local/state").c_str(), 1);
    setenv("VARNETH_LAUNCHER_HOME", (root / "launcher").c_str(), 1);
    setenv("VARNETH_HOME", (root / "varneth").c_str(), 1);
    setenv("VARNETH_LAUNCHER_MOTION", "full", 1);
    return root;
}

// Puts the same lists into each launcher before its first frame, so both looks are measured with
// equal content.
void fill_lists(launcher::Launcher& l) {
    l.shared.instances.assign(200, instances::Instance{});
    for (std::size_t i = 0; i < l.shared.instances.size(); ++i) {
        auto& entry = l.shared.instances[i];
        entry.id = "instance-" + std::to_string(i);
        entry.name = "Instance " + std::to_string(i);
        entry.kind = instances::InstanceKind::Folder;
        // Every third instance is grouped, by blocks of 30: 0, 3 and so on to 27 go into Group 0,
        // and 180 to 198 into Group 6, which holds seven rather than ten. The other 133 instances
        // stay without a group.
        if (i % 3 == 0) entry.group = "Group " + std::to_string(i / 30);
    }
    // The stamp comes from the launcher's own now(), so it is on the same time scale as the
    // launcher's other times.
    l.caches.side_lists_loaded_at = l.now();
    l.servers.update([](servers_page::ServersPage& servers) {
        servers.servers_loaded = true;
        servers.hosted_servers.clear();
        // The paths only fill the entries; no such folders are created here.
        for (int i = 0; i < 20; ++i) servers.hosted_servers.push_back({"Server " + std::to_string(i), "/srv/" + std::to_string(i), {}});
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    // atoi gives 0 for text that is no number, and max lifts that or a negative count to 1. The
    // divisions by frames and the medians below rely on at least one frame.
    int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    auto root = private_root();
    if (root.empty()) {
        std::fprintf(stderr, "window chrome: could not make a private folder\n");
        return 1;
    }
    // Fonts are required, so a failure ends the run, while a failure to get the renderer below
    // only leaves out the paint. Fonts, renderer and text system are shared by both looks.
    auto fonts = ui::shaping::FontCollection::create();
    if (!fonts) {
        std::fprintf(stderr, "window chrome: %s\n", fonts.error().c_str());
        return 1;
    }
    auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
    if (!offscreen) std::printf("no off-screen renderer (%s): build and layout only\n", offscreen.error().c_str());
    ui::shaping::ShapingTextSystem text(**fonts);

    int status = 0;
    for (bool glass : {true, false}) {
        if (!only.empty() && only != (glass ? "glass" : "blocks")) continue;
        ui::ManualClock clock;
        launcher::LauncherContext context;
        context.start_workers = false;
        // Reports success without writing anything, so saving settings costs no disk time during
        // the frames.
        context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
        // The launcher and the window share this clock, so both see the same time and it moves
        // only when the loop advances it.
        context.clock = &clock;
        auto entity = launcher::create_launcher(context);
        // The state is set before the first draw, so the warm-up frame already shows what the
        // measured frames show.
        entity.update([&](launcher::Launcher& l) {
            l.first_run.reveal = launcher::Reveal::Done;
            l.first_run.data_collection.consent.version = 2;
            l.shared.signed_in = true;
            if (!glass) {
                l.shared.settings.theme = "nord";
                // Only the theme is changed here; the flag marks the palette as out of date
                // instead of building it on the spot.
                l.shared.palette_dirty = true;
            }
            fill_lists(l);
        });
        ui::WindowOptions options;
        options.viewport = {1280, 800};
        options.text_system = &text;
        options.clock = &clock;
        ui::Window window(options);
        // One entry a frame in each, at matching positions until they are sorted.
        std::vector<double> times, layouts, paints;
        unsigned composited = 0, folded = 0, shared = 0;  // opacity layers over the measured frames
        double cleared = 0, shaded = 0;                      // pixels over the measured frames
        // Both readings count from the same start, so the paint is their difference: 3 ms after
        // layout and 5 ms in total give 2 ms of paint. Without a renderer the difference is close
        // to zero.
        auto frame = [&] {
            auto start = Clock::now();
            auto const& list = window.draw([&](ui::Window& w) {
                return launcher_render::render(entity, w);
            });
            layouts.push_back(ms_since(start));
            // A failed paint doesn't stop the run: the remaining frames are still timed and
            // printed, and the failure shows in the exit status.
            if (offscreen && !(*offscreen)->draw_only(list)) status = 1;
            times.push_back(ms_since(start));
            paints.push_back(times.back() - layouts.back());
            // The renderer's figures describe its last frame only, so they have to be added up
            // after each paint.
            if (offscreen) {
                composited += (*offscreen)->renderer().last_frame_stats().layers;
                folded += (*offscreen)->renderer().last_frame_stats().folded_layers;
                shared += (*offscreen)->renderer().last_frame_stats().shared_layers;
                cleared += (*offscreen)->renderer().last_frame_stats().cleared_pixels;
                shaded += (*offscreen)->renderer().last_frame_stats().shaded_pixels;
            }
        };
        frame();  // fonts, pictures and glyphs once
        times.clear();
        layouts.clear();
        paints.clear();
        cleared = shaded = 0;
        // Read after the warm-up frame, so its processor time is left out of the average.
        double cpu_start = cpu_ms();
        for (int i = 0; i < frames; ++i) {
            // The rail opens for 20 frames, then shuts for 20, 16 ms apart.
            entity.update([i](launcher::Launcher& l) { l.chrome.update([i](frame::ChromeState& c) { c.rail.hovered = (i / 20) % 2 == 0; }); });
            // Each frame moves time by the same 16 ms however long drawing takes, so the rail's
            // motion is the same on a slow machine as on a fast one. One opening or shutting spans
            // 20 frames, or 320 ms of this clock.
            clock.advance(std::chrono::milliseconds(16));
            frame();
        }
        // A snapshot of the final frame, not an average; where the rail stands then depends on the
        // frame count.
        if (offscreen) {
            auto const& s = (*offscreen)->renderer().last_frame_stats();
            std::printf("%s look, the last frame: %u draws, %u flushes, %u instances, %u layers, %u blurs, %.2f M pixels "
                        "shaded (%.2f M of pictures, %.2f M by the plain shaders), %u clears of %.2f M pixels\n",
                        glass ? "glass" : "blocks", s.draw_calls, s.flushes, s.instances, s.layers, s.blurs,
                        s.shaded_pixels / 1e6, s.picture_pixels / 1e6, s.cheap_pixels / 1e6, s.clears, s.cleared_pixels / 1e6);
        }
        // Covers the state updates between frames as well as the drawing. It can exceed the wall
        // time when several threads work at once.
        std::printf("%s look: processor time %.3f ms a frame\n", glass ? "glass" : "blocks", (cpu_ms() - cpu_start) / frames);
        std::printf("%s look, %d frames: opacity layers: %u with a target of their own, %u sharing one, %u drawn "
                    "without one\n",
                    glass ? "glass" : "blocks", frames, composited, shared, folded);
        std::printf("%s look, a frame on average: %.2f M pixels shaded, %.2f M cleared\n", glass ? "glass" : "blocks",
                    shaded / frames / 1e6, cleared / frames / 1e6);
        // Sorting breaks the match between the three lists, which is why the paint times were
        // worked out frame by frame beforehand.
        std::sort(times.begin(), times.end());
        std::sort(layouts.begin(), layouts.end());
        std::sort(paints.begin(), paints.end());
        // With 200 frames the median is entry 100, the 101st smallest, and with one frame entry 0.
        // The three medians may come from different frames, so layout and paint need not add up to
        // the total. The last entry is the slowest only because the list is sorted.
        std::printf("%s look, 200 instances, 20 servers: median %.3f ms (build and layout %.3f ms), slowest %.3f ms"
                    " (target under 4 ms); the paint alone: median %.3f ms\n",
                    glass ? "glass" : "blocks", times[times.size() / 2], layouts[layouts.size() / 2], times.back(),
                    paints[paints.size() / 2]);
    }
    // With an error code the removal doesn't throw, so a folder that can't be deleted leaves the
    // exit status as it was.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    // Nonzero here means that a paint failed. Missing the 4 ms target or running without a
    // renderer doesn't change it.
    return status;
}
