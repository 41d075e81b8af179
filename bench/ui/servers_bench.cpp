// Draws the Servers page headless in both looks, 200 frames each: 20 servers, the
// selected one running with 10 players and 1,000 console lines, beside the same page
// with an empty console, and prints the milliseconds per frame. Target: within 1.5x of
// the empty console (the console draws only the lines in view). Fixed text metrics
// keep the figure about the page rather than about fonts. The launcher reads a data
// folder made for the run, never the user's.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "services/settings/settings.hpp"
#include "support/fixed_text_system.hpp"
#include "ui/window.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/servers/servers_view/servers_view.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;

// Gives the mean wall time of one draw, so a single slow frame is spread over the whole run. The
// page is built from the launcher's state inside each draw, so a change made between two calls
// shows up in the second one.
double ms_per_frame(launcher::Launcher& state, ui::Window& window, int frames) {
    // Made once, outside the timed loop, and lent to the view of each frame, so it has to outlive
    // the draws.
    auto links = launcher_render::servers_links(state);
    auto root = [&](ui::Window& w) {
        servers_view::ServersView view{state.shared, state.servers.read(), state.text_fields.read(), links};
        return ui::div().id("root").size_full().child(servers_view::servers_page(view, w));
    };
    // Draws once before the clock starts, so the cost of a first frame, or of content changed
    // since the last call, stays out of the mean.
    window.draw(root);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) window.draw(root);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/varneth-servers-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path root = pattern;
    // These have to be set before create_launcher runs below. The last argument of 1 replaces
    // values inherited from the shell.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
    setenv("VARNETH_LAUNCHER_HOME", (root / "launcher").c_str(), 1);
    setenv("VARNETH_HOME", (root / "varneth").c_str(), 1);
    unsetenv("VARNETH_LAUNCHER_LOCATION_FILE");

    std::printf("Servers page, 20 servers, 10 players, 200 frames (ms per frame)\n");
    bool within = true;
    for (bool glass : {true, false}) {
        // Each look gets its own launcher, clock and window, so nothing drawn for one look carries
        // over into the figures of the other.
        launcher::LauncherContext context;
        context.start_workers = false;
        auto entity = launcher::create_launcher(context);
        double full = 0, empty = 0;
        entity.update([&](launcher::Launcher& l) {
            settings::Settings look;
            if (!glass) look.theme = "nord";
            l.shared.palette = palette::build_palette(look, palette::WindowAppearance::Dark);
            l.nav.page = launcher::Page::Servers;
            l.servers.update([&](servers_page::ServersPage& page) {
            page.servers_loaded = true;
            for (int i = 0; i < 20; ++i) {
                auto folder = root / "servers" / ("server-" + std::to_string(i));
                page.hosted_servers.push_back({"Server " + std::to_string(i), folder, std::nullopt});
            }
            // The same string is the selection, the console's owner and the key of the status
            // entry, so the three agree. The other 19 servers get no status entry.
            auto selected = page.hosted_servers.front().dir.string();
            page.selected_server = selected;
            page.server_console_owner = selected;
            hosting::ServerStatus running;
            running.phase = "running";
            running.max_players = 20;
            for (int i = 0; i < 10; ++i) running.players.push_back({"Player_" + std::to_string(i), "", 20});
            page.server_statuses[selected] = running;
            });

            // The window's options hold the addresses of the clock and the text system, so both
            // are declared before the window and outlive it.
            ui::ManualClock clock;
            ui::FixedTextSystem text(6);
            ui::WindowOptions options;
            options.viewport = {1280, 800};
            options.text_system = &text;
            options.clock = &clock;
            ui::Window window(options);
            // The empty console has to be measured first, because the lines are then added to the
            // same page and drawn in the same window.
            empty = ms_per_frame(l, window, 200);
            l.servers.update([](servers_page::ServersPage& page) {
                for (int i = 0; i < 1000; ++i) {
                    page.server_console.push_back("[12:00:00] [Server thread/INFO]: line " + std::to_string(i) +
                                                  " of the server's console output");
                }
            });
            full = ms_per_frame(l, window, 200);
        });
        std::printf("%s: %.3f empty console, %.3f with 1,000 lines (%.2fx, target 1.5x)\n", glass ? "glass" : "blocks",
                    empty, full, empty > 0 ? full / empty : 0.0);
        // One look over the limit turns the verdict for the whole run. With 2.0 ms for the empty
        // console, the full one may take up to 3.0 ms.
        within = within && full <= empty * 1.5;
    }
    // Runs after the loop, when both launchers are gone and no longer need the folder.
    fs::remove_all(root);
    std::printf("%s\n", within ? "within the target" : "over the target");
    return 0;
}
