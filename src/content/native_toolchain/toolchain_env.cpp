#include "content/native_toolchain/toolchain_env.hpp"

#include <array>
#include <cctype>
#include <cstdlib>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/http/proxy_choice.hpp"

namespace varneth::native_toolchain {

namespace {

constexpr std::array<std::string_view, 8> k_compiler_variables = {
    "RUSTUP_TOOLCHAIN", "RUSTC_WRAPPER",       "RUSTC_WORKSPACE_WRAPPER",    "RUSTFLAGS",
    "CARGO_ENCODED_RUSTFLAGS", "RUSTDOCFLAGS", "CARGO_ENCODED_RUSTDOCFLAGS", "CARGO_INCREMENTAL",
};

std::string upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

bool is_cargo_setting_variable(std::string_view name) {
    std::string name_upper = upper(name);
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

native_mods::ToolCommand pinned_toolchain_env(RustToolchain const& toolchain, std::filesystem::path const& program) {
    // The toolchain lies in {data folder}/rust/{name}.
    std::filesystem::path home = toolchain.dir.parent_path().parent_path();
    native_mods::ToolCommand command{.program = program, .cwd = home.root_path()};
    if (command.cwd->empty()) {
        command.cwd.reset();
    }
    std::string bin = (toolchain.dir / "bin").string();
    char const* inherited_path = std::getenv("PATH");
    if (bin.find(':') != std::string::npos) {
        command.set("PATH", inherited_path ? inherited_path : "");
    } else {
        command.set("PATH", inherited_path ? bin + ":" + inherited_path : bin);
    }
    command.set("RUSTC", toolchain.rustc().string());
    command.set("CARGO_HOME", (home / "cargo").string());
    std::filesystem::path tmp = home / "tmp";
    if (base::create_folders(tmp)) {
        for (char const* name : {"TMPDIR", "TMP", "TEMP"}) {
            command.set(name, tmp.string());
        }
    }
    for (auto variable : k_compiler_variables) {
        command.remove(std::string(variable));
    }
    for (auto const& entry : base::current_environment()) {
        std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        if (base::is_valid_utf8(name) && is_cargo_setting_variable(name) &&
            std::find(k_compiler_variables.begin(), k_compiler_variables.end(), name) == k_compiler_variables.end()) {
            command.remove(std::string(name));
        }
    }
    if (auto proxy = http::configured_proxy()) {
        command.set("CARGO_HTTP_PROXY", cargo_proxy_url(*proxy));
    }
    return command;
}

native_mods::ToolCommand cargo_command(RustToolchain const& toolchain, std::filesystem::path const& workspace,
                                       std::string_view subcommand) {
    auto command = pinned_toolchain_env(toolchain, toolchain.cargo());
    command.priority = native_mods::ToolPriority::Lowest;
    command.args.emplace_back(subcommand);
    std::filesystem::path config = workspace / ".cargo" / "config.toml";
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(config, error))) {
        command.args.emplace_back("--config");
        command.args.push_back(config.string());
    }
    command.args.emplace_back("--manifest-path");
    command.args.push_back((workspace / "Cargo.toml").string());
    return command;
}

}  // namespace varneth::native_toolchain
