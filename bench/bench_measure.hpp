// The two measures the benchmarks print: the process's peak memory and the seconds
// since a moment.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace varneth::bench {

inline long max_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace varneth::bench
