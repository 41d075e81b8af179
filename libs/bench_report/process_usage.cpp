/*
 * Supplies the figures a bench report takes from the running process and its machine. The process
 * readings pass the real root and the current process id to the system probes, while the hardware
 * probe accepts a root, so it can read a prepared folder. Values that can't be found stay unset,
 * and the report then omits them.
 */
#include <unistd.h>

#include <fmt/core.h>

#include "base/process.hpp"
#include "bench_report/bench_report.hpp"
#include "system/probe.hpp"

namespace varneth::bench_report {

std::optional<std::uint64_t> process_rss_bytes() {
    return system::process_rss_bytes("/", ::getpid());
}

std::optional<double> process_cpu_seconds() {
    return system::process_cpu_seconds("/", ::getpid());
}

Hardware probe_hardware(std::filesystem::path const& root) {
    auto facts = system::probe_machine_under(root, std::nullopt);
    Hardware hardware;
    hardware.arch = facts.arch;
    if (!facts.os_version.empty()) {
        // The kernel is asked for only once a system version is known. If the command gives
        // nothing, the version stands alone.
        auto kernel = system::command_output_line("uname", {"-r"});
        hardware.os_version = kernel ? fmt::format("{} (kernel {})", facts.os_version, *kernel) : facts.os_version;
    }
    if (!facts.cpu.empty()) hardware.cpu = facts.cpu;
    hardware.cpu_threads = system::available_processors(root);
    if (facts.cores) hardware.cpu_cores = facts.cores;
    if (facts.cpu_base_mhz) hardware.cpu_base_mhz = facts.cpu_base_mhz;
    if (facts.cpu_boost_mhz) hardware.cpu_boost_mhz = facts.cpu_boost_mhz;
    // Integer division gives whole mebibytes, rounded down.
    if (auto memory = system::total_memory_bytes(root)) hardware.ram_mb = *memory / 1048576;
    if (!facts.form.empty()) hardware.form = facts.form;
    return hardware;
}

BenchReport new_report_probed(BenchKind kind, BenchApp app) {
    return new_report(kind, std::move(app), probe_hardware());
}

std::optional<double> launcher_executable_bytes() {
    std::error_code error;
    // The overload with an error code reports a missing file through error instead of throwing.
    auto size = std::filesystem::file_size(base::launcher_exe_path(), error);
    if (error) return std::nullopt;
    return static_cast<double>(size);
}

}  // namespace varneth::bench_report
