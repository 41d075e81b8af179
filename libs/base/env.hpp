// Reading the process environment. A variable counts as set only when it is present
// and not empty: an empty value behaves like an absent one everywhere in the launcher.
// Thread rule: any thread. The C library's environment is not safe to read while
// another thread changes it (a change may move the table a reader walks), so every read
// here and every change through `set_env`/`unset_env` hold one process-wide lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::base {

// The value when the variable is present and not empty.
std::optional<std::string> env_value(char const* name);

// The value when the variable is present, even when empty.
std::optional<std::string> env_raw(char const* name);

// Every "NAME=value" entry of the environment, in its order, read under the same lock.
std::vector<std::string> environment_entries();

// Sets a variable (replacing its value only with `overwrite`), under the lock the
// reads take.
void set_env(char const* name, char const* value, bool overwrite = true);

// Removes a variable, under the lock the reads take.
void unset_env(char const* name);

// A count that grows with every change made through `set_env` or `unset_env`, so a
// value built from the environment can tell cheaply whether it may have gone stale.
std::uint64_t env_generation();

// Names the system's time zone file in `TZ` for this process, where `TZ` is unset:
// libc's `mktime` then keeps the zone it read, where without `TZ` it looks at
// /etc/localtime again at every call (a file status under its time-zone lock), and
// libzip calls it for every entry of each archive it opens. The zone is the one libc
// takes without `TZ`, from the same file. Programs it starts never see the name: the
// environments given to them leave it out. Called as the program starts, before any
// thread.
void name_local_time_zone();

// Whether "NAME=value" is the `TZ` that `name_local_time_zone` set, which the
// environments of programs this one starts leave out.
bool is_named_local_time_zone(std::string_view entry);

// The folders of `PATH` in order; empty entries are skipped rather than meaning the
// working folder. None when `PATH` is unset.
std::vector<std::filesystem::path> path_folders();

// The user's home folder: `HOME` when set, else the password database's entry.
std::optional<std::filesystem::path> home_folder();

}  // namespace varneth::base
