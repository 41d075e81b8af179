// The per-home install lock: every change to a home's installed content (installing,
// updating, removing, switching content on or off) runs while its caller holds it.
// Two layers, always taken in this order: a process-wide registry of reserved homes
// (one thread per home; the holding thread may take it again), then an exclusive
// flock on the home's `.mod-browser.lock` (one process per home). Homes are keyed by
// their canonical path, so a link to a home and the home itself conflict. The lock
// file is created when missing and never deleted.
// Thread rule: any thread may acquire and release. The registry's mutex is held only
// for map lookups and updates, never while opening the file or waiting in flock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"

namespace varneth::mod_package::files {

// Proof that the caller holds a home's install lock; its end releases one hold.
class InstallLockGuard {
public:
    explicit InstallLockGuard(std::filesystem::path home) : m_home(std::move(home)) {}
    InstallLockGuard(InstallLockGuard&& other) noexcept : m_home(std::move(other.m_home)) { other.m_home.clear(); }
    InstallLockGuard& operator=(InstallLockGuard&&) = delete;
    InstallLockGuard(InstallLockGuard const&) = delete;
    ~InstallLockGuard();

    std::filesystem::path const& home() const { return m_home; }

private:
    std::filesystem::path m_home;  // canonical; empty once moved from
};

struct InstallLockBusy {};

// Acquired, busy (only when not blocking), or the I/O error's text.
using InstallLockOutcome = std::variant<InstallLockGuard, InstallLockBusy, std::string>;

enum class Blocking { No, Yes };

InstallLockOutcome acquire_install_lock(std::filesystem::path const& home, Blocking blocking);

// Non-blocking; busy and failures alike give none (a failure is logged as a warning).
std::optional<InstallLockGuard> try_acquire_install_lock(std::filesystem::path const& home);

// Waits as long as another thread or process holds the home.
Result<InstallLockGuard> acquire_install_lock_blocking(std::filesystem::path const& home);

// Ends one hold of a guard; the guard's destructor calls it.
void release_install_lock(InstallLockGuard& guard);

}  // namespace varneth::mod_package::files
