/*
 * Writes a two-crate game into a temporary directory, indexes it, has generate_mixin_mirror build
 * the mirror and checks the records, the text and the refusals. The sample rows and targets are
 * shared, so the text checks and the compile test look at the same mirror. The failure tests
 * change the index, the source or the rows instead. The last test gives the output to rustc, which
 * proves what text matching can't: that the copies fit the game's types and hooks.
 */
#include "mod_api_gen/patch/mirror.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/source_index_fixture.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace fs = std::filesystem;

// The trailing slash matters, since file paths are made by appending straight to this string.
std::string const k_game = "crates/varneth-client/";
std::string const k_world_file = k_game + "src/game/world.rs";

// The game side of a loop. A slot list is a nested pair: each pair runs its own step and then the
// rest, and `()` ends it. `Slot` requires `Default` because the loop creates its list from the
// type alone. `Attributed` has a handwritten `Default`, as a derived one would ask the same of the
// marker and the helper type, and neither has it. Reading `M::CALL.id` makes the marker's record
// part of what must compile.
std::string const k_published_loops = R"(pub trait LoopMod { const CALL: ::mod_api::content::crash::ModCall; }
pub trait Step { fn step(world: &mut crate::game::world::World); }
pub struct Attributed<M, F>(::core::marker::PhantomData<(M, F)>);
impl<M, F> Default for Attributed<M, F> { fn default() -> Self { Attributed(::core::marker::PhantomData) } }
pub trait Slot: Default { fn run_slot(&mut self, world: &mut crate::game::world::World); }
impl Slot for () { fn run_slot(&mut self, _world: &mut crate::game::world::World) {} }
impl<M: LoopMod, F: Step, R: Slot> Slot for (Attributed<M, F>, R) {
    fn run_slot(&mut self, world: &mut crate::game::world::World) {
        let _ = M::CALL.id;
        F::step(world);
        self.1.run_slot(world);
    }
}
)";

// One module with the shapes a copy has to handle: a free function that calls a neighbour,
// inherent methods, a trait method, a type with a lifetime, loop entries and generic loop methods.
// Each `__fnr_` hook takes a function pointer of the exact signature, so an installer compiles
// only if its copy still has that signature. `run` and `draw` have no hook, in line with loop
// methods getting no installer.
std::string const k_mirror_world = R"(use crate::game::published_loops::Slot;

pub struct World { pub ticks: u32 }
pub struct Chunk<'a> { pub blocks: &'a [u8] }
pub trait Tick { fn beat(&mut self) -> u32; }

/// Spawns.
#[inline]
pub(crate) fn spawn(x: u32) -> u32 { helper(x) + 1 }
pub fn helper(x: u32) -> u32 { x }
pub fn __fnr_spawn(_f: fn(u32) -> u32) -> bool { true }

impl World {
    pub fn grow(&mut self, by: u32) { self.ticks += by; }
    pub fn __fnr_grow(_f: fn(&mut World, u32)) -> bool { true }
    pub fn tick(&mut self) { self.run(&mut ()) }
    pub fn __fnr_tick(_f: fn(&mut World)) -> bool { true }
    pub fn frame(&mut self) { self.draw(&mut ()) }
    pub fn __fnr_frame(_f: fn(&mut World)) -> bool { true }
    pub fn run<S: Slot>(&mut self, slots: &mut S) { slots.run_slot(self); }
    pub fn draw<S: Slot>(&mut self, slots: &mut S) { slots.run_slot(self); }
    pub fn run_published_loop<S: Slot>(&mut self, _name: &str, with: impl FnOnce(&mut Self, &mut S), _without: impl FnOnce(&mut Self)) {
        let mut slots = S::default();
        with(self, &mut slots);
    }
    pub fn __fnr_as_Tick_beat(_f: fn(&mut World) -> u32) -> bool { true }
}

impl Tick for World { fn beat(&mut self) -> u32 { self.ticks } }

impl<'a> Chunk<'a> {
    pub fn load(&self) -> usize { self.blocks.len() }
    pub fn __fnr_load(_f: fn(&Chunk<'a>) -> usize) -> bool { true }
}
)";

// Both crates have a function at their root, so copies outside any submodule are covered too. The
// core crate's `use` lines are not needed by `shared`, which lets a test check that they stay out
// of the mirror.
void write_mirror_game(testing::TempRoot& root) {
    root.write(k_game + "Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(k_game + "src/lib.rs",
               "pub mod game;\npub fn root_fn() -> u8 { 1 }\npub fn __fnr_root_fn(_f: fn() -> u8) -> bool { true }\n");
    root.write(k_game + "src/game.rs", "pub mod published_loops;\npub mod world;\n");
    root.write(k_game + "src/game/published_loops.rs", k_published_loops);
    root.write(k_world_file, k_mirror_world);
    root.write("crates/varneth-core/Cargo.toml", "[package]\nname = \"varneth-core\"\n");
    root.write("crates/varneth-core/src/lib.rs",
               "use std::fmt;\nuse std::collections::HashMap;\npub fn shared(x: u8) -> u8 { x }\n"
               "pub fn __fnr_shared(_f: fn(u8) -> u8) -> bool { true }\n");
}

// Joins the method to the path of `World`, so `tick` becomes
// `varneth_client::game::world::World::tick`. An entry passed here must be a method of that type.
PublishedLoop loop_named(std::string name, std::string entry_method, std::string generic) {
    return {std::move(name), "varneth_client::game::world::World::" + entry_method, std::move(generic), "Slot", "client"};
}

// Rows that should all succeed together. The support module calls `super::helper`, so it compiles
// only if the mirror's `world` module makes the game's `helper` visible there.
MixinRows sample_rows() {
    MixinRows rows;
    rows.modules.push_back({"demo:extra", "src/game/world.rs", "extra", "pub fn added() -> u32 { super::helper(2) }", true});
    rows.bridges.push_back({"demo:ticks", "ticks", "GET", "varneth_client::game::world::World", "ticks"});
    rows.bridges.push_back({"demo:grow", "grow_by", "INVOKE", "varneth_client::game::world::World::grow", std::nullopt});
    // A loop without slots: its list type is `()` and its entry calls the loop method directly.
    rows.loops.push_back({loop_named("frame", "frame", "draw"), {}});
    // A loop with one slot. The helper implements the game's `Step` through absolute
    // `::varneth_client` paths, so its names do not depend on the module it is pasted into.
    rows.loops.push_back(
        {loop_named("tick", "tick", "run"),
         {{"demo", "spin", "pub struct Spin;\nimpl ::varneth_client::game::published_loops::Step for Spin {\n"
                           "    fn step(world: &mut ::varneth_client::game::world::World) { world.ticks += 1; }\n}\n",
           "Spin"}}});
    return rows;
}

// `spawn` is listed twice on purpose: eleven entries must give ten records. `run` and `draw` are
// targets as well as the loop methods of `tick` and `frame`, so those entries have to call the
// copies and not the game's own methods.
std::vector<std::string> const k_targets{
    "varneth_client::game::world::spawn",
    "varneth_client::game::world::World::grow",
    "varneth_client::game::world::<World as Tick>::beat",
    "varneth_client::game::world::Chunk<'a>::load",
    "varneth_client::root_fn",
    "varneth_core::shared",
    "varneth_client::game::world::spawn",
    "varneth_client::game::world::World::frame",
    "varneth_client::game::world::World::tick",
    "varneth_client::game::world::World::run",
    "varneth_client::game::world::World::draw",
};

// Indexes the source as it is on disk at the call, so the files must be written first. A refusal
// is reported as a test failure with its text, and an empty output is returned; callers then stop
// at their own check on the number of files.
MirrorOutput generate(testing::TempRoot& root, MixinRows const& rows = sample_rows()) {
    auto index = fixture::index_of_source(root.path());
    auto result = generate_mixin_mirror(root.path(), "varneth_patched", k_targets, rows, index);
    if (auto const* errors = std::get_if<std::vector<MixinError>>(&result)) {
        for (auto const& error : *errors) {
            ADD_FAILURE() << mixin_error_text(error);
        }
        return {};
    }
    return std::get<MirrorOutput>(std::move(result));
}

// No targets and no rows is a success with nothing in it, not a refusal.
TEST(MixinMirror, NothingAskedNothingWritten) {
    testing::TempRoot root;
    write_mirror_game(root);
    auto result = generate_mixin_mirror(root.path(), "varneth_patched", {}, {}, fixture::index_of_source(root.path()));
    auto const* output = std::get_if<MirrorOutput>(&result);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->files.empty());
    EXPECT_TRUE(output->copies.empty());
}

TEST(MixinMirror, CopyRecordsAndFiles) {
    testing::TempRoot root;
    write_mirror_game(root);
    auto output = generate(root);
    // Records are ordered by target text, byte by byte: `<World as Tick>` comes before `Chunk`,
    // `World` and `spawn`, since `<` sorts before letters and capitals before small letters. The
    // trait method's copy is renamed to `__fnr_beat`, while inherent methods keep their names
    // inside their own traits.
    std::vector<CopyRecord> const expected{
        {"varneth_client::game::world::<World as Tick>::beat",
         "varneth_patched::game::world::<World as __Fnr_World_as_Tick_beat>::__fnr_beat",
         "varneth_patched::game::world::__fnr_install_World_as_Tick_beat()"},
        {"varneth_client::game::world::Chunk<'a>::load",
         "varneth_patched::game::world::<Chunk<'_> as __Fnr_Chunk_load<'a>>::load",
         "varneth_patched::game::world::__fnr_install_Chunk_load()"},
        {"varneth_client::game::world::World::draw", "varneth_patched::game::world::<World as __Fnr_World_draw>::draw",
         std::nullopt},
        {"varneth_client::game::world::World::frame", "varneth_patched::game::world::<World as __Fnr_World_frame>::frame",
         "varneth_patched::game::world::__fnr_install_World_frame()"},
        {"varneth_client::game::world::World::grow", "varneth_patched::game::world::<World as __Fnr_World_grow>::grow",
         "varneth_patched::game::world::__fnr_install_World_grow()"},
        {"varneth_client::game::world::World::run", "varneth_patched::game::world::<World as __Fnr_World_run>::run",
         std::nullopt},
        {"varneth_client::game::world::World::tick", "varneth_patched::game::world::<World as __Fnr_World_tick>::tick",
         "varneth_patched::game::world::__fnr_install_World_tick()"},
        {"varneth_client::game::world::spawn", "varneth_patched::game::world::spawn",
         "varneth_patched::game::world::__fnr_install_spawn()"},
        {"varneth_client::root_fn", "varneth_patched::root_fn", "varneth_patched::__fnr_install_root_fn()"},
        {"varneth_core::shared", "varneth_patched_core::shared", "varneth_patched_core::__fnr_install_shared()"},
    };
    EXPECT_EQ(output.copies, expected);
    // Two game crates have targets, so there are two files. They are ordered by the game crate's
    // name, `varneth_client` before `varneth_core`, and named after the patched crate.
    ASSERT_EQ(output.files.size(), 2u);
    EXPECT_EQ(output.files[0].crate_name, "varneth_patched");
    EXPECT_EQ(output.files[1].crate_name, "varneth_patched_core");
    std::string const& game = output.files[0].text;
    EXPECT_TRUE(game.starts_with("# ! [doc = r\" Generated by the launcher: game functions copied out of the pinned "
                                 "source for the\"]\n# ! [doc = r\" installed mods' `[[native.mixin]]` rows, patched by "
                                 "varneth-mixins. Not for editing.\"]\n# ! [allow (unused_imports , unused_macros , "
                                 "unused_mut , unused_variables , dead_code , unused_braces , unused_parens)]\n"))
        << game;
    // The pieces are written with the token printer's spacing, a blank between most tokens, so
    // they must be matched in that form. They also show that `pub(crate)` becomes `pub` on the
    // copy of `spawn`, and that an unused loop's list is printed as plain `()`.
    for (std::string piece :
         {"# [doc = \" Spawns.\"] pub fn spawn (x : u32) -> u32 {", "pub fn __fnr_install_spawn () -> bool {",
          ":: varneth_client :: game :: world :: __fnr_spawn (spawn)",
          "< World > :: __fnr_as_Tick_beat (< World as __Fnr_World_as_Tick_beat > :: __fnr_beat)",
          "< Chunk < '_ > > :: __fnr_load (< Chunk < '_ > as __Fnr_Chunk_load < '_ > > :: load)",
          "pub type __FnrLoopSlots_frame = () ;", "pub type __FnrLoopSlots_tick = (", "pub mod extra {",
          // The loop methods are written over their slot lists and dispatched to from the entries.
          "fn run (& mut self , slots : & mut __FnrLoopSlots_tick) {", "fn draw (& mut self , slots : & mut ()) {",
          "__Fnr_World_run :: run (game , slots)", "__Fnr_World_draw :: draw (self , & mut ())",
          "pub use crate :: game :: world :: __Fnr_Bridge_ticks ;", "use crate :: __fnr_bridges :: * ;",
          "pub use :: varneth_client :: game :: world :: helper ;"}) {
        EXPECT_NE(game.find(piece), std::string::npos) << piece << "\n" << game;
    }
    // `spawn` is the one function in the sample with `#[inline]`, so finding it anywhere would
    // mean the attribute had travelled with the copy.
    EXPECT_EQ(game.find("# [inline]"), std::string::npos);
    // Another crate keeps only the `use` items the copy needs: none here.
    EXPECT_EQ(output.files[1].text.find("HashMap"), std::string::npos) << output.files[1].text;
}

TEST(MixinMirror, WholeSourceFailuresFailEveryTarget) {
    testing::TempRoot root;
    write_mirror_game(root);
    auto index = fixture::index_of_source(root.path());
    // The refusals follow this list as given: one for each entry, in order, with the repeated
    // target reported twice. `a::b` belongs to no crate of the game and still gets the source
    // error, not one about a missing target.
    std::vector<std::string> const targets{"varneth_client::game::world::spawn", "varneth_client::game::world::spawn",
                                           "a::b"};
    {
        // Changes a copy of the index, because the next case needs the unchanged one.
        auto outside = index;
        // The path climbs out of the source root. The expected message is about the path and not
        // about the hash `00`.
        outside.crates["varneth_client"].modules["varneth_client::game"].push_back({"../x.rs", "00"});
        auto result = generate_mixin_mirror(root.path(), "varneth_patched", targets, {}, outside);
        auto const* errors = std::get_if<std::vector<MixinError>>(&result);
        ASSERT_NE(errors, nullptr);
        ASSERT_EQ(errors->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(mixin_error_text((*errors)[i]),
                      "E_MIXIN_SOURCE: " + targets[i] +
                          ": functions.json names `../x.rs`, which is not a path inside the game's source");
        }
    }
    {
        // One byte added after every function: the spans still match, the file does not,
        // and the target that names no crate fails with the others.
        root.write(k_world_file, k_mirror_world + "\n");
        // `index` was built before the extra newline was written, so it still describes the
        // earlier bytes. The sample rows add no refusals of their own: the count stays at one for
        // each target.
        auto result = generate_mixin_mirror(root.path(), "varneth_patched", targets, sample_rows(), index);
        auto const* errors = std::get_if<std::vector<MixinError>>(&result);
        ASSERT_NE(errors, nullptr);
        ASSERT_EQ(errors->size(), 3u);
        EXPECT_EQ((*errors)[2].why, (root.path() / k_world_file).string() +
                                        " differs from this game build's functions.json: the source is not the build's");
        EXPECT_EQ((*errors)[2].code, MixinCode::Source);
    }
}

// One bad target and four bad rows, each failing for its own reason, must all be reported in one
// run.
TEST(MixinMirror, RowRefusalsAreCollected) {
    testing::TempRoot root;
    write_mirror_game(root);
    MixinRows rows;
    // `rld.rs` is the end of `world.rs` as plain text but not a whole file name, so the match has
    // to respect path components.
    rows.modules.push_back({"demo:nowhere", "rld.rs", "x", "fn f() {}", false});
    // This file does exist, but in the other crate; support modules go into the game crate alone.
    rows.modules.push_back({"demo:core", "crates/varneth-core/src/lib.rs", "x", "fn f() {}", false});
    rows.modules.push_back({"demo:broken", "src/game/world.rs", "x", "fn f( {", false});
    rows.bridges.push_back({"demo:b", "b", "GET", "varneth_client::game::world::Nothing", "x"});
    auto result = generate_mixin_mirror(root.path(), "varneth_patched", {"varneth_client::game::world::tik"}, rows,
                                        fixture::index_of_source(root.path()));
    auto const* errors = std::get_if<std::vector<MixinError>>(&result);
    ASSERT_NE(errors, nullptr);
    std::vector<std::string> texts;
    for (auto const& error : *errors) {
        texts.push_back(mixin_error_text(error));
    }
    // The order is fixed too: targets first, then support modules in row order, then bridges.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "E_MIXIN_TARGET_MISSING: varneth_client::game::world::tik: no function "
                         "`varneth_client::game::world::tik` in this game build's function index (functions.json)",
                         "E_MIXIN_MODULE_DESTINATION: demo:nowhere: rld.rs is not a file of the game crate "
                         "(`varneth_client`); a support module goes into one of its files",
                         "E_MIXIN_MODULE_DESTINATION: demo:core: crates/varneth-core/src/lib.rs is not a file of the "
                         "game crate (`varneth_client`); a support module goes into one of its files",
                         "E_MIXIN_MODULE_SOURCE: demo:broken: line 1, column 0: unexpected `fn`",
                         "E_MIXIN_BRIDGE_TARGET: demo:b: no struct Nothing in varneth_client::game::world"}));
}

// --- compiling the mirror beside the game ---------------------------------------------------

// The machine's rustc through its rustup, whose home the tests' private HOME hides.
std::optional<std::vector<std::string>> rustc_environment() {
    auto env = base::current_environment();
    // The home directory comes from the user database, because the HOME variable is the one the
    // tests replace.
    if (passwd const* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        std::string home = user->pw_dir;
        // Set only where the variable is missing, so a machine with its own rustup or cargo
        // location keeps it.
        if (!std::getenv("RUSTUP_HOME")) {
            env.push_back("RUSTUP_HOME=" + home + "/.rustup");
        }
        if (!std::getenv("CARGO_HOME")) {
            env.push_back("CARGO_HOME=" + home + "/.cargo");
        }
        std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The cargo directory goes at the end of the search path, so a rustc found earlier on it
        // still wins.
        for (auto& entry : env) {
            if (entry.starts_with("PATH=")) {
                entry = "PATH=" + path + ":" + home + "/.cargo/bin";
            }
        }
    }
    base::ChildSpec probe{"rustc", {"--version"}, env};
    probe.stdin_ = base::Stdio::Null;
    auto ran = base::run_capture(probe);
    // A rustc that cannot start and one that starts but fails, such as a rustup shim without a
    // toolchain, both count as no compiler, and the test is skipped.
    if (!ran || !ran->status.succeeded()) {
        return std::nullopt;
    }
    return env;
}

// Returns an empty string on success and the error text otherwise, so comparing with `""` prints
// rustc's own messages when a build fails.
std::string compile(std::vector<std::string> const& env, std::vector<std::string> args) {
    // The shared options go in front of the caller's. Building an `rlib` needs no `main`, and the
    // result can be passed to later builds with `--extern`.
    args.insert(args.begin(), {"--edition", "2024", "--crate-type", "rlib"});
    base::ChildSpec spec{"rustc", std::move(args), env};
    spec.stdin_ = base::Stdio::Null;
    auto ran = base::run_capture(spec);
    if (!ran) {
        return ran.error();
    }
    return ran->status.succeeded() ? std::string() : ran->stderr_text;
}

TEST(MixinMirror, CompilesBesideTheGame) {
    auto env = rustc_environment();
    if (!env) {
        GTEST_SKIP() << "no rustc on this machine";
    }
    testing::TempRoot root;
    write_mirror_game(root);
    auto output = generate(root);
    ASSERT_EQ(output.files.size(), 2u);
    fs::path out = root.path() / "out";
    fs::create_directories(out);
    // Holds just the `ModCall` path and its three string fields, which are what the game's loop
    // trait and the generated markers use.
    root.write("support/mod_api.rs",
               "pub mod content { pub mod crash { pub struct ModCall { pub id: &'static str, pub hook: &'static str, "
               "pub part: Option<&'static str> } } }\n");
    std::string const mod_api = (out / "libmod_api.rlib").string();
    std::string const client = (out / "libvarneth_client.rlib").string();
    std::string const core = (out / "libvarneth_core.rlib").string();
    // Comes first because the client crate's `LoopMod` names `ModCall`. The mirror later links the
    // same library, so both sides mean the same type.
    ASSERT_EQ(compile(*env, {"--crate-name", "mod_api", (root.path() / "support/mod_api.rs").string(), "-o", mod_api}), "");
    ASSERT_EQ(compile(*env, {"--crate-name", "varneth_client", (root.path() / k_game / "src/lib.rs").string(), "-o",
                             client, "--extern", "mod_api=" + mod_api}),
              "");
    ASSERT_EQ(compile(*env, {"--crate-name", "varneth_core", (root.path() / "crates/varneth-core/src/lib.rs").string(),
                             "-o", core}),
              "");
    // Each mirror crate is compiled on its own, with a non-fatal check, so an error in the first
    // does not hide one in the second.
    for (auto const& file : output.files) {
        SCOPED_TRACE(file.crate_name);
        auto source = root.write("mirror/" + file.crate_name + ".rs", file.text);
        // The `--extern` options name the direct dependencies; `-L` lets rustc find the libraries
        // that those depend on in turn.
        EXPECT_EQ(compile(*env, {"--crate-name", file.crate_name, source.string(), "-o",
                                 (out / ("lib" + file.crate_name + ".rlib")).string(), "--extern",
                                 "varneth_client=" + client, "--extern", "varneth_core=" + core, "--extern",
                                 "mod_api=" + mod_api, "-L", out.string()}),
                  "")
            << file.text;
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
