// `native-build` as a new user meets it: the refusals that come before any build, then
// a native mod compiled for real with the machine's rustc against a miniature prebuilt
// game on a developer build, installed as its own version and selected, and found up to
// date the second time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <regex>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/fake_prebuilt_game.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

std::string const k_commit = "0123456789abcdef0123456789abcdef01234567";
std::string const k_mixins = std::string(40, 'b');
std::string const k_developer = "developer-" + std::string(64, 'c');
std::string const k_untrusted =
    "error: Native mods run inside your game with your rights; mixins compile code into the game. Allow native "
    "mods in Settings, Storage, or pass --trust-native-code.\n";

class NativeBuild : public ::testing::Test {
protected:
    void SetUp() override {
        root.write(root.launcher_home() / "versions" / k_developer / "developer.json",
                   "{\"revision\":\"" + k_commit + "\"}");
        root.write(root.launcher_home() / "versions" / k_developer / "assets" / "game.txt", "game files");
        root.write(root.launcher_home() / "versions" / k_developer / ".installed", "");
        // Prepared: its client resources are recorded.
        root.write(root.launcher_home() / "versions" / k_developer / ".local/varneth-client/26.3/varneth-resources.json",
                   "{}");
    }

    fs::path game_folder() const { return root.varneth_home(); }

    // A native mod package in the instance, turned on. `made_for` is the game commit
    // its manifest names; `extra` goes into varneth-mod.toml before [native].
    // `api_only` leaves the internals out, so the mod needs nothing beyond the game's API.
    // `cargo_extra` goes at the end of its Cargo.toml.
    void install_mod(std::string const& id, std::string const& made_for, std::string const& extra = "",
                     bool api_only = false, std::string const& cargo_extra = "") {
        auto source = api_only ? testing::write_native_mod(root.path() / "sources" / id, id, id,
                                                           "pub fn go() -> u32 { varneth_mod_api::api_version() }", extra)
                               : testing::write_native_mod(
                                     root.path() / "sources" / id, id, id, "pub fn go() { varneth_internals::tick(); }",
                                     "[[internals]]\npath = \"varneth_client::tick\"\n" + extra,
                                     "varneth-internals = { path = \".varneth/sdk/api/crates/varneth-internals\" }\n");
        auto manifest = base::read_whole_file(source / "varneth-mod.toml").value();
        manifest = std::regex_replace(manifest, std::regex("varneth = \"r1\""), "varneth = \"" + made_for + "\"");
        manifest = std::regex_replace(manifest, std::regex("mixins = \"\""), "mixins = \"" + k_mixins + "\"");
        // A native package says it adds to the game's registries.
        manifest = std::regex_replace(manifest, std::regex("capabilities = \\[\\]"), "capabilities = [\"registries\"]");
        fs::create_directories(game_folder() / "varneth-native-mods");
        testing::make_zip_entries(game_folder() / "varneth-native-mods" / (id + ".vmod"),
                                  {{"varneth-mod.toml", manifest},
                                   {"Cargo.toml", base::read_whole_file(source / "Cargo.toml").value() + cargo_extra},
                                   {"src/lib.rs", base::read_whole_file(source / "src/lib.rs").value()}});
        root.write(game_folder() / "varneth-mods.txt", "mod." + id + ":true\n");
    }

    testing::TempRoot root;
};

TEST_F(NativeBuild, RefusalsBeforeAnyBuild) {
    auto mod_folder = root.path() / "project";
    fs::create_directories(mod_folder);
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string stderr_text;
    };
    std::vector<Case> const cases{
        {"native mods not allowed", {"native-build"}, k_untrusted},
        {"not allowed, catalog road too", {"native-build", "--catalog", mod_folder.string()}, k_untrusted},
        {"not allowed, with --json", {"--json", "native-build"}, k_untrusted},
        {"an export with no version installed",
         {"native-build", "--trust-native-code", "--server-output", "out", mod_folder.string()},
         "error: No version is installed yet. Run `varneth-launcher install latest` to get one.\n"},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        auto run = launcher(each.args);
        EXPECT_NE(run.status.code, 0);
        EXPECT_EQ(run.stderr_text, each.stderr_text);
        EXPECT_EQ(run.stdout_text, "");
        // The first refusals come before the permission is recorded.
        if (each.stderr_text == k_untrusted) {
            EXPECT_FALSE(fs::exists(root.launcher_home() / "native"));
        }
    }
    SetUp();
    struct Later {
        std::string what;
        std::vector<std::string> args;
        std::string expected;
    };
    std::vector<Later> const later{
        // The project is looked at before the missing output folder is.
        {"a catalog of a folder that is no project", {"--catalog", mod_folder.string()},
         "error: not a native mod project\n"},
        {"internals of a folder that is no project", {"--sync-internals", mod_folder.string()},
         "error: " + mod_folder.string() + " is not a native mod project.\n"},
        {"an export of a folder without mods", {"--server-output", "out", mod_folder.string(), "--version", k_developer},
         "error: There are no mods to build: the folder has none, or every mod was left out.\n"},
        {"an export into an existing folder",
         {"--server-output", mod_folder.string(), mod_folder.string(), "--version", k_developer},
         "error: " + mod_folder.string() + " already exists. Move it away, or build into another folder.\n"},
        {"a mod folder without mods for an instance", {mod_folder.string(), "--version", k_developer},
         "error: There are no mods to build: the folder has none, or every mod was left out.\n"},
        {"no native mod turned on", {"--version", k_developer, "--profile", "optimized"},
         "error: No native mod is turned on in " + (game_folder() / "varneth-native-mods").string() +
             ": install one from the Mods page first.\n"},
    };
    for (auto const& each : later) {
        SCOPED_TRACE(each.what);
        std::vector<std::string> args{"native-build", "--trust-native-code"};
        args.insert(args.end(), each.args.begin(), each.args.end());
        auto run = launcher(args);
        EXPECT_NE(run.status.code, 0);
        EXPECT_EQ(run.stderr_text, each.expected);
        EXPECT_EQ(run.stdout_text, "");
    }
    // The permission those failed commands were given is remembered, as their help says.
    auto remembered = launcher({"native-build", "--version", k_developer});
    EXPECT_NE(remembered.stderr_text, k_untrusted);
    EXPECT_NE(launcher({"native-build", "--help"}).stdout_text.find(
                  "Allow native code for this install (remembered; revoke in Settings, Storage)"),
              std::string::npos);
    // The optimized profile chosen before the failed build stays chosen.
    auto instances = base::read_whole_file(root.launcher_home() / "instances.json").value_or("");
    EXPECT_NE(instances.find("\"native_profile\""), std::string::npos) << instances;

    install_mod("other", std::string(40, 'd'));
    auto other = launcher({"native-build", "--trust-native-code", "--version", k_developer});
    EXPECT_NE(other.status.code, 0);
    EXPECT_EQ(other.stderr_text,
              "error: Made for other Varneth versions: other → ddddddd; the build uses 0123456; rebuild against this "
              "game. Run `cargo varneth-mod update --varneth " +
                  k_developer + "` in each mod's folder to pin it to this game, then build again.\n");
    // An export of such a mod's folder says the build's sentence alone.
    auto other_source = root.path() / "sources" / "other";
    auto other_manifest = base::read_whole_file(other_source / "varneth-mod.toml").value();
    other_manifest =
        std::regex_replace(other_manifest, std::regex("varneth = \"r1\""), "varneth = \"" + std::string(40, 'd') + "\"");
    root.write(other_source / "varneth-mod.toml",
               std::regex_replace(other_manifest, std::regex("mixins = \"\""), "mixins = \"" + k_mixins + "\""));
    auto exported = launcher({"native-build", "--trust-native-code", "--version", k_developer, "--server-output",
                              (root.path() / "engine").string(), other_source.string()});
    EXPECT_NE(exported.status.code, 0);
    EXPECT_EQ(exported.stderr_text,
              "error: Made for other Varneth versions: other → ddddddd; the build uses 0123456; rebuild against this "
              "game.\n");

    // Of two mods the prebuilt game can't build, the first ends the build alone.
    fs::remove(game_folder() / "varneth-native-mods" / "other.vmod");
    install_mod("alpha", k_commit, "", true, "[features]\nfast = []\n");
    install_mod("beta", k_commit, "", true, "[features]\nfast = []\n");
    root.write(game_folder() / "varneth-mods.txt", "mod.alpha:true\nmod.beta:true\n");
    auto refused = launcher({"native-build", "--trust-native-code", "--version", k_developer});
    EXPECT_NE(refused.status.code, 0);
    EXPECT_EQ(refused.stderr_text,
              "error: E_NATIVE_FEATURES: alpha requests Cargo features; use the pinned SDK feature set. alpha couldn't be "
              "built. The problem is in the mod, not in your game. Switch it off to play, or send the log to its "
              "author.\n");
}

class NativeBuildCompiled : public NativeBuild {
protected:
    void SetUp() override {
        NativeBuild::SetUp();
        auto sysroot = testing::machine_rust_sysroot();
        if (!sysroot) {
            GTEST_SKIP() << "no rustc on this machine";
        }
        // The pinned toolchain's folder, installed, its programs the machine's own.
        auto toolchain = root.launcher_home() / "rust" / "1.99.1-x86_64-unknown-linux-gnu";
        fs::create_directories(toolchain);
        fs::create_directory_symlink(*sysroot / "bin", toolchain / "bin");
        fs::create_directory_symlink(*sysroot / "lib", toolchain / "lib");
        root.write(toolchain / ".installed", "");
        auto game = testing::make_fake_prebuilt_game(root.path() / "prebuilt", *sysroot, k_commit);
        // A developer build tree: the runtime's listed files, and the rest (the internals
        // catalog among them) for the engine slice.
        fs::copy_file(game.folder / "engine" / "internals.json", game.folder / "runtime" / "internals.json");
        fs::copy_file(game.folder / "api" / "native_mod_entry.rs.template",
                      game.folder / "runtime" / "native_mod_entry.rs.template");
        root.env().set("VARNETH_LAUNCHER_DEVELOPER_SDK", (game.folder / "runtime").string());
    }
};

TEST_F(NativeBuildCompiled, AModOfTheApiAloneBuildsOnTheApiRoute) {
    install_mod("plain", k_commit, "", true);
    auto built = launcher({"native-build", "--trust-native-code", "--version", k_developer});
    ASSERT_EQ(built.status.code, 0) << built.stderr_text;
    std::smatch found;
    ASSERT_TRUE(std::regex_match(built.stdout_text, found,
                                 std::regex("(native-[0-9a-f]{7}-[0-9a-f]{12}) built and selected for its instance\\.\n")))
        << built.stdout_text;
    auto folder = root.launcher_home() / "versions" / std::string(found[1]);
    EXPECT_TRUE(fs::is_regular_file(folder / "libplain.so"));
    auto record = nlohmann::json::parse(base::read_whole_file(folder / "native-mods.json").value());
    EXPECT_EQ(record["route"], "prebuilt-api");
    auto log = base::read_whole_file(root.launcher_home() / "native" / "build.log").value_or("");
    EXPECT_NE(log.find("Native mods route: prebuilt-api."), std::string::npos) << log;
    EXPECT_EQ(log.find("prebuilt-package"), std::string::npos);
}

TEST_F(NativeBuildCompiled, AToolchainWithoutThisComputersStandardLibraryIsRefused) {
    // The toolchain's compiler still runs, but its folder holds no target library
    // folder for this computer, so there is no standard library to ship beside the mod.
    auto toolchain = root.launcher_home() / "rust" / "1.99.1-x86_64-unknown-linux-gnu";
    fs::remove(toolchain / "lib");
    fs::create_directories(toolchain / "lib" / "rustlib");
    install_mod("plain", k_commit, "", true);
    auto built = launcher({"native-build", "--trust-native-code", "--version", k_developer});
    EXPECT_NE(built.status.code, 0);
    EXPECT_TRUE(built.stderr_text.ends_with("Compiling plain (1 of 1)\nerror: no Rust standard library for this "
                                            "computer\n"))
        << built.stderr_text;
    EXPECT_EQ(built.stdout_text, "");
}

TEST_F(NativeBuildCompiled, BuildsInstallsSelectsThenIsUpToDate) {
    // A release the instance would play by default, so the build must be recorded as its choice.
    root.write(root.launcher_home() / "versions" / "v0.5.0" / ".installed", "");
    install_mod("demo", k_commit);
    auto built = launcher({"native-build", "--trust-native-code", "--version", k_developer});
    ASSERT_EQ(built.status.code, 0) << built.stderr_text;
    std::smatch found;
    ASSERT_TRUE(std::regex_match(built.stdout_text, found,
                                 std::regex("(native-[0-9a-f]{7}-[0-9a-f]{12}) built and selected for its instance\\.\n")))
        << built.stdout_text;
    std::string id = found[1];
    EXPECT_NE(built.stderr_text.find("Prebuilt game: only the mods compile"), std::string::npos) << built.stderr_text;

    auto folder = root.launcher_home() / "versions" / id;
    EXPECT_TRUE(fs::is_regular_file(folder / ".installed"));
    EXPECT_TRUE(fs::is_regular_file(folder / "assets" / "game.txt"));
    EXPECT_TRUE(fs::is_regular_file(folder / "varneth-client"));
    EXPECT_TRUE(fs::is_regular_file(folder / "libdemo.so"));
    EXPECT_TRUE(fs::is_regular_file(folder / "varneth-native-mods" / "demo" / "src" / "lib.rs"));
    auto record_text = base::read_whole_file(folder / "native-mods.json");
    ASSERT_TRUE(record_text) << record_text.error() << "\n" << built.stderr_text;
    auto record = nlohmann::json::parse(*record_text);
    EXPECT_EQ(record["base"], k_developer);
    EXPECT_EQ(record["varneth"], k_commit);
    EXPECT_EQ(record["varneth_mixins"], k_mixins);
    EXPECT_EQ(record["route"], "prebuilt");
    EXPECT_EQ(record["mods"][0]["id"], "demo");
    // The mod's library is listed with the identity its build wrote beside it, and the
    // library's own digest; the game's runtime libraries carry no identity and no entry.
    ASSERT_EQ(record["libraries"].size(), 1u) << record.dump();
    auto const& library = record["libraries"][0];
    auto ordered = nlohmann::ordered_json::parse(*record_text);
    auto keys_of = [](nlohmann::ordered_json const& object) {
        std::vector<std::string> keys;
        for (auto const& [key, value] : object.items()) keys.push_back(key);
        return keys;
    };
    // The build's own keys in their order, then the libraries the installation lists.
    EXPECT_EQ(keys_of(ordered), (std::vector<std::string>{"base", "varneth", "varneth_mixins", "rust", "profile", "route",
                                                          "left_out", "target", "rust_target", "secs", "mods",
                                                          "libraries"}));
    EXPECT_EQ(keys_of(ordered["libraries"][0]), (std::vector<std::string>{"file", "sha256", "kind", "mod", "identity"}));
    EXPECT_EQ(library["file"], "libdemo.so");
    EXPECT_EQ(library["sha256"], base::file_digest_hex(base::DigestKind::Sha256, folder / "libdemo.so").value());
    EXPECT_EQ(library["kind"], "mod");
    EXPECT_EQ(library["mod"], "demo");
    EXPECT_EQ(library["identity"], k_commit + " demo 1.2.0 1.99.1");
    auto instances = launcher({"--json", "instance", "list"});
    EXPECT_NE(instances.stdout_text.find("\"version\": \"" + id + "\""), std::string::npos) << instances.stdout_text;
    // Nothing is left half-made beside the versions.
    auto versions = base::utf8_entry_names(root.launcher_home() / "versions").value();
    std::ranges::sort(versions);
    EXPECT_EQ(versions, (std::vector<std::string>{k_developer, id, "v0.5.0"}));

    auto again = launcher({"--json", "native-build", "--trust-native-code", "--version", k_developer});
    ASSERT_EQ(again.status.code, 0) << again.stderr_text;
    EXPECT_EQ(again.stdout_text, id + " built and selected for its instance.\n");
    EXPECT_NE(again.stderr_text.find("Up to date (no build needed)"), std::string::npos) << again.stderr_text;
    // Without --version a rebuild stands on the base of the build the instance plays.
    auto plain = launcher({"native-build", "--trust-native-code"});
    ASSERT_EQ(plain.status.code, 0) << plain.stderr_text;
    EXPECT_EQ(plain.stdout_text, id + " built and selected for its instance.\n");
    EXPECT_NE(plain.stderr_text.find("Up to date (no build needed)"), std::string::npos) << plain.stderr_text;

    // A folder of the build's name without its marker is built again and replaced whole.
    fs::remove(folder / ".installed");
    root.write(folder / "stale.txt", "from an older build");
    auto rebuilt = launcher({"native-build", "--trust-native-code", "--version", k_developer});
    ASSERT_EQ(rebuilt.status.code, 0) << rebuilt.stderr_text;
    EXPECT_EQ(rebuilt.stdout_text, id + " built and selected for its instance.\n");
    EXPECT_TRUE(fs::is_regular_file(folder / ".installed"));
    EXPECT_TRUE(fs::is_regular_file(folder / "libdemo.so"));
    EXPECT_FALSE(fs::exists(folder / "stale.txt"));
    versions = base::utf8_entry_names(root.launcher_home() / "versions").value();
    std::ranges::sort(versions);
    EXPECT_EQ(versions, (std::vector<std::string>{k_developer, id, "v0.5.0"}));
}

TEST_F(NativeBuildCompiled, AModFolderBuildsForTheInstanceAndForAServer) {
    auto source = testing::write_native_mod(root.path() / "folder" / "demo", "demo", "demo",
                                            "pub fn go() { varneth_internals::tick(); }",
                                            "[[internals]]\npath = \"varneth_client::tick\"\n",
                                            "varneth-internals = { path = \".varneth/sdk/api/crates/varneth-internals\" }\n");
    auto manifest = base::read_whole_file(source / "varneth-mod.toml").value();
    manifest = std::regex_replace(manifest, std::regex("varneth = \"r1\""), "varneth = \"" + k_commit + "\"");
    manifest = std::regex_replace(manifest, std::regex("mixins = \"\""), "mixins = \"" + k_mixins + "\"");
    root.write(source / "varneth-mod.toml", manifest);

    auto built = launcher({"native-build", "--trust-native-code", "--version", k_developer, source.string()});
    ASSERT_EQ(built.status.code, 0) << built.stderr_text;
    std::smatch found;
    ASSERT_TRUE(std::regex_match(built.stdout_text, found,
                                 std::regex("(native-[0-9a-f]{7}-[0-9a-f]{12}) built and selected for its instance\\.\n")))
        << built.stdout_text;
    EXPECT_TRUE(fs::is_regular_file(root.launcher_home() / "versions" / std::string(found[1]) / "libdemo.so"));
    // The mod's own folder is only read.
    EXPECT_FALSE(fs::exists(source / "target"));

    auto exported = launcher({"native-build", "--trust-native-code", "--version", k_developer, "--server-output",
                              (root.path() / "server").string(), source.string()});
    // The miniature prebuilt game is a client's: the server build stops at its check,
    // and nothing is written into the export folder before a build has finished.
    EXPECT_NE(exported.status.code, 0);
    EXPECT_TRUE(exported.stderr_text.starts_with("error: The prebuilt game for " + k_commit + " was made for another "
                                                 "build"))
        << exported.stderr_text;
    EXPECT_FALSE(fs::exists(root.path() / "server"));

    // A server build makes the jars its mods name present in the game's jar cache first,
    // downloading none unless allowed.
    std::string const digest(128, 'a');
    auto jarred = testing::write_native_mod(root.path() / "folder" / "jarred", "jarred", "jarred",
                                            "pub fn go() { varneth_internals::tick(); }",
                                            "[[internals]]\npath = \"varneth_client::tick\"\n[[jar]]\nid = \"lib\"\n"
                                            "version = \"1.0\"\nsha512 = \"" + digest + "\"\n",
                                            "varneth-internals = { path = \".varneth/sdk/api/crates/varneth-internals\" }\n");
    root.write(jarred / "varneth-mod.toml",
               std::regex_replace(base::read_whole_file(jarred / "varneth-mod.toml").value(), std::regex("varneth = \"r1\""),
                                  "varneth = \"" + k_commit + "\""));
    auto without_jars = launcher({"native-build", "--trust-native-code", "--version", k_developer, "--server-output",
                                  (root.path() / "server").string(), jarred.string()});
    EXPECT_NE(without_jars.status.code, 0);
    EXPECT_EQ(without_jars.stderr_text,
              "error: Jar downloads were not allowed. Supply the original files at these exact cache paths, or pass "
              "--allow-jar-downloads:\njarred: lib 1.0: " + (root.varneth_home() / "jars" / (digest + ".jar")).string() +
                  "\n\n");
    EXPECT_FALSE(fs::exists(root.path() / "server"));
}

}  // namespace
}  // namespace varneth
