// The mods page's pieces: the modpacks view with the found instances and ported packs,
// an opened pack and a port started from it, the icons through the image cache, and the
// registry projects' ratings and stars.
#include "support/both_looks.hpp"
#include "window/mods/mods_page/mods_page.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "window/root/launcher_render/mods_links.hpp"
#include "support/window/mods_page_fixture.hpp"

namespace varneth::mods_page {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ModsPiecesLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ModsPiecesLooks, testing::k_both_looks, testing::look_name);

// The blocks look's modpacks view: the packs on this computer first, then, under a
// divider, "Browse modpacks" over the search for more.
TEST(ModsPage, TheBlocksModpacksViewPutsThePacksHereBeforeTheSearch) {
    Page page("modpacks");
    page.launcher.update([](launcher::Launcher& l) { l.shared.palette.glass = false; });
    page.settle();
    auto drawn = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(drawn.find("Browse the Varneth Registry"), std::string::npos) << drawn;
    auto packs = page.find("modpacks"), browse = page.find("modpacks-browse"), search = page.find("mods-toolbar");
    ASSERT_TRUE(packs && browse && search && page.find("modpacks-divider"));
    EXPECT_LT(packs->bounds.origin.y, browse->bounds.origin.y);
    EXPECT_LT(browse->bounds.origin.y, search->bounds.origin.y);
    EXPECT_NE(drawn.find("Browse modpacks"), std::string::npos);
}

TEST_P(ModsPiecesLooks, TheModpacksViewImportsTheChosenPackAsAPortedPack) {
    bool glass = GetParam();
    Page page("modpacks");
    page.settle();
    auto mrpack = page.root.path() / "Tiny Pack.mrpack";
    testing::make_zip(mrpack, {{"modrinth.index.json", nlohmann::json{{"formatVersion", 1}, {"game", "minecraft"},
                                                                      {"versionId", "1"}, {"name", "Tiny"},
                                                                      {"dependencies", {{"minecraft", "26.3"}}},
                                                                      {"files", nlohmann::json::array()}}.dump()}});
    page.launcher.update([&](launcher::Launcher& l) {
        l.shared.settings.theme = glass ? std::nullopt : std::optional<std::string>("nord");
        l.shared.palette_dirty = true;
    });
    // Two imports one after the other: the second finds the lines and the port of the first.
    for (std::size_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        page.window.draw();
        // A closed dialog changes nothing.
        page.ops.chosen = std::vector<fs::path>{};
        page.window.click("import-folder");
        page.launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
        ASSERT_FALSE(page.ops.choices.empty());
        EXPECT_TRUE(page.ops.choices.back().folders);
        EXPECT_EQ(page.ops.choices.back().accept_label, "Import");
        EXPECT_FALSE(page.mods().pack_job_running);
        EXPECT_FALSE(page.mods().page_message);
        EXPECT_EQ(page.shows("modpacks-log"), round > 0);  // the last import's lines stay

        // Of several chosen items the last one is imported.
        page.ops.chosen = std::vector<fs::path>{page.root.path() / "not a pack.mrpack", mrpack};
        page.window.click("import-file");
        EXPECT_FALSE(page.ops.choices.back().folders);
        page.pump([&] { return page.mods().page_message.has_value(); });
        EXPECT_FALSE(page.mods().pack_job_running);
        EXPECT_EQ(page.text_of("mods-message/text").substr(0, 36), "Tiny is imported as a ported pack: M");
        EXPECT_EQ(page.text_of("modpacks-log-state/text"), "Done");
        EXPECT_TRUE(page.shows("modpacks-log-0"));
        EXPECT_FALSE(page.shows("modpacks-log-6"));  // the last six lines at most
        std::size_t ports = 0;
        for (auto const& port : fs::directory_iterator(instances::ports_dir())) ports += fs::exists(port.path() / "coverage.md");
        EXPECT_EQ(ports, round + 1);

        // While an import runs, both import buttons are dimmed and start nothing.
        page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.pack_job_running = m.jobs.join(long_jobs::Touches::DataFolder); }); });
        page.window.draw();
        EXPECT_EQ(page.find("import-file")->style.opacity, 0.4f);
        EXPECT_EQ(page.text_of("modpacks-log-state/text"), "Working");
        page.window.click("import-file");
        page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.pack_job_running.leave(); }); l.mods.update([&](mods_state::ModsPageState& m) { m.page_message.reset(); }); });
    }
}

TEST(ModsPage, TheModpacksViewListsFoundInstancesAndPortedPacks) {
    Page page("modpacks");
    page.settle();
    // A Prism instance of another launcher, in its own folder with its game folder inside.
    auto prism = page.root.path() / "home/.local/share/PrismLauncher";
    page.root.write((prism / "prismlauncher.cfg").lexically_relative(page.root.path()), "");
    auto cozy = prism / "instances/Cozy";
    page.root.write((cozy / "instance.cfg").lexically_relative(page.root.path()), "name=Cozy Pack\n");
    page.root.write((cozy / "mmc-pack.json").lexically_relative(page.root.path()),
                    R"({"components": [{"uid": "net.minecraft", "version": "1.20.1"},
                                       {"uid": "net.fabricmc.fabric-loader", "version": "0.15.0"}]})");
    fs::create_directories(cozy / ".minecraft/mods");
    // One without a loader or mods is no pack to import.
    auto plain = prism / "instances/Plain";
    page.root.write((plain / "instance.cfg").lexically_relative(page.root.path()), "name=Plain\n");
    page.root.write((plain / "mmc-pack.json").lexically_relative(page.root.path()),
                    R"({"components": [{"uid": "net.minecraft", "version": "1.20.1"}]})");
    fs::create_directories(plain / ".minecraft/saves");
    // The scan ran on the first frame, before the instance was there: run it again.
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.import_scan_started = false; }); });
    page.window.draw();
    page.pump([&] { return !page.mods().import_scan_running && !page.mods().ports_loading; });
    ASSERT_EQ(page.mods().importable_instances.size(), 1u);
    auto const& found = page.mods().importable_instances[0];
    EXPECT_EQ(found.name, "Cozy Pack");
    EXPECT_EQ(found.details, "Prism Launcher  ·  Minecraft 1.20.1  ·  fabric 0.15.0");
    EXPECT_EQ(found.import_path, cozy);
    EXPECT_TRUE(page.shows("found-0"));
    EXPECT_TRUE(page.shows("modpacks-empty"));
    EXPECT_FALSE(page.shows("modpacks-opened"));

    // Import reads the instance folder into a port, which opens; the row then opens it.
    page.window.click("found-0");
    page.pump([&] { return !page.mods().pack_job_running && page.mods().page_message.has_value(); });
    ASSERT_EQ(page.mods().ports.size(), 1u) << *page.mods().page_message;
    auto const name = page.mods().ports[0].name;
    EXPECT_EQ(name, found.port_key);
    EXPECT_EQ(page.mods().selected_port, name);
    EXPECT_TRUE(page.shows("modpacks-opened"));
    EXPECT_FALSE(page.shows("modpacks-empty"));
    EXPECT_FALSE(page.shows("modpacks-ports"));  // one pack: no switcher
    // Nothing in it to fetch and carry over: Port and "Use jars" are dimmed and start nothing.
    EXPECT_EQ(page.mods().ports[0].portable, 0u);
    EXPECT_EQ(page.find("pack-port")->style.opacity, 0.4f);
    EXPECT_EQ(page.find("pack-from")->style.opacity, 0.4f);
    page.window.click("pack-port");
    EXPECT_FALSE(page.mods().pack_job_running);
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.selected_port.reset(); }); });
    page.window.draw();
    page.window.click("found-0");
    EXPECT_EQ(page.mods().selected_port, name);
    EXPECT_FALSE(page.mods().pack_job_running) << "an imported instance is opened, not imported again";

    // A list read from disk lists the same pack.
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.ports_listed = false; }); l.mods.update([&](mods_state::ModsPageState& m) { m.ports.clear(); }); });
    page.window.draw();
    page.pump([&] { return !page.mods().ports_loading; });
    ASSERT_EQ(page.mods().ports.size(), 1u);
    EXPECT_EQ(page.mods().ports[0].title, "Cozy");
    auto folder = page.mods().ports[0].folder;
    ASSERT_TRUE(fs::exists(folder));

    // Remove twice deletes the port's folder; the other launcher's instance stays.
    page.window.click("pack-remove");
    EXPECT_EQ(page.mods().pack_pending_removal, name);
    EXPECT_TRUE(fs::exists(folder));
    page.window.draw();
    page.window.click("pack-remove");
    page.pump([&] { return !page.mods().pack_job_running && !page.mods().ports_loading && page.mods().ports_listed; });
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(cozy / "instance.cfg"));
    EXPECT_TRUE(page.mods().ports.empty());
    EXPECT_FALSE(page.mods().selected_port);
    EXPECT_FALSE(page.mods().pack_pending_removal);
    EXPECT_TRUE(page.shows("modpacks-empty"));
}

// A port folder as a finished port leaves it: its pack record and its coverage report.
fs::path write_port(testing::TempRoot& root, std::string const& id) {
    auto folder = instances::ports_dir() / id;
    auto rel = [&](std::string const& name) { return (folder / name).lexically_relative(root.path()); };
    root.write(rel("pack.json"), R"({"name": "Demo", "format": "mrpack", "minecraft": "1.21.1", "loader": "fabric",
                                     "loader_version": "0.16.0", "files": [], "overrides": {}})");
    auto row = [](std::string key, std::string name, std::string status, std::string plain, int waiting) {
        return nlohmann::json{{"key", key}, {"name", name}, {"class", "content"}, {"tier", "content"},
                              {"license", "MIT"}, {"license_kind", "permissive"}, {"status", status},
                              {"reason", "carried"}, {"plain", plain}, {"waiting", waiting}};
    };
    root.write(rel("coverage.json"),
               nlohmann::json::array({row("zeta", "Zeta", "not-yet", "", 0), row("alpha", "Alpha", "ported",
                                      "Its blocks and items came over and passed Varneth's checks; the mod's own code is not run.", 0),
                                      row("beta", "beta", "not-yet", "Waits.", 2), row("gone", "Gone", "not-needed", "", 0)})
                   .dump());
    return folder;
}

TEST_P(ModsPiecesLooks, TheOpenedPackShowsItsClassesItsModsAndPlaysOnlyWhenNoPortHoldsIt) {
    bool glass = GetParam();
    Page page("modpacks");
    page.settle();
    auto folder = write_port(page.root, "demo");
    // A port that stopped left its failure beside the pack, one note per line.
    page.root.write((folder / "left-off.txt").lexically_relative(page.root.path()),
                    "sodium: https://cdn.example/sodium.jar: timed out.\n\n  Nothing was carried over\n");
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.ports_listed = false; }); });
    page.window.draw();
    page.pump([&] { return !page.mods().ports_loading && !page.mods().ports.empty(); });
    page.launcher.update([&](launcher::Launcher& l) {
        l.shared.settings.theme = glass ? std::nullopt : std::optional<std::string>("nord");
        l.shared.palette_dirty = true;
        l.mods.update([&](mods_state::ModsPageState& m) { m.pack_filter = mods_state::k_all_classes; });
    });
    page.window.draw();
    ASSERT_EQ(page.mods().selected_port, "demo");
    // The tiles count every class; the list is by class, then by name.
    struct Tile {
        int id;
        char const* count;
    };
    for (auto const& tile : {Tile{0, "1"}, Tile{1, "0"}, Tile{2, "2"}, Tile{3, "1"}}) {
        SCOPED_TRACE(tile.id);
        EXPECT_EQ(page.text_of(fmt::format("pack-tile-{}/count/text", tile.id)), tile.count);
    }
    EXPECT_EQ(page.text_of("pack-mod-0/title/text"), "Alpha  (alpha)");
    EXPECT_EQ(page.find("pack-mod-0/status/label")->text_color, page.launcher.read().shared.palette.success.rgba());
    EXPECT_EQ(page.text_of("pack-mod-1/title/text"), "Zeta  (zeta)");  // names by their bytes: "Z" before "b"
    EXPECT_FALSE(page.shows("pack-mod-1/explanation"));
    EXPECT_EQ(page.text_of("pack-mod-1/detail/text"), "content · MIT · permissive: carried");
    EXPECT_EQ(page.text_of("pack-mod-2/title/text"), "beta");  // the key alone when the name is it
    EXPECT_EQ(page.text_of("pack-mod-2/explanation/text"),
              "Waits. It also waits for 2 mods it depends on that are not ported yet.");
    EXPECT_EQ(page.text_of("pack-mod-3/title/text"), "Gone  (gone)");
    EXPECT_EQ(page.text_of("pack-note-1/text"),
              "0 resource packs available. Enable them in the game's Resource Packs screen.");
    EXPECT_EQ(page.text_of("pack-note-2/text"), "Left off: sodium: https://cdn.example/sodium.jar: timed out.");
    EXPECT_EQ(page.text_of("pack-note-3/text"), "Left off: Nothing was carried over.");
    // No prepared version: Play waits, and the note says why.
    EXPECT_EQ(page.find("pack-play")->style.opacity, 0.4f);
    EXPECT_EQ(page.text_of("pack-note-4/text"), "Playing needs a prepared Varneth version (Play page).");
    // The coverage in words: the ported mod of the three that need porting, the two
    // not sorted yet; no partial line without a partial mod.
    EXPECT_EQ(page.text_of("pack-coverage-0/text"),
              "1 of 3 mods that need porting come over as content (blocks, items and structures); their own "
              "code does not run.");
    // The lead in the "ui" type in the text colour, the rest as captions in the muted colour.
    auto const& palette = page.launcher.read().shared.palette;
    auto lead = page.find("pack-coverage-0/text").value();
    EXPECT_EQ(lead.text_style.size, 14);
    EXPECT_EQ(lead.text_style.line_height, 21);
    EXPECT_EQ(lead.text_color, palette.text.rgba());
    auto caption = page.find("pack-coverage-1/text").value();
    EXPECT_EQ(caption.text_style.size, 12);
    EXPECT_EQ(caption.text_style.line_height, 18);
    EXPECT_EQ(caption.text_color, palette.text_muted.rgba());
    EXPECT_EQ(page.text_of("pack-coverage-1/text"),
              "Not yet: 0 are content mods Port can carry over, 0 need mod support Varneth does not have yet "
              "(machines, menus, behaviour, mobs, dimensions, client features), 2 are not sorted yet (not "
              "identified, or waiting on other mods or other work).");
    EXPECT_FALSE(page.shows("pack-coverage-2"));

    // A class the pack lacks empties the list; the tiles still count.
    page.window.click("pack-filter-Partial");
    page.window.draw();
    EXPECT_EQ(page.mods().pack_filter, 1);
    EXPECT_FALSE(page.shows("pack-mod-0"));
    EXPECT_EQ(page.text_of("pack-tile-0/count/text"), "1");
    page.window.click("pack-filter-Not yet");
    page.window.draw();
    EXPECT_EQ(page.text_of("pack-mod-0/title/text"), "Zeta  (zeta)");
    EXPECT_EQ(page.text_of("pack-mod-1/title/text"), "beta");
    EXPECT_FALSE(page.shows("pack-mod-2"));

    // While the pack is being ported, Play refuses it (one path written with a doubled
    // separator is the same pack) and Port and "Use jars" wait.
    page.launcher.update([&](launcher::Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) { m.porting_pack = folder.parent_path().string() + "//demo"; });
        launcher::play_pack(l, folder);
    });
    EXPECT_EQ(page.mods().page_message, "This pack is being ported. Play it once the port ends.");
    EXPECT_FALSE(page.launcher.read().playing.launching());
    page.window.draw();
    EXPECT_EQ(page.find("pack-port")->style.opacity, 0.4f);
    mods_page::port_ported_pack(*page.launcher.update([](launcher::Launcher& l) { return launcher_render::mods_link(l); }), false);
    EXPECT_FALSE(page.mods().pack_job_running);
    // The port's end lets the pack go.
    page.launcher.update([](launcher::Launcher& l) {
        l.message_sender().send(launcher::PortFinished{fail("stopped"), {}});
        l.handle_messages();
    });
    EXPECT_FALSE(page.mods().porting_pack);
    page.launcher.update([&](launcher::Launcher& l) { launcher::play_pack(l, folder); });
    EXPECT_NE(page.mods().page_message, "This pack is being ported. Play it once the port ends.");
}

// A port started from the opened pack, with the user's own jars, carries its content mod
// with the game's tables of the version the selected instance plays once that version
// is prepared.
TEST(ModsPage, APortFromThePageReadsTheGameTablesOfThePreparedVersion) {
    Page page("modpacks");
    page.settle();
    // Modrinth knows the pack's one jar as a decoration mod, so the port carries it.
    auto jars = page.root.path() / "JARS";
    fs::create_directories(jars);
    testing::make_zip(jars / "blocks.jar", {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"blocks\"\n"},
                                            {"assets/blocks/blockstates/a.json", "{}"}});
    auto bytes = base::read_whole_file(jars / "blocks.jar").value();
    auto sha1 = base::digest_hex(base::DigestKind::Sha1, bytes);
    auto modrinth = testing::LoopbackServer::http();
    page.root.env().set("VARNETH_ENDPOINT_MODRINTH_API", modrinth->base_url());
    page.root.env().set("VARNETH_ENDPOINT_NEOFORGE_MAVEN", "http://127.0.0.1:1");
    modrinth->server().Post("/version_files", [sha1](httplib::Request const&, httplib::Response& response) {
        response.set_content(nlohmann::json{{sha1, {{"project_id", "P"}, {"version_number", "1"}}}}.dump(), "application/json");
    });
    modrinth->server().Get("/projects", [](httplib::Request const&, httplib::Response& response) {
        response.set_content(R"([{"id": "P", "slug": "blocks", "title": "Blocks", "categories": ["decoration"]}])",
                             "application/json");
    });
    auto mrpack = page.root.path() / "Blocks Pack.mrpack";
    nlohmann::json file{{"path", "mods/blocks.jar"}, {"hashes", {{"sha1", sha1}, {"sha512", std::string(128, '0')}}},
                        {"downloads", nlohmann::json::array()}, {"fileSize", bytes.size()}};
    testing::make_zip(mrpack, {{"modrinth.index.json",
                                nlohmann::json{{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1"},
                                               {"name", "Blocks"}, {"dependencies", {{"minecraft", "26.3"}, {"neoforge", "26.3.1"}}},
                                               {"files", nlohmann::json::array({file})}}.dump()}});
    page.ops.chosen = std::vector<fs::path>{mrpack};
    page.window.click("import-file");
    page.pump([&] { return !page.mods().pack_job_running && page.mods().page_message.has_value(); });
    ASSERT_EQ(page.mods().ports.size(), 1u) << *page.mods().page_message;
    ASSERT_EQ(page.mods().ports[0].portable, 1u);

    // The version the instance plays is prepared: its client folder reads as ready.
    page.root.write(versions::version_client_dir("v1") / "varneth-resources.json", "{}");
    versions::forget_prepared_status();
    page.launcher.update([](launcher::Launcher& l) { l.shared.selected_version = "v1"; });
    page.window.draw();
    page.ops.chosen = std::vector<fs::path>{jars};
    page.window.click("pack-from");
    EXPECT_EQ(page.ops.choices.back().accept_label, "Use these jars");
    page.pump([&] { return page.mods().porting_pack.has_value(); });
    page.pump([&] { return !page.mods().pack_job_running; });
    auto const& log = page.mods().port_log;
    ASSERT_NE(std::ranges::find_if(log, [](auto const& line) { return line.starts_with("blocks: 1 files"); }), log.end())
        << ::testing::PrintToString(log) << page.mods().page_message.value_or("");
    // The folder holds no block list of the game: the port says it read the folder.
    EXPECT_NE(std::ranges::find_if(log, [](auto const& line) { return line.starts_with("templates not limited to the game's blocks"); }),
              log.end()) << ::testing::PrintToString(log);
}

TEST(ModsPage, IconsComeThroughTheImageCacheAndOnlyFromItsServers) {
    Page page("resourcepacks");
    auto shown = pack("shown");
    shown.icon_url = page.modrinth.base_url() + "/data/shown/icon.png";
    auto elsewhere = pack("elsewhere");
    elsewhere.icon_url = "https://example.org/icons/elsewhere.png";
    auto plain = pack("plain");
    page.modrinth.server().reply("/data/shown/icon.png", picture_png(300, 300));
    for (auto const& project : {shown, elsewhere, plain}) page.modrinth.add_project(project);
    page.answer(0, {shown, elsewhere, plain}, 3);
    page.research();
    page.pump([&] { return page.shows("mods-row-shown/mods-icon-picture"); });

    auto const& pictures = page.mods().pictures;
    auto icon = pictures.at({shown.icon_url, 128});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 128u);
    EXPECT_TRUE(mod_images::cached_image_path(data_location::launcher_home(), shown.icon_url, 128));
    EXPECT_EQ(page.modrinth.server().times_asked("/data/shown/icon.png"), 1u) << "asked once, however many frames";
    // An address off the picture servers is never asked for and stays a letter.
    EXPECT_FALSE(pictures.at({elsewhere.icon_url, 128}));
    EXPECT_TRUE(page.shows("mods-row-elsewhere/mods-icon"));
    EXPECT_TRUE(page.shows("mods-row-plain/mods-icon"));

    // The project page's head shows the same picture, from the same entry.
    page.window.click("mods-row-shown");
    page.launcher.update([&](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::load_project_page(m, launcher::mods_context(l), l.mods.read().results[0]); }); });
    page.window.draw();
    EXPECT_TRUE(page.shows("mods-project/mods-icon-picture") || page.shows("mods-icon-picture"));
    EXPECT_EQ(page.modrinth.server().times_asked("/data/shown/icon.png"), 1u);

    // Installed, the pack's row shows the icon its project listed; one never listed
    // shows its letter.
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.project_view.reset(); }); });
    auto home = *page.mods().target_home;
    std::vector<mod_browser::Entry> entries;
    for (auto const* id : {"shown", "unlisted"}) {
        entries.push_back({.source = mod_browser::SourceId::Modrinth, .project = id, .slug = id, .title = id,
                           .kind = mod_browser::EntryKind::ResourcePack, .version = "1", .number = "1",
                           .file = std::string("resourcepacks/") + id + ".zip", .checksum = "SHA-512:00"});
        page.root.write(fs::relative(home / entries.back().file, page.root.path()), "pack");
    }
    ASSERT_TRUE(mod_browser::write_installed(home, entries));
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.synced_instance.reset(); }); });
    page.pump([&] { return page.shows("mods-installed-shown"); });
    EXPECT_TRUE(page.shows("mods-installed-shown/mods-icon-picture"));
    EXPECT_TRUE(page.shows("mods-installed-unlisted/mods-icon"));
    EXPECT_EQ(page.modrinth.server().times_asked("/data/shown/icon.png"), 1u);
}

TEST(ModsPage, RegistryProjectsShowTheirRatingsAndStars) {
    auto files = testing::make_temp_folder("mods-page-ratings");
    auto pack_file = files / "glass.zip";
    testing::make_zip(pack_file, {{"pack.mcmeta", R"({"pack": {"pack_format": 46, "description": "x"}})"}});
    auto version = fmt::format(R"({{"version": "1.0", "api": "46", "game": "26.3", "file": {{"name": "glass.zip",
        "url": "file://{}", "size": {}, "sha256": "{}"}}}})",
                               pack_file.string(), fs::file_size(pack_file),
                               base::file_digest_hex(base::DigestKind::Sha256, pack_file).value());
    auto project = [&](char const* id, char const* source, std::uint64_t stars, std::uint64_t downloads) {
        return fmt::format(R"({{"id": "{}", "kind": "resourcepack", "name": "Pack {}", "summary": "A pack",
            "license": "MIT", "source": "{}", "authors": ["Ann"], "downloads": {}, "stars": {}, "versions": [{}]}})",
                           id, id, source, downloads, stars, version);
    };
    auto index = fmt::format(R"({{"schema": 1, "projects": [{}, {}, {}]}})",
                             project("glass", "https://github.com/ann/glass", 1'500'000, 30),
                             project("wool", "https://example.org/wool", 0, 20),
                             project("stone", "https://github.com/ann/stone", 999, 10));
    Page page("resourcepacks", {1180, 2400}, index);
    page.root.env().set("VARNETH_MOD_RATINGS",
                        page.root.write("ratings.json", R"({"projects": {"glass": {"average": 4.5, "count": 1000}}})").string());
    mod_browser::sources::forget_ratings();
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::select_mods_source(m, launcher::mods_context(l), SourceNumber::Varneth); }); });
    page.settle();
    ASSERT_TRUE(page.shows("mods-row-glass")) << page.mods().error.value_or("");

    // The glass rows carry the star badge beside the downloads.
    EXPECT_EQ(page.text_of("mods-row-glass/mods-stars/text"), "1.5M");
    EXPECT_EQ(page.text_of("mods-row-stone/mods-stars/text"), "999");
    EXPECT_FALSE(page.shows("mods-row-wool/mods-stars"));  // its source is no repository

    struct Case {
        char const* id;
        std::optional<std::string> rating;
        int filled;
        bool badge;
    } const cases[] = {{"glass", "4.5 (1.0k)", 5, true}, {"wool", "No ratings yet", 0, false}, {"stone", std::nullopt, 0, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        page.window.click(std::string("mods-row-") + c.id);
        page.window.draw();
        EXPECT_EQ(page.shows("mods-detail-body/mods-rating/mods-rating-text"), c.rating.has_value());
        if (c.rating) { EXPECT_EQ(page.text_of("mods-detail-body/mods-rating/mods-rating-text/text"), *c.rating); }
        EXPECT_EQ(page.shows("mods-detail-body/mods-rating/star-4-on"), c.filled == 5);
        EXPECT_EQ(page.shows("mods-detail-body/mods-rating/mods-stars"), c.badge);
        EXPECT_FALSE(page.shows("mods-detail-policy"));
    }

    // A project the registry has notes on links its mod policy beside them.
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.registry_notes["glass"] = {"Reviewed by hand"}; }); });
    for (auto const* id : {"glass", "wool"}) {
        SCOPED_TRACE(id);
        page.window.click(std::string("mods-row-") + id);
        page.window.draw();
        EXPECT_EQ(page.shows("mods-detail-policy"), std::string_view(id) == "glass");
    }
    // The link opens the maker's page of the policy in the browser.
    testing::StandInPath stand_ins(page.root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(page.root.env());
    page.window.click("mods-row-glass");
    page.window.draw();
    page.window.click("mods-detail-policy");
    EXPECT_FALSE(page.shows("mods-message"));
    page.pump([&] { return !stand_ins.calls("xdg-open").empty(); });
    EXPECT_EQ(stand_ins.calls("xdg-open"), std::vector<std::vector<std::string>>{{"https://varneth.dev/mods/policy"}});

    // The project page offers rating on the site and starring the repository.
    page.launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::load_project_page(m, launcher::mods_context(l), l.mods.read().results[0]); }); });
    page.pump([&] { return page.mods().project_view && page.mods().project_view->details.has_value(); });
    page.window.draw();
    EXPECT_TRUE(page.shows("mods-page-rating/mods-rate"));
    EXPECT_TRUE(page.shows("mods-page-rating/mods-star"));
    EXPECT_EQ(page.text_of("mods-page-rating/mods-rating/mods-rating-text/text"), "4.5 (1.0k)");

    // The blocks look puts the rating line under a row's description.
    page.launcher.update([](launcher::Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) { m.project_view.reset(); });
        l.shared.settings.theme = "nord";
        l.shared.palette_dirty = true;
    });
    page.window.draw();
    page.window.draw();
    EXPECT_EQ(page.text_of("mods-row-wool/mods-rating/mods-rating-text/text"), "No ratings yet");
    EXPECT_EQ(page.text_of("mods-row-glass/mods-rating/mods-stars/text"), "1.5M");
    fs::remove_all(files);
}

}  // namespace
}  // namespace varneth::mods_page
