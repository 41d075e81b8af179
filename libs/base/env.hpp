// Reading the process environment. A variable counts as set only when it is present
// and not empty: an empty value behaves like an absent one everywhere in the launcher.
// Thread rule: any thread; the environment must not be changed concurrently.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varneth::base {

// The value when the variable is present and not empty.
std::optional<std::string> env_value(char const* name);

// The value when the variable is present, even when empty.
std::optional<std::string> env_raw(char const* name);

// The folders of `PATH` in order; empty entries are skipped rather than meaning the
// working folder. None when `PATH` is unset.
std::vector<std::filesystem::path> path_folders();

// The user's home folder: `HOME` when set, else the password database's entry.
std::optional<std::filesystem::path> home_folder();

}  // namespace varneth::base
