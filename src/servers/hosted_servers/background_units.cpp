/*
 * Finds the service units of dedicated servers by file name alone, in the user's unit folder and
 * then the system's, without opening a unit or asking systemd.
 */
#include "servers/hosted_servers/background_units.hpp"

#include <cerrno>

#include "base/files.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::hosted_servers {

namespace fs = std::filesystem;

Result<std::vector<std::string>> list_background_units_in(std::span<fs::path const> folders) {
    std::vector<std::string> units;
    for (auto const& folder : folders) {
        // A unit the system would run counts whatever its name's bytes.
        auto names = base::utf8_entry_names(folder, base::NonUtf8Names::Replace);
        if (!names) {
            // Only a missing folder is passed over; another error fails the whole call and drops
            // the names gathered so far.
            if (names.error() == ENOENT) {
                continue;
            }
            return fail(base::path_error(folder, names.error()));
        }
        for (auto const& name : *names) {
            if (name.starts_with("varneth-server-") && name.ends_with(".service")) {
                units.push_back(name);
            }
        }
    }
    // A name present in both folders appears twice.
    return units;
}

Result<std::vector<std::string>> list_background_units() {
    auto config = data_location::user_config_folder();
    if (!config) {
        return fail("HOME is not set");
    }
    fs::path const folders[] = {*config / "systemd" / "user", "/etc/systemd/system"};
    return list_background_units_in(folders);
}

}  // namespace varneth::hosted_servers
