/*
 * Checks the readers and writers of the port folder's records against literal JSON, and the small
 * path, version and byte-order-mark helpers beside them. Reading rules are given as tables of a
 * text and whether it must be accepted, while the layout of written files is compared byte by
 * byte. Where files are involved, a test writes into its own temporary folder and loads the result
 * back, so writer and reader are held to each other. Some tests reuse a file or a value from an
 * earlier step, so the order of statements inside them matters.
 */
#include "port_pack/port_records.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "support/readable_cases.hpp"
#include "support/temp_root.hpp"

namespace varneth::port_pack {
namespace {

// The lambda parses first and then reads, so a literal that is not valid JSON would stop in
// `value()` before the status reader is reached.
TEST(PortRecords, PortStatus) {
    auto read_port_status = [](std::string_view text) { return read_port_status_value(base::parse_json(text).value()); };
    EXPECT_EQ(read_port_status(R"("not-yet")").value(), PortStatus::NotYet);
    EXPECT_EQ(read_port_status(R"({"not-needed": null})").value(), PortStatus::NotNeeded);
    // Each word keeps its JSON quotes, which `substr` strips for the expected message: `"not yet"`
    // has 9 characters, so 7 are taken from index 1. Spaces, capitals and underscores are all
    // refused, since only the exact spelling counts.
    for (auto const* word : {R"("not yet")", R"("Ported")", R"("not_yet")"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(read_port_status(word).error(),
                  fmt::format("unknown variant `{}`, expected one of `ported`, `partial`, `not-yet`, `not-needed`",
                              std::string_view(word).substr(1, std::string_view(word).size() - 2)));
    }
    // A number is neither of the two accepted shapes, a string or an object with one key.
    EXPECT_FALSE(read_port_status("3"));
    EXPECT_EQ(port_status_word(PortStatus::NotNeeded), "not-needed");
}

TEST(PortRecords, Report) {
    // The flag beside each text says whether the read must succeed. The refused ones lack `files`
    // or `detail`, spell a state with a capital, or repeat a key of the record, even with the same
    // value. The accepted ones show a state as an object, an outcome as an array, and an unknown
    // key being skipped.
    testing::expect_readable(read_report, {
        {R"({})", false},
        {R"({"files": {"a": {"state": "Available", "detail": ""}}})", false},
        {R"({"files": {"a": {"state": {"failed": null}, "detail": ""}}})", true},
        {R"({"files": {"a": {"state": "missing"}}})", false},
        {R"({"files": {"a": ["conflict", "x"]}})", true},
        {R"({"files": {}, "files": {}})", false},
        {R"({"files": {"a": {"state": "failed", "detail": "", "state": "failed"}}})", false},
        {R"({"files": {"a": {"state": "conflict", "detail": "", "extra": 1}}})", true},
    });
    // Only the start of the message is fixed here, so whatever follows the field's name may
    // change.
    EXPECT_TRUE(read_report(R"({"files": {}, "files": {}})").error().starts_with("duplicate field `files`"));
    // Pack names are map keys and not fields of a record, so a repeated "b" is no error and ends
    // as `Unsupported` with "2". "Z" is written before "b" because capitals come first in byte
    // order.
    auto report = read_report(R"({"files": {"b": {"state": "missing", "detail": "1"},
        "b": {"state": "unsupported", "detail": "2"}, "Z": ["available", ""]}})").value();
    EXPECT_EQ(report.files.at("b"), (Outcome{State::Unsupported, "2"}));
    EXPECT_EQ(write_report(report), R"({
  "files": {
    "Z": {
      "state": "available",
      "detail": ""
    },
    "b": {
      "state": "unsupported",
      "detail": "2"
    }
  }
})");
    // An empty map stays on one line as `{}`, even with indentation on.
    EXPECT_EQ(write_report(Report{}), "{\n  \"files\": {}\n}");
    EXPECT_TRUE(read_report(R"({"files": {}})")->files.empty());
}

// Everything but the path keeps its default, so the optional fields are absent and the client and
// server words empty.
PackFile file_at(std::string path) {
    PackFile file;
    file.path = std::move(path);
    return file;
}

// The bytes the later steps and other programs read back: keys in table order, optional
// keys left out, the count last, no final line feed.
constexpr std::string_view k_pack_text = R"({
  "name": "P",
  "format": "curseforge",
  "minecraft": "1.21.1",
  "loader": "neoforge",
  "loader_version": "21.1.1",
  "files": [
    {
      "path": "mods/a.jar",
      "client": "",
      "server": ""
    },
    {
      "path": "mods/b.jar",
      "sha1": "ab",
      "client": "required",
      "server": "optional",
      "downloads": [
        "https://cdn.example/b.jar"
      ],
      "curseforge": [
        12,
        34
      ],
      "mod_id": "b",
      "name": "B",
      "version": "1",
      "jar": "/j/b.jar"
    }
  ],
  "overrides": {
    "config": 3,
    "kubejs": 1
  },
  "curseforge_files": 5
})";

// Reading, saving and comparing with the same text proves that nothing is lost, reordered or
// reformatted on the way. The first file has only its required keys and the second has every key,
// so both extremes are covered.
TEST(PortRecords, PackFileBytes) {
    testing::TempRoot root;
    auto pack = read_pack_json(k_pack_text).value();
    EXPECT_EQ(pack.files[0].downloads.size(), 0U);
    EXPECT_EQ(pack.files[1].curseforge, (std::pair<std::uint64_t, std::uint64_t>{12, 34}));
    EXPECT_EQ(pack.curseforge_files, 5U);
    auto path = root.path() / "pack.json";
    ASSERT_TRUE(save_pack(path, pack));
    EXPECT_EQ(base::read_whole_file(path).value(), k_pack_text);
    EXPECT_EQ(load_pack(path).value(), pack);

    // An empty `files` or `overrides` is still written, because the reader requires both keys,
    // while a zero `curseforge_files` disappears.
    pack.curseforge_files = 0;
    pack.files.clear();
    pack.overrides.clear();
    EXPECT_EQ(pack_json_text(pack).value(), R"({
  "name": "P",
  "format": "curseforge",
  "minecraft": "1.21.1",
  "loader": "neoforge",
  "loader_version": "21.1.1",
  "files": [],
  "overrides": {}
})");
    pack.files.push_back(file_at("mods/x.jar"));
    // The byte 0xFF occurs nowhere in valid UTF-8, so the path can't become a JSON string. The
    // error carries no file path, since `pack_json_text` is not given one; the save and load
    // functions add it.
    pack.files.back().jar = std::filesystem::path("/j/\xff.jar");
    EXPECT_EQ(pack_json_text(pack).error(), "path contains invalid UTF-8 characters");
    // The pack saved near the start is still on disk, as the later changes were made in memory
    // only. A folder without the file gives an empty string and no error.
    EXPECT_EQ(pack_game_version(root.path()), "1.21.1");
    EXPECT_EQ(pack_game_version(root.path() / "none"), "");
}

TEST(PortRecords, PackReading) {
    // The object is left open and lacks `loader_version`, so each case finishes it in its own way
    // and can give that key a wrong type or leave it out.
    std::string const head = R"({"name": "P", "format": "f", "minecraft": "m", "loader": "l")";
    testing::expect_readable(read_pack_json, {
        {head + R"(, "loader_version": "v", "files": [], "overrides": {}})", true},
        {head + R"(, "loader_version": "v", "files": [], "overrides": {}, "other": 1} )" "\n ", true},
        {head + R"(, "loader_version": "v", "files": [], "overrides": {}} x)", false},
        {head + R"(, "loader_version": "v", "loader": "l", "files": [], "overrides": {}})", false},
        {head + R"(, "loader_version": "v", "files": [{"path": "a", "client": "", "server": "", "jar": null,
            "sha1": null}], "overrides": {}})", true},
        {head + R"(, "loader_version": "v", "files": [{"path": "a", "client": ""}], "overrides": {}})", false},
        {head + R"(, "loader_version": "v", "files": [], "overrides": {"a": -1}})", false},
        {head + R"(, "loader_version": 1, "files": [], "overrides": {}})", false},
        // A defaulted count refuses null, a negative number and a fraction.
        {head + R"(, "loader_version": "v", "files": [], "overrides": {}, "curseforge_files": null})", false},
        {head + R"(, "loader_version": "v", "files": [], "overrides": {}, "curseforge_files": -1})", false},
        {head + R"(, "loader_version": "v", "files": [], "overrides": {}, "curseforge_files": 2.5})", false},
        {head + R"(, "loader_version": "v", "files": [{"path": "a", "client": "", "server": "",
            "downloads": null}], "overrides": {}})", false},
        {head + R"(, "loader_version": "v", "files": [{"path": "a", "client": "", "server": "",
            "curseforge": [12]}], "overrides": {}})", false},
        {head + R"(, "loader_version": "v", "files": [{"path": "a", "client": "", "server": "",
            "curseforge": [1, 2, 3]}], "overrides": {}})", false},
        {head + R"(, "loader_version": "v", "files": [{"path": "a", "client": "", "server": "",
            "curseforge": ["12", 345]}], "overrides": {}})", false},
        // The array form stops after its last required value at the earliest.
        {R"(["P", "f", "m", "l", "v", [["mods/a.jar", null, "required", "optional"]], {}])", true},
        {R"(["P", "f", "m", "l", "v", []])", false},
        {R"(["P", "f", "m", "l", "v", [], {}, 0, "more"])", false},
        {R"(["P", "f", "m", "l", "v", [["mods/a.jar", null, "required"]], {}])", false},
    });
    // Inside the file's array the null holds the place of `sha1`, so that "required" and
    // "optional" land in `client` and `server`. The fields after `server` are simply cut off.
    auto array_form = read_pack_json(R"(["P", "f", "m", "l", "v", [["mods/a.jar", null, "required", "optional"]],
        {"kubejs": 1, "config": 2, "kubejs": 3}])").value();
    EXPECT_EQ(array_form.files.at(0).server, "optional");
    // The array ends after `overrides`, so the trailing count takes its default.
    EXPECT_EQ(array_form.curseforge_files, 0U);
    // The later count of a folder named twice wins; written back in byte order.
    EXPECT_EQ(array_form.overrides, (std::map<std::string, std::uint64_t>{{"config", 2}, {"kubejs", 3}}));
    // The input names "kubejs" first, so the order found here comes from the map and not from the
    // source text.
    auto written = pack_json_text(array_form).value();
    EXPECT_LT(written.find("\"config\""), written.find("\"kubejs\""));
    EXPECT_EQ(written.find("curseforge_files"), std::string::npos);
    EXPECT_EQ(written.find("downloads"), std::string::npos);
    // `sha1` was null in the input; it reads as absent and is therefore left out, not written back
    // as null.
    EXPECT_EQ(written.find("sha1"), std::string::npos);
    testing::TempRoot root;
    // The one required key that `head` lacks is not supplied here, which makes the message
    // predictable in full.
    auto path = root.write("pack.json", head + R"(, "files": [], "overrides": {}})");
    EXPECT_EQ(load_pack(path).error(), path.native() + ": missing field `loader_version`");
    // `rfind` with position 0 can match only at the start, so this is a prefix test; the reason
    // after the path is left open.
    EXPECT_EQ(load_pack(root.path() / "none.json").error().rfind((root.path() / "none.json").native() + ": ", 0), 0U);
}

TEST(PortRecords, FetchReport) {
    testing::TempRoot root;
    auto path = root.path() / "fetch.json";
    // An empty `detail` is still written, although the reader also accepts an entry without it, as
    // the next read shows.
    ASSERT_TRUE(write_fetched(path, {{"a", "a.jar", FetchHow::NeedsKey, ""}}));
    EXPECT_EQ(base::read_whole_file(path).value(), R"({
  "files": [
    {
      "key": "a",
      "file": "a.jar",
      "how": "needs-key",
      "detail": ""
    }
  ]
})");
    EXPECT_EQ(read_fetched_json(R"({"files": [{"key": "k", "file": "f", "how": "not-found"}]})").value(),
              (Fetched{{{"k", "f", FetchHow::NotFound, ""}}}));
    EXPECT_FALSE(read_fetched_json(R"({"files": [{"key": "k", "file": "f", "how": "lost"}]})"));
    auto bare = root.write("bare.json", "{}");
    EXPECT_EQ(load_fetched(bare).error(), bare.native() + ": missing field `files`");

    // A missing folder and a file of broken JSON both give an empty list, so a caller can't tell
    // them from a fetch without outcomes.
    EXPECT_TRUE(load_fetched_files(root.path() / "none").empty());
    root.write("broken/fetch.json", "{");
    EXPECT_TRUE(load_fetched_files(root.path() / "broken").empty());
    // This replaces the `fetch.json` written at the top of the test, so the counts below come from
    // these four entries alone.
    ASSERT_TRUE(write_fetched(root.path() / "fetch.json", {{"a", "a", FetchHow::Downloaded, ""},
                                                           {"b", "b", FetchHow::Failed, "x"},
                                                           {"c", "c", FetchHow::Downloaded, ""},
                                                           {"d", "d", FetchHow::Downloaded, ""}}));
    auto files = load_fetched_files(root.path());
    EXPECT_EQ(count_fetch_outcomes(files, FetchHow::Failed), 1U);
    EXPECT_EQ(count_fetch_outcomes(files, FetchHow::Present), 0U);
}

TEST(PortRecords, DataPacksAndResourcePacks) {
    testing::TempRoot root;
    // Listed out of order on purpose: the file has "a-pack" first. An empty `error` and empty
    // `notes` are left out while a false `assets` is kept, and loading must restore the empty
    // values for the result to compare equal.
    std::map<std::string, DataPackResult> results = {{"b-pack", {"", {}, false}}, {"a-pack", {"no", {"n1"}, true}}};
    auto path = root.path() / "datapacks.json";
    ASSERT_TRUE(write_data_pack_results(path, results));
    EXPECT_EQ(base::read_whole_file(path).value(), R"({
  "a-pack": {
    "error": "no",
    "notes": [
      "n1"
    ],
    "assets": true
  },
  "b-pack": {
    "assets": false
  }
})");
    EXPECT_EQ(load_data_pack_results(path).value(), results);
    // The number 1 is not taken as true; `assets` must be a JSON boolean.
    EXPECT_FALSE(read_data_pack_results(R"({"a": {"assets": 1}})"));

    auto table = root.path() / "resourcepacks.json";
    Report report;
    report.files["p.zip"] = {State::Missing, "gone"};
    ASSERT_TRUE(write_resource_pack_table(table, report));
    EXPECT_EQ(load_resource_pack_table(table).value(), report);
}

TEST(PortRecords, SmallHelpers) {
    testing::TempRoot root;
    // Two marks in a row, so removing just one would leave text that doesn't parse. The size of 1
    // is the object's single member.
    root.write("two.json", "\xEF\xBB\xBF\xEF\xBB\xBF{\"a\": 1}");
    root.write("comma.json", "{\"a\": 1,}");
    EXPECT_EQ(read_json_skipping_bom(root.path(), "two.json")->size(), 1U);
    EXPECT_FALSE(read_json_skipping_bom(root.path(), "comma.json"));
    EXPECT_FALSE(read_json_skipping_bom(root.path(), "none.json"));
    // "26.31" begins with the characters of "26.3" but must not match, so a plain prefix
    // comparison is not enough: the family has to end the version or be followed by a dot.
    for (auto [version, matches] : {std::pair{"26.3", true}, {"26.3.2", true}, {"26.31", false}, {"1.21", false}}) {
        EXPECT_EQ(version_matches(version, "26.3"), matches) << version;
    }
    EXPECT_EQ(first_path_segment(file_at("mods/a.jar")), "mods");
    EXPECT_EQ(last_path_segment(file_at("a/b/c.jar")), "c.jar");
    EXPECT_EQ(last_path_segment(file_at("a/")), "");
    EXPECT_EQ(last_path_segment(file_at("c.jar")), "c.jar");
}

}  // namespace
}  // namespace varneth::port_pack
