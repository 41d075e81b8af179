// The instance dialog as a new user meets it, over a private data folder and a
// loopback Mojang: a new vanilla instance made from the start form with an empty name,
// the suggested names, Save's checks, an edit saved with Enter, the unsaved-changes
// question on Escape, and a shared pack dropped on the window. The sheet's, the
// pictures', the export's, the memory bar's and the new form's tests have files of
// their own beside this one.
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/dropped_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>
#include <utility>

#include "services/i18n/i18n.hpp"
#include "support/both_looks.hpp"
#include "support/window/instance_dialog_fixture.hpp"

namespace varneth::instances_page {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class InstanceDialogLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, InstanceDialogLooks, testing::k_both_looks, testing::look_name);

TEST(MinecraftVersionRows, FilterBySwitchesSearchAndLimit) {
    using minecraft::VersionKind;
    auto version = [](std::string id, VersionKind kind, std::string released = "2024-06-13T08:24:03+00:00") {
        minecraft::MinecraftVersion out;
        out.id = std::move(id);
        out.kind = kind;
        out.released = std::move(released);
        return out;
    };
    std::vector<minecraft::MinecraftVersion> const list = {
        version("24w40a", VersionKind::Snapshot), version("1.20.6", VersionKind::Release),
        version("Combat-1.20", VersionKind::Release, ""), version("b1.7.3", VersionKind::OldBeta),
        version("a1.0.4", VersionKind::OldAlpha, "2010-07-0\u00E9")};
    auto ids = [&](VersionRowFilter const& filter) {
        std::vector<std::string> out;
        for (auto const& row : minecraft_version_rows(list, filter)) out.push_back(row.id);
        return out;
    };
    struct Case {
        char const* name;
        VersionRowFilter filter;
        std::vector<std::string> ids;
    };
    Case const cases[] = {
        {"releases only", {}, {"1.20.6", "Combat-1.20"}},
        {"old, still no snapshots", {false, true, "", 60}, {"1.20.6", "Combat-1.20", "b1.7.3", "a1.0.4"}},
        {"search in the lower-cased id", {true, true, "combat", 60}, {"Combat-1.20"}},
        {"search 1.20", {true, true, "1.20", 60}, {"1.20.6", "Combat-1.20"}},
        {"limit", {true, true, "", 2}, {"24w40a", "1.20.6"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(c.filter), c.ids);
    }
    auto rows = minecraft_version_rows(list, {false, true, "", 60});
    EXPECT_EQ(rows[0].detail, "Release \u00B7 2024-06-13");
    EXPECT_EQ(rows[1].detail, "Release \u00B7 ");
    EXPECT_EQ(rows[2].detail, "Beta \u00B7 2024-06-13");
    EXPECT_EQ(rows[3].detail, "Alpha \u00B7 ") << "the tenth byte ends inside a character";

    std::vector<minecraft::MinecraftVersion> many(500, version("1.0", VersionKind::Release));
    EXPECT_EQ(minecraft_version_rows(many, {false, false, "", 100}).size(), 100u);
}

TEST(InstanceDialog, NewVanillaFromTheStartFormTakesTheSuggestedName) {
    Dialog dialog("new-instance-vanilla");
    ASSERT_TRUE(dialog.state().instance_form.read());
    EXPECT_EQ(dialog.form().kind, form_ns::k_vanilla);
    dialog.wait_for_versions();
    EXPECT_EQ(dialog.field(line_edit::Field::InstanceName), "Vanilla 1.21.1");
    EXPECT_TRUE(dialog.shows("mc-1.20.6"));
    EXPECT_FALSE(dialog.shows("mc-24w40a")) << "snapshots wait for their switch";
    EXPECT_FALSE(dialog.shows("mc-b1.7.3")) << "old versions wait for theirs";
    dialog.window->click("mc-old");
    EXPECT_TRUE(dialog.shows("mc-b1.7.3"));
    dialog.window->click("mc-old");
    EXPECT_FALSE(dialog.shows("mc-b1.7.3"));
    // Each version on two lines, its id over its kind and date; the chosen one ticked.
    auto shown = dialog.text();
    EXPECT_NE(shown.find("1.20.6"), std::string::npos);
    EXPECT_NE(shown.find("Release  2024-04-29"), std::string::npos);
    EXPECT_NE(shown.find("Release  2024-08-08"), std::string::npos);
    dialog.set_field(line_edit::Field::VersionSearch, "zzz");
    EXPECT_NE(dialog.text().find("No version matches."), std::string::npos);
    EXPECT_TRUE(dialog.shows("mc-versions"));
    dialog.set_field(line_edit::Field::VersionSearch, "");
    // A chosen snapshot stays chosen when the snapshots are hidden again.
    dialog.window->click("mc-snapshots");
    dialog.window->click("mc-24w40a");
    dialog.window->click("mc-snapshots");
    EXPECT_FALSE(dialog.shows("mc-24w40a"));
    EXPECT_EQ(dialog.form().game.minecraft, "24w40a");
    dialog.window->click("mc-1.21.1");

    dialog.set_field(line_edit::Field::InstanceName, "");
    dialog.window->click("instance-save");
    EXPECT_TRUE(dialog.form().saving);
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read(); });
    auto toast = glass_toast::current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Created Vanilla 1.21.1");
    auto made = instances::find_instance("Vanilla 1.21.1");
    ASSERT_TRUE(made.has_value()) << made.error();
    ASSERT_TRUE(made->java);
    EXPECT_EQ(made->java->minecraft, "1.21.1");
    EXPECT_EQ(dialog.state().shared.settings.instance, made->id);
    EXPECT_EQ(mojang().times_asked("/mc/game/version_manifest_v2.json"), 1u);
}

// A new modded instance whose loader version is left to the newest stable one gets that
// version pinned; a loader whose versions can't be had makes no instance at all.
TEST(InstanceDialog, ANewModdedInstanceGetsItsLoaderOrIsNotMade) {
    struct Case {
        std::string loader;
        std::string name;
        std::optional<std::string> pinned;
    };
    for (auto const& c : std::vector<Case>{{"fabric", "Fabric pack", "0.16.5"}, {"neoforge", "NeoForge pack", {}}}) {
        SCOPED_TRACE(c.loader);
        Dialog dialog("new-instance");
        dialog.wait_for_versions();
        dialog.window->click("loader-" + c.loader);
        dialog.window->click("mc-1.21.1");
        dialog.set_field(line_edit::Field::InstanceName, c.name);
        dialog.window->click("instance-save");
        dialog.drain_until([](Launcher const& l) { return !l.instance_form.read() || !l.instance_form.read()->saving; });
        auto made = instances::find_instance(c.name);
        if (!c.pinned) {
            EXPECT_FALSE(made.has_value()) << "nothing is made without its loader";
            ASSERT_TRUE(dialog.state().instance_form.read());
            EXPECT_TRUE(dialog.form().error);
            continue;
        }
        ASSERT_TRUE(made.has_value()) << made.error();
        ASSERT_TRUE(made->java && made->java->loader);
        EXPECT_EQ(made->java->loader->kind, instances::LoaderKind::Fabric);
        EXPECT_EQ(made->java->loader->version, *c.pinned);
    }
}

// A Minecraft version that Fabric's service has never heard of has no loader, in every
// language of the window: the service's refusal is told by the words the fetcher wrote,
// and the form says it in the player's language.
TEST(InstanceDialog, AVersionTheLoaderServiceDoesNotKnowHasNoLoaderInEveryLanguage) {
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    mojang().reply("/fabric/v2/versions/game", R"([{"version": "1.21.1"}, {"version": "1.21"}])");
    struct Case {
        char const* code;
        char const* shown;
    };
    for (auto const& c : {Case{"en", "Fabric has no loader for Minecraft 1.20.6."},
                          Case{"fr", "Fabric n'a pas de chargeur pour Minecraft 1.20.6."}}) {
        SCOPED_TRACE(c.code);
        Dialog dialog("new-instance");
        i18n::set_language(i18n::language_from_code(c.code));
        dialog.wait_for_versions();
        dialog.window->click("loader-fabric");
        dialog.window->click("mc-1.20.6");
        dialog.drain_until([](Launcher const& l) {
            return std::holds_alternative<form_ns::loader_versions::Failed>(l.instance_form.read()->game.loader_version_list);
        });
        auto const& failed = std::get<form_ns::loader_versions::Failed>(dialog.form().game.loader_version_list);
        EXPECT_EQ(failed.message, "Fabric has no loader for Minecraft 1.20.6.");
        EXPECT_TRUE(failed.no_loader);
        EXPECT_NE(dialog.text().find(c.shown), std::string::npos);
        EXPECT_FALSE(dialog.shows("details")) << "the sentence says it all";
    }
}

// A failure the dialog shows is in the player's language: what failed, in the dialog's
// words, with the service's own account only on the details line beneath.
TEST(InstanceDialog, AFailureIsWordedInThePlayersLanguageWithTheServicesAccountBeneath) {
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    struct Case {
        char const* name;
        bool glass;
        // Brings the failure about, the window in French.
        std::function<void(Dialog&)> arrange;
        std::string sentence;
        // A part of the service's account, which only the details line may hold.
        std::string account;
    };
    auto const cases = std::vector<Case>{
        {"Mojang's list refused", false,
         [](Dialog& d) {
             mojang().reply("/mc/game/version_manifest_v2.json", testing::Reply{"", 404});
             d.launcher->update([](Launcher& l) { open_start_form(instances_parts(l), "new-instance-vanilla"); });
             d.window->draw();
             d.drain_until([](Launcher const& l) {
                 return std::holds_alternative<form_ns::minecraft_versions::Failed>(l.instances_state.read().minecraft_versions);
             });
         },
         "Impossible d'obtenir la liste des versions de Minecraft de Mojang.", "version_manifest_v2.json"},
        {"Varneth's releases out of reach", false,
         [](Dialog& d) {
             d.launcher->update([](Launcher& l) {
                 open_start_form(instances_parts(l), "new-instance-varneth");
                 l.shared.releases.clear();
                 l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Failed; });
                 using Host = releases::HostFailure;
                 l.versions_page.update([&](auto& versions) {
                     versions.release_error = releases::CodeHostFailure{
                         Host{Host::Kind::NoConnection, "https://api.github.com/repos/varneth/releases", 0, 0, "Could not resolve host"},
                         std::nullopt};
                 });
                 l.instances_state.update([&](instance_form::InstancesState& state) { state.version_menu_open = true; });
             });
         },
         "Varneth n'a pas pu joindre Internet. Vérifiez votre connexion, puis réessayez.", "api.github.com"},
        {"a picture that can't be written", true,
         [](Dialog& d) {
             auto made = d.edit_selected_survival();
             std::filesystem::create_directories(made.folder / "icon.png" / "taken");
             d.window->click("icon-logo-grass");
             d.window->click("instance-save");
             d.drain_until([](Launcher const& l) { return l.instance_form.read() && !l.instance_form.read()->saving; });
         },
         "Impossible d'enregistrer l'image de l'instance.", "icon.png"},
        {"an environment entry without =", false,
         [](Dialog& d) {
             d.edit_selected_survival();
             d.window->click("sheet-cat-Launch commands");
             d.set_field(line_edit::Field::Environment, "FOO");
             d.window->click("instance-save");
         },
         "Écrivez chaque variable d'environnement sous la forme NAME=valeur", "FOO: write it as NAME=value"},
        {"a maximum memory that can't be written", true,
         [](Dialog& d) {
             d.edit_selected_survival();
             d.window->click("sheet-cat-Launch");
             d.launcher->update([](Launcher& l) { l.home_page.update([](auto& home) { home.memory_status = home_state::HomePage::MemoryStatus{true, "instances.json: disk full"}; }); });
         },
         "Impossible d'enregistrer la mémoire maximale.", "disk full"},
        {"an export that fails", true,
         [](Dialog& d) {
             d.edit_selected_survival();
             d.window->click("sheet-cat-Storage");
             d.launcher->update([](Launcher& l) {
                 ASSERT_TRUE(l.sheet.read().export_state);
                 l.sheet.update([&](instance_form::SheetState& sheet) { sheet.export_state->result = std::string("Survival.mrpack.part: no space left"); });
             });
         },
         "Impossible d'exporter l'instance.", "no space left"},
        {"an instance that can't go to the trash", true,
         [](Dialog& d) {
             auto made = d.edit_selected_survival();
             d.launcher->update([&](Launcher& l) {
                 l.instances_state.update([&](auto& page) {
                     page.removal_pending = made.id;
                     page.removal_error = "Survival could not go to the Trash: no trash here";
                 });
             });
         },
         "Impossible de mettre Survival à la corbeille.", "no trash here"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(std::nullopt, c.glass);
        i18n::set_language(i18n::language_from_code("fr"));
        c.arrange(dialog);
        dialog.window->draw();
        bool said = false;
        std::string details;
        for (auto const& shown : dialog.window->window.shown_texts()) {
            if (shown.near.ends_with("details")) {
                details += shown.text;
                continue;
            }
            said = said || shown.text.find(c.sentence) != std::string::npos;
            EXPECT_EQ(shown.text.find(c.account), std::string::npos) << shown.text << " in " << shown.near;
        }
        EXPECT_TRUE(said) << dialog.text();
        EXPECT_NE(details.find(c.account), std::string::npos) << details;
        i18n::set_language(i18n::english);
    }
}

// The loader versions of a choice the form has left are dropped when they arrive: the
// list waits for the loader now chosen.
TEST(InstanceDialog, ALateLoaderListOfAnotherLoaderIsDropped) {
    Dialog dialog("new-instance");
    dialog.wait_for_versions();
    std::promise<void> fabric_answers, quilt_answers;
    auto fabric_go = fabric_answers.get_future().share();
    auto quilt_go = quilt_answers.get_future().share();
    mojang().before("/fabric/v2/versions/loader/1.21.1", [fabric_go] { fabric_go.wait(); });
    mojang().before("/quilt/v3/versions/loader/1.21.1", [quilt_go] { quilt_go.wait(); });
    struct Release {
        std::promise<void>& fabric;
        std::promise<void>& quilt;
        bool fabric_done = false, quilt_done = false;
        ~Release() {
            if (!fabric_done) fabric.set_value();
            if (!quilt_done) quilt.set_value();
            mojang().before("/fabric/v2/versions/loader/1.21.1", {});
            mojang().before("/quilt/v3/versions/loader/1.21.1", {});
        }
    } release{fabric_answers, quilt_answers};
    auto asked = [](std::string const& target) {
        auto seen = mojang().seen();
        return std::find(seen.begin(), seen.end(), target) != seen.end();
    };
    dialog.window->click("loader-fabric");
    dialog.window->click("mc-1.21.1");
    dialog.drain_until([&](Launcher const&) { return asked("/fabric/v2/versions/loader/1.21.1"); });
    dialog.window->click("loader-quilt");
    dialog.drain_until([&](Launcher const&) { return asked("/quilt/v3/versions/loader/1.21.1"); });
    form_ns::LoaderKey const quilt{"1.21.1", dialog.form().loader};
    release.fabric.set_value();
    release.fabric_done = true;
    // The fabric answer lands and is dropped: still waiting for Quilt's.
    for (int i = 0; i < 40; ++i) {
        dialog.launcher->update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(5ms);
    }
    auto const* loading = std::get_if<form_ns::loader_versions::Loading>(&dialog.form().game.loader_version_list);
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->key, quilt);
    release.quilt.set_value();
    release.quilt_done = true;
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::loader_versions::Loaded>(l.instance_form.read()->game.loader_version_list);
    });
    auto const& loaded = std::get<form_ns::loader_versions::Loaded>(dialog.form().game.loader_version_list);
    EXPECT_EQ(loaded.key, quilt);
    ASSERT_EQ(loaded.list->size(), 1u);
    EXPECT_EQ(loaded.list->front().version, "0.27.0");
}

// Mojang's list arriving fills a name field that holds only white space, and never the
// name of an instance being edited.
TEST(InstanceDialog, TheVersionListFillsAnEmptyNameOnly) {
    Dialog dialog("new-instance-vanilla");
    dialog.set_field(line_edit::Field::InstanceName, "  ");
    dialog.wait_for_versions();
    EXPECT_EQ(dialog.field(line_edit::Field::InstanceName), "Vanilla 1.21.1");
}

// The glass picker's no-match line names the search as typed, its case kept.
TEST(InstanceDialog, TheGlassPickerNamesTheSearchThatMatchesNothing) {
    Dialog dialog("new-instance-vanilla", true);
    dialog.wait_for_versions();
    ASSERT_TRUE(dialog.shows("mc-1.21.1"));
    // The search field spans the list's width, its icon laid over the field's start.
    auto search = dialog.window->window.find("mc-search").value().bounds;
    EXPECT_EQ(search.size.width, dialog.window->window.find("mc-versions").value().bounds.size.width);
    EXPECT_EQ(search.size.height, 48);
    dialog.set_field(line_edit::Field::VersionSearch, "ZzZ");
    auto text = dialog.text();
    EXPECT_NE(text.find("No version matches"), std::string::npos);
    EXPECT_NE(text.find("ZzZ"), std::string::npos);
    EXPECT_FALSE(dialog.shows("mc-1.21.1"));
    // The next form starts with the search empty and every version shown.
    dialog.launcher->update([](Launcher& l) {
        open_instance_form(instances_parts(l), std::nullopt);
        set_instance_kind(instances_parts(l), form_ns::k_vanilla);
    });
    dialog.window->draw();
    EXPECT_EQ(dialog.field(line_edit::Field::VersionSearch), "");
    EXPECT_TRUE(dialog.shows("mc-1.21.1"));
}

// In the glass look the sheet's choices light up under the pointer: a version row, a
// kind card and an icon tile.
TEST(InstanceDialog, TheGlassChoicesGlowUnderThePointer) {
    Dialog dialog("new-instance-vanilla", true);
    dialog.wait_for_versions();
    glass_ui::look() = {};
    glass_ui::look().look_glass = true;
    for (auto id : {"mc-1.21.1", "new-kind-modded", "icon-auto"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(dialog.shows(id));
        dialog.window->send(ui::MouseMoveEvent{dialog.window->middle(id), std::nullopt, {}});
        EXPECT_EQ(dialog.window->window.find(id)->style.shadows.size(), 2u);
    }
    glass_ui::look() = {};
}

TEST(InstanceDialog, SuggestedNamesFollowTheChoicesUntilTheUserTypes) {
    Dialog dialog;
    ASSERT_TRUE(instances::create_instance_in_roots("my varneth", "1.21.1"));
    ASSERT_TRUE(instances::create_instance_in_roots("My Varneth 2", "1.21.1"));
    dialog.launcher->update([](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), std::nullopt);
    });
    dialog.window->draw();
    EXPECT_EQ(dialog.field(line_edit::Field::InstanceName), "My Varneth 3");
    dialog.window->click("new-kind-Modded");
    dialog.wait_for_versions();
    EXPECT_EQ(dialog.field(line_edit::Field::InstanceName), "Fabric 1.21.1");
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::loader_versions::Loaded>(l.instance_form.read()->game.loader_version_list);
    });
    dialog.window->click("loader-version-0.16.6-beta");
    EXPECT_EQ(dialog.form().game.loader_version, "0.16.6-beta");
    dialog.window->click("loader-quilt");
    EXPECT_EQ(dialog.field(line_edit::Field::InstanceName), "Quilt 1.21.1");
    EXPECT_FALSE(dialog.form().game.loader_version) << "another loader forgets the chosen version";
    dialog.set_field(line_edit::Field::InstanceName, "Survival");
    dialog.window->click("loader-forge");
    dialog.window->click("new-kind-Varneth");
    EXPECT_EQ(dialog.field(line_edit::Field::InstanceName), "Survival");
}

// The blocks look's game choice: releases until a switch shows more, a chosen snapshot
// kept while the switch hides it, a cleared name refilled by the next switch, and the
// loader buttons naming the loader version Save installs.
TEST(InstanceDialog, TheBlocksGameChoiceFiltersAndNamesTheLoadersVersion) {
    Dialog dialog;
    dialog.launcher->update([](Launcher& l) { open_instance_form(instances_parts(l), std::nullopt); });
    dialog.window->draw();
    dialog.window->click("new-kind-Vanilla");
    dialog.wait_for_versions();
    dialog.window->draw();
    for (auto [id, shown] : {std::pair{"mc-1.21.1", true}, {"mc-1.20.6", true}, {"mc-24w40a", false}, {"mc-b1.7.3", false}}) {
        EXPECT_EQ(dialog.shows(id), shown) << id;
    }
    auto listed = dialog.text();
    EXPECT_NE(listed.find("|Release"), std::string::npos);
    EXPECT_NE(listed.find("2024-08-08|"), std::string::npos);
    dialog.window->click("mc-snapshots");
    dialog.window->click("mc-24w40a");
    EXPECT_EQ(dialog.form().game.minecraft, "24w40a");
    EXPECT_EQ(dialog.field(line_edit::Field::InstanceName), "Vanilla 24w40a");
    dialog.window->click("mc-snapshots");
    EXPECT_FALSE(dialog.shows("mc-24w40a"));
    EXPECT_EQ(dialog.form().game.minecraft, "24w40a") << "hiding a version keeps it chosen";
    dialog.set_field(line_edit::Field::InstanceName, "");
    dialog.window->click("mc-old");
    EXPECT_TRUE(dialog.shows("mc-b1.7.3"));
    EXPECT_EQ(dialog.field(line_edit::Field::InstanceName), "Vanilla 24w40a") << "a switch refills a cleared name";

    dialog.window->click("new-kind-Modded");
    dialog.window->click("mc-1.21.1");
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::loader_versions::Loaded>(l.instance_form.read()->game.loader_version_list);
    });
    auto text = dialog.text();
    EXPECT_NE(text.find("|Version|"), std::string::npos);
    for (auto id : {"loader-fabric", "loader-quilt", "loader-forge", "loader-neoforge"}) EXPECT_TRUE(dialog.shows(id)) << id;
    EXPECT_EQ(ui::testing::times_in(text, "newest stable"), 5u) << "four buttons and the first version row";
    dialog.window->click("loader-version-0.16.5");
    EXPECT_EQ(ui::testing::times_in(dialog.text(), "0.16.5"), 2u) << "the Fabric button and its row";

    // From the keyboard: Space on the focused row or tab chooses as the pointer's press does.
    auto press_by_keys = [&](std::string_view id) {
        for (int tabs = 0; tabs < 200; ++tabs) {
            if (auto focused = dialog.window->window.find_focused(); focused && focused->path.ends_with(id)) break;
            dialog.window->key("tab");
        }
        auto focused = dialog.window->window.find_focused();
        ASSERT_TRUE(focused && focused->path.ends_with(id)) << id;
        dialog.window->key("space");
    };
    press_by_keys("loader-version-newest");
    EXPECT_FALSE(dialog.form().game.loader_version);
    press_by_keys("new-kind-Vanilla");
    EXPECT_EQ(dialog.form().kind, form_ns::k_vanilla);
}

// Without Mojang's list and without a chosen version a modded form has no loader
// versions to ask for: no request, no "Version" part.
TEST(InstanceDialog, NoLoaderVersionsAreAskedBeforeTheGameVersionIsKnown) {
    Dialog dialog;
    mojang().reply("/mc/game/version_manifest_v2.json", testing::Reply{"", 404});
    dialog.launcher->update([](Launcher& l) { open_instance_form(instances_parts(l), std::nullopt); });
    dialog.window->draw();
    dialog.window->click("new-kind-Modded");
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::minecraft_versions::Failed>(l.instances_state.read().minecraft_versions);
    });
    EXPECT_TRUE(dialog.shows("loader-fabric"));
    EXPECT_EQ(dialog.text().find("|Version|"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<form_ns::loader_versions::NotAsked>(dialog.form().game.loader_version_list));
    EXPECT_EQ(mojang().times_asked("/fabric/v2/versions/loader/1.21.1"), 0u);
}

// Mojang's list is asked for once per window: a failure stays, also when the dialog
// opens again, and nothing but its "Try again" asks again.
TEST(InstanceDialog, AFailedVersionListStaysForTheWindow) {
    Dialog dialog;
    mojang().reply("/mc/game/version_manifest_v2.json", testing::Reply{"", 404});
    dialog.launcher->update([](Launcher& l) { open_start_form(instances_parts(l), "new-instance-vanilla"); });
    dialog.window->draw();
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::minecraft_versions::Failed>(l.instances_state.read().minecraft_versions);
    });
    EXPECT_TRUE(dialog.shows("instance-versions-failed"));
    auto failure = std::get<form_ns::minecraft_versions::Failed>(dialog.state().instances_state.read().minecraft_versions).message;
    dialog.launcher->update([](Launcher& l) {
        close_instance_form(l.instance_form);
        open_start_form(instances_parts(l), "new-instance-vanilla");
    });
    dialog.window->draw();
    EXPECT_TRUE(dialog.shows("instance-versions-failed"));
    EXPECT_EQ(std::get<form_ns::minecraft_versions::Failed>(dialog.state().instances_state.read().minecraft_versions).message, failure);
    EXPECT_EQ(mojang().times_asked("/mc/game/version_manifest_v2.json"), 1u);
    dialog.window->click("instance-versions-retry");
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::minecraft_versions::Failed>(l.instances_state.read().minecraft_versions);
    });
    EXPECT_EQ(mojang().times_asked("/mc/game/version_manifest_v2.json"), 2u);
    EXPECT_TRUE(dialog.shows("instance-versions-retry"));
}

TEST(InstanceDialog, SaveChecksStopWithOneSentence) {
    struct Case {
        std::string name;
        std::function<void(Dialog&)> arrange;
        std::string error;
    };
    for (auto const& c : std::vector<Case>{
             {"a width without a height",
              [](Dialog& d) { d.set_field(line_edit::Field::WindowWidth, "1280"); },
              "Window size: enter both width and height as positive whole numbers, or leave both empty."},
             {"a Java instance before Mojang's list",
              [](Dialog& d) {
                  d.launcher->update([](Launcher& l) {
                      l.instances_state.update([&](instance_form::InstancesState& state) { state.minecraft_versions = form_ns::minecraft_versions::Failed{"offline"}; });
                      set_instance_kind(instances_parts(l), form_ns::k_vanilla);
                  });
              },
              "Mojang's version list isn't here yet."},
         }) {
        SCOPED_TRACE(c.name);
        Dialog dialog("new-instance-varneth");
        c.arrange(dialog);
        dialog.window->draw();
        dialog.window->click("instance-save");
        EXPECT_FALSE(dialog.form().saving);
        EXPECT_EQ(dialog.form().error, c.error);
        EXPECT_NE(dialog.text().find(c.error.substr(0, 20)), std::string::npos);
    }
}

TEST(InstanceDialog, AnEditSavedWithEnterLandsInTheStore) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = made.id;
        open_start_form(instances_parts(l), "edit-instance");
    });
    dialog.window->draw();
    ASSERT_EQ(dialog.form().editing, made.id);
    EXPECT_FALSE(dialog.shows("new-kind-Varneth"));
    EXPECT_FALSE(dialog.shows("instance-import"));

    // Nothing changed: Save does nothing at all.
    dialog.window->click("instance-save");
    EXPECT_FALSE(dialog.form().saving);

    dialog.set_field(line_edit::Field::InstanceName, "Survival ");
    EXPECT_EQ(dialog.text().find("Not saved yet"), std::string::npos) << "a trailing space in the name is no change";
    dialog.set_field(line_edit::Field::InstanceGroup, "Friends ");
    EXPECT_NE(dialog.text().find("Not saved yet: General."), std::string::npos);
    // The memory counts once its section has shown it.
    dialog.window->click("sheet-cat-Launch");
    dialog.set_field(line_edit::Field::Memory, "8.5g");
    EXPECT_NE(dialog.text().find("Not saved yet: General, Launch."), std::string::npos);
    dialog.window->click("instance-save");
    EXPECT_EQ(dialog.form().error, "Maximum memory: enter a whole number of MB, or leave it empty for the default.");

    dialog.set_field(line_edit::Field::InstanceName, "Hardcore");
    dialog.set_field(line_edit::Field::Memory, "8G");
    dialog.window->click("sheet-cat-General");
    dialog.window->click("field-9");
    dialog.window->key("enter");
    ASSERT_TRUE(dialog.state().instance_form.read() && dialog.form().saving);
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read(); });
    EXPECT_EQ(glass_toast::current()->message, "Saved Hardcore");
    auto saved = instances::find_instance(made.id).value();
    EXPECT_EQ(saved.name, "Hardcore");
    EXPECT_EQ(saved.group, "Friends");
    EXPECT_EQ(saved.java->memory_mb, 8192u);
    auto stored = base::read_whole_file(dialog.root.launcher_home() / "instances.json").value();
    EXPECT_NE(stored.find("Hardcore"), std::string::npos);
}

// The glass sheet's Launch section: the memory under "Memory", then the Java arguments
// and the window size under "Java and the window", each with its help and example.
TEST(InstanceDialog, TheGlassLaunchSectionGroupsMemoryAndJavaAndTheWindow) {
    Dialog dialog(std::nullopt, true);
    auto made = dialog.edit_selected_survival();
    dialog.window->click("sheet-cat-Launch");
    auto text = dialog.text();
    for (auto words : {"Memory", "Maximum memory", "How much memory Java may use (-Xmx).", "Java and the window", "Java arguments", "Added to this instance only, split on spaces.",
                       "For example -XX:+UseZGC", "Window size", "Width and height the game opens at. Empty: 854 by"}) {
        SCOPED_TRACE(words);
        EXPECT_NE(text.find(words), std::string::npos);
    }
    EXPECT_LT(text.find("Memory"), text.find("Java and the window"));
    EXPECT_TRUE(dialog.shows("sheet-java-and-window"));
}

// The glass sheet's General section of an edited instance: its badge beside its name
// and its optional group.
TEST(InstanceDialog, TheGlassGeneralSectionLabelsTheNameAndTheOptionalGroup) {
    Dialog dialog(std::nullopt, true);
    auto made = dialog.edit_selected_survival();
    dialog.window->click("sheet-cat-General");
    auto text = dialog.text();
    for (auto words : {"Name", "Group (optional)", "For example Survival"}) {
        SCOPED_TRACE(words);
        EXPECT_NE(text.find(words), std::string::npos);
    }
    EXPECT_EQ(text.find("No group"), std::string::npos);
    // The folder row names the folder in its own monospaced line.
    EXPECT_TRUE(dialog.shows("sheet-folder-path"));
}

TEST(InstanceDialog, EscapeOnUnsavedChangesAsksFirst) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), made);
    });
    dialog.set_field(line_edit::Field::InstanceGroup, "Friends");
    dialog.window->click("field-10");
    dialog.window->key("escape");
    ASSERT_TRUE(dialog.state().instance_form.read());
    EXPECT_TRUE(dialog.form().confirm_discard);
    EXPECT_NE(dialog.text().find("Discard your changes?"), std::string::npos);
    // The question took the field away: the next Escape reaches the window root.
    dialog.launcher->update([](Launcher& l) { EXPECT_TRUE(escape_instance_form(instances_parts(l))); });
    EXPECT_FALSE(dialog.form().confirm_discard);
    dialog.launcher->update([](Launcher& l) { escape_instance_form(instances_parts(l)); });
    dialog.window->draw();
    dialog.window->click("instance-discard");
    EXPECT_FALSE(dialog.state().instance_form.read());
    EXPECT_EQ(instances::find_instance(made.id).value().group, std::nullopt);
}

// A dropped file the launcher can't take is refused on the card in the player's
// language, saying what it takes; what the classifier said stands under it.
TEST(InstanceDialog, ADroppedFileNobodyReadsIsRefusedInThePlayersLanguage) {
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    Dialog dialog;
    auto file = dialog.root.write("notes.bin", "nothing Varneth reads");
    i18n::set_language(i18n::language_from_code("fr"));
    dialog.launcher->update([&](Launcher& l) { launcher::import_dropped_files(l, {file}); });
    EXPECT_EQ(dialog.state().instances_state.read().import_status, instance_form::ImportStatus::Failure);
    EXPECT_EQ(dialog.state().instances_state.read().import_message,
              "Impossible d'importer notes.bin. Varneth accepte les modpacks (.mrpack, .zip), les packs de ressources et de "
              "shaders (.zip, .vshader), les instances partagées et les builds du jeu Varneth.");
    EXPECT_EQ(dialog.state().instances_state.read().import_details,
              "notes.bin can't be imported: drop a .mrpack, a .zip, a .vshader or a Varneth game build.");
}

TEST(InstanceDialog, ADroppedSharedPackBecomesAnInstance) {
    Dialog dialog;
    dialog.launcher->update([](Launcher& l) { l.switch_page(launcher::Page::Versions); });
    auto pack = dialog.root.path() / "cabin.mrpack";
    testing::make_zip_entries(pack, {{"modrinth.index.json",
                                      R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Cabin",
                                          "files": [], "dependencies": {"minecraft": "1.21.1"}})"},
                                     {"overrides/config/link", "/etc", 0120777u}});
    dialog.launcher->update([&](Launcher& l) { launcher::import_dropped_files(l, {pack}); });
    EXPECT_EQ(dialog.state().instances_state.read().imports_running, 1u);
    dialog.drain_until([](Launcher const& l) { return l.instances_state.read().imports_running == 0; });
    EXPECT_EQ(dialog.state().instances_state.read().import_message, "Made the instance Cabin from the shared file.");
    // What the import left out stands under the sentence.
    EXPECT_EQ(dialog.state().instances_state.read().import_details, "overrides/config/link is a link: not imported.");
    auto made = instances::find_instance("Cabin");
    ASSERT_TRUE(made.has_value()) << made.error();
    // The new instance is selected and shown on Home.
    EXPECT_EQ(dialog.state().shared.settings.instance, made->id);
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Home);

    // The same pack again makes no instance (the name is taken): the selection and the
    // page stay as they are.
    dialog.launcher->update([&](Launcher& l) {
        l.shared.settings.instance.reset();
        l.switch_page(launcher::Page::Versions);
        launcher::import_dropped_files(l, {pack});
    });
    dialog.drain_until([](Launcher const& l) { return l.instances_state.read().imports_running == 0; });
    EXPECT_EQ(dialog.state().instances_state.read().import_status, instance_form::ImportStatus::Failure) << dialog.state().instances_state.read().import_message;
    EXPECT_EQ(dialog.state().instances_state.read().import_message, "There is already an instance called Cabin. Choose another name.");
    EXPECT_FALSE(dialog.state().shared.settings.instance);
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Versions);

    // A pack the import refuses: its own sentence is the card's, and nothing is listed.
    auto listed = dialog.state().shared.instances.size();
    auto escaping = dialog.root.path() / "escaping.mrpack";
    testing::make_zip(escaping, {{"modrinth.index.json",
                                  R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Escaping",
                                      "files": [{"path": "../outside.jar", "downloads": []}],
                                      "dependencies": {"minecraft": "1.21.1"}})"}});
    dialog.launcher->update([&](Launcher& l) { launcher::import_dropped_files(l, {escaping}); });
    dialog.drain_until([](Launcher const& l) { return l.instances_state.read().imports_running == 0; });
    EXPECT_EQ(dialog.state().instances_state.read().import_status, instance_form::ImportStatus::Failure);
    EXPECT_EQ(dialog.state().instances_state.read().import_message, "../outside.jar isn't a place a pack may write to.");
    EXPECT_EQ(dialog.state().shared.instances.size(), listed);
    EXPECT_FALSE(instances::find_instance("Escaping").has_value());
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Versions);
}

TEST(InstanceDialog, LaunchCommandsSaveWithTheFormAndReadBackAsStored) {
    Dialog dialog;
    dialog.root.env().set("VARNETH_LAUNCHER_LINUX_TOOLS", "nvidia, gpu");
    auto made = dialog.edit_selected_survival();
    dialog.window->click("sheet-cat-Launch commands");
    EXPECT_TRUE(dialog.shows("field-18"));
    EXPECT_TRUE(dialog.shows("hook-Dedicated graphics card"));
    EXPECT_FALSE(dialog.shows("hook-GameMode"));
    EXPECT_FALSE(dialog.shows("hook-MangoHud"));
    EXPECT_NE(dialog.text().find("NVIDIA render offload"), std::string::npos);

    // A switch flipped twice is back to what is saved.
    dialog.window->click("hook-Dedicated graphics card");
    EXPECT_TRUE(dialog.shows("sheet-dot-Launch commands"));
    dialog.window->click("hook-Dedicated graphics card");
    EXPECT_FALSE(dialog.shows("sheet-dot-Launch commands"));

    dialog.set_field(line_edit::Field::Environment, "FOO");
    dialog.window->click("instance-save");
    EXPECT_EQ(dialog.form().error, std::string(k_environment_sentence));
    EXPECT_EQ(dialog.form().error_details, "FOO: write it as NAME=value");
    EXPECT_FALSE(dialog.form().saving);

    // Enter in a launch field writes the options alone and says how it went.
    dialog.window->click("field-18");
    dialog.window->key("enter");
    EXPECT_EQ(dialog.state().sheet.read().launch_panel->outcome->text, std::string(k_environment_sentence));
    dialog.set_field(line_edit::Field::Environment, "A=1");
    dialog.window->key("enter");
    EXPECT_EQ(dialog.state().sheet.read().launch_panel->outcome->text, "Saved: the next Play with 1 variable.");
    EXPECT_EQ(instances::find_instance(made.id).value().launch.env, (std::map<std::string, std::string>{{"A", "1"}}));
    EXPECT_TRUE(dialog.shows("sheet-launch-outcome"));

    dialog.set_field(line_edit::Field::InstanceGroup, "Friends");
    dialog.set_field(line_edit::Field::Environment, R"(NAME=value OTHER="two words" B=1 EMPTY=)");
    EXPECT_EQ(unsaved_sentence(form_reads(dialog.state())), "Not saved yet: General, Launch commands.");
    dialog.window->click("hook-Dedicated graphics card");
    dialog.window->click("instance-save");
    // The fields show the environment as stored, so the reordered text is no edit left
    // and the dialog closes.
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read(); });
    auto saved = instances::find_instance(made.id).value();
    EXPECT_EQ(saved.launch.env, (std::map<std::string, std::string>{{"B", "1"}, {"EMPTY", ""}, {"NAME", "value"}, {"OTHER", "two words"}}));
    EXPECT_TRUE(saved.launch.dedicated_gpu);

    dialog.launcher->update([&](Launcher& l) { open_instance_form(instances_parts(l), saved); });
    dialog.window->draw();
    dialog.window->click("sheet-cat-Launch commands");
    EXPECT_EQ(dialog.field(line_edit::Field::Environment), R"(B=1 EMPTY="" NAME=value OTHER="two words")");
    EXPECT_TRUE(unsaved_sentence(form_reads(dialog.state())).empty());
}

// A save runs to its end: when the form is gone before the answer, the instance is
// still renamed, selected and listed, and Home is shown.
TEST(InstanceDialog, ASaveWhoseFormClosedMeanwhileStillLands) {
    Dialog dialog;
    auto made = dialog.edit_selected_survival();
    dialog.launcher->update([](Launcher& l) {
        l.shared.settings.instance.reset();
        l.switch_page(launcher::Page::Versions);
    });
    dialog.set_field(line_edit::Field::InstanceName, "Hardcore");
    dialog.window->click("instance-save");
    ASSERT_TRUE(dialog.form().saving);
    dialog.launcher->update([](Launcher& l) { l.instance_form.update([](auto& form) { form.reset(); }); });
    dialog.drain_until([](Launcher const& l) {
        return std::any_of(l.shared.instances.begin(), l.shared.instances.end(),
                           [](instances::Instance const& entry) { return entry.name == "Hardcore"; });
    });
    EXPECT_EQ(glass_toast::current()->message, "Saved Hardcore");
    EXPECT_EQ(dialog.state().shared.settings.instance, made.id);
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Home);
    EXPECT_FALSE(dialog.state().instance_form.read()) << "no form is opened again";
}

// Another program holding `file` locked, as another launcher holds the store's lock
// while it changes it, until it lets go or the test ends (its end of the pipe closes
// with the test, and the child with it).
class OtherLauncherHolds {
public:
    explicit OtherLauncherHolds(std::filesystem::path const& file) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe in the child of a process with threads.
            ::close(ready[0]);
            ::close(release[1]);
            int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            char byte = 'h';
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char byte = 0;
        m_held = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherLauncherHolds() { let_go(); }
    OtherLauncherHolds(OtherLauncherHolds const&) = delete;
    OtherLauncherHolds& operator=(OtherLauncherHolds const&) = delete;

    bool held() const { return m_held; }
    pid_t pid() const { return m_pid; }
    void let_go() {
        if (m_release >= 0) ::close(std::exchange(m_release, -1));
        if (m_pid > 0) ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

// A save behind another launcher that holds the instances' store says so in the dialog,
// in the player's language, naming that launcher's process as the command line does,
// with Cancel still offered: Cancel stops the wait and leaves the store, the pictures
// and the instance folders as they were; a save whose holder lets go goes on to its end.
TEST(InstanceDialog, ASaveBehindAnotherLauncherSaysSoAndCanBeCancelled) {
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    struct Case {
        std::string look;
        bool glass;
        bool edit;
        bool cancel;
        std::string code;
        // The sentence, "{}" for the process; drawn without its last character, the ellipsis.
        std::string sentence;
    };
    for (auto const& c : std::vector<Case>{
             {"blocks edit", false, true, true, "en", "Waiting for another launcher (process {}) to finish …"},
             {"glass new instance", true, false, true, "en", "Waiting for another launcher (process {}) to finish …"},
             {"glass sheet in French", true, true, false, "fr", "En attente de la fin d'un autre launcher (processus {})…"}}) {
        SCOPED_TRACE(c.look);
        Dialog dialog(c.edit ? std::nullopt : std::optional<std::string>("new-instance-varneth"), c.glass);
        i18n::set_language(i18n::language_from_code(c.code));
        std::optional<instances::Instance> made;
        if (c.edit) {
            made = dialog.edit_selected_survival();
            dialog.launcher->update([](Launcher& l) {
                l.instance_form.update([](auto& form) { form->picture = form_ns::picture::New{
                    std::make_shared<std::vector<std::uint8_t> const>(4, std::uint8_t{7}), nullptr}; });
            });
        }
        dialog.set_field(line_edit::Field::InstanceName, "Held Back");
        auto const store = dialog.root.launcher_home() / "instances.json";
        auto const stored = base::read_whole_file(store).value_or("");
        auto const homes = dialog.root.varneth_home() / "instances";
        auto folders = [&] {
            std::vector<std::string> names;
            std::error_code error;
            for (auto const& entry : std::filesystem::directory_iterator(homes, error)) names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        auto const before = folders();

        std::filesystem::create_directories(dialog.root.launcher_home());
        OtherLauncherHolds other(dialog.root.launcher_home() / "instances.lock");
        ASSERT_TRUE(other.held());
        dialog.window->click("instance-save");
        ASSERT_TRUE(dialog.form().saving);
        dialog.drain_until([](Launcher const& l) { return l.instance_form.read() && l.instance_form.read()->waiting; });
        auto const sentence = fmt::format(fmt::runtime(c.sentence), other.pid());
        EXPECT_EQ(dialog.form().waiting->sentence, sentence);
        // The drawn text keeps ASCII alone (no ellipsis), one run a line, without the
        // spaces where the lines break.
        auto squeezed = [](std::string text) {
            std::erase_if(text, [](char c) { return c == ' ' || c == '|'; });
            return text;
        };
        EXPECT_NE(squeezed(dialog.text()).find(squeezed(sentence.substr(0, sentence.rfind("…")))), std::string::npos)
            << dialog.text();
        EXPECT_TRUE(dialog.shows("instance-waiting"));

        if (c.cancel) {
            dialog.window->click("instance-cancel");
            dialog.drain_until([](Launcher const& l) { return !l.instance_form.read(); });
            other.let_go();
            EXPECT_EQ(base::read_whole_file(store).value_or(""), stored);
            EXPECT_EQ(folders(), before);
            auto listed = instances::all_instances();
            EXPECT_TRUE(std::none_of(listed.begin(), listed.end(),
                                     [](instances::Instance const& entry) { return entry.name == "Held Back"; }));
            if (made) {
                EXPECT_FALSE(std::filesystem::exists(made->folder / "icon.png"));
            }
        } else {
            other.let_go();
            dialog.drain_until([](Launcher const& l) { return !l.instance_form.read(); });
            EXPECT_EQ(instances::find_instance(made->id).value().name, "Held Back");
            EXPECT_TRUE(std::filesystem::exists(made->folder / "icon.png"));
        }
    }
}

// Saving the launch options reads the instances' own pictures again, and keeps the
// built-in marks it drew already.
TEST(InstanceDialog, ReloadingTheListForgetsOnlyTheInstancesPictures) {
    Dialog dialog;
    dialog.edit_selected_survival();
    dialog.window->click("sheet-cat-Launch commands");
    dialog.launcher->update([](Launcher& l) {
        l.caches.icon_images["picture:elsewhere@12"] = nullptr;
        l.caches.icon_images["mark:grass@36"] = nullptr;
    });
    dialog.set_field(line_edit::Field::Environment, "A=1");
    dialog.window->click("field-18");
    dialog.window->key("enter");
    EXPECT_EQ(dialog.state().sheet.read().launch_panel->outcome->text, "Saved: the next Play with 1 variable.");
    EXPECT_FALSE(dialog.state().caches.icon_images.contains("picture:elsewhere@12"));
    EXPECT_TRUE(dialog.state().caches.icon_images.contains("mark:grass@36"));
}

TEST(InstanceDialog, DuplicateWaitsForSavedEditsThenSelectsTheCopy) {
    Dialog dialog;
    auto made = instances::create_instance_with_version("Survival", std::nullopt, std::nullopt,
                                                        instances::Channel::Stable, std::nullopt)
                    .value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), made);
    });
    dialog.set_field(line_edit::Field::InstanceGroup, "Friends");
    EXPECT_NE(dialog.text().find("Save your edits first"), std::string::npos);
    dialog.launcher->update([](Launcher& l) { on_duplicate(instances_parts(l), launcher_render::form_window(l)); });
    EXPECT_FALSE(dialog.form().copying) << "the copy is made from the saved instance only";

    dialog.set_field(line_edit::Field::InstanceGroup, "");
    // A question about the native mods of the instance left behind goes with the change.
    dialog.launcher->update([&](Launcher& l) {
        l.permission.native_prompt = launcher::permission::BuildInstance{{"glow-worms"}, made.folder};
    });
    dialog.window->click("sheet-duplicate");
    EXPECT_TRUE(dialog.form().copying);
    EXPECT_NE(dialog.text().find("Copying"), std::string::npos);
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read(); });
    EXPECT_EQ(glass_toast::current()->message, "Created Survival copy");
    auto copy = instances::find_instance("Survival copy");
    ASSERT_TRUE(copy.has_value()) << copy.error();
    EXPECT_EQ(dialog.state().shared.settings.instance, copy->id);
    EXPECT_FALSE(dialog.state().permission.native_prompt);

    // A second copy under the same name fails as a toast and frees the form.
    dialog.launcher->update([&](Launcher& l) { open_instance_form(instances_parts(l), made); });
    dialog.window->draw();
    dialog.window->click("sheet-duplicate");
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read()->saving; });
    EXPECT_FALSE(dialog.form().copying);
    EXPECT_NE(glass_toast::current()->message.find("Survival copy"), std::string::npos);

    // Storage measures the folder once.
    dialog.window->click("sheet-cat-Storage");
    dialog.drain_until([](Launcher const& l) { return l.sheet.read().space_used && l.sheet.read().space_used->bytes; });
    EXPECT_EQ(dialog.text().find("Calculating…"), std::string::npos);
}

// A save that fails once the instance exists goes on as that instance's edit, error
// kept, so the name check of a new instance doesn't refuse it forever.
TEST(InstanceDialog, AFailureAfterTheInstanceIsMadeKeepsEditingIt) {
    Dialog dialog;
    auto source = instances::create_instance_with_version("Survival", std::nullopt, std::nullopt,
                                                          instances::Channel::Stable, std::nullopt)
                      .value();
    // Its copy can't take a picture: a folder stands where icon.png goes.
    dialog.root.write(std::filesystem::relative(source.home / "icon.png" / "keep", dialog.root.path()).string(), "x");
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = source.id;
        open_copy_form(instances_parts(l));
        on_pick_gallery_picture(l.instance_form, "grass");
    });
    dialog.window->draw();
    dialog.window->click("instance-save");
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read()->saving; });
    auto copy = instances::find_instance("Survival copy");
    ASSERT_TRUE(copy.has_value()) << copy.error();
    EXPECT_EQ(dialog.form().editing, copy->id);
    ASSERT_TRUE(dialog.form().error);
    EXPECT_TRUE(dialog.shows("instance-error"));

    // With the way cleared, the same form saves the instance it made.
    std::filesystem::remove_all(copy->folder / "icon.png");
    dialog.window->click("instance-save");
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read() || !l.instance_form.read()->saving; });
    EXPECT_EQ(glass_toast::current()->message, "Saved Survival copy");
    EXPECT_TRUE(std::filesystem::is_regular_file(copy->folder / "icon.png"));
}

// A dropped game build waits for a running install; otherwise the Versions page asks
// whether to trust it before anything is imported.
TEST(InstanceDialog, ADroppedGameBuildWaitsForTheRunningOperation) {
    Dialog dialog;
    auto program = dialog.root.write("varneth-client", std::string("\x7f" "ELF", 4) + std::string(20, '\0') +
                                                         "varneth-game-executable;main");
    dialog.launcher->update([&](Launcher& l) {
        l.operations.progressed("v8", 0.5f);
        launcher::import_dropped_files(l, {program});
    });
    EXPECT_EQ(dialog.state().instances_state.read().import_message, "Wait for the current operation to finish.");
    EXPECT_FALSE(dialog.state().versions_page.read().build_import_question);
    dialog.launcher->update([&](Launcher& l) {
        l.operations.set_running(std::nullopt);
        launcher::import_dropped_files(l, {program});
    });
    ASSERT_TRUE(dialog.state().versions_page.read().build_import_question);
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Versions);
}

TEST(InstanceDialog, ADroppedJavaModpackGoesToTheModpacksIntake) {
    Dialog dialog;
    dialog.root.env().set("VARNETH_ENDPOINT_MODRINTH_API", mojang().base_url() + "/modrinth");
    auto pack = dialog.root.path() / "forest.zip";
    testing::make_zip(pack, {{"manifest.json", R"({"minecraft": {"version": "1.20.1"}, "files": []})"}});
    dialog.launcher->update([&](Launcher& l) { launcher::import_dropped_files(l, {pack}); });
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Mods);
    EXPECT_EQ(dialog.state().mods.read().kind, mod_browser::sources::ProjectKind::Modpack);
    EXPECT_TRUE(dialog.state().mods.read().pack_job_running);
    EXPECT_EQ(dialog.state().instances_state.read().import_message, "forest.zip is a Java modpack: importing it on the Modpacks page.");
    // While one intake runs a second drop only shows the hint.
    dialog.launcher->update([&](Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) { m.port_log.push_back("kept"); });
        launcher::import_dropped_files(l, {pack});
        EXPECT_FALSE(l.mods.read().port_log.empty());
    });
    dialog.drain_until([](Launcher const& l) { return !l.mods.read().pack_job_running; });
}

TEST(InstanceDialog, AnotherLoaderWarnsOfTheModsItWontLoad) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Modded", "1.21.1").value();
    ASSERT_TRUE(instances::set_instance_loader(made.id, instances::Loader{instances::LoaderKind::Fabric, "0.16.5"}));
    std::filesystem::create_directories(made.home / "mods");
    ASSERT_TRUE(base::write_file_atomic(made.home / "mods" / "sodium.jar", "jar"));
    made = instances::find_instance(made.id).value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    dialog.window->click("sheet-cat-Installation");
    dialog.wait_for_versions();
    EXPECT_FALSE(dialog.shows("instance-change-warning"));
    dialog.window->click("loader-quilt");
    EXPECT_TRUE(dialog.shows("instance-change-warning"));
    EXPECT_NE(dialog.text().find("What this change can't keep"), std::string::npos);
    EXPECT_NE(dialog.text().find("Its mods made for Fabric stay in its folder but"), std::string::npos);
    EXPECT_EQ(unsaved_sentence(form_reads(dialog.state())), "Not saved yet: Installation.");
    dialog.window->click("loader-fabric");
    EXPECT_FALSE(dialog.shows("instance-change-warning")) << "back on its own loader and version";
    EXPECT_TRUE(unsaved_sentence(form_reads(dialog.state())).empty());
}

// The loader buttons carry their logos, drawn once per size into the picture cache.
TEST(InstanceDialog, TheLoaderButtonsShowTheirLogos) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Modded", "1.21.1").value();
    ASSERT_TRUE(instances::set_instance_loader(made.id, instances::Loader{instances::LoaderKind::Fabric, "0.16.5"}));
    made = instances::find_instance(made.id).value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.window_scale = 2;
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    dialog.window->click("sheet-cat-Installation");
    for (auto id : {"fabric", "quilt", "forge", "neoforge"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(dialog.shows(std::string("loader-") + id + "/logo"));
        auto cached = dialog.state().caches.icon_images.find(std::string("mark:") + id + "@48");
        ASSERT_NE(cached, dialog.state().caches.icon_images.end());
        ASSERT_TRUE(cached->second);
        EXPECT_EQ(cached->second->width, 48u);
    }
    // A second frame draws from the cache.
    auto first = dialog.state().caches.icon_images.at("mark:fabric@48");
    dialog.window->draw();
    EXPECT_EQ(dialog.state().caches.icon_images.at("mark:fabric@48"), first);
    dialog.launcher->update([](Launcher& l) { EXPECT_FALSE(loader_logo(l.view_reads(), "liteloader", 18)); });

}

// The blocks new form: three text tabs named by their kinds, only the current one
// raised; under a modded form the loader's versions as rows, at most 60, the unstable
// ones captioned "Beta", none raised unless it is the chosen version.
TEST(InstanceDialog, TheBlocksNewFormHasKindTabsAndLoaderVersionRows) {
    Dialog dialog;
    dialog.launcher->update([](Launcher& l) { open_instance_form(instances_parts(l), std::nullopt); });
    dialog.window->draw();
    auto raised = [&](std::string const& id) { return dialog.shows(id + "/selected-plate"); };
    for (auto [current, tab] : {std::pair{0, "new-kind-Varneth"}, std::pair{1, "new-kind-Vanilla"}, std::pair{2, "new-kind-Modded"}}) {
        SCOPED_TRACE(tab);
        dialog.window->click(tab);
        EXPECT_EQ(dialog.form().kind, current);
        for (auto other : {"new-kind-Varneth", "new-kind-Vanilla", "new-kind-Modded"}) {
            EXPECT_EQ(raised(other), std::string_view(other) == tab) << other;
        }
    }
    dialog.wait_for_versions();
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::loader_versions::Loaded>(l.instance_form.read()->game.loader_version_list);
    });

    auto set_list = [&](std::size_t count, std::optional<std::string> chosen) {
        dialog.launcher->update([&](Launcher& l) {
            l.instance_form.update([&](auto& form) {
                auto& game = form->game;
                auto key = std::get<form_ns::loader_versions::Loaded>(game.loader_version_list).key;
                auto list = std::make_shared<std::vector<form_ns::LoaderVersionEntry>>();
                for (std::size_t at = 0; at < count; ++at) list->push_back({"0." + std::to_string(at), at % 2 == 0});
                game.loader_version_list = form_ns::loader_versions::Loaded{key, std::move(list)};
                game.loader_version = std::move(chosen);
            });
        });
        dialog.window->draw();
    };
    auto rows = [&] {
        std::size_t count = 0;
        for (std::size_t at = 0; at < 100; ++at) count += dialog.shows("loader-version-0." + std::to_string(at));
        return count;
    };
    struct Case {
        std::size_t versions;
        std::optional<std::string> chosen;
        std::size_t rows;
        std::optional<std::string> raised;
    } const cases[] = {
        {75, std::nullopt, 60, std::nullopt},
        {0, std::nullopt, 0, std::nullopt},
        {3, "0.7", 3, std::nullopt},
        {3, "0.1", 3, "0.1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.versions);
        set_list(c.versions, c.chosen);
        EXPECT_EQ(rows(), c.rows);
        for (std::size_t at = 0; at < std::min<std::size_t>(c.versions, 60); ++at) {
            auto version = "0." + std::to_string(at);
            EXPECT_EQ(raised("loader-version-" + version), c.raised == version) << version;
        }
    }
    set_list(2, std::nullopt);
    auto captions = ui::testing::drawn_text(dialog.window->draw());
    EXPECT_NE(captions.find("0.1"), std::string::npos);
    EXPECT_NE(captions.find("Beta"), std::string::npos) << "0.1 is not stable";
    set_list(1, std::nullopt);
    EXPECT_EQ(dialog.text().find("Beta"), std::string::npos) << "a stable version has an empty caption";

    dialog.window->click("loader-version-0.0");
    EXPECT_EQ(dialog.form().game.loader_version, "0.0");
    EXPECT_TRUE(raised("loader-version-0.0"));
    dialog.window->click("loader-version-newest");
    EXPECT_FALSE(dialog.form().game.loader_version);
}

TEST(InstanceDialog, TheBlocksIconRowOffersItsOwnEightColours) {
    Dialog dialog;
    dialog.launcher->update([](Launcher& l) {
        open_instance_form(instances_parts(l), std::nullopt);
        l.instance_form.update([&](auto& form) { form->picture = form_ns::picture::New{nullptr, std::make_shared<ui::ImageData>(ui::ImageData{
                                                                     ui::next_image_id(), 4, 4,
                                                                     std::vector<std::uint8_t>(64, 255)})}; });
    });
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("instance-icon-picture"));
    for (auto colour : {"#5b3fd6", "#3f7fd6", "#2f9e8f", "#4f9e2f", "#c9a227", "#d9732f", "#c4405a", "#7d7591"}) {
        EXPECT_TRUE(dialog.shows(std::string("instance-icon-") + colour)) << colour;
    }
    EXPECT_FALSE(dialog.shows("instance-icon-#6B4BFF")) << "the glass look's colours are its own";
    // A colour over a chosen picture drops the picture.
    dialog.window->click("instance-icon-#2f9e8f");
    EXPECT_EQ(dialog.form().icon, (instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, "#2f9e8f"}));
    EXPECT_TRUE(std::holds_alternative<form_ns::picture::Remove>(dialog.form().picture));
    EXPECT_FALSE(dialog.shows("instance-icon-picture"));
}

// The glass new form offers its kinds and loaders as cards with their marks: Varneth's
// and the grass mark, then each loader's logo at 40 px over its note, in rows of four
// on a wide window and of two otherwise; the newest stable loader is what it installs.
TEST(InstanceDialog, TheGlassCardsCarryTheirMarks) {
    Dialog dialog(std::nullopt, true);
    dialog.launcher->update([](Launcher& l) {
        l.shared.window_scale = 2;
        open_instance_form(instances_parts(l), std::nullopt);
    });
    dialog.window->draw();
    for (auto [card, key] : {std::pair{"new-kind-varneth/mark", "mark:varneth@84"}, std::pair{"new-kind-vanilla/mark", "mark:grass@84"}}) {
        SCOPED_TRACE(card);
        EXPECT_TRUE(dialog.shows(card));
        auto cached = dialog.state().caches.icon_images.find(key);
        ASSERT_NE(cached, dialog.state().caches.icon_images.end());
        ASSERT_TRUE(cached->second);
        EXPECT_EQ(cached->second->width, 84u);
    }
    EXPECT_EQ(dialog.window->window.find("new-kind-modded/description")->text, "Fabric, Quilt, NeoForge or Forge");

    dialog.window->click("new-kind-modded");
    dialog.wait_for_versions();
    struct Loader {
        char const* id;
        char const* note;
    } const loaders[] = {{"fabric", "Light and fast to update"},
                         {"quilt", "Fabric mods run here too"},
                         {"forge", "For older packs"},
                         {"neoforge", "The big modpacks' home"}};
    auto text = dialog.text();
    for (auto const& loader : loaders) {
        SCOPED_TRACE(loader.id);
        EXPECT_TRUE(dialog.shows(std::string("loader-") + loader.id + "/logo"));
        EXPECT_EQ(dialog.state().caches.icon_images.at(std::string("mark:") + loader.id + "@80")->width, 80u);
        EXPECT_NE(text.find(loader.note), std::string::npos);
    }
    EXPECT_FALSE(dialog.shows("loader-version-newest")) << "the glass look offers no loader version";
    dialog.window->click("loader-quilt");
    EXPECT_EQ(dialog.form().loader, 1);
    EXPECT_FALSE(dialog.form().game.loader_version);
    EXPECT_EQ(dialog.window->window.find("loader-hint/text")->text, "Installs the newest stable Quilt for Minecraft 1.21.1.");

    struct Width {
        float viewport;
        bool one_row;
    } const widths[] = {{1280, true}, {1279, false}};
    for (auto const& width : widths) {
        SCOPED_TRACE(width.viewport);
        dialog.launcher->update([&](Launcher& l) { l.shared.viewport_width = width.viewport; });
        dialog.window->draw();
        auto top = [&](char const* id) { return dialog.window->window.find(id)->bounds.origin.y; };
        EXPECT_EQ(top("loader-quilt"), top("loader-fabric"));
        EXPECT_EQ(top("loader-forge") == top("loader-fabric"), width.one_row);
    }
}

TEST(InstanceDialog, DeleteAsksInPlaceThenMovesTheInstanceToTheTrash) {
    Dialog dialog;
    dialog.root.env().set("VARNETH_LAUNCHER_TRASH", (dialog.root.path() / "trash").string());
    auto made = dialog.edit_selected_survival();
    // While a play is under way the button is there but takes no click.
    dialog.launcher->update([](Launcher& l) { l.playing.begin_launch("1.21.1", false); });
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("instance-delete"));
    dialog.window->click("instance-delete");
    EXPECT_FALSE(dialog.state().instances_state.read().removal_pending);
    dialog.launcher->update([](Launcher& l) { l.playing.end_launch(); });
    dialog.window->draw();
    dialog.window->click("instance-delete");
    EXPECT_NE(dialog.text().find("Move Survival to the Trash"), std::string::npos);
    dialog.window->click("instance-keep");
    EXPECT_FALSE(dialog.state().instances_state.read().removal_pending);
    EXPECT_FALSE(dialog.shows("instance-remove-prompt"));

    // A trash that can't take it: the question becomes the failure, and asks again.
    auto blocked = dialog.root.write("not-a-folder", "x");
    dialog.root.env().set("VARNETH_LAUNCHER_TRASH", blocked.string());
    dialog.window->click("instance-delete");
    dialog.window->click("instance-trash");
    ASSERT_TRUE(dialog.state().instances_state.read().removal_error);
    EXPECT_TRUE(instances::find_instance(made.id).has_value());
    EXPECT_NE(dialog.text().find(dialog.state().instances_state.read().removal_error->substr(0, 12)), std::string::npos);
    EXPECT_TRUE(dialog.shows("instance-trash")) << "Move to Trash is offered again";
    dialog.window->click("instance-keep");
    EXPECT_FALSE(dialog.state().instances_state.read().removal_pending);
    EXPECT_FALSE(dialog.state().instances_state.read().removal_error);
    dialog.window->click("instance-delete");
    EXPECT_NE(dialog.text().find("Move Survival to the Trash"), std::string::npos);
    dialog.root.env().set("VARNETH_LAUNCHER_TRASH", (dialog.root.path() / "trash").string());

    dialog.window->click("instance-trash");
    EXPECT_EQ(glass_toast::current()->message, "Deleted Survival");
    EXPECT_FALSE(dialog.state().instance_form.read()) << "the edited instance is gone";
    EXPECT_FALSE(instances::find_instance(made.id));
    EXPECT_FALSE(dialog.state().shared.settings.instance);
    EXPECT_FALSE(std::filesystem::exists(made.folder));

    // The main instance offers no removal.
    dialog.launcher->update([](Launcher& l) { open_instance_form(instances_parts(l), l.shared.instances.front()); });
    dialog.window->draw();
    EXPECT_EQ(dialog.form().editing, std::string(instances::k_main_id));
    EXPECT_FALSE(dialog.shows("instance-delete"));
}

TEST(InstanceDialog, TheShortcutRowMakesThenTrashesTheDesktopFile) {
    Dialog dialog;
    auto desktop = dialog.root.path() / "Desktop";
    dialog.root.env().set("VARNETH_LAUNCHER_DESKTOP", desktop.string());
    dialog.root.env().set("VARNETH_LAUNCHER_TRASH", (dialog.root.path() / "trash").string());
    testing::StandInPath programs(dialog.root.path() / "bin");
    programs.add_recorder("gio");
    programs.put_first_on_path(dialog.root.env());
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("sheet-shortcut"));
    EXPECT_NE(dialog.text().find("Create shortcut"), std::string::npos);

    dialog.window->click("sheet-shortcut");
    ASSERT_TRUE(dialog.state().caches.shortcut_notice);
    EXPECT_FALSE(dialog.state().caches.shortcut_notice->failed);
    EXPECT_EQ(dialog.state().caches.shortcut_notice->text, "Survival (Varneth).desktop is on your desktop: it plays Survival.");
    EXPECT_TRUE(std::filesystem::exists(desktop / "Survival (Varneth).desktop"));
    EXPECT_EQ(programs.calls("gio").size(), 1u);
    auto text = dialog.text();
    EXPECT_NE(text.find("Remove shortcut"), std::string::npos);
    EXPECT_NE(text.find("is on your desktop"), std::string::npos);

    dialog.window->click("sheet-shortcut");
    EXPECT_EQ(dialog.state().caches.shortcut_notice->text, "Survival's shortcut is in the trash.");
    EXPECT_EQ(glass_toast::current()->message, "Survival's shortcut is in the trash.");
    EXPECT_FALSE(std::filesystem::exists(desktop / "Survival (Varneth).desktop"));
    EXPECT_NE(dialog.text().find("Create shortcut"), std::string::npos);

    // A port entry offers no shortcut.
    auto port = made;
    port.id = "port:pack";
    port.kind = instances::InstanceKind::Port;
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances.push_back(port);
        open_instance_form(instances_parts(l), port);
    });
    dialog.window->draw();
    EXPECT_FALSE(dialog.shows("sheet-shortcut"));
}

// Texture icons come from the prepared game files of the selected instance's version:
// a block's first frame, then an item; none (and a caption) before the files are there.
TEST(InstanceDialog, TextureIconsAppearOnceTheGameIsPrepared) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.selected_version = "v0.3.0";
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    EXPECT_TRUE(dialog.shows("instance-icons-later"));
    EXPECT_FALSE(dialog.shows("instance-icon-oak_planks"));

    auto client = versions::version_client_dir("v0.3.0");
    dialog.root.write(client / "varneth-resources.json", "{}");
    auto textures = client / "assets/minecraft/textures";
    // A two-frame strip, 16 wide and 32 tall: the icon is its top square.
    ui::ImageData strip{0, 16, 32, std::vector<std::uint8_t>(16 * 32 * 4, 255)};
    dialog.root.write(textures / "block/oak_planks.png", ui::image::encode_png(strip).value());
    ui::ImageData apple{0, 16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    dialog.root.write(textures / "item/apple.png", ui::image::encode_png(apple).value());
    dialog.root.write(textures / "block/bow.png", "not a picture");
    versions::forget_prepared_status();
    dialog.launcher->update([](Launcher& l) { l.caches.icon_images.clear(); });
    // The first frame asks for the textures; they are drawn after it and shown by the next.
    dialog.window->draw();
    dialog.window->draw();
    EXPECT_FALSE(dialog.shows("instance-icons-later"));
    EXPECT_TRUE(dialog.shows("instance-icon-oak_planks"));
    EXPECT_TRUE(dialog.shows("instance-icon-apple"));
    EXPECT_FALSE(dialog.shows("instance-icon-bow")) << "a texture that doesn't decode gets no tile";
    dialog.window->click("instance-icon-oak_planks");
    ASSERT_TRUE(dialog.form().icon);
    EXPECT_EQ(dialog.form().icon->kind, instances::InstanceIcon::Kind::Texture);
    EXPECT_EQ(dialog.form().icon->value, "oak_planks");

    // One entry per size and scale, misses included: none while asked for, drawn after the frame.
    dialog.launcher->update([](Launcher& l) {
        l.caches.icon_images.clear();
        for (auto [name, size] : {std::pair{"oak_planks", 28.0f}, std::pair{"oak_planks", 20.0f}, std::pair{"missing", 28.0f}}) {
            EXPECT_FALSE(game_icon_image(l.view_reads(), name, size, 1));
        }
        launcher::fill_view_asks(*l.channels.view_asks, l.caches);
        auto big = game_icon_image(l.view_reads(), "oak_planks", 28, 1);
        ASSERT_TRUE(big);
        EXPECT_EQ(big->width, 28u);
        EXPECT_EQ(big->height, 28u);
        EXPECT_NE(big, game_icon_image(l.view_reads(), "oak_planks", 20, 1));
        EXPECT_EQ(big, game_icon_image(l.view_reads(), "oak_planks", 28, 1));
        EXPECT_FALSE(game_icon_image(l.view_reads(), "missing", 28, 1));
        EXPECT_TRUE(l.caches.icon_images.contains("texture:missing@28"));
        EXPECT_TRUE(l.caches.icon_images.contains("texture:oak_planks@20"));
    });
}

TEST(InstanceDialog, AVarnethVersionPinStaysOnItsChannel) {
    Dialog dialog("new-instance-varneth");
    dialog.window->click("varneth-version-menu");
    EXPECT_NE(dialog.text().find("No version installed"), std::string::npos);
    EXPECT_NE(dialog.text().find("Loading releases"), std::string::npos);
    dialog.launcher->update([](Launcher& l) {
        auto release = [](std::string tag) {
            return release_selection::ReleaseRecord{.tag = tag, .asset = release_selection::ReleaseAsset{"https://x/" + tag, 1}};
        };
        l.shared.releases = {release("nightly-2026-01-15-b2"), release("nightly-2026-01-13-a1")};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    });
    dialog.window->draw();
    EXPECT_TRUE(dialog.shows("varneth-version-nightly-2026-01-15-b2"));
    EXPECT_FALSE(dialog.shows("varneth-version-nightly-2026-01-13-a1")) << "one Nightly a week on Stable";
    EXPECT_NE(dialog.text().find("Week of Jan 12"), std::string::npos);
    dialog.window->click("varneth-version-nightly-2026-01-15-b2");
    EXPECT_EQ(dialog.form().version, "nightly-2026-01-15-b2");
    EXPECT_FALSE(dialog.state().instances_state.read().version_menu_open);
    dialog.window->click("instance-channel-1");
    EXPECT_FALSE(dialog.form().version) << "switching the channel drops the pin";
    EXPECT_NE(dialog.text().find("Game version: Latest"), std::string::npos);

    // A pin that is neither released nor installed any more stays listed, and chosen.
    dialog.launcher->update([](Launcher& l) {
        l.instance_form.update([&](auto& form) { form->version = "nightly-2025-06-02-a1"; });
        l.instances_state.update([&](instance_form::InstancesState& state) { state.version_menu_open = true; });
    });
    dialog.window->draw();
    EXPECT_TRUE(dialog.shows("varneth-version-nightly-2025-06-02-a1"));
    EXPECT_NE(dialog.text().find("Other builds"), std::string::npos);
}

TEST(InstanceDialog, TheGlassVersionMenuPinsAndTheChannelSelectDropsThePin) {
    Dialog dialog("new-instance-varneth", true);
    // The sheet's body scrolls; the wheel brings a control into the card's view.
    auto into_view = [&](std::string const& id) {
        for (int turn = 0; turn < 60; ++turn) {
            auto card = dialog.window->window.find("instance-card")->bounds;
            auto found = dialog.window->window.find(id);
            ASSERT_TRUE(found) << id;
            if (found->bounds.origin.y + found->bounds.size.height <= card.origin.y + card.size.height - 80) return;
            dialog.window->send(ui::ScrollWheelEvent{dialog.window->middle("instance-card"), {0, -3}, ui::WheelUnit::Lines, {}});
            dialog.window->draw();
        }
        FAIL() << id << " stays out of view";
    };
    into_view("varneth-version-menu");
    dialog.window->click("varneth-version-menu");
    EXPECT_TRUE(dialog.state().instances_state.read().version_menu_open);
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("varneth-versions"));
    EXPECT_TRUE(dialog.shows("varneth-versions-notice")) << "no release list yet";
    EXPECT_NE(dialog.text().find("One build a week, fewer surprises"), std::string::npos);
    dialog.launcher->update([](Launcher& l) {
        auto release = [](std::string tag) {
            return release_selection::ReleaseRecord{.tag = tag, .asset = release_selection::ReleaseAsset{"https://x/" + tag, 1}};
        };
        l.shared.releases = {release("nightly-2026-01-15-b2"), release("nightly-2026-01-13-a1")};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
    });
    dialog.window->draw();
    EXPECT_FALSE(dialog.shows("varneth-version-nightly-2026-01-13-a1")) << "one Nightly a week on Stable";
    into_view("varneth-version-nightly-2026-01-15-b2");
    dialog.window->click("varneth-version-nightly-2026-01-15-b2");
    EXPECT_EQ(dialog.form().version, "nightly-2026-01-15-b2");
    EXPECT_FALSE(dialog.shows("varneth-versions")) << "a row closes the menu";
    EXPECT_NE(dialog.text().find("Game version: Week of Jan 12"), std::string::npos);
    dialog.window->click("instance-channel-Nightly");
    EXPECT_EQ(dialog.form().channel, instances::Channel::Nightly);
    EXPECT_FALSE(dialog.form().version) << "switching the channel drops the pin";
    EXPECT_NE(dialog.text().find("Every day's build: newest, may break"), std::string::npos);
    EXPECT_NE(dialog.text().find("Game version: Latest"), std::string::npos);
}

TEST(InstanceDialog, AVersionOnItsWayIsPinnedAndQueuedOnce) {
    Dialog dialog("new-instance-varneth");
    release_selection::ReleaseRecord release{.tag = "v0.3.0", .asset = release_selection::ReleaseAsset{"https://x/v", 1}};
    dialog.launcher->update([&](Launcher& l) {
        l.shared.releases = {release};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
        l.operations.push(launcher::Operation{release, launcher::OperationKind::Plain, std::nullopt});
        l.instance_form.update([&](auto& form) { form->version = "v0.3.0"; });
    });
    dialog.set_field(line_edit::Field::InstanceName, "Pinned");
    dialog.window->click("instance-save");
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read(); });
    auto made = instances::find_instance("Pinned");
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(made->version, "v0.3.0") << "not installed yet, but on its way";
    EXPECT_EQ(dialog.state().operations.waiting().size(), 1u);
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Home);
}

TEST_P(InstanceDialogLooks, TheEditedInstanceDrawsInBothLooksOffScreen) {
    bool glass = GetParam();
    Dialog dialog;
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    ui::WindowOptions options;
    options.viewport = {1180, 760};
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = made.id;
        open_instance_form(instances_parts(l), made);
        l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = k_commands_section; });
    });
    {
        dialog.launcher->update([&](Launcher& l) {
            l.shared.settings.theme = glass ? std::nullopt : std::optional<std::string>("nord");
            l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Dark);
        });
        auto root = [&](ui::Window& w) {
            return dialog.launcher->update([&](Launcher& l) {
                prepare_dialog(instances_parts(l));
                auto editor = *instance_editor(dialog_view(l), w);
                // After the frame, as the window's root: the pictures it asked for, shown by the next.
                launcher::fill_view_asks(*l.channels.view_asks, l.caches);
                return ui::div().id("root").relative().size_full().child(std::move(editor));
            });
        };
        window.draw(root);
        // The sheet rises into place; the picture is taken once it stands.
        clock.advance(std::chrono::milliseconds(400));
        window.draw(root);
        auto picture = (*offscreen)->render(window.draw(root));
        ASSERT_TRUE(picture) << picture.error();
        ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() /
                                                        (glass ? "instance_sheet_glass.png" : "instance_sheet_blocks.png")));
        auto card = window.find(glass ? "instance-sheet" : "instance-card");
        ASSERT_TRUE(card);
        auto pixel = [&](ui::Point at) {
            auto const* p = &picture->rgba[(std::size_t(at.y) * picture->width + std::size_t(at.x)) * 4];
            return std::array<int, 4>{p[0], p[1], p[2], p[3]};
        };
        EXPECT_NE(pixel({card->bounds.origin.x + 8, card->bounds.origin.y + 40}),
                  pixel({card->bounds.origin.x - 8, card->bounds.origin.y + 40}));
        EXPECT_TRUE(window.find("sheet-cat-Launch commands") && window.find("field-18"));
    }
    // The rest is the glass look's own.
    if (!glass) return;

    // The glass new form's loader cards: each logo is drawn where its card places it.
    dialog.launcher->update([&](Launcher& l) {
        l.shared.settings.theme = std::nullopt;
        l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Dark);
        open_instance_form(instances_parts(l), std::nullopt);
        set_instance_kind(instances_parts(l), form_ns::k_modded);
        l.instances_state.update([&](instance_form::InstancesState& state) { state.minecraft_versions = form_ns::minecraft_versions::Failed{"offline"}; });
    });
    auto root = [&](ui::Window& w) {
        return dialog.launcher->update([&](Launcher& l) {
            prepare_dialog(instances_parts(l));
            auto editor = *instance_editor(dialog_view(l), w);
            // After the frame, as the window's root: the pictures it asked for, shown by the next.
            launcher::fill_view_asks(*l.channels.view_asks, l.caches);
            return ui::div().id("root").relative().size_full().child(std::move(editor));
        });
    };
    window.draw(root);
    clock.advance(std::chrono::milliseconds(400));
    auto picture = (*offscreen)->render(window.draw(root));
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() / "instance_new_glass.png"));
    auto at = [&](ui::Point point) {
        auto const* p = &picture->rgba[(std::size_t(point.y) * picture->width + std::size_t(point.x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The forge mark's dark plate against the card it sits on.
    auto logo = window.find("loader-forge/logo");
    ASSERT_TRUE(logo);
    auto centre = ui::Point{logo->bounds.origin.x + 20, logo->bounds.origin.y + 6};
    EXPECT_NE(at(centre), at({logo->bounds.origin.x + 60, centre.y}));
}

}  // namespace
}  // namespace varneth::instances_page
