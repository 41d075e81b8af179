// The port pipeline's own steps on port folders made in the test: the inventory's
// files and summary, the data packs for new worlds, the coverage of what came over,
// the resource packs of the file list and the pipeline's order, stop and lock.
#include "content/port/pipeline/pipeline.hpp"

#include <gtest/gtest.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "content/port/pipeline/datapacks.hpp"
#include "content/port/pipeline/resource_packs.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port::pipeline {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using port_pack::JarInfo;
using port_pack::Outcome;
using port_pack::Pack;
using port_pack::PackFile;
using port_pack::Record;
using port_pack::State;
using port_pack::load_inventory;
using port_pack::save_inventory;
using port_pack::save_pack;
using downloads::Cache;
using downloads::Progress;

std::string read(fs::path const& path) {
    return base::read_whole_file(path).value();
}

// A throwaway port folder, `port` below a temporary root, with an empty `jars` folder. It also
// gathers the progress lines so that tests can check their wording and order.
struct PortFolder {
    PortFolder() {
        port = root.path() / "port";
        fs::create_directories(port / "jars");
    }

    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
    // after the failure is recorded.
    void write_pack(Pack const& pack) { ASSERT_TRUE(save_pack(port / "pack.json", pack)); }
    void write_inventory(std::vector<Record> const& rows) {
        ASSERT_TRUE(save_inventory(port / "inventory.json", rows));
    }
    Progress progress() {
        // The callback holds a pointer to this folder, so the folder must stay in place and
        // outlive each request that carries the callback.
        return [this](std::string const& line) { lines.push_back(line); };
    }

    testing::TempRoot root;
    fs::path port;
    std::vector<std::string> lines;
};

// Makes an inventory row whose key is also its name. Without a path it becomes `mods/<key>.jar`,
// so "green" gives `mods/green.jar`. `jar` and `info` are left unset; a test that needs a row with
// a jar must fill them in itself.
Record row(std::string key, std::string mod_class, std::string tier, std::string path = "") {
    Record record;
    record.key = key;
    record.name = key;
    record.path = path.empty() ? "mods/" + key + ".jar" : path;
    record.mod_class = std::move(mod_class);
    record.tier = std::move(tier);
    record.confidence = "known";
    record.source = "file";
    record.license = "MIT";
    return record;
}

// Builds the inventory with an empty `ModrinthLookup`, then checks the table, the saved rows and
// the printed summary against the same three files.
TEST(PortInventory, OfflineRowsTableAndSummary) {
    PortFolder folder;
    Pack pack;
    pack.name = "Pack";
    pack.minecraft = "26.3";
    PackFile drops;
    drops.path = "mods/getittogetherdrops.jar";
    // The comma in the name makes the table put the field in quotes. The name is also enough for
    // the row to be classed as performance with known confidence, though no jar is there to read.
    drops.name = "Get It Together, Drops!";
    PackFile quoted;
    quoted.path = "mods/say.jar";
    // Quotes inside a field must come out doubled, and the field itself quoted.
    quoted.name = "The \"best\" mod";
    PackFile plain;
    plain.path = "mods/foo.jar";
    // This file has no name, so its name column stays empty and its key comes from the path. The
    // CurseForge ids turn its source from "file" into "curseforge".
    plain.curseforge = std::pair<std::uint64_t, std::uint64_t>{1, 2};
    pack.files = {drops, quoted, plain};
    folder.write_pack(pack);

    bool asked = false;
    auto rows = build_inventory(folder.port, ModrinthLookup{}, folder.progress()).value();
    EXPECT_FALSE(asked);
    ASSERT_EQ(rows.size(), 3u);
    auto csv = read(folder.port / "inventory.csv");
    EXPECT_TRUE(csv.starts_with("mod_id,name,version,class,tier,confidence,source,license,client,server,layer\n"));
    EXPECT_NE(csv.find("getittogetherdrops,\"Get It Together, Drops!\",,performance,none,known,file,unknown,,,0\n"),
              std::string::npos);
    EXPECT_NE(csv.find("\"The \"\"best\"\" mod\""), std::string::npos);
    EXPECT_NE(csv.find("foo,,,unknown,none,unknown,curseforge,unknown,,,0\n"), std::string::npos);
    // The saved file has to read back as the very rows that were returned, because a later
    // pipeline run starts from that file.
    EXPECT_EQ(load_inventory(folder.port / "inventory.json").value(), rows);
    // An offline run must not leave a lookup cache behind.
    EXPECT_FALSE(fs::exists(folder.port / "modrinth.json"));
    // The larger count comes first in each list. Two of the three files are unclassified, which
    // gives ("unknown", 2) ahead of ("performance", 1). All three rows sit in layer 0, so the
    // layers line holds the single number 3.
    std::vector<std::string> expected = {
        "3 files, 0 jars read",
        R"(class: [("unknown", 2), ("performance", 1)])",
        R"(tier: [("none", 3)])",
        R"(confidence: [("unknown", 2), ("known", 1)])",
        R"(source: [("file", 2), ("curseforge", 1)])",
        "layers: [3]",
    };
    EXPECT_EQ(folder.lines, expected);
}

// A lookup that fails must not fail the inventory: the rows are still classified offline and the
// table is still written.
TEST(PortInventory, OnlineFailureIsReportedOnceAndLeavesTheCache) {
    PortFolder folder;
    Pack pack;
    PackFile file;
    file.path = "mods/a.jar";
    file.sha1 = std::string(40, 'a');
    pack.files = {file};
    folder.write_pack(pack);
    // The cache has the shape of a real one but no entries. It is compared as text below, so even
    // a rewrite with the same meaning and other spacing would show.
    auto cache = folder.root.write("port/modrinth.json", "{\"versions\": {}, \"projects\": {}}");
    auto before = read(cache);
    auto rows = build_inventory(
        folder.port, [](Cache&, std::span<std::string const>) -> Result<void> { return fail("connection refused"); },
        folder.progress());
    ASSERT_TRUE(rows) << rows.error();
    // Counting the lines catches a message repeated for each file or each request; the next check
    // pins it to the front, ahead of the summary.
    EXPECT_EQ(std::ranges::count_if(folder.lines, [](auto const& l) { return l.starts_with("Modrinth not reached"); }),
              1);
    EXPECT_EQ(folder.lines.front(), "Modrinth not reached, classifying offline: connection refused");
    EXPECT_EQ(read(cache), before);
    EXPECT_TRUE(fs::exists(folder.port / "inventory.csv"));
}

// Calls the classification directly with a cache filled by hand, so that one row is described by
// its jar and the other by Modrinth data, without a lookup.
TEST(PortInventory, JarMetadataAndModrinthDependencies) {
    PortFolder folder;
    // The jar has the same file name as the pack's `mods/create.jar`, which is how the row comes
    // by it. The key "create" matches the `modId` inside.
    testing::make_zip(folder.port / "jars" / "create.jar",
                      {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"create\"\nversion=\"6\"\n"}});
    Pack pack;
    PackFile jarred;
    jarred.path = "mods/create.jar";
    PackFile known;
    known.path = "mods/x.jar";
    known.sha1 = std::string(40, 'b');
    pack.files = {jarred, known};
    folder.write_pack(pack);
    Cache cache;
    // The cache is joined in two steps: the file's SHA-1 finds the version, and that version's
    // `project_id` "P1" finds the project. The slug "extra" then becomes the row's key, in place
    // of the file name "x".
    cache.versions[std::string(40, 'b')] = nlohmann::ordered_json::parse(
        R"({"project_id": "P1", "version_number": "1.0",
            "dependencies": [{"dependency_type": "required", "project_id": "OUT"}]})");
    cache.projects["P1"] = nlohmann::ordered_json::parse(
        R"({"id": "P1", "slug": "extra", "title": "Ferrite Core", "license": {"id": "MIT"}, "categories": ["worldgen"]})");
    auto rows = classify_pack_files(pack, cache, folder.port);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, "create");
    EXPECT_EQ(rows[0].mod_class, "content");
    EXPECT_EQ(rows[0].tier, "deep");
    EXPECT_EQ(rows[0].confidence, "known");
    EXPECT_TRUE(rows[0].jar);
    EXPECT_EQ(rows[1].key, "extra");
    EXPECT_EQ(rows[1].source, "modrinth");
    EXPECT_EQ(rows[1].license, "MIT");
    EXPECT_EQ(rows[1].version, "1.0");
    // Project "OUT" is required but no file of the pack provides it, so it is listed as missing
    // under its Modrinth id.
    EXPECT_EQ(rows[1].missing, std::vector<std::string>{"modrinth:OUT"});
}

TEST(PortDataPacks, CandidatesAndRefusals) {
    PortFolder folder;
    auto jar = folder.port / "jars" / "dp.jar";
    testing::make_zip(jar, {{"pack.mcmeta", "{}"}, {"data/dp/tags/x.json", "{}"}});
    // Gives rows that share one jar and differ by key. The census is filled in by hand rather than
    // read from the zip: a `pack.mcmeta`, one data file, one language and no classes.
    auto candidate = [&](std::string key) {
        auto record = row(std::move(key), "content", "data");
        record.jar = jar;
        record.info = JarInfo{};
        record.info->census.pack_mcmeta = true;
        record.info->census.data_files = 1;
        record.info->census.languages = 1;
        return record;
    };
    // Only a game whose data layout is read unchanged, and only a jar without code.
    for (auto [version, ready] : {std::pair{"26.3.1", true}, {"26.2", true}, {"26.30", false}, {"26.1", false}}) {
        // "26.30" begins with the text "26.3" but is another version, so a plain prefix test would
        // wrongly accept it; "26.3.1" is a patch of 26.3 and passes.
        EXPECT_EQ(is_new_world_data_pack(candidate("dp"), version), ready) << version;
    }
    auto with_code = candidate("dp");
    with_code.info->census.classes = 1;
    EXPECT_FALSE(is_new_world_data_pack(with_code, "26.3"));
    // Stands for a pack left by an earlier run. The step has to clear it even when it installs
    // nothing.
    fs::create_directories(new_world_datapacks_dir(folder.port) / "stale");

    // An older game: nothing is installed and the stale pack goes.
    std::vector<Record> rows = {candidate("dp"), candidate("..")};
    // Having nothing to install is a success with the count 0, not an error, and the report
    // becomes an empty object.
    EXPECT_EQ(run_data_pack_step(folder.port, rows, "1.21.1", folder.progress()).value(), 0u);
    EXPECT_EQ(read(folder.port / "datapacks.json"), "{}");
    EXPECT_FALSE(fs::exists(new_world_datapacks_dir(folder.port) / "stale"));

    // 26.3 copies; a key that isn't a plain folder name is refused before any path is made.
    folder.lines.clear();
    // The result counts installed packs, not rows: of the two rows "dp" is installed and ".." is
    // refused. The refusal doesn't fail the step but is kept as that key's error and printed.
    EXPECT_EQ(run_data_pack_step(folder.port, rows, "26.3.1", folder.progress()).value(), 1u);
    EXPECT_TRUE(fs::exists(new_world_datapacks_dir(folder.port) / "dp" / "pack.mcmeta"));
    auto results = load_datapacks_json(folder.port);
    EXPECT_EQ(results[".."].error, ".. is not a plain folder name");
    // The zip itself has no assets folder, yet the result for this row is expected to have its
    // assets flag set.
    EXPECT_TRUE(results["dp"].assets);
    EXPECT_EQ(folder.lines, (std::vector<std::string>{"dp: data pack for new worlds (0 notes)",
                                                      "..: .. is not a plain folder name"}));
    EXPECT_EQ(count_new_world_datapacks(folder.port), 1u);
    // A folder without new-world data packs counts as 0 rather than failing.
    EXPECT_EQ(count_new_world_datapacks(folder.root.path()), 0u);

    // 26.2 upgrades the pack to 26.3's layout and keeps the upgrade's notes.
    auto old_jar = folder.port / "jars" / "old.jar";
    // Both worldgen files lie in folders with the old `configured_` names. After the upgrade they
    // must be under `carver` and `feature`, and the old feature folder must be gone.
    testing::make_zip(old_jar, {{"pack.mcmeta", R"({"pack":{"pack_format":15,"description":"Old"}})"},
                                {"data/old/worldgen/configured_carver/c.json",
                                 R"({"type":"cave","config":{"lava_level":{"above_bottom":12}}})"},
                                {"data/old/worldgen/configured_feature/k.json", R"({"type":"kelp","config":{}})"}});
    auto old_pack = candidate("old");
    old_pack.jar = old_jar;
    folder.lines.clear();
    std::vector<Record> old_rows = {old_pack};
    EXPECT_EQ(run_data_pack_step(folder.port, old_rows, "26.2", folder.progress()).value(), 1u);
    auto upgraded = new_world_datapacks_dir(folder.port) / "old";
    EXPECT_NE(read(upgraded / "pack.mcmeta").find("\"max_format\": 121"), std::string::npos);
    EXPECT_TRUE(fs::exists(upgraded / "data/old/worldgen/carver/c.json"));
    EXPECT_TRUE(fs::exists(upgraded / "data/old/worldgen/feature/k.json"));
    EXPECT_FALSE(fs::exists(upgraded / "data/old/worldgen/configured_feature"));
    // The notes name what the upgrade changed inside the files. There are two, which is the number
    // the progress line below must show.
    EXPECT_EQ(load_datapacks_json(folder.port)["old"].notes,
              (std::vector<std::string>{"carver: lava_level (26.3 takes it from the aquifer)",
                                        "feature kelp (written as data in 26.3)"}));
    EXPECT_EQ(folder.lines, std::vector<std::string>{"old: data pack for new worlds (2 notes)"});

    // A relative path that climbs out of the destination is refused, and the message names both
    // the path and the destination.
    auto leaving = write_file_tree({{"../x", "1"}}, folder.root.path() / "dest");
    EXPECT_EQ(leaving.error(), "../x: leaves " + (folder.root.path() / "dest").string());
}

// Maps free licence text to a kind. Near misses matter most here: "GPLv3" is copyleft but "GPLv"
// without a number is custom, and "ARR" counts only as the whole text, so "ARR-2" is custom too.
TEST(PortCoverage, LicenceKinds) {
    std::vector<std::pair<std::string, std::string>> cases = {
        {"MIT", "permissive"},          {"MIT License", "permissive"}, {"CC-BY-NC-SA-4.0", "restricted"},
        {"CC0-1.0", "permissive"},      {"GPLv3", "copyleft"},         {"GPLv", "custom"},
        {"LGPL-2.1", "copyleft"},       {"ARR", "all-rights-reserved"}, {"ARR-2", "custom"},
        {"All Rights Reserved", "all-rights-reserved"}, {"", "unknown"}, {"Unknown license", "unknown"},
        {"Proprietary", "custom"},
    };
    for (auto const& [text, kind] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(licence_kind(text), kind);
    }
}

// Reads a mod's carry report and decides whether the coverage should mention its old data layout.
TEST(PortCoverage, OldLayoutNotes) {
    PortFolder folder;
    struct Case {
        std::string report;
        OldLayoutNote::Kind kind;
        std::string clause;
    };
    // Types are strict: "true" as a string doesn't mark an old layout, and 12.0 is not taken as a
    // count of renamed folders, so it ends as `NothingMoved`. The counts 1 and 3 check the wording
    // of singular and plural.
    std::vector<Case> cases = {
        {R"({"old_layout": true, "folders_renamed": 12, "recipes_old_result": 1})", OldLayoutNote::Kind::Note,
         "(1 recipe result names `item`, which 26.3 skips; NBT"},
        {R"({"old_layout": true, "folders_renamed": 12, "recipes_old_result": 3})", OldLayoutNote::Kind::Note,
         "(3 recipe results name `item`, which 26.3 skips; NBT"},
        {R"({"old_layout": true, "folders_renamed": 12.0})", OldLayoutNote::Kind::NothingMoved, ""},
        {R"({"old_layout": "true", "folders_renamed": 12})", OldLayoutNote::Kind::NotOldLayout, ""},
        {"not json", OldLayoutNote::Kind::NotOldLayout, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.report);
        // Each case overwrites the same report, so the note has to be read from the file again
        // every time.
        folder.root.write("port/mods/m/carry-report.json", c.report);
        auto note = old_layout_note(folder.port, "m");
        EXPECT_EQ(note.kind, c.kind);
        // An empty clause is found in any text, so for the last three cases the kind is the real
        // check.
        EXPECT_NE(note.text.find(c.clause), std::string::npos) << note.text;
    }
    // A key that would climb out of the mods folder gets the plain negative answer, not an error.
    EXPECT_EQ(old_layout_note(folder.port, "..").kind, OldLayoutNote::Kind::NotOldLayout);
}

// Writes coverage twice on one folder, first for no rows and then for five, and checks the JSON,
// the Markdown and the returned rows together.
TEST(PortCoverage, StatusesReportsAndWaiting) {
    PortFolder folder;
    Pack pack;
    pack.name = "Pack";
    pack.loader = "neoforge";
    pack.loader_version = "21.1";
    pack.minecraft = "1.21.1";
    folder.write_pack(pack);

    // Empty: "[]", no summary, and a line of zeros.
    folder.write_inventory({});
    auto empty = write_coverage(folder.port, folder.progress()).value();
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(read(folder.port / "coverage.json"), "[]");
    EXPECT_EQ(folder.lines.back(),
              R"(Pack (neoforge 21.1, Minecraft 1.21.1): 0 files: [("ported", 0), ("partial", 0), ("not yet", 0), ("not needed", 0)])");
    auto md = read(folder.port / "coverage.md");
    // The first bold text must be the one in the total row, two characters after its "| ", which
    // shows that no bold summary sentence stands above the table. If both were absent the check
    // would still fail, since `npos + 2` wraps to 1.
    EXPECT_EQ(md.find("**"), md.find("| **all**") + 2);

    // `blocks` is an object and counts by its members, 3 here, while `items` is a plain number.
    // Both forms must give "3 blocks, 2 items".
    folder.root.write("port/mods/green/carry-report.json", R"({"blocks": {"a": 1, "b": 2, "c": 3}, "items": 2})");
    folder.root.write("port/mods/green/harness/result.json",
                      R"({"passed": true, "checks": {"place": {"passed": 2}}})");
    // The same report as for "green" but without a harness result, which is what keeps this mod at
    // partial.
    folder.root.write("port/mods/unrun/carry-report.json", R"({"blocks": {"a": 1, "b": 2, "c": 3}, "items": 2})");
    auto library = row("lib", "library", "logic");
    // A bar would end the cell of a Markdown table, so the report must show this licence as "A /
    // B".
    library.license = "A | B";
    auto waiting = row("unrun", "content", "data");
    // The repeated "deep" is counted twice and makes `waiting` 2. The library isn't waited on, as
    // it needs no port.
    waiting.depends = {"deep", "deep", "lib"};
    folder.write_inventory({row("green", "content", "data"), waiting, row("deep", "content", "deep"), library,
                            row("mystery", "unknown", "none")});
    folder.lines.clear();
    auto rows = write_coverage(folder.port, folder.progress()).value();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].status, CoverageStatus::Ported);
    EXPECT_EQ(rows[0].reason, "3 blocks, 2 items; harness green");
    EXPECT_EQ(rows[1].status, CoverageStatus::Partial);
    EXPECT_EQ(rows[1].reason, "3 blocks, 2 items; harness not run; waits on deep, deep");
    EXPECT_EQ(rows[1].waiting, 2u);
    EXPECT_EQ(rows[3].status, CoverageStatus::NotNeeded);
    EXPECT_EQ(rows[3].reason, "library: its API maps to Varneth's mod API and SDK");
    EXPECT_EQ(rows[4].status, CoverageStatus::NotYet);
    EXPECT_TRUE(rows[4].reason.starts_with("unclassified"));
    EXPECT_EQ(read_coverage_json(read(folder.port / "coverage.json")).value(), rows);
    auto summary = coverage_summary(rows);
    // Five rows give a total of 4 because the library needs no port. The partial mod is among the
    // 2 carried, and 2 carried, 0 ready, 1 blocked and 1 later add up to 4.
    EXPECT_EQ(summary, (CoverageSummary{.total = 4, .carried = 2, .partial = 1, .ready = 0, .blocked = 1, .later = 1}));
    md = read(folder.port / "coverage.md");
    EXPECT_NE(md.find("**2 of 4 mods that need porting come over"), std::string::npos);
    EXPECT_NE(md.find("| lib | library | logic | A / B | not needed |"), std::string::npos);
    EXPECT_NE(md.find("that are not ported yet. |"), std::string::npos);
}

// Sets the limits of the coverage reader: which fields may be absent, which values are refused,
// and which of two row forms it takes.
TEST(PortCoverage, RowsReadWithTheirDefaults) {
    // The fields a row can't do without. The cases append further fields to this text, so it has
    // no braces and no closing comma.
    std::string const required = R"("key": "k", "name": "K", "class": "content", "tier": "data", "license": "MIT",
        "license_kind": "permissive", "status": "partial", "reason": "r")";
    struct Case {
        std::string text;
        bool readable;
    };
    // An unknown field is skipped, but a known one must be right: null is not the same as absent,
    // a count can't be negative, and a repeated field is refused. A row may also be an array in
    // field order; with seven values it lacks its reason and fails.
    for (auto const& c : std::vector<Case>{
             {"[]", true},
             {"[{" + required + "}]", true},
             {"[{" + required + R"(, "other": [1]})" + "]", true},
             {"[{" + required + R"(, "plain": null})" + "]", false},
             {"[{" + required + R"(, "waiting": null})" + "]", false},
             {"[{" + required + R"(, "waiting": -1})" + "]", false},
             {"[{" + required + R"(, "reason": "again"})" + "]", false},
             {R"([["k", "K", "content", "data", "MIT", "permissive", {"not-needed": null}, "r"]])", true},
             {R"([["k", "K", "content", "data", "MIT", "permissive", "ported"]])", false},
         }) {
        SCOPED_TRACE(c.text);
        auto read = read_coverage_json(c.text);
        EXPECT_EQ(bool(read), c.readable) << (read ? "" : read.error());
    }
    // Status words are matched exactly. "not yet" is how the summary line prints the status, while
    // the JSON spells it "not-yet", and "Partial" fails on its capital letter.
    for (auto const* word : {"not yet", "Partial"}) {
        SCOPED_TRACE(word);
        auto text = fmt::format(R"([["k", "K", "content", "data", "MIT", "permissive", "{}", "r"]])", word);
        EXPECT_EQ(read_coverage_json(text).error(),
                  fmt::format("unknown variant `{}`, expected one of `ported`, `partial`, `not-yet`, `not-needed`",
                              word));
    }
    auto rows = read_coverage_json("[{" + required + "}]").value();
    EXPECT_EQ(rows.at(0).plain, "");
    EXPECT_EQ(rows.at(0).waiting, 0u);
    EXPECT_FALSE(rows.at(0).old_layout);
    // Written back, the row gains `plain` and `waiting` but not `old_layout`.
    auto written = Json::parse(write_coverage_json(rows));
    EXPECT_EQ(written.at(0).at("plain"), "");
    EXPECT_EQ(written.at(0).at("waiting"), 0);
    EXPECT_FALSE(written.at(0).contains("old_layout"));
    // Defaults written out in full must read back equal to defaults that were filled in for absent
    // fields.
    EXPECT_EQ(read_coverage_json(written.dump()).value(), rows);
}

// Puts one file in the pack for each outcome that can be reached without a network, since the
// request has neither hosts nor a fetch.
TEST(PortResourcePacks, FileListOutcomes) {
    PortFolder folder;
    Pack pack;
    auto file = [](std::string path, std::optional<std::string> sha1 = {}, std::string client = "") {
        PackFile f;
        f.path = std::move(path);
        f.sha1 = std::move(sha1);
        f.client = std::move(client);
        return f;
    };
    std::string existing = "zip bytes";
    folder.root.write("port/resourcepacks/Same.zip", existing);
    // The digest is taken from the bytes on disk, so `Same.zip` already matches the pack and is to
    // be kept.
    auto sha1 = base::digest_hex(base::DigestKind::Sha1, existing);
    // The order of the checks shows here. `c.zip` has no SHA-1 either but is reported as
    // unsupported, so the client side is looked at first. `e.zip` has an uppercase digest, which
    // is accepted, and so gets as far as the missing link, while "xyz" in `d.zip` stops at the
    // digest.
    pack.files = {file("resourcepacks/sub/a.zip", std::string(40, 'a')),
                  file("resourcepacks/b.ZIP", std::string(40, 'a')),
                  file("resourcepacks/c.zip", std::nullopt, "unsupported"),
                  file("resourcepacks/d.zip", "xyz"),
                  file("resourcepacks/Same.zip", sha1),
                  file("resourcepacks/e.zip", std::string(40, 'A')),
                  file("resourcepacks/Folder.zip", sha1),
                  file("resourcepacks/Link.zip", sha1),
                  file("mods/x.jar")};
    fs::create_directories(folder.port / "resourcepacks/Folder.zip");
    // The target is relative to the link's own folder, so it leads to a file with the right
    // digest. The link must be refused all the same.
    fs::create_symlink("Same.zip", folder.port / "resourcepacks/Link.zip");
    folder.write_pack(pack);
    auto outcomes = obtain_resource_packs({.port = folder.port, .progress = folder.progress()}).value();
    // Nine files give eight outcomes, because the one under `mods/` is no resource pack.
    EXPECT_EQ(outcomes.size(), 8u);
    EXPECT_EQ(outcomes["resourcepacks/Folder.zip"].detail, "resource-pack destination is a directory");
    EXPECT_EQ(outcomes["resourcepacks/Link.zip"],
              (Outcome{State::Failed, (folder.port / "resourcepacks/Link.zip").string() +
                                                 ": expected a regular file or directory, not a link"}));
    EXPECT_EQ(outcomes["resourcepacks/sub/a.zip"].detail, "indexed resource packs must name resourcepacks/<name>.zip");
    EXPECT_EQ(outcomes["resourcepacks/b.ZIP"].detail, "indexed resource packs must name resourcepacks/<name>.zip");
    EXPECT_EQ(outcomes["resourcepacks/c.zip"].state, State::Unsupported);
    EXPECT_EQ(outcomes["resourcepacks/d.zip"].detail, "resource-pack download has no valid SHA-1");
    EXPECT_EQ(outcomes["resourcepacks/Same.zip"], (Outcome{State::Available, "existing resource pack preserved"}));
    EXPECT_EQ(outcomes["resourcepacks/e.zip"],
              (Outcome{State::Missing, "no permitted download link in the pack"}));
    EXPECT_EQ(folder.lines.front(),
              "resourcepacks/sub/a.zip: Failed: indexed resource packs must name resourcepacks/<name>.zip");
    // The outcomes must also be readable from the port folder, where other steps can find them.
    EXPECT_EQ(load_resource_pack_outcomes(folder.port), outcomes);
}

// Runs the whole pipeline offline. The listed mod has no jar in `jars`, so both the data-pack step
// and the carry have nothing to take, and the run must still succeed and write its reports.
TEST(PortPipeline, NothingToCarryThenCoverage) {
    PortFolder folder;
    Pack pack;
    pack.name = "Offline";
    pack.minecraft = "26.3";
    PackFile file;
    file.path = "mods/blocks.jar";
    pack.files = {file};
    folder.write_pack(pack);
    // With this inventory in place the run skips its first build; the later rebuild works from
    // `pack.json` again.
    folder.write_inventory({row("blocks", "content", "data")});
    PortRequest request{.port = folder.port, .progress = folder.progress()};
    auto done = run_port_pipeline(request);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(std::ranges::count(folder.lines, std::string("no portable mod has its jar: nothing to carry over")), 1);
    EXPECT_TRUE(fs::exists(folder.port / "coverage.json"));
    EXPECT_TRUE(fs::exists(folder.port / "coverage.md"));
    // Coverage is the last step, so its line, which begins with the pack's name, has to close the
    // progress.
    EXPECT_TRUE(folder.lines.back().starts_with("Offline"));
}

TEST(PortPipeline, AFailingStepStopsTheRunAndASecondRunIsSentAway) {
    PortFolder folder;
    Pack pack;
    folder.write_pack(pack);
    folder.write_inventory({});
    // A folder where `resourcepacks.json` must be written stops the resource-pack step.
    fs::create_directories(folder.port / "resourcepacks.json");
    PortRequest request{.port = folder.port, .progress = folder.progress()};
    auto stopped = run_port_pipeline(request);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(stopped.error().starts_with((folder.port / "resourcepacks.json").string() + ": ")) << stopped.error();
    // Neither the fetch nor the coverage may have left its file, which shows that the run ended at
    // the resource packs.
    EXPECT_FALSE(fs::exists(folder.port / "fetch.json"));
    EXPECT_FALSE(fs::exists(folder.port / "coverage.json"));

    // Getting the lock here also proves that the stopped run gave it back.
    auto held = base::FileLock::open_locked(folder.port / "port.lock", base::LockMode::Exclusive);
    ASSERT_TRUE(held);
    // The blocking folder is still there, so getting the lock's message instead of that step's
    // error shows that the lock is taken before any step runs.
    EXPECT_EQ(run_port_pipeline(request).error(),
              folder.port.string() + " is being ported already; wait for that port to finish");
}

}  // namespace
}  // namespace varneth::port::pipeline
