/*
 * Reads what a server folder holds, mostly by running the server program there with "--json" and
 * parsing what it prints, and otherwise by reading its JSON files directly. Some calls pass the
 * failure on for the user to see; others turn it into an empty or absent answer, for callers that
 * can go on without it. It also lists the worlds in the launcher's own saves and tells whether a
 * server's background service is set up.
 */
#include "servers/hosting/server_reads.hpp"

#include <algorithm>
#include <system_error>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::hosting {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::optional<Json> parse_trimmed(std::string_view text) {
    auto parsed = base::parse_json(base::trim_white_space(text));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// The elements of a JSON array file; empty when it is missing or no array.
Json array_file(fs::path const& file) {
    auto text = base::read_whole_file(file);
    if (!text) return Json::array();
    auto parsed = parse_trimmed(*text);
    if (!parsed || !parsed->is_array()) return Json::array();
    return std::move(*parsed);
}

}  // namespace

bool is_server_folder(fs::path const& folder) {
    return base::is_regular_file_at(folder / "server.toml");
}

std::optional<Json> read_server_settings(fs::path const& folder) {
    // Checked first so that the server program isn't run in a folder that has no settings.
    if (!is_server_folder(folder)) return std::nullopt;
    auto output = run_server_tool(folder, {"config", "--json"});
    if (!output) return std::nullopt;
    return parse_trimmed(*output);
}

ServerResult<hosted_servers::Applied> set_server_config(fs::path const& folder,
                                                        std::vector<std::string> const& assignments) {
    // Each assignment is a single "key=value" word, so one change runs as "config set
    // server.max_players=20 --json".
    std::vector<std::string> args{"config", "set"};
    args.insert(args.end(), assignments.begin(), assignments.end());
    args.push_back("--json");
    auto output = TRY(run_server_tool(folder, args));
    // Read as the program's record of what it applied: the page needs its restart list,
    // and an answer of another shape is a problem, not a silent success.
    auto applied = hosted_servers::read_applied(base::trim_white_space(output));
    if (!applied) return tl::unexpected(other_problem(applied.error()));
    return std::move(*applied);
}

std::vector<std::string> read_player_names(fs::path const& folder, std::string const& file) {
    std::vector<std::string> names;
    for (auto const& element : array_file(folder / file)) {
        // An element that isn't a player is skipped, so one bad record doesn't hide the others.
        if (auto player = hosted_servers::listed_player(element)) names.push_back(player->name);
    }
    return names;
}

std::vector<WhitelistEntry> read_whitelist(fs::path const& folder, std::string const& file) {
    std::vector<WhitelistEntry> players;
    for (auto const& element : array_file(folder / file)) {
        if (auto player = hosted_servers::listed_player(element)) players.push_back(std::move(*player));
    }
    return players;
}

ServerResult<std::vector<hosted_servers::Backup>> list_backups(fs::path const& folder) {
    auto output = TRY(run_server_tool(folder, {"backups", "--json"}));
    auto backups = hosted_servers::read_backups(base::trim_white_space(output));
    if (!backups) return tl::unexpected(other_problem(backups.error()));
    return std::move(*backups);
}

// Holds the program's JSON answer when the check worked, or the text of the failure, either from
// running the program or from parsing its output.
std::variant<Json, std::string> check_server_update_worker(fs::path const& folder) {
    auto output = run_server_tool(folder, {"update", "--check", "--json"});
    if (!output) return output.error().message;
    auto parsed = base::parse_json(base::trim_white_space(*output));
    if (!parsed) return parsed.error();
    return std::move(*parsed);
}

std::vector<SavedWorld> list_varneth_saves() {
    struct Found {
        SavedWorld world;
        fs::file_time_type modified;
    };
    std::vector<Found> found;
    std::error_code error;
    // The `error_code` forms don't throw: a missing `saves` folder gives an empty list, and an
    // error part way through ends the walk with the worlds found so far.
    for (fs::directory_iterator entry(data_location::varneth_home() / "saves", error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code time_error;
        auto modified = fs::last_write_time(entry->path() / "level.dat", time_error);
        // No readable `level.dat` time means the entry isn't a world, which also leaves out loose
        // files. A separate error code keeps this from ending the walk.
        if (time_error) continue;
        found.push_back({{base::utf8_lossy(entry->path().filename().string()), entry->path()}, modified});
    }
    // Newest `level.dat` first; worlds with equal times keep the order in which the folder listed
    // them.
    std::stable_sort(found.begin(), found.end(),
                     [](Found const& a, Found const& b) { return a.modified > b.modified; });
    std::vector<SavedWorld> worlds;
    for (auto& each : found) worlds.push_back(std::move(each.world));
    return worlds;
}

// The program prints its service file with the path as a comment on the first line: "#
// /etc/a.service" gives "/etc/a.service", and the answer is whether that file exists. A failed
// run, a first line without "# " or one with no path after it gives false.
bool background_service_enabled(fs::path const& folder) {
    auto output = run_server_tool(folder, {"service", "print"});
    if (!output) return false;
    std::string_view first(*output);
    first = first.substr(0, first.find('\n'));
    // Drops the "\r" of a Windows line ending, which would otherwise become part of the path and
    // make the file seem missing.
    if (first.ends_with('\r')) first.remove_suffix(1);
    if (!first.starts_with("# ") || first.size() == 2) return false;
    return base::is_regular_file_at(fs::path(first.substr(2)));
}

}  // namespace varneth::hosting
