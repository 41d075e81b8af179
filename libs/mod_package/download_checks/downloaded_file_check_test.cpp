/*
 * Builds small archives in a temporary directory, passes them through check_downloaded_file under
 * a chosen kind, and compares the declared facts or the exact failure sentence. The archive tests
 * fold success and failure into one text, so a case can expect either by plain equality. The
 * comparison test skips archives: it fills PackageFacts by hand and sets them against an index
 * project and version built in place. Failure sentences are matched word for word, so rewording
 * one in the check means changing it here too.
 */
#include "mod_package/download_checks/downloaded_file_check.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "archives/zip_archive.hpp"
#include "support/zip_maker.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::download_checks {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The format reaches `api` as compact JSON, so the number 15 gives 15 while the string "15" keeps
// its quotes and counts as a different format. A null `pack_format` falls through to `min_format`,
// where [94, 1] becomes 94.1. With neither key the result is empty but still a success. Of two
// `pack_format` keys the later one wins, hence 2. A `pack` that isn't an object and a top level
// that isn't one share a failure sentence.
TEST(DownloadedFileCheck, PackFormatOfResourcePacks) {
    struct Case {
        std::string mcmeta;
        std::string expected;  // the api text, or the failure
        bool ok;
    } cases[] = {
        {R"({"pack": {"pack_format": 15}})", "15", true},
        {R"({"pack": {"pack_format": null, "min_format": [94, 1]}})", "94.1", true},
        {R"({"pack": {"description": "x"}})", "", true},
        {R"({"pack": {"pack_format": "15"}})", "\"15\"", true},
        {R"({"pack": {"pack_format": 1, "pack_format": 2}})", "2", true},
        {R"({"pack": 3})", "pack.mcmeta: no \"pack\" object", false},
        {R"([])", "pack.mcmeta: no \"pack\" object", false},
        {"{\"pack\": \xff}", "pack.mcmeta: stream did not contain valid UTF-8", false},
    };
    testing::TempRoot root;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mcmeta);
        // The cases share one path, so each round relies on make_zip replacing the archive of the
        // round before.
        auto path = root.path() / "pack.zip";
        testing::make_zip(path, Entries{{"assets/", ""}, {"pack.mcmeta", c.mcmeta}});
        auto facts = check_downloaded_file(index::PackageKind::from_text("resourcepack"), path);
        if (c.ok) {
            // The ASSERT leaves the test on a failure, before `facts->api` would be read from a
            // result that holds no value.
            ASSERT_TRUE(facts) << facts.error();
            EXPECT_EQ(facts->api, c.expected);
        } else {
            EXPECT_EQ(facts.error(), c.expected);
        }
    }
}

// Shows which entries each kind demands, and that an entry name which isn't a plain path refuses
// the whole archive even when the required entries are present.
TEST(DownloadedFileCheck, ArchiveShapesByKind) {
    testing::TempRoot root;
    auto make = [&](Entries const& entries) {
        auto path = root.path() / "file.zip";
        testing::make_zip(path, entries);
        return path;
    };
    // Gives "ok " and the api text on success, else the failure. The space stays when the api is
    // empty, so a pack without a format reads "ok " with nothing after it.
    auto check = [&](std::string const& kind, Entries const& entries) {
        auto facts = check_downloaded_file(index::PackageKind::from_text(kind), make(entries));
        return facts ? std::string("ok ") + facts->api : facts.error();
    };
    auto const mcmeta = std::pair<std::string, std::string>{"pack.mcmeta", R"({"pack":{"pack_format":48}})"};
    // The entry data/x/a.json is enough to count as a data/ folder; no separate directory entry is
    // needed.
    EXPECT_EQ(check("datapack", {mcmeta, {"data/x/a.json", "{}"}}), "ok 48");
    // A data/ folder one level down doesn't count, which is how a pack zipped together with its
    // enclosing folder gets refused.
    EXPECT_EQ(check("datapack", {mcmeta, {"top/data/x/a.json", "{}"}}),
              "no data/ folder at the zip's root: not a data pack");
    // Here pack.mcmeta is looked for at the root too: the one in inner/ is reported as missing.
    EXPECT_EQ(check("resourcepack", {{"inner/pack.mcmeta", "{}"}}), "pack.mcmeta: missing");
    // The opposite of the data pack case: a bare directory entry satisfies the check. Shader packs
    // need no pack.mcmeta, so the api is empty.
    EXPECT_EQ(check("shaderpack", {{"shaders/", ""}}), "ok ");
    EXPECT_EQ(check("shaderpack", {mcmeta}), "no shaders/ folder at the zip's root: not a shader pack");
    // A ".." segment is refused even in a/../b, which would stay inside the target folder.
    EXPECT_EQ(check("resourcepack", {mcmeta, {"a/../b", ""}}), "\"a/../b\" is not a plain path");
    // The name holds one backslash; the message escapes it and shows two.
    EXPECT_EQ(check("resourcepack", {mcmeta, {"a\\b", ""}}), "\"a\\\\b\" is not a plain path");
    EXPECT_EQ(check("resourcepack", {mcmeta, {"/etc/x", ""}}), "\"/etc/x\" is not a plain path");
    // The rule looks at whole segments: "..b" merely starts with two dots, and a "." segment is
    // let through.
    EXPECT_EQ(check("resourcepack", {mcmeta, {"a/..b", ""}, {"./a", ""}}), "ok 48");
    // Used for both shader cases below, so the WGSL source alone decides between them.
    std::string const shader_manifest = "schema = 1\nid = \"dusk\"\nname = \"Dusk\"\nversion = \"0.1\"\n"
                                        "api = \"0.2\"\n[sky]\nfile = \"sky.wgsl\"\n";
    EXPECT_EQ(check("shader", {{"varneth-shaders.toml", shader_manifest},
                               {"sky.wgsl", "fn sky(input: SkyInput) -> vec4<f32> { return input.color; }\n"}}),
              "ok 0.2");
    // The manifest is accepted and the file it names exists, so the failure comes from the shader
    // source. The findings follow the first sentence on lines of their own, each beginning with
    // its file.
    EXPECT_EQ(check("shader", {{"varneth-shaders.toml", shader_manifest}, {"sky.wgsl", "fn other() {}\n"}}),
              "the shader pack fails its check:\nsky.wgsl: defines no `fn sky(input: SkyInput) -> vec4<f32>`");
    // A modpack is judged by its own manifest; a valid pack.mcmeta doesn't stand in for it.
    EXPECT_EQ(check("modpack", {mcmeta}), "varneth-modpack.toml: missing");
    EXPECT_EQ(check("plugin", {mcmeta}), "this Varneth can't read a plugin yet");
}

// The index's kind and the package's content must agree in both directions: native code listed as
// a mod is refused, and so is a content mod listed as native.
TEST(DownloadedFileCheck, ModsAndNativeModsByTheirManifest) {
    testing::TempRoot root;
    std::string const manifest =
        "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n";
    // Appending a [native] table to the content manifest is what makes the package native. The two
    // 40-character values use different letters so that swapping them in the api text would show.
    std::string const native = manifest + "[native]\ngame = \"1.21\"\nvarneth = \"" + std::string(40, 'a') +
                               "\"\nmixins = \"" + std::string(40, 'b') + "\"\n";
    Entries const sources{{"Cargo.toml", "[package]"}, {"src/lib.rs", "fn x() {}"}};
    auto check = [&](std::string const& kind, Entries entries) {
        auto path = root.path() / "file.vmod";
        testing::make_zip(path, entries);
        auto facts = check_downloaded_file(index::PackageKind::from_text(kind), path);
        if (!facts) {
            return facts.error();
        }
        // Joins the facts as api, id, version, game and number of capabilities, with "-" for an
        // absent one. The content mod gives "0.2 demo 1.0.0 - 1".
        return fmt::format("{} {} {} {} {}", facts->api, facts->id.value_or("-"), facts->version.value_or("-"),
                           facts->game.value_or("-"), facts->capabilities.size());
    };
    Entries native_package{{"varneth-mod.toml", native}};
    native_package.insert(native_package.end(), sources.begin(), sources.end());
    struct Case {
        char const* label;
        std::string kind;
        Entries entries;
        std::string expected;
    };
    // For the native mod the api text is native-1, the `varneth` value and the `mixins` value
    // joined by slashes, not the manifest's "0.2". Its capability count is 0 although the manifest
    // lists registries.
    Case const cases[] = {
        {"a content mod", "mod", {{"varneth-mod.toml", manifest}}, "0.2 demo 1.0.0 - 1"},
        {"native code listed as a mod", "mod", native_package, "it has native code: it is a native-mod"},
        {"a native mod", "native-mod", native_package,
         "native-1/" + std::string(40, 'a') + "/" + std::string(40, 'b') + " demo 1.0.0 1.21 0"},
        {"a content mod listed as native", "native-mod", {{"varneth-mod.toml", manifest}}, "not a native package"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(check(c.kind, c.entries), c.expected);
    }
}

// Byte 0x82 alone isn't valid UTF-8, so it is read as code page 437, where it is é, and becomes C3
// A9. A name already holding C3 A9 is valid UTF-8 and stays as it is. 0xFF is the no-break space
// of that code page, U+00A0, hence C2 A0.
TEST(DownloadedFileCheck, NamesThatAreNotUtf8AreCodePage437) {
    EXPECT_EQ(archives::zip_name_text("caf\x82"), "caf\xc3\xa9");
    EXPECT_EQ(archives::zip_name_text("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(archives::zip_name_text("\xff"), "\xc2\xa0");
}

// Leaves the other facts empty or absent; the pack and shader comparisons below start from that.
PackageFacts facts_with_api(std::string api) {
    PackageFacts facts;
    facts.api = std::move(api);
    return facts;
}

// Covers three kinds, each with its own sentence. The resource pack agrees although its facts
// carry no id or version, so for that kind their absence is no mismatch.
TEST(DownloadedFileCheck, ComparisonWithTheIndex) {
    index::Project pack;
    pack.id = "pack";
    pack.kind = index::PackageKind::from_text("resourcepack");
    index::Version version;
    version.version = "1.0";
    version.api = "15";
    EXPECT_TRUE(compare_with_index(facts_with_api("15"), pack, version));
    // The quotes belong to the value: a format written as a JSON string doesn't match the listed
    // 15.
    EXPECT_EQ(compare_with_index(facts_with_api("\"15\""), pack, version).error(),
              "its pack format \"15\" isn't what the index lists");
    // The api still agrees here; a side that the index lists and the file doesn't declare is
    // enough to fail.
    auto with_side = version;
    with_side.side = index::Side::Client;
    EXPECT_FALSE(compare_with_index(facts_with_api("15"), pack, with_side));
    // Copied from `version`, not from `with_side`, so the requirement is the one difference.
    auto with_requirement = version;
    with_requirement.requirements.push_back({"a", "1", "00"});
    EXPECT_FALSE(compare_with_index(facts_with_api("15"), pack, with_requirement));

    index::Project mod;
    mod.id = "alpha";
    mod.kind = index::PackageKind::from_text("mod");
    auto facts = facts_with_api("0.2");
    facts.capabilities = {index::Capability::Registries};
    facts.id = "alpha";
    facts.version = "2.0";
    // `version` is still the 1.0 listing from above. With the api brought into line, the file's
    // 2.0 still disagrees with it.
    version.api = "0.2";
    EXPECT_EQ(compare_with_index(facts, mod, version).error(),
              "its varneth-mod.toml (alpha 2.0, API 0.2, None, [registries]) isn't what the index lists");
    index::Project shader;
    shader.id = "glow";
    shader.kind = index::PackageKind::from_text("shader");
    version.api = "0.3";
    // The api differs, 0.2 against 0.3; an id or version the facts lack is printed as "?".
    EXPECT_EQ(compare_with_index(facts_with_api("0.2"), shader, version).error(),
              "its varneth-shaders.toml (? ?, shader API 0.2) isn't what the index lists");
}

}  // namespace
}  // namespace varneth::mod_package::download_checks
