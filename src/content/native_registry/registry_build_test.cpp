// The registry build for real: two small mods that both depend on a crates.io package
// the game's lock pins, served offline from a directory source, built by the machine's
// Cargo and rustc with the wrapper stand-in as the compiler wrapper. Also its
// refusals before anything is compiled, and the command line's consent.
#include "content/native_registry/registry_build.hpp"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <toml++/toml.h>
#include <nlohmann/json.hpp>

#include "base/text.hpp"

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/native_rules.hpp"
#include "content/native_prebuilt/prebuilt_game.hpp"
#include "support/fake_prebuilt_game.hpp"
#include "support/source_index_fixture.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/vendored_crates.hpp"

namespace varneth::native_registry {
namespace {

// Runs whole registry builds over a fake game and throwaway mods, then reads back the generated
// workspace, the build log and the returned paths. The fixture installs the toolchain, merges the
// SDK and vendors one crate; a test adds its mods, calls the build with its own answer to the
// consent question and checks what came out. Mods and build order grow side by side in the
// fixture, and the request only borrows them. The tests outside the fixture call single helpers
// directly. The cancel flag, the environment variables and file descriptor 2 are put back before a
// failing assertion could leave the test early.
std::string const k_itoa_sum(64, 'c');
// The source string Cargo writes into a lock for crates.io packages. The mods' locks and the
// game's lock must both carry it, with the same checksum as the vendored crate, or they would not
// speak of the same package.
constexpr char k_itoa_source[] = "registry+https://github.com/rust-lang/crates.io-index";

// Builds the Cargo.lock of a one-crate mod. With pins_itoa false the lock holds the mod's own
// package alone, although add_mod's manifest still asks for itoa; that mismatch is what the lock
// refusal test needs.
std::string lock_of(std::string const& root, bool pins_itoa) {
    std::string text = "version = 4\n\n[[package]]\nname = \"" + root + "\"\nversion = \"1.2.0\"\n";
    if (pins_itoa) {
        text += "dependencies = [\"itoa\"]\n\n[[package]]\nname = \"itoa\"\nversion = \"1.0.0\"\nsource = \"" +
                std::string(k_itoa_source) + "\"\nchecksum = \"" + k_itoa_sum + "\"\n";
    }
    return text;
}

// Holds one complete, disposable installation for each test. SetUp leaves a buildable SDK without
// mods, so a test has to add at least the mods it wants before it calls build.
class RegistryBuild : public ::testing::Test {
protected:
    void SetUp() override {
        auto sysroot = testing::machine_rust_sysroot();
        // Skipping inside SetUp also keeps the test body from running, so on a machine without
        // rustc these tests are reported as skipped and not as failed.
        if (!sysroot) {
            GTEST_SKIP() << "no rustc on this machine";
        }
        // Native code needs the player's permission before a build goes on. It is given here for
        // all the fixture's tests; PermissionComesBeforeTheQuestion takes it away again by
        // deleting settings.json.
        ASSERT_TRUE(native_mods::require_native_trust(true));
        toolchain.dir = testing::install_machine_toolchain(root.launcher_home(), *sysroot);
        toolchain.host.triple = "x86_64-unknown-linux-gnu";
        auto game = testing::make_fake_prebuilt_game(root.path() / "game", *sysroot);
        // The fake game comes in three slices, and the build expects them merged into one SDK
        // folder. This has to happen before identity, which edits the varneth-prebuilt.json of the
        // merged folder.
        for (auto slice : {"runtime", "api", "engine"}) {
            ASSERT_TRUE(native_prebuilt::merge_prebuilt_slice(game.folder / slice, sdk));
        }
        // The one crate the builds can get offline. Its digits function gives the length of the
        // decimal text, so digits(1234) is 4, and its checksum is the one both locks name.
        testing::write_vendored_crates(root.launcher_home(),
                                       {{"itoa", "1.0.0", "", "pub fn digits(n: u32) -> u32 { n.to_string().len() as u32 }\n",
                                         k_itoa_sum}});
        identity("{}");
    }

    // The merged game's identity, with the registry declarations the road needs.
    void identity(std::string const& patches, bool links = true) {
        // Reads the current identity and replaces only the registry keys, so the rest of the
        // merged game's identity survives repeated calls. A later call overwrites the patches and
        // links of an earlier one, which lets one test go through several SDK states.
        auto path = sdk / "varneth-prebuilt.json";
        auto text = base::read_whole_file(path).value();
        auto json = nlohmann::json::parse(text);
        // The lock is stored as text inside the JSON, while the patches below are parsed first and
        // stored as JSON values. The patches argument must therefore be valid JSON, or the parse
        // throws.
        json["registry_lock"] = "version = 4\n\n[[package]]\nname = \"itoa\"\nversion = \"1.0.0\"\nsource = \"" +
                                std::string(k_itoa_source) + "\"\nchecksum = \"" + k_itoa_sum + "\"\n";
        json["registry_patches"] = nlohmann::json::parse(patches);
        // An empty array and a missing key mean different things: the array declares that there
        // are no native library providers, while without the key a build with registry mods is
        // refused.
        if (links) {
            json["native_links"] = nlohmann::json::array();
        } else {
            json.erase("native_links");
        }
        std::error_code ignored;
        fs::remove(path, ignored);
        ASSERT_TRUE(base::write_file_atomic(path, json.dump()));
    }

    // Writes a mod in a folder named after its id, with a crate called id plus "-mod", and
    // registers it for the build. Every mod made here depends on itoa 1. The extra rows and the
    // lock are written before the mod is read, so the reader sees the finished folder.
    void add_mod(std::string const& id, bool pins_itoa = true,
                 std::string const& lib_rs = "pub fn width() -> u32 { itoa::digits(1234) }\n",
                 std::string const& mod_dependencies = "", std::string const& rows = "") {
        auto folder = testing::write_native_mod(root.path() / "mods" / id, id, id + "-mod", lib_rs, mod_dependencies,
                                                "itoa = \"1\"\n");
        if (!rows.empty()) {
            auto manifest = base::read_whole_file(folder / "varneth-mod.toml").value();
            ASSERT_TRUE(base::write_file_atomic(folder / "varneth-mod.toml", manifest + rows));
        }
        ASSERT_TRUE(base::write_file_atomic(folder / "Cargo.lock", lock_of(id + "-mod", pins_itoa)));
        auto mod = native_prebuilt::read_prebuilt_mod(folder);
        ASSERT_TRUE(mod) << mod.error();
        mods.push_back(std::move(*mod));
        // The size is taken before the element is added, so the first mod gets 0, the second 1 and
        // so on. That matches the positions in mods as long as both vectors grow together.
        order.push_back(order.size());
    }

    // An empty approve stands for refusal and not for consent, so tests whose mods need registry
    // crates must pass a function.
    Result<RegistryBuildOutput> build(RegistryApproval approve, native_prebuilt::MixinServices mixins = {}) {
        // The values follow the declaration order of RegistryBuildRequest; the bare braces are the
        // progress sink and false means a client build. The request views mods and order through
        // spans, so neither vector may change until the call returns.
        RegistryBuildRequest request{toolchain,
                                     sdk,
                                     root.path() / "work" / "registry",
                                     root.path() / "work" / "target",
                                     mods,
                                     order,
                                     testing::built_program("registry-wrapper-stand-in"),
                                     std::move(approve),
                                     {},
                                     false,
                                     std::move(mixins)};
        return build_registry_mods(request);
    }

    // Declared before sdk because members are initialised in declaration order and sdk's
    // initialiser asks root for its path.
    testing::TempRoot root;
    native_toolchain::RustToolchain toolchain;
    fs::path sdk = root.path() / "sdk";
    std::vector<native_prebuilt::PrebuiltMod> mods;
    std::vector<std::size_t> order;
};

// Follows one dependency through the whole build: both mods ask for itoa "1", the shared crate
// pins it once, and each staged mod reaches it through the generated library.
TEST_F(RegistryBuild, TwoModsShareOneRegistryLibrary) {
    add_mod("alpha");
    add_mod("beta");
    std::optional<native_mods::RegistryPlan> asked;
    // The plan is copied out of the callback, because the reference is only known to be good
    // during the call.
    auto built = build([&](native_mods::RegistryPlan const& plan) {
        asked = plan;
        return true;
    });
    ASSERT_TRUE(built) << built.error() << "\n" << base::read_whole_file(native_mods::native_build_log_path()).value_or("");
    ASSERT_TRUE(asked);
    // Two mods ask for the same package, yet the player is told of one crate, since the count is
    // of packages to compile and not of requests.
    EXPECT_EQ(asked->crate_count, 1u);

    auto workspace = root.path() / "work" / "registry";
    auto shared = base::read_whole_file(workspace / "varneth_registry_deps" / "Cargo.toml").value();
    EXPECT_NE(shared.find("[dependencies.dependency_0]"), std::string::npos) << shared;
    // The mods ask for "1", but the shared manifest must hold the exact version from the lock; a
    // loose requirement would let Cargo pick another 1.x.
    EXPECT_NE(shared.find("version = '=1.0.0'"), std::string::npos) << shared;
    for (auto id : {"alpha", "beta"}) {
        SCOPED_TRACE(id);
        auto copy = base::read_whole_file(workspace / "native-api" / id / "Cargo.toml").value();
        EXPECT_NE(copy.find("__varneth_registry_deps_0"), std::string::npos) << copy;
        // The staged copy must no longer name varneth-mod-api as a dependency, since the game's
        // own libraries reach the compiler through the wrapper.
        EXPECT_EQ(copy.find("varneth-mod-api"), std::string::npos) << copy;
        auto entry = base::read_whole_file(workspace / "native-api" / id / "src" / "__varneth_entry.rs").value();
        // Rust does not link a dependency that no code names. The line at the very end of the
        // entry names the shared library without binding a usable name, so the link happens even
        // though the mod never mentions it.
        EXPECT_TRUE(entry.ends_with("\nextern crate __varneth_registry_deps_0 as _;\n"));
    }
    auto root_manifest = base::read_whole_file(workspace / "Cargo.toml").value();
    EXPECT_NE(root_manifest.find("[dependencies.mod_0]"), std::string::npos);
    EXPECT_NE(root_manifest.find("[dependencies.mod_1]"), std::string::npos);

    auto release = root.path() / "work" / "target" / "x86_64-unknown-linux-gnu" / "release";
    std::vector<std::string> names;
    for (auto const& library : built->libraries) {
        names.push_back(library.filename().string());
    }
    // The SDK's runtime libraries come first and their number depends on the fake game, so only
    // the last four names are compared. They also show the order: mods as built, then the shared
    // library, then the patch library.
    auto tail = std::vector<std::string>(names.end() - 4, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"libalpha_mod.so", "libbeta_mod.so", "libvarneth_registry_deps.so",
                                              "libvarneth_patch.so"}));
    for (auto const& library : built->libraries) {
        EXPECT_TRUE(fs::is_regular_file(library)) << library;
    }
    // The wrapper gave the planned crates their additions through argument files.
    bool argument_file = false;
    for (auto const& entry : fs::directory_iterator(workspace)) {
        auto name = entry.path().filename().string();
        // The prefix has 9 characters and the suffix 4, so a length of 29 leaves exactly 16
        // characters between them for the part that tells the files apart.
        argument_file = argument_file || (name.starts_with("sdk-args-") && name.ends_with(".txt") && name.size() == 29);
    }
    EXPECT_TRUE(argument_file);
    // The program to start is the game's own from the SDK, not something the build tool made. The
    // expected path is canonical because the build returns it resolved.
    EXPECT_EQ(built->program, fs::canonical(sdk) / "bin" / "varneth-client");

    // The graph query runs beside the fetch, yet the log tells the steps one after the
    // other, each command's lines whole.
    auto log = base::read_whole_file(native_mods::native_build_log_path()).value();
    // Each search starts behind the last match, so repeated steps such as the two metadata queries
    // must be found as separate entries and in this order. A step ending in " ms" followed by a
    // line feed and "$ " shows that one step's time was written before the next command began.
    std::size_t at = 0;
    for (std::string step : {"Checking the pinned registry index\n$ ", "Checking the pinned registry index: ",
                             "Downloading the mods' pinned crates\n$ ", "Downloading the mods' pinned crates: ",
                             " ms\n$ ", "\" \"metadata\" ", "Reading the workspace's package graph: ", " ms\n$ ",
                             "\" \"metadata\" ", "Reading the workspace's package graph: ", " ms\n$ ", "\" \"build\" "}) {
        SCOPED_TRACE(step);
        auto found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << log;
        at = found + step.size();
    }
    // Once the build command has been logged no further metadata query may follow, so the package
    // graph has to be complete before compiling starts.
    EXPECT_EQ(log.find("\" \"metadata\" ", log.find("\" \"build\" ")), std::string::npos) << log;
}

// A mod names another by its id while the crate has a different name, so alpha::width() works only
// if the staged manifest maps the key alpha to the package alpha-mod. Beta needs alpha outright;
// gamma takes it as an optional dependency.
TEST_F(RegistryBuild, AModUsesAnotherModOfTheBuildThroughItsCrate) {
    add_mod("alpha");
    add_mod("beta", true, "pub fn twice() -> u32 { alpha::width() * 2 }\n", "[dependencies]\nalpha = \"*\"\n");
    // The optional dependency is on: the crate compiles only with its feature.
    add_mod("gamma", true,
            "#[cfg(not(feature = \"alpha\"))]\ncompile_error!(\"alpha is off\");\n"
            "pub fn thrice() -> u32 { alpha::width() * 3 }\n",
            "[dependencies]\nalpha = { version = \"*\", optional = true }\nmissing = { version = \"*\", optional = true }\n");
    auto built = build([](native_mods::RegistryPlan const&) { return true; });
    ASSERT_TRUE(built) << built.error() << "\n" << base::read_whole_file(native_mods::native_build_log_path()).value_or("");

    auto workspace = root.path() / "work" / "registry";
    auto root_manifest = toml::parse(base::read_whole_file(workspace / "Cargo.toml").value());
    // Positions follow the order of adding: beta is mod_1 and gamma mod_2. Beta's dependency is
    // not optional, so there is no feature to turn on for it.
    EXPECT_FALSE(root_manifest.at_path("dependencies.mod_1.features"));
    // Cargo leaves an optional dependency out until its feature is enabled, so the root must ask
    // for it. Gamma also lists the absent mod "missing"; exactly one feature shows that only
    // optional mods present in the build are enabled.
    auto* features = root_manifest.at_path("dependencies.mod_2.features").as_array();
    ASSERT_TRUE(features);
    ASSERT_EQ(features->size(), 1u);
    EXPECT_EQ(features->at(0).value<std::string>(), "alpha");
    struct Case {
        char const* mod;
        bool optional;
    };
    for (auto const& each : {Case{"beta", false}, Case{"gamma", true}}) {
        SCOPED_TRACE(each.mod);
        auto copy = toml::parse(base::read_whole_file(workspace / "native-api" / each.mod / "Cargo.toml").value());
        // The path is relative to the staged mod's own folder, and the mods lie beside each other
        // under native-api, so one step up is enough.
        EXPECT_EQ(copy.at_path("dependencies.alpha.path").value<std::string>(), "../alpha");
        EXPECT_EQ(copy.at_path("dependencies.alpha.package").value<std::string>(), "alpha-mod");
        // A missing key reads as false, so beta passes without an optional entry while gamma must
        // have kept its own.
        EXPECT_EQ(copy.at_path("dependencies.alpha.optional").value_or(false), each.optional);
        // A mod that is not in the build is no dependency of the crate.
        EXPECT_FALSE(copy.at_path("dependencies.missing"));
    }
    std::vector<std::string> names;
    for (auto const& library : built->libraries) {
        names.push_back(library.filename().string());
    }
    EXPECT_NE(std::ranges::find(names, "libgamma_mod.so"), names.end());
}

// A mod that declares internals gets a generated crate of its own under native-internals, which
// its code sees as varneth_internals. This mod has no registry dependency, so the same build must
// do without the shared library and without the question.
TEST_F(RegistryBuild, AModReachesItsDeclaredInternalsThroughItsOwnCrate) {
    auto folder = testing::write_native_mod(root.path() / "mods" / "gamer", "gamer", "gamer-mod",
                                            "pub fn go() { varneth_internals::tick(); }",
                                            "[[internals]]\npath = \"varneth_client::tick\"\n",
                                            "varneth-internals = { path = \".varneth/sdk/api/crates/varneth-internals\" }\n");
    auto mod = native_prebuilt::read_prebuilt_mod(folder);
    ASSERT_TRUE(mod) << mod.error();
    mods.push_back(std::move(*mod));
    order.push_back(0);
    bool asked = false;
    auto built = build([&](native_mods::RegistryPlan const&) {
        asked = true;
        return true;
    });
    ASSERT_TRUE(built) << built.error();
    // Nothing comes from the registry, so nothing is asked.
    EXPECT_FALSE(asked);
    auto workspace = root.path() / "work" / "registry";
    auto manifest = base::read_whole_file(workspace / "Cargo.toml").value();
    EXPECT_NE(manifest.find("[dependencies.mod_0_internals]"), std::string::npos) << manifest;
    // The search starts at the members key, so a mention of the same folders before it cannot
    // decide the order. The internals crate has to be listed ahead of the mod that uses it.
    auto members = manifest.substr(manifest.find("members"));
    EXPECT_LT(members.find("'native-internals/gamer'"), members.find("'native-api/gamer'")) << manifest;
    auto internals = base::read_whole_file(workspace / "native-internals" / "gamer" / "src" / "lib.rs").value();
    EXPECT_NE(internals.find("tick"), std::string::npos);
    EXPECT_FALSE(fs::exists(workspace / "varneth_registry_deps"));
}

// The function promises a u32 and returns text, which rustc reports as E0308. The test checks that
// this code reaches the player along with the identity hint, and that the player's own compiler
// wrapper still gets its calls.
TEST_F(RegistryBuild, AFailedBuildQuotesTheCompilerAndTheIdentityHint) {
    auto folder = testing::write_native_mod(root.path() / "mods" / "broken", "broken", "broken-mod",
                                            "pub fn width() -> u32 { \"wide\" }");
    auto mod = native_prebuilt::read_prebuilt_mod(folder);
    ASSERT_TRUE(mod) << mod.error();
    mods.push_back(std::move(*mod));
    order.push_back(0);
    // A caching wrapper of the player's runs in front of the compiler; the build tool
    // itself still sees the launcher as its wrapper.
    auto calls = root.path() / "cache-calls";
    // The script notes its first argument, the program it is asked to start, and then becomes that
    // program with all arguments unchanged. The calls file thus shows which compiler was run
    // through it.
    auto cache = root.write("bin/cache-wrapper", "#!/bin/sh\necho \"$1\" >> '" + calls.string() + "'\nexec \"$@\"\n");
    fs::permissions(cache, fs::perms::owner_all);
    root.env().set("RUSTC_WRAPPER", cache.string());
    // Asked for with an empty value, the build tool still writes its timings.
    root.env().set("VARNETH_NATIVE_CARGO_TIMINGS", "");
    // No approval function is needed, as the mod brings no registry crates. The variables are
    // unset straight after the call, since the assertions below may leave the test early.
    auto built = build(nullptr);
    root.env().unset("RUSTC_WRAPPER");
    root.env().unset("VARNETH_NATIVE_CARGO_TIMINGS");
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().find("E0308"), std::string::npos) << built.error();
    EXPECT_TRUE(built.error().ends_with(
        "\n\nSDK values keep the SDK's Rust crate identities. A registry-built copy of a trait or type is not "
        "interchangeable, even at the same version. Type mismatches are refused; SDK libraries are never substituted."));
    // The launcher takes the place of RUSTC_WRAPPER for the build tool, so the player's wrapper
    // would be lost unless the plan file carried it along.
    auto plan = base::read_whole_file(root.path() / "work" / "registry" / "rustc-plan.json").value();
    EXPECT_NE(plan.find("\"cache_wrapper\":\"" + cache.string() + "\""), std::string::npos) << plan;
    EXPECT_NE(base::read_whole_file(calls).value_or("").find(native_toolchain::toolchain_rustc_path(toolchain).string()), std::string::npos);
    // The whole messages reached the log.
    auto log = base::read_whole_file(native_mods::native_build_log_path()).value();
    // Cargo sends the build-finished message last, also when the build fails, so finding it shows
    // that the log holds the message stream to its end.
    EXPECT_NE(log.find("\"reason\":\"build-finished\""), std::string::npos);
    EXPECT_NE(log.find("\"--message-format=json-render-diagnostics\" \"--timings\""), std::string::npos) << log;
}

// Each case brings the SDK or the mods into one broken state and expects the exact refusal. The
// cases run in order on the same fixture: every identity call replaces the previous case's
// registry keys, while a mod that was added stays, so the case that adds one comes last.
TEST_F(RegistryBuild, RefusalsBeforeAnythingCompiles) {
    add_mod("alpha");
    struct Case {
        char const* what;
        std::function<void()> arrange;
        std::string error;
    };
    // One flag serves all cases. It must still be false at the end, because a build that cannot
    // work should be refused before the player is asked anything.
    bool asked = false;
    auto yes = [&](native_mods::RegistryPlan const&) {
        asked = true;
        return true;
    };
    std::vector<Case> const cases{
        {"a patch outside the SDK",
         [&] {
             // Seen from the SDK, "../outside" is a folder that does exist. The refusal is
             // therefore about where the patch leads and not about a missing path.
             fs::create_directories(root.path() / "outside");
             identity(R"({"crates-io": {"itoa": {"path": "../outside"}}})");
         },
         "SDK patch escapes the verified SDK"},
        {"a patch source that is not a table", [&] { identity(R"({"crates-io": 1})"); }, "Invalid SDK patch registry"},
        {"a patch without a path", [&] { identity(R"({"crates-io": {"itoa": {"version": "1"}}})"); },
         "SDK patch has no path"},
        {"no native library providers", [&] { identity("{}", false); },
         "The prebuilt SDK does not declare native library providers; registry-bearing mods cannot be linked safely"},
        {"a lock that doesn't pin the dependency",
         [&] {
             // This brings back the native_links key that the case before removed; otherwise that
             // earlier refusal would hide the one about the lock.
             identity("{}");
             add_mod("beta", false);
         },
         "beta: Cargo.lock does not pin itoa 1"},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        each.arrange();
        auto built = build(yes);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), each.error);
    }
    EXPECT_FALSE(asked);
}

// Covers both ways of not agreeing: a function that says no, and no function at all. Both give the
// same error and leave no compiled mod behind.
TEST_F(RegistryBuild, CompilingRegistryCratesNeedsConsent) {
    add_mod("alpha");
    bool asked = false;
    auto built = build([&](native_mods::RegistryPlan const& plan) {
        asked = true;
        EXPECT_EQ(plan.crate_count, 1u);
        return false;
    });
    ASSERT_FALSE(built);
    EXPECT_TRUE(asked);
    EXPECT_EQ(built.error(), "Registry dependency compilation was not approved");
    EXPECT_EQ(build(nullptr).error(), "Registry dependency compilation was not approved");
    EXPECT_FALSE(fs::exists(root.path() / "work" / "target" / "x86_64-unknown-linux-gnu" / "release" / "libalpha_mod.so"));
}

TEST_F(RegistryBuild, PatchedGameCratesJoinTheWorkspace) {
    // A game source with a replaceable function, its index in the SDK, and a stand-in
    // varneth-mixins that records its arguments and copies the workspace to --out.
    auto commit = native_mods::read_prebuilt_manifest(sdk).value().commit;
    // The module path must agree with the mixin's target: game.rs inside varneth-client gives
    // varneth_client::game::spawn. The __fnr_spawn function beside it takes a replacement with
    // spawn's signature.
    root.write("source/crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write("source/crates/varneth-client/src/lib.rs", "pub mod game;\n");
    root.write("source/crates/varneth-client/src/game.rs",
               "pub fn spawn(x: u32) -> u32 { x + 1 }\npub fn __fnr_spawn(_f: fn(u32) -> u32) -> bool { true }\n");
    // The index is made from this source with the commit of the merged SDK, so the index and the
    // SDK speak of the same game.
    ASSERT_TRUE(base::write_file_atomic(
        sdk / "functions.json",
        mod_api_gen::function_list_json(mod_api_gen::fixture::index_of_source(root.path() / "source", commit))));
    native_prebuilt::MixinServices services{
        root.path() / "tools",
        [&]() -> Result<native_prebuilt::ToolFetched> {
            // The call starts with apply, --workspace and the workspace path, so the third
            // argument is the folder to copy and the seventh the folder to write. The arguments
            // are added to a calls file one level above bin, where the test reads them later.
            auto program = root.write("tools/bin/varneth-mixins",
                                      "#!/bin/bash\necho \"$*\" >> \"$(dirname \"$0\")/../calls\"\ncp -r \"$3\" \"$7\"\n");
            fs::permissions(program, fs::perms::owner_all);
            return native_prebuilt::ToolFetched::Downloaded;
        },
        [&](std::string_view) -> Result<fs::path> { return root.path() / "source"; }};
    auto entry_template = sdk / "native_mod_entry.rs.template";
    ASSERT_TRUE(base::write_file_atomic(entry_template,
                                        base::read_whole_file(entry_template).value() + "\n/* MOD_REDIRECTS */\n"));
    // The row is appended to the mod's manifest. Its target has to be a function in the index,
    // here spawn, and HEAD places the mixin at the function's start.
    add_mod("mixer", true, "pub fn width() -> u32 { itoa::digits(1234) }\n", "",
            "\n[[native.mixin]]\nid = \"spawn\"\ntarget = \"varneth_client::game::spawn\"\nkind = \"HEAD\"\n"
            "helper = \"src/lib.rs\"\n");

    // Refusing the question stops the build after the build tool has read the whole
    // workspace, patched crate included.
    auto built = build([](native_mods::RegistryPlan const&) { return false; }, services);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "Registry dependency compilation was not approved");

    auto workspace = root.path() / "work" / "registry";
    auto patched = workspace / "fnr" / "patch-applied";
    EXPECT_NE(base::read_whole_file(root.path() / "tools" / "calls").value_or("").find("apply --workspace "),
              std::string::npos);
    auto manifest = toml::parse(base::read_whole_file(workspace / "Cargo.toml").value());
    auto const* members = manifest["workspace"]["members"].as_array();
    // These checks are assertions because the next line reads through the pointer; without a
    // members array it would be null.
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->back().value_or(std::string()), "fnr/patch-applied/varneth_patched");
    EXPECT_EQ(manifest["dependencies"]["varneth_patched"]["path"].value_or(std::string()),
              "fnr/patch-applied/varneth_patched");
    EXPECT_TRUE(manifest["dependencies"]["varneth_patched"]["features"].is_array());
    auto crate = toml::parse(base::read_whole_file(patched / "varneth_patched" / "Cargo.toml").value());
    EXPECT_EQ(crate["package"]["name"].value_or(std::string()), "varneth_patched");
    EXPECT_EQ(crate["lib"]["path"].value_or(std::string()), "src/lib.rs");
    // The patched game crate depends on the mod. The key is the crate name with underscores as
    // Rust code uses it, package keeps the hyphenated name, and the path is absolute because the
    // patched crate lies deeper in the workspace than the mods do.
    EXPECT_EQ(crate["dependencies"]["mixer_mod"]["path"].value_or(std::string()),
              fs::canonical(workspace).string() + "/native-api/mixer");
    EXPECT_EQ(crate["dependencies"]["mixer_mod"]["package"].value_or(std::string()), "mixer-mod");
    // Cargo walks up from a crate to find its workspace. A root manifest left in the patched
    // folder would be met before the generated workspace's own, so that manifest and its lock must
    // be gone.
    EXPECT_FALSE(fs::exists(patched / "Cargo.toml"));
    EXPECT_FALSE(fs::exists(patched / "Cargo.lock"));
    auto root_lib = base::read_whole_file(workspace / "src" / "lib.rs").value();
    // Having the patched crate in the build is not enough: the generated root library has to call
    // the install function in the module where spawn lives.
    EXPECT_NE(root_lib.find("varneth_patched::game::__fnr_install_spawn()"), std::string::npos) << root_lib;
}

TEST_F(RegistryBuild, AStopEndsTheBuildBeforeTheWorkspace) {
    add_mod("alpha");
    // The request is made before the build starts, so the first check for it must end the build
    // before a workspace exists. The flag outlives the call and is cleared before the assertions,
    // or later builds in the same process would stop as well.
    native_mods::request_build_cancel();
    auto built = build([](native_mods::RegistryPlan const&) { return true; });
    native_mods::clear_build_cancel();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "Build cancelled");
    EXPECT_FALSE(fs::exists(root.path() / "work" / "registry"));
}

// Deleting the settings undoes the permission from SetUp. The build must then fail on the
// permission without asking about registry crates, even though the callback would agree.
TEST_F(RegistryBuild, PermissionComesBeforeTheQuestion) {
    add_mod("alpha");
    auto settings = root.launcher_home() / "settings.json";
    std::error_code ignored;
    fs::remove(settings, ignored);
    bool asked = false;
    auto built = build([&](native_mods::RegistryPlan const&) {
        asked = true;
        return true;
    });
    ASSERT_FALSE(built);
    EXPECT_FALSE(asked);
    // The expected text is taken from the permission check itself, so the test follows its
    // wording.
    EXPECT_EQ(built.error(), native_mods::require_native_trust(false).error());
}

// The key written with hyphens is found under its underscore spelling. Only the dependencies table
// counts: a key in dev-dependencies, a dependencies value that is not a table and an empty
// manifest all give false.
TEST(RegistryWorkspace, DependencyKeysReadHyphensAsUnderscores) {
    auto manifest = toml::parse(
        "[dependencies]\n__varneth-registry-deps-0 = { path = \"x\" }\n[dev-dependencies]\n__varneth_registry_deps_1 = "
        "\"1\"\n");
    EXPECT_TRUE(declares_dependency_key("__varneth_registry_deps_0", manifest));
    EXPECT_FALSE(declares_dependency_key("__varneth_registry_deps_1", manifest));
    EXPECT_FALSE(declares_dependency_key("__varneth_registry_deps_0", toml::parse("dependencies = \"x\"\n")));
    EXPECT_FALSE(declares_dependency_key("__varneth_registry_deps_0", toml::table{}));
}

// Cargo judges freshness by modification times, so a regenerated file with the same bytes has to
// get its old time back or its crate would be compiled again. The old time lies a day in the past,
// so it cannot be mistaken for that of a file just written.
TEST(RegistryWorkspace, UnchangedFilesKeepTheirTimes) {
    testing::TempRoot root;
    auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    struct Case {
        char const* name;
        std::string old_bytes;
        std::string new_bytes;
        bool keeps_old_time;
    };
    // sized.rs has 9 bytes in both trees but one letter differs, so comparing sizes would not do.
    // longer.rs differs by a trailing space alone, and deep/inner.rs shows that subfolders are
    // visited.
    std::vector<Case> const cases{
        {"same.rs", "fn a() {}", "fn a() {}", true},
        {"sized.rs", "fn a() {}", "fn b() {}", false},
        {"longer.rs", "fn a() {}", "fn a() {} ", false},
        {"deep/inner.rs", "x", "x", true},
    };
    for (auto const& each : cases) {
        auto old_file = root.write(fs::path("old") / each.name, each.old_bytes);
        // Set after the file is written, since writing would refresh the time.
        fs::last_write_time(old_file, old_time);
        root.write(fs::path("new") / each.name, each.new_bytes);
    }
    // A link in the old tree is not followed, even to a file of the same bytes.
    auto target = root.write("elsewhere.rs", "linked");
    // The link's target has both the old time and the same bytes. If the link were followed, the
    // new file would take over the old time and the last check would fail.
    fs::last_write_time(target, old_time);
    fs::create_symlink(target, root.path() / "old" / "linked.rs");
    root.write("new/linked.rs", "linked");
    ASSERT_TRUE(restore_unchanged_times(root.path() / "new", root.path() / "old"));
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        // Comparing the equality with the expected flag checks both directions: unchanged files
        // must have the old time and changed ones must not.
        EXPECT_EQ(fs::last_write_time(root.path() / "new" / each.name) == old_time, each.keeps_old_time);
    }
    EXPECT_NE(fs::last_write_time(root.path() / "new" / "linked.rs"), old_time);
}

// The terminal's answer: the notice lines on standard error, then yes, whether the
// error stream is a pipe or a terminal.
TEST(RegistryConsent, TerminalPrintsTheNoticeThenAgrees) {
    // The notice's "3" comes from the count at the end of the plan, not from the number of
    // packages listed, which is two here.
    native_mods::RegistryPlan plan{{{"cc", "1.0.0"}}, {{"serde_derive", "1.0.200"}}, 3};
    auto expected = native_mods::registry_crates_notice(plan);
    EXPECT_TRUE(expected.starts_with("Native mod adds 3 registry crates\n"));
    auto answer = terminal_registry_approval();
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "a terminal" : "a pipe");
        int reader = -1;
        int writer = -1;
        if (terminal) {
            // Whatever is written to the terminal's second descriptor can be read from the first,
            // so both cases continue with the same reader and writer.
            ASSERT_EQ(::openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
        } else {
            int ends[2];
            ASSERT_EQ(::pipe(ends), 0);
            reader = ends[0];
            writer = ends[1];
        }
        // Text already buffered must go to the real error stream before descriptor 2 is
        // redirected; the second flush, before the stream is restored, sends the notice to the
        // reader for the same reason.
        std::fflush(stderr);
        int saved = ::dup(2);
        ::dup2(writer, 2);
        // Nobody reads while the notice is being written, so it has to fit into the kernel's
        // buffer for the pipe or terminal, or this call would block.
        bool agreed = answer(plan);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(writer);
        EXPECT_TRUE(agreed);
        std::string said;
        char buffer[4096];
        // The room of 16 bytes beyond the expected length lets surplus output show up in the
        // comparison. The writer was closed before, so the loop also ends when nothing is left: a
        // pipe then returns 0, a Linux terminal an error.
        while (said.size() < expected.size() + 16) {
            auto got = ::read(reader, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            said.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(reader);
        if (terminal) {
            // The terminal turns each line feed into a carriage return and a line feed.
            said = base::replace_all(said, "\r\n", "\n");
        }
        EXPECT_EQ(said, expected);
    }
}

}  // namespace
}  // namespace varneth::native_registry

namespace varneth::native_registry {
namespace {

// Paths are compared part by part without being normalised. "/w/native-api/./glow/Cargo.toml" has
// an extra "." part and is not found although it names the same file, so a caller must use the
// spelling the metadata has.
TEST(RegistryWorkspace, AStagedModTheMetadataLacksStopsTheBuild) {
    native_mods::Metadata metadata;
    metadata.packages.push_back({.id = "glow 1.0.0 (path+file:///w/native-api/glow)",
                                 .name = "glow",
                                 .version = "1.0.0",
                                 .manifest_path = "/w/native-api/glow/Cargo.toml"});
    auto found = find_staged_package(metadata, "/w/native-api/./glow/Cargo.toml");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Cargo metadata: missing staged mod");
    auto exact = find_staged_package(metadata, "/w/native-api/glow/Cargo.toml");
    ASSERT_TRUE(exact);
    // The result is a pointer to a package of the metadata, so the metadata has to stay alive and
    // unchanged while it is used.
    EXPECT_EQ((*exact)->name, "glow");
    EXPECT_EQ(find_staged_package(metadata, "/w/native-api/dust/Cargo.toml").error(), "Cargo metadata: missing staged mod");
}

}  // namespace
}  // namespace varneth::native_registry
