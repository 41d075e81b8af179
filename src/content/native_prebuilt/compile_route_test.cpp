// Native mods compiled for real, with the machine's rustc standing in for the pinned
// one, against a miniature prebuilt game: the libraries in build order after the game's
// and the standard library, the fingerprint that skips an unchanged mod, and the
// refusals met before any rustc runs.
#include "content/native_prebuilt/compile_route.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "support/fake_prebuilt_game.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_prebuilt {
namespace {

// Builds small mods in a temporary folder through the real compile route and checks what lands on
// disk, what the build log records and which error text comes back. The fixture puts the toolchain
// and the miniature game in place, mod() writes a mod folder and reads it back, build() runs the
// rustc route over it, and compiles() counts the compiles the log holds. Builds of one test share
// a build folder, so a later build finds the libraries and fingerprints an earlier one left there.
// The log carries over between them too, so a count covers what was logged since the last reset.
class CompileRoute : public ::testing::Test {
protected:
    void SetUp() override {
        auto sysroot = testing::machine_rust_sysroot();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test meets the
        // empty toolchain and game left behind here.
        if (!sysroot) {
            GTEST_SKIP() << "no rustc on this machine";
        }
        auto dir = testing::install_machine_toolchain(root.launcher_home(), *sysroot);
        toolchain = native_toolchain::RustToolchain{dir, {"x86_64-unknown-linux-gnu", {}}};
        game = testing::make_fake_prebuilt_game(root.path() / "prebuilt", *sysroot);
        slices = prebuilt_slice_folders(game.folder);
    }

    // The id names the folder and the mod, while the package decides the crate and its library
    // file: id "c" with package "Mod_Api" gives libMod_Api.so.
    PrebuiltMod mod(std::string const& id, std::string const& package, std::string const& lib_rs = "",
                    std::string const& extra = "", std::string const& dependencies = "") {
        auto folder = testing::write_native_mod(root.path() / "mods" / id, id, package, lib_rs, extra, dependencies);
        auto read = read_prebuilt_mod(folder);
        if (!read) {
            // The ASSERT macros need a function returning void, so a failed read is recorded here
            // and an empty mod goes back to the caller.
            ADD_FAILURE() << read.error();
            return {};
        }
        return std::move(*read);
    }

    // The order holds indices into mods, so {1, 0} compiles mods[1] first. Steps are appended to
    // steps_seen and not cleared between builds, which is why a test compares them before it
    // builds again.
    Result<PrebuiltBuild> build(std::vector<PrebuiltMod> const& mods, std::vector<std::size_t> const& order) {
        return build_mods_on_prebuilt(toolchain, slices, root.path() / "build", PrebuiltRoute::Rustc, mods, order,
                                      [&](std::string_view name, std::size_t step, std::size_t steps) {
                                          steps_seen.push_back(std::string(name) + " " + std::to_string(step) + "/" +
                                                               std::to_string(steps));
                                      });
    }

    // The message lines of compiles in the build log (not their timing lines).
    std::size_t compiles() {
        // A log that can't be read counts as empty and gives zero compiles.
        auto log = base::read_whole_file(native_mods::native_build_log_path()).value_or("");
        std::size_t count = 0;
        std::size_t start = 0;
        while (start < log.size()) {
            // A last line without a newline ends at the log's size: for the 11 characters
            // "Compiling a" the search finds nothing, end becomes 11, start becomes 12 and the
            // loop stops.
            auto end = std::min(log.find('\n', start), log.size());
            auto line = std::string_view(log).substr(start, end - start);
            // The test adds one or zero: "Compiling base" counts, while a line with a colon in it
            // does not.
            count += line.starts_with("Compiling ") && line.find(':') == std::string_view::npos;
            start = end + 1;
        }
        return count;
    }

    testing::TempRoot root;
    native_toolchain::RustToolchain toolchain;
    testing::FakePrebuiltGame game;
    SliceFolders slices;
    std::vector<std::string> steps_seen;
};

TEST_F(CompileRoute, TwoModsInBuildOrderThenNothingToCompile) {
    std::vector<PrebuiltMod> mods{
        mod("example", "example", "pub fn api() -> u32 { varneth_mod_api::api_version() + base::base() }",
            "[dependencies]\nbase = \"*\"\n"),
        mod("base", "base", "pub fn base() -> u32 { 1 }")};
    // example is listed first but calls into base, so the order {1, 0} has base's library ready
    // before example is linked.
    auto built = build(mods, {1, 0});
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(steps_seen, (std::vector<std::string>{"base 1/2", "example 2/2"}));
    // Nine is the game's and standard library's seven, at indices 0 to 6, followed by the two mods
    // in build order.
    ASSERT_EQ(built->libraries.size(), 9u);
    EXPECT_EQ(built->libraries[0].filename(), "libvarneth_client.so");
    EXPECT_TRUE(built->libraries[6].filename().string().starts_with("libstd-"));
    EXPECT_EQ(built->libraries[7].filename(), "libbase.so");
    EXPECT_EQ(built->libraries[8].filename(), "libexample.so");
    EXPECT_EQ(built->program, slices.runtime / "bin" / "varneth-client");
    for (auto const& library : built->libraries) {
        EXPECT_TRUE(fs::is_regular_file(library)) << library;
    }
    auto identity_file = built->libraries[8].parent_path() / "libexample.identity.json";
    auto identity = nlohmann::json::parse(base::read_whole_file(identity_file).value());
    EXPECT_EQ(identity["identity"], game.commit + " example 1.2.0 1.99.1");
    EXPECT_EQ(identity["sha256"], "");
    EXPECT_EQ(compiles(), 2u);
    // The cache clean-up sees the compile folder as just used.
    EXPECT_TRUE(fs::is_regular_file(built->libraries[8].parent_path() / ".last-used"));

    // Unchanged: no rustc, yet the identity and fingerprint files are written again.
    fs::remove(identity_file);
    // Only example's fingerprint is removed. base keeps its own, so the next build has to tell the
    // two mods apart.
    auto fingerprint = built->libraries[8].parent_path() / "libexample.fingerprint";
    fs::remove(fingerprint);
    ASSERT_TRUE(native_mods::reset_native_build_log());
    auto again = build(mods, {1, 0});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(compiles(), 1u);  // only example: its fingerprint was gone
    EXPECT_TRUE(fs::exists(identity_file));
    ASSERT_TRUE(native_mods::reset_native_build_log());
    ASSERT_TRUE(build(mods, {1, 0}));
    EXPECT_EQ(compiles(), 0u);
    EXPECT_TRUE(fs::exists(fingerprint));

    // A deleted library forces its compile even with a matching fingerprint.
    fs::remove(built->libraries[7]);
    ASSERT_TRUE(build(mods, {1, 0}));
    // The log still stands at zero from the build before, so this is base's compile alone.
    // example's fingerprint covers the library of base, so the count also shows that base's
    // rebuilt library leaves example current.
    EXPECT_EQ(compiles(), 1u);
}

// The compile's command as the build log shows it: a mod without an edition takes
// 2015's, and a mod it may go without is linked under its underscored name with its
// feature switched on.
TEST_F(CompileRoute, EditionAndOptionalModsOnTheCommand) {
    auto needed = mod("base", "base", "pub fn base() -> u32 { 1 }");
    // The function exists only with the feature on, so this crate would compile without it as
    // well. A successful build proves nothing about the switch, hence the look at the command
    // itself.
    auto user = mod("user", "user", "#[cfg(feature = \"base\")]\npub fn api() -> u32 { base::base() }",
                    "[dependencies]\nbase = { version = \"*\", optional = true }\nlater = \"*\"\n");
    auto cargo = root.path() / "mods" / "user" / "Cargo.toml";
    auto text = base::read_whole_file(cargo).value();
    // The edition line is 17 characters with its newline. If the helper stopped writing it,
    // replace would throw on the missing position and the test would not pass by accident.
    text.replace(text.find("edition = \"2021\"\n"), 17, "");
    root.write("mods/user/Cargo.toml", text);
    // The mod read earlier still holds the old Cargo.toml, so it is read again after the edit.
    user = read_prebuilt_mod(root.path() / "mods" / "user").value();
    ASSERT_TRUE(native_mods::reset_native_build_log());
    auto built = build({needed, user}, {0, 1});
    ASSERT_TRUE(built) << built.error();
    auto log = base::read_whole_file(native_mods::native_build_log_path()).value();
    // Cuts out the one log line that names the crate: back to the newline before the match, then
    // forward to the next. With no newline before it, rfind gives npos and adding one wraps to 0,
    // the start of the log.
    auto start = log.rfind('\n', log.find("--crate-name\" \"user\"")) + 1;
    auto command = log.substr(start, log.find('\n', start) - start);
    EXPECT_NE(command.find(R"("--edition" "2015")"), std::string::npos) << command;
    // Mods come last in build order, base then user, so the second from the end is base's library.
    auto library = (built->libraries.end() - 2)->string();
    // The log puts each argument in quotes and escapes those inside, so the feature's own quotes
    // appear with backslashes. One search for the whole run also fixes the order: the extern, then
    // its feature.
    EXPECT_NE(command.find("\"--extern\" \"base=" + library + "\" \"--cfg\" \"feature=\\\"base\\\"\""),
              std::string::npos)
        << command;
    // A mod of the list that this build doesn't compile is no extern.
    EXPECT_EQ(command.find("later="), std::string::npos) << command;
}

// Each case pairs its mods with the exact error text and expects no compile in a log that was
// reset for that case.
TEST_F(CompileRoute, RefusalsBeforeAnyRustc) {
    struct Case {
        std::string name;
        std::vector<PrebuiltMod> mods;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({"forbid", {mod("strict", "strict", "#![forbid(unsafe_code)]")},
                     "strict: its crate root forbids unsafe code, which the launcher's generated library entry needs; "
                     "use #![deny(unsafe_code)] instead"});
    // The two files differ only in letter case, and the message names the later mod with its own
    // spelling.
    cases.push_back({"case clash",
                     {mod("a", "MyMod"), mod("b", "mymod")},
                     "Native mod b uses reserved or duplicate library file libmymod.so. Choose a unique Cargo library "
                     "name."});
    cases.push_back({"game's own", {mod("c", "Mod_Api")},
                     "Native mod c uses reserved or duplicate library file libMod_Api.so. Choose a unique Cargo library "
                     "name."});
    // The patch library's name is reserved even in a build like this one, where no mod has mixin
    // rows.
    cases.push_back({"patch name", {mod("d", "varneth_patch")},
                     "Native mod d uses reserved or duplicate library file libvarneth_patch.so. Choose a unique Cargo "
                     "library name."});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(native_mods::reset_native_build_log());
        std::vector<std::size_t> order(c.mods.size());
        for (std::size_t at = 0; at < order.size(); ++at) {
            order[at] = at;
        }
        auto built = build(c.mods, order);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), c.expected);
        EXPECT_EQ(compiles(), 0u);
    }
    EXPECT_FALSE(check_unsafe_forbid("#![deny(unsafe_code)]\n", "m"));
    EXPECT_TRUE(check_unsafe_forbid("#![forbid(missing_docs, unsafe_code)]\n", "m"));
    // The unclosed parenthesis keeps this root from parsing, so it is not refused although it
    // spells out the forbid.
    EXPECT_FALSE(check_unsafe_forbid("#![forbid(unsafe_code)\n fn (", "m"));
}

TEST_F(CompileRoute, DeclaredAndAllInternalsCompileBesideTheMod) {
    std::string internals_dependency =
        "varneth-internals = { path = \".varneth/sdk/api/crates/varneth-internals\" }\n";
    std::vector<PrebuiltMod> mods{
        mod("declared", "declared", "pub fn go() { varneth_internals::tick(); }",
            "[[internals]]\npath = \"varneth_client::tick\"\n", internals_dependency),
        mod("everything", "everything", "pub fn go() { varneth_internals::World.step(); }", "", internals_dependency)};
    auto built = build(mods, {0, 1});
    ASSERT_TRUE(built) << built.error();
    auto folder = built->libraries.back().parent_path();
    EXPECT_TRUE(fs::is_regular_file(folder / "libinternals_declared.rlib"));
    auto everything = base::read_whole_file(folder / "internals_everything.rs").value();
    EXPECT_TRUE(everything.starts_with("#![allow(deprecated)]\n"));
    EXPECT_NE(everything.find("pub use varneth_client::World;"), std::string::npos);

    auto refused = build({mod("wrong", "wrong", "", "[[internals]]\npath = \"varneth_client::gone\"\n")}, {0});
    ASSERT_FALSE(refused);
    // Compares the first 34 characters, the error code, the mod and the start of the path, and
    // leaves the rest of the wording open.
    EXPECT_EQ(refused.error().substr(0, 34), "E_INTERNAL_MISSING: wrong uses var");
}

// The mod's source already holds the include that the staging adds. A second copy would declare
// the same module twice, which Rust rejects, so the build succeeding is part of the check.
TEST_F(CompileRoute, ARootHoldingTheEntryIncludeGetsItOnce) {
    std::string include = "\n#[allow(unsafe_code)]\n#[path = \"__varneth_entry.rs\"] mod __varneth_entry;\n";
    auto built = build({mod("again", "again", include)}, {0});
    ASSERT_TRUE(built) << built.error();
    auto root_text = base::read_whole_file(built->libraries.back().parent_path() / "staged/again/src/lib.rs").value();
    // A second copy would put the last match behind the first.
    EXPECT_EQ(root_text.find(include), root_text.rfind(include));
}

TEST_F(CompileRoute, ModsWithMixinRowsTakeTheMixinsRoadAfterTheirOwnCompiles) {
    auto folder = testing::write_native_mod(root.path() / "mods" / "mixer", "mixer", "mixer");
    auto manifest = base::read_whole_file(folder / "varneth-mod.toml").value();
    root.write("mods/mixer/varneth-mod.toml",
               manifest + "\n[[native.mixin]]\nid = \"spawn\"\ntarget = \"varneth_client::spawn\"\nkind = "
                          "\"HEAD\"\nhelper = \"src/lib.rs\"\n");
    auto mixer = read_prebuilt_mod(folder);
    ASSERT_TRUE(mixer) << mixer.error();
    MixinServices services{root.path() / "tools",
                           [&]() -> Result<ToolFetched> {
                               auto program = root.write("tools/bin/varneth-mixins", "#!/bin/sh\n");
                               fs::permissions(program, fs::perms::owner_all);
                               return ToolFetched::Downloaded;
                           },
                           [](std::string_view commit) -> Result<fs::path> {
                               return fail("the source of {} was asked for", commit);
                           }};
    std::vector<PrebuiltMod> mods{std::move(*mixer)};
    // Called directly because build() passes no services. The progress function is empty, and
    // calling an empty std::function would throw, so the route has to cope with having none.
    auto built = build_mods_on_prebuilt(toolchain, slices, root.path() / "build", PrebuiltRoute::Rustc, mods, {{0}},
                                        {}, services);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "the source of " + game.commit + " was asked for");
    auto log = base::read_whole_file(native_mods::native_build_log_path()).value();
    EXPECT_NE(log.find("mixer: mixins compile game code"), std::string::npos) << log;
    EXPECT_NE(log.find("varneth-mixins tool: downloaded in "), std::string::npos) << log;
    // The mod's own compile was finished before the mixins road failed.
    EXPECT_EQ(compiles(), 1u);
}

// Needs no rustc, so it stands outside the fixture and also runs on machines where the other tests
// are skipped.
TEST(CompileRouteKey, ChangesWithTheGameFilesOnly) {
    testing::TempRoot root;
    root.write("engine/a.txt", "a");
    // Collects the entries afresh on each call, so a changed file time reaches the next key. The
    // missing folder must succeed and add nothing.
    auto key_of = [&] {
        std::vector<StampEntry> entries;
        EXPECT_TRUE(stamp_slice_files(root.path() / "engine", "engine", entries));
        EXPECT_TRUE(stamp_slice_files(root.path() / "missing", "runtime", entries));
        return build_key("0123456789abcdef", "x86_64-unknown-linux-gnu", entries);
    };
    auto first = key_of();
    EXPECT_EQ(first.substr(0, 13), "0123456789ab-");
    // 12 characters of the commit, a dash and 16 hex digits make 29.
    EXPECT_EQ(first.size(), 29u);
    EXPECT_EQ(key_of(), first);
    // Content and size stay as they were, so the time alone has to change the key.
    fs::last_write_time(root.path() / "engine/a.txt", fs::last_write_time(root.path() / "engine/a.txt") +
                                                          std::chrono::seconds(5));
    EXPECT_NE(key_of(), first);
    // A commit shorter than 12 characters is used whole, and a key can be made from no entries.
    EXPECT_EQ(build_key("abc", "t", {}).substr(0, 4), "abc-");
}

}  // namespace
}  // namespace varneth::native_prebuilt
