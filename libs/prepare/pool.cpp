/*
 * Decides how many threads preparation may use. A usable environment variable wins outright;
 * otherwise the count comes from the processors this process may run on, reduced by a
 * control-group quota and then capped. The rule itself takes its inputs as arguments, so it can be
 * checked without touching the environment or the machine.
 */
#include "prepare/pool.hpp"

#include <sched.h>

#include <charconv>
#include <fstream>

#include "base/env.hpp"
#include "base/text.hpp"

namespace varneth::prepare::pool {

std::size_t jobs_from(std::optional<std::string> const& variable, std::optional<unsigned> available) {
    if (variable && base::is_valid_utf8(*variable)) {
        auto text = base::trim_white_space(*variable);
        if (text.starts_with('+')) {
            text.remove_prefix(1);
        }
        std::uint64_t value = 0;
        bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (digits_only) {
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // A number too large for 64 bits, such as 99999999999999999999, fails here and falls
            // back to the processors, as 0 does.
            if (error == std::errc() && end == text.data() + text.size() && value > 0) {
                return static_cast<std::size_t>(value);
            }
        }
    }
    if (!available || *available == 0) {
        return 1;
    }
    // The cap binds the detected count, not the variable: 16 processors give 8, but a variable of
    // 100 gives 100.
    return std::min(*available, 8u);
}

std::optional<unsigned> available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return std::nullopt;
    }
    auto count = static_cast<unsigned>(CPU_COUNT(&set));
    // cgroup v2: "max 100000" means no quota; "150000 100000" allows 1.5 processors.
    std::ifstream quota_file("/sys/fs/cgroup/cpu.max");
    std::string quota;
    std::uint64_t period = 0;
    if (quota_file >> quota >> period && quota != "max" && period > 0) {
        std::uint64_t limit = 0;
        auto [end, error] = std::from_chars(quota.data(), quota.data() + quota.size(), limit);
        if (error == std::errc() && limit > 0) {
            // Rounds up: 150000 over 100000 gives 249999 / 100000 = 2 threads.
            auto allowed = static_cast<unsigned>(std::max<std::uint64_t>(1, (limit + period - 1) / period));
            count = std::min(count, allowed);
        }
    }
    return count == 0 ? std::nullopt : std::optional<unsigned>(count);
}

std::size_t jobs() {
    return jobs_from(base::env_raw("VARNETH_PREPARE_JOBS"), available_processors());
}

}  // namespace varneth::prepare::pool
