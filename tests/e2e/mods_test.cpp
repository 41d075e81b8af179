// `mods` as a new user runs it, against a fake Modrinth on this computer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <functional>
#include <optional>
#include <span>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "mod_package/files/package_files.hpp"
#include "fake_code_host.hpp"
#include "launcher_run.hpp"
#include "support/fake_modrinth.hpp"
#include "support/temp_root.hpp"
#include "support/tar_maker.hpp"
#include "support/zip_maker.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::FakeFile;
using testing::FakeModrinth;
using testing::FakeProject;
using testing::FakeVersion;
using testing::TempRoot;

// The file's bytes "jar" are no zip archive, which is enough for a search reply. A test that has
// the launcher open the jar must put real archive bytes in versions[0].files[0] before adding the
// project to the fake server. The version is listed for 1.21.1 and Fabric, which decides what the
// launcher says of it before it looks inside.
FakeProject map_mod() {
    return FakeProject{.id = "MAPMOD01", .slug = "journey-map", .title = "Journey Map", .type = "mod",
                       .versions = {FakeVersion{.id = "jm1", .number = "6.0", .game_versions = {"1.21.1"},
                                                .loaders = {"fabric"},
                                                .files = {FakeFile{.name = "journeymap.jar", .bytes = "jar"}}}},
                       .categories = {"fabric", "utility"}};
}

// A resource pack whose file name holds a space, so the printed lines and the paths on disk are
// checked with one. Its bytes are the plain text "pack": installing it from the browser copies
// them as they are. The tests also take this project as the base of their modpacks by changing id,
// slug, type and file name, and keep its version number 2.1 and game version 26.3.
FakeProject clear_glass() {
    return FakeProject{.id = "GLASS001", .slug = "clear-glass", .title = "Clear Glass", .type = "resourcepack",
                       .versions = {FakeVersion{.id = "cg2", .number = "2.1", .game_versions = {"26.3"},
                                                .loaders = {"minecraft"},
                                                .files = {FakeFile{.name = "Clear Glass.zip", .bytes = "pack"}}}}};
}

// A mod made for 1.21.1 and Fabric, whose jar holds "jar {id}".
FakeProject fabric_mod(std::string id, std::string title, std::vector<std::string> needs = {}) {
    // The id is also the slug, the stem of the jar's name and the end of its contents, so a test
    // can name the file and compute its checksum without asking the fake: "lib-core" gives
    // mods/lib-core.jar holding "jar lib-core". It is copied each time because it is used again
    // further on, while title and needs are moved. The entries of needs are project ids, which
    // here equal the slugs.
    return FakeProject{.id = id, .slug = id, .title = std::move(title), .type = "mod",
                       .versions = {FakeVersion{.id = id + "-v", .number = "1.0", .game_versions = {"1.21.1"},
                                                .loaders = {"fabric"},
                                                .files = {FakeFile{.name = id + ".jar", .bytes = "jar " + id}},
                                                .requires_projects = std::move(needs)}}};
}

// The instance MC, playing 1.21.1 with Fabric; its game folder.
fs::path fabric_instance(TempRoot& root) {
    // The folder is mc and the name is MC; the tests pass the name to --instance and look for
    // files under the folder. The game version and loader have to match what fabric_mod lists,
    // 1.21.1 and fabric, or an install would find no version to take.
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21.1",
        "loader": {"kind": "fabric", "version": "0.16.9"}}}}})");
    auto home = root.varneth_home() / "instances/mc";
    // The empty options.txt is there to bring the instance's folder into being before the first
    // run.
    root.write(home / "options.txt", "");
    return home;
}

// One run of the launcher and what it must print.
struct RunCase {
    // The arguments as typed after the program's name, with options such as --json in the place
    // where the user would put them.
    std::vector<std::string> args;
    int status;
    // Both texts are compared whole, not searched: an empty string demands that the stream stays
    // silent, and a line too many fails the case.
    std::string out;
    std::string err;
};

// The cases run in their order against one home, so a row meets what the rows before it left
// behind, and moving a row can change what it should print. The checks are EXPECT, so one failing
// row does not hide the later ones, though they may then fail as a consequence; the trace names
// the arguments of the row at fault.
void expect_runs(std::span<RunCase const> cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto run = launcher(c.args);
        EXPECT_EQ(run.status.code, c.status);
        EXPECT_EQ(run.stdout_text, c.out);
        EXPECT_EQ(run.stderr_text, c.err);
    }
}

// One home lives through the whole test: an empty list, a search, a resource pack installed and
// removed, a Java mod ported, switched and removed, then a modpack installed twice. The later
// parts rely on the removals before them, since they expect a single installed record.
TEST(ModsCommand, SearchInstallListAndRemoveFromANewHome) {
    TempRoot root;
    FakeModrinth modrinth;
    // The endpoints go into the environment before the first run of the launcher, so that no
    // command of this test asks the real service.
    modrinth.point_endpoints(root.env());
    // Journey Map's jar keeps its data in 1.20's folders.
    auto map = map_mod();
    auto old_jar = root.path() / "journeymap.jar";
    // The folder data/journeymap/recipes is what dates this jar: Minecraft 1.21 renamed it to
    // recipe. The project still claims 1.21.1, so the answer "Made for Minecraft 1.20 or older"
    // can come from nothing but the jar's contents.
    testing::make_zip(old_jar, {{"fabric.mod.json", R"({"id": "journeymap", "version": "6.0"})"},
                                {"data/journeymap/recipes/a.json", "{}"}});
    // The check and the install with --everything open the jar, so the three letters map_mod gives
    // it are replaced by a real archive before the project is added.
    map.versions[0].files[0].bytes = base::read_whole_file(old_jar).value();
    modrinth.add_project(map);
    // Glow Blocks keeps its data in 1.21's folders: it is carried over.
    auto glow_jar = root.path() / "glowblocks.jar";
    testing::make_zip(glow_jar, {{"fabric.mod.json", R"({"schemaVersion": 1, "id": "glowblocks", "version": "1.0"})"},
                                 {"assets/glowblocks/models/block/lamp.json", R"({"parent": "block/cube_all"})"},
                                 {"data/glowblocks/recipe/lamp.json", R"({"type": "minecraft:crafting_shaped"})"}});
    // A copy of the other mod with its identity overwritten. The id and slug must both change, or
    // the fake would hold two projects under one name; the version is replaced as a whole, which
    // moves it from 1.21.1 to 26.3.
    auto glow = map_mod();
    glow.id = "GLOW0001";
    glow.slug = "glow-blocks";
    glow.title = "Glow Blocks";
    glow.versions[0] = FakeVersion{.id = "gb1", .number = "1.0", .game_versions = {"26.3"}, .loaders = {"fabric"},
                                   .files = {FakeFile{.name = "glowblocks.jar",
                                                      .bytes = base::read_whole_file(glow_jar).value()}}};
    modrinth.add_project(glow);
    modrinth.add_project(clear_glass());
    auto modpack = clear_glass();
    modpack.id = "PACK0001";
    modpack.slug = "sky-pack";
    modpack.type = "modpack";
    modpack.versions[0].files[0].name = "sky.mrpack";
    auto sky = root.path() / "sky.mrpack";
    // The empty files list is the reason the import's summary counts 0 in each state and 0 files,
    // and the reason there is nothing to port afterwards.
    testing::make_zip(sky, {{"modrinth.index.json", R"({"formatVersion": 1, "game": "minecraft", "versionId": "1",
        "name": "Sky", "dependencies": {"minecraft": "26.3"}, "files": []})"}});
    modpack.versions[0].files[0].bytes = base::read_whole_file(sky).value();
    modrinth.add_project(modpack);
    // The canned reply is stored under the path that search_path builds, so text, limit and kind
    // here must equal what `mods search map --kind mod` asks for. A change to the command's
    // default limit of 20 has to be made here too, or the fake has no reply for the request.
    mod_browser::sources::SearchQuery query{.text = "map", .limit = 20,
                                            .kind = mod_browser::sources::ProjectKind::Mod};
    modrinth.reply_search(mod_browser::sources::search_path(query), {map_mod()});

    // `mods` without a subcommand gives the sentence that `mods list` gives for an empty home, and
    // exits with 0: having nothing installed is no error.
    auto empty = launcher({"mods"});
    EXPECT_EQ(empty.status.code, 0) << empty.stderr_text;
    EXPECT_EQ(empty.stdout_text, "Nothing installed from the browser yet: varneth-launcher mods search <text>\n");

    auto search = launcher({"mods", "search", "map", "--kind", "mod"});
    EXPECT_EQ(search.status.code, 0) << search.stderr_text;
    EXPECT_EQ(search.stdout_text,
              "Journey Map  (journey-map)  Not checked · 1000 downloads\n  A project.\n"
              "  varneth-launcher mods check journey-map\n");

    // Every request of one command goes through the browser's one agent and its open
    // connection: the project, its versions and the file.
    modrinth.server().forget_seen();
    auto install = launcher({"mods", "install", "clear-glass"});
    EXPECT_EQ(install.status.code, 0) << install.stderr_text;
    // The counting starts at forget_seen, so the search before it adds nothing. The number of
    // requests is a lower bound, which leaves room for more of them, but the connection count is
    // exact: a second agent or a dropped connection would make it 2.
    EXPECT_GE(modrinth.server().seen().size(), 3u);
    EXPECT_EQ(modrinth.server().connections(), 1u);
    // The record is read through the launcher's own reader, and its checksum then serves as the
    // expected text. This shows that the printed lines and the record agree, not that the digest
    // is right; the test of files that are gone computes digests on its own. The size is asserted
    // because installed[0] is used right after.
    auto installed = mod_browser::read_installed(root.varneth_home());
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(install.stdout_text, "Clear Glass 2.1: resourcepacks/Clear Glass.zip (" + installed[0].checksum + ")\n");
    EXPECT_EQ(base::read_whole_file(root.varneth_home() / "resourcepacks/Clear Glass.zip").value(), "pack");

    auto list = launcher({"mods", "list"});
    EXPECT_EQ(list.stdout_text, "Clear Glass  2.1  (Modrinth, clear-glass)\n  resourcepacks/Clear Glass.zip  " +
                                    installed[0].checksum + "\n");
    auto json = nlohmann::ordered_json::parse(launcher({"--json", "mods", "list"}).stdout_text);
    ASSERT_EQ(json.size(), 1u);
    // The field count pins the shape of an item, so adding or dropping a field fails here and in
    // TheJsonListSaysWhatIsOnAndWhereItsFileIs; change both together.
    EXPECT_EQ(json[0].size(), 13u);
    // A resource pack reads as off straight after its install, although it can't be switched: the
    // row below shows `mods disable` refusing it because only mods turn on and off.
    EXPECT_EQ(json[0]["state"], "off");
    EXPECT_EQ(json[0]["current_file"], "resourcepacks/Clear Glass.zip");
    EXPECT_EQ(json[0]["source"], "modrinth");

    // The rows about journey-map show two stages. Without --everything its listed versions are
    // judged and none can be ported; with it the jar is read and the reason comes from inside. A
    // check that finds a mod doesn't run has done its work and exits with 0, while an install that
    // finds the same exits with 1. The two removals must stay last and in this order: the first
    // takes the record away, the second meets its absence.
    RunCase const cases[] = {
        {{"mods", "update", "--check"}, 0, "Clear Glass 2.1: up to date.\n", ""},
        {{"mods", "disable", "clear-glass"}, 1, "", "error: Clear Glass isn't a mod: only mods turn on and off.\n"},
        {{"mods", "install", "journey-map"}, 1, "",
         "error: Journey Map has no Fabric, NeoForge or Forge version Varneth can port.\n"},
        {{"mods", "check", "clear-glass"}, 1, "", "error: Clear Glass isn't a Java mod.\n"},
        {{"mods", "check", "journey-map", "--everything"}, 0,
         "Journey Map 6.0 (fabric journeymap): Doesn't run. Made for Minecraft 1.20 or older: Varneth ports mods made "
         "for 1.21 and later.\n",
         ""},
        {{"mods", "install", "journey-map", "--everything"}, 1, "",
         "error: Journey Map doesn't run in Varneth: Made for Minecraft 1.20 or older: Varneth ports mods made for "
         "1.21 and later.\n"},
        {{"mods", "search", "--source", "curseforge"}, 1, "", "error: CurseForge support is coming soon.\n"},
        {{"mods", "list", "--instance", "nope"}, 1, "", "error: No instance nope: varneth-launcher instance list shows them\n"},
        {{"mods", "remove", "clear-glass"}, 0, "Removed Clear Glass (resourcepacks/Clear Glass.zip).\n", ""},
        {{"mods", "remove", "clear-glass"}, 1, "", "error: clear-glass wasn't installed by the browser.\n"},
    };
    expect_runs(cases);
    EXPECT_FALSE(fs::exists(root.varneth_home() / "resourcepacks/Clear Glass.zip"));

    // A Java mod is carried into a package of its own, turned on, and can go again.
    auto carried = launcher({"mods", "install", "glow-blocks"});
    EXPECT_EQ(carried.status.code, 0) << carried.stderr_text;
    // The size of 1 also shows that the removal above took Clear Glass out of the record and that
    // the refused installs of Journey Map added nothing.
    auto glowing = mod_browser::read_installed(root.varneth_home());
    ASSERT_EQ(glowing.size(), 1u);
    // Only the beginning is compared, because the install of a ported mod may print more lines
    // after the one that names the package.
    EXPECT_TRUE(carried.stdout_text.starts_with("Glow Blocks 1.0: varneth-mods/glowblocks (" + glowing[0].checksum +
                                                ")\n"))
        << carried.stdout_text;
    // The port is a folder named after the mod's id, not the jar that was downloaded, whose name
    // was glowblocks.jar.
    EXPECT_TRUE(fs::is_directory(root.varneth_home() / "varneth-mods/glowblocks"));
    // The file is read anew at each call, so the calls before and after the switches see its state
    // at that moment. A missing file counts as empty text: after the removal it does not matter
    // whether the file is gone or holds nothing.
    auto selected = [&] { return base::read_whole_file(root.varneth_home() / "varneth-mods.txt").value_or(""); };
    EXPECT_EQ(selected(), "mod.glowblocks:true\n");
    // The mod was turned on by its install, so the switches go off, on, and then away. The removal
    // takes the folder and the mod's line in varneth-mods.txt with it, which the two checks after
    // the run look at.
    RunCase const switches[] = {
        {{"mods", "disable", "glow-blocks"}, 0, "Glow Blocks is off.\n", ""},
        {{"mods", "enable", "glow-blocks"}, 0, "Glow Blocks is on.\n", ""},
        {{"mods", "remove", "glow-blocks"}, 0, "Removed Glow Blocks (varneth-mods/glowblocks).\n", ""},
    };
    expect_runs(switches);
    EXPECT_FALSE(fs::exists(root.varneth_home() / "varneth-mods/glowblocks"));
    EXPECT_EQ(selected(), "");

    // A modpack is imported as a port of its own, ported at once when it brought anything
    // to port (this one brings nothing); its file stays beside the ports.
    // Installed again (with --json, which this road has no form for), it is updated in
    // its own port rather than made twice.
    auto const lines = "Sky: 0 ported, 0 partial, 0 not yet, 0 not needed (Minecraft 26.3  \u00b7  0 files)\n"
                       "Play it: varneth-launcher modpack play sky\n";
    // The same text is expected from both rounds: "Play it" names sky the second time too. Had the
    // second install made a port of its own, the name would be sky-2, the folder checked for
    // below.
    for (auto const& args : {std::vector<std::string>{"mods", "install", "sky-pack"},
                             std::vector<std::string>{"--json", "mods", "install", "sky-pack"}}) {
        auto pack = launcher(args);
        EXPECT_EQ(pack.status.code, 0) << pack.stderr_text;
        EXPECT_EQ(pack.stdout_text, lines);
    }
    EXPECT_TRUE(fs::exists(root.varneth_home() / "ports/sky/pack.json"));
    EXPECT_FALSE(fs::exists(root.varneth_home() / "ports/sky-2"));
    // The downloaded pack keeps the file name its version lists, sky.mrpack, in the shared
    // downloads folder.
    EXPECT_TRUE(fs::exists(root.varneth_home() / "ports/downloads/sky.mrpack"));
}

// The import's progress line on standard error and its summary on standard output
// count one pack alike, its resource pack among its files.
TEST(ModpackCommand, TheImportsTwoOutputsCountAlike) {
    TempRoot root;
    // With Modrinth pointed at a port of this computer where no server is started, the counts have
    // to come from the index and the archive alone.
    root.env().set("VARNETH_ENDPOINT_MODRINTH_API", "http://127.0.0.1:1");
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (auto const* name : {"a.jar", "b.jar", "c.jar"}) {
        // The jars exist nowhere: their digests are taken of their names, the downloads are empty,
        // and the size 5 is the length of a name such as "a.jar". The import has to classify them
        // from the index without fetching them.
        files.push_back({{"path", std::string("mods/") + name},
                         {"hashes", {{"sha1", base::digest_hex(base::DigestKind::Sha1, name)},
                                     {"sha512", base::digest_hex(base::DigestKind::Sha512, name)}}},
                         {"downloads", nlohmann::ordered_json::array()},
                         {"fileSize", 5}});
    }
    nlohmann::ordered_json index{{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1"}, {"name", "Counted"},
                                 {"dependencies", {{"minecraft", "26.3"}, {"neoforge", "26.3.1"}}}, {"files", files}};
    auto pack = root.path() / "counted.mrpack";
    // The zip under overrides is not listed in the index, yet it counts: three jars and this one
    // make 4 files, and 0 + 1 + 3 + 0 over the states comes to the same 4. Its contents need not
    // be a real archive for that.
    testing::make_zip(pack, {{"modrinth.index.json", index.dump()},
                             {"overrides/resourcepacks/look.zip", "not a zip"}});
    auto imported = launcher({"modpack", "import", pack.string()});
    // Asserted, since the two comparisons below would say little about an import that failed.
    ASSERT_EQ(imported.status.code, 0) << imported.stderr_text;
    EXPECT_NE(imported.stderr_text.find("Counted (neoforge 26.3.1, Minecraft 26.3): 4 files: [(\"ported\", 0), "
                                        "(\"partial\", 1), (\"not yet\", 3), (\"not needed\", 0)]\n"),
              std::string::npos)
        << imported.stderr_text;
    EXPECT_TRUE(imported.stdout_text.starts_with("Counted  (counted)\n  Minecraft 26.3  \u00b7  neoforge 26.3.1  \u00b7  "
                                                 "4 files\n  0 ported, 1 partial, 3 not yet, 0 not needed\n"))
        << imported.stdout_text;

    // A pack that names no loader, or neither a loader nor a game version, leaves those
    // words out of its title.
    struct Bare {
        // The value that replaces the index's dependencies; an empty object stands for a pack that
        // names neither loader nor game version.
        nlohmann::ordered_json dependencies;
        std::string title;
    };
    // With a game version alone the brackets hold just that, and with nothing to say the brackets
    // go too: the title is "Bare", not "Bare ()".
    Bare const bare[] = {{{{"minecraft", "1.21.1"}}, "Bare (Minecraft 1.21.1)"}, {nlohmann::ordered_json::object(), "Bare"}};
    for (auto const& c : bare) {
        SCOPED_TRACE(c.title);
        // The index and the pack's path are used again, with the archive rewritten in each round,
        // so every field that differs from the pack above is set before the dump.
        index["name"] = "Bare";
        index["dependencies"] = c.dependencies;
        index["files"] = nlohmann::ordered_json::array();
        testing::make_zip(pack, {{"modrinth.index.json", index.dump()}});
        auto run = launcher({"modpack", "import", pack.string()});
        ASSERT_EQ(run.status.code, 0) << run.stderr_text;
        // The line break in front ties the title to the beginning of its line and the colon closes
        // it, so a loader's name left in, or an empty pair of brackets, would not match.
        EXPECT_NE(run.stderr_text.find("\n" + c.title + ": 0 files: ["), std::string::npos) << run.stderr_text;
        // The last line of the output is two spaces, a path and a line break. The search for the
        // last two spaces finds that indent, the + 2 steps over it, and pop_back drops the line
        // break. What remains is the path of the coverage file, whose first line must carry the
        // same title as the progress line.
        auto folder = run.stdout_text.substr(run.stdout_text.rfind("  ") + 2);
        folder.pop_back();
        EXPECT_TRUE(base::read_whole_file(folder).value().starts_with("# Coverage: " + c.title + "\n")) << folder;
    }
}

// A Modrinth index of a format this launcher doesn't read is refused on every road
// that reads one, before anything is made: a file imported, and a modpack installed
// from Modrinth.
TEST(ModpackCommand, EveryRoadRefusesAnIndexOfAnotherFormat) {
    TempRoot root;
    FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    auto pack = root.path() / "later.mrpack";
    // Apart from its formatVersion the index is in order, with a name, a game version and an empty
    // file list, so nothing else can be the cause of the refusal.
    testing::make_zip(pack, {{"modrinth.index.json", R"({"formatVersion": 2, "game": "minecraft", "versionId": "1",
        "name": "Later", "dependencies": {"minecraft": "26.3"}, "files": []})"}});
    auto modpack = clear_glass();
    // The pack is offered through the fake service as well, with the same bytes, so the road
    // through `mods install` ends at the same index as the three that name a file.
    modpack.id = "LATER001";
    modpack.slug = "later-pack";
    modpack.type = "modpack";
    modpack.versions[0].files[0].name = "later.mrpack";
    modpack.versions[0].files[0].bytes = base::read_whole_file(pack).value();
    modrinth.add_project(modpack);
    // The roads may put different words in front of this sentence, so it is matched at the end of
    // standard error. Standard output must be empty on each road: nothing is announced before the
    // format is known.
    auto const refusal = "modrinth.index.json: formatVersion 2; this launcher reads 1\n";
    for (auto const& args : std::vector<std::vector<std::string>>{{"modpack", "import", pack.string()},
                                                                  {"instance", "import", pack.string()},
                                                                  {"instance", "import", pack.string(), "--java"},
                                                                  {"mods", "install", "later-pack"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_TRUE(run.stderr_text.ends_with(refusal)) << run.stderr_text;
    }
    // The pack is called Later and its file later.mrpack, so a port or an instance made from it
    // would carry the name later.
    EXPECT_FALSE(fs::exists(root.varneth_home() / "ports/later"));
    EXPECT_FALSE(fs::exists(root.varneth_home() / "instances/later"));
    // The refused download is not kept beside the ports.
    EXPECT_FALSE(fs::exists(root.varneth_home() / "ports/downloads/later.mrpack"));
}

// A chain whose dependency's file is damaged stops at that file: the sentence names the
// mod and what the chain installed before it, which stays installed and recorded.
TEST(ModsCommand, AChainThatFailsNamesTheModAndWhatStaysInstalled) {
    TempRoot root;
    FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    fabric_instance(root);
    modrinth.add_project(fabric_mod("fabric-core-api", "Fabric Core API", {}));
    auto pipes = fabric_mod("pipe-core", "Pipe Core", {});
    // A SHA-512 in hex has 128 digits, so the listed value has the right form and the install gets
    // as far as comparing it with the downloaded file.
    pipes.versions[0].files[0].listed_sha512 = std::string(128, '0');
    modrinth.add_project(pipes);
    // The order of the needs decides the outcome. Fabric Core API is installed first, Pipe Core
    // fails its checksum, and Pipe Addons, which would come after what it needs, is not reached.
    // With the two swapped nothing would be installed before the failure and the last sentence of
    // the message would have nothing to name.
    modrinth.add_project(fabric_mod("pipe-addons", "Pipe Addons", {"fabric-core-api", "pipe-core"}));

    auto run = launcher({"mods", "install", "pipe-addons", "--instance", "MC"});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.stderr_text, "error: Pipe Core 1.0: The SHA-512 checksum doesn't match: the file isn't the one its "
                               "source lists. Fabric Core API stays installed.\n");
    auto home = root.varneth_home() / "instances/mc";
    auto installed = mod_browser::read_installed(home);
    // Exactly one record: the mod that was asked for and the one that failed leave none, so the
    // list does not claim what isn't there.
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].project, "fabric-core-api");
    EXPECT_TRUE(fs::exists(home / "mods/fabric-core-api.jar"));
    EXPECT_FALSE(fs::exists(home / "mods/pipe-core.jar"));
    // The refused file must be gone under its final name and under the hidden name ending in .part
    // as well.
    EXPECT_FALSE(fs::exists(home / "mods/.pipe-core.jar.part"));
}

// One step of a journey: what is done to the disk first, then a run and what it prints.
struct JourneyStep {
    // May be empty, as the steps written with {} are; then nothing is done to the disk before the
    // run.
    std::function<void()> before;
    RunCase run;
};

// The function in before is called right in front of its own run, not when the table is built, so
// a file is deleted at its place in the story. The single run is passed on as a span of one
// element, which reuses the comparison of expect_runs without copying the case.
void expect_journey(std::span<JourneyStep const> steps) {
    for (auto const& step : steps) {
        if (step.before) step.before();
        expect_runs(std::span<RunCase const>(&step.run, 1));
    }
}

// A Java instance's mods as its player meets them after deleting files by hand or
// through `packs remove`: the record never claims a file that is gone, an install or
// update puts it back, and taking away a mod another one needs is told.
TEST(ModsCommand, AFileThatIsGoneIsSaidAndInstalledAgain) {
    TempRoot root;
    // The trash is placed inside the temporary folder, so `packs remove` does not put files in the
    // trash of whoever runs the tests, and the last check can find the pack there.
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    auto home = fabric_instance(root);
    modrinth.add_project(fabric_mod("lib-core", "Lib Core", {}));
    modrinth.add_project(fabric_mod("pipes", "Pipes", {"lib-core"}));
    // Unlike the mods' jars this is a real archive with a pack.mcmeta, because `packs remove` has
    // to meet it as a pack. Its bytes are kept, since the checksum and the comparisons at the end
    // need them.
    testing::make_zip(root.path() / "glass.zip", {{"pack.mcmeta", R"({"pack": {"description": "Glass"}})"}});
    auto glass_bytes = base::read_whole_file(root.path() / "glass.zip").value();
    modrinth.add_project(FakeProject{
        .id = "JGLASS01", .slug = "java-glass", .title = "Java Glass", .type = "resourcepack",
        .versions = {FakeVersion{.id = "jg1", .number = "1.0", .game_versions = {"1.21.1"}, .loaders = {"minecraft"},
                                 .files = {FakeFile{.name = "Java Glass.zip", .bytes = glass_bytes}}}}});
    // The expected checksums are computed here from the known contents, apart from the launcher's
    // record: "jar lib-core" is what fabric_mod puts in lib-core.jar.
    auto sum = [](std::string const& bytes) { return "SHA-512:" + base::digest_hex(base::DigestKind::Sha512, bytes); };
    auto const lib = sum("jar lib-core");
    auto const pipes = sum("jar pipes");
    auto const glass = sum(glass_bytes);
    // Returns the deletion as a function for a step to run later. The file's name is captured by
    // copy, because the parameter is gone by the time the step runs; home belongs to the test and
    // outlives the steps, so a reference to it holds.
    auto gone = [&](std::string const& file) { return [&, file] { fs::remove(home / file); }; };
    auto const lib_line = "Lib Core  1.0  (Modrinth, lib-core)\n  mods/lib-core.jar  " + lib + "\n";
    auto const needed_line = std::string("Needed by another mod or pack: Lib Core.\n");
    auto const in = std::vector<std::string>{"--instance", "MC"};
    // The instance goes to the end of the arguments. The list comes by value, so adding to it
    // leaves the caller's alone.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), in.begin(), in.end());
        return args;
    };
    // The order of the steps is the test. The dependency is installed first, so the list shows Lib
    // Core before Pipes until its record is replaced, after which Lib Core comes last. Disabling
    // or removing a mod that another one needs succeeds with 0 and warns on standard error, while
    // switching a mod whose file is gone fails with 1. The pack steps begin after both mods are
    // removed, which is why the list can then be empty.
    JourneyStep const steps[] = {
        {{}, {with({"mods", "install", "pipes"}), 0,
              "Lib Core 1.0: mods/lib-core.jar (" + lib + ")\nPipes 1.0: mods/pipes.jar (" + pipes + ")\n", ""}},
        {{}, {with({"mods", "disable", "pipes"}), 0, "Pipes is off.\n", ""}},
        {{}, {with({"mods", "list"}), 0,
              lib_line + "Pipes (off)  1.0  (Modrinth, pipes)\n  mods/pipes.jar  " + pipes + "\n" + needed_line, ""}},
        {{}, {with({"mods", "enable", "pipes"}), 0, "Pipes is on.\n", ""}},
        // Deleted by hand: listed as missing, refused a switch in words, put back by an install.
        {gone("mods/lib-core.jar"), {with({"mods", "list"}), 0,
              "Lib Core (missing)  1.0  (Modrinth, lib-core)\n  mods/lib-core.jar  " + lib +
                  "\nPipes  1.0  (Modrinth, pipes)\n  mods/pipes.jar  " + pipes + "\n" + needed_line +
                  "A missing file comes back with varneth-launcher mods install <slug>; varneth-launcher mods remove "
                  "<slug> forgets it.\n",
              ""}},
        {{}, {with({"mods", "disable", "lib-core"}), 1, "",
              "error: Lib Core's file mods/lib-core.jar is gone: varneth-launcher mods install lib-core puts it back, "
              "varneth-launcher mods remove lib-core forgets it.\n"}},
        {{}, {with({"mods", "update", "--check"}), 0,
              "Lib Core 1.0: mods/lib-core.jar is missing; varneth-launcher mods update lib-core installs it again.\n"
              "Pipes 1.0: up to date.\n", ""}},
        {{}, {with({"mods", "install", "lib-core"}), 0, "Lib Core 1.0: mods/lib-core.jar (" + lib + ")\n", ""}},
        {gone("mods/lib-core.jar"), {with({"mods", "update", "lib-core"}), 0, "Lib Core 1.0: mods/lib-core.jar\n", ""}},
        // The record put back moved to the end of the list, as every replaced one does.
        {{}, {with({"mods", "update"}), 0, "Pipes 1.0: up to date.\nLib Core 1.0: up to date.\n", ""}},
        // Taking away what another mod requires says so.
        {{}, {with({"mods", "disable", "lib-core"}), 0, "Lib Core is off.\n",
              "warning: Pipes needs Lib Core, which is off now: put it back with varneth-launcher mods enable lib-core.\n"}},
        {{}, {with({"mods", "remove", "lib-core"}), 0, "Removed Lib Core (mods/lib-core.jar).\n",
              "warning: Pipes needs Lib Core, which is removed now: put it back with varneth-launcher mods install "
              "lib-core.\n"}},
        {{}, {with({"mods", "remove", "pipes"}), 0, "Removed Pipes (mods/pipes.jar).\n", ""}},
        // A pack the browser installed and `packs remove` put in the trash leaves no record behind.
        {{}, {with({"mods", "install", "java-glass"}), 0,
              "Java Glass 1.0: resourcepacks/Java Glass.zip (" + glass + ")\n", ""}},
        {{}, {with({"packs", "remove", "Java Glass.zip"}), 0, "Java Glass.zip is in the trash.\n", ""}},
        {{}, {with({"mods", "list"}), 0, "Nothing installed from the browser yet: varneth-launcher mods search <text>\n", ""}},
        {{}, {with({"mods", "install", "java-glass"}), 0,
              "Java Glass 1.0: resourcepacks/Java Glass.zip (" + glass + ")\n", ""}},
    };
    expect_journey(steps);
    // The pack installed again is whole, and the copy put in the trash earlier is still there: the
    // new install neither took it back nor replaced it.
    EXPECT_EQ(base::read_whole_file(home / "resourcepacks/Java Glass.zip").value(), glass_bytes);
    EXPECT_EQ(base::read_whole_file(root.path() / "trash/Java Glass.zip").value(), glass_bytes);
}

// `--json mods list` gives each item's state and the name its file has now, as the game
// meets it: a switched-off mod by its ".disabled" name, a deleted one as missing.
TEST(ModsCommand, TheJsonListSaysWhatIsOnAndWhereItsFileIs) {
    TempRoot root;
    FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    auto home = fabric_instance(root);
    // The list keeps the order of installing, and the rows below are compared by position, so
    // these names and the rows must be in the same order. An install that fails ends the test
    // here, before it could shift the positions.
    for (std::string id : {"alpha", "beta", "gamma"}) {
        modrinth.add_project(fabric_mod(id, id));
        ASSERT_EQ(launcher({"mods", "install", id, "--instance", "MC"}).status.code, 0);
    }
    // One mod is switched off by the launcher and another deleted behind its back, which leaves
    // the three with one state apiece.
    ASSERT_EQ(launcher({"mods", "disable", "beta", "--instance", "MC"}).status.code, 0);
    fs::remove(home / "mods/gamma.jar");
    auto run = launcher({"--json", "mods", "list", "--instance", "MC"});
    ASSERT_EQ(run.status.code, 0) << run.stderr_text;
    auto json = nlohmann::ordered_json::parse(run.stdout_text);
    struct Row {
        std::string file;
        std::string state;
        // A JSON value rather than a string, so that it can hold the null that a deleted file
        // gives.
        nlohmann::ordered_json current;
    };
    // The file stays the name in the record throughout, while the current file follows the disk:
    // beta gained ".disabled" when it was switched off, and gamma has no name now.
    Row const rows[] = {{"mods/alpha.jar", "on", "mods/alpha.jar"},
                        {"mods/beta.jar", "off", "mods/beta.jar.disabled"},
                        {"mods/gamma.jar", "missing", nullptr}};
    // Asserted before the loop, which uses the list's size to index into the rows.
    ASSERT_EQ(json.size(), std::size(rows));
    for (std::size_t i = 0; i < json.size(); ++i) {
        SCOPED_TRACE(rows[i].file);
        EXPECT_EQ(json[i]["file"], rows[i].file);
        EXPECT_EQ(json[i]["state"], rows[i].state);
        EXPECT_EQ(json[i]["current_file"], rows[i].current);
        EXPECT_EQ(json[i].size(), 13u);
    }
}

// A data pack installed twice into one world is one copy, and the second install says
// it is there; `mods list` says where data packs are, since they live in their worlds.
TEST(ModsCommand, ADataPackInstalledTwiceIsOneCopy) {
    TempRoot root;
    FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    // The pack holds one function, which is where the "(1)" in the install's sentence comes from.
    testing::make_zip(root.path() / "drops.zip", {{"pack.mcmeta", R"({"pack": {"description": "Drops"}})"},
                                                  {"data/drops/function/hello.mcfunction", "say hello\n"}});
    auto bytes = base::read_whole_file(root.path() / "drops.zip").value();
    modrinth.add_project(FakeProject{
        .id = "DROPS001", .slug = "mob-drops", .title = "Mob Drops", .type = "datapack",
        .versions = {FakeVersion{.id = "md1", .number = "1.0.0", .game_versions = {"26.3"}, .loaders = {"datapack"},
                                 .files = {FakeFile{.name = "mob-drops-1.0.0.zip", .bytes = bytes}}}}});
    // The world's level.dat is just the word "level": for installing a data pack the folder is
    // accepted as the world w without the file being readable.
    root.write(root.varneth_home() / "saves/w/level.dat", "level");
    auto const datapacks = root.varneth_home() / "saves/w/datapacks";
    // The second row finds the same bytes under the same name and succeeds without adding
    // anything. The third shows that a data pack gets no record of its own in the browser's list,
    // which still says that nothing is installed and then points to the worlds that hold packs.
    RunCase const cases[] = {
        {{"mods", "install", "mob-drops", "--world", "w"}, 0,
         "Mob Drops 1.0.0 is in w's data packs as mob-drops-1.0.0.zip: the game turns it on when the world opens. "
         "Runs its function (1).\n",
         ""},
        {{"mods", "install", "mob-drops", "--world", "w"}, 0,
         "Mob Drops 1.0.0 is already in w's data packs as mob-drops-1.0.0.zip. Runs its function (1).\n", ""},
        {{"mods", "list"}, 0,
         "Nothing installed from the browser yet: varneth-launcher mods search <text>\n"
         "Data packs are in their worlds (w): varneth-launcher worlds datapack-list <world>\n",
         ""},
    };
    expect_runs(cases);
    auto json = nlohmann::ordered_json::parse(launcher({"--json", "mods", "install", "mob-drops", "--world", "w"}).stdout_text);
    // This is the third install of the same pack; added is false because the file was there
    // already, and the file's name is given all the same.
    EXPECT_EQ(json["file"], "mob-drops-1.0.0.zip");
    EXPECT_EQ(json["added"], false);
    // The folder's listing is compared as a whole, so a second copy would be found under whatever
    // name it was given.
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(datapacks)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"mob-drops-1.0.0.zip"});

    // Another file under that name is not the same pack: it stays, and the install says why.
    root.write(datapacks / "mob-drops-1.0.0.zip", "changed by hand");
    // The name is the same and the bytes differ, so the install fails instead of answering
    // "already in". The reading after it shows that the user's changed file was not overwritten.
    expect_runs(std::vector<RunCase>{
        {{"mods", "install", "mob-drops", "--world", "w"}, 1, "",
         "error: The world's data packs already hold another mob-drops-1.0.0.zip: take it out first to install Mob "
         "Drops 1.0.0.\n"}});
    EXPECT_EQ(base::read_whole_file(datapacks / "mob-drops-1.0.0.zip").value(), "changed by hand");
}

// The first half installs a mod from a release's file and follows it through listing, updates and
// removal. The second half installs the same mod from a commit's source archive, and the last part
// asks for a Java instance. The fake host serves both the API paths and the downloads, and its
// base address appears in the expected texts where the real site's would.
TEST(ModsCommand, NativeModsFromACodeHost) {
    TempRoot root;
    e2e::FakeCodeHost host;
    host.point(root);
    auto const web = host.base_url();
    // Forty characters is the length of a full Git commit id in hex.
    auto const commit = std::string(40, 'c');
    auto bundle = root.path() / "demo.vmod";
    // The package names the Varneth revision it was made for as forty times the letter a. The
    // listing further down compares that with the revision of the version being played, so the two
    // have to be changed together.
    testing::make_zip(bundle, {{"varneth-mod.toml", "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = "
                                                    "\"0.2\"\ncapabilities = [\"registries\"]\n[native]\ngame = \"1.21\"\nvarneth = \"" +
                                                        std::string(40, 'a') + "\"\nmixins = \"" +
                                                        std::string(40, 'b') + "\"\n"},
                               {"Cargo.toml", "[package]\n"},
                               {"src/lib.rs", "fn x() {}\n"}});
    // The digest is computed from the served file itself and used twice, as the one the release
    // lists and as the one the install must print.
    auto sha256 = base::file_digest_hex(base::DigestKind::Sha256, bundle).value();
    // The double braces around the asset make a list of one object: a braced list whose elements
    // are all pairs that begin with a string becomes an object, and the list around it an array.
    host.reply("/repos/o/r/releases/latest",
               nlohmann::json{{"tag_name", "1.2"},
                              {"assets",
                               {{{"name", "demo.vmod"},
                                 {"browser_download_url", web + "/o/r/releases/download/1.2/demo.vmod"},
                                 {"digest", "sha256:" + sha256}}}}}
                   .dump());
    // The tag is resolved to a commit, and the address shown to the user carries the commit: a tag
    // can be moved later, a commit names the same source for good.
    host.reply("/repos/o/r/commits/1.2", nlohmann::json{{"sha", commit}}.dump());
    host.reply("/o/r/releases/download/1.2/demo.vmod", base::read_whole_file(bundle).value());
    // These lines go to standard output before the question of trust is settled, so the user who
    // is refused has already been told where to read the source.
    auto const shown = "o/r @ 1.2\nSource, to read: " + web + "/o/r/tree/" + commit + "\n";
    auto const warning =
        std::string("Not reviewed by the Varneth registry. Native mods run with full access to this computer. Read the "
                    "source first.\n");
    // The rows with the same link differ in --trust-native-code alone: without it the mod is shown
    // and refused, with it the mod is installed, and the warning appears both times. The last two
    // rows need that install. A native mod is listed for a reader, but the JSON list stays empty.
    RunCase const cases[] = {
        {{"mods", "update-github"}, 1, "",
         "error: No native mod was installed from GitHub: varneth-launcher mods add-github <url>\n"},
        {{"mods", "add-github", web + "/o/r/issues"}, 1, "",
         "error: " + web + "/o/r/issues is not a GitHub link: use " + web +
             "/<owner>/<repo>, or .../releases/tag/<tag>, .../tree/<ref> or .../commit/<sha>.\n"},
        {{"mods", "add-github", web + "/o/r"}, 1, shown,
         warning + "error: Native mods run inside your game with your rights; mixins compile code into the game. "
                   "Allow native mods in Settings, Storage, or pass --trust-native-code.\n"},
        {{"mods", "add-github", web + "/o/r", "--trust-native-code"}, 0,
         shown + "Installed demo 1.0.0 from GitHub (o/r @ 1.2), sha256 " + sha256 +
             ".\nBuild it next: varneth-launcher native-build --trust-native-code\n",
         warning},
        {{"mods", "list"}, 0,
         "demo 1.0.0  (native mod, from GitHub: o/r @ 1.2)\n  " + web + "/o/r/tree/" + commit + "\n", ""},
        {{"--json", "mods", "list"}, 0, "[]\n", ""},
    };
    expect_runs(cases);

    // Installed, the version the instance plays tells whether the mod was made for it:
    // its revision is the one the SDK cache kept for it, nothing is fetched.
    root.write(root.launcher_home() / "versions" / "v0.5.0" / ".installed", "");
    auto const listed = "demo 1.0.0  (native mod, from GitHub: o/r @ 1.2)\n  " + web + "/o/r/tree/" + commit + "\n";
    auto const checks = std::string(" Building checks whether it fits your game: it does when nothing it uses changed.\n");
    auto const played = std::string(40, 'd');
    struct Fit {
        char const* what;
        // The revision the SDK cache holds for v0.5.0, which is compared with the one in the mod's
        // manifest.
        std::string kept;
        // The cached sdk.json of the played build; without it the build can't be named by its
        // date.
        std::optional<std::string> description;
        // The line expected after the two lines of the plain listing.
        std::string line;
    } const fits[] = {
        {"made for it", std::string(40, 'a'), std::nullopt, "  Made for the Varneth you play\n"},
        {"made for another, the played build unnamed", played, std::nullopt,
         "  Made for another Varneth version, not the Varneth you play." + checks},
        {"the played build's description cached", played,
         R"({"schema": 1, "build": {"commit": ")" + played +
             R"(", "game": "1.21", "date": "2026-03-01", "nightly": "nightly-2026-03-01-ddddddd"}})",
         "  Made for another Varneth version; you play the Mar 1 update." + checks},
    };
    for (auto const& fit : fits) {
        SCOPED_TRACE(fit.what);
        // The file is overwritten in every round, so the played version changes its revision while
        // its tag stays v0.5.0.
        root.write(root.launcher_home() / "native" / "sdk" / "versions" / "v0.5.0", fit.kept + "\n");
        // What is written here stays for the rounds after it. The round without a description must
        // therefore come before the one with it: both use the revision made of the letter d, and
        // the other way round the build would already have a name. The date 2026-03-01 in the
        // description is what becomes "the Mar 1 update".
        if (fit.description) root.write(root.launcher_home() / "native" / "sdk" / played / "sdk.json", *fit.description);
        auto run = launcher({"mods", "list"});
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        EXPECT_EQ(run.stdout_text, listed + fit.line);
    }
    // The version is taken away again, so the rest of the test runs as the first part did, with
    // none installed.
    fs::remove_all(root.launcher_home() / "versions" / "v0.5.0");

    // The release has not changed, so the check finds the mod up to date. The removal has to come
    // last, because the mod must still be there for the check.
    RunCase const later[] = {
        {{"mods", "update-github", "--check"}, 0, "demo 1.0.0: up to date (o/r @ 1.2).\n", ""},
        {{"mods", "update-github", "other"}, 1, "", "error: other wasn't installed from GitHub.\n"},
        {{"mods", "remove", "demo"}, 0, "Removed demo (installed from GitHub).\n", ""},
    };
    expect_runs(later);
    EXPECT_FALSE(fs::exists(root.varneth_home() / "varneth-native-mods" / "demo.vmod"));

    // A commit without a release: the mod comes from the code host's archive of the
    // source, unpacked as it arrives and packed into a package; nothing of the archive
    // is left.
    auto const source_commit = std::string(40, 'e');
    // The archive has one folder at its top, as code hosts make them, and the mod lies a folder
    // deeper, in demo. The paths in the finished package start at the folder that holds the
    // manifest: t-main/demo/src/table.rs becomes src/table.rs.
    std::vector<testing::TarEntry> entries{
        {"t-main/", "", testing::TarEntry::Type::Folder},
        {"t-main/demo/varneth-mod.toml", "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                                         "capabilities = [\"registries\"]\n[native]\ngame = \"1.21\"\nvarneth = \"" +
                                             std::string(40, 'a') + "\"\nmixins = \"" + std::string(40, 'b') + "\"\n"},
        {"t-main/demo/Cargo.toml", "[package]\nname = \"demo\"\n"},
        {"t-main/demo/src/lib.rs", "fn x() {}\n"},
        // Long enough that the archive arrives in many blocks.
        {"t-main/demo/src/table.rs", "// " + std::string(1 << 20, 'x') + "\n"},
    };
    host.reply("/repos/o/t/commits/" + source_commit, nlohmann::json{{"sha", source_commit}}.dump());
    host.reply("/o/t/tar.gz/" + source_commit, testing::Reply{testing::make_tar(entries), 200, {}, true});
    auto run = launcher({"mods", "add-github", web + "/o/t/commit/" + source_commit, "--trust-native-code"});
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.stderr_text, "Not reviewed by the Varneth registry. Native mods run with full access to this "
                               "computer. Read the source first.\n");
    auto installed = root.varneth_home() / "varneth-native-mods" / "demo.vmod";
    // The launcher packs this file itself, so the host lists no digest to compare with, and the
    // expected one is taken from the package on the disk. If the file is missing the digest is
    // empty text and the comparison fails, rather than the call ending the test.
    EXPECT_EQ(run.stdout_text, "o/t @ eeeeeee\nSource, to read: " + web + "/o/t/tree/" + source_commit +
                                   "\nInstalled demo 1.0.0 from GitHub (o/t @ eeeeeee), sha256 " +
                                   base::file_digest_hex(base::DigestKind::Sha256, installed).value_or("") +
                                   ".\nBuild it next: varneth-launcher native-build --trust-native-code\n");
    // Shows that the mod came out of this commit's archive; the release asked for earlier belongs
    // to another repository.
    EXPECT_TRUE(host.was_asked("/o/t/tar.gz/" + source_commit));
    auto package = mod_package::files::open_package_file(installed);
    ASSERT_TRUE(package) << package.error();
    // The three characters of "// ", the 1,048,576 letters and the line break make 1,048,580
    // bytes. A block lost or doubled while the archive arrived would change the size.
    EXPECT_EQ(package->files.at("src/table.rs").size(), (1u << 20) + 4);
    // The walk covers the whole temporary folder, not just the mods' folder, so a leftover is
    // found wherever the download kept its working files.
    for (auto const& entry : fs::recursive_directory_iterator(root.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".download-"), std::string::npos) << entry.path();
    }

    // A Java instance is refused before the code host is asked, so an address the host
    // can't answer still gets the refusal, with nothing printed first.
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21.1"}}}})");
    root.write("varneth/instances/mc/options.txt", "");
    // Standard output is empty here, unlike in the refusal for lack of trust above, where the
    // repository and its source had been printed already.
    RunCase const java_cases[] = {
        {{"mods", "add-github", web + "/o/gone", "--instance", "MC"}, 1, "",
         "error: Native mods from GitHub are for Varneth instances.\n"},
        {{"mods", "update-github", "--instance", "MC"}, 1, "",
         "error: Native mods from GitHub are for Varneth instances.\n"},
    };
    expect_runs(java_cases);
}

TEST(ModsCommand, FromALocalRegistry) {
    TempRoot root;
    auto file = root.path() / "files" / "glass.zip";
    // The folder must exist before the archive is written; the archive in turn must exist before
    // the index, which quotes its size and digest.
    fs::create_directories(file.parent_path());
    testing::make_zip(file, {{"pack.mcmeta", R"({"pack": {"pack_format": 46}})"}});
    // The entry for glass points to the real file on this disk with its true size and SHA-256, so
    // that it can be installed. The entry for frost lists no authors and names an address that is
    // not fetched, since the test only searches for it.
    auto index = root.write("index.json", R"({"schema": 1, "projects": [{"id": "glass", "kind": "resourcepack",
        "name": "Clear Glass", "summary": "Clear panes", "license": "MIT", "source": "https://example.org/g",
        "authors": ["Ann"], "versions": [{"version": "1.0", "api": "46", "game": "26.3", "file": {"name": "glass.zip",
        "url": "file://)" + file.string() + R"(", "size": )" + std::to_string(fs::file_size(file)) +
                                                 R"(, "sha256": ")" +
                                                 base::file_digest_hex(base::DigestKind::Sha256, file).value() +
                                                 R"("}}]}, {"id": "frost", "kind": "resourcepack", "name": "Frost",
        "summary": "Icy panes", "license": "MIT", "source": "https://example.org/f", "versions": [{"version": "1.0",
        "api": "46", "game": "26.3", "file": {"name": "frost.zip", "url": "https://example.org/frost.zip", "size": 1,
        "sha256": ")" + std::string(64, 'a') + R"("}}]}]})");
    root.env().set("VARNETH_MOD_INDEX", index.string());
    // A search that finds nothing prints nothing and still exits with 0. Without authors the title
    // line ends in its two separating spaces. The installed file's checksum is a SHA-256, the kind
    // this registry lists, where the mods from Modrinth carry a SHA-512.
    RunCase const cases[] = {
        {{"mods", "search", "glass", "--source", "varneth"}, 0,
         "Clear Glass  (glass)  Ann\n  Clear panes\n  Made by Ann, not by the Varneth project\n  Not signed by its "
         "author: Varneth checks the download arrives complete and unchanged\n",
         ""},
        // An entry that lists no authors still says it is not the project's own.
        {{"mods", "search", "frost", "--source", "varneth"}, 0,
         "Frost  (frost)  \n  Icy panes\n  Not made by the Varneth project\n  Not signed by its author: Varneth "
         "checks the download arrives complete and unchanged\n",
         ""},
        {{"mods", "search", "stone", "--source", "varneth"}, 0, "", ""},
        {{"mods", "search", "--kind", "modpack", "--source", "varneth"}, 0, "", ""},
        {{"mods", "install", "glass", "--source", "varneth"}, 0,
         "Clear Glass 1.0: resourcepacks/glass.zip (SHA-256:" +
             base::file_digest_hex(base::DigestKind::Sha256, file).value() + ")\n",
         ""},
    };
    expect_runs(cases);

    // Taken down after it was installed: every mods command says so first.
    auto document = base::read_whole_file(index).value();
    // The last closing brace in the text is the one that ends the document. It is replaced by the
    // new list together with a brace of its own, so the result is again one complete object.
    document.replace(document.rfind('}'), 1, R"(, "revoked": [{"id": "glass", "reason": "It broke worlds."}]})");
    ASSERT_TRUE(base::write_file_atomic(index, document));
    auto listed = launcher({"--json", "mods", "list"});
    // The notice goes to standard error, which keeps standard output readable as JSON. The pack is
    // still listed: being taken down does not remove what is installed.
    EXPECT_EQ(listed.stderr_text, "Clear Glass was taken down: It broke worlds. Remove it.\n");
    EXPECT_EQ(nlohmann::json::parse(listed.stdout_text).size(), 1u);
}

// A search works in Varneth's data folder, but which registry shader packs fit is the
// named instance's game's to say: here the selected one serves shader API 1, the other
// instance's version serves 2.
TEST(ModsCommand, ShaderSearchAsksTheNamedInstancesGame) {
    TempRoot root;
    // Two versions are set up, each with a shell script as its client that prints which shader API
    // it serves. The launcher learns the number by running the client, so no real game is needed.
    for (auto const& [tag, api] : {std::pair{"v0.5.0", "1"}, std::pair{"v0.6.0", "2"}}) {
        auto folder = root.launcher_home() / "versions" / tag;
        root.write(folder / ".installed", "");
        auto client = root.write(folder / "varneth-client",
                                 std::string("#!/bin/sh\necho '{\"content\": {\"shader\": {\"api\": [\"") + api +
                                     "\"]}}}'\n");
        // The script was written as a plain file; without the right to execute it the launcher
        // could not ask it anything.
        fs::permissions(client, fs::perms::owner_all);
    }
    root.write("launcher/settings.json", R"({"instance_versions_migrated": true})");
    root.write("launcher/instances.json", R"({"instances": {"varneth": {"version": "v0.5.0"}}})");
    // The one shader pack needs API 2, so it fits v0.6.0 and not v0.5.0. Its address is not
    // fetched, because the test only searches.
    auto index = root.write("index.json", R"({"schema": 1, "projects": [{"id": "dusk", "kind": "shader",
        "name": "Dusk", "summary": "Long shadows", "license": "MIT", "source": "https://example.org/d",
        "authors": ["Ann"], "versions": [{"version": "1.0", "api": "2", "game": "26.3", "file": {"name": "dusk.vshader",
        "url": "https://example.org/dusk.vshader", "size": 1, "sha256": ")" + std::string(64, 'a') + R"("}}]}]})");
    root.env().set("VARNETH_MOD_INDEX", index.string());
    // The second instance is made and given its version through the launcher's own commands. Both
    // are asserted, since the second search would otherwise ask about the wrong game.
    ASSERT_EQ(launcher({"instance", "create", "Other"}).status.code, 0);
    ASSERT_EQ(launcher({"instance", "version", "Other", "v0.6.0"}).status.code, 0);

    auto const refused = std::string("Made for shader API 2: this Varneth serves 1.");
    auto selected = launcher({"mods", "search", "--kind", "shader", "--source", "varneth"});
    EXPECT_EQ(selected.status.code, 0) << selected.stderr_text;
    // A pack that doesn't fit is still listed and the search still succeeds; the reason stands
    // beside it.
    EXPECT_NE(selected.stdout_text.find(refused), std::string::npos) << selected.stdout_text;
    auto other = launcher({"mods", "search", "--kind", "shader", "--source", "varneth", "--instance", "Other"});
    EXPECT_EQ(other.status.code, 0) << other.stderr_text;
    EXPECT_TRUE(other.stdout_text.starts_with("Dusk  (dusk)  Ann\n")) << other.stdout_text;
    // The shorter text is searched for, without the numbers, so a refusal that names some other
    // API is caught as well.
    EXPECT_EQ(other.stdout_text.find("Made for shader API"), std::string::npos) << other.stdout_text;
}

// A project the registry's loading left out is not just missing: the command says why.
TEST(ModsCommand, ARefusedRegistryEntrySaysWhy) {
    TempRoot root;
    // The same text goes into the index twice below, so the two entries can't differ in anything
    // but their position.
    std::string const twin = R"({"id": "twin", "kind": "mod", "name": "Twin", "summary": "s", "license": "MIT",
        "source": "https://example.org/t", "versions": [{"version": "1.0", "api": "0.2", "game": "26.3",
        "file": {"name": "t.vmod", "url": "https://example.org/t.vmod", "size": 1, "sha256": "00"}}]})";
    auto index = root.write("index.json", R"({"schema": 1, "projects": [)" + twin + ", " + twin + "]}");
    root.env().set("VARNETH_MOD_INDEX", index.string());
    // The reason appears twice because both copies are refused: neither the first nor the last
    // wins. The second row shows that the refusal is told for the name that was asked for, while a
    // name the registry does not hold gets the plain sentence.
    RunCase const cases[] = {
        {{"mods", "install", "twin", "--source", "varneth"}, 1, "",
         "error: twin isn't in Varneth's registry: the registry's entry was refused (twin: listed twice; twin: listed "
         "twice).\n"},
        {{"mods", "install", "other", "--source", "varneth"}, 1, "", "error: other isn't in Varneth's registry.\n"},
    };
    expect_runs(cases);
}

// The registry's index as a user's search reads it: a key the reader doesn't know is
// skipped (but not in a native binary), a value of the wrong form or a missing key
// makes the whole document unreadable, and the refusal names the field and where its
// value stands. The copy kept from the last good reading stands in for a document
// that can't be read.
TEST(ModsCommand, TheRegistryIndexIsReadStrictlyAndItsCopyStandsIn) {
    TempRoot root;
    // Builds an index with one resource pack. Except for the schema's number, the arguments are
    // text inserted at the end of the project, the version, the file and the whole document, and
    // each must be empty or begin with a comma, as what stands before it is complete.
    auto document = [](std::string const& schema, std::string const& project, std::string const& version,
                       std::string const& file, std::string const& top) {
        // The line breaks inside these strings are part of the document, and the expected errors
        // count lines and columns by them, so don't indent or rewrap the text. The fourth line
        // begins with 11 characters up to the digest, 64 digits and a quote, which makes 76; six
        // closing brackets bring it to 82. A space and an x after that put the x at column 84, as
        // the trailing text case expects.
        return R"({"schema": )" + schema + R"(, "projects": [{"id": "glass", "kind": "resourcepack", "name": "Clear Glass",
"summary": "Clear panes", "license": "MIT", "source": "https://example.org/g", "versions": [{"version": "1.0",
"api": "46", "game": "26.3", "file": {"name": "glass.zip", "url": "https://example.org/glass.zip", "size": 1,
"sha256": ")" + std::string(64, 'a') + "\"" + file + "}" + version + "}]" + project + "}]" + top + "}";
    };
    // Replaces the first place where the text occurs. If it does not occur, replace throws for a
    // position past the end, so a case whose wording has drifted from the document fails instead
    // of testing nothing.
    auto swapped = [](std::string text, std::string_view from, std::string_view to) {
        return text.replace(text.find(from), from.size(), to);
    };
    auto index = root.path() / "index.json";
    root.env().set("VARNETH_MOD_INDEX", index.string());
    std::string const listed = "Clear Glass  (glass)  \n  Clear panes\n  Not made by the Varneth project\n  Not signed by "
                               "its author: Varneth checks the download arrives complete and unchanged\n";
    struct Case {
        char const* what;
        std::string text;
        std::string out;
        // Empty means that the document must be read: the loop derives the exit status and the
        // expected stored copy from it too.
        std::string err;
    };
    std::string const sha = std::string(64, 'a');
    // Some pairs are close together. A kind with a capital letter leaves the document readable and
    // the entry out of the results, while a side with a capital refuses the whole document. A null
    // is taken for icon and refused for description. The schema 4294967296 is 2 to the power of
    // 32, one more than a u32 holds, and fails as a number; schema 2 is a valid number and gets
    // the advice to update.
    Case const cases[] = {
        {"schema alone", R"({"schema": 0})", "", ""},
        {"unknown keys everywhere but a native binary",
         document("1", R"(, "x": 1)", R"(, "x": 1, "requires": [{"id": "glass", "version": "1.0", "sha256": ")" + sha + R"(", "x": 1}])",
                  R"(, "x": 1)", R"(, "x": {"y": [1]}, "revoked": [{"id": "other", "reason": "r", "x": 1}])"),
         listed, ""},
        {"null where null is allowed", document("1", R"(, "icon": null, "key": null)", R"(, "side": null)", R"(, "signature": null)", ""),
         listed, ""},
        {"another kind's case", swapped(document("1", "", "", "", ""), R"("resourcepack")", R"("Resourcepack")"), "", ""},
        {"no versions",
         R"({"schema": 1, "projects": [{"id": "glass", "kind": "resourcepack", "name": "Clear Glass", "summary": "s", )"
         R"("license": "MIT", "source": "https://example.org/g"}]})",
         "", "error: mod index: projects[0]: missing field `versions` at line 1 column 28\n"},
        {"a native binary's unknown key",
         document("1", "", R"(, "native_binaries": [{"build": "b", "target": "t", "x": 1}])", "", ""), "",
         "error: mod index: projects[0]: versions[0]: native_binaries[0]: unknown field `x`, expected one of `build`, "
         "`target`, `file` at line 4 column 100\n"},
        {"a side in capitals", document("1", "", R"(, "side": "Client")", "", ""), "",
         "error: mod index: projects[0]: versions[0]: side: unknown variant `Client`, expected one of `client`, `both`, "
         "`server` at line 4 column 88\n"},
        {"a size with a fraction", swapped(document("1", "", "", "", ""), R"("size": 1,)", R"("size": 1.0,)"), "",
         "error: mod index: projects[0]: versions[0]: file: size: invalid type: floating point `1.0`, expected u64 at "
         "line 3 column 108\n"},
        {"negative downloads", document("1", R"(, "downloads": -1)", "", "", ""), "",
         "error: mod index: projects[0]: downloads: invalid value: integer `-1`, expected u64 at line 4 column 95\n"},
        {"a description of null", document("1", R"(, "description": null)", "", "", ""), "",
         "error: mod index: projects[0]: description: invalid type: null, expected a string at line 4 column 97\n"},
        {"a key twice", document("1", R"(, "name": "Again")", "", "", ""), "",
         "error: mod index: duplicate key \"name\" at line 4 column 82\n"},
        {"text after the object", document("1", "", "", "", "") + " x", "",
         "error: not a mod index: trailing characters at line 4 column 84\n"},
        {"a schema past 32 bits", document("4294967296", "", "", "", ""), "",
         "error: not a mod index: invalid value: integer `4294967296`, expected u32\n"},
        {"a newer schema", document("2", "", "", "", ""), "",
         "error: the mod index is schema 2; this build reads 1: update Varneth\n"},
    };
    // The empty search text matches the pack by its kind alone, so the output depends on how the
    // document was read and not on the search.
    auto search = [] { return launcher({"mods", "search", "", "--source", "varneth", "--kind", "resource"}); };
    auto stored = root.varneth_home() / "mod-browser" / "varneth-index.json";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a copy kept by an earlier case would answer for an unreadable document, and
        // the refusal would not be seen.
        std::filesystem::remove(stored);
        ASSERT_TRUE(base::write_file_atomic(index, c.text));
        auto run = search();
        EXPECT_EQ(run.status.code, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.stdout_text, c.out);
        EXPECT_EQ(run.stderr_text, c.err);
        // Only a document that was read is kept, byte for byte.
        EXPECT_EQ(base::read_whole_file(stored).value_or("(none)"), c.err.empty() ? c.text : "(none)");
    }

    // The copy of the last good reading answers when the address can't be read.
    ASSERT_TRUE(base::write_file_atomic(index, document("1", "", "", "", "")));
    // This run puts a good copy in place for the loop below. It is asserted, because without that
    // copy the rounds would test nothing.
    ASSERT_EQ(search().stdout_text, listed);
    // The first round writes a document whose projects are a number, the second takes the index
    // file away. They share the copy, so the second also shows that the unreadable document of the
    // first did not overwrite it.
    for (std::string broken : {R"({"schema": 1, "projects": 5})", ""}) {
        SCOPED_TRACE(broken);
        if (broken.empty()) {
            std::filesystem::remove(index);
        } else {
            ASSERT_TRUE(base::write_file_atomic(index, broken));
        }
        auto run = search();
        // Falling back to the copy counts as success, and the listing is the same as from the
        // index itself.
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        EXPECT_EQ(run.stdout_text, listed);
    }
}

// A content mod from a local registry, installed as a user installs it: each item and
// entity type file of the package is read by its own strict reader, and the first one
// refused stops the install with its path in front of the reader's words.
TEST(ModsCommand, AContentModsItemAndEntityFilesAreReadStrictly) {
    TempRoot root;
    auto package = root.path() / "files" / "stone.vmod";
    fs::create_directories(package.parent_path());
    auto index = root.path() / "index.json";
    root.env().set("VARNETH_MOD_INDEX", index.string());
    std::string const item = "data/stone/varneth/item/pebble.json";
    std::string const entity = "data/stone/varneth/entity_type/walker.json";
    // An item file may be an array instead of an object, with its seven values in the order of the
    // field names listed below: template, stack size, rarity, components, crafting remainder,
    // block and arm pose. Two cases below give one value and eight, which are both refused.
    std::string const good_item = R"(["minecraft:stick", 16, null, {}, null, null, {"bow_and_arrow": null}])";
    // Holds what is unusual and still allowed: a shadow radius of -0.0, which is not less than
    // zero, where -0.1 is refused; both ways to write a silent sound; and one attribute given
    // twice in the same object.
    std::string const good_entity = R"({"template": "minecraft:zombie", "shadow_radius": -0.0, "passenger_attachments": [0, 1.5, 0],
        "sounds": ["none", {"none": null}], "attributes": {"minecraft:max_health": 1, "minecraft:max_health": 30}})";
    struct Case {
        char const* what;
        std::string item;
        std::string entity;
        std::string err;
    };
    std::string const fields = "expected one of `template`, `max_stack_size`, `rarity`, `components`, "
                               "`crafting_remainder`, `block`, `arm_pose`";
    // In each refused case just one of the two files is bad, so the path in the message must be
    // that file's. The stack size 256 is one more than a u8 holds, and the column 51 is where that
    // number begins in its line.
    Case const cases[] = {
        {"both read", good_item, good_entity, ""},
        {"an item key in capitals", R"({"Template": "minecraft:stick"})", good_entity,
         "error: " + item + ": unknown field `Template`, " + fields + " at line 1 column 2\n"},
        {"a stack past 255", R"({"template": "minecraft:stick", "max_stack_size": 256})", good_entity,
         "error: " + item + ": invalid value: integer `256`, expected u8 at line 1 column 51\n"},
        {"an item array of one", R"(["minecraft:stick"])", good_entity,
         "error: " + item + ": invalid length 1, expected struct ItemFile with 7 elements at line 1 column 19\n"},
        {"an item array of eight", R"(["minecraft:stick", null, null, {}, null, null, null, 1])", good_entity,
         "error: " + item + ": trailing characters at line 1 column 55\n"},
        {"a negative shadow", good_item, R"({"template": "minecraft:zombie", "shadow_radius": -0.1})",
         "error: " + entity + ": shadow value must be finite and nonnegative at line 1 column 51\n"},
        {"a sound of a number", good_item, R"({"template": "minecraft:zombie", "sounds": {"hurt": 5}})",
         "error: " + entity + ": data did not match any variant of untagged enum SoundOverride at line 1 column 53\n"},
        {"an empty entity array", good_item, "[]",
         "error: " + entity + ": invalid length 0, expected struct EntityType with 8 elements at line 1 column 2\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole home goes before each case, so a mod installed by the first one, or a kept
        // copy of the index, can't influence the next.
        fs::remove_all(root.varneth_home());
        testing::make_zip(package, {{"varneth-mod.toml", "id = \"stone\"\nname = \"Stone\"\nversion = \"1.0.0\"\napi = "
                                                         "\"0.2\"\ncapabilities = [\"registries\"]\n"},
                                    {item, c.item},
                                    {entity, c.entity}});
        // The package is rebuilt at the same path with other contents in each round, so its digest
        // and size have to be taken again. With stale values the download would be refused before
        // a reader saw the files.
        auto sha256 = base::file_digest_hex(base::DigestKind::Sha256, package).value();
        ASSERT_TRUE(base::write_file_atomic(
            index, R"({"schema": 1, "projects": [{"id": "stone", "kind": "mod", "name": "Stone", "summary": "s",
            "license": "MIT", "source": "https://example.org/s", "versions": [{"version": "1.0.0", "api": "0.2",
            "game": "26.3", "capabilities": ["registries"], "file": {"name": "stone.vmod", "url": "file://)" +
                       package.string() + R"(", "size": )" + std::to_string(fs::file_size(package)) +
                       R"(, "sha256": ")" + sha256 + R"("}}]}]})"));
        auto run = launcher({"mods", "install", "stone", "--source", "varneth"});
        EXPECT_EQ(run.status.code, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.stderr_text, c.err);
        // The content mod stays the .vmod file that was downloaded, unlike a ported Java mod,
        // which becomes a folder. A refused one prints nothing on standard output.
        EXPECT_EQ(run.stdout_text, c.err.empty() ? "Stone 1.0.0: varneth-mods/stone.vmod (SHA-256:" + sha256 + ")\n" : "");
    }
}

TEST(InstanceImport, ASharedMrpackBecomesAnInstance) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    // Wraps a list of files, given as JSON text, into an index for the pack Glass World, so the
    // good and the bad pack differ in that list and in what they carry beside it.
    auto index = [](std::string const& files) {
        return R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Glass World", "files": )" +
               files + R"(, "dependencies": {"minecraft": "26.3"}})";
    };
    // The client's copy first in the archive still wins; an override outside the places
    // an instance keeps files, or under neither folder, is left out and the rest comes in.
    testing::make_zip(root.path() / "good.mrpack", {{"client-overrides/options.txt", "client"},
                                                    {"modrinth.index.json", index("[]")},
                                                    {"overrides/a.txt", "not a game file"},
                                                    {"overrides/../escaped.txt", "outside"},
                                                    {"overrides/mod-browser.json", "{\"not\": \"mine\"}"},
                                                    {"Client-Overrides/servers.dat", "other capitals"},
                                                    {"client-overrides/", ""},
                                                    {"overrides/config/look.toml", "a = 1"},
                                                    {"overrides/options.txt", "every side"}});
    // The listed file would climb out of the instance's folder. The refusal names its path, and no
    // digest or download comes into it.
    testing::make_zip(root.path() / "bad.mrpack",
                      {{"modrinth.index.json",
                        index(R"([{"path": "../options.txt", "hashes": {"sha512": "00"}, "downloads": ["https://x"]}])")},
                       {"overrides/options.txt", "every side"}});
    // The bad pack goes first, while no instance of that name exists. The listing afterwards can
    // then show that the refusal came before anything was made; the two packs share the name Glass
    // World.
    auto bad = launcher({"instance", "import", (root.path() / "bad.mrpack").string()});
    EXPECT_EQ(bad.status.code, 1);
    EXPECT_EQ(bad.stderr_text, "error: ../options.txt isn't a place a pack may write to.\n");
    EXPECT_EQ(launcher({"instance", "list"}).stdout_text.find("Glass World"), std::string::npos);

    auto good = launcher({"instance", "import", (root.path() / "good.mrpack").string()});
    EXPECT_EQ(good.status.code, 0) << good.stderr_text;
    // The folder's name is derived from the pack's name, in small letters and with a hyphen for
    // the space: Glass World gives glass-world. The printed command quotes the name, since it
    // holds a space.
    auto home = root.varneth_home() / "instances" / "glass-world";
    EXPECT_EQ(good.stdout_text, "Made the instance Glass World in " + home.string() +
                                    ": varneth-launcher instance select \"Glass World\"\n");
    // Both override folders hold an options.txt, and the one from client-overrides is kept
    // although the archive lists the other after it. Writing the entries in the archive's order
    // would leave "every side" here.
    EXPECT_EQ(base::read_whole_file(home / "options.txt").value(), "client");
    EXPECT_EQ(base::read_whole_file(home / "config/look.toml").value(), "a = 1");
    EXPECT_FALSE(fs::exists(home / "a.txt"));
    // The folder Client-Overrides, in other capitals, is not taken for the client's overrides, so
    // its file does not come in.
    EXPECT_FALSE(fs::exists(home / "servers.dat"));
    // From overrides/../escaped.txt the path would lead to the folder above the instance, which is
    // where the check looks.
    EXPECT_FALSE(fs::exists(home.parent_path() / "escaped.txt"));
    // The browser keeps its own record under this name, so a pack may not bring one. The check
    // allows a missing file or one the launcher wrote, and rules out the pack's contents.
    EXPECT_NE(base::read_whole_file(home / "mod-browser.json").value_or(""), "{\"not\": \"mine\"}");
}

TEST(ModpackCommand, ListsRegistryPacksAndHandsPortingOver) {
    TempRoot root;
    EXPECT_EQ(launcher({"modpack"}).stdout_text, "No modpack imported yet: varneth-launcher modpack import <pack>\n");
    // With --json an empty list prints nothing at all, not even the hint that a reader gets.
    EXPECT_EQ(launcher({"--json", "modpack"}).stdout_text, "");
    // The registry pack is written by hand as its pack.json, so it is listed without an install
    // having run.
    root.write("varneth/varneth-packs/skyblock/pack.json",
               R"({"id": "skyblock", "name": "Skyblock", "version": "1.2", "sha256": "ab", "mods": ["islands", "void"]})");
    // A registry pack is shown by the same list as the imported ones, yet remove and port turn it
    // down, because they work on packs that were imported. Both refusals give the folder the name
    // led to.
    RunCase const cases[] = {
        {{"modpack", "list"}, 0, "Skyblock 1.2  (skyblock, from Varneth's registry)\n  islands, void\n", ""},
        {{"--json", "modpack"}, 0,
         "{\n  \"pack\": \"skyblock\",\n  \"name\": \"Skyblock\",\n  \"version\": \"1.2\",\n  \"source\": "
         "\"varneth\",\n  \"mods\": [\n    \"islands\",\n    \"void\"\n  ]\n}\n",
         ""},
        {{"modpack", "remove", "skyblock"}, 1, "",
         "error: " + (root.varneth_home() / "varneth-packs/skyblock").string() + " is not an imported pack\n"},
        // A file that isn't there is named before any import is announced.
        {{"modpack", "import", "pack.mrpack"}, 1, "", "error: pack.mrpack: No such file or directory\n"},
        {{"modpack", "port", "skyblock"}, 1, "",
         "error: " + (root.varneth_home() / "varneth-packs/skyblock").string() + " is not an imported pack\n"},
    };
    expect_runs(cases);
    // The refused removal left the pack where it was, and the failed import of pack.mrpack made no
    // port called pack.
    EXPECT_TRUE(fs::exists(root.varneth_home() / "varneth-packs/skyblock/pack.json"));
    EXPECT_FALSE(fs::exists(root.varneth_home() / "ports/pack"));
}

// A 26.3 pack of a content jar, a library and a data-pack jar, its jars in a folder of
// the user's own, imported and ported with Modrinth out of reach: the reviewed mods
// class them.
TEST(ModpackCommand, ImportAndPortAsANewUser) {
    TempRoot root;
    root.env().set("VARNETH_ENDPOINT_MODRINTH_API", "http://127.0.0.1:1");
    root.env().set("VARNETH_ENDPOINT_NEOFORGE_MAVEN", "http://127.0.0.1:1");
    auto jars = root.path() / "JARS";
    fs::create_directories(jars);
    // What a jar holds decides its class: block states under assets make chipped content, a lone
    // class makes cloth_config a library, and mcwroofs has data and a pack.mcmeta but no
    // mods.toml, so it can be carried as a data pack.
    testing::make_zip(jars / "chipped.jar", {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"chipped\"\n"},
                                             {"assets/chipped/blockstates/a.json", "{}"}});
    testing::make_zip(jars / "cloth_config.jar",
                      {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"cloth_config\"\n"}, {"me/C.class", "x"}});
    testing::make_zip(jars / "mcwroofs.jar",
                      {{"pack.mcmeta", R"({"pack": {"pack_format": 80}})"}, {"data/mcwroofs/tags/block/r.json", "{}"}});
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (auto const* name : {"chipped.jar", "cloth_config.jar", "mcwroofs.jar"}) {
        auto bytes = base::read_whole_file(jars / name).value();
        // Here the digests and sizes are those of the jars on the disk, so the index describes
        // files the user really has. No download is listed, which leaves the folder given with
        // --from as their source.
        files.push_back({{"path", std::string("mods/") + name},
                         {"hashes", {{"sha1", base::digest_hex(base::DigestKind::Sha1, bytes)},
                                     {"sha512", base::digest_hex(base::DigestKind::Sha512, bytes)}}},
                         {"downloads", nlohmann::ordered_json::array()},
                         {"fileSize", bytes.size()}});
    }
    nlohmann::ordered_json index{{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1"}, {"name", "Roofs"},
                                 {"dependencies", {{"minecraft", "26.3"}, {"neoforge", "26.3.1"}}}, {"files", files}};
    // The pack's file is called pack and its title is Roofs. The port's folder takes the file's
    // name, so the commands below can be tried with either.
    auto pack = root.path() / "pack.mrpack";
    testing::make_zip(pack, {{"modrinth.index.json", index.dump()}});
    auto imported = launcher({"modpack", "import", pack.string()});
    EXPECT_EQ(imported.status.code, 0) << imported.stderr_text;
    EXPECT_NE(imported.stderr_text.find("Modrinth not reached, classifying offline: "), std::string::npos);
    auto port = root.varneth_home() / "ports" / "pack";
    // The pack is named as import and list show it, or by its folder.
    EXPECT_EQ(launcher({"modpack", "port", "Sky"}).stderr_text,
              "error: No imported pack is called Sky. The imported packs: Roofs (pack).\n");
    // The pack is named by its title here, and the folder of jars replaces the downloads that
    // can't be reached.
    auto ported = launcher({"modpack", "port", "Roofs", "--from", jars.string()});
    EXPECT_EQ(ported.status.code, 0) << ported.stderr_text;
    EXPECT_NE(ported.stderr_text.find("mcwroofs: data pack for new worlds (0 notes)\n"), std::string::npos)
        << ported.stderr_text;
    // The states add up to the three files: 1 ported, 1 partial and 1 not needed. The not needed
    // one is the library, and 2 jars were copied from the folder, not 3.
    EXPECT_EQ(ported.stdout_text, "Roofs  (pack)\n  Minecraft 26.3  \u00b7  neoforge 26.3.1  \u00b7  3 files\n"
                                  "  1 ported, 1 partial, 0 not yet, 1 not needed\n"
                                  "  2 portable, 2 carried over, 1 data packs for new worlds\n"
                                  "  Jars: 2 copied from your folder.\n  " +
                                      (port / "coverage.md").string() + "\n");
    auto coverage = base::read_whole_file(port / "coverage.md").value();
    // These are the beginnings of table rows, cut where the text goes on, so the rest of a row may
    // change without failing the test.
    for (auto const* line : {"| mcwroofs | content | data | unknown | partial | data pack: on in new worlds",
                             "| chipped | content | data | unknown | ported | 1 blocks, 0 items; harness green",
                             "| cloth_config | library | none | unknown | not needed | library: "}) {
        EXPECT_NE(coverage.find(line), std::string::npos) << line << "\n" << coverage;
    }
    EXPECT_TRUE(fs::exists(port / "home/new-world-datapacks/mcwroofs/pack.mcmeta"));

    // A jar only CurseForge has is told with what the user can do meanwhile.
    auto fetched = nlohmann::json::parse(base::read_whole_file(port / "fetch.json").value());
    // The result of fetching is edited by hand, because a file that needs a key can't be produced
    // offline. The list reads fetch.json again, so the added entry shows without another port.
    fetched["files"].push_back({{"key", "quark"}, {"file", "quark.jar"}, {"how", "needs-key"}, {"detail", ""}});
    root.write(port / "fetch.json", fetched.dump());
    auto listed = launcher({"modpack", "list"});
    EXPECT_NE(listed.stdout_text.find("  Jars: 2 copied from your folder, 1 only on CurseForge (CurseForge downloads "
                                      "coming soon: choose your installed instance instead).\n"),
              std::string::npos)
        << listed.stdout_text;

    // Importing the same pack as a file makes a second port of it.
    auto again = launcher({"instance", "import", pack.string()});
    EXPECT_EQ(again.status.code, 0) << again.stderr_text;
    EXPECT_TRUE(again.stdout_text.ends_with("\nPort and play it: varneth-launcher modpack port pack-2\n"))
        << again.stdout_text;
    EXPECT_EQ(std::count(again.stdout_text.begin(), again.stdout_text.end(), '\n'), 2) << again.stdout_text;
    EXPECT_TRUE(again.stdout_text.starts_with("Roofs: ")) << again.stdout_text;
    EXPECT_EQ(launcher({"modpack", "port", "Roofs"}).stderr_text,
              "error: Roofs is the name of 2 imported packs: give the folder name of one (pack, pack-2).\n");

    // A name is a folder's own: one reaching elsewhere is refused before anything is looked at.
    RunCase const removals[] = {
        {{"modpack", "remove", "../ports/pack"}, 1, "",
         "error: ../ports/pack is no pack's name: give it as varneth-launcher modpack list shows it.\n"},
        {{"modpack", "remove", "downloads"}, 1, "", ""},
        // A name no pack has is told as `port` tells it, with the packs there are.
        {{"modpack", "remove", "Sky"}, 1, "", "error: No imported pack is called Sky. The imported packs: Roofs (pack), Roofs (pack-2).\n"},
        {{"modpack", "play", "Sky"}, 1, "", "error: No imported pack is called Sky. The imported packs: Roofs (pack), Roofs (pack-2).\n"},
        // A pack installed from the registry under an imported pack's name is the one
        // the name stands for, and it is not an imported pack.
        {{"modpack", "remove", "pack"}, 1, "",
         "error: " + (root.varneth_home() / "varneth-packs/pack").string() + " is not an imported pack\n"},
        // A registry folder of the same name that holds no installed pack (an install
        // that failed half-way) hides nothing.
        {{"modpack", "remove", "pack-2"}, 0, "", ""},
    };
    // The downloads folder lies among the ports, so its name could be taken for a pack's; the row
    // that tries to remove it must fail.
    fs::create_directories(root.varneth_home() / "ports" / "downloads");
    // An empty folder without a pack.json, so it must not keep the name pack-2 from reaching the
    // imported pack.
    fs::create_directories(root.varneth_home() / "varneth-packs" / "pack-2");
    root.write("varneth/varneth-packs/pack/pack.json",
               R"({"id": "pack", "name": "Pack", "version": "1", "sha256": "ab", "mods": []})");
    for (auto const& c : removals) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto run = launcher(c.args);
        EXPECT_EQ(run.status.code, c.status) << run.stderr_text;
        if (!c.err.empty()) { EXPECT_EQ(run.stderr_text, c.err); }
    }
    // Three rows were aimed at what lies in the ports folder as pack and downloads and were
    // refused, so both are still there; pack-2 is the one that had to go.
    EXPECT_TRUE(fs::exists(port / "pack.json"));
    EXPECT_TRUE(fs::exists(root.varneth_home() / "ports" / "downloads"));
    EXPECT_FALSE(fs::exists(root.varneth_home() / "ports" / "pack-2"));
}

TEST(ModsCommand, EverySubcommandIsBuilt) {
    TempRoot root;
    // No command of this test can reach the real service, so most of them end in an error. That is
    // expected, and neither the exit status nor the rest of the message is looked at.
    root.env().set("VARNETH_ENDPOINT_MODRINTH_API", "http://127.0.0.1:9");
    // The code host's API knows no repository (a closed port would be asked three times,
    // 7 s apart in all).
    testing::CannedServer code_host;
    root.env().set("VARNETH_ENDPOINT_GITHUB_API", code_host.base_url());
    // The first list of arguments spells out its type because the compiler takes the element type
    // of the braced list from it; the plain braces after it could not supply one.
    for (std::vector<std::string> args : {
             std::vector<std::string>{"mods", "list"}, {"mods", "search", "x"}, {"mods", "check", "x"},
             {"mods", "install", "x"}, {"mods", "update"}, {"mods", "add-github", "https://github.com/o/r"},
             {"mods", "update-github"}, {"mods", "remove", "x"}, {"mods", "enable", "x"}, {"mods", "disable", "x"},
             {"modpack", "list"}, {"modpack", "import", "x.mrpack"}, {"modpack", "port", "x"}, {"modpack", "play", "x"},
             {"modpack", "remove", "x"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto run = launcher(args);
        // Only the words of an unfinished command are searched for, so a new subcommand belongs in
        // the list above to be covered.
        EXPECT_EQ(run.stderr_text.find("not built yet"), std::string::npos) << run.stderr_text;
    }
}

}  // namespace
}  // namespace varneth
