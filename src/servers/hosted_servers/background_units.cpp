#include "servers/hosted_servers/background_units.hpp"

#include <dirent.h>
#include <errno.h>

#include <memory>

#include "base/files.hpp"
#include "base/text.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::hosted_servers {

namespace fs = std::filesystem;

namespace {

// Every entry's name, a name that is not UTF-8 with its bad bytes replaced: a unit the
// system would run still counts, whatever its name's bytes. The failure is the errno
// value, so a missing folder can be told from one that cannot be read.
Result<std::vector<std::string>, int> entry_names(fs::path const& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return tl::unexpected(errno);
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent const* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return tl::unexpected(errno);
            }
            return names;
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(base::utf8_lossy(name));
        }
    }
}

}  // namespace

Result<std::vector<std::string>> list_background_units_in(std::span<fs::path const> folders) {
    std::vector<std::string> units;
    for (auto const& folder : folders) {
        auto names = entry_names(folder);
        if (!names) {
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
