// A prebuilt game in miniature, compiled for real with the machine's rustc: the game's
// crates (varneth_client, mod_api, mod_vocab, varneth_mod_package, varneth_mod_host,
// mod_points) as dylibs in runtime/deps, the program, the entry template and a
// format-6 varneth-prebuilt.json whose compiler text holds "release: 1.99.1"; and the
// pinned toolchain's folder pointing at the machine's own compiler, so native mods
// compile offline against it. Also a small native mod project writer.
// Thread rule: make and use from the test's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace varneth::testing {

namespace fs = std::filesystem;

// The machine's real rustc sysroot; nothing when no rustc is installed.
std::optional<fs::path> machine_rust_sysroot();

// rust/1.99.1-x86_64-unknown-linux-gnu under the data folder, a link to the machine's
// sysroot (no ".installed": tests hand the toolchain over themselves).
fs::path install_machine_toolchain(fs::path const& launcher_home, fs::path const& sysroot);

struct FakePrebuiltGame {
    // runtime/, api/ and engine/ below it.
    fs::path folder;
    std::string commit;
};

// The game's crates into {folder}/runtime, compiled on the first call of the process
// (into a folder under TMPDIR, removed when the process ends) and copied from there
// after; throws when rustc fails.
FakePrebuiltGame make_fake_prebuilt_game(fs::path const& folder, fs::path const& sysroot,
                                         std::string const& commit = "0123456789abcdef0123456789abcdef01234567");

// A native mod project: varneth-mod.toml, Cargo.toml (package `package`, depending on
// the pinned varneth-mod-api) and src/lib.rs with `lib_rs` (a `pub fn hooks()` is
// added). `extra_manifest` goes into varneth-mod.toml before its [native] table,
// `extra_dependencies` into Cargo.toml's [dependencies].
fs::path write_native_mod(fs::path const& folder, std::string const& id, std::string const& package,
                          std::string const& lib_rs = "", std::string const& extra_manifest = "",
                          std::string const& extra_dependencies = "");

}  // namespace varneth::testing
