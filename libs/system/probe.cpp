/*
 * Turns small kernel text files into typed facts and gathers them into one `MachineFacts`. Text
 * passes through `read_text`, is cut by `lines_of` or `cpuinfo_value`, and becomes a number in
 * `parse_number`; a failure at any of these steps travels up as an empty optional, which
 * `read_constants` and `facts_with` turn into 0 or an empty text. `probe_machine_under` runs the
 * whole path on each call, while `probe_machine` runs the constant part once and hands the kept
 * copy to `facts_with`. Memory, power, threads and the system's name are read afresh in both.
 */
#include "system/probe.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <span>

#include <fmt/core.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"

namespace varneth::system {

namespace {

// Text that is not valid UTF-8 counts as unreadable, so the parsers below and the facts built from
// them see only valid text. The size passed along is 4 << 20, or 4194304 bytes.
std::optional<std::string> read_text(fs::path const& path) {
    auto text = base::read_whole_file(path, 4 << 20);
    if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

// Kernel files usually end in a line break; trimming it lets callers compare with "Battery" or "1"
// and lets `parse_number` demand a full match.
std::optional<std::string> read_trimmed(fs::path const& path) {
    auto text = read_text(path);
    if (!text) return std::nullopt;
    return std::string(base::trim_white_space(*text));
}

// "/proc/cpuinfo" under a root: the absolute path's components below it.
fs::path under(fs::path const& root, std::string_view absolute) {
    // Joining an absolute path would throw the root away: "/tmp/x" / "/proc/cpuinfo" is just
    // "/proc/cpuinfo". Dropping the leading slash first keeps the result below the root.
    return root / fs::path(absolute).relative_path();
}

// The lines are views into `text`, which must outlive them. A closing line break yields one more,
// empty line: "a\n" gives "a" and "", and an empty text gives one empty line. Callers pass over
// these because no key is found in them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// The whole text must be the number: "12 kB" and " 12" give none, as does a value too large for T,
// such as 300 for an 8-bit type. `from_chars` refuses a leading plus sign, so one is taken off
// first.
template <class T>
std::optional<T> parse_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

struct Named {
    std::uint32_t code;
    std::string_view name;
};

constexpr Named k_implementers[] = {
    {0x41, "ARM"},     {0x42, "Broadcom"}, {0x43, "Cavium"},   {0x46, "Fujitsu"}, {0x48, "HiSilicon"}, {0x4e, "NVIDIA"},
    {0x50, "APM"},     {0x51, "Qualcomm"}, {0x53, "Samsung"},  {0x61, "Apple"},   {0xc0, "Ampere"},
};

// These codes are looked up only under implementer 0x41; another implementer may use the same part
// number for a different core.
constexpr Named k_arm_cores[] = {
    {0xd01, "Cortex-A32"},  {0xd03, "Cortex-A53"},  {0xd04, "Cortex-A35"},  {0xd05, "Cortex-A55"},
    {0xd07, "Cortex-A57"},  {0xd08, "Cortex-A72"},  {0xd09, "Cortex-A73"},  {0xd0a, "Cortex-A75"},
    {0xd0b, "Cortex-A76"},  {0xd0c, "Neoverse-N1"}, {0xd0d, "Cortex-A77"},  {0xd40, "Neoverse-V1"},
    {0xd41, "Cortex-A78"},  {0xd44, "Cortex-X1"},   {0xd46, "Cortex-A510"}, {0xd47, "Cortex-A710"},
    {0xd48, "Cortex-X2"},   {0xd49, "Neoverse-N2"}, {0xd4d, "Cortex-A715"}, {0xd4e, "Cortex-X3"},
    {0xd4f, "Neoverse-V2"}, {0xd80, "Cortex-A520"}, {0xd81, "Cortex-A720"}, {0xd82, "Cortex-X4"},
    {0xd84, "Neoverse-V3"}, {0xd8e, "Neoverse-N3"},
};

std::optional<std::string_view> name_of(std::span<Named const> table, std::uint32_t code) {
    for (auto const& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return std::nullopt;
}

// Counts logical processors, one "processor" line each. The key must match in full and in case,
// and the count stops at 65535 so that the cast cannot wrap.
std::uint16_t processor_lines(std::string_view cpuinfo) {
    std::uint32_t count = 0;
    for (auto line : lines_of(cpuinfo)) {
        auto colon = line.find(':');
        if (colon != std::string_view::npos && base::trim_white_space(line.substr(0, colon)) == "processor") ++count;
    }
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(count, 65535));
}

// Takes the first PRETTY_NAME line and strips its surrounding double quotes. A missing file or key
// gives an empty text, the mark of an unknown fact.
std::string pretty_name(fs::path const& root) {
    auto text = read_text(under(root, "/etc/os-release"));
    if (!text) return {};
    for (auto line : lines_of(*text)) {
        auto equals = line.find('=');
        if (equals == std::string_view::npos || base::trim_white_space(line.substr(0, equals)) != "PRETTY_NAME") continue;
        auto value = base::trim_white_space(line.substr(equals + 1));
        while (value.starts_with('"')) value.remove_prefix(1);
        while (value.ends_with('"')) value.remove_suffix(1);
        return std::string(value);
    }
    return {};
}

std::optional<std::string> supply_type(fs::path const& entry) {
    return read_trimmed(entry / "type");
}

// `listed` tells a folder that could not be opened from one that is empty, a difference
// `form_factor` relies on. An error while stepping ends the loop but keeps the entries found so
// far and leaves `listed` true. The order of the entries is whatever the file system gives.
std::vector<fs::path> listing(fs::path const& folder, bool& listed) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    listed = !error;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(it->path());
    return entries;
}

// The part of the facts that `probe_machine` keeps between calls. 0 or an empty text stands for
// unknown, so a failed reading is kept just like a good one.
struct Constants {
    std::uint32_t base_mhz = 0, boost_mhz = 0;
    std::uint16_t cores = 0;
    std::string form;
};

Constants read_constants(fs::path const& root) {
    Constants constants;
    auto [base, boost] = cpu_clocks(root);
    constants.base_mhz = base.value_or(0);
    constants.boost_mhz = boost.value_or(0);
    constants.cores = physical_cores(read_text(under(root, "/proc/cpuinfo")).value_or(""));
    constants.form = form_factor(root).value_or("");
    return constants;
}

// Joins the constants, which may come from the cache, with the readings taken anew here. `storage`
// is handed in because the two probing functions obtain it differently.
MachineFacts facts_with(fs::path const& root, Constants const& constants, std::string storage) {
    MachineFacts facts;
    facts.os_version = pretty_name(root);
    facts.arch = std::string(build_arch());
    auto cpuinfo = read_text(under(root, "/proc/cpuinfo")).value_or("");
    facts.cpu = cpu_name(cpuinfo).value_or("");
    std::uint64_t threads = processor_lines(cpuinfo);
    // The larger count wins, so a narrow affinity set or a CPU quota does not bring the figure
    // below the number of processor lines. With 16 lines and 2 available processors the result is
    // 16; with no readable cpuinfo it is 2.
    if (auto available = available_processors(root)) threads = std::max(threads, *available);
    facts.threads = static_cast<std::uint16_t>(std::min<std::uint64_t>(threads, 65535));
    facts.cores = constants.cores;
    facts.cpu_base_mhz = constants.base_mhz;
    facts.cpu_boost_mhz = constants.boost_mhz;
    facts.form = constants.form;
    if (auto memory = total_memory_bytes(root)) {
        // The kernel's total leaves out memory it reserved, so it falls short of the installed
        // size, and rounding makes up for that: 16318264 kB is 15.56 GiB and becomes 16. The clamp
        // keeps the cast within 16 bits.
        double gib = std::round(static_cast<double>(*memory) / 1073741824.0);
        facts.ram_gb = static_cast<std::uint16_t>(std::clamp(gib, 0.0, 65535.0));
    }
    facts.storage = std::move(storage);
    facts.power = power_source_name(root).value_or("");
    return facts;
}

}  // namespace

// Settled when the program is compiled, so a 32-bit x86 build says "x86" even on a 64-bit kernel.
std::string_view build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv)
    return "riscv64";
#else
    return "unknown";
#endif
}

// Returns the value of the first line that starts with `key`, followed by blanks or tabs and then
// ":" or "=". Asking for "model" therefore passes over "model name : X", where an "n" follows. A
// key with nothing after the sign gives an empty text rather than none, and callers test for both.
// `total_memory_bytes` uses it on meminfo as well.
std::optional<std::string> cpuinfo_value(std::string_view text, std::string_view key) {
    for (auto line : lines_of(text)) {
        if (!line.starts_with(key)) continue;
        auto rest = line.substr(key.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.empty() || (rest.front() != ':' && rest.front() != '=')) continue;
        auto value = base::trim_white_space(rest.substr(1));
        while (value.starts_with('"')) value.remove_prefix(1);
        while (value.ends_with('"')) value.remove_suffix(1);
        return std::string(value);
    }
    return std::nullopt;
}

// Reads values such as "0xd0b", which is 3339. The prefix is required and skipped by hand, since
// `from_chars` in base 16 does not accept it; a bare "0x" or trailing characters give none.
std::optional<std::uint32_t> cpuinfo_hex_value(std::string_view text, std::string_view key) {
    auto value = cpuinfo_value(text, key);
    if (!value || value->size() <= 2 || !value->starts_with("0x")) return std::nullopt;
    std::uint32_t number = 0;
    auto [end, error] = std::from_chars(value->data() + 2, value->data() + value->size(), number, 16);
    if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return number;
}

// Tries three sources, from the most to the least direct: the "model name" line, the ARM
// implementer and part codes, then the "Model" line. An empty value counts as missing, so a blank
// "model name" still lets the codes be used.
std::optional<std::string> cpu_name(std::string_view cpuinfo) {
    if (auto model = cpuinfo_value(cpuinfo, "model name"); model && !model->empty()) return model;
    auto implementer = cpuinfo_hex_value(cpuinfo, "CPU implementer");
    auto part = cpuinfo_hex_value(cpuinfo, "CPU part");
    if (implementer && part) {
        if (*implementer == 0x41) {
            if (auto core = name_of(k_arm_cores, *part)) return fmt::format("ARM {}", *core);
        }
        // Reached for another implementer or for a part the core table lacks. The width of 5
        // includes "0x", so part 0x22 prints as "0x022".
        auto vendor = name_of(k_implementers, *implementer).value_or("ARM-compatible");
        return fmt::format("{} (CPU part {:#05x})", vendor, *part);
    }
    if (auto model = cpuinfo_value(cpuinfo, "Model"); model && !model->empty()) return model;
    return std::nullopt;
}

// Counts distinct pairs of package and core id, so two threads of one core count once and core 0
// of two packages counts twice. If no "core id" line exists, the number of processor lines is used
// instead.
std::uint16_t physical_cores(std::string_view cpuinfo) {
    std::string package;
    std::set<std::pair<std::string, std::string>> cores;
    std::uint32_t processors = 0;
    for (auto line : lines_of(cpuinfo)) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto key = base::trim_white_space(line.substr(0, colon));
        auto value = std::string(base::trim_white_space(line.substr(colon + 1)));
        // The package is remembered until the next "physical id" line, so that line has to come
        // before "core id" within a processor's block.
        if (key == "physical id") package = value;
        if (key == "core id") cores.emplace(package, value);
        if (key == "processor") ++processors;
    }
    std::uint64_t count = cores.empty() ? processors : cores.size();
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 65535));
}

// Gives base and boost clock in MHz, both taken from cpu0 alone. Either may be missing without
// affecting the other.
std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> cpu_clocks(fs::path const& root) {
    auto number = [&](std::string_view file) -> std::optional<std::uint32_t> {
        auto text = read_trimmed(under(root, file));
        return text ? parse_number<std::uint32_t>(*text) : std::nullopt;
    };
    std::optional<std::uint32_t> base;
    // The cpufreq files hold kHz, so 2400000 becomes 2400. The CPPC file used when this one is
    // missing or not a number already holds MHz and is taken undivided.
    if (auto khz = number("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency")) {
        base = *khz / 1000;
    } else {
        base = number("/sys/devices/system/cpu/cpu0/acpi_cppc/nominal_freq");
    }
    std::optional<std::uint32_t> boost;
    if (auto khz = number("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) boost = *khz / 1000;
    return {base, boost};
}

// The chassis type decides when it is in one of the two lists. A type in neither, such as 1, or
// one that does not parse falls through to the power supplies, where a battery means a laptop.
std::optional<std::string> form_factor(fs::path const& root) {
    if (auto text = read_trimmed(under(root, "/sys/class/dmi/id/chassis_type"))) {
        if (auto type = parse_number<std::uint8_t>(*text)) {
            static constexpr std::uint8_t k_laptops[] = {8, 9, 10, 14, 30, 31, 32};
            static constexpr std::uint8_t k_desktops[] = {3, 4, 5, 6, 7, 13, 15, 16, 35, 36};
            if (std::ranges::find(k_laptops, *type) != std::end(k_laptops)) return "laptop";
            if (std::ranges::find(k_desktops, *type) != std::end(k_desktops)) return "desktop";
        }
    }
    bool listed = false;
    auto entries = listing(under(root, "/sys/class/power_supply"), listed);
    // Without a readable folder there is no evidence either way, so the form stays unknown. A
    // folder that lists but holds no battery, even an empty one, gives "desktop".
    if (!listed) return std::nullopt;
    for (auto const& entry : entries) {
        if (supply_type(entry) == "Battery") return "laptop";
    }
    return "desktop";
}

// A mains supply that is online wins at once. A battery is only noted during the loop, because the
// mains entry may be listed after it; the answer is "battery" only when no online mains supply
// turned up.
PowerSource power_source(fs::path const& root) {
    bool listed = false;
    auto entries = listing(under(root, "/sys/class/power_supply"), listed);
    if (!listed) return PowerSource::Unknown;
    bool battery = false;
    for (auto const& entry : entries) {
        auto type = supply_type(entry).value_or("");
        if (type == "Mains" && read_trimmed(entry / "online") == "1") return PowerSource::Mains;
        if (type == "Battery") battery = true;
    }
    return battery ? PowerSource::Battery : PowerSource::Unknown;
}

std::optional<std::string> power_source_name(fs::path const& root) {
    switch (power_source(root)) {
        case PowerSource::Mains: return "ac";
        case PowerSource::Battery: return "battery";
        case PowerSource::Unknown: return std::nullopt;
    }
    return std::nullopt;
}

// Finds the mount that holds the path, takes its source device and asks `block_device_kind` about
// it. Mounts without a device under /dev, such as tmpfs, give none.
std::optional<std::string> storage_kind_for_path(fs::path const& root, fs::path const& given) {
    auto mountinfo = read_text(under(root, "/proc/self/mountinfo"));
    if (!mountinfo) return std::nullopt;
    std::error_code error;
    // Symbolic links are resolved first so that the mount points are compared with the real
    // location. This looks at the running system, not under `root`; a path that does not exist
    // there is compared as given.
    auto path = fs::canonical(given, error);
    if (error) path = given;
    std::size_t best_length = 0;
    std::optional<std::string> source;
    for (auto line : lines_of(*mountinfo)) {
        auto fields = base::split_white_space(line);
        if (fields.size() < 5) continue;
        // A varying number of optional fields stands before the lone "-", so the source is counted
        // from the dash: the file system type is next and the source second.
        auto dash = std::find(fields.begin(), fields.end(), "-");
        if (dash == fields.end() || fields.end() - dash < 3) continue;
        fs::path mount_point{std::string(fields[4])};
        // Compares whole path components: "/data" covers "/data/x" but not "/database".
        auto covered = std::mismatch(mount_point.begin(), mount_point.end(), path.begin(), path.end());
        if (covered.first != mount_point.end()) continue;
        // The longest mount point is the nearest one above the path. With equal lengths the later
        // line wins, as a later mount on the same point hides the earlier.
        if (fields[4].size() >= best_length) {
            best_length = fields[4].size();
            source = std::string(*(dash + 2));
        }
    }
    if (!source || !source->starts_with("/dev/")) return std::nullopt;
    std::string name = source->substr(5);
    // Names under /dev may be links, as /dev/mapper entries usually are, whereas /sys/class/block
    // uses the kernel's own name for the device, such as "dm-0". If the link cannot be resolved,
    // the name stays as it was.
    if (auto device = fs::canonical(under(root, "/dev") / name, error); !error) name = device.filename().string();
    return block_device_kind(root, name, 0);
}

// A device built on others, such as an encrypted or logical volume, lists them under "slaves"; the
// search goes down through the first by name until it reaches a drive. `depth` starts at 0 and
// stops the descent after level 4.
std::optional<std::string> block_device_kind(fs::path const& root, std::string const& name, int depth) {
    if (depth > 4) return std::nullopt;
    auto folder = under(root, "/sys/class/block") / name;
    bool listed = false;
    auto slaves = listing(folder / "slaves", listed);
    if (listed && !slaves.empty()) {
        // Directory order is not fixed, so sorting makes the same device be chosen each time.
        std::sort(slaves.begin(), slaves.end());
        return block_device_kind(root, slaves.front().filename().string(), depth + 1);
    }
    std::error_code error;
    // Entries in /sys/class/block are links into the device tree. Only after resolving them is a
    // partition's parent folder its drive, which is where the "queue" folder lies.
    auto device = fs::canonical(folder, error);
    if (error) return std::nullopt;
    if (fs::exists(device / "partition", error)) device = device.parent_path();
    auto last = device.filename().string();
    // Asked before "rotational", because an NVMe drive also reports 0 there and would come out as
    // "ssd".
    if (last.size() >= 4 && last.starts_with("nvme")) return "nvme";
    auto rotational = read_trimmed(device / "queue" / "rotational");
    if (rotational == "0") return "ssd";
    if (rotational == "1") return "hdd";
    return std::nullopt;
}

std::optional<std::uint64_t> total_memory_bytes(fs::path const& root) {
    auto text = read_text(under(root, "/proc/meminfo"));
    if (!text) return std::nullopt;
    auto value = cpuinfo_value(*text, "MemTotal");
    if (!value) return std::nullopt;
    auto words = base::split_white_space(*value);
    if (words.empty()) return std::nullopt;
    auto kib = parse_number<std::uint64_t>(words.front());
    if (!kib) return std::nullopt;
    // The file's "kB" means units of 1024 bytes.
    return *kib * 1024;
}

std::optional<double> load_average_1m(fs::path const& root) {
    auto text = read_text(under(root, "/proc/loadavg"));
    if (!text) return std::nullopt;
    auto words = base::split_white_space(*text);
    if (words.empty()) return std::nullopt;
    return parse_number<double>(words.front());
}

// Adds the user and system time of the process, in seconds.
std::optional<double> process_cpu_seconds(fs::path const& root, pid_t pid) {
    auto text = read_text(under(root, "/proc") / std::to_string(pid) / "stat");
    if (!text) return std::nullopt;
    // The program's name stands in brackets and may itself hold spaces and brackets, so counting
    // starts after the last ")". Index 0 is then the state, the third field of the file, which
    // puts user time (field 14) at index 11 and system time (field 15) at 12.
    auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    auto fields = base::split_white_space(std::string_view(*text).substr(close + 1));
    if (fields.size() < 13) return std::nullopt;
    auto user = parse_number<double>(fields[11]);
    auto system = parse_number<double>(fields[12]);
    long ticks = ::sysconf(_SC_CLK_TCK);
    if (!user || !system || ticks <= 0) return std::nullopt;
    return (*user + *system) / static_cast<double>(ticks);
}

// A status file without a VmRSS line, as kernel threads have, gives none rather than 0.
std::optional<std::uint64_t> process_rss_bytes(fs::path const& root, pid_t pid) {
    auto text = read_text(under(root, "/proc") / std::to_string(pid) / "status");
    if (!text) return std::nullopt;
    for (auto line : lines_of(*text)) {
        if (!line.starts_with("VmRSS:")) continue;
        auto words = base::split_white_space(line);
        if (words.size() < 2) return std::nullopt;
        auto kib = parse_number<std::uint64_t>(words[1]);
        if (!kib) return std::nullopt;
        return *kib * 1024;
    }
    return std::nullopt;
}

// The affinity set comes from the running thread whatever `root` is; only the quota file is read
// under it.
std::optional<std::uint64_t> available_processors(fs::path const& root) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return std::nullopt;
    std::uint64_t count = static_cast<std::uint64_t>(CPU_COUNT(&set));
    if (auto quota = read_trimmed(under(root, "/sys/fs/cgroup/cpu.max"))) {
        auto words = base::split_white_space(*quota);
        if (words.size() == 2) {
            auto limit = parse_number<double>(words[0]);
            auto period = parse_number<double>(words[1]);
            if (limit && period && *period > 0) {
                // A quota of "150000 100000" allows 1.5 processors and counts as 2, and the result
                // is never below 1. With "max" in place of the limit the number does not parse, so
                // the affinity count stands.
                count = std::min(count, std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(*limit / *period))));
            }
        }
    }
    return count;
}

// Line breaks inside the output are kept; only the ends are trimmed. A program that cannot be run,
// one that fails and one that prints nothing all give none.
std::optional<std::string> command_output_line(std::string const& program, std::vector<std::string> const& arguments) {
    base::ChildSpec spec;
    spec.program = program;
    spec.args = arguments;
    spec.stdin_ = base::Stdio::Null;
    auto run = base::run_capture(std::move(spec));
    if (!run || !run->status.succeeded()) return std::nullopt;
    auto output = base::utf8_lossy(run->stdout_text);
    auto text = base::trim_white_space(output);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

MachineFacts probe_machine_under(fs::path const& root, std::optional<fs::path> const& folder) {
    std::string storage;
    if (folder) storage = storage_kind_for_path(root, *folder).value_or("");
    return facts_with(root, read_constants(root), std::move(storage));
}

// The first call to name a folder fixes the drive type for later calls, even if they name another
// folder or the first reading found nothing. A call without a folder neither fills that cache nor
// reads it, and leaves `storage` empty.
MachineFacts probe_machine(std::optional<fs::path> const& folder) {
    static std::once_flag s_constants_once;
    static Constants s_constants;
    std::call_once(s_constants_once, [] { s_constants = read_constants("/"); });
    std::string storage;
    if (folder) {
        static std::once_flag s_storage_once;
        static std::string s_storage;
        std::call_once(s_storage_once, [&] { s_storage = storage_kind_for_path("/", *folder).value_or(""); });
        // Copied, since the local text is moved into the facts below and the kept one must stay
        // whole.
        storage = s_storage;
    }
    return facts_with("/", s_constants, std::move(storage));
}

}  // namespace varneth::system
