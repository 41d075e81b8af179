// The Rust project's distribution in miniature, for the native toolchain's tests: the
// `rustc`, `cargo` and `rust-std` component archives of Rust 1.99.1 for Linux x86-64 in
// the distribution's layout ("{component}-1.99.1-{triple}/{component}/..."), holding
// stand-in programs (a `rustc` that answers --version, a `cargo` that records its
// arguments) and incompressible filler so a download takes several blocks. The pin
// table of these archives comes with them, and a loopback server can serve them.
// Also `install_fake_toolchain`, the installed form of the same toolchain, and
// `install_machine_toolchain`, the machine's own Rust in the installed form, for tests
// that compile for real.
// Thread rule: make and use from the test's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/canned_server.hpp"

namespace varneth::testing {

namespace fs = std::filesystem;

inline constexpr char k_fake_rust_triple[] = "x86_64-unknown-linux-gnu";
inline constexpr char k_fake_rust_dist_folder[] = "/dist/2026-10-15";
// What the stand-in `rustc --version` prints.
inline constexpr char k_fake_rustc_version[] = "rustc 1.99.1 (a1b2c3d4e 2026-10-15)";

struct FakeRustArchive {
    std::string component;
    // "{component}-1.99.1-{triple}.tar.gz"
    std::string file_name;
    std::string bytes;
    // Lower-case hexadecimal.
    std::string sha256;
};

class FakeRustDist {
public:
    // `filler` incompressible bytes go into each component.
    explicit FakeRustDist(std::size_t filler = 300'000);

    std::vector<FakeRustArchive> const& archives() const { return m_archives; }

    // Every archive at "{dist folder}/{file name}" of the server.
    void serve(CannedServer& server) const;

private:
    std::vector<FakeRustArchive> m_archives;
};

// The toolchain as an install leaves it: rust/1.99.1-{triple}/ with bin/rustc,
// bin/cargo and ".installed" under the data folder. Returns the toolchain folder.
fs::path install_fake_toolchain(fs::path const& launcher_home);

// The machine's own Rust as an install leaves it: rust/1.99.1-{triple}/ whose `bin` and
// `lib` are links into the folder `rustc --print sysroot` names (rustc finds its
// standard library through its own resolved path, so the links compile for real), and
// ".installed". The sysroot is looked up once, through PATH and then ~/.cargo/bin;
// nothing when the machine has no rustc or no cargo beside
// it. Packing that toolchain into archives would copy well over a gigabyte, so the
// distribution above keeps its stand-ins.
std::optional<fs::path> install_machine_toolchain(fs::path const& launcher_home);

}  // namespace varneth::testing
