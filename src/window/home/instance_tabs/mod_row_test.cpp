// The content tabs' mod rows, in both looks: their status, the source line, a package's
// picture, kind and internals, the project icons, and the mods a native build left out.
#include "support/both_looks.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"

#include <gtest/gtest.h>

#include "support/focus_walk.hpp"
#include "support/window/instance_tabs_fixture.hpp"
#include "window/root/launcher_render/native_work.hpp"

namespace varneth::instance_tabs {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ModRowsLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ModRowsLooks, testing::k_both_looks, testing::look_name);

// ---- Mod rows: status, source, package facts, icons ----

tab_state::InstalledMod native_mod(std::string key) {
    tab_state::InstalledMod mod;
    mod.path = "varneth-native-mods/" + key + ".vmod";
    mod.name = key;
    mod.mod_id = std::move(key);
    mod.code_kind = tab_state::CodeKind::Native;
    return mod;
}

// The status of a row: first what the row itself says, then, for a native mod, this
// instance's build, the permission and the instance's native status.
TEST(InstanceTabs, AModsStatusIsTheFirstRuleThatApplies) {
    launcher::NativeBuildState native;
    auto plain = native_mod("plain");
    plain.mod_id.reset();
    auto off = native_mod("off");
    off.enabled = false;
    auto gone = native_mod("gone");
    gone.missing = true;
    auto broken = native_mod("broken");
    broken.notice = "varneth-mod.toml: missing";
    auto wasm = native_mod("sandboxed");
    wasm.code_kind = tab_state::CodeKind::Wasm;
    struct Case {
        char const* name;
        tab_state::InstalledMod mod;
        NativeFacts facts;
        std::optional<std::string> build_instance;
        bool building;
        std::vector<std::string> failed;
        ModStatus status;
    };
    NativeFacts ready{"main", 3, true};
    NativeFacts unbuilt{"main", 2, true};
    NativeFacts unknown{"main", 255, true};
    NativeFacts not_allowed{"main", 2, false};
    NativeFacts unfit{"main", 3, true, {"a"}};
    NativeFacts unfit_unknown{"main", 255, true, {"a"}};
    NativeFacts unfit_not_allowed{"main", 2, false, {"a"}};
    NativeFacts left_out{"main", 2, false, {"a"}, {{"b", "b was left out"}, {"a", "a was left out: clashes with b"}}};
    // The status job's answer: the build lacks "a" only.
    NativeFacts lacks_a{"main", 2, true, {}, {}, std::vector<std::string>{"a"}};
    std::vector<Case> const cases{
        {"the build lacks it", native_mod("a"), lacks_a, {}, false, {}, {"Needs build", Tone::Warning}},
        {"the build has it", native_mod("b"), lacks_a, {}, false, {}, {"Ready", Tone::Success}},
        {"the build has it while another builds", native_mod("b"), lacks_a, "main", true, {}, {"Ready", Tone::Success}},
        {"file gone beats off", gone, ready, {}, false, {}, {"File missing", Tone::Warning}},
        {"off beats everything native", off, unbuilt, "main", true, {"off"}, {"Off", Tone::Muted}},
        {"a package that can't be used", broken, ready, {}, false, {}, {"Failed", Tone::Danger}},
        {"no package id", plain, unknown, {}, false, {}, {"Ready", Tone::Success}},
        {"sandboxed code", wasm, unknown, {}, false, {}, {"Ready", Tone::Success}},
        {"failed in this instance's build", native_mod("a"), unbuilt, "main", false, {"a"}, {"Failed", Tone::Danger}},
        {"failed in another's build", native_mod("a"), unbuilt, "other", false, {"a"}, {"Needs build", Tone::Warning}},
        {"this instance builds", native_mod("a"), unbuilt, "main", true, {}, {"Building", Tone::Accent}},
        {"another instance builds", native_mod("a"), unbuilt, "other", true, {}, {"Needs build", Tone::Warning}},
        {"not allowed yet", native_mod("a"), not_allowed, {}, false, {}, {"Needs permission", Tone::Warning}},
        {"status still worked out", native_mod("a"), unknown, {}, false, {}, {"Reading the mods\u2026", Tone::Muted}},
        {"no instance", native_mod("a"), NativeFacts{{}, 255, true}, {}, false, {}, {"Reading the mods\u2026", Tone::Muted}},
        {"needs a build", native_mod("a"), unbuilt, {}, false, {}, {"Needs build", Tone::Warning}},
        {"up to date", native_mod("a"), ready, {}, false, {}, {"Ready", Tone::Success}},
        {"the plan says it does not fit", native_mod("a"), unfit, {}, false, {}, {"Does not fit", Tone::Warning}},
        {"does not fit, status still worked out", native_mod("a"), unfit_unknown, {}, false, {}, {"Does not fit", Tone::Warning}},
        {"permission comes before the plan", native_mod("a"), unfit_not_allowed, {}, false, {}, {"Needs permission", Tone::Warning}},
        {"failing here comes before the plan", native_mod("a"), unfit, "main", false, {"a"}, {"Failed", Tone::Danger}},
        {"left out of the build it plays, with why", native_mod("a"), left_out, "main", true, {"a"},
         {"Left out", Tone::Warning, "a was left out: clashes with b"}},
        {"a switched-off mod left out is off", off, NativeFacts{"main", 2, true, {}, {{"off", "off was left out"}}}, {}, false, {},
         {"Off", Tone::Muted}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        native.build_instance = c.build_instance;
        native.build_status = c.building ? std::optional<std::string>("Starting the build") : std::nullopt;
        native.build_failed_mods = c.failed;
        EXPECT_EQ(mod_status(native, c.facts, c.mod), c.status);
    }
}

TEST(InstanceTabs, AModsSecondLineSaysWhereItCameFrom) {
    auto entry = [](mod_browser::SourceId source, bool dependency) {
        mod_browser::Entry made;
        made.source = source;
        made.dependency = dependency;
        return made;
    };
    tab_state::InstalledMod local{.path = "mods/mods/sodium.jar", .name = "Sodium", .version = "0.6"};
    auto gone = local;
    gone.missing = true;
    auto noted = local;
    noted.notice = "Old format";
    auto pinned = local;
    pinned.origin = native_mods::Origin{.id = "glow", .version = "1.2", .owner = "alex", .repo = "glow", .tag = "v1.2", .commit = "0123456789abcdef", .asset = std::nullopt, .sha256 = ""};
    auto pinned_noted = noted;
    pinned_noted.origin = pinned.origin;
    auto from = [&](mod_browser::SourceId source, bool dependency) {
        auto mod = local;
        mod.entry = entry(source, dependency);
        return mod;
    };
    struct Case {
        tab_state::InstalledMod mod;
        bool with_file;
        std::string line;
    };
    for (auto const& [mod, with_file, line] : std::vector<Case>{
             {local, false, "Local file"},
             {local, true, "Local file \u00B7 sodium.jar"},
             {gone, false, "File missing"},
             {noted, true, "Old format"},
             {pinned, false, "from GitHub: alex/glow @ v1.2"},
             {pinned, true, "from GitHub: alex/glow @ v1.2"},
             {pinned_noted, true, "Old format"},
             {from(mod_browser::SourceId::Modrinth, false), false, "Modrinth"},
             {from(mod_browser::SourceId::CurseForge, false), true, "CurseForge"},
             {from(mod_browser::SourceId::Modrinth, true), false, "Modrinth \u00B7 needed by another mod"},
         }) {
        SCOPED_TRACE(line);
        EXPECT_EQ(mod_source_line(mod, with_file), line);
    }
}

// A Varneth instance's package tells the row its id, code and picture; a package that
// doesn't read says why in place of its source. A native mod's menu offers the build
// log and names the internals it uses, which the blocks row shows as a tag.
TEST_P(ModRowsLooks, ModRowsShowTheirPackagesPictureKindAndInternals) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    tabs.root.write(tabs.game / "varneth-mods/demo/varneth-mod.toml",
                    "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n");
    tabs.root.write(tabs.game / "varneth-mods/demo/icon.png", png_of(16, 16));
    tabs.root.write(tabs.game / "varneth-mods/broken.vmod", "not a zip");
    tabs.root.write(tabs.game / "varneth-mods.txt", "mod.demo:true\nmod.broken:true\n");
    auto entry = [](std::string title, std::string file) {
        mod_browser::Entry made;
        made.source = mod_browser::SourceId::Varneth;
        made.project = made.slug = made.title = std::move(title);
        made.file = std::move(file);
        made.number = "1.0.0";
        return made;
    };
    ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry("Demo", "varneth-mods/demo"), entry("Broken", "varneth-mods/broken.vmod")}));
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loaded = false; }); });
    ASSERT_TRUE(tabs.settle(mods_read));
    auto const& mods = tabs.tab().instance_mods.mods;
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_TRUE(mods[0].notice.has_value());
    EXPECT_FALSE(mods[0].mod_id);
    EXPECT_EQ(mods[1].mod_id, "demo");
    EXPECT_EQ(mods[1].code_kind, tab_state::CodeKind::Content);
    // The glass badge is named by the path and stands 20 px high, the blocks tag by the
    // kind's word at 18 px. Without a picture, a placeholder: the glass puzzle piece at
    // 17 px, the blocks box at half the tile.
    struct Shown {
        std::string kind;
        float kind_height;
        float placeholder;
    };
    auto const shown = testing::EachLook<Shown>{.glass = {"kind-varneth-mods/demo", 20, 17}, .blocks = {"mod-varneth-mods/demo/kind-Content", 18, 20}}.in(glass);
    auto const& kind = shown.kind;
    EXPECT_TRUE(tabs.shows_id(kind));
    // The glass line under the name starts with the version; the blocks row sets the
    // version beside the name, over the source alone.
    EXPECT_EQ(tabs.shows("1.0.0  Varneth"), glass);
    EXPECT_EQ(tabs.shows_id("mod-version-varneth-mods/demo"), !glass);
    EXPECT_FLOAT_EQ(tabs.frame->window.find(kind)->bounds.size.height, shown.kind_height);
    EXPECT_FALSE(tabs.shows_id("kind-varneth-mods/broken.vmod"));
    EXPECT_FALSE(tabs.shows_id("mod-varneth-mods/broken.vmod/kind-Content"));
    EXPECT_TRUE(tabs.shows("Failed"));
    // The package's picture is decoded off the UI thread and then drawn.
    EXPECT_TRUE(tabs.settle([&] { return drawn_in<ui::Image>(tabs, "mod-icon-varneth-mods/demo"); }));
    EXPECT_FALSE(drawn_in<ui::Image>(tabs, "mod-icon-varneth-mods/broken.vmod"));
    ASSERT_TRUE(tabs.shows_id("mod-icon-varneth-mods/broken.vmod/placeholder"));
    EXPECT_FLOAT_EQ(tabs.frame->window.find("mod-icon-varneth-mods/broken.vmod/placeholder")->bounds.size.width,
                    shown.placeholder);

    // A native mod with three internals, as a read would give it.
    tabs.launcher->update([](launcher::Launcher& l) {
        auto mod = native_mod("deep");
        mod.internals = {"world::tick", "world::save", "chunk::load"};
        l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.mods = {mod}; });
    });
    tabs.frame->draw();
    if (glass) {
        tabs.frame->click("mod-more-varneth-native-mods/deep.vmod");
        // The menu's narrow entry may cut its count off; the id and the words are there.
        EXPECT_TRUE(tabs.shows("Uses game internals"));
        EXPECT_TRUE(tabs.shows_id("mod-menu-internals"));
        tabs.frame->click("mod-menu-internals");
        EXPECT_TRUE(tabs.state().nav.open_menu.has_value());
        tabs.frame->click("mod-menu-log");
        EXPECT_TRUE(tabs.state().build_log.open);
        EXPECT_FALSE(tabs.state().nav.open_menu.has_value());
    } else {
        EXPECT_TRUE(tabs.shows_id("internals-varneth-native-mods/deep.vmod"));
        EXPECT_TRUE(tabs.shows("Uses game internals (3)"));
    }
}

// 150 Modrinth mods without `project-icons.json`: one request names the first 100 and
// its answer is written down; listing again asks nothing, and the rows draw the icon.
TEST(InstanceTabs, ProjectIconsAreAskedForOnceAndKept) {
    testing::TempRoot root;
    testing::CannedServer modrinth;
    root.env().set("VARNETH_ENDPOINT_MODRINTH_API", modrinth.base_url());
    TabsAnswers answers;
    tab_state::TabsState state;
    std::vector<std::string> ids;
    for (int i = 0; i < 150; ++i) ids.push_back("p" + std::to_string(1000 + i));
    auto path = project_icons_path(ids);
    std::vector<std::string> first(ids.begin(), ids.begin() + 100);
    EXPECT_EQ(path, project_icons_path(first));
    EXPECT_TRUE(path.starts_with("/projects?ids=%5B%22p1000%22%2C%22p1001%22"));
    modrinth.reply(path, R"([{"id":"p1000","icon_url":"https://cdn.modrinth.com/data/p1000/icon.png"},)"
                         R"({"id":"p1001","icon_url":""},{"id":"p1002"}])");
    request_project_icons(state, Answers(answers.channel), ids);
    ASSERT_TRUE(answers.settle(state, [&] { return !state.project_icons.empty(); }));
    EXPECT_EQ(modrinth.times_asked(path), 1u);
    EXPECT_EQ(state.project_icons, (std::map<std::string, std::string>{{"p1000", "https://cdn.modrinth.com/data/p1000/icon.png"}}));
    auto file = project_icons_file(root.launcher_home());
    EXPECT_EQ(read_project_icons(file_text(file)), state.project_icons);

    // Asked again, in this run and (from the file) in the next: no request.
    request_project_icons(state, Answers(answers.channel), ids);
    tab_state::TabsState next_run;
    request_project_icons(next_run, Answers(answers.channel), {"p1000"});
    EXPECT_EQ(next_run.project_icons.size(), 1u);
    EXPECT_EQ(modrinth.seen().size(), 1u);

    for (auto const& [text, entries] : std::vector<std::pair<std::string, std::size_t>>{
             {R"({"a":"https://x/a.png","b":"https://x/b.png"})", 2}, {R"({"a":1})", 0}, {"[1]", 0}, {"{", 0}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_project_icons(text).size(), entries);
    }
}

// The selected instance plays a native build whose record is `record`, with the
// native mods "tides" and "calm" listed, native mods allowed, and its status worked out.
void play_native_build(Tabs& tabs, std::string const& record) {
    std::string const build = "native-0123456-000000000000";
    tabs.root.write(versions::version_dir(build) / "native-mods.json", record);
    ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; }));
    tabs.launcher->update([&](launcher::Launcher& l) {
        l.shared.instances[0].version = build;
        l.shared.installed_versions = {"v0.3.0", build};
        l.shared.settings.native_mods_allowed_at = 1;
        l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.mods = {native_mod("tides"), native_mod("calm")}; });
    });
    ASSERT_TRUE(tabs.settle([&] { return launcher::known_native_status(tabs.state().native) != 255; }));
}

// A mod the native build the instance plays left out says so, and why, from that
// build's own record; a planned mod beside it doesn't.
TEST_P(ModRowsLooks, AModTheNativeBuildLeftOutSaysSo) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    play_native_build(tabs, "{\"base\":\"v0.3.0\",\"varneth\":\"" + std::string(40, 'b') +
                                "\",\"target\":\"client\",\"left_out\":[{\"id\":\"tides\",\"version\":\"1\","
                                "\"why\":\"clash\",\"with\":\"calm\"}]}");
    auto items = tabs.launcher->update([](launcher::Launcher& l) { return native_panel::native_left_out_items({l.shared, l.native, l.permission}); });
    EXPECT_EQ(items, (std::vector<launcher::NativeLeftOutItem>{{"tides", "tides was left out: clashes with calm"}}));
    auto facts = tabs.launcher->update([&](launcher::Launcher& l) { return launcher_render::native_facts(l, launcher_render::native_window(tabs.launcher->downgrade())); });
    tabs.launcher->update([&](launcher::Launcher& l) {
        EXPECT_EQ(mod_status(l.native, facts, native_mod("tides")),
                  (ModStatus{"Left out", Tone::Warning, "tides was left out: clashes with calm"}));
        EXPECT_NE(mod_status(l.native, facts, native_mod("calm")).label, "Left out");
    });
    EXPECT_TRUE(tabs.shows("Left out"));
}

// Of an instance's native mods, only those its native build lacks say "Needs build";
// one the build was made from is ready, though the instance needs a new build.
TEST_P(ModRowsLooks, OnlyTheModsTheBuildLacksNeedABuild) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto native = tabs.game / "varneth-native-mods";
    fs::create_directories(native);
    for (auto const* id : {"calm", "tides"}) {
        testing::make_zip(native / (std::string(id) + ".vmod"),
                          {{"varneth-mod.toml", fmt::format("id = \"{}\"\nname = \"{}\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                                                            "capabilities = [\"registries\"]\n[native]\ngame = \"1.21\"\n"
                                                            "varneth = \"{}\"\nmixins = \"{}\"\n",
                                                            id, id, std::string(40, 'a'), std::string(40, 'b'))},
                           {"Cargo.toml", "[package]\n"},
                           {"src/lib.rs", "fn x() {}\n"}});
    }
    tabs.root.write(tabs.game / "varneth-mods.txt", "mod.calm:true\nmod.tides:true\n");
    play_native_build(tabs, R"({"profile":"optimized","mods":[{"id":"calm","version":"1.0.0"}]})");
    EXPECT_EQ(launcher::known_native_status(tabs.state().native), 2);
    auto facts = tabs.launcher->update([&](launcher::Launcher& l) { return launcher_render::native_facts(l, launcher_render::native_window(tabs.launcher->downgrade())); });
    tabs.launcher->update([&](launcher::Launcher& l) {
        EXPECT_EQ(mod_status(l.native, facts, native_mod("tides")), (ModStatus{"Needs build", Tone::Warning}));
        EXPECT_EQ(mod_status(l.native, facts, native_mod("calm")), (ModStatus{"Ready", Tone::Success}));
    });
    EXPECT_TRUE(tabs.shows("Needs build"));
    EXPECT_TRUE(tabs.shows("Ready"));
}

// Glass lists what the native build left out in its own section, in the record's
// order: an installed mod gets "Switch off", which takes it out of `varneth-mods.txt`
// (its file stays) unless another change holds the install lock; a mod not installed
// gets only its sentence. Blocks has no such section.
TEST(InstanceTabs, TheLeftOutRowsSwitchAnInstalledModOff) {
    struct Case {
        char const* name;
        bool glass;
        bool lock_held;
        char const* notice;
        char const* list_after;
    };
    std::string const list = "mod.tides:true\nmod.calm:true\n";
    Case const cases[] = {
        {"switched off", true, false, "tides is off.", "mod.calm:true\n"},
        {"another change runs", true, true, "Wait for the current operation to finish.", "mod.tides:true\nmod.calm:true\n"},
        {"blocks", false, false, nullptr, "mod.tides:true\nmod.calm:true\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs tabs(c.glass, glass_ui::HomeTab::Mods);
        tabs.root.write(tabs.game / "varneth-mods.txt", list);
        play_native_build(tabs, "{\"base\":\"v0.3.0\",\"varneth\":\"" + std::string(40, 'b') +
                                    "\",\"target\":\"client\",\"left_out\":[{\"id\":\"tides\",\"version\":\"1\","
                                    "\"why\":\"clash\",\"with\":\"calm\"},{\"id\":\"ghost\",\"version\":\"2\","
                                    "\"why\":\"clash\",\"with\":\"calm\"}]}");
        auto drawn = ui::testing::drawn_text(tabs.frame->draw());
        auto tides = drawn.find("tides was left out: clashes with calm");
        auto ghost = drawn.find("ghost was left out: clashes with calm");
        EXPECT_EQ(tabs.shows_id("left-out-mods"), c.glass);
        EXPECT_EQ(tabs.shows_id("left-off-tides"), c.glass);
        EXPECT_FALSE(tabs.shows_id("left-off-ghost"));
        if (!c.glass) continue;
        ASSERT_NE(ghost, std::string::npos);
        EXPECT_LT(tides, ghost);
        std::optional<mod_package::files::InstallLockGuard> held;
        if (c.lock_held) held.emplace(*mod_package::files::try_acquire_install_lock(tabs.game));
        tabs.frame->click("left-off-tides");
        ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().instance_mods.working; }));
        EXPECT_EQ(tabs.tab().instance_mods.notice.text, c.notice);
        held.reset();
        EXPECT_EQ(base::read_whole_file(tabs.game / "varneth-mods.txt").value_or(""), c.list_after);
    }
}

// A turned-on native mod's status chip opens its route menu under the row: the log card
// closes it again, and allowing native mods is offered only in the glass look.
TEST_P(ModRowsLooks, ANativeModsChipOpensItsRouteMenu) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    tabs.launcher->update([](launcher::Launcher& l) {
        auto on = native_mod("deep");
        on.enabled = true;
        auto off = native_mod("resting");
        off.enabled = false;
        auto unplanned = native_mod("loose");
        unplanned.enabled = true;
        auto odd = native_mod("odd");
        odd.enabled = true;
        l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.mods = {on, off, unplanned, odd}; });
        l.shared.settings.native_mods_allowed_at = 1;
        l.native.preview_status = 2;
        l.native.preview_choice = std::vector<launcher::ModPlanEntry>{
            {"deep", 1, "", {"Fits this game too."}}, {"resting", 1, "", {"Fits."}}, {"odd", 3, "", {"It can't be read."}}};
    });
    tabs.frame->draw();
    // Glass puts the status inside the route chip; blocks gives the route an icon chip of its own.
    auto route = [&](std::string const& key) {
        return glass ? "mod-route-varneth-native-mods/" + key + ".vmod" : "route-" + key;
    };
    EXPECT_FALSE(tabs.shows_id(route("resting")));
    // A mod the plan doesn't hold shows its status, but no route chip.
    EXPECT_FALSE(tabs.shows_id(route("loose")));
    EXPECT_TRUE(tabs.shows_id("mod-status-varneth-native-mods/loose.vmod"));
    EXPECT_TRUE(tabs.shows("Does not fit"));
    EXPECT_TRUE(tabs.shows_id("mod-status-varneth-native-mods/deep.vmod"));
    if (!glass) {
        auto chip = tabs.frame->window.find(route("deep")).value();
        EXPECT_FLOAT_EQ(chip.bounds.size.width, 28);
        EXPECT_FLOAT_EQ(chip.bounds.size.height, 28);
        EXPECT_FLOAT_EQ(std::get<ui::Rgba>(chip.style.background.value()).a, 0.14f);
        // Resting on the chip names its build state on the look's own note block.
        EXPECT_FALSE(tabs.shows_id("note-tooltip"));
        tabs.frame->send(ui::MouseMoveEvent{tabs.frame->middle(route("deep")), std::nullopt, {}});
        tabs.frame->clock.advance(std::chrono::seconds(1));
        tabs.frame->draw();
        auto note = tabs.frame->window.find("note-tooltip");
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(std::get<ui::Rgba>(note->style.background.value()),
                  tabs.state().shared.palette.surface_solid.rgba());
    }
    tabs.frame->click(route("deep"));
    EXPECT_EQ(tabs.state().native.route_menu_key, "deep");
    if (!glass) {
        EXPECT_FLOAT_EQ(std::get<ui::Rgba>(tabs.frame->window.find(route("deep"))->style.background.value()).a, 0.24f);
    }
    EXPECT_TRUE(tabs.shows_id("route-menu"));
    EXPECT_TRUE(tabs.shows("Fits this game"));
    EXPECT_TRUE(tabs.shows("Fits this game too."));
    EXPECT_TRUE(tabs.shows("Turn off deep"));
    EXPECT_FALSE(tabs.shows_id("route-allow"));
    // The chip pressed again closes its menu: the press closes it from outside, and
    // its click does not open it again.
    tabs.frame->click(route("deep"));
    EXPECT_FALSE(tabs.state().native.route_menu_key.has_value());
    EXPECT_FALSE(tabs.shows_id("route-menu"));
    tabs.frame->click(route("deep"));
    EXPECT_EQ(tabs.state().native.route_menu_key, "deep");
    tabs.frame->click("route-log");
    EXPECT_TRUE(tabs.state().build_log.open);
    EXPECT_FALSE(tabs.state().native.route_menu_key.has_value());
    EXPECT_FALSE(tabs.shows_id("route-menu"));
    // Without the permission the glass menu offers it.
    tabs.launcher->update([](launcher::Launcher& l) { l.shared.settings.native_mods_allowed_at.reset(); });
    tabs.frame->click(route("deep"));
    EXPECT_EQ(tabs.shows_id("route-allow"), glass);
}

// The rows' pop-up menus hold the keyboard: the glass mod and world rows' "More" menus
// and a native mod's route menu in both looks, each opened by Enter on its button, keep
// Tab inside until Escape closes them and gives the focus back to the button.
TEST(InstanceTabs, TheRowMenusHoldTheKeyboardAndEscapeGivesItBack) {
    struct Case {
        bool glass;
        glass_ui::HomeTab tab;
        char const* hover;  // the row whose button shows only under the pointer
        char const* opener;
        char const* menu;
    };
    Case const cases[] = {
        {true, glass_ui::HomeTab::Mods, nullptr, "mod-more-varneth-native-mods/deep.vmod", "mod-menu"},
        {true, glass_ui::HomeTab::Mods, nullptr, "mod-route-varneth-native-mods/deep.vmod", "route-menu"},
        {false, glass_ui::HomeTab::Mods, nullptr, "route-deep", "route-menu"},
        {true, glass_ui::HomeTab::Worlds, "world-first", "world-first-more", "world-menu"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.glass ? "glass " : "blocks ") + c.opener);
        Tabs tabs(c.glass, c.tab);
        ASSERT_TRUE(tabs.read_all());
        ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; }));
        tabs.launcher->update([](launcher::Launcher& l) {
            auto mod = native_mod("deep");
            mod.enabled = true;
            l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.mods = {mod}; });
            l.shared.settings.native_mods_allowed_at = 1;
            l.native.preview_status = 2;
            l.native.preview_choice = std::vector<launcher::ModPlanEntry>{{"deep", 1, "", {"Fits."}}};
        });
        tabs.frame->draw();
        if (c.hover) tabs.hover(c.hover);
        ui::testing::expect_keyboard_held(*tabs.frame, c.opener, c.menu);
    }
}

}  // namespace
}  // namespace varneth::instance_tabs

namespace varneth::instance_tabs {
namespace {

// A GitHub package whose id a registry entry also holds is listed beside that entry,
// whose row switches that id and shows its native route: the package's row has no route,
// and in the glass look no switch (the blocks look keeps its package controls). It takes
// both back once the entry is gone.
TEST_P(ModRowsLooks, APackageWhoseIdAnEntryHoldsHasNoRouteNorGlassSwitch) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    auto manifest = "id = \"glow\"\nname = \"Glow\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n";
    auto native = tabs.game / "varneth-native-mods";
    fs::create_directories(native);
    fs::create_directories(tabs.game / "varneth-mods");
    testing::make_zip(native / "glow.vmod", {{"varneth-mod.toml", manifest}});
    testing::make_zip(tabs.game / "varneth-mods/glow.vmod", {{"varneth-mod.toml", manifest}});
    native_mods::Origin origin{"glow", "1.0.0", "owner", "repo", "1.0", std::string(40, 'c'), "glow.vmod", std::string(64, 'a')};
    tabs.root.write(native / "glow.origin.json", native_mods::write_origin(origin));
    ASSERT_TRUE(mod_browser::update_mods_list(tabs.game, {"glow"}, mod_browser::ModsListChange::Add));
    mod_browser::Entry entry;
    entry.source = mod_browser::SourceId::Varneth;
    entry.project = entry.slug = "glow";
    entry.title = "Glow";
    entry.file = "varneth-mods/glow.vmod";
    entry.number = "1.0.0";
    ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry}));
    tabs.launcher->update([](launcher::Launcher& l) {
        l.shared.settings.native_mods_allowed_at = 1;
        l.native.preview_status = 2;
        l.native.preview_choice = std::vector<launcher::ModPlanEntry>{{"glow", 1, "", {"Fits."}}};
        l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loaded = false; });
    });
    ASSERT_TRUE(tabs.settle(mods_read));
    ASSERT_EQ(tabs.tab().instance_mods.mods.size(), 2u);
    auto const package = std::string("varneth-native-mods/glow.vmod");
    auto route = glass ? "mod-route-" + package : std::string("route-glow");
    EXPECT_TRUE(tabs.shows_id("mod-switch-varneth-mods/glow.vmod"));  // the entry's own
    EXPECT_TRUE(tabs.shows_id("mod-" + package));
    EXPECT_TRUE(tabs.shows("from GitHub: owner/repo @ 1.0"));
    EXPECT_EQ(tabs.shows_id("mod-switch-" + package), !glass);
    EXPECT_FALSE(tabs.shows_id(route));
    EXPECT_TRUE(tabs.shows_id("mod-status-" + package));

    ASSERT_TRUE(mod_browser::write_installed(tabs.game, {}));
    fs::remove(tabs.game / "varneth-mods/glow.vmod");
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loaded = false; }); });
    ASSERT_TRUE(tabs.settle(mods_read));
    ASSERT_EQ(tabs.tab().instance_mods.mods.size(), 1u);
    EXPECT_TRUE(tabs.shows_id("mod-switch-" + package));
    EXPECT_TRUE(tabs.shows_id(route));
}

// A package added from GitHub has its update check and its source on its row, in both
// looks: dimmed while a GitHub request runs, "Update to {version}" once a check found
// one, whose press brings up the Mods page's review of it.
TEST_P(ModRowsLooks, APackageFromGithubOffersItsUpdateCheckOnItsRow) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    auto native = tabs.game / "varneth-native-mods";
    fs::create_directories(native);
    testing::make_zip(native / "glow.vmod", {{"varneth-mod.toml", "id = \"glow\"\nname = \"Glow\"\nversion = \"1.0.0\"\n"
                                                                  "api = \"0.2\"\ncapabilities = [\"registries\"]\n"}});
    native_mods::Origin origin{"glow", "1.0.0", "owner", "repo", "1.0", std::string(40, 'c'), "glow.vmod", std::string(64, 'a')};
    tabs.root.write(native / "glow.origin.json", native_mods::write_origin(origin));
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loaded = false; }); });
    ASSERT_TRUE(tabs.settle(mods_read));
    ASSERT_EQ(tabs.tab().instance_mods.mods.size(), 1u);
    EXPECT_TRUE(tabs.shows("from GitHub: owner/repo @ 1.0"));
    EXPECT_TRUE(tabs.shows_id("github-check-glow"));
    EXPECT_TRUE(tabs.shows_id("github-src-glow"));
    EXPECT_TRUE(tabs.shows_id("mod-switch-varneth-native-mods/glow.vmod"));
    auto row = tabs.frame->window.find("mod-varneth-native-mods/glow.vmod")->bounds;
    for (auto const* id : {"github-check-glow", "github-src-glow", "mod-switch-varneth-native-mods/glow.vmod"}) {
        SCOPED_TRACE(id);
        auto control = tabs.frame->window.find(id)->bounds;
        EXPECT_GE(control.origin.x, row.origin.x);
        EXPECT_LE(control.origin.x + control.size.width, row.origin.x + row.size.width);
    }
    // The switch stays active while a change of the list runs.
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.working = true; }); });
    tabs.frame->draw();
    EXPECT_FLOAT_EQ(tabs.frame->window.find("mod-switch-varneth-native-mods/glow.vmod")->style.opacity, 1.0f);
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.working = false; }); });

    tabs.launcher->update([](launcher::Launcher& l) { l.github.flow = launcher::github_flow::Working{"Asking"}; });
    tabs.frame->draw();
    EXPECT_FLOAT_EQ(tabs.frame->window.find("github-check-glow")->style.opacity, 0.4f);
    tabs.frame->click("github-check-glow");
    EXPECT_EQ(tabs.state().nav.page, launcher::Page::Home) << "a dimmed check does nothing";

    auto newer = mod_browser::github::GitHubSource{"owner", "repo", std::string(40, 'e'), "2.0"};
    tabs.launcher->update([&](launcher::Launcher& l) {
        l.github.flow = launcher::github_flow::Idle{};
        l.github.updates["glow"] = newer;
    });
    tabs.frame->draw();
    EXPECT_TRUE(tabs.shows("Update to owner/repo @ 2.0"));
    tabs.frame->click("github-update-glow");
    EXPECT_EQ(tabs.state().nav.page, launcher::Page::Mods);
    auto const* review = std::get_if<launcher::github_flow::Review>(&tabs.state().github.flow);
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->source.commit, newer.commit);
    EXPECT_EQ(review->key, std::optional<std::string>("glow"));
}

}  // namespace
}  // namespace varneth::instance_tabs
