#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "base/process.hpp"
#include "bench_report/bench_report.hpp"

namespace varneth::bench_report {

std::optional<std::uint64_t> process_rss_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return std::nullopt;
    long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return std::nullopt;
    return resident * static_cast<std::uint64_t>(page);
}

std::optional<double> process_cpu_seconds() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::optional<double> launcher_executable_bytes() {
    std::error_code error;
    auto size = std::filesystem::file_size(base::launcher_exe_path(), error);
    if (error) return std::nullopt;
    return static_cast<double>(size);
}

}  // namespace varneth::bench_report
