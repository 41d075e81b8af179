// The mixins road on a miniature game source with a function index made from it: the
// loop checks gathered into one failure, the index check, the workspace and the mods'
// row files handed to a stand-in `varneth-mixins` (it records its arguments and copies
// the workspace to --out), the tool fetched once, and the patched crates compiled by a
// stand-in rustc that records its arguments, with the fingerprint skipping a rerun.
#include "content/native_prebuilt/mixins_patch.hpp"

#include <gtest/gtest.h>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "support/fake_prebuilt_game.hpp"
#include "support/source_index_fixture.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_prebuilt {
namespace {

// One commit for the index, the loop list and the build identity, so a test that wants a mismatch
// changes just one of them.
std::string const k_commit = "0123456789abcdef0123456789abcdef01234567";

// The miniature has `spawn` and `World::grow`, but no `World::tick` or `World::run`. The loop
// tests name those two, so their refusals must come before any target is looked up in the source.
std::string const k_world = R"(pub struct World { pub ticks: u32 }

pub fn spawn(x: u32) -> u32 { x + 1 }
pub fn __fnr_spawn(_f: fn(u32) -> u32) -> bool { true }

impl World {
    pub fn grow(&mut self, by: u32) { self.ticks += by; }
    pub fn __fnr_grow(_f: fn(&mut World, u32)) -> bool { true }
}
)";

// Records "tool {args}" lines and copies the workspace to --out.
std::string const k_tool = R"(#!/bin/bash
echo "$*" >> "$(dirname "$0")/../calls"
cp -r "$3" "$7"
)";

// Records its arguments one per line after a "--" line, and writes the -o file.
std::string const k_rustc = R"(#!/bin/bash
log="$(dirname "$0")/../calls"
echo "--" >> "$log"
out=""
prev=""
for arg in "$@"; do
  echo "$arg" >> "$log"
  if [ "$prev" = "-o" ]; then out="$arg"; fi
  prev="$arg"
done
echo built > "$out"
)";

class MixinsRoad : public ::testing::Test {
protected:
    // The source files must be written before `write_index`, which derives the index from them.
    // `services` captures `this`, so the callbacks count fetches and find paths in the running
    // test.
    void SetUp() override {
        root.write("source/crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
        root.write("source/crates/varneth-client/src/lib.rs", "pub mod game;\n");
        root.write("source/crates/varneth-client/src/game.rs", "pub mod world;\n");
        root.write("source/crates/varneth-client/src/game/world.rs", k_world);
        write_index(k_commit);
        toolchain = native_toolchain::RustToolchain{root.path() / "rust", {"x86_64-unknown-linux-gnu", {}}};
        auto rustc = root.write("rust/bin/rustc", k_rustc);
        fs::permissions(rustc, fs::perms::owner_all);
        root.write("game/deps/libvarneth_client.so", "client");
        identity.commit = k_commit;
        fs::create_directories(native_mods::native_folder());
        services.tool_folder = root.path() / "tools";
        services.fetch_tool = [this]() -> Result<ToolFetched> {
            ++fetches;
            auto program = root.write("tools/bin/varneth-mixins", k_tool);
            fs::permissions(program, fs::perms::owner_all);
            return ToolFetched::Downloaded;
        };
        services.game_source = [this](std::string_view commit) -> Result<fs::path> {
            EXPECT_EQ(commit, k_commit);
            return root.path() / "source";
        };
    }

    // The index describes the source on disk, while `commit` is just the build it claims to be
    // for. Another commit therefore gives an index with the right functions and the wrong build.
    void write_index(std::string const& commit) {
        auto index = mod_api_gen::fixture::index_of_source(root.path() / "source", commit);
        root.write("game/functions.json", mod_api_gen::function_list_json(index));
    }

    // Publishes one loop, `tick`, whose entry is `World::tick` and whose method is `run`. A mixin
    // can thus collide with the loop through either `World::tick` or its sibling `World::run`.
    void publish_loop() {
        mod_api_gen::LoopList list{1, {k_commit}, {{"tick", "varneth_client::game::world::World::tick", "run", "Slot",
                                                   "client"}}};
        root.write("game/loops.json", mod_api_gen::loop_list_json(list));
    }

    // A mod whose varneth-mod.toml ends with `rows`; its helpers are written under src/.
    PrebuiltMod& add_mod(std::string const& id, std::string const& rows) {
        // The rows are appended to the manifest text and the mod is then read back through
        // `read_prebuilt_mod`, so tests use rows that passed the real parser. The helper file is
        // written before that read.
        auto folder = testing::write_native_mod(root.path() / "mods" / id, id, id);
        auto manifest = base::read_whole_file(folder / "varneth-mod.toml").value();
        root.write(fs::path("mods") / id / "varneth-mod.toml", manifest + rows);
        root.write(fs::path("mods") / id / "src" / "helper.rs", "pub fn added_helper() {}\n");
        auto read = read_prebuilt_mod(folder);
        // An ASSERT can't be used in a function that returns a value. A failed read is recorded
        // here, and an empty mod is stored so that the returned reference still points at
        // something.
        EXPECT_TRUE(read) << (read ? "" : read.error());
        mods.push_back(read ? std::move(*read) : PrebuiltMod{});
        // The reference lies inside `mods`, so a later `add_mod` can move it. A test that changes
        // a mod does so before adding another.
        return mods.back();
    }

    // The addresses are taken anew for each call because `mods` may have grown or been cleared
    // since the last one.
    std::vector<PrebuiltMod const*> pointers() const {
        std::vector<PrebuiltMod const*> list;
        for (auto const& mod : mods) {
            list.push_back(&mod);
        }
        return list;
    }

    Result<std::optional<MixinPatch>> prepare() {
        return prepare_mixin_patch(toolchain, root.path() / "game", root.path() / "out", pointers(), identity,
                                   services);
    }

    // A log that doesn't exist reads as empty, so "nothing was logged" is a plain comparison with
    // "".
    std::string log() { return base::read_whole_file(native_mods::native_build_log_path()).value_or(""); }

    // `folder` is "tools" for the mixin tool or "rust" for the compiler. A missing file gives "",
    // which means the program did not run.
    std::string calls(std::string const& folder) {
        return base::read_whole_file(root.path() / folder / "calls").value_or("");
    }

    testing::TempRoot root;
    native_toolchain::RustToolchain toolchain;
    native_mods::Identity identity;
    MixinServices services;
    std::vector<PrebuiltMod> mods;
    int fetches = 0;
};

// The leading newline ends whatever line the manifest stops on, so the row can be appended to it
// or joined with other rows.
std::string const k_spawn_row =
    "\n[[native.mixin]]\nid = \"spawn\"\ntarget = \"varneth_client::game::world::spawn\"\nkind = \"HEAD\"\n"
    "helper = \"src/helper.rs\"\n";

TEST_F(MixinsRoad, NoNativeRowsReadsAndWritesNothing) {
    add_mod("plain", "");
    // The source callback now fails, so a call that asked for the game source would come back as
    // an error instead of as nothing.
    services.game_source = [](std::string_view) -> Result<fs::path> { return fail("not asked"); };
    auto patch = prepare();
    ASSERT_TRUE(patch) << patch.error();
    EXPECT_FALSE(*patch);
    // The output folder was not made by the fixture, so its absence shows that not even the patch
    // folders were created.
    EXPECT_FALSE(fs::exists(root.path() / "out"));
    auto compiled = compile_patched_functions(toolchain, root.path() / "game", root.path() / "out", pointers(), {},
                                              identity, services);
    ASSERT_TRUE(compiled) << compiled.error();
    EXPECT_FALSE(*compiled);
    EXPECT_EQ(log(), "");
}

TEST_F(MixinsRoad, LoopRowsAreCheckedAndTheirFailuresGathered) {
    struct Case {
        std::string name;
        bool published;
        std::string rows;
        std::string expected;
    };
    // Fills the loop `tick`. It is used in each case, and is refused in the first, where nothing
    // is published.
    std::string const loop_row =
        "\n[[native.loop]]\nid = \"spin\"\nloop = \"tick\"\nhelper = \"src/helper.rs\"\nwith = \"Spin\"\n";
    // The row id is fixed to "m", which is why the expected messages name `demo:m` whatever the
    // kind or target.
    auto mixin_on = [](std::string const& kind, std::string const& target) {
        return "\n[[native.mixin]]\nid = \"m\"\ntarget = \"" + target + "\"\nkind = \"" + kind +
               "\"\nhelper = \"src/helper.rs\"\n";
    };
    std::string const entry = "varneth_client::game::world::World::tick";
    // The cases cover an unknown loop, a mixin on the loop's entry, one on its method, and two
    // failures together. In the last, the unknown loop's line comes before the mixin's line,
    // although the row for `tick` itself is accepted.
    Case const cases[] = {
        {"no loops.json", false, loop_row,
         "E_LOOP_UNKNOWN: demo:spin: the game publishes no loop `tick`; its loops: none"},
        {"wrap on the entry", true, loop_row + mixin_on("WRAP_OPERATION", entry),
         "E_LOOP_ENTRY_REPLACED: demo:m: the WRAP_OPERATION mixin on " + entry +
             " would replace or bypass the published loop `tick`, filled by demo; only HEAD and RETURN mixins "
             "compose with it"},
        {"overwrite on the loop method", true, loop_row + mixin_on("OVERWRITE", "varneth_client::game::world::World::run"),
         "E_LOOP_ENTRY_REPLACED: demo:m: the OVERWRITE mixin on varneth_client::game::world::World::run would "
         "replace or bypass the published loop `tick`, filled by demo; only HEAD and RETURN mixins compose with it"},
        {"both gathered", true,
         loop_row + "\n[[native.loop]]\nid = \"lost\"\nloop = \"frame\"\nhelper = \"src/helper.rs\"\nwith = \"X\"\n" +
             mixin_on("MODIFY_ARG", entry),
         "E_LOOP_UNKNOWN: demo:lost: the game publishes no loop `frame`; its loops: tick\n"
         "E_LOOP_ENTRY_REPLACED: demo:m: the MODIFY_ARG mixin on " + entry +
             " would replace or bypass the published loop `tick`, filled by demo; only HEAD and RETURN mixins "
             "compose with it"},
    };
    // The cases share one temporary root, so the mods and the loop list of the case before are
    // dropped first. Removing a file that isn't there is no error.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        mods.clear();
        fs::remove(root.path() / "game" / "loops.json");
        if (c.published) {
            publish_loop();
        }
        add_mod("demo", c.rows);
        auto patch = prepare();
        ASSERT_FALSE(patch);
        EXPECT_EQ(patch.error(), c.expected);
        // The refusal comes before the tool is needed, so a bad row costs no download.
        EXPECT_EQ(fetches, 0);
    }
}

// A loop list from outside whose entry is no path: the OVERWRITE check finds no loop
// method for it, and the generator refuses the entry as a target instead of the
// launcher stopping.
TEST_F(MixinsRoad, ALoopEntryThatIsNoPathIsRefusedNotFatal) {
    // The entry is the single word "tick" with no "::", so there is no parent path to which the
    // method `run` could be joined.
    mod_api_gen::LoopList list{1, {k_commit}, {{"tick", "tick", "run", "Slot", "client"}}};
    root.write("game/loops.json", mod_api_gen::loop_list_json(list));
    add_mod("demo", "\n[[native.loop]]\nid = \"spin\"\nloop = \"tick\"\nhelper = \"src/helper.rs\"\nwith = "
                    "\"Spin\"\n\n[[native.mixin]]\nid = \"m\"\ntarget = \"varneth_client::game::world::run\"\n"
                    "kind = \"OVERWRITE\"\nhelper = \"src/helper.rs\"\n");
    auto patch = prepare();
    ASSERT_FALSE(patch);
    // Only the start is compared, because the expected text ends in a newline and further refusals
    // follow it. The word "tick" is taken for a crate name.
    EXPECT_TRUE(patch.error().starts_with("E_MIXIN_TARGET_MISSING: tick: no crate `tick` in the game's source\n"))
        << patch.error();
}

TEST_F(MixinsRoad, AFunctionIndexOfAnotherBuildIsRefused) {
    // Replaces the fixture's good index. The functions in it still fit the source, so only the
    // recorded commit can cause the refusal.
    write_index("fedcba9876543210fedcba9876543210fedcba98");
    add_mod("demo", k_spawn_row);
    auto patch = prepare();
    ASSERT_FALSE(patch);
    EXPECT_EQ(patch.error(), "E_MIXIN_INDEX: functions.json describes game build "
                             "fedcba9876543210fedcba9876543210fedcba98, not " + k_commit + "; fetch the SDK again");
    // With the index gone the same call must report the file error together with the advice, not
    // the mismatch from before.
    fs::remove(root.path() / "game" / "functions.json");
    patch = prepare();
    ASSERT_FALSE(patch);
    EXPECT_EQ(patch.error(), "E_MIXIN_INDEX: " + (root.path() / "game" / "functions.json").string() +
                                 ": No such file or directory: the game build's SDK has no function index, so no "
                                 "function can be copied; fetch the SDK again");
}

TEST_F(MixinsRoad, AHelperOutsideTheModsFolderIsNotRead) {
    // This file sits beside `mods`, outside the mod's own folder, and the link made below leads to
    // it from inside.
    root.write("secret.rs", "pub fn secret() {}\n");
    auto& mod = add_mod("demo", "");
    fs::create_symlink(root.path() / "secret.rs", mod.cargo.folder / "src" / "leak.rs");
    // The row is added to the manifest after it was read, so the refusal can only come from
    // `prepare`. The path itself looks harmless: "src/leak.rs" has no "..", and only following the
    // link shows where it leads.
    mod.manifest.native->mixin.push_back(
        {"spawn", "varneth_client::game::world::spawn", mod_package::manifest::MixinKind::Head, "src/leak.rs", {}});
    auto patch = prepare();
    ASSERT_FALSE(patch);
    EXPECT_EQ(patch.error(), (mod.cargo.folder / "src/leak.rs").string() + ": it leads out of the mod's folder");
}

TEST_F(MixinsRoad, TheToolAppliesTheRowsToTheWorkspaceOncePerPin) {
    // The mixin row needs the tool, while the module row changes the workspace itself. One call
    // therefore covers both kinds.
    add_mod("demo", k_spawn_row +
                        "\n[[native.module]]\nid = \"extra\"\nname = \"extra\"\nfile = \"src/game/world.rs\"\n"
                        "source = \"src/helper.rs\"\nvisibility = \"pub\"\n");
    auto patch = prepare();
    ASSERT_TRUE(patch) << patch.error();
    ASSERT_TRUE(*patch);
    auto out = root.path() / "out";
    EXPECT_EQ((*patch)->root, out / "patch-applied");
    EXPECT_EQ((*patch)->crates, std::vector<std::string>{"varneth_patched"});
    // A redirect is a Rust tuple as text: the game function's path, the mods that patch it, and
    // the call into the patched crate that installs the replacement.
    ASSERT_EQ((*patch)->redirects.size(), 1u);
    EXPECT_EQ((*patch)->redirects[0], "(\"varneth_client::game::world::spawn\", &[\"demo\"], "
                                      "varneth_patched::game::world::__fnr_install_spawn())");
    // One function is patched by one mixin. The module row is not counted.
    EXPECT_EQ((*patch)->timing.count, 1u);
    EXPECT_EQ((*patch)->timing.rows, 1u);
    EXPECT_EQ(base::read_whole_file(out / "patch-workspace" / "Cargo.toml").value(),
              "[workspace]\nmembers = [\"varneth_patched\"]\nresolver = \"2\"\n");
    EXPECT_EQ(base::read_whole_file(out / "patch-workspace" / ".varneth-revision").value(), k_commit);
    auto lib = base::read_whole_file(out / "patch-applied" / "varneth_patched" / "src" / "lib.rs").value();
    EXPECT_NE(lib.find("pub mod extra"), std::string::npos) << lib;
    // The row named `varneth_client::game::world::spawn`. The tool works on the copied crate, so
    // the target was mapped to `varneth_patched`.
    auto rows = base::read_whole_file(out / "patch-mods" / "demo" / "varneth-mixin.toml").value();
    EXPECT_NE(rows.find("target = \"varneth_patched::game::world::spawn\""), std::string::npos) << rows;
    EXPECT_TRUE(fs::is_regular_file(out / "patch-mods" / "demo" / "Cargo.toml"));
    EXPECT_TRUE(fs::is_regular_file(out / "patch-mods" / "demo" / "src" / "helper.rs"));
    EXPECT_FALSE(fs::exists(out / "patch-mods" / "demo" / "varneth-mod.toml"));
    // In this call the script's third argument is the workspace and its seventh the output folder.
    // Its `cp -r` yields the crates directly under "patch-applied" only while that folder doesn't
    // exist yet.
    EXPECT_EQ(calls("tools"), "apply --workspace " + (out / "patch-workspace").string() + " --mods " +
                                  (out / "patch-mods").string() + " --out " + (out / "patch-applied").string() + "\n");
    EXPECT_EQ(fetches, 1);
    EXPECT_NE(log().find("varneth-mixins tool: downloaded in "), std::string::npos) << log();

    // The program is in place: no lock, no fetch, no line.
    ASSERT_TRUE(native_mods::reset_native_build_log());
    // The first call left a lock file. With it deleted, its absence after the second call shows
    // that the lock wasn't even opened.
    fs::remove(services.tool_folder / ".lock");
    ASSERT_TRUE(prepare());
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(log().find("varneth-mixins tool:"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(services.tool_folder / ".lock"));
}

TEST_F(MixinsRoad, ModuleRowsAloneNeedNoTool) {
    add_mod("demo", "\n[[native.module]]\nid = \"extra\"\nname = \"extra\"\nfile = \"src/game/world.rs\"\n"
                    "source = \"src/helper.rs\"\n");
    // A folder left from an earlier build, to show that "patch-mods" is emptied even when the tool
    // has no work.
    fs::create_directories(root.path() / "out" / "patch-mods" / "old");
    auto patch = prepare();
    ASSERT_TRUE(patch) << patch.error();
    ASSERT_TRUE(*patch);
    // Without the tool there is no "patch-applied", so the crates are compiled from the workspace.
    EXPECT_EQ((*patch)->root, root.path() / "out" / "patch-workspace");
    EXPECT_EQ(fetches, 0);
    EXPECT_TRUE(fs::is_empty(root.path() / "out" / "patch-mods"));
}

TEST_F(MixinsRoad, ASecondProcessWaitingOnTheLockFindsTheToolAndLogsNothing) {
    add_mod("demo", k_spawn_row);
    fs::create_directories(services.tool_folder);
    fs::create_directories(services.tool_folder / ".prebuilt-left");
    // Taken before `prepare` starts, so the call can't get the lock until the other holder has
    // finished.
    auto other = base::FileLock::open_locked(services.tool_folder / ".lock", base::LockMode::Exclusive);
    ASSERT_TRUE(other);
    // The other process puts the program in place while it holds the lock, then lets go.
    services.fetch_tool = [this]() -> Result<ToolFetched> {
        ++fetches;
        return fail("fetched twice");
    };
    // The program is written before the lock is released. In the other order `prepare` could take
    // the lock, find no program and run the failing fetch.
    std::thread holder([&] {
        auto program = root.write("tools/bin/varneth-mixins", k_tool);
        fs::permissions(program, fs::perms::owner_all);
        other->unlock();
    });
    auto patch = prepare();
    // Joined before the first ASSERT, which may return from the test: destroying a thread that is
    // still joinable ends the process.
    holder.join();
    ASSERT_TRUE(patch) << patch.error();
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(log().find("varneth-mixins tool:"), std::string::npos) << log();
}

TEST_F(MixinsRoad, AStopEndsTheWaitOnTheToolsLock) {
    add_mod("demo", k_spawn_row);
    fs::create_directories(services.tool_folder);
    auto other = base::FileLock::open_locked(services.tool_folder / ".lock", base::LockMode::Exclusive);
    ASSERT_TRUE(other);
    // The lock stays held for the whole test, so the cancel flag alone can end the wait. It is set
    // beforehand, which makes the test independent of timing.
    native_mods::request_build_cancel();
    auto patch = prepare();
    // The flag is shared by the whole process. It is cleared before the ASSERT so that a failure
    // here can't cancel the builds of later tests.
    native_mods::clear_build_cancel();
    ASSERT_FALSE(patch);
    EXPECT_EQ(patch.error(), "Build cancelled");
    EXPECT_EQ(fetches, 0);
}

TEST_F(MixinsRoad, PatchedCratesCompileOnceUntilAModLibraryChanges) {
    add_mod("demo", k_spawn_row);
    // A game feature must reach the compiler as `--cfg feature="client"`, which the expected
    // arguments below include.
    identity.game_features = {"client"};
    auto library = root.write("out/libdemo.so", "demo v1");
    std::map<std::string, fs::path> libraries{{"demo", library}};
    auto compile = [&] {
        return compile_patched_functions(toolchain, root.path() / "game", root.path() / "out", pointers(), libraries,
                                         identity, services);
    };
    auto out = root.path() / "out";
    auto crates = compile();
    ASSERT_TRUE(crates) << crates.error();
    ASSERT_TRUE(*crates);
    ASSERT_EQ((*crates)->crates.size(), 1u);
    EXPECT_EQ((*crates)->crates[0].name, "varneth_patched");
    EXPECT_EQ((*crates)->crates[0].library, out / "libvarneth_patched.rlib");
    EXPECT_EQ((*crates)->redirects.size(), 1u);
    auto args = calls("rust");
    // The order is checked from `--crate-type` to the end. The arguments between the edition and
    // this tail are left open by the two comparisons.
    auto tail = "--crate-type\nrlib\n--crate-name\nvarneth_patched\n--cap-lints\nallow\n-o\n" +
                (out / "libvarneth_patched.rlib").string() + "\n" +
                (out / "patch-applied" / "varneth_patched" / "src" / "lib.rs").string() +
                "\n--cfg\nfeature=\"client\"\n@" + (out / "varneth_patched.externs").string() + "\n";
    EXPECT_TRUE(args.starts_with("--\n--edition\n2024\n")) << args;
    EXPECT_TRUE(args.ends_with(tail)) << args;
    // The compiler reads an `@` file as one argument per line, so a flag and its value stand on
    // separate lines. The game's crate comes first, then the mod's library.
    EXPECT_EQ(base::read_whole_file(out / "varneth_patched.externs").value(),
              "--extern\nvarneth_client=" + (root.path() / "game" / "deps" / "libvarneth_client.so").string() +
                  "\n--extern\ndemo=" + library.string());
    EXPECT_NE(log().find("Function replacement: 1 functions patched by 1 mixins"), std::string::npos) << log();

    // Nothing changed: no compiler, the line still logged.
    fs::remove(root.path() / "rust" / "calls");
    ASSERT_TRUE(native_mods::reset_native_build_log());
    crates = compile();
    ASSERT_TRUE(crates) << crates.error();
    // The old record was deleted, so an empty result means that the compiler was skipped, not that
    // it repeated the same call.
    EXPECT_EQ(calls("rust"), "");
    EXPECT_NE(log().find("Function replacement: "), std::string::npos);

    // A mod rebuilt with other bytes, or a lost fingerprint, compiles again.
    for (auto const& change : {std::string("library"), std::string("fingerprint")}) {
        SCOPED_TRACE(change);
        if (change == "library") {
            // Path and length stay as they were, "demo v1" and "demo v2" being seven bytes each,
            // so a fingerprint made from those alone would miss the change.
            root.write("out/libdemo.so", "demo v2");
        } else {
            // The library keeps the bytes of the round before, whose compile wrote a new
            // fingerprint. The missing file is therefore the sole reason to compile here, although
            // the old rlib is still in place.
            fs::remove(out / "libvarneth_patched.fingerprint");
        }
        fs::remove(root.path() / "rust" / "calls");
        ASSERT_TRUE(compile());
        EXPECT_NE(calls("rust"), "");
    }
}

}  // namespace
}  // namespace varneth::native_prebuilt
