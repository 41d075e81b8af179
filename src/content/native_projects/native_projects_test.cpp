// Native mod projects found in a folder, and `native-lock` resolving a project's lock
// in an inert copy with the pinned toolchain's Cargo (a stand-in that writes the lock
// it is given to write, and records what the copy held).
#include "content/native_projects/native_projects.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/build_lock.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "support/fake_rust_dist.hpp"
#include "support/temp_root.hpp"
#include "support/vendored_crates.hpp"

namespace varneth::native_projects {
namespace {

namespace fs = std::filesystem;

// Without `native` the text ends before the [native] section, which makes it a valid manifest of a
// mod that has no native code. With it, the text ends inside that section, so a test can append
// further native tables.
std::string manifest(std::string const& id, bool native = true) {
    return "id = \"" + id + "\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = []\n" +
           (native ? "[native]\ngame = \"1\"\nvarneth = \"r1\"\nmixins = \"\"\n" : "");
}

// Every native mod names the SDK's API crate; the inert copy drops it.
constexpr char k_api[] = "varneth-mod-api = { path = \".varneth/sdk/api/crates/varneth-mod-api\" }\n";

// Ends inside the demo package's table, so a test can add a key to that package, or a further
// package, by appending text.
constexpr char k_lock[] = "version = 4\n\n[[package]]\nname = \"demo\"\nversion = \"1.0.0\"\n";

// Each test gets its own fixture and so its own temporary root, which also supplies the launcher
// home where toolchains are put.
class NativeProjects : public ::testing::Test {
protected:
    // Writes a complete project, including a source file and a build script that panics. Neither
    // may turn up in the inert copy, and the id is a parameter apart from the folder name so that
    // tests can tell the two apart.
    fs::path project(fs::path const& folder, std::string const& id, bool native = true) {
        root.write(folder / "varneth-mod.toml", manifest(id, native));
        root.write(folder / "Cargo.toml",
                   "[package]\nname = \"" + id + "\"\nversion = \"1.0.0\"\n[dependencies]\n" + k_api);
        root.write(folder / "src" / "lib.rs", "pub fn secret() {}\n");
        root.write(folder / "build.rs", "fn main() { panic!() }\n");
        return folder;
    }

    // Cargo that writes `lock` beside the manifest it is given, after noting the files
    // of the copy it resolves in.
    void cargo_writes(std::string const& lock) {
        // With a toolchain in place, the code under test finds it installed and has no need to
        // wait for the lock or download one.
        auto toolchain = testing::install_fake_toolchain(root.launcher_home());
        // The script skips its arguments up to --manifest-path and works in the folder of the file
        // named next. It lists the files before it writes the lock, so the lock isn't in the list,
        // and then adds the text of inert.rs, which shows nothing only if that library is empty.
        // The lock sits in single quotes in the script, so it may hold newlines and double quotes
        // but no single quote.
        root.write(toolchain / "bin" / "cargo",
                   "#!/bin/sh\nwhile [ \"$1\" != --manifest-path ]; do shift; done\n"
                   "dir=$(dirname \"$2\")\n(cd \"$dir\" && find . -type f | sort && cat inert.rs) > " +
                       (root.path() / "seen").string() + "\nprintf '%s' '" + lock + "' > \"$dir/Cargo.lock\"\n");
        // The code under test starts this file as a program, so it needs the execute permission.
        fs::permissions(toolchain / "bin" / "cargo", fs::perms::owner_all);
    }

    testing::TempRoot root;
};

// Covers what the listing takes, what it skips and what makes it fail, changing the same folder
// step by step. Each fault is removed or overwritten before the next, because the first refused
// project in path order decides the error.
TEST_F(NativeProjects, AFolderIsAProjectOrHoldsThem) {
    auto mods = root.path() / "mods";
    // b is written before a, so a listing in order of creation would fail the checks below.
    project(mods / "b", "bee");
    project(mods / "a", "ay");
    project(mods / "plain", "plain", false);
    // A folder without any manifest, beside one whose manifest has no native section: both are
    // skipped without an error.
    root.write(mods / "notes" / "readme.txt", "x");
    auto listed = list_native_projects(mods);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].name, "ay");
    EXPECT_EQ((*listed)[1].name, "bee");

    auto one = list_native_projects(mods / "b");
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().folder, mods / "b");

    // A missing folder is an empty list, not a failure; the next check shows that
    // `native_mod_folders` does turn an empty list into one.
    EXPECT_TRUE(list_native_projects(root.path() / "gone").value().empty());
    EXPECT_EQ(native_mod_folders(mods / "plain").error(),
              (mods / "plain").string() + " holds no native mod (varneth-mod.toml and Cargo.toml).");

    // Only the name counts for the old layout. The mod is otherwise complete, and its refusal
    // fails the listing although b is fine.
    root.write(mods / "a" / "rust" / "x", "");
    EXPECT_EQ(list_native_projects(mods).error(), (mods / "a").string() + ": unsupported package path rust");
    fs::remove_all(mods / "a" / "rust");

    // A manifest the reader refuses is shown as the reader prints it: the place, the line
    // with a caret under the fault, then the message.
    root.write(mods / "b" / "varneth-mod.toml", "icon = 1\n" + manifest("bee"));
    auto refused = list_native_projects(mods);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with((mods / "b" / "varneth-mod.toml").string() +
                                            ": TOML parse error at line 1, column 1\n  |\n1 | icon = 1\n  | ^^^^\n"
                                            "unknown field `icon`, expected one of `id`"))
        << refused.error();
    // The printed form's last newline is dropped, as the error is one message that the caller ends
    // itself.
    EXPECT_FALSE(refused.error().ends_with("\n"));

    // Native state would change the prebuilt game's layout: the project is refused by name.
    root.write(mods / "b" / "varneth-mod.toml", manifest("bee") + "[[native.state]]\nid = \"glow\"\n");
    EXPECT_EQ(list_native_projects(mods).error(),
              "E_MIXIN_STATE_LAYOUT: bee:glow: native state changes the prebuilt game's layout; use an attachment "
              "instead");
}

// Follows one project through a first lock, a refused second one, an update, and updates that
// fail. After each failure the project's old lock must be unchanged, byte for byte.
TEST_F(NativeProjects, LockIsResolvedInAnInertCopyAndReplacedOnlyWhenAsked) {
    cargo_writes(k_lock);
    auto mod = project(root.path() / "mod", "demo");
    ASSERT_TRUE(native_lock_command(mod, false).has_value());
    EXPECT_EQ(base::read_whole_file(mod / "Cargo.lock").value_or(""), k_lock);
    // The copy held the manifest and an empty library: no build script, no source.
    EXPECT_EQ(base::read_whole_file(root.path() / "seen").value_or(""), "./Cargo.toml\n./inert.rs\n");

    // This text isn't a valid lock, yet the update below succeeds: the old lock is replaced
    // without being parsed.
    root.write(mod / "Cargo.lock", "old pins\n");
    EXPECT_EQ(native_lock_command(mod, false).error(),
              "Cargo.lock already exists; use --update-lock to replace its pins explicitly");
    // The refusal alone isn't enough; the file must also be as it was.
    EXPECT_EQ(base::read_whole_file(mod / "Cargo.lock").value_or(""), "old pins\n");
    ASSERT_TRUE(native_lock_command(mod, true).has_value());
    EXPECT_EQ(base::read_whole_file(mod / "Cargo.lock").value_or(""), k_lock);

    // A lock that isn't one, or pins what a build refuses, leaves the project's as it was.
    struct Bad {
        std::string lock;
        std::string error;
    };
    // Three locks that fail at different depths. The first isn't TOML at all. The second adds a
    // dependency to demo, the package the text ends in, that no package in the lock provides. The
    // third is well formed but takes a package from a git source.
    for (auto const& bad : {Bad{"not a lock [", "Cargo.lock: "},
                            Bad{std::string(k_lock) + "dependencies = [\"gone\"]\n",
                                "Cargo.lock: ambiguous or missing dependency gone"},
                            Bad{std::string(k_lock) + "\n[[package]]\nname = \"evil\"\nversion = \"0.1.0\"\n"
                                                      "source = \"git+https://example.invalid/evil#abc\"\n",
                                "Cargo.lock: evil 0.1.0: only packages of the public crates.io registry are allowed"}}) {
        SCOPED_TRACE(bad.lock);
        // Puts in a Cargo that succeeds but writes the bad lock, so the refusal has to come from
        // the check after Cargo and not from Cargo's exit.
        cargo_writes(bad.lock);
        // Written again for each case, so one case can't pass on what an earlier one left.
        root.write(mod / "Cargo.lock", "old pins\n");
        auto refused = native_lock_command(mod, true);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().starts_with(bad.error)) << refused.error();
        EXPECT_EQ(base::read_whole_file(mod / "Cargo.lock").value_or(""), "old pins\n");
    }
    // Looks at the folder after both successful and failed runs: the temporary copy must be gone
    // in either case.
    for (auto const& entry : fs::directory_iterator(native_mods::native_folder())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
    }
}

// A lock that needs the toolchain installed waits for a build that holds the lock,
// and says so in the build log; here the wait ends with a stop, before any download.
TEST_F(NativeProjects, AnInstallWaitsForTheBuildLock) {
    // No toolchain is put in place here, which is what sends the command down the install path and
    // so to the lock.
    auto mod = project(root.path() / "mod", "demo");
    fs::create_directories(native_mods::native_folder());
    // Must stay alive during the command: while the test holds the lock, the command can't get
    // past its wait.
    auto held = native_mods::lock_native_build(native_mods::launcher_home_canonical());
    ASSERT_TRUE(held);
    // Asked for before the command starts, because the command runs on this same thread and
    // nothing could stop its wait later.
    native_mods::request_build_cancel();
    auto locked = native_lock_command(mod, false);
    // Cleared before the first assertion. A failing ASSERT returns at once and would leave the
    // request standing for later tests in the same process.
    native_mods::clear_build_cancel();
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), "Build cancelled");
    // The wait reports its step through the callback that appends to the build log; the escape is
    // the ellipsis character.
    EXPECT_NE(base::read_whole_file(native_mods::native_build_log_path()).value_or("").find(
                  "Waiting for another build or a cache cleanup to finish\u2026"),
              std::string::npos);
    // The stopped wait never reached the install, so no toolchain folder appeared.
    EXPECT_FALSE(fs::exists(root.launcher_home() / "rust"));
}

// Checks the order of the refusals by what is absent afterwards: no native folder when the project
// count is wrong, and no toolchain folder when the project's sources are redirected.
TEST_F(NativeProjects, RefusalsComeBeforeAnythingIsMade) {
    auto mods = root.path() / "mods";
    project(mods / "a", "ay");
    project(mods / "b", "bee");
    EXPECT_EQ(native_lock_command(mods, false).error(), "native-lock requires one mod folder");
    EXPECT_FALSE(fs::exists(native_mods::native_folder()));

    // Each way of redirecting sources is refused up front, in one wording, before the
    // lock is looked at or the toolchain is fetched.
    auto mod = mods / "a";
    // A lock exists and the cases ask for an update, so the existing-lock refusal can't stand in
    // for the one being tested.
    root.write(mod / "Cargo.lock", "old pins\n");
    struct Case {
        std::string manifest;
        std::string config;
        std::string refusal;
    } const cases[] = {
        {"[patch.crates-io]\nx = { path = \"x\" }\n", "", "ay: [patch] is not allowed in a native mod"},
        {"[replace]\n\"x:1.0.0\" = { path = \"x\" }\n", "", "ay: [replace] is not allowed in a native mod"},
        {"", ".cargo/config", "ay: .cargo/config is not allowed in a native mod; source replacement is refused"},
        {"", ".cargo/config.toml",
         "ay: .cargo/config.toml is not allowed in a native mod; source replacement is refused"},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.refusal);
        // Clears the config of the case before; otherwise .cargo/config would still be there when
        // .cargo/config.toml is tested.
        fs::remove_all(mod / ".cargo");
        // Rewritten whole each time. For the two config cases nothing is added to it, so the
        // config file is the only thing left to refuse.
        root.write(mod / "Cargo.toml", "[package]\nname = \"ay\"\n[dependencies]\n" + std::string(k_api) + each.manifest);
        if (!each.config.empty()) {
            root.write(mod / each.config, "[source.crates-io]\nreplace-with = \"mine\"\n");
        }
        EXPECT_EQ(native_lock_command(mod, true).error(), each.refusal);
        EXPECT_FALSE(fs::exists(root.launcher_home() / "rust"));
        EXPECT_EQ(base::read_whole_file(mod / "Cargo.lock").value_or(""), "old pins\n");
    }
}

// Each case swaps the dependencies of the same mod. The failing ones must be refused while the
// crate graph is checked and copied, before Cargo is started.
TEST_F(NativeProjects, TheInertCopyStaysInsideTheModAndOnCratesIo) {
    cargo_writes(k_lock);
    auto mod = root.path() / "mod";
    root.write(mod / "varneth-mod.toml", manifest("demo"));
    // a reaches b through "../b", which leaves a's folder but stays inside the mod and is
    // therefore allowed. a also names a build script and b a binary. Neither source file exists,
    // and the copy must manage without them.
    root.write(mod / "crates" / "a" / "Cargo.toml",
               "[package]\nname = \"a\"\nbuild = \"build.rs\"\n[dependencies]\nb = { path = \"../b\" }\n");
    root.write(mod / "crates" / "b" / "Cargo.toml", "[package]\nname = \"b\"\n[[bin]]\nname = \"x\"\n");
    struct Case {
        std::string dependencies;
        std::string result;
    } const cases[] = {
        {"a = { path = \"crates/a\" }\nserde = \"1\"", "ok"},
        {"up = { path = \"../elsewhere\" }", "path outside the mod is refused"},
        {"abs = { path = \"/etc\" }", "path outside the mod is refused"},
        {"win = { path = \"crates\\\\a\" }", "dependency path must use portable separators"},
        {"g = { git = \"https://example.org/g\" }", "demo: g: git source is refused; use crates.io with Cargo.lock"},
        {"r = { version = \"1\", registry = \"other\" }",
         "demo: r: registry source is refused; use crates.io with Cargo.lock"},
        {"gone = { path = \"crates/gone\" }", (mod / "crates" / "gone").string() + ": No such file or directory"},
        {"plain = { path = \"crates\" }", (mod / "crates" / "Cargo.toml").string() + ": No such file or directory"},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.dependencies);
        root.write(mod / "Cargo.toml", "[package]\nname = \"demo\"\nversion = \"1.0.0\"\n[dependencies]\n" +
                                           std::string(k_api) + each.dependencies + "\n");
        // Asks for an update because the first case leaves a Cargo.lock behind, which would
        // otherwise stop all the later ones.
        auto locked = native_lock_command(mod, true);
        EXPECT_EQ(locked ? "ok" : locked.error(), each.result);
    }
    // The linked crates came along, each with only its manifest and an empty library.
    EXPECT_EQ(base::read_whole_file(root.path() / "seen").value_or("").substr(0, 200),
              "./Cargo.toml\n./crates/a/Cargo.toml\n./crates/a/inert.rs\n./crates/b/Cargo.toml\n"
              "./crates/b/inert.rs\n./inert.rs\n");

    // The link leads to a crate inside the mod that was accepted above under its real path, so it
    // is refused for being a link and not for where it leads.
    fs::create_directory_symlink(mod / "crates" / "a", mod / "crates" / "link");
    root.write(mod / "Cargo.toml",
               "[package]\nname = \"demo\"\n[dependencies]\n" + std::string(k_api) + "l = { path = \"crates/link\" }\n");
    EXPECT_EQ(native_lock_command(mod, true).error(), "linked dependency path is refused");
}

// Runs the real Cargo, to check that it accepts the inert copy and that its lock passes the same
// parser as the hand-written ones.
TEST_F(NativeProjects, RealCargoPinsVendoredRegistryCrates) {
    // A machine without Rust skips this test instead of failing it.
    if (!testing::install_machine_toolchain(root.launcher_home())) {
        GTEST_SKIP() << "no Rust on this machine";
    }
    // Registry packages carry their digest in the lock, as crates.io's always do.
    testing::write_vendored_crates(root.launcher_home(),
                                   {{"tinier", "0.2.3", "", "pub fn one() -> u8 { 1 }\n", std::string(64, 'a')},
                                    {"tiny", "1.4.0", "tinier = \"0.2\"\n", "", std::string(64, 'b')}});
    auto mod = root.path() / "mod";
    root.write(mod / "varneth-mod.toml", manifest("demo"));
    root.write(mod / "Cargo.toml", "[package]\nname = \"demo\"\nversion = \"1.0.0\"\nedition = \"2021\"\n"
                                   "[dependencies]\ntiny = \"1\"\n" + std::string(k_api));
    root.write(mod / "src" / "lib.rs", "pub fn hooks() {}\n");
    auto locked = native_lock_command(mod, false);
    ASSERT_TRUE(locked.has_value()) << locked.error();
    auto lock = base::read_whole_file(mod / "Cargo.lock").value_or("");
    // The requirement "1" resolves to 1.4.0 and tiny's "0.2" to 0.2.3. Although the crates come
    // from a local folder, the lock names the crates.io index, since Cargo records the original
    // source and not its replacement.
    for (auto pin : {"name = \"tiny\"\nversion = \"1.4.0\"", "name = \"tinier\"\nversion = \"0.2.3\"",
                     "registry+https://github.com/rust-lang/crates.io-index"}) {
        EXPECT_NE(lock.find(pin), std::string::npos) << pin << "\n" << lock;
    }
    // A second run without an update is refused and must leave the real lock as Cargo wrote it.
    EXPECT_EQ(native_lock_command(mod, false).error(),
              "Cargo.lock already exists; use --update-lock to replace its pins explicitly");
    EXPECT_EQ(base::read_whole_file(mod / "Cargo.lock").value_or(""), lock);
}

}  // namespace
}  // namespace varneth::native_projects
