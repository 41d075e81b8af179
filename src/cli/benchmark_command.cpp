#include "cli/benchmark_command.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "launcher_setup/perf.hpp"

namespace varneth::cli {

RunResult run_benchmark_command(Command const& command, bool json) {
    auto repeats = std::max<std::uint64_t>(command.number("repeats").value_or(5), 1);
    auto report = TRY(launcher_setup::perf::run_benchmark(static_cast<std::uint32_t>(std::min<std::uint64_t>(repeats, 1000))));
    if (json) {
        TRY(print_json(nlohmann::ordered_json{{"report", report.string()}}));
    } else {
        fmt::print("{}\n", report.string());
    }
    return 0u;
}

}  // namespace varneth::cli
