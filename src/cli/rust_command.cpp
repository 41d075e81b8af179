#include "cli/rust_command.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "content/native_mods/build_log.hpp"
#include "content/native_toolchain/build_prerequisites.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;
namespace toolchain = native_toolchain;

RunResult run_status(bool json) {
    auto installed = toolchain::installed_rust_toolchain();
    std::optional<std::string> version;
    if (installed) {
        version = TRY(toolchain::rustc_version(*installed));
    }
    auto linker = toolchain::check_build_libraries(toolchain::BuildCheck::Game);
    if (json) {
        auto host = toolchain::pinned_rust_toolchain();
        ordered_json document{
            {"pinned", toolchain::k_rust_version},
            {"host", host ? ordered_json(host->triple) : ordered_json(nullptr)},
            {"installed", installed ? ordered_json(installed->dir.string()) : ordered_json(nullptr)},
            {"version", version ? ordered_json(*version) : ordered_json(nullptr)},
            {"linker", linker ? ordered_json(*linker) : ordered_json(nullptr)},
        };
        TRY(print_json(document));
        return 0u;
    }
    std::string first = installed ? fmt::format("{} in {}", *version, installed->dir.string())
                                  : fmt::format("Rust {} is not installed (`varneth-launcher rust install`).",
                                                toolchain::k_rust_version);
    print_text(fmt::format("{}\n{}\n", first, linker.value_or("This computer can link the game.")));
    return 0u;
}

RunResult run_install() {
    // A build installs under the same lock, so two installs never share the staging
    // folder; the wait is told once on standard error.
    auto lock = TRY(native_mods::wait_for_native_build_lock([](native_mods::NativeBuildProgress const& event) {
        stderr_line_sink(native_mods::build_step_text(event));
    }));
    // The command prints its one result line and no progress: output a script reads
    // stays the same whether the toolchain was downloaded or already there.
    auto installed = TRY(toolchain::ensure_rust_toolchain({}, toolchain::CancelCheck()));
    auto version = TRY(toolchain::rustc_version(installed));
    print_text(fmt::format("{} in {}\n", version, installed.dir.string()));
    return 0u;
}

RunResult run_remove() {
    TRY(toolchain::remove_rust_toolchain(native_mods::launcher_home_canonical()));
    print_text("Removed the launcher's Rust toolchain and Cargo home.\n");
    return 0u;
}

}  // namespace

RunResult run_rust_command(Command const& command, bool json) {
    std::string_view sub = command.path().size() == 2 ? std::string_view(command.path()[1]) : "status";
    if (sub == "install") {
        return run_install();
    }
    if (sub == "remove") {
        return run_remove();
    }
    return run_status(json);
}

}  // namespace varneth::cli
