#include "game/versions/installed_versions.hpp"

#include <errno.h>
#include <sys/stat.h>

#include <system_error>

#include "services/data_location/paths.hpp"
#include "game/versions/release_cache.hpp"
#include "game/versions/version_tags.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"

namespace varneth::versions {

std::filesystem::path versions_dir() {
    return data_location::launcher_home() / "versions";
}

namespace {

// The marked version folders of `folder` in display order; the release dates are read
// at most once per process when two Nightlies of one day can't be told apart.
Result<std::vector<std::string>> list_installed(std::filesystem::path const& folder) {
    auto listed = base::utf8_entry_names(folder);
    if (!listed) {
        int error_number = listed.error();
        struct stat link;
        if (error_number == ENOENT && ::lstat(folder.c_str(), &link) != 0) {
            return std::vector<std::string>();
        }
        return fail(base::path_error(folder, error_number));
    }
    std::vector<std::string> names;
    for (std::string& name : *listed) {
        // Any kind of entry counts as the marker: its existence is what matters.
        struct stat marker;
        if (::lstat((folder / name / ".installed").c_str(), &marker) == 0) {
            names.push_back(std::move(name));
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return fail(base::path_error(folder, errno));
        }
    }
    // Two Nightlies of one day are told apart by their publication times; when the
    // cache doesn't know them yet, the release list is read once per process for it.
    if (!sort_version_tags(names) && fetch_release_dates_once()) {
        sort_version_tags(names);
    }
    return names;
}

}  // namespace

Result<std::vector<std::string>> try_installed_versions() {
    return list_installed(versions_dir());
}

std::vector<std::string> installed_versions() {
    auto names = try_installed_versions();
    return names ? std::move(*names) : std::vector<std::string>();
}

std::filesystem::path version_dir(std::string_view name) {
    return versions_dir() / std::string(name);
}

namespace {

bool can_examine(std::filesystem::path const& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool names_developer_build(std::string_view name) {
    return name.size() >= 10 && name.starts_with("developer-");
}

}  // namespace

bool has_installed_marker(std::string_view name) {
    return can_examine(version_dir(name) / ".installed");
}

bool has_auto_installed_marker(std::string_view name) {
    return can_examine(version_dir(name) / ".auto-installed");
}

std::optional<std::pair<std::string, std::vector<std::string>>> first_missing_marker(
    std::filesystem::path const& folder, std::span<std::string const> names) {
    for (auto const& name : names) {
        if (can_examine(folder / name / ".installed")) {
            continue;
        }
        auto fresh = list_installed(folder);
        return std::pair{name, fresh ? std::move(*fresh) : std::vector<std::string>()};
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> installed_list_if_present(std::string_view name) {
    if (!has_installed_marker(name)) {
        return std::nullopt;
    }
    return installed_versions();
}

std::uint64_t version_size(std::string_view name) {
    std::uint64_t total = 0;
    std::error_code error;
    // A folder that can't be opened adds nothing; the walk goes on past it.
    std::filesystem::recursive_directory_iterator walk(
        version_dir(name), std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
        struct stat info;
        if (::lstat(walk->path().c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            total += static_cast<std::uint64_t>(info.st_size);
        }
    }
    return total;
}

std::optional<std::string> native_base_of(std::string_view name) {
    if (!name.starts_with("native-")) {
        return std::nullopt;
    }
    return base::read_text_member(version_dir(name) / "native-mods.json", "base");
}

std::string resolve_version_name(std::string_view name) {
    auto base_name = native_base_of(name);
    return base_name ? std::move(*base_name) : std::string(name);
}

bool is_developer_version(std::string_view name) {
    if (names_developer_build(name)) {
        return true;
    }
    if (name.starts_with("native-")) {
        auto base_name = native_base_of(name);
        return base_name && names_developer_build(*base_name);
    }
    if (name.starts_with("imported-")) {
        auto base_name = base::read_text_member(version_dir(name) / "imported.json", "base");
        return base_name && names_developer_build(*base_name);
    }
    return false;
}

}  // namespace varneth::versions
