// The window's pages as a new user meets them, drawn for real off screen in both looks
// at the default size and at a small one, and left as pictures beside the test
// executable for a person to look at. Every text cut short with an ellipsis must have
// had no room to spare on its line: a cut text beside free width is a page that gave
// its text less than it could.
#include <gtest/gtest.h>

#include <thread>

#include "game/server_list/server_list.hpp"
#include "game_files/nbt.hpp"
#include "services/settings/settings.hpp"
#include "services/telemetry/choices.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "ui/clock.hpp"
#include "ui/image/picture.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"
#include "window/launcher/launcher.hpp"
#include "window/launcher_render/render.hpp"
#include "support/window_test_launcher.hpp"
#include "window/window_root/window_root.hpp"

namespace varneth::window_root {
namespace {

namespace fs = std::filesystem;
using core::NbtCompound;
using core::NbtValue;

// Draws a gradient instead of a flat colour, so scaling and cropping show in the pictures: red
// climbs over each 64 columns, green over each 100 rows. Callers tell their pictures apart by
// `shade`. It is added before the cast to one byte, and with the largest one used here, 130, red
// peaks at 130 + 63 = 193, so nothing wraps round.
std::string png_of(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
    ui::ImageData picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        // `i` steps over bytes, four to a pixel, so i / 4 is the pixel's index. In a picture 64
        // wide, i = 268 is pixel 67: column 3 of row 1.
        auto x = (i / 4) % width;
        picture.rgba[i] = static_cast<std::uint8_t>(shade + x % 64);
        picture.rgba[i + 1] = static_cast<std::uint8_t>(120 + (i / 4 / width) % 100);
        picture.rgba[i + 2] = 200;
        picture.rgba[i + 3] = 255;
    }
    return ui::image::encode_png(picture).value();
}

// Writes the least of a level.dat: a root compound whose `Data` holds the name and the time of
// last play. It returns void because ASSERT_TRUE needs that. A failed write ends only this
// function, and the caller goes on with the test already marked as failed.
void write_world(fs::path const& folder, std::string const& name, std::int64_t played) {
    NbtCompound data;
    data.insert_or_assign(core::nbt_string_from_text("LevelName"), core::nbt_string_from_text(name));
    data.insert_or_assign(core::nbt_string_from_text("LastPlayed"), NbtValue(played));
    NbtCompound root;
    root.insert_or_assign(core::nbt_string_from_text("Data"), NbtValue(std::move(data)));
    fs::create_directories(folder);
    ASSERT_TRUE(core::write_nbt_file(folder / "level.dat", {{}, NbtValue(std::move(root))}, core::NbtCompression::Gzip,
                                     core::k_nbt_limits));
}

NbtCompound saved_server(std::string_view name, std::string_view address) {
    NbtCompound made;
    made.insert_or_assign(u"name", NbtValue(core::nbt_string_from_text(name)));
    made.insert_or_assign(u"ip", NbtValue(core::nbt_string_from_text(address)));
    return made;
}

// Gives every release the same notes and asset size, so only tag, title and date tell two of them
// apart.
release_selection::ReleaseRecord release(std::string tag, std::string date) {
    release_selection::ReleaseRecord out;
    out.tag = std::move(tag);
    out.title = "Varneth " + out.tag;
    out.date = std::move(date);
    out.notes = "### For players\n- Smoother water\n- Clearer nights\n";
    // The .invalid domain is reserved and never resolves, so a download begun by mistake finds no
    // host.
    out.asset = release_selection::ReleaseAsset{"https://example.invalid/build.tar.zst", 12'400'000};
    return out;
}

struct Shown {
    char const* name;
    std::uint8_t page;
    std::uint8_t home_tab;  // 255: the page's own
    char const* drawn;      // an element id the page shows
};

// A data folder as after a few evenings of play: one installed version, two worlds,
// a resource pack, two saved servers and three screenshots in the default instance.
void fill_data_folder(testing::TempRoot& root) {
    // The folder name matches the tag of the older release the test lists, v0.3.0. Change one and
    // the other must follow.
    root.write("launcher/versions/v0.3.0/.installed", "");
    auto game = root.varneth_home();
    write_world(game / "saves/first", "First Light", 2'000);
    write_world(game / "saves/second", "Second Wind", 1'000);
    root.write(game / "saves/first/icon.png", png_of(64, 64, 40));
    root.write(game / "resourcepacks/Crisp/pack.mcmeta", R"({"pack":{"pack_format":34,"description":"Sharp edges"}})");
    root.write(game / "resourcepacks/Crisp/pack.png", png_of(32, 32, 90));
    // Both addresses are loopback ones, so asking these servers for their status never leaves this
    // computer.
    ASSERT_TRUE(server_list::save_server_list({saved_server("Lobby", "127.0.0.1:9"), saved_server("Friends", "127.0.0.2:9")}, game));
    // Three sizes in two shapes, about 16:9 and 4:3, so the thumbnails have to cope with both.
    root.write(game / "screenshots/2026-12-01_20.01.02.png", png_of(854, 480, 10));
    root.write(game / "screenshots/2026-12-02_21.11.12.png", png_of(1920, 1080, 70));
    root.write(game / "screenshots/2026-12-03_22.21.22.png", png_of(640, 480, 130));
    root.write(game / "logs/latest.log", "[12:00:00] [Render thread/INFO]: Hello from the game\n");
}

TEST(Screenshots, EveryPageInBothLooksAtTwoSizesCutsNoTextThatHadRoom) {
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    // A machine that can't draw off screen skips the whole test: it leaves no pictures and checks
    // no text.
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    auto folder = testing::artefact_folder() / "screens";
    fs::create_directories(folder);
    Shown const pages[] = {
        {"home", launcher::Home, 255, "content"},
        {"worlds", launcher::Home, 2, "worlds"},
        {"servers-tab", launcher::Home, 3, "server-0"},
        {"packs", launcher::Home, 4, "packs"},
        {"screenshots", launcher::Home, 6, "screenshots"},
        {"versions", launcher::Versions, 255, "content"},
        {"mods", launcher::Mods, 255, "content"},
        {"servers", launcher::Servers, 255, "content"},
        {"settings", launcher::SettingsPage, 255, "content"},
        // Last, as its version goes: an instance without it still shows its worlds.
        {"no-version", launcher::Home, 2, "worlds"},
    };
    for (bool glass : {true, false}) {
        for (ui::Size size : {ui::Size{1180, 760}, ui::Size{900, 600}}) {
            auto look = std::string(glass ? "glass" : "blocks") + "-" + std::to_string(int(size.width)) + "x" +
                        std::to_string(int(size.height));
            SCOPED_TRACE(look);
            // Each look and size gets a launcher and data folder of its own. The last page deletes
            // the installed version, so a shared folder would leave later rounds without one.
            TestLauncher made(glass, [](testing::TempRoot& root) {
                root.env().set("VARNETH_TEST_LOOPBACK", "1");
                fill_data_folder(root);
            });
            auto& launcher = made.launcher();
            launcher.update([](launcher::Launcher& l) {
                l.reveal = launcher::Reveal::Done;
                l.answer_data_collection(telemetry::Choices{});
                l.signed_in = true;
                l.start_gate_done = true;
                // One release that is not in the data folder, v0.4.0, and one that is, v0.3.0, so
                // both kinds are listed.
                l.releases = {release("v0.4.0", "2026-12-20"), release("v0.3.0", "2026-11-02")};
                l.release_list_state = 1;
            });
            // Time in the window moves only when the test advances this clock, so how far an
            // animation has come doesn't depend on the speed of the machine.
            ui::ManualClock clock;
            ui::WindowOptions options;
            options.viewport = size;
            options.text_system = &text;
            options.clock = &clock;
            options.icon_source = icon_source;
            ui::Window window(options);
            // The window's own root: the backdrop under the launcher's frame.
            Shell shell{Backdrop::make({}, clock.now()), launcher, std::nullopt};
            // Holds the shell by reference: one shell serves all the pages of a round, and it must
            // outlive every draw.
            auto root_view = [&](ui::Window& w) { return shell.render(w); };
            // Lets the page's readers and picture decoders answer, a frame at a time.
            auto settle = [&] {
                // Each page gets 60 × 200 ms = 12 s of window time, but only some 300 ms of real
                // sleep. The sleep is still needed, as work on other threads runs on real time and
                // the manual clock can't hurry it. Messages are handled before the draw, so an
                // answer shows in the same turn.
                for (int i = 0; i < 60; ++i) {
                    launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
                    window.draw(root_view);
                    clock.advance(std::chrono::milliseconds(200));
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            };
            for (auto const& shown : pages) {
                SCOPED_TRACE(shown.name);
                launcher.update([&](launcher::Launcher& l) {
                    l.switch_page(shown.page);
                    // Set after switch_page, so the tab asked for here has the last word. With 255
                    // `home_tab` stays as the page before left it.
                    if (shown.home_tab != 255) l.home_tab = shown.home_tab;
                    // Compared as a string_view, since == on two char pointers would compare
                    // addresses and not the text.
                    if (shown.name == std::string_view("no-version")) {
                        // The folder and the list in memory go together; with only one of them
                        // emptied, disk and launcher would disagree about v0.3.0.
                        fs::remove_all(made.root.launcher_home() / "versions");
                        l.installed_versions.clear();
                    }
                });
                settle();
                // Draws once more after the last step of the clock, so the picture, the element
                // looked up and the cut texts all come from one frame.
                auto const& frame = window.draw(root_view);
                // Only an EXPECT, so a page that lacks its element still leaves its picture to
                // look at. The ASSERTs below end the whole test, with the pages still to come.
                EXPECT_TRUE(window.find(shown.drawn)) << shown.drawn;
                auto picture = (*offscreen)->render(frame);
                ASSERT_TRUE(picture) << picture.error();
                ASSERT_TRUE(ui::render::write_png(*picture, folder / (look + "-" + shown.name + ".png")));
                for (auto const& cut : window.cut_texts()) {
                    // Up to 2 px of free width is let pass: a text cut with 1.5 px left is fine,
                    // one with 40 px left fails.
                    EXPECT_LE(cut.line_free_width, 2.0f) << "\"" << cut.text << "\" in " << cut.near << " is cut with "
                                                        << cut.line_free_width << " px free on its line";
                }
            }
        }
    }
}

}  // namespace
}  // namespace varneth::window_root
