/*
 * Wraps the process environment so that threads can read and change it together. Readers copy
 * values out under a shared lock and writers hold it exclusively; each writer also raises a
 * counter, by which a caller can tell that something it cached may be stale. This protects only
 * access that goes through these functions.
 */
#include "base/env.hpp"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

extern char** environ;

namespace varneth::base {

namespace {

// A local static is built on first use, so the lock also works for code that runs during static
// initialization.
std::shared_mutex& env_lock() {
    static std::shared_mutex lock;
    return lock;
}

std::atomic<std::uint64_t> g_generation{0};

// A leading colon asks libc for a file; it reads the file libc reads when `TZ` is unset.
constexpr std::string_view k_named_time_zone = "TZ=:/etc/localtime";
std::atomic<bool> g_time_zone_named{false};

}  // namespace

std::optional<std::string> env_value(char const* name) {
    std::shared_lock reading(env_lock());
    char const* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    // Copied while the lock is held, because a later setenv or unsetenv may invalidate the pointer
    // from getenv.
    return std::string(value);
}

std::optional<std::string> env_raw(char const* name) {
    std::shared_lock reading(env_lock());
    char const* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::vector<std::string> environment_entries() {
    std::shared_lock reading(env_lock());
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

void set_env(char const* name, char const* value, bool overwrite) {
    std::unique_lock changing(env_lock());
    ::setenv(name, value, overwrite ? 1 : 0);
    // Raised even when nothing changed, as when overwrite is false and the name is already set, so
    // a new number means only that a value may differ.
    g_generation.fetch_add(1, std::memory_order_release);
}

void unset_env(char const* name) {
    std::unique_lock changing(env_lock());
    ::unsetenv(name);
    g_generation.fetch_add(1, std::memory_order_release);
}

void name_local_time_zone() {
    std::unique_lock changing(env_lock());
    if (std::getenv("TZ") != nullptr) return;
    // Skips the three characters of "TZ=", leaving ":/etc/localtime" as the value.
    auto value = std::string(k_named_time_zone.substr(3));
    if (::setenv("TZ", value.c_str(), 0) != 0) return;
    // Set before the counter goes up, so a thread that sees the new count also sees the flag.
    g_time_zone_named.store(true, std::memory_order_release);
    g_generation.fetch_add(1, std::memory_order_release);
}

bool is_named_local_time_zone(std::string_view entry) {
    // The text alone is not enough: a user may have set the very same value, and then the flag
    // stays false.
    return entry == k_named_time_zone && g_time_zone_named.load(std::memory_order_acquire);
}

std::uint64_t env_generation() {
    return g_generation.load(std::memory_order_acquire);
}

std::optional<std::filesystem::path> home_folder() {
    if (auto home = env_value("HOME")) {
        return std::filesystem::path(*home);
    }
    passwd const* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> path_folders() {
    std::vector<std::filesystem::path> folders;
    auto value = env_raw("PATH");
    if (!value) return folders;
    std::string_view rest(*value);
    while (true) {
        auto end = rest.find(':');
        // Empty parts are dropped: "/usr/bin::/bin" gives two folders. At the last part end is
        // npos, and substr then takes all that is left.
        if (auto part = rest.substr(0, end); !part.empty()) folders.emplace_back(part);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return folders;
}

}  // namespace varneth::base
