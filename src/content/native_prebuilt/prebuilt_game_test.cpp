// The prebuilt game's checks: a developer SDK checked and staged by its slice lists,
// slices merged without overlap, crate lookups in deps, and the entry template filled.
#include "content/native_prebuilt/prebuilt_game.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_prebuilt {
namespace {

// Joins the JSON by hand with no escaping, so `rustc` must arrive already escaped for JSON and
// `runtime` as quoted entries parted by commas. The api list is fixed, so a runtime list naming
// deps/both.so overlaps it.
std::string sdk_manifest(std::string const& commit, std::string const& side, std::string const& rustc,
                         std::string const& runtime) {
    return "{\"package_format\": 6, \"commit\": \"" + commit + "\", \"rustc\": \"" + rustc +
           "\", \"target\": \"x86_64-unknown-linux-gnu\", \"side\": \"" + side + "\", \"slices\": {\"runtime\": [" +
           runtime + "], \"api\": [\"api/x.rmeta\", \"deps/both.so\"]}}";
}

// Every case runs against the same three SDK files, and only the manifest and the wanted side
// change. extra/tool.txt is in no list, which makes it the file that must land in the engine
// slice.
TEST(PrebuiltGame, DeveloperSdkIsCheckedThenStagedBySlices) {
    testing::TempRoot root;
    auto sdk = root.path() / "sdk";
    root.write(sdk / "deps/both.so", "b");
    root.write(sdk / "api/x.rmeta", "x");
    root.write(sdk / "extra/tool.txt", "t");
    struct Case {
        std::string name;
        std::string side;
        std::string rustc;
        std::string runtime;
        bool server;
        std::string expected;  // empty: staged
    };
    // The doubled backslashes leave \r\n as JSON escapes, so the parsed value holds real line
    // ends. The refusals below show just its first line, "rustc 1.99.1", without the carriage
    // return.
    std::string good_rustc = "rustc 1.99.1\\r\\nhost: x\\r\\nrelease: 1.99.1\\r\\n";
    std::vector<Case> cases{
        {"other compiler", "client", "rustc 1.99.0\\r\\nrelease: 1.99.0", "\"deps/both.so\"", false,
         "The prebuilt game for c1 was made for another build (c1, x86_64-unknown-linux-gnu, client, rustc 1.99.0)."},
        {"other side", "client", good_rustc, "\"deps/both.so\"", true,
         "The prebuilt game for c1 was made for another build (c1, x86_64-unknown-linux-gnu, client, rustc 1.99.1)."},
        {"climbing path", "client", good_rustc, "\"../outside.so\"", false,
         "The prebuilt game's file list names ../outside.so, which is not a plain path."},
        {"dot path", "client", good_rustc, "\"./bin/x\"", false,
         "The prebuilt game's file list names ./bin/x, which is not a plain path."},
        {"missing", "client", good_rustc, "\"deps/gone.so\", \"bin//x\"", false,
         "The prebuilt game is missing files its slices list: deps/gone.so, bin//x."},
        {"staged", "client", good_rustc, "\"deps/both.so\", \"varneth-prebuilt.json\"", false, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The commit is c1 both here and in the call, so a refusal as another build can come only
        // from the compiler or the side.
        root.write(sdk / "varneth-prebuilt.json", sdk_manifest("c1", c.side, c.rustc, c.runtime));
        auto staged = check_prebuilt_game("c1", c.server, sdk);
        // Success is turned into an empty string, so one comparison covers both outcomes and a
        // failure prints its text.
        EXPECT_EQ(staged ? std::string() : staged.error(), c.expected);
        if (staged) {
            // Named by both lists: the api slice alone; named by none: the engine slice.
            EXPECT_TRUE(fs::exists(staged->api / "deps/both.so"));
            EXPECT_FALSE(fs::exists(staged->runtime / "deps/both.so"));
            EXPECT_TRUE(fs::exists(staged->engine / "extra/tool.txt"));
            // The manifest is staged here because this case's runtime list names it, like any
            // other listed file.
            EXPECT_TRUE(fs::exists(staged->runtime / "varneth-prebuilt.json"));
            // The slice's parent is the staging folder. A client build has no "-server" between
            // the target and ".developer".
            EXPECT_EQ(staged->runtime.parent_path().filename(),
                      "c1-x86_64-unknown-linux-gnu.developer");
        }
    }
}

// The first half merges two slices that share one relative path, the second looks crates up in a
// separate deps folder.
TEST(PrebuiltGame, SlicesMergeOnceAndCratesAreFound) {
    testing::TempRoot root;
    root.write("a/deps/libfoo.so", "1");
    root.write("b/deps/libfoo.so", "2");
    root.write("b/deps/libbar.so", "3");
    // The game folder doesn't exist yet, so the first merge has to create it along with deps.
    ASSERT_TRUE(merge_prebuilt_slice(root.path() / "a", root.path() / "game"));
    auto both = merge_prebuilt_slice(root.path() / "b", root.path() / "game");
    ASSERT_FALSE(both);
    // The refusal names the place under `game` that is already taken, not the file in either
    // slice.
    EXPECT_EQ(both.error(),
              "The prebuilt game's slices both hold " + (root.path() / "game/deps/libfoo.so").string() + ".");

    auto deps = root.path() / "deps";
    // This crate has a library and a metadata file. The library is looked for first, so the
    // metadata beside it doesn't make the crate ambiguous.
    root.write(deps / "libvarneth_client.so", "so");
    root.write(deps / "libvarneth_client-1.rmeta", "m");
    // Two metadata files and no library leave no single answer, so "two" is refused, while "only"
    // is found through its one file.
    root.write(deps / "libtwo-1.rmeta", "m");
    root.write(deps / "libtwo-2.rmeta", "m");
    root.write(deps / "libonly.rmeta", "m");
    struct Case {
        std::string crate;
        std::string expected;
    };
    std::vector<Case> cases{
        {"varneth_client", (deps / "libvarneth_client.so").string()},
        {"only", (deps / "libonly.rmeta").string()},
        {"two", "The prebuilt game cannot expose two: it is build-only or has ambiguous metadata."},
        {"none", "The prebuilt game has no none."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.crate);
        auto found = find_prebuilt_crate(deps, c.crate);
        EXPECT_EQ(found ? found->string() : found.error(), c.expected);
    }
}

TEST(PrebuiltGame, TemplateMarkersAndLiterals) {
    // The markers stand after four spaces, after a tab and at the start of a line. The expected
    // text shows that spaces and tabs before a marker go with it, while the line break before them
    // stays.
    std::string templ = "a\n    /* MOD_SLOTS */\nmatch {\n\t/* MOD_ENTRIES */ tail\n}\n/* BUILT_MODS */"
                        "build=/* NATIVE_BUILD */;r=[/* MOD_REDIRECTS */]\n"
                        "std::hint::black_box(&varneth_mod_package::holder::CAPABILITY);\n";
    // The quote in the name has to come out escaped in both places that spell it, the match arm
    // and the BuiltMod row.
    std::vector<TemplateMod> mods{{"we\"ird", "1.0", mod_package::index::Side::Both}};
    std::vector<std::string> redirects{"x => y"};
    // With a single mod the entry's "mod_0::" becomes "crate::", hence `crate::hooks` below. The
    // one redirect "x => y" gains its ",\n", which puts the closing bracket on a line of its own.
    auto text = fill_native_build_template(templ, mods, "c0ffee", "demo", "1.0", redirects);
    EXPECT_EQ(text,
              "a\n\nmatch {\n        \"we\\\"ird\" => crate::hooks,\n tail\n}\n"
              "    mod_api::__private::native::BuiltMod { id: \"we\\\"ird\", version: \"1.0\", side: "
              "mod_api::Side::Both },\n"
              "build=c0ffee demo 1.0 1.99.1;r=[x => y,\n]\n"
              "#[used] static HOLDER_CAPABILITY: [u8; varneth_mod_package::holder::CAPABILITY.len()] = "
              "varneth_mod_package::holder::CAPABILITY; std::hint::black_box(&HOLDER_CAPABILITY);\n");
    EXPECT_EQ(rust_string_literal("a\n\t\x01'é"), "\"a\\n\\t\\u{1}'é\"");
    // A character that doesn't print, past ASCII too, is spelled by its code.
    EXPECT_EQ(rust_string_literal("x\u0085y\u200e"), "\"x\\u{85}y\\u{200e}\"");
    // With no mods the marker and the blank before it vanish, but the blank after it stays, so one
    // space is left between x and y.
    EXPECT_EQ(fill_mod_entry_markers("x /* MOD_SLOTS */ y", {}), "x y");
}

TEST(PrebuiltGame, FacadeExternsAndGeneratorErrors) {
    testing::TempRoot root;
    root.write("game/deps/libvarneth_client.so", "c");
    root.write("game/deps/libzeta.so", "z");
    root.write("game/deps/libalpha.so", "a");
    native_mods::Identity identity;
    // The list is out of name order and names varneth_client itself, which must still come first
    // and only once.
    identity.facade_crates = {"zeta", "varneth_client", "alpha"};
    auto externs = facade_crate_externs(root.path() / "game", identity);
    ASSERT_TRUE(externs) << externs.error();
    std::vector<std::string> names;
    for (auto const& [name, path] : *externs) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"varneth_client", "alpha", "zeta"}));
    // "hidden" has no file in deps either, yet the text is the one for a crate that can't be
    // exposed, because the facade list decides before the folder is searched.
    EXPECT_EQ(facade_crate_extern(root.path() / "game/deps", "hidden", identity).error(),
              "The prebuilt game cannot expose hidden: it is build-only or has ambiguous metadata.");

    mod_api_gen::MixinError error{"game::tick", "it moved", mod_api_gen::MixinCode::Source};
    auto own = mod_api_gen::mixin_error_text(error);
    std::vector<MixinRow> rows{{"a", "one", "game::tick"}, {"b", "two", "game::other"}, {"c", "three", "game::tick"}};
    // The code is cut from the generator's own text up to the first ": ", so the expectation
    // follows whatever code that text starts with.
    auto code = own.substr(0, own.find(": "));
    // Rows one and three target game::tick and are named in row order; b:two targets another
    // function and is left out.
    EXPECT_EQ(describe_generator_error(error, rows), code + ": a:one, c:three: game::tick: it moved");
    // Without a matching row there is no owner to name, so the text comes back unchanged.
    EXPECT_EQ(describe_generator_error(error, {}), own);
}

TEST(PrebuiltGame, RuntimeLibrariesCarryTheMingwRuntimeOnThatHost) {
    testing::TempRoot root;
    root.write("game/deps/libgame.so", "g");
    native_mods::Identity identity;
    identity.slices = native_mods::Slices{{"deps/libgame.so"}, {}};
    native_toolchain::RustToolchain toolchain{root.path() / "rust", {"x86_64-pc-windows-gnu", {}, std::nullopt}};
    root.write("rust/lib/rustlib/x86_64-pc-windows-gnu/lib/std-0123.dll", "s");
    // The folder is asked of the toolchain code instead of being spelled here, so the files land
    // where the check will look.
    auto bin = native_toolchain::c_toolchain_bin_dir(toolchain);
    root.write(bin / "libgcc_s_seh-1.dll", "c");
    // The first of the two runtime files is present, so the error has to name the second: each is
    // checked by itself.
    EXPECT_EQ(check_runtime_libraries(toolchain, identity, root.path() / "game").error(),
              "The toolchain runtime library " + (bin / "libwinpthread-1.dll").string() + " is missing.");
    root.write(bin / "libwinpthread-1.dll", "p");
    auto libraries = check_runtime_libraries(toolchain, identity, root.path() / "game");
    ASSERT_TRUE(libraries) << libraries.error();
    // The four are libgame.so, std-0123.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll, with the
    // last one at the end of the list.
    EXPECT_EQ(libraries->size(), 4u);
    EXPECT_EQ(libraries->back(), bin / "libwinpthread-1.dll");
    // Elsewhere the standard library alone joins the game's.
    toolchain.host.triple = "x86_64-unknown-linux-gnu";
    // The standard library is searched under the host triple's own folder, and here its name
    // starts with "lib".
    root.write("rust/lib/rustlib/x86_64-unknown-linux-gnu/lib/libstd-0123.so", "s");
    // The two DLLs are still on disk, but the changed triple keeps them out: libgame.so and
    // libstd-0123.so make two.
    EXPECT_EQ(check_runtime_libraries(toolchain, identity, root.path() / "game").value().size(), 2u);
}

}  // namespace
}  // namespace varneth::native_prebuilt
