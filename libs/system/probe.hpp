// The facts of the computer reports are made on, read from the kernel's files under
// /proc and /sys, /etc/os-release and the program "uname": the system, the processor
// with its cores and clocks, memory, the drive under a folder, power and form.
// Every reading takes the root those files are read under ("/" on a real machine, a
// fixture tree in tests); the program "uname" always runs for real.
// Guarantees: nothing fails and nothing asks; a fact that cannot be read is unknown
// (an empty text, 0 or none). `probe_machine` keeps the slow constants (clocks, cores,
// form) and the first folder's drive type for the rest of the process.
// Thread rule: any thread; the caches are filled once under once-flags.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varneth::system {

namespace fs = std::filesystem;

struct MachineFacts {
    std::string os = "linux";
    std::string os_version;
    std::string arch;
    std::string cpu;
    std::uint16_t threads = 0;
    std::uint16_t cores = 0;
    std::uint32_t cpu_base_mhz = 0;
    std::uint32_t cpu_boost_mhz = 0;
    std::uint16_t ram_gb = 0;
    std::string storage;
    std::string power;
    std::string form;
};

// The facts of this machine, cached as said above; the drive type is that of `folder`.
MachineFacts probe_machine(std::optional<fs::path> const& folder);

// The same readings under `root`, without caches.
MachineFacts probe_machine_under(fs::path const& root, std::optional<fs::path> const& folder);

// The architecture this program was built for ("x86_64", "aarch64", ...).
std::string_view build_arch();

std::optional<std::string> cpuinfo_value(std::string_view text, std::string_view key);
std::optional<std::uint32_t> cpuinfo_hex_value(std::string_view text, std::string_view key);
std::optional<std::string> cpu_name(std::string_view cpuinfo);
std::uint16_t physical_cores(std::string_view cpuinfo);
std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> cpu_clocks(fs::path const& root);
std::optional<std::string> form_factor(fs::path const& root);

enum class PowerSource { Mains, Battery, Unknown };
PowerSource power_source(fs::path const& root);
std::optional<std::string> power_source_name(fs::path const& root);

std::optional<std::string> storage_kind_for_path(fs::path const& root, fs::path const& path);
std::optional<std::string> block_device_kind(fs::path const& root, std::string const& name, int depth);

std::optional<std::uint64_t> total_memory_bytes(fs::path const& root);
std::optional<double> load_average_1m(fs::path const& root);
std::optional<double> process_cpu_seconds(fs::path const& root, pid_t pid);
std::optional<std::uint64_t> process_rss_bytes(fs::path const& root, pid_t pid);
// Processors this process may run on: its affinity set, lowered by a CPU quota.
std::optional<std::uint64_t> available_processors(fs::path const& root);

// The program's trimmed standard output when it exits with 0 and says something.
std::optional<std::string> command_output_line(std::string const& program, std::vector<std::string> const& arguments);

}  // namespace varneth::system
