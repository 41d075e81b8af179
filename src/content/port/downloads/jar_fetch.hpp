// The fetch step of a port: the jar of each selected inventory row put into the
// port's `jars/` folder (already there and correct, copied from the user's installed
// CurseForge instance, or downloaded from an allowed HTTPS host), how each got there
// written to `fetch.json`, and the NeoForge loader jar fetched beside them.
// Thread rule: runs on the calling thread, which it blocks for all file and network
// work; `progress` is called on it, in order.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "port_pack/jar_records.hpp"
#include "content/port/downloads/modrinth_cache.hpp"
#include "content/port/downloads/fetch.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::downloads {

using Progress = std::function<void(std::string const& line)>;

// The rows whose jars the pipeline fetches: class "content", tier "data".
bool content_data_filter(port_pack::Record const& row);

struct InstanceJars {
    // Lower-case SHA-1 of a jar's content to its path.
    std::map<std::string, std::filesystem::path> by_sha1;
    // A jar's file name to its path.
    std::map<std::string, std::filesystem::path> by_name;
};

// The ".jar" files of a folder and its sub-folders down to `depth` levels, hashed in
// pieces (at most 512 MiB each; a larger or unreadable jar is only indexed by name).
InstanceJars index_instance_jars(std::filesystem::path const& folder, int depth);

// The installed file names of a CurseForge instance's "installedAddons", by project id
// and file id.
std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> addon_file_names(
    nlohmann::ordered_json const& installed_addons);

struct FetchRequest {
    std::filesystem::path port;
    std::vector<port_pack::Record> rows;
    // The user's installed CurseForge instance, to copy jars from.
    std::optional<std::filesystem::path> instance;
    std::function<bool(port_pack::Record const&)> select = content_data_filter;
    // Every host a download may reach, and the hosts behind the allowed addresses.
    std::vector<std::string> allowed_hosts;
    PortHosts hosts;
    Progress progress;
    // Every download of the step goes through it.
    Fetch fetch;
};

// The outcomes, also written to `fetch.json`; fails only when `pack.json` can't be
// read, `jars/` can't be made or `fetch.json` can't be written.
Result<std::vector<port_pack::FetchOutcome>> fetch_port_jars(FetchRequest const& request);

}  // namespace varneth::port::downloads
