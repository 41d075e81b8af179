// The records of a mod's jar and of the port's inventory, as later steps and the mod
// browser read them back.
#include "port_pack/jar_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "base/files.hpp"
#include "support/readable_cases.hpp"
#include "support/temp_root.hpp"

namespace varneth::port_pack {
namespace {

// Each count has a value of its own, 1 to 12, so a mix-up between two fields shows. `data_files`
// and `pack_mcmeta` are absent to exercise their defaults. Tests below replace pieces of this text
// by exact match, such as `"sounds": 10, ` and the closing `12}`, so its spelling and spacing
// matter.
std::string const k_census = R"({"blockstates": 1, "item_models": 2, "recipes": 3, "loot_tables": 4, "tags": 5,
    "worldgen": 6, "structures": 7, "languages": 8, "textures": 9, "sounds": 10, "classes": 11,
    "mixin_configs": 12})";

// Builds an inventory row without `layer`, so `row("")` is unreadable by design. `extra` goes in
// before the closing brace and has to start with its own comma.
std::string row(std::string const& extra) {
    return R"({"key": "k", "name": "", "version": "", "path": "mods/k.jar", "class": "content", "tier": "data",
        "confidence": "jar", "source": "file", "license": "unknown", "client": "", "server": "", "depends": []
        )" + extra + "}";
}

// Covers which rows read, the array form, the round trip through text, the exact layout on disk
// and the wording of errors.
TEST(JarRecords, InventoryRows) {
    // The trailing `extra` key is unknown to the reader; rows with it have to read, and the key
    // must not come back when written.
    std::string const info = R"("info": {"mod_id": "k", "name": "K", "version": "1", "license": "MIT",
        "depends": ["a"], "census": )" + k_census + R"(, "extra": true})";
    // Each case gives a text and whether it reads. A null is accepted for `jar` and `info` but not
    // for `categories`, and a second `layer` is refused, not taken as the later value.
    testing::expect_readable(read_inventory_json, {
        {"[" + row(R"(, "layer": 0)") + "]", true},
        {"[" + row(R"(, "layer": 0, "jar": null, "info": null)") + "]", true},
        {"[" + row(R"(, "layer": 0, )" + info) + "]", true},
        {"[" + row("") + "]", false},
        {"[" + row(R"(, "layer": 0, "layer": 1)") + "]", false},
        {"[" + row(R"(, "layer": 0, "info": 3)") + "]", false},
        {"[" + row(R"(, "layer": 0, "categories": null)") + "]", false},
        {"[" + row(R"(, "layer": -1)") + "]", false},
        {"{}", false},
        {"[]", true},
        // The array form may stop after `layer`, not before it.
        {R"([["k", "", "", "mods/k.jar", "content", "data", "jar", "file", "", "", "", [], ["a"], [], 0]])", true},
        {R"([["k", "", "", "mods/k.jar", "content", "data", "jar", "file", "", "", "", [], ["a"], []]])", false},
    });
    // The same array with values that can be told apart: index 12 has to land in `depends` and
    // index 14 in `layer`.
    auto array_form = read_inventory_json(
        R"([["k", "", "", "mods/k.jar", "content", "data", "jar", "file", "", "", "", [], ["a"], [], 4]])");
    EXPECT_EQ(array_form.value().at(0).layer, 4U);
    EXPECT_EQ(array_form.value().at(0).depends, std::vector<std::string>{"a"});
    auto rows = read_inventory_json("[" + row(R"(, "layer": 2, "jar": "/j/k.jar", )" + info) + "]").value();
    EXPECT_EQ(rows[0].info->census.mixin_configs, 12U);
    EXPECT_EQ(rows[0].info->census.data_files, 0U);
    EXPECT_FALSE(rows[0].info->census.pack_mcmeta);
    auto text = inventory_json_text(rows).value();
    // Unknown keys are dropped on reading, so writing the rows again loses them.
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_EQ(read_inventory_json(text).value(), rows);

    // With both optional fields cleared, their keys have to vanish from the text and not turn into
    // null.
    rows[0].jar.reset();
    rows[0].info.reset();
    // Pins the whole text: two-space indent, key order and no final line break. `categories` and
    // `missing` are empty and left out, while the empty `depends` stays.
    EXPECT_EQ(inventory_json_text(rows).value(), R"([
  {
    "key": "k",
    "name": "",
    "version": "",
    "path": "mods/k.jar",
    "class": "content",
    "tier": "data",
    "confidence": "jar",
    "source": "file",
    "license": "unknown",
    "client": "",
    "server": "",
    "depends": [],
    "layer": 2
  }
])");

    testing::TempRoot root;
    auto path = root.write("inventory.json", "[" + row("") + "]");
    // The file loader puts the path in front of the error; the text reader further down reports
    // the bare message.
    EXPECT_EQ(load_inventory(path).error(), path.native() + ": missing field `layer`");
    auto no_classes = k_census;
    // 9 is the length of `"classes"` with its quotes. The renamed key is ignored as unknown, so
    // the error is about the missing one, even three levels deep in the row.
    no_classes.replace(no_classes.find(R"("classes")"), 9, R"("klasses")");
    EXPECT_EQ(read_inventory_json("[" + row(R"(, "layer": 0, "info": {"mod_id": "", "name": "", "version": "",
        "license": "", "depends": [], "census": )" + no_classes + "}") + "]").error(),
              "missing field `classes`");
}

TEST(JarRecords, JarInfoCountsAndLists) {
    auto info = [](std::string const& depends, std::string const& census) {
        return R"({"mod_id": "k", "name": "K", "version": "1", "license": "MIT", "depends": )" + depends +
               R"(, "census": )" + census + "}";
    };
    // Replaces the first match of `from` in the census text. `from` has to occur there exactly, or
    // `replace` throws for a position out of range.
    auto census = [](std::string const& from, std::string const& to) {
        auto text = k_census;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto read = [](std::string const& text) { return read_jar_info_value(nlohmann::ordered_json::parse(text)); };
    // The first odd census holds 18446744073709551615, the largest 64-bit unsigned value, which
    // still has to read. `12.0` is refused although it is a whole number, as is a single string in
    // place of the `depends` list.
    testing::expect_readable(read, {
        {info("[]", k_census), true},
        {info(R"(["a"])", census(R"("classes": 11)", R"("classes": 18446744073709551615, "odd": [1, "x", null])")),
         true},
        {info(R"("a")", k_census), false},
        {info("[]", census(R"("classes": 11)", R"("classes": 12.0)")), false},
        {info("[]", census(R"("classes": 11)", R"("classes": -1)")), false},
        {info("[]", census(R"("sounds": 10, )", "")), false},
        // A default stands in for an absent key, not for a null.
        {info("[]", census("12}", R"(12, "data_files": null})")), false},
        {info("[]", census("12}", R"(12, "pack_mcmeta": null})")), false},
    });
    EXPECT_EQ(read(info("[]", census(R"("sounds": 10, )", ""))).error(), "missing field `sounds`");
    // Gives both optional census keys values other than their defaults, so the round trip below
    // would show it if either were lost.
    auto whole = read(info(R"(["a"])", census("12}", R"(12, "data_files": 3, "pack_mcmeta": true})"))).value();
    auto written = jar_info_value(whole);
    std::vector<std::string> keys;
    // Collects the keys in written order, which the ordered JSON type keeps; a sorting one would
    // put `census` first.
    for (auto const& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"mod_id", "name", "version", "license", "depends", "census"}));
    EXPECT_EQ(read_jar_info_value(written).value(), whole);
    EXPECT_EQ(whole.census.data_files, 3U);
}

// Writes a check into a folder and looks at the file's text, then overwrites it with an empty code
// summary, and last tries a folder that doesn't exist.
TEST(JarRecords, CheckFile) {
    testing::TempRoot root;
    Check check;
    check.mod_id = "m";
    check.verdict = Verdict::Partly;
    check.depends = {"a"};
    check.code.classes = 3;
    // Entered with `Mixin` first on purpose, so that the order in the file can only come from the
    // enumerators.
    check.code.features = {{FeatureKind::Mixin, 2}, {FeatureKind::BlockShape, 1}};
    check.code.events = {"b", "a"};
    check.code.examples["z"] = {"2", "1"};
    EXPECT_EQ(write_check(root.path(), check).value(), check);
    auto text = base::read_whole_file(root.path() / "check.json").value();
    // The three braces close `examples`, `code` and the check itself, and nothing follows the last
    // one, not even a line break.
    EXPECT_TRUE(text.ends_with("}\n  }\n}"));
    EXPECT_NE(text.find(R"(  "verdict": "partly",)"), std::string::npos);
    EXPECT_NE(text.find(R"(  "ports": [],)"), std::string::npos);
    // The events went in as `b`, `a` and have to come out sorted.
    EXPECT_NE(text.find("\"events\": [\n      \"a\",\n      \"b\"\n    ]"), std::string::npos);
    // Only the features found, in the features' order: block-shape before mixin.
    auto code = nlohmann::ordered_json::parse(text)["code"];
    EXPECT_EQ(code["features"].dump(), R"({"block-shape":1,"mixin":2})");
    // With nothing found, `features` still has to be written as `{}`, because the reader requires
    // the key.
    check.code = {};
    EXPECT_EQ(write_check(root.path(), check).value(), check);
    text = base::read_whole_file(root.path() / "check.json").value();
    EXPECT_NE(text.find(R"("features": {},)"), std::string::npos) << text;

    auto missing = root.path() / "none";
    // `rfind` from position 0 tests for a prefix, so the system's own wording after the path isn't
    // pinned.
    EXPECT_EQ(write_check(missing, check).error().rfind((missing / "check.json").native() + ": ", 0), 0U);
}

// A check.json as the carry writes it, with `code` and one more key given by the case.
std::string check_text(std::string const& verdict, std::string const& code, std::string const& extra = "") {
    // `verdict` and `code` go in as raw JSON, quotes included, so a case can pass a number or an
    // object. `namespaces` is left out, so the text is a whole check only when `extra` supplies
    // it.
    return R"({"mod_id": "m", "name": "M", "version": "1", "loader": "fabric", "license": "MIT", "verdict": )" +
           verdict + R"(, "summary": "s", "ports": [], "skipped": [], "depends": [], "code": )" + code + extra + "}";
}

TEST(JarRecords, CheckReadsWholeOrNotAtAll) {
    // The features stand against the words' order and `b` is listed twice among the events, so the
    // checks further down can see both put right.
    std::string const code = R"({"classes": 3, "features": {"mixin": 2, "menu": 1}, "events": ["b", "a", "b"],
        "examples": {"z": ["1"]}})";
    std::string const namespaces = R"(, "namespaces": ["m"])";
    // Besides the plain word, the object form `{"partly": null}` reads as a verdict, but with any
    // other value, such as true, it is refused. Unknown keys pass, while a repeated `summary`
    // fails.
    testing::expect_readable(read_check_json, {
        {check_text(R"("works")", code, namespaces), true},
        {check_text(R"({"partly": null})", code, namespaces + R"(, "extra": [1, "x"])"), true},
        // Every key is required; there are no defaults.
        {check_text(R"("works")", code), false},
        {check_text(R"("works")", R"({"classes": 3, "features": {}, "events": []})", namespaces), false},
        // The words are exact, and nothing else stands for one.
        {check_text(R"("Works")", code, namespaces), false},
        {check_text("0", code, namespaces), false},
        {check_text(R"({"works": true})", code, namespaces), false},
        {check_text(R"("works")", R"({"classes": 3, "features": {"Menu": 1}, "events": [], "examples": {}})",
                    namespaces), false},
        {check_text(R"("works")", R"({"classes": -1, "features": {}, "events": [], "examples": {}})", namespaces),
         false},
        {check_text(R"("works")", code, namespaces + R"(, "summary": "again")"), false},
    });

    auto check = read_check_json(check_text(R"("partly")", code, namespaces)).value();
    EXPECT_EQ(check.verdict, Verdict::Partly);
    EXPECT_EQ(check.code.events, (std::set<std::string>{"a", "b"}));
    // Written back in the words' order: "menu" before "mixin".
    auto text = check_json_text(check);
    EXPECT_LT(text.find(R"("menu": 1)"), text.find(R"("mixin": 2)"));
    EXPECT_EQ(read_check_json(text).value(), check);
    // A second verdict is refused by name; neither the first nor the later value is used.
    EXPECT_EQ(read_check_json(check_text(R"("no")", code, namespaces + R"(, "verdict": "works")")).error(),
              "duplicate field `verdict`");
    // Only the start of the message is compared, since the list of the feature words follows it.
    EXPECT_EQ(read_check_json(check_text(R"("works")", R"({"classes": 3, "features": {"Menu": 1}, "events": [],
        "examples": {}})", namespaces)).error().rfind("unknown variant `Menu`, expected one of `block-behaviour`", 0),
              0U);
    // A feature given twice keeps the later count.
    EXPECT_EQ(read_check_json(check_text(R"("no")", R"({"classes": 0, "features": {"menu": 1, "menu": 4},
        "events": [], "examples": {}})", namespaces)).value().code.features.at(FeatureKind::Menu), 4U);
    // A stored count of 0 is a count like any other: it reads, and is written back.
    auto zero = read_check_json(check_text(R"("no")", R"({"classes": 0, "features": {"menu": 4, "menu": 0},
        "events": [], "examples": {}})", namespaces)).value();
    // The later 0 replaces the 4 and the entry stays in the map, so a feature counted as 0 differs
    // from one that isn't listed.
    EXPECT_EQ(zero.code.features, (std::map<FeatureKind, std::uint64_t>{{FeatureKind::Menu, 0}}));
    EXPECT_NE(check_json_text(zero).find(R"("menu": 0)"), std::string::npos);

    testing::TempRoot root;
    auto path = root.write("check.json", check_text(R"("works")", code));
    // The text lacks only `namespaces`, so the error names that key, with the file's path in
    // front.
    EXPECT_EQ(load_check_json(path).error(), path.native() + ": missing field `namespaces`");
}

// The near misses are the descriptor with one more character, the same with a lower-case `mixin`
// at the end, and an empty text. They stay in the list when the exact descriptor is added, so one
// match among others is enough.
TEST(JarRecords, MixinMarker) {
    std::vector<std::string> near = {"Lorg/spongepowered/asm/mixin/Mixin;x", "Lorg/spongepowered/asm/mixin/mixin;", ""};
    EXPECT_FALSE(has_mixin_annotation(near));
    EXPECT_FALSE(has_mixin_annotation({}));
    near.emplace_back(k_mixin_marker);
    EXPECT_TRUE(has_mixin_annotation(near));
}

}  // namespace
}  // namespace varneth::port_pack
