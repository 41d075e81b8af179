/*
 * Builds the commands that run Cargo and the mixins tool against one pinned toolchain.
 * `cargo_command` and `mixins_apply_command` both start from `pinned_toolchain_env`, which records
 * its changes to the inherited environment as sets and removals on the command, and then they fill
 * in the arguments. Order matters in two places: inherited build variables are removed before the
 * LLVM-MinGW linker variable is set, and target flags go in ahead of Cargo's subcommand.
 */
#include "content/native_toolchain/toolchain_env.hpp"
#include "base/env.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/toml.hpp"
#include "content/native_mods/build_log.hpp"
#include "services/http/proxy_choice.hpp"

namespace varneth::native_toolchain {

namespace {

constexpr std::string_view k_llvm_mingw_triple = "aarch64-pc-windows-gnullvm";

// Upper case, because `is_inherited_build_var` compares them with an upper-cased name.
// `pinned_toolchain_env` also removes them in exactly this spelling.
constexpr std::array<std::string_view, 8> k_compiler_variables = {
    "RUSTUP_TOOLCHAIN", "RUSTC_WRAPPER",       "RUSTC_WORKSPACE_WRAPPER",    "RUSTFLAGS",
    "CARGO_ENCODED_RUSTFLAGS", "RUSTDOCFLAGS", "CARGO_ENCODED_RUSTDOCFLAGS", "CARGO_INCREMENTAL",
};

std::string upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // `toupper` is undefined for a negative value, which a plain char of a non-ASCII byte can
        // be, hence the inner cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

bool is_inherited_build_var(std::string_view name) {
    std::string name_upper = upper(name);
    // Must come before the prefix test, which would catch it through "CARGO_BUILD_". The job count
    // changes how much runs at once, not what is built.
    if (name_upper == "CARGO_BUILD_JOBS") {
        return false;
    }
    for (auto variable : k_compiler_variables) {
        if (name_upper == variable) {
            return true;
        }
    }
    return name_upper.starts_with("CARGO_PROFILE_") || name_upper.starts_with("CARGO_BUILD_") ||
           name_upper.starts_with("CARGO_TARGET_");
}

std::string cargo_proxy_url(std::string_view proxy) {
    auto scheme_end = proxy.find("://");
    if (scheme_end == std::string_view::npos) {
        return "http://" + std::string(proxy);
    }
    auto scheme = proxy.substr(0, scheme_end);
    if (scheme == "socks" || scheme == "socks5") {
        return "socks5h" + std::string(proxy.substr(scheme_end));
    }
    return std::string(proxy);
}

std::optional<std::filesystem::path> launcher_home_root() {
    auto home = native_mods::launcher_home_canonical();
    // A relative path has an empty root, which would be no usable working folder.
    if (!home.is_absolute()) {
        return std::nullopt;
    }
    return home.root_path();
}

native_mods::ToolCommand pinned_toolchain_env(RustToolchain const& toolchain, std::filesystem::path const& program) {
    // The toolchain lies in {data folder}/rust/{name}.
    std::filesystem::path home = toolchain.dir.parent_path().parent_path();
    // Cargo looks for `.cargo/config.toml` in its working folder and the parents of that, so
    // starting at the root keeps a project's settings from slipping in.
    native_mods::ToolCommand command{.program = program, .cwd = launcher_home_root()};
    std::vector<std::string> own{(toolchain.dir / "bin").string()};
    if (toolchain.host.c_toolchain) {
        own.push_back(c_toolchain_bin_dir(toolchain).string());
    }
    auto inherited = base::env_raw("PATH");
    // Points into `inherited`, which has to outlive it; null means PATH is unset.
    char const* inherited_path = inherited ? inherited->c_str() : nullptr;
    if (std::ranges::any_of(own, [](auto const& entry) { return entry.find(':') != std::string::npos; })) {
        // A folder holding the separator can't be listed: the inherited search path stays.
        command.set("PATH", inherited_path ? inherited_path : "");
    } else {
        std::string path = fmt::format("{}", fmt::join(own, ":"));
        // An unset PATH adds no trailing colon, since an empty entry means the current folder.
        // With a C toolchain the result looks like "/t/bin:/t/mingw64/bin:/usr/bin".
        command.set("PATH", inherited_path ? path + ":" + inherited_path : path);
    }
    // A full path, so the pinned compiler is named even when its folder couldn't go on PATH.
    command.set("RUSTC", toolchain_rustc_path(toolchain).string());
    command.set("CARGO_HOME", (home / "cargo").string());
    std::filesystem::path tmp = home / "tmp";
    if (base::create_folders(tmp)) {
        // Programs differ in which of the three they read, so all get the same folder, and only
        // once it exists.
        for (char const* name : {"TMPDIR", "TMP", "TEMP"}) {
            command.set(name, tmp.string());
        }
    }
    for (auto variable : k_compiler_variables) {
        command.remove(std::string(variable));
    }
    // Catches what the fixed list can't: the prefix families and other letter cases. An inherited
    // "rustflags" matches once upper-cased and is removed under its own spelling. Names that
    // aren't UTF-8 are left alone.
    for (auto const& entry : base::current_environment()) {
        std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        if (base::is_valid_utf8(name) && is_inherited_build_var(name) &&
            std::find(k_compiler_variables.begin(), k_compiler_variables.end(), name) == k_compiler_variables.end()) {
            command.remove(std::string(name));
        }
    }
    // Without a configured proxy an inherited CARGO_HTTP_PROXY stays, as the removals don't cover
    // it.
    if (auto proxy = http::configured_proxy()) {
        command.set("CARGO_HTTP_PROXY", cargo_proxy_url(*proxy));
    }
    if (toolchain.host.triple == k_llvm_mingw_triple) {
        // Set after the removals above: the linker variable is ours, not inherited.
        auto bin = c_toolchain_bin_dir(toolchain);
        // Hides the parameter of the same name, which is already stored in the command.
        auto program = [&](std::string_view name) {
            return (bin / (std::string(name) + std::string(k_executable_suffix))).string();
        };
        // The suffix is the target triple with underscores for dashes, the form in which the cc
        // crate looks up per-target tools.
        command.set("CC_aarch64_pc_windows_gnullvm", program("aarch64-w64-mingw32-clang"));
        command.set("CXX_aarch64_pc_windows_gnullvm", program("aarch64-w64-mingw32-clang++"));
        command.set("AR_aarch64_pc_windows_gnullvm", program("llvm-ar"));
        command.set("RANLIB_aarch64_pc_windows_gnullvm", program("llvm-ranlib"));
        command.set("AR", program("aarch64-w64-mingw32-ar"));
        command.set("WINDRES", program("aarch64-w64-mingw32-windres"));
        command.set("CARGO_TARGET_AARCH64_PC_WINDOWS_GNULLVM_LINKER", program("aarch64-w64-mingw32-clang"));
    }
    return command;
}

// Cargo ignores a target's configured rustflags when RUSTFLAGS or its encoded form is set, so
// these flags count only because `pinned_toolchain_env` removed both.
void cargo_target_config(RustToolchain const& toolchain, native_mods::ToolCommand& command) {
    if (toolchain.host.triple != k_llvm_mingw_triple) {
        return;
    }
    auto dlltool = (c_toolchain_bin_dir(toolchain) / ("llvm-dlltool" + std::string(k_executable_suffix))).string();
    std::vector<std::string> flags;
    for (auto const& flag : std::vector<std::string>{"-C", "target-feature=+crt-static", "-C", "dlltool=" + dlltool}) {
        // Quoted as TOML because Cargo parses the `--config` value as such; a quote or backslash
        // in the dlltool path would otherwise break it.
        flags.push_back(base::toml::basic_string(flag));
    }
    command.args.emplace_back("--config");
    command.args.push_back(fmt::format("target.{}.rustflags=[{}]", k_llvm_mingw_triple, fmt::join(flags, ", ")));
}

native_mods::ToolCommand mixins_apply_command(RustToolchain const& toolchain, std::filesystem::path const& tool,
                                              std::filesystem::path const& workspace, std::filesystem::path const& mods,
                                              std::filesystem::path const& out) {
    auto command = pinned_toolchain_env(toolchain, tool);
    command.args = {"apply", "--workspace", workspace.string(), "--mods", mods.string(), "--out", out.string()};
    return command;
}

native_mods::ToolCommand cargo_command(RustToolchain const& toolchain, std::filesystem::path const& workspace,
                                       std::string_view subcommand) {
    auto command = pinned_toolchain_env(toolchain, toolchain_cargo_path(toolchain));
    command.priority = native_mods::ToolPriority::Lowest;
    // Called while the arguments are still empty, so its `--config` pair precedes the subcommand.
    cargo_target_config(toolchain, command);
    command.args.emplace_back(subcommand);
    std::filesystem::path config = workspace / ".cargo" / "config.toml";
    std::error_code error;
    // The workspace isn't the working folder, so Cargo wouldn't find this file by itself.
    // `symlink_status` doesn't follow links, so a linked config is not passed on; a missing file
    // sets `error` instead of throwing and counts as not regular.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(config, error))) {
        command.args.emplace_back("--config");
        command.args.push_back(config.string());
    }
    command.args.emplace_back("--manifest-path");
    command.args.push_back((workspace / "Cargo.toml").string());
    return command;
}

}  // namespace varneth::native_toolchain
