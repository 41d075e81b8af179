// The `rust` command: the launcher's own Rust toolchain that native mods compile with.
// `status` (also `rust` alone) tells whether it is installed and whether this computer
// can link the game; `install` downloads the pinned archives once, checked against
// their pins, printing the percentage on standard error; `remove` deletes the
// toolchain, its Cargo home and its temporary folder.
// Thread rule: the main thread.
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/progress_line.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "content/native_mods/build_log.hpp"
#include "content/native_toolchain/build_prerequisites.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;
namespace toolchain = native_toolchain;

}  // namespace

RunResult run_rust_status(Command const&, bool json) {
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

RunResult run_rust_install(Command const&, bool) {
    // A build installs under the same lock, so two installs never share the staging
    // folder; the wait is told once on standard error.
    auto lock = TRY(native_mods::wait_for_native_build_lock([](native_mods::NativeBuildProgress const& event) {
        stderr_line_sink(native_mods::build_step_text(event));
    }));
    // The percentage goes to standard error, so the answer a script reads on standard
    // output is the same whether the toolchain was downloaded or already there.
    TenPercentLines percent;
    auto installed = TRY(toolchain::ensure_rust_toolchain([&](double fraction) { percent.report(fraction); },
                                                          toolchain::CancelCheck()));
    percent.finish();
    auto version = TRY(toolchain::rustc_version(installed));
    print_text(fmt::format("{} in {}\n", version, installed.dir.string()));
    return 0u;
}

RunResult run_rust_remove(Command const&, bool) {
    TRY(toolchain::remove_rust_toolchain(native_mods::launcher_home_canonical()));
    print_text("Removed the launcher's Rust toolchain and Cargo home.\n");
    return 0u;
}

}  // namespace varneth::cli
