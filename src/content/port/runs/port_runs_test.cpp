// Importing a Java modpack into a port folder and the summary of a port, with Modrinth
// closed (a port nothing listens on), and a port run with the user's own jars.
#include "content/port/runs/port_runs.hpp"
#include "game/instances/installed_pack.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/file_lock.hpp"
#include "content/mod_browser/install_texts.hpp"
#include "base/files.hpp"
#include "base/staging.hpp"
#include "support/cut_writes.hpp"
#include "mod_package/files/package_layout.hpp"
#include "game/instances/store.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port::runs {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Gives the digest as hex text, the form used both for the hash in the pack index and for the key
// in the tests' /version_files answers.
std::string sha1_of(std::string const& bytes) {
    return base::digest_hex(base::DigestKind::Sha1, bytes);
}

// A 26.3 NeoForge pack of one content jar with blocks and no classes, one library and
// one unknown mod, the jars kept apart in a folder of the user's own.
struct PackFixture {
    // Builds the whole pack on disk so that a test starts from files alone. The endpoints are set
    // before anything can use them, and a test that wants a Modrinth sets that variable again
    // before it imports.
    PackFixture() {
        root.env().set("VARNETH_ENDPOINT_MODRINTH_API", "http://127.0.0.1:1");
        // The NeoForge loader's jar is asked of a port nothing listens on.
        root.env().set("VARNETH_ENDPOINT_NEOFORGE_MAVEN", "http://127.0.0.1:1");
        jars = root.path() / "JARS";
        fs::create_directories(jars);
        // This jar holds only metadata and one blockstate, while the one below also has a .class
        // entry. That is the difference the portable count of 1 rests on.
        testing::make_zip(jars / "blocks.jar", {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"blocks\"\n"},
                                                {"assets/blocks/blockstates/a.json", "{}"}});
        testing::make_zip(jars / "cloth.jar", {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"cloth_config\"\n"},
                                               {"me/Cloth.class", "\xca\xfe\xba\xbe"}});
        Json files = Json::array();
        // Size and sha1 are taken from the jars just written, so the index agrees with the bytes
        // on disk. The sha512 only has the length of one, 128 hex digits. With no downloads
        // listed, the index itself offers nowhere to fetch a jar from.
        for (auto const& name : {"blocks.jar", "cloth.jar"}) {
            auto bytes = base::read_whole_file(jars / name).value();
            files.push_back({{"path", std::string("mods/") + name},
                             {"hashes", {{"sha1", sha1_of(bytes)}, {"sha512", std::string(128, '0')}}},
                             {"downloads", Json::array()},
                             {"fileSize", bytes.size()}});
        }
        Json index{{"formatVersion", 1},
                   {"game", "minecraft"},
                   {"versionId", "1"},
                   {"name", "Tiny, Pack"},
                   {"dependencies", {{"minecraft", "26.3"}, {"neoforge", "26.3.1"}}},
                   {"files", files}};
        // Entry 0 is blocks.jar because the loop above names it first. With the order swapped, the
        // tests' Modrinth would answer for cloth.jar instead.
        blocks_sha1 = files[0]["hashes"]["sha1"];
        pack = root.path() / "tiny pack.mrpack";
        testing::make_zip(pack, {{"modrinth.index.json", index.dump()}});
    }

    // The callback points back at this fixture, so it must not outlive it. Lines from several runs
    // pile up in one list, and a test that looks at one run clears it first.
    downloads::Progress progress() {
        return [this](std::string const& line) { lines.push_back(line); };
    }

    testing::TempRoot root;
    std::string blocks_sha1;
    fs::path jars;
    fs::path pack;
    std::vector<std::string> lines;
};

// The import has to succeed without any answer about the mods: the port is still made and still
// gets its coverage report, and only the Modrinth record is absent.
TEST(PortRuns, ImportWithModrinthClosed) {
    PackFixture fixture;
    auto imported = import_ported_packs(fixture.pack, fixture.progress());
    ASSERT_TRUE(imported) << imported.error();
    // The id also serves as the folder name, so it is lower case with a hyphen in place of the
    // comma and space.
    EXPECT_EQ(imported->id, "tiny-pack");
    EXPECT_EQ(imported->folder, instances::ports_dir() / "tiny-pack");
    EXPECT_EQ(fixture.lines.front(),
              fmt::format("Importing {} into {}", fixture.pack.string(), imported->folder.string()));
    // Exactly one notice, although the pack lists two jars: the failure is told once for the
    // import, not once per file.
    EXPECT_EQ(std::ranges::count_if(fixture.lines,
                                    [](auto const& line) { return line.starts_with("Modrinth not reached"); }),
              1);
    EXPECT_FALSE(fs::exists(imported->folder / "modrinth.json"));
    EXPECT_TRUE(fs::exists(imported->folder / "coverage.md"));
    // The count is of files listed in the index, so cloth.jar is in it although it isn't ported.
    EXPECT_EQ(count_files_line(*imported), "Minecraft 26.3  \u00b7  neoforge 26.3.1  \u00b7  2 files");
    // Importing alone gathers no jars, so there is nothing to sum up. nullopt stands for that,
    // rather than a line with a zero in it.
    EXPECT_EQ(mod_browser::modpack_jar_summary(imported->jars), std::nullopt);

    // A second import of the same file gets a folder of its own.
    EXPECT_EQ(import_ported_packs(fixture.pack, fixture.progress()).value().id, "tiny-pack-2");
}

TEST(PortRuns, ImportThenPortWithOwnJars) {
    PackFixture fixture;
    // Modrinth knows the content jar as a decoration mod.
    auto modrinth = testing::LoopbackServer::http();
    // Takes the place of the closed port set by the fixture. It must come before the import, which
    // is when the mods are looked up.
    fixture.root.env().set("VARNETH_ENDPOINT_MODRINTH_API", modrinth->base_url());
    auto sha1 = fixture.blocks_sha1;
    modrinth->server().Post("/version_files", [sha1](httplib::Request const&, httplib::Response& response) {
        // The answer is an object keyed by hash, {sha1: {"project_id": "P", ...}}, and /projects
        // below then describes P. The hash of cloth.jar is absent, so that mod stays unknown to
        // this Modrinth.
        response.set_content(Json{{sha1, {{"project_id", "P"}, {"version_number", "1"}}}}.dump(), "application/json");
    });
    modrinth->server().Get("/projects", [](httplib::Request const&, httplib::Response& response) {
        response.set_content(R"([{"id": "P", "slug": "blocks", "title": "Blocks", "categories": ["decoration"]}])",
                             "application/json");
    });
    auto imported = import_ported_packs(fixture.pack, fixture.progress());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_TRUE(fs::exists(imported->folder / "modrinth.json"));
    // One of the two files: blocks.jar is counted and cloth.jar is not.
    EXPECT_EQ(imported->portable, 1u);

    // Drops what the import reported, so that the search further down can only find a line of the
    // port run.
    fixture.lines.clear();
    auto ported = run_port(imported->folder, {.own_jars = fixture.jars}, fixture.progress());
    ASSERT_TRUE(ported) << ported.error();
    // The folder holds both jars, yet one is copied: only the jar that is to be ported is fetched.
    EXPECT_EQ(mod_browser::modpack_jar_summary(ported->jars), "Jars: 1 copied from your folder.");
    EXPECT_EQ(ported->portable, 1u);
    EXPECT_TRUE(fs::exists(imported->folder / "jars" / "blocks.jar"));
    // The search compares whole lines, so any changed count or word in the report fails here. The
    // message then prints every line of the run, which shows what was reported instead.
    EXPECT_NE(std::ranges::find(fixture.lines,
                                "blocks: 1 files, 0 recipes upgraded (0 kept), 0 loot tables upgraded (0 added), 0 item "
                                "definitions added, 1 blocks (0 left out, 0 with differences), 0 items (0 left out), 0 "
                                "convention tags, 0 outside; harness: 3 of 3 checks passed"),
              fixture.lines.end()) << ::testing::PrintToString(fixture.lines);
    // The carried mod is a package the launcher loads, beside its report.
    EXPECT_TRUE(mod_package::files::check_package_layout(imported->folder / "mods" / "blocks" / "carry"));
    EXPECT_TRUE(fs::exists(imported->folder / "mods" / "blocks" / "carry-report.json"));
    // Its test ran too, so the coverage judges it by the result rather than "harness not run".
    auto harness = Json::parse(base::read_whole_file(imported->folder / "mods" / "blocks" / "harness" / "result.json").value());
    EXPECT_EQ(harness["passed"], true);
    // Searches the raw text of the report, so the phrase is caught in whichever field it might
    // appear.
    EXPECT_EQ(base::read_whole_file(imported->folder / "coverage.json").value().find("harness not run"), std::string::npos);
}

// Follows one folder through three runs: refused by the lock, failed halfway, then finished. Only
// the second may leave a left-off note, and the third has to clear it.
TEST(PortRuns, AFailedPortIsKeptAsWhereItLeftOffUntilAPortFinishes) {
    PackFixture fixture;
    auto imported = import_ported_packs(fixture.pack, fixture.progress());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_TRUE(imported->left_off.empty());
    auto folder = imported->folder;

    // Another run holds the folder: this one is sent away and records nothing.
    {
        // The lock is held until the end of this block. Without the inner scope the runs below
        // would be refused as well and would never reach the inventory.
        auto other = base::FileLock::open_locked(folder / "port.lock", base::LockMode::Exclusive);
        ASSERT_TRUE(other);
        auto refused = run_port(folder, {.own_jars = fixture.jars}, fixture.progress());
        ASSERT_FALSE(refused);
        EXPECT_FALSE(fs::exists(folder / "left-off.txt"));
    }

    // A folder where the inventory goes: the port stops, and says where after a
    // restart too.
    fs::remove(folder / "inventory.json");
    // The name had to be freed first, since a directory can't be created where a regular file
    // stands. With a directory there, the port can't write its inventory file.
    fs::create_directories(folder / "inventory.json");
    auto failed = run_port(folder, {.own_jars = fixture.jars}, fixture.progress());
    ASSERT_FALSE(failed);
    // Reads the summary afresh from the folder instead of using the failed result, which is what a
    // restarted launcher would have to go by.
    auto summary = read_port_summary(folder).value();
    ASSERT_FALSE(summary.left_off.empty());
    // Only the first line of the error is kept: "a\nb" gives "a". An error without a line break is
    // compared whole, because find then returns npos and substr takes everything.
    EXPECT_EQ(summary.left_off.front(), failed.error().substr(0, failed.error().find('\n')));

    fs::remove_all(folder / "inventory.json");
    // The same call as the one that failed, now with the obstacle gone. Finishing must remove the
    // note from the disk as well as from the returned summary.
    auto ported = run_port(folder, {.own_jars = fixture.jars}, fixture.progress());
    ASSERT_TRUE(ported) << ported.error();
    EXPECT_TRUE(ported->left_off.empty());
    EXPECT_FALSE(fs::exists(folder / "left-off.txt"));
}

// One call has to give what the import and the port give separately, so the checks are the copied
// jar of the port step and the report of the carried mod.
TEST(PortRuns, ImportAndPortInOneStep) {
    PackFixture fixture;
    auto modrinth = testing::LoopbackServer::http();
    fixture.root.env().set("VARNETH_ENDPOINT_MODRINTH_API", modrinth->base_url());
    auto sha1 = fixture.blocks_sha1;
    modrinth->server().Post("/version_files", [sha1](httplib::Request const&, httplib::Response& response) {
        response.set_content(Json{{sha1, {{"project_id", "P"}, {"version_number", "1"}}}}.dump(), "application/json");
    });
    modrinth->server().Get("/projects", [](httplib::Request const&, httplib::Response& response) {
        response.set_content(R"([{"id": "P", "slug": "blocks", "title": "Blocks", "categories": ["decoration"]}])",
                             "application/json");
    });
    auto ported = install_ported_modpack(fixture.pack, {.own_jars = fixture.jars}, fixture.progress());
    ASSERT_TRUE(ported) << ported.error();
    EXPECT_EQ(mod_browser::modpack_jar_summary(ported->jars), "Jars: 1 copied from your folder.");
    EXPECT_TRUE(fs::exists(ported->folder / "mods" / "blocks" / "carry-report.json"));

    // A pack of nothing the port works on is only imported: no jars are looked for.
    auto empty = fixture.root.path() / "empty.mrpack";
    // The file list is empty, while the user's jar folder is still passed in below. That a jars
    // folder is absent afterwards therefore shows the port step was skipped, not that it lacked a
    // source.
    testing::make_zip(empty, {{"modrinth.index.json", Json{{"formatVersion", 1},
                                                            {"game", "minecraft"},
                                                            {"versionId", "1"},
                                                            {"name", "Empty"},
                                                            {"dependencies", {{"minecraft", "26.3"}}},
                                                            {"files", Json::array()}}
                                                          .dump()}});
    auto imported = install_ported_modpack(empty, {.own_jars = fixture.jars}, fixture.progress());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->id, "empty");
    EXPECT_FALSE(fs::exists(imported->folder / "jars"));
}

// Covers what counts as a port, both for listing and for removal. Removal deletes whole folders,
// so the refusals matter as much as the successes.
TEST(PortRuns, PortsListByTitleAndOnlyPortsAreRemoved) {
    testing::TempRoot root;
    auto ports = instances::ports_dir();
    // Writes the smallest record the list accepts: a pack with no loader, files or overrides. An
    // empty name is allowed and makes the title fall back on the folder name.
    auto port = [&](std::string const& folder, std::string const& name) {
        root.write(ports / folder / "pack.json", Json{{"name", name},
                                                    {"format", "modrinth"},
                                                    {"minecraft", "26.3"},
                                                    {"loader", ""},
                                                    {"loader_version", ""},
                                                    {"files", Json::array()},
                                                    {"overrides", Json::object()}}
                                                  .dump());
    };
    EXPECT_TRUE(list_ports().value().empty());
    // Folder names run against the titles, so sorting by folder would give x, y, z. The expected
    // order is alpha, Beta, y: case is ignored, as a plain byte order would put "Beta" first, and
    // the unnamed port sorts by its folder name.
    port("z", "alpha");
    port("y", "");
    port("x", "Beta");
    root.write(ports / "a-file", "not a port");
    // Neither a loose file nor a folder without pack.json is a port, and neither makes the list
    // fail.
    fs::create_directories(ports / "downloads");
    std::vector<std::string> titles;
    auto listed = list_ports().value();
    for (auto const& summary : listed) titles.push_back(summary.title());
    EXPECT_EQ(titles, (std::vector<std::string>{"alpha", "Beta", "y"}));

    // A port whose record is damaged is not passed over as if it weren't there.
    root.write(ports / "w" / "pack.json", "{\"name\": ");
    // One bad record fails the whole list, and the error has to name the file so that the user can
    // find it.
    auto damaged = list_ports();
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().find((ports / "w" / "pack.json").string()), std::string::npos) << damaged.error();
    fs::remove_all(ports / "w");

    port("x/inner", "Inner");
    auto outside = root.path() / "elsewhere";
    fs::create_directories(outside);
    // Four ways to miss a direct child of `ports`: a folder one level too deep although it has a
    // good record, one elsewhere, a path that climbs out through "..", and `ports` itself written
    // with a dot.
    for (auto const& folder : {ports / "x" / "inner", outside, ports / ".." / "elsewhere", ports / "."}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(remove_imported_pack(folder).error(), folder.string() + " is not an imported pack");
    }
    EXPECT_TRUE(fs::exists(ports / "x" / "inner" / "pack.json"));
    EXPECT_TRUE(fs::exists(outside));
    // A link in `ports` goes; what it points at stays.
    fs::create_directory_symlink(outside, ports / "link");
    ASSERT_TRUE(remove_imported_pack(ports / "link"));
    EXPECT_TRUE(fs::exists(outside));
    // Removing a port takes its whole tree, including the nested folder that couldn't be removed
    // by itself above.
    ASSERT_TRUE(remove_imported_pack(ports / "x"));
    EXPECT_FALSE(fs::exists(ports / "x"));
}

// The same removal call also serves packs in varneth-packs. The refusal text shows which set of
// rules judged the folder.
TEST(PortRuns, AnInstalledPackOfTheRegistryIsRemovedByItsOwnRules) {
    testing::TempRoot root;
    auto packs = root.varneth_home() / "varneth-packs";
    auto outside = root.path() / "elsewhere";
    fs::create_directories(packs / "pix");
    fs::create_directories(outside);
    ASSERT_TRUE(instances::save_installed_pack(packs / "pix", {.id = "pix", .name = "Pix", .version = "1.0"}));
    root.write(packs / "unread" / "pack.json", "not a record");
    // This folder has a record that reads, so only its place can be the reason for refusing it,
    // both directly and through the link.
    ASSERT_TRUE(instances::save_installed_pack(outside, {.id = "x", .name = "X", .version = "1.0"}));
    fs::create_directory_symlink(outside, packs / "link");
    std::string const registry = " is not a modpack installed from Varneth's registry";
    std::string const imported = " is not an imported pack";
    // The two with a readable record are refused as registry packs, the unreadable and the absent
    // one as imported packs. Unlike a link in `ports`, the link here is refused too.
    for (auto const& [folder, refusal] : std::vector<std::pair<fs::path, std::string>>{
             {packs / "link", registry},
             {outside, registry},
             // Without a record that reads it is no registry pack, and not in `ports` either.
             {packs / "unread", imported},
             {packs / ".." / "varneth-packs" / "gone", imported}}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(remove_imported_pack(folder).error(), folder.string() + refusal);
    }
    EXPECT_TRUE(fs::exists(packs / "unread" / "pack.json"));
    // The refused link must not have been followed: the record it leads to is still in place.
    EXPECT_TRUE(fs::exists(outside / "pack.json"));
    ASSERT_TRUE(remove_imported_pack(packs / "pix"));
    EXPECT_FALSE(fs::exists(packs / "pix"));
}

TEST(PortRuns, APackThatCantBeReadLeavesNoFolder) {
    PackFixture fixture;
    auto broken = fixture.root.write("broken.mrpack", "not a zip");
    auto imported = import_ported_packs(broken, fixture.progress());
    ASSERT_FALSE(imported);
    EXPECT_FALSE(fs::exists(instances::ports_dir() / "broken"));
    // Asking for the summary of a folder that isn't there is an error, not an empty summary.
    EXPECT_EQ(read_port_summary(instances::ports_dir() / "broken").has_value(), false);
}

// An import cut off at every step of its writes: the port is listed (by the pack list
// and the instance list) whole, with its coverage report, or not at all; a retry takes
// the pack's own name, never a "-2" beside a dead half, and sweeps what was left staged.
TEST(PortRuns, AnImportCutOffAtAnyStepIsListedWholeOrNotAtAll) {
    PackFixture fixture;
    auto ports = instances::ports_dir();
    // Checks what holds after any step and returns the ids for the caller to judge. It uses EXPECT
    // because ASSERT returns without a value and can't be used in a lambda that returns one.
    auto listed = [&] {
        std::vector<std::string> ids;
        auto summaries = list_ports().value();
        for (auto const& summary : summaries) {
            EXPECT_TRUE(fs::exists(summary.folder / "coverage.md")) << summary.folder;
            ids.push_back(summary.id);
        }
        auto seen = instances::list_ports(fixture.root.varneth_home()).value();
        EXPECT_EQ(seen.size(), ids.size());
        return ids;
    };
    auto quiet = [](std::string const&) {};
    // Each round cuts the import one step later, beginning with the first. The loop has no end of
    // its own: it stops at the first round in which the import runs to its end uncut.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        bool finished = testing::run_killed_at_step(step, [&] { best_effort(import_ported_packs(fixture.pack, quiet)); });
        auto ids = listed();
        EXPECT_TRUE(ids.empty() || ids == std::vector<std::string>{"tiny-pack"}) << ::testing::PrintToString(ids);
        // Nothing listed is right only if the import was cut. One that finished must show its
        // port.
        if (ids.empty()) {
            ASSERT_FALSE(finished);
            auto retried = import_ported_packs(fixture.pack, quiet);
            ASSERT_TRUE(retried) << retried.error();
            EXPECT_EQ(retried->id, "tiny-pack");
            EXPECT_EQ(listed(), std::vector<std::string>{"tiny-pack"});
            // Goes through the real directory, because leftovers under a staging name are not
            // ports and the lists would not show them.
            for (auto const& entry : fs::directory_iterator(ports)) {
                EXPECT_FALSE(base::is_staging_name(entry.path().filename().string())) << entry.path();
            }
        }
        // By now the port exists either from the cut import or from the retry. Removing it lets
        // the next round start without one, or its import would take "tiny-pack-2".
        ASSERT_TRUE(remove_imported_pack(ports / "tiny-pack"));
        if (finished) {
            EXPECT_GT(step, 3);  // the cut fell on every record of the import before it finished
            break;
        }
        // Bounds the loop, so an import that never gets to finish fails the test instead of
        // hanging it.
        ASSERT_LT(step, 200);
    }
}

// The number is pinned so that a host can't be added or dropped unnoticed. Whoever changes the
// list has to change it here too.
TEST(PortRuns, AllowedHostsAreTheSeven) {
    testing::TempRoot root;
    auto hosts = port_allowed_hosts();
    EXPECT_EQ(hosts.size(), 7u);
    EXPECT_NE(std::ranges::find(hosts, "cdn.modrinth.com"), hosts.end());
    EXPECT_NE(std::ranges::find(hosts, "maven.neoforged.net"), hosts.end());
}

}  // namespace
}  // namespace varneth::port::runs
