// The one environment the pinned toolchain's programs run in: the toolchain's own
// `bin` first on PATH, RUSTC pointing at its compiler, Cargo's home and temporary files
// in the launcher's data folder, the proxy of the settings handed to Cargo, and every
// variable that would redirect or change the compiler taken away (a user's RUSTFLAGS
// or CARGO_TARGET_DIR must not change what a native mod is built with).
// Thread rule: any thread; reads the environment and the proxy setting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "content/native_mods/tool_runner.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"

namespace varneth::native_toolchain {

// The outermost folder of the launcher's data folder ("/" on Linux), where every
// toolchain command runs, so no project folder of the user's is its working folder;
// nothing for a data folder that isn't absolute.
std::optional<std::filesystem::path> launcher_home_root();

// The command for `program` in the toolchain's environment, run from
// `launcher_home_root`: the
// toolchain's `bin` (and its C toolchain's, on a host with one) first on PATH, and on
// aarch64-pc-windows-gnullvm the LLVM-MinGW compiler, archiver and linker variables.
// Never fails: a "tmp" folder that can't be made leaves the temporary-folder variables
// as they are.
native_mods::ToolCommand pinned_toolchain_env(RustToolchain const& toolchain, std::filesystem::path const& program);

// Cargo at the lowest priority: the target configuration of `cargo_target_config`,
// `{subcommand}`, "--config" and the workspace's
// `.cargo/config.toml` when that is a regular file, "--manifest-path" and its
// `Cargo.toml`.
native_mods::ToolCommand cargo_command(RustToolchain const& toolchain, std::filesystem::path const& workspace,
                                       std::string_view subcommand);

// For a toolchain of aarch64-pc-windows-gnullvm only: "--config" and the target's
// rustflags (static C runtime, the LLVM-MinGW dlltool of its C toolchain) appended to
// the command; nothing for any other target.
void cargo_target_config(RustToolchain const& toolchain, native_mods::ToolCommand& command);

// The mixins tool's "apply --workspace W --mods M --out O" in the toolchain's
// environment (at the usual priority).
native_mods::ToolCommand mixins_apply_command(RustToolchain const& toolchain, std::filesystem::path const& tool,
                                              std::filesystem::path const& workspace, std::filesystem::path const& mods,
                                              std::filesystem::path const& out);

// A proxy setting as Cargo reads it: "http://" in front of one without a scheme,
// "socks5h" for the schemes "socks" and "socks5" (so names resolve at the proxy),
// anything else as it is.
std::string cargo_proxy_url(std::string_view proxy);

// Whether an inherited variable changes how Cargo or rustc compile: the eight
// compiler-redirecting names and the CARGO_PROFILE_, CARGO_BUILD_ and CARGO_TARGET_
// families, in any letter case, except CARGO_BUILD_JOBS.
bool is_inherited_build_var(std::string_view name);

}  // namespace varneth::native_toolchain
