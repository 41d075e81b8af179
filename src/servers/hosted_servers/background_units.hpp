// The systemd units that keep dedicated servers running in the background: files named
// "varneth-server-*.service" in the user's unit folder and the system's.
// Thread rule: any thread; reads the environment (through data_location) and folders only.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::hosted_servers {

// The unit names, user folder first, each folder in listing order. The user folder is
// "systemd/user" in the configuration folder the data-location module answers
// (`XDG_CONFIG_HOME` when absolute, else ".config" in the home folder). "HOME is not
// set" without a configuration folder; "{folder}: {error}" for a folder that exists but
// cannot be read.
Result<std::vector<std::string>> list_background_units();

// The same over the given folders, in order; a missing folder is skipped.
Result<std::vector<std::string>> list_background_units_in(std::span<std::filesystem::path const> folders);

}  // namespace varneth::hosted_servers
