#include "support/both_looks.hpp"
#include "window/home/blocks_play/blocks_play.hpp"
#include "window/home/home/version_lines.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/files.hpp"
#include "content/native_mods/build_state.hpp"
#include "game/instances/create.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/releases/launcher_links.hpp"
#include "services/settings/settings_file.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/sounds_copy.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "game/preparation/preparation.hpp"
#include "support/launcher_page.hpp"
#include "support/stand_in.hpp"
#include "window/home/home/home.hpp"
#include "window/home/home/play_state.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/text_fields.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/look.hpp"

namespace varneth::blocks_play {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
// Outside the unnamed namespace, as a test of the page's own namespace takes one too.
class GraphicsNoticeLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, GraphicsNoticeLooks, testing::k_both_looks, testing::look_name);
class HomePageLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, HomePageLooks, testing::k_both_looks, testing::look_name);

namespace {

using launcher::Launcher;

// The page over a data folder holding the versions given, in the look asked for.
struct Page : testing::LauncherPage {
    Page(bool glass_look, std::vector<std::string> const& installed)
        : LauncherPage(glass_look, installed, [](Launcher& l, ui::WeakEntity<Launcher> const&) {
              prepare_home(launcher_render::instances_parts(l), l.home_page, nullptr);
              return render_home(launcher_render::play_page_reads(l), launcher_render::play_page_link(l));
          }) {}
};

// The text of Play's label (the blocks header's), as drawn.
std::string play_label(Page& page) {
    page.frame->draw();
    auto label = page.frame->window.find("play/label");
    return label ? label->text : std::string();
}

TEST_P(HomePageLooks, OneInstalledVersionPreparesThenPlays) {
    bool glass = GetParam();
    Page page(glass, {"v0.3.0"});
    // The blocks header's Play gets the game ready for a signed-in player.
    page.set([](Launcher& l) { l.shared.signed_in = true; });
    EXPECT_FALSE(page.shows_id("home-no-version"));
    // The glass chip names the instance's choice, which follows the newest version.
    EXPECT_TRUE(page.shows(glass ? "Latest version" : "0.3.0"));
    // The glass control names the preparation; the blocks Play says only Play.
    if (glass) {
        EXPECT_TRUE(page.shows("Prepare & play"));
    } else {
        EXPECT_EQ(play_label(page), "Play");
    }
    page.frame->click("play");
    EXPECT_TRUE(page.state().playing.preparing());
    EXPECT_EQ(page.state().playing.after_prepare(), (std::pair<std::string, std::string>("v0.3.0", "varneth")));
    EXPECT_TRUE(page.shows("Preparing"));
    EXPECT_TRUE(page.shows_id("home-preparing"));
    EXPECT_TRUE(page.shows("Checking Java and your Minecraft install"));
    // The bar moves across the block's width while no download counts files.
    auto bar = page.frame->window.find("prepare-bar");
    ASSERT_TRUE(bar);
    EXPECT_GE(bar->bounds.size.height, 4);
    EXPECT_GT(bar->bounds.size.width, 300);
}

// Glass: the blocks header has no build control of its own; its build stops from the
// build panel.
TEST(HomePage, PlaysCancelStopsTheInstancesRunningBuild) {
    Page page(true, {"v0.3.0"});
    EXPECT_FALSE(page.shows_id("play-cancel"));
    page.set([](Launcher& l) {
        auto const* entry = home::selected_entry(l.shared);
        ASSERT_TRUE(entry);
        l.native.build_instance = entry->id;
        l.native.build_status = "Compiling glow";
    });
    EXPECT_TRUE(page.shows("Building mods"));
    page.frame->click("play-cancel");
    EXPECT_TRUE(page.state().native.build_stop_requested);
    EXPECT_EQ(native_mods::build_cancel_probe(), "Build cancelled");
    EXPECT_TRUE(page.shows("Stopping the build"));
    // Pressed again while it stops, nothing changes.
    native_mods::clear_build_cancel();
    page.frame->click("play-cancel");
    EXPECT_FALSE(native_mods::build_cancel_probe());
    EXPECT_TRUE(page.state().native.build_stop_requested);
}

// Blocks: a running pre-launch command has its own Cancel, and so does the download of
// the game's files while it is being got ready.
TEST(HomePage, TheBlocksHeaderCancelsThePreLaunchCommandAndTheDownloads) {
    Page page(false, {"v0.3.0"});
    EXPECT_FALSE(page.shows_id("pre-launch-cancel"));
    std::shared_ptr<launcher::PreLaunchJob> job;
    page.set([&](Launcher& l) {
        l.playing.begin_launch("v0.3.0", true);
        job = l.playing.control();
    });
    page.frame->click("pre-launch-cancel");
    EXPECT_TRUE(job->cancel);
    page.set([](Launcher& l) {
        l.playing.end_launch();
        l.playing.begin_preparation(std::nullopt, std::nullopt);
    });
    EXPECT_FALSE(page.shows_id("download-cancel"));
    auto files = downloads::publish_file_list(10);
    page.frame->draw();
    EXPECT_TRUE(page.shows_id("download-cancel"));
    page.frame->click("download-cancel");
    EXPECT_TRUE(downloads::download_cancel());
    downloads::download_cancel() = false;
}

// Glass: the blocks header has no play menu; its shortcut is the Instance row's.
TEST(HomePage, PlayMenuCopiesTheCommandAndStaysClosedOnItsOwnButton) {
    Page page(true, {"v0.3.0"});
    page.frame->click("play-more");
    ASSERT_TRUE(page.shows_id("play-menu"));
    EXPECT_TRUE(page.shows_id("play-prepare"));
    EXPECT_FALSE(page.shows_id("play-skip"));
    // The press on "play-more" closes the menu from outside; its click must not
    // open it again.
    page.frame->click("play-more");
    EXPECT_FALSE(page.shows_id("play-menu"));
    page.frame->click("play-more");
    page.frame->click("play-command");
    EXPECT_EQ(page.ops.clipboard, "varneth-launcher play --instance varneth");
    EXPECT_FALSE(page.shows_id("play-menu"));
}

// The play menu's shortcut entry (glass; the blocks header has no play menu) makes and
// then trashes the desktop file; the official server's count leads to the Servers page.
TEST_P(HomePageLooks, ThePlayMenuShortcutAndTheOfficialServersCount) {
    bool glass = GetParam();
    Page page(glass, {"v0.3.0"});
    if (glass) {
        auto desktop = page.root.path() / "Desktop";
        page.root.env().set("VARNETH_LAUNCHER_DESKTOP", desktop.string());
        page.root.env().set("VARNETH_LAUNCHER_TRASH", (page.root.path() / "trash").string());
        testing::StandInPath programs(page.root.path() / "bin");
        programs.add_recorder("gio");
        programs.put_first_on_path(page.root.env());
        for (auto [label, after] : {std::pair{"Create a desktop shortcut", true}, std::pair{"Remove the desktop shortcut", false}}) {
            SCOPED_TRACE(label);
            page.frame->click("play-more");
            EXPECT_TRUE(page.shows(label));
            page.frame->click("play-shortcut");
            EXPECT_FALSE(page.shows_id("play-menu"));
            EXPECT_EQ(std::filesystem::exists(desktop / "Varneth (Varneth).desktop"), after);
        }
        EXPECT_EQ(page.state().caches.shortcut_notice->text, "Varneth's shortcut is in the trash.");
    } else {
        EXPECT_FALSE(page.shows_id("play-more"));
    }

    EXPECT_FALSE(page.shows_id("official-players"));
    page.launcher->update([](Launcher& l) { l.home_page.update([&](auto& home_state) { home_state.official_players = 1234; }); });
    EXPECT_TRUE(page.shows("1,234 on the official SMP"));
    page.frame->click("official-players");
    EXPECT_EQ(page.state().nav.page, launcher::Page::Servers);
}

// The strip's offer of a newer release: Install while nothing else downloads, the bar
// and its percentage while that release installs; an update of a weekly instance waits
// behind another download, a Nightly instance's plain install does not.
TEST(HomePage, BlocksStripOffersTheNewerReleaseByTheInstallState) {
    struct Case {
        char const* name;
        bool weekly;
        std::optional<std::string> installing;
        char const* shown;
        bool button;
    };
    Case const cases[] = {
        {"weekly, nothing installs", true, std::nullopt, "Varneth 0.4.0 available", true},
        {"nightly, nothing installs", false, std::nullopt, "Varneth 0.4.0 available", true},
        {"weekly, the offer installs", true, "v0.4.0", "42%", false},
        {"weekly, another installs", true, "v0.9.0", "Waiting for another download", false},
        {"nightly, another installs", false, "v0.9.0", "Varneth 0.4.0 available", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(false, {"v0.3.0"});
        EXPECT_FALSE(page.shows_id("home-update-offer"));
        page.set([&](Launcher& l) {
            // The install worker is not run: the press shows in the launcher's state.
            l.context.services.install = [](auto&&...) {};
            release_selection::ReleaseRecord offer;
            offer.tag = "v0.4.0";
            offer.title = "Varneth 0.4.0";
            offer.asset = release_selection::ReleaseAsset{"https://example.invalid/v0.4.0", 1000};
            l.shared.releases = {offer};
            l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
            l.shared.available_release = offer;
            for (auto& entry : l.shared.instances) {
                entry.channel = c.weekly ? instances::Channel::Stable : instances::Channel::Nightly;
            }
            if (c.installing) {
                l.operations.progressed(*c.installing, 0.4f);
                l.operations.progressed(*c.installing, 0.42f);
            }
        });
        EXPECT_TRUE(page.shows(c.shown));
        EXPECT_EQ(page.shows_id("install-update"), c.button);
        if (!c.button || c.installing) continue;
        page.frame->click("install-update");
        ASSERT_TRUE(page.state().operations.running());
        EXPECT_EQ(*page.state().operations.running(), "v0.4.0");
        EXPECT_EQ(page.state().operations.pending_update().has_value(), c.weekly);
        EXPECT_FALSE(page.shows_id("install-update"));
        EXPECT_TRUE(page.shows("0%"));
    }
}

// Blocks: the status strip's facts line names the game, the Varneth version and whether
// it is prepared, then the people playing now.
TEST(HomePage, TheBlocksStatusStripTellsTheVersionAndWhetherItIsReady) {
    Page page(false, {"v0.3.0"});
    page.frame->draw();
    auto facts = page.frame->window.find("home-version");
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->text.starts_with("Minecraft: Java Edition ")) << facts->text;
    EXPECT_TRUE(facts->text.ends_with(" \u00B7 Varneth 0.3.0 \u00B7 Needs preparing")) << facts->text;
    EXPECT_TRUE(page.shows_id("home-ready-dot"));
    page.set([](Launcher& l) { l.home_page.update([&](auto& home_state) { home_state.players_now = 1234; }); });
    EXPECT_TRUE(page.shows("1,234 playing now"));
}

// The ping notice waits for the data-collection answer and leaves for good on "Got it".
TEST(HomePage, BlocksPingNoticeShowsOnceAnsweredAndLeavesOnGotIt) {
    Page page(false, {"v0.3.0"});
    page.set([](Launcher& l) { l.first_run.data_collection.consent.version = 1; });
    EXPECT_FALSE(page.shows_id("ping-notice"));
    page.set([](Launcher& l) { l.first_run.data_collection.consent.version = 2; });
    ASSERT_TRUE(page.shows_id("ping-notice"));
    EXPECT_TRUE(page.shows("\"I'm playing\" ping"));
    EXPECT_TRUE(page.shows("While you play, the game sends"));
    page.frame->click("ping-notice-ok");
    EXPECT_FALSE(page.shows_id("ping-notice"));
    auto stored = settings::read_settings_file();
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_TRUE(stored->ping_notice_seen);
}

// The blocks header's shortcuts: the chooser lists the installed versions, marks the
// default and the one played, pins the one picked; the press that closes the list
// does not reopen it; "Manage versions", "Mods" and "Folder" go where they say.
TEST(HomePage, BlocksHeaderChoosesTheVersionAndOpensModsAndTheFolder) {
    Page page(false, {"v0.3.0", "v0.2.0"});
    varneth::testing::StandInPath bin{page.root.path() / "bin"};
    bin.add_recorder("xdg-open");
    bin.put_first_on_path(page.root.env());
    page.frame->draw();
    ASSERT_TRUE(page.shows_id("picker"));
    EXPECT_TRUE(page.shows("Latest version"));
    page.frame->click("picker");
    ASSERT_TRUE(page.shows_id("version-menu"));
    EXPECT_TRUE(page.shows_id("pick-v0.3.0"));
    EXPECT_TRUE(page.shows_id("pick-v0.2.0"));
    EXPECT_TRUE(page.shows("AUTO-UPDATE"));  // the blocks label is in capitals
    // The press on the chooser closes the list from outside; its click leaves it closed.
    page.frame->click("picker");
    EXPECT_FALSE(page.shows_id("version-menu"));
    page.frame->click("picker");
    page.frame->click("pick-v0.2.0");
    EXPECT_FALSE(page.shows_id("version-menu"));
    auto const* entry = home::find_instance_entry(page.state().shared.instances, "varneth");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version, "v0.2.0");
    EXPECT_TRUE(page.shows("0.2.0"));
    EXPECT_FALSE(page.shows("Latest version"));
    page.frame->click("picker");
    page.frame->click("manage");
    EXPECT_EQ(page.state().nav.page, launcher::Page::Versions);
    EXPECT_TRUE(page.state().nav.open_menu != "version-menu");
    page.set([](Launcher& l) { l.nav.page = launcher::Page::Home; });
    page.frame->click("home-mods");
    EXPECT_EQ(page.state().nav.page, launcher::Page::Mods);
    page.set([](Launcher& l) { l.nav.page = launcher::Page::Home; });
    page.frame->click("home-folder");
    // The opener runs in the background; a loaded machine can take seconds to start it.
    for (int i = 0; i < 2000 && bin.calls("xdg-open").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(bin.calls("xdg-open"), (std::vector<std::vector<std::string>>{{entry->home.string()}}));
}

TEST(HomePage, VersionChoiceLabels) {
    instances::Instance java;
    java.java = instances::JavaGame{};
    java.java->minecraft = "1.21.1";
    instances::Instance pinned;
    struct Case {
        char const* name;
        instances::Instance entry;
        std::string label;
    };
    auto with_loader = java;
    with_loader.java->loader = instances::Loader{instances::LoaderKind::Fabric, "0.16.5"};
    auto native = pinned;
    native.version = "native-1a2b3c";
    auto release = pinned;
    release.version = "v0.3.0";
    auto nightly = pinned;
    nightly.version = "nightly-2026-01-02";
    Case const cases[] = {
        {"java alone", java, "1.21.1"},
        {"java with a loader", with_loader, "1.21.1 \u00B7 Fabric 0.16.5"},
        {"following the newest", pinned, "Latest version"},
        {"a native build", native, "A build with your mods"},
        // A pinned release by its tag as it stands.
        {"a release", release, "v0.3.0"},
        {"a Nightly by its day", nightly, "Jan 2 update"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(home::version_choice_label(c.entry), c.label);
    }
}

// A native build is named by the version it was built from, read from its record, a
// Nightly base by its day.
TEST(HomePage, ANativeBuildIsNamedByTheVersionItWasMadeFrom) {
    Page page(false, {"v0.3.0"});
    struct Case {
        char const* build;
        char const* base;
        char const* label;
    };
    for (auto c : {Case{"native-plate-1", "v0.3.0", "v0.3.0, with your mods"},
                   Case{"native-plate-2", "nightly-2026-01-02", "Jan 2 update, with your mods"}}) {
        SCOPED_TRACE(c.build);
        page.root.write(versions::version_dir(c.build) / "native-mods.json",
                        "{\"base\":\"" + std::string(c.base) + "\",\"varneth\":\"" + std::string(40, 'b') +
                            "\",\"target\":\"client\",\"left_out\":[]}");
        instances::Instance entry;
        entry.version = c.build;
        EXPECT_EQ(home::version_choice_label(entry), c.label);
    }
}

TEST(HomePage, FolderMenuCountsScreenshotsAndTakesTurnsWithThePlayMenu) {
    Page page(true, {"v0.3.0"});
    struct Case {
        std::vector<std::string> shots;
        char const* text;
    };
    Case const cases[] = {{{}, "0 screenshots"}, {{"a.png"}, "1 screenshot"}, {{"a.png", "b.png"}, "2 screenshots"}};
    auto home = page.state().shared.instances.front().home;
    page.frame->click("play-more");
    ASSERT_TRUE(page.shows_id("play-menu"));
    page.frame->send(ui::MouseMoveEvent{page.frame->middle("folder-group"), std::nullopt, {}});
    page.frame->click("folder-more");
    EXPECT_FALSE(page.shows_id("play-menu"));
    EXPECT_TRUE(page.shows_id("folder-menu"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        for (auto const& shot : c.shots) page.root.write(home / "screenshots" / shot, "png");
        EXPECT_TRUE(page.shows(c.text));
    }
    EXPECT_TRUE(page.shows("Not found"));  // no Minecraft folder chosen
    page.frame->click("folder-more");
    EXPECT_FALSE(page.shows_id("folder-menu"));
}

TEST(HomePage, GlassEditControlsOpenTheInstanceDialog) {
    struct Case {
        char const* control;
        std::uint8_t section;
    };
    for (auto const& c : {Case{"home-settings", 0}, Case{"home-instance-icon", 0}, Case{"home-version", 1}, Case{"folder-edit-instance", 0}}) {
        SCOPED_TRACE(c.control);
        Page page(true, {"v0.3.0"});
        page.set([](Launcher& l) {
            l.permission.native_prompt = launcher::permission::BuildInstance{{"glow-worms"}, l.shared.instances.front().home};
        });
        if (std::string_view(c.control) == "folder-edit-instance") {
            page.frame->send(ui::MouseMoveEvent{page.frame->middle("folder-group"), std::nullopt, {}});
            page.frame->click("folder-more");
        }
        page.frame->click(c.control);
        ASSERT_TRUE(page.state().instance_form.read());
        EXPECT_EQ(page.state().instance_form.read()->editing, page.state().shared.instances.front().id);
        EXPECT_EQ(page.state().sheet.read().sheet_section, c.section);
        EXPECT_FALSE(page.state().permission.native_prompt);
        EXPECT_FALSE(page.state().nav.open_menu);
    }
}

// The version chip stands for a Minecraft: Java Edition instance too, which plays no
// Varneth version: it names the game and leads to Installation.
TEST(HomePage, TheGlassVersionChipOfAJavaInstanceLeadsToInstallation) {
    Page page(true, {"v0.3.0"});
    auto made = instances::create_instance_in_roots("Vanilla", "1.21.1");
    ASSERT_TRUE(made) << made.error();
    page.set([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = made->id;
    });
    ASSERT_TRUE(page.shows_id("home-version"));
    EXPECT_TRUE(page.shows("1.21.1"));
    page.frame->click("home-version");
    ASSERT_TRUE(page.state().instance_form.read());
    EXPECT_EQ(page.state().instance_form.read()->editing, made->id);
    EXPECT_EQ(page.state().sheet.read().sheet_section, 1);
}

TEST(HomePage, TheMinecraftFolderIsChosenWithTheDesktopsChooser) {
    struct Case {
        char const* name;
        bool glass;
        Result<std::vector<std::filesystem::path>> answer;
        bool stored;
    };
    std::filesystem::path const folder = "/home/ada/.minecraft";
    Case const cases[] = {
        {"glass menu", true, std::vector{folder}, true},
        {"blocks row", false, std::vector{folder}, true},
        {"cancelled", false, std::vector<std::filesystem::path>{}, false},
        {"no chooser", true, fail("no portal"), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.glass, {"v0.3.0"});
        page.ops.chosen = c.answer;
        if (c.glass) {
            page.frame->send(ui::MouseMoveEvent{page.frame->middle("folder-group"), std::nullopt, {}});
            page.frame->click("folder-more");
            page.frame->click("folder-minecraft");
        } else {
            page.frame->click("choose-mc");
        }
        ASSERT_EQ(page.ops.choices.size(), 1u);
        EXPECT_TRUE(page.ops.choices.front().folders);
        EXPECT_EQ(page.ops.choices.front().accept_label, "Choose");
        page.set([](Launcher& l) { l.handle_messages(); });
        auto stored = c.stored ? std::optional<std::string>(folder.string()) : std::nullopt;
        EXPECT_EQ(page.state().shared.settings.minecraft_dir, stored);
        EXPECT_EQ(settings::load_settings().minecraft_dir, stored);
        if (!c.answer) {
            auto toast = glass_toast::current(page.state().now());
            ASSERT_TRUE(toast);
            // One short line: the desktop's own words go to standard error.
            EXPECT_EQ(toast->message, "Couldn't open the file chooser.");
        }
        if (c.stored && !c.glass) {
            EXPECT_TRUE(page.shows(".minecraft"));
            EXPECT_EQ(page.frame->window.find("home-minecraft-folder")->text_style.family, "Geist Mono");
        }
    }
}

// Home with its invite-code entries, which follow the window's focus.
struct HomeInWindow : testing::LauncherPage {
    HomeInWindow(bool glass_look, std::vector<std::string> const& installed)
        : LauncherPage(glass_look, installed, [](Launcher& l, ui::WeakEntity<Launcher> const&, ui::Window& window) {
              prepare_home(launcher_render::instances_parts(l), l.home_page, &window);
              return render_home(launcher_render::play_page_reads(l), launcher_render::play_page_link(l), &window);
          }) {}
};

// A glass home title cut short shows the whole name in a tooltip once its box has been
// measured; a name that fits gets none.
TEST(HomePage, ACutHomeTitleTellsTheWholeNameOnHover) {
    std::string const long_name = "The longest survival world anyone ever named on this computer";
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "fits");
        HomeInWindow page(true, {"v0.3.0"});
        std::string name = cut ? long_name : "Sky";
        page.set([&](Launcher& l) { l.shared.instances.front().name = name; });
        page.frame->draw();
        EXPECT_EQ(!page.frame->window.cut_texts().empty() && page.frame->window.cut_texts().front().near.ends_with("home-instance-title"),
                  cut);
        page.frame->send(ui::MouseMoveEvent{page.frame->middle("home-instance-title"), std::nullopt, {}});
        page.frame->clock.advance(std::chrono::seconds(1));
        // The cut title stops before the last word, which only the tooltip draws; a
        // title that fits draws it once and no tooltip draws it again.
        auto shown = ui::testing::drawn_text(page.frame->draw());
        std::string last_word = cut ? "computer" : "Sky";
        EXPECT_EQ(ui::testing::times_in(shown, last_word), 1u) << shown;
    }
}

TEST_P(HomePageLooks, JoinIsOfferedOnlyForAnInviteCodeTheVersionCanPlayNow) {
    bool glass = GetParam();
    struct Case {
        char const* name;
        char const* code;
        bool prepared;
        std::function<void(Launcher&)> set;
        bool enabled;
    };
    Case const cases[] = {
        {"empty field", "", true, [](Launcher&) {}, false},
        {"no code", "hello there", true, [](Launcher&) {}, false},
        {"not prepared", "ab12-cd34", false, [](Launcher&) {}, false},
        {"preparing", "ab12-cd34", true, [](Launcher& l) { l.playing.begin_preparation(std::nullopt, std::nullopt); }, false},
        {"starting", "ab12-cd34", true, [](Launcher& l) { l.playing.begin_launch("v0.3.0", false, "varneth"); }, false},
        {"ready", "ab12-cd34", true, [](Launcher&) {}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        HomeInWindow page(glass, {"v0.3.0"});
        if (c.prepared) page.root.write(versions::version_client_dir("v0.3.0") / "varneth-resources.json", "{}");
        versions::forget_prepared_status();
        page.set([&](Launcher& l) {
            l.shared.settings.instance_versions_migrated = true;
            l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InviteCode).set_text(c.code); });
            c.set(l);
        });
        ASSERT_TRUE(page.shows_id("friend-code"));
        // The field keeps room for the code beside "Join", whatever the window's width.
        if (glass) { EXPECT_GE(page.frame->window.find("friend-code")->bounds.size.width, 340); }
        EXPECT_EQ(home::invite_join_enabled(page.state().text_fields.read().text(line_edit::Field::InviteCode), page.state().shared, page.state().playing, "v0.3.0"), c.enabled);
        if (!c.enabled) {
            auto const was_launching = page.state().playing.launching();
            page.frame->click("join-friend");
            EXPECT_FALSE(page.state().playing.pending_join());
            EXPECT_EQ(page.state().playing.launching(), was_launching) << "the click starts nothing";
        }
    }
}

// A Minecraft: Java Edition instance plays no Varneth version: its Join takes a valid
// code, and pressed it says why that instance can't join a friend, starting nothing.
TEST(HomePage, JoinOnAJavaInstanceSaysWhyItCannotJoin) {
    HomeInWindow page(true, {"v0.3.0"});
    auto made = instances::create_instance_in_roots("Vanilla", "1.21.1");
    ASSERT_TRUE(made) << made.error();
    auto type = [&](char const* code) {
        page.set([&](Launcher& l) {
            l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InviteCode).set_text(code); });
        });
    };
    page.set([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = made->id;
    });
    type("hello there");
    page.frame->click("join-friend");
    EXPECT_FALSE(page.state().playing.play_error()) << "a text that is no code does nothing";
    type("ab12-cd34");
    page.frame->click("join-friend");
    EXPECT_FALSE(page.state().playing.launching());
    EXPECT_FALSE(page.state().playing.pending_join());
    std::string const why = "Vanilla plays Minecraft: Java Edition, which can't join a friend's Varneth game. Choose a Varneth "
                            "instance to use the invite code.";
    EXPECT_EQ(page.state().playing.play_error(), why);
    EXPECT_TRUE(page.shows(why));
}

TEST(HomePage, JoinPlaysWithTheCodeAsTypedButForItsWhiteSpace) {
    for (bool by_enter : {false, true}) {
        SCOPED_TRACE(by_enter ? "enter" : "button");
        HomeInWindow page(true, {"v0.3.0"});
        page.root.write(versions::version_client_dir("v0.3.0") / "varneth-resources.json", "{}");
        versions::forget_prepared_status();
        page.set([](Launcher& l) {
            l.shared.settings.instance_versions_migrated = true;
            l.context.services.play.auto_update_instance_mods = [](auto const&, bool, auto const&) {
                return std::vector<std::string>{};
            };
            l.context.services.play.launch_session = [](std::optional<std::string> const&) -> Result<account::LaunchSession> {
                return fail("Sign in first.");
            };
            l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InviteCode).set_text(" ab12 cd-34 "); });
        });
        if (by_enter) {
            page.frame->click("field-28");
            page.frame->key("enter");
        } else {
            page.frame->click("join-friend");
        }
        EXPECT_EQ(page.state().playing.launching(), "v0.3.0");
        EXPECT_EQ(page.state().playing.pending_join(),
                  (std::pair(std::string("--server"), std::optional<std::string>("friend:ab12cd-34"))));
    }
}

TEST(HomePage, CrashNoticeCopiesTheReportWithoutTheSession) {
    struct Case {
        bool with_report;
        char const* hint;
    };
    for (auto const& c : {Case{true, "attach the crash report"}, Case{false, "ended without a crash report"}}) {
        SCOPED_TRACE(c.hint);
        Page page(true, {"v0.3.0"});
        std::optional<std::filesystem::path> report;
        if (c.with_report) {
            report = page.root.write("varneth/crash-reports/crash-1.txt", "Crash\nYour Session ID is token:x\nat Main\n");
        }
        page.set([&](Launcher& l) { l.playing.show_crash_notice(launcher::CrashNotice{"Exited with 1", report, false, false, false}); });
        EXPECT_TRUE(page.shows("Varneth crashed"));
        EXPECT_TRUE(page.shows(c.hint));
        EXPECT_EQ(page.shows_id("crash-copy"), c.with_report);
        EXPECT_TRUE(page.shows_id("crash-logs"));
        EXPECT_TRUE(page.shows_id("crash-discord"));
        if (c.with_report) {
            page.frame->click("crash-copy");
            EXPECT_EQ(page.ops.clipboard, "Crash\nat Main\n");
            EXPECT_TRUE(page.shows("Copied"));
        }
        page.frame->click("crash-dismiss");
        EXPECT_FALSE(page.shows_id("crash-notice"));
    }
}

// A game whose output the console kept points to sharing that log, under the tab's name
// in each look, even when it also left a crash report.
TEST_P(HomePageLooks, CrashNoticeWithACapturedLogPointsToItsTab) {
    bool glass = GetParam();
    SCOPED_TRACE(glass);
    Page page(glass, {"v0.3.0"});
    auto report = page.root.write("varneth/crash-reports/crash-1.txt", "Crash\n");
    page.set([&](Launcher& l) {
        l.playing.show_crash_notice(launcher::CrashNotice{"Exited with 1", report, false, false, false, true});
    });
    EXPECT_TRUE(page.shows(glass ? "open the Log tab, press Share log" : "open the Console tab, press Share log"));
    EXPECT_FALSE(page.shows("attach the crash report"));
    EXPECT_TRUE(page.shows_id("crash-copy"));
}

// The blocks page tells the playing version's headline, when the list names that
// version as its own: a Nightly kept under another code-host tag has none, even when a
// later entry carries the same tag. The headline is a line of the notes as they read,
// without Markdown's markup or the list's dash.
TEST(HomePage, TheBlocksPageTellsWhatsNewOfThePlayingVersion) {
    auto record = [](std::string notes, std::optional<std::string> source_tag) {
        release_selection::ReleaseRecord r;
        r.tag = "v0.3.0";
        r.notes = std::move(notes);
        r.source_tag = std::move(source_tag);
        return r;
    };
    auto const notes = std::string("---\n\nShort line\n\n- **Rivers** now carve their valleys as the world grows.\n");
    struct Case {
        char const* name;
        std::vector<release_selection::ReleaseRecord> releases;
        bool shown;
    };
    for (auto const& c : {Case{"its own notes", {record(notes, std::nullopt)}, true},
                          Case{"a Nightly under its code-host tag", {record(notes, "nightly-2026-03-01"), record(notes, std::nullopt)}, false},
                          Case{"notes without a long line", {record("---\nSmall fixes\n", std::nullopt)}, false}}) {
        SCOPED_TRACE(c.name);
        Page page(false, {"v0.3.0"});
        EXPECT_FALSE(page.shows_id("home-whats-new"));
        page.set([&](Launcher& l) {
            l.shared.releases = c.releases;
            l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
        });
        EXPECT_EQ(page.shows_id("home-whats-new"), c.shown);
        if (c.shown) {
            EXPECT_TRUE(page.shows("What's new"));
            EXPECT_TRUE(page.shows("|0.3.0|"));
            EXPECT_TRUE(page.shows("Rivers now carve their valleys as the world grows."));
        }
    }
    // The glass look keeps its notes behind its own chip.
    Page glass(true, {"v0.3.0"});
    glass.set([&](Launcher& l) {
        l.shared.releases = {record(notes, std::nullopt)};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    });
    EXPECT_FALSE(glass.shows_id("home-whats-new"));
}

TEST(HomePage, CrashNoticeOffersDiscordOnlyForAnHttpsLink) {
    for (auto const& [link, shown] : std::vector<std::pair<std::string, bool>>{
             {"https://discord.example/invite", true}, {"", false}, {"http://discord.example/", false}, {"https://", false}}) {
        SCOPED_TRACE(link);
        Page page(false, {"v0.3.0"});
        page.set([&](Launcher& l) {
            l.shared.links = releases::launcher_links();
            l.shared.links->discord = link;
            l.playing.show_crash_notice(launcher::CrashNotice{"Exited with 1", std::nullopt, false, false, false});
        });
        EXPECT_EQ(page.shows_id("crash-discord"), shown);
    }
}

TEST(HomePage, BlocksInstanceRowOpensTheEditorAndTheCopyForm) {
    Page page(false, {"v0.3.0"});
    EXPECT_TRUE(page.shows("Not played yet"));
    EXPECT_TRUE(page.shows_id("home-launch-options"));
    page.frame->click("instance-edit");
    auto id = page.state().shared.instances.front().id;
    ASSERT_TRUE(page.state().instance_form.read());
    EXPECT_EQ(page.state().instance_form.read()->editing, id);
    page.frame->click("instance-copy");
    ASSERT_TRUE(page.state().instance_form.read());
    EXPECT_FALSE(page.state().instance_form.read()->editing);
    EXPECT_TRUE(page.state().instance_form.read()->copy_from_selected);
    EXPECT_EQ(page.state().text_fields.read().text(line_edit::Field::InstanceName), page.state().shared.instances.front().name + " copy");
    page.set([](Launcher& l) {
        l.shared.instances.front().played_secs = 3660;
        l.shared.instances.front().last_played = std::chrono::system_clock::now();
    });
    EXPECT_TRUE(page.shows("1 h 01 min in total"));
}

// The blocks Overview points to the editor's Launch commands section (not its Launch
// section), not a command.
TEST(HomePage, TheBlocksOverviewOpensTheEditorsLaunchCommands) {
    Page page(false, {"v0.3.0"});
    EXPECT_FALSE(page.shows("varneth-launcher instance launch"));
    page.frame->click("home-launch-commands");
    ASSERT_TRUE(page.state().instance_form.read());
    EXPECT_EQ(page.state().instance_form.read()->editing, page.state().shared.instances.front().id);
    EXPECT_EQ(page.state().sheet.read().sheet_section, instances_page::k_commands_section);
}

// Play on a Minecraft: Java Edition instance with no account asks for a sign-in, in a
// user's words, with the way to Settings' accounts; no launch starts. A copy that can't
// sign in sends nobody to a sign-in it can't do: it says what it can't start.
TEST_P(HomePageLooks, AJavaPlayWithoutAnAccountAsksForASignIn) {
    bool glass = GetParam();
    for (bool can_sign_in : {true, false}) {
        SCOPED_TRACE(can_sign_in ? "a client id" : "no client id");
        Page page(glass, {"v0.3.0"});
        page.root.env().set("VARNETH_MSA_CLIENT_ID", can_sign_in ? "test-client-id" : " ");
        auto made = instances::create_instance_in_roots("Vanilla", "1.21.1");
        ASSERT_TRUE(made) << made.error();
        page.set([&](Launcher& l) {
            l.shared.instances = instances::all_instances();
            l.shared.settings.instance = made->id;
        });
        page.set([](Launcher& l) { l.play(); });
        EXPECT_FALSE(page.state().playing.launching());
        EXPECT_FALSE(page.shows("building the command"));
        if (!can_sign_in) {
            EXPECT_FALSE(page.state().playing.play_needs_sign_in());
            EXPECT_EQ(page.state().playing.play_error(),
                      "This copy of the launcher can't sign in to Microsoft, so it can't start Minecraft: Java Edition.");
            EXPECT_FALSE(page.shows("Open Accounts"));
            if (!glass) {
                // Its facts promise no start either.
                auto facts = page.frame->window.find("home-version");
                ASSERT_TRUE(facts);
                EXPECT_EQ(facts->text.find("Ready"), std::string::npos) << facts->text;
                EXPECT_NE(facts->text.find("Can't sign in to Microsoft here"), std::string::npos) << facts->text;
            }
            continue;
        }
        EXPECT_FALSE(page.state().playing.play_error());
        EXPECT_TRUE(page.state().playing.play_needs_sign_in());
        // The info box spans the page: its sentence is one line, not a word a line.
        EXPECT_TRUE(page.shows("Sign in to play online"));
        EXPECT_TRUE(page.shows("Open Accounts"));
        page.frame->click("play-sign-in-open");
        EXPECT_EQ(page.state().nav.page, launcher::Page::Settings);
    }
}

// The blocks Home's memory card writes the selected Minecraft: Java Edition instance's
// memory once the field is left or the bar let go, never per key or per step.
TEST(HomePage, TheMemoryCardSavesWhenTheFieldIsLeftOrTheBarLetGo) {
    HomeInWindow page(false, {"v0.3.0"});
    EXPECT_FALSE(page.shows_id("home-memory")) << "Varneth's own instance has no Java memory";
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    page.set([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = made.id;
        l.home_page.update([](auto& home) { home.total_memory = 16000; });
    });
    ASSERT_TRUE(page.shows_id("home-memory"));
    auto memory = [&] { return instances::find_instance(made.id).value().java->memory_mb; };
    auto field = [&] { return page.state().text_fields.read().text(line_edit::Field::Memory); };
    EXPECT_EQ(field(), "4096");

    struct Case {
        char const* typed;
        std::optional<std::uint32_t> saved;
        char const* shown_after;
    };
    Case const cases[] = {
        {"6g", 6144, "6144"},
        {"abc", 6144, "6144"},   // refused: the field is marked and shows the saved value again
        {"6144m", 6144, "6144"},  // the saved value: nothing to write
        {"", 4096, "4096"},       // empty is the default
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.typed);
        auto before = memory();
        page.frame->click("field-20");
        page.set([&](Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::Memory).set_text(c.typed); }); });
        EXPECT_EQ(memory(), before) << "nothing is written while the field has the focus";
        page.frame->key("escape");
        page.frame->draw();
        EXPECT_EQ(memory(), c.saved);
        EXPECT_EQ(field(), c.shown_after);
        EXPECT_EQ(page.state().text_fields.read().invalid_field == line_edit::Field::Memory, std::string_view(c.typed) == "abc");
    }
    EXPECT_TRUE(page.shows("Saved: the next Play uses at most 4096 MB."));

    // A drag sets the value under the pointer, and only letting go writes it.
    auto bar = page.frame->window.find("launch-memory")->bounds;
    float y = bar.origin.y + bar.size.height / 2;
    page.frame->send(ui::MouseDownEvent{ui::MouseButton::Left, {bar.origin.x + bar.size.width * 0.3f, y}, {}, 1});
    EXPECT_EQ(page.state().home_page.read().memory_drag, 4800u);
    EXPECT_EQ(field(), "4800");
    page.frame->send(ui::MouseMoveEvent{{bar.origin.x + bar.size.width - 0.5f, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(page.state().home_page.read().memory_drag, 16000u);
    EXPECT_EQ(memory(), 4096u);
    EXPECT_FALSE(page.shows("Saved:"));
    page.frame->send(ui::MouseUpEvent{ui::MouseButton::Left, {bar.origin.x, y + 80}, {}, 1});
    EXPECT_FALSE(page.state().home_page.read().memory_drag);
    EXPECT_EQ(memory(), 16000u);
    EXPECT_TRUE(page.shows("Saved: the next Play uses at most 16000 MB."));

    // While the instance dialog is open, the memory field is its draft and the card steps aside.
    page.set([&](Launcher& l) { instances_page::open_instance_form(launcher_render::instances_parts(l), l.shared.instances.back()); });
    EXPECT_FALSE(page.shows_id("home-memory"));
}

// The Instance row's export and launch toggles: each opens its page under the row and
// its label turns to Close; the launch panel saves the options alone and closes once
// another instance is selected.
TEST(HomePage, BlocksInstanceRowTogglesExportAndTheLaunchPanel) {
    HomeInWindow page(false, {"v0.3.0"});
    page.root.env().set("VARNETH_LAUNCHER_LINUX_TOOLS", "gamemode");
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    page.set([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = made.id;
    });
    EXPECT_TRUE(page.shows("|Export|Launch|Shortcut|"));  // the blocks buttons drop the ellipsis
    page.frame->click("instance-export");
    EXPECT_TRUE(page.state().sheet.read().export_state);
    EXPECT_TRUE(page.shows_id("export-page"));
    EXPECT_TRUE(page.shows("Close export"));
    page.frame->click("instance-export");
    EXPECT_FALSE(page.shows_id("export-page"));

    EXPECT_FALSE(page.shows_id("home-launch-panel"));
    page.frame->click("instance-launch");
    ASSERT_TRUE(page.shows_id("home-launch-panel"));
    EXPECT_TRUE(page.shows("Close launch"));
    EXPECT_TRUE(page.shows("For example NAME=value OTHER=\"two words\""));
    EXPECT_TRUE(page.shows_id("launch-switch-GameMode"));
    EXPECT_FALSE(page.shows_id("launch-switch-MangoHud"));
    page.frame->click("launch-switch-GameMode-s");
    page.frame->click("launch-save");
    EXPECT_TRUE(page.shows_id("launch-outcome"));
    EXPECT_TRUE(instances::find_instance(made.id)->launch.gamemode);

    page.set([](Launcher& l) { l.shared.settings.instance = std::string(instances::k_main_id); });
    EXPECT_FALSE(page.state().sheet.read().launch_panel);
    EXPECT_TRUE(page.shows("|Launch|"));
}

// Without a tool on this computer the panel has no "On this computer" block; a shortcut
// notice about another instance stays off this row.
TEST(HomePage, BlocksLaunchPanelWithoutToolsAndAnotherInstancesShortcutNotice) {
    HomeInWindow page(false, {"v0.3.0"});
    page.root.env().set("VARNETH_LAUNCHER_LINUX_TOOLS", "nvidia");
    page.set([](Launcher& l) { l.caches.shortcut_notice = launcher::ShortcutNotice{"elsewhere", false, "Elsewhere moved."}; });
    page.frame->click("instance-launch");
    ASSERT_TRUE(page.shows_id("home-launch-panel"));
    EXPECT_FALSE(page.shows("On this computer"));
    EXPECT_FALSE(page.shows("ON THIS COMPUTER"));
    EXPECT_FALSE(page.shows_id("instance-shortcut-notice"));
    // This instance's notice stands in the row's text, under its summary, beside the actions.
    auto id = page.state().shared.instances.front().id;
    page.set([&](Launcher& l) { l.caches.shortcut_notice = launcher::ShortcutNotice{id, true, "No desktop folder."}; });
    ASSERT_TRUE(page.shows_id("instance-shortcut-notice"));
    auto notice = page.frame->window.find("instance-shortcut-notice")->bounds;
    auto edit = page.frame->window.find("instance-edit")->bounds;
    EXPECT_LT(notice.origin.y, edit.origin.y + edit.size.height);
    EXPECT_LT(notice.origin.x, edit.origin.x);
}

// A failure a worker reports reads in the player's language on Home; the service's own
// English words stand only on the details line beneath.
TEST_P(HomePageLooks, AWorkersFailureIsWordedInThePlayersLanguage) {
    bool glass = GetParam();
    struct Case {
        char const* name;
        std::vector<std::string> installed;
        std::function<void(Launcher&)> report;
        char const* sentence;
        char const* english;
    };
    Case const cases[] = {
        {"a play that failed", {"v0.3.0"},
         [](Launcher& l) {
             launch::PlayReadiness readiness;
             readiness.failure = "reading the game files: Permission denied: /data/versions";
             l.playing.begin_launch("v0.3.0", false);
             l.message_sender().send(launcher::PlayReady{readiness});
         },
         "Impossible de lancer le jeu.", "Permission denied"},
        {"a first install that failed", {},
         [](Launcher& l) { l.message_sender().send(launcher::InstallFinished{"v0.3.0", "No space left on device"}); },
         "Impossible d'installer v0.3.0.", "No space left on device"},
        {"a preparation that failed", {"v0.3.0"},
         [](Launcher& l) {
             l.playing.begin_preparation("v0.3.0", std::nullopt);
             l.message_sender().send(launcher::GameProgress{"java exited with status 1", launcher::Ended::Preparation});
         },
         "Impossible de préparer v0.3.0 pour jouer.", "exited with status"},
    };
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(glass, c.installed);
        // After the launcher opened, which takes the language of its settings.
        i18n::set_language(i18n::language_from_code("fr"));
        page.set([&](Launcher& l) {
            c.report(l);
            l.handle_messages();
        });
        bool beneath = false;
        auto texts = page.frame->window.shown_texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](auto const& shown) { return shown.text == c.sentence; }));
        for (auto const& shown : texts) {
            if (shown.text.find(c.english) == std::string::npos) continue;
            EXPECT_TRUE(shown.near.ends_with("details")) << "\"" << shown.text << "\" in " << shown.near;
            beneath = true;
        }
        EXPECT_TRUE(beneath);
    }
}

TEST(HomePage, NoVersionStates) {
    struct Case {
        char const* name;
        std::function<void(Launcher&)> set;
        char const* words;
        bool retry;
    };
    Case const cases[] = {
        {"nothing yet", [](Launcher&) {}, "No version installed yet.", false},
        {"installing", [](Launcher& l) { l.operations.progressed("v0.3.0", 0.42f); }, "Installing 42%", false},
        {"almost done", [](Launcher& l) { l.operations.progressed("v0.3.0", 0.999f); }, "Installing 100%", false},
        {"offline install",
         [](Launcher& l) {
             l.shared.install_error = launcher::version_failure("v0.3.0", "Couldn't install v0.3.0.", "No connection: could not resolve host");
         },
         "Varneth couldn't reach", true},
        {"list failed",
         [](Launcher& l) {
             l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Failed; });
             l.versions_page.update([&](auto& versions) { versions.release_error = "HTTP 500"; });
         },
         "Couldn't get the list of Varneth versions.", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(false, {});
        page.set(c.set);
        EXPECT_TRUE(page.shows_id("home-no-version"));
        EXPECT_TRUE(page.shows(c.words));
        EXPECT_EQ(page.shows_id("retry-first"), c.retry);
        EXPECT_TRUE(page.shows_id("go-versions"));
    }
    Page page(true, {});
    page.frame->click("go-versions");
    EXPECT_EQ(page.state().nav.page, launcher::Page::Versions);
}

TEST_P(HomePageLooks, GettingReadyPreviewShowsSampleFiguresOnTheFirstFrame) {
    bool glass = GetParam();
    testing::ScopedEnv env;
    env.set("VARNETH_LAUNCHER_PAGE", "getting-ready");
    // Over an installed version and over an empty data folder alike.
    for (auto const& installed : {std::vector<std::string>{"v0.3.0"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(installed.empty() ? "empty folder" : "installed");
        Page page(glass, installed);
        EXPECT_TRUE(page.shows("1,754 of 5,160 files"));
        EXPECT_TRUE(page.shows("about 2 min left"));
        // The blocks header's Play shows the same share, with the downloads' Cancel.
        if (!glass && !installed.empty()) {
            EXPECT_EQ(play_label(page), "Getting ready… 34%");
            EXPECT_TRUE(page.shows_id("download-cancel"));
        }
    }
}

// The "sign-in" start raises the sign-in request and records what it was raised for:
// the version Play would start and the instance ("varneth" when none is chosen).
TEST(HomePage, TheSignInStartRecordsItsTarget) {
    testing::ScopedEnv env;
    env.set("VARNETH_LAUNCHER_PAGE", "sign-in");
    Page page(true, {"v0.3.0"});
    EXPECT_TRUE(page.state().first_run.sign_in_open);
    ASSERT_TRUE(page.state().first_run.sign_in_target);
    EXPECT_EQ(page.state().first_run.sign_in_target->first, page.state().shared.selected_version.value_or(""));
    EXPECT_EQ(page.state().first_run.sign_in_target->second, page.state().shared.settings.instance.value_or("varneth"));
}

// Drains the window's messages until the running preparation has ended.
void drain_preparation(Page& page) {
    for (int drains = 0; drains < 4000 && page.state().playing.preparing(); ++drains) {
        page.set([](Launcher& l) { l.handle_messages(); });
        if (page.state().playing.preparing()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(page.state().playing.preparing());
}

TEST_P(HomePageLooks, IncompleteMinecraftFilesOfferTheDownloadFromMojang) {
    bool glass = GetParam();
    Page page(glass, {"v0.3.0"});
    std::vector<bool> downloads;
    page.set([&](Launcher& l) {
        l.shared.signed_in = true;
        l.context.services.prepare = [&downloads](auto const&, auto const&, bool download, auto const&) -> Result<void> {
            downloads.push_back(download);
            if (download) return {};
            versions::set_prepare_files_incomplete(true);
            return fail("Your Minecraft 26.3 files are incomplete (client.jar is missing).");
        };
    });
    page.frame->click("play");
    drain_preparation(page);
    EXPECT_TRUE(page.shows("Your Minecraft 26.3 files are incomplete (client.jar is missing)."));
    ASSERT_TRUE(page.shows_id("prepare-mojang"));
    EXPECT_FALSE(page.shows_id("prepare-reinstall"));
    page.frame->click("prepare-mojang");
    drain_preparation(page);
    EXPECT_EQ(downloads, (std::vector<bool>{false, true}));
    EXPECT_FALSE(page.shows_id("prepare-notice"));
    versions::set_prepare_files_incomplete(false);
}

// With no account chosen the blocks Home says the game plays offline and leads to the
// accounts; a chosen account takes the row away.
TEST(HomePage, TheBlocksPageSaysItPlaysOfflineWithoutAnAccount) {
    Page page(false, {"v0.3.0"});
    page.root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    page.frame->draw();
    ASSERT_TRUE(page.shows_id("home-offline"));
    EXPECT_TRUE(page.shows("Online servers need a Microsoft account."));
    page.frame->click("accounts");
    EXPECT_EQ(page.state().nav.page, launcher::Page::Settings);
    page.set([](Launcher& l) {
        l.nav.page = launcher::Page::Home;
        l.shared.accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
        l.shared.accounts.selected = l.shared.accounts.accounts[0].uuid;
    });
    EXPECT_FALSE(page.shows_id("home-offline"));
}

TEST(Resources, TextByPreparationState) {
    struct Case {
        bool preparing, prepared, sounds, folder;
        char const* text;
    };
    Case const cases[] = {
        {true, false, true, false, "Preparing\u2026"},
        {false, false, true, false, "Not prepared. Play downloads Minecraft 26.3 from Mojang for your account and prepares it."},
        {false, false, true, true,
         "Not prepared. Varneth can download Minecraft 26.3 from Mojang for your account, or use your own install."},
        {false, true, true, true, "Prepared for Minecraft 26.3"},
        {false, true, false, true,
         "Prepared for Minecraft 26.3, without its sounds: the game will be silent. Prepare again to copy them from your "
         "Minecraft install."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(resources_text(c.preparing, c.prepared, c.sounds, c.folder, "26.3"), c.text);
    }
}

// The blocks header while the game is got ready: Play stands for the progress label,
// with the downloads' share and their Cancel while they report one, and nothing else is
// drawn; pressing it does nothing. The first frame after the preparation is the
// normal header again.
TEST(HomePage, TheBlocksHeaderGettingReadyShowsTheDownloadsShare) {
    Page page(false, {"v0.3.0"});
    page.set([](Launcher& l) { l.playing.begin_preparation(std::nullopt, std::nullopt); });
    EXPECT_EQ(play_label(page), "Getting ready\u2026");
    for (auto const* id : {"download-cancel", "picker", "home-mods", "home-folder", "pre-launch-cancel"}) {
        EXPECT_FALSE(page.shows_id(id)) << id;
    }
    EXPECT_GE(page.frame->window.find("play")->bounds.size.width, 260);
    page.frame->click("play");
    EXPECT_FALSE(page.state().playing.launching());
    EXPECT_TRUE(page.state().playing.preparing());
    struct Case {
        std::uint64_t done;
        char const* label;
    };
    auto files = downloads::publish_file_list(3);
    // Three files: none, one and two of them done (with all done the list no longer counts).
    for (auto c : {Case{0, "Getting ready\u2026 0%"}, Case{1, "Getting ready\u2026 33%"}, Case{2, "Getting ready\u2026 67%"}}) {
        SCOPED_TRACE(c.label);
        files->completed = c.done;
        EXPECT_EQ(play_label(page), c.label);
        EXPECT_TRUE(page.shows_id("download-cancel"));
        EXPECT_FALSE(page.shows_id("picker"));
    }
    files.reset();
    page.set([](Launcher& l) { l.playing.end_preparation(); });
    EXPECT_EQ(play_label(page), "Play");
    EXPECT_TRUE(page.shows_id("picker"));
    EXPECT_TRUE(page.shows_id("home-mods"));
}

// The blocks header's Play by the launcher's state: what it reads, whether it can be
// pressed and what a press does. A version not yet prepared is got ready (and then
// played) for a signed-in player only; while a game starts or runs Play reads
// "Running", or the step under way, and does nothing. The glass look's play menu and
// build stop are not part of this header.
TEST(HomePage, TheBlocksPlayReadsAndActsByTheLaunchersState) {
    struct Case {
        char const* name;
        std::function<void(Launcher&)> set;
        char const* label;
        bool pressable;
    };
    Case const cases[] = {
        {"not prepared, signed in", [](Launcher& l) { l.shared.signed_in = true; }, "Play", true},
        {"not prepared, nobody signed in", [](Launcher&) {}, "Play", false},
        {"a play starts",
         [](Launcher& l) {
             l.shared.signed_in = true;
             l.playing.begin_launch("v0.3.0", false);
         },
         "Running", false},
        {"a play's step",
         [](Launcher& l) {
             l.playing.begin_launch("v0.3.0", false);
             l.playing.show_step("Checking the game files");
         },
         "Checking the game files", false},
        {"a step left over, nothing starts",
         [](Launcher& l) {
             l.shared.signed_in = true;
             l.playing.show_step("Checking the game files");
         },
         "Play", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(false, {"v0.3.0"});
        page.set(c.set);
        EXPECT_EQ(play_label(page), c.label);
        auto play = page.frame->window.find("play");
        ASSERT_TRUE(play);
        EXPECT_GE(play->bounds.size.width, 180);
        EXPECT_FLOAT_EQ(play->style.opacity, c.pressable ? 1.0f : 0.4f);
        EXPECT_EQ(play->style.cursor, c.pressable ? ui::Cursor::PointingHand : ui::Cursor::Arrow);
        EXPECT_FALSE(page.shows_id("play-more"));
        EXPECT_FALSE(page.shows_id("play-cancel"));
        page.frame->click("play");
        EXPECT_EQ(bool(page.state().playing.preparing()), c.pressable);
        if (c.pressable) {
            EXPECT_EQ(page.state().playing.after_prepare(), (std::pair<std::string, std::string>("v0.3.0", "varneth")));
        } else {
            EXPECT_FALSE(page.state().playing.after_prepare());
        }
    }
}

// A Minecraft: Java Edition instance is ready: Play plays it (here it asks for the
// sign-in such a game needs); its row has no version chooser.
TEST(HomePage, TheBlocksHeaderOfAJavaInstancePlaysWithoutAChooser) {
    Page page(false, {"v0.3.0"});
    page.root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    auto made = instances::create_instance_in_roots("Vanilla", "1.21.1");
    ASSERT_TRUE(made) << made.error();
    page.set([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = made->id;
    });
    EXPECT_FALSE(page.shows_id("picker"));
    EXPECT_TRUE(page.shows_id("home-mods"));
    EXPECT_TRUE(page.shows_id("home-folder"));
    EXPECT_EQ(play_label(page), "Play");
    page.frame->click("play");
    EXPECT_TRUE(page.state().playing.play_needs_sign_in());
    EXPECT_FALSE(page.state().playing.preparing());
}

// With the selected instance gone from the list the chooser reads "No version" and
// opens no list, and there is no folder to show.
TEST(HomePage, TheBlocksHeaderWithTheSelectedInstanceGone) {
    Page page(false, {"v0.3.0"});
    page.set([](Launcher& l) { l.shared.settings.instance = "gone"; });
    ASSERT_TRUE(page.shows_id("picker"));
    EXPECT_EQ(page.frame->window.find("picker/label")->text, "No version");
    page.frame->click("picker");
    EXPECT_FALSE(page.shows_id("version-menu"));
    EXPECT_FALSE(page.shows_id("home-folder"));
    EXPECT_TRUE(page.shows_id("home-mods"));
}

// The version list marks the tag that is both the default and the one played with
// "auto-update" and the square at its row's end; a press elsewhere closes the list and
// the chooser opens it again; a version gone from the disk since the list opened is
// refused in the line under Play, the instance keeps its choice and the list closes.
TEST(HomePage, TheBlocksVersionListMarksItsRowsAndRefusesAVersionThatIsGone) {
    Page page(false, {"v0.3.0", "v0.2.0"});
    page.frame->click("picker");
    ASSERT_TRUE(page.shows_id("version-menu"));
    auto row = page.frame->window.find("pick-v0.3.0");
    auto square = page.frame->window.find("pick-v0.3.0/current");
    ASSERT_TRUE(row && square);
    EXPECT_FLOAT_EQ(square->bounds.origin.x + square->bounds.size.width, row->bounds.origin.x + row->bounds.size.width - 10);
    EXPECT_FALSE(page.shows_id("pick-v0.2.0/current"));
    EXPECT_EQ(page.frame->window.find("version-menu")->bounds.size.width, 340);

    page.frame->click("home-instance-title");
    EXPECT_FALSE(page.shows_id("version-menu"));
    page.frame->click("picker");
    ASSERT_TRUE(page.shows_id("version-menu"));

    std::filesystem::remove(page.root.path() / "launcher/versions/v0.2.0/.installed");
    page.frame->click("pick-v0.2.0");
    EXPECT_EQ(page.state().playing.play_error(), std::optional<std::string>("v0.2.0 is no longer on this computer."));
    EXPECT_FALSE(page.shows_id("version-menu"));
    EXPECT_FALSE(home::find_instance_entry(page.state().shared.instances, "varneth")->version);
    EXPECT_EQ(page.frame->window.find("picker/label")->text, "Latest version");
}

}  // namespace
}  // namespace varneth::blocks_play

namespace varneth::blocks_play {
namespace {

TEST(GraphicsNotice, WordingNamesTheApis) {
    auto recorded = home::graphics_notice_wording({launch::GraphicsApiSwitch{"auto", "dx12", 1, ""}});
    EXPECT_EQ(recorded.text,
              "The game crashed in the graphics driver while starting, so the launcher switched this instance from "
              "Automatic to DirectX 12. DirectX 12 can be slower on some graphics cards. You can change this later in "
              "the game's graphics options.");
    EXPECT_EQ(recorded.try_again, "Try Automatic again");
    EXPECT_EQ(recorded.keep, "Keep DirectX 12");
    auto unrecorded = home::graphics_notice_wording({});
    EXPECT_TRUE(unrecorded.text.starts_with("This game is set to DirectX 12."));
    EXPECT_EQ(unrecorded.try_again, "Try Automatic again");
    EXPECT_EQ(unrecorded.keep, "Keep DirectX 12");
}

// On Linux the files never ask, so the notice is brought up through its cached answer,
// as a Windows frame would have left it; the answers then go to the real files.
TEST_P(GraphicsNoticeLooks, AnswersGoToTheFilesAndTheNoticeLeaves) {
    bool glass = GetParam();
    struct Case {
        char const* name;
        char const* button;
        std::optional<std::string> game;
        std::optional<std::string> game_after;
        std::optional<std::string> record_after;
        std::string console;
    };
    for (auto const& c : std::vector<Case>{
             {"keep", "api-notice-keep", "graphicsApi:dx12\n", "graphicsApi:dx12\n", "decided:true\n", ": kept"},
             {"go back", "api-notice-try", "vsync:on\r\ngraphicsApi : dx12\r\n", "vsync:on\r\ngraphicsApi :auto\r\n",
              "decided:true\n", ": the earlier setting is back"},
             {"go back without a game file", "api-notice-try", std::nullopt, std::nullopt, std::nullopt,
              "Varneth launcher: graphics API notice not answered: "}}) {
        SCOPED_TRACE(c.name);
        Page page(glass, {"v0.3.0"});
        EXPECT_FALSE(page.shows_id("api-notice"));
        auto home = page.state().shared.instances.front().home;
        std::filesystem::create_directories(home);
        if (c.game) page.root.write(home / launch::k_graphics_settings_file, *c.game);
        page.set([&](Launcher& l) { l.home_page.update([&](auto& home_state) { home_state.graphics_api_notice.emplace(home, launch::GraphicsApiNotice{}); }); });
        EXPECT_TRUE(page.shows("This game is set to DirectX 12."));
        EXPECT_TRUE(page.shows("Try Automatic again"));
        page.frame->click(c.button);
        auto read = [&](char const* name) -> std::optional<std::string> {
            return base::read_file_if_exists(home / name).value();
        };
        EXPECT_EQ(read(launch::k_graphics_settings_file), c.game_after);
        EXPECT_EQ(read(launch::k_graphics_record_file), c.record_after);
        ASSERT_FALSE(page.state().playing.launch_log().empty());
        EXPECT_NE(page.state().playing.launch_log().back().find(c.console), std::string::npos);
        EXPECT_FALSE(page.shows("This game is set to DirectX 12."));
        EXPECT_EQ(page.shows_id("api-notice-error"), !c.record_after);
        EXPECT_EQ(page.state().home_page.read().graphics_api_notice_error.has_value(), !c.record_after);
    }
}

TEST(GraphicsNotice, NoneForAJavaInstanceOrWhileAGameStarts) {
    Page page(false, {"v0.3.0"});
    auto home = page.state().shared.instances.front().home;
    page.set([&](Launcher& l) { l.home_page.update([&](auto& home_state) { home_state.graphics_api_notice.emplace(home, launch::GraphicsApiNotice{}); }); });
    EXPECT_TRUE(page.shows_id("api-notice"));
    page.set([&](Launcher& l) { l.playing.begin_launch("v0.3.0", false); });
    EXPECT_FALSE(page.shows_id("api-notice"));
    page.set([&](Launcher& l) {
        l.playing.end_launch();
        l.shared.instances.front().java = instances::JavaGame{};
    });
    EXPECT_FALSE(page.shows_id("api-notice"));
}

}  // namespace
// "Edit instance" of the folder menu makes the card's instance the selected one and
// saves that, so the sheet and the next start agree on it.
TEST(HomePage, EditingFromTheFolderMenuSavesTheSelection) {
    Page page(true, {"v0.3.0"});
    page.set([](Launcher& l) {
        l.shared.settings.instance = "varneth";
        ASSERT_TRUE(l.commit_settings());
    });
    ASSERT_EQ(settings::load_settings().instance, std::optional<std::string>("varneth"));
    page.frame->send(ui::MouseMoveEvent{page.frame->middle("folder-group"), std::nullopt, {}});
    page.frame->click("folder-more");
    page.frame->click("folder-edit-instance");
    ASSERT_TRUE(page.state().instance_form.read());
    // The default instance is selected by leaving the setting out.
    EXPECT_FALSE(page.state().shared.settings.instance);
    EXPECT_FALSE(settings::load_settings().instance);
}

// Every press of the Play control closes the blocks header's version picker.
TEST(HomePage, PlayClosesTheHeadersVersionPicker) {
    Page page(false, {"v0.3.0"});
    page.set([](Launcher& l) { l.shared.signed_in = true; });
    page.frame->click("picker");
    ASSERT_EQ(page.state().nav.open_menu, std::optional<std::string>(home::k_version_menu));
    page.frame->click("play");
    EXPECT_FALSE(page.state().nav.open_menu);
    EXPECT_TRUE(page.state().playing.preparing());
}

// "Reinstall" for a version whose folder came back only reads the versions again: no
// download is queued and the notice goes.
TEST_P(HomePageLooks, ReinstallOfAVersionThatCameBackQueuesNothing) {
    bool glass = GetParam();
    Page page(glass, {"v0.3.0"});
    page.set([](Launcher& l) {
        l.context.services.install = [](auto&&...) {};
        release_selection::ReleaseRecord gone;
        gone.tag = "v0.2.0";
        gone.title = "Varneth 0.2.0";
        gone.asset = release_selection::ReleaseAsset{"https://example.invalid/v0.2.0", 1000};
        l.shared.releases = {gone};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
        l.shared.instances.front().version = "v0.2.0";
    });
    EXPECT_TRUE(page.shows("v0.2.0 is no longer on this computer."));
    ASSERT_TRUE(page.shows_id("prepare-reinstall"));
    page.root.write("launcher/versions/v0.2.0/.installed", "");
    page.frame->click("prepare-reinstall");
    EXPECT_FALSE(page.state().operations.running());
    EXPECT_TRUE(page.state().operations.waiting().empty());
    auto const& tags = page.state().shared.installed_versions;
    EXPECT_NE(std::find(tags.begin(), tags.end(), "v0.2.0"), tags.end());
    EXPECT_FALSE(page.shows_id("prepare-notice"));
    std::filesystem::remove_all(page.root.path() / "launcher/versions/v0.2.0");
}

// A local developer build says under the glass title that it is one, and whether it is
// prepared; a release says nothing of the kind.
TEST(HomePage, GlassHomeTellsALocalDeveloperBuild) {
    Page release(true, {"v0.3.0"});
    EXPECT_FALSE(release.shows_id("developer-build"));
    Page page(true, {"developer-local"});
    ASSERT_TRUE(page.shows_id("developer-build"));
    EXPECT_TRUE(page.shows("Local unsigned developer build"));
    EXPECT_TRUE(page.shows("Needs preparing"));
}

namespace {

// The blocks page over records and states of its own, with the window's answers
// written down; Home's presses run over these same records.
struct OwnPage {
    testing::TempRoot root;
    shared_state::Shared shared;
    home_state::VersionsPage versions;
    operation_queue::OperationQueue operations{long_jobs::LongJobs{}};
    play_flow::Play playing{long_jobs::LongJobs{}};
    launcher::NativeBuildState native;
    launcher::Navigation nav;
    ui::Entity<home_state::HomePage> home = ui::Entity<home_state::HomePage>::make();
    line_edit::TextFields fields;
    glass_ui::WidthCache widths = std::make_shared<std::map<std::string, float>>();
    launcher::ViewCaches caches;
    std::shared_ptr<launcher::Channel<launcher::ViewAsk>> asks = std::make_shared<launcher::Channel<launcher::ViewAsk>>();
    mods_state::ModsPageState mods;
    launcher::FirstRunState first_run;
    ui::Entity<instance_form::SheetState> sheet = ui::Entity<instance_form::SheetState>::make();
    ui::Entity<instance_form::InstancesState> instances = ui::Entity<instance_form::InstancesState>::make();
    std::vector<std::string> asked;
    PlayPageLink link;
    ui::testing::TestWindow frame;

    OwnPage()
        : frame([this](ui::Window& window) {
              shared.palette.glass = false;
              glass_ui::look().look_glass = false;
              PlayPageReads reads{{{shared, versions, operations, playing, native}, home.read(), nav, fields, widths},
                                  {shared, caches, *asks, mods},
                                  first_run,
                                  sheet.read(),
                                  instances.read()};
              return ui::div().id("root").size_full().child(render_home(reads, link, &window));
          }, {1280, 1600}) {
        auto note = [this](std::string what) { asked.push_back(std::move(what)); };
        link.home.home = home.downgrade();
        link.home.page.start_workers = false;
        link.sheet = sheet.downgrade();
        link.instances = instances.downgrade();
        link.home.window.press = [this](glass_home::PressBody const& body) {
            home::PlayPress press{shared, versions, operations, nav, playing, native, {}};
            body(press);
        };
        link.home.window.choose_minecraft_folder = [note] { note("minecraft folder"); };
        link.window = {
            .show_page = [note](launcher::Page page) { note("page " + std::to_string(static_cast<int>(page))); },
            .ping_notice_seen = [note] { note("ping seen"); },
            .prepare = [note](std::string const& tag, bool download) { note("prepare " + tag + (download ? " download" : "")); },
            .open_instance_form = [note](instances::Instance const& instance) { note("edit " + instance.id); },
            .open_copy_form = [note] { note("copy"); },
            .choose_instance_version = [note](std::string const& id, std::string const& tag) {
                note("use " + id + " " + tag);
                return std::optional<std::string>("refused");
            },
            .load_launch_panel = [note](instances::Instance const& instance) { note("launch panel " + instance.id); },
        };
    }
};

}  // namespace

// What the blocks page's buttons ask of the window, and what it keeps in its own states
// and Home's menus: the export page and the launch panel's close are the sheet's, a
// refused version the line under Play.
TEST(HomePage, TheBlocksButtonsAskTheWindowOverThePagesOwnStates) {
    OwnPage page;
    instances::Instance survival;
    survival.id = "survival";
    survival.name = "Survival";
    survival.kind = instances::InstanceKind::Folder;
    survival.version = "v0.5.0";
    page.shared.installed_versions = {"v0.5.0", "v0.3.0"};
    page.shared.instances = {survival};
    page.shared.settings.instance = "survival";
    page.first_run.data_collection.consent.version = 2;
    page.frame.draw();
    struct Step {
        char const* click;
        char const* asked;  // nothing: the window is not asked
    };
    Step const steps[] = {
        {"home-mods", "page 2"},
        {"ping-notice-ok", "ping seen"},
        {"prepare-download", "prepare v0.5.0 download"},
        {"choose-mc", "minecraft folder"},
        {"instance-edit", "edit survival"},
        {"instance-copy", "copy"},
        {"instance-launch", "launch panel survival"},
        {"instance-export", nullptr},
        {"picker", nullptr},
        {"pick-v0.3.0", "use survival v0.3.0"},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.click);
        auto before = page.asked.size();
        page.frame.draw();
        page.frame.click(step.click);
        if (step.asked) {
            ASSERT_EQ(page.asked.size(), before + 1);
            EXPECT_EQ(page.asked.back(), step.asked);
        } else {
            EXPECT_EQ(page.asked.size(), before);
        }
    }
    EXPECT_TRUE(page.sheet.read().export_state.has_value());
    EXPECT_EQ(page.playing.play_error(), "refused");
    EXPECT_FALSE(page.nav.open_menu.has_value());
}

}  // namespace varneth::blocks_play
