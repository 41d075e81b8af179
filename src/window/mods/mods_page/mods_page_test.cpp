// The mods page over a fake Modrinth, in both looks: its start, its lists and tabs, the
// filter panel, installs, updates and removals, the installed mods and the other mod
// files, data packs into the chosen world, and the registry's packs. The project
// page's tests are in project_page_test.cpp, the modpacks view's, the icons' and the
// ratings' in pieces_test.cpp.
#include "window/mods/mods_page/mods_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "support/window/mods_page_fixture.hpp"
#include "services/i18n/i18n.hpp"
#include "support/both_looks.hpp"

namespace varneth::mods_page {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ModsPageLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ModsPageLooks, testing::k_both_looks, testing::look_name);

std::vector<FakeProject> packs(std::string const& prefix, int count) {
    std::vector<FakeProject> out;
    for (int i = 0; i < count; ++i) out.push_back(pack(prefix + std::to_string(i)));
    return out;
}

TEST(ModsPage, StartsOnTheViewTheVariableNamesAndListsTheAnswer) {
    struct Case {
        char const* start;
        ProjectKind kind;
        SourceNumber source;
    };
    Case const cases[] = {{"resourcepacks", ProjectKind::ResourcePack, SourceNumber::Modrinth},
                          {"datapacks", ProjectKind::DataPack, SourceNumber::Modrinth},
                          {"shaders", ProjectKind::Shader, SourceNumber::Varneth},
                          {"mods", ProjectKind::Mod, SourceNumber::Varneth}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.start);
        Page page(c.start);
        EXPECT_EQ(page.launcher.read().nav.page, launcher::Page::Mods);
        EXPECT_EQ(page.mods().kind, c.kind);
        EXPECT_EQ(page.mods().source, c.source);
        EXPECT_FALSE(page.shows("page-not-built"));
        page.settle();
        EXPECT_TRUE(page.shows("mods-empty") || page.shows("mods-error"));
    }
}

TEST(ModsPage, WideWindowsPutTabsInTheHeaderAndThePaneBesideTheList) {
    struct Case {
        float width;
        bool tabs_strip;
    };
    // Endpoints are read once per process: one page, resized.
    Page page("resourcepacks");
    page.answer(0, {pack("alpha")}, 1);
    page.research();
    for (auto const& c : {Case{1199, true}, Case{1200, false}}) {
        SCOPED_TRACE(c.width);
        page.window.window.resize({c.width, 900}, 1);
        page.window.draw();
        page.window.draw();
        ASSERT_TRUE(page.shows("mods-row-alpha")) << page.mods().error.value_or("") << " " << page.mods().results.size();
        auto list = page.find("mods-results")->bounds;
        auto pane = page.find("mods-detail")->bounds;
        auto header = page.find("mods-header")->bounds;
        auto tabs = page.find("mods-kinds")->bounds;
        EXPECT_EQ(page.shows("mods-kind-tabs"), c.tabs_strip);
        // The kind tabs are the strip's 32 px tabs, 4 px apart.
        auto mods_tab = page.find("mods-tab-Mods")->bounds;
        auto modpacks_tab = page.find("mods-tab-Modpacks")->bounds;
        EXPECT_EQ(mods_tab.size.height, 32);
        EXPECT_EQ(modpacks_tab.origin.x, mods_tab.origin.x + mods_tab.size.width + 4);
        if (c.tabs_strip) {
            EXPECT_GE(tabs.origin.y, header.origin.y + 40);
            EXPECT_GE(pane.origin.y, list.origin.y + list.size.height);
            EXPECT_EQ(pane.size.width, list.size.width);
        } else {
            // One row: the tabs inside the header's row, pushed to its right end.
            EXPECT_LE(tabs.origin.y + tabs.size.height, header.origin.y + header.size.height);
            EXPECT_EQ(tabs.origin.x + tabs.size.width, header.origin.x + header.size.width);
            EXPECT_EQ(pane.size.width, 360);
            EXPECT_EQ(pane.origin.x, list.origin.x + list.size.width + 10);
            EXPECT_EQ(pane.origin.y, list.origin.y);
        }
    }
}

TEST(ModsPage, MoreWaitsForTheRunningSearchThenAppends) {
    Page page("resourcepacks", {1180, 4000});  // "More" under 20 rows stays in view
    page.answer(0, packs("a", 20), 25);
    page.answer(20, packs("b", 5), 25);
    page.research();
    ASSERT_EQ(page.mods().results.size(), 20u);
    ASSERT_EQ(page.mods().next_offset, 20u);
    // A search under way: "More" is dimmed and does nothing.
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::refresh_mods_results(m, launcher::mods_context(l), std::nullopt, mods_state::KeepRows::Yes); }); });
    page.window.draw();
    ASSERT_TRUE(page.mods().loading);
    EXPECT_EQ(page.find("mods-more")->style.opacity, 0.5f);
    auto counter = page.mods().search_generation;
    page.window.click("mods-more");
    EXPECT_EQ(page.mods().search_generation, counter);
    page.settle();
    page.window.click("mods-more");
    page.settle();
    ASSERT_EQ(page.mods().results.size(), 25u);
    EXPECT_EQ(page.mods().results.back().id, "b4");
    EXPECT_FALSE(page.mods().next_offset);
    EXPECT_FALSE(page.shows("mods-more"));
}

TEST(ModsPage, AKindTabResetsFiltersAndSortAndSearchesItsSource) {
    Page page("mods");
    page.settle();
    page.launcher.update([](launcher::Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) {
            m.filters.categories = {"adventure"};
            m.sort = 1;
        });
    });
    page.window.draw();
    page.window.click("mods-tab-Data packs");
    auto const& mods = page.mods();
    EXPECT_EQ(mods.kind, ProjectKind::DataPack);
    EXPECT_EQ(mods.source, SourceNumber::Modrinth);
    EXPECT_TRUE(mods.filters.categories.empty());
    EXPECT_EQ(mods.sort, mods_state::k_best_match);
    ASSERT_TRUE(mods.last_query);
    EXPECT_EQ(mods.last_query->kind, ProjectKind::DataPack);
    EXPECT_TRUE(mods.loading);
    page.answer(0, {}, 0);
    page.research();
    EXPECT_EQ(page.text_of("mods-empty/text"), "Nothing found that runs in Varneth. Show everything lists the rest.");
    // The sources chooser of a pack kind puts the search on Varneth's registry.
    page.window.click("mods-sources-Varneth");
    EXPECT_EQ(page.mods().source, SourceNumber::Varneth);
    ASSERT_TRUE(page.mods().last_query);
    EXPECT_TRUE(page.mods().loading);
}

// Data packs go into a world: a world made while another kind was shown is offered as
// soon as the data-pack tab opens, without waiting for another read of the mods.
TEST(ModsPage, TheDataPackTabReadsTheWorldsAgain) {
    Page page("mods");
    page.settle();
    auto home = *page.mods().target_home;
    EXPECT_TRUE(page.mods().worlds.empty());
    std::filesystem::create_directories(home / "saves" / "Fresh");
    ASSERT_TRUE(base::write_file_atomic(home / "saves" / "Fresh" / "level.dat", "").has_value());
    page.window.click("mods-tab-Data packs");
    ASSERT_EQ(page.mods().worlds.size(), 1u);
    EXPECT_EQ(page.mods().worlds.front().name, "Fresh");
    EXPECT_EQ(page.mods().world, home / "saves" / "Fresh");
}

TEST(ModsPage, InstallsIntoTheInstanceAndRemovesOnTheSecondPress) {
    Page page("resourcepacks");
    page.list_packs({"glass", "wool"});
    auto home = *page.mods().target_home;
    EXPECT_EQ(home, instances::current_instance().home);  // where `varneth-launcher mods list` looks

    page.window.click("mods-row-install-glass");
    EXPECT_EQ(page.mods().selected_id, std::nullopt);  // the click installs without selecting
    ASSERT_EQ(page.mods().installing_id, "glass");
    EXPECT_EQ(page.mods().status_text, "Asking Modrinth…");
    // While it runs, every other install is dimmed and inert, and says nothing.
    EXPECT_EQ(page.find("mods-row-install-wool")->style.opacity, 0.5f);
    page.window.click("mods-row-install-wool");
    EXPECT_EQ(page.mods().installing_id, "glass");
    page.launcher.update([](launcher::Launcher& l) { launcher::install_item(l, l.mods.read().results.back()); });
    EXPECT_EQ(page.mods().installing_id, "glass");
    EXPECT_EQ(page.mods().page_message, std::nullopt);
    page.settle();

    EXPECT_EQ(base::read_whole_file(home / "resourcepacks/glass.zip").value(), "bytes of glass");
    auto listed = mod_browser::read_installed(home);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].checksum.starts_with("SHA-512:"));
    EXPECT_TRUE(page.shows("mods-row-installed-glass"));
    EXPECT_TRUE(page.shows("mods-installed-glass"));

    page.window.click("mods-remove-glass");
    EXPECT_EQ(page.mods().armed_removal, "glass");
    // Selecting a row takes the removal back, and the row stands out in the accent.
    page.window.click("mods-row-wool");
    page.window.draw();
    EXPECT_EQ(page.mods().selected_id, "wool");
    EXPECT_FALSE(page.mods().armed_removal);
    EXPECT_NE(page.find("mods-row-wool")->style.border_color, page.find("mods-row-glass")->style.border_color);
    page.window.click("mods-remove-glass");
    EXPECT_TRUE(fs::exists(home / "resourcepacks/glass.zip"));
    page.window.click("mods-remove-glass");
    page.settle();
    EXPECT_FALSE(fs::exists(home / "resourcepacks/glass.zip"));
    EXPECT_TRUE(mod_browser::read_installed(home).empty());
    EXPECT_FALSE(page.mods().armed_removal);
    EXPECT_FALSE(page.shows("mods-installed"));  // nothing of this kind left: no section
}

// A pack whose features need an optional Java mod asks before anything is downloaded;
// Cancel installs nothing, Install goes on.
TEST(ModsPage, APackWithOptionalJavaModsAsksBeforeItInstalls) {
    Page page("resourcepacks");
    auto zoom = pack("zoom");
    zoom.versions[0].optional_projects = {"zoomify"};
    page.modrinth.add_project(FakeProject{.id = "zoomify", .slug = "zoomify", .title = "Zoomify", .type = "mod",
                                          .versions = {}, .loaders = {"fabric"}});
    page.modrinth.add_project(zoom);
    page.answer(0, {zoom}, 1);
    page.research();
    auto home = *page.mods().target_home;
    for (auto [button, installs] : {std::pair{"prompt-answer-0", false}, {"prompt-answer-1", true}}) {
        SCOPED_TRACE(button);
        page.window.click("mods-row-install-zoom");
        page.pump([&] { return page.shows("prompt-card"); });
        EXPECT_TRUE(page.text_of("prompt-title").starts_with("Install Pack zoom 1.0 in "));
        EXPECT_EQ(page.text_of("prompt-detail"), "Features that use optional Java mods may be missing in Varneth.");
        EXPECT_FALSE(fs::exists(home / "resourcepacks/zoom.zip"));
        page.window.click(button);
        page.settle();
        EXPECT_EQ(fs::exists(home / "resourcepacks/zoom.zip"), installs);
        EXPECT_EQ(page.mods().page_message, installs ? std::nullopt : std::optional<std::string>("Installation canceled."));
    }
}

// Update all asks before an update that would leave features of an optional Java mod
// out: "Cancel" keeps the installed version, "Update" installs the new one.
TEST(ModsPage, UpdateAllAsksBeforeAnUpdateThatLeavesFeaturesOut) {
    Page page("resourcepacks");
    page.list_packs({"zoom"});
    page.window.click("mods-row-install-zoom");
    page.settle();
    auto home = *page.mods().target_home;
    ASSERT_TRUE(fs::exists(home / "resourcepacks/zoom.zip"));
    page.modrinth.add_project(FakeProject{.id = "zoomify", .slug = "zoomify", .title = "Zoomify", .type = "mod",
                                          .versions = {}, .loaders = {"fabric"}});
    auto newer = pack("zoom");
    newer.versions.insert(newer.versions.begin(),
                          FakeVersion{.id = "zoom-v2", .number = "2.0", .game_versions = {"26.3"},
                                      .loaders = {"minecraft"}, .files = {FakeFile{.name = "zoom-2.zip", .bytes = "two"}},
                                      .date = "2026-06-01T00:00:00Z", .optional_projects = {"zoomify"}});
    page.modrinth.add_project(newer);
    for (auto [button, updates] : {std::pair{"prompt-answer-0", false}, {"prompt-answer-1", true}}) {
        SCOPED_TRACE(button);
        page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
        page.pump([&] { return page.shows("mods-update-all"); });
        page.window.click("mods-update-all");
        page.pump([&] { return page.shows("prompt-card"); });
        EXPECT_TRUE(page.text_of("prompt-title").starts_with("Update Pack zoom to 2.0 in "));
        EXPECT_EQ(page.text_of("prompt-detail"), "Features that use optional Java mods may be missing in Varneth.");
        page.window.click(button);
        page.settle();
        EXPECT_EQ(fs::exists(home / "resourcepacks/zoom-2.zip"), updates);
        EXPECT_EQ(fs::exists(home / "resourcepacks/zoom.zip"), !updates);
        if (!updates) {
            ASSERT_TRUE(page.mods().page_message);
            EXPECT_NE(page.mods().page_message->find("Pack zoom: Update canceled."), std::string::npos);
        }
    }
}

// An installed item whose project is now of another kind is not updated: each such
// item is one "{pack}: {reason}" line of the report, the first right after the colon.
TEST(ModsPage, UpdateAllRefusesAProjectOfAnotherKind) {
    Page page("resourcepacks");
    page.list_packs({"zoom"});
    auto entry = [](std::string title, mod_browser::EntryKind kind) {
        return mod_browser::Entry{.source = mod_browser::SourceId::Modrinth, .project = "zoom", .slug = "zoom",
                                  .title = std::move(title), .kind = kind, .version = "zoom-v", .number = "1.0",
                                  .file = "mods/zoom.jar"};
    };
    page.launcher.update([&](launcher::Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) {
            mods_state::update_installed(m, launcher::mods_context(l), {entry("Zoom", mod_browser::EntryKind::Mod), entry("Zoom shader", mod_browser::EntryKind::Shader)});
        });
    });
    page.settle();
    EXPECT_EQ(page.mods().page_message, "Not updated: Zoom: This pack cannot be installed in the selected instance.\n"
                                        "Zoom shader: This pack cannot be installed in the selected instance.");
    EXPECT_FALSE(fs::exists(*page.mods().target_home / "mods"));
}

TEST(ModsPage, RemovalArmsOneItemAndWaitsForTheHomesLock) {
    Page page("resourcepacks");
    page.list_packs({"glass", "wool"});
    page.window.click("mods-row-install-glass");
    page.settle();
    page.window.click("mods-row-install-wool");
    page.settle();
    auto home = *page.mods().target_home;
    ASSERT_FALSE(page.mods().armed_removal) << *page.mods().armed_removal;
    ASSERT_EQ(mod_browser::read_installed(home).size(), 2u) << page.mods().page_message.value_or("");

    // A, B, then A: A is armed and nothing is removed.
    for (auto const* id : {"mods-remove-glass", "mods-remove-wool", "mods-remove-glass"}) {
        page.window.click(id);
    }
    EXPECT_EQ(page.mods().armed_removal, "glass");
    EXPECT_FALSE(page.mods().removing);
    EXPECT_EQ(mod_browser::read_installed(home).size(), 2u);

    {
        // Another operation holds the home: the second press waits and A stays armed.
        auto held = mod_package::files::acquire_install_lock(home, mod_package::files::Blocking::No);
        ASSERT_TRUE(std::holds_alternative<mod_package::files::InstallLockGuard>(held));
        page.window.click("mods-remove-glass");
        page.settle();
        EXPECT_EQ(page.text_of("mods-message/text"), "Wait for the current operation to finish.");
        EXPECT_EQ(page.mods().armed_removal, "glass");
        EXPECT_EQ(mod_browser::read_installed(home).size(), 2u);
    }
    page.window.click("mods-remove-glass");
    page.settle();
    EXPECT_EQ(mod_browser::read_installed(home).size(), 1u);
    EXPECT_FALSE(page.shows("mods-message"));
}

TEST(ModsPage, TheFilterPanelShowsAFailedFetchRetriesAndPicksFilters) {
    Page page("resourcepacks");
    page.settle();
    page.window.click("mods-filters");
    page.pump([&] { return page.shows("mods-filter-error"); });
    EXPECT_EQ(page.text_of("mods-filter-error/text"), "Couldn't load the filters.");
    // The source's own account stands beneath, on the details line.
    auto shown = page.window.window.shown_texts();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](ui::Window::ShownText const& text) {
        return text.near.ends_with("mods-filter-panel/details") && text.text == "Modrinth answered 404.";
    }));

    page.modrinth.server().reply("/tag/category", R"([{"name": "modded", "project_type": "resourcepack", "header": "categories"},
        {"name": "combat", "project_type": "resourcepack", "header": "categories"},
        {"name": "16x", "project_type": "resourcepack", "header": "resolutions"}])");
    page.modrinth.server().reply("/tag/loader", "[]");
    page.modrinth.server().reply("/tag/game_version", R"([{"version": "1.21.4", "version_type": "release"}])");
    page.window.click("mods-filters");  // closed
    page.window.click("mods-filters");  // opened again: asked anew
    page.pump([&] { return page.shows("mods-cat-combat"); });
    EXPECT_FALSE(page.shows("mods-cat-modded"));  // "Show everything" is off
    EXPECT_FALSE(page.shows("mods-version-1.21.4"));
    EXPECT_TRUE(page.shows("mods-cat-16x"));
    page.window.click("mods-cat-combat");
    EXPECT_EQ(page.mods().filters.categories, std::vector<std::string>{"combat"});
    EXPECT_TRUE(page.mods().loading);  // searched again
    page.window.click("mods-cat-16x");
    page.window.click("mods-cat-combat");
    EXPECT_EQ(page.mods().filters.categories, std::vector<std::string>{"16x"});
    page.window.click("mods-filters");  // closed: the picked filters as chips
    EXPECT_FALSE(page.shows("mods-filter-panel"));
    ASSERT_TRUE(page.shows("mods-picked-cat-16x"));
    page.window.click("mods-picked-cat-16x");
    EXPECT_TRUE(page.mods().filters.categories.empty());
    EXPECT_FALSE(page.shows("mods-picked"));
    page.settle();

    // "Show everything" brings the game versions, after the grass mark, and "modded".
    page.window.click("mods-everything");
    page.settle();
    page.window.click("mods-filters");
    ASSERT_TRUE(page.shows("mods-version-1.21.4"));
    EXPECT_TRUE(page.shows("mods-version-mark"));
    EXPECT_TRUE(page.shows("mods-cat-modded"));
    page.window.click("mods-version-1.21.4");
    EXPECT_EQ(page.mods().filters.game_version, std::optional<std::string>("1.21.4"));
    page.window.click("mods-everything");  // off again: the version is dropped
    EXPECT_FALSE(page.mods().filters.game_version);
    page.settle();
}

TEST(ModsPage, TheSearchFieldSearchesOnEnterAndWhenEmptiedOnModrinth) {
    Page page("resourcepacks");
    page.settle();
    page.window.click("mods-search");
    auto counter = page.mods().search_generation;
    page.window.send(ui::TextInputEvent{"g"});
    EXPECT_EQ(page.mods().search_generation, counter);  // typing alone never searches
    page.window.key("enter");
    EXPECT_EQ(page.mods().search_generation, counter + 1);
    EXPECT_EQ(page.mods().last_query->text, "g");
    page.settle();
    page.window.key("backspace");  // emptied on Modrinth: searches at once
    EXPECT_EQ(page.mods().search_generation, counter + 2);
    EXPECT_EQ(page.mods().last_query->text, "");
    page.settle();
    page.window.key("escape");
    EXPECT_NE(page.window.window.focused(), page.mods().query_focus);
}

TEST_P(ModsPageLooks, DrawsBothLooksOffScreen) {
    bool glass = GetParam();
    Page page("resourcepacks");
    page.list_packs({"glass", "wool"});
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    ui::WindowOptions options;
    options.viewport = {1280, 1400};  // the blocks look puts the pane under the list
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    auto root = [&](ui::Window& w) {
        return launcher_render::render(page.launcher, w);
    };
    page.launcher.update([&](launcher::Launcher& l) {
        l.shared.settings.theme = glass ? std::nullopt : std::optional<std::string>("nord");
        l.shared.palette_dirty = true;
    });
    for (int i = 0; i < 3; ++i) {  // the lists settle their measured rows
        clock.advance(std::chrono::milliseconds(400));
        window.draw(root);
    }
    auto picture = (*offscreen)->render(window.draw(root));
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() /
                                                    (glass ? "mods_page_glass.png" : "mods_page_blocks.png")));
    auto pixel = [&](ui::Point at) {
        auto const* p = &picture->rgba[(std::size_t(at.y) * picture->width + std::size_t(at.x)) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The pane and a row are drawn, each standing apart from the page around them.
    auto pane = window.find("mods-detail");
    auto row = window.find("mods-row-glass");
    ASSERT_TRUE(pane && row);
    auto inside = pixel({pane->bounds.origin.x + 6, pane->bounds.origin.y + pane->bounds.size.height - 6});
    auto outside = pixel({pane->bounds.origin.x + 6, pane->bounds.origin.y + pane->bounds.size.height + 4});
    EXPECT_NE(inside, outside);
    int inked = 0;
    auto ground = pixel({row->bounds.origin.x + 2, row->bounds.origin.y + 2});
    for (float y = row->bounds.origin.y; y < row->bounds.origin.y + row->bounds.size.height; ++y) {
        for (float x = row->bounds.origin.x; x < row->bounds.origin.x + 200; ++x) inked += pixel({x, y}) != ground;
    }
    EXPECT_GT(inked, 50);  // the title's letters
}

TEST(ModsPage, TheSortMenuSortsAndThePressThatClosesItDoesNotReopenIt) {
    Page page("resourcepacks");
    page.settle();
    page.window.click("mods-sort");
    ASSERT_TRUE(page.shows("mods-sort-menu"));
    EXPECT_TRUE(page.shows("mods-sort-pick-Follows"));  // Modrinth offers every order
    page.window.click("mods-sort");  // the press closes it; its click must not reopen it
    EXPECT_FALSE(page.shows("mods-sort-menu"));
    page.window.click("mods-sort");
    ASSERT_TRUE(page.shows("mods-sort-menu"));
    page.window.click("mods-sort-pick-Downloads");
    EXPECT_FALSE(page.shows("mods-sort-menu"));
    EXPECT_EQ(page.mods().sort, 1);
    EXPECT_EQ(page.mods().last_query->sort, mod_browser::sources::SortOrder::Downloads);
    page.settle();
}

TEST(ModsPage, UpdateAllTakesTheRegistrysNewerVersion) {
    auto files = testing::make_temp_folder("mods-page-files");
    Page page("resourcepacks", {1180, 2400}, registry_index(files / "glass.zip"));
    page.settle();
    EXPECT_FALSE(page.shows("mods-update-all"));
    auto home = *page.mods().target_home;
    // An older registry version, installed before this window.
    page.root.write(fs::relative(home / "resourcepacks/glass.zip", page.root.path()), "old pack");
    ASSERT_TRUE(mod_browser::write_installed(
        home, {{.source = mod_browser::SourceId::Varneth, .project = "glass", .slug = "glass", .title = "Clear Glass",
                .kind = mod_browser::EntryKind::ResourcePack, .version = "0.9", .number = "0.9",
                .file = "resourcepacks/glass.zip", .checksum = "SHA-256:00", .skipped = {"its sky"}}}));
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
    page.pump([&] { return page.shows("mods-update-all"); });
    EXPECT_EQ(page.text_of("mods-installed-glass/meta/text"), "0.9 · resourcepacks/glass.zip");
    EXPECT_FALSE(page.shows("native-panel"));  // resource packs build nothing
    EXPECT_EQ(page.text_of("mods-installed-glass/not-ported/text"), "Not ported: its sky");
    EXPECT_EQ(page.text_of("mods-installed-glass/checked/text"), "checked: SHA-256:00");
    // The row offers its own update beside the section's.
    EXPECT_TRUE(page.shows("mods-update-glass"));

    page.window.click("mods-update-all");
    EXPECT_EQ(page.mods().installing_id, "all");
    page.window.draw();
    // The progress row says what runs: an update of everything.
    ASSERT_TRUE(page.shows("mods-progress/kind"));
    EXPECT_EQ(page.find("mods-update-all")->style.opacity, 0.4f);
    EXPECT_EQ(page.find("mods-update-glass")->style.opacity, 0.4f);
    page.settle();
    auto listed = mod_browser::read_installed(home);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].number, "2.0");
    EXPECT_EQ(page.mods().page_message, std::nullopt);
    page.pump([&] { return !page.shows("mods-update-all"); });
    fs::remove_all(files);
}

// Messages that mark the installed list unread make the page read it again, so what
// landed on disk meanwhile shows, and the list doesn't vanish for good.
TEST(ModsPage, AListMarkedUnreadIsReadAgain) {
    using Send = void (*)(launcher::Launcher&);
    std::vector<std::pair<char const*, Send>> cases{
        {"updates at start", [](launcher::Launcher& l) { l.message_sender().send(launcher::ModsAutoUpdated{{"Updated: Clear Glass."}}); }},
        {"updates before a game", [](launcher::Launcher& l) { l.aux_sender().send(launcher::AutoUpdatesApplied{{"Updated: Clear Glass."}}); }},
        {"links", [](launcher::Launcher& l) { l.message_sender().send(launcher::LinksFetched{}); }}};
    for (auto const& [what, send] : cases) {
        SCOPED_TRACE(what);
        Page page("resourcepacks");
        page.settle();
        EXPECT_FALSE(page.shows("mods-installed-glass"));
        auto home = *page.mods().target_home;
        page.root.write(fs::relative(home / "resourcepacks/glass.zip", page.root.path()), "pack");
        ASSERT_TRUE(mod_browser::write_installed(
            home, {{.source = mod_browser::SourceId::Varneth, .project = "glass", .slug = "glass", .title = "Clear Glass",
                    .kind = mod_browser::EntryKind::ResourcePack, .version = "1.0", .number = "1.0",
                    .file = "resourcepacks/glass.zip", .checksum = "SHA-256:00"}}));
        page.launcher.update([&](launcher::Launcher& l) { send(l); });
        page.pump([&] { return page.shows("mods-installed-glass"); });
        EXPECT_TRUE(page.mods().installed_loaded);
        if (std::string_view(what) != "links") { EXPECT_EQ(page.mods().page_message, "Updated: Clear Glass."); }
    }
}

TEST(ModsPage, AKeptVersionOffersTheRecommendedOne) {
    auto files = testing::make_temp_folder("mods-page-kept");
    Page page("resourcepacks", {1180, 2400}, registry_index(files / "glass.zip"));
    page.settle();
    auto home = *page.mods().target_home;
    page.root.write(fs::relative(home / "resourcepacks/glass.zip", page.root.path()), "old pack");
    page.root.write(fs::relative(home / "mod-browser/chosen-versions.json", page.root.path()), R"({"glass": "0.9"})");
    ASSERT_TRUE(mod_browser::write_installed(
        home, {{.source = mod_browser::SourceId::Varneth, .project = "glass", .slug = "glass", .title = "Clear Glass",
                .kind = mod_browser::EntryKind::ResourcePack, .version = "0.9", .number = "0.9",
                .file = "resourcepacks/glass.zip", .checksum = "SHA-256:00"}}));
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
    page.pump([&] { return page.shows("mods-recommended-glass"); });
    page.window.click("mods-recommended-glass");
    EXPECT_EQ(page.mods().installing_id, "glass");
    page.settle();
    page.pump([&] { return !page.mods().installing_id; });
    auto listed = mod_browser::read_installed(home);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].number, "2.0");
    fs::remove_all(files);
}

TEST(ModsPage, InstalledModsSwitchOnAndOffAndNativeOnesAskFirst) {
    Page page("mods");
    page.settle();
    auto home = *page.mods().target_home;
    auto entry = [](std::string id, std::string file, mod_browser::SourceId source) {
        return mod_browser::Entry{.source = source, .project = id, .slug = id, .title = "Mod " + id,
                                           .kind = mod_browser::EntryKind::Mod, .version = "1", .number = "1",
                                           .file = std::move(file), .checksum = "SHA-256:00"};
    };
    std::vector<mod_browser::Entry> entries{
        entry("glass", "varneth-mods/glass.vmod", mod_browser::SourceId::Varneth),
        entry("engine", "varneth-native-mods/engine.vmod", mod_browser::SourceId::Varneth),
        entry("map", "mods/map.jar", mod_browser::SourceId::Modrinth)};
    for (auto const& e : entries) page.root.write(fs::relative(home / e.file, page.root.path()), "package");
    ASSERT_TRUE(mod_browser::write_installed(home, entries));
    auto reread = [&] {
        page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
        page.window.draw();
        page.settle();
    };
    reread();
    auto selected = [&] { return base::read_whole_file(home / "varneth-mods.txt").value_or(""); };
    EXPECT_EQ(page.mods().switches, (std::map<std::string, bool>{{"engine", false}, {"glass", false}}));
    EXPECT_TRUE(page.shows("mods-switch-glass"));
    EXPECT_FALSE(page.shows("mods-switch-map")) << "another source's mod in a Varneth folder has no switch";
    EXPECT_EQ(page.text_of("mods-switch-glass/state/text"), "Off");
    // The selected list edited by hand: the next frame shows it, both ways.
    for (auto [list, state] : {std::pair{"mod.glass:true\n", "On"}, std::pair{"", "Off"}}) {
        page.root.write(fs::relative(home / "varneth-mods.txt", page.root.path()), list);
        page.window.draw();
        EXPECT_EQ(page.text_of("mods-switch-glass/state/text"), state) << list;
    }
    // The native package says so, and asks for the permission while there is none.
    EXPECT_TRUE(page.shows("mods-installed-engine/native"));
    EXPECT_TRUE(page.shows("mods-installed-engine/needs-permission"));
    EXPECT_TRUE(page.shows("mods-installed-engine/varneth-native-mods"));
    EXPECT_FALSE(page.shows("mods-installed-glass/native"));
    EXPECT_TRUE(page.shows("mods-installed-engine/installed-in"));
    EXPECT_FALSE(page.shows("mods-installed-glass/installed-in"));
    EXPECT_FALSE(page.shows("native-permission-glass"));
    page.window.click("native-permission-engine");
    ASSERT_TRUE(page.launcher.read().permission.native_prompt);
    page.window.draw();
    page.window.click("native-cancel");
    EXPECT_FALSE(page.launcher.read().permission.native_prompt);
    EXPECT_EQ(selected().find("mod.engine"), std::string::npos);

    page.window.click("mods-switch-glass");
    EXPECT_NE(selected().find("mod.glass:true"), std::string::npos);
    EXPECT_EQ(page.mods().page_message, "Mod glass is on. The game reads this when it starts.");
    page.window.draw();
    EXPECT_EQ(page.text_of("mods-switch-glass/state/text"), "On");

    // While another thread holds the home's install lock nothing changes.
    std::promise<void> held, release;
    std::thread holder([&] {
        auto guard = mod_package::files::try_acquire_install_lock(home);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    page.window.click("mods-switch-glass");
    release.set_value();
    holder.join();
    EXPECT_EQ(page.mods().page_message, "Wait for the current operation to finish.");
    EXPECT_NE(selected().find("mod.glass:true"), std::string::npos);
    page.window.click("mods-switch-glass");
    EXPECT_EQ(selected().find("mod.glass"), std::string::npos);

    // A native package switched on without the permission waits for it: Cancel keeps it
    // off, Allow switches it on.
    auto before = selected();
    page.window.click("mods-switch-engine");
    ASSERT_TRUE(page.launcher.read().permission.native_prompt);
    EXPECT_EQ(selected(), before);
    page.window.draw();
    page.window.click("native-cancel");
    EXPECT_FALSE(page.launcher.read().permission.native_prompt);
    EXPECT_EQ(selected().find("mod.engine"), std::string::npos);
    page.window.draw();
    page.window.click("mods-switch-engine");
    page.window.draw();
    page.window.click("native-allow");
    EXPECT_FALSE(page.launcher.read().permission.native_prompt);
    EXPECT_NE(selected().find("mod.engine:true"), std::string::npos);
    EXPECT_EQ(page.mods().page_message, "Mod engine is on. The game reads this when it starts.");
    page.pump([&] { return page.mods().switches.at("engine"); });
    EXPECT_FALSE(page.shows("mods-installed-engine/needs-permission"));
    EXPECT_TRUE(page.shows("mods-installed-engine/native"));
    // Switching it off never asks.
    page.window.click("mods-switch-engine");
    EXPECT_FALSE(page.launcher.read().permission.native_prompt);
    EXPECT_EQ(selected().find("mod.engine"), std::string::npos);
}

TEST(ModsPage, AFileTheIndexWithdrewIsNotSwitchedOnAgain) {
    Page page("mods", {1180, 2400},
              R"({"schema": 1, "projects": [], "revoked": [{"id": "ember", "sha256": "abababababababababababababababababababababababababababababababab", "reason": "It broke worlds."},
                  {"id": "cinder", "reason": "It ran off with saves."}]})");
    page.settle();
    ASSERT_TRUE(mod_index::load_mod_index().has_value());
    auto home = *page.mods().target_home;
    auto entry = [](std::string id, std::string checksum, std::string folder = "varneth-mods") {
        return mod_browser::Entry{.source = mod_browser::SourceId::Varneth, .project = id, .slug = id,
                                           .title = "Mod " + id, .kind = mod_browser::EntryKind::Mod, .version = "1",
                                           .number = "1", .file = folder + "/" + id + ".vmod",
                                           .checksum = std::move(checksum)};
    };
    // The withdrawn file, another project's file with the same digest, and a withdrawn
    // native package.
    std::vector<mod_browser::Entry> entries{entry("ember", "SHA-256:abababababababababababababababababababababababababababababababab"), entry("spark", "SHA-256:abababababababababababababababababababababababababababababababab"),
                                            entry("cinder", "SHA-256:cdcd", "varneth-native-mods")};
    for (auto const& e : entries) page.root.write(fs::relative(home / e.file, page.root.path()), "package");
    ASSERT_TRUE(mod_browser::write_installed(home, entries));
    // The withdrawn mod was on: following the home switches it off and says so.
    page.root.write(fs::relative(home / "varneth-mods.txt", page.root.path()), "mod.ember:true\n");
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
    page.window.draw();
    page.pump([&] { return page.mods().page_message.has_value(); });
    EXPECT_EQ(page.mods().page_message, "Mod ember was taken down and is off: It broke worlds.");
    page.settle();
    auto selected = [&] { return base::read_whole_file(home / "varneth-mods.txt").value_or(""); };
    EXPECT_EQ(selected().find("mod.ember"), std::string::npos);
    EXPECT_EQ(page.text_of("mods-switch-ember/state/text"), "Off");

    page.window.click("mods-switch-ember");
    EXPECT_EQ(page.mods().page_message, "Mod ember was taken down: It broke worlds.");
    EXPECT_EQ(selected().find("mod.ember"), std::string::npos);
    page.window.click("mods-switch-spark");
    EXPECT_NE(selected().find("mod.spark:true"), std::string::npos);
    // A native package asks for the permission first; allowed, it is still refused.
    page.window.click("mods-switch-cinder");
    page.window.draw();
    page.window.click("native-allow");
    EXPECT_FALSE(page.launcher.read().permission.native_prompt);
    EXPECT_EQ(page.mods().page_message, "Mod cinder was taken down: It ran off with saves.");
    EXPECT_EQ(selected().find("mod.cinder"), std::string::npos);
}

TEST(ModsPage, ANativeModFromTheIndexWaitsForThePermissionBeforeItsInstall) {
    Page page("mods", {1180, 2400},
              R"({"schema": 1, "projects": [{"id": "engine", "kind": "native-mod", "name": "Engine", "summary": "Fast",
                  "license": "MIT", "source": "https://example.org/engine", "authors": ["Ann"], "downloads": 1,
                  "versions": [{"version": "1.0", "api": "46", "game": "26.3", "file": {"name": "engine.vmod",
                      "url": "https://example.org/engine.vmod", "size": 7, "sha256": "abababababababababababababababababababababababababababababababab"}}]}]})");
    page.settle();
    ASSERT_TRUE(mod_index::load_mod_index().has_value());
    mod_browser::sources::SourceProject project;
    project.id = "engine";
    project.title = "Engine";
    project.source = mod_browser::sources::SourceNumber::Varneth;
    project.kind = mod_browser::sources::ProjectKind::Mod;
    page.launcher.update([&](launcher::Launcher& l) { launcher::install_item(l, project); });
    auto const& state = page.launcher.read();
    ASSERT_TRUE(state.permission.native_prompt);
    EXPECT_TRUE(std::holds_alternative<launcher::permission::InstallPack>(*state.permission.native_prompt));
    EXPECT_FALSE(state.mods.read().installing_id) << "nothing is downloaded before the answer";
}

// Native code of the old format is left out of every build: a home holding only that
// lists the file with its note and asks for no build.
TEST(ModsPage, AnOldFormatNativeFileAloneAsksForNoBuild) {
    Page page("mods");
    page.settle();
    auto home = *page.mods().target_home;
    fs::create_directories(home / "varneth-native-mods");
    testing::make_zip(home / "varneth-native-mods/engine.vmod", {{"rust/src/lib.rs", "fn x() {}\n"}});
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
    page.window.draw();
    page.settle();
    page.window.draw();
    EXPECT_EQ(page.text_of("mods-native-varneth-native-mods:engine.vmod/meta/text"),
              "Made for the old native mod format: Play leaves it out. It needs a version made for the new SDK.");
    EXPECT_FALSE(mods_state::installed_build_panel_shows(page.mods()));
    EXPECT_FALSE(page.shows("native-panel"));
}

TEST(ModsPage, TheOtherModFilesFollowTheBrowsersEntriesAndAreReadAgainOnlyWhenTheModsChange) {
    Page page("mods");
    page.settle();
    auto home = *page.mods().target_home;
    ASSERT_TRUE(mod_browser::write_installed(
        home, {mod_browser::Entry{.source = mod_browser::SourceId::Varneth, .project = "glass", .slug = "glass",
                                           .title = "Mod glass", .kind = mod_browser::EntryKind::Mod, .version = "1",
                                           .number = "1", .file = "varneth-mods/glass.vmod", .checksum = "SHA-256:00"},
               mod_browser::Entry{.source = mod_browser::SourceId::Varneth, .project = "fast", .slug = "fast",
                                           .title = "Mod fast", .kind = mod_browser::EntryKind::Mod, .version = "1",
                                           .number = "1", .file = "varneth-native-mods/fast.vmod",
                                           .checksum = "SHA-256:00"}}));
    page.root.write(fs::relative(home / "varneth-mods/glass.vmod", page.root.path()), "package");
    page.root.write(fs::relative(home / "varneth-mods/extra.vmod", page.root.path()), "package");
    // The same file name in both folders: two rows of their own.
    fs::create_directories(home / "varneth-mods");
    testing::make_zip(home / "varneth-mods/engine.vmod", {{"rust/src/lib.rs", "fn x() {}\n"}});
    page.root.write(fs::relative(home / "varneth-mods.txt", page.root.path()), "mod.extra:true\n");
    fs::create_directories(home / "varneth-native-mods");
    page.root.write(fs::relative(home / "varneth-native-mods/fast.vmod", page.root.path()), "package");
    testing::make_zip(home / "varneth-native-mods/engine.vmod", {{"rust/src/lib.rs", "fn x() {}\n"}});
    auto reread = [&] {
        page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
        page.window.draw();
        page.settle();
        page.window.draw();
    };
    reread();
    // The browser's entries first, then the native folder's files, then the mods folder's.
    // The browser's own native package carries the badge too.
    auto glass = page.find("mods-installed-glass");
    auto engine = page.find("mods-native-varneth-native-mods:engine.vmod");
    auto other_engine = page.find("mods-native-varneth-mods:engine.vmod");
    auto extra = page.find("mods-native-varneth-mods:extra.vmod");
    ASSERT_TRUE(glass && engine && other_engine && extra);
    EXPECT_LT(glass->bounds.origin.y, engine->bounds.origin.y);
    EXPECT_LT(engine->bounds.origin.y, other_engine->bounds.origin.y);
    EXPECT_LT(other_engine->bounds.origin.y, extra->bounds.origin.y);
    EXPECT_TRUE(page.shows("mods-installed-fast/native"));
    EXPECT_FALSE(page.shows("mods-installed-glass/native"));
    // A file that isn't a package is named by its file name without its extension. Native
    // code of the old format says so in place of its path in the native folder, the only
    // one a build takes files from; elsewhere the row shows its path.
    EXPECT_EQ(page.text_of("mods-native-varneth-native-mods:engine.vmod/title/text"), "engine");
    EXPECT_EQ(page.text_of("mods-native-varneth-mods:engine.vmod/title/text"), "engine");
    EXPECT_EQ(page.text_of("mods-native-varneth-native-mods:engine.vmod/meta/text"),
              "Made for the old native mod format: Play leaves it out. It needs a version made for the new SDK.");
    EXPECT_EQ(page.text_of("mods-native-varneth-mods:engine.vmod/meta/text"), "varneth-mods/engine.vmod");
    EXPECT_TRUE(page.shows("mods-native-varneth-native-mods:engine.vmod/native"));
    EXPECT_FALSE(page.shows("mods-native-varneth-mods:engine.vmod/native"));
    // A native mod of the home brings the build panel into the installed section.
    page.pump([&] { return page.shows("native-panel"); });  // once the instance's status is worked out
    EXPECT_TRUE(page.shows("mods-installed/native-panel"));
    EXPECT_FALSE(page.shows("mods-native-varneth-mods:extra.vmod/native"));
    EXPECT_TRUE(page.shows("mods-folder-varneth-native-mods:engine.vmod"));
    EXPECT_TRUE(page.shows("mods-folder-varneth-mods:engine.vmod"));

    // An unchanged home keeps the records it has; a changed one reads them again.
    auto reload = [&] {
        page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::reload_installed(m, launcher::mods_context(l)); }); });
        page.pump([&] { return !page.mods().removing; });
        for (int i = 0; i < 20; ++i) {
            page.launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        page.window.draw();
    };
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.native_records[0].id = "kept"; }); });
    reload();
    EXPECT_EQ(page.text_of("mods-native-varneth-native-mods:engine.vmod/title/text"), "kept");
    page.root.write(fs::relative(home / "varneth-mods/third.vmod", page.root.path()), "package");
    // A file put there while the page is open shows on the next frame, without a reload.
    page.window.draw();
    EXPECT_TRUE(page.shows("mods-native-varneth-mods:third.vmod"));
    reload();
    page.pump([&] { return page.shows("mods-native-varneth-mods:third.vmod"); });
    EXPECT_EQ(page.text_of("mods-native-varneth-native-mods:engine.vmod/title/text"), "engine");

    // Remove twice deletes the file and takes it off the selected list.
    page.window.click("mods-remove-varneth-mods:extra.vmod");
    page.window.draw();
    EXPECT_EQ(page.mods().armed_removal, "native:varneth-mods/extra.vmod");
    EXPECT_TRUE(fs::exists(home / "varneth-mods/extra.vmod"));
    page.window.click("mods-remove-varneth-mods:extra.vmod");
    page.pump([&] { return !page.mods().removing && !page.shows("mods-native-varneth-mods:extra.vmod"); });
    EXPECT_FALSE(fs::exists(home / "varneth-mods/extra.vmod"));
    EXPECT_EQ(base::read_whole_file(home / "varneth-mods.txt").value_or("").find("mod.extra"), std::string::npos);
    EXPECT_TRUE(fs::exists(home / "varneth-mods/glass.vmod"));
}

TEST(ModsPage, RegistryShadersAreJudgedByTheShaderApiTheInstalledGameServes) {
    auto shader = [](char const* id, char const* api) {
        return fmt::format(R"({{"id": "{}", "kind": "shader", "name": "{}", "summary": "s", "license": "MIT",
            "source": "https://example.org/{}", "versions": [{{"version": "1", "api": "{}", "game": "26.3",
            "file": {{"name": "{}.vshader", "url": "https://example.org/{}", "size": 4, "sha256": "{}"}}}}]}})",
                           id, id, id, api, id, id, std::string(64, 'a'));
    };
    Page page("shaders", {1180, 2400},
              R"({"schema": 1, "projects": [)" + shader("glow", "0.3") + ", " + shader("future", "0.5") + "]}");
    // The installed game answers that it serves two shader APIs.
    auto version = page.root.launcher_home() / "versions" / "26.3.1";
    page.root.write(fs::relative(version / ".installed", page.root.path()), "");
    auto client = page.root.write(fs::relative(version / "varneth-client", page.root.path()),
                                  "#!/bin/sh\nprintf '%s' '{\"content\":{\"shader\":{\"api\":[\"0.2\",\"0.3\"]}}}'\n");
    fs::permissions(client, fs::perms::owner_all);
    page.research();
    auto note_of = [&](std::string const& id) -> std::optional<std::string> {
        for (auto const& result : page.mods().results) {
            if (result.id == id) return result.note;
        }
        ADD_FAILURE() << id << " is not listed";
        return std::nullopt;
    };
    EXPECT_EQ(note_of("glow"), std::nullopt) << "0.3 is served, not only 0.2";
    EXPECT_EQ(note_of("future"), "Made for shader API 0.5: this Varneth serves 0.2, 0.3.");
}

TEST(ModsPage, TheProjectNamedAtStartOpensOnceItIsListed) {
    Page page("resourcepacks");
    page.root.env().set("VARNETH_LAUNCHER_PROJECT", "beta");
    page.list_packs({"alpha", "beta"});
    ASSERT_TRUE(page.mods().project_view);
    EXPECT_EQ(page.mods().project_view->project.id, "beta");
    // Closed, it isn't opened again by later answers in this process.
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.project_view.reset(); }); });
    page.research();
    EXPECT_FALSE(page.mods().project_view);
}

TEST(ModsPage, TheBlocksLookBuildsItsOwnFrameFromTheSameState) {
    Page page("resourcepacks");
    page.launcher.update([](launcher::Launcher& l) {
        l.shared.settings.theme = "nord";
        l.shared.palette_dirty = true;
    });
    page.answer(0, {pack("alpha")}, 1);
    page.research();
    ASSERT_FALSE(page.launcher.read().shared.palette.glass);
    EXPECT_TRUE(page.shows("mods-page"));
    EXPECT_EQ(page.find("mods-search")->bounds.size.width, 320);
    EXPECT_TRUE(page.shows("mods-install-alpha"));  // the blocks row's own button
    // The blocks row: who made it, how often it was fetched and where from; its web page.
    EXPECT_EQ(page.text_of("mods-row-alpha/mods-meta/text"), "by someone · 1.0k downloads · from Modrinth · MIT");
    EXPECT_TRUE(page.shows("mods-row-alpha/mods-verdict-alpha/verdict"));
    EXPECT_TRUE(page.shows("mods-page-alpha"));
    page.window.click("mods-open-alpha");
    EXPECT_TRUE(page.mods().project_view);  // the title opens the project page
    // It stands under the filters, in place of the results.
    auto filters = page.find("mods-toolbar/mods-filter-row"), project = page.find("mods-toolbar/mods-project");
    ASSERT_TRUE(filters && project);
    EXPECT_LT(filters->bounds.origin.y, project->bounds.origin.y);
    EXPECT_FALSE(page.shows("mods-results"));
    page.window.click("mods-back");
    EXPECT_FALSE(page.mods().project_view);
    // Everything stands in one panel under the kinds. On Modrinth the sort menu sits in
    // the filter row with every order.
    auto sort_choices = [&] {
        std::vector<std::string> shown;
        for (auto const* label : {"Best match", "Relevance", "Downloads", "Follows", "Newest", "Updated"}) {
            if (page.shows(std::string("mods-sort-pick-") + label)) shown.push_back(label);
        }
        return shown;
    };
    EXPECT_TRUE(page.shows("mods-panel/mods-toolbar/mods-filter-row/mods-sort"));
    page.window.click("mods-sort");
    EXPECT_EQ(sort_choices(), (std::vector<std::string>{"Best match", "Relevance", "Downloads", "Follows", "Newest", "Updated"}));
    // The chosen order carries the look's small square; the others none.
    EXPECT_TRUE(page.shows("mods-sort-pick-Best match/chosen"));
    EXPECT_FALSE(page.shows("mods-sort-pick-Downloads/chosen"));
    page.window.click("mods-sort");
    EXPECT_EQ(page.text_of("mods-target/text"), "Installs into Varneth.");
    // A selected instance that no longer exists takes nothing in, and nothing says it would.
    page.launcher.update([](launcher::Launcher& l) { l.shared.settings.instance = "ghost"; });
    page.window.draw();
    EXPECT_FALSE(page.shows("mods-target"));
    page.launcher.update([](launcher::Launcher& l) { l.shared.settings.instance.reset(); });
    page.window.draw();
    page.window.click("mods-kind-Modpacks");
    page.settle();
    EXPECT_TRUE(page.shows("modpacks-empty"));
    page.window.click("mods-kind-Mods");
    page.settle();
    // The registry's results have no sort control in this look: the code-host mods stand
    // under the toolbar and over the results, which tell the empty registry in the
    // look's notice.
    EXPECT_FALSE(page.shows("mods-sort"));
    auto toolbar = page.find("mods-toolbar"), github = page.find("mods-panel/mods-github"),
         results = page.find("mods-panel/mods-results");
    ASSERT_TRUE(toolbar && github && results);
    EXPECT_LT(toolbar->bounds.origin.y, github->bounds.origin.y);
    EXPECT_LT(github->bounds.origin.y, results->bounds.origin.y);
    auto drawn = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(drawn.find("Nothing in Varneth's registry matches yet."), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("Sort by"), std::string::npos) << drawn;
    // The glass look sorts the same registry results by the four orders it keeps.
    page.launcher.update([](launcher::Launcher& l) {
        l.shared.settings.theme.reset();
        l.shared.palette_dirty = true;
    });
    page.window.draw();
    ASSERT_TRUE(page.launcher.read().shared.palette.glass);
    page.window.click("mods-sort");
    EXPECT_EQ(sort_choices(), (std::vector<std::string>{"Best match", "Downloads", "Newest", "Updated"}));
}

TEST(ModsPage, DataPacksGoIntoTheWorldChosenInThePicker) {
    Page page("datapacks");
    page.settle();
    auto home = *page.mods().target_home;
    auto none_yet = "A data pack goes into a world, and Varneth has none yet: create one in the game, then come back.";
    EXPECT_EQ(page.text_of("mods-target/text"), none_yet);
    EXPECT_FALSE(page.shows("mods-world-picker"));

    // A real-shaped data pack the game reads, served as a Modrinth data pack.
    auto zip = page.root.path() / "loot.zip";
    testing::make_zip(zip, {{"pack.mcmeta", R"({"pack": {"pack_format": 61, "description": "d"}})"},
                            {"data/m/function/a.mcfunction", "say hi"}});
    auto loot = pack("loot", "datapack");
    loot.versions[0].loaders = {"datapack"};
    loot.versions[0].files[0].bytes = base::read_whole_file(zip).value();
    page.modrinth.add_project(loot);
    page.answer(0, {loot}, 1);
    page.research();
    // No world yet: the install says where a data pack goes and starts nothing.
    page.launcher.update([](launcher::Launcher& l) { launcher::install_item(l, l.mods.read().results.at(0)); });
    EXPECT_EQ(page.mods().page_message, none_yet);
    EXPECT_FALSE(page.mods().installing_id);

    page.root.write(fs::relative(home / "saves/Older/level.dat", page.root.path()), "x");
    page.root.write(fs::relative(home / "saves/Newer/level.dat", page.root.path()), "x");
    fs::last_write_time(home / "saves/Older/level.dat", fs::last_write_time(home / "saves/Newer/level.dat") -
                                                            std::chrono::hours(1));
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
    page.pump([&] { return page.mods().worlds.size() == 2; });
    // The most recently played world is chosen first.
    EXPECT_EQ(page.text_of("mods-world-picker/name"), "Newer");
    EXPECT_EQ(page.text_of("mods-world-picker/folder"), "Folder: Newer");
    EXPECT_FALSE(page.shows("mods-world-choices"));
    page.window.click("mods-world-picker");
    ASSERT_TRUE(page.shows("mods-world-choices"));
    EXPECT_EQ(page.text_of("mods-world1/name"), "Older");
    page.window.click("mods-world1");
    EXPECT_FALSE(page.shows("mods-world-choices"));
    EXPECT_EQ(page.text_of("mods-world-picker/name"), "Older");
    // Escape closes the open list and keeps the world.
    page.window.click("mods-world-picker");
    ASSERT_TRUE(page.shows("mods-world-choices"));
    page.window.key("escape");
    EXPECT_FALSE(page.shows("mods-world-choices"));
    EXPECT_EQ(page.text_of("mods-world-picker/name"), "Older");

    page.window.click("mods-row-install-loot");
    page.settle();
    EXPECT_EQ(page.mods().page_message, std::nullopt);
    EXPECT_TRUE(fs::exists(home / "saves/Older/datapacks/loot-dp.zip"));
    EXPECT_FALSE(fs::exists(home / "saves/Newer/datapacks"));
    // The list read after the install keeps the chosen world.
    EXPECT_EQ(page.mods().world, home / "saves/Older");

    // The blocks look offers the same picker.
    page.launcher.update([](launcher::Launcher& l) {
        l.shared.settings.theme = "nord";
        l.shared.palette_dirty = true;
    });
    page.window.draw();
    EXPECT_EQ(page.text_of("mods-world-picker/name"), "Older");
}

// A registry modpack of overrides only installs as its own profile and says so without
// an empty list of mods.
TEST(ModsPage, ARegistryPackWithoutModsSaysWhatItInstalled) {
    auto files = testing::make_temp_folder("mods-page-pack");
    auto pack_file = files / "bare.vpack";
    testing::make_zip(pack_file, {{"varneth-modpack.toml",
                                   "format = 1\nid = \"bare\"\nname = \"Bare\"\nversion = \"1.0\"\ngame = \"26.3\"\n"},
                                  {"overrides/options.txt", "fov:1\n"}});
    auto sha256 = base::file_digest_hex(base::DigestKind::Sha256, pack_file).value();
    auto index = fmt::format(R"({{"schema": 1, "projects": [{{"id": "bare", "kind": "modpack", "name": "Bare",
        "summary": "Options only", "license": "MIT", "source": "https://example.org/bare", "versions": [{{"version": "1.0",
        "api": "1", "game": "26.3", "file": {{"name": "bare.vpack", "url": "file://{}", "size": {}, "sha256": "{}"}}}}]}}]}})",
                             pack_file.string(), fs::file_size(pack_file), sha256);
    Page page("modpacks", {1180, 2400}, index);
    page.settle();
    page.window.click("mods-row-install-bare");
    page.settle();
    EXPECT_EQ(page.mods().page_message, std::nullopt);
    auto toast = glass_toast::current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Installed Bare 1.0 as its own profile, checksum checked. Play it from the list above.");
    EXPECT_TRUE(fs::exists(data_location::varneth_home() / "varneth-packs" / "bare" / "home" / "options.txt"));
    fs::remove_all(files);
}

TEST(ModsPage, AnInstalledRegistryPackIsPlayedOrRemovedFromItsRow) {
    Page page("modpacks");
    auto folder = data_location::varneth_home() / "varneth-packs" / "pix";
    fs::create_directories(folder / "home");
    ASSERT_TRUE(instances::save_installed_pack(
        folder, {.id = "pix", .name = "Pix", .version = "1.2", .mods = {"glass 1.0", "wool 2.0"}}));
    page.launcher.update([](launcher::Launcher& l) { l.shared.instances = instances::all_instances(); });
    page.settle();
    EXPECT_EQ(page.text_of("pack-pack:pix/description/text"),
              "1.2 from Varneth's registry, its own profile: glass 1.0, wool 2.0");
    EXPECT_TRUE(page.shows("play-pack-pix"));

    page.window.click("remove-pack-pix");
    EXPECT_EQ(page.mods().pack_pending_removal, "varneth:pix");
    EXPECT_TRUE(fs::exists(folder));
    page.window.click("remove-pack-pix");
    page.pump([&] { return !page.mods().pack_job_running; });
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(page.mods().page_message) << *page.mods().page_message;
    page.window.draw();
    EXPECT_FALSE(page.shows("pack-pack:pix"));
}

// A job that fails says so in the player's language; what the files said stays in
// English, on the details line under the sentence.
TEST(ModsPage, AFailedInstallIsWordedInThePlayersLanguage) {
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    Page page("resourcepacks");
    page.list_packs({"glass"});
    // After the launcher opened, which takes the language of its settings.
    i18n::set_language(i18n::language_from_code("fr"));
    // The packs' folder is a file: the install can't write there.
    auto home = *page.mods().target_home;
    fs::remove_all(home / "resourcepacks");
    page.root.write((home / "resourcepacks").lexically_relative(page.root.path()), "not a folder");
    page.window.click("mods-row-install-glass");
    page.settle();
    EXPECT_EQ(page.text_of("mods-message/text"), "Impossible d'installer Pack glass.");
    auto texts = page.window.window.shown_texts();
    auto details = std::find_if(texts.begin(), texts.end(), [](auto const& shown) { return shown.near.ends_with("mods-message/details"); });
    ASSERT_NE(details, texts.end());
    ASSERT_FALSE(details->text.empty());
    for (auto const& shown : texts) {
        if (shown.text.find(details->text) == std::string::npos) continue;
        EXPECT_TRUE(shown.near.ends_with("details")) << shown.near;
    }
}

// The page follows the game the selected Java instance plays: a version or loader the
// editor saved since is what the next search asks for and the installed list is read
// for again; its shader packs come from Varneth's index, its mods from Modrinth.
TEST(ModsPage, AJavaInstancesNewGameVersionOrLoaderIsSearchedFor) {
    Page page("mods");
    page.settle();
    auto folder = page.root.path() / "fabric-game";
    page.root.write(folder / "mods/.keep", "");
    auto play = [&](std::string minecraft, instances::LoaderKind kind) {
        page.launcher.update([&](launcher::Launcher& l) {
            instances::Instance entry{.id = "fabric", .name = "Fabric", .folder = folder, .home = folder};
            entry.java = instances::JavaGame{.minecraft = std::move(minecraft)};
            entry.java->loader = instances::Loader{kind, "1"};
            l.shared.instances.clear();
            l.shared.instances.push_back(entry);
            l.shared.settings.instance = "fabric";
        });
        page.window.draw();
        page.settle();
    };
    play("1.21.1", instances::LoaderKind::Fabric);
    ASSERT_TRUE(page.mods().target);
    EXPECT_EQ(page.mods().target->game_version, "1.21.1");
    ASSERT_TRUE(page.mods().last_query);
    EXPECT_EQ(page.mods().last_query->game_version, "1.21.1");
    EXPECT_EQ(page.mods().last_query->loader, "fabric");
    auto reads = page.mods().installed_reads;
    struct Case {
        char const* minecraft;
        instances::LoaderKind loader;
        char const* loader_name;
    } const cases[] = {{"1.21.4", instances::LoaderKind::Fabric, "fabric"}, {"1.21.4", instances::LoaderKind::Quilt, "quilt"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.minecraft) + " " + c.loader_name);
        play(c.minecraft, c.loader);
        ASSERT_TRUE(page.mods().target);
        EXPECT_EQ(page.mods().target->game_version, c.minecraft);
        EXPECT_EQ(page.mods().target->loader, c.loader_name);
        ASSERT_TRUE(page.mods().last_query);
        EXPECT_EQ(page.mods().last_query->game_version, c.minecraft);
        EXPECT_EQ(page.mods().last_query->loader, c.loader_name);
        EXPECT_GT(page.mods().installed_reads, reads);
        reads = page.mods().installed_reads;
    }
    // The same game again reads nothing anew.
    play("1.21.4", instances::LoaderKind::Quilt);
    EXPECT_EQ(page.mods().installed_reads, reads);
    struct View {
        ProjectKind kind;
        SourceNumber source;
    } const views[] = {{ProjectKind::ResourcePack, SourceNumber::Modrinth}, {ProjectKind::Modpack, SourceNumber::Varneth},
                       {ProjectKind::Mod, SourceNumber::Modrinth},          {ProjectKind::Shader, SourceNumber::Varneth},
                       {ProjectKind::DataPack, SourceNumber::Varneth}};
    for (auto const& view : views) {
        page.launcher.update([&](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.kind = view.kind; }); });
        EXPECT_EQ(mods_state::effective_source(page.mods()), view.source) << static_cast<int>(view.kind);
    }
}

}  // namespace
}  // namespace varneth::mods_page
