// The window's pages as a new user meets them, drawn for real off screen in both looks
// at the default size and at a small one, and left as pictures beside the test
// executable for a person to look at. Every text cut short with an ellipsis must have
// had no room to spare on its line: a cut text beside free width is a page that gave
// its text less than it could. No text breaks inside a word or is clipped below one of
// its lines. The pages that hold the most words are shot in French, Russian and German
// too, and so are the pages of an offline start: there no text but a details line holds
// the transport's own words or a host name, and none is an English text the language's
// table translates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>
#include <thread>

#include "game/server_list/server_list.hpp"
#include "game_files/nbt.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings.hpp"
#include "game/telemetry/choices.hpp"
#include "base/process.hpp"
#include "servers/hosting/server_tool.hpp"
#include "support/both_looks.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "ui/clock.hpp"
#include "ui/image/picture.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/page_tabs.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/prompts.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/kit/scrollbar/scrollbar.hpp"
#include "support/window_test_launcher.hpp"
#include "window/root/window_root/window_root.hpp"

namespace varneth::window_root {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ScreenshotsLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ScreenshotsLooks, testing::k_both_looks, testing::look_name);

namespace fs = std::filesystem;
using core::NbtCompound;
using core::NbtValue;

std::string png_of(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
    ui::ImageData picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        auto x = (i / 4) % width;
        picture.rgba[i] = static_cast<std::uint8_t>(shade + x % 64);
        picture.rgba[i + 1] = static_cast<std::uint8_t>(120 + (i / 4 / width) % 100);
        picture.rgba[i + 2] = 200;
        picture.rgba[i + 3] = 255;
    }
    return ui::image::encode_png(picture).value();
}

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

release_selection::ReleaseRecord release(std::string tag, std::string date) {
    release_selection::ReleaseRecord out;
    out.tag = std::move(tag);
    out.title = "Varneth " + out.tag;
    out.date = std::move(date);
    out.notes = "### For players\n- Smoother water\n- Clearer nights\n";
    out.asset = release_selection::ReleaseAsset{"https://example.invalid/build.tar.zst", 12'400'000};
    return out;
}

enum class Looks : std::uint8_t { Both, Glass, Blocks };

struct Shown {
    char const* name;
    launcher::Page page;
    std::optional<glass_ui::HomeTab> home_tab;  // none: the page's own
    char const* drawn;      // an element id the page shows
    Looks looks = Looks::Both;
    void (*state)(launcher::Launcher&, bool on) = nullptr;  // what the shot needs, taken back after it
    char const* key = nullptr;       // a key pressed once the page has settled
    char const* into_view = nullptr;  // an element the page is scrolled to
    bool translated = false;          // also shot in French, Russian and German
    char const* within = nullptr;     // an element that holds the drawn one whole
    bool offline = false;             // its translated shots hold no English sentence
    char const* says = nullptr;       // a text the page shows, in every language
};

// The rows of tabs that scroll sideways: the box around each, the row that scrolls, and
// the ids of the tabs it may hold.
struct Strip {
    char const* box;
    char const* row;
    std::vector<std::string> tabs;
};

std::vector<Strip> tab_strips() {
    Strip home{"home-tab-strip", "home-tabs", {}};
    for (int i = 0; i <= static_cast<int>(glass_ui::HomeTab::Console); ++i) {
        home.tabs.push_back("home-tab-" + std::string(glass_ui::home_tab_name(static_cast<glass_ui::HomeTab>(i))));
    }
    Strip mods{"mods-kind-strip", "mods-kind-tabs", {}};
    for (auto const& choice : blocks::k_mods_kind_choices) {
        mods.tabs.push_back(std::string(blocks::k_mods_kind_prefix) + "-" + std::string(choice.label));  // blocks
        mods.tabs.push_back("mods-tab-" + std::string(choice.label));                                   // glass
    }
    Strip settings{"settings-nav", "settings-nav-strip", {}};
    for (int i = 0; i < 16; ++i) settings.tabs.push_back("settings-nav-" + std::to_string(i));
    return {home, mods, settings};
}

bool across_inside(ui::Bounds const& inner, ui::Bounds const& outer) {
    return inner.origin.x >= outer.origin.x - 0.5f && inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + 0.5f;
}

// Turns the wheel over the row `row` of the strip `box` until its tab `id` stands across
// inside the row, an arrow of the strip showing on every turn that the row scrolls.
void wheel_into_view(ui::Window& window, std::function<void()> const& draw, std::string const& box, std::string const& row,
                     std::string const& id) {
    auto shown = window.find(row);
    auto tab = window.find(id);
    ASSERT_TRUE(shown && tab);
    for (int turn = 0; turn < 40 && !across_inside(tab->bounds, shown->bounds); ++turn) {
        EXPECT_TRUE(window.find(box + "-right") || window.find(box + "-left")) << id << " is out of view and no arrow shows it";
        bool right = tab->bounds.origin.x > shown->bounds.origin.x;
        window.dispatch(ui::ScrollWheelEvent{ui::center(shown->bounds), {0, right ? -1.0f : 1.0f}, ui::WheelUnit::Lines, {}});
        draw();
        tab = window.find(id);
        ASSERT_TRUE(tab);
    }
    EXPECT_TRUE(across_inside(tab->bounds, shown->bounds)) << id << " can't be brought into view";
}

// What the shots are drawn with: the fonts, their text system, the off-screen renderer
// (none on a machine without one: the checks run, no picture is left), and the folder
// the pictures go to.
struct Camera {
    std::unique_ptr<ui::shaping::FontCollection> fonts = ui::shaping::FontCollection::create().value();
    Result<std::unique_ptr<ui::render::OffscreenRenderer>> offscreen = ui::render::OffscreenRenderer::create(*fonts);
    ui::shaping::ShapingTextSystem text{*fonts};
    fs::path folder = testing::artefact_folder() / "screens";
    Camera() { fs::create_directories(folder); }
    // The frame as a picture named `name`, where there is a renderer.
    void shoot(ui::DisplayList const& frame, std::string const& name) {
        if (!offscreen) return;
        auto picture = (*offscreen)->render(frame);
        ASSERT_TRUE(picture) << picture.error();
        ASSERT_TRUE(ui::render::write_png(*picture, folder / (name + ".png")));
    }
};

// What curl says when the name of a host can't be looked up, as the transport hands it on.
constexpr char const* k_unresolved = "Could not resolve host: api.github.com";
constexpr char const* k_unresolved_registry = "Could not resolve host: mods.varneth.dev";
constexpr char const* k_offline = "Varneth couldn't reach the internet. Check your connection, then try again.";

releases::CodeHostFailure no_connection() {
    using Kind = releases::HostFailure::Kind;
    return {{.kind = Kind::NoConnection, .url = "https://api.github.com/repos/varneth/varneth/releases", .detail = k_unresolved},
            releases::HostFailure{.kind = Kind::NoConnection, .url = "https://mirror.varneth.dev/releases", .detail = k_unresolved}};
}

// The version list and the update check as a start without the internet leaves them.
void releases_offline(launcher::Launcher& l, bool on) {
    l.versions_page.update([&](auto& versions) { versions.release_list_state = on ? home_state::ReleaseList::Failed : home_state::ReleaseList::Loaded; });
    l.versions_page.update([&](auto& versions) { versions.release_error = on ? launcher::FetchFailure(no_connection()) : launcher::FetchFailure(std::string()); });
    l.own_update.update_check_error = on ? std::optional<launcher::FetchFailure>(no_connection()) : std::nullopt;
}

// Varneth's mod registry unreachable, as its loader words it.
void registry_offline(launcher::Launcher& l, bool on) {
    l.mods.update([&](mods_state::ModsPageState& m) {
        m.error = on ? std::optional<std::string>(std::string("The mod registry can't be reached: ") + k_unresolved_registry)
                     : std::nullopt;
    });
}

void play_without_account(launcher::Launcher& l, bool on) {
    if (on) {
        l.playing.ask_for_sign_in();
    } else {
        l.playing.drop_sign_in_ask();
    }
}

// The new-instance form offline, its version list open on the failure and Try again.
void new_instance_offline(launcher::Launcher& l, bool on) {
    l.instances_state.update([&](instance_form::InstancesState& state) { state.version_menu_open = on; });
    l.versions_page.update([&](auto& versions) { versions.release_list_state = on ? home_state::ReleaseList::Failed : home_state::ReleaseList::Loaded; });
    l.versions_page.update([&](auto& versions) { versions.release_error = std::string(on ? "No connection: Could not resolve host: api.github.com. Try again in a few minutes." : ""); });
    if (on) {
        instances_page::open_instance_form(launcher_render::instances_parts(l), std::nullopt);
    } else {
        l.instance_form.update([](auto& form) { form.reset(); });
    }
}

// A server create that could not start the server program, as hosting words it.
void server_create_failed(launcher::Launcher& l, bool on) { l.servers.update([&](servers_page::ServersPage& servers) {
    if (on) {
        l.text_fields.update([&](line_edit::TextFields& fields) {
            servers_page::apply(servers, fields,
                                servers_page::create_failed(hosting::other_problem("Cannot start varneth-server: it was not found on PATH")),
                                l.servers_sender());
        });
    } else {
        servers.server_problem.reset();
        servers.server_problem_details.reset();
    }
}); }

// The settings file locked by another program when a change is saved.
void settings_save_failed(launcher::Launcher& l, bool on) {
    l.shared.settings_error = on ? std::optional<std::string>("Could not lock /home/player/.config/varneth/settings.json: Resource temporarily unavailable")
                          : std::nullopt;
}

// A sign-in that Minecraft's services turned down, in a copy of the launcher that can
// sign in.
void sign_in_failed(launcher::Launcher& l, bool on) {
    if (on) {
        ::setenv("VARNETH_MSA_CLIENT_ID", "test-client-id", 1);
        // As the launcher stores a refused sign-in: its sentence, and the services' words.
        l.account_work.show(launcher::sign_in_state::Failed{
            "Couldn't sign in to Microsoft.",
            "Could not reach Minecraft services: Could not resolve host: api.minecraftservices.com"});
    } else {
        ::unsetenv("VARNETH_MSA_CLIENT_ID");
        l.account_work.show(launcher::sign_in_state::Idle{});
    }
}

// A picture the Home background can't use, as the looks row keeps it: its sentence in
// English (the row translates it as it draws) and the import's own words.
void picture_refused(launcher::Launcher& l, bool on) {
    l.settings_state.update([on](settings_page::SettingsState& page) {
        page.looks.look_notice = on ? std::optional<std::string>("Choose a PNG, JPEG or WebP picture.") : std::nullopt;
        page.looks.look_notice_details =
            on ? std::optional<std::string>("/home/player/Pictures/notes.txt: a PNG, JPEG or WebP picture, please.") : std::nullopt;
    });
}

// A folder for the data that couldn't be looked into, as the data folder row keeps it.
void data_folder_refused(launcher::Launcher& l, bool on) {
    l.settings_state.update([on](settings_page::SettingsState& page) {
        page.data_folder.data_folder_notice =
            on ? std::optional<std::string>("Could not choose data folder: /media/usb/varneth: Permission denied") : std::nullopt;
    });
}

// The launcher's own update that couldn't be put in place.
void launcher_update_failed(launcher::Launcher& l, bool on) {
    if (on) {
        l.own_update.launcher_update = launcher::update_state::Failed{"The new launcher couldn't be put in place: No space left on device"};
    } else {
        l.own_update.launcher_update = launcher::update_state::Idle{};
    }
}

// A data folder as after a few evenings of play: one installed version, two worlds,
// a resource pack, two saved servers and three screenshots in the default instance.
void fill_data_folder(testing::TempRoot& root) {
    root.write("launcher/versions/v0.3.0/.installed", "");
    auto game = root.varneth_home();
    write_world(game / "saves/first", "First Light", 2'000);
    write_world(game / "saves/second", "Second Wind", 1'000);
    root.write(game / "saves/first/icon.png", png_of(64, 64, 40));
    root.write(game / "resourcepacks/Crisp/pack.mcmeta", R"({"pack":{"pack_format":34,"description":"Sharp edges"}})");
    root.write(game / "resourcepacks/Crisp/pack.png", png_of(32, 32, 90));
    ASSERT_TRUE(server_list::save_server_list({saved_server("Lobby", "127.0.0.1:9"), saved_server("Friends", "127.0.0.2:9")}, game));
    root.write(game / "screenshots/2026-12-01_20.01.02.png", png_of(854, 480, 10));
    root.write(game / "screenshots/2026-12-02_21.11.12.png", png_of(1920, 1080, 70));
    root.write(game / "screenshots/2026-12-03_22.21.22.png", png_of(640, 480, 130));
    std::string log;
    for (int i = 0; i < 200; ++i) {
        log += "[12:" + std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 50) + "] [Render thread/" +
               (i % 17 == 5 ? "WARN" : "INFO") + "]: Hello from the game, line " + std::to_string(i + 1) + "\n";
    }
    root.write(game / "logs/latest.log", log);
}

// Past the opening, the data question and the sign-in, with two releases listed.
void past_the_start(launcher::Launcher& l) {
    l.first_run.reveal = launcher::Reveal::Done;
    l.answer_data_collection(telemetry::Choices{});
    l.shared.signed_in = true;
    l.first_run.start_gate_done = true;
    l.shared.releases = {release("v0.4.0", "2026-12-20"), release("v0.3.0", "2026-11-02")};
    l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
}

ui::WindowOptions window_options(ui::Size size, ui::TextSystem& text, ui::ManualClock& clock) {
    ui::WindowOptions options;
    options.viewport = size;
    options.text_system = &text;
    options.clock = &clock;
    options.icon_source = icon_source;
    return options;
}

// Pages as a failure leaves them, each in every language: what the page says of it is
// the player's sentence, and the service's own words stand only under it.
std::vector<Shown> failure_shots() {
    return {
        {"servers-create-failed", launcher::Page::Servers, std::nullopt, "content", Looks::Both, server_create_failed, nullptr, nullptr, true,
         nullptr, true},
        {"settings-save-failed", launcher::Page::Settings, std::nullopt, "settings-save-banner", Looks::Both, settings_save_failed, nullptr,
         nullptr, true, nullptr, true},
        {"settings-sign-in-failed", launcher::Page::Settings, std::nullopt, "sign-in-status", Looks::Both, sign_in_failed, nullptr,
         "sign-in-status", true, nullptr, true},
        {"settings-picture-refused", launcher::Page::Settings, std::nullopt, "look-notice", Looks::Both, picture_refused, nullptr,
         "look-notice", true, nullptr, true},
        {"settings-data-folder-refused", launcher::Page::Settings, std::nullopt, "data-folder-notice", Looks::Both, data_folder_refused,
         nullptr, "data-folder-notice", true, nullptr, true},
        {"settings-update-failed", launcher::Page::Settings, std::nullopt, "auto-install", Looks::Both, launcher_update_failed, nullptr,
         "auto-install", true, nullptr, true},
    };
}

// A text shown on one line of the walk's list of shown texts, as scripts/i18n-keys
// reads it: a line break, tab or backslash written as \n, \t or \\.
std::string listed(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

TEST_P(ScreenshotsLooks, EveryPageInBothLooksAtTwoSizesCutsNoTextThatHadRoom) {
    bool glass = GetParam();
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    // A page's readers and picture decoders each run on a thread of their own that ends
    // once it has sent its answer: with no more threads than before any launcher, every
    // answer is in.
    auto thread_count = [] {
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    };
    auto const threads_without_workers = thread_count();
    auto folder = testing::artefact_folder() / "screens";
    fs::create_directories(folder);
    std::vector<Shown> pages = {
        {"home", launcher::Page::Home, std::nullopt, "content"},
        {"worlds", launcher::Page::Home, glass_ui::HomeTab::Worlds, "worlds"},
        {"servers-tab", launcher::Page::Home, glass_ui::HomeTab::Multiplayer, "server-0"},
        {"packs", launcher::Page::Home, glass_ui::HomeTab::Packs, "packs"},
        {"screenshots", launcher::Page::Home, glass_ui::HomeTab::Screenshots, "screenshots"},
        {"versions", launcher::Page::Versions, std::nullopt, "content"},
        {"mods", launcher::Page::Mods, std::nullopt, "content"},
        {"servers", launcher::Page::Servers, std::nullopt, "content"},
        {"settings", launcher::Page::Settings, std::nullopt, "content"},
        {"home-play-notice", launcher::Page::Home, glass_ui::HomeTab::Overview, "play-sign-in", Looks::Both, play_without_account, nullptr, nullptr, true},
        {"log", launcher::Page::Home, glass_ui::HomeTab::Console, "console-lines", Looks::Both, nullptr, nullptr, nullptr, true},
        {"settings-end", launcher::Page::Settings, std::nullopt, "settings-pane", Looks::Glass, nullptr, "end", nullptr, true},
        {"settings-motion", launcher::Page::Settings, std::nullopt, "reduce-motion", Looks::Blocks, nullptr, nullptr, "reduce-motion", true},
        // A tab's toolbar stays on the page beside or under the tabs.
        {"packs-toolbar", launcher::Page::Home, glass_ui::HomeTab::Packs, "packs-folder", Looks::Blocks, nullptr, nullptr, nullptr, false, "home-content"},
        // Its buttons stay in the card however long the form grows.
        {"new-instance-offline", launcher::Page::Home, std::nullopt, "instance-save", Looks::Blocks, new_instance_offline, nullptr, nullptr, true,
         "instance-card"},
        {"versions-offline", launcher::Page::Versions, std::nullopt, "retry", Looks::Both, releases_offline, nullptr, nullptr, true, nullptr, true,
         k_offline},
        {"settings-offline", launcher::Page::Settings, std::nullopt, "auto-install", Looks::Both, releases_offline, nullptr, "auto-install",
         true, nullptr, true, k_offline},
        {"mods-offline", launcher::Page::Mods, std::nullopt, "mods-error", Looks::Blocks, registry_offline, nullptr, "mods-error", true, nullptr, true},
        // Last, as its version goes: an instance without it still shows its worlds.
        {"no-version", launcher::Page::Home, glass_ui::HomeTab::Worlds, "worlds"},
        {"no-version-overview", launcher::Page::Home, glass_ui::HomeTab::Overview, "home-version", Looks::Blocks, nullptr, nullptr, nullptr, true},
        {"home-offline", launcher::Page::Home, std::nullopt, "first-install-error", Looks::Both, releases_offline, nullptr, nullptr, true, nullptr,
         true, k_offline},
    };
    for (auto const& shot : failure_shots()) pages.push_back(shot);
    // Every text a shot shows outside a details line, and the first shot that showed it.
    std::map<std::string, std::string> shown_anywhere;
    i18n::Language const languages[] = {i18n::language_from_code("fr"), i18n::language_from_code("ru"),
                                        i18n::language_from_code("de")};
    for (ui::Size size : {ui::Size{1180, 760}, ui::Size{900, 600}}) {
        auto look = std::string(glass ? "glass" : "blocks") + "-" + std::to_string(int(size.width)) + "x" +
                    std::to_string(int(size.height));
        SCOPED_TRACE(look);
        TestLauncher made(glass, [](testing::TempRoot& root) {
            root.env().set("VARNETH_TEST_LOOPBACK", "1");
            fill_data_folder(root);
        });
        auto& launcher = made.launcher();
        launcher.update(past_the_start);
        ui::ManualClock clock;
        ui::Window window(window_options(size, text, clock));
        // The window's own root: the backdrop under the launcher's frame.
        Shell shell{Backdrop::make({}, clock.now()), launcher, std::nullopt};
        auto root_view = [&](ui::Window& w) { return shell.render(w); };
        // As the window's own pump: a frame only when the launcher or the window asks
        // for one (a reader's or a picture decoder's answer arriving).
        std::atomic<bool> asked = true;
        launcher.update([&](launcher::Launcher& l) { l.context.redraw = [&asked] { asked = true; }; });
        // Lets the page's readers and picture decoders answer: the page is settled once
        // their threads have ended and what they sent asked for no frame, else once
        // nothing asked for a frame for a quarter of a second, or after two seconds.
        auto settle = [&] {
            using Steady = std::chrono::steady_clock;
            auto const started = Steady::now();
            auto last_change = started;
            asked = true;
            while (Steady::now() - started < std::chrono::seconds(2) &&
                   Steady::now() - last_change < std::chrono::milliseconds(250)) {
                // Counted before the drain, so that whatever an ended thread sent is drained.
                bool workers_ended = thread_count() <= threads_without_workers;
                launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
                if (asked.exchange(false) || window.needs_frame()) {
                    window.draw(root_view);
                    last_change = Steady::now();
                } else if (workers_ended) {
                    break;
                }
                clock.advance(std::chrono::milliseconds(200));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        // The page as it stands: pictured, and no text cut beside free room on its
        // line, broken inside a word or squeezed below its own height.
        auto shoot = [&](std::string const& name, Shown const& shown, bool translated) {
            // The key acts on the page as this language lays it out.
            if (shown.key) {
                window.draw(root_view);
                window.dispatch(ui::KeyDownEvent{shown.key, {}, std::nullopt, false});
            }
            if (shown.into_view) {
                window.draw(root_view);
                auto found = window.find(shown.into_view);
                ASSERT_TRUE(found) << shown.into_view;
                launcher.update([&](launcher::Launcher& l) {
                    auto& scroll = l.nav.content_scroll;
                    float top = found->bounds.origin.y - scroll.bounds().origin.y - scroll.offset().y;
                    scroll.set_offset({0, -std::max(0.0f, top - 120)});
                });
            }
            window.draw(root_view);
            auto const& frame = window.draw(root_view);
            auto drawn = window.find(shown.drawn);
            EXPECT_TRUE(drawn) << shown.drawn;
            if (auto holder = shown.within ? window.find(shown.within) : std::nullopt; holder && drawn) {
                auto const& outer = holder->bounds;
                auto const& inner = drawn->bounds;
                EXPECT_TRUE(inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
                            inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + 0.5f &&
                            inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + 0.5f)
                    << shown.drawn << " runs out of " << shown.within;
            }
            for (auto const& shown_text : window.shown_texts()) {
                if (shown_text.near.ends_with("/details") || shown_text.near == "details") continue;
                shown_anywhere.try_emplace(shown_text.text, look + "-" + name + " " + shown_text.near);
            }
            auto picture = (*offscreen)->render(frame);
            ASSERT_TRUE(picture) << picture.error();
            ASSERT_TRUE(ui::render::write_png(*picture, folder / (look + "-" + name + ".png")));
            for (auto const& cut : window.cut_texts()) {
                EXPECT_LE(cut.line_free_width, 2.0f) << "\"" << cut.text << "\" in " << cut.near << " is cut with "
                                                    << cut.line_free_width << " px free on its line";
            }
            // Offline, the page words what failed; the transport's words and the hosts
            // stand only in a details line, and no English text the table translates
            // is left untranslated.
            for (auto const& shown_text : translated && shown.offline ? window.shown_texts()
                                                                     : std::vector<ui::Window::ShownText>()) {
                if (shown_text.near.ends_with("/details") || shown_text.near == "details") continue;
                for (auto const* english : {"resolve host", "api.github.com", "mods.varneth.dev", "No connection"}) {
                    EXPECT_EQ(shown_text.text.find(english), std::string::npos)
                        << "\"" << shown_text.text << "\" in " << shown_text.near << " holds \"" << english << "\"";
                }
                EXPECT_EQ(i18n::tr(shown_text.text), shown_text.text)
                    << "\"" << shown_text.text << "\" in " << shown_text.near << " is shown in English";
            }
            if (shown.says) {
                auto texts = window.shown_texts();
                auto said = std::string(i18n::tr(shown.says));
                EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](auto const& t) { return t.text.find(said) != std::string::npos; }))
                    << "no \"" << said << "\"";
            }
            // Every tab of a row of tabs is in reach: in its box, or brought there by
            // the wheel turned over the row, whose arrow then shows that it scrolls.
            // At the default size the blocks Home tabs fit their one row in English.
            // Under an open dialog the wheel is the dialog's.
            bool dialog = window.find("settings-dialog").has_value();
            launcher.update([&](launcher::Launcher& l) { dialog = dialog || l.instance_form.read().has_value(); });
            for (auto const& strip : dialog ? std::vector<Strip>() : tab_strips()) {
                // A strip scrolled out of the window is reached by scrolling back to it.
                auto box = window.find(strip.box);
                if (!box || box->bounds.origin.y < 0 || box->bounds.origin.y + box->bounds.size.height > size.height) continue;
                SCOPED_TRACE(strip.box);
                auto row = window.find(strip.row);
                ASSERT_TRUE(row);
                bool fits = !translated && size.width >= 1180 && strip.box == std::string_view("home-tab-strip");
                std::size_t reached = 0;
                for (auto const& id : strip.tabs) {
                    auto tab = window.find(id);
                    if (!tab) continue;
                    ++reached;
                    if (fits) {
                        EXPECT_TRUE(across_inside(tab->bounds, row->bounds)) << id << " doesn't fit the row";
                    }
                    wheel_into_view(window, [&] { window.draw(root_view); }, strip.box, strip.row, id);
                }
                EXPECT_GT(reached, 0u);
                launcher.update([](launcher::Launcher& l) {
                    for (auto* scroll : {&l.nav.home_tabs_scroll, &l.nav.mods_kinds_scroll}) scroll->set_offset({});
                    l.settings_state.update([](settings_page::SettingsState& page) { page.pane.settings_index_scroll.set_offset({}); });
                });
                window.draw(root_view);
            }
            for (auto const& squeezed : window.squeezed_texts()) {
                ADD_FAILURE() << "\"" << squeezed.text << "\" in " << squeezed.near
                              << (squeezed.broken_word ? " is broken inside a word" : " is squeezed below its height")
                              << ", " << squeezed.bounds.size.width << " by " << squeezed.bounds.size.height << " px";
            }
        };
        for (auto const& shown : pages) {
            if (shown.looks != Looks::Both && (shown.looks == Looks::Glass) != glass) continue;
            SCOPED_TRACE(shown.name);
            launcher.update([&](launcher::Launcher& l) {
                l.switch_page(shown.page);
                if (shown.home_tab) l.home_page.update([&](auto& home_state) { home_state.home_tab = *shown.home_tab; });
                if (shown.state) shown.state(l, true);
                if (shown.name == std::string_view("no-version")) {
                    fs::remove_all(made.root.launcher_home() / "versions");
                    l.shared.installed_versions.clear();
                }
            });
            settle();
            shoot(shown.name, shown, false);
            // The same page in other words: only the texts change, so a few frames do.
            for (auto language : shown.translated ? std::span(languages) : std::span<i18n::Language const>()) {
                auto code = std::string(i18n::language_locale_code(language));
                SCOPED_TRACE(code);
                i18n::set_language(language);
                shoot(std::string(shown.name) + "-" + code, shown, true);
            }
            i18n::set_language(i18n::english);
            if (shown.state) launcher.update([&](launcher::Launcher& l) { shown.state(l, false); });
        }
    }
    // No text the walk saw is a sentence a service or library built in English.
    auto listing = folder / (std::string("shown-texts-") + (glass ? "glass" : "blocks") + ".txt");
    {
        std::ofstream out(listing, std::ios::trunc);
        for (auto const& [text, place] : shown_anywhere) out << listed(text) << '\t' << listed(place) << '\n';
    }
    auto python = base::find_program("python3");
    if (!python) {
        std::fprintf(stderr, "python3 is not on PATH: %s is not checked against the sentences services build\n",
                     listing.c_str());
        return;
    }
    auto checked = base::run_capture(
        {.program = *python, .args = {(testing::source_folder() / "scripts/i18n-keys").string(), "--root",
                                      testing::source_folder().string(), "--shown", listing.string()}});
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_TRUE(checked->status.succeeded()) << "scripts/i18n-keys --shown " << listing.string() << ":\n"
                                             << checked->stdout_text << checked->stderr_text;
}

// The glass Home tabs at the smallest window in every language kept whole (and English):
// each tab shows its whole label, none cut with an ellipsis or squeezed, and a tab the
// strip has no room for is brought into view by the wheel over it, its arrow showing.
TEST(Screenshots, TheGlassHomeTabsKeepTheirWordsAtTheSmallestWindowInEveryLanguage) {
    Camera camera;
    TestLauncher made(true, [](testing::TempRoot& root) { fill_data_folder(root); });
    auto& launcher = made.launcher();
    launcher.update(past_the_start);
    ui::ManualClock clock;
    ui::Window window(window_options({960, 600}, camera.text, clock));
    Shell shell{Backdrop::make({}, clock.now()), launcher, std::nullopt};
    auto root_view = [&](ui::Window& w) { return shell.render(w); };
    launcher.update([](launcher::Launcher& l) {
        l.switch_page(launcher::Page::Home);
        l.home_page.update([](auto& home) { home.home_tab = glass_ui::HomeTab::Worlds; });
    });
    // The tab contents' readers answer within a few frames.
    for (int frame = 0; frame < 40 && !window.find("home-tab-Packs"); ++frame) {
        launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
        window.draw(root_view);
        clock.advance(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(window.find("home-tab-Packs")) << "the packs were not read";
    for (auto const* code : {"en", "fr", "de", "ru", "zh", "es", "uk", "pl"}) {
        SCOPED_TRACE(code);
        i18n::set_language(i18n::language_from_code(code));
        launcher.update([](launcher::Launcher& l) { l.nav.home_tabs_scroll.set_offset({}); });
        window.draw(root_view);
        camera.shoot(window.draw(root_view), std::string("home-tabs-glass-960x600-") + code);
        for (auto const& cut : window.cut_texts()) {
            EXPECT_EQ(cut.near.find("home-tab"), std::string::npos) << "\"" << cut.text << "\" in " << cut.near << " is cut";
        }
        for (auto const& squeezed : window.squeezed_texts()) {
            EXPECT_EQ(squeezed.near.find("home-tab"), std::string::npos) << "\"" << squeezed.text << "\" in " << squeezed.near << " is squeezed";
        }
        auto const home = tab_strips().front();
        for (auto const& id : home.tabs) {
            if (window.find(id)) wheel_into_view(window, [&] { window.draw(root_view); }, home.box, home.row, id);
        }
    }
    i18n::set_language(i18n::english);
}

// A dialog as the table opens it, at the smallest window.
struct DialogShot {
    char const* name;
    Looks looks;
    char const* card;  // the dialog's panel, which holds its fields whole
    void (*open)(launcher::Launcher&);
    std::vector<char const*> whole = {};  // elements shown at their full height in the card
};

void edit_section(launcher::Launcher& l, std::uint8_t section) {
    instances_page::open_instance_form(launcher_render::instances_parts(l), l.shared.instances.front());
    l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = section; });
}

std::vector<DialogShot> dialog_shots() {
    using namespace instances_page;
    return {
        {"new-varneth", Looks::Glass, "instance-card", [](launcher::Launcher& l) { open_instance_form(launcher_render::instances_parts(l), std::nullopt); },
         {"instance-aside-heading", "aside-title", "new-kind-modded", "entry-custom", "entry-pack", "entry-import"}},
        {"new-varneth", Looks::Blocks, "instance-card", [](launcher::Launcher& l) { open_instance_form(launcher_render::instances_parts(l), std::nullopt); }},
        {"new-vanilla", Looks::Both, "instance-card",
         [](launcher::Launcher& l) {
             open_instance_form(launcher_render::instances_parts(l), std::nullopt);
             set_instance_kind(launcher_render::instances_parts(l), instance_form::k_vanilla);
         }},
        {"new-modded", Looks::Both, "instance-card",
         [](launcher::Launcher& l) {
             open_instance_form(launcher_render::instances_parts(l), std::nullopt);
             set_instance_kind(launcher_render::instances_parts(l), instance_form::k_modded);
         }},
        {"edit-general-glass", Looks::Glass, "instance-sheet", [](launcher::Launcher& l) { edit_section(l, k_general_section); }},
        {"edit-installation-glass", Looks::Glass, "instance-sheet",
         [](launcher::Launcher& l) { edit_section(l, k_installation_section); }},
        {"edit-commands-glass", Looks::Glass, "instance-sheet", [](launcher::Launcher& l) { edit_section(l, k_commands_section); }},
        {"edit-export-glass", Looks::Glass, "instance-sheet", [](launcher::Launcher& l) { edit_section(l, k_storage_section); }},
        {"edit-general", Looks::Blocks, "instance-card", [](launcher::Launcher& l) { edit_section(l, k_general_section); }},
        {"edit-installation", Looks::Blocks, "instance-card", [](launcher::Launcher& l) { edit_section(l, k_installation_section); }},
        {"edit-commands", Looks::Blocks, "instance-card", [](launcher::Launcher& l) { edit_section(l, k_commands_section); }},
        {"edit-export", Looks::Blocks, "instance-card", [](launcher::Launcher& l) { edit_section(l, k_storage_section); }},
        {"discard-question", Looks::Blocks, "instance-card",
         [](launcher::Launcher& l) {
             edit_section(l, k_general_section);
             l.instance_form.update([&](auto& form) { form->confirm_discard = true; });
         }},
        {"discard-question-glass", Looks::Glass, "discard-prompt",
         [](launcher::Launcher& l) {
             edit_section(l, k_general_section);
             l.instance_form.update([&](auto& form) { form->confirm_discard = true; });
         }},
        {"server-create", Looks::Both, "create-card",
         [](launcher::Launcher& l) { l.servers.update([&](servers_page::ServersPage& servers) {
             l.switch_page(launcher::Page::Servers);
             l.text_fields.update([&](line_edit::TextFields& text_fields) { servers_page::open_create_form(servers, text_fields, l.shared.palette.glass, "Steve", l.servers_sender()); });
         }); }},
        {"settings", Looks::Glass, "settings-card", [](launcher::Launcher& l) { l.switch_page(launcher::Page::Settings); }},
        {"native-permission", Looks::Both, "native-permission-card",
         [](launcher::Launcher& l) { l.permission.native_prompt = launcher::permission::BuildInstance{{"glow-worms"}, l.shared.instances.front().home}; }},
        {"jar-question", Looks::Both, "prompt-card",
         [](launcher::Launcher& l) {
             launcher::prompt_jar_download(l.prompt, l.context.redraw, {{"sodium", "0.6.0", std::string(128, 'a')}}, launcher::Reply{});
         }},
    };
}

void close_dialogs(launcher::Launcher& l) { l.servers.update([&](servers_page::ServersPage& servers) {
    l.instance_form.update([](auto& form) { form.reset(); });
    servers_page::close_create_form(servers);
    l.permission.native_prompt.reset();
    if (l.prompt) l.prompt->reply.send(false);
    l.prompt.reset();
    if (l.nav.page != launcher::Page::Home) l.switch_page(launcher::Page::Home);
}); }

bool overlaps(ui::Bounds const& a, ui::Bounds const& b) {
    float across = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
    float down = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
    return across > 0.5f && down > 0.5f;
}

// A text field's element: its id is "field-" and the field's number.
bool is_field(std::string_view path) {
    auto id = path.substr(path.rfind('/') + 1);
    return id.starts_with("field-") && id.size() > 6 && id.find_first_not_of("0123456789", 6) == std::string_view::npos;
}

// Every dialog at the window's smallest size, opened there or left open while the window
// shrinks to it, in both looks and four languages: its fields lie side by side or one
// under another and inside the dialog, and its texts are whole (none cut with an
// ellipsis, broken inside a word or squeezed below its line). What is read is the
// layout alone, so the dialogs stand on the window's plain base colour, and a picture
// is left beside the test executable only of a dialog that failed.
TEST_P(ScreenshotsLooks, EveryDialogIsWholeAtTheSmallestWindow) {
    bool glass = GetParam();
    Camera camera;
    ui::Size const smallest{960, 600};
    char const* const codes[] = {"en", "fr", "de", "ru"};
    auto const* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    TestLauncher made(glass, [](testing::TempRoot& root) { root.write("launcher/versions/v0.3.0/.installed", ""); });
    auto& launcher = made.launcher();
    launcher.update(past_the_start);
    ui::ManualClock clock;
    ui::Window window(window_options(smallest, camera.text, clock));
    Shell shell{Backdrop::make({}, clock.now()), launcher, std::nullopt};
    shell.backdrop.update([](Backdrop& backdrop) { backdrop.plain = true; });
    auto root_view = [&](ui::Window& w) { return shell.render(w); };
    // A few frames: the fields learn their width from the first layout.
    auto draw = [&] {
        for (int frame = 0; frame < 4; ++frame) {
            launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
            window.draw(root_view);
            clock.advance(std::chrono::milliseconds(200));
        }
    };
    for (auto const& shot : dialog_shots()) {
        if (shot.looks != Looks::Both && (shot.looks == Looks::Glass) != glass) continue;
        SCOPED_TRACE(shot.name);
        for (auto const* code : codes) {
            SCOPED_TRACE(code);
            i18n::set_language(i18n::language_from_code(code));
            for (bool shrunk : {false, true}) {
                SCOPED_TRACE(shrunk ? "shrunk with the dialog open" : "opened at the smallest size");
                window.resize(shrunk ? ui::Size{1180, 760} : smallest, 1);
                launcher.update([&](launcher::Launcher& l) { shot.open(l); });
                draw();
                if (shrunk) {
                    window.resize(smallest, 1);
                    draw();
                }
                auto const failures_before = result->total_part_count();
                auto card = window.find(shot.card);
                ASSERT_TRUE(card) << shot.card;
                auto const& edge = card->bounds;
                auto fields = window.find_all_where(
                    [&](std::string_view path) { return is_field(path) && path.find(shot.card) != std::string_view::npos; });
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    auto const& box = fields[i].bounds;
                    EXPECT_TRUE(box.origin.x >= edge.origin.x - 0.5f &&
                                box.origin.x + box.size.width <= edge.origin.x + edge.size.width + 0.5f)
                        << fields[i].path << " runs past the dialog's edge";
                    for (std::size_t j = i + 1; j < fields.size(); ++j) {
                        EXPECT_FALSE(overlaps(box, fields[j].bounds)) << fields[i].path << " lies over " << fields[j].path;
                    }
                }
                // The form between the heading and the buttons: whole, or scrolling
                // with its bar drawn, never running on under the buttons unseen.
                if (auto form = window.find("instance-form"); form && std::string_view(shot.card) == "instance-card") {
                    auto const& scroll = launcher.read().instances_state.read().form_scroll;
                    if (auto save = window.find("instance-save")) {
                        EXPECT_LE(form->bounds.origin.y + form->bounds.size.height, save->bounds.origin.y + 0.5f)
                            << "the form runs under the buttons";
                    }
                    if (scroll.max_offset().y > 0.5f) {
                        EXPECT_TRUE(scrollbar::state_for(scroll).geometry->visible) << "the form scrolls without its bar";
                    }
                }
                // The glass new form's side column the same: whole to its last part, or
                // scrolling with its bar drawn.
                if (auto aside = window.find("instance-aside")) {
                    auto const& scroll = launcher.read().instances_state.read().aside_scroll;
                    bool scrolls = scroll.max_offset().y > 0.5f && scrollbar::state_for(scroll).geometry->visible;
                    auto foot = aside->bounds.origin.y + aside->bounds.size.height;
                    for (auto const* id : {"new-kind-modded", "instance-import"}) {
                        auto part = window.find(id);
                        if (!part) continue;
                        EXPECT_TRUE(scrolls || part->bounds.origin.y + part->bounds.size.height <= foot + 0.5f)
                            << id << " is cut at the side column's foot, which has no bar to scroll it by";
                    }
                }
                // No English word is left in another language's new-instance form.
                if (std::string_view(code) == "fr") {
                    EXPECT_TRUE(window.find_texts("Loader").empty()) << "\"Loader\" in French";
                }
                for (auto const* id : shot.whole) {
                    auto found = window.find(id);
                    EXPECT_TRUE(found) << id;
                    if (!found) continue;
                    auto const& b = found->bounds;
                    EXPECT_TRUE(b.size.height >= 1 && b.origin.y >= edge.origin.y - 0.5f && b.origin.x >= edge.origin.x - 0.5f &&
                                b.origin.x + b.size.width <= edge.origin.x + edge.size.width + 0.5f)
                        << id << " is not whole in the dialog";
                }
                // A path gives way at its end by design, and a digest, one long word, breaks
                // where the line ends.
                auto data_folder = made.root.path().string();
                for (auto const& cut : window.cut_texts()) {
                    if (cut.near.find(shot.card) == std::string::npos || cut.text.find(data_folder) != std::string::npos) continue;
                    ADD_FAILURE() << "\"" << cut.text << "\" in " << cut.near << " is cut";
                }
                for (auto const& squeezed : window.squeezed_texts()) {
                    if (squeezed.near.find(shot.card) == std::string::npos) continue;
                    if (squeezed.broken_word && squeezed.text.find("SHA-512: ") != std::string::npos) continue;
                    ADD_FAILURE() << "\"" << squeezed.text << "\" in " << squeezed.near
                                  << (squeezed.broken_word ? " is broken inside a word" : " is squeezed below its height");
                }
                if (camera.offscreen && result->total_part_count() > failures_before) {
                    auto picture = (*camera.offscreen)->render(window.draw(root_view));
                    ASSERT_TRUE(picture) << picture.error();
                    auto look = std::string(glass ? "glass" : "blocks");
                    auto named = camera.folder / ("dialog-" + look + "-" + shot.name + "-" + code + (shrunk ? "-shrunk" : "") + ".png");
                    ASSERT_TRUE(ui::render::write_png(*picture, named));
                    std::fprintf(stderr, "the dialog as it failed: %s\n", named.c_str());
                }
                launcher.update(close_dialogs);
                window.resize(smallest, 1);
                draw();
            }
        }
        i18n::set_language(i18n::english);
    }
}

}  // namespace
}  // namespace varneth::window_root
