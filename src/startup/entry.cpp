#include "startup/entry.hpp"

#include <fmt/core.h>

#include <optional>
#include <span>
#include <string_view>

#include "backend/paths.hpp"
#include "backend/restart_marker.hpp"
#include "data_location/data_location.hpp"
#include "mod_package/holder_marker.hpp"
#include "native_mods/rustc_adapter.hpp"
#include "relocation/relocate_args.hpp"

namespace varneth::startup {

namespace {

// A role whose work is not built yet ends with one plain line and a failure status.
int not_built(std::string_view what) {
    fmt::print(stderr, "varneth-launcher: {} is not built yet\n", what);
    return 1;
}

// FIXME: the command grammar is not built yet; until it is, only the root's own help
// and version flags are understood.
std::optional<int> run_cli(std::span<char const* const> args) {
    if (args.size() < 2) {
        return std::nullopt;
    }
    std::string_view first = args[1];
    if (first == "-V" || first == "--version") {
        fmt::print("varneth-launcher {}\n", VARNETH_VERSION);
        return 0;
    }
    if (first == "-h" || first == "--help") {
        fmt::print(
            "Installs, updates and launches Varneth and Minecraft: Java Edition\n\n"
            "Usage: varneth-launcher [COMMAND]\n\n"
            "Options:\n"
            "  -h, --help     Print help\n"
            "  -V, --version  Print version\n");
        return 0;
    }
    return not_built(fmt::format("the command line ({})", first));
}

}  // namespace

std::chrono::steady_clock::time_point process_start_instant() {
    static auto const s_instant = std::chrono::steady_clock::now();
    return s_instant;
}

int run_entry(int argc, char const* const* argv) {
    std::span<char const* const> args(argv, static_cast<std::size_t>(argc));

    backend::clear_restart_marker();
    mod_package::keep_holder_marker();
    if (auto status = native_mods::rustc_adapter_main(args)) {
        return *status;
    }
    if (auto relocate = relocation::relocate_data_args(args)) {
        return not_built(relocate->restart ? "moving the data folder with a window"
                                           : "moving the data folder");
    }
    // The problem text is kept for the window, which shows it; nothing is printed.
    auto problem = data_location::open_data_location();
    (void)problem;
    (void)process_start_instant();
    (void)backend::launcher_exe_path();
    if (args.size() > 1 && std::string_view(args[1]) == "apply-update") {
        return not_built("installing a launcher update");
    }
    if (auto status = run_cli(args)) {
        return *status;
    }
    return not_built("the window");
}

}  // namespace varneth::startup
