// The mods page headless, frame after frame: 2,000 results and 300 installed packs,
// scrolled 24 px a frame for 200 frames, printed beside the same page holding only the
// rows in view; the target is within 1.5 times that figure. Fixed text metrics keep the
// figures about the page rather than about fonts.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "support/fixed_text_system.hpp"
#include "ui/window.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/mods_links.hpp"
#include "window/mods/mods_page/mods_page.hpp"

namespace {

using namespace varneth;
using launcher::Launcher;
using mod_browser::sources::ProjectKind;
using mod_browser::sources::SourceNumber;

constexpr int k_frames = 200;

// A launcher on resource packs from Modrinth with these results and installed packs.
ui::Entity<Launcher> page_with(std::size_t results, std::size_t installed) {
    auto entity = ui::Entity<Launcher>::make();
    entity.update([&](Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& mods) {
            mods.kind = ProjectKind::ResourcePack;
            mods.source = SourceNumber::Modrinth;
            mods.requested = true;
            mods.searched = true;
            mods.installed_loaded = true;
            mods.synced_instance = "varneth";
            for (std::size_t i = 0; i < results; ++i) {
                mod_browser::sources::SourceProject p;
                p.id = "pack-" + std::to_string(i);
                p.title = "Resource pack number " + std::to_string(i);
                p.description = "Clear glass, softer wool and brighter torches for every biome.";
                p.game_versions = {"26.3"};
                p.downloads = 1000 + i;
                mods.results.push_back(std::move(p));
            }
            for (std::size_t i = 0; i < installed; ++i) {
                mod_browser::Entry e;
                e.project = "installed-" + std::to_string(i);
                e.title = "Installed pack " + std::to_string(i);
                e.kind = mod_browser::EntryKind::ResourcePack;
                e.number = "1.0";
                e.file = "resourcepacks/" + e.project + ".zip";
                e.checksum = "SHA-512:" + std::string(128, 'a');
                mods.installed.push_back(std::move(e));
            }
            // The listing the page's update keeps before a frame.
            mods_state::listed_results(mods);
        });
    });
    return entity;
}

// Milliseconds per frame of the page scrolled 24 px a frame.
double scrolled(std::size_t results, std::size_t installed) {
    ui::ManualClock clock;
    ui::FixedTextSystem text{6};
    ui::WindowOptions options;
    options.viewport = {1280, 800};
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    auto entity = page_with(results, installed);
    // The page is only drawn here: nothing asks the window for anything.
    native_panel::NativeWindow native;
    auto root = [&](ui::Window& w) {
        return entity.update([&](Launcher& l) {
            return ui::div().id("root").size_full().child(
                ui::div().id("content").size_full().flex_col().overflow_y_scroll().track_scroll(l.nav.content_scroll).px(32)
                    .child(mods_page::mods_page_glass(launcher_render::mods_reads(l), launcher_render::mods_link(l), w,
                                                      launcher_render::mods_native_parts(l, native))));
        });
    };
    window.draw(root);
    window.draw(root);  // the heights settle
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < k_frames; ++frame) {
        entity.update([](Launcher& l) { l.nav.content_scroll.set_offset({0, l.nav.content_scroll.offset().y - 24}); });
        clock.advance(std::chrono::milliseconds(16));
        window.draw(root);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / k_frames;
}

}  // namespace

int main() {
    double full = scrolled(2000, 300);
    double in_view = scrolled(16, 0);
    std::printf("mods page: 2000 results and 300 installed, %.3f ms per frame scrolled; the rows in view alone %.3f ms "
                "(%.2fx, target 1.5x)\n",
                full, in_view, full / in_view);
    return 0;
}
