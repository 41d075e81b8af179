// The list of dedicated servers the launcher hosts: `servers.json` in the launcher's
// data folder, one entry per server folder it created or adopted, and the rule that
// names a new server's folder under `servers`. Reading never fails (a damaged list
// reads as empty and is replaced whole by the next save); every change reads, edits
// and writes the whole file under an advisory lock on `servers.lock`, so the window
// and the command line changing the list at once lose no entry.
// Thread rule: any thread; the lock serialises changes between threads and processes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "servers/hosted_servers/server_records.hpp"

namespace varneth::hosting {

using hosted_servers::ServerEntry;

// `launcher_home`/servers.json.
std::filesystem::path servers_json_path();

// Whether two paths name the same folder part by part, so a doubled or trailing "/"
// makes no difference.
bool same_folder(std::filesystem::path const& a, std::filesystem::path const& b);

// The entries in file order: those with a host, and local ones whose folder still
// exists. Any problem reading the file gives an empty list.
std::vector<ServerEntry> load_servers_json();

// Writes the whole list (two-space indentation) through `servers.json.tmp`. Failures
// are the system's or the JSON writer's text alone.
Result<void> save_servers_json(std::vector<ServerEntry> const& entries);

// Replaces any entry of the same folder and host with `entry`, at the end.
Result<void> register_server(ServerEntry const& entry);

// Takes the local entries of `folder` off the list; the folder itself stays.
Result<void> unregister_server(std::filesystem::path const& folder);

// The folder name a display name gives: lower-case ASCII letters and digits, every
// run of anything else one "-", no "-" at either end; "server" when nothing is left.
std::string server_folder_slug(std::string_view name);

// `launcher_home`/servers/<slug>, or <slug>-2, -3 ... when that is taken. Not created.
std::filesystem::path new_server_folder(std::string_view name);

}  // namespace varneth::hosting
