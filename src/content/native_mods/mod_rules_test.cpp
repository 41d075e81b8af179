// A native mod's Cargo.toml: the source and game refusals, the SDK crates it uses, its
// library name, and the build-script and feature rules of the prebuilt game.
#include "content/native_mods/mod_rules.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

// Every SDK crate has to come from a path, so this line is what makes a manifest loadable; the
// tests never create the folder it names. It ends in a newline so that further dependencies or
// sections can be appended directly.
constexpr char k_api[] = "varneth-mod-api = { path = \".varneth/sdk/api/crates/varneth-mod-api\" }\n";

// Folds both outcomes into one text so that a table row can expect either. "ok" can't be mistaken
// for a refusal, because each refusal text carries the mod's name, "demo".
std::string load_text(fs::path const& folder) {
    auto manifest = load_mod_manifest("demo", folder);
    return manifest ? "ok" : cargo_manifest_error_text(manifest.error());
}

// Some rows break two rules at once, and the expected text fixes which one is told: [replace] wins
// over .cargo/config.toml, and a git source over its branch.
TEST(ModRules, ManifestRefusalsInTheirOrder) {
    testing::TempRoot root;
    struct Case {
        std::string name;
        std::string cargo;
        std::string extra_file;  // written beside Cargo.toml when set
        std::string expected;
    };
    // Ends inside [package], so each row opens its own next section; the "no package" row leaves
    // it out.
    std::string head = "[package]\nname = \"demo-mod\"\n";
    // "sdk" and "parse" in the last column are markers for the looser checks in the loop below,
    // not texts to compare.
    std::vector<Case> cases{
        {"fine", head + "[dependencies]\n" + k_api, "", "ok"},
        {"patch even empty", head + "[patch.crates-io]\n[dependencies]\n" + k_api, "",
         "demo: [patch] is not allowed in a native mod"},
        {"replace before config", head + "[replace]\n[dependencies]\n" + k_api, ".cargo/config.toml",
         "demo: [replace] is not allowed in a native mod"},
        {"config", head + "[dependencies]\n" + k_api, ".cargo/config.toml",
         "demo: .cargo/config.toml is not allowed in a native mod; source replacement is refused"},
        {"no package", "[dependencies]\n" + std::string(k_api), "", "demo: Cargo.toml has no package name."},
        {"git before branch", head + "[dependencies]\n" + k_api + "x = { git = \"g\", branch = \"b\" }\n", "",
         "demo: x: git source is refused; use crates.io with Cargo.lock"},
        {"the game", head + "[dependencies]\n" + k_api + "client = { package = \"varneth-client\", version = \"1\" }\n",
         "",
         "E_GAME_DEPENDENCY: demo: Cargo.toml depends on the game (client). Declare game internals through "
         "varneth-internals instead."},
        {"api only in a target", head + "[target.'cfg(unix)'.dependencies]\n" + k_api, "",
         "demo: Cargo.toml has no varneth-mod-api dependency."},
        {"sdk from a registry", head + "[dependencies]\nvarneth-mod-api = \"1\"\n", "", "sdk"},
        {"unparsable", "[package\n", "", "parse"},
    };
    // Each case has its own folder, so the .cargo/config.toml of one row can't make another row
    // fail.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = root.path() / c.name;
        root.write(folder / "Cargo.toml", c.cargo);
        // The extra file is written empty: being there is enough for the refusal, whatever it
        // holds.
        if (!c.extra_file.empty()) {
            root.write(folder / c.extra_file, "");
        }
        auto text = load_text(folder);
        if (c.expected == "sdk") {
            // Only the stable code is required here, so the rest of the sentence may be reworded
            // without touching this test.
            EXPECT_NE(text.find("E_SDK_SOURCE"), std::string::npos) << text;
        } else if (c.expected == "parse") {
            // rfind from position 0 can match only at the start, which makes this a prefix check.
            // The parser's own reason after the path stays open.
            EXPECT_EQ(text.rfind("demo: " + (folder / "Cargo.toml").string() + ": ", 0), 0u) << text;
        } else {
            EXPECT_EQ(text, c.expected);
        }
    }
    // A Cargo.toml that can't be read is named once, with the system's reason.
    auto unreadable = root.path() / "unreadable";
    // A folder in the file's place exists but can't be read as a file. Unlike removed permissions,
    // this also fails for a root user.
    fs::create_directories(unreadable / "Cargo.toml");
    EXPECT_EQ(load_text(unreadable), "demo: " + (unreadable / "Cargo.toml").string() + ": Is a directory");
}

// Both SDK crates are renamed in the first manifest, so they can be recognised only by `package`,
// while the key has to stay the one the mod's code uses.
TEST(ModRules, SdkUsesLibraryNameAndOutsideDependencies) {
    testing::TempRoot root;
    root.write("a/Cargo.toml",
               "[package]\nname = \"my-mod\"\n[dependencies]\n"
               "api = { package = \"varneth-mod-api\", path = \".varneth/sdk/api/crates/varneth-mod-api\" }\n"
               "inner = { package = \"varneth-internals\", path = \".varneth/sdk/api/crates/varneth-internals\" }\n");
    auto manifest = load_mod_manifest("a", root.path() / "a");
    ASSERT_TRUE(manifest) << cargo_manifest_error_text(manifest.error());
    ASSERT_EQ(manifest->sdk_crates.size(), 2u);
    // "api" comes before "inner" both in the file and in the alphabet, so these lines don't settle
    // which of the two orders the list follows.
    EXPECT_EQ(manifest->sdk_crates[0].key, "api");
    EXPECT_EQ(manifest->sdk_crates[0].module, "mod_api");
    EXPECT_TRUE(manifest->uses_sdk_module("internals"));
    // With no [lib] section the name is derived from the package: "my-mod" becomes "my_mod".
    EXPECT_EQ(cargo_lib_name(*manifest), "my_mod");
    // Neither key is an SDK crate's name, yet nothing counts as outside, because the crate named
    // by `package` decides.
    EXPECT_FALSE(manifest_has_outside_dependencies(manifest->table));

    // Here the name in [lib] must come back unchanged, with its dash and capitals, and the only
    // outside crate sits in a target section, so looking at the top-level table alone would miss
    // it.
    root.write("b/Cargo.toml", std::string("[package]\nname = \"b\"\n[lib]\nname = \"Keep-This\"\n[dependencies]\n") +
                                   k_api + "[target.'cfg(unix)'.dependencies]\nserde = \"1\"\n");
    auto other = load_mod_manifest("b", root.path() / "b");
    ASSERT_TRUE(other);
    EXPECT_EQ(cargo_lib_name(*other), "Keep-This");
    EXPECT_TRUE(manifest_has_outside_dependencies(other->table));
}

// The manifests are put together by hand instead of through load_mod_manifest, which would refuse
// the many rows here that have no varneth-mod-api dependency.
TEST(ModRules, BuildScriptsAndFeatures) {
    testing::TempRoot root;
    struct Case {
        std::string name;
        std::string extra;  // appended to a valid manifest
        bool build_rs;
        std::string expected;
    };
    std::string script = "E_NATIVE_BUILD_SCRIPT: {} has a build script; remove it and ship generated source in the mod";
    std::string features = "E_NATIVE_FEATURES: {} requests Cargo features; use the pinned SDK feature set";
    // Takes the template by value, so `script` and `features` stay whole for the next row. A
    // template without "{}" would make replace throw.
    auto with = [](std::string text, std::string const& mod) { return text.replace(text.find("{}"), 2, mod); };
    // The rows come in near pairs that mark the limit: an empty table or list passes, one entry is
    // refused, and even `default = []` counts as a feature of the mod's own. For the SDK crates
    // `default-features = true` asks for nothing special, but false does.
    std::vector<Case> cases{
        {"build-false-with-file", "", true, ""},
        {"build-names-a-file", "", false, "script"},
        {"implied", "", true, "script"},
        {"empty-build-deps", "[build-dependencies]\n", false, ""},
        {"build-deps", "[build-dependencies]\ncc = \"1\"\n", false, "script"},
        {"own-default-feature", "[features]\ndefault = []\n", false, "features"},
        {"empty-features", "[features]\n", false, ""},
        {"sdk-features", "[dependencies.api2]\npackage = \"varneth-mod-api\"\npath = \"x\"\nfeatures = [\"a\"]\n",
         false, "features"},
        {"sdk-empty-features",
         "[dependencies.api2]\npackage = \"varneth-mod-api\"\npath = \"x\"\nfeatures = []\ndefault-features = true\n",
         false, ""},
        {"points-in-target",
         "[target.'cfg(unix)'.dependencies]\nvarneth-mod-points = { path = \"x\", default-features = false }\n", false,
         "features"},
        {"dev-dependencies-pass", "[dev-dependencies]\nvarneth-mod-api = { path = \"x\", features = [\"a\"] }\n",
         false, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string package = "[package]\nname = \"m\"\n";
        // The `build` key hangs on the row's name. Renaming one of these two rows drops the key
        // and turns its result around.
        if (c.name == "build-false-with-file") {
            package += "build = false\n";
        } else if (c.name == "build-names-a-file") {
            package += "build = \"gen.rs\"\n";
        }
        // The mod is called after the row and the package "m", so a refusal that named the package
        // instead of the mod would fail the comparison.
        ModManifest mod{c.name, root.path() / c.name, "m", {}, {}};
        if (c.build_rs) {
            root.write(mod.folder / "build.rs", "fn main() {}");
        }
        auto parsed = base::toml::parse(package + c.extra);
        ASSERT_TRUE(parsed);
        mod.table = *parsed;
        auto refused = check_mod_cargo_rules(mod);
        std::string text = refused ? prebuilt_route_error_text(*refused) : "";
        std::string expected = c.expected == "script"     ? with(script, c.name)
                               : c.expected == "features" ? with(features, c.name)
                                                          : "";
        EXPECT_EQ(text, expected);
    }
}

// No library is written to disk, so the answer has to come from the names alone. "mod_apix" passes
// as an rlib, which shows that the whole crate name is compared and not just its beginning.
TEST(ModRules, ClosureLinkageAndInternalsTexts) {
    EXPECT_TRUE(check_api_closure_linkage("m", "mod_api", "deps/libmod_api.rlib"));
    EXPECT_FALSE(check_api_closure_linkage("m", "mod_api", "deps/libmod_api.so"));
    EXPECT_FALSE(check_api_closure_linkage("m", "mod_apix", "deps/libmod_apix.rlib"));
    EXPECT_EQ(*check_api_closure_linkage("m", "mod_vocab", "libmod_vocab.rlib"),
              "Native mod m links API closure crate mod_vocab as an rlib. Rebuild the SDK with a shared API closure.");
    InternalsError ambiguous{InternalsError::Kind::Ambiguous, "m", "a::b", "", {"fn", "static"}};
    EXPECT_EQ(internals_error_text(ambiguous),
              "E_INTERNAL_AMBIGUOUS: m uses a::b, which has multiple kinds; choose a kind from: fn, static.");
}

}  // namespace
}  // namespace varneth::native_mods
