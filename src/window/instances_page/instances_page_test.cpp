// The instance dialog as a new user meets it, over a private data folder and a
// loopback Mojang: a new vanilla instance made from the start form with an empty name,
// the suggested names, Save's checks, an edit saved with Enter, the unsaved-changes
// question on Escape, and a shared pack dropped on the window.
#include "window/instances_page/instances_page.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/files.hpp"
#include "game/instances/create.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "support/zip_maker.hpp"
#include "window/glass_toast/toast.hpp"

namespace varneth::instances_page {
namespace {

using namespace std::chrono_literals;
namespace form_ns = instance_form;

// The newest entry is a snapshot and the latest release comes second, so a form that simply took
// the first entry would suggest 24w40a and fail the name checks below. The one older release gives
// the version list a second row to show.
constexpr char const* k_manifest = R"({
  "latest": {"release": "1.21.1", "snapshot": "24w40a"},
  "versions": [
    {"id": "24w40a", "type": "snapshot", "url": "x", "sha1": "x", "releaseTime": "2024-10-02T10:00:00+00:00"},
    {"id": "1.21.1", "type": "release", "url": "x", "sha1": "x", "releaseTime": "2024-08-08T12:24:45+00:00"},
    {"id": "1.20.6", "type": "release", "url": "x", "sha1": "x", "releaseTime": "2024-04-29T12:00:00+00:00"}
  ]
})";

// One Mojang for the whole test program: the launcher reads its address once a process.
testing::CannedServer& mojang() {
    // Built on the first call and then shared by the tests in the process, so its log of requests
    // also carries over from one dialog to the next until it is cleared.
    static testing::CannedServer server{testing::LoopbackServer::https()};
    return server;
}

// The launcher is given a pointer to ops and the window's view captures this, so a Dialog must
// stay where it was built. Members are destroyed in reverse order: the window goes first, then the
// launcher, and the ops and the data folder they used go last.
struct Dialog {
    testing::TempRoot root;
    ui::RecordingWindowOps ops;
    std::optional<ui::Entity<Launcher>> launcher;
    std::optional<ui::testing::TestWindow> window;

    explicit Dialog(std::optional<std::string> start = std::nullopt, bool glass = false) {
        // The replies and the environment are set up before create_launcher, so the launcher's
        // first request already finds the loopback server. Both loader lists are for 1.21.1, the
        // version the form settles on in these tests.
        mojang().reply("/mc/game/version_manifest_v2.json", k_manifest);
        mojang().reply("/fabric/v2/versions/loader/1.21.1", R"([{"loader": {"version": "0.16.5", "stable": true}},
                                                                 {"loader": {"version": "0.16.6-beta", "stable": false}}])");
        mojang().reply("/quilt/v3/versions/loader/1.21.1", R"([{"loader": {"version": "0.27.0", "stable": true}}])");
        // The server outlives each dialog; clearing its log lets a test count just the requests
        // made since its own dialog was built.
        mojang().forget_seen();
        // Each pair is the tail of an environment variable and the path under the one server that
        // takes that service's place.
        for (auto [name, path] : {std::pair{"FABRIC_META", "/fabric/v2"}, std::pair{"QUILT_META", "/quilt/v3"},
                                  std::pair{"FORGE_MAVEN", "/forge"}, std::pair{"NEOFORGE_MAVEN", "/neoforge"}}) {
            root.env().set(std::string("VARNETH_ENDPOINT_") + name, mojang().base_url() + path);
        }
        testing::trust_test_ca(root.env());
        root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", mojang().base_url());
        if (start) root.env().set("VARNETH_LAUNCHER_PAGE", *start);
        launcher::LauncherContext context;
        // With the workers off, messages are handled when a test calls drain_until, so state
        // changes that arrive by message happen at known points.
        context.start_workers = false;
        context.ops = &ops;
        // Reports success without writing, so a changed selection is seen in the launcher's
        // settings in memory and not in a settings file.
        context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
        launcher = launcher::create_launcher(context);
        // The form is opened before the window exists, so the first frame already draws it.
        launcher->update([&](Launcher& l) {
            l.palette.glass = glass;
            open_start_form(l, start);
        });
        // The view draws the instance editor and nothing else of the launcher. Once the form is
        // closed the column may be empty, which is how a finished dialog looks here.
        window.emplace([this](ui::Window& w) {
            return launcher->update([&](Launcher& l) {
                auto column = ui::div().id("root").relative().size_full();
                if (auto editor = instance_editor(l, w)) column = std::move(column).child(std::move(*editor));
                return column;
            });
        }, ui::Size{1180, 1400});
    }
    Launcher const& state() { return launcher->read(); }
    form_ns::InstanceForm const& form() { return *state().instance_form; }
    std::string field(std::uint8_t id) { return state().text_fields.text(id); }
    // Puts the text straight into the field's store instead of sending keys, then draws, so that
    // whatever the dialog works out while drawing has seen the new text before the next check.
    void set_field(std::uint8_t id, std::string text) {
        launcher->update([&](Launcher& l) { l.text_fields.by_id(id).set_text(std::move(text)); });
        window->draw();
    }
    bool shows(std::string_view id) { return window->window.find(id).has_value(); }
    std::string text() { return ui::testing::drawn_text(window->draw()); }
    template <class F>
    void drain_until(F done) {
        // Each round handles the waiting messages, draws and then tests the condition, so a
        // condition that already holds still gets one round. 2000 rounds with 5 ms of sleep give a
        // job at least ten seconds.
        for (int i = 0; i < 2000; ++i) {
            launcher->update([](Launcher& l) { l.handle_messages(); });
            window->draw();
            if (done(state())) return;
            std::this_thread::sleep_for(5ms);
        }
        // FAIL returns from this function alone: the test is marked as failed, but its remaining
        // lines still run.
        FAIL() << "the dialog's jobs never got there";
    }
    void wait_for_versions() {
        // Waits for the end of Loading rather than for success, so a failed fetch is reported at
        // once with its own message instead of running into the time limit.
        drain_until([](Launcher const& l) {
            return !std::holds_alternative<form_ns::minecraft_versions::Loading>(l.minecraft_versions);
        });
        if (auto const* failed = std::get_if<form_ns::minecraft_versions::Failed>(&state().minecraft_versions)) {
            FAIL() << failed->message;
        }
    }
};

// Runs the row filter on a hand-made list without a dialog. The table checks which ids come
// through and in what order; the lines after it check the detail text and a larger limit.
TEST(MinecraftVersionRows, FilterBySwitchesSearchAndLimit) {
    using minecraft::VersionKind;
    auto version = [](std::string id, VersionKind kind, std::string released = "2024-06-13T08:24:03+00:00") {
        minecraft::MinecraftVersion out;
        out.id = std::move(id);
        out.kind = kind;
        out.released = std::move(released);
        return out;
    };
    // The list mixes the kinds on purpose, and two entries carry odd dates: one is empty, and the
    // other has nine plain characters followed by a two-byte one, so a cut after ten bytes would
    // split that character.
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
    // The filter's values are, in order: show snapshots, show old versions, search text and row
    // limit. An empty filter shows releases alone. The search "combat" finds "Combat-1.20"
    // although the id has a capital, and a limit of 2 keeps the first two rows in list order.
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
    // Snapshots are off, so row 0 is 1.20.6 and the indexes run one behind the list above.
    auto rows = minecraft_version_rows(list, {false, true, "", 60});
    EXPECT_EQ(rows[0].detail, "Release \u00B7 2024-06-13");
    // An empty date leaves the kind and the separator standing, with nothing after them.
    EXPECT_EQ(rows[1].detail, "Release \u00B7 ");
    EXPECT_EQ(rows[2].detail, "Beta \u00B7 2024-06-13");
    EXPECT_EQ(rows[3].detail, "Alpha \u00B7 ") << "the tenth byte ends inside a character";

    // 500 matching releases against a limit of 100 must give exactly 100 rows.
    std::vector<minecraft::MinecraftVersion> many(500, version("1.0", VersionKind::Release));
    EXPECT_EQ(minecraft_version_rows(many, {false, false, "", 100}).size(), 100u);
}

// Follows one creation from the form to the store: the list arrives, the suggestion appears, the
// name is emptied, and Save still has to use the suggested one.
TEST(InstanceDialog, NewVanillaFromTheStartFormTakesTheSuggestedName) {
    Dialog dialog("new-instance-vanilla");
    ASSERT_TRUE(dialog.state().instance_form);
    EXPECT_EQ(dialog.form().kind, form_ns::k_vanilla);
    // The suggested name contains the release number, so it can be checked only after the version
    // list is in.
    dialog.wait_for_versions();
    EXPECT_EQ(dialog.field(k_name_field), "Vanilla 1.21.1");
    EXPECT_TRUE(dialog.shows("minecraft-version-1.20.6"));
    EXPECT_FALSE(dialog.shows("minecraft-version-24w40a")) << "snapshots wait for their switch";
    // Each version on two lines, its id over its kind and date; the chosen one ticked.
    auto shown = dialog.text();
    EXPECT_NE(shown.find("1.20.6"), std::string::npos);
    EXPECT_NE(shown.find("Release  2024-04-29"), std::string::npos);
    EXPECT_NE(shown.find("Release  2024-08-08"), std::string::npos);

    // An emptied name is no error: the toast and the lookup below both expect the suggested
    // "Vanilla 1.21.1".
    dialog.set_field(k_name_field, "");
    dialog.window->click("instance-save");
    // The click only starts the job. The form stays open and marked as saving until the answer is
    // handled in drain_until, which is when it closes.
    EXPECT_TRUE(dialog.form().saving);
    dialog.drain_until([](Launcher const& l) { return !l.instance_form; });
    auto toast = glass_toast::current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Created Vanilla 1.21.1");
    auto made = instances::find_instance("Vanilla 1.21.1");
    ASSERT_TRUE(made.has_value()) << made.error();
    ASSERT_TRUE(made->java);
    EXPECT_EQ(made->java->minecraft, "1.21.1");
    // The new instance also becomes the selected one.
    EXPECT_EQ(dialog.state().settings.instance, made->id);
    // Opening the form, choosing a version and creating the instance must together ask for the
    // version list a single time.
    EXPECT_EQ(mojang().times_asked("/mc/game/version_manifest_v2.json"), 1u);
}

TEST(InstanceDialog, SuggestedNamesFollowTheChoicesUntilTheUserTypes) {
    Dialog dialog;
    // The two names differ in case from each other, and both count as taken: "my varneth" blocks
    // the plain name and "My Varneth 2" blocks the next, which leaves "My Varneth 3".
    ASSERT_TRUE(instances::create_instance_in_roots("my varneth", "1.21.1"));
    ASSERT_TRUE(instances::create_instance_in_roots("My Varneth 2", "1.21.1"));
    dialog.launcher->update([](Launcher& l) {
        // The instances were made directly in the store, so the launcher's list has to be read
        // again before the form can see which names are taken.
        l.instances = instances::all_instances();
        open_instance_form(l, std::nullopt);
    });
    dialog.window->draw();
    EXPECT_EQ(dialog.field(k_name_field), "My Varneth 3");
    dialog.window->click("new-kind-2");
    dialog.wait_for_versions();
    EXPECT_EQ(dialog.field(k_name_field), "Fabric 1.21.1");
    // The loader's versions come in a request of their own, after the Minecraft list; the row
    // clicked next exists only once they have loaded.
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::loader_versions::Loaded>(l.instance_form->game.loader_version_list);
    });
    dialog.window->click("loader-version-0.16.6-beta");
    EXPECT_EQ(dialog.form().game.loader_version, "0.16.6-beta");
    dialog.window->click("loader-quilt");
    EXPECT_EQ(dialog.field(k_name_field), "Quilt 1.21.1");
    EXPECT_FALSE(dialog.form().game.loader_version) << "another loader forgets the chosen version";
    // From here the name is the user's. The switches to another loader and another kind, which
    // changed the suggestion before, must leave "Survival" alone.
    dialog.set_field(k_name_field, "Survival");
    dialog.window->click("loader-forge");
    dialog.window->click("new-kind-0");
    EXPECT_EQ(dialog.field(k_name_field), "Survival");
}

// Each case gets a fresh dialog, arranges one obstacle and presses Save. The save must not start,
// and the same sentence must be in the form's error and on the screen.
TEST(InstanceDialog, SaveChecksStopWithOneSentence) {
    struct Case {
        std::string name;
        std::function<void(Dialog&)> arrange;
        std::string error;
    };
    for (auto const& c : std::vector<Case>{
             {"a width without a height",
              [](Dialog& d) { d.set_field(k_width_field, "1280"); },
              "Window size: enter both width and height as positive whole numbers, or leave both empty."},
             {"a Java instance before Mojang's list",
              [](Dialog& d) {
                  d.launcher->update([](Launcher& l) {
                      // Putting Failed in place of the list before switching to vanilla leaves
                      // Save without a version to build from.
                      l.minecraft_versions = form_ns::minecraft_versions::Failed{"offline"};
                      set_form_kind(l, form_ns::k_vanilla);
                  });
              },
              "Mojang's version list isn't here yet."},
         }) {
        SCOPED_TRACE(c.name);
        Dialog dialog("new-instance-varneth");
        c.arrange(dialog);
        // The second case changes the launcher without drawing, so the frame is renewed before the
        // click.
        dialog.window->draw();
        dialog.window->click("instance-save");
        EXPECT_FALSE(dialog.form().saving);
        EXPECT_EQ(dialog.form().error, c.error);
        // Twenty characters are enough to tell the two sentences apart: "Window size: enter b" and
        // "Mojang's version lis".
        EXPECT_NE(dialog.text().find(c.error.substr(0, 20)), std::string::npos);
    }
}

// Covers an edit from start to store: no change, a change in spacing only, a refused memory value,
// and then a save by keyboard.
TEST(InstanceDialog, AnEditSavedWithEnterLandsInTheStore) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.instances = instances::all_instances();
        // The "edit-instance" start page names no instance, so the one to edit is selected first.
        l.settings.instance = made.id;
        open_start_form(l, "edit-instance");
    });
    dialog.window->draw();
    ASSERT_EQ(dialog.form().editing, made.id);
    // The choice of kind and the import button belong to making an instance and must be missing
    // while editing one.
    EXPECT_FALSE(dialog.shows("new-kind-0"));
    EXPECT_FALSE(dialog.shows("instance-import"));

    // Nothing changed: Save does nothing at all.
    dialog.window->click("instance-save");
    EXPECT_FALSE(dialog.form().saving);

    dialog.set_field(k_name_field, "Survival ");
    EXPECT_EQ(dialog.text().find("Not saved yet"), std::string::npos) << "a trailing space in the name is no change";
    // The trailing space is deliberate: the group counts as changed, and the store must later hold
    // "Friends" without it.
    dialog.set_field(k_group_field, "Friends ");
    EXPECT_NE(dialog.text().find("Not saved yet: General."), std::string::npos);
    // A fraction is refused even with a unit, while "8G" below is accepted and stored as 8 x 1024
    // = 8192 MB.
    dialog.set_field(k_memory_field, "8.5g");
    dialog.window->click("instance-save");
    EXPECT_EQ(dialog.form().error, "Maximum memory: enter a whole number of MB, or leave it empty for the default.");

    dialog.set_field(k_name_field, "Hardcore");
    dialog.set_field(k_memory_field, "8G");
    // The click moves the focus into a field, so Enter is pressed from inside the form.
    dialog.window->click("field-9");
    dialog.window->key("enter");
    // form() dereferences the optional, so the form's presence is tested first in the same
    // condition.
    ASSERT_TRUE(dialog.state().instance_form && dialog.form().saving);
    dialog.drain_until([](Launcher const& l) { return !l.instance_form; });
    EXPECT_EQ(glass_toast::current()->message, "Saved Hardcore");
    auto saved = instances::find_instance(made.id).value();
    EXPECT_EQ(saved.name, "Hardcore");
    EXPECT_EQ(saved.group, "Friends");
    EXPECT_EQ(saved.java->memory_mb, 8192u);
    // Reading the file shows that the edit reached the disk and not just the launcher's memory.
    auto stored = base::read_whole_file(dialog.root.launcher_home() / "instances.json").value();
    EXPECT_NE(stored.find("Hardcore"), std::string::npos);
}

// Walks through the question's states: Escape asks, a second Escape takes the question back, a
// third asks again, and Discard closes the form.
TEST(InstanceDialog, EscapeOnUnsavedChangesAsksFirst) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.instances = instances::all_instances();
        open_instance_form(l, made);
    });
    dialog.set_field(k_group_field, "Friends");
    // With the focus in a field, the Escape key has to get from that field to the dialog.
    dialog.window->click("field-10");
    dialog.window->key("escape");
    ASSERT_TRUE(dialog.state().instance_form);
    EXPECT_TRUE(dialog.form().confirm_discard);
    EXPECT_NE(dialog.text().find("Discard your changes?"), std::string::npos);
    // The question took the field away: the next Escape reaches the window root.
    dialog.launcher->update([](Launcher& l) { EXPECT_TRUE(escape_instance_form(l)); });
    // Answering the question with Escape means staying: the form is still open and the draft is
    // kept.
    EXPECT_FALSE(dialog.form().confirm_discard);
    dialog.launcher->update([](Launcher& l) { escape_instance_form(l); });
    dialog.window->draw();
    dialog.window->click("instance-discard");
    EXPECT_FALSE(dialog.state().instance_form);
    // The typed group was only in the draft, so the stored instance still has none.
    EXPECT_EQ(instances::find_instance(made.id).value().group, std::nullopt);
}

TEST(InstanceDialog, ADroppedSharedPackBecomesAnInstance) {
    Dialog dialog;
    auto pack = dialog.root.path() / "cabin.mrpack";
    // The pack's file list is empty, so its index alone describes the instance: the name Cabin and
    // Minecraft 1.21.1.
    testing::make_zip(pack, {{"modrinth.index.json",
                              R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Cabin",
                                  "files": [], "dependencies": {"minecraft": "1.21.1"}})"}});
    dialog.launcher->update([&](Launcher& l) { import_dropped_files(l, {pack}); });
    // The counter goes up during the drop itself, before any message is handled, so waiting for 0
    // afterwards can't end before the import has begun.
    EXPECT_EQ(dialog.state().import_running, 1u);
    dialog.drain_until([](Launcher const& l) { return l.import_running == 0; });
    EXPECT_EQ(dialog.state().import_message, "Made the instance Cabin from the shared file.");
    EXPECT_TRUE(instances::find_instance("Cabin").has_value());
}

}  // namespace
}  // namespace varneth::instances_page
