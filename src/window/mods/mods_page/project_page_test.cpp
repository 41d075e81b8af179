// The mods page's project page: it replaces the list until Back, says why its details
// failed, lines up each version, takes a pack's verdict from its planned install, opens
// only HTTPS links, and steps through its gallery both ways.
#include "window/mods/mods_page/mods_page.hpp"

#include <gtest/gtest.h>

#include "services/i18n/i18n.hpp"
#include "support/both_looks.hpp"
#include "support/window/mods_page_fixture.hpp"

namespace varneth::mods_page {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ProjectPageLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ProjectPageLooks, testing::k_both_looks, testing::look_name);

TEST(ModsPage, AProjectPageReplacesTheListUntilBack) {
    Page page("resourcepacks");
    auto many = pack("glass");
    for (int i = 1; i < 80; ++i) {
        auto more = many.versions[0];
        more.id = "glass-v" + std::to_string(i);
        more.number = "1." + std::to_string(i);
        many.versions.push_back(more);
    }
    page.modrinth.add_project(many);
    page.answer(0, {many}, 1);
    page.research();
    page.window.click("mods-detail-page-glass");
    ASSERT_TRUE(page.shows("mods-project"));
    EXPECT_FALSE(page.shows("mods-results"));
    EXPECT_TRUE(page.shows("mods-kinds"));  // the header stays
    page.pump([&] { return page.mods().project_view->pack_check.has_value(); });
    EXPECT_EQ(page.text_of("mods-page-title/text"), "Pack glass");
    EXPECT_EQ(page.text_of("mods-page-verdict/text"), "Works");
    ASSERT_TRUE(page.shows("mods-page-install"));
    page.window.click("mods-tab-Versions");
    ASSERT_TRUE(page.shows("mods-versions"));
    ASSERT_EQ(page.mods().project_view->versions->value().size(), 80u);
    EXPECT_TRUE(page.shows("mods-v-glass-v"));
    page.window.click("mods-page-install");
    page.settle();
    EXPECT_TRUE(page.shows("mods-page-installed"));
    page.window.click("mods-back");
    EXPECT_FALSE(page.shows("mods-project"));
    EXPECT_TRUE(page.shows("mods-row-installed-glass"));

    // A Java mod's finished check lists what its carry-over ports and leaves out.
    page.window.click("mods-detail-page-glass");
    EXPECT_FALSE(page.shows("mods-page-ports"));
    page.launcher.update([](launcher::Launcher& l) {
        mods_state::ModsMessage checked = mods_state::ResultChecked{
            0, "glass", mods_state::InstallCheck{mods_state::Support::Partly, "some of it"}, {"its blocks", "its items"}, {}};
        l.mods.update([&](mods_state::ModsPageState& m) {
            mods_state::apply(m, launcher::mods_context(l), std::move(checked), l.now());
        });
    });
    auto drawn = ui::testing::drawn_text(page.window.draw());
    EXPECT_TRUE(page.shows("mods-page-ports-kept"));
    EXPECT_FALSE(page.shows("mods-page-ports-skipped"));
    EXPECT_NE(drawn.find("Ports"), std::string::npos);
    EXPECT_NE(drawn.find("its items"), std::string::npos);
}

// The tabs are one chooser; a page whose details fail to load says so in an info box
// in the tab that needs them, in the player's language with the source's own account
// on the details line, and the rest of the page still stands.
TEST(ModsPage, AProjectPageWhoseDetailsFailSaysWhyInItsTab) {
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    Page page("resourcepacks");
    page.answer(0, {pack("lost")}, 1);  // listed, but the project itself is not served
    page.research();
    i18n::set_language(i18n::language_from_code("fr"));
    page.window.click("mods-detail-page-lost");
    page.pump([&] { return page.mods().project_view && page.mods().project_view->details.has_value(); });
    ASSERT_FALSE(*page.mods().project_view->details);
    auto drawn = ui::testing::drawn_text(page.window.draw());
    EXPECT_TRUE(page.shows("mods-tab"));
    EXPECT_TRUE(page.shows("mods-page-failed"));
    EXPECT_NE(drawn.find("Impossible de charger cette page."), std::string::npos) << drawn;
    auto const& error = page.mods().project_view->details->error();
    for (auto const& shown : page.window.window.shown_texts()) {
        EXPECT_EQ(shown.text == error, shown.near.ends_with("mods-page-failed/details")) << shown.text << " in " << shown.near;
    }
    i18n::set_language(i18n::english);
    EXPECT_EQ(page.text_of("mods-page-title/text"), "Pack lost");
    page.window.click("mods-tab-Gallery");
    EXPECT_EQ(page.mods().project_view->tab, 1);
    EXPECT_TRUE(page.shows("mods-page-failed"));
}

// Each version of a project page says when it came out (the calendar date of a full
// time, nothing from a cut one), its loaders, its newest four game versions newest
// first and the size of its primary file, in both looks.
TEST_P(ProjectPageLooks, AProjectVersionSaysItsDateLoadersGamesAndSize) {
    bool glass = GetParam();
    Page page("resourcepacks");
    auto project = pack("glass");
    project.versions = {
        FakeVersion{.id = "glass-full", .number = "3.0", .game_versions = {"1.20", "1.20.1", "1.20.4", "1.21", "1.21.1", "1.21.4"},
                    .loaders = {"fabric", "quilt"},
                    .files = {FakeFile{.name = "extra.zip", .bytes = "x", .primary = false},
                              FakeFile{.name = "glass.zip", .bytes = std::string(1'500'000, 'g')}},
                    .date = "2026-03-14T09:26:53Z"},
        FakeVersion{.id = "glass-cut", .number = "2.0", .game_versions = {"26.3"}, .loaders = {"minecraft"},
                    .files = {FakeFile{.name = "old.zip", .bytes = std::string(260'000, 'o')}}, .date = "2026-03"},
        FakeVersion{.id = "glass-other", .number = "1.0", .game_versions = {"26.2"}, .loaders = {"varneth"},
                    .files = {FakeFile{.name = "other.zip", .bytes = "v"}}, .date = "2026-02-01"},
    };
    page.modrinth.add_project(project);
    page.answer(0, {project}, 1);
    page.research();
    page.window.click("mods-detail-page-glass");
    page.window.click("mods-tab-Versions");
    page.pump([&] { return page.shows("mods-v-glass-cut"); });
    page.launcher.update([glass](launcher::Launcher& l) { l.shared.palette.glass = glass; });
    // The drawn text keeps ASCII only: each " · " between the parts reads as two spaces.
    auto drawn = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(drawn.find("|2026-03-14  fabric, quilt  1.21.4, 1.21.1, 1.21, 1.20.4  1.5 MB|"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("|  minecraft  26.3  0.3 MB|"), std::string::npos) << "a cut date shows nothing: " << drawn;
    // Each version says whether it runs here, as a listed pack would be judged: one
    // made for older games loads with a warning, one for another Varneth doesn't.
    struct Case {
        char const* id;
        char const* word;
    } const cases[] = {{"mods-v-glass-full", "Partly"}, {"mods-v-glass-cut", "Works"}, {"mods-v-glass-other", "Doesn't run"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        auto badge = page.find(std::string(c.id) + "/mods-v-support");
        ASSERT_TRUE(badge);
        std::string word = c.word;
        if (!glass) std::transform(word.begin(), word.end(), word.begin(), [](unsigned char ch) { return std::toupper(ch); });
        EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find(word), std::string::npos) << word;
        EXPECT_EQ(badge->text_color, page.launcher.read().shared.palette.ink_muted().rgba());
    }
}

// A Modrinth resource pack's page plans its install for its verdict: an optional Java
// mod makes it "Partly"; a plan that fails says why, offers no install and tries again.
TEST(ModsPage, APackPageVerdictComesFromItsPlannedInstall) {
    Page page("resourcepacks");
    page.modrinth.add_project(FakeProject{.id = "zoomify", .slug = "zoomify", .title = "Zoomify", .type = "mod",
                                          .versions = {}, .loaders = {"fabric"}});
    page.modrinth.server().reply("/version/orphan", R"({"id": "orphan", "files": []})");
    auto zoom = pack("zoom");
    zoom.versions[0].optional_projects = {"zoomify"};
    auto odd = pack("odd");
    odd.versions[0].optional_versions = {"orphan"};
    page.modrinth.add_project(zoom);
    page.modrinth.add_project(odd);
    page.answer(0, {zoom, odd}, 2);
    page.research();
    auto open = [&](std::string const& id) {
        page.window.click("mods-row-" + id);
        page.window.click("mods-detail-page-" + id);
        page.pump([&] { return page.mods().project_view && page.mods().project_view->pack_check.has_value(); });
    };
    open("zoom");
    EXPECT_EQ(page.text_of("mods-page-verdict/text"), "Partly");
    EXPECT_EQ(page.text_of("mods-page-reason/text"), "Features that use optional Java mods may be missing in Varneth.");
    EXPECT_TRUE(page.shows("mods-page-install"));
    EXPECT_FALSE(page.shows("mods-retry-pack-check"));
    page.window.click("mods-back");

    open("odd");
    EXPECT_EQ(page.text_of("mods-page-verdict/text"), "Doesn't run");
    EXPECT_EQ(page.text_of("mods-page-reason/text"), "Could not check this version's dependencies: Modrinth did not "
                                                     "identify the project for an optional dependency.");
    EXPECT_FALSE(page.shows("mods-page-install"));
    // Modrinth names the project now: the page loads and checks again.
    page.modrinth.server().reply("/version/orphan", R"({"id": "orphan", "project_id": "zoom", "files": []})");
    auto before = page.mods().project_view->generation;
    page.window.click("mods-retry-pack-check");
    page.pump([&] {
        return page.mods().project_view->generation != before && page.mods().project_view->pack_check.has_value();
    });
    EXPECT_EQ(page.text_of("mods-page-verdict/text"), "Works");
    EXPECT_TRUE(page.shows("mods-page-install"));
}

// The list's game-version filter on another game than Varneth's own plans the page with
// that game's versions too; Varneth's own game, or none, with Varneth's only.
TEST(ModsPage, APackPageOfAnotherGameVersionPlansWithEveryGamesVersions) {
    struct Case {
        std::optional<std::string> filter;
        char const* verdict;
    } const cases[] = {{std::nullopt, "Doesn't run"}, {"26.3", "Doesn't run"}, {"1.20.1", "Partly"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.filter.value_or("no filter"));
        Page page("resourcepacks");
        auto old = pack("old");
        old.versions[0].game_versions = {"1.20.1"};
        page.modrinth.add_project(old);
        page.launcher.update([&](launcher::Launcher& l) {
            l.mods.update([&](mods_state::ModsPageState& m) {
                m.filters.game_version = c.filter;
                m.show_everything = true;
            });
        });
        page.answer(0, {old}, 1);
        page.research();
        page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.show_everything = false; }); });
        page.window.draw();
        page.window.click("mods-row-old");
        page.window.click("mods-detail-page-old");
        page.pump([&] { return page.mods().project_view && page.mods().project_view->pack_check.has_value(); });
        EXPECT_EQ(page.text_of("mods-page-verdict/text"), c.verdict) << page.text_of("mods-page-reason/text");
    }
}

// A page loads its versions with it only where its verdict plans with them: a Modrinth
// resource pack without a Java Edition target. Any other page asks for them once, when
// its Versions tab is chosen.
TEST(ModsPage, AProjectPageLoadsItsVersionsWithItOnlyWhereItsVerdictPlansWithThem) {
    struct Case {
        char const* name;
        char const* start;
        char const* type;
        bool java;
        bool with_page;
    } const cases[] = {{"resource pack", "resourcepacks", "resourcepack", false, true},
                       {"resource pack, Java target", "resourcepacks", "resourcepack", true, false},
                       {"data pack", "datapacks", "datapack", false, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.start);
        page.settle();
        if (c.java) {
            auto folder = page.root.path() / "fabric-game";
            page.root.write(folder / "mods/.keep", "");
            page.launcher.update([&](launcher::Launcher& l) {
                instances::Instance entry{.id = "fabric", .name = "Fabric", .folder = folder, .home = folder};
                entry.java = instances::JavaGame{.minecraft = "1.21.1"};
                entry.java->loader = instances::Loader{instances::LoaderKind::Fabric, "1"};
                l.shared.instances = {entry};
                l.shared.settings.instance = "fabric";
            });
            page.window.draw();
            page.settle();
            ASSERT_TRUE(page.mods().target);
        }
        auto project = pack("tome", c.type);
        project.versions[0].game_versions.push_back("1.21.1");
        page.modrinth.add_project(project);
        page.answer(0, {project}, 1);
        page.research();
        auto const versions = "/project/tome/version";
        page.modrinth.server().forget_seen();
        page.window.click("mods-detail-page-tome");
        page.pump([&] { return page.mods().project_view && page.mods().project_view->details.has_value(); });
        if (c.with_page) {
            page.pump([&] { return page.mods().project_view->versions.has_value(); });
        } else {
            // The page's load ends with its details.
            EXPECT_FALSE(page.mods().project_view->versions.has_value());
            EXPECT_FALSE(page.modrinth.server().was_asked(versions));
        }
        page.window.click("mods-tab-Versions");
        page.pump([&] { return page.shows("mods-v-tome-v"); });
        page.window.click("mods-tab-Description");
        page.window.click("mods-tab-Versions");
        page.window.draw();
        EXPECT_TRUE(page.shows("mods-v-tome-v"));
        EXPECT_EQ(page.modrinth.server().times_asked(versions), 1u);
    }
}

TEST(ModsPage, ProjectLinksOpenInTheBrowserOnlyWhenHttps) {
    auto files = testing::make_temp_folder("mods-page-links");
    Page page("resourcepacks", {1180, 2400}, registry_index(files / "glass.zip"));
    testing::StandInPath stand_ins(page.root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(page.root.env());
    auto open_page = [&](char const* id) {
        page.window.click(std::string("mods-detail-page-") + id);
        page.pump([&] { return page.mods().project_view && page.mods().project_view->details; });
        ASSERT_TRUE(*page.mods().project_view->details) << page.mods().project_view->details->error();
    };

    // The loopback Modrinth's site is plain http: refused, and the page says so in the
    // reader's words, without the address.
    page.list_packs({"wool"});
    open_page("wool");
    page.window.click("mods-link-page");
    EXPECT_EQ(page.text_of("mods-message/text"), "Varneth opens only secure https links, and this one isn't.");
    page.window.click("mods-back");

    page.launcher.update([](launcher::Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) {
            m.source = SourceNumber::Varneth;
            mods_state::refresh_mods_results(m, launcher::mods_context(l), std::nullopt, mods_state::KeepRows::No);
        });
    });
    page.settle();
    open_page("glass");
    page.window.click("mods-link-0");
    EXPECT_FALSE(page.shows("mods-message"));
    page.pump([&] { return !stand_ins.calls("xdg-open").empty(); });
    EXPECT_EQ(stand_ins.calls("xdg-open"), std::vector<std::vector<std::string>>{{"https://example.org/glass"}});
    fs::remove_all(files);
}

TEST(ModsPage, TheGalleryStepsThroughItsPicturesBothWays) {
    Page page("resourcepacks");
    page.list_packs({"shots"});
    auto url = [&](int k) { return page.modrinth.base_url() + "/data/shots/" + std::to_string(k) + ".png"; };
    for (int k = 0; k < 3; ++k) page.modrinth.server().reply("/data/shots/" + std::to_string(k) + ".png", picture_png(1200, 600));
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::load_project_page(m, launcher::mods_context(l), l.mods.read().results[0]); }); });
    page.pump([&] { return page.mods().project_view && page.mods().project_view->details.has_value(); });
    page.launcher.update([&](launcher::Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) {
            auto& view = *m.project_view;
            ASSERT_TRUE(*view.details);
            (*view.details)->gallery = {{.url = url(0), .title = "First"}, {.url = url(1)}, {.url = url(2), .title = "Last"}};
            view.tab = 1;
        });
    });
    page.window.draw();
    EXPECT_EQ(page.text_of("mods-shot-count/text"), "1 / 3");
    struct Step {
        char const* click;
        char const* count;
    } const steps[] = {{"mods-shot-next", "2 / 3"}, {"mods-shot-back", "1 / 3"}, {"mods-shot-back", "3 / 3"},
                       {"mods-shot", "1 / 3"},      {"mods-shot-1", "2 / 3"}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.click);
        page.window.click(step.click);
        page.window.draw();
        EXPECT_EQ(page.text_of("mods-shot-count/text"), step.count);
    }
    // An index left from a longer gallery shows the last picture.
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.project_view->gallery_index = 10; }); });
    page.window.draw();
    EXPECT_EQ(page.text_of("mods-shot-count/text"), "3 / 3");
    EXPECT_EQ(page.text_of("mods-gallery/text"), "Last");
    page.pump([&] {
        auto const& pictures = page.mods().pictures;
        return pictures.contains({url(2), 960}) && pictures.at({url(2), 960});
    });
    EXPECT_EQ(page.mods().pictures.at({url(2), 960})->width, 960u);
    EXPECT_EQ(page.find("mods-shot")->bounds.size.width, 760);
    EXPECT_EQ(page.find("mods-shot")->bounds.size.height, 428);
}

}  // namespace
}  // namespace varneth::mods_page
