// The toolchain's environment: what it sets, what it takes away, and the proxy as Cargo
// reads it.
#include "content/native_toolchain/toolchain_env.hpp"

#include <gtest/gtest.h>

#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "services/http/proxy_choice.hpp"
#include "support/fake_rust_dist.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_toolchain {
namespace {

// Gives the first match, or nothing when the variable is unset, which differs from set but empty.
// The "=" in the prefix keeps "AR" from matching "AR_aarch64_pc_windows_gnullvm=...".
std::optional<std::string> env_value(std::vector<std::string> const& environment, std::string const& name) {
    for (auto const& entry : environment) {
        if (entry.starts_with(name + "=")) {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

// One inherited variable for each way of treatment: removed by listed name, by prefix or in lower
// case, kept (CARGO_BUILD_JOBS), and overwritten (CARGO_HOME).
TEST(ToolchainEnv, CompilerSettingsAreTakenAwayAndOursPut) {
    testing::TempRoot root;
    for (auto [name, value] : {std::pair{"rustflags", "-C opt-level=0"}, {"CARGO_BUILD_JOBS", "2"},
                               {"CARGO_BUILD_TARGET", "wasm32"}, {"CARGO_TARGET_DIR", "/elsewhere"},
                               {"CARGO_HOME", "/mine"}, {"RUSTC_WRAPPER", "sccache"}}) {
        root.env().set(name, value);
    }
    root.env().set("PATH", "/usr/bin");
    // The proxy is read while the command is built, so it has to be set before `cargo_command`. It
    // can be cleared straight after, which keeps it from reaching later tests, because the command
    // already holds the value.
    http::set_configured_proxy(std::string("host:3128"));
    // The empty second field means no C toolchain, so a single folder of ours is expected in front
    // of PATH.
    RustToolchain toolchain{testing::install_fake_toolchain(root.launcher_home()), ToolchainHost{"x86_64-unknown-linux-gnu", {}}};
    auto command = cargo_command(toolchain, root.path() / "mod", "check");
    http::set_configured_proxy(std::nullopt);

    // The environment is worked out once, when the lambda is made, and each lookup reads that
    // copy.
    auto value = [environment = native_mods::tool_environment(command)](std::string const& name) {
        return env_value(environment, name);
    };
    EXPECT_EQ(value("rustflags"), std::nullopt);
    EXPECT_EQ(value("CARGO_BUILD_TARGET"), std::nullopt);
    EXPECT_EQ(value("CARGO_TARGET_DIR"), std::nullopt);
    EXPECT_EQ(value("RUSTC_WRAPPER"), std::nullopt);
    EXPECT_EQ(value("CARGO_BUILD_JOBS"), "2");
    EXPECT_EQ(value("CARGO_HOME"), (root.launcher_home() / "cargo").string());
    EXPECT_EQ(value("PATH"), (toolchain.dir / "bin").string() + ":/usr/bin");
    EXPECT_EQ(value("RUSTC"), toolchain_rustc_path(toolchain).string());
    EXPECT_EQ(value("TMPDIR"), (root.launcher_home() / "tmp").string());
    EXPECT_EQ(value("CARGO_HTTP_PROXY"), "http://host:3128");
    EXPECT_EQ(command.cwd, std::filesystem::path("/"));
    // No `--config` yet: this host gets no target flags, and the workspace has no
    // `.cargo/config.toml` until the write below.
    EXPECT_EQ(command.args, (std::vector<std::string>{"check", "--manifest-path", (root.path() / "mod/Cargo.toml").string()}));

    // Empty content is enough, as only the kind of file is checked. The arguments become "fetch",
    // "--config", the file's path and then the manifest pair.
    root.write("mod/.cargo/config.toml", "");
    EXPECT_EQ(cargo_command(toolchain, root.path() / "mod", "fetch").args[1], "--config");
}

TEST(ToolchainEnv, TheLlvmMingwHostGetsItsCompilersLinkerAndDlltool) {
    testing::TempRoot root;
    root.env().set("PATH", "/usr/bin");
    // A value that has to lose: it is removed as part of the CARGO_TARGET_ family, then ours is
    // set under the same name.
    root.env().set("CARGO_TARGET_AARCH64_PC_WINDOWS_GNULLVM_LINKER", "/mine/ld");
    auto dir = testing::install_fake_toolchain(root.launcher_home());
    auto llvm = pinned_host_table()[4];
    // The host is picked by its position in the table, so a reordered table stops the test here
    // instead of giving puzzling failures below.
    ASSERT_EQ(llvm.triple, "aarch64-pc-windows-gnullvm");
    RustToolchain toolchain{dir, llvm};
    auto bin = (dir / "llvm-mingw" / "bin").string();
    EXPECT_EQ(c_toolchain_bin_dir(toolchain), dir / "llvm-mingw" / "bin");

    auto command = cargo_command(toolchain, root.path() / "mod", "build");
    auto value = [environment = native_mods::tool_environment(command)](std::string const& name) {
        return env_value(environment, name);
    };
    // The order is the toolchain's own `bin`, its C toolchain's, then the inherited path.
    EXPECT_EQ(value("PATH"), (dir / "bin").string() + ":" + bin + ":/usr/bin");
    EXPECT_EQ(value("CC_aarch64_pc_windows_gnullvm"), bin + "/aarch64-w64-mingw32-clang");
    EXPECT_EQ(value("CXX_aarch64_pc_windows_gnullvm"), bin + "/aarch64-w64-mingw32-clang++");
    EXPECT_EQ(value("AR_aarch64_pc_windows_gnullvm"), bin + "/llvm-ar");
    EXPECT_EQ(value("RANLIB_aarch64_pc_windows_gnullvm"), bin + "/llvm-ranlib");
    EXPECT_EQ(value("AR"), bin + "/aarch64-w64-mingw32-ar");
    EXPECT_EQ(value("WINDRES"), bin + "/aarch64-w64-mingw32-windres");
    // Ours, though inherited CARGO_TARGET_ settings are taken away.
    EXPECT_EQ(value("CARGO_TARGET_AARCH64_PC_WINDOWS_GNULLVM_LINKER"), bin + "/aarch64-w64-mingw32-clang");
    // The target flags stand before "build", each as a TOML string of its own. There is one
    // `--config`, since this workspace has no config file.
    EXPECT_EQ(command.args,
              (std::vector<std::string>{"--config",
                                        "target.aarch64-pc-windows-gnullvm.rustflags=[\"-C\", "
                                        "\"target-feature=+crt-static\", \"-C\", \"dlltool=" + bin + "/llvm-dlltool\"]",
                                        "build", "--manifest-path", (root.path() / "mod/Cargo.toml").string()}));

    // The GCC host has its C toolchain on PATH but no compiler variables or target flags;
    // Linux has neither.
    for (auto index : {3, 2}) {
        // Names the host's index in a failure, as both run the same checks.
        SCOPED_TRACE(index);
        RustToolchain other{dir, pinned_host_table()[index]};
        auto plain = cargo_command(other, root.path() / "mod", "build");
        auto plain_environment = native_mods::tool_environment(plain);
        EXPECT_EQ(plain.args.front(), "build");
        for (auto const& entry : plain_environment) {
            // "CC_" covers a compiler variable for whatever target, while "AR=" and "WINDRES="
            // match just the plain names.
            EXPECT_FALSE(entry.starts_with("CC_") || entry.starts_with("AR=") || entry.starts_with("WINDRES="))
                << entry;
            if (entry.starts_with("PATH=")) {
                // Index 3 expects `mingw64/bin` between the toolchain's `bin` and "/usr/bin";
                // index 2 expects nothing between them.
                EXPECT_EQ(entry, "PATH=" + (dir / "bin").string() +
                                     (index == 3 ? ":" + (dir / "mingw64" / "bin").string() : "") + ":/usr/bin");
            }
        }
    }
}

TEST(ToolchainEnv, ProxiesAsCargoReadsThem) {
    struct Case {
        std::string_view setting;
        std::string_view cargo;
    };
    // Covers each path through the function: no scheme, the two rewritten ones, and two passed
    // through. The upper-case scheme pins the case-sensitive comparison, and the last case shows
    // that user, password and port survive.
    for (auto c : {Case{"host:3128", "http://host:3128"}, Case{"socks5://h:1", "socks5h://h:1"},
                   Case{"socks://h:1", "socks5h://h:1"}, Case{"SOCKS5://h:1", "SOCKS5://h:1"},
                   Case{"https://u:p@h:8443", "https://u:p@h:8443"}}) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(cargo_proxy_url(c.setting), c.cargo);
    }
}

// Runs a real build, so it checks that Cargo and rustc obey the environment, where the tests above
// compare strings.
TEST(ToolchainEnv, TheMachinesRustBuildsInItWhateverTheUserSet) {
    testing::TempRoot root;
    auto dir = testing::install_machine_toolchain(root.launcher_home());
    // Skipped rather than failed, because the build needs a real compiler.
    if (!dir) {
        GTEST_SKIP() << "this machine has no Rust toolchain";
    }
    // Each would break or redirect the build if it reached Cargo or rustc.
    root.env().set("RUSTFLAGS", "-C no-such-option");
    root.env().set("CARGO_TARGET_DIR", (root.path() / "elsewhere").string());
    root.env().set("RUSTC_WRAPPER", "/nonexistent/wrapper");
    // The crate has no dependencies, so the build has nothing to download. `path` is needed
    // because the source lies beside the manifest and not in `src`.
    root.write("mod/Cargo.toml",
               "[package]\nname = \"tides\"\nversion = \"0.1.0\"\nedition = \"2021\"\n[lib]\npath = \"lib.rs\"\n");
    root.write("mod/lib.rs", "pub fn tides() -> u32 { 7 }\n");
    native_mods::clear_build_cancel();
    ASSERT_TRUE(native_mods::reset_native_build_log());

    // Found through the same lookup class instead of put together by hand, so the folder made
    // above must count as installed.
    auto toolchain = RustToolchains(root.launcher_home(), pinned_rust_toolchain(), "http://127.0.0.1:9", {}).installed();
    ASSERT_TRUE(toolchain);
    auto built = native_mods::run_build_tool(cargo_command(*toolchain, root.path() / "mod", "build"), "Compiling tides");
    ASSERT_TRUE(built) << built.error();
    // `target/debug` under the workspace is Cargo's default place, with the library named after
    // the package. Finding it there, and no "elsewhere" folder, shows that the inherited
    // CARGO_TARGET_DIR had no effect; the build succeeding at all shows the same for the bad flag
    // and the missing wrapper.
    EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / "mod/target/debug/libtides.rlib"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "elsewhere"));
}

}  // namespace
}  // namespace varneth::native_toolchain
