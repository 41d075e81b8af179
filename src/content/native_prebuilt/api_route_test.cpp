// The API route compiled for real, with the machine's rustc standing in for the pinned
// one, against the miniature prebuilt game's slices as unpacked: the libraries and
// program, the command each compile runs, the fingerprint that skips unchanged mods and
// rebuilds the dependants of a changed library, and the refusals met before any rustc
// runs.
#include "content/native_prebuilt/api_route.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "support/fake_prebuilt_game.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_prebuilt {
namespace {

// Keeps the toolchain, the miniature game, the mods' folders and the build folder under one
// temporary root. Repeated builds within a test share the same build folder, which is what lets
// the fingerprint checks be seen.
class ApiRoute : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test meets the
    // empty toolchain and slices of a machine without rustc.
    void SetUp() override {
        auto sysroot = testing::machine_rust_sysroot();
        if (!sysroot) {
            GTEST_SKIP() << "no rustc on this machine";
        }
        auto dir = testing::install_machine_toolchain(root.launcher_home(), *sysroot);
        toolchain = native_toolchain::RustToolchain{dir, {"x86_64-unknown-linux-gnu", {}}};
        game = testing::make_fake_prebuilt_game(root.path() / "prebuilt", *sysroot);
        slices = prebuilt_slice_folders(game.folder);
    }

    // Writes a mod folder and reads it back through read_prebuilt_mod, so the tests build what the
    // real reader yields. An unreadable folder is recorded with ADD_FAILURE and gives an empty
    // mod, because the ASSERT macros can't be used in a function that returns a value.
    PrebuiltMod mod(std::string const& id, std::string const& lib_rs = "", std::string const& extra = "",
                    std::string const& cargo_extra = "") {
        auto folder = testing::write_native_mod(root.path() / "mods" / id, id, id, lib_rs, extra, cargo_extra);
        auto read = read_prebuilt_mod(folder);
        if (!read) {
            ADD_FAILURE() << read.error();
            return {};
        }
        return std::move(*read);
    }

    // Goes through build_mods_on_prebuilt rather than straight to compile_mods_api_route, so the
    // check for clashing library names and the keyed output folder take part in these tests as
    // well.
    Result<PrebuiltBuild> build(std::vector<PrebuiltMod> const& mods, std::vector<std::size_t> const& order) {
        return build_mods_on_prebuilt(toolchain, slices, root.path() / "build", PrebuiltRoute::Api, mods, order,
                                      [&](std::string_view name, std::size_t step, std::size_t steps) {
                                          steps_seen.push_back(std::string(name) + " " + std::to_string(step) + "/" +
                                                               std::to_string(steps));
                                      });
    }

    // A log that can't be read gives empty text, for which compiles() counts 0.
    std::string log() { return base::read_whole_file(native_mods::native_build_log_path()).value_or(""); }

    // The message lines of compiles in the build log (not their timing lines).
    std::size_t compiles() {
        auto text = log();
        std::size_t count = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            // For a last line without a newline find gives npos, which min turns into the text's
            // size; `start` then passes the end and the loop stops.
            auto end = std::min(text.find('\n', start), text.size());
            auto line = std::string_view(text).substr(start, end - start);
            // The comparison adds 0 or 1. The colon is what tells the lines apart: "Compiling
            // example" counts, a line that goes on with a colon doesn't.
            count += line.starts_with("Compiling ") && line.find(':') == std::string_view::npos;
            start = end + 1;
        }
        return count;
    }

    testing::TempRoot root;
    native_toolchain::RustToolchain toolchain;
    testing::FakePrebuiltGame game;
    SliceFolders slices;
    // One "name step/steps" entry for each progress call; it grows across all builds of a test, as
    // nothing clears it.
    std::vector<std::string> steps_seen;
};

// Builds four times into the same folder: the first build compiles both mods, the second and the
// one after a touched file compile none, and changed library bytes compile one.
TEST_F(ApiRoute, ModsCompileAgainstTheSlicesThenOnlyAChangedLibraryRebuildsItsDependants) {
    std::vector<PrebuiltMod> mods{
        mod("example", "pub fn api() -> u32 { varneth_mod_api::api_version() + base_lib::base() }",
            "[dependencies]\nbase-lib = \"*\"\n"),
        mod("base-lib", "pub fn base() -> u32 { 1 }")};
    // The dependant comes first in `mods`, so the order {1, 0} is what builds base-lib before the
    // example mod that links it.
    auto built = build(mods, {1, 0});
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(steps_seen, (std::vector<std::string>{"base-lib 1/2", "example 2/2"}));
    EXPECT_EQ(built->program, slices.runtime / "bin" / "varneth-client");
    // At least one runtime library and the two mods. The mods' libraries close the list in build
    // order, hence size() - 2 for base-lib and back() for example.
    ASSERT_GE(built->libraries.size(), 3u);
    EXPECT_EQ(built->libraries.front(), slices.runtime / "deps" / "libvarneth_client.so");
    auto base_library = built->libraries[built->libraries.size() - 2];
    auto example_library = built->libraries.back();
    EXPECT_EQ(base_library.filename(), "libbase_lib.so");
    EXPECT_EQ(example_library.filename(), "libexample.so");
    EXPECT_TRUE(base_library.parent_path().filename().string().starts_with("api-"));
    // The slices are used where they were unpacked, never merged into one game.
    EXPECT_FALSE(fs::exists(root.path() / "build" / "prebuilt-package"));
    for (auto const& library : built->libraries) {
        EXPECT_TRUE(fs::is_regular_file(library)) << library;
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(example_library).replace_extension("identity.json")));
    // The include line belongs in the staged copy alone; the mod's own src/lib.rs must come out of
    // the build without it.
    auto staged_root = base::read_whole_file(example_library.parent_path() / "staged/example/src/lib.rs").value();
    EXPECT_TRUE(staged_root.ends_with("\n#[allow(unsafe_code)]\n#[path = \"__varneth_entry.rs\"] mod __varneth_entry;\n"));
    EXPECT_EQ(base::read_whole_file(root.path() / "mods/example/src/lib.rs").value().find("__varneth_entry"),
              std::string::npos);

    // The command: base options, the api slice's folders before the runtime's, no
    // native folder, then the crate and its externs.
    auto text = log();
    auto output = example_library.parent_path().string();
    std::vector<std::string> args{"--edition", "2021", "-C", "prefer-dynamic", "-C", "opt-level=3", "-C",
                                  "link-arg=-Wl,-rpath,$ORIGIN", "-L", "dependency=" + (slices.api / "deps").string(),
                                  "-L", "dependency=" + (slices.api / "host").string(), "-L",
                                  "dependency=" + (slices.runtime / "deps").string(), "-L", "dependency=" + output,
                                  "--crate-type", "dylib", "--crate-name", "example", "-C", "metadata=example"};
    // The log shows the arguments quoted and separated by spaces. Searching for them as one joined
    // string checks their order as well as their presence.
    std::string head;
    for (auto const& arg : args) {
        head += (head.empty() ? "\"" : " \"") + arg + "\"";
    }
    EXPECT_NE(text.find(head), std::string::npos) << text;
    EXPECT_NE(text.find("\"--extern\" \"base_lib=" + base_library.string() + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("native="), std::string::npos);
    EXPECT_EQ(compiles(), 2u);

    // The log is emptied only here, so the counts below are totals over the three builds that
    // follow: 0, 0 and then 1.
    ASSERT_TRUE(native_mods::reset_native_build_log());
    ASSERT_TRUE(build(mods, {1, 0}));
    EXPECT_EQ(compiles(), 0u);

    // A new time alone changes nothing; new bytes in base's library rebuild example.
    fs::last_write_time(base_library, fs::last_write_time(base_library) + std::chrono::seconds(5));
    ASSERT_TRUE(build(mods, {1, 0}));
    EXPECT_EQ(compiles(), 0u);
    // One more byte changes the dependency bytes that go into example's fingerprint. The
    // fingerprint of base-lib covers its inputs and not its own library, so base-lib is not
    // compiled again and the count is 1, not 2.
    std::ofstream(base_library, std::ios::binary | std::ios::app) << '\0';
    ASSERT_TRUE(build(mods, {1, 0}));
    EXPECT_EQ(compiles(), 1u);
    EXPECT_NE(log().find("Compiling example"), std::string::npos);
}

// An empty order skips the compile loop but not the runtime check. With no mod library behind it,
// the standard library is the last entry.
TEST_F(ApiRoute, NoModsStillChecksTheRuntime) {
    auto built = build({}, {});
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->program, slices.runtime / "bin" / "varneth-client");
    ASSERT_FALSE(built->libraries.empty());
    EXPECT_TRUE(built->libraries.back().filename().string().starts_with("libstd-"));
}

// Every case builds a single mod `m` and compares the whole error text, then makes sure that the
// log names no compile.
TEST_F(ApiRoute, RefusalsBeforeAnyRustc) {
    struct Case {
        std::string name;
        std::string lib_rs;
        std::string cargo_extra;
        std::string template_text;
        std::string expected;
    };
    // Read before the first case replaces or removes the file, so that later cases can put the
    // good text back.
    std::string const good_template = base::read_whole_file(slices.api / "native_mod_entry.rs.template").value();
    std::string const no_template = "This game source has no native inventory entry template. Update Varneth and "
                                    "rebuild the mods against this game.";
    // An empty template_text stands for a removed template file, and a second MOD_SLOTS mark gets
    // the same message as a missing one. The other cases need the good template, because it is
    // filled before the mod's source is looked at.
    std::vector<Case> cases{
        {"forbid", "#![cfg_attr(test, forbid(unsafe_code))]", "", good_template,
         "m: its crate root forbids unsafe code, which the launcher's generated library entry needs; use "
         "#![deny(unsafe_code)] instead"},
        {"slots twice", "", "", good_template + "/* MOD_SLOTS */\n", no_template},
        {"no template", "", "", "", no_template},
        {"parent folder", "", "[lib]\npath = \"../outside.rs\"\n", good_template,
         "m: its library path ../outside.rs leaves the mod's folder"},
        {"absolute", "", "[lib]\npath = \"/etc/passwd\"\n", good_template,
         "m: its library path /etc/passwd leaves the mod's folder"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(native_mods::reset_native_build_log());
        auto const template_path = slices.api / "native_mod_entry.rs.template";
        if (c.template_text.empty()) {
            fs::remove(template_path);
        } else {
            ASSERT_TRUE(base::write_file_atomic(template_path, c.template_text));
        }
        // Drops what the previous case wrote, so its crate root or library path can't reach this
        // one.
        fs::remove_all(root.path() / "mods" / "m");
        auto built = build({mod("m", c.lib_rs, "", c.cargo_extra)}, {0});
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), c.expected);
        EXPECT_EQ(compiles(), 0u);
    }
}

TEST(ForbidUnsafe, OnlyAnInnerForbidOfUnsafeCodeRefuses) {
    struct Case {
        std::string root;
        bool refused;
    };
    // The comma in "a,b" must not split the condition, and nested cfg_attr lists are followed. A
    // forbid in the place of the condition, one on a single function, and text that doesn't parse
    // are not refused.
    std::vector<Case> cases{
        {"#![forbid(unsafe_code)]\n", true},
        {"#![forbid(missing_docs, unsafe_code)]\n", true},
        {"#![cfg_attr(test, forbid(unsafe_code))]\n", true},
        {"#![cfg_attr(feature = \"a,b\", cfg_attr(unix, forbid(unsafe_code)))]\n", true},
        {"#![deny(unsafe_code)]\n", false},
        {"#![cfg_attr(forbid(unsafe_code), deny(unsafe_code))]\n", false},
        {"#[forbid(unsafe_code)]\nfn f() {}\n", false},
        {"#![forbid(unsafe_code)\n fn (", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(check_unsafe_forbid(c.root, "m").has_value(), c.refused);
    }
}

}  // namespace
}  // namespace varneth::native_prebuilt
