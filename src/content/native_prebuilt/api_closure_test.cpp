// The API closure written into a small staged workspace: the generated game crate, the
// mods' rewritten manifests and internals crates, the members, and what stops it.
#include "content/native_prebuilt/api_closure.hpp"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "base/files.hpp"
#include "support/fake_prebuilt_game.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_prebuilt {
namespace {

// The smallest template with the three markers, and with the exact text "fn main() {" after which
// the official call is inserted.
constexpr char k_template[] =
    "// entry\n/* MOD_ENTRIES */\n/* MOD_SLOTS */\n/* BUILT_MODS */\nfn main() {\n    start();\n}\n";

// The mods' SDK dependencies point here before the closure leads them into the stage.
std::string const s_sdk = ".varneth/sdk/api/crates/";

struct Closure : ::testing::Test {
    testing::TempRoot root;
    // Built from root, so root has to stay declared above it: members are initialised in order of
    // declaration.
    fs::path stage = root.path() / "stage";

    // Stages only what the closure reads. Other SDK crates are absent, as paths to them are
    // written without being opened and no Cargo runs here.
    void write_stage(bool official) {
        root.write(stage / "Cargo.toml", "# the game\n[workspace]\nmembers = [\"crates/varneth-client\"]\n");
        root.write(stage / "crates/varneth-client/Cargo.toml",
                   "[package]\nname = \"varneth-client\"\n[build-dependencies]\ncc = \"1\"\n");
        root.write(stage / "crates/varneth-client/src/native_main.rs.template", k_template);
        root.write(stage / "crates/varneth-mod-host/Cargo.toml", "[package]\nname = \"varneth-mod-host\"\n");
        if (official) {
            root.write(stage / "crates/varneth-official/Cargo.toml", "[package]\nname = \"varneth-official\"\n");
        }
    }

    PrebuiltMod mod(std::string const& id, std::string const& dependencies = "", std::string const& cargo_tail = "") {
        auto folder = testing::write_native_mod(root.path() / "mods" / id, id, id + "-crate", "", "", dependencies);
        // Appended before the mod is read, so that read_prebuilt_mod sees the extra target table
        // too.
        if (!cargo_tail.empty()) {
            auto text = base::read_whole_file(folder / "Cargo.toml").value();
            root.write(folder / "Cargo.toml", text + cargo_tail);
        }
        auto read = read_prebuilt_mod(folder);
        // EXPECT and not ASSERT, because ASSERT leaves the function without a value and this one
        // has a result to return.
        EXPECT_TRUE(read) << read.error();
        return *read;
    }

    ::toml::table document(fs::path const& relative) {
        return ::toml::parse(base::read_whole_file(stage / relative).value());
    }
};

TEST_F(Closure, TwoModsBecomeTheGameCratesDependenciesInSelectionOrder) {
    write_stage(true);
    // The first mod asks for the API with a version and features, the internals under
    // their own name, and the points under a target; it wires the second mod in.
    std::vector<PrebuiltMod> mods{
        mod("first",
            "varneth-internals = { path = \"" + s_sdk + "varneth-internals\" }\n",
            "[target.'cfg(unix)'.dependencies]\npoints = { package = \"varneth-mod-points\", path = \"" + s_sdk +
                "varneth-mod-points\" }\n"),
        mod("second")};
    {
        // The mod is already read, so its list of SDK crates stems from the old text, while the
        // closure reads Cargo.toml afresh from disk. That works because the key varneth-mod-api
        // stays the same. The edit replaces the whole line, from its start up to the line break.
        auto text = base::read_whole_file(mods[0].cargo.folder / "Cargo.toml").value();
        auto at = text.find("varneth-mod-api = { path");
        text.replace(at, text.find('\n', at) - at,
                     "varneth-mod-api = { path = \"" + s_sdk + "varneth-mod-api\", version = \"0.2\", features = [\"x\"] }");
        root.write(mods[0].cargo.folder / "Cargo.toml", text);
    }
    mod_package::manifest::NodeDependency optional_second;
    optional_second.id = "second";
    optional_second.optional = true;
    // Held by index into mods, not by selection order: slot 0 belongs to first, which may link
    // second; second asks for nothing.
    std::vector<std::vector<mod_package::native::WiringRequest>> wiring{{{optional_second, "second-crate"}}, {}};
    // varneth_client is in the list although the crate links it anyway; the exact manifest text
    // below holds it once.
    std::map<std::string, InternalsResult> internals{
        {"first", InternalsSource{"pub use varneth_client::tick;\n", {"varneth_client", "varneth_mod_api"}}}};
    // Reversed, so that place and index differ: second becomes mod_0 and first becomes mod_1.
    std::size_t const selected[] = {1, 0};

    auto built = build_api_closure(stage, mods, wiring, selected, internals);
    ASSERT_TRUE(built) << built.error();
    EXPECT_TRUE(*built);

    auto game = document("crates/native-game/Cargo.toml");
    EXPECT_EQ(game["package"]["name"].value_or(""), std::string("varneth-native-game"));
    EXPECT_EQ(game["package"]["build"].value_or(""), std::string("../varneth-client/build.rs"));
    // The fallback is the opposite of the expected value, here and for default-features and
    // optional, so a missing key fails instead of passing.
    EXPECT_EQ(game["package"]["publish"].value_or(true), false);
    EXPECT_EQ(game["build-dependencies"]["cc"].value_or(""), std::string("1"));
    EXPECT_EQ(game["target"]["cfg(windows)"]["build-dependencies"]["winresource"].value_or(""), std::string("0.1"));
    EXPECT_EQ(game["bin"][0]["name"].value_or(""), std::string("varneth-client"));
    EXPECT_EQ(game["bin"][0]["path"].value_or(""), std::string("src/main.rs"));
    auto dependencies = game["dependencies"];
    EXPECT_EQ(dependencies["varneth-client"]["path"].value_or(""), std::string("../varneth-client"));
    EXPECT_EQ(dependencies["varneth-client"]["default-features"].value_or(true), false);
    for (auto name : {"varneth-mod-api", "varneth-threads", "varneth-mod-package"}) {
        EXPECT_EQ(dependencies[name]["path"].value_or(""), "../" + std::string(name));
    }
    EXPECT_EQ(dependencies["varneth-official"]["optional"].value_or(false), true);
    EXPECT_EQ(dependencies["varneth-mod-host"]["default-features"].value_or(true), false);
    EXPECT_EQ(dependencies["mod_0"]["package"].value_or(""), std::string("second-crate"));
    EXPECT_EQ(dependencies["mod_0"]["path"].value_or(""), std::string("../../native-api/second"));
    // With no requests the features key is left out rather than written as an empty array.
    EXPECT_FALSE(dependencies["mod_0"]["features"]);
    EXPECT_EQ(dependencies["mod_1"]["package"].value_or(""), std::string("first-crate"));
    EXPECT_EQ(dependencies["mod_1"]["features"][0].value_or(""), std::string("second"));
    EXPECT_EQ(dependencies["mod_1_internals"]["path"].value_or(""), std::string("../../native-internals/first"));
    EXPECT_EQ(dependencies["mod_1_internals"]["package"].value_or(""), std::string("varneth-internals-first"));
    EXPECT_FALSE(dependencies["mod_0_internals"]);
    auto features = game["features"];
    EXPECT_EQ(features["default"][0].value_or(""), std::string("varneth-client/default"));
    EXPECT_EQ(features["default"][1].value_or(""), std::string("official"));
    EXPECT_EQ(features["official"][0].value_or(""), std::string("dep:varneth-official"));

    auto first = document("native-api/first/Cargo.toml");
    auto api = first["dependencies"]["varneth-mod-api"];
    EXPECT_EQ(api["path"].value_or(""), std::string("../../crates/varneth-mod-api"));
    EXPECT_EQ(api["features"][0].value_or(""), std::string("x"));
    // The version was in the edited line and is dropped, while the features beside it survive.
    EXPECT_FALSE(api["version"]);
    // It was listed under the crate's own name, so the rewrite moves it to the key internals.
    // points below had a key of its own and stays under it, inside its target table.
    EXPECT_FALSE(first["dependencies"]["varneth-internals"]);
    EXPECT_EQ(first["dependencies"]["internals"]["path"].value_or(""), std::string("../../native-internals/first"));
    EXPECT_EQ(first["dependencies"]["internals"]["package"].value_or(""), std::string("varneth-internals-first"));
    auto points = first["target"]["cfg(unix)"]["dependencies"]["points"];
    EXPECT_EQ(points["path"].value_or(""), std::string("../../crates/varneth-mod-points"));
    EXPECT_EQ(points["package"].value_or(""), std::string("varneth-mod-points"));
    // Added by the wiring and not an SDK crate, so the rewrite leaves it: ../second is right as
    // both mods lie side by side in native-api.
    EXPECT_EQ(first["dependencies"]["second"]["path"].value_or(""), std::string("../second"));
    EXPECT_EQ(first["features"]["second"][0].value_or(""), std::string("dep:second"));
    EXPECT_TRUE(fs::is_regular_file(stage / "native-api/first/src/lib.rs"));
    EXPECT_TRUE(fs::is_regular_file(stage / "native-api/second/varneth-mod.toml"));

    EXPECT_EQ(base::read_whole_file(stage / "native-internals/first/Cargo.toml").value(),
              "[package]\nname = \"varneth-internals-first\"\nversion = \"0.1.0\"\nedition = \"2024\"\n[lib]\n"
              "name = \"internals\"\n[dependencies]\n"
              "varneth-client = { path = \"../../crates/varneth-client\", default-features = false }\n"
              "varneth_mod_api = { package = \"varneth-mod-api\", path = \"../../crates/varneth-mod-api\" }\n");
    EXPECT_EQ(base::read_whole_file(stage / "native-internals/first/src/lib.rs").value(),
              "pub use varneth_client::tick;\n");

    auto workspace = document("Cargo.toml");
    auto members = workspace["workspace"]["members"];
    std::vector<std::string> listed;
    // Indexing past the last element gives an empty view, which is false and ends the loop.
    for (std::size_t at = 0; members[at]; ++at) {
        listed.push_back(members[at].value_or(""));
    }
    // The member that was there stays first, then comes the game crate, then the mods in selection
    // order, with first behind its internals crate.
    EXPECT_EQ(listed, (std::vector<std::string>{"crates/varneth-client", "crates/native-game", "native-api/second",
                                                "native-internals/first", "native-api/first"}));
    auto main = base::read_whole_file(stage / "crates/native-game/src/main.rs").value();
    EXPECT_NE(main.find("fn main() {\n    #[cfg(feature = \"official\")]\n    varneth_official::register();\n    start();"),
              std::string::npos);
    EXPECT_EQ(main.find("/* MOD_SLOTS */"), std::string::npos);
}

TEST_F(Closure, WhatItLeavesAloneAndWhatStopsIt) {
    write_stage(false);
    std::vector<PrebuiltMod> mods{mod("solo")};
    std::vector<std::vector<mod_package::native::WiringRequest>> wiring(1);
    std::size_t const one[] = {0};

    // An empty selection is answered before the stage is touched, so the folders checked below
    // must not exist yet.
    auto none = build_api_closure(stage, mods, wiring, {}, {});
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);
    EXPECT_FALSE(fs::exists(stage / "crates/native-game"));
    EXPECT_FALSE(fs::exists(stage / "native-api"));

    // solo passes with no internals given because it links none. The runs below share this stage
    // and write over what earlier ones left.
    auto built = build_api_closure(stage, mods, wiring, one, {});
    ASSERT_TRUE(built) << built.error();
    auto game = document("crates/native-game/Cargo.toml");
    EXPECT_FALSE(game["features"]["official"]);
    EXPECT_FALSE(game["dependencies"]["varneth-official"]);
    // The array holds one item, so the second reads as missing and gives the fallback.
    EXPECT_EQ(game["features"]["default"][1].value_or(""), std::string());
    // Without the official crate the entry is the filled template and nothing more; 1.2.0 is the
    // version the test mod carries.
    EXPECT_EQ(base::read_whole_file(stage / "crates/native-game/src/main.rs").value(),
              fill_mod_entry_markers(k_template, std::vector<TemplateMod>{{"solo", "1.2.0"}}));

    native_mods::InternalsError gone{native_mods::InternalsError::Kind::Missing, "solo", "varneth_client::gone", {}, {}};
    // A refusal for a selected mod stops the call even though solo links no internals, as the run
    // above showed.
    auto refused = build_api_closure(stage, mods, wiring, one, {{"solo", tl::unexpected(gone)}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), native_mods::internals_error_text(gone));

    root.write(stage / "Cargo.toml", "[workspace]\n");
    // The members are looked at last, so this run fails after it has written the crates.
    auto no_members = build_api_closure(stage, mods, wiring, one, {});
    ASSERT_FALSE(no_members);
    EXPECT_EQ(no_members.error(), "workspace has no members");

    fs::remove(stage / "crates/varneth-client/src/native_main.rs.template");
    // The workspace still has no members, yet the template's error comes first, since the template
    // is read before the root manifest.
    auto no_template = build_api_closure(stage, mods, wiring, one, {});
    ASSERT_FALSE(no_template);
    // rfind from position 0 can match only at the beginning, so this checks how the message starts
    // and leaves the rest open.
    EXPECT_EQ(no_template.error().rfind("This game source has no native inventory entry template.", 0), 0u);
}

}  // namespace
}  // namespace varneth::native_prebuilt
