// The one Rust toolchain native mods compile with: Rust 1.99.1 of the Rust project's
// distribution of 2026-10-15, kept in the launcher's data folder under "rust" and never
// installed on the system. It is downloaded once, archive by archive, each checked
// against the size and SHA-256 digest pinned here before anything of it is unpacked;
// the archives are unpacked into a staging folder, the marker ".installed" is written
// there, and the folder is renamed into place, so no half-installed toolchain is ever
// seen under its final name. Nothing downloaded runs before its digest matched.
//
// Two installs must not share one data folder's staging folder: callers hold the
// native build lock around `ensure` (a build holds it already).
// Thread rule: any thread; every call blocks its caller for the whole transfer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "game/releases/code_host.hpp"

namespace varneth::native_toolchain {

namespace fs = std::filesystem;

inline constexpr std::string_view k_rust_version = "1.99.1";
// The distribution's folder on the Rust project's server.
inline constexpr std::string_view k_rust_dist_folder = "/dist/2026-10-15";

// The platform's suffix of program files.
#ifdef _WIN32
inline constexpr std::string_view k_executable_suffix = ".exe";
#else
inline constexpr std::string_view k_executable_suffix = "";
#endif

// One component archive of the distribution, as pinned in the launcher.
struct ToolchainArchive {
    std::string name;
    // 64 hexadecimal digits.
    std::string sha256;
    std::uint64_t size = 0;
};

enum class CToolchainKind { Gcc, LlvmMingw };

// The C toolchain a Windows host links with, as pinned in the launcher: a ZIP archive,
// a release file on the code host, unpacked into the toolchain folder beside Rust.
struct CToolchain {
    // Shown to the user.
    std::string label;
    std::string url;
    // 64 hexadecimal digits.
    std::string sha256;
    // Its folder inside the toolchain folder.
    std::string folder;
    std::uint64_t size = 0;
    CToolchainKind kind = CToolchainKind::Gcc;
};

// The pinned toolchain of one host platform.
struct ToolchainHost {
    std::string triple;
    std::vector<ToolchainArchive> archives{};
    std::optional<CToolchain> c_toolchain{};
};

// The five hosts the pin covers, in order (macOS, Linux, Windows).
std::span<ToolchainHost const> pinned_host_table();

// The entry of the platform this launcher was built for; nothing on one the pin
// doesn't cover.
std::optional<ToolchainHost> pinned_rust_toolchain();

// An installed toolchain: its folder and the entry it was installed from.
struct RustToolchain {
    fs::path dir;
    ToolchainHost host;
};

// {folder}/lib/rustlib/{triple}/lib, where the target's standard library lies.
inline fs::path toolchain_target_libdir(RustToolchain const& toolchain) {
    return toolchain.dir / "lib" / "rustlib" / toolchain.host.triple / "lib";
}

// The toolchain's compiler and build tool: {folder}/bin/rustc and {folder}/bin/cargo,
// with the platform's program suffix.
inline fs::path toolchain_rustc_path(RustToolchain const& toolchain) {
    return toolchain.dir / "bin" / ("rustc" + std::string(k_executable_suffix));
}
inline fs::path toolchain_cargo_path(RustToolchain const& toolchain) {
    return toolchain.dir / "bin" / ("cargo" + std::string(k_executable_suffix));
}

// Whole fraction of the download from 0 to 1; 1 once a fresh install ends.
using ToolchainProgress = std::function<void(double fraction)>;
// Called before each archive, each block and each entry; a failure stops the work
// with its text.
using CancelCheck = std::function<Result<void>()>;

// Where toolchains are installed from and to. Tests give their own host entry and
// server; the launcher uses `standard()`.
class RustToolchains {
public:
    // The data folder's "rust", this platform's pinned entry, the Rust project's
    // distribution server (the endpoint table's RUST_DIST).
    static RustToolchains standard();

    RustToolchains(fs::path launcher_home, std::optional<ToolchainHost> host, std::string dist_base,
                   releases::CodeHost code_host);

    // {data folder}/rust
    fs::path rust_toolchains_dir() const;
    // {data folder}/rust/1.99.1-{triple}; nothing without a host entry.
    std::optional<fs::path> rust_toolchain_dir() const;
    std::optional<ToolchainHost> const& host() const { return m_host; }

    // The toolchain whose ".installed" marker is a regular file and whose C toolchain,
    // when the host has one, is complete; nothing otherwise.
    std::optional<RustToolchain> installed() const;

    // The installed toolchain, or a fresh install of it (with the host's C toolchain):
    // no request and no progress when one is installed. A failure during the archives is "Rust 1.99.1 ({name}): "
    // and the reason, or the cancel text alone once `cancelled` fails; it leaves no
    // staging folder and no archive.
    Result<RustToolchain> ensure(ToolchainProgress const& progress, CancelCheck const& cancelled) const;

private:
    fs::path m_launcher_home;
    std::optional<ToolchainHost> m_host;
    std::string m_dist_base;
    releases::CodeHost m_code_host;
};

// Unpacks one component archive (gzip and tar) into the staging folder: the archive's
// top folder and the component's folder are dropped, their own files and the
// component's "manifest.in" passed over, so the components merge into one tree. Entries
// that climb out, are rooted or link out of the folder are refused; nothing is written
// through a link.
Result<void> install_rust_toolchain_archive(fs::path const& archive, fs::path const& staging,
                                            CancelCheck const& cancelled);

// On a macOS host, the compiler finds LLVM's library beside the target's libraries
// too: a link there to the toolchain's own lib/libLLVM.dylib when it has one. Nothing
// on any other host.
Result<void> toolchain_llvm_link(RustToolchain const& toolchain);

// The C toolchain's program folder: {toolchain}/{its folder}/bin, "mingw64" standing in
// for the folder on a host without one.
fs::path c_toolchain_bin_dir(RustToolchain const& toolchain);

// True on a host without a C toolchain; else whether every program that makes it whole
// is a regular file in its program folder ("gcc" for GCC; for LLVM-MinGW the clang
// drivers, llvm-ar, llvm-ranlib, llvm-dlltool and the mingw32 ar and windres).
bool c_toolchain_complete(RustToolchain const& toolchain);

// Unpack a C toolchain's ZIP archive into the toolchain folder being assembled: for
// GCC the entries below "mingw64" but not "mingw64/share"; for LLVM-MinGW every entry
// with the archive's own top folder ("llvm-mingw...") dropped, below "llvm-mingw".
// Entries whose names are rooted or not plain are skipped; `cancelled` is asked before
// each entry. The first failure stops the unpacking; what was written stays.
Result<void> unpack_winlibs_archive(fs::path const& zip, fs::path const& destination, CancelCheck const& cancelled);
Result<void> install_llvm_mingw(fs::path const& zip, fs::path const& destination, CancelCheck const& cancelled);

// `RustToolchains::standard().installed()`.
std::optional<RustToolchain> installed_rust_toolchain();

// The standard install with a progress sink and a cancel check (the build drivers and
// the `rust install` command).
Result<RustToolchain> ensure_rust_toolchain(ToolchainProgress const& progress, CancelCheck const& cancelled);

// The standard install without progress, stopped by the build's cancel flag.
Result<RustToolchain> ensure_pinned_toolchain();

// The compiler's answer to --version, trimmed; "Rust 1.99.1 doesn't start: {why}".
Result<std::string> rustc_version(RustToolchain const& toolchain);

// Removes "rust", "cargo" and "tmp" of the data folder, in that order, each only when
// it exists; the first failure is "{folder}: {error}" and leaves the later ones.
Result<void> remove_rust_toolchain(fs::path const& launcher_home);

}  // namespace varneth::native_toolchain
