/*
 * Lays out a small prebuilt game on disk from crates compiled by a real rustc, and writes mod
 * projects to build against it. A test first asks for the machine's sysroot, then passes it both
 * to the toolchain link and to the game maker, so the game's crates and the mod are built by the
 * same compiler; Rust libraries from different compilers don't link together. Compiled crates are
 * kept for the process and copied into each game. The JSON and TOML are joined as text, so values
 * passed in must need no escaping.
 */
#include "support/fake_prebuilt_game.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include "base/process.hpp"

namespace varneth::testing {

namespace {

// Names the toolchain's folder; the game's manifest below spells the same triple out in its text,
// so a change has to reach both.
constexpr char k_triple[] = "x86_64-unknown-linux-gnu";

void write(fs::path const& path, std::string const& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct GameCrate {
    char const* name;
    char const* source;
};

// The smallest crates the entry template and a mod can link against.
constexpr GameCrate k_crates[] = {
    {"varneth_client", "pub fn tick() {}\npub struct World;\nimpl World { pub fn step(&self) {} }\n"},
    {"mod_api",
     "#[derive(Clone, Copy)] pub enum Side { Client, Both, Server }\n"
     "pub mod __private { pub mod native { pub struct BuiltMod { pub id: &'static str, pub version: &'static str, "
     "pub side: crate::Side } } }\n"
     "pub fn api_version() -> u32 { 7 }\n"},
    {"mod_vocab", "pub const WORD: &str = \"block\";\n"},
    {"mod_points", "pub fn point() -> u32 { 3 }\n"},
    {"varneth_mod_package", "pub mod holder { pub const CAPABILITY: [u8; 4] = *b\"hold\"; }\n"},
    {"varneth_mod_host", "pub fn host() {}\n"},
};

// The markers sit in Rust comments or inside a string, so the template is still valid Rust with
// none of them filled in.
constexpr char k_template[] =
    "#[allow(dead_code)]\n"
    "pub static VARNETH_NATIVE_BUILD: &str = \"/* NATIVE_BUILD */\";\n"
    "#[allow(dead_code)]\n"
    "pub fn hooks_of(id: &str) -> Option<fn()> {\n"
    "    Some(match id {\n"
    "        /* MOD_ENTRIES */\n"
    "        _ => return None,\n"
    "    })\n"
    "}\n"
    "#[allow(dead_code)]\n"
    "pub static BUILT: &[mod_api::__private::native::BuiltMod] = &[\n"
    "    /* MOD_SLOTS */\n"
    "/* BUILT_MODS */\n"
    "];\n";

// What varneth_client lets a mod name: one function, and a method whose owner is
// re-exported in its place.
constexpr char k_internals[] =
    "{\"path\": \"varneth_client::tick\", \"kind\": \"fn\", \"signature\": \"pub fn tick()\", \"hash\": "
    "\"h-tick\", \"shape_only\": false},"
    "{\"path\": \"varneth_client::World\", \"kind\": \"struct\", \"signature\": \"pub struct World\", "
    "\"hash\": \"h-world\", \"shape_only\": false},"
    "{\"path\": \"varneth_client::World::step\", \"kind\": \"method\", \"signature\": \"pub fn step(&self)\", "
    "\"hash\": \"h-step\", \"shape_only\": false}";

// The game's crates as dylibs, compiled once per process and sysroot into a folder of
// its own that goes with the process: the six rustc runs cost about a second, which
// every test that makes a game paid again for the same bytes.
fs::path const& compiled_crates(fs::path const& sysroot) {
    // Being static, it is destroyed at normal process exit and takes the folder along. The removal
    // uses the error-code form because an exception leaving a destructor would end the process.
    static struct Compiled {
        fs::path folder;
        std::map<fs::path, fs::path> deps;  // by sysroot
        ~Compiled() {
            std::error_code ignored;
            if (!folder.empty()) fs::remove_all(folder, ignored);
        }
    } s_compiled;
    // The returned reference stays good when another sysroot is added later, since a std::map
    // doesn't move its elements.
    if (auto found = s_compiled.deps.find(sysroot); found != s_compiled.deps.end()) return found->second;
    if (s_compiled.folder.empty()) {
        char const* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp needs the six X's at the very end and writes
        // the chosen name over them in place, so the pattern is the folder's path afterwards.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fake-game-crates-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
        s_compiled.folder = pattern;
    }
    // The first sysroot gets folder 0, the next 1. The map grows only after every crate has
    // compiled, so a call after a failure takes the same number and starts over.
    auto folder = s_compiled.folder / std::to_string(s_compiled.deps.size());
    auto deps = folder / "deps";
    fs::create_directories(deps);
    for (auto const& crate : k_crates) {
        auto source = folder / "src" / (std::string(crate.name) + ".rs");
        write(source, crate.source);
        // prefer-dynamic makes each dylib use the shared standard library. With a copy of it
        // inside each one, rustc would refuse to link several of them into one program.
        auto run = base::run_capture({.program = sysroot / "bin" / "rustc",
                                      .args = {"--edition", "2021", "--crate-type", "dylib", "--crate-name", crate.name,
                                               "-C", "prefer-dynamic", "--out-dir", deps.string(), source.string()}});
        // Either there is no result at all, and the message carries the run's error, or rustc
        // ended with a failure and its own error text is passed on.
        if (!run || run->status.code != 0) {
            throw std::runtime_error("rustc failed for " + std::string(crate.name) + ": " +
                                     (run ? run->stderr_text : run.error()));
        }
    }
    fs::remove_all(folder / "src");
    return s_compiled.deps.emplace(sysroot, deps).first->second;
}

}  // namespace

std::optional<fs::path> machine_rust_sysroot() {
    // The tests run with a private HOME; rustup's proxy finds its toolchains through
    // the account's own home.
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        env.emplace_back(*entry);
    }
    // An explicit RUSTUP_HOME is kept; the account's folder is only the fallback.
    if (!std::getenv("RUSTUP_HOME")) {
        if (auto const* account = ::getpwuid(::getuid())) {
            env.push_back(std::string("RUSTUP_HOME=") + account->pw_dir + "/.rustup");
        }
    }
    auto run = base::run_capture({.program = "rustc", .args = {"--print", "sysroot"}, .env = env});
    if (!run || run->status.code != 0) {
        return std::nullopt;
    }
    auto text = run->stdout_text;
    // The path is printed with a line end, which would otherwise become part of the folder's name.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return fs::path(text);
}

fs::path install_machine_toolchain(fs::path const& launcher_home, fs::path const& sysroot) {
    // The toolchain folder is the sysroot itself: rustc finds its linker and standard
    // library beside its own executable.
    auto dir = launcher_home / "rust" / (std::string("1.99.1-") + k_triple);
    fs::create_directories(dir.parent_path());
    // Throws when the link is already there, so call this once per launcher home.
    fs::create_directory_symlink(sysroot, dir);
    return dir;
}

FakePrebuiltGame make_fake_prebuilt_game(fs::path const& folder, fs::path const& sysroot, std::string const& commit) {
    auto runtime = folder / "runtime";
    auto deps = runtime / "deps";
    fs::create_directories(deps);
    fs::create_directories(folder / "api");
    fs::create_directories(folder / "engine");
    for (auto const& entry : fs::directory_iterator(compiled_crates(sysroot))) {
        // copy_file refuses to overwrite, so each game needs a fresh folder.
        fs::copy_file(entry.path(), deps / entry.path().filename());
    }
    std::string runtime_list;
    for (auto const& crate : k_crates) {
        // The names follow from rustc's rule for dylibs on Linux: crate mod_api becomes
        // "deps/libmod_api.so". The separator is skipped for the first entry only.
        runtime_list += std::string(runtime_list.empty() ? "" : ", ") + "\"deps/lib" + crate.name + ".so\"";
    }
    write(runtime / "bin" / "varneth-client", "#!/bin/sh\n");
    // The SDK ships the entry template in its api slice.
    write(folder / "api" / "native_mod_entry.rs.template", k_template);
    write(folder / "engine" / "internals.json", "{\"schema\": 1, \"build\": {\"commit\": \"" + commit +
                                                     "\"}, \"internals\": [" + k_internals + "]}\n");
    runtime_list += ", \"bin/varneth-client\", \"varneth-prebuilt.json\"";
    // The doubled backslashes leave JSON escapes in the file, so a reader that parses it gets real
    // line breaks and finds "release: 1.99.1" on a line of its own.
    write(runtime / "varneth-prebuilt.json",
          "{\"package_format\": 6, \"commit\": \"" + commit +
              "\", \"rustc\": \"rustc 1.99.1 (a1b2c3d4e 2026-10-15)\\nbinary: rustc\\nrelease: 1.99.1\\n\", "
              "\"target\": \"x86_64-unknown-linux-gnu\", \"side\": \"client\", \"facade_crates\": [\"varneth_client\"], "
              "\"slices\": {\"runtime\": [" +
              runtime_list + "], \"api\": [\"native_mod_entry.rs.template\"]}}\n");
    return {folder, commit};
}

fs::path write_native_mod(fs::path const& folder, std::string const& id, std::string const& package,
                          std::string const& lib_rs, std::string const& extra_manifest,
                          std::string const& extra_dependencies) {
    // extra_manifest must end with a line break, or its last line runs into "[native]". It goes
    // before that table because TOML would count later keys as part of it.
    write(folder / "varneth-mod.toml", "id = \"" + id + "\"\nname = \"Demo\"\nversion = \"1.2.0\"\napi = \"0.2\"\n" +
                                           "capabilities = [\"registries\"]\n" + extra_manifest +
                                           "[native]\ngame = \"1\"\nvarneth = \"r1\"\nmixins = \"\"\n");
    write(folder / "Cargo.toml", "[package]\nname = \"" + package +
                                     "\"\nversion = \"1.2.0\"\nedition = \"2021\"\n[dependencies]\n"
                                     "varneth-mod-api = { path = \".varneth/sdk/api/crates/varneth-mod-api\" }\n" +
                                     extra_dependencies);
    // lib_rs must not define `hooks` itself, as a second definition wouldn't compile. The leading
    // line break keeps the function out of a trailing line comment.
    write(folder / "src" / "lib.rs", lib_rs + "\npub fn hooks() {}\n");
    return folder;
}

}  // namespace varneth::testing
